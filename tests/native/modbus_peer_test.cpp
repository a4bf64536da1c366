// The packers and unpackers of OrvantCF against an implementation we did not write: libmodbus serves as a
// ModBus RTU slave on the slave side of a pseudo-terminal pair, the test is the master on the other side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "native/bind/nativebind.h"

namespace nb = stx::native;

namespace {

using Bytes = std::vector<uint8_t>;
// Used both as the slave's own address and as the first byte of the requests, because an RTU slave
// stays silent on a frame addressed to another station.
constexpr int kSlave = 17;

// The slave thread works on ctx_ and map_ without a lock, so order does the locking: a test fills
// map_ before Serve and reads the slave's writes after Finish.
class OrvantModbusPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    // The slave side can be opened by modbus_connect only after both grantpt and unlockpt have
    // succeeded.
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    std::string slavePath = ptsname(master_);
    termios t{};
    ASSERT_EQ(tcgetattr(master_, &t), 0);
    // Without raw mode the line discipline would echo the request back as if it were a reply and
    // would translate bytes such as 0x0D inside binary frames.
    cfmakeraw(&t);
    ASSERT_EQ(tcsetattr(master_, TCSANOW, &t), 0);

    // The arguments are coils, discrete inputs, holding registers and input registers. Valid
    // holding addresses are therefore 0 to 199 and input addresses 0 to 49, which the exception
    // test relies on. The tables start zeroed.
    map_ = modbus_mapping_new(16, 0, 200, 50);
    ASSERT_NE(map_, nullptr);
    ctx_ = modbus_new_rtu(slavePath.c_str(), 19200, 'N', 8, 1);
    ASSERT_NE(ctx_, nullptr);
    ASSERT_EQ(modbus_set_slave(ctx_, kSlave), 0);
    // A pseudo-terminal takes the line settings (speed, raw mode) like a serial port; it has no RS-485 mode, so
    // the context stays in its default RS-232 mode and that is not set explicitly.
    ASSERT_EQ(modbus_connect(ctx_), 0) << modbus_strerror(errno);
    modbus_set_indication_timeout(ctx_, 3, 0);  // the slave gives up if the master never sends
  }

  // Runs even when an ASSERT ended SetUp halfway, hence the checks on what was created. The join
  // comes first because the thread still uses ctx_ and map_, and destroying a joinable std::thread
  // would terminate the process.
  void TearDown() override {
    if (server_.joinable()) server_.join();
    if (ctx_) {
      modbus_close(ctx_);
      modbus_free(ctx_);
    }
    if (map_) modbus_mapping_free(map_);
    if (master_ >= 0) close(master_);
  }

  // The slave answers `count` requests, then stops.
  void Serve(int count) {
    server_ = std::thread([this, count] {
      uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
      // Advances only after a reply, and an exception reply counts too. A frame for another
      // station makes modbus_receive return 0 and the loop simply waits again.
      for (int served = 0; served < count;) {
        int n = modbus_receive(ctx_, query);
        if (n > 0) {
          modbus_reply(ctx_, query, n, map_);
          ++served;
        } else if (n < 0 && errno == ETIMEDOUT) {
          break;
        }
      }
    });
  }

  // Sends a request and collects the reply: `expected` bytes, or what came before the line fell silent.
  Bytes Exchange(const uint8_t* request, size_t n, size_t expected) {
    // EXPECT is used because a fatal ASSERT cannot appear in a function that returns a value.
    EXPECT_EQ(write(master_, request, n), static_cast<ssize_t>(n));
    Bytes reply;
    uint8_t buf[300];
    while (reply.size() < expected) {
      pollfd p{master_, POLLIN, 0};
      // The two seconds apply to each wait, since a reply may arrive in several pieces. A silent
      // line gives a short result, which the callers catch by asserting the size.
      if (poll(&p, 1, 2000) <= 0) break;
      ssize_t got = read(master_, buf, sizeof buf);
      if (got <= 0) break;
      reply.insert(reply.end(), buf, buf + got);
    }
    return reply;
  }

  // Joining makes the slave's writes to map_ visible to the test. Send as many requests as Serve
  // was given first, or this waits for the slave's three-second timeout.
  void Finish() {
    if (server_.joinable()) server_.join();
  }

  int master_ = -1;
  modbus_t* ctx_ = nullptr;
  modbus_mapping_t* map_ = nullptr;
  std::thread server_;
};

TEST_F(OrvantModbusPeerTest, ReadHoldingRegistersAndUnpackThem) {
  // The values sit on both sides of the sign boundary, so a wrong byte order or a lossy signed
  // conversion shows up.
  const uint16_t stored[10] = {0, 1, 0x7FFF, 0x8000, 0xFFFE, 0x1234, 42, 65535, 300, 9};
  std::memcpy(map_->tab_registers + 100, stored, sizeof stored);
  Serve(2);

  // The test supplies address and function; PQGetReg2 fills the remaining six bytes, start, count
  // and CRC, and returns the frame length.
  uint8_t request[8] = {kSlave, 3};
  ASSERT_EQ(nb::PQGetReg2(request, 100, 10), 8);
  // Five bytes of framing (address, function, byte count, two of CRC) plus two for each of the ten
  // registers.
  Bytes reply = Exchange(request, 8, 5 + 20);
  ASSERT_EQ(reply.size(), 25u);
  EXPECT_EQ(reply[0], kSlave);
  EXPECT_EQ(reply[1], 3);
  EXPECT_EQ(reply[2], 20);
  // The length passed leaves out the two CRC bytes, 23 of 25 here; -1 means that the CRC matches.
  EXPECT_EQ(nb::CRC16Check(reply.data(), static_cast<int32_t>(reply.size() - 2)), -1);

  int16_t values[10] = {};
  EXPECT_EQ(nb::PRGetReg2(reply.data(), reply.size(), values, 10), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(static_cast<uint16_t>(values[i]), stored[i]) << i;
  int16_t raw[10] = {};
  EXPECT_EQ(nb::PRGetReg2(reply.data(), raw), 10);
  EXPECT_EQ(std::memcmp(raw, values, sizeof raw), 0);

  // A single register.
  ASSERT_EQ(nb::PQGetReg2(request, 104, 1), 8);
  reply = Exchange(request, 8, 7);
  ASSERT_EQ(reply.size(), 7u);
  EXPECT_EQ(nb::CRC16Check(reply.data(), 5), -1);
  EXPECT_EQ(nb::PRGetReg2(reply.data(), reply.size(), values, 1), 1);
  // Register 104 is stored[4], 0xFFFE, which reads as -2 in a signed 16-bit value.
  EXPECT_EQ(values[0], -2);
}

TEST_F(OrvantModbusPeerTest, ReadInputRegistersAsThirtyTwoBitValues) {
  float level = 3.75f;
  uint32_t bits;
  std::memcpy(&bits, &level, 4);
  const uint32_t longs[3] = {0x12345678u, bits, 0xFFFFFFFEu};
  for (int i = 0; i < 3; ++i) {
    map_->tab_input_registers[10 + 2 * i] = static_cast<uint16_t>(longs[i] >> 16);  // high register first
    map_->tab_input_registers[11 + 2 * i] = static_cast<uint16_t>(longs[i]);
  }
  Serve(1);

  uint8_t request[8] = {kSlave, 4};
  // Three 32-bit values take six registers, 10 to 15. The first one, 0x12345678, is split into
  // 0x1234 in register 10 and 0x5678 in register 11.
  nb::PQGetReg2(request, 10, 6);
  Bytes reply = Exchange(request, 8, 5 + 12);
  ASSERT_EQ(reply.size(), 17u);
  EXPECT_EQ(nb::CRC16Check(reply.data(), 15), -1);
  int32_t values[3] = {};
  EXPECT_EQ(nb::PRGetReg4(reply.data(), reply.size(), values, 3), 3);
  EXPECT_EQ(static_cast<uint32_t>(values[0]), 0x12345678u);
  float got;
  // The float travels as a bit pattern inside an int32_t, so it is copied back bytewise; a numeric
  // cast would change it.
  std::memcpy(&got, &values[1], 4);
  EXPECT_EQ(got, 3.75f);
  EXPECT_EQ(values[2], -2);
}

TEST_F(OrvantModbusPeerTest, WriteSixteenAndThirtyTwoBitValues) {
  Serve(2);
  const int16_t ints[5] = {1, -1, 0x1234, 0, 32767};
  // Nine bytes of framing (address, function, start, count, byte count, CRC) around two bytes per
  // value.
  Bytes request(9 + 10);
  request[0] = kSlave;
  ASSERT_EQ(nb::PQPutInt(request.data(), 20, 5, ints), 19);
  Bytes reply = Exchange(request.data(), request.size(), 8);
  ASSERT_EQ(reply.size(), 8u);
  // The reply to function 16 repeats start and count but not the data, so the values themselves
  // are checked in map_ at the end.
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{kSlave, 16, 0, 20, 0, 5}));
  EXPECT_EQ(nb::CRC16Check(reply.data(), 6), -1);

  const int32_t longs[3] = {0x12345678, -2, 100000};
  // Clearing the buffer removes the function code of the previous frame, so PQPutLong has to write
  // its own.
  request.assign(9 + 12, 0);
  request[0] = kSlave;
  ASSERT_EQ(nb::PQPutLong(request.data(), 40, 3, longs), 21);
  reply = Exchange(request.data(), request.size(), 8);
  ASSERT_EQ(reply.size(), 8u);
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{kSlave, 16, 0, 40, 0, 6}));
  EXPECT_EQ(nb::CRC16Check(reply.data(), 6), -1);

  Finish();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(static_cast<int16_t>(map_->tab_registers[20 + i]), ints[i]) << i;
  for (int i = 0; i < 3; ++i) {
    // High register first: -2 arrives as 0xFFFF in register 42 and 0xFFFE in register 43. The cast
    // before the shift keeps the high half out of signed arithmetic.
    uint32_t v = static_cast<uint32_t>(map_->tab_registers[40 + 2 * i]) << 16 | map_->tab_registers[41 + 2 * i];
    EXPECT_EQ(static_cast<int32_t>(v), longs[i]) << i;
  }
}

TEST_F(OrvantModbusPeerTest, CoilWriteEchoesTheRequest) {
  Serve(2);
  uint8_t request[8] = {kSlave, 5};
  // Writing a coil has the same layout as a read request, two 16-bit fields after the function
  // code, so the packer's count carries the coil value: 0xFF00 for on, 0 for off.
  nb::PQGetReg2(request, 3, 0xFF00);
  Bytes reply = Exchange(request, 8, 8);
  EXPECT_EQ(reply, Bytes(request, request + 8));
  nb::PQGetReg2(request, 4, 0);
  reply = Exchange(request, 8, 8);
  EXPECT_EQ(reply, Bytes(request, request + 8));
  Finish();
  EXPECT_EQ(map_->tab_bits[3], 1);
  EXPECT_EQ(map_->tab_bits[4], 0);
}

TEST_F(OrvantModbusPeerTest, ExceptionReplyLeavesTheDestinationAlone) {
  Serve(2);
  uint8_t request[8] = {kSlave, 3};
  nb::PQGetReg2(request, 195, 10);  // past the slave's 200 registers
  // An exception reply is five bytes: address, function with its top bit set (3 becomes 0x83),
  // exception code and CRC.
  Bytes reply = Exchange(request, 8, 5);
  ASSERT_EQ(reply.size(), 5u);
  EXPECT_EQ(reply[1], 0x83);
  EXPECT_EQ(reply[2], MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
  EXPECT_EQ(nb::CRC16Check(reply.data(), 3), -1);
  // A recognisable fill pattern reveals a write by either overload. They report the exception
  // differently: -1 without a buffer length, kReplyException with one.
  int16_t values[10];
  std::fill(values, values + 10, 0x5555);
  EXPECT_EQ(nb::PRGetReg2(reply.data(), values), -1);
  EXPECT_EQ(nb::PRGetReg2(reply.data(), reply.size(), values, 10), nb::kReplyException);
  for (int16_t v : values) EXPECT_EQ(v, 0x5555);

  uint8_t input[8] = {kSlave, 4};
  // Registers 48 to 51 are requested and the last valid one is 49, so a range that starts inside
  // the table is refused as a whole.
  nb::PQGetReg2(input, 48, 4);  // past the 50 input registers
  reply = Exchange(input, 8, 5);
  ASSERT_EQ(reply.size(), 5u);
  EXPECT_EQ(reply[1], 0x84);
  int32_t longs[2] = {7, 7};
  EXPECT_EQ(nb::PRGetReg4(reply.data(), longs), -1);
  EXPECT_EQ(longs[0], 7);
}

}  // namespace
