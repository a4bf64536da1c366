// The device line's native calls for the fuzz targets: straight to the library's C functions, compiled in, so
// that the fuzzer sees (and instruments) them.
#include "link/native_calls.h"
#include "native/commonfn/orvantcf.h"

namespace link_native {

bool CRC16Check(const uint8_t* buf, int32_t n) { return ::CRC16Check(buf, n) != 0; }
int16_t From866(int16_t code) { return ::From866(code); }

}  // namespace link_native
