// The firmware checksum list CRC16.lst as the program reads it: any bytes are the whole file. Every row taken has
// a checksum that its line gives within 16 bits (nothing cut) and the address of a ModBus input register; the
// rows are exactly the lines that meet the list's rules, in file order; and reading the list again gives the same
// table.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/cfgsavem.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "platform/basic/numeric.h"
#include "platform/files/files.h"
#include "platform/text/codepage.h"
#include "platform/text/vbstring.h"

namespace {

// The list's rules, written out once more: lines end in CR LF (a "|" ends one too), "0x" marks hexadecimal, and a
// line is taken with a name, a checksum and a register that are numbers, the checksum within 16 bits and the
// register within the input registers 300001..365536.
std::vector<Crc16Row> Expected(const std::string& text) {
  std::vector<Crc16Row> rows;
  const std::string all = stx::Replace(stx::Replace(text, "\r\n", "|"), "0x", "&H");
  for (const std::string& line : stx::Split(all, "|")) {
    const std::vector<std::string> f = stx::Split(line, ",");
    if (f.size() < 3) continue;
    const auto sum = stx::ParseNumber(f[1]);
    const auto reg = stx::ParseNumber(f[2]);
    if (!sum || !reg) continue;
    const double s = stx::RoundHalfEven(sum->value), r = stx::RoundHalfEven(reg->value);
    if (!(s >= -32768 && s <= 32767) || !(r >= 300001 && r <= 300001 + 65535)) continue;
    rows.push_back({stx::Trim(f[0]), static_cast<int32_t>(s), static_cast<int32_t>(r - 300001)});
  }
  return rows;
}

bool Same(const std::vector<Crc16Row>& a, const std::vector<Crc16Row>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].Name != b[i].Name || a[i].Checksum != b[i].Checksum || a[i].Register != b[i].Register) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In memory where there is such a folder: every input is written, and saves are synced to the disk.
  char pattern[] = "/dev/shm/stx-fuzz-crc16-XXXXXX";
  std::string fallback = (std::filesystem::temp_directory_path() / "stx-fuzz-crc16-XXXXXX").string();
  const char* made = ::mkdtemp(pattern);
  if (!made) made = ::mkdtemp(fallback.data());
  if (!made) __builtin_trap();
  Cfg().TemplateDir = made;
  static std::string folder;
  folder = made;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!stx::files::WriteFileAtomic(CfgSaveM::Crc16Path(), bytes)) __builtin_trap();
  CfgSaveM::LoadCrc16List();
  const std::vector<Crc16Row> first = Crc16List();
  if (Crc16ListLast() != static_cast<int32_t>(first.size()) - 1) __builtin_trap();
  for (const Crc16Row& row : first) {
    if (row.Checksum < -32768 || row.Checksum > 32767) __builtin_trap();
    if (row.Register < 0 || row.Register > 65535) __builtin_trap();
  }
  if (!Same(first, Expected(stx::Cp1251ToUtf8(bytes)))) __builtin_trap();
  CfgSaveM::LoadCrc16List();
  if (!Same(Crc16List(), first)) __builtin_trap();
  return 0;
}
