// The pulse weight the device table's row write sends with the pair, judged as the model's register holds it (the
// ultrasonic and multi-channel meters keep pulses per m3, a thousand times the row's per litre) and whenever it is
// not the one the meter told: a row connected and never read has told none, so whatever it shows is new to the meter.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device_fixture.h"
#include "link/device/kpguard.h"

namespace devtest {
namespace {

class RowPulseWeightTest : public DeviceTest {
 protected:
  void SetUp() override { drv = PutDriver(3); }
  std::shared_ptr<TestDriver> drv;
};

TEST_F(RowPulseWeightTest, TheWeightIsJudgedAsTheRegisterHoldsItAndWhenTheMeterToldNone) {
  const std::string positive = "Значение \"имп/л\" должно быть больше 0.";
  const std::string beyond = "Значение \"имп/л\" (1E+36) вне пределов, которые может хранить прибор.";
  struct Case {
    const char* what;
    double scale;
    const char* held;   // the weight the meter told, "" never read
    const char* shown;  // the row's cell
    std::string box;    // "" sent without one
  };
  const Case cases[] = {
      {"per litre, read, unchanged", 1, "62.5", "62.5", ""},
      {"per litre, read, 1e36 typed", 1, "62.5", "1e36", ""},
      {"per m3, read, unchanged", 1000, "62.5", "62.5", ""},
      {"per m3, read, 1e36 typed", 1000, "62.5", "1e36", beyond},
      {"per m3, read, 0 typed", 1000, "62.5", "0", positive},
      {"per m3, never read, 1e36", 1000, "", "1e36", beyond},
      {"per m3, never read, 0", 1000, "", "0", positive},
      {"per litre, never read, 0", 1, "", "0", positive},
      {"per m3, never read, 62.5", 1000, "", "62.5", ""},
      {"per litre, the meter's own 0 unchanged", 1, "0", "0", ""},
      {"no weight sent, never read, 0", 0, "", "0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OvSensor row;
    row.Connected(3);
    row.DevName("ЭМ-1");
    row.Kprm()->SetValueDev({stx::Variant(1.02f), "1.02"});
    row.Pprm()->SetValueDev({stx::Variant(0.3f), "0.3"});
    row.KTxt("1.02");
    row.PTxt("0.3");
    drv->pulseScale = c.scale;
    if (*c.held) row.ImpulseWOut()->SetValueDev({stx::Variant(static_cast<float>(std::stod(c.held))), c.held});
    row.ImpulseWOutTxt(c.shown);
    drv->calls.clear();
    const KPGuard::Command command("Записать");
    if (!c.box.empty()) ui->ExpectMsgBox(ui::Exactly(c.box), ui::vbOK).WithTitle(ui::Exactly("Записать"));
    EXPECT_EQ(row.WriteRSV(true, true), c.box.empty());
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(drv->Count("WriteRSV"), c.box.empty() ? 1 : 0) << "the meter got a weight it cannot hold";
    // A refused weight never stands in a row the meter told one: the next run would count with it.
    if (!c.box.empty() && *c.held) {
      EXPECT_EQ(row.ImpulseWOutTxt(), c.held);
    }
  }
}

}  // namespace
}  // namespace devtest
