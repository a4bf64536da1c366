// VB's Format with the patterns the program uses, "." as decimal separator whatever the locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "platform/basic/datetime.h"
#include "platform/basic/format.h"
#include "platform/basic/variant.h"
#include "comma_locale.h"

namespace stx {
namespace {

// Checks Format, FormatShown and IsDatePattern with tables of value, pattern and expected text.
// The number tests share a fixture that switches the C library to a decimal comma first, so a "."
// in their results shows that the locale was not used; they are skipped where no such locale can
// be had. The date, literal and Variant tests run without that fixture. In the C++ literals a
// doubled backslash is one backslash in the pattern.
struct NumCase {
  double x;
  const char* pattern;
  const char* want;
};

class FormatNumber : public testing::CommaLocaleTest {
 protected:
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each wrong row with its
  // call.
  static void Check(const std::vector<NumCase>& cases) {
    for (const NumCase& c : cases)
      EXPECT_EQ(Format(c.x, c.pattern), c.want) << "Format(" << c.x << ", \"" << c.pattern << "\")";
  }
};

// Ties move away from zero, so 2.5 gives 3 where printf's rounding to even gives 2. The minus
// stays when the digits round to zero, as in "-0". A "0" pads with zeros, a "#" writes nothing for
// a zero, and neither cuts off surplus digits: 123 with "00" stays 123.
TEST_F(FormatNumber, WholeNumbersRoundHalfAwayFromZero) {
  Check({
      {0.5, "0", "1"},     {1.5, "0", "2"},     {2.5, "0", "3"},       {-2.5, "0", "-3"},
      {-0.4, "0", "-0"},   {0.4, "0", "0"},     {0, "0", "0"},         {1234.5678, "0", "1235"},
      {1e20, "0", "100000000000000000000"}, {5, "00", "05"},  {123, "00", "123"}, {7, "000", "007"},
      {12, "00000", "00012"}, {123456, "00000", "123456"}, {-5, "00", "-05"}, {0.5, "#", "1"},
      {0.4, "#", ""},      {5, "###", "5"},     {1234, "###", "1234"},
  });
}

// Rounding works on the short decimal digits of the value, in one step. 1.005 is stored slightly
// below itself, yet gives 1.01; 12.345 with one decimal gives 12.3, not 12.4 by way of 12.35. A
// carry may lengthen the number, as 9.999 to 10.00.
TEST_F(FormatNumber, DecimalsFromTheDecimalValue) {
  Check({
      {2.675, "0.00", "2.68"},   // 2.67499999... in binary, 2.675 as VB sees it
      {1.005, "0.00", "1.01"},   {0.125, "0.00", "0.13"},   {-0.125, "0.00", "-0.13"},
      {0.001, "0.00", "0.00"},   {-0.001, "0.00", "-0.00"}, {12.345, "0.0", "12.3"},
      {0.05, "0.0", "0.1"},      {0.95, "0.0", "1.0"},      {9.999, "0.00", "10.00"},
      {20, "0.0", "20.0"},       {60, "0", "60"},           {101.325, "0.0", "101.3"},
      {1.2345, "0.000", "1.235"}, {0.1 + 0.2, "0.0000", "0.3000"}, {99.995, "0.00", "100.00"},
      {1e-20, "0.00", "0.00"},   {123456789.125, "0.00", "123456789.13"},
  });
}

// "0" and "0.000"-like patterns are written without reading the pattern section by section; an empty literal added
// to the pattern sends it the general way, which must give the same text.
TEST_F(FormatNumber, PlainFixedPatternsAsTheGeneralWayGivesThem) {
  // The values cover negative zero, ties at several lengths, carries through a row of nines, and
  // the far ends of Double: 5e-324 is its smallest positive value.
  const double values[] = {0,       -0.0,    0.0004,   -0.0004, 0.0005,   -0.0005, 0.5,     -0.5,
                           1.5,     2.5,     2.675,    1.0005,  9.9995,   99.9995, 1600,    10560,
                           -1600.5, 1e-20,   1e15,     1e20,    123456789.125, 0.1 + 0.2, 5e-324, 1.7e308};
  for (const char* pattern : {"0", "0.0", "0.00", "0.000", "0.000000"}) {
    const std::string general = std::string(pattern) + "\"\"";
    for (const double x : values) {
      EXPECT_EQ(Format(x, pattern), Format(x, general)) << "Format(" << x << ", \"" << pattern << "\")";
      const auto f = static_cast<float>(x);
      // 1.7e308 is beyond the range of a Single and does not stay finite as one, so it is left out
      // here. 1e20 still fits.
      if (std::isfinite(f)) {
        EXPECT_EQ(Format(f, pattern), Format(f, general)) << "Format(" << f << "f, \"" << pattern << "\")";
      }
    }
  }
}

// Rounding comes first and trailing zeros are dropped afterwards. 49.995 with "0.##" rounds to
// 50.00, loses both zeros and keeps the point: "50.".
TEST_F(FormatNumber, OptionalDecimalsKeepThePoint) {
  Check({
      {5, "0.##", "5."},          {0, "0.##", "0."},        {-5, "0.##", "-5."},
      {1234.5678, "0.###", "1234.568"}, {3.1, "0.###", "3.1"}, {3, "0.###", "3."},
      {0.0004, "0.###", "0."},    {0.0005, "0.###", "0.001"}, {-0.0004, "0.###", "-0."},
      {0.000123456789, "0.########", "0.00012346"}, {2.5, "0.########", "2.5"},
      {5, "0.########", "5."},   {1.5e-5, "0.######", "0.000015"}, {0.1 + 0.2, "0.########", "0.3"},
      {12.345, "0.", "12."},      {12.5, "0.", "13."},      {50.25, "0.##", "50.25"},
      {49.995, "0.##", "50."},    {0.5, "0.#", "0.5"},
  });
}

// A "0" after the point forces a digit and a "#" allows one: with "0.0####", 2 gives 2.0 and
// 1.123456789 is rounded at five places to 1.12346. An escaped point is plain text and starts no
// decimals, so 21 with three zeros after it becomes .021, not a fraction. Spaces in the pattern
// are copied to the text.
TEST_F(FormatNumber, MixedPatternsOfTheProgram) {
  Check({
      {5.25, "#0.0", "5.3"},        {0.25, "#0.0", "0.3"},        {0.04, "#0.0", "0.0"},
      {1.5, "0.0####", "1.5"},      {2, "0.0####", "2.0"},        {1.123456789, "0.0####", "1.12346"},
      {0.1234567, "0.0000##", "0.123457"}, {0.1, "0.0000##", "0.1000"}, {3.14159, "0.0#####", "3.14159"},
      {1.25, "0.0##", "1.25"},      {1.2, "0.0##", "1.2"},        {12.3456, "0.0###", "12.3456"},
      {21, "\\.000", ".021"},       {24, "\\.\\m00", ".m24"},     {5, "\\.\\w00", ".w05"},
      {-1.234, "0.00 ", "-1.23 "},  {1.234, "0.00 ", "1.23 "},    {5, "0 ", "5 "},
      {5, "  0", "  5"},            {12, " 0", " 12"},            {5.5, "   00.00", "   05.50"},
      {20, "  00.00  ", "  20.00  "}, {-0.5, "0.00  ", "-0.50  "}, {0.99876, "  0.00000", "  0.99876"},
      {1.5, "0.0000", "1.5000"},    {12.3, "0.00000", "12.30000"}, {5000, "000000", "005000"},
  });
}

TEST_F(FormatNumber, GroupingPercentExponentSections) {
  Check({
      {1234567.891, "#,##0.00", "1,234,567.89"}, {123, "#,##0", "123"},  {-1234, "#,##0", "-1,234"},
      {1000, "#,##0", "1,000"},     {0, "#,##0.00", "0.00"},       {1234567, "0,", "1235"},
      {0.256, "0.0%", "25.6%"},     {1, "0%", "100%"},             {12345, "0.00E+00", "1.23E+04"},
      {0.000123, "0.00E+00", "1.23E-04"}, {9.999, "0.00E+00", "1.00E+01"}, {12345, "0.0e-0", "1.2e4"},
      {0.5, "0.0E-00", "5.0E-01"},  {0, "0.00E+00", "0.00E+00"},
      {-5, "0;(0)", "(5)"},         {5, "0;(0)", "5"},             {0, "0;(0);\"zero\"", "zero"},
      {-5, "0;;", "-5"},            {0.001, "0.0;-0.0;zero", "0.0"}, {3, "0 \"кг\"", "3 кг"},
      {7, "\"N\"000", "N007"},      {42, "@@@@", "  42"},          {42, "!@@@@", "42  "},
  });
}

// Files keep Format's text, "-0.00" for a small negative value included; what the operator reads on the screen
// shows no sign on a number that rounds to zero, and every other text as Format gives it.
TEST_F(FormatNumber, ShownNumbersCarryNoSignOnAZero) {
  // The sign goes only if the written digits are all zero. -0.004999 rounds to zero and loses it,
  // while -0.005 rounds away to -0.01 and keeps it. Brackets from a negative section are part of
  // the pattern and stay, and -1e-9 in exponent form still shows a nonzero 1.00.
  struct Case {
    double value;
    const char* pattern;
    const char* file;
    const char* shown;
  };
  for (const Case c :
       {Case{-0.001, "0.00 ", "-0.00 ", "0.00 "}, Case{-0.004999, "0.00", "-0.00", "0.00"},
        Case{-0.005, "0.00 ", "-0.01 ", "-0.01 "}, Case{-1.234, "0.00 ", "-1.23 ", "-1.23 "},
        Case{-0.0004, "0.000", "-0.000", "0.000"}, Case{-0.2, "0", "-0", "0"}, Case{0.001, "0.00 ", "0.00 ", "0.00 "},
        Case{-10, "0.00 ", "-10.00 ", "-10.00 "}, Case{-0.001, "0.00;(0.00)", "(0.00)", "(0.00)"},
        Case{-1e-9, "0.00E+00", "-1.00E-09", "-1.00E-09"}}) {
    EXPECT_EQ(Format(c.value, c.pattern), c.file) << c.value << " " << c.pattern;
    EXPECT_EQ(FormatShown(c.value, c.pattern), c.shown) << c.value << " " << c.pattern;
  }
}

TEST_F(FormatNumber, SingleAndGeneral) {
  EXPECT_EQ(Format(1.1f, "0.########"), "1.1");       // the Single's own 7 digits, not 1.10000002
  EXPECT_EQ(Format(0.3f, "0.000000000"), "0.300000000");
  EXPECT_EQ(Format(2.5f, "0"), "3");
  EXPECT_EQ(Format(1234.5, ""), "1234.5");
  EXPECT_EQ(Format(1e16, ""), "1E+16");
  EXPECT_EQ(Format(1.5, "General Number"), "1.5");
  EXPECT_EQ(Format(1234.5, "Fixed"), "1234.50");
  // Named formats are found regardless of case, as the lower-case name shows.
  EXPECT_EQ(Format(1234.5, "standard"), "1,234.50");
  EXPECT_EQ(Format(0.5, "Percent"), "50.00%");
  EXPECT_EQ(Format(1234.5, "Scientific"), "1.23E+03");
  EXPECT_EQ(Format(0.0, "Yes/No"), "No");
  EXPECT_EQ(Format(2.0, "On/Off"), "On");
  EXPECT_EQ(Format(5, "00"), "05");
  EXPECT_EQ(Format(5L, "00"), "05");
  // The value does not fit in 32 bits, so the whole-number path must not narrow it.
  EXPECT_EQ(Format(-123456789012LL, "#,##0"), "-123,456,789,012");
}

TEST(FormatDate, PatternsOfTheProgram) {
  // Day, month, hour, minute and second are all different single digits, so a mixed-up field or a
  // missing leading zero shows in the text.
  const Date d = *DateSerial(2024, 3, 5) + TimeSerial(7, 8, 9);
  struct Case {
    const char* pattern;
    const char* want;
  };
  // The letter m means minutes after hours or before seconds, as in "hh:mm:ss" and "mm:ss", and
  // the month elsewhere. The "/" is written as a dot. "y" is the day of the year, 31 + 29 + 5 =
  // 65, which falls in week 10 because nine full weeks cover only 63 days.
  const Case cases[] = {
      {"dd.mm.yyyy", "05.03.2024"}, {"Hh:Nn:Ss", "07:08:09"}, {"hh:nn:ss", "07:08:09"},
      {"HH:NN:SS", "07:08:09"},     {"hh:mm:ss", "07:08:09"}, {"mmddhhnn", "03050708"},
      {"MMDDhhnn", "03050708"},     {"MM", "03"},            {"YY", "24"},
      {"yyyy", "2024"},             {"d.m.yy", "5.3.24"},    {"h:n:s", "7:8:9"},
      {"DD.MM.YYYY г.", "05.03.2024 г."}, {"dd/mm/yyyy", "05.03.2024"}, {"hh:nn AM/PM", "07:08 AM"},
      {"h a/p", "7 a"},             {"q", "1"},             {"y", "65"},
      {"w", "3"},                   {"dddd", "вторник"},     {"ddd", "Вт"},
      {"mmmm", "Март"},             {"mmm", "мар"},          {"ddddd", "05.03.2024"},
      {"dddddd", "5 марта 2024 г."}, {"c", "05.03.2024 07:08:09"}, {"ttttt", "07:08:09"},
      {"\\d\\a\\y d", "day 5"},     {"\"Дата:\" dd.mm", "Дата: 05.03"}, {"Short Date", "05.03.2024"},
      {"Long Time", "07:08:09"},    {"General Date", "05.03.2024 07:08:09"}, {"Short Time", "07:08"},
      {"mm:ss", "08:09"},           {"ww", "10"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(d, c.pattern), c.want) << c.pattern;
  const Date pm = *DateSerial(2024, 12, 31) + TimeSerial(23, 59, 58);
  // The twelve-hour clock turns 23 into 11 and hour 0 into 12. The marker follows the letter case
  // used in the pattern.
  EXPECT_EQ(Format(pm, "hh:nn:ss AM/PM"), "11:59:58 PM");
  EXPECT_EQ(Format(pm, "hh:nn am/pm"), "11:59 pm");
  EXPECT_EQ(Format(TimeSerial(0, 30, 0), "h:nn AM/PM"), "12:30 AM");
  // a number pattern on a date shows its serial number
  EXPECT_EQ(Format(Variant::FromDate(*DateSerial(2023, 3, 15)), "0"), "45000");
  // archive name of the journal: month, day, hours, minutes, then the year modulo 100
  const Date at = *DateSerial(2023, 11, 2) + TimeSerial(14, 5, 0);
  // Minutes need nn here, since mm right after hh would be ambiguous to a reader. The year is
  // formatted as a number: 2023 % 100 is 23, padded to 023 behind a literal point.
  EXPECT_EQ(Format(at, "mmddhhnn") + Format(Year(at) % 100, "\\.000"), "11021405.023");
}

// Quoted texts and escaped characters stand as they are in every kind of pattern: a ";" or a placeholder inside
// them is no section break or placeholder, a quote left open runs to the end, a "\" at the very end escapes nothing.
TEST(FormatLiterals, QuotedAndEscapedTextStandsAsItIs) {
  struct Case {
    Variant value;
    const char* pattern;
    const char* want;
  };
  const Date d = *DateSerial(2024, 3, 5) + TimeSerial(7, 8, 9);
  // In the first row the quoted ";" splits nothing, so the digits of 5 are spread over the two
  // zeros around it, giving "0;5". Text longer than its placeholders is not cut: with two "@"
  // left, all of "abc" is written. A lone "\" at the end vanishes from number and date patterns
  // but is written out by the text pattern.
  const Case cases[] = {
      {Variant(5.0), "0\";\"0;(0)", "0;5"},
      {Variant(-5.0), "0\";\"0;(0)", "(5)"},
      {Variant(0.0), "0;\"-\"0;\"ноль\"", "ноль"},
      {Variant(5.0), "0 \"шт", "5 шт"},
      {Variant(5.0), "0\\", "5"},
      {Variant(5.0), "\\№0", "№5"},
      {Variant("abc"), "\"@\"@@", "@abc"},
      {Variant("abc"), "\\@@@@", "@abc"},
      {Variant("abc"), "@\"@", "abc@"},
      {Variant("abc"), "!@@@@\\", "abc \\"},
      {Variant::FromDate(d), "\"d\"dd", "d05"},
      {Variant::FromDate(d), "dd \"г", "05 г"},
      {Variant::FromDate(d), "\\дd", "д5"},
      {Variant::FromDate(d), "dd\\", "05"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.value, c.pattern), c.want) << c.pattern;
  EXPECT_FALSE(IsDatePattern("\"d\"0"));
  EXPECT_FALSE(IsDatePattern("\\d0"));
  EXPECT_FALSE(IsDatePattern("0\"d"));
  // The backslash escapes the quote, so no quoted text begins and the d after it counts as a date
  // letter.
  EXPECT_TRUE(IsDatePattern("0 \\\"d"));
}

TEST(FormatDate, IsDatePattern) {
  EXPECT_TRUE(IsDatePattern("dd.mm.yyyy"));
  EXPECT_TRUE(IsDatePattern("Hh:Nn:Ss"));
  EXPECT_FALSE(IsDatePattern("0.00"));
  EXPECT_FALSE(IsDatePattern("\\.\\m00"));
  EXPECT_FALSE(IsDatePattern("0.00E+00"));
  EXPECT_FALSE(IsDatePattern("0 \"sec\""));
  // Without quotes the s in "sec" is read as a placeholder for seconds. The Cyrillic letters in
  // the next case are no placeholders.
  EXPECT_TRUE(IsDatePattern("0 sec"));
  EXPECT_FALSE(IsDatePattern("0 кг"));
}

TEST(FormatVariant, ByKind) {
  EXPECT_EQ(Format(Variant(true), ""), "True");
  // True is -1 as a number in VB, not 1.
  EXPECT_EQ(Format(Variant(true), "0"), "-1");
  EXPECT_EQ(Format(Variant(false), "Yes/No"), "No");
  // Text that reads as a number is formatted as one. Text that does not, as in the next case,
  // comes back unchanged under a number pattern.
  EXPECT_EQ(Format(Variant("12.5"), "0.00"), "12.50");
  EXPECT_EQ(Format(Variant("abc"), "0.00"), "abc");
  EXPECT_EQ(Format(Variant("abc"), ">"), "ABC");
  EXPECT_EQ(Format(Variant("Привет"), "<"), "привет");
  EXPECT_EQ(Format(Variant("ab"), "@@@@"), "  ab");
  // "&" writes nothing for a missing character, where "@" writes a space.
  EXPECT_EQ(Format(Variant("ab"), "&&&&"), "ab");
  EXPECT_EQ(Format(Variant("15.03.2023"), "yyyy"), "2023");
  EXPECT_EQ(Format(Variant::FromDate(45000.5), ""), "15.03.2023 12:00:00");
  EXPECT_EQ(Format(Variant::FromDate(45000), "dd.mm.yyyy"), "15.03.2023");
  EXPECT_EQ(Format(Variant(std::int16_t{5}), "00"), "05");
  // std::uint8_t is a character type in C++, so this pins that it is taken as the number 200.
  EXPECT_EQ(Format(Variant(std::uint8_t{200}), "0.0"), "200.0");
  EXPECT_EQ(Format(Variant(1.1f), "0.########"), "1.1");
  EXPECT_EQ(Format(Variant(*Decimal::FromString("1.005")), "0.00"), "1.01");
  // These digits are more than a Double can hold, so the Decimal must be rounded on its own
  // digits; the final .5 moves away from zero, from 890 to 891.
  EXPECT_EQ(Format(Variant(*Decimal::FromString("-12345678901234567890.5")), "0"), "-12345678901234567891");
  EXPECT_EQ(Format(Variant(*Currency::FromDouble(2.5)), "0.00"), "2.50");
  EXPECT_EQ(Format(Variant(), ""), "");
  // An empty Variant counts as zero under a number pattern, but gives no text when the pattern is
  // empty too.
  EXPECT_EQ(Format(Variant(), "0.0"), "0.0");
  EXPECT_EQ(Format(Variant::Null(), "0"), "");
  // Null gives empty text unless the pattern has a fourth section, which is then used for it.
  EXPECT_EQ(Format(Variant::Null(), "0;0;0;\"nil\""), "nil");
}

}  // namespace
}  // namespace stx
