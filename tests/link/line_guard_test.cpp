// Where the line's guard against late answers is paid, and how a read of several exchanges ends in step with its
// requests. The guard of an exchange that met silence or another request's answer is paid by the next exchange of
// the same shape only; a line forgotten (its device switched away) pays none. A read whose exchanges met trouble and
// whose last request's shape is not its own alone asks it again, and ends without taking what it read when the
// answer differs: a meter one reply behind gives each request the answer of the one before. The tests run on a
// clock the test moves, the meters' lateness as well as the line's waits, so that whether a late answer falls inside
// the guard's window or past it is decided by the times alone; one case runs on real time too, so that the port's
// own waits are held as well.
#include <algorithm>
#include <atomic>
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

namespace linktest::guard {
namespace {

Bytes WithCrc(Bytes b) {
  stx::sim::AppendCrc(b);
  return b;
}

constexpr int kT = 400;  // the line's reply time-out here: the faults below are a fraction of it apart

// Register reads of address 1: two registers at 10 and at 12 (one shape), three at 20 (another), input 0 (another
// function).
const Bytes kRead10 = WithCrc({1, 3, 0, 10, 0, 2});
const Bytes kRead12 = WithCrc({1, 3, 0, 12, 0, 2});
const Bytes kRead20x3 = WithCrc({1, 3, 0, 20, 0, 3});
const Bytes kReply10 = WithCrc({1, 3, 4, 0x12, 0x34, 0x56, 0x78});
const Bytes kReply12 = WithCrc({1, 3, 4, 0x0B, 0xAD, 0xF0, 0x0D});

// The line against the simulated slave, on the test's clock unless the case is one kept on real time.
class GuardTest : public linktest::LineTest {
 protected:
  void SetUp() override {
    if (OnTestClock()) clock.emplace();
    slave.SetHoldings(10, {0x1234, 0x5678});
    slave.SetHoldings(12, {0x0BAD, 0xF00D});
    slave.SetHoldings(20, {1, 2, 3});
    OpenLine(kT, 20);
  }
  void TearDown() override { slave.SetRawHook(nullptr); }
  virtual bool OnTestClock() const { return true; }
  // The request to register 12 is answered afterMs late, so that what comes on the line before its answer is read
  // by it unless the line waited it out first.
  void AnswerRead12After(int afterMs) {
    slave.SetRawHook([this, afterMs](const Bytes& q) -> std::optional<Bytes> {
      if (q.size() < 4 || q[3] != 12) return std::nullopt;
      slave.SendIn(afterMs, kReply12);
      return Bytes{};
    });
  }
  // An exchange of another shape, or of another function, pays nothing and leaves the guard to the next of its
  // shape; a line whose device was switched away pays none.
  void ShapesPayTheirOwnGuards() {
    // The first request to register 10 lost: the second try's answer is taken; the first try's may yet come.
    auto lose = [this] {
      auto first = std::make_shared<std::atomic<bool>>(true);
      slave.SetRawHook([first](const Bytes& q) -> std::optional<Bytes> {
        if (q.size() >= 4 && q[3] == 10 && first->exchange(false)) return Bytes{};
        return std::nullopt;
      });
    };
    slave.SetInput(10, 5);
    slave.SetInput(11, 6);
    lose();
    ASSERT_EQ(line.AskModBus(kRead10, ans, 2, true, 10), 9);
    const uint32_t before = line.WaitOuts();
    EXPECT_EQ(line.AskModBus(kRead20x3, ans, 1, true, 12), 11);
    EXPECT_EQ(line.AskModBus(WithCrc({1, 4, 0, 10, 0, 2}), ans, 1, true, 10), 9);
    EXPECT_EQ(line.WaitOuts(), before) << "another shape paid the guard";
    EXPECT_EQ(line.AskModBus(kRead12, ans, 1, true, 10), 9);
    EXPECT_EQ(line.WaitOuts(), before + 1) << "its shape did not pay the guard";
    EXPECT_EQ(line.AskModBus(kRead12, ans, 1, true, 10), 9);
    EXPECT_EQ(line.WaitOuts(), before + 1) << "a guard paid twice";

    lose();
    ASSERT_EQ(line.AskModBus(kRead10, ans, 2, true, 10), 9);
    line.ForgetLateAnswers();
    EXPECT_EQ(line.AskModBus(kRead12, ans, 1, true, 10), 9);
    EXPECT_EQ(line.WaitOuts(), before + 1) << "a forgotten guard was paid";
  }
  std::optional<stx::TestClock> clock;
  stx::sim::ModbusSlave slave{kCom, 1};
  Bytes ans;
};

// Each fault leaves an answer of the read of register 10 still to come when its exchange has returned; the read of
// register 12 after it, of the same shape, is answered a little later than that stray: it gets its own answer only
// when the line waited the stray out before sending it.
TEST_F(GuardTest, WhatAnExchangeStillHasOnItsWayIsWaitedOutByTheNextOfItsShape) {
  enum class Now { Silence, LoneZero, Garbled, Reply };
  struct Answer {
    Now now;
    int lateMs;  // the reply again this late after the request (-1: never)
  };
  struct Case {
    const char* what;
    int16_t tries;
    std::vector<Answer> answers;  // to the requests to register 10 in turn
    int16_t result;
    int read12After;  // the answer to register 12 after its request
  };
  const Case cases[] = {
      // A lone zero ends the exchange at once as no answer; the reply that follows it is still on its way.
      {"a lone zero, its reply after it", 3, {{Now::LoneZero, kT / 4}}, 0, kT / 2},
      // The answers come 1.5 time-outs after their requests, the second three quarters of a time-out later still:
      // the first is taken by the second try; the second comes within the widest gap between the tries and a whole
      // time-out after the answer taken, not within half a time-out more.
      {"answers uneven by three quarters of a time-out",
       2,
       {{Now::Silence, kT * 3 / 2}, {Now::Silence, kT * 9 / 4}},
       9,
       kT / 2},
      // A garbled reply to the second try and the third answered at once: the last gap is short, the widest is the
      // first try's time-out, and the first try's answer comes within it and a time-out after the answer taken.
      {"a garbled reply between silence and the answer",
       3,
       {{Now::Silence, kT * 5 / 2}, {Now::Garbled, -1}, {Now::Reply, -1}},
       9,
       kT / 2},
  };
  Bytes garbled = kReply10;
  garbled.back() ^= 0xFF;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto n = std::make_shared<std::atomic<size_t>>(0);
    slave.SetRawHook([this, &c, n, garbled](const Bytes& q) -> std::optional<Bytes> {
      if (q.size() < 4 || q[3] != 10) return std::nullopt;
      const size_t i = n->fetch_add(1);
      if (i >= c.answers.size()) return Bytes{};
      const Answer a = c.answers[i];
      if (a.now == Now::LoneZero) slave.SendIn(0, Bytes{0});
      if (a.now == Now::Garbled) slave.SendIn(0, garbled);
      if (a.lateMs >= 0) slave.SendIn(a.lateMs, kReply10);
      if (a.now == Now::Reply) return std::nullopt;
      return Bytes{};
    });
    EXPECT_EQ(line.AskModBus(kRead10, ans, c.tries, true, 10), c.result);
    AnswerRead12After(c.read12After);
    EXPECT_EQ(line.AskModBus(kRead12, ans, 3, true, 10), 9);
    EXPECT_EQ(ans, kReply12) << "the next exchange of the shape took an answer not its own";
    EXPECT_EQ(slave.AnswersToCome(), 0u);
    slave.SetRawHook(nullptr);
  }
}

// The guard is the shape's: an exchange of another shape, or of another function, pays nothing and leaves it to the
// next of its shape; a line whose device was switched away pays none.
TEST_F(GuardTest, AGuardIsPaidByItsShapeOnlyAndForgottenWithTheDevice) { ShapesPayTheirOwnGuards(); }

// The same on real time, with the port's own waits.
class GuardRealTime : public GuardTest {
 protected:
  bool OnTestClock() const override { return false; }
};

TEST_F(GuardRealTime, AGuardIsPaidByItsShapeOnlyAndForgottenWithTheDevice) { ShapesPayTheirOwnGuards(); }

// A BitBus answer cut before its closing zero is no answer, and its rest is still on its way: the next BitBus
// exchange, to a meter that answers it a little later, gets its own answer.
TEST_F(GuardTest, TheRestOfACutBitBusAnswerIsWaitedOut) {
  slave.Stop();
  stx::sim::BitBusResponder dev{kCom};
  dev.SetAnswer(80, "12345");
  dev.SetAnswer(84, "777");
  RefreshComPortNames();
  line.DevStop();
  ASSERT_TRUE(line.DevStart(kT, 20));
  auto first = std::make_shared<std::atomic<bool>>(true);
  dev.SetHook([&](const Bytes& frame) -> std::optional<Bytes> {
    if (frame.size() >= 2 && frame[1] == 80 && first->exchange(false)) {
      // The rest comes after the try has given it up and the repeat has been answered.
      dev.SendIn(2 * kT, Bytes{'4', '5', 0});
      return Bytes{0, '1', '2', '3'};
    }
    if (frame.size() >= 2 && frame[1] == 84) {
      dev.SendIn(kT * 7 / 8, Bytes{0, '7', '7', '7', 0});
      return Bytes{};
    }
    return std::nullopt;
  });
  std::string ans80;
  EXPECT_EQ(line.AskBitBus({3, 80, 173}, ans80, 2), 7);
  EXPECT_EQ(ans80, "12345");
  std::string ans84;
  EXPECT_EQ(line.AskBitBus(OrvantGf::MakeFrame(84, -1, stx::Variant()), ans84, 1), 5);
  EXPECT_EQ(ans84, "777") << "the rest of the cut answer was taken";
  dev.SetHook({});
}

// A second device on the wire answers every BitBus request a little after it was sent, with its own value (an
// echoing converter, a wiring fault): a request may take that answer for its own. Wherever that answer lands, glued
// to the meter's answer, ahead of it, or in the next request's read, the read ends in its box.
TEST_F(GuardTest, ABitBusReadWithASecondTalkerTakesOnlyTheMetersAnswers) {
  slave.Stop();
  stx::sim::BitBusResponder dev{kCom};
  const char* const kOwn[] = {"100", "777", "12345"};
  dev.SetAnswer(80, kOwn[0]);
  dev.SetAnswer(84, kOwn[1]);
  dev.SetAnswer(85, kOwn[2]);
  RefreshComPortNames();
  line.DevStop();
  ASSERT_TRUE(line.DevStart(100, 20));
  struct Case {
    const char* what;
    int meterMs, talkerMs;  // after the request; a read ends 20 ms after the last byte
  };
  const Case cases[] = {
      {"glued to the meter's answer", 0, 5},
      {"ahead of the meter's answer", 50, 40},
      {"in the next request's read", 0, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dev.SetReplyDelay(c.meterMs);
    dev.SetHook([&](const Bytes& frame) -> std::optional<Bytes> {
      if (frame.size() >= 2 && frame[1] >= 80) dev.SendIn(c.talkerMs, Bytes{0, '4', '1', 0});
      return std::nullopt;
    });
    line.BeginRead();
    bool ok = true;
    for (uint8_t cmd : {80, 84, 85, 80, 84, 85}) {
      std::string a;
      ok = ok && line.AskBitBus(OrvantGf::MakeFrame(cmd, -1, stx::Variant()), a, 5) > 0;
    }
    EXPECT_FALSE(line.EndRead(ok)) << "a read that met a second talker took what it read";
    dev.SetHook({});
    stx::Sleep(1000);
    line.ForgetLateAnswers();
  }
}

// A read: input 0 (another function, as a W010's identification before its registers), then five reads of two
// registers, each with its own values, and what the line makes of its end.
class ReadStepTest : public linktest::LineTest {
 protected:
  void SetUp() override {
    slave.SetInput(0, 77);
    slave.SetInput(1, 78);
    for (uint16_t i = 0; i < 5; ++i)
      slave.SetHoldings(static_cast<uint16_t>(10 + 2 * i), {i, static_cast<uint16_t>(100 + i)});
    OpenLine(kT / 2, 20);
  }
  // The read as a driver makes it, three tries an exchange; false when an exchange failed or the read did not end
  // in step.
  bool Read(std::vector<Bytes>& replies) {
    line.BeginRead();
    replies.clear();
    Bytes a;
    bool ok = line.AskModBus(WithCrc({1, 4, 0, 0, 0, 2}), a, 3, true, 0) > 0;
    for (uint8_t i = 0; ok && i < 5; ++i) {
      ok = line.AskModBus(WithCrc({1, 3, 0, static_cast<uint8_t>(10 + 2 * i), 0, 2}), a, 3, true, 0) > 0;
      replies.push_back(a);
    }
    return line.EndRead(ok);
  }
  stx::TestClock clock;
  stx::sim::ModbusSlave slave{kCom, 1};
};

TEST_F(ReadStepTest, AReadEndsInStepOrTakesNothing) {
  std::vector<Bytes> healthy;
  ASSERT_TRUE(Read(healthy));
  struct Case {
    const char* what;
    void (*fault)(stx::sim::ModbusSlave&);
    bool ends;
    size_t extra;  // requests beyond the read's six
  };
  const Case cases[] = {
      // A clean read is taken as it came: nothing is asked again.
      {"clean", [](stx::sim::ModbusSlave&) {}, true, 0},
      // A reply lost in the middle: the repeat's answer is taken, and the last request asked again answers alike.
      {"one reply lost", [](stx::sim::ModbusSlave& s) { s.SetDropAnswers(3, 1); }, true, 2},
      // Every reply held until the next request: each read of two registers takes the answer of the one before,
      // of its shape; asked again, the last gives its own.
      {"replies held one request late", [](stx::sim::ModbusSlave& s) { s.SetLateAnswers(true); }, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = slave.RequestCount();
    c.fault(slave);
    std::vector<Bytes> replies;
    const bool ended = Read(replies);
    slave.SetLateAnswers(false);
    slave.SetDropAnswers(0, 0);
    EXPECT_EQ(ended, c.ends);
    if (c.ends) {
      EXPECT_EQ(replies, healthy);
      EXPECT_EQ(slave.RequestCount() - before, 6 + c.extra);
    }
    line.ForgetLateAnswers();
  }
}

}  // namespace
}  // namespace linktest::guard
