#pragma once
// Test helpers (GoogleTest) for the Qt display on a real X server of the test's own: Debian's Xvfb at 1600x1000
// with the openbox window manager, started before the first test and stopped after the last, and the program's Qt
// display connected to it (the xcb platform, not the offscreen one of the other display tests). A test program
// whose machine lacks a tool skips its tests (scripts/deps.sh installs them).
//
//   auto* const kX = stx::xtest::UseXDisplay("my_xvfb_test");     // once, at namespace scope
//   void SetUp() override { if (!kX->missing.empty()) GTEST_SKIP() << kX->missing; ASSERT_TRUE(kX->ready); }
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/qt_backend.h"
#include "platform/ui/testing/xwd.h"
#include "platform/ui/testing/xwm_probe.h"
#include "platform/ui/ui.h"

extern char** environ;

namespace stx::xtest {

using namespace std::chrono_literals;

inline bool OnPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts a server or manager of the test's display: it ends with the test program, and writes into no pipe of the
// test's runner.
inline pid_t SpawnQuiet(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1), ::dup2(null, 2);
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  return pid;
}

inline void StopChild(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

// Runs a command on the test's display (DISPLAY is set for the whole process); its standard output.
inline std::string Sh(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen((cmd + " 2>/dev/null").c_str(), "r")) {
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The X keyboard library that the display's connection loads hands strndup a bounded, unterminated name, which a
// sanitizer's strict string checks take for an overflow: the test program starts again at once without them, its
// own code checked as before.
inline void RestartLenientUnderSanitizer() {
  const char* opts = std::getenv("ASAN_OPTIONS");
  std::string lenient = opts ? opts : "";
  bool strict = false;
  for (size_t at; (at = lenient.find("strict_string_checks=1")) != std::string::npos; strict = true)
    lenient.replace(at, 22, "strict_string_checks=0");
  if (!strict) return;
  setenv("ASAN_OPTIONS", lenient.c_str(), 1);
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string a; std::getline(cmdline, a, '\0');) args.push_back(a);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  // Not restarted: the strict checks stay, and the display's start reports what they find.
}

// The X server and the window manager for the whole test program, started before the Qt display connects to them.
class XEnvironment : public ::testing::Environment {
 public:
  explicit XEnvironment(std::string program) : program_(std::move(program)) {}
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "wmctrl", "xdotool", "xwd", "xmessage", "xwininfo"})
      if (!OnPath(tool)) {
        missing = std::string(tool) + " is not installed (scripts/deps.sh installs it)";
        return;
      }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Not reset when its last client leaves (each probe of the window manager below is one): a server resetting
    // can refuse the clients that connect meanwhile.
    xvfb_ = SpawnQuiet({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24",
                        "-nolisten", "tcp", "-dpi", "96", "-noreset"});
    ::close(fds[1]);
    char buf[16] = {};
    const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    ASSERT_GT(n, 0) << "Xvfb did not start";
    std::string display(1, ':');
    display += std::to_string(std::atoi(buf));
    setenv("DISPLAY", display.c_str(), 1);
    wm_ = SpawnQuiet({"/usr/bin/openbox", "--sm-disable"});
    // Ready once it frames a probe window: its name on the display comes before it handles what is mapped.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (Sh("wmctrl -m").find("Openbox") == std::string::npos || !stx::uitest::ManagerFramesWindows(display)) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "the window manager did not start";
      // A manager that could not reach the display gives up at once: it is started again while time remains.
      if (::waitpid(wm_, nullptr, WNOHANG) == wm_) wm_ = SpawnQuiet({"/usr/bin/openbox", "--sm-disable"});
      std::this_thread::sleep_for(100ms);
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    argv_[0] = program_.data();
    stx::qt::UseQt(argc_, argv_);
    ready = true;
  }
  void TearDown() override {
    if (ready) stx::ui::ShutdownUi();
    StopChild(wm_);
    StopChild(xvfb_);
  }

  bool ready = false;
  std::string missing;

 private:
  pid_t xvfb_ = -1, wm_ = -1;
  std::string program_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
};

// Registers the environment with GoogleTest (which owns it); the program name is the application's argv[0].
inline XEnvironment* UseXDisplay(std::string program) {
  RestartLenientUnderSanitizer();
  return static_cast<XEnvironment*>(::testing::AddGlobalTestEnvironment(new XEnvironment(std::move(program))));
}

// The main window the program's child windows open in, at a place of the test's (twips).
class HostF : public stx::ui::MDIForm {
 public:
  HostF(double left, double top, double width, double height)
      : MDIForm("HostF"), left_(left), top_(top), width_(width), height_(height) {}

 protected:
  void Design() override {
    Caption("Стенд");
    Move(left_, top_, width_, height_);
  }

 private:
  double left_, top_, width_, height_;
};

// Lets the display work for a while (its paints, the window manager's answers).
inline void Pump(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    stx::ui::DoEvents();
    std::this_thread::sleep_for(5ms);
  }
}

inline bool PumpUntil(const std::function<bool()>& pred, std::chrono::seconds bound = 60s) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump(50ms);
  }
  return true;
}

// Waits until the widget (none yet: nullptr) has stayed at one place on the screen for three looks in a row: a window
// manager may still move a window it has just framed, and a click at its first place would miss.
inline bool PumpUntilStill(const std::function<QWidget*()>& widget, std::chrono::seconds bound = 60s) {
  QPoint last(-1, -1);
  int still = 0;
  return PumpUntil(
      [&] {
        QWidget* w = widget();
        if (!w) return false;
        const QPoint now = w->mapToGlobal(w->rect().center());
        still = now == last ? still + 1 : 0;
        last = now;
        return still >= 3;
      },
      bound);
}

// The whole screen as the X server holds it.
inline std::optional<stx::ui::Picture> Screen() {
  const std::string xwd = std::filesystem::temp_directory_path() / ("stx-xtest-" + std::to_string(::getpid()) + ".xwd");
  Sh("xwd -silent -root -out " + xwd);
  auto pic = stx::uitest::ReadXwd(xwd, true);
  std::remove(xwd.c_str());
  return pic;
}

// The screen once the display has finished drawing: two captures half a second apart, the display working between
// them, that are the same. On a loaded machine the window manager and the paints come late, so the wait is long.
inline std::optional<stx::ui::Picture> SettledScreen() {
  std::optional<stx::ui::Picture> last = Screen();
  const auto end = std::chrono::steady_clock::now() + 90s;
  while (std::chrono::steady_clock::now() < end) {
    Pump(500ms);
    auto now = Screen();
    const bool same = now && last && now->pixels == last->pixels;
    last = std::move(now);
    if (same) break;
  }
  return last;
}

inline stx::ui::Picture Crop(const stx::ui::Picture& pic, const QRect& r) {
  stx::ui::Picture out;
  const QRect in = r.intersected(QRect(0, 0, pic.width, pic.height));
  out.width = in.width();
  out.height = in.height();
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x) out.pixels.push_back(pic.At(x, y));
  return out;
}

// The widget's place on the screen.
inline QRect OnScreen(const stx::ui::Widget& w) {
  QWidget* v = stx::qt::ViewOf(w);
  if (!v) return {};
  return QRect(v->mapToGlobal(QPoint(0, 0)), v->size());
}

// The X window of a form's view (empty while it has none).
inline std::string WindowId(stx::ui::Form& f) {
  QWidget* v = stx::qt::ViewOf(f);
  return v ? std::to_string(v->winId()) : std::string();
}

// Numbers of an X property as xprop prints them ("NAME(TYPE) = a, b, c"); empty when unset.
inline std::vector<long> PropertyNumbers(const std::string& id, const std::string& property) {
  const std::string out = Sh("xprop -id " + id + " " + property);
  const auto eq = out.find('=');
  std::vector<long> v;
  if (eq == std::string::npos) return v;
  std::istringstream in(out.substr(eq + 1));
  for (std::string n; std::getline(in, n, ',');) v.push_back(std::strtol(n.c_str(), nullptr, 0));
  return v;
}

// The frame the window manager put round the window: left, right, top, bottom (empty until it has framed it).
inline std::vector<int> FrameExtents(const std::string& id) {
  const std::vector<long> v = PropertyNumbers(id, "_NET_FRAME_EXTENTS");
  return v.size() == 4 ? std::vector<int>(v.begin(), v.end()) : std::vector<int>{};
}

// What the window asks of the window manager (_MOTIF_WM_HINTS: flags, functions, decorations, ...); empty when unset.
inline std::vector<long> MotifHints(const std::string& id) { return PropertyNumbers(id, "_MOTIF_WM_HINTS"); }

}  // namespace stx::xtest
