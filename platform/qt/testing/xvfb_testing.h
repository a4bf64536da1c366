#pragma once
// Test helpers (GoogleTest) for the Qt display on a real X server of the test's own: Debian's Xvfb (1600x1000, or the
// size the test program asks for: the small screens of some rig workstations) with a window manager, started before
// the first test and stopped after the last, and the program's Qt display connected to it (the xcb platform, not the
// offscreen one of the other display tests). The manager is openbox, or the one STX_XTEST_WM names (openbox, metacity
// or xfwm4: the managers of the desktops the rig's operators use; CTest runs a display test under each of them where
// its CMakeLists.txt says so). A test program whose machine lacks a tool skips its tests (scripts/deps.sh installs
// them).
//
//   auto* const kX = stx::xtest::UseXDisplay("my_xvfb_test");     // once, at namespace scope
//   auto* const kX = stx::xtest::UseXDisplay("my_xvfb_test", true, QSize(1280, 800));  // on a smaller screen
//   void SetUp() override { if (!kX->missing.empty()) GTEST_SKIP() << kX->missing; ASSERT_TRUE(kX->ready); }
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/qt_backend.h"
#include "platform/ui/testing/xclient.h"
#include "platform/ui/testing/xwd.h"
#include "platform/ui/testing/xwm_probe.h"
#include "platform/ui/ui.h"

extern char** environ;

namespace stx::xtest {

using namespace std::chrono_literals;

// Whether a program of that name is on the search path (looked up here: a shell for each tool was a start of a
// process for nothing).
inline bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

// The test process's own connection to the display (DISPLAY): what the X server holds is asked on it, not through a
// tool started for each question, which a display test asks hundreds of times while it waits. Opened at its first
// use, again after the display could not be reached, and closed by the display's tear-down before its server ends.
inline std::unique_ptr<stx::uitest::XClient>& XConnection() {
  static std::unique_ptr<stx::uitest::XClient> connection;
  return connection;
}
inline stx::uitest::XClient& X() {
  std::unique_ptr<stx::uitest::XClient>& c = XConnection();
  if (!c || !c->Connected()) c = std::make_unique<stx::uitest::XClient>();
  return *c;
}

// Starts a server or manager of the test's display: it ends with the test program, and writes into no pipe of the
// test's runner. The settings ("NAME=value") are added to the test's environment for it alone.
inline pid_t SpawnQuiet(const std::vector<std::string>& args, const std::vector<std::string>& settings = {}) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (const auto& e : settings) env.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1), ::dup2(null, 2);
    ::execve(argv[0], argv.data(), env.data());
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

// Keeps the processors the test may run on busy while it lives: one spinning process per processor of the test's
// affinity, at most four (on a machine of many processors the suite's other tests are the rest of the load), as a
// loaded machine has: the window manager then does what it was asked late. The processes end with this object, or
// with the test program. Made resting (busy false), the load spins only between Busy(true) and Busy(false): a test
// keeps the processors busy where the race it provokes can happen, not through the office's start and the rest of
// its steps, which the load only stretched.
class BusyProcessors {
 public:
  explicit BusyProcessors(bool busy = true) {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int count = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 2;
    for (int i = 0; i < std::clamp(count, 1, 4); ++i) {
      const pid_t parent = ::getpid();
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(0);
        volatile bool spin = true;
        while (spin) {}
      }
      if (pid > 0) spinning_.push_back(pid);
    }
    if (!busy) Busy(false);
  }
  // The spinners go on (true) or rest (false), at once: a stopped process takes no processor time.
  void Busy(bool on) {
    for (const pid_t pid : spinning_) ::kill(pid, on ? SIGCONT : SIGSTOP);
  }
  ~BusyProcessors() {
    for (const pid_t pid : spinning_) ::kill(pid, SIGKILL);
    for (const pid_t pid : spinning_) ::waitpid(pid, nullptr, 0);
  }
  BusyProcessors(const BusyProcessors&) = delete;
  BusyProcessors& operator=(const BusyProcessors&) = delete;

 private:
  std::vector<pid_t> spinning_;
};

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

// A window manager the display tests run under: how it is started and the name it gives itself on the display.
struct WindowManager {
  std::string name;               // as STX_XTEST_WM names it
  std::string calls;              // its name in "wmctrl -m"
  std::vector<std::string> argv;  // its command
  bool bus = false;               // it needs a session bus
};

// The manager STX_XTEST_WM names (openbox when unset); none for a name it does not know. xfwm4 keeps its settings in
// xfconf, which it reaches over a session bus: dbus-launch starts one for it.
inline std::optional<WindowManager> ChosenManager() {
  const char* env = std::getenv("STX_XTEST_WM");
  const std::string name = env && *env ? env : "openbox";
  if (name == "openbox") return WindowManager{name, "Openbox", {"/usr/bin/openbox", "--sm-disable"}};
  if (name == "metacity")
    return WindowManager{name, "Metacity", {"/usr/bin/metacity", "--sm-disable", "--compositor=none"}};
  if (name == "xfwm4") return WindowManager{name, "Xfwm4", {"/usr/bin/xfwm4", "--compositor=off"}, true};
  return std::nullopt;
}

// The processes but this one whose environment holds the setting ("NAME=value").
inline std::vector<pid_t> ProcessesWith(const std::string& setting) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const pid_t pid = pid_t(std::atol(entry.path().filename().c_str()));
    if (pid <= 0 || pid == ::getpid()) continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    for (std::string var; std::getline(environ, var, '\0');)
      if (var == setting) {
        out.push_back(pid);
        break;
      }
  }
  return out;
}

// Whether a process not of ours still runs (a zombie has ended).
inline bool Runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // "pid (name) state ...": the name may hold blanks and brackets, the fields after its last ")" do not.
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Ends what a manager left running with the setting it was given (the session bus, the settings service and the
// accessibility bus the bus started, each its own process group): they write their settings and sockets into the
// manager's folder as they end, which the test then takes away.
inline void EndProcessesWith(const std::string& setting) {
  const std::vector<pid_t> left = ProcessesWith(setting);
  for (pid_t pid : left) ::kill(pid, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + 30s;
  for (pid_t pid : left)
    while (Runs(pid) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
}

// The X server and the window manager for the whole test program, started before the Qt display connects to them.
class XEnvironment : public ::testing::Environment {
 public:
  // qtHere: the test program's own process runs the Qt display on the server; without it the display is only made
  // ready for processes the test starts (the toolkit cannot be carried across a fork).
  // screen: the X server's screen size in pixels.
  explicit XEnvironment(std::string program, bool qtHere = true, QSize screen = kDefaultScreen)
      : program_(std::move(program)), qtHere_(qtHere), screen_(screen) {}
  void SetUp() override {
    const std::optional<WindowManager> chosen = ChosenManager();
    ASSERT_TRUE(chosen) << "STX_XTEST_WM names no window manager the tests know";
    manager = *chosen;
    std::vector<std::string> tools = {"Xvfb", "wmctrl", "xdotool", "xwd", "xmessage", "xwininfo", "xprop"};
    tools.push_back(std::filesystem::path(manager.argv[0]).filename().string());
    if (manager.bus) tools.push_back("dbus-launch");
    for (const std::string& tool : tools)
      if (!OnPath(tool)) {
        missing = tool + " is not installed (scripts/deps.sh installs it)";
        return;
      }
    // The managers keep settings and caches of their own (metacity's dconf, xfwm4's xfconf): in a folder of the
    // test's, taken away at its end, not in the user's home.
    std::string home = (std::filesystem::temp_directory_path() / "stx-xwm-XXXXXX").string();
    ASSERT_NE(::mkdtemp(home.data()), nullptr);
    home_ = home;
    std::vector<std::string> settings = {"XDG_CONFIG_HOME=" + home_ + "/config", "XDG_CACHE_HOME=" + home_ + "/cache",
                                         "XDG_DATA_HOME=" + home_ + "/data"};
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Not reset when its last client leaves (each probe of the window manager below is one): a server resetting
    // can refuse the clients that connect meanwhile.
    const std::string size = std::to_string(screen_.width()) + "x" + std::to_string(screen_.height()) + "x24";
    xvfb_ = SpawnQuiet({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size,
                        "-nolisten", "tcp", "-dpi", "96", "-noreset"});
    ::close(fds[1]);
    char buf[16] = {};
    const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    ASSERT_GT(n, 0) << "Xvfb did not start";
    std::string display(1, ':');
    display += std::to_string(std::atoi(buf));
    setenv("DISPLAY", display.c_str(), 1);
    if (manager.bus) {
      // The bus and the services it starts take the manager's settings folder, and are ended by it at the tear-down;
      // the bus's watcher ends it should the test program end without one.
      std::string vars;
      for (const std::string& v : settings) vars += v + " ";
      const std::string launched = Sh("env " + vars + "dbus-launch --sh-syntax --exit-with-x11");
      auto value = [&](const std::string& key) {
        const auto at = launched.find(key + "=");
        if (at == std::string::npos) return std::string();
        std::string v = launched.substr(at + key.size() + 1, launched.find(';', at) - at - key.size() - 1);
        if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') v = v.substr(1, v.size() - 2);
        return v;
      };
      const std::string address = value("DBUS_SESSION_BUS_ADDRESS");
      ASSERT_FALSE(address.empty()) << "dbus-launch started no session bus: " << launched;
      settings.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
    }
    wm_ = SpawnQuiet(manager.argv, settings);
    // Ready once it frames a probe window: its name on the display comes before it handles what is mapped.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (stx::uitest::ManagerName(X()).rfind(manager.calls, 0) != 0 || !stx::uitest::ManagerFramesWindows(display)) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << manager.name << " did not start";
      // A manager that could not reach the display gives up at once: it is started again while time remains.
      if (::waitpid(wm_, nullptr, WNOHANG) == wm_) wm_ = SpawnQuiet(manager.argv, settings);
      std::this_thread::sleep_for(100ms);
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    argv_[0] = program_.data();
    if (qtHere_) stx::qt::UseQt(argc_, argv_);
    ready = true;
  }
  void TearDown() override {
    if (ready && qtHere_) stx::ui::ShutdownUi();
    XConnection().reset();
    StopChild(wm_);
    if (!home_.empty()) EndProcessesWith("XDG_CONFIG_HOME=" + home_ + "/config");
    StopChild(xvfb_);
    if (!home_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(home_, ec);
    }
  }

  static constexpr QSize kDefaultScreen{1600, 1000};

  bool ready = false;
  std::string missing;
  WindowManager manager;  // the one the display runs under
  QSize ScreenSize() const { return screen_; }
  // The manager's process, which a test may stop for a while as a starved manager stops (SIGSTOP, SIGCONT).
  pid_t ManagerProcess() const { return wm_; }

 private:
  pid_t xvfb_ = -1, wm_ = -1;
  std::string home_;
  std::string program_;
  bool qtHere_ = true;
  QSize screen_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
};

// Registers the environment with GoogleTest (which owns it); the program name is the application's argv[0], screen
// the X server's screen size in pixels.
inline XEnvironment* UseXDisplay(std::string program, bool qtHere = true, QSize screen = XEnvironment::kDefaultScreen) {
  RestartLenientUnderSanitizer();
  return static_cast<XEnvironment*>(
      ::testing::AddGlobalTestEnvironment(new XEnvironment(std::move(program), qtHere, screen)));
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

// The whole screen as the X server holds it (a window of another depth, such as a box drawn with an alpha channel,
// with its own pixels, which xwd's dump of the screen leaves black).
inline std::optional<stx::ui::Picture> Screen() { return X().Picture("root"); }

// A window's own pixels as the X server holds them (black where a window of another depth lies over it); nullopt
// when it does not show.
inline std::optional<stx::ui::Picture> WindowPicture(const std::string& id) { return X().Picture(id); }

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

// Where the X server has a window (its client area, without the manager's frame), as xwininfo reports it: the
// toolkit's own idea of a top-level window's place may lag behind or count a frame the window does not have.
inline QRect XPlace(const std::string& id) {
  const std::optional<stx::uitest::XWindowPlace> at = X().Place(id);
  if (!at) return {};
  return QRect(at->x, at->y, at->width, at->height);
}

// Whether the X server shows the window: it and every window it lies in are mapped ("IsViewable" to xwininfo).
inline bool Viewable(const std::string& id) {
  const std::optional<stx::uitest::XWindowPlace> at = X().Place(id);
  return at && at->viewable;
}

// A property of a window (its number, or "root") as "xprop -id <id> <name>" prints it.
inline std::string PropertyText(const std::string& id, const std::string& name) { return X().PropertyText(id, name); }

// The window's title ("xdotool getwindowname").
inline std::string Title(const std::string& id) { return X().Title(id); }

// The viewable windows whose title (byClass: class instance) the pattern matches, as "xdotool search --onlyvisible
// --name (--classname)" lists them, one a line.
inline std::string VisibleWindows(const std::string& pattern, bool byClass = false) {
  std::string out;
  for (const std::string& id : X().VisibleWindows(pattern, byClass)) out += id + "\n";
  return out;
}

// The client area of a top-level window (its X id) once the window manager has shown it and it has held its place and
// size for a second (empty when it never showed): on a loaded machine a window's growth to what it holds, and the place
// that follows, may come a while after it was first shown.
inline QRect XPlaceOnceStill(const std::string& id) {
  if (!PumpUntil([&] { return Viewable(id); })) return {};
  QRect last;
  int still = 0;
  PumpUntil(
      [&] {
        const QRect now = XPlace(id);
        still = now == last ? still + 1 : 0;
        last = now;
        return still >= 20;
      },
      10s);
  return XPlace(id);
}

// A rectangle as the tests' messages write it: "x,y wxh".
inline std::string RectText(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// A control's or an MDI child's place on the screen as the X server has it: its place in its window, at the X
// server's place of that window (the toolkit's mapping may lag behind a manager that moved the window).
inline QRect XOnScreen(const stx::ui::Widget& c) {
  QWidget* v = stx::qt::ViewOf(c);
  if (!v) return {};
  return QRect(XPlace(std::to_string(v->window()->winId())).topLeft() + v->mapTo(v->window(), QPoint(0, 0)),
               v->size());
}

// The X window of a form's view (empty while it has none).
inline std::string WindowId(stx::ui::Form& f) {
  QWidget* v = stx::qt::ViewOf(f);
  return v ? std::to_string(v->winId()) : std::string();
}

// Numbers of an X property ("NAME(TYPE) = a, b, c" to xprop); empty when unset.
inline std::vector<long> PropertyNumbers(const std::string& id, const std::string& property) {
  const std::optional<stx::uitest::XPropertyValue> p = X().Property(id, property);
  std::vector<long> v;
  if (p && p->type != "WINDOW")
    for (const uint32_t n : p->items) v.push_back(long(n));
  return v;
}

// The frame the window manager put round the window: left, right, top, bottom (empty until it has framed it).
inline std::vector<int> FrameExtents(const std::string& id) {
  const std::vector<long> v = PropertyNumbers(id, "_NET_FRAME_EXTENTS");
  return v.size() == 4 ? std::vector<int>(v.begin(), v.end()) : std::vector<int>{};
}

// The kinds the window names (_NET_WM_WINDOW_TYPE), first the one it asks for; empty when unset.
inline std::vector<std::string> WindowKinds(const std::string& id) {
  const std::optional<stx::uitest::XPropertyValue> p = X().Property(id, "_NET_WM_WINDOW_TYPE");
  std::vector<std::string> kinds;
  if (p && p->type == "ATOM")
    for (const uint32_t atom : p->items) kinds.push_back(X().AtomName(atom));
  return kinds;
}

// The window that owns it (WM_TRANSIENT_FOR), as a decimal window number; empty when it has none.
inline std::string TransientFor(const std::string& id) {
  const std::optional<stx::uitest::XPropertyValue> p = X().Property(id, "WM_TRANSIENT_FOR");
  return p && !p->items.empty() ? std::to_string(p->items.front()) : std::string();
}

// Where the close button of a frame's title bar lies (extents: left, right, top, bottom): the title bar's right end,
// where the three managers keep it, half the bar's height in from the frame's side.
inline QPoint CloseButton(const QRect& frame, const std::vector<int>& extents) {
  const int bar = extents[2];
  return QPoint(frame.right() - extents[1] - bar / 2 + 2, frame.top() + bar / 2);
}

// What the window asks of the window manager (_MOTIF_WM_HINTS: flags, functions, decorations, ...); empty when unset.
inline std::vector<long> MotifHints(const std::string& id) { return PropertyNumbers(id, "_MOTIF_WM_HINTS"); }

}  // namespace stx::xtest
