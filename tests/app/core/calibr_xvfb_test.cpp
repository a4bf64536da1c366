// The main window's pages on a real X display (Xvfb, 1600x1000, with the openbox window manager): the current-input
// calibration holding points refuses to close when the operator clicks the page " Стендикс " with the mouse. Its box
// comes once, the operator answers it with Enter, the calibration's page stays with its window, and the run
// manager's window does not open over it, neither at once nor a few seconds later.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/appwindows.h"
#include "app/core/dialogs.h"
#include "app/core/orvantgf.h"
#include "app/core/splmain_app.h"
#include "app/core/splmainf.h"
#include "base/splmainm.h"
#include "config/cfgsavem.h"
#include "platform/files/files.h"
#include "platform/qt/testing/xvfb_testing.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "tests/app/core/start_answered.h"

namespace {

namespace ui = stx::ui;
namespace xt = stx::xtest;
using namespace std::chrono_literals;

auto* const kX = xt::UseXDisplay("app_core_calibr_xvfb_test");

constexpr char kRefusal[] = "Перед закрытием диалога собранные данные\r\nнужно обработать или очистить!";

// A calibration window that refuses to close while it holds points, from its own close handler, as the real one does.
class Calibration : public CalibrationWin {
 public:
  Calibration() : CalibrationWin("CalibrF") {
    OnQueryUnload = [this](int& cancel, int) {
      if (holdsPoints) {
        ui::MsgBox(kRefusal, ui::vbSystemModal);
        cancel = 1;
        return;
      }
      if (FrmUnload) FrmUnload();
    };
  }
  bool holdsPoints = false;
  bool CreateTab() override {
    Show();
    return true;
  }

 protected:
  void Design() override {
    MDIChild(true);
    Caption("Калибровка токовых входов");
    Move(0, 0, 6000, 4000);
  }
};

// A run manager whose run table holds one row: its page opens whenever it is asked to.
class RunManager : public RunManagerWin {
 public:
  RunManager() : RunManagerWin("SplMngF") {}
  int32_t SetTmlList() override { return 1; }
  void SetCoeffV() override {}
  int32_t SetSplTab() override { return 1; }
  void SplParam_EditFinished(int32_t) override {}
  void CurCmdType(int32_t) override {}
  void TimerOn(bool) override {}

 protected:
  void Design() override {
    MDIChild(true);
    Caption("Управление проливкой");
  }
};

class CalibrXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
    ASSERT_TRUE(kX->ready);
    dir_ = apptest::EnterProgramFolder("stx-calibr");
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(apptest::WriteSettingsFile(dir_, {"[PRMSETTINGS]", "WINSTATE=0", "", "[SNRSETTINGS]"}));
    AppWindows::SetCalibrationFactory([this] {
      auto w = std::make_shared<Calibration>();
      calibration_ = w;
      return w;
    });
    AppWindows::SetRunManagerFactory([this] {
      auto w = std::make_shared<RunManager>();
      runManager_ = w;
      return w;
    });
  }
  void TearDown() override {
    if (dir_.empty()) return;
    if (auto c = calibration_.lock()) c->holdsPoints = false;
    SplMainM::ResetProgramState();
    AppWindows::SetCalibrationFactory({});
    AppWindows::SetRunManagerFactory({});
    ui::ResetUi();
    ui::DoEvents();
    OrvantGf::SetDecimalSeparatorSource({});
    CfgSaveM::SetAppFolder({});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static bool Start() { return apptest::StartAnswered(); }

  // A left click of the mouse at the middle of a control as the screen shows it.
  static void ClickOnScreen(ui::Widget& w) {
    const QPoint at = xt::OnScreen(w).center();
    xt::Sh("xdotool windowactivate --sync " + xt::WindowId(*MainWin()));
    ASSERT_TRUE(xt::PumpUntil([] { return stx::qt::ViewOf(*MainWin())->isActiveWindow(); }));
    xt::Sh("xdotool mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()));
    xt::Pump(300ms);
    xt::Sh("xdotool click 1");
  }

  std::string dir_;
  std::weak_ptr<Calibration> calibration_;
  std::weak_ptr<RunManager> runManager_;
};

TEST_F(CalibrXvfbTest, ARefusedCalibrationCloseKeepsItsPageAndShowsOneBox) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(WorkType(), 1);
  SplMainF& main = *MainWin();
  ASSERT_TRUE(xt::PumpUntil([&] { return !xt::OnScreen(main.lblMenu[9]).isEmpty(); }));
  // The first click on a display just started can be lost before it reaches the program (seen under openbox, with
  // no event of it in the window): the page is clicked again while it has not opened.
  for (int click = 0; click < 3 && WorkType() != 9; ++click) {
    ClickOnScreen(main.lblMenu[9]);
    xt::PumpUntil([] { return WorkType() == 9; }, 10s);
  }
  ASSERT_TRUE(xt::PumpUntil([&] { return WorkType() == 9 && !calibration_.expired(); }));
  auto calibration = calibration_.lock();
  ASSERT_TRUE(xt::PumpUntil([&] { return !xt::OnScreen(*calibration).isEmpty(); }));
  calibration->holdsPoints = true;

  // Every box is answered with the Enter key; its texts are kept.
  std::vector<std::string> boxes;
  QMessageBox* answered = nullptr;
  QTimer watch;
  watch.setInterval(100);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box == answered || !box->isVisible()) return;
    answered = box;
    boxes.push_back(box->text().toStdString());
    xt::Sh("xdotool windowactivate --sync " + std::to_string(box->winId()) + " key Return");
  });
  watch.start();
  ClickOnScreen(main.lblMenu[2]);
  ASSERT_TRUE(xt::PumpUntil([&] { return !boxes.empty() && !QApplication::activeModalWidget(); }))
      << "the refusal was never shown, or its box stayed";
  // The page's work, had it gone on, and a click taken twice come within these seconds.
  xt::Pump(4s);
  watch.stop();

  ASSERT_EQ(boxes.size(), 1u) << "the refusal came more than once";
  EXPECT_NE(boxes[0].find("нужно обработать или очистить!"), std::string::npos) << boxes[0];
  EXPECT_EQ(WorkType(), 9);
  EXPECT_TRUE(calibration->IsLoaded());
  EXPECT_TRUE(calibration->Visible());
  EXPECT_FALSE(xt::OnScreen(*calibration).isEmpty());
  const auto runManager = runManager_.lock();
  EXPECT_TRUE(!runManager || !runManager->IsLoaded()) << "the run manager opened over the calibration";
}

}  // namespace
