// What waits and what fails around a flow run on the simulated counter unit, both clocks driven: the countdown before
// the run, the thermometer's wait at its end, the run manager closed during such a wait, the pump converter that
// holds the flow, and an alarm of the unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "config/drives.h"
#include "config/prtclfun.h"
#include "config/settings.h"
#include "runs/startwaitf.h"
#include "tests/runs/runs_fixture.h"

namespace {

using runstest::RowSpec;
using runstest::RunTest;
namespace ui = stx::ui;
namespace input = stx::ui::input;

constexpr int kMarkerTicks = 1000;

class Waits : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    if (HasFatalFailure()) return;
    Cfg().MainInterval = 60;
    sim.SetMarkerTicks(kMarkerTicks);
    SetRows({{1, "Эталон", 1, 0, 0, 1, 100}, {2, "Прибор", 2, 0, 1, 0, 100}});
    sim.SetPulseRate(1, 200);
    sim.SetPulseRate(2, 202);
  }
  void TearDown() override {
    if (watch) ui::StopTimer(watch);
    RunTest::TearDown();
  }
  bool Armed() { return Mng().mTimer && Mng().mTimer->Enabled(); }
  bool Counting() { return Mng().Counter() && Mng().Counter()->Status() > 1; }
  void ToTheEnd() {
    const int done = Mng().MeasDone();
    for (int i = 0; i < 20000 && AppWindows::SpillMng() && Mng().MeasDone() == done && Counting(); ++i) {
      sim.AdvanceTicks(kMarkerTicks);
      PumpUntil([&] { return Armed() || !AppWindows::SpillMng() || !Counting(); });
      ui->RunFor(SplMngF::kTickMs);
    }
  }
  // While a countdown counts, `act` runs once on its window (from the event loop the countdown keeps running).
  void DuringCountdown(std::function<void(StartWaitF::Window&)> act) {
    watch = ui::StartTimer(100, [this, act] {
      StartWaitF::Window& w = StartWaitF::Instance();
      if (!w.Counting() || acted) return;
      acted = true;
      countdownText = w.lblMsg.Caption();
      act(w);
    });
  }
  size_t JournalSize() { return PrtclFun::ProtRecords().size(); }

  ui::TimerId watch = 0;
  bool acted = false;
  std::string countdownText;
};

TEST_F(Waits, TheCountdownBeforeARunPassesThroughTheMonitor) {
  Cfg().StartWait = 5;
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "ОТКАЗ" : "time out");
    acted = false;
    shellLog.clear();
    OpenRunManager();
    SplMngF& m = Mng();
    int modeDuring = -2;
    bool countingDuring = false;
    DuringCountdown([&](StartWaitF::Window& w) {
      modeDuring = m.CurCmdType();
      countingDuring = Counting();
      EXPECT_TRUE(w.cmdStop[0].Visible());
      EXPECT_TRUE(w.cmdStop[1].Visible());
      if (cancel) {
        EXPECT_TRUE(input::Click(w.cmdStop[1]));
      }
    });
    Command(SplMngF::kRun);
    ui::StopTimer(watch);
    watch = 0;
    EXPECT_EQ(countdownText, "До запуска проливки осталось 5 c");
    EXPECT_EQ(modeDuring, SplMngF::kMonitor);
    EXPECT_TRUE(countingDuring);
    EXPECT_EQ(shellLog.front(), "disabled");
    EXPECT_NE(std::find(shellLog.begin(), shellLog.end(), "color " + std::to_string(0x404040)), shellLog.end());
    EXPECT_NE(std::find(shellLog.begin(), shellLog.end(), "color " + std::to_string(0xC00000)), shellLog.end());
    if (cancel) {
      EXPECT_EQ(m.CurCmdType(), SplMngF::kSetup);
      EXPECT_EQ(m.Counter()->Status(), 0) << "the monitor started for the countdown is stopped";
    } else {
      EXPECT_EQ(m.CurCmdType(), SplMngF::kRun);
      EXPECT_TRUE(Counting());
      Command(SplMngF::kSetup);
    }
    ASSERT_TRUE(m.Unload());
    AppWindows::Drop(AppWindows::SpillMng());
  }
}

TEST_F(Waits, TheThermometersWaitAndItsRefusal) {
  SplPubV::Inputs().UseAnyInput = 1;
  sim.SetAnalogInputs(1200, 1300);
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "ОТКАЗ" : "time out");
    acted = false;
    OpenRunManager();
    const size_t before = JournalSize();
    Command(SplMngF::kRun);
    DuringCountdown([&](StartWaitF::Window& w) {
      EXPECT_FALSE(w.cmdStop[0].Visible());
      EXPECT_TRUE(w.cmdStop[1].Visible());
      if (cancel) {
        EXPECT_TRUE(input::Click(w.cmdStop[1]));
      }
    });
    sim.ClearReceived();
    if (!cancel) ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
    ToTheEnd();
    ui::StopTimer(watch);
    watch = 0;
    EXPECT_EQ(countdownText, "Ожидаем обновления показаний термометра.\r\n\r\nОсталось 10 c");
    EXPECT_TRUE(sim.WaitCommand(0x75, 2000)) << "the inputs are read directly without the water window";
    EXPECT_EQ(SplPubV::Inputs().InputRaw[0], 1200);
    EXPECT_EQ(JournalSize(), before + (cancel ? 0 : 1));
    EXPECT_EQ(Mng().MeasDone(), 1);
    ASSERT_TRUE(Mng().Unload());
    AppWindows::Drop(AppWindows::SpillMng());
  }
}

// Closing the run manager while the end of a run waits for the thermometer: nothing of the run is evaluated after
// the wait, since the close has erased its counts, flows and table window.
TEST_F(Waits, AWindowClosedDuringAWaitIsNotUsedAfterIt) {
  SplPubV::Inputs().UseAnyInput = 1;
  sim.SetAnalogInputs(1200, 1300);
  OpenRunManager();
  Command(SplMngF::kRun);
  DuringCountdown([&](StartWaitF::Window& w) {
    EXPECT_TRUE(Mng().Unload());
    EXPECT_TRUE(input::Click(w.cmdStop[1]));
  });
  ToTheEnd();
  EXPECT_TRUE(acted);
  ASSERT_NE(AppWindows::SpillMng(), nullptr);
  EXPECT_FALSE(Mng().IsLoaded());
  EXPECT_EQ(Mng().MeasDone(), 0) << "the evaluation never ran";
  EXPECT_TRUE(Mng().Flows().empty());
  EXPECT_EQ(CounterUnitPtr()->Status(), 0);
}

// The unit ends a timed run by itself, and something that was waiting closes the run manager right after that event
// (here a holder of the unit that hears of the end first and asks for the close). The measurement is evaluated
// and offered for the journal within the event that brought its end, before the close can come.
TEST_F(Waits, AMeasurementTheUnitEndsReachesTheJournalQuestionBeforeAnyClose) {
  struct CloseOnEnd : ImpCntEvents {
    std::function<void()> close;
    void ICStopped(bool) override { ui::Post(close); }
  } closer;
  bool closed = false;
  closer.close = [&] {
    if (AppWindows::SpillMng() && Mng().IsLoaded()) closed = Mng().Unload();
  };
  Cfg().MainInterval = 5;
  CounterUnitPtr()->Advise(&closer);
  OpenRunManager();
  const size_t before = JournalSize();
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
  ToTheEnd();
  ASSERT_TRUE(PumpUntil([&] { return closed; }));
  CounterUnitPtr()->Unadvise(&closer);
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_EQ(JournalSize(), before + 1);
}

TEST_F(Waits, ATankOverflowDuringARunIsAFaultOfTheRig) {
  OpenRunManager();
  SplMngF& m = Mng();
  Command(SplMngF::kRun);
  for (int i = 0; i < 5; ++i) {
    sim.AdvanceTicks(kMarkerTicks);
    PumpUntil([&] { return Armed(); });
    ui->RunFor(SplMngF::kTickMs);
  }
  ui->ExpectMsgBox(ui::Containing("Ошибка счетчика импульсов\r\n"), ui::vbOK)
      .WithTitle(ui::Exactly("Сбой оборудования"));
  sim.SendAlarm(stx::sim::CounterUnitSim::kTankOverflow);
  ASSERT_TRUE(PumpUntil([&] { return m.CurCmdType() == SplMngF::kSetup; }));
  const ui::BoxRecord& box = ui->Boxes().back();
  EXPECT_EQ(box.prompt.substr(box.prompt.size() - std::string("\r\nВыключите и снова включите ЗЛМ!").size()),
            "\r\nВыключите и снова включите ЗЛМ!");
  EXPECT_EQ(box.buttons, ui::vbSystemModal | ui::vbCritical);
  EXPECT_EQ(m.Counter()->Status(), 0);
  EXPECT_EQ(m.MeasDone(), 0) << "a failed end is not evaluated";
  EXPECT_FALSE(m.CounterFault());
}

// ---------------------------------------------------------------------------------------------------- pump

// The selected converter as the run manager drives it.
class RecordingDrive : public runstest::LinkDrive {
 public:
  using SplPubV::DriveObject::RealOutlay;
  void RealOutlay(double q) override { real.push_back(q); }
  bool HoldFlag() const override { return hold; }
  void HoldFlag(bool on) override { hold = on; }
  double HoldOutlay() const override { return holdOutlay; }
  void HoldOutlay(double q) override {
    if (!hold) return;
    holdOutlay = q;
    // What the measurement that gives the flow to hold has seen by then.
    if (q > 0 && !held) {
      held = true;
      realAtHold = real.size();
      compensationsAtHold = compensations;
    }
  }
  void FixForComp(bool on) override { fixes.push_back(on); }
  bool Compensation(double) override {
    ++compensations;
    if (!compensationOk) ++failures;
    return compensationOk;
  }

  std::vector<double> real;
  bool hold = true;
  double holdOutlay = 0;
  std::vector<bool> fixes;
  int compensations = 0, failures = 0;
  bool compensationOk = true;
  bool held = false;
  size_t realAtHold = 0;
  int compensationsAtHold = 0;
};

TEST_F(Waits, TheConverterHoldsTheReferenceFlowOfTheFirstMeasurementAndIsRestoredAfterTheSeries) {
  auto drive = std::make_shared<RecordingDrive>();
  SplPubV::DriveState& d = SplPubV::Drives();
  d.Drives = {drive};
  d.DriveCount = 1;
  d.DriveSel = 0;
  Cfg().RunCount = 2;
  drive->link = 1;
  OpenRunManager();
  SplMngF& m = Mng();
  Command(SplMngF::kRun);
  // Nothing to hold yet: the link closes for the first measurement.
  EXPECT_EQ(drive->links, (std::vector<int32_t>{0}));
  EXPECT_EQ(drive->fixes, (std::vector<bool>{false}));
  ToTheEnd();
  ASSERT_EQ(m.MeasDone(), 1);
  // One measured flow and one compensation a second, then the reference's flow at the end; the flow to hold is that
  // flow in l/s.
  ASSERT_TRUE(drive->held);
  EXPECT_GE(drive->compensationsAtHold, 60);
  EXPECT_EQ(drive->realAtHold, static_cast<size_t>(drive->compensationsAtHold) + 1);
  EXPECT_NEAR(drive->holdOutlay, drive->real[drive->realAtHold - 1] / 60, 1e-12);
  EXPECT_NEAR(drive->holdOutlay, 1, 1e-5) << "200 counts a second at 100 imp/l";
  // The second measurement holds it: the link opens and the compensation starts from here.
  EXPECT_EQ(drive->links, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(drive->fixes, (std::vector<bool>{false, true}));

  drive->compensationOk = false;
  ui->ExpectMsgBox(ui::Containing("ПРЕДУПРЕЖДЕНИЕ!\r\n\r\nПопытки компенсации"), ui::vbOK);
  ui->ExpectMsgBox(ui::Exactly("Процесс завершен!"), ui::vbOK);
  ToTheEnd();
  ASSERT_EQ(m.MeasDone(), 2);
  const std::string warning = ui->Boxes()[ui->Boxes().size() - 2].prompt;
  EXPECT_NE(warning.find("(" + std::to_string(drive->failures) + ")."), std::string::npos) << warning;
  // The warning closes the link; the end of the series puts back the link as it was and stops holding.
  EXPECT_EQ(drive->links, (std::vector<int32_t>{0, 1, 0, 1}));
  EXPECT_FALSE(drive->hold);
  EXPECT_EQ(m.SavedLinkState(), -1);
  d = SplPubV::DriveState{};
}

}  // namespace
