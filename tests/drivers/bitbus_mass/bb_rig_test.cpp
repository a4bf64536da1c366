// The BitBus meters and the LIM meter on the simulated rig: each simulated meter sits behind the simulated counter
// unit's channel switch, the program identifies it, binds the model's driver registered by the family, and reads and
// writes it with the device commands.
#include <memory>

#include "config/settings.h"
#include "drivers/bitbus_mass/register.h"
#include "link/device/devconm.h"
#include "platform/ui/services.h"
#include "sim/meters/bitbus_mass/bb_sim.h"
#include "sim/meters/bitbus_mass/lim_sim.h"
#include "tests/link/device/rig_fixture.h"

namespace {

using devtest::kAddr;
using devtest::kCommonChannel;
using devtest::kOwnChannel;
using Model = stx::sim::BitBusMassSim::Model;

class BbRigTest : public devtest::RigTest {
 protected:
  // The base fixture's set-up comes first because snr, used at the end, is inherited from it. The
  // four families are registered before CreateDrivers, so that their drivers exist when a test
  // identifies its meter and binds one.
  void SetUp() override {
    RigTest::SetUp();
    BbmDrivers::RegisterNok();
    BbmDrivers::RegisterFb();
    BbmDrivers::RegisterZd();
    BbmDrivers::RegisterLim();
    DevBinding::CreateDrivers();
    snr->BdRate(19200);
  }
};

TEST_F(BbRigTest, IdentifyReadAndWriteEachBitBusModel) {
  // The code is what Connected() reports once the model is identified. It also picks the reply
  // bound expected in TotalTM: 300 for code 4, 100 for codes 1 and 2.
  struct Case {
    Model model;
    int32_t code;
    const char* dmode;
  } cases[] = {{Model::Nok, 2, "НОК*"}, {Model::Fb, 1, ""}, {Model::Zd, 4, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto meter = std::make_unique<stx::sim::BitBusMassSim>(c.model, 0);
    // Identification drops leading zeros: "00457" in the meter is expected as "457" in the row.
    meter->SetSerial("00457");
    auto v = meter->Values(1);
    v.k = "1.0125";
    v.p = "-0.25";
    v.diameter = 50;
    v.weight = "50";
    meter->SetValues(1, v);
    Attach(kOwnChannel, *meter);
    snr->Link(1);
    IdentTries() = 1;
    ASSERT_TRUE(DevConM::SetConnect(*snr));
    EXPECT_EQ(snr->Connected(), c.code);
    EXPECT_EQ(snr->DevNumTxt(), "457");
    EXPECT_EQ(snr->DMode(), c.dmode);
    EXPECT_EQ(snr->TotalTM(), c.code == 4 ? 300 : 100);
    CloseAfterSuccess();

    // Command 3 reads: the row's four values must now equal those put into the simulator above,
    // where the factors are held as text such as "1.0125".
    int32_t cmd = 3;
    DevConM::DevCmd(snr, cmd);
    EXPECT_FLOAT_EQ(snr->KVal(), 1.0125f);
    EXPECT_FLOAT_EQ(snr->PVal(), -0.25f);
    EXPECT_FLOAT_EQ(snr->DiameterVal(), 50);
    EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), 50);

    // Both values differ from the ones just read, so finding them in the meter as "0.995" and
    // "0.125" proves that command 2 sent them.
    snr->KVal(0.995f);
    snr->PVal(0.125f);
    cmd = 2;
    DevConM::DevCmd(snr, cmd);
    EXPECT_EQ(meter->Values(1).k, "0.995");
    EXPECT_EQ(meter->Values(1).p, "0.125");
    EXPECT_FLOAT_EQ(snr->KVal(), 0.995f);
    // CloseAfterSuccess ran before the commands, so DevCmd itself has to leave the line closed.
    EXPECT_FALSE(DevLine().IsOpen());
  }
}

TEST_F(BbRigTest, AWriteProtectedNokIsNotWritten) {
  stx::sim::BitBusMassSim meter(Model::Nok, 0);
  meter.SetProtection("1");
  Attach(kOwnChannel, meter);
  snr->Link(1);
  IdentTries() = 1;
  ASSERT_TRUE(DevConM::SetConnect(*snr));
  CloseAfterSuccess();
  // The factor differs from the "1" the meter holds, so a write that got past the protection would
  // show in the last check. The box is scripted before the command because it appears while the
  // command runs.
  snr->KVal(0.5f);
  ui->ExpectMsgBox(stx::ui::Exactly("Устройство защищено от записи"), stx::ui::vbOK);
  int32_t cmd = 2;
  DevConM::DevCmd(snr, cmd);
  EXPECT_EQ(meter.Values(1).k, "1");
}

TEST_F(BbRigTest, IdentifyReadAndWriteTheLimMeter) {
  stx::sim::LimSim meter(0, kAddr);
  // Holding value 14 carries the device number, which the row must report as "23457"; registers
  // 140 and 181 of channel 1 come back as KVal and DiameterVal.
  meter.SetHoldingLong(14, 23457);
  meter.SetChannelFloat(1, 140, 2.65f);
  meter.SetChannelFloat(1, 181, 48.0f);
  Attach(kCommonChannel, meter);
  snr->Link(2);
  IdentTries() = 0;
  ASSERT_TRUE(DevConM::SetConnect(*snr));
  EXPECT_EQ(snr->Connected(), 16);
  EXPECT_EQ(snr->DevNumTxt(), "23457");
  EXPECT_EQ(snr->DMode(), "ЛИМ");
  EXPECT_EQ(snr->TotalTM(), 500);
  CloseAfterSuccess();

  int32_t cmd = 3;
  DevConM::DevCmd(snr, cmd);
  EXPECT_FLOAT_EQ(snr->KVal(), 2.65f);
  EXPECT_FLOAT_EQ(snr->DiameterVal(), 48.0f);
  EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), 1.0f);
  EXPECT_EQ(meter.Selected(), 1);

  snr->KVal(2.6f);
  snr->ImpulseWOutVal(2.0f);
  cmd = 2;
  DevConM::DevCmd(snr, cmd);
  EXPECT_FLOAT_EQ(meter.ChannelFloat(1, 140), 2.6f);
  // The pulse weight goes out multiplied by 1000: 2.0 in the row becomes 2000 in register 3102.
  EXPECT_FLOAT_EQ(meter.ChannelFloat(1, 3102), 2000.0f);
  // Both channels have a register 140, so a write has to be directed by channel too: channel 1
  // takes 2.6 while channel 0 keeps 2.7.
  EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 140), 2.7f) << "the other channel's set is untouched";
  EXPECT_FLOAT_EQ(snr->KVal(), 2.6f);
}

}  // namespace
