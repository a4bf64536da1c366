// The multi-channel meters on the simulated rig: each series' simulated meter sits behind the simulated counter
// unit's channel switch, the program identifies it, binds the series' driver registered by the family, and reads
// and writes it with the device commands.
#include <functional>
#include <memory>

#include "config/settings.h"
#include "drivers/common/modbus.h"
#include "drivers/multichannel/common/mc_viewf.h"
#include "drivers/multichannel/dk1xx/viewfdk1xx.h"
#include "drivers/multichannel/dk5xx/viewfdk5xx.h"
#include "drivers/multichannel/dk7xx/viewfdk7xx.h"
#include "drivers/multichannel/register.h"
#include "link/device/devconm.h"
#include "platform/basic/variant.h"
#include "platform/ui/input.h"
#include "platform/ui/services.h"
#include "sim/meters/multichannel/mc_sim.h"
#include "tests/link/device/rig_fixture.h"

namespace {

using devtest::kAddr;
using devtest::kCommonChannel;
using Series = stx::sim::McMeterSim::Series;

struct Model {
  const char* name;
  Series series;
  int channels, config;
  int32_t code;
  int32_t linkVar;
  const char* dmode;
};

const Model kModels[] = {
    {"5xx", Series::S5xx, 2, 0, 9, 3, "ДК520Ж"},
    {"1xx", Series::S1xx, 2, 0, 14, 3, "ДК120Ж"},
    {"7xx", Series::S7xx, 3, 2, 19, 7, "ДК733"},
};

class McRigTest : public devtest::RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    McDrivers::Register();
    DevBinding::CreateDrivers();
    snr->BdRate(19200);
    IdentTries() = 0;
  }
  void TearDown() override {
    meter.reset();
    RigTest::TearDown();
  }
  std::unique_ptr<stx::sim::McMeterSim> meter;
};

TEST_F(McRigTest, ConnectReadAndWriteEachSeries) {
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    meter = std::make_unique<stx::sim::McMeterSim>(m.series, 0, kAddr, m.channels, m.config);
    meter->SetSerial(4711);
    meter->SetHoldingFloat(meter->InnerReg(0), 50.0f);
    meter->SetHoldingFloat(meter->WeightReg(0), 62500.0f);
    meter->SetHoldingFloat(meter->KReg(0), 1.0125f);
    meter->SetHoldingFloat(meter->PReg(0), -0.25f);
    Attach(kCommonChannel, *meter);
    snr->Link(1);
    snr->UnOutN(-1);
    snr->Feature(0);

    ASSERT_TRUE(DevConM::SetConnect(*snr));
    EXPECT_EQ(snr->Connected(), m.code);
    EXPECT_EQ(snr->LinkVar(), m.linkVar);
    EXPECT_EQ(snr->DMode(), m.dmode);
    EXPECT_EQ(snr->DevNumTxt(), "4711");
    CloseAfterSuccess();

    int32_t cmd = 3;
    DevConM::DevCmd(snr, cmd);
    EXPECT_FLOAT_EQ(snr->DiameterVal(), 50);
    EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), 62.5f);
    EXPECT_FLOAT_EQ(snr->KVal(), 1.0125f);
    EXPECT_FLOAT_EQ(snr->PVal(), -0.25f);
    EXPECT_EQ(snr->UnOutN(), 0);

    snr->KVal(0.995f);
    snr->PVal(0.125f);
    snr->ImpulseWOutVal(10.0f);
    snr->DiameterVal(52);
    // The row method's P moves the raw flow by D times 3.18 m3/h: this pair is far from the meter's on purpose, and
    // the operator agrees to it.
    ui->ExpectMsgBox(stx::ui::Containing("Все равно записать в прибор?"), stx::ui::vbYes);
    cmd = 2;
    DevConM::DevCmd(snr, cmd);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(cmd, 3);
    EXPECT_FLOAT_EQ(meter->HoldingFloat(meter->KReg(0)), 0.995f);
    EXPECT_FLOAT_EQ(meter->HoldingFloat(meter->PReg(0)), 0.125f);
    EXPECT_FLOAT_EQ(meter->HoldingFloat(meter->WeightReg(0)), 10000.0f);
    EXPECT_FLOAT_EQ(meter->HoldingFloat(meter->InnerReg(0)), 52.0f);
    EXPECT_FLOAT_EQ(snr->KVal(), 0.995f);
    EXPECT_FLOAT_EQ(snr->DiameterVal(), 52);
    EXPECT_FALSE(DevLine().IsOpen());
    meter.reset();
  }
  drv::WaitSleeper(nullptr);
}

// "Дополнительно" opens the series' service window from the device row while the channel bracket holds the line;
// a row changed and written reaches the meter, and "Читать" shows what the meter then holds; the standard settings,
// the frequency search and the calibration run through to their reading on the fake sleeper.
TEST_F(McRigTest, TheServiceToolOpensTheWindowAndWrites) {
  struct Case {
    const Model* model;
    const char* form;
    int32_t slot;
  };
  const Case cases[] = {{&kModels[0], "ViewFDK5xx", ViewFDK5xx::kSlot},
                        {&kModels[1], "ViewFDK1xx", ViewFDK1xx::kSlot},
                        {&kModels[2], "ViewFDK7xx", ViewFDK7xx::kSlot}};
  drv::WaitSleeper([](uint32_t) {});
  for (const Case& c : cases) {
    const Model& m = *c.model;
    SCOPED_TRACE(m.name);
    meter = std::make_unique<stx::sim::McMeterSim>(m.series, 0, kAddr, m.channels, m.config);
    meter->SetSerial(4711);
    meter->SetInput(m.series == Series::S1xx ? 210 : 31, 2);
    Attach(kCommonChannel, *meter);
    snr->Link(1);
    snr->UnOutN(-1);
    snr->Feature(0);
    ASSERT_TRUE(DevConM::SetConnect(*snr));
    CloseAfterSuccess();
    bool shown = false;
    ui->ExpectModal(c.form, [&](stx::ui::Form& f) {
      shown = true;
      auto& w = dynamic_cast<mc::ViewFrame&>(f);
      EXPECT_TRUE(DevLine().IsOpen());
      ASSERT_TRUE(w.DevRead());
      EXPECT_EQ(w.ParamDev.Text(w.mRowSerial), "4711");
      // A 16-bit row of the device and a float row of the channel, written and read back.
      w.ParamDev.Value(w.mRowAnsDelay, stx::Variant(static_cast<int16_t>(25)));
      w.ParamDev.Value(w.mRowCut, stx::Variant(0.75f));
      w.ParamDev.OnCmdPress(w.mCmdWrite);
      EXPECT_TRUE(w.DevRead());
      EXPECT_EQ(meter->Holding(2), 25);
      w.ParamDev.Value(w.mRowAnsDelay, stx::Variant(static_cast<int16_t>(3)));
      w.ParamDev.OnCmdPress(w.mCmdRead);
      EXPECT_EQ(w.ParamDev.Text(w.mRowAnsDelay), "25");
      EXPECT_EQ(stx::CDbl(w.ParamDev.Value(w.mRowCut)).value_or(0), 0.75);
      // The standard settings reach the meter and are read back.
      w.ParamDev.OnCmdPress(w.mCmdSet);
      EXPECT_TRUE(w.DevRead());
      EXPECT_EQ(w.ParamDev.Text(w.mRowProbeV), "Высокoe");
      EXPECT_EQ(w.ParamDev.Text(w.mRowByteDelay), "5");
      // The frequency search with both measurements, then the two measurements alone: the meter's results shown.
      meter->SetCalibrationResults(0, 11.5f, 0.002f);
      ASSERT_GE(w.mCmdOpt, 0);
      w.ParamGmc.OnCmdPress(w.mCmdOpt);
      EXPECT_TRUE(w.DevRead());
      EXPECT_NEAR(stx::CDbl(w.ParamDev.Value(w.mRowDt0)).value_or(0), 0.002, 1e-7);
      meter->SetCalibrationResults(0, 12.5f, 0.003f);
      w.ParamGmc.OnCmdPress(w.mCmdCal);
      EXPECT_TRUE(w.DevRead());
      EXPECT_NEAR(stx::CDbl(w.ParamDev.Value(w.mRowDelay)).value_or(0), 12.5, 1e-6);
      stx::ui::input::Close(f);
    });
    int32_t cmd = 7;
    DevConM::DevCmd(snr, cmd);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(DevLine().IsOpen());
    EXPECT_GT(WinPos()[c.slot].Width, 0);
    meter.reset();
  }
  drv::WaitSleeper(nullptr);
}

}  // namespace
