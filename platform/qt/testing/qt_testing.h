#pragma once
// Test helpers (GoogleTest) for the Qt display under the offscreen platform: one application for the whole test
// program, started before the first test and shut down after the last, and a fixture that leaves no form behind.
//
//   const auto* const kEnvironment = stx::qttest::UseOffscreenQt("panel_qt_test");   // once, at namespace scope
//   class MyTest : public stx::qttest::QtTest {};
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/qt/qt_backend.h"
#include "platform/ui/ui.h"

namespace stx::qttest {

// The offscreen platform says so each time a window is raised or masked; the tests check the widgets instead.
inline void QuietOffscreen(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (msg.startsWith(QStringLiteral("This plugin does not support"))) return;
  if (type != QtDebugMsg) fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
}

class QtEnvironment : public ::testing::Environment {
 public:
  explicit QtEnvironment(std::string program) : program_(std::move(program)) {}
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler(QuietOffscreen);
    // The application keeps argc and argv for its whole life.
    argv_[0] = program_.data();
    stx::qt::UseQt(argc_, argv_);
  }
  void TearDown() override { stx::ui::ShutdownUi(); }

 private:
  std::string program_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
};

// Registers the environment with GoogleTest (which owns it); the program name is the application's argv[0].
inline ::testing::Environment* UseOffscreenQt(std::string program) {
  return ::testing::AddGlobalTestEnvironment(new QtEnvironment(std::move(program)));
}

// Runs on the Qt display; unloads every form and lets Qt drop their widgets after each test.
class QtTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(stx::qt::Active()); }
  void TearDown() override {
    stx::ui::ResetUi();
    stx::ui::DoEvents();
  }
};

}  // namespace stx::qttest
