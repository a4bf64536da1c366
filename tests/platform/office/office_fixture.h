#pragma once
// A real office per test: started headless (or on the test's display), quit at the end, and checked to be gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/office/lo/lo.h"
#include "platform/ui/testing/ui_testing.h"

namespace officetest {

// An office process of this test program still running (its pipe name carries our process id).
inline bool OfficeOfOursRunning() {
  const std::string mark = "stx_office_" + std::to_string(getpid()) + "_";
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmd.find(mark) != std::string::npos) {
      std::ifstream stat(e.path() / "stat");
      std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      if (s.find(") Z") == std::string::npos) return true;  // a zombie is gone already
    }
  }
  return false;
}

class RealOffice : public stx::uitest::RealTimeUiTest {
 protected:
  void SetUp() override {
    stx::office::lo::StartOptions options;
    options.headless = headless_;
    auto started = stx::office::lo::Start(options);
    ASSERT_TRUE(started) << started.error().description;
    app = started.value();
  }
  void TearDown() override {
    if (app) app->Quit();
    app.reset();
    EXPECT_FALSE(OfficeOfOursRunning());
  }
  std::string Temp(const std::string& name) {
    if (dir_.empty()) {
      dir_ = std::filesystem::temp_directory_path() / ("stx-office-test-" + std::to_string(getpid()));
      std::filesystem::create_directories(dir_);
    }
    return dir_ + "/" + name;
  }
  ~RealOffice() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  bool headless_ = true;
  std::shared_ptr<stx::office::Application> app;

 private:
  std::string dir_;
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

}  // namespace officetest
