/*
 * Writes a short text into a fixed field of a byte array, filling the rest with zeros, and reads
 * it back up to the first zero. Both routines turn count from a length into the end index, so a
 * caller can use it as the start of the next field but must set the length anew before each call.
 */
#include "base/splpubv_names.h"

#include "platform/text/utf8.h"

namespace SplPubV {

void TextToUtf8(std::string_view text, std::span<uint8_t> bytes, int32_t start, int32_t& count) {
  const int64_t end = static_cast<int64_t>(start) + count;
  count = static_cast<int32_t>(end);
  const int64_t size = static_cast<int64_t>(bytes.size());
  auto put = [&](int64_t i, uint8_t b) {
    if (i >= 0 && i < size) bytes[static_cast<size_t>(i)] = b;
  };
  int64_t i = start;
  std::size_t pos = 0;
  while (pos < text.size() && i < end) {
    std::size_t len = 1;
    char32_t cp = stx::DecodeUtf8At(text, pos, &len);
    pos += len;
    if (cp > 0x7FF) cp = U'?';
    if (cp < 0x80) {
      put(i++, static_cast<uint8_t>(cp));
    } else {
      // With one byte left a two-byte character is dropped whole, and the loop below zeroes that
      // byte, so no half character is stored.
      if (i + 1 >= end) break;
      put(i++, static_cast<uint8_t>(0xC0 + (cp >> 6)));
      put(i++, static_cast<uint8_t>(0x80 + (cp & 0x3F)));
    }
  }
  for (; i < end; ++i) put(i, 0);
}

std::string Utf8ToText(std::span<const uint8_t> bytes, int32_t start, int32_t& count) {
  const int64_t end = static_cast<int64_t>(start) + count;
  count = static_cast<int32_t>(end);
  const int64_t size = static_cast<int64_t>(bytes.size());
  auto at = [&](int64_t i) -> uint8_t { return i >= 0 && i < size ? bytes[static_cast<size_t>(i)] : uint8_t{0}; };
  std::string text;
  for (int64_t i = start; i < end; ++i) {
    const uint8_t b = at(i);
    if (b == 0) break;
    if (b < 0x80) {
      text.push_back(static_cast<char>(b));
    } else {
      const uint8_t next = at(++i);
      // The reverse of the packing: D0 90 gives 16 * 64 + 16 = 1040, which is U+0410.
      stx::AppendUtf8(text, static_cast<char32_t>((b % 64) * 64 + next % 64));
    }
  }
  return text;
}

}  // namespace SplPubV
