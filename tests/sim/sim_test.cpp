// The simulated peers: the ModBus slave checked against libmodbus as the master (code we did not write), its
// faults and raw hook through a plain serial port, and the BitBus responder's framing.
#include <gtest/gtest.h>
#include <modbus.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/serial.h"
#include "sim/bitbus_responder.h"
#include "sim/modbus_slave.h"
#include "tests/sim/raw_line.h"

namespace {

using stx::sim::Bytes;
using namespace stx::serial;

// libmodbus as the master on the slave side of the pair.
class LibModbusMaster : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = modbus_new_rtu(slave.SlavePath().c_str(), 19200, 'N', 8, 1);
    ASSERT_NE(ctx, nullptr);
    modbus_set_slave(ctx, 17);
    modbus_set_response_timeout(ctx, 1, 0);
    ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
  }
  void TearDown() override {
    if (ctx) {
      modbus_close(ctx);
      modbus_free(ctx);
    }
  }
  stx::sim::ModbusSlave slave{0, 17};
  modbus_t* ctx = nullptr;
};

TEST_F(LibModbusMaster, ReadsHoldingAndInputRegisters) {
  slave.SetHoldings(95, {0x4142, 0x4344, 0x2020, 0x2020});
  slave.SetInput(3, 0xBEEF);
  uint16_t regs[4] = {};
  ASSERT_EQ(modbus_read_registers(ctx, 95, 4, regs), 4) << modbus_strerror(errno);
  EXPECT_EQ(regs[0], 0x4142);
  EXPECT_EQ(regs[3], 0x2020);
  ASSERT_EQ(modbus_read_input_registers(ctx, 3, 1, regs), 1);
  EXPECT_EQ(regs[0], 0xBEEF);
}

TEST_F(LibModbusMaster, WritesRegistersAndCoils) {
  const uint16_t values[3] = {1, 0x8000, 0xFFFF};
  ASSERT_EQ(modbus_write_registers(ctx, 424, 3, values), 3) << modbus_strerror(errno);
  EXPECT_EQ(slave.Holding(424), 1);
  EXPECT_EQ(slave.Holding(426), 0xFFFF);
  ASSERT_EQ(modbus_write_register(ctx, 7, 0x1234), 1);
  EXPECT_EQ(slave.Holding(7), 0x1234);
  ASSERT_EQ(modbus_write_bit(ctx, 12, 1), 1);
  EXPECT_TRUE(slave.Coil(12));
  ASSERT_EQ(modbus_write_bit(ctx, 12, 0), 1);
  EXPECT_FALSE(slave.Coil(12));
}

TEST_F(LibModbusMaster, ReadsCoilsAndDiscreteInputs) {
  // Bits on both sides of a byte boundary, and one beyond the run asked for.
  for (const uint16_t coil : {3, 4, 11, 12}) slave.SetCoil(coil, true);
  for (const uint16_t input : {0, 7, 8}) slave.SetDiscreteInput(input, true);
  uint8_t bits[16] = {};
  ASSERT_EQ(modbus_read_bits(ctx, 4, 8, bits), 8) << modbus_strerror(errno);
  EXPECT_EQ((std::vector<uint8_t>(bits, bits + 8)), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 1}));
  ASSERT_EQ(modbus_read_input_bits(ctx, 0, 9, bits), 9) << modbus_strerror(errno);
  EXPECT_EQ((std::vector<uint8_t>(bits, bits + 9)), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 1, 1}));
  // Coils and discrete inputs are separate banks.
  ASSERT_EQ(modbus_read_input_bits(ctx, 3, 2, bits), 2);
  EXPECT_EQ(bits[0] + bits[1], 0);
  EXPECT_TRUE(slave.DiscreteInput(8));
  EXPECT_FALSE(slave.DiscreteInput(3));
}

TEST_F(LibModbusMaster, ExceptionRepliesAreUnderstood) {
  slave.SetLimit(100);
  uint16_t regs[8];
  EXPECT_EQ(modbus_read_registers(ctx, 98, 4, regs), -1);
  EXPECT_EQ(errno, EMBXILADD);
  uint8_t raw[] = {17, 0x41, 0x00};  // a vendor function nobody handles
  ASSERT_EQ(modbus_send_raw_request(ctx, raw, sizeof raw), 5);
  uint8_t rsp[MODBUS_RTU_MAX_ADU_LENGTH];
  EXPECT_EQ(modbus_receive_confirmation(ctx, rsp), 5);
  EXPECT_EQ(rsp[1], 0xC1);
  EXPECT_EQ(rsp[2], 1);  // illegal function
}

TEST_F(LibModbusMaster, RawHookAnswersFunction17) {
  slave.SetRawHook([](const Bytes& req) -> std::optional<Bytes> {
    if (req[1] != 17) return std::nullopt;
    return Bytes{req[0], 17, 3, 'G', 'T', 0xFF};
  });
  uint8_t id[MODBUS_MAX_PDU_LENGTH];
  const int n = modbus_report_slave_id(ctx, sizeof id, id);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(id[0], 'G');
  EXPECT_EQ(id[2], 0xFF);
}

// A plain port on the slave side for raw frames.
class RawMaster : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(line.Open(slave)); }
  Bytes Ask(const Bytes& req) { return line.Ask(req, 256); }
  static Bytes WithCrc(Bytes b) {
    stx::sim::AppendCrc(b);
    return b;
  }
  stx::sim::ModbusSlave slave{0, 1};
  simtest::RawLine line;
};

TEST_F(RawMaster, FaultsOnRequest) {
  slave.SetHoldings(0, {1, 2});
  const Bytes req = WithCrc({1, 3, 0, 0, 0, 2});
  const Bytes good = Ask(req);
  ASSERT_EQ(good, WithCrc({1, 3, 4, 0, 1, 0, 2}));

  slave.SetSilent(1);
  EXPECT_TRUE(Ask(req).empty());
  EXPECT_EQ(Ask(req), good);

  slave.SetCorruptCrc(1);
  Bytes bad = Ask(req);
  ASSERT_EQ(bad.size(), good.size());
  EXPECT_FALSE(stx::sim::CrcOk(bad));

  slave.SetTruncate(4, 1);
  EXPECT_EQ(Ask(req), Bytes(good.begin(), good.begin() + 4));

  slave.SetGlue(1);
  Bytes glued = good;
  glued.insert(glued.end(), good.begin(), good.end());
  EXPECT_EQ(Ask(req), glued);

  slave.SetLoneZero(1);
  EXPECT_EQ(Ask(req), Bytes{0});

  slave.SetReplyDelay(100);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Ask(req), good);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
}

// A slave whose answers are lost for a while acts on every request meanwhile and is heard again afterwards.
TEST_F(RawMaster, DroppedAnswersAfterAFewStillTakeTheWrites) {
  const Bytes read = WithCrc({1, 3, 0, 0, 0, 1});
  const Bytes good = Ask(read);
  ASSERT_FALSE(good.empty());
  slave.SetDropAnswers(1, 2);
  EXPECT_EQ(Ask(read), good);
  EXPECT_TRUE(Ask(WithCrc({1, 6, 0, 0, 0, 9})).empty());
  EXPECT_TRUE(Ask(read).empty());
  EXPECT_EQ(slave.Holding(0), 9) << "the unheard write was taken";
  EXPECT_EQ(Ask(read), WithCrc({1, 3, 2, 0, 9}));
}

// A relay that rewrites the answers after the first few: the slave still acts on every request, and the relay's
// end gives its own answers back.
TEST_F(RawMaster, RewrittenAnswersAfterAFewStillTakeTheWrites) {
  const Bytes read = WithCrc({1, 3, 0, 0, 0, 1});
  const Bytes good = Ask(read);
  ASSERT_FALSE(good.empty());
  slave.SetAnswerRewrite(1, [](const Bytes& a) {
    Bytes longer(a.begin(), a.end() - 2);
    longer.insert(longer.end(), 8, 0x55);
    stx::sim::AppendCrc(longer);
    return longer;
  });
  EXPECT_EQ(Ask(read), good);
  const Bytes rewritten = Ask(WithCrc({1, 6, 0, 0, 0, 9}));
  EXPECT_EQ(rewritten.size(), 8u + 8u);
  EXPECT_TRUE(stx::sim::CrcOk(rewritten));
  slave.SetAnswerRewrite(0, [](const Bytes&) { return Bytes{}; });
  EXPECT_TRUE(Ask(read).empty()) << "an empty rewrite is silence";
  EXPECT_EQ(slave.Holding(0), 9) << "the write behind the rewritten answer was taken";
  slave.SetAnswerRewrite(0, nullptr);
  EXPECT_EQ(Ask(read), WithCrc({1, 3, 2, 0, 9}));
}

// A line that loses requests: the meter never sees them, so a lost write is not taken and a lost read goes
// unanswered; the requests after them reach it again. A BitBus wake-up's zeros are no request and are not counted.
TEST_F(RawMaster, LostRequestsAreNeitherTakenNorAnswered) {
  const Bytes read = WithCrc({1, 3, 0, 0, 0, 1});
  const Bytes good = Ask(read);
  ASSERT_FALSE(good.empty());
  slave.SetLostRequests(1, 2);
  EXPECT_EQ(Ask(read), good) << "the request before the lost ones";
  EXPECT_TRUE(Ask(WithCrc({1, 6, 0, 0, 0, 9})).empty());
  EXPECT_TRUE(Ask(read).empty());
  EXPECT_EQ(slave.Holding(0), good[3] << 8 | good[4]) << "the lost write was taken";
  EXPECT_EQ(Ask(WithCrc({1, 6, 0, 0, 0, 9})), WithCrc({1, 6, 0, 0, 0, 9})) << "the line carries requests again";
  EXPECT_EQ(slave.Holding(0), 9);
}

// A meter slower than the line waits: each late answer arrives its time after the request, also when another request
// went out meanwhile (which is answered late in its turn), and no answer overtakes another; a meter that takes its
// time within the wait is answered in it.
TEST_F(RawMaster, LateAnswersArriveTheirTimeAfterTheirRequest) {
  slave.SetHoldings(0, {1, 2});
  const Bytes first = WithCrc({1, 3, 0, 0, 0, 1});
  const Bytes second = WithCrc({1, 3, 0, 1, 0, 1});
  const Bytes firstAnswer = Ask(first);
  ASSERT_EQ(firstAnswer, WithCrc({1, 3, 2, 0, 1}));
  // The line waits 300 ms for an answer to begin; the meter answers 450 ms after each request.
  slave.SetAnswerDelay(1, 450);
  EXPECT_EQ(Ask(first), firstAnswer) << "the answer before the late ones";
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(Ask(first).empty()) << "the late answer taken in time";
  EXPECT_EQ(Ask(second), firstAnswer) << "the first request's late answer, come to the second";
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(450));
  slave.SetAnswerDelay(0, 0);
  EXPECT_EQ(Ask(second), WithCrc({1, 3, 2, 0, 2})) << "the late ones dropped, the answers in time again";
  EXPECT_EQ(Ask(first), firstAnswer);
  // A meter that takes its time with each answer, within the line's wait.
  slave.SetAnswerLatency(100);
  const auto t1 = std::chrono::steady_clock::now();
  EXPECT_EQ(Ask(second), WithCrc({1, 3, 2, 0, 2}));
  EXPECT_GE(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(100));
  slave.SetAnswerLatency(0);
}

// Wire pacing: the request and the answer take their time on a line of the baud rate (ten bits a byte), and the
// answer leaves the settable delay after the request. The answer is read to its length: a loaded machine may keep
// the peer's thread from its next byte longer than any pause between bytes a reader would allow, and the time
// measured is a lower bound anyway; a short read afterwards shows that nothing followed it.
TEST_F(RawMaster, WirePacingTakesTheLinesTimeBothWays) {
  slave.SetHoldings(0, std::vector<uint16_t>(100, 7));
  struct Case {
    int baud, delayMs;
    uint8_t count;
  } cases[] = {{9600, 20, 1}, {19200, 0, 100}, {19200, 50, 2}};
  stx::serial::Timeouts whole, rest;
  whole.ReadTotalTimeoutConstant = 4 * stx::sim::kReplyBoundMs;
  rest.ReadIntervalTimeout = 30;
  rest.ReadTotalTimeoutConstant = 50;
  for (const Case& c : cases) {
    slave.SetWirePacing(c.baud, c.delayMs);
    const size_t length = 5u + 2u * c.count;
    ASSERT_TRUE(line.Port().SetTimeouts(whole));
    const auto t0 = std::chrono::steady_clock::now();
    const Bytes ans = line.Ask(WithCrc({1, 3, 0, 0, 0, c.count}), length);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(ans.size(), length) << c.baud;
    EXPECT_GE(ms, double(8 + ans.size()) * 10 * 1000 / c.baud + c.delayMs) << c.baud << " Bd, " << c.delayMs << " ms";
    ASSERT_TRUE(line.Port().SetTimeouts(rest));
    uint8_t more[8];
    size_t got = 0;
    EXPECT_TRUE(line.Port().Read(more, sizeof more, got));
    EXPECT_EQ(got, 0u) << c.baud << ": bytes after the answer";
  }
  slave.SetWirePacing(0);
}

TEST_F(RawMaster, BadFramesOtherAddressesAndBroadcastsGetNoReply) {
  Bytes broken = WithCrc({1, 3, 0, 0, 0, 1});
  broken[6] ^= 1;
  EXPECT_TRUE(Ask(broken).empty());
  EXPECT_TRUE(Ask(WithCrc({2, 3, 0, 0, 0, 1})).empty());
  EXPECT_TRUE(Ask(WithCrc({0, 6, 0, 9, 0x12, 0x34})).empty());
  EXPECT_EQ(slave.Holding(9), 0x1234);
  // Counts out of range are exception 3.
  EXPECT_EQ(Ask(WithCrc({1, 3, 0, 0, 0, 126})), WithCrc({1, 0x83, 3}));
  EXPECT_EQ(Ask(WithCrc({1, 16, 0, 0, 0, 2, 3, 0, 1, 0})), WithCrc({1, 0x90, 3}));
}

TEST_F(RawMaster, BitReadsPackLeastSignificantBitFirstAndCheckTheirRange) {
  slave.SetCoil(0, true);
  slave.SetCoil(9, true);
  slave.SetDiscreteInput(1, true);
  slave.SetLimit(100);
  struct Case {
    Bytes request, reply;
  };
  const Case cases[] = {
      {WithCrc({1, 1, 0, 0, 0, 10}), WithCrc({1, 1, 2, 0x01, 0x02})},
      {WithCrc({1, 1, 0, 9, 0, 1}), WithCrc({1, 1, 1, 0x01})},
      {WithCrc({1, 2, 0, 0, 0, 3}), WithCrc({1, 2, 1, 0x02})},
      {WithCrc({1, 2, 0, 0, 0, 0}), WithCrc({1, 0x82, 3})},
      {WithCrc({1, 1, 0, 95, 0, 6}), WithCrc({1, 0x81, 2})},
      {WithCrc({1, 1, 0, 95, 0, 5}), WithCrc({1, 1, 1, 0x00})},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(c.request), c.reply);
}

TEST_F(RawMaster, BroadcastsStayUnansweredAlsoWhenTheSlaveWouldRefuseThem) {
  const Bytes refused[] = {
      WithCrc({0, 3, 0, 0, 0}),            // cut short
      WithCrc({0, 1, 0, 0, 0, 0}),         // no bits asked for
      WithCrc({0, 16, 0, 0, 0, 2, 3, 0}),  // byte count and values disagree
      WithCrc({0, 0x41, 0}),               // a function nobody handles
  };
  for (const Bytes& req : refused) EXPECT_TRUE(Ask(req).empty());
  // The same faults addressed to the slave are answered with their exception.
  EXPECT_EQ(Ask(WithCrc({1, 1, 0, 0, 0, 0})), WithCrc({1, 0x81, 3}));
}

// A device on the engine that refuses some addresses and records what was written.
class HookedSlave : public stx::sim::ModbusSlave {
 public:
  HookedSlave() : ModbusSlave(0, 1) {}
  ~HookedSlave() override { Stop(); }
  std::vector<std::string> Log() const {
    std::lock_guard lock(SlaveMutex());
    return log;
  }

 protected:
  void BeforeRequest() override { log.push_back("before"); }
  uint8_t Check(uint8_t fn, uint16_t start, uint16_t count) override {
    log.push_back("check " + std::to_string(fn) + " " + std::to_string(start) + " " + std::to_string(count));
    return start == 66 ? 4 : 0;
  }
  void AfterWrite(uint8_t fn, uint16_t start, uint16_t count) override {
    log.push_back("wrote " + std::to_string(fn) + " " + std::to_string(start) + " " + std::to_string(count) + " = " +
                  std::to_string(HoldingAt(start)));
  }

 private:
  std::vector<std::string> log;  // under the slave's lock, as the hooks run
};

TEST(SlaveHooks, RefusalAnswersTheCodeAndChangesNothingAWriteIsReportedAfterItIsStored) {
  HookedSlave slave;
  simtest::RawLine line;
  ASSERT_TRUE(line.Open(slave, 1000));
  auto ask = [&](Bytes req) {
    stx::sim::AppendCrc(req);
    return line.Ask(req, 64);
  };
  Bytes refused{1, 0x86, 4};
  stx::sim::AppendCrc(refused);
  EXPECT_EQ(ask({1, 6, 0, 66, 0, 9}), refused);
  EXPECT_EQ(slave.Holding(66), 0);
  EXPECT_EQ(ask({1, 16, 0, 20, 0, 2, 4, 0, 7, 0, 8}).size(), 8u);
  EXPECT_EQ(ask({1, 1, 0, 0, 0, 3}).size(), 6u);
  EXPECT_EQ(slave.Log(), (std::vector<std::string>{"before", "check 6 66 1", "before", "check 16 20 2",
                                                   "wrote 16 20 2 = 7", "before", "check 1 0 3"}));
}

TEST(BitBusResponder, SkipsWakeUpChecksFramesAndAnswersIn866) {
  stx::sim::BitBusResponder dev;
  dev.SetAnswer(70, "ЗД-1 Ёё");
  simtest::RawLine line;
  ASSERT_TRUE(line.Open(dev));
  EXPECT_EQ(line.Ask({0, 0, 0, 0, 4, 70, 0, 190}, 96), (Bytes{0, 0x87, 0x84, '-', '1', ' ', 0xF0, 0xF1, 0}));
  ASSERT_EQ(dev.RequestCount(), 1u);
  EXPECT_EQ(dev.Requests()[0], (Bytes{4, 70, 0, 190}));

  EXPECT_TRUE(line.Ask({4, 70, 0, 191}, 96).empty()) << "a wrong check goes unanswered";
  EXPECT_EQ(dev.BadFrames(), 1u);
  EXPECT_EQ(stx::sim::BitBusCheck(Bytes{4, 79, 0}.data(), 3), 181);
}

}  // namespace
