// The conditions dialog (the window after the login) where the operator meets it, start after start, on an X display
// of the test's own (Xvfb, 1600x1000) under openbox: the program started again and again through its login, from fresh
// settings and from the settings its last session wrote. Every time the dialog opens in the screen's middle, its form
// is where the window is, and the place its slot keeps at the answer is that place.
//
// Openbox frames a window before it places it: the frame is made at the screen's corner and the window put in it
// there, which the window learns from a move of its own; the frame is then moved to the window's place, of which the
// window hears nothing when that place is the one it asked for. A form that took the place the toolkit read back as
// that first move came in kept the corner, moved the window there at its next resize and saved the corner at exit.
// Whether the read-back comes before the frame's move is the manager's timing, so the starts are repeated; and the
// test plays that timing itself once: with the manager held, it frames the dialog as openbox does, at the corner, lets
// the window read that place back, and only then moves the frame to the middle and shows it.
#include <QtGui/qguiapplication_platform.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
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
  QRect client;           // its client area on the X server, once the manager showed it and it held still
  QPoint form;            // its form's place, in pixels, as the client area's corner
  QPoint kept;            // the place its slot held once it closed, as the client area's corner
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
        const bool shown = xt::PumpUntil([&] { return xt::Viewable(id); }) && xt::PumpUntilStill([&] { return v; }) &&
                           xt::PumpUntil([&] { return xt::XPlace(id).size() == v->size(); });
        if (shown && conditions->IsLoaded()) {
          // A few more ticks: a form that took a wrong place moves its window there as it next syncs.
          xt::Pump(300ms);
          seen.client = xt::XPlaceOnceStill(id);
          seen.seen = !seen.client.isNull();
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
    EXPECT_EQ(o.form, o.client.topLeft())
        << "the form is at " << o.form.x() << "," << o.form.y() << ", its window at " << xt::RectText(o.client);
    EXPECT_EQ(o.kept, o.client.topLeft())
        << "the slot kept " << o.kept.x() << "," << o.kept.y() << ", its window at " << xt::RectText(o.client);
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

// The window manager this program started for its display (-1 when none is found): a child of this process.
pid_t ManagerProcess() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos || line.find("(openbox)") == std::string::npos) continue;
    std::string state;
    pid_t parent = 0;
    std::istringstream(line.substr(close + 1)) >> state >> parent;
    if (parent == ::getpid()) return pid_t(std::stol(name));
  }
  return -1;
}

TEST_F(ConditionsPlaceXvfb, TheDialogTakesNoPlaceReadBackBeforeTheManagerPlacedIt) {
  // The frame is made and moved on a connection of its own, as a manager's: the window's own requests to move or
  // size itself, which the frame takes, come to it and not back to the window's connection.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  struct Closed {
    xcb_connection_t* c;
    ~Closed() { xcb_disconnect(c); }
  } closed{c};
  const pid_t manager = ManagerProcess();
  ASSERT_GT(manager, 0) << "the display's openbox was not found";
  FreshFolder();
  WinPos()[static_cast<size_t>(InpPrmF::kSlot)] = {};
  bool held = false, looked = false;
  QRect client;
  QPoint form, toolkit;
  QTimer answer;
  answer.setInterval(50);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (ui::Form* f : ui::Forms()) {
      if (auto* login = dynamic_cast<ExecutorF*>(f); login && login->Visible()) {
        // The manager is held from the login's answer on: the dialog that follows asks it to map, and waits.
        login->InpExecutor.Text("Иванов");
        held = ::kill(manager, SIGSTOP) == 0;
        ui::input::KeyOn(login->InpExecutor, ui::vbKeyReturn);
        return;
      }
      auto* conditions = dynamic_cast<InpPrmF*>(f);
      QWidget* v = conditions ? stx::qt::ViewOf(*conditions) : nullptr;
      if (!v || !conditions->Visible()) continue;
      answer.stop();
      const auto w = xcb_window_t(v->winId());
      const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
      // Once the dialog has settled (its rows laid out), the manager's first steps as openbox takes them: a frame at
      // the screen's corner, the window put in it inside its one-pixel border and told so by a move.
      xt::Pump(500ms);
      const QSize size = v->size();
      const xcb_window_t frame = xcb_generate_id(c);
      // The frame is the manager's and takes the window's own requests to move or size itself, as a manager's frame
      // does; they wait, as they would for a manager busy placing.
      const uint32_t attributes[] = {1, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT};
      xcb_create_window(c, XCB_COPY_FROM_PARENT, frame, screen->root, 0, 0, uint16_t(size.width() + 2),
                        uint16_t(size.height() + 2), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                        XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, attributes);
      xcb_reparent_window(c, w, frame, 0, 0);
      const uint32_t inside[] = {1, 1};
      xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, inside);
      xcb_map_window(c, w);
      xcb_flush(c);
      // The toolkit reads that place back while the frame has not moved yet (the server's answer to its question
      // where the window is comes at once: the frame stays put for as long as the manager is held).
      const bool readBack = xt::PumpUntil([&] { return xt::XPlace(std::to_string(w)).topLeft() == QPoint(1, 1); }, 10s);
      xt::Pump(1s);
      // Placed: the frame goes to the middle, where the window asked to go, with no word to the window, and shows.
      const QPoint middle((kConditionsScreen.width() - size.width()) / 2 - 1,
                          (kConditionsScreen.height() - size.height()) / 2 - 1);
      const uint32_t to[] = {uint32_t(middle.x()), uint32_t(middle.y())};
      xcb_configure_window(c, frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
      xcb_map_window(c, frame);
      xcb_flush(c);
      const std::string id = std::to_string(w);
      if (readBack && xt::PumpUntil([&] { return xt::Viewable(id); })) {
        // A few ticks for the form to follow, and for a form with a wrong place to move its window there.
        xt::Pump(500ms);
        EXPECT_TRUE(conditions->IsLoaded());
        looked = true;
        client = xt::XPlace(id);
        const int b = conditions->BorderPixels(), cap = conditions->CaptionPixels();
        form = QPoint(int(std::lround(conditions->Left() / ui::TwipsPerPixelX())) + b,
                      int(std::lround(conditions->Top() / ui::TwipsPerPixelY())) + b + cap);
        toolkit = v->geometry().topLeft();
      }
      EXPECT_TRUE(readBack) << "the window was never framed at the corner";
      if (conditions->IsLoaded()) conditions->EdBox.lblCommand_Click(0);
      // The window, taken off the screen with the dialog, is given back to the screen's root before the frame goes.
      xt::Pump(200ms);
      xcb_reparent_window(c, w, screen->root, int16_t(client.x()), int16_t(client.y()));
      xcb_destroy_window(c, frame);
      xcb_flush(c);
      return;
    }
  });
  answer.start();
  const bool started = SplMainM::Main("");
  answer.stop();
  if (held) ::kill(manager, SIGCONT);
  ASSERT_TRUE(held) << "the manager could not be held";
  ASSERT_TRUE(started);
  const WinPosRec kept = WinPos()[static_cast<size_t>(InpPrmF::kSlot)];
  SplMainM::EndSession();
  ASSERT_TRUE(looked) << "the dialog was never shown in the frame";
  const QPoint middle = kConditionsScreen.center() - QPoint(client.width() / 2, client.height() / 2);
  EXPECT_LE((client.topLeft() - middle).manhattanLength(), 2) << "the dialog at " << xt::RectText(client);
  EXPECT_EQ(form, client.topLeft()) << "the form is at " << form.x() << "," << form.y() << ", its window at "
                                    << xt::RectText(client);
  EXPECT_EQ(toolkit, client.topLeft()) << "the toolkit holds " << toolkit.x() << "," << toolkit.y();
  // Its slot keeps the middle, not the corner read back before the placing.
  EXPECT_GT(kept.Left, 100 * ui::TwipsPerPixelX()) << "kept " << kept.Left << "," << kept.Top;
  EXPECT_GT(kept.Top, 100 * ui::TwipsPerPixelY()) << "kept " << kept.Left << "," << kept.Top;
}

}  // namespace
