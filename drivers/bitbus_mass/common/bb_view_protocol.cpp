/*
 * Builds request frames and turns replies into shown text or checked values, without keeping any
 * state. The frames are finished by CloseFrame. Replies are parsed by Number or Whole, and one
 * that does not parse comes back unchanged or as nullopt.
 */
#include "drivers/bitbus_mass/common/bb_view_protocol.h"

#include <cmath>
#include <limits>

#include "platform/basic/numeric.h"

namespace bb {

Bytes IntFrame(uint8_t command, int16_t value) {
  // The cast keeps the bit pattern of negative values: -2 becomes 0xFFFE and goes out as 0xFE,
  // 0xFF.
  const auto u = static_cast<uint16_t>(value);
  return CloseFrame({0, command, static_cast<uint8_t>(u & 0xFF), static_cast<uint8_t>(u >> 8)});
}

Bytes DisplayCutFrame(uint8_t tenths) { return CloseFrame({0, vcmd::kDisplayCut, tenths, 0xFF, 0x00}); }

std::optional<uint8_t> Tenths(double value) {
  // NaN would pass both range comparisons below and reach a cast with no defined result.
  if (!std::isfinite(value)) return std::nullopt;
  const double t = std::floor(0.5 + 10 * value);
  if (t < 0 || t > 255) return std::nullopt;
  return static_cast<uint8_t>(t);
}

std::string ShownNumber(std::string_view reply) {
  const auto v = Number(reply);
  return v ? stx::CStr(*v) : std::string(reply);
}

std::string ShownCutOff(std::string_view reply) {
  const auto v = Number(reply);
  return v ? stx::CStr(*v / 10) : std::string(reply);
}

std::optional<std::array<bool, 3>> DisplayFlags(std::string_view reply) {
  const auto n = Whole(reply, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  if (!n) return std::nullopt;
  return std::array<bool, 3>{(*n & 1) != 0, (*n & 2) != 0, (*n & 4) != 0};
}

uint8_t FlagsByte(bool flow, bool volume, bool time) {
  return static_cast<uint8_t>((flow ? 1 : 0) | (volume ? 2 : 0) | (time ? 4 : 0));
}

std::optional<int32_t> ListIndex(std::string_view reply, int32_t count) {
  const auto v = Number(reply);
  if (!v || *v != std::floor(*v) || *v < 0 || *v >= count) return std::nullopt;
  return static_cast<int32_t>(*v);
}

std::string NokUnitText(std::string_view reply1, std::string_view reply2) {
  // The texts are compared, not their values, so "1" and "01" count as different.
  if (reply1 != reply2) return "Разнобой в каналах";
  if (const auto i = ListIndex(reply1, static_cast<int32_t>(kNokUnits.size()))) return kNokUnits[*i];
  return std::string(reply1);
}

}  // namespace bb
