// Float replies of the mass transmitter as the driver unpacks them, in its four byte orders and an order outside
// them: the destination is surrounded by guard elements that must never change, a refused reply leaves the
// destination as it was, and what was accepted packs back in the same order into the bytes it came from. The
// library's routines are compiled in, so that the fuzzer sees them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "base/splpubv_mass.h"
#include "native/bind/nativebind.h"
#include "native/commonfn/orvantcf.h"

// The binder's exports the packing uses, straight to the compiled-in library.
namespace stx::native::orvantcf {
int32_t CRC16(uint8_t* buffer, int32_t n) { return ::CRC16(buffer, n); }
int32_t PQPutLong(uint8_t* frame, int32_t start, int32_t count, const int32_t* values) {
  return ::PQPutLong(frame, start, count, values);
}
}  // namespace stx::native::orvantcf

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr size_t kGuard = 4;
constexpr uint32_t kMark = 0x5A5A5A5A;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t mode = static_cast<int32_t>(data[0] % 6) - 1;  // -1 .. 4
  const size_t asked = data[1] % 70;
  data += 2;
  size -= 2;
  std::vector<float> all(asked + 2 * kGuard);
  for (float& f : all) std::memcpy(&f, &kMark, 4);
  std::span<float> dest(all.data() + kGuard, asked);
  const int32_t n = SplPubV::MbReadRaw(mode, std::span<const uint8_t>(data, size), dest);
  for (size_t i = 0; i < all.size(); ++i) {
    if (i >= kGuard && i < kGuard + asked && n > 0 && i - kGuard < static_cast<size_t>(n)) continue;
    Check(std::memcmp(&all[i], &kMark, 4) == 0);
  }
  if (n < 0) {
    Check(n == -1);
    return 0;
  }
  Check(size >= 3 && 3u + data[2] <= size && static_cast<size_t>(n) == data[2] / 4u && static_cast<size_t>(n) <= asked);
  std::vector<uint8_t> frame{1};
  SplPubV::MbWriteRaw(mode, frame, 0, std::span<const float>(dest.data(), static_cast<size_t>(n)));
  Check(frame.size() == 9 + 4 * static_cast<size_t>(n));
  Check(n == 0 || std::memcmp(frame.data() + 7, data + 3, 4 * static_cast<size_t>(n)) == 0);
  Check(::CRC16Check(frame.data(), static_cast<int32_t>(frame.size() - 2)) != 0);
  return 0;
}
