// The conditions dialog (the window after the login) where the operator meets it, start after start, on an X display
// of the test's own (Xvfb, 1600x1000) under openbox: the program started again and again through its login, from fresh
// settings and from the settings its last session wrote. Every time the dialog opens in the screen's middle, its form
// is where the window is, and the place its slot keeps at the answer is that place.
//
// Openbox frames a window before it places it: the frame is made at the screen's corner and the window put in it
// there, which the window learns from a move of its own; the frame is then moved to the window's place, of which the
// window hears nothing when that place is the one it asked for. A form that took the place the toolkit read back as
// that first move came in kept the corner, moved the window there at its next resize and saved the corner at exit.
// Whether the read-back comes before the frame's move is the manager's timing, so the starts are repeated.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/core/dialogs.h"
#include "app/core/splmain_app.h"
#include "app/program.h"
#include "config/settings.h"
#include "platform/qt/testing/xvfb_testing.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "tests/app/core/start_answered.h"

namespace {

namespace ui = stx::ui;
namespace xt = stx::xtest;
using namespace std::chrono_literals;

auto* const kConditionsX = xt::UseXDisplay("e2e_conditions_place_xvfb_test");
const QRect kConditionsScreen(0, 0, 1600, 1000);

// What one start showed of the conditions dialog.
struct Opening {
  bool seen = false;
  QRect client;          // its client area on the X server, once the manager showed it and it held still
  QPoint form;           // its form's place, in pixels, as the client area's corner
  QPoint kept;           // the place its slot held once it closed, as the client area's corner
  int frame[2] = {0, 0};  // the form's own border and caption (pixels), between its corner and its client area's
};

// Starts the program in the folder the program is set to, answers the login, looks at the conditions dialog once the
// manager has shown it and it has held still, answers it, and ends the session as a signal does (the settings file
// is written then). The program's state is left as a fresh process finds it.
std::optional<Opening> StartAndLook() {
  Opening seen;
  QTimer answer;
  answer.setInterval(100);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (ui::Form* f : ui::Forms()) {
      if (!f->Visible()) continue;
      if (auto* login = dynamic_cast<ExecutorF*>(f)) {
        login->InpExecutor.Text("Иванов");
        ui::input::KeyOn(login->InpExecutor, ui::vbKeyReturn);
        return;
      }
      auto* conditions = dynamic_cast<InpPrmF*>(f);
      if (!conditions) continue;
      answer.stop();
      QWidget* v = stx::qt::ViewOf(*conditions);
      if (v) {
        const std::string id = std::to_string(v->winId());
        // Shown by the manager (its frame mapped, which the manager does once it has placed it) and still.
        const bool shown =
            xt::PumpUntil([&] { return xt::Sh("xwininfo -id " + id).find("IsViewable") != std::string::npos; }) &&
            xt::PumpUntilStill([&] { return v; }) &&
            xt::PumpUntil([&] { return xt::XPlace(id).size() == v->size(); });
        if (shown && conditions->IsLoaded()) {
          // A few more ticks: a form that took a wrong place moves its window there as it next syncs.
          xt::Pump(300ms);
          seen.seen = true;
          seen.client = xt::XPlace(id);
          const int b = conditions->BorderPixels(), cap = conditions->CaptionPixels();
          seen.frame[0] = b;
          seen.frame[1] = b + cap;
          seen.form = QPoint(int(std::lround(conditions->Left() / ui::TwipsPerPixelX())) + b,
                             int(std::lround(conditions->Top() / ui::TwipsPerPixelY())) + b + cap);
        }
      }
      if (conditions->IsLoaded()) conditions->EdBox.lblCommand_Click(0);
      return;
    }
  });
  answer.start();
  const bool started = SplMainM::Main("");
  answer.stop();
  const WinPosRec& kept = WinPos()[static_cast<size_t>(InpPrmF::kSlot)];
  seen.kept = QPoint(int(std::lround(kept.Left / ui::TwipsPerPixelX())) + seen.frame[0],
                     int(std::lround(kept.Top / ui::TwipsPerPixelY())) + seen.frame[1]);
  if (started) SplMainM::EndSession();
  SplMainM::ResetProgramState();
  ui::ResetUi();
  ui::DoEvents();
  if (!started) return std::nullopt;
  return seen;
}

class ConditionsPlaceXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kConditionsX->missing.empty()) GTEST_SKIP() << kConditionsX->missing;
    ASSERT_TRUE(kConditionsX->ready);
  }
  void TearDown() override { apptest::LeaveProgramFolder(dir_); }

  // Enters a new empty folder for the program (the one before is taken away).
  void FreshFolder() {
    apptest::LeaveProgramFolder(dir_);
    dir_ = apptest::EnterProgramFolder("stx-conditions");
    ASSERT_FALSE(dir_.empty());
    RegisterProgram();
  }

  // The dialog opened in the screen's middle, its form where its window is, its slot keeping that place.
  static void ExpectInTheMiddle(const Opening& o) {
    ASSERT_TRUE(o.seen) << "the conditions dialog was never shown by the manager";
    const QPoint off = o.client.center() - kConditionsScreen.center();
    EXPECT_LE(std::abs(off.x()), 1) << "opened at " << xt::RectText(o.client) << ", off the screen's middle";
    EXPECT_LE(std::abs(off.y()), 1) << "opened at " << xt::RectText(o.client) << ", off the screen's middle";
    EXPECT_EQ(o.form, o.client.topLeft()) << "the form is at " << o.form.x() << "," << o.form.y()
                                          << ", its window at " << xt::RectText(o.client);
    EXPECT_EQ(o.kept, o.client.topLeft()) << "the slot kept " << o.kept.x() << "," << o.kept.y()
                                          << ", its window at " << xt::RectText(o.client);
  }

  std::string dir_;
};

TEST_F(ConditionsPlaceXvfb, OpensInTheMiddleAtEveryFirstStartAndEveryRestart) {
  // First starts: no settings file, as on a new workstation.
  for (int start = 1; start <= 40; ++start) {
    SCOPED_TRACE("first start " + std::to_string(start));
    FreshFolder();
    WinPos()[static_cast<size_t>(InpPrmF::kSlot)] = {};
    const std::optional<Opening> o = StartAndLook();
    ASSERT_TRUE(o) << "the program did not start";
    ExpectInTheMiddle(*o);
  }
  // Restarts: each from the settings file the session before wrote, which keeps the dialog's place.
  for (int start = 1; start <= 20; ++start) {
    SCOPED_TRACE("restart " + std::to_string(start));
    RegisterProgram();
    const std::optional<Opening> o = StartAndLook();
    ASSERT_TRUE(o) << "the program did not start";
    ExpectInTheMiddle(*o);
  }
}

}  // namespace
