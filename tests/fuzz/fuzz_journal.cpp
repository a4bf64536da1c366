// The protocol journal Protocol.txt as the program reads it: any bytes are the whole file. The reader makes a
// record of every non-empty line that reads as one and names each other non-empty line (a UTF-8 mark before the
// first line is no part of it), and every record it makes, written again in the journal's forms, is a whole record
// line that reads back as the same record: the same texts (with "," and line breaks as the writer turns them),
// numbers, flags and "GID:" part, and the same date and time where the writer's forms can hold them.
#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/prtclfun.h"
#include "config/settings.h"
#include "platform/basic/datetime.h"
#include "platform/basic/format.h"
#include "platform/basic/numeric.h"
#include "platform/files/files.h"
#include "platform/ui/headless.h"

namespace {

std::string& JournalPath() {
  static std::string path;
  return path;
}

constexpr int kTexts = static_cast<int>(ProtText::Count);

// The 31 parts of a record in the journal's forms, the last its "GID:" part when it has one.
std::vector<std::string> Parts(const ProtRecord& r) {
  using PrtclFun::JournalText;
  std::vector<std::string> p;
  p.push_back(stx::Format(r.RunDate, "dd.mm.yyyy"));
  p.push_back(stx::Format(r.RunTime, "Hh:Nn:Ss"));
  p.push_back(JournalText(r.DevName()));
  p.push_back(JournalText(r.DevNum()));
  p.push_back(JournalText(r.SnrNum()));
  p.push_back(stx::CStr(r.Link));
  p.push_back(stx::CStr(r.Diameter));
  p.push_back(stx::CStr(r.Direction));
  p.push_back(stx::CStr(r.MainK));
  p.push_back(stx::CStr(r.MainP));
  p.push_back(stx::CStr(r.WorkTime));
  p.push_back(stx::CStr(r.TmlVolume));
  p.push_back(stx::CStr(r.Volume));
  p.push_back(JournalText(r.Operator()));
  p.push_back(JournalText(r.DMode()));
  p.push_back(JournalText(r.TmlName()));
  p.push_back(stx::CStr(r.WaterTemp) + "|" + stx::CStr(r.WaterPress));
  p.push_back(JournalText(r.AirTemp()));
  p.push_back(JournalText(r.AirHumidity()));
  p.push_back(JournalText(r.AirPressure()));
  p.push_back(r.Reverse ? "+" : "");
  p.push_back(stx::CStr(r.RangeMode));
  p.push_back(JournalText(r.OverPrm()));
  p.push_back(JournalText(r.BarCode()));
  p.push_back(stx::CStr(r.KVal));
  p.push_back(stx::CStr(r.PVal));
  p.push_back(stx::CStr(r.TimeShift));
  p.push_back("#PP00");
  p.push_back(stx::CStr(r.MaxQ));
  p.push_back(JournalText(r.RigCode()));
  // After the writer's last ",": the part a record keeps as it stands there (never one that begins with "GID:", which
  // is read as the GID), or the "GID:" part in its place. A part after it would read as the rig code's text.
  p.push_back(r.Gid().empty() ? JournalText(r.Extra()) : std::string(r.Gid()));
  return p;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string line;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) line += ',';
    line += parts[i];
  }
  return line;
}

// A date of whole days in the years that "dd.mm.yyyy" writes with four digits, and a time of day: what the writer's
// forms hold.
bool WritableDateAndTime(const ProtRecord& r) {
  if (r.RunDate != std::floor(r.RunDate)) return false;
  const auto parts = stx::SplitDate(r.RunDate);
  if (!parts || parts->year < 100 || parts->year > 9999) return false;
  return r.RunTime >= 0 && r.RunTime < 1;
}

[[noreturn]] void Finding(const char* what, const std::string& written, const std::string& again) {
  std::fprintf(stderr, "%s\n  written: %s\n  again:   %s\n", what, written.c_str(), again.c_str());
  __builtin_trap();
}

void Check(const ProtRecord& r1) {
  std::vector<std::string> p1 = Parts(r1);
  const std::string line = Join(p1);
  const ProtRecord r2 = PrtclFun::ParseRecordLine(line);
  std::vector<std::string> p2 = Parts(r2);
  if (!WritableDateAndTime(r1)) {
    p1[0] = p1[1] = p2[0] = p2[1] = "";
  } else if (r2.RunDate != r1.RunDate || r2.RunTime != r1.RunTime) {
    Finding("date or time read back differently", line, Join(p2));
  } else if (!PrtclFun::RecordLineWhole(line, false)) {
    Finding("a record written again is no whole record line", line, line);
  }
  if (p1 != p2) Finding("record read back differently", line, Join(p2));
  // What needs no number form comes back exactly.
  for (int k = 0; k < kTexts; ++k) {
    const auto t = static_cast<ProtText>(k);
    const std::string expected = t == ProtText::Gid ? std::string(r1.Text(t)) : PrtclFun::JournalText(r1.Text(t));
    if (r2.Text(t) != expected) Finding("a text read back differently", line, Join(p2));
  }
  if (r2.Link != r1.Link || r2.Direction != r1.Direction || r2.Reverse != r1.Reverse || r2.RangeMode != r1.RangeMode)
    Finding("a whole number or flag read back differently", line, Join(p2));
  if (r1.RangeMode < -1 || r1.RangeMode > 1) Finding("range mode outside -1..1", line, line);
  for (float f : {r1.MainK, r1.MainP, r1.KVal, r1.PVal, r1.TimeShift})
    if (!std::isfinite(f)) Finding("a real32 part beyond its range was taken", line, line);
  if (r1.TimeShift != std::floor(2 * static_cast<double>(r1.TimeShift)) / 2)
    Finding("a time shift off the half hours", line, line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In memory where there is such a folder: every input is written, and saves are synced to the disk.
  char pattern[] = "/dev/shm/stx-fuzz-journal-XXXXXX";
  std::string fallback = (std::filesystem::temp_directory_path() / "stx-fuzz-journal-XXXXXX").string();
  const char* made = ::mkdtemp(pattern);
  if (!made) made = ::mkdtemp(fallback.data());
  if (!made) __builtin_trap();
  JournalPath() = stx::files::JoinPath(made, "Protocol.txt");
  static std::string folder;
  folder = made;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
  stx::ui::UseHeadless(stx::ui::HeadlessBackend::Clock::Driven).SetFailureHandler([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!stx::files::WriteFileAtomic(JournalPath(), std::string_view(reinterpret_cast<const char*>(data), size)))
    __builtin_trap();
  Cfg().ProtocolFile = JournalPath();
  if (!PrtclFun::LoadProtocol()) __builtin_trap();  // the whole file is read, whatever it holds
  // The non-empty lines, cut as the reader cuts them (CR LF, LF or CR ends one): each is a record or named.
  std::size_t lines = 0;
  const std::size_t mark = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
  for (std::size_t i = mark, start = mark; i <= size; ++i) {
    if (i < size && data[i] != '\r' && data[i] != '\n') continue;
    if (i > start) ++lines;
    if (i + 1 < size && data[i] == '\r' && data[i + 1] == '\n') ++i;
    start = i + 1;
  }
  const auto& records = PrtclFun::ProtRecords();
  if (records.size() + PrtclFun::SkippedLines().size() != lines) __builtin_trap();
  const auto& index = PrtclFun::ProtIndex();
  if (index.size() != records.size() || PrtclFun::ProtLast() != static_cast<int32_t>(records.size()) - 1)
    __builtin_trap();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (index[i] != static_cast<int32_t>(i)) __builtin_trap();
    Check(records[i]);
  }
  return 0;
}
