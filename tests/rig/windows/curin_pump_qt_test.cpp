// The current-input window, the calibration window while it measures and the pump window on both of its pages,
// drawn by the Qt display under the offscreen platform. The grabbed pictures stay in the test's folder as
// iinpf.png, calibrf.png, drivef_control.png and drivef_settings.png.
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/appwindows.h"
#include "base/lists.h"
#include "base/splmainm.h"
#include "base/water.h"
#include "app/windows/drivepanel.h"
#include "config/drives.h"
#include "config/settings.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "rig/channel_switch.h"
#include "rig/drive/drivec.h"
#include "rig/impcntc.h"
#include "rig/windows/calibrf.h"
#include "rig/windows/iinpf.h"
#include "runs/run_globals.h"
#include "sim/counter/counter_unit.h"
#include "sim/drives/drives.h"
#include "tests/rig/held_unit_clock.h"
#include "tests/sim/held_peer.h"

namespace {

namespace ui = stx::ui;

// Initialised at namespace scope, so the offscreen platform is chosen before main runs and before
// a test makes a window.
const auto* const kEnvironment = stx::qttest::UseOffscreenQt("curin_pump_qt_test");

using CurInPumpQtTest = stx::qttest::QtTest;

constexpr int kCounterCom = 221;
constexpr int kDriveCom = 222;

// The pixel of a grabbed form as &HBBGGRR, at a point given in twips of the form's client area.
ui::Color PixelAt(const QImage& img, double x, double y) {
  // The division goes from twips to pixels and int() cuts the fraction: at 15 twips per pixel, x =
  // 15 is pixel column 1.
  const QColor c = img.pixelColor(int(x / ui::TwipsPerPixelX()), int(y / ui::TwipsPerPixelY()));
  return ui::RGB(c.red(), c.green(), c.blue());
}

// Returns the picture of the form and leaves a copy in the file. The checks are EXPECT_ because
// gtest's ASSERT_ needs a function returning void, so a failed check is reported and the picture
// is still returned. RGB32 has no transparency, which makes pixels of two points comparable as
// plain colours. The size must be that of the client area in whole pixels.
QImage Grab(ui::Form& f, const char* file) {
  stx::qt::SyncNow();
  EXPECT_NE(stx::qt::ViewOf(f), nullptr);
  const QImage img = stx::qt::GrabForm(f).convertToFormat(QImage::Format_RGB32);
  EXPECT_FALSE(img.isNull());
  EXPECT_TRUE(img.save(file)) << file;
  EXPECT_EQ(img.width(), int(f.ScaleWidth() / ui::TwipsPerPixelX()));
  EXPECT_EQ(img.height(), int(f.ScaleHeight() / ui::TwipsPerPixelY()));
  return img;
}

TEST_F(CurInPumpQtTest, CurrentInputWindow) {
  // The slots are shared by the whole program; an empty one keeps a place stored earlier from
  // deciding where the window opens.
  WinPos()[IinpF::kSlot] = {};
  SplPubV::InputsState& in = SplPubV::Inputs();
  in.CurImin = 4;
  in.CurImax = 20;
  in.CurQmin = 0;
  in.CurQmax = 250;
  IinpF w;
  w.Show();
  const QImage img = Grab(w, "iinpf.png");
  // The panel fills the window but for its margin.
  EXPECT_NE(PixelAt(img, w.ScaleWidth() / 2, w.ScaleHeight() / 2), PixelAt(img, 15, 15));
  w.Unload();
}

TEST_F(CurInPumpQtTest, CalibrationWindowWhileItMeasures) {
  stx::sim::CounterUnitSim sim{kCounterCom};
  rigtest::HeldRig held{sim};
  sim.SetDriven();
  RefreshComPortNames();
  ResetCounterLine();
  CounterLine().NumPort(kCounterCom);
  ResetCounterUnit();
  WinPos()[CalibrF::kSlot] = {};
  Cfg().AuxInterval = 2;
  // Index 0 holds no sensor, so the rows pushed below stand at 1 to 7 and each index equals the
  // row's EntryNum.
  DevRows().assign(1, nullptr);
  const char* names[] = {"Ввод 1", "Ввод 2", "Ввод 3", "Ввод 4", "Ввод 5", "Ввод 6", "Ввод 7"};
  for (int i = 0; i < 7; ++i) {
    auto row = std::make_shared<OvSensor>();
    row->EntryName(names[i]);
    row->EntryNum(i + 1);
    DevRows().push_back(row);
  }
  SplPubV::Inputs().CurInLow = 1;
  SplPubV::Inputs().CurInOffset.assign(56, 1600);
  SplPubV::Inputs().CurInScale.assign(56, 10560);
  // The hook is global and is taken out again after the window's block has ended.
  InpDatF::SetGetCalibr([](double&, double&) { return false; });
  {
    CalibrF w;
    ASSERT_TRUE(w.CreateTab());
    ui::input::Click(w.pbChName[0]);
    ui::input::Click(w.pbChName[2]);
    // Once the bar has grown, the picture is taken and the cycle let run to its end.
    bool grabbed = false;
    // The click on the start button below returns after the cycle is over, so the picture has to
    // be taken from a timer that fires while the click is still being handled. The callback holds
    // w, sim and grabbed by reference and is therefore stopped inside the block where they live.
    const ui::TimerId id = ui::StartTimer(20, [&] {
      // Waits for two steps of the bar, so that the points compared below lie within it, and takes
      // one picture however often the timer fires.
      if (grabbed || !w.Measuring() || w.shpScroll.Width() < 2 * w.BarStep()) return;
      grabbed = true;
      const QImage img = Grab(w, "calibrf.png");
      EXPECT_EQ(w.cmdButton[CalibrF::kStart].Caption(), "Стоп");
      const auto& bar = w.shpScroll;
      // The middle of the bar and a point two pixels from its left edge have one colour: the bar
      // is drawn filled over that stretch.
      EXPECT_EQ(PixelAt(img, bar.Left() + bar.Width() / 2, bar.Top() + bar.Height() / 2),
                PixelAt(img, bar.Left() + 2 * ui::TwipsPerPixelX(), bar.Top() + bar.Height() / 2));
      // The simulated unit's clock is driven by hand; without this push the measurement would not
      // come to its end and the click would not return.
      sim.AdvanceTicks(40000);
    });
    ui::input::Click(w.cmdButton[CalibrF::kStart]);
    ui::StopTimer(id);
    EXPECT_TRUE(grabbed);
    EXPECT_FALSE(w.Measuring());
    w.UnloadSilently();
  }
  InpDatF::SetGetCalibr(nullptr);
  DevRows().clear();
  ResetCounterUnit();
  ResetCounterLine();
}

TEST_F(CurInPumpQtTest, PumpWindowOnBothPages) {
  stx::sim::PDriveSim sim{kDriveCom, 1};
  simtest::HeldPeer held{sim};
  sim.Motor().SetFrequency(40);
  RefreshComPortNames();
  SplPubV::InitLists();
  SplPubV::InitDriveState();
  WinPos()[DriveF::kSlot] = {};
  RegisterDrives();
  RegisterDrivePanel();
  SplPubV::CreateDrives(2);
  for (int i = 0; i < 2; ++i) {
    auto& d = dynamic_cast<DriveC&>(*SplPubV::Drives().Drives[size_t(i)]);
    // Both converters get the same settings, port 222 and address 1, where the one simulated
    // converter answers; their names alone differ. The first string reads "Насос
    // 1|1|0|0|222|1|9600|8|1|20|18|50|0.01|3.7|0.027|0|300|1".
    d.ObjStr("|", std::string(i == 0 ? "Насос 1" : "Насос 2") + "|1|0|0|" + std::to_string(kDriveCom) +
                      "|1|9600|8|1|20|18|50|0.01|3.7|0.027|0|300|1");
    d.FlowSts(0);
  }
  SplPubV::ShowDrive(1);
  auto* w = dynamic_cast<DriveF*>(AppWindows::Drive().get());
  ASSERT_NE(w, nullptr);
  const QImage control = Grab(*w, "drivef_control.png");
  // A point 15 twips from the left edge at half height lies in the margin beside the table, so it
  // shows the window's own colour.
  EXPECT_EQ(PixelAt(control, 15, w->ScaleHeight() / 2), DriveF::kBackColor);
  auto& drive = dynamic_cast<DriveC&>(*SplPubV::Drives().Drives[0]);
  // Switching the page makes the converter rebuild its table, and the window takes its height from
  // the table; the second picture must therefore come after this call.
  drive.TabType(1);
  const QImage settings = Grab(*w, "drivef_settings.png");
  EXPECT_GT(settings.height(), control.height()) << "the window follows the longer table";
  // The window closes first, while its converters and links are still in place; the hooks and the
  // global drive state go after it. The pointer w is not used from here on.
  SplPubV::ShowDrive(0);
  AppWindows::ResetAppWindows();
  AppWindows::ReleaseRetired();
  SplPubV::SetDrivePanel({});
  DriveF::SetLinks({});
  SplPubV::SetDriveFactory(nullptr);
  SplPubV::InitDriveState();
  DevLine().DevStop();
}

}  // namespace
