// The identification reply read from its bytes: the version group of the text and the model name of a numbered text.
#include <vector>

#include "link/device/mbusdevname.h"
#include "link/native_calls.h"
#include "platform/basic/numeric.h"
#include "platform/text/codepage.h"
#include "platform/text/vbstring.h"

namespace {

// The bytes of a zero-ended text from index `from`, not past `end`.
std::string ZeroEnded(const uint8_t* ans, std::size_t from, std::size_t end, std::size_t* next) {
  std::string bytes;
  std::size_t i = from;
  for (; i < end && ans[i] != 0; ++i) bytes.push_back(static_cast<char>(ans[i]));
  if (next) *next = i;
  return bytes;
}

std::string From866Text(const std::string& bytes) {
  std::string cp1251;
  for (const char c : bytes) cp1251.push_back(static_cast<char>(link_native::From866(static_cast<uint8_t>(c)) & 0xFF));
  return stx::Cp1251ToUtf8(cp1251);
}

}  // namespace

namespace DevIdent {

int16_t CodeOfVersion(std::string_view text) {
  if (!stx::Like(text, "*##.##.##.##*")) return -2;
  const std::string t(text);
  // The group ends the word that holds the first point at or after the 8th character.
  std::size_t point = stx::InStr(8, t, ".");
  if (point == 0) point = stx::Len(t) + 1;
  const std::size_t space = stx::InStrRev(t, " ", static_cast<long long>(point) - 1);
  const std::string group = stx::Mid(t, static_cast<long long>(space) + 1, 11);
  if (!stx::Like(group, "##.##.##.##")) return -2;
  const std::string family = stx::Left(group, 2);
  const std::string sub = stx::Mid(group, 4, 2);
  if (family == "23") return 16;
  if (family == "41") return stx::Val(sub) < 77 ? 3 : 10;
  if (family == "76") {
    if (sub == "02") return stx::Like(stx::UCase(t), "TORVEX KEL 76.02.##.##*") ? 13 : 9;
    if (sub == "71") return 12;
    return -2;
  }
  if (family == "77") return 19;
  if ((family == "78" || family == "68") && sub == "00") return 13;
  if (family == "37" && sub == "00") return 14;
  if (family == "37" && sub == "10") return 15;
  return -2;
}

int16_t ReadReply(const uint8_t* ans, std::size_t n, std::string& dname) {
  if (n <= 5) return -1;
  // The data end at the byte count or at the checksum, whichever comes first.
  std::size_t end = 3 + static_cast<std::size_t>(ans[2]);
  if (end > n - 2) end = n - 2;
  std::size_t firstEnd = 0;
  const std::string raw = ZeroEnded(ans, 3, end, &firstEnd);
  const std::string text = stx::Trim(stx::Cp1251ToUtf8(raw));

  const int16_t code = CodeOfVersion(text);
  if (code != -2) {
    dname = text;
    return code;
  }
  if (stx::Like(text, "*##.##.##.##*")) dname = text;

  const bool textIsNumbered = stx::IsNumeric(stx::Left(text, 2));
  const std::string part = textIsNumbered ? text : stx::Mid(text, 8);
  if (!stx::IsNumeric(stx::Left(part, 2))) {
    dname = text;
    return -2;
  }
  const std::string second = firstEnd < end ? ZeroEnded(ans, firstEnd + 1, end, nullptr) : std::string();
  const std::string name = textIsNumbered ? From866Text(second) : stx::Cp1251ToUtf8(second);
  dname = stx::Trim(name) + " " + part;
  return textIsNumbered ? 5 : 6;
}

std::string ExceptionText(const uint8_t* ans, std::size_t n) {
  constexpr std::size_t kListed = 16;
  static const char* const kDigits = "0123456789ABCDEF";
  std::string text = "Ответ прибора - исключение ModBus";
  const auto hex = [&text](uint8_t b) {
    text.push_back(' ');
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  };
  if (n >= 3) hex(ans[2]);
  text.push_back(':');
  for (std::size_t i = 0; i < n && i < kListed; ++i) hex(ans[i]);
  if (n > kListed) text += " ...";
  return text;
}

}  // namespace DevIdent
