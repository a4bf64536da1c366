#pragma once
// A whole program state per test: the program's folder is a fresh temporary folder, the system decimal separator
// is the test's, no printer unless the test installs one, and the headless window model answers the boxes and the
// modal windows that the test scripts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/dialogs.h"
#include "app/core/orvantgf.h"
#include "app/core/ovtabf.h"
#include "app/core/splmain_app.h"
#include "app/core/splmainf.h"
#include "base/splmainm.h"
#include "base/splpubv.h"
#include "config/cfgsavem.h"
#include "config/settings.h"
#include "platform/files/files.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/ui.h"

namespace apptest {

namespace ui = stx::ui;

// The headless window model of a test: its own, or while a suite keeps one for the program its cases share
// (SuiteUi), the suite's, which outlives the test's end with its windows; the test's script is checked at its end
// either way.
class ProgramUi {
 public:
  explicit ProgramUi(ui::HeadlessBackend::Clock clock) {
    if (Kept()) {
      ui_ = Kept();
    } else {
      own_.emplace(clock);
      ui_ = &**own_;
    }
  }
  ~ProgramUi() {
    if (!own_ && ui::Headless() == ui_) ui_->VerifyScript();
  }
  ProgramUi(const ProgramUi&) = delete;
  ProgramUi& operator=(const ProgramUi&) = delete;

  ui::HeadlessBackend* operator->() const { return ui_; }
  ui::HeadlessBackend& operator*() const { return *ui_; }

 private:
  friend class SuiteUi;
  static ui::HeadlessBackend*& Kept() {
    static ui::HeadlessBackend* kept = nullptr;
    return kept;
  }
  std::optional<stx::uitest::HeadlessUi> own_;
  ui::HeadlessBackend* ui_ = nullptr;
};

// The window model of a suite whose cases share one started program: made before its first case (SetUpTestSuite),
// kept until its end.
class SuiteUi {
 public:
  explicit SuiteUi(ui::HeadlessBackend::Clock clock) : ui_(clock) { ProgramUi::Kept() = &*ui_; }
  ~SuiteUi() { ProgramUi::Kept() = nullptr; }
  SuiteUi(const SuiteUi&) = delete;
  SuiteUi& operator=(const SuiteUi&) = delete;

 private:
  stx::uitest::HeadlessUi ui_;
};

// The program state alone, on the headless window model with the given clock; the windows' tests add what they
// register (tests/app/windows/appwin_fixture.h).
template <ui::HeadlessBackend::Clock kClock = ui::HeadlessBackend::Clock::Driven>
class ProgramStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "stx-app-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    CfgSaveM::SetAppFolder(dir);
    OrvantGf::SetDecimalSeparatorSource([this] { return separator; });
    ui->SetPrinters({}, -1);
  }
  void TearDown() override { EndProgramState(dir); }
  // The program state of a test ended, its folder taken away: at a test's end, or at its suite's when its cases
  // share one.
  static void EndProgramState(const std::string& folder) {
    SplMainM::ResetProgramState();
    OrvantGf::SetDecimalSeparatorSource({});
    CfgSaveM::SetAppFolder({});
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  std::string Path(const std::string& name) const { return stx::files::JoinPath(dir, name); }
  bool SettingsExist() const { return stx::files::FileExists(Path("DevTab.cfg")); }

  // A settings file of key lines (CR LF, the rows section left empty so the default rows stay).
  void WriteSettings(const std::vector<std::string>& keyLines) {
    std::vector<std::string> lines{"[PRMSETTINGS]"};
    lines.insert(lines.end(), keyLines.begin(), keyLines.end());
    lines.push_back("");
    lines.push_back("[SNRSETTINGS]");
    ASSERT_TRUE(stx::files::WriteFileAtomic(Path("DevTab.cfg"), stx::files::JoinLinesCrLf1251(lines)));
  }

  // The login answered with a name (Enter), or left with Esc when the name is empty.
  void ExpectLogin(const std::string& name) {
    ui->ExpectModal("ExecutorF", [name](ui::Form& f) {
      auto& login = static_cast<ExecutorF&>(f);
      if (name.empty()) {
        ui::input::KeyOn(login.InpExecutor, ui::vbKeyEscape);
        return;
      }
      login.InpExecutor.Text(name);
      ui::input::KeyOn(login.InpExecutor, ui::vbKeyReturn);
    });
  }
  // The ambient conditions: "Принять" (0) or "Отмена" (1), after the values were set when given.
  void ExpectAmbient(int command = 0, std::vector<std::string> values = {}) {
    ui->ExpectModal("InpPrmF", [command, values](ui::Form& f) {
      auto& dlg = static_cast<InpPrmF&>(f);
      for (size_t i = 0; i < values.size(); ++i) dlg.EdBox.Text(static_cast<int16_t>(i), values[i]);
      dlg.EdBox.lblCommand_Click(static_cast<int16_t>(command));
    });
  }
  // A start through the login and the conditions. Without a settings file the program opens on the settings page,
  // with one on the devices page.
  bool Start(const std::string& commandLine = "", bool ambient = true) {
    ExpectLogin("Иванов");
    if (ambient) ExpectAmbient();
    return SplMainM::Main(commandLine);
  }
  SplMainF& Main() { return *MainWin(); }

  ProgramUi ui{kClock};
  std::string dir;
  std::string separator = ".";
};

using ProgramTest = ProgramStateTest<>;

}  // namespace apptest
