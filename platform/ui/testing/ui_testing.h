#pragma once
// Test helpers for code that shows windows or boxes: a fresh headless backend per test whose failures (an
// unexpected box, an unused scripted answer, a modal form left open) become GoogleTest failures.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/headless.h"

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

}  // namespace stx::uitest
