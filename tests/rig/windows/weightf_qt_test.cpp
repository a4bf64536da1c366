// The scales panel drawn by the Qt display under the offscreen platform after two weighings on the simulated
// polled scales. The grabbed picture stays in the test's folder as weightf.png.
#include <QImage>

#include <gtest/gtest.h>

#include "base/splmainm.h"
#include "base/water.h"
#include "config/settings.h"
#include "link/counter/rs232c.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"
#include "rig/rulm.h"
#include "rig/weightc.h"
#include "rig/windows/weightf.h"
#include "runs/run_globals.h"
#include "sim/counter/counter_unit.h"
#include "sim/scales/scales.h"

namespace {

namespace ui = stx::ui;

constexpr int kCounterCom = 243;
constexpr int kDevCom = 244;
constexpr int kChannel = 5;

using WeightFQtTest = stx::qttest::QtTest;

TEST_F(WeightFQtTest, TwoWeighingsAndTheirDifferences) {
  stx::sim::CounterUnitSim sim{kCounterCom, kDevCom};
  stx::sim::PolledScales polled;
  ResetRunGlobals();
  OpenChannel() = -1;
  RefreshComPortNames();
  ResetDevLine();
  ResetCounterLine();
  CounterLine().NumPort(kCounterCom);
  ResetCounterUnit();
  DevLine().NumPort(kDevCom);
  ASSERT_TRUE(sim.AttachDevice(kChannel, polled.SlavePath()));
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

}  // namespace
