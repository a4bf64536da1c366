// The row item: parse and format of every row kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/rowedit/qrnitemc.h"
#include "platform/basic/datetime.h"
#include "platform/basic/decimal.h"

namespace {

using stx::Variant;

// Checks how a row item turns typed text and given values into a stored value and a display text,
// for each row kind. Row builds an item of one kind, and the table runners feed it through SetText
// or SetValue, then compare the answer, the value and the text. The two ways differ: SetText may
// keep the operator's own writing, while SetValue formats the text itself. A refused input must
// leave the item as it was. The later tests cover what the kind code resets, the entry list, the
// float format and the unchecked SetVar.
QRNItemC Row(int32_t code, std::vector<std::string> list = {}) {
  QRNItemC item;
  item.SetVarDsc(code);
  // The list has to follow the kind: SetVarDsc keeps a list only between two list kinds, so one
  // set on the fresh untyped item would be lost.
  if (!list.empty()) item.SetListVal(std::move(list));
  return item;
}

// The type name belongs in the message because values of different types can print alike, such as
// a 16-bit 31 and a 32-bit 31.
std::string Describe(const Variant& v) { return stx::CStr(v) + " (" + std::string(v.TypeName()) + ")"; }

// Text let on a fresh row of a kind: accepted or not, and the value and text then held.
struct TextCase {
  int32_t code;
  const char* typed;
  bool accepted;
  Variant value;     // when accepted
  // The text after an accepted input; for a refused one the runner expects an empty text and does
  // not read this field.
  const char* shown;
};

void RunTextCases(const std::vector<TextCase>& cases) {
  for (const auto& c : cases) {
    // A new item for each case, so the order of the table does not matter.
    QRNItemC item = Row(c.code);
    // The starting value depends on the kind, Empty for numbers but "" for text rows, so it is
    // read here rather than assumed.
    const Variant before = item.Value();
    EXPECT_EQ(item.SetText(c.typed), c.accepted) << c.code << " «" << c.typed << "»";
    if (c.accepted) {
      EXPECT_TRUE(item.Value().Same(c.value))
          << c.code << " «" << c.typed << "»: " << Describe(item.Value()) << ", expected " << Describe(c.value);
      EXPECT_EQ(item.Text(), c.shown) << c.code << " «" << c.typed << "»";
    } else {
      // A refusal must not leave a half-made change in either the value or the text.
      EXPECT_TRUE(item.Value().Same(before)) << c.code << " «" << c.typed << "»";
      EXPECT_EQ(item.Text(), "") << c.code << " «" << c.typed << "»";
    }
  }
}

// Whole-number kinds round halves to even: 2.5 gives 2, 3.5 gives 4 and 70000.5 gives 70000. Kinds
// 2 and 3 refuse what exceeds 16 or 32 bits, but &HFFFF is taken as a 16-bit pattern and reads -1.
TEST(QRNItemC, NumberRowsFromText) {
  // Kinds 17 and 38 cut to their width instead of refusing: 300 - 256 = 44 and 65537 - 65536 = 1,
  // while -1 becomes 255 or 65535. Kind 39 keeps 32 bits with the sign and still refuses
  // 5000000000. These three show hexadecimal whatever was typed, whereas kinds 4, 5 and 14 keep a
  // text such as 1.50 with its last zero.
  RunTextCases({
      {2, "&H1F", true, Variant(int16_t{31}), "31"},
      {2, "2.5", true, Variant(int16_t{2}), "2"},
      {2, "3.5", true, Variant(int16_t{4}), "4"},
      {2, "-2.5", true, Variant(int16_t{-2}), "-2"},
      {2, "40000", false, {}, ""},
      {2, " 012 ", true, Variant(int16_t{12}), "12"},
      {2, "abc", false, {}, ""},
      {2, "1,5", true, Variant(int16_t{2}), "2"},  // the operator's decimal comma is the point
      {2, "1,5,0", false, {}, ""},
      {5, "21,5", true, Variant(21.5), "21.5"},
      {2, "&HFFFF", true, Variant(int16_t{-1}), "-1"},
      {3, "70000.5", true, Variant::FromLong(70000), "70000"},
      {3, "1e3", true, Variant::FromLong(1000), "1000"},
      {3, "3000000000", false, {}, ""},
      {3, "&O17", true, Variant::FromLong(15), "15"},
      {4, " 1.50 ", true, Variant(1.5f), "1.50"},   // the operator's own writing stays
      {4, "1e39", false, {}, ""},
      {5, "1.50", true, Variant(1.5), "1.50"},
      {5, "-3E-2", true, Variant(-0.03), "-3E-2"},
      {14, "0.10", true, Variant(*stx::Decimal::FromString("0.10")), "0.10"},
      {14, "x", false, {}, ""},
      {17, "300", true, Variant(uint8_t{44}), "&H2C"},
      {17, "-1", true, Variant(uint8_t{255}), "&HFF"},
      {17, "&H1F", true, Variant(uint8_t{31}), "&H1F"},
      {17, "0", true, Variant(uint8_t{0}), "&H0"},
      {38, "65537", true, Variant::FromLong(1), "&H1"},
      {38, "-1", true, Variant::FromLong(65535), "&HFFFF"},
      {38, "&HFFFF", true, Variant::FromLong(65535), "&HFFFF"},
      {38, "&HABCDE", true, Variant::FromLong(0xBCDE), "&HBCDE"},
      {39, "-1", true, Variant::FromLong(-1), "&HFFFFFFFF"},
      {39, "&H7fffffff", true, Variant::FromLong(0x7FFFFFFF), "&H7FFFFFFF"},
      {39, "255", true, Variant::FromLong(255), "&HFF"},
      {39, "5000000000", false, {}, ""},
  });
}

// No text is refused: what is neither the word for Yes nor a number other than 0 after rounding
// becomes No. So -7 is Yes, but 0.4 rounds to 0 and is No.
TEST(QRNItemC, YesNoRowsTakeAnyText) {
  RunTextCases({
      {11, "да", true, Variant(true), "Да"},
      {11, "  ДА  ", true, Variant(true), "Да"},
      {11, "1", true, Variant(true), "Да"},
      {11, "-7", true, Variant(true), "Да"},
      {11, "0.4", true, Variant(false), "Нет"},      // the 32-bit conversion of 0.4 is 0
      {11, "нет", true, Variant(false), "Нет"},
      {11, "0", true, Variant(false), "Нет"},
      {11, "abc", true, Variant(false), "Нет"},
      {11, "True", true, Variant(false), "Нет"},
      {11, "3000000000", true, Variant(false), "Нет"},  // beyond the 32-bit range
      {11, "Да!", true, Variant(false), "Нет"},
  });
}

// Outer blanks are part of the value here, while number rows trim them.
TEST(QRNItemC, TextRowsKeepTheTextAsTyped) {
  RunTextCases({
      {8, "  как есть ", true, Variant("  как есть "), "  как есть "},
      {2047, "x", true, Variant("x"), "x"},
  });
}

TEST(QRNItemC, EmptyTextIsAcceptedForEveryKind) {
  // The list is handed to plain kinds as well, which shows that its presence does not change how
  // empty text is treated.
  for (int32_t code : {2, 3, 4, 5, 7, 8, 11, 14, 17, 38, 39, 46, 47, 2047, 8200, 8236, -1}) {
    QRNItemC item = Row(code, {"a", "b"});
    // SetVar stores without checking, so each kind has something for the empty text to remove.
    item.SetVar(Variant(1), "1");
    EXPECT_TRUE(item.SetText("")) << code;
    // This holds for list rows too: empty text makes their value Empty, not the -1 that an unknown
    // entry gives.
    EXPECT_TRUE(item.Value().IsEmpty()) << code;
    EXPECT_EQ(item.Text(), "") << code;
    // a list row counts as empty only at -1
    EXPECT_EQ(item.ValIsEmpty(), !QRNItemC::IsListCode(code)) << code;
  }
}

// Kind 7 keeps date and time, kind 46 drops the time and kind 47 drops the date. For kind 7 the
// text leaves out a part that was not given.
TEST(QRNItemC, DateRows) {
  const stx::Date d = *stx::DateSerial(2024, 2, 1);
  const stx::Date t = stx::TimeSerial(12, 34, 56);
  // A plain number counts as days: 45323 is 1 February 2024, and the .75 is 18:00, which kind 46
  // cuts off. Short times are padded, so 7:5 shows as 07:05:00.
  RunTextCases({
      {7, "01.02.2024 12:34:56", true, Variant::FromDate(d + t), "01.02.2024 12:34:56"},
      {7, "01.02.2024", true, Variant::FromDate(d), "01.02.2024"},
      {7, "12:34:56", true, Variant::FromDate(t), "12:34:56"},
      {7, "31.02.2024", false, {}, ""},
      {7, "abc", false, {}, ""},
      {46, "01.02.2024 12:34:56", true, Variant::FromDate(d), "01.02.2024"},
      {46, "45323.75", true, Variant::FromDate(45323), "01.02.2024"},
      {47, "01.02.2024 12:34:56", true, Variant::FromDate(t), "12:34:56"},
      {47, "0.5", true, Variant::FromDate(0.5), "12:00:00"},
      {47, "7:5", true, Variant::FromDate(stx::TimeSerial(7, 5, 0)), "07:05:00"},
  });
}

// A time is rounded to whole seconds before it is stored, so value and text agree. The table gives
// seconds divided by the 86400 of a day: 86399.5 rounds up to 86400 and is stored as 1.0, not
// wrapped to 0, though it shows as midnight.
TEST(QRNItemC, TimeRowRoundsToTheSecond) {
  struct Case {
    double dayFraction;
    double value;
    const char* shown;
  } cases[] = {
      {(86399.5) / 86400, 1.0, "00:00:00"},                 // 23:59:59.5 comes to a whole day
      {(86399.4) / 86400, 86399.0 / 86400, "23:59:59"},
      {(3600.5) / 86400, 3601.0 / 86400, "01:00:01"},       // halves go up
      {45323 + (45296.2) / 86400, 45296.0 / 86400, "12:34:56"},  // the date is dropped
  };
  for (const auto& c : cases) {
    QRNItemC item = Row(47);
    // An assertion, not an expectation: after a refusal there would be no date to read below.
    ASSERT_TRUE(item.SetValue(Variant(c.dayFraction))) << c.dayFraction;
    // A plain number went in, but the row stores a date.
    ASSERT_EQ(item.Value().kind(), Variant::Kind::Date);
    // Divisions by 86400 are not exact in binary, so the comparison allows for rounding in the
    // last places.
    EXPECT_DOUBLE_EQ(item.Value().AsDate(), c.value) << c.dayFraction;
    EXPECT_EQ(item.Text(), c.shown) << c.dayFraction;
  }
}

TEST(QRNItemC, StarIsThePresentMoment) {
  for (int32_t code : {7, 46, 47}) {
    QRNItemC item = Row(code);
    // The clock is read before and after the call, so the stored moment lies between the two
    // readings apart from rounding.
    const stx::Date before = stx::Now();
    ASSERT_TRUE(item.SetText(" * ")) << code;
    const stx::Date after = stx::Now();
    const stx::Date v = item.Value().AsDate();
    switch (code) {
      case 46:
        // Midnight can pass between the two readings, so either day is right.
        EXPECT_TRUE(v == stx::DatePart(before) || v == stx::DatePart(after));
        // Ten characters are two digits of day, two of month, four of year and two points.
        EXPECT_EQ(item.Text().size(), 10u);
        break;
      case 47:
        // Rounding in the last half second of a day can give exactly 1.0, so the limit lies just
        // above it.
        EXPECT_LT(v, 1.0 + 1e-9);
        // Two seconds cover the rounding, and the time the call itself took is added.
        EXPECT_NEAR(v, stx::TimePart(before), 2.0 / 86400 + 1e-9 + (after - before));
        EXPECT_EQ(item.Text().size(), 8u);
        break;
      default:
        EXPECT_NEAR(v, before, 2.0 / 86400 + (after - before));
        // At exactly midnight the text holds the date alone, ten characters; otherwise the time
        // follows it.
        EXPECT_GE(item.Text().size(), 10u);
        break;
    }
  }
  QRNItemC date = Row(46);
  EXPECT_FALSE(date.SetValue(Variant("*")));  // no "*" rule for a value
}

// Value let on a fresh row: accepted or not, and the value and text then held.
struct ValueCase {
  int32_t code;
  // -1 stands for no set format.
  int32_t floatFormat;
  Variant given;
  bool accepted;
  Variant value;
  const char* shown;
};

void RunValueCases(const std::vector<ValueCase>& cases) {
  for (const auto& c : cases) {
    QRNItemC item = Row(c.code);
    // Set after Row, since choosing the kind puts the format back to -1, and before SetValue,
    // which makes the text.
    item.SetFloatFormat(c.floatFormat);
    EXPECT_EQ(item.SetValue(c.given), c.accepted) << c.code << " " << Describe(c.given);
    if (c.accepted) {
      EXPECT_TRUE(item.Value().Same(c.value))
          << c.code << " " << Describe(c.given) << ": " << Describe(item.Value()) << ", expected " << Describe(c.value);
      EXPECT_EQ(item.Text(), c.shown) << c.code << " " << Describe(c.given);
    } else {
      // The item is fresh, so a refused value leaves its text empty.
      EXPECT_EQ(item.Text(), "");
    }
  }
}

// A value is judged by its type as well as its content: a date is refused by a number row, and a
// Yes/No row takes "0" but not the word for Yes. Here 0.4 counts as Yes because it is not 0, while
// the same number typed as text gives No.
TEST(QRNItemC, ValuesOfNumberAndYesNoRows) {
  // With format 3, 0.012345 shows three significant digits as 0.0123; 1234.5678 has more whole
  // digits than that and keeps them all as 1235; 10.0 shows as "10." with its point. A numeric
  // text such as "1.50" loses its last zero here, since SetValue makes the text from the number.
  RunValueCases({
      {2, -1, Variant(2.5), true, Variant(int16_t{2}), "2"},
      {2, -1, Variant(3.5), true, Variant(int16_t{4}), "4"},
      {2, -1, Variant(40000), false, {}, ""},
      {2, -1, Variant("&H1F"), true, Variant(int16_t{31}), "31"},
      {2, -1, Variant(true), true, Variant(int16_t{-1}), "-1"},
      {2, -1, Variant("x"), false, {}, ""},
      {2, -1, Variant::FromDate(1.0), false, {}, ""},   // a date is no number
      {3, -1, Variant(*stx::Decimal::FromString("2.5")), true, Variant::FromLong(2), "2"},
      {4, -1, Variant(1.5), true, Variant(1.5f), "1.5"},
      {4, -1, Variant(0.1), true, Variant(0.1f), "0.1"},
      {4, 3, Variant(1234.5678), true, Variant(1234.5678f), "1235"},
      {5, -1, Variant(1.5), true, Variant(1.5), "1.5"},
      {5, -1, Variant("1.50"), true, Variant(1.5), "1.5"},
      {5, -1, Variant(1e20), true, Variant(1e20), "1E+20"},
      {5, 3, Variant(0.012345), true, Variant(0.012345), "0.0123"},
      {5, 3, Variant(10.0), true, Variant(10.0), "10."},
      {5, 0, Variant(0.5), true, Variant(0.5), "0.5"},
      {14, -1, Variant("1.50"), true, Variant(*stx::Decimal::FromString("1.50")), "1.5"},
      {14, 2, Variant(12.345), true, Variant(*stx::Decimal::FromString("12.345")), "12"},
      {14, 3, Variant(2.5), true, Variant(*stx::Decimal::FromString("2.5")), "2.5"},
      {17, -1, Variant(-1), true, Variant(uint8_t{255}), "&HFF"},
      {17, -1, Variant(300), true, Variant(uint8_t{44}), "&H2C"},
      {38, -1, Variant(65537), true, Variant::FromLong(1), "&H1"},
      {39, -1, Variant(-2), true, Variant::FromLong(-2), "&HFFFFFFFE"},
      {11, -1, Variant(1), true, Variant(true), "Да"},
      {11, -1, Variant(0.4), true, Variant(true), "Да"},   // a value is Yes when it is not 0
      {11, -1, Variant(false), true, Variant(false), "Нет"},
      {11, -1, Variant("Да"), false, {}, ""},              // only numbers and Yes/No values
      {11, -1, Variant("0"), true, Variant(false), "Нет"},
      {8, -1, Variant(2.5), true, Variant("2.5"), "2.5"},
      {8, -1, Variant(true), true, Variant("True"), "True"},
      {8, -1, Variant::Null(), false, {}, ""},
      {2047, -1, Variant("как есть "), true, Variant("как есть "), "как есть "},
      {7, -1, Variant(45323.5), true, Variant::FromDate(45323.5), "01.02.2024 12:00:00"},
      {7, -1, Variant("01.02.2024"), true, Variant::FromDate(45323), "01.02.2024"},
      {46, -1, Variant::FromDate(45323.75), true, Variant::FromDate(45323), "01.02.2024"},
      {47, -1, Variant("abc"), false, {}, ""},
      {-1, -1, Variant(5), true, Variant(), ""},            // an untyped item takes everything as nothing
  });
}

TEST(QRNItemC, SameNumberReadsByItsSource) {
  QRNItemC item = Row(5);
  ASSERT_TRUE(item.SetText("1.50"));
  EXPECT_EQ(item.Text(), "1.50");
  // The number is equal to the stored one, yet the text must change, so SetValue may not return
  // early on an equal value.
  ASSERT_TRUE(item.SetValue(Variant(1.5)));
  EXPECT_EQ(item.Text(), "1.5");
  item.SetFloatFormat(4);
  // The value is given again so that its text is made under the new format.
  ASSERT_TRUE(item.SetValue(Variant(1.5)));
  EXPECT_EQ(item.Text(), "1.5");
  // Under a set format a whole number keeps its decimal point.
  ASSERT_TRUE(item.SetValue(Variant(2.0)));
  EXPECT_EQ(item.Text(), "2.");
}

// The checking methods are held to the same rule as the setters: a refusal changes neither the
// item nor the caller's variables.
TEST(QRNItemC, RefusedChangesLeaveTheRow) {
  QRNItemC item = Row(2);
  ASSERT_TRUE(item.SetText("12"));
  // 40000 is above 32767, the largest 16-bit number.
  EXPECT_FALSE(item.SetText("40000"));
  EXPECT_FALSE(item.SetValue(Variant("x")));
  EXPECT_TRUE(item.Value().Same(Variant(int16_t{12})));
  EXPECT_EQ(item.Text(), "12");

  // TextValid / ValueValid leave their arguments as given when they refuse.
  std::string s = "40000";
  // 3 differs from the 12 in the row, so an overwrite with the row's own value would be noticed.
  Variant v(int16_t{3});
  EXPECT_FALSE(item.TextValid(s, v));
  EXPECT_EQ(s, "40000");
  EXPECT_TRUE(v.Same(Variant(int16_t{3})));
  v = Variant("x");
  s = "keep";
  // The roles are reversed here: v is the input and s would receive the text.
  EXPECT_FALSE(item.ValueValid(v, s));
  EXPECT_EQ(s, "keep");
  EXPECT_TRUE(v.Same(Variant("x")));
}

TEST(QRNItemC, ListRows) {
  const std::vector<std::string> entries = {"Один", "Два", "Три"};
  // Both list kinds follow the same rules for value and text.
  for (int32_t code : {8200, 8236}) {
    QRNItemC item = Row(code, entries);
    EXPECT_TRUE(item.ValIsEmpty());              // a new list row is at -1
    EXPECT_TRUE(item.Value().Same(Variant::FromLong(-1)));

    EXPECT_TRUE(item.SetText("Два"));
    EXPECT_TRUE(item.Value().Same(Variant::FromLong(1)));
    EXPECT_EQ(item.Text(), "Два");
    EXPECT_FALSE(item.ValIsEmpty());

    EXPECT_TRUE(item.SetText("два"));            // exact, case-sensitive: not in the list
    EXPECT_TRUE(item.Value().Same(Variant::FromLong(-1)));
    EXPECT_EQ(item.Text(), "два");               // the text as typed stays
    EXPECT_TRUE(item.ValIsEmpty());

    // An index inside the list brings its entry's text with it, replacing what was typed.
    EXPECT_TRUE(item.SetValue(Variant(2)));
    EXPECT_TRUE(item.Value().Same(Variant::FromLong(2)));
    EXPECT_EQ(item.Text(), "Три");

    EXPECT_TRUE(item.SetValue(Variant(5)));      // outside the list: -1, the text stays
    EXPECT_TRUE(item.Value().Same(Variant::FromLong(-1)));
    EXPECT_EQ(item.Text(), "Три");
    // Any negative index comes down to the same -1, not only -1 itself.
    EXPECT_TRUE(item.SetValue(Variant(-3)));
    EXPECT_TRUE(item.Value().Same(Variant::FromLong(-1)));

    EXPECT_TRUE(item.SetValue(Variant("1")));    // a numeric text is an index
    EXPECT_EQ(item.Text(), "Два");
    EXPECT_TRUE(item.SetValue(Variant(0.5)));    // rounded half to even: 0
    EXPECT_EQ(item.Text(), "Один");
    EXPECT_FALSE(item.SetValue(Variant("Два")));  // a text that is no number is refused
    // Two limits apply: 5 is a valid number outside the list and is accepted as -1, but 3e10 does
    // not fit 32 bits and is refused, which leaves the row on its entry.
    EXPECT_FALSE(item.SetValue(Variant(3e10)));   // beyond the 32-bit range
    EXPECT_EQ(item.Text(), "Один");
  }
}

// Choosing a kind wipes value, text and float format. The starting value follows the kind: "" for
// text, -1 for lists, Empty for the others in the table. Codes the item does not know, such as 6
// or 12, are stored as -1.
TEST(QRNItemC, VarDscResetsTheRow) {
  QRNItemC item;
  EXPECT_EQ(item.VarDsc(), -1);
  EXPECT_TRUE(item.Value().IsEmpty());
  EXPECT_EQ(item.FloatFormat(), -1);
  EXPECT_TRUE(item.ListVal().empty());

  struct Case {
    int32_t code, stored;
    Variant value;
  } cases[] = {
      {2, 2, Variant()},      {5, 5, Variant()},         {7, 7, Variant()},          {8, 8, Variant("")},
      {2047, 2047, Variant("")}, {8200, 8200, Variant::FromLong(-1)}, {8236, 8236, Variant::FromLong(-1)},
      {6, -1, Variant()},     {0, -1, Variant()},        {9, -1, Variant()},         {12, -1, Variant()},
  };
  for (const auto& c : cases) {
    // Value, text and format are filled first so that the reset has something to remove; the same
    // item runs through all the cases and also meets each change from the kind before.
    item.SetVar(Variant(42), "42");
    item.SetFloatFormat(5);
    item.SetVarDsc(c.code);
    EXPECT_EQ(item.VarDsc(), c.stored) << c.code;
    EXPECT_TRUE(item.Value().Same(c.value)) << c.code << ": " << Describe(item.Value());
    EXPECT_EQ(item.Text(), "") << c.code;
    EXPECT_EQ(item.FloatFormat(), -1) << c.code;
  }

  // An untyped item takes every text as nothing.
  item.SetVarDsc(6);
  // Accepted but not kept: without a kind, value and text both stay empty.
  EXPECT_TRUE(item.SetText("abc"));
  EXPECT_TRUE(item.Value().IsEmpty());
  EXPECT_EQ(item.Text(), "");
}

TEST(QRNItemC, ListSurvivesOnlyASwitchBetweenListKinds) {
  QRNItemC item = Row(8200, {"a", "b"});
  item.SetVarDsc(8236);
  EXPECT_EQ(item.ListVal(), (std::vector<std::string>{"a", "b"}));
  item.SetVarDsc(8200);
  EXPECT_EQ(item.ListVal().size(), 2u);
  // One step through a number row is enough to drop the list, and going back does not restore it.
  item.SetVarDsc(2);
  item.SetVarDsc(8200);
  EXPECT_TRUE(item.ListVal().empty());
}

TEST(QRNItemC, ListValFromVariants) {
  QRNItemC item = Row(8200);
  // Entries are turned into text one by one, so a number and a Yes/No value can stand in a list.
  item.SetListVal(Variant(Variant::Array{Variant("x"), Variant(2.5), Variant(true)}));
  EXPECT_EQ(item.ListVal(), (std::vector<std::string>{"x", "2.5", "True"}));
  // A value that is no array clears the list instead of keeping the old one.
  item.SetListVal(Variant("not an array"));
  EXPECT_TRUE(item.ListVal().empty());
  // Filled again first, so the empty array has an entry to remove.
  item.SetListVal(std::vector<std::string>{"a"});
  item.SetListVal(Variant(Variant::Array{}));
  EXPECT_TRUE(item.ListVal().empty());
}

// The format is held between -1 and 12: 20 becomes 12 and -5 becomes -1.
TEST(QRNItemC, FloatFormatIsClamped) {
  QRNItemC item = Row(5);
  const std::pair<int32_t, int32_t> cases[] = {{20, 12}, {-5, -1}, {0, 0}, {12, 12}, {-1, -1}, {7, 7}};
  for (const auto& [given, stored] : cases) {
    item.SetFloatFormat(given);
    EXPECT_EQ(item.FloatFormat(), stored) << given;
  }
}

TEST(QRNItemC, IsNewValAndSetVar) {
  QRNItemC item = Row(5);
  // SetVar skips the check of the kind, so this number row holds a text that SetValue would
  // refuse.
  item.SetVar(Variant("not checked"), "any");
  EXPECT_TRUE(item.Value().Same(Variant("not checked")));
  // Fixes the state the table is compared with: value 1.5 and text "1.5".
  ASSERT_TRUE(item.SetValue(Variant(1.5)));
  struct Case {
    Variant v;
    const char* s;
    bool isNew;
  } cases[] = {
      {Variant(1.5), "1.5", false},
      {Variant(1.5f), "1.5", false},     // compared as values
      {Variant(1.5), "1.50", true},      // texts exactly
      {Variant(2.0), "1.5", true},
      {Variant("1.5"), "1.5", true},     // a number and a text are unequal
      {Variant::Null(), "1.5", true},
  };
  // A difference in either value or text makes it new. 1.5 is exact in both single and double
  // precision, so the two compare equal; "1.50" against "1.5" counts as new though the number is
  // the same.
  for (const auto& c : cases) EXPECT_EQ(item.IsNewVal(c.v, c.s), c.isNew) << Describe(c.v) << " " << c.s;
}

}  // namespace
