// A meter against the scales of the built-in simulated rig, through the program's own windows: the diverter sends
// the loop's flow into the tank while the counter unit counts, the scales weigh it, and the program takes the
// reference volume from the weight and the density of the water at the temperature its analogue inputs read.
// The error it computes is the error the rig gave the meter. And the scales that stop answering in the weighing:
// the program says so and the operator's entry takes the place of the weight, no record lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "rig/windows/weightf.h"
#include "runs/inpdatf.h"
#include "sim/scales/scales.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 193;
constexpr int kDevCom = 194;
constexpr int kMeterRow = 1;   // the GT10 on channel 1, 1.8 % high and 0.3 l/min over
constexpr int kScalesRow = 5;  // the polled scales on channel 5
constexpr double kHz = 45;     // some 500 l/min
constexpr double kRunSeconds = 60;

class Weighed : public RigProgram {
 protected:
  Weighed() : RigProgram(kCounterCom, kDevCom) {}

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    Cfg().MainInterval = static_cast<int32_t>(kRunSeconds);
    Cfg().RunCount = 1;
    Cfg().WaitWeight = 3;
    // The scales' row is the reference of the meter's group, as the operator sets it in the device table.
    OvSensor& s = Row(kScalesRow);
    s.EntryName("Весы");
    s.SignalMode(2);
    s.GrNum(0);
    s.TmlNum(1);
    s.BdRate(4800);
    s.DMode("1");
    s.PVal(1000);
    s.KVal(0);
    s.DiameterVal(0);
    DevTablePtr()->UpdateRow(kScalesRow);
    SelectDevice(kMeterRow);
    Tool(DevCmdM::kConnect);
    ASSERT_NE(Row(kMeterRow).Connected(), 0);
    DriveC* drive = nullptr;
    ConnectPump(drive);
    if (HasFatalFailure()) return;
    OpenPumpPanel();
    if (HasFatalFailure()) return;
    ASSERT_EQ(drive->FlowSts(), 0);
    ASSERT_TRUE(drive->FrequencyLet(kHz));
    rig->Loop().SetTankMass(0);
  }
  stx::sim::PolledScales& Scales() { return *dynamic_cast<stx::sim::PolledScales*>(rig->PeerOn(5)); }
  // Whether a box asked now stands clear of every command of the run manager, as the questions of a run's end must,
  // where the operator's hand is on the commands for the next run.
  bool BoxesKeepClearOfTheCommands() {
    const std::vector<const ui::Widget*>& kept = ui::ControlsBoxesKeepClearOf();
    const auto named = [&](const ui::Widget& c) { return std::find(kept.begin(), kept.end(), &c) != kept.end(); };
    for (int i = 0; i < 7; ++i)
      if (!named(Mng().SplCommand[i])) return false;
    return named(Mng().ImMon[0]) && named(Mng().ImMon[1]);
  }
};

TEST_F(Weighed, TheWeightOverTheDensityIsTheReferenceAndTheErrorIsTheMetersOwn) {
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  ui->ExpectMsgBox(ui::Exactly("Показания весов считаны.\r\nПовторить взвешивание?"), ui::vbNo)
      .WithTitle(ui::Exactly("Весы"))
      .Then([&] {
        EXPECT_TRUE(BoxesKeepClearOfTheCommands()) << "the weighing question";
        // Its row is read by the scales only now: no error against the counted meter's volume meanwhile.
        EXPECT_EQ(ShownError(kScalesRow), "0.00") << "the scales' row during the weighing question";
      });
  ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes).Then([&] {
    EXPECT_TRUE(BoxesKeepClearOfTheCommands()) << "the journal question";
  });
  ASSERT_TRUE(ToTheEnd());

  // The water went into the tank while the unit counted, and the scales weighed it.
  const double litres = rig->Loop().CycleVolume();
  const double kg = rig->Loop().TankMass();
  ASSERT_GT(litres, 400);
  EXPECT_NEAR(kg, litres * rig->Loop().Density() / 1000, 1e-6);
  // The program's water is the loop's: its inputs read 20 °C.
  EXPECT_NEAR(SplPubV::Water().WaterTemp, 20, 0.05);
  const double density = SplPubV::Water().WaterDensity * 1000;  // kg/l in the program
  EXPECT_NEAR(density, rig->Loop().Density(), 0.05);
  const double reference = Row(kScalesRow).Volume();
  EXPECT_NEAR(reference, litres, litres * 2e-4) << "weight " << kg << " kg, density " << density;

  // The meter's error: its count against the weighed volume, within the counting, the scales' hundredths of a
  // kilogram and the density's rounding.
  const double bound = 100 * (1 / (2 * 100.0) / litres + 0.005 / kg + 2e-4);
  EXPECT_NEAR(Row(kMeterRow).ErrCur(), InjectedErrorPercent(kMeterRow, rig->Loop().Flow()), bound);
  EXPECT_EQ(Journal().size(), 1u);
}

TEST_F(Weighed, ScalesThatStopAnsweringInTheWeighingLeaveTheVolumeToTheOperator) {
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  Scales().SetSilent(-1);
  ui->ExpectMsgBox(ui::Containing("Повторить взвешивание?"), ui::vbCancel).Then([&] {
    EXPECT_TRUE(BoxesKeepClearOfTheCommands()) << "the scales' failure";
  });
  ui->ExpectModal("InpDatF", [&](ui::Form& f) {
    auto& d = static_cast<InpDatF::Window&>(f);
    EXPECT_EQ(d.EditItem.Caption(), "Весы");
    EXPECT_EQ(ShownError(kScalesRow), "0.00") << "the scales' row while the operator enters its volume";
    d.EditItem.Value(0, stx::Variant(400.0));
    d.EditItem.OnEditFinished(0);
    EXPECT_TRUE(input::Click(d.EditItem.lblCommand[0]));
  });
  ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
  ASSERT_TRUE(ToTheEnd());
  EXPECT_DOUBLE_EQ(Row(kScalesRow).Volume(), 400);
  EXPECT_NEAR(Row(kMeterRow).ErrCur(), (Row(kMeterRow).Volume() - 400) / 400 * 100, 1e-9);
  const auto journal = Journal();
  ASSERT_EQ(journal.size(), 1u) << "the run is kept";
  ASSERT_GT(journal[0].size(), 12u);
  EXPECT_EQ(journal[0][11], "400");
}

}  // namespace
}  // namespace e2e
