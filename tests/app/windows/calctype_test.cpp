// The coefficient-calculation choice on the headless window model: the K3-rule window it opens for the rule with
// the current device's exponent, the one window kept over repeated choices, the windows and exponent it drops
// when the method changes, and the range methods that find no device or no ranges.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/core/appwindows.h"
#include "app/windows/calctype.h"
#include "base/lists.h"
#include "base/water.h"
#include "link/device/dev_globals.h"
#include "link/device/devicedriver.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "link/windows/rangef.h"
#include "platform/ui/testing/ui_testing.h"
#include "rig/rulm.h"
#include "rig/windows/rulf.h"

namespace {

namespace ui = stx::ui;

// A driver with one measuring range and nothing else; it counts how often the range window refills its editor.
class RangeDriver : public DeviceDriver {
 public:
  int32_t DevVer(std::string&) override { return 0; }
  int16_t CheckConnect(OvSensor&, const std::string&) override { return -1; }
  int32_t GetDevNum(OvLbMod::PrmValue&) override { return 0; }
  bool TestVer(int32_t&, bool&, bool&, int32_t&, std::string&) override { return false; }
  bool ReadRSV(OvSensor&, bool, bool) override { return false; }
  bool StandartSet(OvSensor&, bool) override { return false; }
  bool WriteStd(OvSensor&) override { return false; }
  void ViewDev(OvSensor&) override {}
  int32_t WrtSts() override { return -1; }
  bool MakeRangePrm(QRNEdit& ed, bool) override {
    ++fills;
    ed.Clear();
    ed.AddItem("Диапазон 1", stx::Variant(2.5), stx::Variant::FromLong(QRNItemC::kDouble));
    return true;
  }
  int fills = 0;
};

// A driver that has no range members: the contract's defaults answer.
class PlainDriver : public RangeDriver {
 public:
  bool MakeRangePrm(QRNEdit& ed, bool flg) override { return DeviceDriver::MakeRangePrm(ed, flg); }
};

class CalcTypeTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    AppWindows::ResetAppWindows();
    ResetDeviceGlobals();
    RulM::Register();
    SplPubV::Lists() = {};
    SplPubV::Water() = {};
    CalcTypeM::Register();
  }
  void TearDown() override {
    AppWindows::ResetAppWindows();
    ResetDeviceGlobals();
  }
  std::shared_ptr<OvSensor> Device(float dn, double k3) {
    auto dev = std::make_shared<OvSensor>();
    dev->DiameterVal(dn);
    dev->CoeffK3(k3);
    return dev;
  }
  RulF* Rule() { return dynamic_cast<RulF*>(AppWindows::Rule().get()); }
  double ShownExponent() { return stx::CDbl(Rule()->EditItem.Value(RulF::kExponent)).value_or(-1); }
};

TEST_F(CalcTypeTest, TheRuleOpensOneWindowWithTheDevicesExponentOrItsDiametersDefault) {
  auto dev = Device(32, 0);
  CurDev() = dev;
  DevCoreCall::SetCalcType(2);
  EXPECT_EQ(SplPubV::Lists().CalcType, 2);
  ASSERT_NE(Rule(), nullptr);
  EXPECT_TRUE(Rule()->IsLoaded());
  EXPECT_TRUE(Rule()->Visible());
  // A device without an exponent takes its diameter's and keeps it.
  EXPECT_DOUBLE_EQ(dev->CoeffK3(), 0.3);
  EXPECT_DOUBLE_EQ(SplPubV::Water().CurK3Exponent, 0.3);
  EXPECT_DOUBLE_EQ(ShownExponent(), 0.3);

  // The rule chosen again for another device: the same window, that device's own exponent.
  RulF* first = Rule();
  auto other = Device(10, 0.45);
  CurDev() = other;
  DevCoreCall::SetCalcType(2);
  EXPECT_EQ(Rule(), first);
  EXPECT_DOUBLE_EQ(other->CoeffK3(), 0.45);
  EXPECT_DOUBLE_EQ(ShownExponent(), 0.45);
  int rules = 0;
  for (ui::Form* f : ui::Forms()) rules += f->IsLoaded() && f->Name() == "RulF";
  EXPECT_EQ(rules, 1);
}

TEST_F(CalcTypeTest, LeavingTheRuleDropsItsWindowAndTheDevicesExponent) {
  struct Case {
    const char* name;
    int32_t type;
    int32_t stored;
  };
  const Case cases[] = {
      {"beyond the methods", 12, 0}, {"below them", -1, 0}, {"method 1", 1, 1}, {"method 6", 6, 6}, {"method 9", 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dev = Device(25, 0);
    CurDev() = dev;
    DevCoreCall::SetCalcType(2);
    ASSERT_NE(Rule(), nullptr);
    ui::Form* window = AppWindows::Rule().get();
    DevCoreCall::SetCalcType(c.type);
    EXPECT_EQ(SplPubV::Lists().CalcType, c.stored);
    EXPECT_EQ(AppWindows::Rule(), nullptr);
    EXPECT_EQ(AppWindows::Range(), nullptr);
    EXPECT_DOUBLE_EQ(dev->CoeffK3(), 0);
    // Released from the event loop, once the handler that dropped it is done; unloaded at once.
    bool stillLoaded = false;
    for (ui::Form* f : ui::Forms()) stillLoaded |= f == window && f->IsLoaded();
    EXPECT_FALSE(stillLoaded);
    ui::DoEvents();
  }
}

TEST_F(CalcTypeTest, WithoutACurrentDeviceNothingOpensAndAnOpenRuleWindowStaysAsItWas) {
  DevCoreCall::SetCalcType(2);
  EXPECT_EQ(SplPubV::Lists().CalcType, 2);
  EXPECT_EQ(AppWindows::Rule(), nullptr);

  auto dev = Device(40, 0);
  CurDev() = dev;
  DevCoreCall::SetCalcType(2);
  ASSERT_NE(Rule(), nullptr);
  EXPECT_DOUBLE_EQ(ShownExponent(), 0.15);
  CurDev().reset();
  SplPubV::Water().CurK3Exponent = 0.6;
  DevCoreCall::SetCalcType(2);
  ASSERT_NE(Rule(), nullptr);
  EXPECT_DOUBLE_EQ(ShownExponent(), 0.15);
  // A range method without a device ends nothing either.
  for (int32_t type : {0, 3, 4, 5, 7, 8}) {
    SCOPED_TRACE(type);
    DevCoreCall::SetCalcType(type);
    EXPECT_EQ(SplPubV::Lists().CalcType, type);
    ASSERT_NE(Rule(), nullptr);
    EXPECT_TRUE(Rule()->IsLoaded());
    EXPECT_EQ(AppWindows::Range(), nullptr);
  }
  EXPECT_DOUBLE_EQ(dev->CoeffK3(), 0.15);
}

TEST_F(CalcTypeTest, ARangeMethodForADeviceWithoutRangesClosesBothWindows) {
  struct Case {
    const char* name;
    int32_t useRangePrj;
    std::shared_ptr<DeviceDriver> driver;
  };
  // A device marked without ranges, and devices whose driver gives no range rows.
  const Case cases[] = {{"no measuring ranges", -1, std::make_shared<RangeDriver>()},
                        {"no driver", 0, nullptr},
                        {"a driver without range members", 0, std::make_shared<PlainDriver>()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dev = Device(25, 0);
    dev->UseRangePrj(c.useRangePrj);
    dev->Device(c.driver);
    CurDev() = dev;
    DevCoreCall::SetCalcType(2);
    ASSERT_NE(Rule(), nullptr);
    DevCoreCall::SetCalcType(3);
    EXPECT_EQ(SplPubV::Lists().CalcType, 3);
    EXPECT_EQ(AppWindows::Rule(), nullptr);
    EXPECT_EQ(AppWindows::Range(), nullptr);
    EXPECT_DOUBLE_EQ(dev->CoeffK3(), 0);
    ui::DoEvents();
  }
}

TEST_F(CalcTypeTest, ARangeMethodKeepsOneRangeWindowThatRowsBeingEditedLeaveAlone) {
  auto drv = std::make_shared<RangeDriver>();
  auto dev = Device(25, 0);
  dev->Device(drv);
  dev->UseRangePrj(0);
  CurDev() = dev;
  DevCoreCall::SetCalcType(2);
  DevCoreCall::SetCalcType(3);
  EXPECT_EQ(AppWindows::Rule(), nullptr);
  EXPECT_DOUBLE_EQ(dev->CoeffK3(), 0);
  auto* range = dynamic_cast<RangeF*>(AppWindows::Range().get());
  ASSERT_NE(range, nullptr);
  EXPECT_TRUE(range->Visible());
  EXPECT_EQ(range->RangePrm.ItemCount(), 1);
  const int fills = drv->fills;
  EXPECT_GE(fills, 1);

  // Chosen again: the same window, filled again from the device.
  DevCoreCall::SetCalcType(4);
  EXPECT_EQ(AppWindows::Range().get(), range);
  EXPECT_EQ(drv->fills, fills + 1);

  // While the driver edits its range rows the window stays as it is.
  SplPubV::Lists().RangeEditing = true;
  DevCoreCall::SetCalcType(5);
  EXPECT_EQ(AppWindows::Range().get(), range);
  EXPECT_EQ(drv->fills, fills + 1);
  EXPECT_TRUE(range->Visible());

  // The rule closes it.
  SplPubV::Lists().RangeEditing = false;
  DevCoreCall::SetCalcType(2);
  EXPECT_EQ(AppWindows::Range(), nullptr);
  ASSERT_NE(Rule(), nullptr);
  ui::DoEvents();

  // Made while rows are being edited: loaded and filled, neither shown nor read.
  SplPubV::Lists().RangeEditing = true;
  DevCoreCall::SetCalcType(7);
  ASSERT_NE(AppWindows::Range(), nullptr);
  EXPECT_TRUE(AppWindows::Range()->IsLoaded());
  EXPECT_FALSE(AppWindows::Range()->Visible());
  SplPubV::Lists().RangeEditing = false;
}

// A range method shows the range window first and then reads the ranges from the device: the read sets the device
// line to the row's baud rate, which the line has not yet taken when the window shows itself.
TEST_F(CalcTypeTest, TheRangeWindowReadsTheDeviceOnlyOnceItIsShown) {
  auto drv = std::make_shared<RangeDriver>();
  auto dev = Device(25, 0);
  dev->Device(drv);
  dev->UseRangePrj(0);
  dev->BdRate(19200);
  CurDev() = dev;
  DevLine().BaudRate(1200);
  DevCoreCall::SetCalcType(3);
  auto* range = dynamic_cast<RangeF*>(AppWindows::Range().get());
  ASSERT_NE(range, nullptr);
  EXPECT_TRUE(range->Visible());
  EXPECT_EQ(DevLine().BaudRate(), 19200) << "the ranges were not read";
  // Another window takes the focus while the range window is hidden, so that showing it activates it again.
  class OtherF : public ui::Form {
   public:
    OtherF() : Form("OtherF") {}

   protected:
    void Design() override { Move(0, 0, 3000, 2000); }
  } other;
  for (int32_t type : {0, 3, 4, 5, 7, 8}) {
    SCOPED_TRACE(type);
    range->Hide();
    other.Show();
    DevLine().BaudRate(1200);
    std::optional<int32_t> baudWhenShown;
    range->OnActivate = [&] { baudWhenShown = DevLine().BaudRate(); };
    DevCoreCall::SetCalcType(type);
    ASSERT_EQ(AppWindows::Range().get(), range);
    EXPECT_TRUE(range->Visible());
    ASSERT_TRUE(baudWhenShown.has_value()) << "the window was not shown";
    EXPECT_EQ(*baudWhenShown, 1200) << "the ranges were read before the window showed";
    EXPECT_EQ(DevLine().BaudRate(), 19200) << "the ranges were not read";
  }
  range->OnActivate = {};
  other.Unload();
}

}  // namespace
