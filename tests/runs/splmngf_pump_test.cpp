// The pump converter of a flow run as the program has it, a pDrive converter on its own line against its simulator:
// the flow to hold that the first measurement of a series gives, the frequency written each second of the next one
// to make up for the falling tank level, the warning when those writes fail, and the link put back after the
// series.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/ovtabf.h"
#include "app/core/splmainf.h"
#include "app/windows/drivepanel.h"
#include "base/lists.h"
#include "config/drives.h"
#include "config/settings.h"
#include "rig/drive/drivec.h"
#include "sim/drives/drives.h"
#include "tests/runs/runs_fixture.h"
#include "tests/sim/held_peer.h"

namespace {

using runstest::RunTest;
namespace ui = stx::ui;

constexpr int kMarkerTicks = 1000;
constexpr int kPumpCom = 236;

class Pump : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    if (HasFatalFailure()) return;
    Cfg().MainInterval = 10;
    Cfg().RunCount = 3;
    sim.SetMarkerTicks(kMarkerTicks);
    SetRows({{1, "Эталон", 1, 0, 0, 1, 100}, {2, "Прибор", 2, 0, 1, 0, 100}});
    sim.SetPulseRate(1, 200);
    sim.SetPulseRate(2, 202);
    pump.Motor().SetFrequency(40);
    pump.Motor().SetRunning(true);
    drive = std::make_shared<DriveC>();
    // pDrive on its own port, linear compensation, reply time-out 300 ms.
    drive->ObjStr("|", "Насос|1|0|0|" + std::to_string(kPumpCom) + "|1|9600|7|1|20|18|50|0.01|3.7|0.027|1|300|1");
    SplPubV::DriveState& d = SplPubV::Drives();
    d.Drives = {drive};
    d.DriveCount = 1;
    d.DriveSel = 0;
    // Connected in set-up mode, the converter's frequency is written back: the frequency the pump runs at.
    drive->FlowSts(0);
    ASSERT_EQ(drive->SetConnection(), 1);
    ASSERT_DOUBLE_EQ(drive->SetFrequency(), 40);
    ASSERT_EQ(drive->COMportSts(), 1);
    drive->HoldFlag(true);
  }
  void TearDown() override {
    SplPubV::Drives() = SplPubV::DriveState{};
    drive.reset();
    RunTest::TearDown();
  }
  bool Armed() { return Mng().mTimer && Mng().mTimer->Enabled(); }
  bool Counting() { return Mng().Counter() && Mng().Counter()->Status() > 1; }
  void ToTheEnd() {
    const int done = Mng().MeasDone();
    for (int i = 0; i < 200 && Mng().MeasDone() == done; ++i) {
      sim.AdvanceTicks(kMarkerTicks);
      PumpUntil([&] { return Armed() || Mng().MeasDone() != done || !Counting(); });
      ui->RunFor(SplMngF::kTickMs);
    }
    ASSERT_NE(Mng().MeasDone(), done);
  }
  // The frequencies written, as the converter received them ("004027" for 40.27 Hz).
  std::vector<std::string> FrequencyWrites() {
    std::vector<std::string> out;
    for (const std::string& f : pump.Frames())
      if (f.rfind("0101", 0) == 0 && f.size() >= 10) out.push_back(f.substr(4, 6));
    return out;
  }

  stx::sim::PDriveSim pump{kPumpCom, 1};
  // A starved converter's thread, or bytes late through the terminal, do not run out the line's time-outs.
  simtest::HeldPeer heldPump{pump};
  std::shared_ptr<DriveC> drive;
};

TEST_F(Pump, TheSeriesHoldsTheFlowOfItsFirstMeasurementWithOneFrequencyASecond) {
  OpenRunManager();
  SplMngF& m = Mng();
  // The frames of the set-up go; the first measurement sends none (its link is closed), and the second starts by
  // itself as the first ends, so its first write may come while the test still waits for that end.
  pump.ClearFrames();
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  EXPECT_EQ(drive->COMportSts(), 0) << "nothing to hold yet: the link is closed for the first measurement";
  ToTheEnd();
  ASSERT_EQ(m.MeasDone(), 1);
  // The second measurement holds the reference's flow of the first, in l/s.
  EXPECT_NEAR(drive->HoldOutlay(), 1, 1e-3);
  EXPECT_EQ(drive->COMportSts(), 1);
  ToTheEnd();
  ASSERT_EQ(m.MeasDone(), 2);
  const std::vector<std::string> writes = FrequencyWrites();
  // One write each second, rising from 40 Hz by the flow to hold times gamma (0.027 Hz a second).
  ASSERT_GE(writes.size(), 10u);
  EXPECT_EQ(writes.front(), "004003");
  EXPECT_EQ(writes[9], "004027");
  EXPECT_NEAR(drive->RealOutlay(), m.Flows()[1], 0.2) << "the reference's flow is the measured flow";

  // The writes fail through the third measurement: one warning at its end, and the link is closed.
  pump.SetSilent(-1);
  ui->ExpectMsgBox(ui::Containing("ПРЕДУПРЕЖДЕНИЕ!\r\n\r\n"), ui::vbOK);
  ui->ExpectMsgBox(ui::Exactly("Процесс завершен!"), ui::vbOK);
  ToTheEnd();
  ASSERT_EQ(m.MeasDone(), 3);
  EXPECT_EQ(ui->Boxes()[ui->Boxes().size() - 2].buttons, ui::vbSystemModal | ui::vbExclamation);
  // The end of the series puts back the link as the series found it and stops holding.
  EXPECT_EQ(drive->COMportSts(), 1);
  EXPECT_FALSE(drive->HoldFlag());
  EXPECT_EQ(m.SavedLinkState(), -1);
}

}  // namespace

namespace {

// In the monitor the converter is told the first row's flow of each cycle and, as the flow to hold, the moving
// average of it in l/s; a frequency that waits to be written is sent at the cycle's end, and a failed write is
// reported and closes the link while the monitor goes on.
TEST_F(Pump, TheMonitorFeedsTheConverterAndReportsAFailedFrequencyWrite) {
  Cfg().AuxInterval = 2;
  OpenRunManager();
  SplMngF& m = Mng();
  const int before = sim.StartCount();
  Command(SplMngF::kMonitor);
  ASSERT_EQ(m.CurCmdType(), SplMngF::kMonitor);
  ASSERT_TRUE(PumpUntil([&] { return sim.StartCount() > before && sim.Running(); }));
  auto cycle = [&](int n) {
    const int started = sim.StartCount();
    sim.AdvanceTicks(sim.MeasuringTicks() + 10);
    ASSERT_TRUE(PumpUntil([&] { return m.MonCycles() == n && sim.StartCount() > started; })) << "cycle " << n;
  };
  std::vector<double> held;
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    sim.SetPulseRate(1, 200.0 * n);
    cycle(n);
    EXPECT_EQ(drive->RealOutlay(), Row(1).Spend());
    EXPECT_NEAR(Row(1).Spend(), 60.0 * n, 0.1);
    held.push_back(Row(1).Spend() / 60);
    EXPECT_NEAR(drive->HoldOutlay(), (held.front() + held.back()) / 2, 1e-9) << "the moving average in l/s";
  }
  EXPECT_EQ(drive->COMportSts(), 1);

  // The operator asks for 42 Hz in the converter's table while the monitor counts: the write waits for the cycle's
  // end, where the converter does not answer.
  drive->FlowSts(SplMngF::kMonitor);
  ASSERT_TRUE(drive->FrequencyLet(42));
  ASSERT_TRUE(SplPubV::Drives().DriveFreqPending);
  pump.SetSilent(-1);
  ui->ExpectMsgBox(ui::Exactly("Сбой связи с насосом при попытке изменения частоты вращения"), ui::vbOK)
      .WithTitle(ui::Exactly("FrequencyWrt"));
  cycle(3);
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbSystemModal | ui::vbExclamation);
  EXPECT_EQ(drive->COMportSts(), 0) << "the link is closed";
  EXPECT_FALSE(SplPubV::Drives().DriveFreqPending);
  EXPECT_NEAR(Row(1).SpendAve(), 100, 0.2) << "the cycle is processed";
}

// A converter connected before the run manager opened does not know its mode yet. Showing the pump panel in set-up
// tells it, so the frequency the operator then types goes to the pump at once instead of waiting for a run that
// never writes it.
TEST_F(Pump, ThePanelShownInSetUpSendsTheTypedFrequencyAtOnce) {
  auto fresh = std::make_shared<DriveC>();
  fresh->ObjStr("|", "Насос|1|0|0|" + std::to_string(kPumpCom) + "|1|9600|7|1|20|18|50|0.01|3.7|0.027|1|300|1");
  drive->COMportSts(0);
  SplPubV::DriveState& d = SplPubV::Drives();
  d.Drives = {fresh};
  ASSERT_EQ(fresh->SetConnection(), 1);
  ASSERT_EQ(fresh->FlowSts(), -1);
  OpenRunManager();
  ASSERT_EQ(Mng().CurCmdType(), SplMngF::kSetup);
  Command(SplMngF::kPump);
  ASSERT_EQ(d.DriveShow, 1);
  EXPECT_EQ(fresh->FlowSts(), 0);
  pump.ClearFrames();
  ASSERT_TRUE(fresh->FrequencyLet(30));
  EXPECT_FALSE(d.DriveFreqPending);
  EXPECT_EQ(FrequencyWrites(), (std::vector<std::string>{"003000"}));
  EXPECT_DOUBLE_EQ(pump.Motor().SetHz(), 30);
  fresh->COMportSts(0);
}

}  // namespace

namespace {

DriveF* PumpWindow() { return dynamic_cast<DriveF*>(AppWindows::Drive().get()); }

// The converter's table in the pump window, as the program puts them together.
class PumpWindowTest : public Pump {
 protected:
  void SetUp() override {
    Pump::SetUp();
    if (HasFatalFailure()) return;
    RegisterDrivePanel();
  }
  void TearDown() override {
    SplPubV::ShowDrive(0);
    drive->TabCtrl(nullptr);
    SplPubV::SetDrivePanel({});
    DriveF::SetLinks({});
    Pump::TearDown();
  }
};

// "Насос" shows the pump window, brings it to the front when another window lies over it, and takes it away only
// when it is in sight: the run manager whose command the operator pressed does not count as covering it (he clicked
// it; were it counted, no press could take the panel away from under it).
TEST_F(PumpWindowTest, ThePumpCommandBringsACoveredPanelToTheFrontAndHidesOnlyOneInSight) {
  OpenRunManager();
  SplPubV::DriveState& d = SplPubV::Drives();
  OvTabF* table = DevTabWin();
  ASSERT_NE(table, nullptr);
  struct Step {
    const char* what;
    std::function<void(DriveF&)> before;  // on the shown pump window, before the press
    int shownAfter;
  };
  const Step steps[] = {
      {"hidden: shown", nullptr, 1},
      {"in sight: hidden", nullptr, 0},
      {"hidden again: shown", nullptr, 1},
      {"under the device table: brought to the front",
       [&](DriveF& w) {
         table->Move(w.Left(), w.Top(), table->Width(), table->Height());
         table->Show();
       },
       1},
      {"in front of the table: hidden", nullptr, 0},
      {"shown over the table", nullptr, 1},
      {"under the run manager alone: hidden",
       [&](DriveF& w) { Mng().Move(w.Left(), w.Top(), Mng().Width(), Mng().Height()); }, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.before) {
      ASSERT_NE(PumpWindow(), nullptr);
      step.before(*PumpWindow());
    }
    // The operator's press comes through a click on the run manager, which brings that window up first.
    Mng().InputActivate();
    Command(SplMngF::kPump);
    ASSERT_EQ(d.DriveShow, step.shownAfter);
    DriveF* w = PumpWindow();
    if (step.shownAfter == 0) {
      EXPECT_TRUE(w == nullptr || !w->Visible());
      continue;
    }
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Visible());
    EXPECT_EQ(ui::ActiveForm(), w) << "the panel does not take the operator's keys";
    EXPECT_FALSE(ui::Covered(*w));
  }
}

// Wherever the device table stands in the main window, the pump window "Насос" shows over it goes off it, inside the
// main window's client area. Against an edge of that area the place beside the table on that side would be pushed back
// over the table, over the rows whose volumes and flows the operator reads while setting the pump: it goes to another
// side then (in a main window as wide as the table, below or above it).
TEST_F(PumpWindowTest, ThePumpWindowShownOverTheTableGoesOffItWhereverTheTableStands) {
  OpenRunManager();
  Command(SplMngF::kPump);
  ASSERT_NE(PumpWindow(), nullptr);
  const double pw = PumpWindow()->Width(), ph = PumpWindow()->Height();
  OvTabF* table = DevTabWin();
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->Visible());
  ASSERT_NE(MainWin(), nullptr);
  SplMainF& main = *MainWin();
  const double tw = table->Width(), th = table->Height();
  // The main window's width and height round its client area.
  const double bw = main.Width() - main.ScaleWidth(), bh = main.Height() - main.ScaleHeight();
  const struct {
    const char* where;
    bool narrow;     // a client area as wide as the table, else one with room for the pump window both sides
    bool atBottom;   // the table against the area's bottom edge, else against its top
  } cases[] = {
      {"against the right edge at the top", false, false},
      {"against the right edge at the bottom", false, true},
      {"the whole width at the top", true, false},
      {"the whole width at the bottom", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    SplPubV::ShowDrive(0);
    const double width = c.narrow ? tw : tw + 2 * pw + 600, height = th + 2 * ph + 600;
    main.Move(0, 0, width + bw, height + bh);
    ASSERT_NEAR(main.ScaleWidth(), width, 1);
    table->Move(width - tw, c.atBottom ? height - th : 0, tw, th);
    const double tl = table->Left(), tt = table->Top(), tr = tl + table->Width(), tb = tt + table->Height();
    // Closed, the window opens again at the place it kept: over the table's middle.
    ASSERT_EQ(PumpWindow(), nullptr);
    WinPos()[DriveF::kSlot] = {static_cast<float>((tl + tr - pw) / 2), static_cast<float>((tt + tb - ph) / 2),
                               static_cast<float>(pw), static_cast<float>(ph)};
    Mng().InputActivate();
    Command(SplMngF::kPump);
    ASSERT_EQ(SplPubV::Drives().DriveShow, 1);
    DriveF* w = PumpWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->Visible());
    const double l = w->Left(), t = w->Top(), r = l + w->Width(), b = t + w->Height();
    EXPECT_TRUE(r <= tl || l >= tr || b <= tt || t >= tb)
        << "the pump window at " << l << "," << t << "-" << r << "," << b << " lies over the table at " << tl << ","
        << tt << "-" << tr << "," << tb;
    EXPECT_TRUE(l >= 0 && t >= 0 && r <= main.ScaleWidth() && b <= main.ScaleHeight())
        << "the pump window at " << l << "," << t << "-" << r << "," << b << " leaves the main window";
    if (!c.narrow) {
      // With room for it, clear of the run manager too, whose commands the operator presses between the runs.
      const double ml = Mng().Left(), mt = Mng().Top(), mr = ml + Mng().Width(), mb = mt + Mng().Height();
      EXPECT_TRUE(r <= ml || l >= mr || b <= mt || t >= mb)
          << "the pump window at " << l << "," << t << "-" << r << "," << b << " lies over the run manager at " << ml
          << "," << mt << "-" << mr << "," << mb;
    }
  }
}

// A run switches the device table to its view: shown where that view's place lies over the pump window, the table
// leaves the pump window in front and active, where the operator types the next frequency, and beside it, off the
// run's rows. While the run drives the pump, the pump's commands look disabled.
TEST_F(PumpWindowTest, ARunLeavesThePumpWindowInFrontOfTheTable) {
  OpenRunManager();
  Command(SplMngF::kPump);
  DriveF* w = PumpWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->Visible());
  OvTabF* table = DevTabWin();
  ASSERT_NE(table, nullptr);
  ASSERT_NE(Cfg().CurTabView, 2);
  const int slot = TabViews()[2].Slot;
  ASSERT_GT(slot, 0);
  const auto pumpLeft = static_cast<float>(w->Left());
  WinPos()[static_cast<size_t>(slot)] = {pumpLeft, static_cast<float>(w->Top()), 7200, 3600};
  Mng().InputActivate();
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  ASSERT_EQ(Cfg().CurTabView, 2);
  ASSERT_TRUE(table->Visible());
  EXPECT_EQ(table->Left(), pumpLeft) << "the table did not open at its view's place";
  EXPECT_FALSE(ui::Covered(*w)) << "the table lies over the pump window";
  // Nor the pump window over the table, whose rows show the run's volumes and flows.
  EXPECT_TRUE(w->Left() >= table->Left() + table->Width() || w->Left() + w->Width() <= table->Left() ||
              w->Top() >= table->Top() + table->Height() || w->Top() + w->Height() <= table->Top())
      << "the pump window lies over the table";
  EXPECT_EQ(ui::ActiveForm(), w) << "the table took the keys meant for the pump";
  // The run drives the pump: its table takes nothing, and none of its commands looks as if it would.
  auto commands = [&] {
    std::vector<const ui::Control*> out;
    for (const ui::Control* c : w->pDrvCtrl->AllControls())
      if (c->Name() == "lblCommand" && c->Visible()) out.push_back(c);
    return out;
  };
  // With the pump's link open (as from the second measurement of a held series on) its start/stop command is one of
  // its own the converter leaves enabled.
  drive->COMportSts(1);
  drive->DrvCtrlStatus();
  ASSERT_FALSE(w->pDrvCtrl->Enabled());
  ASSERT_FALSE(commands().empty());
  ASSERT_TRUE(w->pDrvCtrl->CmdEnabled(0));
  for (const ui::Control* c : commands()) EXPECT_FALSE(c->Enabled()) << c->Index();
  Command(SplMngF::kSetup);
  ASSERT_TRUE(w->pDrvCtrl->Enabled());
  int live = 0;
  for (const ui::Control* c : commands()) live += c->Enabled() ? 1 : 0;
  EXPECT_GT(live, 0) << "set-up gives the commands back";
}

}  // namespace
