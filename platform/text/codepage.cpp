/*
 * Converts text between UTF-8 and two single-byte code pages, driven by tables that give the
 * character of each upper byte. Decoding indexes such a table directly, while encoding does a
 * binary search in a sorted reverse copy that is built on first use and then only read. Whole
 * texts are walked in two alternating steps: a run of ASCII bytes is found and copied in one
 * piece, then one other byte or character is converted on its own.
 */
#include "platform/text/codepage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/text/utf8.h"

namespace stx {
namespace {

// Upper halves (bytes 0x80..0xFF); the lower halves are ASCII in both code pages.
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Position i holds the character of byte 0x80 + i, so entries must keep their places. The small
// letters are split, 0x0430..0x043F at 32..47 and 0x0440..0x044F at 96..111, so no single offset
// could replace the table.
constexpr std::array<char16_t, 128> kCp866High = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

const std::array<char16_t, 128>& HighTable(CodePage cp) {
  return cp == CodePage::Cp866 ? kCp866High : kCp1251High;
}

// Reverse of a high table: (character, byte) sorted by character.
using Reverse = std::array<std::pair<char16_t, std::uint8_t>, 128>;

// Entry i becomes (character, 0x80 + i): in code page 1251 position 64 gives (0x0410, 0xC0). The
// sort is what makes the binary search in UnicodeToCodePage valid.
Reverse MakeReverse(const std::array<char16_t, 128>& high) {
  Reverse r{};
  for (std::size_t i = 0; i < high.size(); ++i) r[i] = {high[i], static_cast<std::uint8_t>(0x80 + i)};
  std::sort(r.begin(), r.end());
  return r;
}

// Both tables are built on the first call, whichever page is asked for. Function-local statics are
// initialised once even with several threads, and the reference stays valid afterwards.
const Reverse& ReverseTable(CodePage cp) {
  static const Reverse r1251 = MakeReverse(kCp1251High);
  static const Reverse r866 = MakeReverse(kCp866High);
  return cp == CodePage::Cp866 ? r866 : r1251;
}

// The end of the run of ASCII bytes from `pos`: eight bytes at a time while none has its high bit.
std::size_t AsciiRunEnd(std::string_view text, std::size_t pos) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  // The bound keeps the eight-byte read inside the text; up to seven bytes left over go to the
  // byte loop below.
  while (pos + 8 <= text.size()) {
    std::uint64_t word;
    // memcpy allows a read from any alignment, and byte order does not matter because the mask is
    // the same for all eight bytes.
    std::memcpy(&word, text.data() + pos, sizeof word);
    if (word & kHighBits) break;
    pos += 8;
  }
  while (pos < text.size() && static_cast<std::uint8_t>(text[pos]) < 0x80) ++pos;
  // Equal to the pos passed in when the byte there is not ASCII, which the callers take as the
  // sign to convert one character.
  return pos;
}

}  // namespace

char32_t CodePageToUnicode(CodePage cp, std::uint8_t byte) {
  if (byte < 0x80) return byte;
  return HighTable(cp)[byte - 0x80];
}

bool UnicodeToCodePage(CodePage cp, char32_t ch, std::uint8_t* byte) {
  if (ch < 0x80) {
    *byte = static_cast<std::uint8_t>(ch);
    return true;
  }
  // Must come before the narrowing to char16_t: U+10410 would otherwise be cut to 0x0410 and be
  // taken for a Cyrillic letter.
  if (ch > 0xFFFF) return false;
  const Reverse& r = ReverseTable(cp);
  const auto key = static_cast<char16_t>(ch);
  auto it = std::lower_bound(r.begin(), r.end(), key,
                             [](const std::pair<char16_t, std::uint8_t>& e, char16_t k) { return e.first < k; });
  // lower_bound gives the first entry not less than the key, so a character the page lacks lands
  // on a neighbour or on the end.
  if (it == r.end() || it->first != key) return false;
  *byte = it->second;
  return true;
}

std::string CodePageToUtf8(CodePage cp, std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  const auto& high = HighTable(cp);
  for (std::size_t pos = 0; pos < bytes.size();) {
    // A run of ASCII goes over as it is.
    const std::size_t end = AsciiRunEnd(bytes, pos);
    if (end > pos) {
      out.append(bytes, pos, end - pos);
      pos = end;
      continue;
    }
    // AsciiRunEnd stopped right here, so the byte is 0x80 or above and the index lies in 0..127.
    AppendUtf8(out, high[static_cast<std::uint8_t>(bytes[pos]) - 0x80]);
    ++pos;
  }
  return out;
}

void AppendUtf8AsCodePage(std::string& out, CodePage cp, std::string_view utf8, char replacement) {
  std::size_t len;
  for (std::size_t pos = 0; pos < utf8.size(); pos += len) {
    // A run of ASCII, most of any text the program writes, goes over as it is.
    const std::size_t end = AsciiRunEnd(utf8, pos);
    if (end > pos) {
      out.append(utf8, pos, end - pos);
      len = end - pos;
      continue;
    }
    const char32_t ch = DecodeUtf8At(utf8, pos, &len);
    std::uint8_t byte;
    if (len == 1 && ch == kReplacementChar)  // a malformed byte has no character to map
      out.push_back(replacement);
    else if (UnicodeToCodePage(cp, ch, &byte))
      out.push_back(static_cast<char>(byte));
    else
      out.push_back(replacement);
  }
}

std::string Utf8ToCodePage(CodePage cp, std::string_view utf8, char replacement) {
  std::string out;
  // Enough for the whole result: a character takes at least one byte in UTF-8 and exactly one in
  // the code page.
  out.reserve(utf8.size());
  AppendUtf8AsCodePage(out, cp, utf8, replacement);
  return out;
}

std::string Cp1251ToUtf8(std::string_view bytes) { return CodePageToUtf8(CodePage::Cp1251, bytes); }
std::string Utf8ToCp1251(std::string_view utf8, char replacement) {
  return Utf8ToCodePage(CodePage::Cp1251, utf8, replacement);
}
std::string Cp866ToUtf8(std::string_view bytes) { return CodePageToUtf8(CodePage::Cp866, bytes); }
std::string Utf8ToCp866(std::string_view utf8, char replacement) {
  return Utf8ToCodePage(CodePage::Cp866, utf8, replacement);
}

}  // namespace stx
