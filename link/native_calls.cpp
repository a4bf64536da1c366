/*
 * Forwards each call to its namesake in stx::native, handing buffers on by pointer.
 */
#include "link/native_calls.h"

#include "native/bind/nativebind.h"

namespace link_native {

// A CRC with its top bit set comes back negative.
int16_t CRC16(uint8_t* buf, int32_t n) { return static_cast<int16_t>(stx::native::CRC16(buf, n)); }
// Any nonzero native result counts as a match.
bool CRC16Check(const uint8_t* buf, int32_t n) { return stx::native::CRC16Check(buf, n) != 0; }
int16_t PQGetReg2(uint8_t* frame, int32_t reg, int32_t count) { return stx::native::PQGetReg2(frame, reg, count); }
uint8_t CkSumm(uint8_t* frame) { return stx::native::CkSumm(frame); }
int16_t From866(int16_t code) { return stx::native::From866(code); }
int32_t TmNow() { return stx::native::TmNow(); }

}  // namespace link_native
