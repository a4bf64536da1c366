// The Coriolis mass transmitter of the built-in rig calibrated from end to end through the program's own windows:
// the operator connects it through the counter unit's channel switch, runs a timed flow run at three flows into
// the journal, finds that the table's write cannot reach it (the driver answers no write status), puts the
// corrected constant in through the transmitter's service window, and runs again: the transmitter, which read with
// its own error before, now reads within the bound the pulse counting allows. A transmitter that falls silent at
// that write is told in the window's own box, and the journal keeps every record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drivers/bitbus_mass/mass/viewfmass.h"
#include "tests/controls/rowedit/rowedit_testing.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 195;
constexpr int kDevCom = 196;
constexpr int kMassRow = 23;
constexpr int kRefRow = 8;
const double kHz[] = {20, 30, 45};
constexpr double kRunSeconds = 60;

class MassE2e : public RigProgram {
 protected:
  MassE2e() : RigProgram(kCounterCom, kDevCom) {}

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    Cfg().MainInterval = static_cast<int32_t>(kRunSeconds);
    Cfg().RunCount = 1;
    ASSERT_GE(DevRowCount(), kMassRow);
    ReferenceRow(kRefRow);
    SelectDevice(kMassRow);
    Tool(DevCmdM::kConnect);
    ASSERT_EQ(Row(kMassRow).Connected(), 17) << "not connected as the mass transmitter";
    ASSERT_EQ(Row(kMassRow).Link(), 1);
    ASSERT_EQ(Row(kMassRow).SignalMode(), 4) << "pulses of mass";
    ASSERT_FLOAT_EQ(Row(kMassRow).ImpulseWOutVal(), 100.0f);
    ASSERT_EQ(OpenChannel(), 0) << "the channel is closed again";
    ConnectPump(drive);
    if (HasFatalFailure()) return;
    OpenRunManager();
  }
  // Three runs; the mean error in percent, and the worst counting bound of a run in parts.
  double RunThree(std::vector<double>& errors) {
    double worst = 0;
    for (double hz : kHz) {
      SCOPED_TRACE(std::to_string(hz) + " Hz");
      TypeFrequency(hz);
      if (HasFatalFailure()) return worst;
      const double lpm = rig->Loop().Flow();
      EXPECT_GT(lpm, 100);
      // Both edges of a pulse count, a count may be lost at either end, the journal keeps hundredths: for the
      // transmitter (100 pulses a kilogram) and for the reference (100 a litre).
      const double litres = lpm * kRunSeconds / 60;
      worst = std::max(worst, 2 * (1 / (2 * 100.0) + 0.005) / litres);
      Command(SplMngF::kRun);
      ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
      EXPECT_TRUE(ToTheEnd()) << "the run never ended";
      errors.push_back(Row(kMassRow).ErrCur());
      Command(SplMngF::kSetup);
    }
    return worst;
  }
  // The transmitter's and the program's water differ a little: both compute the density of the loop's water from
  // its temperature and pressure by formulas of their own.
  double DensityBias() const {
    return 100 *
           (static_cast<double>(rig->MassMeter(kMassRow)->Density()) * 1000 / SplPubV::Water().WaterDensity / 1000 - 1);
  }
  // Opens the transmitter's window from the row and lets act work it.
  void InTheWindow(const std::function<void(ViewFMass&)>& act) {
    SelectDevice(kMassRow);
    bool shown = false;
    ui->ExpectModal("ViewFMass", [&](ui::Form& f) {
      shown = true;
      act(dynamic_cast<ViewFMass&>(f));
      input::Close(f);
    });
    Tool(DevCmdM::kService);
    EXPECT_TRUE(shown);
  }

  DriveC* drive = nullptr;
};

TEST_F(MassE2e, TheConstantCorrectedThroughTheWindowBringsTheTransmitterWithinTheBound) {
  std::vector<double> before;
  const double worst = RunThree(before);
  ASSERT_EQ(before.size(), 3u);
  const double injected = MeterOn(kMassRow).errorPercent;
  double mean = 0;
  for (double e : before) {
    EXPECT_NEAR(e, injected + DensityBias(), 100 * worst + 0.01) << "its own error shows";
    mean += e / 3;
  }
  ASSERT_EQ(Journal().size(), 3u);

  // The table's write cannot reach this model: the operator is sent to its service window.
  Menu(1);
  AppWindows::Drop(AppWindows::SpillMng());
  SelectDevice(kMassRow);
  ui->ExpectMsgBox(ui::Exactly("Параметры этого прибора записываются в окне \"Дополнительно\""), ui::vbOK);
  Tool(DevCmdM::kWrite);
  EXPECT_EQ(rig->MassMeter(kMassRow)->K(), 100.0f);

  // The corrected constant (pulses per kilogram) goes in through the window: group 32 alone.
  const float k = static_cast<float>(100 / (1 + mean / 100));
  InTheWindow([&](ViewFMass& w) {
    ASSERT_TRUE(w.CommandsEnabled());
    rowedit_test::TypeInto(w.ParamDev, w.mRowK, std::to_string(k));
    rig->MassMeter(kMassRow)->ClearRequests();
    w.ParamTest.lblCommand_Click(w.mCmdWrite);
    const auto q = rig->MassMeter(kMassRow)->Requests();
    ASSERT_FALSE(q.empty());
    EXPECT_EQ(q[0][1], 16);
    EXPECT_EQ(q[0][2] << 8 | q[0][3], 1100);
    EXPECT_TRUE(w.CommandsEnabled());
  });
  EXPECT_NEAR(rig->MassMeter(kMassRow)->K(), k, 1e-3);

  // The fitting runs' counting moves the mean by up to their bound, the run's own adds its bound; the constant
  // typed keeps six decimals.
  const double after = 100 * (2 * worst + 1e-5);
  RecordProperty("bound_after_percent", std::to_string(after));
  ASSERT_LT(after, 0.05);
  OpenRunManager();
  if (HasFatalFailure()) return;
  std::vector<double> again;
  RunThree(again);
  for (double e : again) EXPECT_NEAR(e, 0, after);
  EXPECT_EQ(Journal().size(), 6u);
}

TEST_F(MassE2e, ATransmitterSilentAtTheWriteIsToldAndTheJournalKept) {
  std::vector<double> errors;
  RunThree(errors);
  ASSERT_EQ(Journal().size(), 3u);
  Menu(1);
  AppWindows::Drop(AppWindows::SpillMng());
  InTheWindow([&](ViewFMass& w) {
    rowedit_test::TypeInto(w.ParamDev, w.mRowK, "99.5");
    // Silent: the request never reaches it.
    rig->MassMeter(kMassRow)->SetRawHook(
        [](const std::vector<uint8_t>&) { return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{}); });
    ui->ExpectMsgBox(ui::Containing("Ошибка при записи в прибор"), ui::vbOK).WithTitle(ui::Exactly("WriteFromView"));
    w.ParamTest.lblCommand_Click(w.mCmdWrite);
    EXPECT_FALSE(w.CommandsEnabled());
  });
  EXPECT_EQ(rig->MassMeter(kMassRow)->K(), 100.0f);
  EXPECT_EQ(Journal().size(), 3u);
}

}  // namespace
}  // namespace e2e
