#pragma once
// A whole program state per test, started as the operator starts it (login, ambient conditions), with the channel
// window, the settings dialog and the device commands registered as the program registers them. The program's
// folder is a fresh temporary folder, the decimal separator is ".", and no printer is installed. Two clocks: the
// driven one for the windows alone, the real one for tests on the simulated rig (pseudo-terminals).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/dialogs.h"
#include "app/core/orvantgf.h"
#include "app/core/ovtabf.h"
#include "app/core/splmain_app.h"
#include "app/core/splmainf.h"
#include "app/windows/channelf.h"
#include "app/windows/devcmdm.h"
#include "config/cfgsavem.h"
#include "config/dialog/splprmf.h"
#include "config/settings.h"
#include "link/counter/rs232c.h"
#include "link/rs232qrn.h"
#include "platform/files/files.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/ui.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"

namespace appwin {

namespace ui = stx::ui;

template <ui::HeadlessBackend::Clock kClock>
class ProgramFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/stx-appwin-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    CfgSaveM::SetAppFolder(dir);
    OrvantGf::SetDecimalSeparatorSource([] { return std::string("."); });
    ui->SetPrinters({}, -1);
    // The lines and the counter unit outlive a program run; each test starts with fresh ones.
    ResetCounterLine();
    ResetDevLine();
    ResetCounterUnit();
    OpenChannel() = -1;
    ChannelF::Register();
    SplPrmF::Register();
    DevCmdM::Register();
  }
  void TearDown() override {
    SplMainM::ResetProgramState();
    OrvantGf::SetDecimalSeparatorSource({});
    CfgSaveM::SetAppFolder({});
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::string Path(const std::string& name) const { return stx::files::JoinPath(dir, name); }

  // A settings file of key lines, its rows section empty (the default rows stay).
  void WriteSettings(const std::vector<std::string>& keyLines) {
    std::vector<std::string> lines{"[PRMSETTINGS]"};
    lines.insert(lines.end(), keyLines.begin(), keyLines.end());
    lines.push_back("");
    lines.push_back("[SNRSETTINGS]");
    ASSERT_TRUE(stx::files::WriteFileAtomic(Path("DevTab.cfg"), stx::files::JoinLinesCrLf1251(lines)));
  }

  // The start through the login and the ambient conditions. Without a settings file the program opens on the
  // settings page, with one on the devices page.
  bool Start() {
    ui->ExpectModal("ExecutorF", [](ui::Form& f) {
      auto& login = static_cast<ExecutorF&>(f);
      login.InpExecutor.Text("Иванов");
      ui::input::KeyOn(login.InpExecutor, ui::vbKeyReturn);
    });
    ui->ExpectModal("InpPrmF", [](ui::Form& f) { static_cast<InpPrmF&>(f).EdBox.lblCommand_Click(0); });
    return SplMainM::Main("");
  }
  SplMainF& Main() { return *MainWin(); }
  OvTabF& Tab() { return *Main().FrmDevTab(); }

  stx::uitest::HeadlessUi ui{kClock};
  std::string dir;
};

using ProgramTest = ProgramFixture<ui::HeadlessBackend::Clock::Driven>;
using RealTimeProgramTest = ProgramFixture<ui::HeadlessBackend::Clock::RealTime>;

}  // namespace appwin
