// Replies of the meters' registers as the drivers unpack them into a register-image run: 16-bit, 32-bit and
// float registers and coil bits. The run is surrounded by guard elements that must never change, a refused reply
// leaves the run as it was, and what was accepted packs back into the bytes it came from. The library's routines
// are compiled in, so that the fuzzer sees them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drivers/common/frames.h"
#include "native/bind/nativebind.h"
#include "native/bind/reply_bounds.h"
#include "native/commonfn/orvantcf.h"

// The binder's exports the frames use, straight to the compiled-in library.
namespace stx::native::orvantcf {
int32_t CRC16(uint8_t* buffer, int32_t n) { return ::CRC16(buffer, n); }
int16_t PQGetReg2(uint8_t* frame, int32_t first, int32_t second) { return ::PQGetReg2(frame, first, second); }
int32_t PQPutInt(uint8_t* frame, int32_t start, int32_t count, const int16_t* values) {
  return ::PQPutInt(frame, start, count, values);
}
int32_t PQPutLong(uint8_t* frame, int32_t start, int32_t count, const int32_t* values) {
  return ::PQPutLong(frame, start, count, values);
}
int PRGetReg2(const uint8_t* reply, size_t received, int16_t* values, size_t capacity) {
  return detail::UnpackReg2(::PRGetReg2, reply, received, values, capacity);
}
int PRGetReg4(const uint8_t* reply, size_t received, int32_t* values, size_t capacity) {
  return detail::UnpackReg4(::PRGetReg4, reply, received, values, capacity);
}
}  // namespace stx::native::orvantcf

namespace {

namespace proto = drv::proto;

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr size_t kGuard = 4;

template <class T>
void Regs(const uint8_t* reply, size_t size, size_t asked) {
  const T mark = static_cast<T>(0x5A5A5A5A);
  std::vector<T> all(asked + 2 * kGuard, mark);
  std::span<T> run(all.data() + kGuard, asked);
  const int32_t n = proto::UnpackRegs(std::span<const uint8_t>(reply, size), static_cast<int32_t>(size), run);
  for (size_t i = 0; i < kGuard; ++i) Check(std::memcmp(&all[i], &mark, sizeof(T)) == 0);
  for (size_t i = kGuard + asked; i < all.size(); ++i) Check(std::memcmp(&all[i], &mark, sizeof(T)) == 0);
  if (n < 0) {
    Check(n == -1);
    for (const T& v : run) Check(std::memcmp(&v, &mark, sizeof(T)) == 0);
    return;
  }
  Check(size >= 6 && static_cast<size_t>(n) <= asked && 3u + reply[2] <= size);
  // Packed again as a write, the values are the reply's data bytes.
  const auto q = proto::WriteRequest(1, 0, std::span<const T>(run.data(), static_cast<size_t>(n)));
  Check(q.size() == 9 + sizeof(T) * static_cast<size_t>(n));
  Check(n == 0 || std::memcmp(q.data() + 7, reply + 3, sizeof(T) * static_cast<size_t>(n)) == 0);
}

void Bits(const uint8_t* reply, size_t size, int32_t start, int32_t count, size_t bank) {
  constexpr uint8_t kMark = 0x5A;
  std::vector<uint8_t> bits(bank, kMark);
  const int32_t r = proto::UnpackBits(std::span<const uint8_t>(reply, size), static_cast<int32_t>(size), start, count,
                                      std::span<uint8_t>(bits));
  if (r < 0) {
    Check(size < 6);
    for (uint8_t b : bits) Check(b == kMark);
    return;
  }
  Check(r == reply[2]);
  const int64_t carried = static_cast<int64_t>(reply[2] < size - 5 ? reply[2] : size - 5) * 8;
  for (size_t i = 0; i < bank; ++i) {
    const int64_t k = static_cast<int64_t>(i) - start;
    if (k < 0 || k >= count || k >= carried) {
      Check(bits[i] == kMark);
    } else {
      Check(bits[i] == ((reply[3 + k / 8] >> (k % 8)) & 1));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t kind = data[0] % 4;
  const uint8_t a = data[1], b = data[2];
  data += 3;
  size -= 3;
  switch (kind) {
    case 0:
      Regs<int16_t>(data, size, a % 130);
      break;
    case 1:
      Regs<int32_t>(data, size, a % 66);
      break;
    case 2:
      Regs<float>(data, size, a % 66);
      break;
    default:
      Bits(data, size, a, b, 1 + (a ^ b) % 64);
      break;
  }
  return 0;
}
