// The session's end by a termination signal on the Qt display, in a process of its own: the program's main window
// comes up from a settings file, the signal lands at a chosen moment (inside the write of "Сохранить", with the
// about box up after it was opened, closed by its close request and opened again, with a message box up, inside a
// handler that never returns to its event loop), and the process must end within a bound. Before, the first two
// ended the session but left the process in its top-level event loop for ever: the handler that had waited in the
// nested loop went on and loaded the main window again, unseen. Built with STX_END_SIGNAL_ON_X, the program runs on
// an X display of the test's own under the window manager the test is registered for (the boxes then are the
// manager's dialogs), the handler that never returns left to the offscreen build.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/splmain_app.h"
#include "app/core/splmainf.h"
#include "app/program.h"
#include "config/cfgsavem.h"
#include "platform/files/files.h"
#include "platform/qt/qt_backend.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#ifdef STX_END_SIGNAL_ON_X
#include "platform/qt/testing/xvfb_testing.h"
#endif

namespace {

namespace ui = stx::ui;
using namespace std::chrono_literals;

#ifdef STX_END_SIGNAL_ON_X
// The display and its manager only: the program runs in the children, never in the test's own process.
auto* const kX = stx::xtest::UseXDisplay("app_core_end_signal_xvfb_test", false);
#endif

// How long the test waits for the process: the program's own bound after the signal, and a minute more
// for a loaded machine and a sanitizer build's end.
constexpr std::chrono::seconds kWaitBound{kEndSignalBoundSeconds + 60};

// Where the signal lands, done from the running event loop of the child's program.
enum class Moment { InTheSavesWrite, WithTheAboutBoxUp, WithAMessageBoxUp, InAHandlerThatNeverReturns };

// The child: the program on the offscreen display, its end signals watched as main watches them; never returns.
[[noreturn]] void RunProgram(const std::string& dir, Moment moment) {
#ifndef STX_END_SIGNAL_ON_X
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
  static int argc = 1;
  static char name[] = "app_core_end_signal_qt_test";
  static char* argv[] = {name, nullptr};
  stx::qt::UseQt(argc, argv);
#ifdef STX_END_SIGNAL_ON_X
  if (QGuiApplication::platformName() != "xcb") ::_exit(91);  // not on the test's X display
#endif
  WatchEndSignals(stx::qt::Quit);
  RegisterProgram();
  CfgSaveM::SetAppFolder(dir);
  SplMainM::RegisterCore();
  if (!CfgSaveM::SetDefaults() || !CfgSaveM::LoadConfig() || !MainWin()) ::_exit(90);
  // On the devices page, as the start opens it.
  MainWin()->WorkTypeSet(1);
  MainWin()->Show();
  const std::string settings = CfgSaveM::ConfigPath();

  switch (moment) {
    case Moment::InTheSavesWrite:
      stx::files::HookWrites([settings](const std::string& path, std::string_view) {
        static bool raised = false;  // the hook is called as a copy
        if (path != settings || raised) return;
        raised = true;
        ::raise(SIGTERM);
      });
      ui::Post([] { ui::input::Click(MainWin()->lblMenu[6]); });
      break;
    case Moment::WithTheAboutBoxUp: {
      // Seen up the first time: closed by its close request and opened again; the second time: the signal.
      static int seen = 0;
      ui::StartTimer(50, [] {
        for (ui::Form* f : ui::Forms()) {
          if (f->Name() != "AboutF" || !f->Visible() || seen >= 2) continue;
          if (++seen == 1) {
            ui::input::Close(*f);
            ui::Post([] { ui::input::Click(MainWin()->lblMenu[11]); });
          } else {
            ::raise(SIGTERM);
          }
          return;
        }
      });
      ui::Post([] { ui::input::Click(MainWin()->lblMenu[11]); });
      break;
    }
    case Moment::WithAMessageBoxUp:
      // A tool command the program does not know answers with a box, which the session's end does not close.
      ui::StartTimer(50, [] {
        static bool raised = false;
        if (raised || !QApplication::activeModalWidget()) return;
        raised = true;
        ::raise(SIGTERM);
      });
      ui::Post([] { MainWin()->ToolClick(10); });
      break;
    case Moment::InAHandlerThatNeverReturns:
      ui::Post([] {
        ::raise(SIGTERM);
        for (;;) {
          ui::DoEvents();
          std::this_thread::sleep_for(10ms);
        }
      });
      break;
  }
  const int rc = stx::qt::Exec();
  LeftEventLoop();
  SplMainM::ReleaseRetiredWindows();
  ui::ShutdownUi();
  ::_exit(rc);
}

// Waits for a child; how it ended, or nullopt when it did not end in time.
std::optional<int> WaitEnd(pid_t pid, std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

class EndSignal : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef STX_END_SIGNAL_ON_X
    if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
    ASSERT_TRUE(kX->ready);
#endif
    char tmpl[] = "stx-end-signal-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = std::filesystem::absolute(tmpl).string();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

TEST_F(EndSignal, TheProcessEndsWithinItsBoundWhateverLoopTheSignalLandsIn) {
  struct Case {
    const char* what;
    Moment moment;
    int status;  // how the process ends: 0 through its event loop, 128 + SIGTERM at the bound
  };
  std::vector<Case> cases = {Case{"inside the save's write", Moment::InTheSavesWrite, 0},
                             Case{"with the about box up", Moment::WithTheAboutBoxUp, 0},
                             Case{"with a message box up", Moment::WithAMessageBoxUp, 0}};
#ifndef STX_END_SIGNAL_ON_X
  // The bound itself does not depend on the display.
  cases.push_back(Case{"in a handler that never returns", Moment::InAHandlerThatNeverReturns, 128 + SIGTERM});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string settings = stx::files::JoinPath(dir, "DevTab.cfg");
    ASSERT_TRUE(stx::files::WriteFileAtomic(
        settings, stx::files::JoinLinesCrLf1251({"[PRMSETTINGS]", "EXECUTOR=Tester", "WINSTATE=0", "", "[SNRSETTINGS]"})));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) RunProgram(dir, c.moment);
    const std::optional<int> status = WaitEnd(child, kWaitBound);
    if (!status) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    ASSERT_TRUE(status) << "the process still ran " << kWaitBound.count() << " s after the signal";
    EXPECT_EQ(*status, c.status);
    // The session's end wrote the settings: the device rows follow their section now.
    const std::string text = stx::files::ReadFileBytes(settings).value_or("");
    const std::size_t rows = text.find("[SNRSETTINGS]\r\n");
    ASSERT_NE(rows, std::string::npos) << text;
    EXPECT_GT(text.size(), rows + 100) << text;
  }
}

}  // namespace
