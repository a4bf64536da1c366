// The firmware checksum list CRC16.lst: name,checksum,register per line, in the templates folder.
#include "config/cfgsavem.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "platform/basic/numeric.h"
#include "platform/files/files.h"
#include "platform/text/vbstring.h"

namespace CfgSaveM {

namespace {
constexpr int64_t kMaxInputRegister = 65535;
}  // namespace

std::string Crc16Path() { return stx::files::JoinPath(Cfg().TemplateDir, "CRC16.lst"); }

void LoadCrc16List() {
  auto& list = Crc16List();
  list.clear();
  const std::string path = Crc16Path();
  if (!stx::files::FileExists(path)) return;
  auto text = stx::files::ReadText1251(path);
  if (!text) return;
  // Lines end in CR LF only; "0x" (lower-case x) marks a hexadecimal number.
  std::string all = stx::Replace(stx::Replace(*text, "\r\n", "|"), "0x", "&H");
  for (const std::string& line : stx::Split(all, "|")) {
    std::vector<std::string> f = stx::Split(line, ",");
    if (f.size() < 3) continue;
    auto checksum = stx::ParseNumber(f[1]);
    auto reg = stx::ParseNumber(f[2]);
    if (!checksum || !reg) continue;
    // A checksum beyond 16 bits is no firmware checksum: the line is skipped rather than cut.
    auto sum16 = stx::CInt(checksum->value);
    auto reg32 = stx::CLng(reg->value);
    if (!sum16 || !reg32) continue;
    // An input register beyond the 16 bits of a ModBus address would be read at another register's address.
    const int64_t address = static_cast<int64_t>(*reg32) - 300001;
    if (address < 0 || address > kMaxInputRegister) continue;
    Crc16Row row;
    row.Name = stx::Trim(f[0]);
    row.Checksum = *sum16;
    row.Register = static_cast<int32_t>(address);
    list.push_back(std::move(row));
  }
}

}  // namespace CfgSaveM
