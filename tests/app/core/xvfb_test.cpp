// The real program on a real X display (Debian's Xvfb): started from a folder of its own with a settings file
// written here, the operator logs in by the keyboard and accepts the ambient conditions with the mouse (xdotool),
// the main window comes up with the device table window, screenshots of both are kept beside the test
// (stendixr_main.png, stendixr_devtable.png), and the menu's "Выход" closes the program, which exits with 0 and
// leaves a settings file that loads again.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/core/splmain_app.h"
#include "config/cfgsavem.h"
#include "config/settings.h"
#include "platform/files/files.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/testing/xwd.h"
#include "platform/ui/ui.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifndef STX_PROGRAM
#define STX_PROGRAM ""
#endif

bool OnPath(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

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

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;
};

std::optional<Geometry> GeometryOf(const std::string& display, const std::string& id) {
  const std::string out = Sh(display, "xdotool getwindowgeometry --shell " + id);
  Geometry g;
  bool any = false;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string k = line.substr(0, eq);
    const int v = std::atoi(line.c_str() + eq + 1);
    if (k == "X") g.x = v, any = true;
    if (k == "Y") g.y = v;
    if (k == "WIDTH") g.w = v;
    if (k == "HEIGHT") g.h = v;
  }
  if (!any) return std::nullopt;
  return g;
}

// The visible windows of the program, waiting until pred finds one among them.
template <class Pred>
std::optional<std::string> WaitWindow(const std::string& display, Pred pred, std::chrono::seconds timeout = 20s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    for (const std::string& id : Words(Sh(display, "xdotool search --onlyvisible --classname StendixR")))
      if (pred(id)) return id;
    std::this_thread::sleep_for(200ms);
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

bool Screenshot(const std::string& display, const std::string& what, const std::string& png,
                const std::string& gridPng = {}) {
  const std::string xwd = png + ".xwd";
  Sh(display, "xwd -silent " + what + " -out " + xwd);
  auto pic = stx::uitest::ReadXwd(xwd);
  if (!pic) {
    ADD_FAILURE() << "no readable dump of " << what << " (" << xwd << ")";
    return false;
  }
  std::remove(xwd.c_str());
  if (!gridPng.empty()) {
    auto grid = CropToGrid(*pic);
    if (!grid) {
      ADD_FAILURE() << "the device table's grid is not on the screen";
      return false;
    }
    if (!stx::ui::SavePng(*grid, gridPng)) return false;
  }
  return stx::ui::SavePng(*pic, png);
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const std::string& cwd,
            int stdoutFd = -1) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    if (kv.rfind("QT_QPA_PLATFORM=", 0) == 0 || kv.rfind("DISPLAY=", 0) == 0) continue;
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
std::optional<int> WaitExit(pid_t pid, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

class XvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    if (std::string(STX_PROGRAM).empty() || !fs::exists(STX_PROGRAM)) GTEST_SKIP() << "the program is not built";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    xvfb = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                  "tcp", "-dpi", "96"},
                 {}, "");
    ::close(fds[1]);
    char buf[16] = {};
    const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    ASSERT_GT(n, 0) << "Xvfb did not start";
    display = ":" + std::to_string(std::atoi(buf));

    char tmpl[] = "/tmp/stx-xvfb-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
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

  pid_t xvfb = -1, program = -1;
  std::string display, dir;
};

TEST_F(XvfbTest, TheProgramRunsOnTheDisplayAndExitsOnItsCloseRequest) {
  // Settings from the test: the known operator, the main window, the conditions dialog and the device table view
  // at known places.
  {
    const std::vector<std::string> lines{"[PRMSETTINGS]",
                                         "EXECUTOR=Tester",
                                         "WINSTATE=0",
                                         "WINPOS=0,0,0,15000,9000",
                                         "WINPOS=23,9000,9000,5430,2640",
                                         "WINPOS=30,9000,6000,6000,1200",
                                         "",
                                         "[SNRSETTINGS]"};
    ASSERT_TRUE(stx::files::WriteFileAtomic(dir + "/DevTab.cfg", stx::files::JoinLinesCrLf1251(lines)));
  }
  const std::string log = dir + "/program.log";
  const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  program = Spawn({dir + "/StendixR"}, {"DISPLAY=" + display, "LC_ALL=C.UTF-8"}, dir, logFd);
  ::close(logFd);

  // The login: the name typed and Enter (once the window is mapped and has the keyboard).
  auto login = WaitWindow(display, [&](const std::string&) { return true; });
  ASSERT_TRUE(login) << "no window of the program appeared";
  auto lg = GeometryOf(display, *login);
  ASSERT_TRUE(lg);
  std::this_thread::sleep_for(500ms);
  Sh(display, "xdotool mousemove --sync " + std::to_string(lg->x + lg->w / 2) + " " + std::to_string(lg->y + lg->h - 20));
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
  ASSERT_TRUE(ambient) << "the conditions dialog did not come";

  // The ambient conditions: "Принять", the first command at the bottom left of the dialog's row editor.
  std::this_thread::sleep_for(500ms);
  auto ag = GeometryOf(display, *ambient);
  ASSERT_TRUE(ag);
  const std::string accept =
      "xdotool mousemove --sync " + std::to_string(ag->x + 14) + " " + std::to_string(ag->y + ag->h - 11) + " click 1";
  Sh(display, accept);

  // The main window with its devices page.
  auto isMain = [&](const std::string& id) {
    return Sh(display, "xdotool getwindowname " + id).find("(версия 1.3.0)") != std::string::npos;
  };
  auto main = WaitWindow(display, isMain, 5s);
  if (!main) {
    Sh(display, accept);
    main = WaitWindow(display, isMain);
  }
  ASSERT_TRUE(main) << "the main window did not come";
  std::this_thread::sleep_for(1s);  // let it paint
  // The main window, and the device table window inside it (a child window drawn within the main window's own).
  EXPECT_TRUE(Screenshot(display, "-id " + *main, "stendixr_main.png", "stendixr_devtable.png"));
  auto mg = GeometryOf(display, *main);
  ASSERT_TRUE(mg);
  EXPECT_GT(mg->w, 600);

  // "Выход": the first menu label at the top left of the window.
  const auto before = fs::last_write_time(dir + "/DevTab.cfg");
  std::this_thread::sleep_for(1100ms);  // a later modification time
  Sh(display, "xdotool mousemove --sync " + std::to_string(mg->x + 12) + " " + std::to_string(mg->y + 8) + " click 1");
  const auto rc = WaitExit(program, 20s);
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

}  // namespace
