// Numbers as VB reads and prints them, "." always, whatever the C locale says.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/basic/decimal.h"
#include "platform/basic/numeric.h"
#include "comma_locale.h"

namespace stx {
namespace {

using CommaLocale = testing::CommaLocaleTest;

// Fifteen significant digits are kept and trailing zeros dropped, so 0.1 + 0.2, stored as
// 0.30000000000000004, prints as 0.3. A value with 16 digits before the point turns to exponent
// form, as 1e15 does while 999999999999999 stays plain; at the small end 0.0001 is still plain and
// 0.00001 becomes 1E-05.
TEST_F(CommaLocale, CStrOfDoubleAsVbPrintsIt) {
  struct Case {
    double x;
    const char* want;
  };
  // Negative zero must lose its sign. The literal 9999999999999999 lies above 2^53, where doubles
  // are 2 apart, so it is already 1e16 before CStr sees it.
  const Case cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-1.5, "-1.5"},
      {2.5, "2.5"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {100, "100"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E+15"},
      {1e16, "1E+16"},
      {1234567890123456.0, "1.23456789012346E+15"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1E-05"},
      {1.5e-5, "1.5E-05"},
      {-1.5e-5, "-1.5E-05"},
      {1e100, "1E+100"},
      {1e-100, "1E-100"},
      {std::numeric_limits<double>::max(), "1.79769313486232E+308"},
      {999999999999999.0, "999999999999999"},
      {9999999999999999.0, "1E+16"},
      {0.1, "0.1"},
      {12.345, "12.345"},
  };
  for (const Case& c : cases) EXPECT_EQ(CStr(c.x), c.want) << c.x;
}

// A float must reach its own overload: widened to double and printed to 15 digits, 1.1f would come
// out as 1.10000002384186. The switch to exponent form moves down with the digit count, so 1234567
// is plain, while 12345678 is rounded to seven digits and becomes 1.234568E+07.
TEST_F(CommaLocale, CStrOfSingleUsesSevenDigits) {
  struct Case {
    float x;
    const char* want;
  };
  const Case cases[] = {
      {1.1f, "1.1"},          {0.1f, "0.1"},         {1234567.0f, "1234567"},  {12345678.0f, "1.234568E+07"},
      {10000000.0f, "1E+07"}, {1e-5f, "1E-05"},     {3.4028235e38f, "3.402823E+38"}, {-2.5f, "-2.5"},
      {0.0001f, "0.0001"},    {123.456f, "123.456"}, {1.0f / 3, "0.3333333"},
  };
  for (const Case& c : cases) EXPECT_EQ(CStr(c.x), c.want) << c.x;
}

// The first place belongs to the sign, a blank when the number is not negative. The zero goes only
// when digits follow the point: 0.5 gives " .5", but 0 itself stays " 0".
TEST(Numeric, StrHasALeadingBlankAndNoZeroBeforeThePoint) {
  EXPECT_EQ(Str(5), " 5");
  EXPECT_EQ(Str(-5), "-5");
  EXPECT_EQ(Str(0), " 0");
  EXPECT_EQ(Str(0.5), " .5");
  EXPECT_EQ(Str(-0.25), "-.25");
  EXPECT_EQ(Str(1.5), " 1.5");
  EXPECT_EQ(Str(1e20), " 1E+20");
  EXPECT_EQ(Str(2.5f), " 2.5");
  EXPECT_EQ(CStr(true), "True");
  EXPECT_EQ(CStr(false), "False");
  // A literal decays to a pointer, and pointer to bool is a standard conversion that C++ prefers
  // over one to a string class. Without a fitting overload this call would answer "True".
  EXPECT_EQ(CStr("text"), "text");
  EXPECT_EQ(CStr(-7), "-7");
}

// Negative numbers show their two's complement bits at the width of the argument's type, so the
// braces around std::int16_t matter: -1 is FFFF there and FFFFFFFF as an int. In octal 16 bits
// make one digit of one bit and five of three, hence 177777.
TEST(Numeric, HexAndOctByArgumentWidth) {
  EXPECT_EQ(Hex(std::int16_t{-1}), "FFFF");
  EXPECT_EQ(Hex(-1), "FFFFFFFF");
  EXPECT_EQ(Hex(255), "FF");
  EXPECT_EQ(Hex(std::uint8_t{255}), "FF");
  EXPECT_EQ(Hex(0), "0");
  EXPECT_EQ(Hex(0x1A2B), "1A2B");
  EXPECT_EQ(Hex(std::int16_t{-32768}), "8000");
  EXPECT_EQ(Oct(8), "10");
  EXPECT_EQ(Oct(std::int16_t{-1}), "177777");
  EXPECT_EQ(Oct(-1), "37777777777");
}

// Val never refuses: it takes the longest start of the text that reads as a number and gives 0
// when there is none. Blanks, tabs and line breaks are skipped even between digits, so "\t12\n3"
// is 123.
TEST(Numeric, ValReadsWhatItCan) {
  struct Case {
    const char* s;
    double want;
  };
  // An exponent without digits is dropped, so "1e+" is 1. Hex that fits 16 bits is signed at that
  // width, making &HFFFF -1 while &H10000 is 65536; a ninth hex digit gives 0. A bare & means
  // octal: &17 is 1 * 8 + 7 = 15.
  const Case cases[] = {
      {"  12 34", 1234},  {"1e3", 1000},     {"1E-2", 0.01},    {"1d2", 100},        {"&HFF", 255},
      {"&hff", 255},      {"&HFFFF", -1},    {"&H7FFF", 32767}, {"&H10000", 65536},  {"&HFFFFFFFF", -1},
      {"&O17", 15},       {"&17", 15},       {"12abc", 12},     {"abc", 0},          {"", 0},
      {"-3.5x", -3.5},    {".5", 0.5},       {"1.2.3", 1.2},    {"1e", 1},           {"1e+", 1},
      {" - 5", -5},       {"+7", 7},         {"1,5", 1},        {"&H", 0},           {"\t12\n3", 123},
      {"-", 0},           {".", 0},          {"+-5", 0},        {"0012", 12},        {"24 и 25", 24},
      {"1e400", 0},       {"1e-400", 0},     {"&H123456789", 0}, {"3.14159", 3.14159},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Val(c.s), c.want) << '"' << c.s << '"';
}

// Unlike Val, the whole text has to be a number: blanks may surround it but not split it, so "12
// 34" and "- 5" fail here though Val reads both.
TEST(Numeric, IsNumericAndTheConversionParser) {
  struct Case {
    const char* s;
    bool numeric;
  };
  const Case cases[] = {
      {"12", true},     {" 12 ", true},  {"1e3", true},   {"1D3", true},      {"&HFF", true},  {"-&H10", true},
      {"", false},      {" ", false},    {".", false},    {"1.", true},       {".5", true},    {"-.5", true},
      {"+5", true},     {"1e", false},   {"12 34", false}, {"1,5", false},    {"abc", false},  {"5-", false},
      {"1e400", false}, {"1e-400", true}, {"&HFFFFFFFFF", false}, {"&HG", false}, {"- 5", false},
      {"1.5.", false},  {"\t7\r\n", true}, {"0x10", false}, {"++1", false},
      // Exponents at and beyond a long's range: a tiny value is 0, a huge one does not convert.
      {"1e9223372036854775807", false}, {"1e-9223372036854775808", true}, {"1e99999999999999999999", false},
      {"1e-99999999999999999999", true}, {"0.001e-9223372036854775807", true},
  };
  // In "0.001e-9223372036854775807" the three decimals push the exponent below the 64-bit minimum,
  // so adding them up unchecked would overflow; the value still has to count as a tiny one.
  for (const Case& c : cases) EXPECT_EQ(IsNumeric(c.s), c.numeric) << '"' << c.s << '"';

  auto n = ParseNumber("&HFFFF");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->kind, ParsedNumber::Kind::Integer16);
  EXPECT_EQ(n->value, -1);
  // 8000 hex is 32768, which as a signed 16-bit number is 32768 - 65536 = -32768. 18000 hex needs
  // a 17th bit, so it becomes a Long32 and stays positive.
  n = ParseNumber("&H8000");
  EXPECT_EQ(n->value, -32768);
  n = ParseNumber("&H18000");
  EXPECT_EQ(n->kind, ParsedNumber::Kind::Long32);
  EXPECT_EQ(n->value, 98304);
  n = ParseNumber(" -12.5e1 ");
  EXPECT_EQ(n->kind, ParsedNumber::Kind::Real);
  EXPECT_EQ(n->value, -125);
}

// The range is checked after rounding, not before. 32767.5 is a tie that goes to the even 32768
// and no longer fits an Integer, while -32768.5 goes to -32768 and does. An empty optional stands
// for a refused conversion, NaN included.
TEST(Numeric, WholeNumberConversionsRoundHalfToEven) {
  struct Case {
    double x;
    std::optional<std::int16_t> cint;
    std::optional<std::int32_t> clng;
  };
  const Case cases[] = {
      {2.5, 2, 2},          {3.5, 4, 4},         {-2.5, -2, -2},        {-3.5, -4, -4},
      {0.5, 0, 0},          {1.5, 2, 2},         {2.4999999, 2, 2},     {-0.5, 0, 0},
      {32767.4, 32767, 32767}, {32767.5, std::nullopt, 32768},       {-32768.5, -32768, -32768},
      {-32768.6, std::nullopt, -32769},           {40000, std::nullopt, 40000},
      {2147483647.5, std::nullopt, std::nullopt}, {-2147483648.5, std::nullopt, INT32_MIN},
      {std::nan(""), std::nullopt, std::nullopt}, {1e300, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CInt(c.x), c.cint) << c.x;
    EXPECT_EQ(CLng(c.x), c.clng) << c.x;
  }
  EXPECT_EQ(CByte(255.4), 255);
  EXPECT_EQ(CByte(255.5), std::nullopt);
  // A negative input can still be a Byte if it rounds into range: -0.5 goes to 0, while -1 is
  // refused.
  EXPECT_EQ(CByte(-0.5), 0);
  EXPECT_EQ(CByte(-1), std::nullopt);
  EXPECT_EQ(CSng(1e39), std::nullopt);
  EXPECT_EQ(CSng(1.5), 1.5f);
}

// Fix cuts toward zero and Int goes down, so they part on negative fractions: -2.5 gives -2 and
// -3. Round sends ties to the even neighbour, as RoundHalfEven does.
TEST(Numeric, FixIntRound) {
  EXPECT_EQ(Fix(-2.5), -2);
  EXPECT_EQ(Int(-2.5), -3);
  EXPECT_EQ(Fix(2.7), 2);
  EXPECT_EQ(Int(2.7), 2);
  EXPECT_EQ(RoundHalfAway(2.5), 3);
  EXPECT_EQ(RoundHalfAway(-2.5), -3);
  EXPECT_EQ(RoundHalfEven(4.5), 4);
  EXPECT_EQ(RoundHalfEven(-4.5), -4);
  EXPECT_EQ(Round(2.5), 2);
  EXPECT_EQ(Round(3.5), 4);
  EXPECT_EQ(Round(-2.5), -2);
  // With places given, the tie is judged on the last kept digit: 0.125 keeps the even 2, 0.135
  // lifts the odd 3 to 4, and -1.0005 falls back to -1.
  EXPECT_DOUBLE_EQ(Round(0.125, 2), 0.12);
  EXPECT_DOUBLE_EQ(Round(0.135, 2), 0.14);
  EXPECT_DOUBLE_EQ(Round(2.675, 2), 2.68);  // the decimal value, not the binary one
  EXPECT_DOUBLE_EQ(Round(1.23456, 3), 1.235);
  EXPECT_DOUBLE_EQ(Round(-1.0005, 3), -1.0);
  EXPECT_DOUBLE_EQ(Round(0.0004, 3), 0.0);
  EXPECT_DOUBLE_EQ(Round(9.9996, 3), 10.0);
  EXPECT_DOUBLE_EQ(Round(123.0, 2), 123.0);
}

// The digits come without trailing zeros or point, and the exponent is that of the first digit:
// 0.00012 is "12" with -4, meaning 1.2E-04. Zero still has one digit, never an empty text.
TEST(Numeric, DecimalDigitsOfAValue) {
  auto d = ToDecimalDigits(2.675, 15);
  EXPECT_EQ(d.digits, "2675");
  EXPECT_EQ(d.exponent, 0);
  d = ToDecimalDigits(-0.00012, 15);
  EXPECT_TRUE(d.negative);
  EXPECT_EQ(d.digits, "12");
  EXPECT_EQ(d.exponent, -4);
  d = ToDecimalDigits(1.1f, 7);
  EXPECT_EQ(d.digits, "11");
  d = ToDecimalDigits(0, 15);
  EXPECT_EQ(d.digits, "0");
}

// Whole numbers take a shorter way to their digits than other values: both give what printf's correctly rounded
// exponent form gives, whether the number has more digits than asked for or not.
TEST(Numeric, DecimalDigitsOfWholeNumbersAsPrintfRoundsThem) {
  // 99999995 is here for the carry: at seven digits it rounds up to 1E+08, so the digits shrink to
  // "1" and the exponent grows from 7 to 8.
  const double values[] = {1,     7,        10,       100000,          1600,           10560,
                           -42,   -1e14,    1234567,  12345678,        99999995,       123456789012345,
                           999999999999999, 1e15,    1234567890123456, 9007199254740993.0, 4294967296,
                           65535, 1e300};
  for (const int significant : {1, 7, 15}) {
    for (const double x : values) {
      char buf[400];
      // The precision of %e counts digits after the point, hence one less than asked for. The sign
      // is taken off because it is checked separately.
      std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(x));
      std::string want;
      // Only a '.' is skipped, so this reference holds only while the C locale's decimal sign is a
      // point.
      for (const char* p = buf; *p && *p != 'e'; ++p)
        if (*p != '.') want.push_back(*p);
      while (want.size() > 1 && want.back() == '0') want.pop_back();
      const DecimalDigits d = ToDecimalDigits(x, significant);
      EXPECT_EQ(d.digits, want) << x << " to " << significant << " digits";
      EXPECT_EQ(d.exponent, std::atoi(std::strchr(buf, 'e') + 1)) << x << " to " << significant << " digits";
      EXPECT_EQ(d.negative, x < 0) << x;
    }
  }
}

TEST(Decimal, TextAndLimits) {
  struct Case {
    const char* text;
    const char* want;  // nullptr: refused
  };
  // The largest value is 2^96 - 1 and the next whole number is refused, whereas excess decimals
  // are rounded off. In 7.92281625142643375935439503355, rounding to 28 places would end in 0336,
  // one above that maximum, so a further place has to go.
  const Case cases[] = {
      {"0.1", "0.1"},
      {"1.50", "1.5"},
      {"-12.345", "-12.345"},
      {"79228162514264337593543950335", "79228162514264337593543950335"},
      {"79228162514264337593543950336", nullptr},
      {"-79228162514264337593543950335", "-79228162514264337593543950335"},
      {"0.0000000000000000000000000001", "0.0000000000000000000000000001"},
      {"0.00000000000000000000000000005", "0"},   // half of the last place: to even, 0
      {"0.00000000000000000000000000015", "0.0000000000000000000000000002"},
      {"1.5e2", "150"},
      {"1e-2", "0.01"},
      {" 42 ", "42"},
      {"&HFF", "255"},
      {"7.9228162514264337593543950335", "7.9228162514264337593543950335"},
      {"7.92281625142643375935439503355", "7.922816251426433759354395034"},  // 96 bits force two digits off
      {"abc", nullptr},
      {"", nullptr},
      {"1e", nullptr},
      {"-0", "0"},
  };
  for (const Case& c : cases) {
    auto d = Decimal::FromString(c.text);
    if (!c.want) {
      EXPECT_FALSE(d) << c.text;
    } else {
      // This has to be an ASSERT, since the next line reads through the optional, which must not
      // be empty.
      ASSERT_TRUE(d) << c.text;
      EXPECT_EQ(d->ToString(), c.want) << c.text;
    }
  }
}

TEST(Decimal, FromDoubleCompareRound) {
  // The double passes through its 15-digit decimal form, so 0.1 becomes exactly 0.1 and not its
  // long binary expansion.
  EXPECT_EQ(Decimal::FromDouble(0.1)->ToString(), "0.1");
  EXPECT_EQ(Decimal::FromDouble(1.0 / 3)->ToString(), "0.333333333333333");
  EXPECT_EQ(Decimal::FromSingle(1.1f)->ToString(), "1.1");
  EXPECT_FALSE(Decimal::FromDouble(1e30));
  EXPECT_FALSE(Decimal::FromDouble(std::nan("")));
  EXPECT_EQ(Decimal::FromDouble(-2.5)->ToDouble(), -2.5);
  // Equality goes by value, not by how many decimals were written, and negative zero equals zero.
  EXPECT_EQ(*Decimal::FromString("1.50"), *Decimal::FromString("1.5"));
  EXPECT_EQ(*Decimal::FromString("-0"), Decimal::FromInt(0));
  EXPECT_LT(*Decimal::FromString("-1"), *Decimal::FromString("0.5"));
  // Different scales must be aligned before comparing: -2 and -1.99 become -200 and -199
  // hundredths, and for negatives the larger magnitude is the smaller number.
  EXPECT_LT(*Decimal::FromString("-2"), *Decimal::FromString("-1.99"));
  EXPECT_GT(*Decimal::FromString("10.01"), *Decimal::FromString("10.001"));
  EXPECT_EQ(Decimal::FromString("2.5")->Rounded(0).ToString(), "2");
  EXPECT_EQ(Decimal::FromString("3.5")->Rounded(0).ToString(), "4");
  EXPECT_EQ(Decimal::FromString("-1.2345")->Rounded(3).ToString(), "-1.234");
  EXPECT_EQ(Decimal::FromString("1.2355")->Rounded(3).ToString(), "1.236");
  EXPECT_EQ(Decimal::FromString("2.5")->ToInt64(), 2);
  EXPECT_FALSE(Decimal::FromString("79228162514264337593543950335")->ToInt64());
  // The magnitude of INT64_MIN, 9223372036854775808, does not fit a signed 64-bit integer, so
  // plain negation would overflow on the way to or from sign and magnitude.
  EXPECT_EQ(Decimal::FromInt(INT64_MIN).ToString(), "-9223372036854775808");
  EXPECT_EQ(Decimal::FromInt(INT64_MIN).ToInt64(), INT64_MIN);
}

}  // namespace
}  // namespace stx
