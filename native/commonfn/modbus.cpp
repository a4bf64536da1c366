// Frame protection and ModBus packing. No state: every function may run anywhere at any time.
#include <array>
#include <cstring>

#include "native/commonfn/orvantcf.h"

namespace {

// CRC-16/MODBUS, reflected polynomial 0xA001, kept as two byte tables: the byte that goes into the running low
// byte and the one that becomes the running high byte.
struct ModbusTables {
  std::array<uint8_t, 256> low{};
  std::array<uint8_t, 256> high{};
};

constexpr ModbusTables MakeModbusTables() {
  ModbusTables t;
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    // Worked for i = 1: the eight steps end at 0xC0C1, so low[1] is 0xC1 and high[1] is 0xC0.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    t.low[i] = static_cast<uint8_t>(crc);
    t.high[i] = static_cast<uint8_t>(crc >> 8);
  }
  return t;
}

constexpr ModbusTables kModbus = MakeModbusTables();

uint16_t ModbusCrc(const uint8_t* p, uint32_t n) {
  uint8_t low = 0xFF, high = 0xFF;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t index = p[i] ^ low;
    // The new low byte needs the old high byte, so it is set before high is replaced. With n = 0
    // both stay 0xFF and the CRC is 0xFFFF.
    low = high ^ kModbus.low[index];
    high = kModbus.high[index];
  }
  return static_cast<uint16_t>(high << 8 | low);
}

// CRC-16/GENIBUS: polynomial 0x1021, not reflected, start 0xFFFF, all bits inverted at the end.
constexpr std::array<uint16_t, 256> MakeGenibusTable() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    t[i] = static_cast<uint16_t>(crc);
  }
  return t;
}

constexpr std::array<uint16_t, 256> kGenibus = MakeGenibusTable();

uint16_t GenibusCrc(const uint8_t* p, uint32_t n) {
  uint16_t crc = 0xFFFF;
  // Counting starts at 1, so byte 0 is left out of the CRC although n includes it.
  for (uint32_t i = 1; i < n; ++i) crc = static_cast<uint16_t>(kGenibus[(crc >> 8) ^ p[i]] ^ (crc << 8));
  return static_cast<uint16_t>(~crc);
}

// Stores the low 16 bits of v, high byte first. Higher bits are dropped, which lets PQPutLong pass
// a full 32-bit value for its lower half.
void PutField(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 8);
  at[1] = static_cast<uint8_t>(v);
}

// The CRC over the first n bytes, appended low byte first.
void AppendCrc(uint8_t* frame, uint32_t n) {
  uint16_t crc = ModbusCrc(frame, n);
  frame[n] = static_cast<uint8_t>(crc);
  frame[n + 1] = static_cast<uint8_t>(crc >> 8);
}

}  // namespace

extern "C" {

// Only the low 16 bits of n are the length, and the buffer needs two more bytes behind it for the
// CRC. The value returned is the CRC itself, 0 to 0xFFFF.
int32_t CRC16(uint8_t* buffer, int32_t n) {
  if (!buffer) return 0;
  uint32_t len = static_cast<uint32_t>(n) & 0xFFFF;
  AppendCrc(buffer, len);
  return buffer[len] | buffer[len + 1] << 8;
}

int32_t CRC16Check(const uint8_t* buffer, int32_t n) {
  if (!buffer) return 0;
  uint32_t len = static_cast<uint32_t>(n) & 0xFFFF;
  uint16_t crc = ModbusCrc(buffer, len);
  return (buffer[len] == static_cast<uint8_t>(crc) && buffer[len + 1] == static_cast<uint8_t>(crc >> 8)) ? -1 : 0;
}

int16_t CRCGENIbus(uint8_t* buffer, int32_t n) {
  uint32_t len = static_cast<uint32_t>(n) & 0xFFFF;
  if (!buffer || len == 0) return 0;
  uint16_t crc = GenibusCrc(buffer, len);
  buffer[len] = static_cast<uint8_t>(crc >> 8);
  buffer[len + 1] = static_cast<uint8_t>(crc);
  // The CRC is stored high byte first but returned with its bytes swapped: 0x1234 is stored as 12
  // 34 and returned as 0x3412.
  return static_cast<int16_t>(buffer[len] | buffer[len + 1] << 8);
}

int32_t CRCGENIbusCheck(const uint8_t* buffer, int32_t n) {
  uint32_t len = static_cast<uint32_t>(n) & 0xFFFF;
  if (!buffer || len == 0) return 0;
  uint16_t crc = GenibusCrc(buffer, len);
  return (buffer[len] == static_cast<uint8_t>(crc >> 8) && buffer[len + 1] == static_cast<uint8_t>(crc)) ? -1 : 0;
}

// Byte 0 gives the frame length with the check byte included. For 04 10 20 the XOR of the first
// three bytes is 0x34, so 0x100 - 0x34 = 0xCC goes into byte 3. Lengths 1 and 2 both put their
// check into byte 1.
uint8_t CkSumm(uint8_t* frame) {
  if (!frame) return 0;
  unsigned length = frame[0];
  if (length == 0) return 0;
  uint8_t check;
  if (length >= 3) {
    uint8_t x = 0;
    for (unsigned i = 0; i + 1 < length; ++i) x ^= frame[i];
    check = static_cast<uint8_t>(0x100 - x);
    frame[length - 1] = check;
  } else {
    check = static_cast<uint8_t>(0x100 - length);
    frame[1] = check;
  }
  return check;
}

void Reverse2(void* destination, const void* source) {
  if (!destination || !source) return;
  uint8_t s[2];
  std::memcpy(s, source, 2);
  uint8_t d[2] = {s[1], s[0]};
  std::memcpy(destination, d, 2);
}

void Reverse4(void* destination, const void* source) {
  if (!destination || !source) return;
  uint8_t s[4];
  std::memcpy(s, source, 4);
  uint8_t d[4] = {s[3], s[2], s[1], s[0]};
  std::memcpy(destination, d, 4);
}

// Fills bytes 2 to 7 of an 8-byte request; bytes 0 and 1 must already be set, as the CRC covers
// them.
int16_t PQGetReg2(uint8_t* frame, int32_t first, int32_t second) {
  if (!frame) return 0;
  PutField(frame + 2, static_cast<uint32_t>(first));
  PutField(frame + 4, static_cast<uint32_t>(second));
  AppendCrc(frame, 6);
  return 8;
}

// Byte 0 is the caller's and must be set first, since the CRC covers it. For 3 values the byte
// count is 6, the data fill bytes 7 to 12, the CRC takes 13 and 14, and 15 is returned.
int32_t PQPutInt(uint8_t* frame, int32_t start, int32_t count, const int16_t* values) {
  uint32_t n = static_cast<uint16_t>(count);
  if (!frame || (n && !values)) return 0;
  frame[1] = 16;
  PutField(frame + 2, static_cast<uint32_t>(start));
  PutField(frame + 4, n);
  frame[6] = static_cast<uint8_t>(2 * n);
  for (uint32_t i = 0; i < n; ++i) PutField(frame + 7 + 2 * i, static_cast<uint16_t>(values[i]));
  AppendCrc(frame, 7 + 2 * n);
  return static_cast<int32_t>(9 + 2 * n);
}

int32_t PQPutLong(uint8_t* frame, int32_t start, int32_t count, const int32_t* values) {
  uint32_t n = static_cast<uint16_t>(count);
  if (!frame || (n && !values)) return 0;
  frame[1] = 16;
  PutField(frame + 2, static_cast<uint32_t>(start));
  // Each 32-bit value takes two 16-bit fields, high half first: 2 values give 4 here, 8 in the
  // byte count and a 17-byte frame.
  PutField(frame + 4, 2 * n);
  frame[6] = static_cast<uint8_t>(4 * n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t v = static_cast<uint32_t>(values[i]);
    PutField(frame + 7 + 4 * i, v >> 16);
    PutField(frame + 9 + 4 * i, v);
  }
  AppendCrc(frame, 7 + 4 * n);
  return static_cast<int32_t>(9 + 4 * n);
}

int16_t PRGetReg2(const uint8_t* reply, int16_t* values) {
  if (!reply) return 0;
  if (reply[1] & 0x80) return -1;
  int m = reply[2] / 2;
  if (m && !values) return 0;
  for (int i = 0; i < m; ++i) values[i] = static_cast<int16_t>(reply[3 + 2 * i] << 8 | reply[4 + 2 * i]);
  return static_cast<int16_t>(m);
}

int16_t PRGetReg4(const uint8_t* reply, int32_t* values) {
  if (!reply) return 0;
  if (reply[1] & 0x80) return -1;
  int m = reply[2] / 4;
  if (m && !values) return 0;
  for (int i = 0; i < m; ++i) {
    const uint8_t* p = reply + 3 + 4 * i;
    // Widened to unsigned first, because a top byte of 0x80 or more shifted by 24 would not fit an
    // int. The bytes 00 01 00 02 give 65538.
    values[i] = static_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]);
  }
  return static_cast<int16_t>(m);
}

}  // extern "C"
