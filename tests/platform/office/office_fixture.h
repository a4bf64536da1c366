#pragma once
// A real office per test, or one for the cases of a suite that leave it as they found it: started headless (or on
// the test's display), quit at the end, and checked to be gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/office/lo/lo.h"
#include "platform/office/lo/lo_sockets.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/testing/xwm_probe.h"
#include "tests/platform/office/print_server.h"

namespace officetest {

// An office process of this test program still running (its pipe name carries our process id).
// A file of /proc, or "" when its process ended while it was read (the read then fails with "No such process").
inline std::string ProcFile(const std::filesystem::path& path) {
  try {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    return {};
  }
}

inline bool OfficeOfOursRunning() {
  const std::string mark = "stx_office_" + std::to_string(getpid()) + "_";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    if (ProcFile(e.path() / "cmdline").find(mark) != std::string::npos) {
      const std::string s = ProcFile(e.path() / "stat");
      if (!s.empty() && s.find(") Z") == std::string::npos) return true;  // a zombie is gone already
    }
  }
  return false;
}

// The office processes whose command line holds mark (a pipe name's "stx_office_<pid>_"), not yet ended.
inline std::vector<pid_t> OfficesMarked(const std::string& mark) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    if (ProcFile(e.path() / "cmdline").find(mark) == std::string::npos) continue;
    const std::string s = ProcFile(e.path() / "stat");
    if (s.empty() || s.find(") Z") != std::string::npos) continue;
    try {
      out.push_back(static_cast<pid_t>(std::stoi(e.path().filename().string())));
    } catch (const std::exception&) {}
  }
  return out;
}

// Ends the offices marked so that the program let go of (they outlive it), waits for them and removes their
// profiles and pipes.
inline void EndLeftOffices(const std::string& mark) {
  for (pid_t pid : OfficesMarked(mark)) {
    std::string cmdline = ProcFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', '\n');
    const std::string key = "-env:UserInstallation=file://";
    const size_t at = cmdline.find(key);
    // A killed office leaves its pipes' socket files in /tmp: read while it holds them, removed once it is killed.
    const std::vector<std::string> pipes = stx::office::lo::NamedSockets(pid, "OSL_PIPE_");
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    for (const std::string& p : pipes) unlink(p.c_str());
    for (int i = 0; i < 500 && !OfficesMarked(mark).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (at != std::string::npos) {
      const size_t from = at + key.size();
      const std::string profile = cmdline.substr(from, cmdline.find('\n', from) - from);
      std::error_code ec;
      if (profile.find("/stx-office-") != std::string::npos) std::filesystem::remove_all(profile, ec);
    }
  }
}

// A folder of the test program's own in the temporary folder, made when the first file is named in it and removed,
// with what is in it, with the object.
class TempFolder {
 public:
  std::string operator()(const std::string& name) {
    if (dir_.empty()) {
      dir_ = std::filesystem::temp_directory_path() / ("stx-office-test-" + std::to_string(getpid()));
      std::filesystem::create_directories(dir_);
    }
    return dir_ + "/" + name;
  }
  ~TempFolder() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

 private:
  std::string dir_;
};

// An office of the case's own: for a case that stops, kills or ends its office, or one that needs it started in an
// environment of its own (a print server, a locale).
class RealOffice : public stx::uitest::RealTimeUiTest {
 protected:
  void SetUp() override {
    stx::office::lo::StartOptions options;
    options.headless = headless_;
    options.callTimeoutMs = callTimeoutMs_;
    auto started = stx::office::lo::Start(options);
    ASSERT_TRUE(started) << started.error().description;
    app = started.value();
  }
  void TearDown() override {
    if (app) app->Quit();
    app.reset();
    EXPECT_FALSE(OfficeOfOursRunning());
  }
  std::string Temp(const std::string& name) { return temp_(name); }

  bool headless_ = true;
  int callTimeoutMs_ = stx::office::lo::StartOptions{}.callTimeoutMs;
  std::shared_ptr<stx::office::Application> app;

 private:
  TempFolder temp_;
};

// One headless office for the cases of a suite that leave it as they found it: a start of the office is most of such
// a case's time. Each case takes it over with no workbook open, and what it leaves open is closed unsaved at its end;
// an office that a case ended, or that fails to close a workbook, is replaced by a new one for the next case. The
// office, and the window model its events go to, live until the suite's end. A suite's cases share it only when they
// run in one process: stx_add_test's TOGETHER registers such a suite as one CTest entry. A case run alone starts the
// office itself. No office of the suite runs once it ends, so the cases with an office of their own (which signal
// every office of the program) may follow in the same program.
class SharedOffice : public ::testing::Test {
 public:
  static void TearDownTestSuite() {
    EndShared();
    EXPECT_FALSE(OfficeOfOursRunning());
    suiteUi_.reset();
  }

 protected:
  void SetUp() override {
    if (shared_ && !shared_->Alive()) EndShared();
    if (!suiteUi_) suiteUi_ = std::make_unique<stx::uitest::HeadlessUi>(stx::ui::HeadlessBackend::Clock::RealTime);
    if (!shared_) {
      stx::office::lo::StartOptions options;
      options.headless = true;
      auto started = stx::office::lo::Start(options);
      ASSERT_TRUE(started) << started.error().description;
      shared_ = started.value();
    }
    app = shared_;
    ASSERT_EQ(app->WorkbooksCount(), 0) << "the case before left a workbook open";
  }
  void TearDown() override {
    for (int left = app ? app->WorkbooksCount() : 0; left > 0; --left) {
      auto book = app->Workbooks(1);
      auto closed = book ? book.value()->Close() : stx::office::Status(book.error());
      if (!closed) {
        ADD_FAILURE() << "a workbook the case left open did not close: " << closed.error().description;
        EndShared();
        break;
      }
    }
    app.reset();
  }
  std::string Temp(const std::string& name) { return temp_(name); }

  std::shared_ptr<stx::office::Application> app;

 private:
  static void EndShared() {
    if (shared_) shared_->Quit();
    shared_.reset();
  }
  inline static std::shared_ptr<stx::office::Application> shared_;
  inline static std::unique_ptr<stx::uitest::HeadlessUi> suiteUi_;
  TempFolder temp_;
};

// Runs a command and gives its standard output.
inline std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Sends a signal to every office process of this test program; false when there was none. The pipe sockets a
// killed office leaves in /tmp go with it.
inline bool SignalOurOffices(int signal) {
  const std::string pids = Output("pgrep -f stx_office_" + std::to_string(getpid()) + "_");
  for (std::size_t at = 0; at < pids.size();) {
    const std::size_t end = pids.find('\n', at);
    const pid_t pid = std::stoi(pids.substr(at, end - at));
    std::vector<std::string> pipes;
    if (signal == SIGKILL) pipes = stx::office::lo::NamedSockets(pid, "OSL_PIPE_");
    kill(pid, signal);
    for (const std::string& p : pipes) unlink(p.c_str());
    at = end == std::string::npos ? pids.size() : end + 1;
  }
  return !pids.empty();
}

// Whether a tool is on the PATH.
inline bool OnPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts an Xvfb display of the test's own (parallel tests each start one) from display number base on, waited for
// by its socket: its name (":N"), with pid its process, or "" when none started.
inline std::string StartXvfb(int base, int pidFactor, int serialFactor, pid_t& pid) {
  using namespace std::chrono_literals;
  static int serial = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int number = base + static_cast<int>((getpid() * pidFactor + serial++ * serialFactor) % 5000);
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (std::filesystem::exists(socket)) continue;
    const std::string name = ":" + std::to_string(number);
    pid = fork();
    if (pid == 0) {
      // Not reset when its last client leaves: a server resetting can refuse the clients that connect meanwhile.
      execl("/usr/bin/Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < until &&
           waitpid(pid, nullptr, WNOHANG) == 0)
      std::this_thread::sleep_for(50ms);
    if (std::filesystem::exists(socket) && waitpid(pid, nullptr, WNOHANG) == 0 && stx::uitest::ServedBy(number, pid))
      return name;
    kill(pid, SIGKILL), waitpid(pid, nullptr, 0), pid = -1;
  }
  return "";
}

}  // namespace officetest
