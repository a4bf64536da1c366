// The K3-rule window on the headless window model: the rows it loads with, what each edit changes in the water
// state and the device, the refresh of the water-properties window, the results window's recomputation on the
// processing page, and its place and height.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/water.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/ui.h"
#include "rig/rulm.h"
#include "rig/windows/rulf.h"

namespace {

namespace ui = stx::ui;
namespace input = stx::ui::input;

// Each test drives the window as an operator would and then checks three things: the shared water
// state, the device, and log. The callbacks append to log in call order, so comparing it checks
// both which calls were made and their order.
class RulFTest : public stx::uitest::UiTest {
 protected:
  // The water state is reset and computed before a test shows the window, because the rows load
  // from it. The callbacks capture this fixture and must not be called once it is gone.
  void SetUp() override {
    ResetDeviceGlobals();
    RulM::Register();
    SplPubV::Water() = {};
    SplPubV::Inputs() = {};
    SplPubV::ComputeWaterState();
    WinPos()[RulF::kSlot] = {};
    dev = std::make_shared<OvSensor>();
    dev->DiameterVal(32);
    // 0.25 differs from the 0.3 that a device of diameter 32 gets when it has no exponent, so a
    // test can tell the two sources apart.
    dev->CoeffK3(0.25);
    CurDev() = dev;
    // The page is read through the fixture at each call, so a test can switch it under an open
    // window by assigning workType.
    DevCore().WorkType = [this] { return workType; };
    DevCore().ResultsWinExists = [] { return true; };
    DevCore().ResultsCalcFlagTrue = [this] { log.push_back("CalcFlag"); };
    w.WaterUpdate = [this] { log.push_back("UpdateTab"); };
  }
  void TearDown() override {
    // Unloading writes the window's place into its slot, so the slot is cleared after it, not
    // before.
    if (w.IsLoaded()) w.Unload();
    WinPos()[RulF::kSlot] = {};
    ResetDeviceGlobals();
    SplPubV::Inputs() = {};
  }
  // The operator types text into row `row` of the panel and presses Enter.
  void Type(int16_t row, const std::string& text) {
    // A failed assertion here leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(input::Click(w.EditItem.lblValue[row]));
    // The whole old text is selected, so that the typed text replaces it instead of joining it.
    w.EditItem.EditVal.SelStart(0);
    w.EditItem.EditVal.SelLength(int(ui::CharCount(w.EditItem.EditVal.Text())));
    input::TypeOn(w.EditItem.EditVal, text);
    input::KeyOn(w.EditItem.EditVal, ui::vbKeyReturn);
  }
  // Text that does not read as a number gives -1, a value no test here expects.
  double Row(int16_t row) { return stx::CDbl(w.EditItem.Value(row)).value_or(-1); }

  RulF w;
  std::shared_ptr<OvSensor> dev;
  // 3 is the processing page. With 1 an edit asks for no recomputation of the results.
  int32_t workType = 1;
  std::vector<std::string> log;
};

TEST_F(RulFTest, LoadsTheWaterStateAndTheDevicesExponentAndADeviceWithoutOneTakesItsDiameters) {
  w.Show();
  EXPECT_EQ(w.Caption(), "Правило К3") << "the window is named on its bar";
  ASSERT_EQ(w.EditItem.RowCount(), 3);
  EXPECT_EQ(w.EditItem.lblTitle[0].Caption(), "Температура");
  EXPECT_EQ(w.EditItem.lblTitle[1].Caption(), "Кинематическая вязкость");
  EXPECT_EQ(w.EditItem.lblTitle[2].Caption(), "Коэф. К3");
  EXPECT_DOUBLE_EQ(Row(RulF::kTemp), SplPubV::Water().WaterTemp);
  EXPECT_DOUBLE_EQ(Row(RulF::kViscosity), SplPubV::Water().WaterViscosity);
  EXPECT_DOUBLE_EQ(Row(RulF::kExponent), 0.25);
  EXPECT_DOUBLE_EQ(SplPubV::Water().CurK3Exponent, 0.25);
  w.Unload();

  // An exponent of 0 means the device has none. Loading then derives 0.3 from diameter 32 and also
  // writes it back to the device.
  dev->CoeffK3(0);
  w.Show();
  EXPECT_DOUBLE_EQ(Row(RulF::kExponent), 0.3);
  EXPECT_DOUBLE_EQ(dev->CoeffK3(), 0.3);
  EXPECT_TRUE(log.empty());
}

TEST_F(RulFTest, ATypedViscosityHoldsUntilTheTemperatureIsNextSet) {
  w.Show();
  const double before = SplPubV::Water().WaterTemp;
  Type(RulF::kViscosity, "1.5");
  EXPECT_DOUBLE_EQ(SplPubV::Water().WaterViscosity, 1.5);
  EXPECT_DOUBLE_EQ(SplPubV::Water().WaterTemp, before);
  // Nothing else computed from it, and no other window refreshed.
  EXPECT_TRUE(log.empty());
  // The rule reads it as it stands.
  SplPubV::Water().CurK3Exponent = 0.3;
  double term = 0;
  // K3Rule uses the water state, and the check after it shows that this does not recompute the
  // typed viscosity from the temperature.
  EXPECT_GT(RulM::K3Rule(32, 10, 1, 0, term), 0);
  EXPECT_DOUBLE_EQ(SplPubV::Water().WaterViscosity, 1.5);
  // Setting the temperature recomputes the viscosity, so the typed 1.5 is lost here.
  SplPubV::SetWaterTemp(30);
  EXPECT_DOUBLE_EQ(SplPubV::Water().WaterViscosity, RulM::WaterKinVisc(30));
}

TEST_F(RulFTest, ATypedTemperatureIsTheHandSetOneWithoutAnInputAndTheCurrentOneWithIt) {
  struct Case {
    const char* name;
    int32_t input;
  };
  for (const Case c : {Case{"no input", 0}, Case{"input 1", 1}}) {
    SCOPED_TRACE(c.name);
    SplPubV::Inputs() = {};
    SplPubV::Inputs().TempInput() = c.input;
    SplPubV::Water() = {};
    SplPubV::ComputeWaterState();
    // Both cases share one fixture. Without the clearing, the second would find the first one's
    // UpdateTab in the log too.
    log.clear();
    w.Show();
    Type(RulF::kTemp, "35");
    const SplPubV::WaterState& water = SplPubV::Water();
    EXPECT_DOUBLE_EQ(water.WaterTemp, 35);
    // With an input, the typed 35 changes just the current temperature, and the hand-set one keeps
    // the 22 it has after the reset.
    EXPECT_DOUBLE_EQ(water.WaterTempSet, c.input ? 22 : 35);
    EXPECT_DOUBLE_EQ(water.WaterViscosity, RulM::WaterKinVisc(35));
    EXPECT_DOUBLE_EQ(water.WaterSoundSpeed, RulM::WaterSoundSpeed(35));
    EXPECT_DOUBLE_EQ(water.WaterDensity,
                     RulM::WaterDensity(35, SplPubV::Ambient().AirPressure / 1000 + water.WaterPressure) / 1000);
    EXPECT_DOUBLE_EQ(Row(RulF::kViscosity), RulM::WaterKinVisc(35));
    EXPECT_EQ(log, std::vector<std::string>{"UpdateTab"});
    EXPECT_FALSE(w.EditItem.Marked());
    w.Unload();
  }
}

TEST_F(RulFTest, TheExponentGoesIntoTheDeviceAndTheProcessingPageRecomputesAfterEveryEdit) {
  w.Show();
  Type(RulF::kExponent, "0.45");
  EXPECT_DOUBLE_EQ(SplPubV::Water().CurK3Exponent, 0.45);
  EXPECT_DOUBLE_EQ(dev->CoeffK3(), 0.45);
  EXPECT_TRUE(log.empty());

  workType = 3;
  Type(RulF::kExponent, "0.5");
  Type(RulF::kViscosity, "1.1");
  Type(RulF::kTemp, "25");
  // The exponent and the viscosity give one CalcFlag each. The temperature refreshes the water
  // window first and then asks for the recomputation, which makes four entries.
  EXPECT_EQ(log, (std::vector<std::string>{"CalcFlag", "CalcFlag", "UpdateTab", "CalcFlag"}));

  // Without a current device only the exponent in use changes.
  CurDev().reset();
  Type(RulF::kExponent, "0.6");
  EXPECT_DOUBLE_EQ(SplPubV::Water().CurK3Exponent, 0.6);
  // The fixture still holds the device after CurDev lets go of it, so its exponent can be read: it
  // stays at the 0.5 typed earlier.
  EXPECT_DOUBLE_EQ(dev->CoeffK3(), 0.5);
}

TEST_F(RulFTest, TheWindowKeepsItsPlaceAndItsHeightAndThePanelFollowsTheWidth) {
  WinPos()[RulF::kSlot] = {300, 400, 5000, 2000};
  w.Show();
  EXPECT_DOUBLE_EQ(w.Left(), 300);
  EXPECT_DOUBLE_EQ(w.Top(), 400);
  EXPECT_DOUBLE_EQ(w.Width(), 5000);
  const double height = w.FixedHeight();
  EXPECT_DOUBLE_EQ(w.Height(), height);
  // The height is the panel's own, plus the window's frame, plus the panel's top margin counted
  // once above and once below.
  EXPECT_DOUBLE_EQ(height, w.EditItem.Height() + (w.Height() - w.ScaleHeight()) + 2 * w.EditItem.Top());
  const double margin = w.Width() - w.EditItem.Width();
  // The extra 900 of height is refused while the width of 6000 is taken, and the panel widens by
  // the same amount as the window.
  w.Move(w.Left(), w.Top(), 6000, height + 900);
  EXPECT_DOUBLE_EQ(w.Height(), height);
  EXPECT_DOUBLE_EQ(w.Width() - w.EditItem.Width(), margin);

  // Dragged by its background.
  input::MouseDown(w, ui::vbLeftButton, 0, 100, 100);
  EXPECT_TRUE(w.Dragging());
  input::MouseMove(w, ui::vbLeftButton, 0, 150, 130);
  input::MouseUp(w, ui::vbLeftButton, 0, 150, 130);
  EXPECT_FALSE(w.Dragging());
  // The pointer moved by 50 and 30, so 300 becomes 350 and 400 becomes 430.
  EXPECT_DOUBLE_EQ(w.Left(), 350);
  EXPECT_DOUBLE_EQ(w.Top(), 430);
  w.Unload();
  EXPECT_FLOAT_EQ(WinPos()[RulF::kSlot].Left, 350);
  EXPECT_FLOAT_EQ(WinPos()[RulF::kSlot].Width, 6000);

  // Closed minimised: the slot keeps the last normal place.
  w.Show();
  w.WindowState(ui::vbMinimized);
  w.Unload();
  EXPECT_FLOAT_EQ(WinPos()[RulF::kSlot].Left, 350);
}

}  // namespace
