#pragma once
// Test helpers (GoogleTest) for the Qt display on a real X server of the test program's own: Debian's Xvfb at
// 1600x1000 with the openbox window manager, started before the first test and stopped after the last, the
// operator's tools (xdotool, xprop, wmctrl, xwd) run on it. A test skips when a tool is missing.
//
//   auto* const kX = stx::qttest::UseXDisplay("my_xvfb_test");   // once, at namespace scope
//   if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QWidget>

#include "platform/qt/qt_backend.h"
#include "platform/ui/ui.h"

extern char** environ;

namespace stx::qttest {

using namespace std::chrono_literals;

inline bool OnPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test program that crashes takes its X server along
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1), ::dup2(null, 2);  // the server outlives no pipe of the test's runner
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  return pid;
}

inline void Stop(pid_t& pid) {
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
inline const bool kRestartedLenient = [] {
  const char* opts = std::getenv("ASAN_OPTIONS");
  std::string lenient = opts ? opts : "";
  bool strict = false;
  for (size_t at; (at = lenient.find("strict_string_checks=1")) != std::string::npos; strict = true)
    lenient.replace(at, 22, "strict_string_checks=0");
  if (!strict) return false;
  setenv("ASAN_OPTIONS", lenient.c_str(), 1);
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string a; std::getline(cmdline, a, '\0');) args.push_back(a);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  return false;  // not restarted: the strict checks stay, and the display's start reports what they find
}();

// The X server and the window manager for the whole test program, started before the Qt display connects to them.
class XEnvironment : public ::testing::Environment {
 public:
  explicit XEnvironment(std::string program) : program_(std::move(program)) { argv_[0] = program_.data(); }
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "wmctrl", "xdotool", "xwd"})
      if (!OnPath(tool)) {
        missing = std::string(tool) + " is not installed (scripts/deps.sh installs it)";
        return;
      }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Not reset when its last client leaves (each probe of the window manager below is one): a server resetting
    // can refuse the clients that connect meanwhile.
    xvfb_ = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24", "-nolisten",
                   "tcp", "-dpi", "96", "-noreset"});
    ::close(fds[1]);
    char buf[16] = {};
    const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    ASSERT_GT(n, 0) << "Xvfb did not start";
    std::string display(1, ':');
    display += std::to_string(std::atoi(buf));
    setenv("DISPLAY", display.c_str(), 1);
    wm_ = Spawn({"/usr/bin/openbox", "--sm-disable"});
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (Sh("wmctrl -m").find("Openbox") == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "the window manager did not start";
      // A manager that could not reach the display gives up at once: it is started again while time remains.
      if (::waitpid(wm_, nullptr, WNOHANG) == wm_) wm_ = Spawn({"/usr/bin/openbox", "--sm-disable"});
      std::this_thread::sleep_for(100ms);
    }
    // The X display, not the offscreen platform the other display tests take.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    stx::qt::UseQt(argc_, argv_);
    ready = true;
  }
  void TearDown() override {
    if (ready) stx::ui::ShutdownUi();
    Stop(wm_);
    Stop(xvfb_);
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
  return static_cast<XEnvironment*>(::testing::AddGlobalTestEnvironment(new XEnvironment(std::move(program))));
}

// Lets the display work for a while (its paints, the window manager's answers).
inline void Pump(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    stx::ui::DoEvents();
    std::this_thread::sleep_for(5ms);
  }
}

// Pumps until pred holds; false when it did not within the bound (generous: the machine may be loaded).
inline bool PumpUntil(const std::function<bool()>& pred, std::chrono::seconds bound = 60s) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump(50ms);
  }
  return true;
}

// The X window of a form's view (empty while it has none).
inline std::string WindowId(stx::ui::Form& f) {
  QWidget* v = stx::qt::ViewOf(f);
  return v ? std::to_string(v->winId()) : std::string();
}

// The frame the window manager put round the window: left, right, top, bottom (empty until it has framed it).
inline std::vector<int> FrameExtents(const std::string& id) {
  const std::string out = Sh("xprop -id " + id + " _NET_FRAME_EXTENTS");
  const auto eq = out.find('=');
  if (eq == std::string::npos) return {};
  std::vector<int> v;
  std::istringstream in(out.substr(eq + 1));
  for (std::string n; std::getline(in, n, ',');) v.push_back(std::atoi(n.c_str()));
  return v.size() == 4 ? v : std::vector<int>{};
}

// What the window asks of the window manager (_MOTIF_WM_HINTS: flags, functions, decorations, ...); empty when unset.
inline std::vector<long> MotifHints(const std::string& id) {
  const std::string out = Sh("xprop -id " + id + " _MOTIF_WM_HINTS");
  const auto eq = out.find('=');
  std::vector<long> v;
  if (eq == std::string::npos) return v;
  std::istringstream in(out.substr(eq + 1));
  for (std::string n; std::getline(in, n, ',');) v.push_back(std::strtol(n.c_str(), nullptr, 0));
  return v;
}

}  // namespace stx::qttest
