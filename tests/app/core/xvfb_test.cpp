// The real program on a real X display (Debian's Xvfb): started from a folder of its own with a settings file
// written here, the operator logs in by the keyboard and accepts the ambient conditions with the mouse (xdotool),
// the main window comes up with the device table window, screenshots of both are kept beside the test
// (stendixr_main.png, stendixr_devtable.png), and the menu's "Выход" closes the program, which exits with 0 and
// leaves a settings file that loads again. Under a window manager (openbox) on a 1600x1000 display: the main window
// maximised by a double click on its title bar is kept and saved as maximised with its normal place, opens
// maximised the next time, and the same double click restores it (stendixr_maximised.png, stendixr_restored.png); the
// login window appears at every one of 50 starts on a loaded machine; a termination signal ends the program as its
// "Выход" does.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/core/splmain_app.h"
#include "config/cfgsavem.h"
#include "config/settings.h"
#include "platform/files/files.h"
#include "platform/text/vbstring.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/testing/xclient.h"
#include "platform/ui/testing/xwm_probe.h"
#include "platform/ui/ui.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifndef STX_PROGRAM
#define STX_PROGRAM ""
#endif

bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

// Runs a command with the test's display; its standard output.
std::string Sh(const std::string& display, const std::string& cmd) {
  const std::string full = "DISPLAY=" + display + " " + cmd + " 2>/dev/null";
  std::string out;
  if (FILE* p = ::popen(full.c_str(), "r")) {
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The test process's own connection to the display, on which it asks what the X server holds (a tool started for
// each question cost more than the program's start it waited for). Connected again for another display, and dropped
// by the test's tear-down before its server ends (XDrop).
std::unique_ptr<stx::uitest::XClient>& XConnectionOf(std::string*& on) {
  static std::unique_ptr<stx::uitest::XClient> connection;
  static std::string display;
  on = &display;
  return connection;
}
stx::uitest::XClient& X(const std::string& display) {
  std::string* on = nullptr;
  std::unique_ptr<stx::uitest::XClient>& c = XConnectionOf(on);
  if (!c || !c->Connected() || *on != display) {
    c = std::make_unique<stx::uitest::XClient>(display);
    *on = display;
  }
  return *c;
}
void XDrop() {
  std::string* on = nullptr;
  XConnectionOf(on).reset();
}

struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;
};

// The window's client area on the screen. Under a window manager the window sits in the manager's frame, whose
// offset xdotool adds once more: the window system's own absolute place is taken (as xwininfo reports it).
std::optional<Geometry> GeometryOf(const std::string& display, const std::string& id) {
  const std::optional<stx::uitest::XWindowPlace> at = X(display).Place(id);
  if (!at) return std::nullopt;
  return Geometry{at->x, at->y, at->width, at->height};
}

// The visible windows of the program, waiting until pred finds one among them.
template <class Pred>
std::optional<std::string> WaitWindow(const std::string& display, Pred pred, std::chrono::seconds timeout = 20s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    for (const std::string& id : X(display).VisibleWindows("StendixR", true))
      if (pred(id)) return id;
    // A look is a few requests on the test's own connection: looked at often, a window that came is seen at once
    // (the load of the starts below spins while the test waits).
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

// The part of a picture around the pixels of the device table's grid (its cell and fixed-cell colours), with the
// window's frame and caption bar above it; nullopt when the grid is nowhere.
std::optional<stx::ui::Picture> CropToGrid(const stx::ui::Picture& pic) {
  const uint32_t cell = 0xFFC0FFC0u, fixed = 0xFF008080u;
  int x0 = pic.width, y0 = pic.height, x1 = -1, y1 = -1;
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      if (const uint32_t p = pic.At(x, y); p == cell || p == fixed) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  if (x1 < 0) return std::nullopt;
  x0 = std::max(0, x0 - 6), y0 = std::max(0, y0 - 28);
  x1 = std::min(pic.width - 1, x1 + 26), y1 = std::min(pic.height - 1, y1 + 26);
  stx::ui::Picture out;
  out.width = x1 - x0 + 1;
  out.height = y1 - y0 + 1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) out.pixels.push_back(pic.At(x, y));
  return out;
}

// A screenshot of a window (its number) or the screen ("root"); with gridPng, the device table's grid cropped from it
// too, taken once the grid is painted: the program paints its windows after they show, which a loaded machine lets
// come late.
bool Screenshot(const std::string& display, const std::string& what, const std::string& png,
                const std::string& gridPng = {}) {
  const auto end = std::chrono::steady_clock::now() + 60s;
  for (;;) {
    auto pic = X(display).Picture(what);
    if (!pic) {
      ADD_FAILURE() << "no picture of window " << what << " on the display";
      return false;
    }
    if (gridPng.empty()) return stx::ui::SavePng(*pic, png);
    if (auto grid = CropToGrid(*pic)) return stx::ui::SavePng(*grid, gridPng) && stx::ui::SavePng(*pic, png);
    if (std::chrono::steady_clock::now() > end) {
      ADD_FAILURE() << "the device table's grid is not on the screen";
      stx::ui::SavePng(*pic, png);
      return false;
    }
    std::this_thread::sleep_for(200ms);
  }
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const std::string& cwd,
            int stdoutFd = -1) {
  std::vector<std::string> env;
  // A setting given here replaces the test's own of the same name.
  const auto given = [&](const std::string& kv) {
    return std::any_of(extraEnv.begin(), extraEnv.end(),
                       [&](const std::string& x) { return kv.rfind(x.substr(0, x.find('=') + 1), 0) == 0; });
  };
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    if (kv.rfind("QT_QPA_PLATFORM=", 0) == 0 || kv.rfind("DISPLAY=", 0) == 0 || given(kv)) continue;
    if (kv.rfind("ASAN_OPTIONS=", 0) == 0) {
      // The X keyboard library hands strndup a bounded, unterminated name, which strict string checks take for an
      // overflow; the program's own code is checked as before.
      std::string opts = kv;
      for (size_t at; (at = opts.find("strict_string_checks=1")) != std::string::npos;)
        opts.replace(at, 22, "strict_string_checks=0");
      env.push_back(opts);
      continue;
    }
    env.push_back(kv);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    if (stdoutFd >= 0) ::dup2(stdoutFd, 1);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for a child; its exit status, or nullopt when it did not end in time.
// How long the program may take to end: it writes its settings and journal, and a sanitizer build checks the whole
// heap for leaks on its way out, which on a loaded machine takes far longer than the ending itself.
constexpr std::chrono::seconds kExitBound{90};

std::optional<int> WaitExit(pid_t pid, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

// The window manager's installed settings, but for its double-click time: the two clicks of a double click reach it
// apart by as long as a loaded machine keeps the tool that gives them waiting, beyond the half second it allows.
// False (the manager keeps its own settings) when they are not installed where Debian puts them.
bool WriteOpenboxConfig(const std::string& path) {
  std::ifstream in("/etc/xdg/openbox/rc.xml");
  std::stringstream text;
  text << in.rdbuf();
  std::string rc = text.str();
  const std::string open = "<doubleClickTime>", close = "</doubleClickTime>";
  const auto at = rc.find(open);
  const auto end = at == std::string::npos ? at : rc.find(close, at);
  if (!in || end == std::string::npos) return false;
  rc.replace(at + open.size(), end - at - open.size(), "2000");
  std::ofstream out(path);
  out << rc;
  return static_cast<bool>(out.flush());
}

class XvfbTest : public ::testing::Test {
 protected:
  // The display's size; a test under a window manager has the operator's 1600x1000 of the rig.
  virtual std::string ScreenSize() const { return "1280x1024x24"; }
  virtual bool WithWindowManager() const { return false; }

  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd", "xwininfo"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    if (WithWindowManager())
      for (const char* tool : {"openbox", "wmctrl", "xmessage"})
        if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    if (std::string(STX_PROGRAM).empty() || !fs::exists(STX_PROGRAM)) GTEST_SKIP() << "the program is not built";
    // The display is used only once a client has reached it, and is started again when none can, three times at
    // most. Its number is the test process's own, far from the low numbers that servers choosing the first free one
    // take: those come and go by the dozen on a loaded machine, and the program was seen refused by such a display
    // that a client had reached a moment before.
    for (int attempt = 0; attempt < 3 && display.empty(); ++attempt) {
      const int number = 5400 + static_cast<int>((::getpid() * 17 + attempt * 389) % 3000);
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) continue;
      const std::string named = ":" + std::to_string(number);
      // A server resets when its last client leaves, and can refuse a client while it does: the probe below
      // leaving would otherwise be such a moment for the window manager or the program connecting just after it.
      xvfb = Spawn({"/usr/bin/Xvfb", named, "-screen", "0", ScreenSize(), "-nolisten", "tcp", "-dpi", "96", "-noreset"},
                   {}, "");
      ASSERT_GT(xvfb, 0) << "Xvfb did not start";
      const auto end = std::chrono::steady_clock::now() + 20s;
      while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(xvfb, nullptr, WNOHANG) == xvfb) {
          xvfb = -1;
          break;
        }
        if (stx::uitest::XClient(named).Connected()) {
          if (!stx::uitest::ServedBy(number, xvfb)) break;  // another test's server: ours is ended below
          display = named;
          break;
        }
        std::this_thread::sleep_for(100ms);
      }
      if (display.empty() && xvfb > 0) {
        ::kill(xvfb, SIGKILL);
        ::waitpid(xvfb, nullptr, 0);
        xvfb = -1;
      }
    }
    ASSERT_FALSE(display.empty()) << "no display of Xvfb could be reached";
    std::string tmpl = (std::filesystem::temp_directory_path() / "stx-xvfb-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    if (WithWindowManager()) {
      std::vector<std::string> manager{"/usr/bin/openbox", "--sm-disable"};
      if (const std::string config = dir + "/openbox.xml"; WriteOpenboxConfig(config))
        manager.insert(manager.end(), {"--config-file", config});
      wm = Spawn(manager, {"DISPLAY=" + display}, "");
      const auto end = std::chrono::steady_clock::now() + 20s;
      // Ready once it frames a probe window: its name on the display comes before it handles what is mapped.
      while (stx::uitest::ManagerName(X(display)).rfind("Openbox", 0) != 0 ||
             !stx::uitest::ManagerFramesWindows(display)) {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "the window manager did not start";
        // A manager that could not reach the display gives up at once: it is started again while time remains.
        if (::waitpid(wm, nullptr, WNOHANG) == wm) wm = Spawn(manager, {"DISPLAY=" + display}, "");
        std::this_thread::sleep_for(100ms);
      }
    }

    // The program and, beside it, the libraries it finds there.
    const fs::path bin = fs::path(STX_PROGRAM).parent_path();
    fs::copy_file(STX_PROGRAM, fs::path(dir) / "StendixR");
    for (const auto& e : fs::directory_iterator(bin))
      if (e.path().filename().string().find(".so") != std::string::npos)
        fs::create_symlink(e.path(), fs::path(dir) / e.path().filename());
  }
  void TearDown() override {
    if (HasFailure() && !dir.empty()) {
      std::ifstream log(dir + "/program.log");
      std::cerr << "---- the program's output:\n" << log.rdbuf() << "\n----\n";
    }
    if (program > 0) {
      ::kill(program, SIGKILL);
      ::waitpid(program, nullptr, 0);
    }
    XDrop();
    if (wm > 0) {
      ::kill(wm, SIGTERM);
      ::waitpid(wm, nullptr, 0);
    }
    if (xvfb > 0) {
      ::kill(xvfb, SIGTERM);
      ::waitpid(xvfb, nullptr, 0);
    }
    if (!dir.empty()) {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
    stx::ui::ResetUi();
  }

  void WriteStartSettings(const std::vector<std::string>& keys) {
    std::vector<std::string> lines{"[PRMSETTINGS]", "EXECUTOR=Tester"};
    lines.insert(lines.end(), keys.begin(), keys.end());
    lines.insert(lines.end(), {"", "[SNRSETTINGS]"});
    ASSERT_TRUE(stx::files::WriteFileAtomic(dir + "/DevTab.cfg", stx::files::JoinLinesCrLf1251(lines)));
  }

  // Starts the program on the display; settings ("NAME=value") are added to its environment, or replace the test's.
  void StartProgram(const std::vector<std::string>& settings = {}) {
    const std::string log = dir + "/program.log";
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<std::string> env{"DISPLAY=" + display, "LC_ALL=C.UTF-8"};
    env.insert(env.end(), settings.begin(), settings.end());
    program = Spawn({dir + "/StendixR"}, env, dir, logFd);
    ::close(logFd);
  }

  bool IsMain(const std::string& id) { return X(display).Title(id).find("(версия 1.3.0)") != std::string::npos; }

  // The operator logs in by the keyboard and accepts the ambient conditions with the mouse; the main window's id.
  std::optional<std::string> LogIn() {
    auto login = WaitWindow(display, [&](const std::string&) { return true; });
    if (!login) {
      ADD_FAILURE() << "no window of the program appeared";
      return std::nullopt;
    }
    auto lg = GeometryOf(display, *login);
    if (!lg) return std::nullopt;
    std::this_thread::sleep_for(500ms);
    Sh(display,
       "xdotool mousemove --sync " + std::to_string(lg->x + lg->w / 2) + " " + std::to_string(lg->y + lg->h - 20));
    Sh(display, "xdotool windowfocus --sync " + *login);
    Sh(display, "xdotool type --delay 20 Tester");
    Sh(display, "xdotool key Return");
    auto otherThanLogin = [&](const std::string& id) { return id != *login; };
    auto ambient = WaitWindow(display, otherThanLogin, 5s);
    if (!ambient) {  // a slow machine may have taken the keys before the window had them
      Sh(display, "xdotool windowfocus --sync " + *login);
      Sh(display, "xdotool key Return");
      ambient = WaitWindow(display, otherThanLogin);
    }
    if (!ambient) {
      ADD_FAILURE() << "the conditions dialog did not come";
      return std::nullopt;
    }
    // The ambient conditions: "Принять", the first command at the bottom left of the dialog's row editor.
    std::this_thread::sleep_for(500ms);
    auto ag = GeometryOf(display, *ambient);
    if (!ag) return std::nullopt;
    const std::string accept = "xdotool mousemove --sync " + std::to_string(ag->x + 14) + " " +
                               std::to_string(ag->y + ag->h - 11) + " click 1";
    Sh(display, accept);
    auto isMain = [&](const std::string& id) { return IsMain(id); };
    auto main = WaitWindow(display, isMain, 5s);
    if (!main) {
      Sh(display, accept);
      main = WaitWindow(display, isMain);
    }
    if (!main) ADD_FAILURE() << "the main window did not come";
    return main;
  }

  // The value of a key of the settings file the program left ("" when none).
  std::string SavedKey(const std::string& key) {
    std::ifstream in(dir + "/DevTab.cfg", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "";
  }

  pid_t xvfb = -1, wm = -1, program = -1;
  std::string display, dir;
};

TEST_F(XvfbTest, TheProgramRunsOnTheDisplayAndExitsOnItsCloseRequest) {
  // Settings from the test: the known operator, the main window, the conditions dialog and the device table view
  // at known places.
  WriteStartSettings(
      {"WINSTATE=0", "WINPOS=0,0,0,15000,9000", "WINPOS=23,9000,9000,5430,2640", "WINPOS=30,9000,6000,6000,1200"});
  StartProgram();
  auto main = LogIn();
  ASSERT_TRUE(main);
  // The main window, and the device table window inside it (a child window drawn within the main window's own), once
  // it is painted.
  EXPECT_TRUE(Screenshot(display, *main, "stendixr_main.png", "stendixr_devtable.png"));
  auto mg = GeometryOf(display, *main);
  ASSERT_TRUE(mg);
  EXPECT_GT(mg->w, 600);

  // "Выход": the first menu label at the top left of the window.
  const auto before = fs::last_write_time(dir + "/DevTab.cfg");
  std::this_thread::sleep_for(1100ms);  // a later modification time
  Sh(display, "xdotool mousemove --sync " + std::to_string(mg->x + 12) + " " + std::to_string(mg->y + 8) + " click 1");
  const auto rc = WaitExit(program, kExitBound);
  ASSERT_TRUE(rc) << "the program did not end on its close request";
  program = -1;
  EXPECT_EQ(*rc, 0);
  EXPECT_NE(fs::last_write_time(dir + "/DevTab.cfg"), before);

  // The settings file it left loads again.
  stx::uitest::HeadlessUi ui;
  CfgSaveM::SetAppFolder(dir);
  SplMainM::RegisterCore();
  ASSERT_TRUE(CfgSaveM::SetDefaults());
  EXPECT_TRUE(CfgSaveM::LoadConfig());
  EXPECT_EQ(Cfg().OperatorList, (std::vector<std::string>{"Tester"}));
  EXPECT_GT(WinPos()[0].Width, 0);
  SplMainM::ResetProgramState();
  CfgSaveM::SetAppFolder({});
}

// A termination signal while the main window is up: the program ends as its "Выход" does, with 0, and writes its
// settings.
TEST_F(XvfbTest, ATerminationSignalEndsTheProgramAsItsExitDoes) {
  WriteStartSettings({"WINSTATE=0", "WINPOS=0,0,0,15000,9000"});
  StartProgram();
  ASSERT_TRUE(LogIn());
  std::this_thread::sleep_for(1100ms);  // a later modification time
  const auto before = fs::last_write_time(dir + "/DevTab.cfg");
  ASSERT_EQ(::kill(program, SIGTERM), 0);
  const auto rc = WaitExit(program, kExitBound);
  ASSERT_TRUE(rc) << "the program did not end on the signal";
  program = -1;
  EXPECT_EQ(*rc, 0);
  EXPECT_NE(fs::last_write_time(dir + "/DevTab.cfg"), before);
  EXPECT_EQ(SavedKey("WINPOS"), "0,0,0,15000,9000");
}

class XvfbWmTest : public XvfbTest {
 protected:
  std::string ScreenSize() const override { return "1600x1000x24"; }
  bool WithWindowManager() const override { return true; }

  // The window's geometry once pred holds for it (the window manager answers in its own time).
  std::optional<Geometry> WaitGeometry(const std::string& id, const std::function<bool(const Geometry&)>& pred,
                                       std::chrono::seconds bound = 20s) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
      if (auto g = GeometryOf(display, id); g && pred(*g)) return g;
      std::this_thread::sleep_for(200ms);
    }
    return std::nullopt;
  }
  // The window's geometry once pred holds for it and it has stayed the same at three looks in a row: after the
  // window manager's change the program resizes and places its own content, which may move the window again.
  std::optional<Geometry> WaitStill(const std::string& id, const std::function<bool(const Geometry&)>& pred,
                                    std::chrono::seconds bound = 20s) {
    std::optional<Geometry> last;
    int still = 0;
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
      const auto g = GeometryOf(display, id);
      const bool same = g && last && g->x == last->x && g->y == last->y && g->w == last->w && g->h == last->h;
      still = g && pred(*g) && same ? still + 1 : 0;
      last = g;
      if (still >= 2) return g;
      std::this_thread::sleep_for(150ms);
    }
    return std::nullopt;
  }
  // A double click on the window manager's title bar above the client area, away from its buttons.
  void DoubleClickTitle(const Geometry& g) {
    Sh(display, "xdotool mousemove --sync " + std::to_string(g.x + g.w / 3) + " " + std::to_string(g.y - 8) +
                    " click --repeat 2 --delay 120 1");
  }
  // A double click on the title bar until the window's geometry answers it. The window manager takes two clicks
  // for a double click only when they come within its double-click time, which a loaded machine can stretch: a
  // double click taken as two single clicks changes nothing and is given again, as an operator would.
  std::optional<Geometry> ToggleByTitle(const std::string& id, const Geometry& g,
                                        const std::function<bool(const Geometry&)>& pred) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      // Where the window is now: the manager or the program may have moved it since the caller looked.
      const auto now = GeometryOf(display, id);
      DoubleClickTitle(now ? *now : g);
      if (auto done = WaitGeometry(id, pred, 15s)) return done;
    }
    return std::nullopt;
  }
  // "Выход", the first menu label at the top left of the client area; the program's exit status.
  std::optional<int> Exit(const Geometry& g) {
    Sh(display, "xdotool mousemove --sync " + std::to_string(g.x + 12) + " " + std::to_string(g.y + 8) + " click 1");
    const auto rc = WaitExit(program, kExitBound);
    if (rc) program = -1;
    return rc;
  }
};

// Maximised by a double click on its title bar, the main window fills the screen below the title bar, and the
// settings keep the state and the normal place; the next start opens it maximised (a maximised start takes no saved
// place), and the same double click restores it to a normal window on the screen, whose place the exit keeps.
TEST_F(XvfbWmTest, TheMainWindowMaximisedByItsTitleBarIsKeptAndSavedAsMaximised) {
  const std::string normalPlace = "0,1500,1500,15000,9000";  // 1000 x 600 px, 100 px from the corner
  WriteStartSettings({"WINSTATE=0", "WINPOS=" + normalPlace});
  StartProgram();
  auto main = LogIn();
  ASSERT_TRUE(main);
  auto normal = WaitGeometry(*main, [](const Geometry& g) { return g.w > 900 && g.w < 1100; });
  ASSERT_TRUE(normal) << "the main window is not at its saved place";
  auto wide = ToggleByTitle(*main, *normal, [](const Geometry& g) { return g.w >= 1590; });
  ASSERT_TRUE(wide) << "the window was not maximised";
  wide = WaitStill(*main, [](const Geometry& g) { return g.w >= 1590; });
  ASSERT_TRUE(wide) << "the maximised window did not keep its place";
  // The title bar and the menu stay on the screen; the tool bar ends on it.
  EXPECT_GT(wide->y, 0);
  EXPECT_GE(wide->w, 1590);
  EXPECT_LE(wide->y + wide->h, 1000);
  EXPECT_GT(wide->h, 900);
  auto rc = Exit(*wide);
  ASSERT_TRUE(rc) << "the program did not end on its close request";
  EXPECT_EQ(*rc, 0);
  EXPECT_EQ(SavedKey("WINSTATE"), "2");
  EXPECT_EQ(SavedKey("WINPOS"), normalPlace) << "the normal place is kept while maximised";

  StartProgram();
  main = LogIn();
  ASSERT_TRUE(main);
  wide = WaitGeometry(*main, [](const Geometry& g) { return g.w >= 1590; });
  ASSERT_TRUE(wide) << "the window did not open maximised";
  wide = WaitStill(*main, [](const Geometry& g) { return g.w >= 1590; });
  ASSERT_TRUE(wide) << "the maximised window did not keep its place";
  EXPECT_GT(wide->y, 0);
  EXPECT_LE(wide->y + wide->h, 1000);
  EXPECT_TRUE(Screenshot(display, "root", "stendixr_maximised.png"));
  auto back = ToggleByTitle(*main, *wide, [&](const Geometry& g) { return g.w < 1500; });
  ASSERT_TRUE(back) << "the window did not come back to the normal state";
  back = WaitStill(*main, [](const Geometry& g) { return g.w < 1500; });
  ASSERT_TRUE(back) << "the restored window did not keep its place";
  EXPECT_GT(back->y, 0) << "the title bar is on the screen";
  EXPECT_LE(back->y + back->h, 1000);
  EXPECT_TRUE(Screenshot(display, "root", "stendixr_restored.png"));
  rc = Exit(*back);
  ASSERT_TRUE(rc);
  EXPECT_EQ(*rc, 0);
  EXPECT_EQ(SavedKey("WINSTATE"), "0");
  // The place it has now, frame and caption bar included, is what the next start takes.
  const std::vector<std::string> saved = stx::Split(SavedKey("WINPOS"), ",");
  ASSERT_EQ(saved.size(), 5u);
  EXPECT_EQ(saved[0], "0");
  EXPECT_EQ(std::atoi(saved[3].c_str()), (back->w + 8) * 15);
  EXPECT_EQ(std::atoi(saved[4].c_str()), (back->h + 27) * 15);
}

// The login window shows at every start, on a machine kept busy by more busy processes than it has cores (the
// shown window is a mapped one: the window manager's and the program's own paths both went through). A modal window
// that went up plain and was taken off again to be made modal lost the race with the window manager now and then.
// Fifty starts, in five tests of ten, so that they run beside the other tests rather than long after them; the load
// is one busy process for each core this process may run on (the machine may have more, where the tests are
// pinned to a few).
constexpr int kStartsInAGroup = 10;
class FiftyStarts : public XvfbWmTest, public ::testing::WithParamInterface<int> {};

unsigned CoresOfOurs() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return std::thread::hardware_concurrency();
  return static_cast<unsigned>(CPU_COUNT(&set));
}

// The program's end is not what these starts check (the tests above check an end by the signal, and its status): the
// load rests while it ends, and the sanitizer's check for leaks on the way out, which a loaded machine made a third of
// each start's time, is left out of these starts.
std::string WithoutLeakCheck() {
  const char* now = std::getenv("ASAN_OPTIONS");
  std::string opts = now ? now : "";
  for (const char* strict : {"detect_leaks=1", "strict_string_checks=1"})
    for (size_t at; (at = opts.find(strict)) != std::string::npos;) opts.replace(at + std::strlen(strict) - 1, 1, "0");
  if (opts.find("detect_leaks=") == std::string::npos) opts += std::string(opts.empty() ? "" : ":") + "detect_leaks=0";
  return "ASAN_OPTIONS=" + opts;
}

TEST_P(FiftyStarts, TheLoginWindowAppearsAtEachStartOnALoadedMachine) {
  WriteStartSettings({"WINSTATE=0"});
  std::vector<pid_t> load;
  const unsigned cores = std::max(2u, CoresOfOurs());
  for (unsigned i = 0; i < cores; ++i) load.push_back(Spawn({"/bin/sh", "-c", "while :; do :; done"}, {}, ""));
  const auto busy = [&](bool on) {
    for (pid_t p : load) ::kill(p, on ? SIGCONT : SIGSTOP);
  };
  std::vector<int> missing;
  const int first = GetParam();
  for (int start = first; start < first + kStartsInAGroup; ++start) {
    busy(true);
    StartProgram({WithoutLeakCheck()});
    auto login = WaitWindow(
        display, [](const std::string&) { return true; }, 30s);
    if (!login) missing.push_back(start);
    busy(false);
    ::kill(program, SIGTERM);
    if (!WaitExit(program, kExitBound)) {
      ADD_FAILURE() << "start " << start << ": the program did not end on the signal";
      ::kill(program, SIGKILL);
      ::waitpid(program, nullptr, 0);
    }
    program = -1;
  }
  for (pid_t p : load) {
    ::kill(p, SIGKILL);
    ::waitpid(p, nullptr, 0);
  }
  EXPECT_TRUE(missing.empty()) << "no login window at " << missing.size() << " of starts " << first << " to "
                               << first + kStartsInAGroup - 1 << ", the first at start "
                               << (missing.empty() ? 0 : missing.front());
}

INSTANTIATE_TEST_SUITE_P(FiftyStartsInFiveGroups, FiftyStarts, ::testing::Values(1, 11, 21, 31, 41));

}  // namespace
