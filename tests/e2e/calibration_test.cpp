// A meter calibrated from end to end on the simulated rig, through the program's own windows: the operator logs
// in, connects the GT10, GT77 and PEL of the built-in rig through the counter unit's channel switch, sets three
// flows through the pump converter and runs a timed flow run at each into the journal, opens the processing page,
// fits K and P for each meter and writes them into it, and runs again: each meter, which read with its own error
// and offset before, now reads within the bound the pulse counting allows, or, fitted through a fixed point, what
// its written line gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "drivers/electromagnetic/common/viewf_frame.h"
#include "native/bind/nativebind.h"
#include "tests/controls/rowedit/rowedit_testing.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 191;
constexpr int kDevCom = 192;

// The meters of the built-in rig under test: device row = counter channel = network address. Each reads with an
// error and an offset of its own (the rig's description), so the fit must get P right as well as K.
struct MeterRow {
  int row;
  const char* model;
  int calcType;  // the calculation type the operator gives the row
};
// The GT77 is fitted with the fixed point of its range II (type 4): its new line passes through the point where
// range II gave the transition flow, and its error after the write is the error of that line.
const MeterRow kMeters[] = {{1, "GT10", 0}, {3, "GT77", 4}, {4, "PEL", 0}};
constexpr int kRefRow = 8;  // the reference meter, 100 pulses a litre
// Three converter frequencies over the meters' range: about 130, 300 and 500 l/min on the built-in pump curve.
const double kHz[] = {20, 30, 45};
constexpr double kRunSeconds = 60;

class Calibration : public RigProgram {
 protected:
  Calibration() : RigProgram(kCounterCom, kDevCom) {}

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    Cfg().MainInterval = static_cast<int32_t>(kRunSeconds);
    Cfg().RunCount = 1;
    ReferenceRow(kRefRow);
  }

  // The operator selects each meter's row and presses "Подключить".
  void ConnectMeters() {
    for (const MeterRow& m : kMeters) {
      SCOPED_TRACE(m.model);
      SelectDevice(m.row);
      Tool(DevCmdM::kConnect);
      ASSERT_NE(Row(m.row).Connected(), 0) << "not connected";
      ASSERT_EQ(Row(m.row).GrNum(), 1);
      ASSERT_EQ(OpenChannel(), 0) << "the channel is closed again";
    }
  }
  // The flow set through the converter: the pump runs at the frequency written.
  void SetFlow(double hz) {
    DriveC* drive = SelectedDrive();
    ASSERT_NE(drive, nullptr);
    TypeFrequency(hz);
    if (HasFatalFailure()) return;
    ASSERT_NEAR(drive->SetFrequency(), hz, 0.01) << "the converter did not take " << hz << " Hz";
    ASSERT_NEAR(rig->Pump()->SetHz(), hz, 0.01);
  }
  // The run manager, opened from the main menu, in set-up mode.
  void OpenRunManager() {
    Menu(2);
    ASSERT_NE(AppWindows::SpillMng(), nullptr) << "the run manager did not open";
    ASSERT_TRUE(Mng().Visible());
    // The pump window beside it, on the selected converter (it comes back by itself once shown); the converter
    // learns the run manager's mode at the next mode command.
    if (SplPubV::Drives().DriveShow <= 0) {
      Command(SplMngF::kPump);
      ASSERT_GT(SplPubV::Drives().DriveShow, 0);
      Command(SplMngF::kSetup);
    }
    ASSERT_EQ(SelectedDrive()->FlowSts(), 0);
  }
  // One timed run at the flow set, appended to the journal; the errors the program computed, by row.
  std::map<int, double> RunOnce() {
    std::map<int, double> errors;
    Command(SplMngF::kRun);
    ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes)
        .WithTitle(ui::Exactly("Протокол проливок"));
    EXPECT_TRUE(ToTheEnd()) << "the run never ended";
    for (const MeterRow& m : kMeters) errors[m.row] = Row(m.row).ErrCur();
    Command(SplMngF::kSetup);
    return errors;
  }
  // The counting of a timed run: the unit counts both edges of every pulse (two counts a pulse), and a count
  // started or ended inside a pulse is lost, so each counted volume may be short by up to one count. The journal
  // keeps the volumes at full precision, so a meter's relative error against the reference is off by at most one
  // count of the meter and one of the reference over the volume. The pulse weights are those the program counts
  // with. The K and P a meter holds are singles: their rounding (some 1e-7) is far below that.
  double CountingBound(const MeterRow& m, double litres) {
    const double meterCount = 1 / (2 * Row(m.row).ImpulseWOutVal());
    const double refCount = 1 / (2 * Row(kRefRow).ImpulseWOutVal());
    return (meterCount + refCount) / litres;
  }
};

// How far the weighted fit of the results window carries the errors of its points into the errors the fitted line
// leaves at the same flows: x the meter's raw flows, y the reference flows. A relative error eps in point i moves
// the line and so the error at every flow j by some h(j, i) eps; the worst flow's sum of |h(j, i)| over the points
// is the factor by which the points' counting bound grows in the fitted line. Worked out with the program's own
// fit, a point at a time.
double WorstFitFactor(const std::vector<double>& x, const std::vector<double>& y) {
  const auto n = static_cast<uint32_t>(x.size());
  const auto lineErrors = [&](const std::vector<double>& yy) {
    double k = 1, b = 0;
    EXPECT_GE(stx::native::reg_dw(x.data(), yy.data(), n, &k, &b), 0);
    std::vector<double> e;
    for (size_t j = 0; j < x.size(); ++j) e.push_back((k * x[j] + b) / y[j] - 1);
    return e;
  };
  constexpr double eps = 1e-6;
  const std::vector<double> base = lineErrors(y);
  std::vector<double> sums(x.size(), 0.0);
  for (size_t i = 0; i < x.size(); ++i) {
    std::vector<double> moved = y;
    moved[i] *= 1 + eps;
    const std::vector<double> e = lineErrors(moved);
    for (size_t j = 0; j < x.size(); ++j) sums[j] += std::abs(e[j] - base[j]) / eps;
  }
  return *std::max_element(sums.begin(), sums.end());
}

TEST_F(Calibration, ThreeFlowsFittedAndWrittenBringEveryMeterWithinTheCountingBound) {
  ConnectMeters();
  if (HasFatalFailure()) return;
  // The calculation type, as the operator enters it in the row's column of the device table.
  for (const MeterRow& m : kMeters) Row(m.row).Text(Columns().ColCalcMode, std::to_string(m.calcType));
  DriveC* drive = nullptr;
  ConnectPump(drive);
  if (HasFatalFailure()) return;

  OpenRunManager();
  if (HasFatalFailure()) return;
  // Before: every meter reads with the error and the offset the rig gave it.
  std::map<int, double> worstBound;
  std::vector<double> flows;
  for (double hz : kHz) {
    SCOPED_TRACE(std::to_string(hz) + " Hz");
    SetFlow(hz);
    if (HasFatalFailure()) return;
    const double lpm = rig->Loop().Flow();
    ASSERT_GT(lpm, 100);
    flows.push_back(lpm);
    const double litres = lpm * kRunSeconds / 60;
    const std::map<int, double> errors = RunOnce();
    for (const MeterRow& m : kMeters) {
      const double bound = CountingBound(m, litres);
      worstBound[m.row] = std::max(worstBound[m.row], bound);
      EXPECT_NEAR(errors.at(m.row), InjectedErrorPercent(m.row, lpm), 100 * bound) << m.model;
    }
  }
  ASSERT_EQ(Journal().size(), 3 * std::size(kMeters));

  // The processing page: each meter's records, fitted, written into the meter.
  Menu(3);
  ASSERT_NE(AppWindows::Results(), nullptr);
  ASSERT_EQ(Cfg().CurTabView, 4);
  for (const MeterRow& m : kMeters) {
    SCOPED_TRACE(m.model);
    SelectDevice(m.row);
    ASSERT_EQ(SplPubV::Lists().CalcType, m.calcType);
    auto* results = dynamic_cast<SplListF*>(AppWindows::Results().get());
    ASSERT_NE(results, nullptr);
    // The point of range II at the transition flow, before the write changes range II.
    double xfix = 0, q = 0;
    if (m.calcType == 4) {
      RangeF* range = LoadedRangeWin();
      ASSERT_NE(range, nullptr) << "the fixed point needs the range window";
      q = Row(m.row).TrFlowQ();
      ASSERT_GT(q, 0) << "no transition flow";
      xfix = (q - range->CoefficientP(2)) / range->CoefficientK(2);
    }
    ASSERT_TRUE(input::Click(results->lblTtl[SplListF::kWrite]));
    const stx::sim::MeterEntry meter = MeterOn(m.row);
    if (m.calcType == 4) {
      const double k = Row(m.row).KVal(), p = Row(m.row).PVal();
      EXPECT_NEAR(k * xfix + p, q, 1e-5 * q) << "the line misses the fixed point";
      // A free fit would have undone the offset; the fixed point keeps the line elsewhere.
      EXPECT_GT(std::abs(p + meter.offsetLpm / (1 + meter.errorPercent / 100)), 0.1);
    } else {
      EXPECT_NEAR(Row(m.row).KVal(), 1 / (1 + meter.errorPercent / 100), 1e-3);
    }
  }
  Menu(1);
  // The run manager that the pages closed is let go before it opens again: reopened as it was it counts nothing
  // (TheRunManagerOpenedAgainCountsItsRun).
  AppWindows::Drop(AppWindows::SpillMng());

  // After: every meter of the plain fit within the bound of the counting at every flow: the fitting runs' counting
  // moves the fitted line by up to the fit's worst factor at these flows times their bound, and the run's own
  // counting adds its bound; well inside ±0.05 %. The meter of the fixed point reads what its written line gives,
  // within the counting of the run alone.
  std::map<int, double> after;
  for (const MeterRow& m : kMeters) {
    const stx::sim::MeterEntry meter = MeterOn(m.row);
    std::vector<double> x;
    for (double lpm : flows) x.push_back(lpm * (1 + meter.errorPercent / 100) + meter.offsetLpm);
    const double factor = WorstFitFactor(x, flows);
    after[m.row] = 100 * (factor + 1) * worstBound[m.row];
    RecordProperty(std::string("fit_factor_") + m.model, std::to_string(factor));
    RecordProperty(std::string("bound_after_percent_") + m.model, std::to_string(after[m.row]));
    if (m.calcType == 0) {
      ASSERT_LT(after[m.row], 0.05) << m.model;
    }
  }
  OpenRunManager();
  if (HasFatalFailure()) return;
  for (double hz : kHz) {
    SCOPED_TRACE(std::to_string(hz) + " Hz");
    SetFlow(hz);
    if (HasFatalFailure()) return;
    const double lpm = rig->Loop().Flow();
    const std::map<int, double> errors = RunOnce();
    for (const MeterRow& m : kMeters) {
      if (m.calcType == 0) {
        EXPECT_NEAR(errors.at(m.row), 0, after[m.row]) << m.model;
        continue;
      }
      const stx::sim::MeterEntry meter = MeterOn(m.row);
      const double raw = lpm * (1 + meter.errorPercent / 100) + meter.offsetLpm;
      const double predicted = ((Row(m.row).KVal() * raw + Row(m.row).PVal()) / lpm - 1) * 100;
      EXPECT_NEAR(errors.at(m.row), predicted, 100 * CountingBound(m, lpm * kRunSeconds / 60)) << m.model;
    }
  }
  EXPECT_EQ(Journal().size(), 6 * std::size(kMeters));
}

// "Дополнительно" on each meter's row opens its service window, and a double click on the window's background
// offers to print it, as the program registered it.
TEST_F(Calibration, EachServiceWindowOffersToPrintItself) {
  ConnectMeters();
  if (HasFatalFailure()) return;
  struct Window {
    int row;
    const char* form;
  };
  for (const Window& c : {Window{1, "ViewFGT10"}, Window{3, "ViewFGT77"}, Window{4, "ViewFPEL"}}) {
    SCOPED_TRACE(c.form);
    SelectDevice(c.row);
    bool shown = false;
    ui->ExpectModal(c.form, [&](ui::Form& f) {
      shown = true;
      double x = 60, y = 60;  // the GT10's background, clear of every control
      if (auto* w = dynamic_cast<em::ViewFrame*>(&f)) {
        // Just above the register title, beside the read-only table.
        x = w->ParamRO.Width() + 60;
        y = w->lblErrTtl.Top() - 15;
      }
      ui->ClearBoxes();
      ui->ExpectMsgBox(ui::Exactly("Распечатать форму\r\n<" + f.Caption() + ">?"), ui::vbNo);
      EXPECT_TRUE(input::DblClick(f, x, y));
      EXPECT_EQ(ui->Boxes().size(), 1u);
      input::Close(f);
    });
    Tool(DevCmdM::kService);
    EXPECT_TRUE(shown);
  }
}

// The run manager closed by another page and opened again from the main menu counts its run as the first time: the
// shell gives the window it still holds its run table before the window is loaded again and takes the counter unit
// back, and the coefficients must not come out 0 meanwhile.
TEST_F(Calibration, TheRunManagerOpenedAgainCountsItsRun) {
  ConnectMeters();
  if (HasFatalFailure()) return;
  DriveC* drive = nullptr;
  ConnectPump(drive);
  if (HasFatalFailure()) return;
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    OpenRunManager();
    if (HasFatalFailure()) return;
    SetFlow(kHz[0]);
    if (HasFatalFailure()) return;
    RunOnce();
    EXPECT_GT(Row(kRefRow).Volume(), 100);
    Menu(1);
  }
}

// A newcomer's first try: two runs at one flow. Equal flows give no slope: every meter keeps its K, its P is refitted
// so that it reads true at that flow (asked about where that moves the slow end much), and never is a K of 0 written.
// Then a pair of the operator's own, typed into the hand-entered rows and chosen, goes into the meter as typed.
TEST_F(Calibration, TwoRunsAtOneFlowKeepKAndAHandPairIsTypedIn) {
  ConnectMeters();
  if (HasFatalFailure()) return;
  // Every meter by the free relative fit, the GT77 too.
  for (const MeterRow& m : kMeters) Row(m.row).Text(Columns().ColCalcMode, "0");
  DriveC* drive = nullptr;
  ConnectPump(drive);
  if (HasFatalFailure()) return;
  OpenRunManager();
  if (HasFatalFailure()) return;
  SetFlow(kHz[1]);
  if (HasFatalFailure()) return;
  const double lpm = rig->Loop().Flow();
  RunOnce();
  RunOnce();
  ASSERT_EQ(Journal().size(), 2 * std::size(kMeters));

  Menu(3);
  auto* results = dynamic_cast<SplListF*>(AppWindows::Results().get());
  ASSERT_NE(results, nullptr);
  std::map<int, float> keptK;
  for (const MeterRow& m : kMeters) {
    SCOPED_TRACE(m.model);
    SelectDevice(m.row);
    const float k = Row(m.row).KVal();
    ASSERT_NE(k, 0);
    EXPECT_EQ(results->Result(), 0) << "a slope fitted from one flow";
    EXPECT_EQ(static_cast<float>(results->Kc()), k);
    // The P refitted at one flow carries the meter's whole error there; where that moves the slow end of the meter's
    // range by more than the bound, the write asks, naming the one flow the pair was determined at: agreed.
    const size_t boxes = ui->Boxes().size();
    ui->ExpectMsgBox(ui::Containing("Все равно записать в прибор?"), ui::vbYes).Repeatedly();
    ASSERT_TRUE(input::Click(results->lblTtl[SplListF::kWrite]));
    ASSERT_TRUE(ui->VerifyScript());
    ASSERT_LE(ui->Boxes().size(), boxes + 1) << "asked twice";
    if (ui->Boxes().size() > boxes) {
      EXPECT_EQ(ui->Boxes().back().prompt.rfind("Расчетные коэффициенты определены при расходе ", 0), 0u)
          << ui->Boxes().back().prompt;
    }
    // Read back from the meter after the write.
    EXPECT_EQ(Row(m.row).KVal(), k);
    EXPECT_FLOAT_EQ(Row(m.row).PVal(), static_cast<float>(results->Pc()));
    keptK[m.row] = k;
  }
  EXPECT_FLOAT_EQ(rig->EmMeter(1)->HoldingFloat(0xC002), keptK[1]);
  Menu(1);
  AppWindows::Drop(AppWindows::SpillMng());

  // At that flow each meter now reads true, within the counting of the three runs.
  OpenRunManager();
  if (HasFatalFailure()) return;
  SetFlow(kHz[1]);
  if (HasFatalFailure()) return;
  const std::map<int, double> errors = RunOnce();
  for (const MeterRow& m : kMeters) {
    EXPECT_NEAR(errors.at(m.row), 0, 300 * CountingBound(m, lpm * kRunSeconds / 60)) << m.model;
  }

  // The operator's own pair for the GT10, typed in and chosen.
  Menu(3);
  results = dynamic_cast<SplListF*>(AppWindows::Results().get());
  ASSERT_NE(results, nullptr);
  SelectDevice(1);
  rowedit_test::TypeInto(results->EditKP, 0, "1.0234");
  if (HasFatalFailure()) return;
  rowedit_test::TypeInto(results->EditKP, 1, "0.75");
  if (HasFatalFailure()) return;
  EXPECT_FLOAT_EQ(static_cast<float>(results->Kh()), 1.0234f);
  EXPECT_FLOAT_EQ(static_cast<float>(results->Ph()), 0.75f);
  ASSERT_TRUE(input::Click(results->lblTtl[SplListF::kHand]));
  EXPECT_FLOAT_EQ(static_cast<float>(results->K()), 1.0234f);
  // Over the P refitted at one flow it moves the slow end by a tenth: asked, against the meter's pair, and agreed.
  ui->ExpectMsgBox(ui::Containing("(K 1.0234, P 0.75) изменят показания прибора на "), ui::vbYes);
  ASSERT_TRUE(input::Click(results->lblTtl[SplListF::kWrite]));
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_FLOAT_EQ(rig->EmMeter(1)->HoldingFloat(0xC002), 1.0234f);
  EXPECT_FLOAT_EQ(rig->EmMeter(1)->HoldingFloat(0xC004), 0.75f);
  EXPECT_FLOAT_EQ(Row(1).KVal(), 1.0234f);
  EXPECT_FLOAT_EQ(Row(1).PVal(), 0.75f);
}

}  // namespace
}  // namespace e2e
