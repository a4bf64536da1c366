// The BitBus meters' service windows drawn by the Qt display under the offscreen platform, each after a read of its
// simulated meter on a pseudo-terminal. The grabbed pictures stay in the test's folder as viewfnok_read.png,
// viewffb_read.png and viewfzd_read.png.
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "config/settings.h"
#include "drivers/bitbus_mass/fb/viewffb.h"
#include "drivers/bitbus_mass/nok/viewfnok.h"
#include "drivers/bitbus_mass/zd/viewfzd.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "platform/ui/services.h"
#include "sim/meters/bitbus_mass/bb_sim.h"
#include "sim/peer.h"

namespace {

namespace ui = stx::ui;
using Model = stx::sim::BitBusMassSim::Model;

// Being at namespace scope, this runs during static initialisation, so the offscreen platform is
// chosen before a test starts Qt.
const auto* const kEnvironment = stx::qttest::UseOffscreenQt("drivers_bitbus_view_qt_test");

using BbViewQtTest = stx::qttest::QtTest;

void Grab(ui::Form& w, const char* file) {
  stx::qt::SyncNow();
  const QImage img = stx::qt::GrabForm(w).convertToFormat(QImage::Format_RGB32);
  // A failed ASSERT returns from this helper only; the caller goes on to unload the window.
  ASSERT_FALSE(img.isNull());
  EXPECT_TRUE(img.save(file));
  // The form measures in twips, the picture in pixels, hence the division; int drops a fraction.
  EXPECT_EQ(img.width(), int(w.ScaleWidth() / ui::TwipsPerPixelX()));
}

template <typename W>
void ReadAndGrab(Model model, const char* file, const char* caption) {
  // The simulated meter and the device line must use the same port number, and the meter is
  // created before the line is started on it.
  constexpr int kCom = 247;
  SCOPED_TRACE(file);
  stx::sim::BitBusMassSim meter(model, kCom);
  auto v = meter.Values(1);
  // Litres per minute: with unit "1", m3/h, the flow is 42.5 × 60 / 1000 = 2.55.
  v.flowLpm = 42.5;
  meter.SetValues(1, v);
  stx::sim::BitBusMassSim::Settings s;
  // The cut-offs are in tenths, so 15, 3 and 5 stand for 1.5, 0.3 and 0.5.
  s.displayCut = 15;
  s.cutDown = 3;
  s.cutUp = 5;
  s.unit1 = s.unit2 = "1";
  s.flags = 5;
  meter.SetService(s);
  RefreshComPortNames();
  DevLine().NumPort(kCom);
  ASSERT_TRUE(DevLine().DevStart(stx::sim::kReplyBoundMs, 20)) << DevLine().ErrMsg();
  // An empty slot keeps a remembered place from affecting the window; it is emptied again below
  // because closing stores the place.
  WinPos()[static_cast<size_t>(W::kSlot)] = {};
  {
    // The inner scope destroys the window and its sensor before the slot is emptied and the line
    // stopped.
    W w;
    OvSensor snr;
    w.CreateView(snr);
    EXPECT_EQ(w.Caption(), caption);
    w.Show();
    ASSERT_NE(stx::qt::ViewOf(w), nullptr);
    Grab(w, file);
    w.Unload();
  }
  WinPos()[static_cast<size_t>(W::kSlot)] = {};
  DevLine().DevStop();
}

TEST_F(BbViewQtTest, EachWindowAfterARead) {
  // The texts and unit tables are filled in before a window is built, since no rig fixture
  // prepares them here.
  SplPubV::SetDefaultDnTabTexts();
  SplPubV::InitUnitTables();
  SplMainM::SetBusy(false);
  ReadAndGrab<ViewFNOK>(Model::Nok, "viewfnok_read.png", "НОК-2 вер. 3.1");
  ReadAndGrab<ViewFFB>(Model::Fb, "viewffb_read.png", "FB-400 вер. 2.0");
  ReadAndGrab<ViewFZD>(Model::Zd, "viewfzd_read.png", "ZD-20");
}

}  // namespace
