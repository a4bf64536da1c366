#include "rig/weightc_parse.h"

#include <cmath>

#include "platform/basic/numeric.h"
#include "platform/text/codepage.h"
#include "platform/text/vbstring.h"

namespace weight_parse {

namespace {

// A finite number in the conversions' sense, or nothing.
std::optional<double> Number(std::string_view text) {
  const auto parsed = stx::ParseNumber(text);
  if (!parsed || !std::isfinite(parsed->value)) return std::nullopt;
  return parsed->value;
}

}  // namespace

PolledReply ReadPolledReply(const uint8_t* bytes, size_t n) {
  PolledReply reply;
  if (bytes == nullptr || n == 0) return reply;
  const std::string text = stx::Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), n));
  // A cut answer may still hold a digit or two where the status starts: only a whole status counts.
  if (stx::Len(text) < 15) return reply;
  const auto status = Number(stx::Mid(text, 13, 3));
  if (!status) return reply;
  const auto code = stx::CLng(*status);
  if (!code) return reply;
  reply.status = *code;
  if ((reply.status & 0x80) != 0 && (reply.status & 0x08) == 0) {
    reply.kind = PolledReply::Kind::NotReady;
    return reply;
  }
  // Six integer places and two decimals, the point not sent.
  const auto value = Number(stx::Mid(text, 1, 6) + "." + stx::Mid(text, 7, 2));
  if (!value) {
    reply.kind = PolledReply::Kind::BadWeight;
    return reply;
  }
  reply.kind = PolledReply::Kind::Weight;
  reply.raw = *value;
  return reply;
}

std::optional<std::string> TakeLine(std::string& buffer) {
  const size_t cr = buffer.find('\r');
  if (cr == std::string::npos) return std::nullopt;
  std::string line = buffer.substr(0, cr);
  buffer.erase(0, cr + 1);
  return line;
}

std::optional<double> ReadStreamLine(std::string_view line) {
  std::string s = stx::Replace(line, "\n", "");
  // The first word names the scales' state (stable, overload...): what counts follows it.
  if (const size_t space = stx::InStr(s, " "); space > 0) s = stx::Trim(stx::UCase(stx::Mid(s, space)));
  const size_t last = stx::InStrRev(s, " ");
  const std::string unit = last > 0 ? stx::Mid(s, last + 1) : s;
  if (unit != "G" && unit != "NET") return std::nullopt;
  return Number(stx::Left(s, stx::InStr(s, " ")));
}

}  // namespace weight_parse
