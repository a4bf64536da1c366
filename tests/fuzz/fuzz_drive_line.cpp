// A pump converter's saved line (the settings file's DRIVEM value, its fields split at "|") read into a converter
// object, from any text. Besides not crashing: the line written back has its 18 fields and holds no line break and
// no ","; and it is the converter's normal form (numbers keep the 15 significant digits they are written with):
// read into a new converter, or into the one it came from, it is written back unchanged, and both converters then
// hold the same settings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "base/lists.h"
#include "rig/drive/drivec.h"

namespace {

auto Held(const DriveC& d) {
  const DriveC::Settings& s = d.Setup();
  return std::tuple(s.Name, s.ModeDrv, s.ConKind, s.LinkKind, s.NumPort, s.NetAddr, s.Baud, s.DataBits, s.StopBits,
                    s.InterTm, s.Fmin, s.Fmax, s.Tolerance, s.Beta, s.Gamma, s.Comp, s.ReplyTm, s.RepeatCount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    SplPubV::InitLists();
    return true;
  }();
  (void)ready;
  // One value of the settings file: its line ends at a line break and its value at a ",".
  std::string_view text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find_first_of("\r\n,"));

  DriveC a;
  a.ObjStr("|", text);
  const std::string first = a.ObjStr("|");
  std::size_t bars = 0;
  for (const char c : first) bars += c == '|';
  if (bars != 17 || first.find_first_of("\r\n,") != std::string::npos) __builtin_trap();

  DriveC b;
  b.ObjStr("|", first);
  if (b.ObjStr("|") != first) __builtin_trap();
  a.ObjStr("|", first);
  if (a.ObjStr("|") != first) __builtin_trap();
  if (Held(b) != Held(a)) __builtin_trap();
  return 0;
}
