// The W010 passport drawn by the Qt display under the offscreen platform, after a reading of the simulated meter on
// a pseudo-terminal; "Печать" goes to the device core's print with the selection not showing. The grabbed picture
// stays in the test's folder as w010_passport.png.
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/splmainm.h"
#include "config/settings.h"
#include "controls/rowedit/editctl.h"
#include "drivers/ultrasonic/w010/ovw010c.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "link/windows/editprmf.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "sim/meters/ultrasonic/older_sim.h"

namespace {

namespace ui = stx::ui;

// Initialised before main, so the offscreen platform is chosen before any test runs.
const auto* const kEnvironment = stx::qttest::UseOffscreenQt("drivers_ultrasonic_passport_qt_test");

using PassportQtTest = stx::qttest::QtTest;

TEST_F(PassportQtTest, ThePassportAfterAReading) {
  constexpr int kCom = 248;
  stx::sim::OlderUsSim meter(stx::sim::OlderUsSim::Model::W010, kCom, 1);
  // Sensor type 3 is the one whose axial base reads 62.0, checked below in item 12.
  meter.SetFloat(94, 3.0f);
  RefreshComPortNames();
  auto line = std::make_shared<RS232QRN>();
  line->NumPort(kCom);
  ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
  ResetDeviceGlobals();
  auto cur = std::make_shared<OvSensor>();
  cur->DevNum()->SetText("4711");
  CurDev() = cur;
  WinPos()[OvW010C::kPassportSlot] = {};
  int printed = 0;
  ui::Color sltAtPrint = 0;
  {
    OvW010C drv;
    drv.CommDev(line);
    // Stands in for the real print. The colour is noted during the call because the passport
    // restores it right after, and a look from outside would miss the change.
    DevCore().PrintForm = [&](ui::Form&) {
      ++printed;
      sltAtPrint = drv.PassportWindow()->EditPrm.ColorBkSlt();
    };
    drv.ViewDev(*cur);
    EditPrmF* w = drv.PassportWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(stx::qt::ViewOf(*w), nullptr);
    // Brings the display up to date with the window before the picture is taken.
    stx::qt::SyncNow();
    const QImage img = stx::qt::GrabForm(*w).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(img.save("w010_passport.png"));
    EXPECT_EQ(w->EditPrm.ItemCount(), 22);
    EXPECT_EQ(w->EditPrm.Text(12), "62.0");

    const ui::Color slt = w->EditPrm.ColorBkSlt();
    // The commands are numbered from 0 in the order "Читать|Печать|Закрыть", so 1 prints and 2
    // closes.
    w->EditPrm.OnCmdPress(1);
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(sltAtPrint, w->EditPrm.ColorBack()) << "the selection does not show on the print";
    // The selection colour saved before the print must be back once the command returns.
    EXPECT_EQ(w->EditPrm.ColorBkSlt(), slt);
    w->EditPrm.OnCmdPress(2);
    EXPECT_EQ(drv.PassportWindow(), nullptr);
    drv.CommDev(nullptr);
  }
  // The print hook refers to the driver of the block above, which is gone by now, so it is taken
  // out before anything else can print.
  DevCore() = DevCoreHooks{};
  ResetDeviceGlobals();
  WinPos()[OvW010C::kPassportSlot] = {};
  line->DevStop();
}

}  // namespace
