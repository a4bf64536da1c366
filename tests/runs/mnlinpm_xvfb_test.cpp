// The hand-read worksheet on a display of the test's own with a window manager (Xvfb, openbox): on every hand-read
// run the worksheet's window comes to the front, above the program's window that had the operator's attention (a
// plain X window here), so that the operator sees where to type while the program's question waits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/ui/testing/xclient.h"
#include "platform/ui/testing/xwm_probe.h"
#include "runs/mnlinpm_excel.h"
#include "tests/platform/office/office_fixture.h"

namespace {

using namespace stx::office;
using namespace std::chrono_literals;

class ManualSheetShown : public stx::uitest::RealTimeUiTest {
 protected:
  void SetUp() override {
    display_ = officetest::StartXvfb(300, 11, 137, xvfb_);
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    setenv("DISPLAY", display_.c_str(), 1);
    x_ = std::make_unique<stx::uitest::XClient>(display_);
    wm_ = Spawn({"/usr/bin/openbox", "--sm-disable"});
    const auto end = std::chrono::steady_clock::now() + 30s;
    // Ready once it frames a probe window: its name on the display comes before it handles what is mapped.
    while (stx::uitest::ManagerName(*x_).rfind("Openbox", 0) != 0 || !stx::uitest::ManagerFramesWindows(display_)) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "the window manager did not start";
      if (waitpid(wm_, nullptr, WNOHANG) == wm_) wm_ = Spawn({"/usr/bin/openbox", "--sm-disable"});
      std::this_thread::sleep_for(100ms);
    }
  }
  void TearDown() override {
    sheet.Release();
    officetest::EndLeftOffices("stx_office_" + std::to_string(getpid()) + "_");
    x_.reset();
    for (pid_t p : {main_, wm_, xvfb_})
      if (p > 0) kill(p, SIGTERM), waitpid(p, nullptr, 0);
    unsetenv("DISPLAY");
    EXPECT_FALSE(officetest::OfficeOfOursRunning());
  }
  static pid_t Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }
  std::string Sh(const std::string& cmd) {
    return officetest::Output("DISPLAY=" + display_ + " " + cmd + " 2>/dev/null");
  }
  // The managed windows from bottom to top.
  std::vector<std::string> Stacking() {
    return stx::uitest::StackingFromXprop(x_->PropertyText("root", "_NET_CLIENT_LIST_STACKING"));
  }
  // The first viewable window whose title the pattern matches ("xdotool search --onlyvisible --name").
  std::string WindowOf(const std::string& name) {
    const std::vector<std::string> ids = x_->VisibleWindows(name);
    return ids.empty() ? std::string() : ids.front();
  }
  // The program's window with the operator's attention: shown, activated, on top.
  void MainWindowOnTop() {
    if (main_ <= 0) main_ = Spawn({"/usr/bin/xmessage", "-geometry", "900x700+0+0", "StxMainWindow"});
    ASSERT_TRUE(stx::uitest::PumpUntil([&] { return !WindowOf("xmessage").empty(); }, 30000));
    Sh("wmctrl -a xmessage");
    ASSERT_TRUE(stx::uitest::PumpUntil([&] { return Top() == WindowOf("xmessage"); }, 30000));
  }
  std::string Top() {
    const auto s = Stacking();
    return s.empty() ? std::string() : s.back();
  }
  // The worksheet's window, on top of the stack within the bound.
  bool SheetOnTop() {
    return stx::uitest::PumpUntil(
        [&] {
          const std::string book = WindowOf("LibreOffice Calc");
          return !book.empty() && Top() == book;
        },
        20000);
  }

  std::string display_;
  std::unique_ptr<stx::uitest::XClient> x_;  // the test's own connection to its display
  pid_t xvfb_ = -1, wm_ = -1, main_ = -1;
  MnlInpM::ExcelSheet sheet{[] { return lo::Start({.outlives = true}); }};
};

TEST_F(ManualSheetShown, EveryHandReadRunBringsTheWorksheetToTheFront) {
  const auto titles = stx::Split(ManualTable::kTitles, ",");
  std::vector<ManualRow> rows(1);
  rows[0][0] = stx::Variant("ЭМ-1");
  MainWindowOnTop();
  ASSERT_TRUE(sheet.ShowTable(titles, rows));
  EXPECT_TRUE(SheetOnTop()) << "the first run";

  MainWindowOnTop();
  ASSERT_TRUE(sheet.ShowTable(titles, rows));
  EXPECT_TRUE(SheetOnTop()) << "a later run, a sheet added to the kept workbook";
}

}  // namespace
