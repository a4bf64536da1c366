// The settings file DevTab.cfg as the program reads it at start: any bytes are the whole file, read over the
// defaults (in memory: the reading and the writing of the file's text, without the disk). Whatever the file holds, the reading ends, no count goes beyond what the program's tables and windows
// hold, and what the program then saves is read back into the same settings: the saved file, read over the
// defaults and saved again, comes out byte for byte the same. The exceptions are those of the file's rules: a line
// written in a fixed format ("0.000", "0.##", "0": the analogue inputs' ranges and scalings) may lose what its
// format drops, and an empty text is not read back (a line with nothing after "=" changes nothing), so its
// setting comes back as the default. Both happen once: the next round gives every line back unchanged.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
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
#include "platform/text/codepage.h"
#include "platform/ui/headless.h"
#include "rig/impcntc.h"
#include "rig/rig_settings.h"
#include "runs/run_globals.h"
#include "tests/config/program_state.h"

namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

// The program as it starts: every global back to its start value, then the defaults.
void Start() {
  ResetProgramState();
  Crc16List().clear();
  CfgSaveM::SetAppFolder(Folder());
  // No device table is registered: filling its cells from every row would take most of the time of an input.
  if (!CfgSaveM::SetDefaults()) __builtin_trap();
}

// Reads the file's bytes over the defaults and saves what was read, both in memory as LoadConfig and SaveConfig
// do on the disk; the saved bytes.
std::string LoadAndSave(std::string_view bytes) {
  Start();
  CfgSaveM::LoadConfigText(stx::Cp1251ToUtf8(bytes));
  // The start-up's step after the reading: no converter count stays negative.
  if (SplPubV::Drives().DriveCount < 0) SplPubV::CreateDrives(0);
  // The counts stay within what their tables and windows hold, whatever the file said.
  const auto& drives = SplPubV::Drives();
  if (DevRowCount() < 1 || DevRowCount() > kMaxDevRowCount) __builtin_trap();
  if (drives.DriveCount > SplPubV::kMaxDriveCount) __builtin_trap();
  if (drives.DriveStr.size() > static_cast<std::size_t>(SplPubV::kMaxDriveCount)) __builtin_trap();
  const int32_t filter = SplPubV::Lists().IndicatorFilter;
  if (filter < 1 || filter > kMaxIndicatorFilter) __builtin_trap();
  if (Cfg().MassTestCount < 0 || Cfg().MassTestCount > kMaxMassTestCount) __builtin_trap();
  return stx::files::JoinLinesCrLf1251(CfgSaveM::ConfigLines());
}

// A line of the first save that the file's rules let come back otherwise, and the same key's line of the second.
bool MayChangeOnce(const std::string& first, const std::string& second) {
  const auto eq = first.find('=');
  if (eq == std::string::npos || second.compare(0, eq + 1, first, 0, eq + 1) != 0) return false;
  if (eq + 1 == first.size()) return true;  // an empty text
  for (const char* key : {"TRMIN=", "SETPRS=", "SETTRM="})
    if (first.rfind(key, 0) == 0) return true;
  return false;
}

// Whether two saved files differ, in every line or in the lines that must not change at all. A difference is
// reported with its line.
bool Differ(const std::string& a, const std::string& b, bool allLines) {
  const auto la = stx::files::SplitLines(a), lb = stx::files::SplitLines(b);
  for (std::size_t i = 0; i < la.size() || i < lb.size(); ++i) {
    const std::string x = i < la.size() ? la[i] : "<none>", y = i < lb.size() ? lb[i] : "<none>";
    if (x == y || (!allLines && MayChangeOnce(x, y))) continue;
    std::fprintf(stderr, "saved files differ at line %zu:\n  first:  %s\n  second: %s\n", i + 1, x.c_str(), y.c_str());
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The program's folder: the settings are read and written in memory, but the reading looks for the firmware
  // checksum list beside them.
  char pattern[] = "/tmp/stx-fuzz-settings-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (!made) __builtin_trap();
  Folder() = made;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  });
  // Boxes (a file that cannot be read or written) are answered by the headless backend; none is expected.
  stx::ui::UseHeadless(stx::ui::HeadlessBackend::Clock::Driven).SetFailureHandler([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string first = LoadAndSave(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string second = LoadAndSave(first);
  if (first == second) return 0;
  if (Differ(first, second, false)) __builtin_trap();
  if (Differ(second, LoadAndSave(second), true)) __builtin_trap();
  return 0;
}
