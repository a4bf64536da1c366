// The monitor on the simulated counter unit with both clocks driven: the statistics of each row over the cycles, the
// error against the group's reference, the velocity in the pipe, the monitor file written and read back, the cycle
// cut short that ends the restarts, and a monitor file that cannot be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/core/ovtabf.h"
#include "base/devcolumns.h"
#include "base/splpubv.h"
#include "config/settings.h"
#include "platform/files/files.h"
#include "platform/text/vbstring.h"
#include "runs/runfiles.h"
#include "tests/runs/runs_fixture.h"

namespace {

using runstest::RowSpec;
using runstest::RunTest;
namespace ui = stx::ui;
namespace input = stx::ui::input;

// Pulses per litre of every row: fine enough that the counts of a two-second cycle give the flow to 1e-4.
constexpr double kImpulse = 10000;

class Monitor : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    if (HasFatalFailure()) return;
    Cfg().AuxInterval = 2;
  }
  // The unit's pulse rate on a channel for a flow in л/мин: a count is half a pulse-weight's litre.
  void Flow(int channel, double litresPerMinute) { sim.SetPulseRate(channel, litresPerMinute / 60 * 2 * kImpulse); }
  bool Counting() { return Mng().Counter() && Mng().Counter()->Status() > 1; }

  // The monitor started from its command, with the unit counting its first cycle.
  SplMngF& Start() {
    OpenRunManager();
    SplMngF& m = Mng();
    input::Click(m.SplCommand[SplMngF::kMonitor]);
    EXPECT_EQ(m.CurCmdType(), SplMngF::kMonitor);
    EXPECT_TRUE(sim.WaitCommand(0x10, 2000));
    starts = sim.StartCount();
    return m;
  }
  // One cycle to its end; with a restart expected, until the next one counts.
  bool Cycle(bool restart = true) {
    SplMngF& m = Mng();
    const int cycle = m.MonCycles() + 1;
    const int started = sim.StartCount();
    sim.AdvanceTicks(sim.MeasuringTicks() + 10);
    return PumpUntil([&] { return m.MonCycles() == cycle && (!restart || sim.StartCount() > started); });
  }
  std::vector<std::vector<std::string>> FileLines(const std::string& path) {
    std::vector<std::vector<std::string>> out;
    const std::optional<std::string> text = stx::files::ReadText1251(path);
    if (!text) return out;
    EXPECT_TRUE(text->empty() || text->substr(text->size() - 2) == "\r\n");
    for (const std::string& line : stx::Split(*text, "\r\n"))
      if (!line.empty()) out.push_back(stx::Split(line, ","));
    return out;
  }
  int starts = 0;
};

// A row's flows over the cycles so far, and what the statistics of them are computed in two passes.
struct Stats {
  double mean = 0, s2 = 0, min = 0, max = 0;
  static Stats Of(const std::vector<double>& f) {
    Stats s;
    s.min = *std::min_element(f.begin(), f.end());
    s.max = *std::max_element(f.begin(), f.end());
    for (double x : f) s.mean += x / double(f.size());
    for (double x : f) s.s2 += (x - s.mean) * (x - s.mean);
    return s;
  }
};

// A free row first (block without reference), group 1 with its reference and a meter without a diameter, group 2
// whose reference stands still.
TEST_F(Monitor, StatisticsErrorsAndVelocitiesFollowTheCycles) {
  SetRows({{1, "Свободный", 3, 0, -1, 0, kImpulse},
           {2, "Эталон 1", 1, 0, 0, 1, kImpulse},
           {3, "Прибор 1", 2, 0, 1, 0, kImpulse},
           {4, "Эталон 2", 4, 0, 0, 2, kImpulse},
           {5, "Прибор 2", 5, 0, 2, 0, kImpulse}});
  for (int i : {1, 2, 4, 5}) Row(i).DiameterVal(50);
  Row(3).DiameterVal(0);
  Flow(3, 60);
  Flow(5, 6);
  SplMngF& m = Start();
  ASSERT_EQ(m.RunTable(), (std::vector<int16_t>{0, 1, 2, 3, 4, 5}));

  const double refFlows[] = {10, 12, 11};
  std::map<int, std::vector<double>> seen;
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE(cycle);
    Flow(1, refFlows[cycle - 1]);
    Flow(2, refFlows[cycle - 1] * 1.01);
    ASSERT_TRUE(Cycle()) << "cycle " << cycle;
    for (int i = 1; i <= 5; ++i) seen[i].push_back(Row(i).Spend());
    EXPECT_NEAR(Row(2).Spend(), refFlows[cycle - 1], 0.02);
    for (int i = 1; i <= 5; ++i) {
      SCOPED_TRACE(Row(i).EntryName());
      const Stats s = Stats::Of(seen[i]);
      EXPECT_NEAR(Row(i).SpendAve(), s.mean, 1e-9);
      EXPECT_EQ(Row(i).SpendMin(), s.min);
      EXPECT_EQ(Row(i).SpendMax(), s.max);
      EXPECT_NEAR(Row(i).SpendS2(), s.s2, 1e-9);
      EXPECT_NEAR(Row(i).SpendVar(), s.mean > 0 ? (s.max - s.min) / s.mean * 50 : 0, 1e-9);
      if (cycle > 1) {
        EXPECT_NEAR(Row(i).SpendSgm(), std::sqrt(s.s2 / (cycle - 1)), 1e-9);
      }
    }
    if (cycle == 1) {
      EXPECT_EQ(Row(2).SpendS2(), 0);
      EXPECT_EQ(Row(2).SpendVar(), 0);
    }
    // The error of a member is that of its mean against the reference's mean.
    const double m2 = Row(2).SpendAve(), m3 = Row(3).SpendAve();
    EXPECT_NEAR(Row(3).ErrCur(), (m3 - m2) / m2 * 100, 1e-9);
    EXPECT_NEAR(Row(3).ErrCur(), 1, 0.05);
    EXPECT_EQ(Row(2).ErrCur(), 0);
    EXPECT_EQ(Row(1).ErrCur(), 0) << "no reference";
    EXPECT_EQ(Row(5).ErrCur(), 0) << "a reference that stands still gives no error";
    // The velocity of a group is its reference's flow of the cycle; without one the first row's.
    EXPECT_NEAR(Row(2).VFlow(), RunFiles::FlowVelocity(Row(2).Spend(), 50, 1, 60), 1e-12);
    EXPECT_EQ(Row(3).VFlow(), 0) << "DN 0";
    EXPECT_NEAR(Row(1).VFlow(), 0.509295817894065, 5e-4) << "DN 50 at 60 л/мин";
    EXPECT_EQ(Row(5).VFlow(), Row(1).VFlow());
    EXPECT_EQ(Row(4).VFlow(), Row(1).VFlow());
  }
  const Stats s = Stats::Of(seen[2]);
  EXPECT_NEAR(s.mean, 11, 0.02);
  EXPECT_NEAR(Row(2).SpendS2(), 2, 0.02);
  EXPECT_NEAR(Row(2).SpendSgm(), 1, 0.01);
  EXPECT_NEAR(Row(2).SpendVar(), 100.0 / 11, 0.02);
  EXPECT_EQ(RunWorkTime(), 0);
  EXPECT_TRUE(Counting());
}

// The table shows a monitor's first cycle as the cycle's flow in the flow, mean, minimum and maximum columns, whatever
// a former monitor or run left in them (the mean of a former session stood beside the new minimum and maximum).
TEST_F(Monitor, TheFirstCycleShowsTheFlowAsMeanMinimumAndMaximum) {
  SetRows({{1, "Эталон", 1, 0, 0, 1, kImpulse}, {2, "Прибор", 2, 0, 1, 0, kImpulse}});
  for (int i : {1, 2}) {
    Row(i).SpendAve(243.71);
    Row(i).SpendMin(243.71);
    Row(i).SpendMax(243.71);
    DevTablePtr()->UpdateRow(i);
  }
  Flow(1, 165);
  Flow(2, 165 * 1.01);
  Start();
  ASSERT_TRUE(Cycle());
  OvTabF* t = DevTabWin();
  ASSERT_NE(t, nullptr);
  const std::vector<int16_t> columns{ColSpend, ColSpendAve, ColSpendMin, ColSpendMax};
  for (int g = 1; g < t->Grid.Rows(); ++g) {
    const int row = t->Grid.RowData(g);
    SCOPED_TRACE(Row(row).EntryName());
    EXPECT_NEAR(Row(row).Spend(), row == 1 ? 165 : 165 * 1.01, 0.05);
    int shown = 0;
    for (int b = 0; b < t->Grid.Cols(); ++b) {
      if (std::find(columns.begin(), columns.end(), t->Grid.ColData(b)) == columns.end()) continue;
      EXPECT_EQ(t->Grid.TextMatrix(g, b), SplPubV::FormatSignif(Row(row).Spend(), 5))
          << "column " << t->Grid.ColData(b);
      ++shown;
    }
    EXPECT_GE(shown, 2) << "the flow and its mean are shown";
  }
  EXPECT_EQ(Row(2).SpendAve(), Row(2).Spend());
}

// The reference of one group running as a member of another: listed twice, its statistics step once a cycle.
TEST_F(Monitor, ADeviceListedTwiceAddsItsDeviationOnce) {
  SetRows({{1, "Эталон 1", 1, 0, 0, 1, kImpulse}, {2, "Эталон 2", 2, 0, 1, 2, kImpulse}});
  SplMngF& m = Start();
  ASSERT_EQ(m.RunTable(), (std::vector<int16_t>{0, 1, 2, 2}));
  std::vector<double> seen;
  for (double f : {10.0, 12.0, 11.0}) {
    Flow(1, 20);
    Flow(2, f);
    ASSERT_TRUE(Cycle());
    seen.push_back(Row(2).Spend());
  }
  const Stats s = Stats::Of(seen);
  EXPECT_NEAR(Row(2).SpendS2(), s.s2, 1e-9);
  EXPECT_NEAR(Row(2).SpendAve(), s.mean, 1e-9);
  EXPECT_NEAR(Row(2).ErrCur(), 0, 1e-12) << "its last row is the reference of its own group";
}

TEST_F(Monitor, TheFileGetsOneLinePerRowAndCycleFromTheCycleAfterLoggingWentOn) {
  SetRows({{1, "Эталон", 1, 0, 0, 1, kImpulse, "GT77"}, {2, "Прибор", 2, 0, 1, 0, kImpulse, "PEL"}});
  Row(1).DevNumTxt("0000101");
  Row(1).Link(7);
  Row(1).DiameterVal(50);
  Row(2).DevNumTxt("0000202");
  Row(2).DiameterVal(32);
  Flow(1, 30);
  Flow(2, 30.3);
  SplMngF& m = Start();
  ASSERT_FALSE(m.LogOn());
  ASSERT_TRUE(Cycle());
  EXPECT_FALSE(stx::files::FileExists(Cfg().MonitorFile)) << "logging off";
  // Switched on during the second cycle: that cycle's end writes.
  ASSERT_TRUE(input::Click(m.ImMon[0]));
  ASSERT_TRUE(m.LogOn());
  std::vector<double> means;
  for (int cycle = 2; cycle <= 3; ++cycle) {
    ASSERT_TRUE(Cycle());
    EXPECT_TRUE(m.MonFileOpen());
    means.push_back(Row(1).SpendAve());
    means.push_back(Row(2).SpendAve());
  }
  const auto lines = FileLines(Cfg().MonitorFile);
  ASSERT_EQ(lines.size(), 4u);
  for (size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(k);
    const auto& f = lines[k];
    ASSERT_EQ(f.size(), 13u);
    EXPECT_EQ(f[0].size(), 10u);
    EXPECT_EQ(f[1].size(), 8u);
    EXPECT_EQ(f[6], RunFiles::Num(means[k])) << "the mean after the cycle";
  }
  // One stamp per cycle.
  EXPECT_EQ(lines[0][0] + lines[0][1], lines[1][0] + lines[1][1]);
  EXPECT_EQ(lines[2][0] + lines[2][1], lines[3][0] + lines[3][1]);
  EXPECT_EQ(std::vector<std::string>(lines[0].begin() + 2, lines[0].begin() + 5),
            (std::vector<std::string>{"GT77", "0000101", "7"}));
  EXPECT_EQ(lines[0][12], "50");
  EXPECT_EQ(lines[1][2], "PEL");
  EXPECT_EQ(lines[1][12], "32");
  EXPECT_EQ(lines[3][11], RunFiles::Num(Row(2).ErrCur()));
  EXPECT_EQ(lines[3][10], RunFiles::Num(Row(2).SpendS2()));

  // Logging off closes the file; the next cycle writes nothing.
  ASSERT_TRUE(input::Click(m.ImMon[1]));
  EXPECT_FALSE(m.MonFileOpen());
  ASSERT_TRUE(Cycle());
  EXPECT_EQ(FileLines(Cfg().MonitorFile).size(), 4u);
}

TEST_F(Monitor, ACycleCutShortIsNotProcessedAndEndsTheRestarts) {
  SetRows({{1, "Эталон", 1, 0, 0, 1, kImpulse}, {2, "Прибор", 2, 0, 1, 0, kImpulse}});
  Flow(1, 30);
  Flow(2, 30);
  SplMngF& m = Start();
  ASSERT_TRUE(input::Click(m.ImMon[0]));
  ASSERT_TRUE(Cycle());
  const double mean = Row(2).SpendAve();
  ASSERT_EQ(FileLines(Cfg().MonitorFile).size(), 2u);
  // The unit now ends its cycles after 1.8 s of the 2 s interval.
  sim.SetMeasuringTicks(static_cast<int64_t>(1.8 / sim.TickSec()));
  Flow(2, 60);
  const int started = sim.StartCount();
  ASSERT_TRUE(Cycle(false));

  ui->RunFor(1000);
  EXPECT_EQ(sim.StartCount(), started) << "no restart";
  EXPECT_FALSE(Counting());
  EXPECT_EQ(m.CurCmdType(), SplMngF::kMonitor) << "the mode stays until the operator switches";
  EXPECT_EQ(Row(2).SpendAve(), mean);
  EXPECT_EQ(Row(2).SpendS2(), 0);
  EXPECT_EQ(FileLines(Cfg().MonitorFile).size(), 2u) << "nothing written";
}

// A monitor file that cannot be opened is named once in a box; the statistics and the restarts go on.
TEST_F(Monitor, AFileThatCannotBeOpenedIsReportedOnceAndTheCyclesGoOn) {
  SetRows({{1, "Эталон", 1, 0, 0, 1, kImpulse}, {2, "Прибор", 2, 0, 1, 0, kImpulse}});
  Flow(1, 30);
  Flow(2, 30);
  Cfg().MonitorFile = Path("нет такой папки/Monitor.txt");
  SplMngF& m = Start();
  ASSERT_TRUE(input::Click(m.ImMon[0]));
  ui->ExpectMsgBox(ui::Exactly("Не удалось открыть файл <" + Cfg().MonitorFile + ">."), ui::vbOK);
  for (int cycle = 1; cycle <= 3; ++cycle) {
    ASSERT_TRUE(Cycle()) << cycle;
    EXPECT_NEAR(Row(2).SpendAve(), 30, 0.05);
  }
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_FALSE(m.MonFileOpen());
  // Once the folder exists, the next monitor writes.
  std::filesystem::create_directories(Path("нет такой папки"));
  const int before = sim.StartCount();
  input::Click(m.SplCommand[SplMngF::kMonitor]);
  ASSERT_TRUE(PumpUntil([&] { return sim.StartCount() > before && sim.Running(); }));
  ASSERT_TRUE(Cycle());
  EXPECT_EQ(FileLines(Cfg().MonitorFile).size(), 2u);
}

}  // namespace
