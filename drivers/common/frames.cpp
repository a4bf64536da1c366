/*
 * Builds ModBus requests in buffers sized for the whole frame and decodes replies into typed runs.
 * Floats travel as the bit patterns of 32-bit integers, so they share the integer paths in both
 * directions. Register replies are decoded into a temporary first, which keeps the caller's run
 * intact when decoding fails.
 */
#include "drivers/common/frames.h"

#include <algorithm>
#include <bit>

#include "native/bind/nativebind.h"

namespace drv::proto {
namespace nat = stx::native;

Bytes ReadRequest(uint8_t node, uint8_t fn, int32_t address, int32_t count) {
  Bytes q(8, 0);
  q[0] = node;
  q[1] = fn;
  nat::PQGetReg2(q.data(), address & 0xFFFF, count & 0xFFFF);
  return q;
}

Bytes WriteRequest(uint8_t node, int32_t address, std::span<const int16_t> values) {
  // The 9 bytes around the data are node, function, address (2), count (2), byte count and CRC
  // (2); three 16-bit values make a frame of 15 bytes.
  Bytes q(2 * values.size() + 9, 0);
  q[0] = node;
  nat::PQPutInt(q.data(), address & 0xFFFF, static_cast<int32_t>(values.size()), values.data());
  return q;
}

Bytes WriteRequest(uint8_t node, int32_t address, std::span<const int32_t> values) {
  Bytes q(4 * values.size() + 9, 0);
  q[0] = node;
  nat::PQPutLong(q.data(), address & 0xFFFF, static_cast<int32_t>(values.size()), values.data());
  return q;
}

Bytes WriteRequest(uint8_t node, int32_t address, std::span<const float> values) {
  std::vector<int32_t> raw(values.size());
  // The bits are copied, not the number converted: 1.0f goes out as 0x3F800000, where a plain cast
  // would send 1.
  std::transform(values.begin(), values.end(), raw.begin(), [](float f) { return std::bit_cast<int32_t>(f); });
  return WriteRequest(node, address, std::span<const int32_t>(raw));
}

namespace {
Bytes SixWithCrc(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5) {
  Bytes q{b0, b1, b2, b3, b4, b5, 0, 0};
  nat::CRC16(q.data(), 6);
  return q;
}
}  // namespace

Bytes BitsRequest(uint8_t node, uint8_t fn, int32_t start, int32_t count) {
  return SixWithCrc(node, fn, 0, static_cast<uint8_t>(start & 0xFF), 0, static_cast<uint8_t>(count & 0xFF));
}

Bytes CoilRequest(uint8_t node, int32_t cell, int32_t val) {
  // ModBus knows two coil values, FF00 and 0000, so whatever non-zero val comes in is sent as FF.
  const uint8_t on = val != 0 ? 0xFF : 0x00;
  return SixWithCrc(node, 5, static_cast<uint8_t>((cell >> 8) & 0xFF), static_cast<uint8_t>(cell & 0xFF), on, 0);
}

Bytes StatusRequest(uint8_t node) {
  Bytes q{node, 7, 0, 0};
  nat::CRC16(q.data(), 2);
  return q;
}

namespace {
int32_t Received(std::span<const uint8_t> reply, int32_t received) {
  // A negative result of the exchange becomes 0 bytes, and a length above the buffer is cut to it,
  // so the decoders do not read past the reply.
  return std::clamp<int32_t>(received, 0, static_cast<int32_t>(std::min<size_t>(reply.size(), INT32_MAX)));
}
}  // namespace

int32_t UnpackRegs(std::span<const uint8_t> reply, int32_t received, std::span<int16_t> run) {
  const int32_t n = Received(reply, received);
  // A ModBus exception reply is 5 bytes long, so this test already turns it away, as it does an
  // empty reply.
  if (n < 6) return -1;
  std::vector<int16_t> tmp(run.size());
  const int r = nat::PRGetReg2(reply.data(), static_cast<size_t>(n), tmp.data(), tmp.size());
  if (r < 0) return -1;
  // Copies the r values decoded and no more; elements of run beyond them keep their old contents.
  std::copy_n(tmp.begin(), r, run.begin());
  return r;
}

int32_t UnpackRegs(std::span<const uint8_t> reply, int32_t received, std::span<int32_t> run) {
  const int32_t n = Received(reply, received);
  if (n < 6) return -1;
  std::vector<int32_t> tmp(run.size());
  const int r = nat::PRGetReg4(reply.data(), static_cast<size_t>(n), tmp.data(), tmp.size());
  if (r < 0) return -1;
  std::copy_n(tmp.begin(), r, run.begin());
  return r;
}

int32_t UnpackRegs(std::span<const uint8_t> reply, int32_t received, std::span<float> run) {
  std::vector<int32_t> raw(run.size());
  const int32_t r = UnpackRegs(reply, received, std::span<int32_t>(raw));
  if (r < 0) return -1;
  for (int32_t i = 0; i < r; ++i) run[static_cast<size_t>(i)] = std::bit_cast<float>(raw[static_cast<size_t>(i)]);
  return r;
}

int32_t UnpackBits(std::span<const uint8_t> reply, int32_t received, int32_t start, int32_t count,
                   std::span<uint8_t> bits) {
  const int32_t n = Received(reply, received);
  if (n < 6) return -1;
  // The reply's own count may claim more data than arrived: the bits beyond the data bytes before the CRC are
  // not the meter's, so they are left as they were.
  const int32_t dataBytes = std::min<int32_t>(reply[2], n - 5);
  // With 10 bits asked and a 7-byte reply claiming 2 data bytes, min(2, 7 - 5) = 2 bytes carry 16
  // bits, so 10 are stored and the padding bits are ignored.
  const int32_t carried = std::min<int32_t>(count, dataBytes * 8);
  for (int32_t k = 0; k < carried; ++k) {
    // Added in 64 bits so that a large start cannot overflow before the range test; positions
    // outside the bank are skipped one by one.
    const int64_t at = int64_t{start} + k;
    if (at < 0 || at >= static_cast<int64_t>(bits.size())) continue;
    // Bit 9, for example, is taken from byte 3 + 9 / 8 = 4, shifted right by 1.
    bits[static_cast<size_t>(at)] = (reply[static_cast<size_t>(3 + k / 8)] >> (k % 8)) & 1;
  }
  return reply[2];
}

}  // namespace drv::proto
