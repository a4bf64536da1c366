// The Variant: kinds, VB's conversions and comparisons.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/basic/variant.h"

namespace stx {
namespace {

struct Meter : Object {
  int serial = 0;
};
// Never created; it is the wrong type to ask for when a Variant holds a Meter.
struct Other : Object {};

// The C++ type of the argument picks the kind, so std::int16_t{1} is an Integer and a plain 1 is a
// Long. Changing a variable's type in calling code therefore changes the VarType it stores.
TEST(Variant, KindsAndVarTypeCodes) {
  struct Case {
    Variant v;
    int vartype;
    std::string_view name;
  };
  // An empty object reference keeps the code vbObject and differs only in its name, "Nothing". A
  // filled one is called "Object" whatever its class. Currency takes a count of ten-thousandths,
  // so 10000 is one unit.
  const Case cases[] = {
      {Variant(), vbEmpty, "Empty"},
      {Variant::Null(), vbNull, "Null"},
      {Variant(std::int16_t{1}), vbInteger, "Integer"},
      {Variant(1), vbLong, "Long"},
      {Variant(1.0f), vbSingle, "Single"},
      {Variant(1.0), vbDouble, "Double"},
      {Variant(Currency{10000}), vbCurrency, "Currency"},
      {Variant::FromDate(1.0), vbDate, "Date"},
      {Variant("x"), vbString, "String"},
      {Variant(std::make_shared<Meter>()), vbObject, "Object"},
      {Variant(ObjectRef()), vbObject, "Nothing"},
      {Variant::Error(5), vbError, "Error"},
      {Variant(true), vbBoolean, "Boolean"},
      {Variant(Decimal::FromInt(1)), vbDecimal, "Decimal"},
      {Variant(std::uint8_t{1}), vbByte, "Byte"},
      {Variant(Variant::Array{1, "a"}), vbArray + vbVariant, "Variant()"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VarType(c.v), c.vartype) << c.name;
    EXPECT_EQ(TypeName(c.v), c.name);
  }
  // the codes the row editor and the parameter class rely on
  EXPECT_EQ(vbInteger, 2);
  EXPECT_EQ(vbByte, 17);
  // An array's code is the array flag plus the element's code: 8192 + 8. These numbers are spelled
  // out so that renumbering the constants fails here.
  EXPECT_EQ(vbArray + vbString, 8200);
}

// Texts and arrays are copied with the Variant, while an object is shared: the copy refers to the
// same instance and keeps it alive.
TEST(Variant, ValueSemanticsAndObjects) {
  Variant a = std::string("long enough text to leave the small-string buffer");
  Variant b = a;
  EXPECT_TRUE(a.Same(b));
  Variant arr = Variant::Array{Variant(1), Variant("two")};
  Variant copy = arr;
  copy.AsArray()[0] = Variant(5);
  EXPECT_EQ(arr.AsArray()[0].AsLong(), 1);  // arrays copy like VB arrays

  auto m = std::make_shared<Meter>();
  m->serial = 42;
  Variant o = m;
  ASSERT_TRUE(o.ObjectAs<Meter>());
  EXPECT_EQ(o.ObjectAs<Meter>()->serial, 42);
  EXPECT_FALSE(o.ObjectAs<Other>());
  EXPECT_FALSE(Variant(1).ObjectAs<Meter>());
  // One reference is m and the other is held by the Variant; the ObjectAs calls above must leave
  // none behind. Overwriting the Variant, as below, gives its reference up at once.
  EXPECT_EQ(m.use_count(), 2);
  o = Variant();
  EXPECT_EQ(m.use_count(), 1);
  // Same also compares the kind, so an Integer 1 and a Long 1 differ here although VarCompare
  // finds them equal. It takes NaN as the same as NaN, which == would not.
  EXPECT_FALSE(Variant(std::int16_t{1}).Same(Variant(1)));
  EXPECT_TRUE(Variant(std::nan("")).Same(Variant(std::nan(""))));
}

// Besides less, equal and greater, the result can be Null, when a side is Null, or Mismatch, when
// the two have no order. Callers must handle both rather than assume an ordering.
TEST(Variant, ComparisonRules) {
  struct Case {
    Variant a, b;
    VarCmp want;
  };
  auto obj = std::make_shared<Meter>();
  // True counts as -1, so it equals the number -1, not 1. 1.1f is really 1.10000002384..., so
  // against the double 1.1 it is equal only because that double is first rounded to single;
  // widened to double beforehand, it is the larger one.
  const Case cases[] = {
      // nothing equals 0 and the empty text
      {Variant(), Variant(), VarCmp::Eq},
      {Variant(), Variant(0), VarCmp::Eq},
      {Variant(), Variant(0.0), VarCmp::Eq},
      {Variant(), Variant(""), VarCmp::Eq},
      {Variant(), Variant(false), VarCmp::Eq},
      {Variant(), Variant(5), VarCmp::Lt},
      {Variant(), Variant("a"), VarCmp::Lt},
      {Variant(-1), Variant(), VarCmp::Lt},
      // a number and a text are unequal, the number being the smaller
      {Variant(5), Variant("5"), VarCmp::Lt},
      {Variant("5"), Variant(5), VarCmp::Gt},
      {Variant(0), Variant(""), VarCmp::Lt},
      // numbers by value whatever their kind
      {Variant(std::int16_t{1}), Variant(1), VarCmp::Eq},
      {Variant(std::uint8_t{200}), Variant(200.0), VarCmp::Eq},
      {Variant(true), Variant(-1), VarCmp::Eq},
      {Variant(false), Variant(0.0), VarCmp::Eq},
      {Variant::FromDate(45000), Variant(45000.0), VarCmp::Eq},
      {Variant(*Decimal::FromString("1.50")), Variant(std::int16_t{1}), VarCmp::Gt},
      {Variant(*Decimal::FromString("1.50")), Variant(1.5), VarCmp::Eq},
      {Variant(*Currency::FromDouble(2.5)), Variant(*Decimal::FromString("2.5")), VarCmp::Eq},
      {Variant(2), Variant(2.5), VarCmp::Lt},
      // a double meeting a single is rounded to single first
      {Variant(1.1f), Variant(1.1), VarCmp::Eq},
      {Variant(1.1), Variant(1.1f), VarCmp::Eq},
      {Variant(1.1), Variant(static_cast<double>(1.1f)), VarCmp::Lt},  // two doubles: no rounding
      {Variant(1.1f), Variant(1.2), VarCmp::Lt},
      // texts exactly
      {Variant("abc"), Variant("abc"), VarCmp::Eq},
      {Variant("abc"), Variant("ABC"), VarCmp::Gt},
      {Variant("ёж"), Variant("ЁЖ"), VarCmp::Gt},
      {Variant("a"), Variant("b"), VarCmp::Lt},
      // Null, objects, arrays
      {Variant::Null(), Variant(), VarCmp::Null},
      {Variant(1), Variant::Null(), VarCmp::Null},
      {Variant(obj), Variant(obj), VarCmp::Eq},
      {Variant(obj), Variant(std::make_shared<Meter>()), VarCmp::Mismatch},
      {Variant(obj), Variant(1), VarCmp::Mismatch},
      {Variant(Variant::Array{}), Variant(Variant::Array{}), VarCmp::Mismatch},
      {Variant::Error(5), Variant(5), VarCmp::Mismatch},
  };
  int i = 0;
  for (const Case& c : cases) {
    // The index is needed in the message because CStr gives an empty text for both Empty and Null,
    // which would make such cases look alike.
    EXPECT_EQ(VarCompare(c.a, c.b), c.want) << "case " << i << ": " << CStr(c.a) << " vs " << CStr(c.b);
    ++i;
  }
  EXPECT_EQ(VarCompare(Variant("ёж"), Variant("ЁЖ"), CompareMode::Text), VarCmp::Eq);
  EXPECT_TRUE(VarEqual(Variant(), Variant(0)));
  // VarEqual is true only for a plain Eq, so Null does not equal even itself. Testing for Null
  // this way would always fail.
  EXPECT_FALSE(VarEqual(Variant::Null(), Variant::Null()));
  EXPECT_FALSE(VarEqual(Variant(5), Variant("5")));
}

// CStr always gives some text, while TryCStr tells a refusal from an empty text: Null gives an
// empty optional there, but Empty gives a real "".
TEST(Variant, TextOfEachKind) {
  EXPECT_EQ(CStr(Variant()), "");
  EXPECT_EQ(CStr(Variant(true)), "True");
  EXPECT_EQ(CStr(Variant(false)), "False");
  EXPECT_EQ(CStr(Variant(std::int16_t{-5})), "-5");
  EXPECT_EQ(CStr(Variant(std::uint8_t{255})), "255");
  EXPECT_EQ(CStr(Variant(1.1f)), "1.1");
  EXPECT_EQ(CStr(Variant(0.1 + 0.2)), "0.3");
  EXPECT_EQ(CStr(Variant(1e16)), "1E+16");
  // Currency keeps four decimals, so 1.23456 is already stored as 1.2346 before it is printed.
  EXPECT_EQ(CStr(Variant(*Currency::FromDouble(1.23456))), "1.2346");
  EXPECT_EQ(CStr(Variant(*Decimal::FromString("1.50"))), "1.5");
  // The whole part of a date counts days and the fraction is the time of day, so .5 is noon.
  EXPECT_EQ(CStr(Variant::FromDate(45000.5)), "15.03.2023 12:00:00");
  EXPECT_EQ(CStr(Variant("текст")), "текст");
  EXPECT_EQ(CStr(Variant::Error(13)), "Error 13");
  EXPECT_EQ(CStr(Variant::Null()), "");
  EXPECT_FALSE(TryCStr(Variant::Null()));
  EXPECT_FALSE(TryCStr(Variant(Variant::Array{})));
  EXPECT_FALSE(TryCStr(Variant(std::make_shared<Meter>())));
  EXPECT_EQ(TryCStr(Variant()), "");
}

// A text is parsed as a number first, then rounded half to even, then checked against the target's
// range. So "2.5" gives 2, and "-2.5" gives -2, which a Byte refuses.
TEST(Variant, WholeNumberConversions) {
  struct Case {
    Variant v;
    std::optional<std::int16_t> cint;
    std::optional<std::int32_t> clng;
    std::optional<std::uint8_t> cbyte;
  };
  // Empty converts to 0, but an empty text is refused, as is Null. True is -1 and so never fits a
  // Byte. The date 45000.5 is a tie and goes to the even day 45000.
  const Case cases[] = {
      {Variant("2.5"), 2, 2, 2},
      {Variant("3.5"), 4, 4, 4},
      {Variant("-2.5"), -2, -2, std::nullopt},
      {Variant(" 12 "), 12, 12, 12},
      {Variant("abc"), std::nullopt, std::nullopt, std::nullopt},
      {Variant(""), std::nullopt, std::nullopt, std::nullopt},
      {Variant("40000"), std::nullopt, 40000, std::nullopt},
      {Variant("&HFFFF"), -1, -1, std::nullopt},
      {Variant("1e3"), 1000, 1000, std::nullopt},
      {Variant(true), -1, -1, std::nullopt},
      {Variant(false), 0, 0, 0},
      {Variant(), 0, 0, 0},
      {Variant::Null(), std::nullopt, std::nullopt, std::nullopt},
      {Variant(2.5f), 2, 2, 2},
      {Variant(*Decimal::FromString("2.5")), 2, 2, 2},
      {Variant(*Decimal::FromString("32767.5")), std::nullopt, 32768, std::nullopt},
      {Variant(*Currency::FromDouble(-3.5)), -4, -4, std::nullopt},
      {Variant::FromDate(45000.5), std::nullopt, 45000, std::nullopt},
      {Variant(std::make_shared<Meter>()), std::nullopt, std::nullopt, std::nullopt},
      {Variant(300), 300, 300, std::nullopt},
      {Variant(70000), std::nullopt, 70000, std::nullopt},
  };
  int i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(CInt(c.v), c.cint) << "case " << i;
    EXPECT_EQ(CLng(c.v), c.clng) << "case " << i;
    EXPECT_EQ(CByte(c.v), c.cbyte) << "case " << i;
    ++i;
  }
}

TEST(Variant, OtherConversions) {
  EXPECT_EQ(CDbl(Variant("1.5")), 1.5);
  EXPECT_EQ(CDbl(Variant("1,5")), std::nullopt);
  // Widening a single is exact and keeps its binary error, so the result is not 1.1. CDec, further
  // down, goes through the decimal digits and does give 1.1.
  EXPECT_EQ(CDbl(Variant(1.1f)), static_cast<double>(1.1f));
  EXPECT_EQ(CDbl(Variant()), 0.0);
  EXPECT_EQ(CDbl(Variant::FromDate(2.5)), 2.5);
  EXPECT_EQ(CSng(Variant("1e39")), std::nullopt);
  EXPECT_EQ(CSng(Variant(0.1)), 0.1f);

  // The words are accepted in any case and with blanks around them; other texts must be numbers,
  // and anything but zero is true.
  EXPECT_EQ(CBool(Variant("True")), true);
  EXPECT_EQ(CBool(Variant(" false ")), false);
  EXPECT_EQ(CBool(Variant("TRUE")), true);
  EXPECT_EQ(CBool(Variant("0")), false);
  EXPECT_EQ(CBool(Variant("5")), true);
  EXPECT_EQ(CBool(Variant("-0.0")), false);
  EXPECT_EQ(CBool(Variant("Да")), std::nullopt);
  EXPECT_EQ(CBool(Variant(0.0)), false);
  // The value has to be tested against zero as it stands: rounded to a whole number first, 0.0001
  // would turn false.
  EXPECT_EQ(CBool(Variant(*Decimal::FromString("0.0001"))), true);
  EXPECT_EQ(CBool(Variant::Null()), std::nullopt);

  EXPECT_EQ(CDate(Variant("15.03.2023")), 45000.0);
  EXPECT_EQ(CDate(Variant("12:00:00")), 0.5);
  // A text that is a plain number is taken as a day count. The count must lie within the range of
  // dates, so 1e9 is refused.
  EXPECT_EQ(CDate(Variant("45000.5")), 45000.5);
  EXPECT_EQ(CDate(Variant("abc")), std::nullopt);
  EXPECT_EQ(CDate(Variant(45000.25)), 45000.25);
  EXPECT_EQ(CDate(Variant(1e9)), std::nullopt);
  EXPECT_EQ(CDate(Variant(true)), -1.0);
  EXPECT_EQ(CDate(Variant()), 0.0);

  EXPECT_EQ(CDec(Variant("0.1"))->ToString(), "0.1");
  EXPECT_EQ(CDec(Variant(0.1))->ToString(), "0.1");
  EXPECT_EQ(CDec(Variant(1.1f))->ToString(), "1.1");
  EXPECT_EQ(CDec(Variant(std::int16_t{-7}))->ToString(), "-7");
  EXPECT_EQ(CDec(Variant(*Currency::FromDouble(1.5)))->ToString(), "1.5");
  EXPECT_FALSE(CDec(Variant("x")));

  EXPECT_EQ(CCur(Variant(1.23455))->ToString(), "1.2346");  // 1.23455 as 15 digits, half to even at 4 places: 6
  // The last kept digit, 6, is already even, so this tie stays down, while the one above goes up
  // from 5. Both end at 1.2346.
  EXPECT_EQ(CCur(Variant(1.23465))->ToString(), "1.2346");
  EXPECT_FALSE(CCur(Variant(1e20)));
  // The limits are those of a signed 64-bit count of ten-thousandths, so the negative side reaches
  // one step further than the positive.
  EXPECT_EQ(CCur(Variant("922337203685477.5807"))->scaled, INT64_MAX);
  EXPECT_FALSE(CCur(Variant("922337203685477.5808")));
  EXPECT_EQ(CCur(Variant("-922337203685477.5808"))->scaled, INT64_MIN);

  // The result is a Variant of the requested kind, or nothing if the value cannot be converted. No
  // number can become an object, so that target is refused as well.
  auto v = ChangeType(Variant("12"), vbInteger);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->VarType(), vbInteger);
  EXPECT_EQ(v->AsInteger(), 12);
  v = ChangeType(Variant(12), vbString);
  EXPECT_EQ(v->AsString(), "12");
  v = ChangeType(Variant("01.05.2020"), vbDate);
  EXPECT_EQ(v->VarType(), vbDate);
  v = ChangeType(Variant(3), vbLong);
  EXPECT_EQ(v->VarType(), vbLong);
  EXPECT_FALSE(ChangeType(Variant("x"), vbDouble));
  EXPECT_FALSE(ChangeType(Variant(1), vbObject));
}

TEST(Variant, OverloadsPickVbMeaning) {
  // with the Variant overloads in scope, texts and bools still reach the right function
  EXPECT_TRUE(IsNumeric(std::string("12")));
  EXPECT_TRUE(IsNumeric("12"));
  EXPECT_FALSE(IsNumeric(std::string_view("x")));
  EXPECT_TRUE(IsDate(std::string("10:00")));
  EXPECT_TRUE(IsDate("01.01.2000"));
  // Left to C++, true would become 1. A bool overload has to give VB's -1, and this is also why
  // CByte refuses true instead of returning 1.
  EXPECT_EQ(CInt(true), -1);
  EXPECT_EQ(CLng(true), -1);
  EXPECT_EQ(CSng(true), -1.0f);
  EXPECT_EQ(CByte(true), std::nullopt);
  EXPECT_EQ(CByte(false), 0);
  // Texts must be parsed here, not turned into a bool by way of the pointer, which would give -1
  // instead of 7.
  EXPECT_EQ(CInt("7"), 7);
  EXPECT_EQ(CInt(std::string("2.5")), 2);
  EXPECT_EQ(CInt(std::int16_t{9}), 9);
  EXPECT_EQ(CStr(std::size_t{5}), "5");
  EXPECT_EQ(CStr(std::string("s")), "s");
  EXPECT_EQ(CStr(true), "True");
  EXPECT_EQ(CStr("lit"), "lit");
}

// Being convertible is not the same as passing these checks. A Date converts to a number but is
// not numeric, and the double 45000.0 converts to a date but is not one. Empty counts as numeric,
// being 0, and Null does not.
TEST(Variant, IsNumericAndIsDate) {
  EXPECT_TRUE(IsNumeric(Variant()));
  EXPECT_TRUE(IsNumeric(Variant(true)));
  EXPECT_TRUE(IsNumeric(Variant(1.5)));
  EXPECT_TRUE(IsNumeric(Variant(" 1e3 ")));
  EXPECT_FALSE(IsNumeric(Variant("1e3x")));
  EXPECT_FALSE(IsNumeric(Variant::FromDate(1)));  // as VB: a Date is not numeric
  EXPECT_FALSE(IsNumeric(Variant::Null()));
  EXPECT_TRUE(IsDate(Variant::FromDate(1)));
  EXPECT_TRUE(IsDate(Variant("10:00")));
  EXPECT_FALSE(IsDate(Variant(45000.0)));
  EXPECT_FALSE(IsDate(Variant("x")));
}

}  // namespace
}  // namespace stx
