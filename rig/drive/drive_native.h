#pragma once
// The functions of the native library that the converter protocols call, bound by name at their first call. One
// place, so that the protocol code reads as the exchange it is and a fuzz build can put the library's own C
// functions behind the same names.
#include <cstddef>
#include <cstdint>

namespace drive_native {

// Completes a read request [address, function, ...] of 8 bytes with register, count and CRC; returns 8 (0 when
// the library cannot be had).
int16_t PQGetReg2(uint8_t* frame, int32_t reg, int32_t count);
// Completes a write request of count values after the address byte (function 16, fields, values, CRC); returns
// its length 9 + 2 x count (0 when the library cannot be had). frame holds that many bytes.
int32_t PQPutInt(uint8_t* frame, int32_t start, int32_t count, const int16_t* values);
// Unpacks the values of a read reply of `received` bytes into at most `capacity` values: their number, -1 for an
// exception reply, -2 for a reply that does not fit (nothing written then).
int PRGetReg2(const uint8_t* reply, size_t received, int16_t* values, size_t capacity);

}  // namespace drive_native
