// The line's repeats against a meter that loses requests and replies, or answers late by a time: the repeat's answer
// is taken, and whatever the tries still have on their way has gone out and been dropped before the exchange
// returns, so that the next exchange on the line gets its own answer. The tables run on a clock the test moves: a
// time-out costs no real time, and whether an answer lands inside a try, between two tries or inside the line's
// quiet window is decided by the times alone, so each case has one outcome. A few cases run on real time too, so
// that the line's own waits on the port are held as well.
#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/makeframe.h"
#include "link_fixture.h"
#include "platform/timing/test_clock.h"
#include "platform/timing/timing.h"
#include "sim/bitbus_responder.h"
#include "sim/modbus_slave.h"
#include "sim/peer.h"

namespace linktest {
namespace {

Bytes WithCrc(Bytes b) {
  stx::sim::AppendCrc(b);
  return b;
}

constexpr int kTimeOutMs = 200;  // the line's reply time-out in these tests
constexpr int16_t kTries = 3;
// A ModBus try waits the reply time-out and a millisecond for each of the 10 characters asked at 19200 baud; the
// tries follow each other at once.
constexpr int kModbusTry = kTimeOutMs + 10;

// One exchange's fault, as the meter shows it to the read of two registers at 10.
enum class Fault {
  LostRequest,
  LostReply,
  Late,
  LoneZeroThenLate,
  BadCrcOnce,
  SilentAlways,
  ShortOfRegisters,
  Exception
};

const Bytes kRead10 = WithCrc({1, 3, 0, 10, 0, 2});
const Bytes kRead12 = WithCrc({1, 3, 0, 12, 0, 2});
const Bytes kReply10 = WithCrc({1, 3, 4, 0x12, 0x34, 0x56, 0x78});
const Bytes kReply12 = WithCrc({1, 3, 4, 0x0B, 0xAD, 0xF0, 0x0D});

// The line against the simulated slave, on the test's clock unless the case is one kept on real time.
class LateModbusTest : public LineTest {
 protected:
  void SetUp() override {
    if (OnTestClock()) clock.emplace();
    slave.SetHoldings(10, {0x1234, 0x5678});
    slave.SetHoldings(12, {0x0BAD, 0xF00D});
    OpenLine(kTimeOutMs, 20);
  }
  void TearDown() override { slave.SetRawHook(nullptr); }
  virtual bool OnTestClock() const { return true; }
  // The fault's hook for requests to register 10; others go on as usual. A late answer goes out lateMs after the
  // request it answers, whatever the meter sends meanwhile.
  void Apply(Fault fault, int lateMs) {
    auto first = std::make_shared<std::atomic<bool>>(true);
    slave.SetRawHook([this, fault, lateMs, first](const Bytes& request) -> std::optional<Bytes> {
      if (request.size() < 4 || request[1] != 3 || request[3] != 10) return std::nullopt;
      switch (fault) {
        case Fault::LostRequest:
          if (first->exchange(false)) return Bytes{};
          return std::nullopt;
        case Fault::Late:
          slave.SendIn(lateMs, kReply10);
          return Bytes{};
        case Fault::LoneZeroThenLate:
          slave.SendIn(lateMs, kReply10);
          return std::nullopt;  // the lone zero of SetLoneZero goes out at once
        case Fault::SilentAlways:
          return Bytes{};
        case Fault::ShortOfRegisters:
          return Bytes{1, 3, 2, 0x12, 0x34};
        case Fault::Exception:
          return Bytes{1, 0x83, 2};
        default:
          return std::nullopt;
      }
    });
    if (fault == Fault::LostReply) slave.SetDropAnswers(0, 1);
    if (fault == Fault::BadCrcOnce) slave.SetCorruptCrc(1);
    if (fault == Fault::LoneZeroThenLate) slave.SetLoneZero(1);
  }
  // After an exchange: the next one on the line, of the same shape, takes its own answer, asked once.
  void NextTakesItsOwn() {
    slave.SetRawHook(nullptr);
    slave.ClearFaults();
    slave.SetDropAnswers(0, 0);
    const size_t asked = slave.RequestCount();
    EXPECT_EQ(line.AskModBus(kRead12, ans, kTries, true, 10), 9);
    EXPECT_EQ(ans, kReply12) << "the next exchange took an answer not its own";
    EXPECT_EQ(slave.RequestCount() - asked, 1u);
  }
  std::optional<stx::TestClock> clock;
  stx::sim::ModbusSlave slave{kCom, 1};
  Bytes ans;
};

struct ModbusCase {
  const char* what;
  Fault fault;
  int lateMs;
  int16_t result;
  size_t sent;  // requests sent
};

TEST_F(LateModbusTest, RepeatsAreReadAndLateAnswersWaitedOut) {
  // The tries start at 0, 210 and 420 ms and each waits 210 ms.
  const ModbusCase cases[] = {
      {"one lost request", Fault::LostRequest, 0, 9, 2},
      {"one lost reply", Fault::LostReply, 0, 9, 2},
      // The first try's answer comes in the second try's wait; the second try's is waited out.
      {"every answer late by 1.2 time-outs", Fault::Late, kTimeOutMs * 6 / 5, 9, 2},
      {"every answer late by 2 time-outs", Fault::Late, 2 * kTimeOutMs, 9, 2},
      // The first try's answer comes 30 ms before the end of the last try's wait.
      {"every answer late by 3 time-outs", Fault::Late, 3 * kTimeOutMs, 9, 3},
      // Every try ends in silence, and all three answers are still to come.
      {"every answer late by 3.5 time-outs", Fault::Late, 7 * kTimeOutMs / 2, 0, 3},
      // A lone zero ends the exchange as silence does; the answer after it comes in the wait-out.
      {"a lone zero, then the answer late by half a time-out", Fault::LoneZeroThenLate, kTimeOutMs / 2, 0, 1},
      {"a bad CRC, then a good reply", Fault::BadCrcOnce, 0, 9, 2},
      {"silence on all tries", Fault::SilentAlways, 0, 0, 3},
      {"a reply short of registers", Fault::ShortOfRegisters, 0, -1, 1},
      {"an exception reply", Fault::Exception, 0, -2, 1},
  };
  for (const ModbusCase& c : cases) {
    SCOPED_TRACE(c.what);
    Apply(c.fault, c.lateMs);
    const size_t before = slave.RequestCount();
    const int16_t r = line.AskModBus(kRead10, ans, kTries, true, 10);
    EXPECT_EQ(r, c.result);
    if (r > 0) {
      EXPECT_EQ(ans, kReply10);
    }
    if (r == -2) {
      EXPECT_EQ(ans, WithCrc({1, 0x83, 2}));
    }
    EXPECT_EQ(slave.RequestCount() - before, c.sent);
    // Every answer the meter had on its way went out before the exchange returned: none is left for the next one.
    EXPECT_EQ(slave.AnswersToCome(), 0u) << "a late answer was still on its way";
    NextTakesItsOwn();
  }
}

// The wait-out ends when the line has been quiet for the widest gap between two tries and a whole reply time-out
// more: an answer later than the one before it by less than that is waited for, and one later still is left to the
// next request's purge, which drops it.
TEST_F(LateModbusTest, TheQuietWindowIsTheWidestGapAndAWholeTimeOut) {
  struct Case {
    const char* what;
    std::vector<int> lateMs;  // of the answers to the tries in turn; 0: at once
    int corruptFirst;         // replies at once sent with a bad CRC first
    int16_t result;
    size_t sent;
    size_t leftToCome;
  };
  // The first try's answer, 240 ms late, is taken in the second try at 240 ms; the read ends 20 ms later.
  const Case cases[] = {
      // The second try's answer comes 340 ms after that, within the window of 210 + 200 ms.
      {"the second answer later than the first by 3/4 of a time-out", {240, 390}, 0, 9, 2, 0},
      {"the second answer later than the first by 1/4 of a time-out", {240, 290}, 0, 9, 2, 0},
      // It comes 440 ms after: past the window.
      {"the second answer later than the first by 5/4 of a time-out", {240, 490}, 0, 9, 2, 1},
      // The first try meets silence for its whole 210 ms; the second gets a bad CRC at once and its read ends 20 ms
      // later, the third the answer. The widest gap is the first: the first try's answer, 300 ms after the third
      // try's read, is waited for.
      {"the widest gap before the last", {550, 0, 0}, 1, 9, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto tried = std::make_shared<std::atomic<size_t>>(0);
    slave.SetCorruptCrc(c.corruptFirst);
    slave.SetRawHook([this, &c, tried](const Bytes& request) -> std::optional<Bytes> {
      if (request.size() < 4 || request[3] != 10) return std::nullopt;
      const size_t k = (*tried)++;
      if (k >= c.lateMs.size() || c.lateMs[k] == 0) return std::nullopt;
      slave.SendIn(c.lateMs[k], kReply10);
      return Bytes{};
    });
    const size_t before = slave.RequestCount();
    EXPECT_EQ(line.AskModBus(kRead10, ans, kTries, true, 10), c.result);
    EXPECT_EQ(ans, kReply10);
    EXPECT_EQ(slave.RequestCount() - before, c.sent);
    EXPECT_EQ(slave.AnswersToCome(), c.leftToCome);
    // What comes after the wait-out lands before the next request and is dropped with the line's purge.
    stx::Sleep(1000);
    EXPECT_EQ(slave.AnswersToCome(), 0u);
    NextTakesItsOwn();
  }
}

// Tries spaced by more than the reply time-out (the answer buffer's characters add to each wait): the answers, late
// by the same time, come as far apart as the tries, and the quiet between the answer taken and the next one is longer
// than a reply time-out. The wait-out is not ended by it.
TEST_F(LateModbusTest, AnswersAsFarApartAsTheTriesAreAllWaitedOut) {
  Apply(Fault::Late, 2 * kTimeOutMs);
  const size_t before = slave.RequestCount();
  EXPECT_EQ(line.AskModBus(kRead10, ans, kTries, true, 0), 9);
  EXPECT_EQ(ans, kReply10);
  EXPECT_EQ(slave.RequestCount() - before, 2u);
  EXPECT_EQ(slave.AnswersToCome(), 0u) << "a late answer was still on its way";
  slave.SetRawHook(nullptr);
  EXPECT_EQ(line.AskModBus(kRead12, ans, kTries, true, 0), 9);
  EXPECT_EQ(ans, kReply12);
}

// The same on real time, with the port's own waits: a late answer may fall on either side of a try's end there, so
// these cases allow both outcomes.
class LateModbusRealTime : public LateModbusTest {
 protected:
  bool OnTestClock() const override { return false; }
};

TEST_F(LateModbusRealTime, ALostRequestAndLateAnswersAreReadThrough) {
  struct Case {
    const char* what;
    Fault fault;
    int lateMs;
    std::vector<int16_t> results;
    size_t minSent, maxSent;
  };
  const Case cases[] = {
      {"one lost request", Fault::LostRequest, 0, {9}, 2, 2},
      {"every answer late by 1.2 time-outs", Fault::Late, kTimeOutMs * 6 / 5, {9}, 2, 2},
      {"every answer late by 3 time-outs", Fault::Late, 3 * kTimeOutMs, {9, 0}, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Apply(c.fault, c.lateMs);
    const size_t before = slave.RequestCount();
    const int16_t r = line.AskModBus(kRead10, ans, kTries, true, 10);
    const size_t sent = slave.RequestCount() - before;
    EXPECT_NE(std::find(c.results.begin(), c.results.end(), r), c.results.end()) << r;
    EXPECT_GE(sent, c.minSent);
    EXPECT_LE(sent, c.maxSent);
    EXPECT_EQ(slave.AnswersToCome(), 0u) << "a late answer was still on its way";
    NextTakesItsOwn();
  }
}

class LateBitBusTest : public LineTest {
 protected:
  void SetUp() override {
    dev.SetAnswer(80, "12345");
    dev.SetAnswer(84, "777");
    OpenLine(kTimeOutMs, 20);
  }
  void TearDown() override { dev.SetHook({}); }
  stx::TestClock clock;
  stx::sim::BitBusResponder dev{kCom};
  std::string ans;
};

TEST_F(LateBitBusTest, RepeatsAreReadAndLateAnswersWaitedOut) {
  struct Case {
    const char* what;
    int lostFirst;  // requests lost before the meter answers at once; -1: answered late instead
    int lateMs;
    int16_t result;
    size_t sent;
  };
  // A BitBus try wakes the meter (15 ms), sends its request and waits the line's time-out and the answer buffer's
  // characters (1 ms each here), then 150 ms before the next try, whose wake-up drops what came in that pause: the
  // requests go out at 15, 476 and 937 ms and their waits end at 311, 772 and 1233 ms.
  constexpr int kWait = kTimeOutMs + 96;
  const Case cases[] = {
      {"one lost request", 1, 0, 7, 2},
      {"two lost requests", 2, 0, 7, 3},
      // The first two answers land between the tries, the third after the last wait: it is waited out.
      {"every answer late by 1.2 waits", -1, kWait * 6 / 5, 0, 3},
      // The first answer lands in the second try's wait.
      {"every answer late by 2 waits", -1, 2 * kWait, 7, 2},
      // The first answer lands between the second and third tries; the others after the last wait.
      {"every answer late by 3 waits", -1, 3 * kWait, 0, 3},
      {"silence on all tries", 3, 0, 0, 3},
  };
  const Bytes answer{0, '1', '2', '3', '4', '5', 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto lost = std::make_shared<std::atomic<int>>(c.lostFirst);
    dev.SetHook([&, lost](const Bytes& frame) -> std::optional<Bytes> {
      if (frame.size() < 2 || frame[1] != 80) return std::nullopt;
      if (c.lostFirst < 0) {
        dev.SendIn(c.lateMs, answer);
        return Bytes{};
      }
      if (lost->fetch_sub(1) > 0) return Bytes{};
      return std::nullopt;
    });
    ans = "old";
    const size_t before = dev.RequestCount();
    const int16_t r = line.AskBitBus({3, 80, 173}, ans, kTries);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(ans, r > 0 ? "12345" : "old");
    EXPECT_EQ(dev.RequestCount() - before, c.sent);
    EXPECT_EQ(dev.AnswersToCome(), 0u) << "a late answer was still on its way";
    dev.SetHook({});
    const size_t asked = dev.RequestCount();
    EXPECT_EQ(line.AskBitBus(OrvantGf::MakeFrame(84, -1, stx::Variant()), ans, kTries), 5);
    EXPECT_EQ(ans, "777") << "the next exchange took an answer not its own";
    EXPECT_EQ(dev.RequestCount() - asked, 1u);
  }
}

// An answer cut before its closing zero is no answer, and its rest may still be coming: it is waited out as a late
// answer is, and the next request to the meter, answered at once, gets its own answer whole.
TEST_F(LateBitBusTest, TheRestOfACutAnswerIsWaitedOut) {
  // The first try's request goes out at 15 ms; the part of the answer at once, whose read ends at 35 ms and whose
  // rest is waited for until 328 ms. The second try's request goes out at 493 ms and is answered whole at once; its
  // read ends at 513 ms. The rest of the first answer comes at 540 ms: inside the wait-out, and inside the read of
  // the next exchange (at 528 to 548 ms) were there none.
  bool first = true;
  dev.SetHook([&](const Bytes& frame) -> std::optional<Bytes> {
    if (frame.size() < 2 || frame[1] != 80 || !first) return std::nullopt;
    first = false;
    dev.SendIn(525, {'3', '4', '5', 0});
    return Bytes{0, '1', '2'};
  });
  ans = "old";
  EXPECT_EQ(line.AskBitBus({3, 80, 173}, ans, kTries), 7);
  EXPECT_EQ(ans, "12345");
  EXPECT_EQ(dev.RequestCount(), 2u);
  EXPECT_EQ(dev.AnswersToCome(), 0u) << "the rest of the cut answer was still on its way";
  EXPECT_EQ(line.AskBitBus(OrvantGf::MakeFrame(84, -1, stx::Variant()), ans, kTries), 5);
  EXPECT_EQ(ans, "777") << "the next exchange took an answer not its own";
  EXPECT_EQ(line.ErrMsg(), "");
}

}  // namespace
}  // namespace linktest
