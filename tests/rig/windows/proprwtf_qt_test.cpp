// The water-properties window drawn by the Qt display under the offscreen platform in its three views, the
// verification view with two readings of the simulated counter unit's inputs. The grabbed pictures stay in the
// test's folder as proprwtf_1.png, proprwtf_2.png and proprwtf_3.png.
#include <QImage>

#include <gtest/gtest.h>

#include <string>

#include "base/splmainm.h"
#include "base/water.h"
#include "config/settings.h"
#include "link/counter/rs232c.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "platform/serial/serial.h"
#include "rig/impcntc.h"
#include "rig/rulm.h"
#include "rig/windows/proprwtf.h"
#include "runs/run_globals.h"
#include "sim/counter/counter_unit.h"
#include "tests/rig/held_unit_clock.h"

namespace {

namespace ui = stx::ui;

constexpr int kCounterCom = 231;

using ProprWtFQtTest = stx::qttest::QtTest;

void Save(ProprWtF& w, const std::string& file) {
  stx::qt::SyncNow();
  ASSERT_NE(stx::qt::ViewOf(w), nullptr);
  const QImage img = stx::qt::GrabForm(w).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(img.isNull());
  ASSERT_TRUE(img.save(QString::fromStdString(file)));
  EXPECT_EQ(img.height(), int(w.ScaleHeight() / ui::TwipsPerPixelY()));
}

TEST_F(ProprWtFQtTest, ThePropertiesTheSettingsAndTheVerificationWithReadings) {
  stx::sim::CounterUnitSim sim{kCounterCom};
  // A starved simulated unit misses neither the acknowledgement windows nor the device line's time-outs.
  rigtest::HeldRig held{sim};
  sim.SetAnalogInputs(27008, 52880);
  ResetRunGlobals();
  RefreshComPortNames();
  ResetCounterLine();
  CounterLine().NumPort(kCounterCom);
  ResetCounterUnit();
  RulM::Register();
  SplPubV::Water() = {};
  SplPubV::Inputs() = {};
  SplPubV::Inputs().InputNames = {"Датчик температуры", "Датчик давления"};
  SplPubV::InputsState& in = SplPubV::Inputs();
  in.TempInput() = 1;
  in.PressInput() = 2;
  for (SplPubV::ScaleRec* rec : {&in.TempInScale, &in.PressInScale}) {
    rec->Zero = 800;
    rec->Span = 5280;
    SplMainM::CalcLineCoeff(*rec);
  }
  in.UseTempInput = in.UsePressInput = in.UseAnyInput = 1;
  WinPos()[ProprWtF::kSlot] = {};
  {
    ProprWtF w;
    w.Show();
    EXPECT_EQ(w.mTabTrm.Text(w.Row().Temp), "20.00");
    Save(w, "proprwtf_1.png");
    w.TabType(ProprWtF::kSettings);
    Save(w, "proprwtf_2.png");
    w.TabType(ProprWtF::kVerification);
    for (const double ref : {4.0, 7.2}) {
      w.mTabTrm.Value(w.Row().Ref, stx::Variant(ref));
      w.UpdateTab();
    }
    EXPECT_EQ(w.Readings(), 2);
    EXPECT_EQ(w.TestIn[0].ListCount(), 2);
    Save(w, "proprwtf_3.png");
    w.Unload();
  }
  CounterUnit().RS232(nullptr);
  ResetCounterLine();
  SplPubV::Inputs() = {};
}

}  // namespace
