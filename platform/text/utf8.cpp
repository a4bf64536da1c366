/*
 * Walks and builds UTF-8 text one code point at a time. DecodeUtf8At is the sole judge of what is
 * well formed: the length, offset, decoding and validity functions advance by the length it gives,
 * so they agree on where characters begin, and a malformed byte moves them on by exactly one.
 * AppendUtf8 is the opposite direction, used by both EncodeUtf8 forms.
 */
#include "platform/text/utf8.h"

namespace stx {

char32_t DecodeUtf8At(std::string_view s, std::size_t pos, std::size_t* len) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  *len = 1;
  if (b0 < 0x80) return b0;
  std::size_t need;
  char32_t cp;
  char32_t minimum;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1; cp = b0 & 0x1Fu; minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2; cp = b0 & 0x0Fu; minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3; cp = b0 & 0x07u; minimum = 0x10000;
  } else {
    return kReplacementChar;  // continuation byte, C0/C1 overlong lead or F5..FF
  }
  // pos is inside the text, so the subtraction cannot wrap. For a sequence cut off by the end,
  // only the lead byte is consumed.
  if (s.size() - pos - 1 < need) return kReplacementChar;
  for (std::size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return kReplacementChar;
    // With E2 82 AC the lead gives 2, then cp becomes 0x82 and at last 0x20AC.
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // Rejects what the bit layout lets through: E0 80 80 would give 0, below the minimum 0x800 of
  // three-byte forms.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacementChar;
  *len = need + 1;
  return cp;
}

std::size_t Utf8CharLen(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return 1;
  std::size_t len;
  DecodeUtf8At(s, pos, &len);
  return len;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // U+0410 gives 0xC0 | 0x10 and 0x80 | 0x10, the bytes D0 90.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string EncodeUtf8(char32_t cp) {
  std::string s;
  AppendUtf8(s, cp);
  return s;
}

std::size_t Utf8Length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size(); pos += Utf8CharLen(s, pos)) ++n;
  return n;
}

std::size_t Utf8Offset(std::string_view s, std::size_t index) {
  std::size_t pos = 0;
  while (index > 0 && pos < s.size()) {
    pos += Utf8CharLen(s, pos);
    --index;
  }
  return pos;
}

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  // At most one code point per byte, so this is enough.
  out.reserve(s.size());
  std::size_t len;
  for (std::size_t pos = 0; pos < s.size(); pos += len) out.push_back(DecodeUtf8At(s, pos, &len));
  return out;
}

// After DecodeUtf8 a malformed byte comes back as the three bytes of U+FFFD, not as itself.
std::string EncodeUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) AppendUtf8(out, c);
  return out;
}

bool IsValidUtf8(std::string_view s) {
  std::size_t len;
  for (std::size_t pos = 0; pos < s.size(); pos += len) {
    if (DecodeUtf8At(s, pos, &len) == kReplacementChar) {
      // U+FFFD written properly is valid; a bad byte decodes to it with length 1
      if (len == 1) return false;
    }
  }
  return true;
}

}  // namespace stx
