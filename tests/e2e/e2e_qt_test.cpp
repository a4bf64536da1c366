// The windows a calibration meets on the simulated rig, drawn by the Qt display under the offscreen platform: the
// main window with the device table after "Подключить", the run manager with the pump window and the water
// properties while a run counts, the whole flow-run page, the boxes the program asks on the way, and the results window with the fitted pair
// written into the meter. The program starts from the starter settings of scripts/run.sh. The pictures stay in the
// test's folder as e2e_*.png.
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/splmain_app.h"
#include "base/splmainm.h"
#include "config/cfgsavem.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

namespace qt = stx::qt;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("e2e_qt_test");

constexpr int kCounterCom = 199;
constexpr int kDevCom = 200;

// Answers every box the program raises with its Yes (or its default button), keeping its text and its picture; the
// scales' question whether to weigh again (the starter settings weigh the tank as group 2's reference) gets No.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      texts.push_back(box->text().toStdString());
      box->grab().toImage().save(QString::fromStdString("e2e_box_" + std::to_string(texts.size()) + ".png"));
      QAbstractButton* yes = box->button(QMessageBox::Yes);
      if (box->text().contains(QStringLiteral("Повторить взвешивание?"))) yes = box->button(QMessageBox::No);
      (yes ? yes : static_cast<QAbstractButton*>(box->defaultButton()))->click();
    });
    timer_.start();
  }
  std::vector<std::string> texts;

 private:
  QTimer timer_;
};

class CalibrationQt : public stx::qttest::QtTest {
 protected:
  void SetUp() override {
    QtTest::SetUp();
    if (HasFatalFailure()) return;
    std::string tmpl = (std::filesystem::temp_directory_path() / "stx-e2e-qt-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    CfgSaveM::SetAppFolder(dir_);
    WinPos() = {};
    ResetCounterLine();
    ResetDevLine();
    ResetCounterUnit();
    OpenChannel() = -1;
    rig = std::make_unique<stx::sim::SimRig>(stx::sim::DefaultRig(), kCounterCom, kDevCom);
    ASSERT_TRUE(rig->Ok()) << rig->Error();
    rig->Unit().SetDriven();
    rig->Unit().SetMarkerTicks(kMarkerTicks);
    // A starved simulated unit or meter misses neither the program's acknowledgement windows nor its line's time-outs.
    rigtest::HoldUnitClockWhileTheUnitReads(rig->Unit());
    rigtest::HoldDeviceLineForTheRigsDevices(rig->Unit(), [r = rig.get()](int channel) { return r->PeerOn(channel); });
    // The starter settings, as scripts/run.sh writes them for a first run.
    const std::optional<std::string> text =
        stx::files::ReadFileBytes(stx::files::JoinPath(STX_SOURCE_DIR, "scripts/simrig-settings.cfg"));
    ASSERT_TRUE(text);
    std::vector<std::string> lines = stx::Split(*text, "\n");
    ASSERT_TRUE(
        stx::files::WriteFileAtomic(stx::files::JoinPath(dir_, "DevTab.cfg"), stx::files::JoinLinesCrLf1251(lines)));
    SplMainM::RegisterCore();
    RegisterLikeTheProgram();
    ASSERT_TRUE(CfgSaveM::SetDefaults());
    ASSERT_TRUE(CfgSaveM::LoadConfig());
    RefreshComPortNames();
    CounterLine().NumPort(static_cast<int16_t>(kCounterCom));
    DevLine().NumPort(static_cast<int16_t>(kDevCom));
    ReleaseWeighScale();
    SetupWeighScale();
    ASSERT_NE(MainWin(), nullptr);
  }
  void TearDown() override {
    DevLine().DevStop();
    CounterUnit().ICClose();
    SplMainM::ResetProgramState();
    UnregisterAll();
    if (rig) {
      rigtest::ReleaseUnitClock(rig->Unit().CounterPath());
      rigtest::ReleaseDeviceLine(rig->Unit().DeviceLinePath());
    }
    rig.reset();
    CfgSaveM::SetAppFolder({});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    QtTest::TearDown();
  }

  SplMainF& Main() { return *MainWin(); }
  SplMngF& Mng() { return *dynamic_cast<SplMngF*>(AppWindows::SpillMng().get()); }
  void Sync() {
    qt::SyncNow();
    ui::DoEvents();
  }
  // The picture of a form as drawn now.
  static void Grab(ui::Form& f, const std::string& name) {
    qt::SyncNow();
    ASSERT_NE(qt::ViewOf(f), nullptr) << name << " is not shown";
    const QImage img = qt::GrabForm(f).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(img.isNull()) << name;
    ASSERT_TRUE(img.save(QString::fromStdString("e2e_" + name + ".png"))) << name;
  }
  void Select(int row) {
    OvTabF& t = *Main().FrmDevTab();
    for (int g = 1; g < t.Grid.Rows(); ++g)
      if (t.Grid.RowData(g) == row) {
        t.Grid.Row(g);
        t.Grid.RowSel(g);
        Sync();
        return;
      }
    FAIL() << "row " << row << " is not shown";
  }
  // One run of the run manager to its end, the unit's markers given on the display's own clock.
  void Run() {
    ASSERT_TRUE(input::Click(Mng().SplCommand[SplMngF::kRun]));
    const int done = Mng().MeasDone();
    for (int i = 0; i < 200 && Mng().MeasDone() == done; ++i) {
      rig->Unit().AdvanceTicks(kMarkerTicks);
      const int seconds = Mng().RunSeconds();
      for (int k = 0; k < 100 && Mng().RunSeconds() == seconds && Mng().MeasDone() == done; ++k) ui::Wait(10);
    }
    ASSERT_NE(Mng().MeasDone(), done) << "the run never ended";
  }

  std::unique_ptr<stx::sim::SimRig> rig;

 private:
  std::string dir_;
};

TEST_F(CalibrationQt, EveryWindowOfACalibration) {
  BoxAnswerer boxes;
  Cfg().MainInterval = 5;
  Cfg().RunCount = 1;
  Main().WorkTypeSet(1);
  Main().Show();
  Sync();
  Select(1);
  ASSERT_TRUE(input::Click(Main().lblTools[DevCmdM::kConnect]));
  Sync();
  ASSERT_NE(DevRows()[1]->Connected(), 0);
  Grab(Main(), "devices");
  Grab(*Main().FrmDevTab(), "devtable");

  rig->Pump()->SetRunning(true);
  ASSERT_TRUE(input::Click(Main().lblMenu[2]));
  ASSERT_NE(AppWindows::SpillMng(), nullptr);
  ASSERT_TRUE(input::Click(Mng().SplCommand[SplMngF::kPump]));
  ASSERT_TRUE(input::Click(Mng().SplCommand[SplMngF::kSetup]));
  Sync();
  for (double hz : {20.0, 45.0}) {
    DriveC* drive = SelectedDrive();
    ASSERT_NE(drive, nullptr);
    ASSERT_TRUE(drive->FrequencyLet(hz));
    Run();
    if (HasFatalFailure()) return;
    Sync();
    if (hz == 20.0) {
      Grab(Mng(), "runmanager");
      Grab(SplPubV::DriveForm(), "pump");
      if (auto& w = AppWindows::Water(); w && w->IsLoaded()) Grab(*w, "water");
      // The flow-run page as a whole: its windows each at its own place, none stacked on another's corner.
      Grab(Main(), "flowpage");
    }
    ASSERT_TRUE(input::Click(Mng().SplCommand[SplMngF::kSetup]));
  }
  EXPECT_FALSE(boxes.texts.empty());

  ASSERT_TRUE(input::Click(Main().lblMenu[3]));
  Sync();
  Select(1);
  auto* results = dynamic_cast<SplListF*>(AppWindows::Results().get());
  ASSERT_NE(results, nullptr);
  Grab(*results, "results");
  ASSERT_TRUE(input::Click(results->lblTtl[SplListF::kWrite]));
  Sync();
  Grab(*results, "results_written");
  Grab(Main(), "processing");
  EXPECT_NEAR(rig->EmMeter(1)->HoldingFloat(0xC002), 1 / 1.018, 2e-3);
}

}  // namespace
}  // namespace e2e
