// The line's repeats against a meter that loses requests and replies, or answers late by a time: the repeat's answer
// is taken, and whatever the tries still have on their way is left to the next exchange of the same shape, which
// waits it out and drops it before its own request goes out, so that it gets its own answer. The exchange itself
// returns at once with its answer, the late answers still coming. The tables run on a clock the test moves: a
// time-out costs no real time, and whether an answer lands inside a try, between two tries or inside the line's
// quiet window is decided by the times alone, so each case has one outcome. A few cases run on real time too, so
// that the line's own waits on the port are held as well.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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
  // The next exchange on the line, of the same shape as the one before, asked at once: it pays the guard that one
  // left (waitOut: a wait-out before its request) and takes its own answer, asked once. leftWhenAsked: the answers
  // the meter still had on its way when its request reached it; none, unless one comes later than the guard's window.
  void NextOfTheShapeTakesItsOwn(bool waitOut, size_t leftWhenAsked = 0) {
    slave.ClearFaults();
    slave.SetDropAnswers(0, 0);
    auto toCome = std::make_shared<std::atomic<size_t>>(SIZE_MAX);
    slave.SetRawHook([this, toCome](const Bytes&) -> std::optional<Bytes> {
      toCome->store(slave.AnswersToCome());
      return std::nullopt;
    });
    const uint32_t waitOuts = line.WaitOuts();
    const size_t asked = slave.RequestCount();
    EXPECT_EQ(line.AskModBus(kRead12, ans, kTries, true, 10), 9);
    EXPECT_EQ(ans, kReply12) << "the next exchange took an answer not its own";
    EXPECT_EQ(slave.RequestCount() - asked, 1u);
    EXPECT_EQ(toCome->load(), leftWhenAsked) << "answers still on their way when the next request went out";
    EXPECT_EQ(line.WaitOuts() - waitOuts, waitOut ? 1u : 0u) << "the guard of the exchange before";
    slave.SetRawHook(nullptr);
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
  size_t sent;    // requests sent
  size_t toCome;  // answers still on their way when the exchange returns
  bool guarded;   // the exchange leaves a guard: it met silence, or a reply it refused
};

TEST_F(LateModbusTest, RepeatsAreReadAndLateAnswersWaitedOut) {
  // The tries start at 0, 210 and 420 ms and each waits 210 ms; a read that took an answer ends 20 ms after it.
  const ModbusCase cases[] = {
      {"one lost request", Fault::LostRequest, 0, 9, 2, 0, true},
      {"one lost reply", Fault::LostReply, 0, 9, 2, 0, true},
      // The first try's answer comes in the second try's wait, at 240 ms; the second try's, at 450 ms, is still to
      // come when the read ends at 260 ms.
      {"every answer late by 1.2 time-outs", Fault::Late, kTimeOutMs * 6 / 5, 9, 2, 1, true},
      {"every answer late by 2 time-outs", Fault::Late, 2 * kTimeOutMs, 9, 2, 1, true},
      // The first try's answer comes 30 ms before the end of the last try's wait; the other two after it.
      {"every answer late by 3 time-outs", Fault::Late, 3 * kTimeOutMs, 9, 3, 2, true},
      // Every try ends in silence, and all three answers are still to come.
      {"every answer late by 3.5 time-outs", Fault::Late, 7 * kTimeOutMs / 2, 0, 3, 3, true},
      // A lone zero ends the exchange as silence does, with the answer after it still to come.
      {"a lone zero, then the answer late by half a time-out", Fault::LoneZeroThenLate, kTimeOutMs / 2, 0, 1, 1, true},
      {"a bad CRC, then a good reply", Fault::BadCrcOnce, 0, 9, 2, 0, true},
      {"silence on all tries", Fault::SilentAlways, 0, 0, 3, 0, true},
      {"a reply short of registers", Fault::ShortOfRegisters, 0, -1, 1, 0, true},
      // A reply the judgement takes (an exception is one): nothing else can be on its way.
      {"an exception reply", Fault::Exception, 0, -2, 1, 0, false},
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
    // The exchange does not wait for what its tries still have on their way: the next one of its shape does.
    EXPECT_EQ(slave.AnswersToCome(), c.toCome) << "the late answers were waited out at the exchange's end";
    NextOfTheShapeTakesItsOwn(c.guarded);
  }
}

// The guard's window is the widest gap between two tries and a whole reply time-out more, counted from the
// exchange's end and then from each answer that comes while it is waited out: the next exchange of the shape, asked
// at once, waits out an answer later than the one before it by less than that, and sends its request before one
// later still, which then comes after its answer and is dropped by the purge of the request after it.
TEST_F(LateModbusTest, TheQuietWindowIsTheWidestGapAndAWholeTimeOut) {
  struct Case {
    const char* what;
    std::vector<int> lateMs;  // of the answers to the tries in turn; 0: at once
    int corruptFirst;         // replies at once sent with a bad CRC first
    int16_t result;
    size_t sent;
    size_t leftWhenAsked;  // answers still to come when the next request of the shape reaches the meter
  };
  // The first try's answer, 240 ms late, is taken in the second try at 240 ms; the read ends 20 ms later, and the
  // window of 210 + 200 ms runs from there to 670 ms.
  const Case cases[] = {
      // The second try's answer comes at 600 ms, 340 ms after the read's end: within the window.
      {"the second answer later than the first by 3/4 of a time-out", {240, 390}, 0, 9, 2, 0},
      {"the second answer later than the first by 1/4 of a time-out", {240, 290}, 0, 9, 2, 0},
      // It comes at 750 ms, 490 ms after: past the window, and after the next exchange, asked at 670 ms, has read
      // its answer.
      {"the second answer later than the first by 3/2 of a time-out", {240, 540}, 0, 9, 2, 1},
      // The first try meets silence for its whole 210 ms; the second gets a bad CRC at once and its read ends 20 ms
      // later, the third the answer. The widest gap is the first: the first try's answer, 300 ms after the third
      // try's read, is waited for.
      {"the widest gap before the last", {550, 0, 0}, 1, 9, 3, 0},
  };
  static_assert(kModbusTry + kTimeOutMs == 410);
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
    EXPECT_EQ(slave.AnswersToCome(), 1u) << "the late answer was waited out at the exchange's end";
    NextOfTheShapeTakesItsOwn(true, c.leftWhenAsked);
    if (c.leftWhenAsked == 0) continue;
    // What comes after the window lands before the next request and is dropped with the line's purge.
    stx::Sleep(1000);
    EXPECT_EQ(slave.AnswersToCome(), 0u);
    NextOfTheShapeTakesItsOwn(false);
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
  EXPECT_EQ(slave.AnswersToCome(), 1u) << "the late answer was waited out at the exchange's end";
  NextOfTheShapeTakesItsOwn(true);
}

// A guard is counted from its exchange's end: the next exchange of the shape that comes after the line has been
// quiet for the whole window waits for nothing.
TEST_F(LateModbusTest, AGuardWhoseWindowHasPassedCostsNothing) {
  Apply(Fault::LostRequest, 0);
  EXPECT_EQ(line.AskModBus(kRead10, ans, kTries, true, 10), 9);
  stx::Sleep(kModbusTry + kTimeOutMs + 10);
  NextOfTheShapeTakesItsOwn(false);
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
      // (a loaded machine that starts the try's read late may find the answer inside the first try)
      {"every answer late by 1.2 time-outs", Fault::Late, kTimeOutMs * 6 / 5, {9}, 1, 2},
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
    // A try met silence, and left its guard, wherever the request went out again.
    NextOfTheShapeTakesItsOwn(sent > 1);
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
  // The next BitBus exchange, asked at once: it pays the guard the exchange before left and takes its own answer,
  // asked once, every answer the meter had on its way gone out before its request reached it.
  void NextTakesItsOwn() {
    auto toCome = std::make_shared<std::atomic<size_t>>(SIZE_MAX);
    dev.SetHook([this, toCome](const Bytes& frame) -> std::optional<Bytes> {
      if (frame.size() >= 2 && frame[1] == 84) toCome->store(dev.AnswersToCome());
      return std::nullopt;
    });
    const uint32_t waitOuts = line.WaitOuts();
    const size_t asked = dev.RequestCount();
    EXPECT_EQ(line.AskBitBus(OrvantGf::MakeFrame(84, -1, stx::Variant()), ans, kTries), 5);
    EXPECT_EQ(ans, "777") << "the next exchange took an answer not its own";
    EXPECT_EQ(dev.RequestCount() - asked, 1u);
    EXPECT_EQ(toCome->load(), 0u) << "answers still on their way when the next request went out";
    EXPECT_EQ(line.WaitOuts() - waitOuts, 1u) << "the guard of the exchange before";
    EXPECT_EQ(line.ErrMsg(), "");
    dev.SetHook({});
  }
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
    size_t toCome;  // answers still on their way when the exchange returns
  };
  // A BitBus try wakes the meter (15 ms), sends its request and waits the line's time-out and the answer buffer's
  // characters (1 ms each here), then 150 ms before the next try, whose wake-up drops what came in that pause: the
  // requests go out at 15, 476 and 937 ms and their waits end at 311, 772 and 1233 ms. Every case leaves a guard
  // of 461 + 200 ms, the tries' spacing and a reply time-out.
  constexpr int kWait = kTimeOutMs + 96;
  const Case cases[] = {
      {"one lost request", 1, 0, 7, 2, 0},
      {"two lost requests", 2, 0, 7, 3, 0},
      // The first two answers land between the tries, the third after the last wait: still to come.
      {"every answer late by 1.2 waits", -1, kWait * 6 / 5, 0, 3, 1},
      // The first answer lands in the second try's wait; the second's, at 1068 ms, is still to come.
      {"every answer late by 2 waits", -1, 2 * kWait, 7, 2, 1},
      // The first answer lands between the second and third tries; the others after the last wait.
      {"every answer late by 3 waits", -1, 3 * kWait, 0, 3, 2},
      {"silence on all tries", 3, 0, 0, 3, 0},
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
    EXPECT_EQ(dev.AnswersToCome(), c.toCome) << "the late answers were waited out at the exchange's end";
    NextTakesItsOwn();
  }
}

// An answer cut before its closing zero is no answer, and its rest may still be coming: it is waited out as a late
// answer is, by the next BitBus exchange, and the next request to the meter, answered at once, gets its own answer
// whole.
TEST_F(LateBitBusTest, TheRestOfACutAnswerIsWaitedOut) {
  // The first try's request goes out at 15 ms; the part of the answer at once, whose read ends at 35 ms and whose
  // rest is waited for until 328 ms. The second try's request goes out at 493 ms and is answered whole at once; its
  // read ends at 513 ms, and the exchange with it. The rest of the first answer comes at 540 ms: inside the next
  // exchange's wait-out, and inside its read (at 528 to 548 ms) were there none.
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
  EXPECT_EQ(dev.AnswersToCome(), 1u) << "the rest of the cut answer was waited out at the exchange's end";
  NextTakesItsOwn();
}

}  // namespace
}  // namespace linktest
