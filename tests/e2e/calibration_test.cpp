// A meter calibrated from end to end on the simulated rig, through the program's own windows: the operator logs
// in, connects the GT10, GT77 and PEL of the built-in rig through the counter unit's channel switch, sets three
// flows through the pump converter and runs a timed flow run at each into the journal, opens the processing page,
// fits K and P for each meter and writes them into it, and runs again: each meter, which read with its own error
// before, now reads within the bound the pulse counting allows.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "drivers/electromagnetic/common/viewf_frame.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 191;
constexpr int kDevCom = 192;

// The meters of the built-in rig under test: device row = counter channel = network address.
struct MeterRow {
  int row;
  const char* model;
  double errorPercent;  // the error the rig gives the meter
  double offsetLpm;
};
const MeterRow kMeters[] = {{1, "GT10", 1.8, 0}, {3, "GT77", -1.2, 0}, {4, "PEL", 0.9, 0.2}};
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
};

// The quantisation of a timed run: the unit counts both edges of every pulse (two counts a pulse), and a count
// started or ended inside a pulse is lost, so each counted volume may be short by up to one count; the journal
// keeps volumes in hundredths of a litre. A meter's relative error against the reference is then off by at most
// (1 count + 0.005 l) / volume for the meter and the same for the reference. The K and P a meter holds are
// singles: their rounding (some 1e-7) is far below that.
double QuantisedErrorBound(double litres, double pulsesPerLitre) {
  const double count = 1 / (2 * pulsesPerLitre);
  return 2 * (count + 0.005) / litres;
}

TEST_F(Calibration, ThreeFlowsFittedAndWrittenBringEveryMeterWithinTheCountingBound) {
  ConnectMeters();
  if (HasFatalFailure()) return;
  DriveC* drive = nullptr;
  ConnectPump(drive);
  if (HasFatalFailure()) return;

  OpenRunManager();
  if (HasFatalFailure()) return;
  // Before: every meter reads with the error the rig gave it (the PEL's offset adds its share at each flow).
  double worstBound = 0;
  for (double hz : kHz) {
    SCOPED_TRACE(std::to_string(hz) + " Hz");
    SetFlow(hz);
    if (HasFatalFailure()) return;
    const double lpm = rig->Loop().Flow();
    ASSERT_GT(lpm, 100);
    const double litres = lpm * kRunSeconds / 60;
    const double bound = QuantisedErrorBound(litres, 100);
    worstBound = std::max(worstBound, bound);
    const std::map<int, double> errors = RunOnce();
    for (const MeterRow& m : kMeters) {
      const double injected = ((lpm * (1 + m.errorPercent / 100) + m.offsetLpm) / lpm - 1) * 100;
      EXPECT_NEAR(errors.at(m.row), injected, 100 * bound) << m.model;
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
    auto* results = dynamic_cast<SplListF*>(AppWindows::Results().get());
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(input::Click(results->lblTtl[SplListF::kWrite]));
    EXPECT_NEAR(Row(m.row).KVal(), 1 / (1 + m.errorPercent / 100), 1e-3);
  }
  Menu(1);
  // The run manager that the pages closed is let go before it opens again: reopened as it was it counts nothing
  // (TheRunManagerOpenedAgainCountsItsRun).
  AppWindows::Drop(AppWindows::SpillMng());

  // After: every meter within the bound of the counting at every flow (the fitting runs' counting moves the fitted
  // line by up to sqrt(3) times their bound, the run's own counting adds its bound), well inside ±0.05 %.
  const double after = 100 * (std::sqrt(3.0) + 1) * worstBound;
  RecordProperty("bound_after_percent", std::to_string(after));
  ASSERT_LT(after, 0.05);
  OpenRunManager();
  if (HasFatalFailure()) return;
  for (double hz : kHz) {
    SCOPED_TRACE(std::to_string(hz) + " Hz");
    SetFlow(hz);
    if (HasFatalFailure()) return;
    const std::map<int, double> errors = RunOnce();
    for (const MeterRow& m : kMeters) EXPECT_NEAR(errors.at(m.row), 0, after) << m.model;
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

}  // namespace
}  // namespace e2e
