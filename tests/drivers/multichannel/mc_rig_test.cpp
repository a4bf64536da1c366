// The multi-channel meters on the simulated rig: each series' simulated meter sits behind the simulated counter
// unit's channel switch, the program identifies it, binds the series' driver registered by the family, and reads
// and writes it with the device commands.
#include <functional>
#include <memory>

#include "drivers/multichannel/register.h"
#include "link/device/devconm.h"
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
    cmd = 2;
    DevConM::DevCmd(snr, cmd);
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
}

}  // namespace
