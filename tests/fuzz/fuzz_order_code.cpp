// Order codes as the device row and the option editor read them back (BarCodeC::UnPackPrm), from any text. The
// object first holds a catalogue row's defaults (the input's first byte picks the row) or nothing. A refused code
// leaves the object exactly as it was; an accepted one packs back (CreateBC2) to its part 1 in the normal form
// (upper-case digits, the first ten bits and the bits after the last field zero, only the digits the fields use),
// keeps the family's widths, and reads back from its packed form to the same fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/unittables.h"
#include "barcode/barcode.h"
#include "barcode/catalogue.h"

namespace {

struct Sensor : OrderSensor {
  int32_t DevVer() const override { return 2; }
  int32_t Feature() const override { return 0; }
  void Feature(int32_t) override {}
  float DiameterVal() const override { return 50; }
  std::string DiameterTxt() const override { return "50"; }
  void DiameterTxt(std::string_view) override {}
  std::string DevNumTxt() const override { return "1234"; }
  int32_t RequestN() const override { return 0; }
  void RequestN(int32_t) override {}
  bool Reverse() const override { return false; }
  void Reverse(bool) override {}
  std::string BarCode1(std::chrono::year_month_day) const override { return std::string(16, 'N'); }
};

struct State {
  int32_t family, subVariant, upper;
  std::vector<int32_t> values, widths;
  std::string dmode, code;
  bool operator==(const State&) const = default;
};

State Of(const BarCodeC& o) {
  State s{o.FamilyCode(), o.SubVariant(), o.UpperField(), {}, {}, o.DMode(), o.CreateBC2()};
  for (int32_t i = 0; i <= o.UpperField(); ++i) {
    s.values.push_back(o.PrmV(i));
    s.widths.push_back(o.Width(i));
  }
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Part 1 of an accepted code in its normal form, for fields ending before bit `next` (1-based): written here from
// the format, bit by bit, apart from the packer.
std::string NormalForm(std::string_view part1, int32_t next) {
  const auto digits = static_cast<std::size_t>((next - 2) / 4 + 1);
  std::string bits;
  for (std::size_t i = 0; i < digits; ++i) {
    const int v = HexValue(part1[i]);
    if (v < 0) __builtin_trap();  // an accepted code is hexadecimal as far as its fields go
    for (int b = 3; b >= 0; --b) bits.push_back(((v >> b) & 1) ? '1' : '0');
  }
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (i < 10 || i >= static_cast<std::size_t>(next - 1)) bits[i] = '0';
  std::string out;
  for (std::size_t i = 0; i < bits.size(); i += 4) {
    int v = 0;
    for (std::size_t b = 0; b < 4; ++b) v = v * 2 + (bits[i + b] - '0');
    out.push_back("0123456789ABCDEF"[v]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    BarCodeM::BuildCatalogue();
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  BarCodeC o;
  const int32_t row = data[0] == 0xFF ? -1 : data[0] % (BarCodeM::LstDMLast() + 1);
  if (row >= 0) o.DefPrm(row, Sensor{});
  const State before = Of(o);

  const int32_t family = o.UnPackPrm(text);
  if (family == 0) {
    if (!(Of(o) == before)) __builtin_trap();
    return 0;
  }
  if (family != o.FamilyCode()) __builtin_trap();
  const std::vector<int32_t> widths = BarCodeC::FamilyWidths(family);
  if (widths.empty() || o.UpperField() != static_cast<int32_t>(widths.size()) - 1) __builtin_trap();
  int32_t next = 22;
  for (int32_t i = 1; i <= o.UpperField(); ++i) {
    if (o.Width(i) != widths[static_cast<std::size_t>(i)]) __builtin_trap();
    if (o.PrmV(i) < 0 || (o.Width(i) < 31 && o.PrmV(i) >= (int32_t{1} << o.Width(i)))) __builtin_trap();
    next += o.Width(i);
  }
  if (o.SubVariant() != before.subVariant || o.DMode() != before.dmode) __builtin_trap();

  const std::size_t bar = text.find('|');
  std::string_view part1 = text.substr(bar + 1);
  part1 = part1.substr(0, part1.find('|'));
  const std::string packed = o.CreateBC2();
  if (packed != NormalForm(part1, next)) __builtin_trap();

  BarCodeC back;
  if (back.UnPackPrm(std::string(text.substr(0, bar)) + "|" + packed) != family) __builtin_trap();
  const State a = Of(o), b = Of(back);
  if (a.values != b.values || a.widths != b.widths || a.code != b.code) __builtin_trap();
  return 0;
}
