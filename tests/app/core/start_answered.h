#pragma once
// The program started on a real display as the operator starts it: the login and the working conditions are
// answered from a timer inside their own modal loops, where a headless script cannot reach them.
#include <stdlib.h>

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/core/dialogs.h"
#include "app/core/orvantgf.h"
#include "base/splmainm.h"
#include "config/cfgsavem.h"
#include "platform/files/files.h"
#include "platform/text/vbstring.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"

namespace apptest {

// Logs in as "Иванов" and takes the conditions as they stand; SplMainM::Main's result.
inline bool StartAnswered() {
  QTimer answer;
  answer.setInterval(100);
  QObject::connect(&answer, &QTimer::timeout, [] {
    for (stx::ui::Form* f : stx::ui::Forms()) {
      if (!f->Visible()) continue;
      if (auto* login = dynamic_cast<ExecutorF*>(f)) {
        login->InpExecutor.Text("Иванов");
        stx::ui::input::KeyOn(login->InpExecutor, stx::ui::vbKeyReturn);
        return;
      }
      if (auto* conditions = dynamic_cast<InpPrmF*>(f)) {
        conditions->EdBox.lblCommand_Click(0);
        return;
      }
    }
  });
  answer.start();
  return SplMainM::Main("");
}

// A folder of the test's own, <temp>/<prefix>-XXXXXX, that the program keeps its files in, numbers read with a point;
// empty when the folder could not be made (the program is then left as it was).
inline std::string EnterProgramFolder(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr) return {};
  CfgSaveM::SetAppFolder(tmpl);
  OrvantGf::SetDecimalSeparatorSource([] { return std::string("."); });
  return tmpl;
}

// The settings file the program starts with, in its folder.
inline bool WriteSettingsFile(const std::string& dir, const std::vector<std::string>& lines) {
  return stx::files::WriteFileAtomic(stx::files::JoinPath(dir, "DevTab.cfg"), stx::files::JoinLinesCrLf1251(lines));
}

// The starter settings' window places and the default rig's device rows (scripts/simrig-settings.cfg under the
// tree's top, sourceDir), which were made on a 1600x1000 screen: the settings a first simulated start writes, less
// the rest of what it keeps. Without the file, the window state alone.
inline std::vector<std::string> StarterSettings(const std::string& sourceDir) {
  const std::optional<std::string> text =
      stx::files::ReadFileBytes(stx::files::JoinPath(sourceDir, "scripts/simrig-settings.cfg"));
  std::vector<std::string> out{"[PRMSETTINGS]", "WINSTATE=0"};
  if (!text) return out;
  bool rows = false;
  for (std::string line : stx::Split(*text, "\n")) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rows = rows || line == "[SNRSETTINGS]";
    if (rows || line.rfind("WINPOS=", 0) == 0) out.push_back(line);
  }
  return out;
}

// Ends what the program left (its state, its windows) and takes its folder away; nothing for an empty folder, which
// a set-up that stopped before EnterProgramFolder leaves.
inline void LeaveProgramFolder(const std::string& dir) {
  if (dir.empty()) return;
  SplMainM::ResetProgramState();
  stx::ui::ResetUi();
  stx::ui::DoEvents();
  OrvantGf::SetDecimalSeparatorSource({});
  CfgSaveM::SetAppFolder({});
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace apptest
