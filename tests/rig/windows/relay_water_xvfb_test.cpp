// The water-properties window under the relay-module window on a real X display (Xvfb, 1600x1000, with the
// openbox window manager), both inside an MDI main window as in the run manager's arrangement. The operator clicks
// the relay window, which comes to the front and becomes the active one, drags it by its title over the water
// window's caption, then drags it off again; later the relay window is laid over the water window once more and
// closed. Each time, once the screen has settled, what the display shows of "Свойства воды" is what a fresh paint
// of the window gives, pixel for pixel but for the rounding of antialiased edges, and its caption bar is all in the
// colour of its state: nothing stays drawn as it was before the relay window went over it. Screenshots of the main
// window stay beside the test (relay_water_covered.png, relay_water_moved_off.png, relay_water_closed.png).
#include <QImage>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/splmainm.h"
#include "base/water.h"
#include "config/settings.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "platform/ui/testing/xwd.h"
#include "platform/ui/ui.h"
#include "rig/impcntc.h"
#include "rig/rulm.h"
#include "rig/windows/proprwtf.h"
#include "rig/windows/relmodf.h"

extern char** environ;

namespace {

namespace ui = stx::ui;
using namespace std::chrono_literals;

bool OnPath(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

pid_t Spawn(const std::vector<std::string>& args) {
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

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

// Runs a command on the test's display (DISPLAY is set for the whole process); its standard output.
std::string Sh(const std::string& cmd) {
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
const bool kRestartedLenient = [] {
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
  int argc_ = 1;
  char program_[32] = "relay_water_xvfb_test";
  char* argv_[2] = {program_, nullptr};
};

auto* const kX = static_cast<XEnvironment*>(::testing::AddGlobalTestEnvironment(new XEnvironment));

class HostF : public ui::MDIForm {
 public:
  HostF() : MDIForm("HostF") {}

 protected:
  void Design() override {
    Caption("Стенд");
    Move(1500, 1500, 18000, 11250);
  }
};

// Lets the display work for a while (its paints, the window manager's answers).
void Pump(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    ui::DoEvents();
    std::this_thread::sleep_for(5ms);
  }
}

bool PumpUntil(const std::function<bool()>& pred, std::chrono::seconds bound = 60s) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump(50ms);
  }
  return true;
}

std::optional<ui::Picture> Screen() {
  const std::string xwd = "/tmp/stx-relay-water-" + std::to_string(::getpid()) + ".xwd";
  Sh("xwd -silent -root -out " + xwd);
  auto pic = stx::uitest::ReadXwd(xwd, true);
  std::remove(xwd.c_str());
  return pic;
}

// The screen once the display has finished drawing: two captures half a second apart, the display working between
// them, that are the same. On a loaded machine the window manager and the paints come late, so the wait is long.
std::optional<ui::Picture> SettledScreen() {
  std::optional<ui::Picture> last = Screen();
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

ui::Picture Crop(const ui::Picture& pic, const QRect& r) {
  ui::Picture out;
  const QRect in = r.intersected(QRect(0, 0, pic.width, pic.height));
  out.width = in.width();
  out.height = in.height();
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x) out.pixels.push_back(pic.At(x, y));
  return out;
}

// The widget's place on the screen.
QRect OnScreen(const ui::Widget& w) {
  QWidget* v = stx::qt::ViewOf(w);
  if (!v) return {};
  return QRect(v->mapToGlobal(QPoint(0, 0)), v->size());
}

QPoint Centre(const ui::Widget& w) { return OnScreen(w).center(); }

// A press on the widget's centre, the pointer taken by steps to the target, the release there; the display follows
// each step before the next, as it does under the operator's hand.
void Drag(QPoint from, QPoint to) {
  Sh("xdotool mousemove --sync " + std::to_string(from.x()) + " " + std::to_string(from.y()) + " mousedown 1");
  Pump(200ms);
  constexpr int kSteps = 6;
  for (int i = 1; i <= kSteps; ++i) {
    const QPoint at = from + (to - from) * i / kSteps;
    Sh("xdotool mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()));
    Pump(150ms);
  }
  Sh("xdotool mouseup 1");
  Pump(300ms);
}

class RelayOverWaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
    ASSERT_TRUE(kX->ready) << "no X display";
    Cfg().RelModChannel = -1;  // the relay window's read at load sends nothing
    ResetCounterUnit();
    RulM::Register();
    SplPubV::Water() = {};
    SplPubV::Inputs() = {};
    SplPubV::Inputs().InputNames = {"Датчик температуры", "Датчик давления"};
    SplPubV::ComputeWaterState();
    WinPos()[ProprWtF::kSlot] = {};
    WinPos()[RelModF::kSlot] = {};
  }
  void TearDown() override {
    stx::ui::ResetUi();
    stx::ui::DoEvents();
  }

  // What the display shows of the water window against a fresh paint of it, pixel for pixel; the screenshot of the
  // main window is kept in png.
  void ExpectWaterPaintedAfresh(const std::string& png) {
    auto screen = SettledScreen();
    ASSERT_TRUE(screen) << "no readable dump of the screen";
    EXPECT_TRUE(ui::SavePng(Crop(*screen, OnScreen(*host)), png));
    const QRect at = OnScreen(*water);
    ASSERT_FALSE(at.isEmpty());
    const ui::Picture shown = Crop(*screen, at);
    const QImage fresh = stx::qt::GrabForm(*water).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(fresh.width(), shown.width);
    ASSERT_EQ(fresh.height(), shown.height);
    // An antialiased line (the close button's cross) is drawn on the screen's opaque surface and on the grab's
    // transparent one, whose roundings differ by a level or two of a channel; a stale paint differs by far more.
    auto near = [](uint32_t a, uint32_t b) {
      for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
      return true;
    };
    int x0 = shown.width, y0 = shown.height, x1 = -1, y1 = -1;
    for (int y = 0; y < shown.height; ++y)
      for (int x = 0; x < shown.width; ++x)
        if (!near(shown.At(x, y), fresh.pixel(x, y))) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    EXPECT_LT(x1, 0) << "the water window shows stale pixels from (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1
                     << ") of its " << shown.width << "x" << shown.height << " (" << png << ")";
    // The caption bar's top line, above its text and its close button, in one colour: the one of the window's state.
    const int b = water->BorderPixels();
    const bool active = host->ActiveChild() == water.get();
    const QColor want = stx::qt::ToQColor(active ? ui::vbActiveTitleBar : ui::vbInactiveTitleBar);
    int wrong = 0;
    for (int x = b; x < shown.width - b; ++x)
      if ((shown.At(x, b) & 0xFFFFFFu) != (want.rgb() & 0xFFFFFFu)) ++wrong;
    EXPECT_EQ(wrong, 0) << "the caption bar of \"Свойства воды\" is not all in its " << (active ? "active" : "inactive")
                        << " colour (" << png << ")";
  }

  std::unique_ptr<HostF> host = std::make_unique<HostF>();
  std::unique_ptr<ProprWtF> water = std::make_unique<ProprWtF>();
  std::unique_ptr<RelModF> relay = std::make_unique<RelModF>();
};

// The run manager's order: the relay window first, the water window after it, over it where they meet. The
// operator's click on the relay window's title makes it the active one, in front; dragged over the water window's
// caption and off again, and later laid over it and closed, it leaves the water window drawn whole in its state.
TEST_F(RelayOverWaterTest, TheWaterWindowIsPaintedWholeWhereTheRelayWindowUncoversIt) {
  host->Show();
  relay->Show();
  water->Show();
  ASSERT_TRUE(PumpUntil([&] { return !OnScreen(*water).isEmpty() && !OnScreen(*relay).isEmpty(); }));
  SettledScreen();
  ASSERT_EQ(host->ActiveChild(), water.get());

  // The click on the relay window's title: it is the active child now, the water window is not.
  const QPoint title = Centre(relay->lblTitle);
  Sh("xdotool mousemove --sync " + std::to_string(title.x()) + " " + std::to_string(title.y()) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return host->ActiveChild() == relay.get(); })) << "the click did not activate it";

  // Over the right half of the water window's caption bar, then down off the water window again.
  const QRect w = OnScreen(*water), r = OnScreen(*relay);
  const QPoint over(w.left() + w.width() / 2 + r.width() / 2, w.top() - r.height() / 2);
  const QPoint shift = over - r.topLeft();
  Drag(title, title + shift);
  ASSERT_TRUE(PumpUntil([&] { return OnScreen(*relay).intersects(OnScreen(*water)); }))
      << "the drag did not take the relay window over the water window";
  ASSERT_TRUE(SettledScreen());
  {
    auto screen = Screen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(ui::SavePng(Crop(*screen, OnScreen(*host)), "relay_water_covered.png"));
  }
  const QPoint down(0, OnScreen(*water).bottom() + 40 - OnScreen(*relay).top());
  const QPoint grip = Centre(relay->lblTitle);
  Drag(grip, grip + down);
  ASSERT_TRUE(PumpUntil([&] { return !OnScreen(*relay).intersects(OnScreen(*water)); }))
      << "the drag did not take the relay window off the water window";
  ASSERT_EQ(host->ActiveChild(), relay.get());
  ExpectWaterPaintedAfresh("relay_water_moved_off.png");

  // Laid over the water window once more and closed: the water window is the active one again, drawn as such.
  relay->Move(water->Left() + water->Width() / 3, water->Top() - 300, relay->Width(), relay->Height());
  ASSERT_TRUE(PumpUntil([&] { return OnScreen(*relay).intersects(OnScreen(*water)); }));
  SettledScreen();
  ASSERT_TRUE(relay->Unload());
  ExpectWaterPaintedAfresh("relay_water_closed.png");
  water->Unload();
  host->Unload();
}

}  // namespace
