// Numeric and list routines shared by the whole program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/splpubv.h"
#include "platform/basic/numeric.h"

namespace {

struct SignifCase {
  double x;
  int digits;
  const char* text;
};

TEST(FormatSignif, WorkedValuesAndEdges) {
  const SignifCase cases[] = {
      {1234.5678, 3, "1235"},
      {12.345, 3, "12.3"},
      {10, 3, "10."},
      {10.5, 3, "10.5"},
      {9.99, 3, "9.99"},
      {0.012345, 3, "0.0123"},
      {0, 3, "0."},
      {-5, 3, "-5."},
      {0.5, 0, "0.5"},
      {123456789, 7, "123456789"},
      {5, 3, "5."},
      {-0.5, 3, "-0.5"},
      {1e-20, 3, "0."},                    // eleven decimals, all zero
      {1e20, 3, "100000000000000000000"},  // no point without decimals
      {100, 3, "100."},                    // the decade boundary belongs to the lower decade
      {100.5, 3, "101"},                   // halves away from zero
      {-100.5, 3, "-101"},
      {2.5, 1, "3"},
      {-2.5, 1, "-3"},
      {0.000123456, 2, "0.00012"},
      {1e-12, 3, "0."},
      {0.5, 15, "0.5"},                    // a count above 10 gets exactly one more
      {1.25, -4, "1"},                     // a negative count counts as one digit
      {99.95, 3, "100."},                  // rounds into the next decade, the decimals stay as counted
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplPubV::FormatSignif(c.x, c.digits), c.text) << c.x << " with " << c.digits << " digits";
}

// A Single reading scaled into a Double: the value printed has the Single's digits, not its binary noise. Every
// maximum flow a meter can report in m3/h with up to two decimals, turned into l/min as the drivers do.
TEST(SingleReading, PrintsTheReadingNotTheSinglesNoise) {
  EXPECT_EQ(stx::CStr(SplPubV::SingleReading(36.0f * 16.6666666666667)), "600");
  EXPECT_EQ(stx::CStr(SplPubV::SingleReading(36.6f * 16.6666666666667)), "610");
  EXPECT_EQ(SplPubV::SingleReading(0.1f), 0.1);
  EXPECT_EQ(SplPubV::SingleReading(-12.5), -12.5);
  EXPECT_EQ(SplPubV::SingleReading(0), 0);
  for (const double v : {1e300, -1e300, std::numeric_limits<double>::infinity()})
    EXPECT_EQ(SplPubV::SingleReading(v), v) << "no Single holds it";
  EXPECT_TRUE(std::isnan(SplPubV::SingleReading(std::nan(""))));
  for (int hundredths = 1; hundredths <= 200000; hundredths += 7) {
    const float m3h = static_cast<float>(hundredths / 100.0);
    const double raw = m3h * 16.6666666666667;
    const double lpm = SplPubV::SingleReading(raw);
    const std::string text = stx::CStr(lpm);
    size_t digits = 0;
    bool leading = true;
    for (char c : text.substr(0, text.find('E'))) {
      if (c < '0' || c > '9' || (leading && c == '0')) continue;
      leading = false;
      ++digits;
    }
    ASSERT_LE(digits, 7u) << m3h << " m3/h: " << text;
    ASSERT_NEAR(lpm, raw, std::abs(raw) * 6e-7) << m3h << " m3/h: the Single's seven digits";
  }
}

TEST(NearestIndex, AscendingDescendingAndEmpty) {
  const std::vector<double> up = {10, 15, 20, 25};
  const std::vector<double> down = {25, 20, 15, 10};
  struct Case {
    const std::vector<double>* list;
    double x, dir;
    int32_t index;
  } cases[] = {
      {&up, 17.5, 1, 2},   // tie: the entry at or past x
      {&up, 17, 1, 1},
      {&up, 5, 1, 0},
      {&up, 400, 1, 3},
      {&up, 15, 1, 1},
      {&up, 24, 0, 3},     // dir 0 counts as ascending
      {&down, 17.5, -1, 2},   // tie: the entry at or past x in the list's order
      {&down, 12, -1, 3},
      {&down, 100, -1, 0},
      {&down, 1, -1, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(SplPubV::NearestIndex(c.x, *c.list, c.dir), c.index) << c.x;
  EXPECT_EQ(SplPubV::NearestIndex(3, std::vector<double>{}, 1), -1);
}

TEST(FindLong, FirstEqualEntry) {
  const std::vector<int32_t> list = {4, 7, 7, -1};
  EXPECT_EQ(SplPubV::FindLong(7, list), 1);
  EXPECT_EQ(SplPubV::FindLong(-1, list), 3);
  EXPECT_EQ(SplPubV::FindLong(5, list), -1);
  EXPECT_EQ(SplPubV::FindLong(5, std::vector<int32_t>{}), -1);
}

TEST(PlusList, ParseJoinAndVirtualNames) {
  struct Case {
    const char* text;
    int32_t maxRow;
    std::vector<int32_t> kept;
  } cases[] = {
      {"2+0+7+9", 8, {2, 7}},
      {"+", 8, {}},
      {"3+5+12", -1, {3, 5, 12}},
      {"3+x+5", 0, {3, 5}},
      {" 4 + 2.5 + 3.5", 0, {4, 2, 4}},  // halves to the even neighbour
      {"-3+6", 0, {6}},
      {"", 0, {}},
      {"1+99999999999+2", 0, {1, 2}},     // a number beyond 32 bits names no row
  };
  for (const auto& c : cases) {
    std::vector<int32_t> list = {42};
    EXPECT_EQ(SplPubV::ParsePlusList(c.text, list, c.maxRow), static_cast<int32_t>(c.kept.size()) - 1) << c.text;
    EXPECT_EQ(list, c.kept) << c.text;
  }
  EXPECT_EQ(SplPubV::JoinPlusList(std::vector<int32_t>{3, 5, 12}), "3 + 5 + 12");
  EXPECT_EQ(SplPubV::JoinPlusList(std::vector<int32_t>{}), "");

  struct NameCase {
    const char* text;
    const char* shown;
  } names[] = {
      {"=0", "Ошибка: =0"},
      {"  =1+2 ", "= 1 + 2"},
      {"Прибор", "Прибор"},
      {" Прибор ", " Прибор "},  // not trimmed
      {"=3+x+5", "= 3 + 5"},
      {" =", "Ошибка:  ="},     // the untrimmed text follows the colon and its blank
  };
  for (const auto& n : names) EXPECT_EQ(SplPubV::VirtualNameText(n.text, -1), n.shown) << n.text;
  EXPECT_EQ(SplPubV::VirtualNameText("=3+50", 36), "= 3");
}

TEST(CommaLists, PartsThatAreNoNumberAreSkipped) {
  std::vector<double> d;
  EXPECT_EQ(SplPubV::ParseDoubleList("1,x,3", d, ","), 1);
  EXPECT_EQ(d, (std::vector<double>{1, 3, 0}));
  EXPECT_EQ(SplPubV::ParseDoubleList(" 1.5 ; -2e1 ", d, ";"), 1);
  EXPECT_EQ(d, (std::vector<double>{1.5, -20}));
  d = {7};
  EXPECT_EQ(SplPubV::ParseDoubleList("a,b", d, ","), -1);
  EXPECT_TRUE(d.empty());
  d = {7};
  EXPECT_EQ(SplPubV::ParseDoubleList("", d, ","), -1);
  EXPECT_TRUE(d.empty());
  EXPECT_EQ(SplPubV::ParseDoubleList("1,2", d, ","), 1);  // "," is no decimal separator, it splits
  EXPECT_EQ(d, (std::vector<double>{1, 2}));

  std::vector<int32_t> l;
  EXPECT_EQ(SplPubV::ParseLongList("10, 2.5,x,3.5,&H10", l, ","), 3);
  EXPECT_EQ(l, (std::vector<int32_t>{10, 2, 4, 16, 0}));
  EXPECT_EQ(SplPubV::ParseLongList("5,3000000000", l, ","), 0);
  EXPECT_EQ(l, (std::vector<int32_t>{5, 0}));
}

TEST(DigitsVal, AsciiDigitsAndFailures) {
  const std::string s = "xx00123456yy";
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  EXPECT_EQ(SplPubV::DigitsVal(bytes, 2, 8), 123456);
  EXPECT_EQ(SplPubV::DigitsVal(bytes, 4, 3), 123);
  EXPECT_EQ(SplPubV::DigitsVal(bytes, 4, 0), 0);
  EXPECT_EQ(SplPubV::DigitsVal(bytes, 4, -3), 0);
  EXPECT_EQ(SplPubV::DigitsVal(bytes, 0, 1), 'x' - 48);  // no byte is validated
  EXPECT_EQ(SplPubV::DigitsVal(bytes, 10, 3), std::nullopt);  // beyond the array
  EXPECT_EQ(SplPubV::DigitsVal(bytes, -1, 3), std::nullopt);
  const std::vector<uint8_t> garbage(8, 0xFF);
  EXPECT_EQ(SplPubV::DigitsVal(garbage, 0, 8), std::nullopt);  // beyond the 32-bit range
  const std::string max = "2147483647", over = "2147483648";
  EXPECT_EQ(SplPubV::DigitsVal({reinterpret_cast<const uint8_t*>(max.data()), max.size()}, 0, 10), 2147483647);
  EXPECT_EQ(SplPubV::DigitsVal({reinterpret_cast<const uint8_t*>(over.data()), over.size()}, 0, 10), std::nullopt);
}

TEST(RangeText, ModesAndForms) {
  EXPECT_EQ(SplPubV::RangeText(1, true), "Один диапазон");
  EXPECT_EQ(SplPubV::RangeText(1, false), "Один");
  EXPECT_EQ(SplPubV::RangeText(2, true), "Много диапазонов");
  EXPECT_EQ(SplPubV::RangeText(2, false), "Много");
  EXPECT_EQ(SplPubV::RangeText(0, true), "ОШИБКА");
  EXPECT_EQ(SplPubV::RangeText(3, false), "ОШИБКА");
}

TEST(LatinLookAlike, BothDirections) {
  struct Case {
    const char* text;
    bool toLatin;
    const char* result;
  } cases[] = {
      {" ТМ-5ХК ", true, "TM-5XK"},
      {"abc", false, "АВС"},
      {"Ду50 Нр", false, "ДУ50 НР"},           // Д, У, Р have no twin; Latin-free text only upper-cased
      {"ABEKMHOPCTX", false, "АВЕКМНОРСТХ"},
      {"АВЕКМНОРСТХ", true, "ABEKMHOPCTX"},
      {"ABEKMHOPCTX", true, "ABEKMHOPCTX"},
      {"q", false, "Q"},
  };
  for (const auto& c : cases) EXPECT_EQ(SplPubV::LatinLookAlike(c.text, c.toLatin), c.result) << c.text;
}

TEST(FindInVarList, StopsAtTheFirstEmptyElement) {
  using stx::Variant;
  const Variant list(Variant::Array{Variant("Один"), Variant("два"), Variant(5), Variant(""), Variant("после")});
  EXPECT_EQ(OrvantGf::FindInVarList("ДВА", list), 1);
  EXPECT_EQ(OrvantGf::FindInVarList("один", list), 0);
  EXPECT_EQ(OrvantGf::FindInVarList("после", list), -1);   // behind the empty element
  EXPECT_EQ(OrvantGf::FindInVarList("5", list), -1);       // a number and a text are unequal
  EXPECT_EQ(OrvantGf::FindInVarList("", list), -1);
  EXPECT_EQ(OrvantGf::FindInVarList("x", Variant("x")), -1);  // no array
  EXPECT_EQ(OrvantGf::FindInVarList("x", Variant()), -1);
  const Variant withEmpty(Variant::Array{Variant("a"), Variant(), Variant("b")});
  EXPECT_EQ(OrvantGf::FindInVarList("b", withEmpty), -1);
}

TEST(FindOrAddName, CompactsMatchesAndAppends) {
  std::vector<std::string> list = {"", "Петров", ""};
  EXPECT_EQ(OrvantGf::FindOrAddName("петров", list), 0);
  EXPECT_EQ(list, (std::vector<std::string>{"петров"}));

  list = {"", "", ""};
  EXPECT_EQ(OrvantGf::FindOrAddName("Иванов", list), 0);
  EXPECT_EQ(list, (std::vector<std::string>{"Иванов"}));

  list = {"Иванов", "", "Сидоров"};
  EXPECT_EQ(OrvantGf::FindOrAddName("СИДОРОВ", list), 1);
  EXPECT_EQ(list, (std::vector<std::string>{"Иванов", "СИДОРОВ"}));
  EXPECT_EQ(OrvantGf::FindOrAddName(" Иванов", list), 2);  // blanks are not trimmed
  EXPECT_EQ(list, (std::vector<std::string>{"Иванов", "СИДОРОВ", " Иванов"}));

  list.clear();
  EXPECT_EQ(OrvantGf::FindOrAddName("Ёлкин", list), 0);
  EXPECT_EQ(OrvantGf::FindOrAddName("ёлкин", list), 0);
  EXPECT_EQ(list, (std::vector<std::string>{"ёлкин"}));
}

TEST(NearestBaud, Bounds) {
  const std::pair<int32_t, int32_t> cases[] = {
      {-5, 110},        {0, 110},         {205, 110},       {206, 300},       {450, 300},      {451, 600},
      {1800, 1200},     {9600, 9600},     {12000, 9600},    {12001, 14400},   {19200, 19200},  {56800, 56000},
      {57600, 57600},   {86401, 115200},  {121600, 115200}, {192000, 128000}, {192001, 256000},
      {2147483647, 256000},
  };
  for (const auto& [rate, baud] : cases) EXPECT_EQ(SplPubV::NearestBaud(rate), baud) << rate;
  EXPECT_EQ(OrvantGf::NearestBaud(206), 300);
}

TEST(FindInList, TrimmedCaseInsensitiveRoundTheList) {
  const std::vector<std::string> list = {" Расход ", "Объём", "расход"};
  struct Case {
    const char* text;
    int32_t start, index;
  } cases[] = {
      {"РАСХОД", 0, 0},
      {"расход ", 1, 2},
      {"расход", 5, 0},   // a start outside the list counts as 0
      {"расход", -1, 0},
      {"объём", 2, 1},    // wraps round to the start
      {"Давление", 1, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(OrvantGf::FindInList(c.text, list, c.start), c.index) << c.text;
  EXPECT_EQ(OrvantGf::FindInList("x", std::vector<std::string>{}, 0), -1);
}

TEST(SingleHex, BitsBothWays) {
  struct Case {
    float value;
    const char* hex;
  } cases[] = {
      {1.0f, "3F800000"}, {0.0f, "0"}, {-1.0f, "BF800000"}, {-0.0f, "80000000"}, {2.5f, "40200000"},
      {std::numeric_limits<float>::denorm_min(), "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OrvantGf::SngToHex(c.value), c.hex);
    const auto back = OrvantGf::HexToSng(c.hex);
    ASSERT_TRUE(back.has_value()) << c.hex;
    EXPECT_EQ(std::memcmp(&*back, &c.value, sizeof(float)), 0) << c.hex;
  }
  // Patterns of four digits or fewer come back unsigned, so every pattern survives the round trip.
  for (uint32_t bits : {0x8000u, 0xFFFFu, 0x7F7FFFFFu, 0xFFFFFFFFu, 0x12u}) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    const auto back = OrvantGf::HexToSng(OrvantGf::SngToHex(f));
    ASSERT_TRUE(back.has_value());
    uint32_t got;
    std::memcpy(&got, &*back, sizeof got);
    EXPECT_EQ(got, bits);
  }
  EXPECT_EQ(OrvantGf::HexToSng("3f800000"), 1.0f);
  EXPECT_EQ(OrvantGf::HexToSng("0003F800000"), 1.0f);
  for (const char* bad : {"", "xyz", "&H10", "-1", "1.5", "100000000", "12 34"})
    EXPECT_EQ(OrvantGf::HexToSng(bad), std::nullopt) << bad;
}

struct RatioCase {
  std::vector<double> a, b;
  double k;
};

TEST(RatioScale, RelativeLeastSquaresOverPositivePairs) {
  const RatioCase cases[] = {
      {{2, 4}, {1, 2}, 0.5},
      // b is exactly a scaled: the factor comes back
      {{1.5, 3, 10}, {1.2, 2.4, 8}, 0.8},
      // pairs with a or b at 0 or below are left out, not counted as misses
      {{2, -1, 3, 5}, {1, 4, 0, 5}, 0.6},
      // only the indexes both lists hold
      {{1, 2, 3}, {2, 4}, 2},
      {{}, {1, 2}, -1},
      {{1, 2}, {}, -1},
      {{}, {}, -1},
      {{0, -1}, {1, 1}, -2},
      {{1}, {0}, -2},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(SplPubV::RatioScale(c.a, c.b), c.k) << c.a.size() << " " << c.b.size();

  // The factor minimises the sum of squared relative misses: moving it either way makes the sum grow.
  const std::vector<double> a{1.02, 2.5, 7.1, 0.33}, b{1, 2.6, 7, 0.3};
  const double k = SplPubV::RatioScale(a, b);
  auto misses = [&](double f) {
    double s = 0;
    for (std::size_t i = 0; i < a.size(); ++i) s += (f * a[i] / b[i] - 1) * (f * a[i] / b[i] - 1);
    return s;
  };
  EXPECT_LT(misses(k), misses(k * (1 + 1e-6)));
  EXPECT_LT(misses(k), misses(k * (1 - 1e-6)));
}

}  // namespace
