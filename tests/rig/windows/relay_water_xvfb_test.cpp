// The water-properties window under the relay-module window on a real X display (Xvfb, 1600x1000, with the
// openbox window manager), both inside an MDI main window as in the run manager's arrangement. The operator clicks
// the relay window, which comes to the front and becomes the active one, drags it by its title over the water
// window's caption, then drags it off again; later the relay window is laid over the water window once more and
// closed. Each time, once the screen has settled, what the display shows of "Свойства воды" is what a fresh paint
// of the window gives, pixel for pixel but for the rounding of antialiased edges, and its caption bar is all in the
// colour of its state: nothing stays drawn as it was before the relay window went over it. Screenshots of the main
// window stay beside the test (relay_water_covered.png, relay_water_moved_off.png, relay_water_closed.png).
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/splmainm.h"
#include "base/water.h"
#include "config/settings.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "platform/qt/testing/xvfb_testing.h"
#include "platform/ui/testing/xwd.h"
#include "platform/ui/ui.h"
#include "rig/impcntc.h"
#include "rig/rulm.h"
#include "rig/windows/proprwtf.h"
#include "rig/windows/relmodf.h"

namespace {

namespace ui = stx::ui;
using namespace std::chrono_literals;

using stx::xtest::Crop;
using stx::xtest::OnScreen;
using stx::xtest::Pump;
using stx::xtest::PumpUntil;
using stx::xtest::Screen;
using stx::xtest::SettledScreen;
using stx::xtest::Sh;

auto* const kX = stx::xtest::UseXDisplay("relay_water_xvfb_test");

using stx::xtest::HostF;

QPoint Centre(const ui::Widget& w) { return OnScreen(w).center(); }

// A press on the widget's centre, the pointer taken by steps to the target, the release there; the display follows
// each step before the next, as it does under the operator's hand.
void Drag(QPoint from, QPoint to) {
  Sh("xdotool mousemove --sync " + std::to_string(from.x()) + " " + std::to_string(from.y()) + " mousedown 1");
  Pump(200ms);
  constexpr int kSteps = 6;
  for (int i = 1; i <= kSteps; ++i) {
    const QPoint at = from + (to - from) * i / kSteps;
    Sh("xdotool mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()));
    Pump(150ms);
  }
  Sh("xdotool mouseup 1");
  Pump(300ms);
}

class RelayOverWaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
    ASSERT_TRUE(kX->ready) << "no X display";
    Cfg().RelModChannel = -1;  // the relay window's read at load sends nothing
    ResetCounterUnit();
    RulM::Register();
    SplPubV::Water() = {};
    SplPubV::Inputs() = {};
    SplPubV::Inputs().InputNames = {"Датчик температуры", "Датчик давления"};
    SplPubV::ComputeWaterState();
    // The water window at a place the operator kept for it, where it meets the relay window at its design place
    // (without a kept place it would open clear of the relay window).
    WinPos()[ProprWtF::kSlot] = {7200, 4200, ProprWtF::kDesignWidth, 2400};
    WinPos()[RelModF::kSlot] = {};
  }
  void TearDown() override {
    stx::ui::ResetUi();
    stx::ui::DoEvents();
  }

  // What the display shows of the water window against a fresh paint of it, pixel for pixel; the screenshot of the
  // main window is kept in png.
  void ExpectWaterPaintedAfresh(const std::string& png) {
    auto screen = SettledScreen();
    ASSERT_TRUE(screen) << "no readable dump of the screen";
    EXPECT_TRUE(ui::SavePng(Crop(*screen, OnScreen(*host)), png));
    const QRect at = OnScreen(*water);
    ASSERT_FALSE(at.isEmpty());
    const ui::Picture shown = Crop(*screen, at);
    const QImage fresh = stx::qt::GrabForm(*water).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(fresh.width(), shown.width);
    ASSERT_EQ(fresh.height(), shown.height);
    // An antialiased line (the close button's cross) is drawn on the screen's opaque surface and on the grab's
    // transparent one, whose roundings differ by a level or two of a channel; a stale paint differs by far more.
    auto near = [](uint32_t a, uint32_t b) {
      for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
      return true;
    };
    int x0 = shown.width, y0 = shown.height, x1 = -1, y1 = -1;
    for (int y = 0; y < shown.height; ++y)
      for (int x = 0; x < shown.width; ++x)
        if (!near(shown.At(x, y), fresh.pixel(x, y))) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    EXPECT_LT(x1, 0) << "the water window shows stale pixels from (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1
                     << ") of its " << shown.width << "x" << shown.height << " (" << png << ")";
    // The caption bar's top line, above its text and its close button, in one colour: the one of the window's state.
    const int b = water->BorderPixels();
    const bool active = host->ActiveChild() == water.get();
    const QColor want = stx::qt::ToQColor(active ? ui::vbActiveTitleBar : ui::vbInactiveTitleBar);
    int wrong = 0;
    for (int x = b; x < shown.width - b; ++x)
      if ((shown.At(x, b) & 0xFFFFFFu) != (want.rgb() & 0xFFFFFFu)) ++wrong;
    EXPECT_EQ(wrong, 0) << "the caption bar of \"Свойства воды\" is not all in its " << (active ? "active" : "inactive")
                        << " colour (" << png << ")";
  }

  std::unique_ptr<HostF> host = std::make_unique<HostF>(1500, 1500, 18000, 11250);
  std::unique_ptr<ProprWtF> water = std::make_unique<ProprWtF>();
  std::unique_ptr<RelModF> relay = std::make_unique<RelModF>();
};

// The run manager's order: the relay window first, the water window after it, over it where they meet (at the water
// window's kept place). The
// operator's click on the relay window's title makes it the active one, in front; dragged over the water window's
// caption and off again, and later laid over it and closed, it leaves the water window drawn whole in its state.
TEST_F(RelayOverWaterTest, TheWaterWindowIsPaintedWholeWhereTheRelayWindowUncoversIt) {
  host->Show();
  relay->Show();
  water->Show();
  ASSERT_TRUE(PumpUntil([&] { return !OnScreen(*water).isEmpty() && !OnScreen(*relay).isEmpty(); }));
  SettledScreen();
  ASSERT_EQ(host->ActiveChild(), water.get());

  // The click on the relay window's title: it is the active child now, the water window is not.
  const QPoint title = Centre(relay->lblTitle);
  Sh("xdotool mousemove --sync " + std::to_string(title.x()) + " " + std::to_string(title.y()) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return host->ActiveChild() == relay.get(); })) << "the click did not activate it";

  // Over the right half of the water window's caption bar, then down off the water window again.
  const QRect w = OnScreen(*water), r = OnScreen(*relay);
  const QPoint over(w.left() + w.width() / 2 + r.width() / 2, w.top() - r.height() / 2);
  const QPoint shift = over - r.topLeft();
  Drag(title, title + shift);
  ASSERT_TRUE(PumpUntil([&] { return OnScreen(*relay).intersects(OnScreen(*water)); }))
      << "the drag did not take the relay window over the water window";
  ASSERT_TRUE(SettledScreen());
  {
    auto screen = Screen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(ui::SavePng(Crop(*screen, OnScreen(*host)), "relay_water_covered.png"));
  }
  const QPoint down(0, OnScreen(*water).bottom() + 40 - OnScreen(*relay).top());
  const QPoint grip = Centre(relay->lblTitle);
  Drag(grip, grip + down);
  ASSERT_TRUE(PumpUntil([&] { return !OnScreen(*relay).intersects(OnScreen(*water)); }))
      << "the drag did not take the relay window off the water window";
  ASSERT_EQ(host->ActiveChild(), relay.get());
  ExpectWaterPaintedAfresh("relay_water_moved_off.png");

  // Laid over the water window once more and closed: the water window is the active one again, drawn as such.
  relay->Move(water->Left() + water->Width() / 3, water->Top() - 300, relay->Width(), relay->Height());
  ASSERT_TRUE(PumpUntil([&] { return OnScreen(*relay).intersects(OnScreen(*water)); }));
  SettledScreen();
  ASSERT_TRUE(relay->Unload());
  ExpectWaterPaintedAfresh("relay_water_closed.png");
  water->Unload();
  host->Unload();
}

}  // namespace
