// The single-channel and two-channel ultrasonic meters of the built-in rig calibrated from end to end through the
// program's own windows: the operator connects both single-channel meters and both rows of the two-channel meter
// (one meter at address 15 behind channels 15 and 24) through the counter unit's channel switch, runs a timed flow
// run at three flows into the journal, fits K and P for each row on the processing page and writes them from the
// results window, and runs again: each row, which read with its own error before, now reads within the bound the
// pulse counting and the fit's rounding allow. The two-channel meter falling silent before the write is told in the
// program's own words, keeps its pair, and the journal keeps every record.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 187;
constexpr int kDevCom = 188;

struct MeterRow {
  int row;  // device row = counter channel
  const char* series;
  double errorPercent;  // the error the built-in rig gives the meter's channel
  int addr, link;       // network address and measuring channel of the row
};
const MeterRow kMeters[] = {
    {13, "311-4", 0.8, 13, 1}, {14, "311-1", -0.6, 14, 1}, {15, "222-1", 0.7, 15, 1}, {24, "222-2", -0.5, 15, 2}};
constexpr int kRefRow = 8;
const double kHz[] = {20, 30, 45};
constexpr double kRunSeconds = 60;

class Ultrasonic : public RigProgram {
 protected:
  Ultrasonic() : RigProgram(kCounterCom, kDevCom) {}

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    Cfg().MainInterval = static_cast<int32_t>(kRunSeconds);
    Cfg().RunCount = 1;
    ASSERT_GE(DevRowCount(), 24);
    ReferenceRow(kRefRow);
    for (const MeterRow& m : kMeters) {
      SCOPED_TRACE(m.series);
      // The operator gives the rows of the two-channel meter its address and their measuring channels.
      Row(m.row).NetAddr(m.addr);
      Row(m.row).Link(m.link);
      DevTablePtr()->UpdateRow(m.row);
      SelectDevice(m.row);
      Tool(DevCmdM::kConnect);
      ASSERT_NE(Row(m.row).Connected(), 0) << "not connected";
      ASSERT_EQ(Row(m.row).Link(), m.link);
      ASSERT_EQ(Row(m.row).Connected(), m.link == 1 && m.addr != 15 ? 13 : 15);
      ASSERT_FLOAT_EQ(Row(m.row).ImpulseWOutVal(), 100.0f);
      ASSERT_EQ(OpenChannel(), 0) << "the channel is closed again";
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
  // Three runs; the worst counting bound of a run, in parts.
  double RunThree(const std::function<void(const MeterRow&, double err, double bound)>& check) {
    double worst = 0;
    for (double hz : kHz) {
      SCOPED_TRACE(std::to_string(hz) + " Hz");
      SetFlow(hz);
      if (HasFatalFailure()) return worst;
      const double lpm = rig->Loop().Flow();
      EXPECT_GT(lpm, 100);
      // Both edges of a pulse count, a count may be lost at either end, the journal keeps hundredths of a litre:
      // for the meter and for the reference.
      const double litres = lpm * kRunSeconds / 60;
      const double bound = 2 * (1 / (2 * 100.0) + 0.005) / litres;
      worst = std::max(worst, bound);
      const std::map<int, double> errors = RunOnce();
      for (const MeterRow& m : kMeters) check(m, errors.at(m.row), bound);
    }
    return worst;
  }
  SplListF* Results() { return dynamic_cast<SplListF*>(AppWindows::Results().get()); }
  // K1 as the row's meter holds it.
  float MeterK(const MeterRow& m) const {
    if (auto* s = rig->Us311(m.row)) return s->HoldingFloat(0xC0F0);
    return rig->Us222(m.row)->HoldingFloat(static_cast<uint16_t>(557 + 2 * (m.link - 1)));
  }

  DriveC* drive = nullptr;
};

TEST_F(Ultrasonic, ThreeFlowsFittedAndWrittenBringEachRowWithinTheBound) {
  const double worst = RunThree(
      [](const MeterRow& m, double err, double bound) { EXPECT_NEAR(err, m.errorPercent, 100 * bound) << m.series; });
  ASSERT_EQ(Journal().size(), 3 * std::size(kMeters));

  Menu(3);
  ASSERT_NE(Results(), nullptr);
  for (const MeterRow& m : kMeters) {
    SCOPED_TRACE(m.series);
    SelectDevice(m.row);
    ASSERT_TRUE(input::Click(Results()->lblTtl[SplListF::kWrite]));
    EXPECT_NEAR(Row(m.row).KVal(), 1 / (1 + m.errorPercent / 100), 1e-3);
    EXPECT_FLOAT_EQ(MeterK(m), Row(m.row).KVal());
    // The range window open beside the results shows the pair written.
    RangeF* range = LoadedRangeWin();
    ASSERT_NE(range, nullptr);
    EXPECT_FLOAT_EQ(range->CoefficientK(1), Row(m.row).KVal());
    EXPECT_FLOAT_EQ(range->CoefficientK(2), Row(m.row).KVal());
  }
  Menu(1);
  AppWindows::Drop(AppWindows::SpillMng());

  // The fitting runs' counting moves the line by up to sqrt(3) times their bound, the run's own adds its bound; the
  // row method keeps K to five significant digits (half a unit of the fifth: 5e-5 of K).
  const double after = 100 * ((std::sqrt(3.0) + 1) * worst + 5e-5);
  RecordProperty("bound_after_percent", std::to_string(after));
  ASSERT_LT(after, 0.05);
  OpenRunManager();
  if (HasFatalFailure()) return;
  RunThree([after](const MeterRow& m, double err, double) { EXPECT_NEAR(err, 0, after) << m.series; });
  EXPECT_EQ(Journal().size(), 6 * std::size(kMeters));
}

TEST_F(Ultrasonic, TheTwoChannelMeterSilentAtTheWriteKeepsItsPairAndTheJournal) {
  RunThree([](const MeterRow&, double, double) {});
  ASSERT_EQ(Journal().size(), 3 * std::size(kMeters));
  Menu(3);
  ASSERT_NE(Results(), nullptr);
  const MeterRow& dk1 = kMeters[3];
  SelectDevice(dk1.row);
  const float k = Row(dk1.row).KVal(), p = Row(dk1.row).PVal();
  rig->Us222(dk1.row)->SetDeaf(true);
  ui->ExpectMsgBox(ui::Containing("Ошибка связи с прибором"), ui::vbOK).WithTitle(ui::Exactly("CheckConnect"));
  ASSERT_TRUE(input::Click(Results()->lblTtl[SplListF::kWrite]));
  EXPECT_FLOAT_EQ(Row(dk1.row).KVal(), k);
  EXPECT_FLOAT_EQ(Row(dk1.row).PVal(), p);
  EXPECT_FLOAT_EQ(MeterK(dk1), 1.0f);
  EXPECT_EQ(Journal().size(), 3 * std::size(kMeters));

  // Heard again, the range window reads each model's table and writes a K changed in it.
  rig->Us222(dk1.row)->SetDeaf(false);
  for (const MeterRow* m : {&kMeters[0], &kMeters[3]}) {
    SCOPED_TRACE(m->series);
    SelectDevice(m->row);
    RangeF* range = LoadedRangeWin();
    ASSERT_NE(range, nullptr);
    range->ReadPrm();
    EXPECT_FLOAT_EQ(range->CoefficientK(1), 1.0f);
    EXPECT_EQ(range->RangePrm.Text(7 + (m->addr == 15)), "Один диапазон");
    range->RangePrm.Value(2, stx::Variant(1.0025f));
    ASSERT_TRUE(range->WritePrm());
    EXPECT_FLOAT_EQ(MeterK(*m), 1.0025f);
    EXPECT_FLOAT_EQ(range->CoefficientK(1), 1.0025f);
  }
  EXPECT_EQ(Journal().size(), 3 * std::size(kMeters));
}

}  // namespace
}  // namespace e2e
