// The K3-rule window drawn by the Qt display under the offscreen platform: its three rows with the water state and
// the device's exponent. The grabbed picture stays in the test's folder as rulf.png.
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

#include "base/water.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "rig/rulm.h"
#include "rig/windows/rulf.h"

namespace {

namespace ui = stx::ui;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("rig_windows_water_qt_test");

using RulFQtTest = stx::qttest::QtTest;

TEST_F(RulFQtTest, ThreeRowsOfTheRule) {
  ResetDeviceGlobals();
  RulM::Register();
  SplPubV::Water() = {};
  SplPubV::ComputeWaterState();
  WinPos()[RulF::kSlot] = {};
  auto dev = std::make_shared<OvSensor>();
  dev->DiameterVal(32);
  CurDev() = dev;
  RulF w;
  w.Show();
  stx::qt::SyncNow();
  ASSERT_NE(stx::qt::ViewOf(w), nullptr);
  const QImage img = stx::qt::GrabForm(w).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(img.isNull());
  ASSERT_TRUE(img.save("rulf.png"));
  EXPECT_EQ(img.height(), int(w.ScaleHeight() / ui::TwipsPerPixelY()));
  EXPECT_EQ(w.EditItem.lblValue[2].Caption(), "0.3");
  w.Unload();
  ResetDeviceGlobals();
}

}  // namespace
