#pragma once
// The checks of the bounded reply unpackers, apart from the binding so that they can be exercised on their own.
#include <cstddef>
#include <cstdint>

namespace stx::native::detail {

using Reg2Fn = int16_t(const uint8_t* reply, int16_t* values);
using Reg4Fn = int16_t(const uint8_t* reply, int32_t* values);

// Calls `unpack` only when the reply's header and data lie within `received` bytes and its values fit
// `capacity`; see PRGetReg2 in nativebind.h for the results. A null `unpack` counts as an unusable reply.
int UnpackReg2(Reg2Fn* unpack, const uint8_t* reply, size_t received, int16_t* values, size_t capacity);
int UnpackReg4(Reg4Fn* unpack, const uint8_t* reply, size_t received, int32_t* values, size_t capacity);

}  // namespace stx::native::detail
