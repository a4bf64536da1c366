#pragma once
// The functions of the native libraries that the device line calls, bound by name at their first call. One place
// so that the line's code reads as the exchange it is.
#include <cstdint>

namespace link_native {

// ModBus RTU CRC-16 of the first n bytes, stored at bytes n (low) and n + 1 (high); buf holds n + 2 bytes.
int16_t CRC16(uint8_t* buf, int32_t n);
// True when bytes n and n + 1 hold the CRC-16 of the first n bytes; buf holds n + 2 bytes.
bool CRC16Check(const uint8_t* buf, int32_t n);
// Completes a read request [addr, fn, ...] of 8 bytes with register, count and CRC; returns 8.
int16_t PQGetReg2(uint8_t* frame, int32_t reg, int32_t count);
// Writes the check byte of a BitBus frame (byte 0 is its length L, the buffer holds L bytes) and returns it.
uint8_t CkSumm(uint8_t* frame);
// Code page 866 code to its code page 1251 code.
int16_t From866(int16_t code);
// Milliseconds of the native clock.
int32_t TmNow();

}  // namespace link_native
