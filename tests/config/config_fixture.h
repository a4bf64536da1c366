#pragma once
// A whole configuration state per test: every global back to its start, the program's folder in a fresh
// temporary folder, a device table (a plain text matrix) registered, the defaults run, and a scripted headless UI.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/appstate.h"
#include "base/handlewb.h"
#include "base/lists.h"
#include "base/unittables.h"
#include "base/water.h"
#include "config/cfgsavem.h"
#include "config/devrows.h"
#include "config/drives.h"
#include "config/prtclfun.h"
#include "config/registration.h"
#include "config/settings.h"
#include "config/skiavec.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "link/device/devicedriver.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/files/files.h"
#include "platform/office/recording.h"
#include "platform/text/codepage.h"
#include "platform/ui/testing/ui_testing.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"
#include "rig/rig_settings.h"
#include "runs/run_globals.h"
#include "tests/config/program_state.h"

namespace cfgtest {

namespace ui = stx::ui;
using CfgSaveM::Counter;

// The device table as a plain text matrix, filled from the device rows.
class TextTable : public DeviceTable {
 public:
  bool CreateTab(int32_t NCol, int32_t NRow) override {
    if (NCol < 0 || NRow < 0) return false;
    cols = NCol;
    cells.assign(static_cast<std::size_t>(NRow) + 1, std::vector<std::string>(static_cast<std::size_t>(NCol) + 1));
    widths.assign(static_cast<std::size_t>(NCol) + 1, 0);
    return true;
  }
  bool TabChangeRN(int32_t NRow) override {
    if (NRow < 0 || cells.empty()) return false;
    cells.resize(static_cast<std::size_t>(NRow) + 1, std::vector<std::string>(static_cast<std::size_t>(cols) + 1));
    return true;
  }
  void Item(int32_t row, int32_t col, const std::string& text) override {
    if (Inside(row, col)) cells[row][col] = text;
  }
  std::string Item(int32_t row, int32_t col) const override { return Inside(row, col) ? cells[row][col] : ""; }
  int32_t ColWidth(int32_t col) const override { return col >= 0 && col <= cols ? widths[col] : -1; }
  void ColWidth(int32_t col, int32_t width) override {
    if (col >= 0 && col <= cols) widths[col] = width;
  }
  void UpdateRow(int32_t row) override {
    if (row < 1 || row >= static_cast<int32_t>(cells.size()) || row >= static_cast<int32_t>(DevRows().size())) return;
    if (!DevRows()[row]) return;
    for (int32_t col = 0; col <= cols; ++col) cells[row][col] = DevRows()[row]->Text(static_cast<int16_t>(col));
  }
  bool Inside(int32_t row, int32_t col) const {
    return row >= 0 && row < static_cast<int32_t>(cells.size()) && col >= 0 && col <= cols;
  }

  int32_t cols = -1;
  std::vector<std::vector<std::string>> cells;
  std::vector<int32_t> widths;
};

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stx_config_XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const char* made = mkdtemp(buf.data());
    path = made ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string File(const std::string& name) const { return stx::files::JoinPath(path, name); }
  std::string path;
};

class ConfigTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override { Restart(); }
  void TearDown() override {
    ResetProgramState();
    CfgSaveM::SetAppFolder("");
  }

  // A fresh start of the program state over the same folder.
  void Restart() {
    ResetProgramState();
    CfgSaveM::SetAppFolder(dir.path);
    SetDeviceTableFactory([this] {
      table = std::make_shared<TextTable>();
      return table;
    });
    ASSERT_TRUE(CfgSaveM::SetDefaults());
  }

  // Writes a file of code-page 1251 lines joined by CR LF.
  void WriteCfg(const std::vector<std::string>& lines) {
    ASSERT_TRUE(stx::files::WriteFileAtomic(CfgSaveM::ConfigPath(), stx::files::JoinLinesCrLf1251(lines)));
  }
  std::string CfgBytes() { return stx::files::ReadFileBytes(CfgSaveM::ConfigPath()).value_or(""); }
  // The key line of a key as SaveConfig writes it now.
  static std::string KeyLine(const std::string& key) {
    for (auto& line : CfgSaveM::KeyLines())
      if (line.rfind(key + "=", 0) == 0) return line;
    return {};
  }

  TempDir dir;
  std::shared_ptr<TextTable> table;
};

}  // namespace cfgtest
