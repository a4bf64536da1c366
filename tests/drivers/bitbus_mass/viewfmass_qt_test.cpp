// The transmitter's service window drawn by the Qt display under the offscreen platform, against the simulated
// transmitter on a pseudo-terminal: after a reading, with lamps lit, and while a test runs. The grabbed pictures
// stay in the test's folder as viewfmass_read.png, viewfmass_lamps.png and viewfmass_testing.png.
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/handlewb.h"
#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "base/water.h"
#include "config/settings.h"
#include "drivers/bitbus_mass/mass/massc.h"
#include "drivers/bitbus_mass/mass/viewfmass.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "platform/ui/services.h"
#include "rig/rulm.h"
#include "sim/meters/bitbus_mass/mass_sim.h"

namespace {

namespace ui = stx::ui;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("drivers_bitbus_mass_qt_test");

using ViewFMassQtTest = stx::qttest::QtTest;

void Grab(ViewFMass& w, const char* file) {
  stx::qt::SyncNow();
  const QImage img = stx::qt::GrabForm(w).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(img.isNull());
  EXPECT_TRUE(img.save(file));
  EXPECT_EQ(img.width(), int(w.ScaleWidth() / ui::TwipsPerPixelX()));
}

TEST_F(ViewFMassQtTest, ReadLampsAndTesting) {
  constexpr int kCom = 246;
  SplPubV::SetDefaultDnTabTexts();
  SplPubV::InitUnitTables();
  RulM::Register();
  stx::sim::MassSim meter(kCom, 1);
  meter.SetK(250);
  meter.SetPulseWeight(0.004f);
  meter.SetReadings(1250.5f, 0.9979f, 22.1f, 1253.2f);
  RefreshComPortNames();
  auto line = std::make_shared<RS232QRN>();
  line->NumPort(kCom);
  ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 50)) << line->ErrMsg();
  MassC drv;
  drv.CommDev(line);
  OvSensor snr;
  snr.MaxQ(136);
  WinPos()[ViewFMass::kSlot] = {};
  {
    ViewFMass w(drv);
    w.CreateView(snr);
    ASSERT_TRUE(w.CommandsEnabled());
    w.Show();
    ASSERT_NE(stx::qt::ViewOf(w), nullptr);
    Grab(w, "viewfmass_read.png");

    meter.SetStatus(0x8405);
    w.ReadDevice();
    Grab(w, "viewfmass_lamps.png");

    // While the test waits between its readings, the list shows the first one.
    Cfg().MassTestCount = 2;
    Cfg().MassTestInterval = 1;
    WorkbookWrapper() = std::make_shared<HandleWB>();
    bool grabbed = false;
    std::function<void()> look = [&] {
      if (w.TestLB.ListCount() < 3) {
        ui::Post(look);
        return;
      }
      Grab(w, "viewfmass_testing.png");
      grabbed = true;
      w.Unload();
    };
    ui::Post(look);
    w.RunTest();
    EXPECT_TRUE(grabbed);
    WorkbookWrapper().reset();
  }
  WinPos()[ViewFMass::kSlot] = {};
  drv.CommDev(nullptr);
  line->DevStop();
}

}  // namespace
