// The multi-channel ultrasonic meters of the built-in rig calibrated from end to end through the program's own
// windows: the operator connects the 5xx, the 1xx and the 7xx through the counter unit's channel switch, gives each
// row the row method of its meter's scheme, runs a timed flow run at a slow flow and three others into the journal,
// fits K and P for each meter on the processing page and writes them from the results window, and runs again. Each
// meter reads with an error and an offset of its own before; the row method takes P from the slow run's offset and
// K from the ratio of the corrected flows, and after the write each meter reads what that pair gives. A meter that
// falls silent before the write is told in the program's own words, keeps its pair, and the journal keeps every
// record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 197;
constexpr int kDevCom = 198;

struct MeterRow {
  int row;  // device row = counter channel = network address
  const char* series;
  int calcType;  // the row method of the meter's scheme: 1 for the Z-scheme, 6 for the chords of the 7xx
  double cs;     // the scheme's share of the P factor
};
const MeterRow kMeters[] = {{2, "5xx", 1, 1.0}, {9, "1xx", 1, 1.0}, {22, "7xx", 6, 0.86}};
constexpr int kRefRow = 8;
// A slow run (about 50 l/min: under 0.5 m/s in the meters' 50 mm pipe, where the row method corrects the offset)
// and three over the meters' range (about 130, 300 and 500 l/min on the built-in pump curve).
const double kHz[] = {16, 20, 30, 45};
constexpr double kRunSeconds = 60;

// The meters' rule: P moves the raw flow (m3/h) by P times the inner diameter (mm) times this, times the scheme's
// share; a flow in l/s over the diameter squared (mm2) times 4000 / pi is the velocity in m/s.
constexpr double kPPerMm = 3.180862562;
constexpr double kVelocityPerMm2 = 4000 / 3.14159265358979;

class Multichannel : public RigProgram {
 protected:
  Multichannel() : RigProgram(kCounterCom, kDevCom) {}

  // The converter goes down to 15 Hz, so that the pump gives the slow run.
  void WriteStartSettings() override {
    std::vector<std::string> lines = RigKeyLines();
    for (std::string& line : lines)
      if (line.rfind("DRIVEM=", 0) == 0) line = stx::Replace(line, "|20|18|50|", "|20|15|50|");
    WriteSettings(lines);
  }

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    Cfg().MainInterval = static_cast<int32_t>(kRunSeconds);
    Cfg().RunCount = 1;
    ASSERT_GE(DevRowCount(), 22);
    ReferenceRow(kRefRow);
    for (const MeterRow& m : kMeters) {
      SCOPED_TRACE(m.series);
      SelectDevice(m.row);
      Tool(DevCmdM::kConnect);
      ASSERT_NE(Row(m.row).Connected(), 0) << "not connected";
      ASSERT_EQ(Row(m.row).Link(), 1);
      ASSERT_FLOAT_EQ(Row(m.row).ImpulseWOutVal(), 100.0f);
      ASSERT_EQ(OpenChannel(), 0) << "the channel is closed again";
      // The calculation type, as the operator enters it in the row's column of the device table.
      Row(m.row).Text(Columns().ColCalcMode, std::to_string(m.calcType));
    }
    ConnectPump(drive);
    if (HasFatalFailure()) return;
    OpenRunManager();
  }
  std::map<int, double> RunOnce() {
    std::map<int, double> errors;
    Command(SplMngF::kRun);
    ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
    EXPECT_TRUE(ToTheEnd()) << "the run never ended";
    for (const MeterRow& m : kMeters) errors[m.row] = Row(m.row).ErrCur();
    Command(SplMngF::kSetup);
    return errors;
  }
  // The counting of a timed run: the unit counts both edges of every pulse (two counts a pulse), and a count
  // started or ended inside a pulse is lost, so each counted volume may be short by up to one count. The journal
  // keeps the volumes at full precision, so a meter's relative error against the reference is off by at most one
  // count of the meter and one of the reference over the volume.
  double CountingBound(const MeterRow& m, double litres) {
    const double meterCount = 1 / (2 * Row(m.row).ImpulseWOutVal());
    const double refCount = 1 / (2 * Row(kRefRow).ImpulseWOutVal());
    return (meterCount + refCount) / litres;
  }
  // A run at each flow; each meter's error and the true flow (l/min) of each run are given to check.
  std::vector<double> RunAll(const std::function<void(const MeterRow&, double lpm, double err, double bound)>& check) {
    std::vector<double> flows;
    for (double hz : kHz) {
      SCOPED_TRACE(std::to_string(hz) + " Hz");
      SetFlow(hz);
      if (HasFatalFailure()) return flows;
      const double lpm = rig->Loop().Flow();
      EXPECT_GT(lpm, 40);
      flows.push_back(lpm);
      const std::map<int, double> errors = RunOnce();
      for (const MeterRow& m : kMeters) check(m, lpm, errors.at(m.row), CountingBound(m, lpm * kRunSeconds / 60));
    }
    return flows;
  }
  SplListF* Results() { return dynamic_cast<SplListF*>(AppWindows::Results().get()); }
  // The raw flow (l/min) of the meter on a row at a true flow while its K and P are 1 and 0.
  double Raw(const MeterRow& m, double lpm) const {
    const stx::sim::MeterEntry meter = MeterOn(m.row);
    return lpm * (1 + meter.errorPercent / 100) + meter.offsetLpm;
  }

  DriveC* drive = nullptr;
};

TEST_F(Multichannel, FlowsFittedByTheRowMethodAndWrittenGiveEachSeriesItsOffsetAsP) {
  if (HasFatalFailure()) return;
  std::map<int, double> worst;  // the worst counting bound of a meter's runs, in parts
  const std::vector<double> flows = RunAll([&](const MeterRow& m, double lpm, double err, double bound) {
    EXPECT_NEAR(err, InjectedErrorPercent(m.row, lpm), 100 * bound) << m.series;
    worst[m.row] = std::max(worst[m.row], bound);
  });
  ASSERT_EQ(flows.size(), std::size(kHz));
  ASSERT_EQ(Journal().size(), std::size(kHz) * std::size(kMeters));

  Menu(3);
  ASSERT_NE(Results(), nullptr);
  for (const MeterRow& m : kMeters) {
    SCOPED_TRACE(m.series);
    SelectDevice(m.row);
    ASSERT_EQ(SplPubV::Lists().CalcType, m.calcType);
    const double D = Row(m.row).DiameterVal();
    ASSERT_FLOAT_EQ(D, 50.0f) << "the inner diameter read from the meter";
    const double G = D * kPPerMm * m.cs;  // m3/h per unit of P
    // What the rule gives from the meter's own error and offset: the slow runs (under 0.5 m/s and more than 1 %
    // off) give the mean offset, which P takes; K is the ratio of the flows so corrected. The counting moves a slow
    // run's offset by up to its bound times its flow.
    double offset = 0, offsetBound = 0;
    int slow = 0;
    for (double lpm : flows) {
      const double v = lpm / 60 * kVelocityPerMm2 / (D * D);
      if (v >= 0.5 || std::abs(Raw(m, lpm) / lpm - 1) <= 0.01) continue;
      offset += Raw(m, lpm) - lpm;
      offsetBound = std::max(offsetBound, lpm * CountingBound(m, lpm * kRunSeconds / 60));
      ++slow;
    }
    ASSERT_EQ(slow, 1) << "one slow run";
    offset /= slow;
    std::vector<double> x, y;
    for (double lpm : flows) x.push_back(Raw(m, lpm) - offset), y.push_back(lpm);
    const double k = SplPubV::RatioScale(x, y);

    ASSERT_TRUE(input::Click(Results()->lblTtl[SplListF::kWrite]));
    const double pWant = offset * 0.06 / G;
    EXPECT_NEAR(Row(m.row).PVal(), pWant, offsetBound * 0.06 / G + 5e-7) << "P is the slow run's offset";
    EXPECT_GT(std::abs(pWant), 1e-4);
    // Each ratio is off by its counting and the offset's share; the row keeps K to five significant digits.
    EXPECT_NEAR(Row(m.row).KVal(), k, k * (2 * worst[m.row] + offsetBound / flows.front() + 5e-5));
    stx::sim::McMeterSim* meter = rig->McMeter(m.row);
    EXPECT_FLOAT_EQ(meter->HoldingFloat(meter->KReg(0)), Row(m.row).KVal());
    EXPECT_FLOAT_EQ(meter->HoldingFloat(meter->PReg(0)), Row(m.row).PVal());
  }
  Menu(1);
  AppWindows::Drop(AppWindows::SpillMng());

  // After: each meter reads what its written pair makes of its raw flow, within the counting of the run alone; a
  // P that missed the offset would miss by the offset's share at every flow.
  OpenRunManager();
  if (HasFatalFailure()) return;
  RunAll([this](const MeterRow& m, double lpm, double err, double bound) {
    const double G = Row(m.row).DiameterVal() * kPPerMm * m.cs;
    const double indicated = Row(m.row).KVal() * (Raw(m, lpm) - Row(m.row).PVal() * G / 0.06);
    EXPECT_NEAR(err, (indicated / lpm - 1) * 100, 100 * bound) << m.series;
  });
  EXPECT_EQ(Journal().size(), 2 * std::size(kHz) * std::size(kMeters));
}

TEST_F(Multichannel, AMeterSilentAtTheWriteKeepsItsPairAndTheJournal) {
  if (HasFatalFailure()) return;
  RunAll([](const MeterRow&, double, double, double) {});
  ASSERT_EQ(Journal().size(), std::size(kHz) * std::size(kMeters));
  Menu(3);
  ASSERT_NE(Results(), nullptr);
  const MeterRow& dk1 = kMeters[1];
  SelectDevice(dk1.row);
  const float k = Row(dk1.row).KVal(), p = Row(dk1.row).PVal();
  rig->McMeter(dk1.row)->SetSilent(-1);
  ui->ExpectMsgBox(ui::Containing("Ошибка связи с прибором"), ui::vbOK).WithTitle(ui::Exactly("CheckConnect"));
  ASSERT_TRUE(input::Click(Results()->lblTtl[SplListF::kWrite]));
  EXPECT_FLOAT_EQ(Row(dk1.row).KVal(), k);
  EXPECT_FLOAT_EQ(Row(dk1.row).PVal(), p);
  EXPECT_FLOAT_EQ(rig->McMeter(dk1.row)->HoldingFloat(rig->McMeter(dk1.row)->KReg(0)), 1.0f);
  EXPECT_EQ(Journal().size(), std::size(kHz) * std::size(kMeters));
}

}  // namespace
}  // namespace e2e
