// The first-generation meter and the meter with the conductivity test on the simulated rig: the simulated meter
// sits behind the simulated counter unit's channel switch, the program identifies it, binds the model's driver
// registered by the family, and reads and writes it with the tool-bar commands.
#include <functional>
#include <memory>

#include "base/devcolumns.h"
#include "drivers/electromagnetic/common/em_common.h"
#include "drivers/electromagnetic/register.h"
#include "link/device/devconm.h"
#include "link/device/kpguard.h"
#include "platform/ui/services.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "tests/link/device/rig_fixture.h"

namespace {

using devtest::kAddr;
using devtest::kCommonChannel;
namespace ui = stx::ui;

// What a meter holds and where: the model's own register map.
struct Model {
  const char* name;
  int32_t code;
  std::function<std::unique_ptr<stx::sim::EmMeterSim>()> make;
  uint16_t diameterReg, pulseReg, kForwardReg;
  std::function<void(stx::sim::EmMeterSim&)> prepare;  // the rest a reading needs
};

const Model kModels[] = {
    {"GT10", 3, [] { return std::make_unique<stx::sim::Gt10Sim>(0, kAddr); }, 0x4000, 0xC000, 0xC002,
     [](stx::sim::EmMeterSim&) {}},
    {"PEL", 12, [] { return std::make_unique<stx::sim::PelSim>(0, kAddr); }, 0x4016, 0xC0EC, 0xC0D2,
     [](stx::sim::EmMeterSim& m) {
       // Range I only, as a complete table.
       m.SetHoldings(0x4017, {0, 10000, 10000, 10000, 10000, 10000});
     }},
};

class EmRigTest : public devtest::RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    EmDrivers::Register();
    DevBinding::CreateDrivers();
    snr->BdRate(19200);
    // Both models answer on the common RS-485 link, which the identification tries first.
    IdentTries() = 0;
  }
  void TearDown() override {
    meter.reset();
    RigTest::TearDown();
  }
  std::unique_ptr<stx::sim::EmMeterSim> meter;
};

TEST_F(EmRigTest, ConnectReadAndWriteEachModel) {
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    meter = m.make();
    meter->SetSerial(4711);
    meter->SetHolding(m.diameterReg, 50);
    meter->SetHoldingFloat(m.pulseReg, 62.5f);
    meter->SetHoldingFloat(m.kForwardReg, 1.0125f);
    meter->SetHoldingFloat(static_cast<uint16_t>(m.kForwardReg + 2), -0.25f);
    m.prepare(*meter);
    Attach(kCommonChannel, *meter);

    ASSERT_TRUE(DevConM::SetConnect(*snr));
    EXPECT_EQ(snr->Connected(), m.code);
    EXPECT_EQ(snr->DevVer(), 0);
    EXPECT_EQ(snr->DevNumTxt(), "4711");
    CloseAfterSuccess();

    int32_t cmd = 3;
    DevConM::DevCmd(snr, cmd);
    EXPECT_EQ(snr->Direction(), 1);
    EXPECT_FLOAT_EQ(snr->DiameterVal(), 50);
    EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), 62.5f);
    EXPECT_FLOAT_EQ(snr->KVal(), 1.0125f);
    EXPECT_FLOAT_EQ(snr->PVal(), -0.25f);

    // New coefficients go into the meter, and the re-read that follows shows them.
    snr->KVal(0.995f);
    snr->PVal(0.125f);
    cmd = 2;
    DevConM::DevCmd(snr, cmd);
    EXPECT_EQ(cmd, 3);
    EXPECT_FLOAT_EQ(meter->HoldingFloat(m.kForwardReg), 0.995f);
    EXPECT_FLOAT_EQ(meter->HoldingFloat(static_cast<uint16_t>(m.kForwardReg + 2)), 0.125f);
    EXPECT_FLOAT_EQ(snr->KVal(), 0.995f);
    EXPECT_FLOAT_EQ(snr->PVal(), 0.125f);

    // A protected meter is not written.
    meter->SetProtected(true);
    snr->KVal(2.0f);
    ui->ExpectMsgBox(ui::Exactly("Устройство защищено от записи"), ui::vbOK);
    cmd = 2;
    DevConM::DevCmd(snr, cmd);
    EXPECT_FLOAT_EQ(meter->HoldingFloat(m.kForwardReg), 0.995f);
    EXPECT_FALSE(DevLine().IsOpen());
    meter.reset();
  }
}

// The row's pulse weight goes into the meter with the row's "Записать": one the meter cannot give (0 or below, no
// number, beyond its register) is refused with words under the command's title before anything is sent, so that
// the next run does not count nothing; a weight the meter can give is written as before.
TEST_F(EmRigTest, ARowsPulseWeightTheMeterCannotGiveIsRefused) {
  struct Case {
    const char* typed;
    const char* why;  // "" written
  };
  const Case cases[] = {
      {"0", "Значение \"имп/л\" должно быть больше 0."},
      {"-1", "Значение \"имп/л\" должно быть больше 0."},
      {"1e-50", "Значение \"имп/л\" должно быть больше 0."},
      {"1e40", "Значение \"имп/л\" (1E+40) вне пределов, которые может хранить прибор."},
      {"100", ""},
  };
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    meter = m.make();
    meter->SetSerial(4711);
    meter->SetHolding(m.diameterReg, 50);
    meter->SetHoldingFloat(m.pulseReg, 62.5f);
    meter->SetHoldingFloat(m.kForwardReg, 1.0f);
    m.prepare(*meter);
    Attach(kCommonChannel, *meter);
    ASSERT_TRUE(DevConM::SetConnect(*snr));
    CloseAfterSuccess();
    int32_t read = 3;
    DevConM::DevCmd(snr, read);
    ASSERT_FLOAT_EQ(snr->ImpulseWOutVal(), 62.5f);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      snr->Text(ColImpulseWOut, c.typed);
      ASSERT_TRUE(snr->Ok());
      meter->ClearRequests();
      if (*c.why) ui->ExpectMsgBox(ui::Exactly(c.why), ui::vbOK).WithTitle(ui::Exactly("Записать"));
      int32_t cmd = 2;
      {
        const KPGuard::Command command("Записать");
        DevConM::DevCmd(snr, cmd);
      }
      ASSERT_TRUE(ui->VerifyScript());
      if (*c.why) {
        EXPECT_NE(ui->Boxes().back().buttons & ui::vbExclamation, 0);
        EXPECT_FLOAT_EQ(meter->HoldingFloat(m.pulseReg), 62.5f);
        for (const auto& q : meter->Requests()) EXPECT_TRUE(q[1] != 5 && q[1] != 6 && q[1] != 16) << "a write went out";
      } else {
        EXPECT_FLOAT_EQ(meter->HoldingFloat(m.pulseReg), 100.0f);
        EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), 100.0f);
      }
    }
    meter.reset();
  }
}

TEST_F(EmRigTest, AReverseMeterIsReadInItsDirection) {
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    meter = m.make();
    if (m.code == 3) {
      static_cast<stx::sim::Gt10Sim&>(*meter).SetReverse(true);
    } else {
      static_cast<stx::sim::PelSim&>(*meter).SetReverse(true);
    }
    meter->SetHoldingFloat(static_cast<uint16_t>(m.kForwardReg + 4), 0.97f);
    meter->SetHoldingFloat(static_cast<uint16_t>(m.kForwardReg + 6), 0.02f);
    m.prepare(*meter);
    Attach(kCommonChannel, *meter);
    snr->Connected(m.code);
    snr->RSmode(15);
    snr->Direction(0);
    auto drv = DevBinding::Driver(m.code);
    ASSERT_TRUE(drv);
    drv->Node(kAddr);
    EXPECT_EQ(DevConM::WithDevice(*snr, [&] { EXPECT_TRUE(drv->ReadRSV(*snr, false, false)); }),
              DevConM::BracketResult::Done);
    EXPECT_EQ(snr->Direction(), -1);
    EXPECT_FLOAT_EQ(snr->KVal(), 0.97f);
    EXPECT_FLOAT_EQ(snr->PVal(), 0.02f);
    meter.reset();
  }
}

}  // namespace
