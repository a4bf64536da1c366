// A device row of the settings file's [SNRSETTINGS] section read into a device record (OvSensor::SaveStr let), from
// any text of one line. Besides not crashing and asking the operator nothing (fuzz_device_ui.cpp): the row written
// back has its 46 fields (47 for a row whose pair is not its meter's) and no line break; read into a new record it
// gives back every value the first record held
// (writing and reading are inverse; a Double to the 15 significant digits the row keeps); and it is the record's
// normal form: read into a new record, or into the record
// it came from, it is written back unchanged.
#include <bit>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "base/unittables.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"

namespace {

// A Double as the row keeps it: to 15 significant digits, rounded (or, at the very top of the range, cut).
struct Real {
  double v;
  bool operator==(const Real& other) const { return v == other.v || std::fabs(v - other.v) <= 1e-14 * std::fabs(v); }
};

// What the row keeps of a record, field by field (the numbers as they are, not as written).
auto Held(const OvSensor& s) {
  return std::tuple(s.IndexText(), s.EntryName(), s.EntryNum(), s.ConChannel(), s.NetAddr(), s.NetAddr0(),
                    s.Connected(), s.CanReverse(), s.CanRdWOut(), s.LinkVar(), s.ChgDmrLst(), s.DevName(),
                    s.DevNumTxt(), s.SnrNum(), s.DiameterTxt(), s.ImpulseWOutTxt(), s.KTxt(), s.PTxt(), s.Link(),
                    s.Direction(), s.GrNum(), s.TmlNum(), Real{s.ErrSet()}, s.BdRate(), s.SignalMode(), Real{s.Imin()},
                    Real{s.Imax()}, Real{s.QminForI()}, Real{s.QmaxForI()}, s.GrpDflt(), s.CalcMode(),
                    Real{s.CoeffK3()}, Real{s.CoeffP0()}, s.RSmode(), s.ConChIndexStored(), s.UnOutN(), s.DMode(),
                    s.Reverse(), s.UseRangePrj(), s.OverPrm(), s.Feature(), Real{s.MaxQ()}, s.LblFLK(), s.DType(),
                    s.RequestN(), s.DevVer(), s.BarCode2(), s.MainK(), s.MainP(), s.UseRangeDev(), s.PairIsMeters(),
                    std::bit_cast<uint32_t>(s.RunK()), std::bit_cast<uint32_t>(s.RunP()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    ResetDeviceGlobals();
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    DevCore().SaveDate = [] {
      using namespace std::chrono;
      return year_month_day{year{2024} / March / 14};
    };
    return true;
  }();
  (void)ready;
  // One line of the file: the reader splits the file at its line breaks.
  std::string_view row(reinterpret_cast<const char*>(data), size);
  row = row.substr(0, row.find_first_of("\r\n"));

  OvSensor a;
  a.SaveStr(row);
  const std::string first = a.SaveStr();
  std::size_t commas = 0;
  for (const char c : first) commas += c == ',';
  // A 47th field only for a row whose pair is not its meter's.
  if (commas != (a.PairIsMeters() ? 45u : 46u) || first.find_first_of("\r\n") != std::string::npos) __builtin_trap();

  OvSensor b;
  b.SaveStr(first);
  if (Held(b) != Held(a)) __builtin_trap();
  if (b.SaveStr() != first) __builtin_trap();
  a.SaveStr(first);
  if (a.SaveStr() != first) __builtin_trap();
  return 0;
}
