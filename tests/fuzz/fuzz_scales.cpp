// What the scales send, read both ways: the bytes as an answer to a weight poll, and as a stream cut into lines.
// An accepted weight must be finite and be the number its digits write; the lines taken out of the stream buffer
// and what stays in it must give back the stream.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/codepage.h"
#include "rig/weightc_parse.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a character could stand in a number of the conversions (digits, sign, point, exponent, radix prefix,
// blanks); a weight with any other character among its digits must not be accepted.
bool MayBeInNumber(unsigned char c) {
  static constexpr std::string_view kChars = "0123456789+-.& \t\r\n\v\fEeDdHhOoAaBbCcFf";
  return kChars.find(static_cast<char>(c)) != std::string_view::npos;
}

// "digits[.digits]": the plain form whose value from_chars gives independently.
bool Plain(std::string_view s) {
  size_t i = 0, digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  return digits > 0 && i == s.size();
}

double FromChars(std::string_view s) {
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void CheckPolled(const uint8_t* data, size_t n) {
  using Kind = weight_parse::PolledReply::Kind;
  const auto r = weight_parse::ReadPolledReply(data, n);
  if (n < 15 && r.kind != Kind::NoStatus) __builtin_trap();
  if (r.kind == Kind::NotReady && !((r.status & 0x80) != 0 && (r.status & 0x08) == 0)) __builtin_trap();
  if (r.kind != Kind::Weight) return;
  if (!std::isfinite(r.raw)) __builtin_trap();
  bool allDigits = true;
  for (size_t i = 0; i < 8; ++i) {
    if (!MayBeInNumber(data[i])) __builtin_trap();
    allDigits = allDigits && IsDigit(static_cast<char>(data[i]));
  }
  if (allDigits) {
    const std::string text = std::string(reinterpret_cast<const char*>(data), 6) + "." +
                             std::string(reinterpret_cast<const char*>(data) + 6, 2);
    if (r.raw != FromChars(text)) __builtin_trap();
  }
}

void CheckLine(const std::string& line) {
  const auto value = weight_parse::ReadStreamLine(line);
  if (!value) return;
  if (!std::isfinite(*value)) __builtin_trap();
  // The same reading, written once more on plain ASCII: drop LF, drop the first word, trim.
  std::string s;
  for (char c : line)
    if (c != '\n') s += c;
  const size_t space = s.find(' ');
  if (space == std::string::npos) __builtin_trap();  // a line of one word carries no value
  s = s.substr(space);
  const size_t b = s.find_first_not_of(' ');
  const size_t e = s.find_last_not_of(' ');
  s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  const size_t last = s.rfind(' ');
  const std::string unit = Upper(last == std::string::npos ? s : s.substr(last + 1));
  if (unit != "G" && unit != "NET") __builtin_trap();
  const size_t first = s.find(' ');
  if (first == std::string::npos) __builtin_trap();
  const std::string number = s.substr(0, first);
  if (Plain(number) && *value != FromChars(number)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // AskRS gives at most the answer buffer.
  CheckPolled(data, size > 256 ? 256 : size);

  const std::string stream = stx::Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string buffer = stream;
  std::string back;
  while (auto line = weight_parse::TakeLine(buffer)) {
    if (line->find('\r') != std::string::npos) __builtin_trap();
    back += *line + "\r";
    CheckLine(*line);
  }
  if (buffer.find('\r') != std::string::npos || back + buffer != stream) __builtin_trap();
  return 0;
}
