/*
 * Turns numbers into text of 0 and 1, packs such text into hexadecimal digits and cuts a numeric
 * field back out of the digits. BinToHex takes text of the form BinText makes, and HexBits undoes
 * both steps from a position and a width. No layout is stored, so writer and reader must agree on
 * the order and width of the fields.
 */
#include "base/splpubv_bits.h"

#include "platform/text/utf8.h"

namespace SplPubV {

std::string BinText(int32_t value, int32_t bits) {
  if (bits <= 0) return {};
  std::string s(static_cast<size_t>(bits), '0');
  // Bits above the 32 of a Long repeat its sign, so -1 stays all ones in any width.
  const int64_t v = value;
  for (int32_t k = 0; k < bits; ++k) {
    // From bit 63 on the sign is tested directly, because shifting a 64-bit value by 64 or more is
    // undefined.
    const bool one = k < 63 ? ((v >> k) & 1) != 0 : v < 0;
    if (one) s[static_cast<size_t>(bits - 1 - k)] = '1';
  }
  return s;
}

std::string BinToHex(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() / 4 + 1);
  for (size_t i = 0; i < text.size(); i += 4) {
    int d = 0;
    for (size_t k = 0; k < 4; ++k) d = (d << 1) | ((i + k < text.size() && text[i + k] == '1') ? 1 : 0);
    out += kDigits[d];
  }
  return out;
}

int32_t HexBits(std::string_view text, int32_t first, int32_t count) {
  const std::u32string digits = stx::DecodeUtf8(text);  // one digit per character, whatever its byte length
  const int64_t bitsAvail = 4 * static_cast<int64_t>(digits.size());
  if (first <= 0 || count <= 0 || first > bitsAvail) return -1;
  const int64_t last = static_cast<int64_t>(first) + count - 1;
  if (last > bitsAvail || count > 31) return -1;
  const auto firstDigit = static_cast<int32_t>((first - 1) / 4 + 1);
  const auto lastDigit = static_cast<int32_t>((last - 1) / 4 + 1);
  // Wide enough for the longest field: 31 bits touch at most nine digits, which is 36 bits.
  uint64_t e = 0;
  for (int32_t i = firstDigit; i <= lastDigit; ++i) {
    const char32_t c = digits[static_cast<size_t>(i) - 1];
    int d;
    if (c >= U'0' && c <= U'9') {
      d = static_cast<int>(c - U'0');
    } else if (c >= U'A' && c <= U'F') {
      d = static_cast<int>(c - U'A') + 10;
    } else if (c >= U'a' && c <= U'f') {
      d = static_cast<int>(c - U'a') + 10;
    } else {
      return -1;
    }
    e = (e << 4) | static_cast<uint64_t>(d);
  }
  // Drops the bits after the field, then the mask drops those before it. In "A5C" with first 6 and
  // count 5, last is 10, digits 2 and 3 give 0x5C, the shift by 2 gives 0x17 and the mask 31
  // leaves 23.
  e >>= (4 - last % 4) % 4;
  return static_cast<int32_t>(e & ((uint64_t{1} << count) - 1));
}

}  // namespace SplPubV
