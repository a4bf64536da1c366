// The range window on a real X display (Xvfb, 1600x1000, with the openbox window manager) inside an MDI main window
// that already shows a results list: with no kept place it opens beside the list, not over it, and the operator moves
// it by dragging its background (xdotool); its new place is what the window model holds.
#include <QApplication>
#include <QPoint>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "link/windows/rangef.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/xvfb_testing.h"
#include "platform/ui/ui.h"

namespace {

namespace ui = stx::ui;
using namespace std::chrono_literals;
using stx::xtest::Pump;
using stx::xtest::PumpUntil;
using stx::xtest::Sh;

auto* const kX = stx::xtest::UseXDisplay("link_windows_rangef_xvfb_test");

class HostF : public ui::MDIForm {
 public:
  HostF() : MDIForm("HostF") {}

 protected:
  void Design() override {
    Caption("Стенд");
    Move(600, 600, 21000, 13500);
  }
};

// The results list as the run manager's page lays it out: at the client area's corner.
class ResultsF : public ui::Form {
 public:
  ResultsF() : Form("SpListF") {}

 protected:
  void Design() override {
    MDIChild(true);
    Caption("Результаты");
    Move(0, 0, 9000, 6000);
  }
};

bool Overlap(const ui::Form& a, const ui::Form& b) {
  return a.Left() < b.Left() + b.Width() && b.Left() < a.Left() + a.Width() && a.Top() < b.Top() + b.Height() &&
         b.Top() < a.Top() + a.Height();
}

TEST(RangeXvfbTest, OpensBesideTheResultsAndIsDraggedByItsBackground) {
  if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
  ASSERT_TRUE(kX->ready);
  ResetDeviceGlobals();
  WinPos()[RangeF::kSlot] = {};
  HostF host;
  host.Show();
  ResultsF results;
  results.Show();
  RangeF range;
  int moves = 0;
  range.OnMouseMove = [&moves, was = range.OnMouseMove](int b, int sh, float x, float y) {
    ++moves;
    if (was) was(b, sh, x, y);
  };
  range.Show();
  QWidget* view = stx::qt::ViewOf(range);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return view->isVisible(); }));
  Pump(500ms);
  EXPECT_FALSE(Overlap(range, results)) << "the range window covers the results at " << range.Left() << ","
                                        << range.Top();

  // A press on the background beside the list of ranges (inside the window's own frame), a move, a release.
  const double left = range.Left(), top = range.Top();
  const int inner = range.BorderPixels() + 2;
  const QPoint from =
      view->mapToGlobal(QPoint(inner, range.BorderPixels() + range.CaptionPixels() + view->height() / 2));
  const std::string x = std::to_string(from.x()), y = std::to_string(from.y());
  Sh("xdotool mousemove --sync " + x + " " + y + " mousedown 1");
  Pump(200ms);
  EXPECT_TRUE(range.Dragging()) << "the press on the background did not start a drag at " << from.x() << "," << from.y()
                                << " view " << view->mapToGlobal(QPoint(0, 0)).x() << ","
                                << view->mapToGlobal(QPoint(0, 0)).y() << " " << view->width() << "x" << view->height()
                                << " at "
                                << (QApplication::widgetAt(from)
                                        ? QApplication::widgetAt(from)->metaObject()->className()
                                        : "none");
  for (int step = 1; step <= 5; ++step) {
    Sh("xdotool mousemove --sync " + std::to_string(from.x() + 30 * step) + " " + std::to_string(from.y() + 16 * step));
    Pump(100ms);
  }
  EXPECT_GT(moves, 0) << "no move reached the window";
  Sh("xdotool mouseup 1");
  ASSERT_TRUE(PumpUntil([&] { return !range.Dragging(); }));
  Pump(300ms);
  EXPECT_NEAR(range.Left() - left, 150 * ui::TwipsPerPixelX(), 4 * ui::TwipsPerPixelX());
  EXPECT_NEAR(range.Top() - top, 80 * ui::TwipsPerPixelY(), 4 * ui::TwipsPerPixelY());
  range.Unload();
  results.Unload();
  host.Unload();
  WinPos()[RangeF::kSlot] = {};
}

}  // namespace
