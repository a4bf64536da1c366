// The session's end by a termination signal on the Qt display, in a process of its own: the program's main window
// comes up from a settings file, the signal lands at a chosen moment (inside the write of "Сохранить", with the
// about box up after it was opened, closed by its close request and opened again, with a message box up, inside a
// handler that never returns to its event loop), and the process must end within a bound. Before, the first two
// ended the session but left the process in its top-level event loop for ever: the handler that had waited in the
// nested loop went on and loaded the main window again, unseen. Built with STX_END_SIGNAL_ON_X, the program runs on
// an X display of the test's own under the window manager the test is registered for (the boxes then are the
// manager's dialogs), the handler that never returns left to the offscreen build. The program itself started there
// also takes away, at its start, the office profile a killed run left in its temporary folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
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
#include "platform/ui/testing/xwd.h"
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

#if defined(STX_END_SIGNAL_ON_X) && defined(STX_PROGRAM)
// ---------------------------------------------------------------------------------------------------- the program

// The program itself, as its operator starts it, ended by the signal: its own main's wiring of the signal is what is
// tested (the cases above run a process of the test's own). It runs from a folder of the test's, the settings file
// and the pump note beside it, on the test's X display under the test's window manager.
class ProgramEndSignal : public EndSignal {
 protected:
  void SetUp() override {
    EndSignal::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    const std::filesystem::path bin = std::filesystem::path(STX_PROGRAM).parent_path();
    std::filesystem::copy_file(STX_PROGRAM, std::filesystem::path(dir) / "StendixR");
    for (const auto& e : std::filesystem::directory_iterator(bin))
      if (e.path().filename().string().find(".so") != std::string::npos)
        std::filesystem::create_symlink(e.path(), std::filesystem::path(dir) / e.path().filename());
  }
  void TearDown() override {
    if (program > 0) {
      ::kill(program, SIGKILL);
      ::waitpid(program, nullptr, 0);
    }
    if (HasFailure()) {
      std::cerr << "---- the program's output:\n"
                << stx::files::ReadFileBytes(dir + "/program.log").value_or("") << "\n----\n";
    }
    EndSignal::TearDown();
  }

  // The program's temporary folder is the test's unless tmpdir names another.
  void Start(const std::string& tmpdir = {}) {
    const std::string exe = dir + "/StendixR";
    const std::string log = dir + "/program.log";
    program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd >= 0) ::dup2(fd, 1), ::dup2(fd, 2);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      if (!tmpdir.empty()) ::setenv("TMPDIR", tmpdir.c_str(), 1);
      ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }

  // The program's visible windows, waiting (within a bound only a lost window reaches) until pred takes one.
  std::optional<std::string> WaitWindow(const std::function<bool(const std::string& id)>& pred) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
      std::istringstream ids(stx::xtest::VisibleWindows("StendixR", true));
      for (std::string id; ids >> id;)
        if (pred(id)) return id;
      std::this_thread::sleep_for(200ms);
    }
    return std::nullopt;
  }
  static std::string NameOf(const std::string& id) { return stx::xtest::Title(id); }
  std::optional<std::string> WaitNamed(const std::string& name) {
    return WaitWindow([&](const std::string& id) { return NameOf(id) == name; });
  }

  // The operator logs in by the keyboard and takes the conditions with the mouse ("Принять", the first command at
  // the bottom left of the dialog); the main window's id.
  std::optional<std::string> LogIn() {
    const auto login = WaitWindow([](const std::string&) { return true; });
    if (!login) return std::nullopt;
    std::this_thread::sleep_for(500ms);
    const QRect l = stx::xtest::XPlace(*login);
    stx::xtest::Sh("xdotool mousemove --sync " + std::to_string(l.center().x()) + " " +
                   std::to_string(l.bottom() - 20));
    stx::xtest::Sh("xdotool windowfocus --sync " + *login);
    stx::xtest::Sh("xdotool type --delay 20 Tester");
    stx::xtest::Sh("xdotool key Return");
    const auto conditions = WaitWindow([&](const std::string& id) { return id != *login; });
    if (!conditions) return std::nullopt;
    std::this_thread::sleep_for(500ms);
    const QRect c = stx::xtest::XPlace(*conditions);
    stx::xtest::Sh("xdotool mousemove --sync " + std::to_string(c.x() + 14) + " " + std::to_string(c.bottom() - 10) +
                   " click 1");
    return WaitWindow([](const std::string& id) { return NameOf(id).find("(версия 1.3.0)") != std::string::npos; });
  }

  // "О программе", the last entry of the main menu: the right end of the menu's yellow captions in the window's top
  // row, found on the window's picture once the menu is painted: the same at two looks in a row (looked at again
  // until it is, within a bound only a window never painted reaches).
  bool OpenTheAboutBox(const std::string& main) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      int right = -1, row = -1, before = -1;
      const auto end = std::chrono::steady_clock::now() + 30s;
      for (;;) {
        before = right;
        right = row = -1;
        if (const std::optional<stx::ui::Picture> pic = stx::xtest::WindowPicture(main))
          for (int y = 0; y < std::min(pic->height, 24); ++y)
            for (int x = 0; x < pic->width; ++x)
              if (pic->At(x, y) == 0xFFFFFF00u && x > right) right = x, row = y;
        if ((right >= 0 && right == before) || std::chrono::steady_clock::now() > end) break;
        std::this_thread::sleep_for(200ms);
      }
      if (right < 0 || right != before) continue;
      const QRect m = stx::xtest::XPlace(main);
      stx::xtest::Sh("xdotool mousemove --sync " + std::to_string(m.x() + right - 2) + " " +
                     std::to_string(m.y() + row) + " click 1");
      if (WaitNamed("О программе")) return true;
    }
    return false;
  }

  // The program's end after the signal: how it ended, or nullopt when it still ran at the bound.
  std::optional<int> EndBySignal() {
    if (::kill(program, SIGTERM) != 0) return std::nullopt;
    const std::optional<int> status = WaitEnd(program, kWaitBound);
    if (status) program = -1;
    return status;
  }

  std::string SavedLine(const std::string& key) {
    const std::string text = stx::files::ReadText1251(dir + "/DevTab.cfg").value_or("");
    for (const std::string& line : stx::files::SplitLines(text))
      if (line.rfind(key + "=", 0) == 0) return line;
    return "";
  }

  pid_t program = -1;
};

// The signal with a box up before the login (the pump the last session left running), with the login up, and with
// the about box up over the main window: the program leaves its loops and ends with 0, its settings written; a
// session ended before its main window was shown keeps the window's saved place, and a box the signal took away
// leaves its note for the next start.
TEST_F(ProgramEndSignal, TheProgramEndsThroughItsLoopsWithABoxOrTheAboutBoxUp) {
  struct Case {
    const char* what;
    bool pumpNote;  // a note of a pump left running: its box comes before the login
    bool logIn;     // the operator logs in; the about box is opened
  };
  const Case cases[] = {{"with a box up before the login", true, false},
                        {"with the login up", false, false},
                        {"with the about box up", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string place = "WINPOS=0,1500,1500,15000,9000";
    ASSERT_TRUE(stx::files::WriteFileAtomic(
        dir + "/DevTab.cfg",
        stx::files::JoinLinesCrLf1251({"[PRMSETTINGS]", "EXECUTOR=Tester", "WINSTATE=2", place, "", "[SNRSETTINGS]"})));
    const std::string note = dir + "/PumpNotStopped.txt";
    if (c.pumpNote) {
      ASSERT_TRUE(stx::files::WriteFileAtomic(note, "Насос\r\n"));
    }
    Start();
    if (c.pumpNote) {
      ASSERT_TRUE(WaitNamed("Управление насосом")) << "the box of the pump left running";
    } else if (!c.logIn) {
      ASSERT_TRUE(WaitWindow([](const std::string&) { return true; })) << "the login";
    } else {
      const std::optional<std::string> main = LogIn();
      ASSERT_TRUE(main) << "the main window";
      ASSERT_TRUE(OpenTheAboutBox(*main)) << "the about box";
    }
    const std::optional<int> status = EndBySignal();
    ASSERT_TRUE(status) << "the program still ran " << kWaitBound.count() << " s after the signal";
    EXPECT_EQ(*status, 0) << "ended through its loops";
    EXPECT_NE(SavedLine("IMPIN"), "") << "the settings written";
    if (!c.logIn) {
      EXPECT_EQ(SavedLine("WINPOS"), place);
      EXPECT_EQ(SavedLine("WINSTATE"), "WINSTATE=2");
    }
    EXPECT_EQ(stx::files::FileExists(note), c.pumpNote) << "the note of a box nobody read is kept";
    std::filesystem::remove(note);
  }
}

// The office profile that a killed run left in the temporary folder, its lock free, is gone once the program has
// started (the login is up); a profile whose lock another process holds stays.
TEST_F(ProgramEndSignal, TheStartTakesAwayTheUnusedOfficeProfileAnEarlierRunLeft) {
  const std::string tmp = dir + "/tmp", left = tmp + "/stx-office-K1ll3d", used = tmp + "/stx-office-Us3d00";
  for (const std::string& p : {left, used}) {
    std::filesystem::create_directories(p + "/user");
    std::ofstream(p + "/stx.lock") << "";
  }
  const int held = ::open((used + "/stx.lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_TRUE(stx::files::WriteFileAtomic(
      dir + "/DevTab.cfg",
      stx::files::JoinLinesCrLf1251({"[PRMSETTINGS]", "EXECUTOR=Tester", "WINSTATE=0", "", "[SNRSETTINGS]"})));
  Start(tmp);
  EXPECT_TRUE(WaitWindow([](const std::string&) { return true; })) << "the login";
  EXPECT_FALSE(std::filesystem::exists(left)) << "the profile the killed run left";
  EXPECT_TRUE(std::filesystem::exists(used)) << "the profile in use went";
  ::close(held);
  EXPECT_TRUE(EndBySignal());
}
#endif

}  // namespace
