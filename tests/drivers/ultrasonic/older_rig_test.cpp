// The older ultrasonic meters on the simulated rig: behind the simulated counter unit's switch the program identifies
// them, binds their drivers, reads them, writes the W020 and is refused by the W010, and "Дополнительно" opens the
// W010 passport (modeless, after the line closed) and the W020's box.
#include <memory>

#include "config/settings.h"
#include "controls/rowedit/editctl.h"
#include "drivers/ultrasonic/register.h"
#include "drivers/ultrasonic/w010/ovw010c.h"
#include "link/device/devconm.h"
#include "link/windows/editprmf.h"
#include "platform/ui/services.h"
#include "sim/meters/ultrasonic/older_sim.h"
#include "tests/link/device/rig_fixture.h"

namespace {

using devtest::kOwnChannel;
using Model = stx::sim::OlderUsSim::Model;

class OlderRigTest : public devtest::RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    UsDrivers::RegisterW010();
    UsDrivers::RegisterW020();
    DevBinding::CreateDrivers();
    snr->BdRate(19200);
    snr->NetAddr(1);
  }
  void Identify(stx::sim::OlderUsSim& meter) {
    Attach(kOwnChannel, meter);
    IdentTries() = 3;
    ASSERT_TRUE(DevConM::SetConnect(*snr));
    CloseAfterSuccess();
  }
};

TEST_F(OlderRigTest, W010IsIdentifiedReadRefusedAndShowsItsPassport) {
  stx::sim::OlderUsSim meter(Model::W010, 0, 1);
  meter.SetFloat(92, 1.015f);
  snr->Link(1);
  snr->DevNum()->SetText("4711");
  CurDev() = snr;
  Identify(meter);
  EXPECT_EQ(snr->Connected(), 5);
  EXPECT_EQ(snr->DevName(), "Ультразвук-10 12.34");
  EXPECT_EQ(snr->DevNumTxt(), "4711");

  int32_t cmd = 3;
  DevConM::DevCmd(snr, cmd);
  EXPECT_FLOAT_EQ(snr->KVal(), 1.015f);
  EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), 100.0f);

  snr->KVal(0.99f);
  ui->ExpectMsgBox(stx::ui::Exactly("Устройство защищено от записи"), stx::ui::vbOK);
  cmd = 2;
  DevConM::DevCmd(snr, cmd);
  EXPECT_FLOAT_EQ(meter.Float(92), 1.015f);

  cmd = 7;
  DevConM::DevCmd(snr, cmd);
  EXPECT_FALSE(DevLine().IsOpen());
  auto* w010 = dynamic_cast<OvW010C*>(DevBinding::Driver(5).get());
  ASSERT_NE(w010, nullptr);
  EditPrmF* win = w010->PassportWindow();
  ASSERT_NE(win, nullptr) << "the passport stays open after the line closed";
  EXPECT_TRUE(win->Visible());
  EXPECT_EQ(win->FrmObjNum(), 21);
  EXPECT_EQ(win->EditPrm.Caption(), "Ультразвук-10 12.34,  зав.№ 4711");
  EXPECT_EQ(win->EditPrm.Text(16), "1.015");
  // "Читать" opens the row's channel and line around its read, and closes them again.
  meter.SetFloat(92, 1.025f);
  win->EditPrm.OnCmdPress(0);
  EXPECT_EQ(win->EditPrm.Text(16), "1.025");
  EXPECT_EQ(win->EditPrm.Caption(), "Ультразвук-10 12.34,  зав.№ 4711");
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_LE(OpenChannel(), 0);
  // A meter that does not answer: the operator is told, and the passport keeps its caption and what it shows.
  meter.SetSilent(-1);
  meter.SetFloat(92, 1.5f);
  ui->ExpectMsgBox(stx::ui::Exactly("Ошибка связи при чтении прибора\r\nУльтразвук-10 12.34, зав. №4711"),
                   stx::ui::vbOK)
      .WithTitle(stx::ui::Exactly("ReadPassport"));
  win->EditPrm.OnCmdPress(0);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(win->EditPrm.Text(16), "1.025");
  EXPECT_EQ(win->EditPrm.Caption(), "Ультразвук-10 12.34,  зав.№ 4711");
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_LE(OpenChannel(), 0);
  meter.SetSilent(0);
  win->EditPrm.OnCmdPress(2);
  EXPECT_EQ(w010->PassportWindow(), nullptr);
  CurDev().reset();
}

// A W010 whose row has no serial number connects, and the operator is told to type the number into the row: the
// meter cannot tell it, and no read of the row succeeds without it. "Дополнительно" says the same, not that the line
// failed while it works, and opens no passport. Typed in, the row reads.
TEST_F(OlderRigTest, W010WithoutASerialNumberAsksForOne) {
  stx::sim::OlderUsSim meter(Model::W010, 0, 1);
  meter.SetFloat(92, 1.015f);
  snr->Link(1);
  snr->DevNum()->SetText("");
  CurDev() = snr;
  ui->ExpectMsgBox(stx::ui::Exactly("Прибор не сообщает свой заводской номер.\r\nВведите его в графу \"№Приб.\" "
                                    "строки прибора."),
                   stx::ui::vbOK)
      .WithTitle(stx::ui::Exactly("Подключить"));
  Identify(meter);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(snr->Connected(), 5);
  EXPECT_EQ(snr->DevNumTxt(), "");

  const size_t asked = meter.RequestCount();
  ui->ExpectMsgBox(stx::ui::Exactly("Прибор не сообщает свой заводской номер.\r\nВведите его в графу \"№Приб.\" "
                                    "строки прибора.\r\nУльтразвук-10 12.34, зав. №"),
                   stx::ui::vbOK)
      .WithTitle(stx::ui::Exactly("CheckConnect"));
  int32_t cmd = 7;
  DevConM::DevCmd(snr, cmd);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_GT(meter.RequestCount(), asked) << "the line was asked, and answered";
  auto* w010 = dynamic_cast<OvW010C*>(DevBinding::Driver(5).get());
  ASSERT_NE(w010, nullptr);
  EXPECT_EQ(w010->PassportWindow(), nullptr);
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_LE(OpenChannel(), 0);

  snr->DevNum()->SetText("4711");
  cmd = 3;
  DevConM::DevCmd(snr, cmd);
  EXPECT_FLOAT_EQ(snr->KVal(), 1.015f);
  CurDev().reset();
}

// A row of a model that tells its serial number itself, left without one, is not sent to type it in: a meter that
// stops answering is told as the line's failure, as before the W010's own text was added.
TEST_F(OlderRigTest, AnotherModelWithoutASerialNumberIsToldTheLinesFailure) {
  stx::sim::OlderUsSim meter(Model::W020, 0, 1);
  meter.SetLong(8, 20457);
  snr->Link(2);
  CurDev() = snr;
  Identify(meter);
  ASSERT_EQ(snr->Connected(), 6);
  snr->DevNum()->SetText("");
  ASSERT_EQ(snr->DevNumTxt(), "");
  meter.SetSilent(-1);
  ui->ExpectMsgBox(stx::ui::Exactly("Ошибка связи с прибором\r\nУльтразвук-20 27 сборка, зав. №"), stx::ui::vbOK)
      .WithTitle(stx::ui::Exactly("CheckConnect"));
  int32_t cmd = 3;
  DevConM::DevCmd(snr, cmd);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_FALSE(DevLine().IsOpen());
  CurDev().reset();
}

TEST_F(OlderRigTest, W020IsIdentifiedReadWrittenAndHasNoWindow) {
  stx::sim::OlderUsSim meter(Model::W020, 0, 1);
  meter.SetLong(8, 20457);
  meter.SetFloat(131, 0.985f);
  snr->Link(2);
  Identify(meter);
  EXPECT_EQ(snr->Connected(), 6);
  EXPECT_EQ(snr->DevNumTxt(), "20457");

  int32_t cmd = 3;
  DevConM::DevCmd(snr, cmd);
  EXPECT_FLOAT_EQ(snr->KVal(), 0.985f);
  snr->KVal(1.01f);
  snr->PVal(0.25f);
  // The row method's P moves the raw flow by D times 2.7 m3/h: this pair is far from the meter's on purpose, and the
  // operator agrees to it.
  ui->ExpectMsgBox(stx::ui::Containing("Все равно записать в прибор?"), stx::ui::vbYes);
  cmd = 2;
  DevConM::DevCmd(snr, cmd);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_FLOAT_EQ(meter.Float(131), 1.01f);
  EXPECT_FLOAT_EQ(meter.Float(135), 0.25f);
  EXPECT_FLOAT_EQ(meter.Float(133), 7.5f) << "the value between K and P as read";

  ui->ExpectMsgBox(stx::ui::Containing("дополнительных параметров не предусмотренно!"), stx::ui::vbOK);
  cmd = 7;
  DevConM::DevCmd(snr, cmd);
}

}  // namespace
