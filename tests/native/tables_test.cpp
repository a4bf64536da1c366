// Built-in tables of OrvantCF: firmware identification, diameter codes, pulse weights, code page 866, water.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cmath>
#include <string>
#include <vector>

#include "native/bind/nativebind.h"

namespace nb = stx::native;

namespace {

// Converts with iconv; nullopt-like empty result plus ok = false when a character has no counterpart.
std::string Convert(const char* to, const char* from, const std::string& in, bool* ok = nullptr) {
  // The descriptor is opened and closed per call, so no conversion state carries over from one
  // string to the next.
  iconv_t cd = iconv_open(to, from);
  // Four output bytes per input byte is enough for the conversions here: a CP866 character needs
  // at most three bytes in UTF-8, and the other directions do not grow.
  std::string out(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (ok) *ok = r != static_cast<size_t>(-1);
  // Cuts the buffer to what was written. After a failure that is the part before the offending
  // character, which is empty for a single-character input.
  out.resize(out.size() - dstLeft);
  return out;
}

// VerRegId compares bytes in code page 1251 while the literals here are UTF-8, so the Cyrillic
// texts have to be converted first.
std::string To1251(const std::string& utf8) { return Convert("CP1251", "UTF-8", utf8); }

// The position is the expected result of VerRegId and also the index into kFirmwareRow, so the
// order of both arrays must change together.
const char* const kFirmwareTexts[57] = {
    "FB400 25.01.00.01",     "FB400 25.03.30.08",     "FB400 25.11.01.04",     "FB400 25.11.11.05",
    "FB400 25.11.11.06",     "FB400 25.11.11.07",     "FB400 25.11.21.05",     "FB400 25.11.21.06",
    "FB400 25.11.21.07",     "FB400 25.12.01.04",     "FB400 25.12.10.07",     "FB400 25.12.11.07",
    "FB400 25.12.20.07",     "FB400 25.12.21.05",     "FB400 25.12.21.07",     "FB400 25.13.30.08",
    "FB400 25.13.30.09",     "FB400 25.13.30.10",     "FB400 25.13.31.08",     "FB400 25.13.31.09",
    "FB400 25.13.31.10",     "JX200KR 24.11.00.01",   "JX200KR 24.11.10.01",   "JX200KR 24.11.10.03",
    "JX200KR 24.11.10.05",   "ОРВАН НОК 20.01.01.08", "ОРВАН НОК 20.07.05.12", "ОРВАН НОК 20.07.06.15",
    "ОРВАН НОК 20.07.06.17", "ОРВАН НОК 20.11.01.08", "ОРВАН НОК 20.11.02.08", "ОРВАН НОК 20.11.05.09",
    "ОРВАН НОК 20.11.05.10", "ОРВАН НОК 20.11.40.09", "ОРВАН НОК 20.11.42.09", "ОРВАН НОК 20.12.02.08",
    "ОРВАН НОК 20.13.02.08", "ОРВАН НОК 20.13.05.09", "ОРВАН НОК 20.13.05.10", "ОРВАН НОК 20.13.05.11",
    "ОРВАН НОК 20.13.40.09", "ОРВАН НОК 20.13.42.09", "ОРВАН НОК 20.14.02.08", "ОРВАН НОК 20.14.05.11",
    "ОРВАН НОК 20.15.05.09", "ОРВАН НОК 20.15.05.10", "ОРВАН НОК 20.15.05.11", "ОРВАН НОК 20.15.40.09",
    "ОРВАН НОК 20.17.05.12", "ОРВАН НОК 20.17.06.14", "ОРВАН НОК 20.17.06.15", "ОРВАН НОК 20.17.06.16",
    "ОРВАН НОК 20.17.06.17", "ОРВАН НОК 24.11.51.08", "ОРВАН НОК 24.13.51.08", "ОРВАН НОК 24.13.53.08",
    "ОРВАН НОК 24.15.53.08",
};

// Diameter-code row (1..11) of each firmware.
const int kFirmwareRow[57] = {1, 2, 1, 3, 3, 3, 4, 4, 4, 1, 3, 3, 4, 4, 4, 2,  2, 2, 2, 2, 2, 5, 5, 5, 5, 5, 2, 2, 2,
                              6, 4, 6, 6, 7, 6, 4, 3, 8, 8, 8, 9, 8, 3, 8, 10, 10, 10, 11, 2, 2, 2, 2, 2, 6, 8, 8, 10};

// These are the columns of kCodes, in the same order.
const int16_t kDiameters[11] = {10, 20, 32, 40, 50, 65, 80, 100, 150, 200, 250};
// Rows are numbered from 1, so row 0 is an empty filler; a 0 inside a row means that the firmware
// has no code for that diameter. For example, firmware 3 uses row 3, where diameter 20 is the
// second column and gives code 17.
const int16_t kCodes[12][11] = {
    {},
    {10, 20, 0, 40, 0, 0, 80, 0, 150, 0, 0},    {10, 20, 32, 40, 0, 0, 80, 0, 150, 0, 0},
    {10, 17, 20, 40, 80, 150, 0, 0, 0, 0, 0},   {0, 0, 0, 0, 10, 0, 17, 20, 40, 80, 150},
    {10, 20, 17, 40, 0, 0, 80, 0, 150, 0, 0},   {10, 17, 20, 40, 0, 80, 150, 0, 140, 0, 0},
    {10, 17, 20, 40, 0, 80, 150, 0, 300, 0, 0}, {10, 17, 20, 40, 80, 150, 140, 0, 0, 0, 0},
    {10, 17, 20, 40, 80, 150, 300, 0, 0, 0, 0}, {0, 0, 0, 0, 10, 17, 20, 40, 80, 150, 140},
    {0, 0, 0, 0, 10, 17, 20, 40, 80, 150, 300},
};

TEST(OrvantVerRegIdTest, EveryIdentificationTextHasItsIndex) {
  for (int i = 0; i < 57; ++i) EXPECT_EQ(nb::VerRegId(To1251(kFirmwareTexts[i]).c_str()), i) << kFirmwareTexts[i];
}

TEST(OrvantVerRegIdTest, OnlyTheWholeTextInCodePage1251Matches) {
  // Each row differs from a known text in one respect: length, letter case or encoding. The match
  // is exact, with no trimming and no acceptance of a prefix.
  const std::string rows[] = {
      To1251("ОРВАН НОК 24.15.53.08 "),  // trailing space
      To1251("ОРВАН НОК 24.15.53.0"),
      To1251("орван нок 24.15.53.08"),
      "fb400 25.01.00.01",
      "ОРВАН НОК 24.15.53.08",  // UTF-8, not converted
      "",
  };
  for (const auto& text : rows) EXPECT_EQ(nb::VerRegId(text.c_str()), -1) << text;
  // The same text in the right encoding is found, so the rejections above come from the
  // differences and not from a missing entry.
  EXPECT_EQ(nb::VerRegId(To1251("ОРВАН НОК 24.15.53.08").c_str()), 56);
  EXPECT_EQ(nb::VerRegId(nullptr), -1);
}

TEST(OrvantChgDmrValTest, EveryFirmwareAndDiameter) {
  // Walks the full 57 by 11 grid, including the combinations whose expected code is 0.
  for (int row = 0; row < 57; ++row) {
    for (int c = 0; c < 11; ++c) {
      EXPECT_EQ(nb::ChgDmrVal(row, kDiameters[c]), kCodes[kFirmwareRow[row]][c]) << row << " " << kDiameters[c];
    }
  }
}

TEST(OrvantChgDmrValTest, EdgeCases) {
  struct Row {
    int32_t row;
    int16_t diameter, code;
  };
  // A negative firmware index hands the diameter back unchanged, so -1 with 65 gives 65. An index
  // of 57 or more gives 0, and so does a diameter that is not in the table, such as 25, or one the
  // firmware has no code for, such as 32 with firmware 0.
  const Row rows[] = {{-1, 65, 65}, {-100, 0, 0}, {3, 20, 17}, {0, 32, 0}, {0, 25, 0},
                      {6, 250, 150}, {56, 250, 140}, {57, 10, 0}, {1000, 20, 0}};
  for (const Row& r : rows) EXPECT_EQ(nb::ChgDmrVal(r.row, r.diameter), r.code) << r.row << " " << r.diameter;
}

TEST(OrvantFrqOutTest, ByNominalDiameter) {
  struct Row {
    int16_t code;
    float value;
  };
  // The lookup does not interpolate: 15 lies between 10 and 20 but gives 0, as do zero, negative
  // values and 301. It also accepts 90, 140 and 300, which are not among kDiameters.
  const Row rows[] = {{10, 1600}, {20, 400}, {32, 100}, {40, 100}, {50, 50}, {65, 25}, {80, 25},
                      {90, 25},   {100, 15}, {140, 7},  {150, 7},  {200, 4}, {250, 4}, {300, 4},
                      {15, 0},    {0, 0},    {-10, 0},  {301, 0}};
  // Exact comparison is fine because the expected values are small whole numbers, which a float
  // holds exactly.
  for (const Row& r : rows) EXPECT_EQ(nb::FrqOut(r.code), r.value) << r.code;
}

TEST(OrvantCp866Test, EveryCodeAgreesWithIconv) {
  int questionMarks = 0;
  for (int code = 0; code < 256; ++code) {
    bool ok = false;
    // UTF-8 serves as the middle step, so a failure of the second conversion means that the
    // character exists in CP866 but not in CP1251.
    std::string utf8 = Convert("UTF-8", "CP866", std::string(1, static_cast<char>(code)));
    std::string cp1251 = Convert("CP1251", "UTF-8", utf8, &ok);
    // Codes below 128 must come through unchanged; above that, a character without a counterpart
    // is expected as '?'. The cast to uint8_t keeps codes from 0x80 up positive where char is
    // signed.
    int expected = code < 128 ? code : (ok && cp1251.size() == 1 ? static_cast<uint8_t>(cp1251[0]) : '?');
    EXPECT_EQ(nb::From866(static_cast<int16_t>(code)), expected) << std::hex << code;
    if (code >= 128 && expected == '?') ++questionMarks;
  }
  // Pins the split of the upper half: 51 codes fall back to '?' and the other 77 have a
  // counterpart.
  EXPECT_EQ(questionMarks, 51);
}

TEST(OrvantCp866Test, KnownCodesAndCodesOutsideTheTable) {
  struct Row {
    int16_t code, result;
  };
  // Within 0 to 255 the table applies: 0x80 becomes 0xC0, and the line-drawing code 0xC4 becomes
  // 0x3F, the question mark. Outside that range the argument comes back as it is, so -1 and 256
  // must not be used as table indexes.
  const Row rows[] = {{0x80, 0xC0}, {0xA0, 0xE0}, {0xF0, 0xA8}, {0xC4, 0x3F}, {0x41, 0x41},
                      {0xFF, 0xA0}, {0xF9, 0x3F}, {0xFC, 0xB9}, {-1, -1},     {256, 256},   {0x7FFF, 0x7FFF}};
  for (const Row& r : rows) EXPECT_EQ(nb::From866(r.code), r.result) << std::hex << r.code;
}

TEST(OrvantCp866Test, BufferConvertedInPlace) {
  // Both code pages use one byte per character, which is what makes conversion in place possible
  // without changing the length.
  std::string text866 = Convert("CP866", "UTF-8", "Расход Q=1,5 м3/ч");
  std::vector<uint8_t> buf(text866.begin(), text866.end());
  buf.push_back(0x80);  // beyond the count: left alone
  nb::Cvt866(buf.data(), static_cast<int16_t>(text866.size()));
  EXPECT_EQ(std::string(buf.begin(), buf.end() - 1), To1251("Расход Q=1,5 м3/ч"));
  EXPECT_EQ(buf.back(), 0x80);

  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  // The buffer starts with a zero byte, so this also shows that the count decides the length and
  // that a zero does not end the conversion.
  nb::Cvt866(all.data(), 256);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(all[i], nb::From866(static_cast<int16_t>(i))) << i;

  uint8_t untouched[2] = {0x80, 0x81};
  // A count of zero or less converts nothing, so a negative value must not turn into a large
  // unsigned length.
  nb::Cvt866(untouched, 0);
  nb::Cvt866(untouched, -5);
  EXPECT_EQ(untouched[0], 0x80);
  EXPECT_EQ(untouched[1], 0x81);
}

TEST(OrvantWaterTest, ReferenceRows) {
  struct Row {
    const char* what;
    double value, expected;
  };
  // The density table has two pressure columns, 0.1 and 0.2, and other pressures follow the
  // straight line through them. At 20 C, 0.15 gives the mean, 998.267, and 0.3 lies two column
  // widths from 0.1, giving 998.244 + 2 x 0.046 = 998.336.
  const Row rows[] = {
      {"density 0 C", nb::DensityW(0, 0.1), 999.896},    {"density 4 C", nb::DensityW(4, 0.1), 1000.024},
      {"density 20 C", nb::DensityW(20, 0.1), 998.244},  {"density 50 C", nb::DensityW(50, 0.1), 988.076},
      {"density 100 C", nb::DensityW(100, 0.1), 958.413}, {"density 0 C p 0.2", nb::DensityW(0, 0.2), 999.945},
      {"density 4 C p 0.2", nb::DensityW(4, 0.2), 1000.072}, {"density 20 C p 0.2", nb::DensityW(20, 0.2), 998.29},
      {"density 50 C p 0.2", nb::DensityW(50, 0.2), 988.119}, {"density 100 C p 0.2", nb::DensityW(100, 0.2), 958.459},
      {"density 20 C p 0.15: the mean", nb::DensityW(20, 0.15), (998.244 + 998.29) / 2},
      {"density 20 C p 0.3: beyond", nb::DensityW(20, 0.3), 998.244 + 2 * (998.29 - 998.244)},
      {"viscosity 0 C", nb::VjazW(0), 1.7905},     {"viscosity 20 C", nb::VjazW(20), 1.004},
      {"viscosity 40 C", nb::VjazW(40), 0.6591},   {"viscosity 100 C", nb::VjazW(100), 0.2944},
      {"viscosity 150 C", nb::VjazW(150), 0.1992}, {"viscosity 168 C", nb::VjazW(168), 0.1799},
      {"sound 0 C", nb::WavVelW(0), 1.4014},       {"sound 20 C", nb::WavVelW(20), 1.4827},
      {"sound 40 C", nb::WavVelW(40), 1.5289},     {"sound 74 C", nb::WavVelW(74), 1.5711},
      {"sound 100 C", nb::WavVelW(100), 1.6123},   {"sound 168 C", nb::WavVelW(168), 2.0197},
  };
  // The small tolerance absorbs floating-point rounding from the interpolation; it is far below
  // the last digit of the reference values.
  for (const Row& r : rows) EXPECT_NEAR(r.value, r.expected, 1e-9) << r.what;
}

TEST(OrvantWaterTest, LinearBetweenWholeDegreesAndBeyondTheEnds) {
  double v20 = nb::VjazW(20), v21 = nb::VjazW(21);
  // Halfway between two whole degrees is their mean, and the quarter point below shows that the
  // weight follows the fraction and is not simply one half.
  EXPECT_NEAR(nb::VjazW(20.5), (v20 + v21) / 2, 1e-12);
  EXPECT_NEAR(nb::VjazW(20.25), v20 + (v21 - v20) / 4, 1e-12);
  double v0 = nb::VjazW(0), v1 = nb::VjazW(1);
  EXPECT_NEAR(nb::VjazW(-1), v0 - (v1 - v0), 1e-12);  // first segment carried on below 0
  double s167 = nb::WavVelW(167), s168 = nb::WavVelW(168);
  // The last segment, 167 to 168, is extended: 170 lies two degrees past the end, so twice its
  // slope is added to the value at 168.
  EXPECT_NEAR(nb::WavVelW(170), s168 + 2 * (s168 - s167), 1e-12);
  double d99 = nb::DensityW(99, 0.1), d100 = nb::DensityW(100, 0.1);
  // Density ends at 100 C, earlier than the other two tables, so its last segment is 99 to 100.
  EXPECT_NEAR(nb::DensityW(102, 0.1), d100 + 2 * (d100 - d99), 1e-9);
  double d0 = nb::DensityW(0, 0.1), d1 = nb::DensityW(1, 0.1);
  EXPECT_NEAR(nb::DensityW(-0.5, 0.1), d0 - 0.5 * (d1 - d0), 1e-9);
  // NaN has to come out as NaN. It compares false with everything, so range checks alone do not
  // keep it away from a table index.
  EXPECT_TRUE(std::isnan(nb::VjazW(std::nan(""))));
  // Converting 1e300 to an integer is undefined behaviour, so the end segment must be chosen
  // before such a conversion; the extended line itself still fits in a double.
  EXPECT_TRUE(std::isfinite(nb::WavVelW(1e300)));
}

TEST(OrvantWaterTest, CurvesHaveThePhysicalShape) {
  // Stops at 167 because t + 1 must stay inside the table, whose last row is 168; beyond it the
  // test would compare extrapolated values.
  for (int t = 0; t < 168; ++t) {
    EXPECT_GT(nb::VjazW(t), nb::VjazW(t + 1)) << t;      // viscosity falls with temperature
    EXPECT_LT(nb::WavVelW(t), nb::WavVelW(t + 1)) << t;  // the table's sound velocity rises
  }
  for (int t = 0; t < 100; ++t) {
    EXPECT_LT(nb::DensityW(t, 0.1), nb::DensityW(t, 0.2)) << t;  // denser at higher pressure
    // The step from 3 to 4 is left out of both branches because the maximum lies close to it. The
    // steps before it must rise and those from 4 on must fall.
    if (t >= 4) {
      EXPECT_GT(nb::DensityW(t, 0.1), nb::DensityW(t + 1, 0.1)) << t;
    } else if (t < 3) {
      EXPECT_LT(nb::DensityW(t, 0.1), nb::DensityW(t + 1, 0.1)) << t;  // maximum near 4 C
    }
  }
}

}  // namespace
