#pragma once
// The ModBus CRC computed bit by bit, as the protocol describes it: the fuzz targets judge the program's table-driven
// checksum and its reply checks against it, so a fault in the table is not copied into the expectation.
#include <cstddef>
#include <cstdint>

inline uint16_t BitwiseCrc(const uint8_t* p, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}
