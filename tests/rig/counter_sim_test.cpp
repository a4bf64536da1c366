// The counter unit against the simulated unit: the commands on the wire, whole measuring cycles on a driven and on
// a shortened clock, the stop between markers, alarms, and the simulator's own replies.
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "counter_fixture.h"
#include "platform/serial/serial.h"
#include "sim/counter/counter_unit.h"
#include "sim/peer.h"
#include "tests/rig/held_unit_clock.h"

namespace countertest {
namespace {

using stx::sim::CounterUnitSim;
namespace ui = stx::ui;

class SimTest : public CounterTest {
 protected:
  // Runs the loop until the simulated cycle has ended and the program has heard of it.
  bool AwaitStopped(int ms) {
    return PumpUntil([&] { return rec.Count("ICStopped True") + rec.Count("ICStopped False") > 0; }, ms);
  }
  // What a start with the preliminary bytes put on the wire, once its start byte has arrived: the preliminary
  // command, the measuring time and the start byte. An acknowledgement that misses its 25 ms (a loaded machine)
  // has the time sent again, up to three tries in all, each the same frame; that is checked here and the frame
  // returned once.
  std::vector<Bytes> StartCommands(uint8_t start) {
    EXPECT_TRUE(sim.WaitCommand(start, 2000));
    std::vector<Bytes> cmds = sim.Commands();
    if (cmds.size() < 3 || cmds.size() > 5) {
      ADD_FAILURE() << cmds.size() << " commands";
      return cmds;
    }
    for (size_t i = 2; i + 1 < cmds.size(); ++i) EXPECT_EQ(cmds[i], cmds[1]) << "a repeated time frame differs";
    cmds.erase(cmds.begin() + 2, cmds.end() - 1);
    return cmds;
  }
  CounterUnitSim sim{kCounterCom};
  // A starved simulated unit does not miss the windows: the tries counted here are the ones its silence called for.
  rigtest::HeldRig held{sim};
};

TEST_F(SimTest, MeasuringTimeGoesOutAsTicks) {
  struct Case {
    double timeLng;
    Bytes frame;
  };
  const Case cases[] = {
      {200, {0x40, 0xA5, 0x0D, 0x03}},
      {200.5, {0x40, 0x3B, 0x0E, 0x03}},
      {0, {0x40, 0xEE, 0xE3, 0xF6}},  // stored as 16200 s: 16179856 + 350 ticks, still within 24 bits
  };
  sim.SetDriven();
  for (const Case& c : cases) {
    sim.ClearReceived();
    unit->TimeLng(c.timeLng);
    unit->PrmUp(true);
    ASSERT_TRUE(unit->ICStart()) << c.timeLng;
    EXPECT_EQ(StartCommands(0x10), (std::vector<Bytes>{{0x30, 0x02}, c.frame, {0x10}})) << c.timeLng;
    ASSERT_TRUE(PumpUntil([&] { return unit->Status() == ImpCntC::StsWork; }, 2000));
    EXPECT_TRUE(unit->ICClose());
  }
  EXPECT_EQ(sim.StartCount(), 3);
}

TEST_F(SimTest, StartAndPreliminaryBytesFollowTheRun) {
  struct Case {
    int16_t startMode;
    int16_t currentRows;
    Bytes prm;
    uint8_t start;
  };
  const Case cases[] = {
      {0, 0, {0x30, 0x02}, 0x10}, {1, 0, {0x30, 0x02}, 0x03}, {2, 0, {0x30, 0x02}, 0x03},
      {3, 0, {0x30, 0x02}, 0x07}, {0, 2, {0x79}, 0x10},
  };
  sim.SetDriven();
  for (const Case& c : cases) {
    sim.ClearReceived();
    RunStartMode() = c.startMode;
    CurInputRowCount() = c.currentRows;
    unit->PrmUp(true);
    ASSERT_TRUE(unit->ICStart());
    const auto cmds = StartCommands(c.start);
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0], c.prm);
    EXPECT_EQ(cmds[2], Bytes{c.start});
    ASSERT_TRUE(PumpUntil([&] { return unit->Status() == ImpCntC::StsWork; }, 2000));
    EXPECT_TRUE(unit->ICClose());  // the close stops the cycle: its stop byte, its end
  }
  // After a good start only the start byte goes out (a stop keeps that, a close does not).
  RunStartMode() = 0;
  CurInputRowCount() = 0;
  ASSERT_TRUE(unit->ICStart());
  ASSERT_TRUE(PumpUntil([&] { return unit->Status() == ImpCntC::StsWork; }, 2000));
  ASSERT_TRUE(unit->ICStop());
  sim.ClearReceived();
  ASSERT_TRUE(unit->ICStart());
  ASSERT_TRUE(sim.WaitReceived(1, 2000));
  EXPECT_EQ(sim.Commands(), std::vector<Bytes>{{0x10}});
}

TEST_F(SimTest, ARestartWhileCountingStopsTheCycleWithoutTellingTheHolders) {
  sim.SetDriven();
  // The first start goes out without the measuring time, which the unit holds already: the time's 25 ms
  // acknowledgement is not the point here.
  sim.SetMeasuringTicks(200000);
  unit->PrmUp(false);
  ASSERT_TRUE(unit->ICStart());
  ASSERT_TRUE(PumpUntil([&] { return unit->Status() == ImpCntC::StsWork; }, 2000));
  rec.events.clear();
  sim.ClearReceived();
  ASSERT_TRUE(unit->ICStart());
  ASSERT_TRUE(sim.WaitReceived(2, 2000));
  EXPECT_EQ(sim.Commands(), (std::vector<Bytes>{{0x20}, {0x10}}));
  EXPECT_TRUE(unit->GenEvents());
  EXPECT_EQ(rec.Count("ICStopped True") + rec.Count("ICStopped False"), 0);
  EXPECT_EQ(sim.StartCount(), 2);
}

TEST_F(SimTest, UnansweredMeasuringTimeIsSentThreeTimes) {
  sim.SetSilentAcks(-1);
  ui->ExpectMsgBox(ui::Exactly("Счетчик не отвечает"), ui::vbOK).WithTitle(ui::Exactly("Старт счетчика"));
  EXPECT_FALSE(unit->ICStart());
  ASSERT_TRUE(sim.WaitReceived(14, 2000));
  const auto cmds = sim.Commands();
  ASSERT_EQ(cmds.size(), 4u);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(cmds[i][0], 0x40);
  EXPECT_EQ(sim.StartCount(), 0);
  EXPECT_EQ(unit->Status(), ImpCntC::StsWait);
  // The failed start leaves PrmUp set: the next start sends the preliminary bytes and the time again.
  sim.SetSilentAcks(0);
  sim.ClearReceived();
  ASSERT_TRUE(unit->ICStart());
  EXPECT_EQ(StartCommands(0x10).size(), 3u);
}

// Counts of a channel fed at rate pulses per second over the ticks of a 60 s cycle (60275 ticks).
struct Feed {
  int channel;
  double rate;
  int32_t count;
};
constexpr Feed kFeeds[] = {{1, 100, 6035}, {5, 37.5, 2263}, {12, 1234.5, 74502}, {56, 20000, 1207000}};

TEST_F(SimTest, AMinuteOnADrivenClockGivesExactCountsAndWorkTime) {
  sim.SetDriven();
  for (const Feed& f : kFeeds) sim.SetPulseRate(f.channel, f.rate);
  RunActiveFlag() = true;
  unit->TimeLng(60);
  unit->ClearCnt();
  ASSERT_TRUE(unit->ICStart());
  ASSERT_TRUE(PumpUntil([&] { return unit->Status() == ImpCntC::StsWork; }, 2000));
  EXPECT_EQ(sim.MeasuringTicks(), 60275);
  // One marker per 1000 ticks, each taken by the program before the next.
  int markers = 0;
  while (sim.Running()) {
    const int before = rec.Count("ICGetImp");
    sim.AdvanceTicks(1000);
    if (!sim.Running()) break;
    ++markers;
    ASSERT_TRUE(PumpUntil([&] { return rec.Count("ICGetImp") > before; }, 2000)) << markers;
  }
  ASSERT_TRUE(AwaitStopped(2000));
  EXPECT_EQ(markers, 60);
  EXPECT_EQ(rec.Count("ICGetImp"), 61) << "the start byte and 60 markers";
  EXPECT_EQ(rec.events.back(), "ICStopped True");
  EXPECT_NEAR(unit->GetWorkTime(), 60.350042375, 1e-9);
  for (const Feed& f : kFeeds) EXPECT_EQ(unit->GetCntOne(f.channel), f.count) << f.channel;
  EXPECT_EQ(unit->GetCntOne(2), 0);
  EXPECT_EQ(unit->Status(), ImpCntC::StsWait);
  EXPECT_EQ(colors, (std::vector<int32_t>{SplMainM::kMainColorCounting, SplMainM::kMainColorIdle}));
  EXPECT_FALSE(RunActiveFlag());
}

TEST_F(SimTest, AMinuteOnShortenedTicksGivesTheSameCounts) {
  sim.SetSpeed(60);
  for (const Feed& f : kFeeds) sim.SetPulseRate(f.channel, f.rate);
  unit->TimeLng(60);
  ASSERT_TRUE(unit->ICStart());
  ASSERT_TRUE(AwaitStopped(60000));
  EXPECT_EQ(rec.events.back(), "ICStopped True");
  EXPECT_GE(rec.Count("ICGetImp"), 1);
  EXPECT_NEAR(unit->GetWorkTime(), 60.350042375, 1e-9);
  for (const Feed& f : kFeeds) EXPECT_EQ(unit->GetCntOne(f.channel), f.count) << f.channel;
}

TEST_F(SimTest, CurrentInputRowsCountInBank2WithoutMarkerEvents) {
  sim.SetDriven();
  sim.SetPulseRate(4, 100);
  CurInputRowCount() = 1;
  unit->TimeLng(3);
  ASSERT_TRUE(unit->ICStart());
  ASSERT_TRUE(PumpUntil([&] { return unit->Status() == ImpCntC::StsWork; }, 2000));
  for (int i = 0; i < 4 && sim.Running(); ++i) {
    sim.AdvanceTicks(1000);
    Pump(20);
  }
  ASSERT_TRUE(AwaitStopped(2000));
  // 3 s + 350 ticks: 3346 ticks of 100 pulses per second.
  EXPECT_EQ(unit->GetCntOne(4 + 128), 335);
  EXPECT_EQ(unit->GetCntOne(4), 0);
  EXPECT_EQ(rec.Count("ICGetImp"), 0);
}

TEST_F(SimTest, TankRunStopsBetweenMarkers) {
  sim.SetSpeed(1);
  sim.SetPulseRate(3, 250);
  RunStartMode() = 1;
  ASSERT_TRUE(unit->ICStart());
  ASSERT_TRUE(PumpUntil([&] { return unit->Status() == ImpCntC::StsWork; }, 2000));
  const auto marker = Clock::now();
  EXPECT_TRUE(unit->ICStop());
  EXPECT_GE(MsSince(marker), 200);
  EXPECT_EQ(sim.Commands().back(), Bytes{0x04});
  EXPECT_FALSE(sim.Running());
  // ICStop itself tells the holders, once.
  EXPECT_EQ(rec.Count("ICStopped True"), 1);
  EXPECT_EQ(rec.events.back(), "ICStopped True");
  const int64_t ticks = sim.ElapsedTicks();
  EXPECT_GE(ticks, 250);
  EXPECT_NEAR(unit->GetWorkTime(), double(ticks) * kTick, 1e-9);
  EXPECT_EQ(unit->GetCntOne(3), static_cast<int32_t>(std::floor(250 * double(ticks) * kTick + 1e-9)));
  EXPECT_EQ(uint64_t(unit->GetCntOne(3)), sim.Reported(3));
  EXPECT_EQ(unit->Status(), ImpCntC::StsWait);
}

TEST_F(SimTest, AlarmsOnRequestEndTheCycle) {
  struct Case {
    CounterUnitSim::Alarm alarm;
    const char* text;
  };
  sim.SetDriven();
  for (const Case& c : {Case{CounterUnitSim::kTankOverflow, "Переполнение мерного бака"},
                        Case{CounterUnitSim::kDiverter, "Неправильное положение перекидного устройства"}}) {
    rec.events.clear();
    ASSERT_TRUE(unit->ICStart());
    ASSERT_TRUE(PumpUntil([&] { return unit->Status() == ImpCntC::StsWork; }, 2000));
    sim.SendAlarm(c.alarm);
    ASSERT_TRUE(AwaitStopped(2000));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"ICGetImp", std::string("ICError 1 ") + c.text,
                                                    "ICStopped False"}));
    EXPECT_EQ(unit->LastError(), c.text);
    EXPECT_FALSE(CounterLine().IsOpen());
    EXPECT_FALSE(sim.Running());
  }
}

// A unit switched off or unplugged: the far end of the counter line closes under the program. Each case gets a
// fresh simulated unit on the driven clock.
class HungUpUnit : public CounterTest {
 protected:
  static constexpr const char* kLost = "Счетчик импульсов\r\nmACP: Unexpected error retrieving DCB.";
  CounterUnitSim& NewUnit() {
    sim.reset();
    sim = std::make_unique<CounterUnitSim>(kCounterCom);
    sim->SetDriven();
    sim->SetMeasuringTicks(200000);
    RefreshComPortNames();
    return *sim;
  }
  // A cycle running, as its holders see it. The start goes out without the measuring time, which the unit holds
  // already: the time's 25 ms acknowledgement is not the point here.
  void StartCycle() {
    NewUnit();
    unit->PrmUp(false);
    ASSERT_TRUE(unit->ICStart());
    ASSERT_TRUE(PumpUntil([&] { return unit->Status() == ImpCntC::StsWork; }, 2000));
    rec.events.clear();
    colors.clear();
  }
  std::unique_ptr<CounterUnitSim> sim;
};

TEST_F(HungUpUnit, MidCycleItsHoldersHearALineErrorAndAFailedEnd) {
  RunActiveFlag() = true;
  StartCycle();
  sim->HangUp();
  ASSERT_TRUE(PumpUntil([&] { return rec.events.size() >= 2; }, 2000));
  Pump(100);  // and nothing more: the line is closed, its watch has ended
  EXPECT_EQ(rec.events, (std::vector<std::string>{std::string("ICError 1 ") + kLost, "ICStopped False"}));
  EXPECT_EQ(unit->LastError(), kLost);
  EXPECT_EQ(unit->Status(), ImpCntC::StsOff);
  EXPECT_FALSE(CounterLine().IsOpen());
  // As at an alarm, the run's tint ends with the cycle.
  EXPECT_EQ(colors, std::vector<int32_t>{SplMainM::kMainColorIdle});
  EXPECT_FALSE(RunActiveFlag());
}

TEST_F(HungUpUnit, AStopAfterTheHangUpFailsAndTellsItsHoldersOnce) {
  // Called at once, and after the next marker was due: a unit that is gone is no merely silent unit, whose stop
  // closes the line without a word and answers True.
  for (int afterMs : {0, 1300}) {
    StartCycle();
    sim->HangUp();
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    EXPECT_FALSE(unit->ICStop()) << afterMs;
    EXPECT_EQ(rec.events, (std::vector<std::string>{std::string("ICError 1 ") + kLost, "ICStopped False"})) << afterMs;
    EXPECT_EQ(unit->Status(), ImpCntC::StsOff) << afterMs;
    EXPECT_FALSE(CounterLine().IsOpen()) << afterMs;
  }
}

TEST_F(HungUpUnit, AStartOrASwitchOnTheLineOfAUnitThatIsGoneFails) {
  struct Case {
    const char* what;
    std::function<bool()> act;
    const char* box;
    const char* title;
  };
  const Case cases[] = {
      {"start with the preliminary bytes",
       [&] {
         unit->PrmUp(true);
         return unit->ICStart();
       },
       "Счетчик не отвечает", "Старт счетчика"},
      {"start byte alone",
       [&] {
         unit->PrmUp(false);
         return unit->ICStart();
       },
       "Счетчик не отвечает", "Старт счетчика"},
      {"channel switch",
       [&] {
         unit->ChOpen(7, 15);
         return OpenChannel() > 0;
       },
       "Проблема связи с ЗЛМ:\r\nЗЛМ не отвечает.", "ChOpen"},
  };
  for (const Case& c : cases) {
    NewUnit();
    ASSERT_TRUE(unit->ICOpen()) << c.what;
    rec.events.clear();
    sim->HangUp();
    ui->ExpectMsgBox(ui::Exactly(c.box), ui::vbOK).WithTitle(ui::Exactly(c.title));
    EXPECT_FALSE(c.act()) << c.what;
    // No cycle ran: an error, and no cycle end.
    EXPECT_EQ(rec.events, std::vector<std::string>{std::string("ICError 1 ") + kLost}) << c.what;
    EXPECT_EQ(unit->Status(), ImpCntC::StsOff) << c.what;
    EXPECT_FALSE(CounterLine().IsOpen()) << c.what;
  }
  EXPECT_EQ(OpenChannel(), -1);
}

// The port's name of a unit lost mid-cycle may lead elsewhere by the next start (a terminal handed to another
// program): that start asks for the measuring time again, and a port where nothing acknowledges it starts nothing.
TEST_F(HungUpUnit, TheStartAfterALostCycleAsksForTheTimeAgain) {
  StartCycle();
  sim->HangUp();
  ASSERT_TRUE(PumpUntil([&] { return rec.events.size() >= 2; }, 2000));
  sim.reset();
  stx::sim::FuncPeer stranger(kCounterCom, [](stx::sim::FuncPeer&, const Bytes&) {});
  stranger.Start();
  RefreshComPortNames();
  ui->ExpectMsgBox(ui::Exactly("Счетчик не отвечает"), ui::vbOK).WithTitle(ui::Exactly("Старт счетчика"));
  EXPECT_FALSE(unit->ICStart());
  ASSERT_TRUE(stranger.WaitReceived(1, 2000));
  EXPECT_EQ(stranger.ReceivedBytes().front(), 0x30) << "the preliminary command and the time go first";
}

// A unit that drowns the line in bytes when asked for the time: more than the control's input buffer holds.
// The unit's clock stands still until the flood's line error has come in: a loaded machine may read the flood
// only after an acknowledgement window of real time has closed, and the command would then go out again before
// the error could end it. A bound of real time lets a unit that ignored the error close its windows all the same.
class BabblingUnit : public CounterTest {
 protected:
  void SetUp() override {
    CounterTest::SetUp();
    CounterLine().CommP().SetInBufferSize(1);
    ImpCntC::SetClock([this, start = Clock::now()] {
      const long long ms = MsSince(start);
      return rec.events.empty() && ms < kHoldMs ? 0 : static_cast<int32_t>(ms);
    });
  }
  void TearDown() override {
    ImpCntC::SetClock(nullptr);
    CounterTest::TearDown();
  }
  static constexpr long long kHoldMs = 10000;
  stx::sim::FuncPeer babbler{kCounterCom, [](stx::sim::FuncPeer& self, const Bytes& chunk) {
                               for (uint8_t b : chunk)
                                 if (b == 0x40 || b == 0x60) self.Send(Bytes(400, 0x55));
                             }};
};

TEST_F(BabblingUnit, ALineErrorDuringTheTimeAcknowledgementEndsTheStart) {
  ui->ExpectMsgBox(ui::Exactly("Счетчик не отвечает"), ui::vbOK).WithTitle(ui::Exactly("Старт счетчика"));
  EXPECT_FALSE(unit->ICStart());
  EXPECT_EQ(rec.events, std::vector<std::string>{"ICError 1 Счетчик импульсов\r\nmACP: Receive buffer overflow."});
  EXPECT_EQ(unit->Status(), ImpCntC::StsOff);
  EXPECT_FALSE(CounterLine().IsOpen());
  // Nothing more went out on the closed line: one time frame after the preliminary bytes.
  babbler.WaitReceived(6, 300);
  Bytes sent = babbler.ReceivedBytes();
  // A new unit's measuring time is 200 s without the extra ticks of a whole time set by a holder.
  EXPECT_EQ(sent, (Bytes{0x30, 0x02, 0x40, 0x47, 0x0C, 0x03}));
}

TEST_F(BabblingUnit, ALineErrorDuringTheSwitchEndsItWithoutFurtherTries) {
  ui->ExpectMsgBox(ui::Exactly("Проблема связи с ЗЛМ:\r\nЗЛМ не отвечает."), ui::vbOK).WithTitle(ui::Exactly("ChOpen"));
  unit->ChOpen(7, 15);
  EXPECT_EQ(OpenChannel(), -1);
  EXPECT_EQ(rec.events, std::vector<std::string>{"ICError 1 Счетчик импульсов\r\nmACP: Receive buffer overflow."});
  EXPECT_EQ(unit->Status(), ImpCntC::StsOff);
  babbler.WaitReceived(3, 300);
  EXPECT_EQ(babbler.ReceivedBytes(), (Bytes{0x60, 0x07, 0x0F}));
}

// The simulator alone, through a plain serial port.
TEST(CounterUnitSimAlone, AnswersTheAnalogueInputsAndTheSwitch) {
  CounterUnitSim unit(0);
  ASSERT_TRUE(unit.Ok());
  unit.SetAnalogInputs(0x1234, 0xBEEF);
  stx::serial::Port port;
  ASSERT_EQ(port.OpenPath(unit.CounterPath()), stx::serial::OpenResult::Ok);
  auto ask = [&](const Bytes& q, size_t n) {
    size_t written = 0;
    EXPECT_TRUE(port.Write(q.data(), q.size(), written));
    stx::serial::Timeouts t;
    t.ReadTotalTimeoutConstant = stx::sim::kReplyBoundMs;
    port.SetTimeouts(t);
    Bytes a(n);
    size_t got = 0;
    EXPECT_TRUE(port.Read(a.data(), n, got));
    a.resize(got);
    return a;
  };
  const Bytes reply = ask({0x75}, 6);
  ASSERT_EQ(reply.size(), 6u);
  EXPECT_EQ(reply, (Bytes{0x90, 0x34, 0x12, 0xEF, 0xBE, static_cast<uint8_t>(0x90 ^ 0x34 ^ 0x12 ^ 0xEF ^ 0xBE)}));
  EXPECT_EQ(ask({0x60, 9, 11}, 2), (Bytes{0x60, 9}));
  EXPECT_EQ(unit.SwitchedChannel(), 9);
  EXPECT_EQ(unit.SwitchedMode(), 11);
  EXPECT_EQ(ask({0x50, 9}, 2), (Bytes{0x50, 9}));
  EXPECT_EQ(unit.SwitchedChannel(), 0);
  // A command split over two writes is still one command.
  size_t written = 0;
  ASSERT_TRUE(port.Write("\x40\x10", 2, written));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(ask({0x00, 0x00}, 1), Bytes{0x85});
  EXPECT_EQ(unit.MeasuringTicks(), 0x10);
}

}  // namespace
}  // namespace countertest
