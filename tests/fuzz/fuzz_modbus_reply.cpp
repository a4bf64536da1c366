// ModBus read replies as they come off the line: the CRC check and the register unpackers. Every buffer is
// allocated at its exact size, so a read or write past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "native/bind/reply_bounds.h"
#include "native/commonfn/orvantcf.h"
#include "tests/fuzz/reference_crc.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

template <class T, class Fn, class Raw>
void Unpack(Fn bounded, Raw raw, const uint8_t* reply, size_t size, size_t capacity) {
  std::unique_ptr<T[]> dest(capacity ? new T[capacity] : nullptr);
  for (size_t i = 0; i < capacity; ++i) dest[i] = static_cast<T>(0x5A5A5A5A);
  int n = bounded(raw, reply, size, dest.get(), capacity);
  if (n < 0) {
    // Refused or an exception: the destination is as it was.
    for (size_t i = 0; i < capacity; ++i) Check(dest[i] == static_cast<T>(0x5A5A5A5A));
    Check(n == -1 || n == -2);
    Check(n != -1 || (size >= 3 && (reply[1] & 0x80)));
    return;
  }
  // Accepted: the export, given room to spare, unpacks the same values.
  Check(static_cast<size_t>(n) <= capacity && size >= 3 && 3u + reply[2] <= size);
  std::vector<uint8_t> padded(reply, reply + size);
  padded.resize(3 + 255);
  std::vector<T> roomy(256 / sizeof(T) + 1);
  Check(raw(padded.data(), roomy.data()) == n);
  Check(n == 0 || std::memcmp(roomy.data(), dest.get(), n * sizeof(T)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the destination's capacity; the rest is the reply as received.
  size_t capacity = data[0] % 140;
  const uint8_t* body = data + 1;
  size_t n = size - 1;
  auto reply = std::make_unique<uint8_t[]>(n ? n : 1);
  if (n) std::memcpy(reply.get(), body, n);

  if (n >= 2) {
    int32_t ok = CRC16Check(reply.get(), static_cast<int32_t>(n - 2));
    uint16_t crc = BitwiseCrc(reply.get(), n - 2);
    Check((ok == -1) == (reply[n - 2] == (crc & 0xFF) && reply[n - 1] == (crc >> 8)));
    std::vector<uint8_t> copy(reply.get(), reply.get() + n);
    Check(CRC16(copy.data(), static_cast<int32_t>(n - 2)) == crc);
    Check(CRC16Check(copy.data(), static_cast<int32_t>(n - 2)) == -1);
  }

  Unpack<int16_t>(stx::native::detail::UnpackReg2, &PRGetReg2, reply.get(), n, capacity);
  Unpack<int32_t>(stx::native::detail::UnpackReg4, &PRGetReg4, reply.get(), n, capacity);
  return 0;
}
