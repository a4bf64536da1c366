/*
 * Passes the converter protocols' three frame calls on to stx::native with arguments and results
 * unchanged, so that the protocol code depends on these names alone.
 */
#include "rig/drive/drive_native.h"

#include "native/bind/nativebind.h"

namespace drive_native {

int16_t PQGetReg2(uint8_t* frame, int32_t reg, int32_t count) { return stx::native::PQGetReg2(frame, reg, count); }

int32_t PQPutInt(uint8_t* frame, int32_t start, int32_t count, const int16_t* values) {
  return stx::native::PQPutInt(frame, start, count, values);
}

int PRGetReg2(const uint8_t* reply, size_t received, int16_t* values, size_t capacity) {
  return stx::native::PRGetReg2(reply, received, values, capacity);
}

}  // namespace drive_native
