// The scales panel drawn by the Qt display under the offscreen platform after two weighings on the simulated
// polled scales, and dragged by its face inside a main window. The grabbed pictures stay in the test's folder as
// weightf.png and weightf_moved.png.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "base/splmainm.h"
#include "base/water.h"
#include "config/settings.h"
#include "link/counter/rs232c.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "platform/ui/ui.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"
#include "rig/rulm.h"
#include "rig/weightc.h"
#include "rig/windows/weightf.h"
#include "runs/run_globals.h"
#include "sim/counter/counter_unit.h"
#include "sim/scales/scales.h"
#include "tests/rig/held_unit_clock.h"

namespace {

namespace ui = stx::ui;

constexpr int kCounterCom = 243;
constexpr int kDevCom = 244;
constexpr int kChannel = 5;

using WeightFQtTest = stx::qttest::QtTest;

TEST_F(WeightFQtTest, TwoWeighingsAndTheirDifferences) {
  stx::sim::CounterUnitSim sim{kCounterCom, kDevCom};
  stx::sim::PolledScales polled;
  // A starved simulated unit misses neither the acknowledgement windows nor the device line's time-outs.
  rigtest::HeldRig held{sim};
  ResetRunGlobals();
  OpenChannel() = -1;
  RefreshComPortNames();
  ResetDevLine();
  ResetCounterLine();
  CounterLine().NumPort(kCounterCom);
  ResetCounterUnit();
  DevLine().NumPort(kDevCom);
  ASSERT_TRUE(sim.AttachDevice(kChannel, polled.SlavePath()));
  held.Behind(kChannel, &polled);
  ReleaseWeighScale();
  SetupWeighScale();
  RulM::Register();
  SplPubV::Water() = {};
  SplPubV::ComputeWaterState();
  WinPos()[WeightF::kSlot] = {};
  OvSensor row;
  row.EntryName("Эт1");
  row.ConChannel(kChannel);
  row.BdRate(4800);
  row.DMode("1");
  row.PVal(1000);
  {
    WeightF w;
    w.Show();
    w.WghtSet(row);
    polled.SetWeight(12.5);
    w.lblVal_Click(0);
    polled.SetWeight(112.75);
    w.lblVal_Click(1);
    EXPECT_EQ(w.lblVal[2].Caption(), "100.25");
    stx::qt::SyncNow();
    ASSERT_NE(stx::qt::ViewOf(w), nullptr);
    const QImage img = stx::qt::GrabForm(w).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(img.isNull());
    ASSERT_TRUE(img.save("weightf.png"));
    EXPECT_EQ(img.height(), int(w.ScaleHeight() / ui::TwipsPerPixelY()));
    w.Unload();
  }
  ReleaseWeighScale();
  CounterUnit().RS232(nullptr);
  DevLine().DevStop();
  ResetCounterLine();
}

// A left-button press on a widget, a move and the release, through the events the window system gives; the
// global points are what a drag follows while the widget moves under the pointer.
void DragOn(QWidget* w, QPoint from, QPoint by) {
  const QPoint g0 = w->mapToGlobal(from), g1 = g0 + by;
  QMouseEvent press(QEvent::MouseButtonPress, from, g0, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(g1), g1, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, w->mapFromGlobal(g1), g1, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

class HostF : public ui::MDIForm {
 public:
  HostF() : MDIForm("HostF") {}

 protected:
  void Design() override { Move(0, 0, 15000, 6000); }
};

// The labels cover the panel: a press on its caption "Весы 5" or on a column title drags it as its background does,
// and weighs nothing.
TEST_F(WeightFQtTest, ThePanelIsDraggedByItsFace) {
  WinPos()[WeightF::kSlot] = {};
  OvSensor row;
  row.EntryName("5");
  row.PVal(1000);
  HostF host;
  host.Show();
  WeightF w;
  w.Show();
  w.WghtSet(row);
  ASSERT_EQ(w.lblCap.Caption(), "Весы 5");
  stx::qt::SyncNow();
  struct Face {
    ui::Label* label;
    QPoint by;
  };
  for (const Face& face : {Face{&w.lblCap, {60, 45}}, Face{&w.lblNC[1], {-30, 15}}}) {
    SCOPED_TRACE(face.label->Caption());
    const double left = w.Left(), top = w.Top();
    QWidget* v = stx::qt::ViewOf(*face.label);
    ASSERT_NE(v, nullptr);
    DragOn(v, QPoint(v->width() / 2, v->height() / 2), face.by);
    EXPECT_EQ(w.Left(), left + face.by.x() * ui::TwipsPerPixelX());
    EXPECT_EQ(w.Top(), top + face.by.y() * ui::TwipsPerPixelY());
    EXPECT_FALSE(w.Dragging());
    EXPECT_EQ(w.lblVal[0].Caption(), "") << "a drag weighs nothing";
  }
  stx::qt::SyncNow();
  const QImage img = stx::qt::GrabForm(host).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(img.isNull());
  EXPECT_TRUE(img.save("weightf_moved.png"));
  w.Unload();
  host.Unload();
}

}  // namespace
