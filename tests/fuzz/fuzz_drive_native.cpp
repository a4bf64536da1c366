// The converter protocols' native calls for the fuzz targets: straight to the library's C functions, compiled in,
// so that the fuzzer sees (and instruments) them.
#include "native/bind/reply_bounds.h"
#include "native/commonfn/orvantcf.h"
#include "rig/drive/drive_native.h"

namespace drive_native {

int16_t PQGetReg2(uint8_t* frame, int32_t reg, int32_t count) { return ::PQGetReg2(frame, reg, count); }

int32_t PQPutInt(uint8_t* frame, int32_t start, int32_t count, const int16_t* values) {
  return ::PQPutInt(frame, start, count, values);
}

int PRGetReg2(const uint8_t* reply, size_t received, int16_t* values, size_t capacity) {
  return stx::native::detail::UnpackReg2(&::PRGetReg2, reply, received, values, capacity);
}

}  // namespace drive_native
