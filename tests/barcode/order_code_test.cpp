// The order code: packing, unpacking and part0.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "barcode/barcode.h"
#include "barcode/catalogue.h"
#include "tests/barcode/test_support.h"

namespace {

using namespace std::chrono;

// part1 written straight from the format, without the routines under test: ten zero bits, the family in 11 bits,
// the fields in their widths, zero-filled to whole digits.
std::string ExpectedPart1(int family, const std::vector<int>& widths, const std::vector<int>& values) {
  std::vector<bool> bits(10, false);
  auto put = [&bits](long long v, int w) {
    for (int k = w - 1; k >= 0; --k) bits.push_back(((v >> k) & 1) != 0);
  };
  put(family, 11);
  for (size_t i = 1; i < widths.size(); ++i) put(values[i], widths[i]);
  while (bits.size() % 4) bits.push_back(false);
  std::string hex;
  for (size_t i = 0; i < bits.size(); i += 4)
    hex += "0123456789ABCDEF"[bits[i] * 8 + bits[i + 1] * 4 + bits[i + 2] * 2 + bits[i + 3]];
  return hex;
}

constexpr year_month_day kMarch2024{year{2024}, March, day{15}};

using OrderCode = BarCodeTest;

TEST_F(OrderCode, Family36Examples) {
  const std::pair<std::vector<int>, std::string> cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "000120000000"},
      {{1, 1, 2, 4, 0, 0, 1, 0, 0, 1, 3, 0, 1}, "0001264804E8"},
  };
  for (const auto& [fields, part1] : cases) {
    BarCodeC o = FromCatalogue("410Л");
    ASSERT_EQ(o.UpperField(), 13);
    for (size_t i = 0; i < fields.size(); ++i) o.PrmV(static_cast<int32_t>(i + 1), fields[i]);
    EXPECT_EQ(o.CreateBC2(), part1);
  }
}

TEST_F(OrderCode, EveryCatalogueRowPacksAndUnpacksToItself) {
  const std::map<std::string, size_t> digits = {{"36", 12},  {"37", 12},  {"38", 12},  {"40", 14},
                                                {"41", 14},  {"44", 8},   {"48", 13},  {"263", 8},
                                                {"269", 7},  {"273", 7},  {"581", 13}, {"582", 10}};
  BarCodeM::BuildCatalogue();
  for (int32_t i = 0; i <= BarCodeM::LstDMLast(); ++i) {
    const BarCodeM::DMItem& row = BarCodeM::LstDM(i);
    SCOPED_TRACE(row.Code);
    const int family = std::stoi(row.Family);
    const auto defaults = Numbers(row.Defaults);
    const auto widths = Numbers(row.Widths);
    const std::string part1 = ExpectedPart1(family, widths, defaults);
    EXPECT_EQ(part1.size(), digits.at(row.Family));

    BarCodeC o;
    const int32_t got = o.DefPrm(i, FakeSensor{});
    if (family == 269) {
      // No order object keeps this family, but its codes unpack.
      EXPECT_EQ(got, 0);
      BarCodeC u;
      EXPECT_EQ(u.UnPackPrm("NNN1234032400077|" + part1), 269);
      EXPECT_EQ(Fields(u), (std::vector<int>{77, 0, 0}));
      EXPECT_EQ(u.CreateBC2(), part1);
      continue;
    }
    ASSERT_EQ(got, family);
    EXPECT_EQ(Fields(o), defaults);
    EXPECT_EQ(WidthsOf(o), widths);
    EXPECT_EQ(o.CreateBC2(), part1);

    o.PrmV(0, 1000 + i);
    const std::string code = BarCodeM::OrderPart0("1234", kMarch2024, o.RequestN()) + "|" + o.CreateBC2();
    BarCodeC u;
    ASSERT_EQ(u.UnPackPrm(code), family) << code;
    EXPECT_EQ(Fields(u), Fields(o));
    EXPECT_EQ(WidthsOf(u), widths);
    EXPECT_EQ(u.RequestN(), 1000 + i);
    EXPECT_EQ(u.CreateBC2(), part1);
  }
}

TEST_F(OrderCode, ValuesWiderThanTheirFieldKeepTheirLowBits) {
  struct Case {
    int32_t field;
    int32_t value;
    int32_t readBack;
  };
  const Case cases[] = {
      {3, 0x1F, 15},  // width 4
      {5, -1, 7},     // width 3: all ones
      {1, 2, 0},      // width 1
      {11, 6, 2},     // width 2
      {4, 9, 9},      // fits
  };
  for (const auto& c : cases) {
    BarCodeC o = FromCatalogue("410Л");
    o.PrmV(c.field, c.value);
    BarCodeC u;
    ASSERT_EQ(u.UnPackPrm("NNN1234032400000|" + o.CreateBC2()), 36);
    EXPECT_EQ(u.PrmV(c.field), c.readBack) << "field " << c.field << " value " << c.value;
  }
}

struct UnpackCase {
  std::string text;
  int32_t family;       // 0: refused
  int32_t request = 0;  // for an accepted code
};

TEST_F(OrderCode, UnpackAcceptsOrRefusesAndARefusalChangesNothing) {
  const std::vector<int> example = {1, 1, 2, 4, 0, 0, 1, 0, 0, 1, 3, 0, 1};
  auto part1Of = [](int family) {
    const auto w = BarCodeC::FamilyWidths(family);
    return ExpectedPart1(family, std::vector<int>(w.begin(), w.end()), std::vector<int>(w.size(), 0));
  };
  auto with = [](int family, int field, int value) {
    const auto w = BarCodeC::FamilyWidths(family);
    std::vector<int> v(w.size(), 0);
    v[static_cast<size_t>(field)] = value;
    return ExpectedPart1(family, std::vector<int>(w.begin(), w.end()), v);
  };
  const std::string p0 = "NNN1234032400123";
  const std::string code273 = part1Of(273);
  ASSERT_EQ(code273.size(), 7u);

  const UnpackCase cases[] = {
      {p0 + "|0001264804E8", 36, 123},
      {p0 + "|0001264804e8", 36, 123},           // lower case
      {p0 + "|0001264804E8FF", 36, 123},         // more digits than needed
      {p0 + "|0001264804E8Z", 36, 123},          // what follows the last field is not read
      {p0 + "|0001264804E8|whatever", 36, 123},  // text after a second "|"
      {"ЖЖЖ1234032400123|0001264804E8", 36, 123},  // 16 characters, more bytes
      {"NNN12340324ABCDE|0001264804E8", 36, 0},  // no number at the end of part0
      {"NNN12340324  123|0001264804E8", 36, 123},
      {"NNN1234032412.50|0001264804E8", 36, 12},   // rounded half to even
      {"NNN12340324&HFFF|0001264804E8", 36, 4095},
      {"NNN123403241 234|0001264804E8", 36, 0},
      {"NNN123403240012 |0001264804E8", 36, 12},
      {"1234567890123456789|0001264804E8", 36, 56789},
      {p0 + "|" + code273, 273, 123},
      {p0 + "|" + part1Of(269), 269, 123},
      {p0 + "|" + with(48, 2, 2), 48, 123},
      {p0 + "|" + with(582, 3, 6), 582, 123},

      {p0, 0},                                   // no "|"
      {"", 0},
      {"|", 0},
      {"NNN123403240012|0001264804E8", 0},       // part0 of 15 characters
      {"ЖЖ1234032400123|0001264804E8", 0},       // 15 characters in 17 bytes
      {p0 + "|00012", 0},                        // part1 of 5 characters
      {p0 + "|00012000000", 0},                  // the last field does not fit
      {p0 + "|" + code273.substr(0, 6), 0},      // family 273 needs 26 bits
      {p0 + "|" + part1Of(35), 0},               // no such family
      {p0 + "|" + part1Of(0), 0},
      {p0 + "|" + part1Of(2047), 0},
      {p0 + "|000126480XE8", 0},                 // not a hexadecimal digit inside the fields
      {p0 + "|0001264804EG", 0},
      {p0 + "|000126480ЖE8", 0},
      {p0 + "|X001264804E8", 0},                 // nor in the leading zero bits
      {p0 + "|0001 64804E8", 0},
      {p0 + "|" + with(48, 2, 3), 0},            // duty 3 of family 48 names no variant
      {p0 + "|" + with(582, 3, 7), 0},           // range 7 of family 582 has no digit
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The object already holds an order with a sub-variant and a text of its own.
    BarCodeC o = FromCatalogue("410МС");
    ASSERT_EQ(o.FamilyCode(), 582);
    o.PrmV(0, 5);
    const auto fields = Fields(o);
    const auto widths = WidthsOf(o);
    const std::string part1 = o.CreateBC2();

    EXPECT_EQ(o.UnPackPrm(c.text), c.family);
    EXPECT_EQ(o.DMode(), "410МС");
    EXPECT_EQ(o.SubVariant(), 2);
    if (c.family == 0) {
      EXPECT_EQ(o.FamilyCode(), 582);
      EXPECT_EQ(Fields(o), fields);
      EXPECT_EQ(WidthsOf(o), widths);
      EXPECT_EQ(o.CreateBC2(), part1);
    } else {
      EXPECT_EQ(o.FamilyCode(), c.family);
      EXPECT_EQ(o.RequestN(), c.request);
      const auto w = BarCodeC::FamilyWidths(c.family);
      EXPECT_EQ(WidthsOf(o), std::vector<int>(w.begin(), w.end()));
      if (c.family == 36) {
        for (size_t i = 0; i < example.size(); ++i) EXPECT_EQ(o.PrmV(static_cast<int32_t>(i + 1)), example[i]);
      }
    }
  }
}

TEST_F(OrderCode, FieldAccessAndRequestNumber) {
  BarCodeC empty;
  EXPECT_EQ(empty.UpperField(), -1);
  EXPECT_EQ(empty.RequestN(), 0);
  empty.PrmV(0, 7);  // no fields: ignored
  EXPECT_EQ(empty.PrmV(0), 0);
  EXPECT_EQ(empty.RequestN(), 0);
  EXPECT_EQ(empty.CreateBC2(), "000000");  // the 21 family bits padded to 24
  EXPECT_EQ(empty.DMode(), "");

  BarCodeC o = FromCatalogue("ЕХ");  // family 44, fields 0..7
  ASSERT_EQ(o.UpperField(), 7);
  o.PrmV(0, 42);
  EXPECT_EQ(o.RequestN(), 42);
  const std::pair<int32_t, int32_t> reads[] = {{-1, 0}, {0, 42}, {1, 1}, {6, 1}, {7, 0}, {8, 0}, {1000, 0}};
  for (const auto& [index, value] : reads) EXPECT_EQ(o.PrmV(index), value) << index;
  o.PrmV(8, 3);
  o.PrmV(-1, 3);
  EXPECT_EQ(o.PrmV(8), 0);
  EXPECT_EQ(o.UpperField(), 7);
  o.PrmV(7, 1);
  EXPECT_EQ(o.PrmV(7), 1);
}

TEST_F(OrderCode, Part0NamesDeviceMonthAndRequest) {
  struct Case {
    std::string device;
    year_month_day date;
    int32_t request;
    std::string part0;
  };
  const Case cases[] = {
      {"1234", kMarch2024, 123, "NNN1234032400123"},
      {"123", kMarch2024, 42, "NNNN123032400042"},
      {"123456789", kMarch2024, 0, "3456789032400000"},  // its last seven characters
      {"1234567", year{2009} / December / 31, 99999, "1234567120999999"},
      {"ab12", year{2023} / January / 1, 123456, "NNNAB12012323456"},  // upper case; last five digits
      {"жз12", kMarch2024, 1, "NNNЖЗ12032400001"},        // characters, not bytes
      {"абвгдежз", kMarch2024, 1, "БВГДЕЖЗ032400001"},
      {"", kMarch2024, 5, "NNNNNNN032400005"},
  };
  for (const auto& c : cases) {
    const std::string p = BarCodeM::OrderPart0(c.device, c.date, c.request);
    EXPECT_EQ(p, c.part0) << c.device;
    // It reads back as the request number's last five digits.
    BarCodeC o;
    EXPECT_EQ(o.UnPackPrm(p + "|000120000000"), 36) << p;
    EXPECT_EQ(o.RequestN(), c.request % 100000) << p;
  }
}

}  // namespace
