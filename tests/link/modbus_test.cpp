// ModBus RTU on the device line against the simulated slave, and against libmodbus as the slave (no code of ours
// answers there).
#include <modbus.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "link_fixture.h"
#include "platform/timing/test_clock.h"
#include "platform/timing/timing.h"
#include "sim/modbus_slave.h"
#include "sim/peer.h"

namespace linktest {
namespace {

using stx::sim::ModbusSlave;

Bytes WithCrc(Bytes b) {
  stx::sim::AppendCrc(b);
  return b;
}

const Bytes kRead2 = WithCrc({1, 3, 0, 10, 0, 2});

// On the test's clock: the line's time-outs and the slave's delays cost no real time.
class AskModBusTest : public LineTest {
 protected:
  void SetUp() override {
    slave.SetHoldings(10, {0x1234, 0x5678});
    OpenLine(stx::sim::kReplyBoundMs, 20);
  }
  stx::TestClock clock;
  ModbusSlave slave{kCom, 1};
  Bytes ans;
};

TEST_F(AskModBusTest, GoodReplyGivesItsLength) {
  EXPECT_EQ(line.AskModBus(kRead2, ans, 3, true, 0), 9);
  EXPECT_EQ(ans, WithCrc({1, 3, 4, 0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(slave.RequestCount(), 1u);
}

TEST_F(AskModBusTest, ALoneZeroIsNoAnswerWithoutRetry) {
  slave.SetLoneZero(-1);
  EXPECT_EQ(line.AskModBus(kRead2, ans, 3, true, 0), 0);
  EXPECT_EQ(slave.RequestCount(), 1u);
}

TEST_F(AskModBusTest, BadCrcOnEveryTryIsATransferError) {
  slave.SetCorruptCrc(-1);
  EXPECT_EQ(line.AskModBus(kRead2, ans, 3, true, 0), -1);
  EXPECT_EQ(line.ErrMsg(), "Ошибка передачи данных.");
  EXPECT_EQ(slave.RequestCount(), 3u);
}

TEST_F(AskModBusTest, BadCrcThenGoodReply) {
  slave.SetCorruptCrc(1);
  EXPECT_EQ(line.AskModBus(kRead2, ans, 3, true, 0), 9);
  EXPECT_EQ(slave.RequestCount(), 2u);
}

TEST_F(AskModBusTest, ExceptionReplyEndsAtOnce) {
  slave.SetLimit(11);
  EXPECT_EQ(line.AskModBus(kRead2, ans, 3, true, 0), -2);
  EXPECT_EQ(line.ErrMsg(), "Ошибка передачи данных.");
  EXPECT_EQ(ans, WithCrc({1, 0x83, 2}));
  EXPECT_EQ(slave.RequestCount(), 1u);
}

TEST_F(AskModBusTest, SilenceIsRepeatedAsOftenAsAsked) {
  struct Case {
    int16_t repeats;
    size_t tries;
  };
  // Nobody answers: a short time-out, as no answer can come late.
  ASSERT_TRUE(line.CommTM(150, 20));
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{3, 3}}) {
    slave.SetSilent(-1);
    const size_t before = slave.RequestCount();
    EXPECT_EQ(line.AskModBus(kRead2, ans, c.repeats, true, 0), 0);
    EXPECT_EQ(slave.RequestCount() - before, c.tries) << c.repeats;
  }
}

TEST_F(AskModBusTest, ShortRepliesFailTheCheckWithAnEmptyReason) {
  slave.SetTruncate(2, -1);
  EXPECT_EQ(line.AskModBus(kRead2, ans, 2, true, 0), -1);
  EXPECT_EQ(line.ErrMsg(), "");
  EXPECT_EQ(slave.RequestCount(), 2u);
  // Without the check any reply counts.
  slave.SetTruncate(1, -1);
  EXPECT_EQ(line.AskModBus(kRead2, ans, 2, false, 0), 1);
  EXPECT_EQ(ans, Bytes{1});
}

TEST_F(AskModBusTest, AnExactLengthEndsTheExchangeWithTheLastByte) {
  ASSERT_TRUE(line.CommTM(3000, 1000));  // no time-out can end this read early
  const uint64_t t0 = stx::MonotonicMs();
  EXPECT_EQ(line.AskModBus(kRead2, ans, 1, true, 9), 9);
  EXPECT_LT(stx::MonotonicMs() - t0, 900u);
}

TEST_F(AskModBusTest, GluedRepliesFailTheCheck) {
  slave.SetGlue(1);
  EXPECT_EQ(line.AskModBus(kRead2, ans, 1, true, 0), -1);
  EXPECT_EQ(line.ErrMsg(), "Ошибка передачи данных.");
}

// A reply with a good CRC that is not the answer to the request (another device's on the bus, or a late answer to
// another request) is a transfer error, asked again as a bad CRC is; only the exception of the asked function is the
// device's exception. Nothing of such a reply reaches a register read's text.
TEST_F(AskModBusTest, AReplyOfAnotherAddressOrFunctionIsATransferError) {
  struct Case {
    const char* what;
    std::function<Bytes(const Bytes&)> rewrite;  // of the reply without its CRC
    int16_t result;
  };
  const Case cases[] = {
      {"another address", [](Bytes b) { b[0] = 2; return b; }, -1},
      {"the broadcast address", [](Bytes b) { b[0] = 0; return b; }, -1},
      {"another function", [](Bytes b) { b[1] = 2; return b; }, -1},
      {"another function's exception", [](const Bytes& b) { return Bytes{b[0], 0x84, 2}; }, -1},
      {"another address's exception", [](const Bytes& b) { return Bytes{3, static_cast<uint8_t>(b[1] | 0x80), 2}; }, -1},
      {"the asked function's exception", [](const Bytes& b) { return Bytes{b[0], static_cast<uint8_t>(b[1] | 0x80), 2}; },
       -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slave.SetAnswerRewrite(0, [&c](const Bytes& a) { return WithCrc(c.rewrite(Bytes(a.begin(), a.end() - 2))); });
    const size_t before = slave.RequestCount();
    EXPECT_EQ(line.AskModBus(kRead2, ans, 3, true, 0), c.result);
    EXPECT_EQ(line.ErrMsg(), "Ошибка передачи данных.");
    EXPECT_EQ(slave.RequestCount() - before, c.result == -1 ? 3u : 1u) << "asked again as a bad CRC is";
    std::string s = "old";
    EXPECT_EQ(line.MBReadStr(s, 1, 10, 2, 2), -1);
    EXPECT_EQ(s, "");
  }
  // The device's own reply again: taken.
  slave.SetAnswerRewrite(0, nullptr);
  EXPECT_EQ(line.AskModBus(kRead2, ans, 3, true, 0), 9);
  // A stray reply once, then the answer: the second try takes it.
  std::atomic<int> strays{1};
  slave.SetAnswerRewrite(0, [&strays](const Bytes& a) {
    if (strays-- <= 0) return a;
    Bytes b(a.begin(), a.end() - 2);
    b[0] = 7;
    return WithCrc(b);
  });
  EXPECT_EQ(line.AskModBus(kRead2, ans, 3, true, 0), 9);
  EXPECT_EQ(ans, WithCrc({1, 3, 4, 0x12, 0x34, 0x56, 0x78}));
  slave.SetAnswerRewrite(0, nullptr);
}

// Beyond its address and function, a reply answers its request by what the protocol makes it repeat: a register
// read as many registers as asked (and a byte count saying so), a write of several registers its start and count. A
// reply of the right address and function that answers another request (a late answer to the one before, of another
// length) is a transfer error that ends the exchange: asked again, the device's answers would stay a request behind.
TEST_F(AskModBusTest, AReplyMustAnswerItsRequestsCountAndStart) {
  const Bytes write2 = WithCrc({1, 16, 0, 10, 0, 2, 4, 0, 1, 0, 2});
  struct Case {
    const char* what;
    Bytes request;
    std::function<Bytes(const Bytes&)> rewrite;  // of the reply without its CRC
  };
  const Case cases[] = {
      {"a read answered with three registers", kRead2,
       [](const Bytes& b) { return Bytes{b[0], 3, 6, 0x12, 0x34, 0x56, 0x78, 0, 1}; }},
      {"a byte count beyond the reply", kRead2,
       [](Bytes b) {
         b[2] = 6;
         return b;
       }},
      // A reply of fewer registers is the answer to a shorter read (the one before it, come late).
      {"a read answered with one register", kRead2, [](const Bytes& b) { return Bytes{b[0], 3, 2, 0x12, 0x34}; }},
      // The byte count alone wrong: it says the two registers asked, and the reply holds three.
      {"a byte count short of the reply", kRead2,
       [](const Bytes& b) { return Bytes{b[0], 3, 4, 0x12, 0x34, 0x56, 0x78, 0, 1}; }},
      {"a write repeating another start", write2,
       [](Bytes b) {
         b[3] = 11;
         return b;
       }},
      {"a write repeating another count", write2,
       [](Bytes b) {
         b[5] = 1;
         return b;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slave.SetAnswerRewrite(0, [&c](const Bytes& a) { return WithCrc(c.rewrite(Bytes(a.begin(), a.end() - 2))); });
    const size_t before = slave.RequestCount();
    EXPECT_EQ(line.AskModBus(c.request, ans, 3, true, 0), -1);
    EXPECT_EQ(line.ErrMsg(), "Ошибка передачи данных.");
    EXPECT_EQ(slave.RequestCount() - before, 1u) << "not asked again";
  }
  slave.SetAnswerRewrite(0, nullptr);
  EXPECT_EQ(line.AskModBus(write2, ans, 3, true, 0), 8);
  EXPECT_EQ(ans, WithCrc({1, 16, 0, 10, 0, 2}));
  EXPECT_EQ(line.AskModBus(kRead2, ans, 3, true, 0), 9);
  EXPECT_EQ(ans, WithCrc({1, 3, 4, 0, 1, 0, 2}));
  // A device that holds every answer until the next request: the read's second try meets the first try's answer,
  // which answers the same request and is taken; the read of one register after it meets the second try's answer,
  // of two registers, which ends it at once.
  slave.SetLateAnswers(true);
  EXPECT_EQ(line.AskModBus(kRead2, ans, 2, true, 0), 9);
  EXPECT_EQ(ans, WithCrc({1, 3, 4, 0, 1, 0, 2}));
  const size_t before = slave.RequestCount();
  EXPECT_EQ(line.AskModBus(WithCrc({1, 3, 0, 10, 0, 1}), ans, 3, true, 0), -1);
  EXPECT_EQ(line.ErrMsg(), "Ошибка передачи данных.");
  EXPECT_EQ(slave.RequestCount() - before, 1u);
  slave.SetLateAnswers(false);
}

// A request met by silence, or by a reply the line refused, and answered on its repeat: the repeat's answer answers
// the same request and is taken, and the next request, of the same shape, takes its own.
TEST_F(AskModBusTest, ARepeatsAnswerIsTaken) {
  const Bytes other = WithCrc({1, 3, 0, 12, 0, 2});
  slave.SetHoldings(12, {0x0BAD, 0xF00D});
  struct Case {
    const char* what;
    std::function<void()> fault;
  };
  const Case cases[] = {
      {"silence, then the answer", [this] { slave.SetSilent(1); }},
      {"a bad CRC, then the answer", [this] { slave.SetCorruptCrc(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.fault();
    const size_t before = slave.RequestCount();
    EXPECT_EQ(line.AskModBus(kRead2, ans, 3, true, 0), 9);
    EXPECT_EQ(ans, WithCrc({1, 3, 4, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(slave.RequestCount() - before, 2u);
    EXPECT_EQ(line.AskModBus(other, ans, 3, true, 0), 9);
    EXPECT_EQ(ans, WithCrc({1, 3, 4, 0x0B, 0xAD, 0xF0, 0x0D}));
  }
}

// What waits on the line before a request goes out (a late answer to an earlier one, here a whole reply of the same
// shape with other values) is dropped: the request takes its own answer.
TEST_F(AskModBusTest, BytesLeftOnTheLineAreNoAnswer) {
  const Bytes stale = WithCrc({1, 3, 4, 0xDE, 0xAD, 0xBE, 0xEF});
  for (const int tries : {1, 3}) {
    SCOPED_TRACE(tries);
    ASSERT_TRUE(slave.Pty().Write(stale));
    for (int waited = 0; line.SerialPort().InputQueue() < stale.size() && waited < stx::sim::kArrivalBoundMs; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(line.SerialPort().InputQueue(), stale.size());
    const size_t before = slave.RequestCount();
    EXPECT_EQ(line.AskModBus(kRead2, ans, static_cast<int16_t>(tries), true, 10), 9);
    EXPECT_EQ(ans, WithCrc({1, 3, 4, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(slave.RequestCount() - before, 1u) << "asked once";
  }
}

class MBReadStrTest : public AskModBusTest {};

TEST_F(MBReadStrTest, SendsTheReadAndTrimsTheText) {
  slave.SetHoldingBytes(95, "GT77            ");
  std::string s = "old";
  EXPECT_EQ(line.MBReadStr(s, 1, 95, 8, 1), 4);
  EXPECT_EQ(s, "GT77");
  ASSERT_EQ(slave.RequestCount(), 1u);
  EXPECT_EQ(slave.Requests()[0], (Bytes{0x01, 0x03, 0x00, 0x5F, 0x00, 0x08, 0x74, 0x1E}));
}

TEST_F(MBReadStrTest, Code1251TextAndHighRegisters) {
  slave.SetHoldingBytes(40000, "\xC7\xC4-1");  // "ЗД-1" as the device stores it
  std::string s;
  EXPECT_EQ(line.MBReadStr(s, 1, 40000, 2, 1), 4);
  EXPECT_EQ(s, "ЗД-1");
  EXPECT_EQ(slave.Requests().back()[2], 40000 >> 8);
}

TEST_F(MBReadStrTest, NegativeRegisterSendsNothing) {
  std::string s = "old";
  EXPECT_EQ(line.MBReadStr(s, 1, -1, 8, 1), -1);
  EXPECT_EQ(s, "");
  EXPECT_EQ(slave.RequestCount(), 0u);
}

TEST_F(MBReadStrTest, RepliesWhoseByteCountLiesAreErrors) {
  struct Case {
    const char* what;
    Bytes reply;  // without CRC
  };
  const Case cases[] = {
      {"count beyond the bytes received", {1, 3, 200, 'A', 'B', 'C', 'D'}},
      {"count short of the bytes received", {1, 3, 2, 'A', 'B', 'C', 'D'}},
      {"more than was asked for", {1, 3, 6, 'A', 'B', 'C', 'D', 'E', 'F'}},
  };
  for (const Case& c : cases) {
    slave.SetRawHook([&](const Bytes&) -> std::optional<Bytes> { return c.reply; });
    std::string s = "old";
    EXPECT_EQ(line.MBReadStr(s, 1, 0, 2, 1), -1) << c.what;
    EXPECT_EQ(s, "") << c.what;
  }
  slave.SetRawHook(nullptr);
  std::string s;
  slave.SetSilent(-1);
  EXPECT_EQ(line.MBReadStr(s, 1, 0, 2, 1), -1);
}

// libmodbus serves a register map on the master side of the pair.
class LibModbusSlave : public LineTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok());
    map = modbus_mapping_new(100, 0, 600, 100);
    ASSERT_NE(map, nullptr);
    ctx = modbus_new_rtu("/dev/null", 19200, 'N', 8, 1);  // never opened: it talks on the pair's master side
    ASSERT_NE(ctx, nullptr);
    modbus_set_slave(ctx, 7);
    modbus_set_socket(ctx, pty.MasterFd());
    modbus_set_indication_timeout(ctx, 0, 50000);
    server = std::thread([this] {
      uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
      while (running) {
        const int rc = modbus_receive(ctx, query);
        if (rc <= 0) continue;
        // The first request after a case is set meets its fault: never answered (-1), or answered late (ms).
        const int fault = asked++ == 0 ? firstFault.load() : 0;
        if (fault < 0) continue;
        if (fault > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault));
        modbus_reply(ctx, query, rc, map);
      }
    });
    OpenLine(stx::sim::kReplyBoundMs, 30);
  }
  void TearDown() override {
    running = false;
    if (server.joinable()) server.join();
    if (ctx) modbus_free(ctx);
    if (map) modbus_mapping_free(map);
  }
  stx::sim::PtyPair pty{kCom};
  modbus_mapping_t* map = nullptr;
  modbus_t* ctx = nullptr;
  std::atomic<bool> running{true};
  std::atomic<int> asked{0}, firstFault{0};
  std::thread server;
  Bytes ans;
};

TEST_F(LibModbusSlave, ReadsWritesAndExceptions) {
  map->tab_registers[95] = 0x4D47;  // "MG"
  map->tab_registers[96] = 0x2020;
  map->tab_input_registers[5] = 0xCAFE;

  std::string s;
  EXPECT_EQ(line.MBReadStr(s, 7, 95, 2, 2), 2);
  EXPECT_EQ(s, "MG");

  EXPECT_EQ(line.AskModBus(WithCrc({7, 4, 0, 5, 0, 1}), ans, 2, true, 7), 7);
  EXPECT_EQ(ans, WithCrc({7, 4, 2, 0xCA, 0xFE}));

  EXPECT_EQ(line.AskModBus(WithCrc({7, 16, 0x01, 0xA8, 0, 2, 4, 0x12, 0x34, 0xAB, 0xCD}), ans, 2, true, 8), 8);
  EXPECT_EQ(ans, WithCrc({7, 16, 0x01, 0xA8, 0, 2}));
  EXPECT_EQ(map->tab_registers[424], 0x1234);
  EXPECT_EQ(map->tab_registers[425], 0xABCD);

  EXPECT_EQ(line.AskModBus(WithCrc({7, 5, 0, 9, 0xFF, 0}), ans, 2, true, 8), 8);
  EXPECT_EQ(map->tab_bits[9], 1);

  EXPECT_EQ(line.AskModBus(WithCrc({7, 3, 0x02, 0x58, 0, 1}), ans, 2, true, 0), -2);  // register 600: outside
  EXPECT_EQ(ans[1], 0x83);
  EXPECT_EQ(ans[2], 2);
  EXPECT_EQ(line.ErrMsg(), "Ошибка передачи данных.");

  // Another slave address: libmodbus stays silent.
  EXPECT_EQ(line.AskModBus(WithCrc({9, 3, 0, 0, 0, 1}), ans, 1, true, 0), 0);
}

// libmodbus as the meter: a request it never answers, and a reply it sends late by 1.2 reply time-outs (the second
// try's answer then follows it at once, glued to it), are read through the repeats; the next read gets its own
// registers. On real time a loaded machine may hold the program's first wait past the late reply, which it then
// takes in that try: the outcome the table holds is the answer and the next read's, not the count of tries.
TEST_F(LibModbusSlave, RepeatsReadThroughALostRequestAndALateReply) {
  ASSERT_TRUE(line.CommTM(200, 20));
  const uint16_t values[] = {0x1111, 0x2222, 0x3333, 0x4444};
  std::copy(std::begin(values), std::end(values), map->tab_registers + 10);
  struct Case {
    const char* what;
    int fault;
    int minAsked, maxAsked;
  };
  const Case cases[] = {{"a lost request", -1, 2, 2}, {"a reply late by 1.2 time-outs", 240, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    firstFault = c.fault;
    asked = 0;
    EXPECT_EQ(line.AskModBus(WithCrc({7, 3, 0, 10, 0, 2}), ans, 3, true, 10), 9);
    EXPECT_EQ(ans, WithCrc({7, 3, 4, 0x11, 0x11, 0x22, 0x22}));
    EXPECT_GE(asked.load(), c.minAsked);
    EXPECT_LE(asked.load(), c.maxAsked);
    firstFault = 0;
    asked = 1;
    EXPECT_EQ(line.AskModBus(WithCrc({7, 3, 0, 12, 0, 2}), ans, 3, true, 10), 9);
    EXPECT_EQ(ans, WithCrc({7, 3, 4, 0x33, 0x33, 0x44, 0x44})) << "the next read took an answer not its own";
  }
}

}  // namespace
}  // namespace linktest
