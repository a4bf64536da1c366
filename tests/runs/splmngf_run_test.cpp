// Flow runs on the simulated counter unit with both clocks driven: the unit's ticks move only when the test moves
// them and the window clock only when the test lets it run, so a run of minutes takes a moment. The timer's tick,
// timed and tank runs, series, the operator's stop, the reference by hand entry and by weighing, the journal, and
// the countdowns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/splpubv.h"
#include "config/prtclfun.h"
#include "config/settings.h"
#include "platform/basic/numeric.h"
#include "platform/files/files.h"
#include "platform/text/vbstring.h"
#include "runs/startwaitf.h"
#include "tests/runs/runs_fixture.h"

namespace {

using runstest::RowSpec;
using runstest::RunTest;
namespace ui = stx::ui;
namespace input = stx::ui::input;

constexpr int kMarkerTicks = 1000;

class Engine : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    if (HasFatalFailure()) return;
    Cfg().MainInterval = 60;
    Cfg().RunCount = 1;
    sim.SetMarkerTicks(kMarkerTicks);
  }
  // Reference on channel 1 and two devices of its group on channels 2 and 3.
  void ThreeMeters() {
    SetRows({{1, "Эталон", 1, 0, 0, 1, 100}, {2, "Прибор 2", 2, 0, 1, 0, 100}, {3, "Прибор 3", 3, 0, 1, 0, 50}});
    sim.SetPulseRate(1, 200);
    sim.SetPulseRate(2, 202);
    sim.SetPulseRate(3, 99);
  }
  SplMngF& Open() {
    OpenRunManager();
    return Mng();
  }
  // A marker has armed the timer and its tick is due.
  bool Armed() { return Mng().mTimer && Mng().mTimer->Enabled(); }
  bool Counting() { return Mng().Counter() && Mng().Counter()->Status() > 1; }
  // One marker of the unit and the tick 320 ms after it.
  void Marker() {
    const int done = Mng().MeasDone();
    sim.AdvanceTicks(kMarkerTicks);
    PumpUntil([&] { return Armed() || Mng().MeasDone() != done || !Counting(); });
    ui->RunFor(SplMngF::kTickMs);
  }
  // Markers until the measurement that counts now has been evaluated.
  void ToTheEnd() {
    const int done = Mng().MeasDone();
    for (int i = 0; i < 20000 && Mng().MeasDone() == done; ++i) Marker();
    ASSERT_NE(Mng().MeasDone(), done) << "the measurement never ended";
  }
  std::vector<std::vector<std::string>> Journal() {
    std::vector<std::vector<std::string>> out;
    const std::optional<std::string> text = stx::files::ReadText1251(Cfg().ProtocolFile);
    if (!text) return out;
    for (const std::string& line : stx::Split(*text, "\r\n"))
      if (!line.empty()) out.push_back(stx::Split(line, ","));
    return out;
  }
  std::string ErrCell(int row) { return Row(row).Text(Columns().ColErrCur); }
};

// The unit's start byte opens the cycle at second 0 and each marker after it brings the counts of one second: the
// running flow of every second is the true flow, from the second tick on, and so is what the pump's regulation is
// told; the volume is what the counts make.
TEST_F(Engine, TheRunningFlowOfEachSecondIsTheTrueFlow) {
  struct RecordingDrive : runstest::LinkDrive {
    using SplPubV::DriveObject::RealOutlay;
    void RealOutlay(double q) override { told = q; }
    double told = -1;
  };
  auto drive = std::make_shared<RecordingDrive>();
  const struct Release {
    ~Release() { SplPubV::Drives() = SplPubV::DriveState{}; }
  } release;
  SplPubV::Drives().Drives = {drive};
  SplPubV::Drives().DriveCount = 1;
  SplPubV::Drives().DriveSel = 0;
  ThreeMeters();
  SplMngF& m = Open();
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  ASSERT_TRUE(PumpUntil([&] { return Armed(); }));
  ui->RunFor(SplMngF::kTickMs);
  ASSERT_EQ(m.RunSeconds(), 1);
  EXPECT_EQ(m.Flows()[1], 0) << "nothing counted yet";
  const double tick = stx::sim::CounterUnitSim::kDefaultTickSec;
  // Pulses a second of the unit's marker period, as flow in the run's unit.
  auto flowOf = [&](double pulsesPerSecond, double pulsesPerLitre) {
    return pulsesPerSecond * kMarkerTicks * tick * 0.5 / pulsesPerLitre * Cfg().FlowTimeMul / Cfg().FlowVolDiv;
  };
  for (int seconds = 2; seconds <= 11; ++seconds) {
    Marker();
    ASSERT_EQ(m.RunSeconds(), seconds);
    SCOPED_TRACE(seconds);
    const struct {
      int row;
      double rate, perLitre;
    } rows[] = {{1, 200, 100}, {2, 202, 100}, {3, 99, 50}};
    // The unit reports whole pulses: within a pulse a second of the true flow.
    for (const auto& r : rows) {
      const double q = flowOf(r.rate, r.perLitre);
      EXPECT_NEAR(m.Flows()[static_cast<size_t>(r.row)], q, q / r.rate) << r.row;
    }
    EXPECT_EQ(m.lblTimer.Caption(),
              std::to_string(seconds) + "сек.,   Q = " + SplPubV::FormatSignif(m.Flows()[1], 5));
    EXPECT_DOUBLE_EQ(drive->told, m.Flows()[1]);
    EXPECT_NEAR(Row(1).Volume(), m.Counter()->GetCntOne(1) * 0.5 / 100 / Cfg().FlowVolDiv, 1e-9);
  }
  ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbNo);
  Command(SplMngF::kSetup);
}

TEST_F(Engine, EachMarkerGivesOneTickLaterAndAMenuClickDropsIt) {
  ThreeMeters();
  SplMngF& m = Open();
  Command(SplMngF::kRun);
  ASSERT_EQ(m.CurCmdType(), SplMngF::kRun);
  ASSERT_TRUE(Counting());
  // The unit's start byte counts as its first marker.
  ASSERT_TRUE(PumpUntil([&] { return Armed(); }));
  ui->RunFor(SplMngF::kTickMs - 1);
  EXPECT_EQ(m.RunSeconds(), 0);
  ui->RunFor(1);
  EXPECT_EQ(m.RunSeconds(), 1);
  EXPECT_FALSE(Armed()) << "the tick disarms the timer";
  ui->RunFor(5 * SplMngF::kTickMs);
  EXPECT_EQ(m.RunSeconds(), 1) << "one tick per marker";
  EXPECT_EQ(m.lblTimer.Caption(), "1сек.,   Q = " + SplPubV::FormatSignif(m.Flows()[1], 5));
  Marker();
  EXPECT_EQ(m.RunSeconds(), 2);

  // A main-menu click between the marker and its tick drops the tick.
  sim.AdvanceTicks(kMarkerTicks);
  ASSERT_TRUE(PumpUntil([&] { return Armed(); }));
  ExpectAmbient(1);
  ASSERT_TRUE(input::Click(Main().lblMenu[10]));
  EXPECT_FALSE(m.TimerOn());
  EXPECT_FALSE(Armed());
  ui->RunFor(2 * SplMngF::kTickMs);
  EXPECT_EQ(m.RunSeconds(), 2);

  // In the monitor a marker shows the time and starts no tick. The switch stops the run, which asks first.
  ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbNo);
  Command(SplMngF::kMonitor);
  ASSERT_EQ(m.CurCmdType(), SplMngF::kMonitor);
  ui->RunFor(3000);
  sim.AdvanceTicks(kMarkerTicks);
  ASSERT_TRUE(PumpUntil([&] { return m.lblTimer.Caption() == "2 сек., N=0"; }));
  EXPECT_FALSE(Armed());
  EXPECT_EQ(m.RunSeconds(), 0);
}

TEST_F(Engine, TheMonitorCountsCyclesOfTheAuxiliaryIntervalOneAfterTheOther) {
  ThreeMeters();
  Cfg().AuxInterval = 2;
  SplMngF& m = Open();
  Command(SplMngF::kMonitor);
  ASSERT_EQ(m.CurCmdType(), SplMngF::kMonitor);
  EXPECT_TRUE(m.AutoRestart());
  EXPECT_DOUBLE_EQ(m.MeasTime(), 2);
  EXPECT_EQ(Cfg().CurTabView, 3);
  EXPECT_FALSE(m.SplCommand[SplMngF::kClearFile].Enabled()) << "while the monitor counts";
  ASSERT_TRUE(sim.WaitCommand(0x10, 2000));
  const int starts = sim.StartCount();
  for (int cycle = 1; cycle <= 3; ++cycle) {
    // The unit measures a little longer than asked: the interval, the start tick and its own margin.
    sim.AdvanceTicks(sim.MeasuringTicks() + 10);
    ASSERT_TRUE(PumpUntil([&] { return m.MonCycles() == cycle && sim.StartCount() >= starts + cycle; }))
        << "cycle " << cycle;
    EXPECT_EQ(RunWorkTime(), 0) << "each cycle starts its work time anew";
  }
  EXPECT_TRUE(Counting());
  // A switch stops the unit without a cycle end being processed.
  Command(SplMngF::kSetup);
  EXPECT_EQ(m.MonCycles(), 3);
  EXPECT_EQ(m.Counter()->Status(), 0);
  EXPECT_TRUE(m.SplCommand[SplMngF::kClearFile].Enabled());
  EXPECT_FALSE(m.AutoRestart());
}

// With no row of the run naming a meter, the run's end asks nothing whose "Да" could not be done: it says that
// nothing goes into the journal, and the journal stays as it was.
TEST_F(Engine, ARunWhoseRowsNameNoMeterSaysNothingIsRecorded) {
  ThreeMeters();
  for (int r : {2, 3}) {
    Row(r).DevName("");
    Row(r).DevNumTxt("");
  }
  SplMngF& m = Open();
  const size_t before = Journal().size();
  ui->ExpectMsgBox(ui::Containing("Прибор не указан"), ui::vbOK).WithTitle(ui::Exactly("Запуск"));
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  ui->ExpectMsgBox(ui::Exactly("Результаты в протокол не заносятся: ни одна строка проливки не указывает прибор с "
                               "результатом измерения."),
                   ui::vbOK)
      .WithTitle(ui::Exactly("Протокол проливок"));
  ToTheEnd();
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(Journal().size(), before);
  // One row named again: the question is asked, and "Да" records it.
  Row(2).DevName("ЭМ");
  ui->ExpectMsgBox(ui::Containing("Прибор не указан"), ui::vbOK);
  Command(SplMngF::kRun);
  ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
  ToTheEnd();
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(Journal().size(), before + 1);
  ASSERT_TRUE(m.Unload());
  AppWindows::Drop(AppWindows::SpillMng());
}

TEST_F(Engine, ATimedRunGivesVolumesErrorsAndOnYesTheJournalRecords) {
  ThreeMeters();
  for (bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    SplMngF& m = Open();
    const size_t before = Journal().size();
    Command(SplMngF::kRun);
    ASSERT_TRUE(Counting());
    ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), yes ? ui::vbYes : ui::vbNo)
        .WithTitle(ui::Exactly("Протокол проливок"));
    ToTheEnd();
    EXPECT_EQ(m.CurCmdType(), SplMngF::kRun);
    EXPECT_EQ(m.Counter()->Status(), 1) << "open and idle";
    EXPECT_NEAR(RunWorkTime(), 60.350042375, 1e-9);
    EXPECT_NEAR(Row(1).Volume(), 60.35, 0.005);
    EXPECT_NEAR(Row(2).Volume(), 60.95, 0.005);
    EXPECT_NEAR(Row(3).Volume(), 59.74, 0.005);
    EXPECT_EQ(ErrCell(2), "0.99 ");
    EXPECT_EQ(ErrCell(3), "-1.01 ");
    EXPECT_DOUBLE_EQ(Row(2).Spend(), Row(2).Volume() * 60 / RunWorkTime());
    EXPECT_EQ(m.SplCommand[SplMngF::kRun].Caption(), " Стендикс");
    const auto journal = Journal();
    ASSERT_EQ(journal.size(), before + (yes ? 2 : 0));
    if (yes) {
      for (size_t k = 0; k < 2; ++k) {
        const auto& parts = journal[before + k];
        ASSERT_GT(parts.size(), 12u);
        EXPECT_EQ(parts[10], "60.350042375");
        EXPECT_EQ(parts[11], "60.35");
        EXPECT_EQ(parts[12], k == 0 ? "60.95" : "59.74");
      }
    }
    ASSERT_TRUE(m.Unload());
    AppWindows::Drop(AppWindows::SpillMng());
  }
}

// A run whose records the journal refuses (another program holds the file) and the operator gives up (Cancel at the
// locked-file question) is missing from the file alone: the processing page of this session lists it for its meters
// and counts it into their fit; the load of the next start finds the file's journal, without it.
TEST_F(Engine, ARunGivenUpAtItsAppendIsProcessedInItsSessionAndGoneAfterARestart) {
  ThreeMeters();
  SplMngF& m = Open();
  stx::files::SharedFile other;  // another program that lets nobody in
  ASSERT_TRUE(other.Hold(Cfg().ProtocolFile, stx::files::kRead | stx::files::kWrite, stx::files::kShareNone));
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
  ui->ExpectMsgBox(ui::Containing("возможно заблокирован другим приложением."), ui::vbCancel);
  ToTheEnd();
  ASSERT_TRUE(ui->VerifyScript());
  other.Close();
  EXPECT_TRUE(Journal().empty()) << "nothing of the run in the file";
  EXPECT_EQ(PrtclFun::ProtLast(), 1) << "both records in the session's array";
  ASSERT_TRUE(m.Unload());
  AppWindows::Drop(AppWindows::SpillMng());

  // "Обработка": the run of each meter listed and counted into the fit.
  ASSERT_TRUE(input::Click(Main().lblMenu[3]));
  EXPECT_EQ(Cfg().CurTabView, 4);
  for (int r : {2, 3}) {
    SCOPED_TRACE(r);
    ASSERT_GE(Row(r).PtrBeg(), 0);
    std::vector<double> volumes;
    for (int32_t p = Row(r).PtrBeg(); p <= Row(r).PtrEnd(); ++p) {
      const ProtRecord& rec =
          PrtclFun::ProtRecords()[static_cast<size_t>(PrtclFun::ProtIndex()[static_cast<size_t>(p)])];
      volumes.push_back(std::round(rec.Volume * 100) / 100);
      EXPECT_EQ(rec.InCalc, -1) << "counted into the fit";
    }
    std::sort(volumes.begin(), volumes.end());
    // (both rows name the same test meter, so each finds both records)
    EXPECT_EQ(volumes, (std::vector<double>{59.74, 60.95}));
  }

  // The next start's load: the journal is the file's, and the processing page has nothing to show.
  ASSERT_TRUE(input::Click(Main().lblMenu[1]));
  EXPECT_TRUE(PrtclFun::LoadProtocol());
  EXPECT_EQ(PrtclFun::ProtLast(), -1);
  ui->ExpectMsgBox(ui::Exactly("Нет данных о проливках!"), ui::vbOK);
  ASSERT_TRUE(input::Click(Main().lblMenu[3]));
  EXPECT_TRUE(ui->VerifyScript());
}

TEST_F(Engine, ATimedSeriesGoesOnByItselfAndEndsWithItsMessage) {
  ThreeMeters();
  Cfg().RunCount = 3;
  SplMngF& m = Open();
  Command(SplMngF::kRun);
  ASSERT_EQ(m.MeasRequested(), 3);
  std::vector<std::string> errPrevAtStart;
  for (int k = 0; k < 3; ++k) {
    errPrevAtStart.push_back(Row(2).ErrPrev());
    if (k == 2) ui->ExpectMsgBox(ui::Exactly("Процесс завершен!"), ui::vbOK);
    ToTheEnd();
  }
  EXPECT_EQ(m.MeasDone(), 3);
  EXPECT_EQ(errPrevAtStart, (std::vector<std::string>{"", "0.99 ", "0.99 0.99 "}));
  EXPECT_EQ(Journal().size(), 6u) << "three appends without a question";
  EXPECT_FALSE(Counting());
  EXPECT_EQ(m.CurCmdType(), SplMngF::kRun);
}

TEST_F(Engine, TheErrorHistoryOfASeriesKeepsTheLatestTwelve) {
  ThreeMeters();
  Cfg().RunCount = 14;
  Cfg().MainInterval = 5;
  SplMngF& m = Open();
  Command(SplMngF::kRun);
  for (int k = 1; k <= 13; ++k) {
    ToTheEnd();
    ASSERT_EQ(m.MeasDone(), k);
    // The next measurement has started: its history lists the error of each measurement so far, newest first,
    // at most twelve of them.
    const std::vector<std::string> history = stx::Split(stx::Trim(Row(2).ErrPrev()), " ");
    ASSERT_EQ(history.size(), std::min<size_t>(k, 12)) << "after measurement " << k << ": " << Row(2).ErrPrev();
    for (const std::string& e : history) EXPECT_NEAR(stx::Val(e), 0.93, 0.02) << e;
  }
  ui->ExpectMsgBox(ui::Exactly("Процесс завершен!"), ui::vbOK);
  ToTheEnd();
}

TEST_F(Engine, CommandThreeDuringASeriesStopsItAfterTheQuestion) {
  ThreeMeters();
  Cfg().RunCount = 3;
  SplMngF& m = Open();
  Command(SplMngF::kRun);
  for (int i = 0; i < 10; ++i) Marker();
  EXPECT_EQ(m.SplCommand[SplMngF::kRun].Caption(), " Остановить");
  ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbNo);
  Command(SplMngF::kRun);
  EXPECT_EQ(m.MeasDone(), 1);
  EXPECT_EQ(m.CurCmdType(), SplMngF::kRun);
  EXPECT_EQ(m.Counter()->Status(), 1);
  ui->RunFor(2000);
  EXPECT_EQ(m.MeasDone(), 1) << "no further measurement";
  for (const auto& b : ui->Boxes()) EXPECT_NE(b.prompt, "Процесс завершен!");
}

TEST_F(Engine, ATankRunEndsAtTheMainIntervalAfterOneMeasurement) {
  ThreeMeters();
  Cfg().RunCount = 3;
  Cfg().StartMode = 1;
  Cfg().MainInterval = 30;
  SplMngF& m = Open();
  Command(SplMngF::kRun);
  EXPECT_DOUBLE_EQ(m.MeasTime(), ImpCntC::MaxTimeLng());
  ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
  ToTheEnd();
  EXPECT_EQ(m.RunSeconds(), 30);
  EXPECT_EQ(m.MeasDone(), 1);
  EXPECT_EQ(m.MeasRequested(), 1);
  EXPECT_EQ(Journal().size(), 2u);
}

TEST_F(Engine, TheVolumeLimitEndsTheRun) {
  ThreeMeters();
  Cfg().MaxVolume = 20;
  SplMngF& m = Open();
  Command(SplMngF::kRun);
  ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbNo);
  ToTheEnd();
  // 1 l/s: the run ends in the second in which the reference passes 20 l.
  EXPECT_GT(m.RefVolume(), 20);
  EXPECT_LT(m.RefVolume(), 21.01);
  EXPECT_GE(m.RunSeconds(), 20);
  EXPECT_LE(m.RunSeconds(), 21);
  EXPECT_LT(RunWorkTime(), 22) << "the program stopped the unit";
}

// The reference read by hand: the dialog with the reference's entry name, and the volume it gives.
TEST_F(Engine, AReferenceWithoutAReadingTakesTheOperatorsEntry) {
  struct Case {
    int startMode;
    int unit;
    double volume, flow, divider;
    bool accept;
    double expected;
  };
  const Case cases[] = {
      {1, 0, 100, 10, 1, true, 100.106}, {1, 1, 100, 10, 1, true, 0.100106}, {0, 0, 0, 10, 1, true, 10},
      {0, 0, 42, 10, 1, true, 42},       {0, 0, 42, 10, 1, false, 0},
  };
  SetRows({{1, "Ручной эталон", 0, 0, 0, 1, 100}, {2, "Прибор", 2, 0, 1, 0, 100}});
  sim.SetPulseRate(2, 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.startMode) + " " + std::to_string(c.volume) + (c.accept ? " accept" : " cancel"));
    InpDefaultA() = 100;
    InpDefaultB() = 10;
    Cfg().StartMode = c.startMode;
    Cfg().MainInterval = 60;
    CfgSaveM::SetFlowUnit(static_cast<int16_t>(c.unit));
    SplMngF& m = Open();
    Command(SplMngF::kRun);
    ui->ExpectModal("InpDatF", [&](ui::Form& f) {
      auto& d = static_cast<InpDatF::Window&>(f);
      EXPECT_EQ(d.EditItem.Caption(), "Ручной эталон");
      d.EditItem.Value(0, stx::Variant(c.volume));
      d.EditItem.Value(1, stx::Variant(c.flow));
      d.EditItem.Value(2, stx::Variant(c.divider));
      for (int16_t i = 0; i < 3; ++i) d.EditItem.OnEditFinished(i);
      ASSERT_TRUE(input::Click(d.EditItem.lblCommand[c.accept ? 0 : 1]));
    });
    if (c.expected > 0) ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbNo);
    ToTheEnd();
    if (c.startMode == 0) {
      ASSERT_NEAR(RunWorkTime(), 60.350042375, 1e-9);
    }
    const double expected = c.startMode == 0 && c.volume <= 0 ? 10.0 / 1 * RunWorkTime() / 60 : c.expected;
    EXPECT_NEAR(Row(1).Volume(), expected, 1e-9);
    EXPECT_DOUBLE_EQ(InpDefaultA(), c.accept ? c.divider : 100) << "the dialog's values are kept for the next time";
    EXPECT_EQ(Row(2).ErrCur() != 0, c.expected > 0);
    ASSERT_TRUE(m.Unload());
    AppWindows::Drop(AppWindows::SpillMng());
    CfgSaveM::SetFlowUnit(0);
  }
}

}  // namespace
