// A group whose reference is the scales, on the simulated scales behind a channel of the simulated counter unit:
// the weighing before the run, the volume limit counted from it, the settling wait and the weighing after the run
// with its repeat question, the pump converter's link closed meanwhile, and the hand entry when the scales give no
// reading.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/splpubv.h"
#include "base/water.h"
#include "config/drives.h"
#include "config/settings.h"
#include "rig/rulm.h"
#include "rig/weightc.h"
#include "rig/windows/weightf.h"
#include "sim/scales/scales.h"
#include "tests/runs/runs_fixture.h"

namespace {

using runstest::RowSpec;
using runstest::RunTest;
namespace ui = stx::ui;
namespace input = stx::ui::input;

constexpr int kMarkerTicks = 1000;
constexpr int kScalesCh = 9;

// The selected converter: its link as the run manager sets it.
class HoldingDrive : public runstest::LinkDrive {
 public:
  using SplPubV::DriveObject::HoldFlag;
  using SplPubV::DriveObject::HoldOutlay;
  bool HoldFlag() const override { return true; }
  double HoldOutlay() const override { return 1; }
};

class Weighing : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(sim.AttachDevice(kScalesCh, scales.SlavePath()));
    ReleaseWeighScale();
    SetupWeighScale();
    RulM::Register();
    SplPubV::ComputeWaterState();
    Cfg().MainInterval = 60;
    Cfg().WaitWeight = 3;
    sim.SetMarkerTicks(kMarkerTicks);
    // A meter without a reference heads the table: its volume counts against the limit.
    SetRows({{1, "Счетчик", 1, 0, -1, 0, 100},
             {2, "Весы", kScalesCh, 2, 0, 1, 0},
             {3, "Прибор", 3, 0, 1, 0, 100},
             {4, "Весы 2", 4, 2, 1, 0, 0}});
    OvSensor& ref = Row(2);
    ref.ConChannel(kScalesCh);
    ref.BdRate(4800);
    ref.DMode("1");
    ref.PVal(1000);
    ref.KVal(0);
    ref.DiameterVal(0);
    sim.SetPulseRate(1, 200);
    sim.SetPulseRate(3, 200);
    drive = std::make_shared<HoldingDrive>();
    SplPubV::DriveState& d = SplPubV::Drives();
    d.Drives = {drive};
    d.DriveCount = 1;
    d.DriveSel = 0;
  }
  void TearDown() override {
    SplPubV::Drives() = SplPubV::DriveState{};
    ReleaseWeighScale();
    RunTest::TearDown();
  }
  bool Armed() { return Mng().mTimer && Mng().mTimer->Enabled(); }
  bool Counting() { return Mng().Counter() && Mng().Counter()->Status() > 1; }
  void ToTheEnd() {
    const int done = Mng().MeasDone();
    for (int i = 0; i < 2000 && Mng().MeasDone() == done; ++i) {
      sim.AdvanceTicks(kMarkerTicks);
      PumpUntil([&] { return Armed() || Mng().MeasDone() != done || !Counting(); });
      ui->RunFor(SplMngF::kTickMs);
    }
    ASSERT_NE(Mng().MeasDone(), done);
  }
  WeightF& Panel() { return *dynamic_cast<WeightF*>(AppWindows::WeighWins().at(0).get()); }

  stx::sim::PolledScales scales;
  std::shared_ptr<HoldingDrive> drive;
};

TEST_F(Weighing, TheScalesGiveTheReferenceVolumeFromTheLimitToTheLastWeighing) {
  Cfg().MaxVolume = 100;
  OpenRunManager();
  SplMngF& m = Mng();
  ASSERT_EQ(AppWindows::WeighWins().size(), 1u);
  ASSERT_NE(AppWindows::WeighWins()[0], nullptr) << "a panel for the weighed group";
  EXPECT_TRUE(Panel().Visible());
  EXPECT_EQ(m.MainRefRow(), 1);

  scales.SetWeight(80);
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  EXPECT_EQ(Panel().lblVal[0].Caption(), "80.0");
  const double start = 80 * RulM::WaterSpecVol(SplPubV::Water().WaterTemp);
  EXPECT_NEAR(m.StartVolume(), start, 1e-9);
  EXPECT_EQ(drive->links, (std::vector<int32_t>{1})) << "the converter holds a flow: its link opens";

  // The weighing after the run: read, weighed again on Yes, taken on No.
  int weighings = 0;
  scales.SetWeight(100);
  ui->ExpectMsgBox(ui::Exactly("Показания весов считаны.\r\nПовторить взвешивание?"), ui::vbYes)
      .WithTitle(ui::Exactly("Весы"));
  ui->ExpectMsgBox(ui::Exactly("Показания весов считаны.\r\nПовторить взвешивание?"), ui::vbNo);
  ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbNo);
  const int polls = scales.WeightPolls();
  ToTheEnd();
  weighings = scales.WeightPolls() - polls;
  EXPECT_GE(weighings, 2);
  // The limit: the meter at the top passes 100 less the water found at the start.
  EXPECT_GT(start + m.RefVolume(), 100);
  EXPECT_LT(start + m.RefVolume(), 101.01);
  EXPECT_EQ(Panel().lblVal[2].Caption(), "20.0");
  EXPECT_NEAR(Row(2).Volume(), Panel().Volume(), 1e-12);
  EXPECT_NEAR(Row(2).Volume(), 20 * WeightF::kBuoyancy / SplPubV::Water().WaterDensity, 1e-9);
  EXPECT_NEAR(Row(3).ErrCur(), (Row(3).Volume() - Row(2).Volume()) / Row(2).Volume() * 100, 1e-9);
  EXPECT_DOUBLE_EQ(Row(4).Volume(), 0);
  EXPECT_DOUBLE_EQ(Row(4).ErrCur(), -100) << "a scales row that is not the reference reads nothing";
  // Closed for the weighing, opened after it, and the state of before the series at its end.
  EXPECT_EQ(drive->links, (std::vector<int32_t>{1, 0, 1, 0}));
}

TEST_F(Weighing, ScalesThatGiveNoReadingLeaveTheVolumeToTheOperator) {
  OpenRunManager();
  scales.SetWeight(10);
  Command(SplMngF::kRun);
  scales.SetSilent(-1);
  ui->ExpectMsgBox(ui::Containing("Повторить взвешивание?"), ui::vbCancel);
  ui->ExpectModal("InpDatF", [](ui::Form& f) {
    auto& d = static_cast<InpDatF::Window&>(f);
    EXPECT_EQ(d.EditItem.Caption(), "Весы");
    d.EditItem.Value(0, stx::Variant(50.0));
    d.EditItem.OnEditFinished(0);
    EXPECT_TRUE(input::Click(d.EditItem.lblCommand[0]));
  });
  ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbNo);
  ToTheEnd();
  EXPECT_DOUBLE_EQ(Row(2).Volume(), 50);
  EXPECT_NEAR(Row(3).ErrCur(), (Row(3).Volume() - 50) / 50 * 100, 1e-9);
}

}  // namespace
