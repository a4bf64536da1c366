// The run manager drawn by the Qt display under the offscreen platform while a flow run counts, on the simulated
// counter unit: the panel locked, " Остановить" on its red, the running display line; and after the unit is lost
// in the middle of the run. The grabbed pictures stay in the test's folder as splmngf_counting.png and
// splmngf_lost_counter.png.
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QAbstractButton>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
#include "tests/rig/held_unit_clock.h"

namespace {

namespace ui = stx::ui;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("runs_qt_test");

constexpr int kCounterCom = 235;

class SplMngFQtTest : public stx::qttest::QtTest {
 protected:
  // The run manager over a reference and two meters, counting a flow run on the simulated unit.
  std::shared_ptr<SplMngF> CountingRun() {
    sim.SetDriven();
    RegisterDeviceTable();
    EXPECT_TRUE(CfgSaveM::SetDefaults());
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
      // The meters under test are named, as connected ones are: a run asks about rows that name none.
      if (r.tml == 0) s.DevName("ТЕСТ");
      s.EntryNum(r.entry);
      s.GrNum(r.gr);
      s.TmlNum(r.tml);
      s.ImpulseWOutVal(100);
      sim.SetPulseRate(r.entry, 200 + r.row);
    }
    auto m = std::make_shared<SplMngF>();
    m->SetTmlList();
    m->SetCoeffV();
    EXPECT_GT(m->SetSplTab(), 0);
    m->Show();
    m->SplParam_EditFinished(1);
    m->CurCmdType(SplMngF::kSetup);
    m->CurCmdType(SplMngF::kRun);
    EXPECT_EQ(m->CurCmdType(), SplMngF::kRun);
    EXPECT_GT(m->Counter()->Status(), 1);
    return m;
  }
  // Markers and their ticks, on the real clock of the display.
  void Markers(SplMngF& m, int n) {
    for (int i = 0; i < n; ++i) {
      sim.AdvanceTicks(1000);
      const double seconds = m.RunSeconds();
      for (int k = 0; k < 200 && m.RunSeconds() == seconds; ++k) ui::Wait(10);
    }
  }
  static void Grab(SplMngF& m, const char* file) {
    stx::qt::SyncNow();
    ASSERT_NE(stx::qt::ViewOf(m), nullptr);
    const QImage img = stx::qt::GrabForm(m).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(img.isNull());
    ASSERT_TRUE(img.save(file));
  }
  void Release(std::shared_ptr<SplMngF>& m) {
    m->RestartOff();
    if (m->Counter()) m->Counter()->GenEvents(false);
    m->Unload();
    m.reset();
    CfgSaveM::ReleaseDevTab();
    ResetCounterLine();
  }

  stx::sim::CounterUnitSim sim{kCounterCom};
  // A starved simulated unit misses neither the acknowledgement windows nor the device line's time-outs.
  rigtest::HeldRig held{sim};
};

TEST_F(SplMngFQtTest, CountingInAFlowRun) {
  std::shared_ptr<SplMngF> m = CountingRun();
  ASSERT_FALSE(HasFailure());
  Markers(*m, 5);
  EXPECT_GE(m->RunSeconds(), 5);
  EXPECT_EQ(m->SplCommand[SplMngF::kRun].Caption(), " Остановить");
  EXPECT_FALSE(m->SplParam.Enabled());
  Grab(*m, "splmngf_counting.png");
  Release(m);
}

// The counter unit is lost while the run counts: the counter-fault box is answered, and the run manager is drawn
// as it is left, in set-up with its run command idle. The picture stays as splmngf_lost_counter.png.
TEST_F(SplMngFQtTest, AfterTheCounterUnitIsLost) {
  std::shared_ptr<SplMngF> m = CountingRun();
  ASSERT_FALSE(HasFailure());
  Markers(*m, 3);
  std::vector<std::string> boxes;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxes.push_back(box->text().toStdString());
      box->buttons().front()->click();
    }
  });
  answer.start(50);
  sim.HangUp();
  for (int k = 0; k < 500 && m->CurCmdType() != SplMngF::kSetup; ++k) ui::Wait(10);
  answer.stop();
  ASSERT_EQ(m->CurCmdType(), SplMngF::kSetup);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Ошибка счетчика импульсов", 0), 0u) << boxes[0];
  EXPECT_EQ(m->SplCommand[SplMngF::kRun].Caption(), " Стендикс");
  EXPECT_TRUE(m->SplParam.Enabled());
  Grab(*m, "splmngf_lost_counter.png");
  Release(m);
}

}  // namespace
