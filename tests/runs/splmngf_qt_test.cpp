// The run manager drawn by the Qt display under the offscreen platform while a flow run counts, on the simulated
// counter unit: the panel locked, " Остановить" on its red, the running display line. The grabbed picture stays in
// the test's folder as splmngf_counting.png.
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/core/ovtabf.h"
#include "app/core/splmain_app.h"
#include "base/splmainm.h"
#include "config/cfgsavem.h"
#include "config/settings.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "platform/serial/serial.h"
#include "rig/impcntc.h"
#include "runs/run_globals.h"
#include "runs/splmngf.h"
#include "sim/counter/counter_unit.h"

namespace {

namespace ui = stx::ui;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("runs_qt_test");

constexpr int kCounterCom = 235;

using SplMngFQtTest = stx::qttest::QtTest;

TEST_F(SplMngFQtTest, CountingInAFlowRun) {
  stx::sim::CounterUnitSim sim{kCounterCom};
  sim.SetDriven();
  RegisterDeviceTable();
  ASSERT_TRUE(CfgSaveM::SetDefaults());
  RefreshComPortNames();
  ResetCounterLine();
  CounterLine().NumPort(kCounterCom);
  ResetCounterUnit();
  ResetRunGlobals();
  Cfg().MainInterval = 60;
  for (auto& r : DevRows())
    if (r) {
      r->GrNum(0);
      r->TmlNum(0);
    }
  const struct {
    int row, entry, gr, tml;
    const char* name;
  } rows[] = {{1, 1, 0, 1, "Эталон"}, {2, 2, 1, 0, "Прибор 2"}, {3, 3, 1, 0, "Прибор 3"}};
  for (const auto& r : rows) {
    OvSensor& s = *DevRows()[static_cast<size_t>(r.row)];
    s.EntryName(r.name);
    s.EntryNum(r.entry);
    s.GrNum(r.gr);
    s.TmlNum(r.tml);
    s.ImpulseWOutVal(100);
    sim.SetPulseRate(r.entry, 200 + r.row);
  }
  auto m = std::make_shared<SplMngF>();
  m->SetTmlList();
  m->SetCoeffV();
  ASSERT_GT(m->SetSplTab(), 0);
  m->Show();
  m->SplParam_EditFinished(1);
  m->CurCmdType(SplMngF::kSetup);
  m->CurCmdType(SplMngF::kRun);
  ASSERT_EQ(m->CurCmdType(), SplMngF::kRun);
  ASSERT_GT(m->Counter()->Status(), 1);
  // Five markers and their ticks, on the real clock of the display.
  for (int i = 0; i < 5; ++i) {
    sim.AdvanceTicks(1000);
    const double seconds = m->RunSeconds();
    for (int k = 0; k < 200 && m->RunSeconds() == seconds; ++k) ui::Wait(10);
  }
  EXPECT_GE(m->RunSeconds(), 5);
  EXPECT_EQ(m->SplCommand[SplMngF::kRun].Caption(), " Остановить");
  EXPECT_FALSE(m->SplParam.Enabled());
  stx::qt::SyncNow();
  ASSERT_NE(stx::qt::ViewOf(*m), nullptr);
  const QImage img = stx::qt::GrabForm(*m).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(img.isNull());
  ASSERT_TRUE(img.save("splmngf_counting.png"));
  m->RestartOff();
  m->Counter()->GenEvents(false);
  m->Unload();
  m.reset();
  CfgSaveM::ReleaseDevTab();
  ResetCounterLine();
}

}  // namespace
