// The settings file DevTab.cfg as the program reads it at start: any bytes are the whole file, read over the
// defaults (in memory: the reading and the writing of the file's text, without the disk). Whatever the file holds, the reading ends, no count goes beyond what the program's tables and windows
// hold, and what the program then saves is read back into the same settings: the saved file, read over the
// defaults and saved again, comes out byte for byte the same. The exceptions are those of the file's rules: a line
// written in a fixed format ("0.000", "0.##", "0": the analogue inputs' ranges and scalings) may lose what its
// format drops, and an empty text is not read back (a line with nothing after "=" changes nothing), so its
// setting comes back as the default. Both happen once: the next round gives every line back unchanged.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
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
#include "platform/serial/serial.h"
#include "platform/text/codepage.h"
#include "platform/text/vbstring.h"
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

// The device rows of the defaults, made once. A reading changes a row only through the row lines after a
// "[SNRSETTINGS]" title (a changed row count drops rows or makes new ones, which leaves these alone): the rows no
// line changed are the defaults' rows still, and the next start takes them as they are.
struct DefaultRows {
  std::vector<std::shared_ptr<OvSensor>> rows;  // as DevRows: element 0 unused
  std::vector<std::string> saved;               // as DevRowSaveStr
  std::vector<int16_t> view0;                   // the row list of view 0
  int16_t firstChannel = 0;                     // the counter unit's first channel the rows were made with
};
DefaultRows& Defaults() {
  static DefaultRows d;
  return d;
}

// Per device row number, whether a line of this reading was read into the row, and the numbers that were. A row no
// line was read into is the row as it was made (by the defaults, or by a row count the file gave), and its text as
// made is its DevRowSaveStr.
struct TouchedRows {
  std::vector<char> touched = std::vector<char>(static_cast<std::size_t>(kMaxDevRowCount) + 1);
  std::vector<int32_t> rows = [] {
    std::vector<int32_t> r;
    r.reserve(static_cast<std::size_t>(kMaxDevRowCount) + 1);
    return r;
  }();
};
TouchedRows& Touched() {
  static TouchedRows t;
  return t;
}
// The rows a row count made beyond the defaults' rows, kept from one reading to the next with their text. A row no
// line was read into is as it was made; a row is made from its number and the counter unit's first channel alone,
// so a later reading that makes a row of that number with that first channel takes it over instead of making it
// again. Each number keeps rows of two first channels (the one last taken over stays when a third is made): inputs
// of one count but another first channel take turns. A row a line is read into is let go from here at once (the
// reading keeps it as long as it needs it). A file may ask for thousands of rows: each reading of it would otherwise
// make them all again, and their texts.
struct MadeRow {
  std::shared_ptr<OvSensor> row;
  std::string text;
  int16_t firstChannel = 0;
};
struct MadeRows {
  MadeRow slot[2];
  std::size_t recent = 0;  // the slot last taken over or made
};
std::vector<MadeRows>& Made() {
  static std::vector<MadeRows> made(static_cast<std::size_t>(kMaxDevRowCount) + 1);
  return made;
}
std::shared_ptr<OvSensor> MakeRow(int32_t row, std::string& text) {
  const int16_t first = CfgSaveM::Counter()->MinNumCh();
  MadeRows& m = Made()[static_cast<std::size_t>(row)];
  for (std::size_t k = 0; k < 2; ++k) {
    if (m.slot[k].row && m.slot[k].firstChannel == first) {
      m.recent = k;
      text = m.slot[k].text;
      return m.slot[k].row;
    }
  }
  const std::size_t k = !m.slot[0].row ? 0 : !m.slot[1].row ? 1 : 1 - m.recent;
  MadeRow& made = m.slot[k];
  made.row = SplMainM::NewRow(row);
  made.text = made.row->SaveStr();
  made.firstChannel = first;
  m.recent = k;
  text = made.text;
  return made.row;
}

// A row a line is read into: it is made again at the next start (a default row) or let go as a made one.
void Touch(std::size_t row) {
  TouchedRows& t = Touched();
  if (t.touched[row]) return;
  t.touched[row] = 1;
  t.rows.push_back(static_cast<int32_t>(row));
  for (MadeRow& m : Made()[row].slot)
    if (m.row && m.row == DevRows()[row]) m.row.reset();
}

// Lines seen to give their row back unchanged: read into a row whose text the line is, the row's text was the line
// again. A saved file gives every row its own text, thousands of rows when the file says so; a row given a line it
// already has, known to leave it unchanged, is left as it is. Deterministic reading makes this the same result as
// reading the line again. The lines kept are bounded, and let go all at once at the bound.
struct LineHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct KnownLines {
  std::unordered_set<std::string, LineHash, std::equal_to<>> lines;
  std::size_t bytes = 0;
};
KnownLines& Known() {
  static KnownLines known;
  return known;
}
void Remember(std::string_view line) {
  constexpr std::size_t kKnownBytes = std::size_t{16} << 20;
  KnownLines& k = Known();
  if (k.bytes + line.size() > kKnownBytes) {
    k.lines.clear();
    k.bytes = 0;
  }
  if (k.lines.emplace(line).second) k.bytes += line.size();
}

// A row's line as the program writes it (OvSensor.SaveStr): the row's text as made when no line was read into it.
std::string RowText(int32_t row) {
  const auto& rows = DevRows();
  const auto& saved = DevRowSaveStr();
  const auto i = static_cast<std::size_t>(row);
  if (row < 1 || i >= rows.size() || !rows[i]) return {};
  if (!Touched().touched[i] && i < saved.size()) return saved[i];
  return rows[i]->SaveStr();
}

// The counter unit's first channel an untouched row was made with (a default row or one a row count made), or -1
// when the row is neither.
int32_t MadeWith(std::size_t i, const std::shared_ptr<OvSensor>& row) {
  const DefaultRows& d = Defaults();
  if (i < d.rows.size() && d.rows[i] == row) return d.firstChannel;
  for (const MadeRow& m : Made()[i].slot)
    if (m.row && m.row == row) return m.firstChannel;
  return -1;
}

// A row line read into its row (OvSensor.SaveStr), unless it is the row's own text and known to leave it unchanged.
// The row's own text not known yet is tried on a spare row made as the row was made (its number and the same first
// channel): given back unchanged, the line is known from then on and the row, not read into, stays as made, to be
// taken over by the next start instead of being made again. A saved file of thousands of rows brings thousands of
// such lines once; the rows of the same count the next input makes are then taken over.
void ReadRow(int32_t row, std::string_view text) {
  const auto& rows = DevRows();
  const auto& saved = DevRowSaveStr();
  const auto i = static_cast<std::size_t>(row);
  if (row < 1 || i >= rows.size() || !rows[i]) return;
  const bool own = !Touched().touched[i] && i < saved.size() && saved[i] == text;
  if (own && Known().lines.contains(text)) return;
  if (own && MadeWith(i, rows[i]) == CfgSaveM::Counter()->MinNumCh()) {
    const std::shared_ptr<OvSensor> spare = SplMainM::NewRow(row);
    spare->SaveStr(text);
    if (spare->SaveStr() == text) {
      Remember(text);
      return;
    }
  }
  Touch(i);
  rows[i]->SaveStr(text);
  if (own && rows[i]->SaveStr() == text) Remember(text);
}

// The program as it starts: every global back to its start value, then the defaults, with the rows a line was read
// into (or all of them) made again and the others taken over.
void Start(bool remakeAll = false) {
  ResetProgramState();
  Crc16List().clear();
  CfgSaveM::SetAppFolder(Folder());
  DefaultRows& d = Defaults();
  const bool first = d.rows.empty();
  if (!first) {
    // Rows already there are not made again by the defaults.
    DevRows() = d.rows;
    DevRowSaveStr() = d.saved;
    SetDevRowIo({RowText, ReadRow, MakeRow});
  }
  // No device table is registered: filling its cells from every row would take most of the time of an input.
  if (!CfgSaveM::SetDefaults()) __builtin_trap();
  TouchedRows& t = Touched();
  if (first) {
    d.rows = DevRows();
    d.saved = DevRowSaveStr();
    d.view0 = TabViews()[0].Rows;
    d.firstChannel = CfgSaveM::Counter()->MinNumCh();
    return;
  }
  // A row made again is the row the defaults made (its line is kept in d.saved).
  const auto count = static_cast<std::size_t>(d.rows.size()) - 1;
  if (remakeAll)
    for (std::size_t i = 1; i <= count; ++i) d.rows[i] = DevRows()[i] = SplMainM::NewRow(static_cast<int32_t>(i));
  for (const int32_t row : t.rows) {
    const auto i = static_cast<std::size_t>(row);
    if (i <= count) d.rows[i] = DevRows()[i] = SplMainM::NewRow(row);
    t.touched[i] = 0;
  }
  t.rows.clear();
  TabViews()[0].Rows = d.view0;
}


// Reads the file's bytes over the defaults and saves what was read, both in memory as LoadConfig and SaveConfig
// do on the disk; the saved bytes. The program is started before the first reading and again after each, so that
// what a reading made is let go before the input ends: an input that holds more memory at its end than at its
// start is run again by the fuzzer to look for a leak.
std::string Read(std::string_view bytes) {
  const std::string text = stx::Cp1251ToUtf8(bytes);
  CfgSaveM::LoadConfigText(text);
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
  std::string saved = stx::files::JoinLinesCrLf1251(CfgSaveM::ConfigLines());
  Start();
  return saved;
}

// Read of a file the program saved. Each reading starts from the same defaults, so a file once read gives the
// same saved bytes again; most inputs leave the settings as the defaults have them (or as a few files have them),
// so the second and third readings of an input are mostly ones made before: their results are kept in a fixed
// number of places, a file's place found from its hash, a new result taking the place of the one there. A file of
// thousands of rows (megabytes) has a few places of its own: a change the reading passes over leaves the saved file
// of such an input as it was, and reading it again would take most of the input's time.
// The places keep their memory from one result to the next, so keeping a result takes no new memory once they have
// held one of its size: an input that holds more memory at its end than at its start is run again by the fuzzer to
// look for a leak. The result is handed out where it is kept (megabytes are not copied), valid until the next call.
const std::string& ReadSaved(const std::string& bytes) {
  struct Kept {
    std::size_t hash = 0;
    bool used = false;
    std::string bytes, saved;
  };
  constexpr std::size_t kPlaces = 512, kBigPlaces = 8;
  constexpr std::size_t kSmallBytes = std::size_t{64} << 10, kBigBytes = std::size_t{8} << 20;
  static std::vector<Kept> places = [] {
    std::vector<Kept> made(kPlaces + kBigPlaces);
    for (Kept& k : made) {
      k.bytes.reserve(8192);
      k.saved.reserve(8192);
    }
    return made;
  }();
  const std::size_t hash = std::hash<std::string>{}(bytes);
  const bool big = bytes.size() > kSmallBytes;
  Kept& place = places[big ? kPlaces + hash % kBigPlaces : hash % kPlaces];
  if (place.used && place.hash == hash && place.bytes == bytes) return place.saved;
  static std::string unkept;
  std::string saved = Read(bytes);
  if (bytes.size() > kBigBytes || saved.size() > (big ? kBigBytes : kSmallBytes)) {
    unkept = std::move(saved);
    return unkept;
  }
  place.hash = hash;
  place.used = true;
  place.bytes.assign(bytes);
  place.saved.assign(saved);
  return place.saved;
}

// A line of the first save that the file's rules let come back otherwise, and the same key's line of the second.
bool MayChangeOnce(std::string_view first, std::string_view second) {
  const auto eq = first.find('=');
  if (eq == std::string_view::npos || second.substr(0, eq + 1) != first.substr(0, eq + 1)) return false;
  if (eq + 1 == first.size()) return true;  // an empty text
  for (const std::string_view key : {"TRMIN=", "SETPRS=", "SETTRM="})
    if (first.starts_with(key)) return true;
  return false;
}

// Whether two saved files differ, in every line or in the lines that must not change at all. A difference is
// reported with its line.
bool Differ(std::string_view a, std::string_view b, bool allLines) {
  // Views into the texts: a saved file may hold thousands of rows, which are not copied.
  const std::vector<std::string_view> la = stx::files::SplitLineViews(a), lb = stx::files::SplitLineViews(b);
  for (std::size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
    const std::string_view x = i < la.size() ? la[i] : "<none>", y = i < lb.size() ? lb[i] : "<none>";
    if (x == y || (!allLines && MayChangeOnce(x, y))) continue;
    std::fprintf(stderr, "saved files differ at line %zu:\n  first:  %.*s\n  second: %.*s\n", i + 1,
                 static_cast<int>(x.size()), x.data(), static_cast<int>(y.size()), y.data());
    return true;
  }
  return false;
}

}  // namespace

// A reading of the settings makes and lets go of many small blocks. The address checker keeps every block let go
// out of use until its quarantine is full (256 MB by default), so each input would take fresh memory from the
// system and fill it; a quarantine of 16 MB still holds the blocks of many inputs, so a use after a block was let
// go within an input is still caught. Memory let go is kept by the allocator rather than handed back to the system
// every few seconds: the next inputs take it again at once, and each return and retaking costs the system's page
// work. The environment's ASAN_OPTIONS still has the last word.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1";
}

// Most inputs take a fraction of a millisecond; an input whose file asks for thousands of device rows takes ten or a
// hundred times that on every mutation, even with its rows kept from one reading to the next. The fuzzer's default
// schedule gives each input the same share whatever its time, so that as such inputs gather in the corpus they took
// most of the time, and the runs came down to a few hundred a second. The target asks the schedule to weigh each
// input's share by its speed, ahead of the command line's own flags, which still have the last word.
namespace {
void PutDefaultFlags(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char byTime[] = "-entropic_scale_per_exec_time=1";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, byTime);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (*argc > 0) PutDefaultFlags(argc, argv);
  // The program's folder: the settings are read and written in memory, but the reading looks for the firmware
  // checksum list beside them.
  std::string pattern = (std::filesystem::temp_directory_path() / "stx-fuzz-settings-XXXXXX").string();
  const char* made = ::mkdtemp(pattern.data());
  if (!made) __builtin_trap();
  Folder() = made;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  });
  // The settings are read in memory, on a machine of no serial ports: every COM number names a device file that
  // is not there, so the defaults' list of present ports is empty without asking the system's ports.
  for (int com = 1; com <= 256; ++com) stx::serial::SetPortPath(com, Folder() + "/no-port");
  // Every start of the defaults lists the present ports: they are looked for once, and the list is handed over.
  stx::serial::SetPortListSource([ports = stx::serial::ComPortNames()] { return ports; });
  // Boxes (a file that cannot be read or written) are answered by the headless backend; none is expected.
  stx::ui::UseHeadless(stx::ui::HeadlessBackend::Clock::Driven).SetFailureHandler([](const std::string&) {});
  // The defaults taken over save as the defaults made afresh, whether the rows are taken over or made again.
  Start();
  const std::string fresh = Read("");
  if (Read("") != fresh) __builtin_trap();
  Start(true);
  if (Read("") != fresh) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string first = Read(std::string_view(reinterpret_cast<const char*>(data), size));
  if (first == ReadSaved(first)) return 0;
  // Kept apart from the place it was kept in: the next reading may take that place.
  const std::string second = ReadSaved(first);
  if (Differ(first, second, false)) __builtin_trap();
  if (Differ(second, ReadSaved(second), true)) __builtin_trap();
  return 0;
}
