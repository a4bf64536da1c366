// Checksums and ModBus packing of OrvantCF, called through the binder.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "native/bind/nativebind.h"

namespace nb = stx::native;

namespace {

using Bytes = std::vector<uint8_t>;

// Plain bit-by-bit CRC-16/MODBUS, written from the polynomial alone.
uint16_t ModbusCrcBitwise(const uint8_t* p, size_t n) {
  // With n = 0 the loop does not run and the start value 0xFFFF comes back, the same result the
  // zero-length rows below expect of CRC16.
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // The low bit leaves first, so the polynomial 0x8005 appears bit-reversed as 0xA001.
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// Plain bit-by-bit CRC-16/GENIBUS (0x1021, MSB first, start 0xFFFF, inverted).
uint16_t GenibusCrcBitwise(const uint8_t* p, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    // The byte enters in the upper half because this CRC takes the most significant bit first.
    crc ^= static_cast<uint16_t>(p[i] << 8);
    // The shift is done in int. In the branch without a cast, the bit pushed past position 15 is
    // dropped only by the assignment back to 16 bits.
    for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : crc << 1;
  }
  // The complement is taken in int, so the cast is needed to cut it back to 16 bits. Over no bytes
  // the result is ~0xFFFF = 0.
  return static_cast<uint16_t>(~crc);
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// CRC16 both returns the checksum and stores it behind the data, low byte first: 0x4B37 is written
// as 37 4B. CRC16Check answers -1 for a match and 0 for a mismatch.
TEST(OrvantCrc16Test, KnownFramesAndEdgeLengths) {
  struct Row {
    const char* what;
    Bytes data;
    int32_t n;
    int32_t crc;
    Bytes written;  // bytes n, n + 1 (of n taken to 16 bits)
  };
  const Row rows[] = {
      {"check string", Text("123456789"), 9, 0x4B37, {0x37, 0x4B}},
      {"read request", {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}, 6, 0xCDC5, {0xC5, 0xCD}},
      {"write request", {0x11, 0x06, 0x00, 0x01, 0x00, 0x03}, 6, 0x9B9A, {0x9A, 0x9B}},
      {"no bytes", {}, 0, 0xFFFF, {0xFF, 0xFF}},
      {"length 65536 is 0", Text("123456789"), 65536, 0xFFFF, {0xFF, 0xFF}},
      {"length 65536 + 9 is 9", Text("123456789"), 65536 + 9, 0x4B37, {0x37, 0x4B}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Bytes buf = r.data;
    // Two spare bytes take the CRC. Their filler 0xEE occurs in none of the expected results, so a
    // write that did not happen shows up.
    buf.resize(r.data.size() + 2, 0xEE);
    // This is where the CRC lands once the length is cut to 16 bits. For 65536 it is 0, so the CRC
    // overwrites the first two characters of the text; for 65545 it is 9, just behind the text.
    size_t at = static_cast<uint32_t>(r.n) & 0xFFFF;
    EXPECT_EQ(nb::CRC16(buf.data(), r.n), r.crc);
    EXPECT_EQ(Bytes(buf.begin() + at, buf.begin() + at + 2), r.written);
    // This relies on the CRC that the CRC16 call above has just stored in the buffer, so the order
    // of the two calls matters.
    EXPECT_EQ(nb::CRC16Check(buf.data(), r.n), -1);
    buf[at] ^= 0x01;
    EXPECT_EQ(nb::CRC16Check(buf.data(), r.n), 0);
  }
}

// The fixed seed gives the same frames on every run. Lengths run past 255, so a length kept in a
// single byte would be noticed.
TEST(OrvantCrc16Test, AgreesWithBitwiseCrcOnRandomFrames) {
  std::mt19937 rng(7);
  for (size_t n = 0; n <= 300; ++n) {
    Bytes buf(n + 2);
    for (size_t i = 0; i < n; ++i) buf[i] = static_cast<uint8_t>(rng());
    uint16_t expected = ModbusCrcBitwise(buf.data(), n);
    ASSERT_EQ(nb::CRC16(buf.data(), static_cast<int32_t>(n)), expected) << n;
    ASSERT_EQ(nb::CRC16Check(buf.data(), static_cast<int32_t>(n)), -1);
    if (n > 0) {
      // The XOR value lies in 1 to 255 and is never 0, so the chosen byte really changes. A 16-bit
      // CRC detects every error confined to one byte, so the check below cannot pass by chance.
      // With n = 0 there is no byte to pick, and the modulo would divide by zero.
      buf[rng() % n] ^= static_cast<uint8_t>(1 + rng() % 255);
      ASSERT_EQ(nb::CRC16Check(buf.data(), static_cast<int32_t>(n)), 0) << n;
    }
  }
}

TEST(OrvantCrc16Test, CheckOfNoBytesIsTrueOnlyForFFFF) {
  // The CRC of no bytes is the start value 0xFFFF. Only the second stored byte differs in the bad
  // pair, so both bytes have to be compared.
  const uint8_t good[2] = {0xFF, 0xFF}, bad[2] = {0xFF, 0xFE};
  EXPECT_EQ(nb::CRC16Check(good, 0), -1);
  EXPECT_EQ(nb::CRC16Check(bad, 0), 0);
}

// Here the CRC is stored high byte first, while the returned number has its two bytes swapped: CRC
// 0xEB47 is written as EB 47 and returned as 0x47EB. With only the start byte, the CRC covers
// nothing and is 0.
TEST(OrvantGenibusTest, KnownTelegramsAndEdgeLengths) {
  struct Row {
    const char* what;
    Bytes data;  // start delimiter first
    int32_t n;
    int16_t result;
    Bytes written;  // bytes n, n + 1
  };
  const Row rows[] = {
      {"telegram", {0x27, 0x07, 0xE7, 0xF8, 0x02, 0x03, 0x94, 0x95, 0x96}, 9, static_cast<int16_t>(0x47EB),
       {0xEB, 0x47}},
      {"check string after a start byte", Text("#123456789"), 10, static_cast<int16_t>(0x4ED6), {0xD6, 0x4E}},
      {"start byte only", {0x27}, 1, 0, {0x00, 0x00}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Bytes buf = r.data;
    buf.resize(r.data.size() + 2, 0xEE);
    EXPECT_EQ(nb::CRCGENIbus(buf.data(), r.n), r.result);
    EXPECT_EQ(Bytes(buf.begin() + r.n, buf.begin() + r.n + 2), r.written);
    EXPECT_EQ(nb::CRCGENIbusCheck(buf.data(), r.n), -1);
    // This damages the second CRC byte, so a check that compared only the first one would fail
    // here.
    buf[r.n + 1] ^= 0x80;
    EXPECT_EQ(nb::CRCGENIbusCheck(buf.data(), r.n), 0);
  }
}

TEST(OrvantGenibusTest, SkipsTheStartDelimiterAndAgreesWithBitwiseCrc) {
  std::mt19937 rng(11);
  // Lengths start at 1 because the start delimiter counts toward n; with n = 0 the n - 1 below
  // would turn into a huge size_t.
  for (int32_t n = 1; n <= 200; ++n) {
    Bytes buf(n + 2);
    for (auto& b : buf) b = static_cast<uint8_t>(rng());
    uint16_t expected = GenibusCrcBitwise(buf.data() + 1, n - 1);
    nb::CRCGENIbus(buf.data(), n);
    // Reading the stored bytes high byte first gives the plain CRC, so this compares the wire
    // order and not the byte-swapped return value.
    ASSERT_EQ(buf[n] << 8 | buf[n + 1], expected) << n;
    buf[0] ^= 0xFF;  // the start delimiter is not covered
    ASSERT_EQ(nb::CRCGENIbusCheck(buf.data(), n), -1);
  }
}

// Unlike CRC16, which accepts length 0 and stores FF FF, this function needs at least the start
// byte. A CRC written for length 0 would land on bytes 0 and 1, which are therefore compared
// afterwards.
TEST(OrvantGenibusTest, ZeroLengthIsRefusedWithoutTouchingTheBuffer) {
  uint8_t buf[3] = {0x27, 0x11, 0x22};
  EXPECT_EQ(nb::CRCGENIbus(buf, 0), 0);
  EXPECT_EQ(nb::CRCGENIbus(buf, 65536), 0);  // the length is taken to 16 bits
  EXPECT_EQ(buf[0], 0x27);
  EXPECT_EQ(buf[1], 0x11);
  EXPECT_EQ(nb::CRCGENIbusCheck(buf, 0), 0);
}

// The check byte is the two's complement of the XOR of the bytes before it, and goes to index L -
// 1. For 03 12 the XOR is 0x11 and the check 0xEF, at index 2. L = 1 is the exception: the length
// byte is still covered, and the check goes to index 1 instead of overwriting it.
TEST(OrvantCkSummTest, BitbusFramesOfEveryLength) {
  struct Row {
    Bytes frame;  // byte 0 = length L
    uint8_t check;
    size_t at;    // where it is written
  };
  const Row rows[] = {
      {{0x07, 0x80, 0x01, 0x00, 0x32, 0x00, 0xEE}, 0x4C, 6},
      {{0x03, 0x12, 0xEE}, 0xEF, 2},
      {{0x04, 0x04, 0x00, 0xEE}, 0x00, 3},  // XOR 0: two's complement 0
      {{0x02, 0xEE}, 0xFE, 1},
      {{0x01, 0xEE}, 0xFF, 1},
  };
  for (const Row& r : rows) {
    Bytes f = r.frame;
    EXPECT_EQ(nb::CkSumm(f.data()), r.check);
    EXPECT_EQ(f[r.at], r.check);
    EXPECT_TRUE(std::equal(f.begin(), f.begin() + static_cast<long>(r.at), r.frame.begin()));
  }
  // A length of 0 yields 0 and writes nothing, so the filler behind it survives.
  uint8_t empty[2] = {0x00, 0xEE};
  EXPECT_EQ(nb::CkSumm(empty), 0);
  EXPECT_EQ(empty[1], 0xEE);
}

TEST(OrvantReverseTest, SwapsByteOrderAlsoInPlace) {
  uint8_t src[4] = {0x11, 0x22, 0x33, 0x44}, dst[4] = {};
  nb::Reverse2(dst, src);
  EXPECT_EQ(dst[0], 0x22);
  EXPECT_EQ(dst[1], 0x11);
  nb::Reverse4(dst, src);
  EXPECT_EQ(Bytes(dst, dst + 4), (Bytes{0x44, 0x33, 0x22, 0x11}));
  // With source and destination the same, a byte must be saved before it is overwritten; a plain
  // forward copy would lose half of the value.
  nb::Reverse4(src, src);
  EXPECT_EQ(Bytes(src, src + 4), (Bytes{0x44, 0x33, 0x22, 0x11}));
  // Only the middle pair is swapped, 33 22 to 22 33, and the outer bytes show that nothing beside
  // it is touched.
  nb::Reverse2(src + 1, src + 1);
  EXPECT_EQ(Bytes(src, src + 4), (Bytes{0x44, 0x22, 0x33, 0x11}));
}

TEST(OrvantRequestTest, ReadRequests) {
  struct Row {
    Bytes head;  // address and function, set by the caller
    int32_t first, second;
    Bytes frame;
  };
  // The two fields follow the caller's address and function, high byte first, and the CRC closes
  // the frame at bytes 6 and 7. The last row lists only six bytes; its CRC is covered by
  // CRC16Check alone.
  const Row rows[] = {
      {{0x01, 0x03}, 0, 10, {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}},
      {{0x11, 0x05}, 0xAC, 0xFF00, {0x11, 0x05, 0x00, 0xAC, 0xFF, 0x00, 0x4E, 0x8B}},
      {{0x11, 0x04}, 0x12345, -1, {0x11, 0x04, 0x23, 0x45, 0xFF, 0xFF}},  // each field to 16 bits
  };
  for (const Row& r : rows) {
    Bytes f = r.head;
    f.resize(8, 0xEE);
    EXPECT_EQ(nb::PQGetReg2(f.data(), r.first, r.second), 8);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + static_cast<long>(r.frame.size())), r.frame);
    EXPECT_EQ(nb::CRC16Check(f.data(), 6), -1);
  }
}

// The caller sets only the address; the packer writes function 0x10, start register, register
// count, byte count, data and CRC. The returned length is 9 plus the data bytes: 13 for two 16-bit
// values and 9 for none. The buffers have exactly that length.
TEST(OrvantRequestTest, WriteMultipleRegisters) {
  {
    const int16_t values[2] = {0x000A, 0x0102};
    Bytes f(13, 0xEE);
    f[0] = 0x11;
    EXPECT_EQ(nb::PQPutInt(f.data(), 1, 2, values), 13);
    EXPECT_EQ(f, (Bytes{0x11, 0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02, 0xC6, 0xF0}));
  }
  {
    const int16_t values[1] = {-2};
    Bytes f(11, 0xEE);
    f[0] = 0x01;
    EXPECT_EQ(nb::PQPutInt(f.data(), 0x1234, 1, values), 11);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 9), (Bytes{0x01, 0x10, 0x12, 0x34, 0x00, 0x01, 0x02, 0xFF, 0xFE}));
    EXPECT_EQ(nb::CRC16Check(f.data(), 9), -1);
  }
  {
    // With a count of 0 no value is read, so a null pointer is accepted, and the frame still
    // carries a byte count of 0 and a CRC.
    Bytes f(9, 0xEE);
    f[0] = 0x05;
    EXPECT_EQ(nb::PQPutInt(f.data(), 7, 0, nullptr), 9);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 7), (Bytes{0x05, 0x10, 0x00, 0x07, 0x00, 0x00, 0x00}));
    EXPECT_EQ(nb::CRC16Check(f.data(), 7), -1);
  }
  {
    const int32_t values[1] = {0x12345678};  // 78 56 34 12 in memory
    uint8_t raw[4];
    std::memcpy(raw, values, 4);
    // The expected frame assumes a little-endian host, so the test stops here if the bytes in
    // memory are ordered differently.
    ASSERT_EQ(Bytes(raw, raw + 4), (Bytes{0x78, 0x56, 0x34, 0x12}));
    Bytes f(13, 0xEE);
    f[0] = 0x01;
    // A 32-bit value fills two registers, so one value gives register count 2 and byte count 4,
    // with the high word first.
    EXPECT_EQ(nb::PQPutLong(f.data(), 100, 1, values), 13);
    EXPECT_EQ(f[1], 16);
    EXPECT_EQ(Bytes(f.begin() + 2, f.begin() + 11), (Bytes{0x00, 0x64, 0x00, 0x02, 0x04, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(nb::CRC16Check(f.data(), 11), -1);
  }
  {
    float v[2] = {1.0f, -2.5f};
    int32_t bits[2];
    // Floats travel as their bit patterns: 1.0f is 3F 80 00 00 and -2.5f is C0 20 00 00. Copying
    // the bytes keeps the pattern, where a conversion to int32_t would give 1 and -2.
    std::memcpy(bits, v, sizeof v);
    Bytes f(17, 0xEE);
    f[0] = 0x02;
    EXPECT_EQ(nb::PQPutLong(f.data(), 0x0200, 2, bits), 17);
    EXPECT_EQ(Bytes(f.begin() + 4, f.begin() + 15),
              (Bytes{0x00, 0x04, 0x08, 0x3F, 0x80, 0x00, 0x00, 0xC0, 0x20, 0x00, 0x00}));
    EXPECT_EQ(nb::CRC16Check(f.data(), 15), -1);
  }
}

// The result is the byte count divided by 2 and rounded down, so 5 bytes give 2 values. A function
// code with the top bit set gives -1 and leaves the destination alone.
TEST(OrvantReplyTest, SixteenBitValues) {
  struct Row {
    const char* what;
    Bytes reply;
    int16_t result;
    std::vector<int16_t> values;  // the destination afterwards (4 entries, 0x7777 = untouched)
  };
  const int16_t u = 0x7777;
  const Row rows[] = {
      {"two values", {0x01, 0x03, 0x04, 0x00, 0x01, 0xFF, 0xFE}, 2, {1, -2, u, u}},
      {"odd byte count: last byte ignored", {0x01, 0x04, 0x05, 0x12, 0x34, 0x56, 0x78, 0x9A}, 2,
       {0x1234, 0x5678, u, u}},
      {"byte count 0", {0x01, 0x03, 0x00}, 0, {u, u, u, u}},
      {"exception 0x83", {0x01, 0x83, 0x02}, -1, {u, u, u, u}},
      {"exception 0x84", {0x01, 0x84, 0x04}, -1, {u, u, u, u}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<int16_t> dest(4, u);
    EXPECT_EQ(nb::PRGetReg2(r.reply.data(), dest.data()), r.result);
    EXPECT_EQ(dest, r.values);
  }
}

// Four bytes make one value, so byte counts 8, 7 and 3 give 2, 1 and 0 values, and leftover bytes
// are ignored. The float is compared by its bits.
TEST(OrvantReplyTest, ThirtyTwoBitValues) {
  const int32_t u = 0x77777777;
  float minusOne = -1.0f;
  int32_t minusOneBits;
  std::memcpy(&minusOneBits, &minusOne, 4);
  struct Row {
    const char* what;
    Bytes reply;
    int16_t result;
    std::vector<int32_t> values;
  };
  const Row rows[] = {
      {"integer and float", {0x01, 0x03, 0x08, 0x12, 0x34, 0x56, 0x78, 0xBF, 0x80, 0x00, 0x00}, 2,
       {0x12345678, minusOneBits, u}},
      {"byte count 7: one value", {0x01, 0x03, 0x07, 0x00, 0x00, 0x01, 0x00, 0xAA, 0xBB, 0xCC}, 1, {256, u, u}},
      {"byte count 3: none", {0x01, 0x03, 0x03, 0x01, 0x02, 0x03}, 0, {u, u, u}},
      {"exception", {0x01, 0x83, 0x02}, -1, {u, u, u}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<int32_t> dest(3, u);
    EXPECT_EQ(nb::PRGetReg4(r.reply.data(), dest.data()), r.result);
    EXPECT_EQ(dest, r.values);
  }
}

// The program's own callers unpack through the bounded forms: a reply can never make them write past the
// destination, nor read past what was received.
TEST(NativeBoundedReplyTest, SixteenBitValuesWithinReceivedBytesAndCapacity) {
  struct Row {
    const char* what;
    Bytes reply;
    size_t received;  // SIZE_MAX: all of `reply`
    size_t capacity;
    int result;
    size_t written;
  };
  const Bytes two = {0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02, 0x2A, 0x32};
  // A usable reply needs 3 + byte count received bytes, here 3 + 4 = 7, so 7 pass and 6 do not.
  // Too many values for the capacity refuse the whole reply instead of storing the first ones. An
  // exception also needs its third byte; without it the reply is unusable. No values into no
  // capacity is a valid result of 0.
  const Row rows[] = {
      {"fits", two, SIZE_MAX, 2, 2, 2},
      {"fits, CRC not counted", two, 7, 4, 2, 2},
      {"more values than requested", two, SIZE_MAX, 1, nb::kReplyUnusable, 0},
      {"byte count beyond the bytes received", two, 6, 2, nb::kReplyUnusable, 0},
      {"byte count 200, ten bytes received", {0x01, 0x03, 200, 0, 1, 0, 2, 0, 3, 0}, SIZE_MAX, 4,
       nb::kReplyUnusable, 0},
      {"header cut short", two, 2, 2, nb::kReplyUnusable, 0},
      {"nothing received", {}, 0, 2, nb::kReplyUnusable, 0},
      {"exception", {0x01, 0x83, 0x02, 0xC0, 0xF1}, SIZE_MAX, 2, nb::kReplyException, 0},
      {"exception cut short", {0x01, 0x83}, SIZE_MAX, 2, nb::kReplyUnusable, 0},
      {"no values", {0x01, 0x03, 0x00, 0x20, 0xF0}, SIZE_MAX, 0, 0, 0},
      {"odd byte count", {0x01, 0x03, 0x03, 0x00, 0x05, 0x09}, SIZE_MAX, 1, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<int16_t> dest(r.capacity + 4, 0x7777);  // the tail shows any write past the capacity
    size_t received = r.received == SIZE_MAX ? r.reply.size() : r.received;
    EXPECT_EQ(nb::PRGetReg2(r.reply.data(), received, dest.data(), r.capacity), r.result);
    // For refused replies this starts at 0, so even a partial write within the capacity is caught.
    for (size_t i = r.written; i < dest.size(); ++i) EXPECT_EQ(dest[i], 0x7777) << i;
  }
  std::vector<int16_t> values(2);
  EXPECT_EQ(nb::PRGetReg2(std::span<const uint8_t>(two), std::span<int16_t>(values)), 2);
  EXPECT_EQ(values, (std::vector<int16_t>{1, 2}));
}

TEST(NativeBoundedReplyTest, ThirtyTwoBitValuesWithinReceivedBytesAndCapacity) {
  const Bytes one = {0x01, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78};
  std::vector<int32_t> dest(3, 0x77777777);
  EXPECT_EQ(nb::PRGetReg4(one.data(), one.size(), dest.data(), 1), 1);
  EXPECT_EQ(dest, (std::vector<int32_t>{0x12345678, 0x77777777, 0x77777777}));
  // One value against a capacity of 0, then a reply one byte short: both are refused, and the
  // entry they aim at keeps its filler.
  EXPECT_EQ(nb::PRGetReg4(one.data(), one.size(), dest.data() + 1, 0), nb::kReplyUnusable);
  EXPECT_EQ(nb::PRGetReg4(one.data(), one.size() - 1, dest.data() + 1, 2), nb::kReplyUnusable);
  EXPECT_EQ(dest[1], 0x77777777);
  // Byte count 7 holds one whole value, so a capacity of 1 is enough; the three bytes left over do
  // not count against it.
  const Bytes seven = {0x01, 0x04, 0x07, 0, 0, 0, 9, 1, 2, 3};
  EXPECT_EQ(nb::PRGetReg4(seven.data(), seven.size(), dest.data() + 1, 1), 1);
  EXPECT_EQ(dest[1], 9);
  const Bytes exception = {0x01, 0x84, 0x03};
  EXPECT_EQ(nb::PRGetReg4(exception.data(), exception.size(), dest.data(), 3), nb::kReplyException);
}

}  // namespace
