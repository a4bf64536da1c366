#pragma once
// Test helpers for code that shows windows or boxes: a fresh headless backend per test whose failures (an
// unexpected box, an unused scripted answer, a modal form left open) become GoogleTest failures.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/ui/headless.h"
#include "platform/ui/services.h"

namespace stx::uitest {

class HeadlessUi {
 public:
  explicit HeadlessUi(ui::HeadlessBackend::Clock clock = ui::HeadlessBackend::Clock::Driven)
      : ui_(&ui::UseHeadless(clock)) {
    ui_->SetFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
  }
  ~HeadlessUi() {
    if (ui::Headless() == ui_) ui_->VerifyScript();
    ui::ResetUi();
  }
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;

  ui::HeadlessBackend* operator->() const { return ui_; }
  ui::HeadlessBackend& operator*() const { return *ui_; }

 private:
  ui::HeadlessBackend* ui_;
};

// A fixture with a scripted headless backend: `ui->ExpectMsgBox(ui::Containing("..."), ui::vbYes);`
class UiTest : public ::testing::Test {
 protected:
  HeadlessUi ui;
};

// The same with the real-time clock (tests with pseudo-terminals or real sleeps).
class RealTimeUiTest : public ::testing::Test {
 protected:
  HeadlessUi ui{ui::HeadlessBackend::Clock::RealTime};
};

// Lets the event loop take what peers on other threads have sent (a simulated rig on pseudo-terminals) until pred
// holds, with a driven window clock standing still; false when realMs of real time pass first.
inline bool PumpUntil(const std::function<bool()>& pred, int realMs = 5000) {
  const auto start = std::chrono::steady_clock::now();
  while (!pred()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(realMs)) return false;
    ui::DoEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace stx::uitest
