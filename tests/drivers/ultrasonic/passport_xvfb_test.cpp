// The passports on a real X display (Xvfb, 1600x1000, with the openbox window manager), after a reading of the
// simulated meter on a pseudo-terminal: the W010's and a multi-channel meter's. The operator clicks the command
// "Закрыть" (xdotool), and the passport goes while the program goes on; it opens and closes again the same way. The
// list's command goes on with its own labels after the close, which the window model allows by destroying the window
// only once that click is handled.
#include <QPoint>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "config/settings.h"
#include "controls/rowedit/editctl.h"
#include "drivers/multichannel/common/mc_passport.h"
#include "drivers/multichannel/dk5xx/ovdk5xxc.h"
#include "drivers/ultrasonic/w010/ovw010c.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "link/windows/editprmf.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/xvfb_testing.h"
#include "sim/meters/multichannel/mc_sim.h"
#include "sim/meters/ultrasonic/older_sim.h"

namespace {

namespace ui = stx::ui;
using namespace std::chrono_literals;
using stx::xtest::PumpUntil;
using stx::xtest::Sh;

auto* const kX = stx::xtest::UseXDisplay("drivers_ultrasonic_passport_xvfb_test");

// The command label of the list with this caption, as the display shows it.
QWidget* CommandView(EditPrmF& w, const std::string& caption) {
  for (ui::Control* c : w.EditPrm.AllControls())
    if (c->Name() == "lblCommand" && c->Kind() == ui::ControlKind::Label &&
        static_cast<ui::Label*>(c)->Caption() == caption && c->IsShown())
      return stx::qt::ViewOf(*c);
  return nullptr;
}

// Clicks "Закрыть" of the passport window on the screen; whether the window went.
void CloseByItsCommand(const std::function<EditPrmF*()>& window) {
  EditPrmF* w = window();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    QWidget* v = stx::qt::ViewOf(*w);
    QWidget* close = CommandView(*w, "Закрыть");
    return v && v->isVisible() && close && close->isVisible();
  })) << "the passport did not come up";
  ASSERT_TRUE(stx::xtest::PumpUntilStill([&]() -> QWidget* {
    return stx::xtest::FrameExtents(stx::xtest::WindowId(*w)).empty() ? nullptr : CommandView(*w, "Закрыть");
  })) << "the passport was never framed in one place";
  QWidget* close = CommandView(*w, "Закрыть");
  ASSERT_NE(close, nullptr);
  const QPoint at = close->mapToGlobal(close->rect().center());
  Sh("xdotool mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
  EXPECT_TRUE(PumpUntil([&] { return window() == nullptr; })) << "the passport did not close";
  stx::xtest::Pump(300ms);
}

TEST(PassportXvfbTest, TheW010PassportClosedByItsOwnCommand) {
  if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
  ASSERT_TRUE(kX->ready);
  constexpr int kCom = 249;
  stx::sim::OlderUsSim meter(stx::sim::OlderUsSim::Model::W010, kCom, 1);
  RefreshComPortNames();
  auto line = std::make_shared<RS232QRN>();
  line->NumPort(kCom);
  ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
  ResetDeviceGlobals();
  auto cur = std::make_shared<OvSensor>();
  cur->DevNum()->SetText("4711");
  CurDev() = cur;
  WinPos()[OvW010C::kPassportSlot] = {};
  {
    OvW010C drv;
    drv.CommDev(line);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      drv.ViewDev(*cur);
      CloseByItsCommand([&] { return drv.PassportWindow(); });
    }
    drv.CommDev(nullptr);
  }
  ResetDeviceGlobals();
  WinPos()[OvW010C::kPassportSlot] = {};
  line->DevStop();
}

TEST(PassportXvfbTest, TheMultiChannelPassportClosedByItsOwnCommand) {
  if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
  ASSERT_TRUE(kX->ready);
  SplPubV::SetDefaultDnTabTexts();
  SplPubV::InitUnitTables();
  constexpr int kCom = 250;
  using Series = stx::sim::McMeterSim::Series;
  stx::sim::McMeterSim meter(Series::S5xx, kCom, 1, 4, 3);
  meter.SetSerial(4711);
  RefreshComPortNames();
  auto line = std::make_shared<RS232QRN>();
  line->NumPort(kCom);
  ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
  ResetDeviceGlobals();
  auto row = std::make_shared<OvSensor>();
  row->Link(2);
  CurDev() = row;
  {
    OvDK5xxC drv;
    drv.CommDev(line);
    drv.DecodeConfig(-1);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      drv.OpenPassportForTest();
      CloseByItsCommand([&]() -> EditPrmF* { return drv.PassportNow() ? drv.PassportNow()->Window() : nullptr; });
    }
    drv.CommDev(nullptr);
  }
  CurDev().reset();
  ResetDeviceGlobals();
  line->DevStop();
}

}  // namespace
