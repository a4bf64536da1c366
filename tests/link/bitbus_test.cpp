// BitBus frames and the BitBus exchange against the simulated responder.
#include <optional>
#include <thread>

#include "link/makeframe.h"
#include "link_fixture.h"
#include "platform/serial/serial.h"
#include "platform/timing/test_clock.h"
#include "platform/timing/timing.h"
#include "sim/bitbus_responder.h"
#include "sim/peer.h"

namespace linktest {
namespace {

TEST(MakeFrame, FramesByValueType) {
  struct Case {
    const char* what;
    uint8_t cmd;
    int16_t channel;
    stx::Variant value;
    Bytes frame;
  };
  const Case cases[] = {
      {"identification", 70, 0, stx::Variant(), {4, 70, 0, 190}},
      {"second identification", 79, 0, stx::Variant(), {4, 79, 0, 181}},
      {"no channel, no value", 80, -1, stx::Variant(), {3, 80, 173}},
      {"integer", 87, 1, stx::Variant(int16_t{258}), {6, 87, 1, 2, 1, static_cast<uint8_t>(-(6 ^ 87 ^ 1 ^ 2 ^ 1))}},
      {"negative integer", 87, -1, stx::Variant(int16_t{-2}), {5, 87, 0xFE, 0xFF, static_cast<uint8_t>(-(5 ^ 87 ^ 0xFE ^ 0xFF))}},
      {"empty text", 84, 2, stx::Variant(""), {5, 84, 2, 0, static_cast<uint8_t>(-(5 ^ 84 ^ 2))}},
      {"text in 1251", 84, -1, stx::Variant("Дн"), {6, 84, 0xC4, 0xED, 0, static_cast<uint8_t>(-(6 ^ 84 ^ 0xC4 ^ 0xED))}},
      {"byte", 66, 3, stx::Variant(uint8_t{9}), {5, 66, 3, 9, static_cast<uint8_t>(-(5 ^ 66 ^ 3 ^ 9))}},
      {"long adds nothing", 66, 3, stx::Variant(70000), {4, 66, 3, static_cast<uint8_t>(-(4 ^ 66 ^ 3))}},
      {"double adds nothing", 66, -1, stx::Variant(1.5), {3, 66, static_cast<uint8_t>(-(3 ^ 66))}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OrvantGf::MakeFrame(c.cmd, c.channel, c.value), c.frame) << c.what;
    EXPECT_EQ(OrvantGf::MakeFrameCopy(c.cmd, c.channel, c.value), c.frame) << c.what;
  }
  EXPECT_TRUE(OrvantGf::MakeFrame(84, 1, stx::Variant(std::string(260, 'a'))).empty());
}

// On the test's clock: the line's time-outs and the responder's delays cost no real time.
class AskBitBusTest : public LineTest {
 protected:
  void SetUp() override {
    if (OnTestClock()) clock.emplace();
    OpenLine(stx::sim::kReplyBoundMs, 20);
  }
  virtual bool OnTestClock() const { return true; }
  std::optional<stx::TestClock> clock;
  stx::sim::BitBusResponder dev{kCom};
  std::string ans;
};

// The pacing of the tries on real time, with the port's own waits.
class AskBitBusRealTime : public AskBitBusTest {
 protected:
  bool OnTestClock() const override { return false; }
};

TEST_F(AskBitBusRealTime, SilenceIsAskedThreeTimes150msApart) {
  // Nobody answers: the line's time-out is the model's own, and no answer can come late.
  ASSERT_TRUE(line.CommTM(100, 20));
  // Each cycle's start as the program makes it: its thread stamps the first look at the line after each write (when
  // the simulated device's reader took the bytes tells how a loaded machine let it run, not the program's pacing).
  const std::string path = dev.SlavePath();
  std::vector<Clock::time_point> starts;
  uint64_t seen = 0;
  stx::serial::TapTraffic(path, true);
  stx::serial::SetReadHold(path, [&] {
    const uint64_t written = stx::serial::TrafficOf(path).written;
    if (written != seen) starts.push_back(Clock::now());
    seen = written;
    return false;
  });
  ans = "old";
  const auto t0 = Clock::now();
  EXPECT_EQ(line.AskBitBus({4, 70, 0, 190}, ans, 3), 0);
  EXPECT_GE(MsSince(t0), 3 * 100 + 2 * 150);
  stx::serial::SetReadHold(path, {});
  stx::serial::TapTraffic(path, false);
  EXPECT_EQ(ans, "old");
  ASSERT_TRUE(dev.WaitReceived(24, 5000));
  EXPECT_EQ(dev.RequestCount(), 3u);
  // The cycles start at least a time-out plus 150 ms apart.
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_GE(starts[1] - starts[0], std::chrono::milliseconds(250));
  EXPECT_GE(starts[2] - starts[1], std::chrono::milliseconds(250));
}

TEST_F(AskBitBusTest, AnswersIn866BecomeText) {
  dev.SetAnswer(70, "  ЗД-1 Поток  ");
  EXPECT_EQ(line.AskBitBus({4, 70, 0, 190}, ans, 1), 16);
  EXPECT_EQ(ans, "ЗД-1 Поток");
  EXPECT_EQ(line.ErrMsg(), "");
}

TEST_F(AskBitBusTest, BadAnswers) {
  struct Case {
    Bytes answer;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {{0, 0}, -1, ""},         {{5, 'A', 'B', 0}, -1, ""}, {{0, 32, 0}, 3, " "},
      {{0, 32, 32, 0}, -1, ""}, {{0, 'O', 'K', 0}, 4, "OK"}, {{0, 'A', 0, 'B'}, 4, "A"},
  };
  for (const Case& c : cases) {
    dev.SetRawAnswer(80, c.answer);
    ans = "";
    EXPECT_EQ(line.AskBitBus({3, 80, 173}, ans, 3), c.result) << c.answer.size();
    if (c.result > 0) {
      EXPECT_EQ(ans, c.text);
    } else {
      EXPECT_EQ(line.ErrMsg(), "Ошибка передачи данных.");
    }
  }
  EXPECT_EQ(dev.RequestCount(), std::size(cases));  // a whole answer, even a bad one, is never asked again
}

// An answer has neither a length nor a check: without its closing zero, any first part of an answer ("10" of "100",
// the status alone) could be taken for a whole one. Every such answer is waited on to the time-out, asked again as
// silence is, and ends as an error that gives no text.
TEST_F(AskBitBusTest, AnswersWithoutTheirClosingZeroGiveNothing) {
  // A short time-out of the line's; on the test's clock it does not run while the responder has yet to answer.
  constexpr int kTotalMs = 200;
  ASSERT_TRUE(line.CommTM(kTotalMs, 20));
  std::vector<Bytes> cut;
  const Bytes whole = {0, '1', '0', '0', 0};
  for (size_t n = 1; n < whole.size(); ++n) cut.emplace_back(whole.begin(), whole.begin() + n);
  cut.push_back({5, 'A', 'B'});               // a failure's status, cut
  cut.push_back(Bytes(1, 0));                 // the status alone
  cut.push_back([] {                          // more than the answer buffer holds: its end never comes
    Bytes b(700, 'A');
    b[0] = 0;
    return b;
  }());
  for (const Bytes& answer : cut) {
    SCOPED_TRACE(answer.size());
    dev.SetRawAnswer(80, answer);
    const size_t asked = dev.RequestCount();
    ans = "old";
    const uint64_t t0 = stx::MonotonicMs();
    EXPECT_EQ(line.AskBitBus({3, 80, 173}, ans, 3), -1);
    // Each try reads on for the rest until the line's time-out, unless the answer has already filled the buffer.
    if (answer.size() < 96) {  // the line's answer buffer
      EXPECT_GE(stx::MonotonicMs() - t0, uint64_t{3 * kTotalMs + 2 * 150});
    }
    EXPECT_EQ(ans, "old");
    EXPECT_EQ(line.ErrMsg(), "Ошибка передачи данных.");
    EXPECT_EQ(dev.RequestCount() - asked, 3u);
  }
  // The whole answer after them is read at once.
  dev.SetRawAnswer(80, whole);
  EXPECT_EQ(line.AskBitBus({3, 80, 173}, ans, 3), 5);
  EXPECT_EQ(ans, "100");
}

// A pause inside an answer longer than the read interval (a slow device, a loaded machine) does not cut it: the rest
// is read on to its closing zero within the time-out; a cut answer followed by a whole one at the next try gives the
// whole one.
class AskBitBusPause : public LineTest {
 protected:
  stx::TestClock clock;
};

TEST_F(AskBitBusPause, AnAnswerIsReadOnToItsClosingZero) {
  struct Case {
    const char* what;
    Bytes first, rest;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {"a pause after the status", {0}, {'1', '0', '0', 0}, 5, "100"},
      {"a pause inside the text", {0, '1', '0'}, {'0', 0}, 5, "100"},
      {"a pause before the closing zero", {0, '1', '0', '0'}, {0}, 5, "100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes frame = {3, 80, 173};
    Bytes heard;
    stx::sim::FuncPeer dev(kCom, [&](stx::sim::FuncPeer& self, const Bytes& chunk) {
      heard.insert(heard.end(), chunk.begin(), chunk.end());
      if (heard.size() < frame.size() || !std::equal(frame.begin(), frame.end(), heard.end() - 3)) return;
      heard.clear();
      self.Send(c.first);
      stx::sim::FuncPeer::SleepMs(80);  // four read intervals
      self.Send(c.rest);
    });
    dev.Start();
    OpenLine(stx::sim::kReplyBoundMs, 20);
    if (HasFatalFailure()) return;
    std::string ans;
    EXPECT_EQ(line.AskBitBus(frame, ans, 1), c.result);
    EXPECT_EQ(ans, c.text);
    line.DevStop();
    dev.Stop();
  }
}

// An answer that arrives while the meter is being woken began arriving before the request was sent (a late answer
// to the request before): whole as it is, with its status and closing zero, it is no answer to this request.
TEST_F(AskBitBusTest, AnAnswerArrivingDuringTheWakeUpIsNoAnswer) {
  dev.SetAnswer(80, "12345");
  const Bytes stale = {0, '9', '9', 0};
  size_t queued = 0;
  int pauses = 0;
  // The stale answer is on the line, in the program's input, before the wake-up's second pair and the request.
  int16_t r = 0;
  {
    const RS232QRN::WakePauseScope pause([&](uint32_t) {
      ++pauses;
      dev.Pty().Write(stale);
      for (int waited = 0; line.SerialPort().InputQueue() < stale.size() && waited < stx::sim::kArrivalBoundMs;
           ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      queued = line.SerialPort().InputQueue();
    });
    r = line.AskBitBus({3, 80, 173}, ans, 1);
  }
  ASSERT_EQ(queued, stale.size());
  EXPECT_EQ(r, 7);
  EXPECT_EQ(ans, "12345");
  EXPECT_EQ(dev.RequestCount(), 1u);
  // The scope's end gave the wake-up its plain pause back: the next request puts nothing on the line in it.
  ASSERT_EQ(pauses, 1);
  EXPECT_EQ(line.AskBitBus({3, 80, 173}, ans, 1), 7);
  EXPECT_EQ(ans, "12345");
  EXPECT_EQ(pauses, 1) << "the test's pause outlived its scope";
}

// A request met by silence, or by an answer cut short, and answered on its repeat: the repeat's answer answers the
// same request and is taken, and the next request takes its own answer.
TEST_F(AskBitBusTest, ARepeatsAnswerIsTaken) {
  struct Case {
    const char* what;
    Bytes first;  // the first try's answer; empty for silence
  };
  const Case cases[] = {
      {"silence, then the answer", {}},
      {"an answer cut short, then the whole one", {0, '1', '2'}},
  };
  dev.SetAnswer(80, "12345");
  dev.SetAnswer(84, "777");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool answered = false;
    dev.SetHook([&](const Bytes& frame) -> std::optional<Bytes> {
      if (frame[1] != 80 || answered) return std::nullopt;
      answered = true;
      return c.first;
    });
    ans = "old";
    const size_t asked = dev.RequestCount();
    EXPECT_EQ(line.AskBitBus({3, 80, 173}, ans, 3), 7);
    EXPECT_EQ(ans, "12345");
    EXPECT_EQ(dev.RequestCount() - asked, 2u);
    EXPECT_EQ(line.AskBitBus(OrvantGf::MakeFrame(84, -1, stx::Variant()), ans, 3), 5);
    EXPECT_EQ(ans, "777");
    dev.SetHook({});
  }
}

TEST_F(AskBitBusTest, ClosedLineIsAnError) {
  line.DevStop();
  EXPECT_EQ(line.AskBitBus({3, 80, 173}, ans, 3), -1);
  EXPECT_EQ(line.ErrMsg(), "Попытка связи через закрытый порт (функция AskRS).");
}

}  // namespace
}  // namespace linktest
