// The later meter's register map as data: the variant of an identification text, the service window's runs and
// groups per variant, the standard settings register by register, the clock conversions, and the range rule
// shared with the PEL meter. No line: the tables are checked as they are.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drivers/electromagnetic/common/range_mode.h"
#include "drivers/electromagnetic/gt77/gt77_protocol.h"
#include "drivers/electromagnetic/gt77/ovgt77c.h"

namespace {

using namespace gt77_protocol;
using Runs = std::vector<gt77_protocol::Run>;

// ---------------------------------------------------------------------------------------------------- variant
TEST(Gt77Variant, FromIdentificationText) {
  struct Case {
    std::string text;
    int32_t variant;
  };
  const Case cases[] = {
      {"Расходомер-ЭМ 41.85.16.00", 6},
      {"41.85.17.00", 0},  // between the groups of variants 6 and 7
      {"41.79.01.02", 4},
      {"41.77.00.00", 1},
      {"41.77.99.99", 1},
      {"41.78.12.34", 2},
      {"41.81.00.00", 5},
      {"41.85.00.00", 3},
      {"41.85.15.99", 3},
      {"41.85.16.99", 6},
      {"41.85.20.00", 7},
      {"41.85.99.99", 7},
      {"41.80.00.00", 0},
      {"41.84.99.99", 0},
      {"41.76.99.99", 0},
      {"ГТ 77", 0},              // no version group at all
      {"41.", 0},                // nothing after it
      {"41.ab.cd.ef", 0},        // not a number once the dots are gone
      {"41.78", 0},              // too short to be any variant's number
      {"41.78.12.34.56", 2},     // only the eight characters after "41." count
      {"41.7812345678", 0},      // eight digits: a number beyond every group
      {"x41.x 41.78.00.00", 0},  // the first "41." decides
      {"40.78.00.00", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VariantOfText(c.text), c.variant) << c.text;
}

TEST(Gt77Variant, NumberBoundaries) {
  // Both ends of each group are tried. Variant numbers do not rise with the version: 79xxxx is 4
  // and 81xxxx is 5, while 85xxxx is split into 3, 6 and 7 with a gap from 851700 to 851999. A
  // negative number gives 0 and does not lose its sign.
  const std::pair<int64_t, int32_t> cases[] = {
      {769999, 0}, {770000, 1}, {779999, 1}, {780000, 2}, {789999, 2}, {790000, 4}, {799999, 4},  {800000, 0},
      {809999, 0}, {810000, 5}, {819999, 5}, {820000, 0}, {849999, 0}, {850000, 3}, {851599, 3},  {851600, 6},
      {851699, 6}, {851700, 0}, {851999, 0}, {852000, 7}, {859999, 7}, {860000, 0}, {-780000, 0},
  };
  for (const auto& [n, v] : cases) EXPECT_EQ(VariantOfNumber(n), v) << n;
}

// ---------------------------------------------------------------------------------------------------- view runs
constexpr Bank H = Bank::Holding;
constexpr Bank I = Bank::Input;
constexpr Bank C = Bank::Coil;
constexpr Bank D = Bank::Discrete;

// A run is bank, first address and count, where the count is in values and not registers: one
// value at 0x8000 is a long of two registers, and one at 0xC02E a float of two.
const Runs kCommonReads = {{H, 0, 8},      {H, 21, 3}, {H, 0x4001, 1}, {H, 0x4011, 1}, {H, 0x8000, 1},
                           {H, 0xC02E, 1}, {I, 0, 2},  {I, 7, 1},      {I, 0xC008, 1}};

// The first list is taken by value, so kCommonReads stays as it is. Order matters, because the
// runs are compared as a sequence.
Runs Joined(Runs a, const Runs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Gt77ViewReads, RunsPerVariant) {
  // Three input floats from 0xC000 cover 0xC000, 0xC002 and 0xC004. Variant 5 reads only the first
  // of them and no 0xC048, which is why it does not use this list.
  const Runs step10 = {{I, 0xC000, 3}, {H, 0xC048, 2}};
  const Runs later = {{H, 38, 1}, {H, 50, 2}, {I, 0x4007, 3}, {I, 0x4011, 1}};
  struct Case {
    int32_t variant;
    Runs runs;
  };
  const Case cases[] = {
      {0, Joined(kCommonReads, step10)},
      {1, Joined(kCommonReads, step10)},
      {2, Joined(Joined(kCommonReads, step10), {{C, 2, 2}, {D, 0, 1}, {I, 14, 1}})},
      {3, Joined(Joined(kCommonReads, step10), later)},
      {4, Joined(Joined(kCommonReads, step10),
                 {{H, 51, 4}, {H, 58, 1}, {H, 0xC066, 2}, {I, 0x8026, 1}, {D, 0, 1}, {I, 0xC032, 1}})},
      {5, Joined(Joined(kCommonReads, {{I, 0xC000, 1}}),
                 {{H, 16, 1}, {H, 59, 1}, {I, 8, 2}, {I, 0x4000, 1}, {I, 0x8040, 1}, {I, 0xC01E, 1}, {H, 0xC060, 2}})},
      {6, Joined(Joined(Joined(kCommonReads, step10), later), {{H, 54, 1}})},
      {7, Joined(Joined(Joined(kCommonReads, step10), later), {{H, 54, 1}, {H, 0x800A, 1}})},
  };
  for (const Case& c : cases) {
    const ViewReads r = ReadsForView(c.variant);
    EXPECT_EQ(r.runs, c.runs) << "variant " << c.variant;
    // Qmax goes into the row right after step 10, whatever the variant adds after it.
    EXPECT_EQ(r.runsBeforeQmax, kCommonReads.size() + (c.variant == 5 ? 1 : 2)) << "variant " << c.variant;
  }
}

TEST(Gt77ViewGroups, OrderAndBitsPerVariant) {
  struct Case {
    int32_t variant;
    std::vector<uint32_t> bits;
  };
  // The order is part of the expectation and is not numeric. Bit 0x0002 comes again in the tails
  // of variants 3, 6 and 7, so one bit can select two groups there and a lookup by bit alone would
  // find just the first.
  const std::vector<uint32_t> common = {0x0001, 0x1000, 0x0002, 0x0004, 0x0080, 0x0800, 0x0008, 0x2000, 0x0010};
  auto with = [&common](std::vector<uint32_t> tail) {
    std::vector<uint32_t> b = common;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  const Case cases[] = {
      {0, common},
      {1, common},
      {2, with({0x0020})},
      {3, with({0x0002, 0x0040})},
      {4, with({0x0040, 0x0100, 0x0200})},
      {5, with({0x0040, 0x0200, 0x0400})},
      {6, with({0x0002, 0x0040})},
      {7, with({0x0002, 0x0040, 0x10000})},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> bits;
    for (const ViewGroup& g : GroupsForView(c.variant)) bits.push_back(g.bit);
    EXPECT_EQ(bits, c.bits) << "variant " << c.variant;
  }
}

TEST(Gt77ViewGroups, RequestsOfTheGroups) {
  // nth picks among groups sharing a bit. It is lowered only when the bit matches, since && stops
  // before it otherwise: find(3, 0x0002, 1) passes over the first match, taking nth to 0, and
  // returns the second. A group that is not found comes back with no runs.
  auto find = [](int32_t v, uint32_t bit, size_t nth = 0) {
    for (const ViewGroup& g : GroupsForView(v)) {
      if (g.bit == bit && nth-- == 0) return g;
    }
    return ViewGroup{0, {}};
  };
  // The display settings: H 5 and 6 travel together, 3, 4 and 7 alone.
  EXPECT_EQ(find(1, 0x0002).runs, (Runs{{H, 3, 1}, {H, 4, 1}, {H, 5, 2}, {H, 7, 1}}));
  EXPECT_EQ(find(1, 0x0004).runs, (Runs{{H, 21, 1}, {H, 22, 2}}));
  EXPECT_EQ(find(3, 0x0002, 1).runs, (Runs{{H, 38, 1}}));
  // What a bit covers depends on the variant: 0x0040 is the run at H 50 here, while in variant 4
  // the same bit ends with the detector switch.
  EXPECT_EQ(find(6, 0x0040).runs, (Runs{{H, 50, 2}}));
  EXPECT_EQ(find(5, 0x0400).runs, (Runs{{H, 0xC060, 2}}));
  EXPECT_EQ(find(4, 0x0200).runs, (Runs{{H, 0xC068, 1}}));
  EXPECT_EQ(find(2, 0x0020).runs, (Runs{{C, 2, 1}}));
  EXPECT_EQ(find(4, 0x0040).after, After::DetectorSwitch);
  EXPECT_EQ(find(7, 0x10000).after, After::Clock);
  EXPECT_EQ(find(0, 0x0001).after, After::NetAddr);
  EXPECT_EQ(find(0, 0x2000).after, After::DevNum);
  EXPECT_EQ(find(0, 0x0010).after, After::ImpulseW);
}

// Every run the driver reads or writes for the window lies inside the image element range of its bank, so no
// variant's read can be refused for want of room or reach past the image.
TEST(Gt77Runs, EveryRunFitsTheImage) {
  // The driver is created only for the sizes of its images and is given no line.
  OvGT77C d;
  auto last = [&d](const gt77_protocol::Run& r) {
    // Words are stored in two images per bank: addresses below 0x4000 go to WChr or RChr, the rest
    // to WInt or RInt. Longs and floats are told apart by width alone.
    const bool hi = r.addr >= 0x4000;
    switch (r.bank) {
      case Bank::Coil:
        return d.WByte.Last();
      case Bank::Discrete:
        return d.RByte.Last();
      case Bank::Holding:
        switch (WidthOf(r.bank, r.addr)) {
          case Width::Float:
            return d.WSng.Last();
          case Width::Long:
            return d.WLng.Last();
          case Width::Word:
            return hi ? d.WInt.Last() : d.WChr.Last();
        }
        break;
      case Bank::Input:
        switch (WidthOf(r.bank, r.addr)) {
          case Width::Float:
            return d.RSng.Last();
          case Width::Long:
            return d.RLng.Last();
          case Width::Word:
            return hi ? d.RInt.Last() : d.RChr.Last();
        }
        break;
    }
    // Reached only for a bank or width the switches do not know. As -1 is below any valid index,
    // the bound check then fails instead of passing unnoticed.
    return -1;
  };
  for (int32_t v = 0; v <= 7; ++v) {
    Runs all = ReadsForView(v).runs;
    for (const ViewGroup& g : GroupsForView(v)) all.insert(all.end(), g.runs.begin(), g.runs.end());
    for (const gt77_protocol::Run& r : all) {
      // An empty run would slip through the next check, because its computed last element lies
      // before its first.
      EXPECT_GT(r.count, 0) << "variant " << v << " at " << r.addr;
      // The last element touched is the index plus the count less one: two floats at 0xC048 start
      // at index 36 and end at 37, which must not exceed the last element of WSng.
      EXPECT_LE(IndexOf(r.bank, r.addr) + r.count - 1, last(r)) << "variant " << v << " at " << r.addr;
    }
  }
}

TEST(Gt77Runs, WidthAndIndexOfAddresses) {
  struct Case {
    Bank bank;
    uint16_t addr;
    Width width;
    int32_t index;
  };
  // The index is the offset within the 0x4000 block, halved for two-register values: 0x4011 gives
  // 17, 0x800A gives 10 / 2 = 5 and 0xC02E gives 46 / 2 = 23.
  const Case cases[] = {
      {H, 54, Width::Word, 54},      {H, 0x4011, Width::Word, 17}, {H, 0x800A, Width::Long, 5},
      {H, 0xC02E, Width::Float, 23}, {I, 0x8026, Width::Long, 19}, {I, 0xC032, Width::Float, 25},
      {I, 0x4007, Width::Word, 7},   {C, 3, Width::Word, 3},       {D, 0, Width::Word, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WidthOf(c.bank, c.addr), c.width) << c.addr;
    EXPECT_EQ(IndexOf(c.bank, c.addr), c.index) << c.addr;
  }
}

// ---------------------------------------------------------------------------------------------------- standard
TEST(Gt77Standard, CutOffFromModificationCode) {
  // No single threshold on the leading number explains these: 4139 gives 2 and 4140 gives 1, yet
  // 199 gives 1 as well. An empty code, one that is too short or one starting with letters falls
  // back to 2.
  const std::pair<std::string, int16_t> cases[] = {
      {"4150ЛФ", 1}, {"4120ЛФ", 2}, {"4139", 2}, {"4140", 1}, {"", 2}, {"ЛФ41", 2}, {"199*", 1}, {"7", 2},
  };
  for (const auto& [code, m] : cases) EXPECT_EQ(CutOffOfDMode(code), m) << code;
}

TEST(Gt77Standard, WritesRegisterByRegister) {
  struct Case {
    const char* name;
    // The first three inputs are the variant, whether the meter is reversible, and the
    // modification code. The code decides registers 3 and 4 through the cut-off rule: "4120" puts
    // 2 there and "4150" puts 1.
    StdInput in;
    // This goes to StdWritesRest only. In the variant 3 case its 1.0 becomes the first value at
    // 0xC006, 0xC00E and 0xC016.
    float kr;
    std::vector<StdWrite> first, rest;
  };
  // Each write is a start address and consecutive values, so {5, {171, 5}} fills registers 5 and
  // 6. In these cases a forward-only meter gets {1, 3} at 22 and its three reverse pairs reset,
  // while a reversible one gets {0, 1} and keeps the pairs. Variants 4 and 5 are given 64 as the
  // fifth input but have 20 written in its place.
  const Case cases[] = {
      {"variant 1, forward only",
       {1, false, "4120", 8, 62.5, 1, 0},
       0,
       {{3, {2}},
        {4, {2}},
        {13, {2}},
        {21, {3}},
        {22, {1, 3}},
        {24, {1}},
        {5, {171, 5}},
        {35, {2}},
        {41, {10}},
        {0x4011, {200, 0}},
        {0x4014, {1600, 0}},
        {0xC02E, {8, 62.5}}},
       {{0x8006, {0}}, {0xC006, {0, 0}}, {0xC00E, {0, 0}}, {0xC016, {0, 0}}}},
      {"variant 2, reversible",
       {2, true, "4150", 8, 62.5, 1, 0},
       0,
       {{3, {1}},
        {4, {1}},
        {13, {2}},
        {21, {3}},
        {22, {0, 1}},
        {24, {3}},
        {5, {191, 5}},
        {35, {1}},
        {41, {10}},
        {0x4011, {200, 0}},
        {0x4014, {1600, 0}},
        {0xC02E, {8, 62.5}}},
       {{0x8006, {0}}}},
      {"variant 3, forward only",
       {3, false, "4120", 8, 20, 1, 0},
       1.0f,
       {{3, {2}},
        {4, {2}},
        {21, {3}},
        {22, {1, 3}},
        {24, {1}},
        {5, {255, 3}},
        {38, {4, 32}},
        {35, {0}},
        {41, {10}},
        {0x4011, {100}},
        {0x4014, {500}},
        {0xC02E, {8, 20}}},
       {{0xC006, {1, 0}}, {0xC00E, {1, 0}}, {0xC016, {1, 0}}, {50, {1}}}},
      {"variant 4, reversible",
       {4, true, "4120", 8, 64, 1, 0},
       0,
       {{3, {2}},
        {4, {2}},
        {13, {2}},
        {21, {3}},
        {22, {0, 1}},
        {24, {4}},
        {5, {191, 5}},
        {35, {2}},
        {41, {10}},
        {0x4011, {200, 0}},
        {0x4014, {500, 0}},
        {0xC02E, {8, 20}}},
       {{0x8006, {0}}, {51, {0}}}},
      {"variant 5, forward only",
       {5, false, "4120", 8, 64, 0, 1},
       0,
       {{3, {2}},
        {4, {2}},
        {21, {3}},
        {22, {1, 3}},
        {24, {1}},
        {5, {243, 5}},
        {35, {2}},
        {41, {10}},
        {0x4011, {200, 0}},
        {0x4014, {500, 0}},
        {0xC02E, {8, 20}}},
       {{0xC006, {0, 0}}, {0xC00E, {0, 0}}, {0xC016, {0, 0}}, {16, {1}}}},
      {"variant 5, reversible",
       {5, true, "4120", 8, 64, 0, 1},
       0,
       {{3, {2}},
        {4, {2}},
        {21, {3}},
        {22, {0, 1}},
        {24, {3}},
        {5, {255, 5}},
        {35, {2}},
        {41, {10}},
        {0x4011, {200, 0}},
        {0x4014, {500, 0}},
        {0xC02E, {8, 20}}},
       {{16, {1}}}},
      {"variant 7, reversible",
       {7, true, "4150", 8, 20, 0, 1},
       0,
       {{3, {1}},
        {4, {1}},
        {21, {3}},
        {22, {0, 1}},
        {24, {4}},
        {5, {255, 3}},
        {38, {4, 32}},
        {35, {0}},
        {41, {10}},
        {0x4011, {100}},
        {0x4014, {500}},
        {0xC02E, {8, 20}}},
       {{50, {0}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StdWritesFirst(c.in), c.first) << c.name;
    EXPECT_EQ(StdWritesRest(c.in, c.kr), c.rest) << c.name;
  }
  // Variant 6 needs the range II coefficient only when it is forward-only, since a reversible
  // meter has no reverse pairs reset and so nowhere to put it.
  EXPECT_TRUE(NeedsRangeTwoK({6, false, "", 0, 0, 0, 0}));
  EXPECT_FALSE(NeedsRangeTwoK({6, true, "", 0, 0, 0, 0}));
  EXPECT_FALSE(NeedsRangeTwoK({4, false, "", 0, 0, 0, 0}));
}

// ---------------------------------------------------------------------------------------------------- clock
TEST(Gt77Clock, SecondsAndShift) {
  // 2 January 1970, 12:00 local time.
  EXPECT_EQ(ClockSeconds(1.5, 0), 129600);
  // The second argument counts half hours of 1800 seconds: 4 adds 7200 and -1 takes off 1800.
  EXPECT_EQ(ClockSeconds(1.5, 4), 129600 + 7200);
  EXPECT_EQ(ClockSeconds(1.5, -1), 129600 - 1800);
  const double now = 20000.25;
  // Builds the clock reading of a meter that is the given number of hours away from now, in whole
  // seconds since 1970.
  const auto at = [now](double hours) { return static_cast<int32_t>(std::llround((now + hours / 24) * 86400)); };
  // The shift is rounded to the nearest half hour, so 14 minutes over vanish and 16 minutes over
  // count as 0.5. The result is in hours, unlike the half hours that ClockSeconds takes.
  const std::pair<double, double> shifts[] = {
      {0, 0}, {2, 2}, {-3, -3}, {1 + 14.0 / 60, 1}, {1 + 16.0 / 60, 1.5}, {-(14.0 / 60), 0}, {-(16.0 / 60), -0.5}};
  for (const auto& [hours, shift] : shifts) EXPECT_EQ(TimeShiftHours(at(hours), now), shift) << hours;
}

// ---------------------------------------------------------------------------------------------------- range mode
TEST(RangeMode, BoundsAndCoefficients) {
  std::array<float, 12> same{1.01f, 0.1f, 1.02f, 0.2f, 1.01f, 0.1f, 1.02f, 0.2f, 1.03f, 0.3f, 1.04f, 0.4f};
  std::array<float, 12> otherK = same;
  otherK[4] = 1.05f;  // range II forward
  std::array<float, 12> otherRev = same;
  otherRev[6] = 1.05f;  // range II reverse
  struct Case {
    const char* name;
    em::RangeBoundSet m;
    const std::array<float, 12>* c;
    int32_t direction;
    bool twoBounds;
    int32_t mode;
    bool bad;
  };
  // Mode 1 means that the ranges with a width share their coefficients in the compared direction,
  // 2 that they differ, and 0 that no mode can be given. With bounds 0, 286, 286, 10000, 10000,
  // 10000, range III is empty, so its other values do not count and the mode is 1; starting III at
  // 5000 makes it 2.
  const Case cases[] = {
      {"I and II equal, III of width 0", {0, 286, 286, 10000, 10000, 10000}, &same, 1, false, 1, false},
      {"another K in II", {0, 286, 286, 10000, 10000, 10000}, &otherK, 1, false, 2, false},
      {"another K in II, reverse compared", {0, 286, 286, 10000, 10000, 10000}, &otherK, -1, false, 1, false},
      {"another reverse K in II", {0, 286, 286, 10000, 10000, 10000}, &otherRev, -1, false, 2, false},
      {"III differs but has width 0", {0, 286, 286, 10000, 10000, 10000}, &same, 1, false, 1, false},
      {"III in use and different", {0, 286, 286, 5000, 5000, 10000}, &same, 1, false, 2, false},
      {"one range", {0, 10000, 10000, 10000, 10000, 10000}, &otherK, 1, false, 1, false},
      {"valid, not complete", {50, 1000, 1000, 4000, 4000, 9900}, &same, 1, false, 2, true},
      {"no range has a width", {0, 0, 0, 0, 0, 0}, &same, 1, false, 0, true},
      {"first bound below 0", {-1, 286, 286, 10000, 10000, 10000}, &same, 1, false, 0, true},
      {"upper bound above the end", {0, 286, 286, 10000, 10000, 10001}, &same, 1, false, 0, true},
      {"bounds out of order", {0, 286, 500, 400, 400, 10000}, &same, 1, false, 0, true},
      {"two points", {0, 286, 286, 10000, 10000, 10000}, &otherK, 1, true, 2, false},
      {"two points, first at 0", {0, 0, 0, 10000, 10000, 10000}, &same, 1, true, 0, false},
      {"two points, out of order", {0, 5000, 5000, 4000, 4000, 10000}, &same, 1, true, 0, true},
  };
  for (const Case& c : cases) {
    // The two verdicts are independent. Bounds from 50 to 9900 still give mode 2 although they are
    // reported bad for not covering 0 to 10000, and a first point at 0 in the two-point form gives
    // mode 0 with bounds that are not bad.
    EXPECT_EQ(em::RangeModeOf(c.m, *c.c, c.direction, c.twoBounds), c.mode) << c.name;
    EXPECT_EQ(em::RangeBoundsBad(c.m), c.bad) << c.name;
  }
}

}  // namespace
