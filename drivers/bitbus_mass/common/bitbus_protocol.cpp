/*
 * Builds the request frames sent to the meters and turns their text replies into numbers, flags
 * and serial numbers. The frame builders lay out a zero placeholder, the command and its data,
 * then CloseFrame puts in the length and the check byte. The numeric readers rest on Number, and
 * Whole adds rounding and a range to it. No state is kept between calls, so they need no order.
 */
#include "drivers/bitbus_mass/common/bitbus_protocol.h"

#include <cmath>
#include <limits>

#include "base/splpubv.h"
#include "platform/basic/numeric.h"
#include "platform/text/codepage.h"

namespace bb {

uint8_t CheckByte(std::span<const uint8_t> bytes) {
  uint8_t x = 0;
  for (const uint8_t b : bytes) x ^= b;
  return static_cast<uint8_t>(-x);
}

// f must hold at least its placeholder byte. The length goes in first because the check byte
// covers it: for command 0x50 the bytes 3 and 0x50 give the exclusive-or 0x53, so 0xAD is
// appended.
Bytes CloseFrame(Bytes f) {
  f[0] = static_cast<uint8_t>(f.size() + 1);
  f.push_back(CheckByte(f));
  return f;
}

Bytes Frame(uint8_t command) { return CloseFrame({0, command}); }
Bytes Frame(uint8_t command, uint8_t byte) { return CloseFrame({0, command, byte}); }

Bytes TextFrame(uint8_t command, int32_t channel, std::string_view text) {
  const std::string cp = stx::Utf8ToCp1251(text);
  Bytes f{0, command};
  if (channel >= 0) f.push_back(static_cast<uint8_t>(channel & 0xFF));
  // The 2 counts the zero byte and the check byte still to come, so the text may take 250 bytes
  // after a channel byte and 251 without one.
  if (f.size() + cp.size() + 2 > 255) return {};
  for (const char c : cp) f.push_back(static_cast<uint8_t>(c));
  f.push_back(0);
  return CloseFrame(std::move(f));
}

Bytes NokDmrFrame(int32_t dmr, uint8_t channel) {
  return CloseFrame(
      {0, cmd::kWriteDmr, channel, static_cast<uint8_t>((dmr >> 8) & 0xFF), static_cast<uint8_t>(dmr & 0xFF), 0});
}

std::optional<Bytes> SingleDmrFrame(int32_t dmr) {
  if (dmr < 0 || dmr > 255) return std::nullopt;
  return CloseFrame({0, cmd::kWriteDmr, static_cast<uint8_t>(dmr), 0});
}

uint8_t ChannelByte(int32_t link) { return static_cast<uint8_t>(link & 1); }

std::optional<double> Number(std::string_view reply) {
  const auto p = stx::ParseNumber(reply);
  if (!p || !std::isfinite(p->value)) return std::nullopt;
  return p->value;
}

std::optional<int32_t> Whole(std::string_view reply, int32_t lo, int32_t hi) {
  const auto v = Number(reply);
  if (!v) return std::nullopt;
  const auto w = stx::CLng(*v);
  if (!w || *w < lo || *w > hi) return std::nullopt;
  return *w;
}

Value NumberValue(std::string_view reply, bool digits7) {
  const auto v = Number(reply);
  // A finite number beyond the float range is treated like a reply that is no number, because
  // converting it to float would be undefined.
  if (!v || std::fabs(*v) > std::numeric_limits<float>::max()) return {0, std::string(reply)};
  const auto f = static_cast<float>(*v);
  return {f, digits7 ? SplPubV::FormatSignif(f, 7) : std::string(reply)};
}

std::optional<int32_t> Direction(std::string_view reply) {
  const auto n = Whole(reply, 0, 1);
  if (!n) return std::nullopt;
  return 1 - 2 * *n;
}

// Compares the text and not the number, so "1.0" gives 0.
int32_t Protection(std::string_view reply) { return reply == "1" ? 1 : 0; }

std::optional<Serial> SerialNumber(std::string_view reply) {
  const auto n = Whole(reply, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  if (!n) return std::nullopt;
  return Serial{*n, std::to_string(*n)};
}

}  // namespace bb
