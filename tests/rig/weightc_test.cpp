// The scales object against simulated scales of both kinds, each behind its own channel of the simulated counter
// unit, read as the scales window reads them: switch the channel, read, close the channel. The window system's
// clock is driven (the 30-second limit is passed by moving it), the stream's silence limit runs on real time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/splmainm.h"
#include "link/counter/rs232c.h"
#include "link/rs232qrn.h"
#include "platform/serial/serial.h"
#include "platform/ui/services.h"
#include "platform/ui/testing/ui_testing.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"
#include "rig/weightc.h"
#include "runs/run_globals.h"
#include "sim/counter/counter_unit.h"
#include "sim/pty_pair.h"
#include "sim/scales/scales.h"
#include "tests/rig/held_unit_clock.h"

namespace {

using stx::sim::CounterUnitSim;
using stx::sim::PolledScales;
using stx::sim::StreamScales;
using Clock = std::chrono::steady_clock;

// The counter unit and the device line have a port each. The third number is reserved as a port
// that does not exist, for the test of a line that cannot open.
constexpr int kCounterCom = 231;
constexpr int kDevCom = 232;
constexpr int kAbsentCom = 250;
constexpr int kPolledCh = 5;
constexpr int kStreamCh = 6;

// The first text goes with readings that got no usable answer or ran into a limit, and val is then
// left alone. The second goes with a cancelled stream or a value that does not convert, and val is
// then set to 0.
const std::string kNoLink = "Нет связи";
const std::string kLinkFault = "Сбой связи:\r\n";

// Measures real time, which passes independently of the window system's clock that some tests move
// by hand.
long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Both kinds of scales share one device line and are told apart by the channel the counter unit
// connects. A test chooses the settings with Polled or Streamed and then reads through Weigh,
// which also checks that the line is given back.
class ScalesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunGlobals();
    OpenChannel() = -1;
    sim.SetDriven();
    // The simulated ports are members and therefore exist by now, so the refreshed list can
    // include them. The lines are reset and given their port numbers after that.
    RefreshComPortNames();
    ResetDevLine();
    ResetCounterLine();
    CounterLine().NumPort(kCounterCom);
    unit = ResetCounterUnit();
    DevLine().NumPort(kDevCom);
    held.Behind(kPolledCh, &polled);
    held.Behind(kStreamCh, &stream);
    ASSERT_TRUE(sim.AttachDevice(kPolledCh, polled.SlavePath()));
    ASSERT_TRUE(sim.AttachDevice(kStreamCh, stream.SlavePath()));
    // The stream starts stopped, so that a test can send its own lines with SendText without
    // others mixing in. Tests that want a free-running stream switch it on themselves.
    stream.SetRunning(false);
    scales = std::make_shared<WeightC>();
    scales->RS232(DevLinePtr());
  }
  void TearDown() override {
    // The callback goes first, since it may refer to objects being taken down. Then the scales and
    // the unit let go of their lines before those are closed.
    turn_ = nullptr;
    scales.reset();
    ReleaseWeighScale();
    unit->RS232(nullptr);
    DevLine().DevStop();
    ResetCounterLine();
  }

  // Polled scales with their settings, as the scales window copies them from the row.
  void Polled() {
    // Type 1 selects polling. The rate differs from the default 9600, so a reading that ignored
    // the setting would not run at 4800.
    scales->WghtType(1);
    scales->BdRate(4800);
  }
  // Types 0 and 2 both read a stream; 0 runs the line without RTS and 2 with it. With waitBnd set,
  // a value counts only when two in a row are equal.
  void Streamed(bool waitBnd, int kind = 2) {
    scales->WghtType(kind);
    scales->WaitBnd(waitBnd);
    scales->BdRate(4800);
  }

  // One weighing: the channel is switched, fn (when given) runs at every turn of the event loop during the
  // reading until it returns false, and the channel is closed again.
  bool Weigh(int channel, double& val, std::function<bool()> everyTurn = {}) {
    unit->ChOpen(channel, ChannelSwitch::kModeRS232);
    // OpenChannel holds the mode times 256 plus the channel, so for the polled scales it must be
    // kModeRS232 * 256 + 5. Comparing the whole number catches a wrong mode as well as a wrong
    // channel.
    if (OpenChannel() != ChannelSwitch::kModeRS232 * 256 + channel) {
      // A fatal gtest assertion returns without a value and cannot be used in a function returning
      // bool, hence the recorded failure and the explicit return.
      ADD_FAILURE() << "the channel did not open";
      return false;
    }
    if (everyTurn) {
      turn_ = std::move(everyTurn);
      // Value does not return until the reading is over, so the first turn is queued beforehand
      // and runs once the reading lets the event loop work.
      stx::ui::Post([this] { Turn(); });
    }
    const bool ok = scales->Value(val);
    // A turn may still be queued when the reading ends. With the callback empty it does nothing,
    // so the caller's captured locals are not touched after Weigh returns.
    turn_ = nullptr;
    EXPECT_EQ(scales->FlagOn(), 0);
    EXPECT_FALSE(DevLine().IsOpen()) << "the reading closes what it opened";
    unit->ChOpen(channel, 0);
    return ok;
  }
  // A stream reading whose lines go out one a turn, as a stream's lines come between the passes.
  bool WeighLines(const std::vector<std::string>& texts, double& val) {
    // The count is kept outside the callback and advances by one text a turn. With three texts the
    // third turn sends the last one and returns false, which ends the turns while the reading may
    // go on.
    size_t next = 0;
    return Weigh(kStreamCh, val, [&] {
      if (next < texts.size()) stream.SendText(texts[next++]);
      return next < texts.size();
    });
  }

  CounterUnitSim sim{kCounterCom, kDevCom};
  stx::sim::MissingPort absent{kAbsentCom};  // before SetUp looks at the ports
  PolledScales polled;
  StreamScales stream{0, 20};
  // The acknowledgement windows and the device line's time-outs are not what these tests check.
  rigtest::HeldRig held{sim};
  stx::uitest::HeadlessUi ui;
  std::shared_ptr<ImpCntC> unit;
  std::shared_ptr<WeightC> scales;

 private:
  void Turn() {
    // The next turn is posted rather than run in a loop, which gives the reading a chance to work
    // between two turns.
    if (turn_ && turn_()) stx::ui::Post([this] { Turn(); });
  }
  std::function<bool()> turn_;
};

// ---------------------------------------------------------------------------------------------------- properties

TEST_F(ScalesTest, DefaultsAndTheLetsThatRefuse) {
  WeightC w;
  EXPECT_EQ(w.BdRate(), 9600);
  EXPECT_EQ(w.CvtToKg(), 1);
  EXPECT_TRUE(w.WaitBnd());
  EXPECT_EQ(w.WghtType(), 0);
  EXPECT_EQ(w.a0(), 1000);
  EXPECT_EQ(w.a1(), 0);
  EXPECT_EQ(w.a2(), 0);
  EXPECT_EQ(w.FlagOn(), 0);
  EXPECT_EQ(w.ErrMsg(), "");
  EXPECT_EQ(w.RS232(), nullptr);

  // A rate below 120 is refused and the old one stays: 110 and 119 leave 9600, while 120 is taken.
  w.BdRate(110);
  EXPECT_EQ(w.BdRate(), 9600);
  w.BdRate(119);
  EXPECT_EQ(w.BdRate(), 9600);
  w.BdRate(120);
  EXPECT_EQ(w.BdRate(), 120);
  // The factor is a divisor in the weight calculation. 0.0001, 0.0005 and NaN leave the old value
  // of 1, and 0.001 is accepted.
  w.CvtToKg(0.0001);
  EXPECT_EQ(w.CvtToKg(), 1);
  w.CvtToKg(0.0005);
  EXPECT_EQ(w.CvtToKg(), 1);
  w.CvtToKg(std::nan(""));
  EXPECT_EQ(w.CvtToKg(), 1);
  w.CvtToKg(0.001);
  EXPECT_EQ(w.CvtToKg(), 0.001);
  // Idle, the cancel changes nothing.
  w.FlagOn(1);
  EXPECT_EQ(w.FlagOn(), 0);
}

TEST_F(ScalesTest, TheLineIsClosedWhenTakenAndReleasedWithTheObject) {
  // The line is opened first so that the closing can be seen when the scales take it.
  ASSERT_TRUE(DevLine().DevStart());
  WeightC w;
  w.RS232(DevLinePtr());
  EXPECT_EQ(w.RS232(), DevLinePtr());
  EXPECT_FALSE(DevLine().IsOpen());
  // The count includes the reference held by w, so handing over a null line must lower it by
  // exactly one.
  const long held = DevLinePtr().use_count();
  w.RS232(nullptr);
  EXPECT_EQ(DevLinePtr().use_count(), held - 1);
  // The 3 is a marker: without a line, Value fails and must leave the caller's variable as it was.
  double val = 3;
  EXPECT_FALSE(w.Value(val));
  EXPECT_EQ(val, 3);
}

TEST_F(ScalesTest, TheGlobalScalesAreMadeOnceOnTheDeviceLine) {
  ReleaseWeighScale();
  EXPECT_EQ(WeighScalePtr(), nullptr);
  SetupWeighScale();
  const auto first = WeighScalePtr();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->RS232(), DevLinePtr());
  // The changed rate marks the object. A second setup must neither replace it nor put its settings
  // back to the defaults.
  first->BdRate(2400);
  SetupWeighScale();
  EXPECT_EQ(WeighScalePtr(), first);
  EXPECT_EQ(WeighScalePtr()->BdRate(), 2400);
  ReleaseWeighScale();
  EXPECT_EQ(WeighScalePtr(), nullptr);
}

// ---------------------------------------------------------------------------------------------------- polled

TEST_F(ScalesTest, PolledStatusDecidesWhetherToPollAgain) {
  struct Case {
    int notReady;  // answers with status 128 first
    int status;    // then this one
    int polls;
  };
  const Case cases[] = {{0, PolledScales::kReady, 1},
                        {0, PolledScales::kReadyAfterAll, 1},
                        {1, PolledScales::kReady, 2},
                        {3, PolledScales::kReadyAfterAll, 4}};
  Polled();
  polled.SetWeight(12.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.notReady << " not ready, then status " << c.status);
    polled.ClearCommands();
    // The bytes are compared as a whole below, so those of the previous case have to go first.
    polled.ClearReceived();
    polled.SetNotReady(c.notReady);
    polled.SetStatus(c.status);
    double val = 0;
    EXPECT_TRUE(Weigh(kPolledCh, val));
    EXPECT_EQ(scales->ErrMsg(), "Ok");
    EXPECT_DOUBLE_EQ(val, 12.5);
    EXPECT_EQ(polled.WeightPolls(), c.polls);
    // The setup command goes out once per reading and only the weight request repeats. Three
    // answers that are not ready and one that is give COF9; followed by four times MSV?1;.
    std::string wire = "COF9;";
    for (int i = 0; i < c.polls; ++i) wire += "MSV?1;";
    const auto got = polled.ReceivedBytes();
    EXPECT_EQ(std::string(got.begin(), got.end()), wire);
  }
}

TEST_F(ScalesTest, PolledValueIsTheEightDigitsInHundredths) {
  // This fixes the layout the cases rely on: eight characters of value, a comma, two characters, a
  // comma and the status from offset 12. The cut positions in the next test count from the same
  // layout.
  ASSERT_EQ(polled.Frame(136).substr(0, 15), "00000000,01,136");
  struct Case {
    const char* digits;
    double raw;
  };
  // The digits are divided by 100, so 00001250 is 12.5. A minus sign takes one of the eight
  // places, leaving seven for digits.
  const Case cases[] = {{"00001250", 12.5}, {"12345678", 123456.78}, {"-0001250", -12.5}, {"00000001", 0.01}};
  Polled();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    polled.SetValueText(c.digits);
    double val = 0;
    EXPECT_TRUE(Weigh(kPolledCh, val));
    EXPECT_DOUBLE_EQ(val, c.raw);
  }
}

TEST_F(ScalesTest, PolledAnswersThatGiveNoWeight) {
  struct Case {
    const char* what;
    std::function<void()> fault;
    std::string err;
    double val;  // "Нет связи" leaves val alone (7), a link failure sets 0
  };
  // With the status starting at offset 12, a cut at 12 ends right after the second comma, and a
  // cut at 14 leaves two of the three status digits. A broken status counts as no link, whereas a
  // broken value behind a good status is a link failure.
  const Case cases[] = {
      {"silence", [&] { polled.SetSilent(1); }, kNoLink, 7},
      {"cut before the status", [&] { polled.SetCut(12, 1); }, kNoLink, 7},
      {"cut inside the status", [&] { polled.SetCut(14, 1); }, kNoLink, 7},
      {"a status that is no number", [&] { polled.SetStatusText("1x"); }, kNoLink, 7},
      {"a value that is no number", [&] { polled.SetValueText("00AB1250"); }, kLinkFault, 0},
  };
  Polled();
  polled.SetWeight(12.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    polled.ClearFaults();
    c.fault();
    double val = 7;
    EXPECT_FALSE(Weigh(kPolledCh, val));
    EXPECT_EQ(scales->ErrMsg(), c.err);
    EXPECT_EQ(val, c.val);
  }
  // The scales themselves are fine again.
  polled.ClearFaults();
  // The same scales object reads again after the failures, which shows that none of them left it
  // or the line in a state that blocks the next weighing.
  double val = 0;
  EXPECT_TRUE(Weigh(kPolledCh, val));
  EXPECT_DOUBLE_EQ(val, 12.5);
}

TEST_F(ScalesTest, TheKilogramCorrectionHasTwoForms) {
  // With a raw value of 12.5 and CvtToKg 1, x is 0.0125. The polynomial a0 + a1·x + a2·x² gives
  // 2000 · 0.00015625 = 0.3125 for its square term. When a0 lies within 10 of 1000, 990 included,
  // that sum is multiplied by x instead, so the default a0 of 1000 returns the raw value.
  struct Case {
    double cvt, a0, a1, a2;
    double kg;
  };
  // raw 12.5; x = raw / CvtToKg / 1000
  const Case cases[] = {
      {1, 1000, 0, 0, 12.5},                 // the defaults: the raw value
      {2, 1000, 0, 0, 6.25},                 // raw units per kilogram
      {1, 0, 1000, 0, 12.5},                 // the plain polynomial
      {1, 0, 1000, 2000, 12.5 + 0.3125},     // ... with its square term
      {1, 5, 1000, 0, 17.5},                 // a0 more than 10 away from 1000: still the polynomial
      {1, 1005, 0, 0, 0.0125 * 1005},        // the multiplying form
      {1, 990, 400, 0, 0.0125 * (990 + 5)},  // ... at the edge of its band
      {1, 1000, 0, 80000, 0.0125 * (1000 + 12.5)},
  };
  Polled();
  polled.SetWeight(12.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cvt << " " << c.a0 << " " << c.a1 << " " << c.a2);
    // All four settings are given in each case, because the scales object keeps them from one
    // reading to the next.
    scales->CvtToKg(c.cvt);
    scales->a0(c.a0);
    scales->a1(c.a1);
    scales->a2(c.a2);
    double val = 0;
    EXPECT_TRUE(Weigh(kPolledCh, val));
    EXPECT_NEAR(val, c.kg, 1e-12);
  }
}

// ---------------------------------------------------------------------------------------------------- stream

TEST_F(ScalesTest, StreamLinesAndWhatTheyGive) {
  struct Case {
    const char* what;
    bool waitBnd;
    std::vector<std::string> texts;  // sent one a turn
    double kg;
  };
  // In the first case 10.1 and 10.2 differ, and the second 10.2 settles the reading before 10.3 is
  // reached. A line ending in kg carries no NET or G after the unit, so even two equal ones do not
  // count. The split line shows that an unfinished piece is kept until the rest arrives.
  const Case cases[] = {
      {"two equal values in a row",
       true,
       {"ST 10.1 kg NET\r\n", "ST 10.2 kg NET\r\n", "ST 10.2 kg NET\r\n", "ST 10.3 kg NET\r\n", "ST 10.3 kg NET\r\n"},
       10.2},
      {"lines whose unit word is kg are ignored",
       true,
       {"ST 11.0 kg\r\n", "ST 11.0 kg\r\n", "ST 10.5 kg G\r\n", "ST 10.5 kg G\r\n"},
       10.5},
      {"a line without a first word is dropped",
       true,
       {"12.5 G\r\n", "12.5 G\r\n", "ST 7.25 G\r\n", "ST 7.25 G\r\n"},
       7.25},
      {"two lines in one chunk", true, {"ST 3.5 G\r\nST 3.5 G\r\n"}, 3.5},
      {"a line in two pieces", true, {"ST    5.", "00 kg NET\r\nST     5.00 kg NET\r\n"}, 5},
      {"blanks, lower case, no line feed", true, {"GS    8.00   kg   net\r", "GS 8 net\r"}, 8},
      {"without the wait the first value", false, {"ST 11.0 kg\r\n", "ST 4.75 kg NET\r\n", "ST 9.0 kg NET\r\n"}, 4.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Streamed(c.waitBnd);
    double val = 0;
    EXPECT_TRUE(WeighLines(c.texts, val));
    EXPECT_EQ(scales->ErrMsg(), "Ok");
    EXPECT_DOUBLE_EQ(val, c.kg);
  }
}

TEST_F(ScalesTest, FreeRunningStreamOfBothKinds) {
  stream.SetWeight(12.5);
  stream.SetRunning(true);
  // The kind changes the words in the lines and the type changes how the line is driven; the
  // weight has to come out the same in the four combinations.
  for (auto kind : {StreamScales::Kind::Net, StreamScales::Kind::Gross}) {
    stream.SetKind(kind);
    for (int type : {0, 2}) {
      SCOPED_TRACE(testing::Message() << "kind " << type);
      Streamed(true, type);
      double val = 0;
      EXPECT_TRUE(Weigh(kStreamCh, val));
      EXPECT_DOUBLE_EQ(val, 12.5);
    }
  }
  EXPECT_EQ(StreamScales::Line(12.5, StreamScales::Kind::Net), "ST    12.50 kg NET");
}

TEST_F(ScalesTest, SilentStreamGivesNoLinkAfterTheSilenceLimit) {
  stream.SetRunning(true);
  // The stream counts as running but sends nothing, so the reading can only end through the
  // silence limit.
  stream.SetSilent(true);
  Streamed(true);
  double val = 7;
  const auto t0 = Clock::now();
  EXPECT_FALSE(Weigh(kStreamCh, val));
  const auto ms = MsSince(t0);
  EXPECT_EQ(scales->ErrMsg(), kNoLink);
  EXPECT_EQ(val, 7);
  EXPECT_GE(ms, WeightC::kSilenceMs);
  // The upper bound of 15 seconds lies well under the 30-second reading limit, so it was the
  // silence that ended the reading.
  EXPECT_LT(ms, 15000);
}

TEST_F(ScalesTest, BytesWithoutAValueKeepTheSilenceLimitAway) {
  // Lines in kg only, for longer than the silence limit, then a value: the reading waits for it.
  Streamed(true);
  const auto t0 = Clock::now();
  double val = 0;
  EXPECT_TRUE(Weigh(kStreamCh, val, [&] {
    // Lines without a usable value are sent until 500 ms past the silence limit. If only accepted
    // values restarted that limit, the reading would fail before the real weight is sent.
    if (MsSince(t0) < WeightC::kSilenceMs + 500) {
      stream.SendText("ST 1.0 kg\r\n");
      return true;
    }
    // Two equal lines are needed because the wait for a settled value is on.
    stream.SendText("ST 2.0 kg G\r\nST 2.0 kg G\r\n");
    return false;
  }));
  EXPECT_DOUBLE_EQ(val, 2);
}

// ---------------------------------------------------------------------------------------------------- the line

TEST_F(ScalesTest, TheLineIsBorrowedAndPutBackEachTime) {
  struct Case {
    const char* what;
    int type;
    std::function<void()> setup;
    bool ok;
  };
  const Case cases[] = {
      {"polled, weighed", 1, [&] { polled.ClearFaults(); }, true},
      {"polled, silent", 1, [&] { polled.SetSilent(1); }, false},
      {"stream without RTS", 0, [&] { stream.SetRunning(true); }, true},
      {"stream with RTS", 2, [&] { stream.SetRunning(true); }, true},
      {"stream, silent", 2, [&] { stream.SetRunning(false); }, false},
  };
  polled.SetWeight(1.25);
  stream.SetWeight(1.25);
  for (const Case& c : cases) {
    // Both starting settings are tried, so a reading that put back a fixed RTS value instead of
    // the previous one would fail in one of the two passes.
    for (bool rts : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (rts ? ", line with RTS" : ", line without RTS"));
      c.setup();
      // Rate and parity start at values the scales do not set, 19200 and Odd, so both the
      // borrowing and the return are visible.
      DevLine().BaudRate(19200);
      DevLine().Parity("Odd");
      DevLine().UseRTS(rts);
      scales->WghtType(c.type);
      scales->BdRate(4800);
      scales->WaitBnd(true);
      int32_t baud = 0;
      // The variable starts opposite to the line's setting, to be overwritten by what the callback
      // finds while the reading runs.
      bool useRts = !rts;
      std::string parity;
      stx::serial::Dcb dcb;
      bool seen = false;
      double val = 0;
      EXPECT_EQ(Weigh(c.type == 1 ? kPolledCh : kStreamCh, val,
                      [&] {
                        baud = DevLine().BaudRate();
                        useRts = DevLine().UseRTS();
                        parity = DevLine().Parity();
                        // The port's own settings are read as well as the line object's, to see
                        // that the borrowed values reached the port. One sample is enough, so the
                        // callback ends after its first turn.
                        seen = DevLine().SerialPort().GetState(dcb);
                        return false;
                      }),
                c.ok);
      ASSERT_TRUE(seen);
      EXPECT_EQ(baud, 4800);
      EXPECT_EQ(dcb.BaudRate, 4800u);
      // RTS depends on the type alone: off for 0, on for 1 and 2, whatever the line had before.
      // Parity is changed to Even for the polled type, while a stream keeps the line's own Odd.
      EXPECT_EQ(useRts, c.type != 0);
      EXPECT_EQ(dcb.RtsControl() == stx::serial::RTS_CONTROL_TOGGLE, c.type != 0);
      EXPECT_EQ(parity, c.type == 1 ? "Even" : "Odd");
      EXPECT_EQ(dcb.Parity, c.type == 1 ? stx::serial::EVENPARITY : stx::serial::ODDPARITY);
      EXPECT_EQ(DevLine().BaudRate(), 19200);
      EXPECT_EQ(DevLine().Parity(), "Odd");
      EXPECT_EQ(DevLine().UseRTS(), rts);
    }
  }
}

TEST_F(ScalesTest, AnOpenLineIsBusyAndALineThatWillNotOpenSaysWhy) {
  Polled();
  DevLine().BaudRate(19200);
  // The channel is opened directly rather than through Weigh, which expects the line to be closed
  // after the reading; here the test itself holds it open.
  unit->ChOpen(kPolledCh, ChannelSwitch::kModeRS232);
  ASSERT_TRUE(DevLine().DevStart());
  polled.ClearReceived();
  double val = 7;
  EXPECT_FALSE(scales->Value(val));
  EXPECT_EQ(scales->ErrMsg(), "Устройство занято");
  EXPECT_EQ(val, 7);
  EXPECT_TRUE(DevLine().IsOpen()) << "the holder's line stays open";
  EXPECT_EQ(DevLine().BaudRate(), 19200);
  // Still None, so the refusal came before the Even parity of the polled scales was put on the
  // holder's line.
  EXPECT_EQ(DevLine().Parity(), "None");
  EXPECT_FALSE(polled.WaitReceived(1, 100)) << "nothing is sent";
  DevLine().DevStop();
  unit->ChOpen(kPolledCh, 0);

  // The line now fails while opening, after the busy check. The scales pass on the line's own
  // reason, and the settings must be back at 19200 and None even though no reading took place.
  DevLine().NumPort(kAbsentCom);
  EXPECT_FALSE(scales->Value(val));
  EXPECT_FALSE(scales->ErrMsg().empty());
  EXPECT_EQ(scales->ErrMsg(), DevLine().ErrMsg());
  EXPECT_EQ(DevLine().BaudRate(), 19200);
  EXPECT_EQ(DevLine().Parity(), "None");
  EXPECT_EQ(val, 7);
}

// ---------------------------------------------------------------------------------------------------- limits, cancel

TEST_F(ScalesTest, CancelThroughFlagOnEndsAStreamedReadingButNotAPolledOne) {
  // The stream without the wait: only a value or the cancel ends it.
  Streamed(false);
  int turns = 0;
  double val = 7;
  EXPECT_FALSE(Weigh(kStreamCh, val, [&] {
    // The cancel comes on the fifth turn, and the text on the sixtieth is a way out in case it is
    // missed. Ending with fewer than 60 turns proves that the cancel did it.
    if (++turns == 5) scales->FlagOn(123);
    if (turns == 60) stream.SendText("ST 1.0 kg NET\r\n");  // would end a reading the cancel missed
    return turns < 60;
  }));
  // A cancel is reported as a link failure and sets val to 0, unlike silence or the reading limit,
  // which give the other text and keep the 7.
  EXPECT_EQ(scales->ErrMsg(), kLinkFault);
  EXPECT_EQ(val, 0);
  EXPECT_LT(turns, 60);

  // Polled scales that are not ready yet: each answer overwrites FlagOn, so the cancel has no lasting effect there;
  // the polls go on and the reading ends with the weight once the scales are ready.
  Polled();
  polled.SetWeight(12.5);
  // With -1 the scales stay not ready until SetNotReady(0), so the reading is still polling when
  // the cancel arrives.
  polled.SetNotReady(-1);
  val = 7;
  bool cancelled = false;
  EXPECT_TRUE(Weigh(kPolledCh, val, [&] {
    if (!cancelled && polled.WeightPolls() >= 3) {
      scales->FlagOn(1);
      cancelled = true;
    }
    // The cancel is set once, from the third poll on. Reaching twelve shows that polling continued
    // well past it, and only then are the scales allowed to become ready.
    if (polled.WeightPolls() >= 12) {
      polled.SetNotReady(0);
      return false;
    }
    return true;
  }));
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(scales->ErrMsg(), "Ok");
  EXPECT_DOUBLE_EQ(val, 12.5);
  EXPECT_GE(polled.WeightPolls(), 12);
}

TEST_F(ScalesTest, ReadingsThatNeverSettleEndAfterThirtySeconds) {
  struct Case {
    const char* what;
    int type;
    std::function<void()> setup;
    std::function<void()> giveUp;  // would end a reading the limit missed, with a weight
  };
  const Case cases[] = {
      {"polled scales that never get ready", 1, [&] { polled.SetNotReady(-1); }, [&] { polled.SetNotReady(0); }},
      {"a stream that never settles", 2,
       [&] {
         stream.SetUnstable(0.5);
         stream.SetRunning(true);
       },
       [&] { stream.SetUnstable(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.setup();
    scales->WghtType(c.type);
    scales->WaitBnd(true);
    // The start is taken from the window system's clock, the one the callback moves, because the
    // 30-second limit is measured on it.
    const int64_t start = stx::ui::NowMs();
    int turns = 0;
    double val = 7;
    EXPECT_FALSE(Weigh(c.type == 1 ? kPolledCh : kStreamCh, val, [&] {
      // A second of the window system's clock a turn; the scales answer in real time all the while.
      ui->Advance(1000);
      // At one second a turn the limit is due after about 30 turns. The 200 leaves ample room and
      // keeps a reading that missed the limit from running on for good.
      if (++turns < 200) return true;
      c.giveUp();
      return false;
    }));
    EXPECT_EQ(scales->ErrMsg(), kNoLink);
    EXPECT_EQ(val, 7);
    EXPECT_GE(stx::ui::NowMs() - start, WeightC::kReadingLimitMs);
    EXPECT_LT(turns, 200);
    // Both simulators are put back after each case, so neither the not-ready setting nor the
    // running stream carries over.
    polled.ClearFaults();
    stream.SetRunning(false);
  }
}

}  // namespace
