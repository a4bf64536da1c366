#include "drivers/ultrasonic/w010/w010_protocol.h"

#include <cmath>

#include "native/bind/nativebind.h"
#include "platform/text/codepage.h"
#include "platform/text/vbstring.h"

namespace w010 {

std::vector<uint8_t> IdentRequest(uint8_t node) {
  std::vector<uint8_t> q{node, 0x11, 0, 0};
  stx::native::CRC16(q.data(), 2);
  return q;
}

std::optional<std::string> IdentText(std::span<const uint8_t> reply, int32_t received) {
  if (received < 21 || static_cast<size_t>(received) > reply.size()) return std::nullopt;
  // The data end at the byte count or before the checksum, whichever comes first.
  size_t end = 3 + static_cast<size_t>(reply[2]);
  if (end > static_cast<size_t>(received) - 2) end = static_cast<size_t>(received) - 2;
  size_t i = 3;
  std::string part1;
  for (; i < end && reply[i] != 0; ++i) part1.push_back(static_cast<char>(reply[i]));
  std::string part2;
  for (size_t j = i + 1; j < end && reply[j] != 0; ++j) part2.push_back(static_cast<char>(reply[j]));
  return stx::Trim(stx::Cp866ToUtf8(part2)) + " " + stx::Trim(stx::Cp1251ToUtf8(part1));
}

bool IsFb110(std::string_view ident) {
  const size_t at = ident.find("FB-110 12.12");
  return at != std::string_view::npos && at > 0;
}

std::optional<double> PulseWeight(float v) {
  if (v == 0 || !std::isfinite(v)) return std::nullopt;
  // The quotient of the meter's single is itself a single, as the meters' own makers compute it: 0.00015 gives
  // 6666666.5 there (6666666.33 in double precision), which rounds to the 6.666667 of their tables.
  const float perLitre = 1000.0F / v;
  const double w = std::floor(static_cast<double>(perLitre) + 0.5) / 1000000.0;
  if (!std::isfinite(w)) return std::nullopt;
  return w;
}

}  // namespace w010
