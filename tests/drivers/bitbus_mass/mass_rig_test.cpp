// The mass transmitter on the simulated rig: behind the simulated counter unit's channel switch the program
// identifies it by its texts, binds the driver the family registers, reads it into the device row, refuses the
// table's write, and opens its service window from the row.
#include <memory>

#include "config/settings.h"
#include "drivers/bitbus_mass/mass/massc.h"
#include "drivers/bitbus_mass/mass/viewfmass.h"
#include "drivers/bitbus_mass/register.h"
#include "link/device/devconm.h"
#include "platform/ui/input.h"
#include "platform/ui/services.h"
#include "sim/meters/bitbus_mass/mass_sim.h"
#include "tests/link/device/rig_fixture.h"

namespace {

using devtest::kAddr;
using devtest::kCommonChannel;
namespace ui = stx::ui;

class MassRigTest : public devtest::RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    BbmDrivers::Register();
    DevBinding::CreateDrivers();
    snr->BdRate(19200);
    meter = std::make_unique<stx::sim::MassSim>(0, kAddr);
    meter->SetSerial(3112233);
    meter->SetK(1234.5678f);
    Attach(kCommonChannel, *meter);
    snr->Link(1);
  }
  void TearDown() override {
    meter.reset();
    RigTest::TearDown();
  }
  std::unique_ptr<stx::sim::MassSim> meter;
};

TEST_F(MassRigTest, ConnectReadAndTheTablesWriteRefused) {
  ASSERT_TRUE(DevConM::SetConnect(*snr));
  EXPECT_EQ(snr->Connected(), MassC::kTypeCode);
  EXPECT_NE(dynamic_cast<MassC*>(DevBinding::Driver(MassC::kTypeCode).get()), nullptr);
  EXPECT_EQ(snr->DevNumTxt(), "3112233");
  CloseAfterSuccess();

  int32_t cmd = 3;
  DevConM::DevCmd(snr, cmd);
  EXPECT_EQ(snr->SnrNum(), "14123456");
  EXPECT_EQ(snr->DiameterTxt(), "12");
  EXPECT_EQ(snr->MaxQ(), 136);
  EXPECT_EQ(snr->DMode(), "ММIМ");
  EXPECT_EQ(snr->ImpulseWOutTxt(), "1234.57");
  EXPECT_FALSE(DevLine().IsOpen());

  meter->ClearRequests();
  cmd = 2;
  // The meter answers: the operator is sent to the service window, where this model is written, not told of a link
  // fault.
  ui->ExpectMsgBox(ui::Exactly("Параметры этого прибора записываются в окне \"Дополнительно\""), ui::vbOK);
  DevConM::DevCmd(snr, cmd);
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbSystemModal);
  const auto reqs = meter->Requests();
  EXPECT_TRUE(std::none_of(reqs.begin(), reqs.end(), [](const auto& q) { return q.size() > 1 && q[1] == 16; }))
      << "nothing written";
}

TEST_F(MassRigTest, TheServiceToolOpensTheWindow) {
  ASSERT_TRUE(DevConM::SetConnect(*snr));
  CloseAfterSuccess();
  bool shown = false;
  ui->ExpectModal("ViewFMass", [&](ui::Form& f) {
    shown = true;
    auto& w = dynamic_cast<ViewFMass&>(f);
    EXPECT_TRUE(DevLine().IsOpen());
    EXPECT_TRUE(w.CommandsEnabled());
    EXPECT_EQ(w.Caption(), snr->DevName() + "  №3112233");
    EXPECT_TRUE(w.Topmost());
    ui::input::Close(f);
  });
  int32_t cmd = 7;
  DevConM::DevCmd(snr, cmd);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_GT(WinPos()[ViewFMass::kSlot].Width, 0);
}

}  // namespace
