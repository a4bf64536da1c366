/*
 * Converts floats to and from the four byte orders of the meter's registers and gives the factors
 * of its flow unit codes. Writing builds the request in the plain big-endian order first and then
 * rearranges each value in place; reading rearranges each value back before its bits become a
 * float. Both directions use one permutation, since each order undoes itself. The routines keep no
 * state, so the caller passes the same order to both sides.
 */
#include "base/splpubv_mass.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "native/bind/nativebind.h"

namespace SplPubV {

namespace {

int32_t Order(int32_t mode) { return mode >= 0 && mode < kByteOrders ? mode : 0; }

// Bytes of one value in wire order from its big-endian bytes, and back.
std::array<uint8_t, 4> ToWire(int32_t mode, const std::array<uint8_t, 4>& be) {
  switch (Order(mode)) {
    case 1:
      return {be[2], be[3], be[0], be[1]};
    case 2:
      return {be[1], be[0], be[3], be[2]};
    case 3:
      return {be[3], be[2], be[1], be[0]};
    default:
      return be;
  }
}
std::array<uint8_t, 4> FromWire(int32_t mode, const std::array<uint8_t, 4>& w) {
  // Every order is its own inverse but 1, whose inverse is itself as well (a swap of halves).
  return ToWire(mode, w);
}

}  // namespace

void MbWriteRaw(int32_t mode, std::vector<uint8_t>& frame, int32_t reg, std::span<const float> data) {
  // The address must be read before assign overwrites the whole frame with zeros.
  const uint8_t node = frame.empty() ? uint8_t{0} : frame[0];
  const size_t n = 4 * data.size();
  // Seven bytes stand before the data (address, function, two of register, two of count, one byte
  // count) and two of CRC after it.
  frame.assign(n + 9, 0);
  frame[0] = node;
  std::vector<int32_t> raw(data.size());
  std::transform(data.begin(), data.end(), raw.begin(), [](float f) { return std::bit_cast<int32_t>(f); });
  stx::native::PQPutLong(frame.data(), reg & 0xFFFF, static_cast<int32_t>(data.size()), raw.data());
  if (Order(mode) == 0) return;
  for (size_t v = 0; v < data.size(); ++v) {
    uint8_t* p = frame.data() + 7 + 4 * v;
    const auto w = ToWire(mode, {p[0], p[1], p[2], p[3]});
    std::memcpy(p, w.data(), 4);
  }
  // The bytes have moved since the frame was built, so the CRC is computed again over the header
  // and the data in their final order; order 0 returns earlier because nothing moved.
  stx::native::CRC16(frame.data(), static_cast<int32_t>(n + 7));
}

int32_t MbReadRaw(int32_t mode, std::span<const uint8_t> reply, std::span<float> dest) {
  // The top bit of the function byte marks an exception reply, whose third byte is an error code
  // and not a length.
  if (reply.size() < 3 || (reply[1] & 0x80) != 0) return -1;
  const size_t c = reply[2];
  if (reply.size() < 3 + c) return -1;
  // Bytes beyond a multiple of four are ignored: a byte count of 10 gives two values.
  const size_t count = c / 4;
  if (count > dest.size()) return -1;
  for (size_t v = 0; v < count; ++v) {
    const uint8_t* p = reply.data() + 3 + 4 * v;
    const auto be = FromWire(mode, {p[0], p[1], p[2], p[3]});
    // In order 1 the bytes 00 00 3F 80 come back as 3F 80 00 00, which is 1.0.
    const uint32_t u = uint32_t{be[0]} << 24 | uint32_t{be[1]} << 16 | uint32_t{be[2]} << 8 | be[3];
    dest[v] = std::bit_cast<float>(u);
  }
  return static_cast<int32_t>(count);
}

// The time base is not part of the factor: codes 28, 131, 19 and 29 (m3 per second, minute, hour
// and day) all give 0.001, so 500 litres are 0.5 in each. Test for 0 before dividing by the
// result.
double UnitFactor(bool isVolume, int32_t code) {
  if (isVolume) {
    switch (code) {
      case 15:
      case 26:
      case 27:
      case 130:
        return 0.035314667;
      case 16:
      case 22:
      case 23:
      case 136:
      case 235:
        return 0.264172053;
      case 17:
      case 24:
      case 25:
      case 138:
        return 1;
      case 18:
      case 30:
      case 31:
      case 137:
        return 0.219969157;
      case 19:
      case 28:
      case 29:
      case 131:
        return 0.001;
      case 132:
      case 133:
      case 134:
      case 135:
        return 0.00629;
      default:
        return 0;
    }
  }
  if (code >= 70 && code <= 72) return 1000;
  if (code >= 73 && code <= 76) return 1;
  if (code >= 77 && code <= 79) return 0.001;
  if (code >= 80 && code <= 83) return 2.204622622;
  if (code >= 84 && code <= 86) return 0.001102311;
  if (code == 87 || code == 88) return 0.000984207;
  return 0;
}

}  // namespace SplPubV
