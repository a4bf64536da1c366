// The typed device parameter: its type rules and its four snapshots.
#include <gtest/gtest.h>

#include <string>

#include "params/ovlbmod.h"

namespace {

using OvLbMod::ParamC;
using OvLbMod::PrmValue;
using stx::Variant;

// Checks how a typed parameter converts what it is given and how its four snapshots (current,
// previous, saved and device) change. Each snapshot pairs a value with its text, and this helper
// compares both, the value including its kind. The two large tables run through RunCases, which
// sets up a known current and previous snapshot, makes one assignment and checks both. The later
// tests walk through saving, restoring, device reads, comparison with Null and copying. Setting
// the current snapshot directly skips conversion, which is how the tests bring a parameter into
// any state they need.
void ExpectSnapshot(const PrmValue& s, const Variant& val, const std::string& txt, const std::string& what) {
  EXPECT_TRUE(s.val.Same(val)) << what << ": value " << stx::CStr(s.val) << " (" << s.val.TypeName() << "), expected "
                               << stx::CStr(val) << " (" << val.TypeName() << ")";
  EXPECT_EQ(s.Txt, txt) << what;
}

TEST(ParamC, NewParameterHasTheInitialFields) {
  ParamC p;
  // -1 stands for "not set" in the id, the key and the type alike.
  EXPECT_EQ(p.Id(), -1);
  EXPECT_EQ(p.Key(), -1);
  EXPECT_EQ(p.VType(), -1);
  EXPECT_TRUE(p.CanEdit());
  EXPECT_TRUE(p.Writable());
  EXPECT_TRUE(p.Readable());
  EXPECT_TRUE(p.Value().IsEmpty());
  EXPECT_EQ(p.Text(), "");
  EXPECT_TRUE(p.ValuePrev().val.IsEmpty());
  EXPECT_TRUE(p.ValueSave().val.IsEmpty());
  EXPECT_TRUE(p.ValueDev().val.IsEmpty());
}

TEST(ParamC, VTypeTakesOnlyTheAllowedCodes) {
  ParamC p;
  for (int16_t code : {2, 3, 4, 5, 7, 8, 9, 11, 17, 36}) {
    p.SetVType(code);
    EXPECT_EQ(p.VType(), code);
  }
  // Starting from an allowed code makes a refusal visible: the type must still be 5. Since -1 is
  // refused too, a type once set can't be taken back to none.
  p.SetVType(5);
  for (int16_t code : {-1, 0, 1, 6, 10, 12, 14, 18, 35, 37, 8200}) {
    p.SetVType(code);
    EXPECT_EQ(p.VType(), 5) << code;
  }
}

// One row per assignment: the parameter starts as (start value, "old"), with that snapshot also as the previous
// one; after the assignment the current and previous snapshots are as given.
struct SetCase {
  const char* name;
  int16_t type;
  // Put in place directly, without conversion, so its kind need not match the type.
  Variant start;
  bool byText;     // Text := text, else Value := value
  std::string text;
  Variant value;
  // Expected value, including its kind: a row that converts nothing keeps the 16-bit 7 even for a
  // type that stores something else.
  Variant curVal;
  // Expected text. It is checked apart from the value because an assignment may replace one and
  // keep the other.
  std::string curTxt;
  // True also for rows whose current snapshot stays as it was: previous then equals current, which
  // shows the assignment got past its first check.
  bool prevTakesOld;  // previous := the old current snapshot (else previous stays untouched)
};

void RunCases(const std::vector<SetCase>& cases) {
  for (const auto& c : cases) {
    ParamC p;
    p.SetVType(c.type);
    // previous holds a marker so that the test sees whether it was touched
    const PrmValue marker{Variant("marker"), "marker"};
    p.SetValueCur(marker);
    // Each direct set pushes the old current snapshot into previous, so these two calls leave the
    // marker in previous and the start value in current.
    p.SetValueCur(PrmValue{c.start, "old"});  // previous := marker, current := start
    // If the push didn't happen, the checks of previous below would mean nothing, so the test
    // stops here.
    ASSERT_EQ(p.ValuePrev().Txt, "marker");
    if (c.byText)
      p.SetText(c.text);
    else
      p.SetValue(c.value);
    ExpectSnapshot(p.ValueCur(), c.curVal, c.curTxt, c.name);
    if (c.prevTakesOld)
      ExpectSnapshot(p.ValuePrev(), c.start, "old", std::string(c.name) + " (previous)");
    else
      ExpectSnapshot(p.ValuePrev(), marker.val, marker.Txt, std::string(c.name) + " (previous untouched)");
  }
}

TEST(ParamC, TextLetByType) {
  // A 16-bit 7 in every row, so an unconverted result is recognised by its kind as well as its
  // number.
  const Variant old16(int16_t{7});
  // Text that doesn't convert is still stored for the number types: "abc" leaves 7 with the text
  // "abc". A bad date changes nothing at all, and type 9 or no type only moves previous. Type 17
  // keeps the low byte: 300 - 256 = 44, and -1 becomes 255. Halves round to the even neighbour,
  // 2.5 to 2 and 3.5 to 4. Type 36 splits at the first space into a number and a text.
  RunCases({
      {"type 2 trimmed", 2, old16, true, " 12 ", {}, Variant(int16_t{12}), "12", true},
      {"type 2 abc keeps the value, stores the text", 2, old16, true, "abc", {}, old16, "abc", true},
      {"type 2 overflow keeps the value", 2, old16, true, "40000", {}, old16, "40000", true},
      {"type 2 halves to even", 2, old16, true, "2.5", {}, Variant(int16_t{2}), "2.5", true},
      {"type 2 hex", 2, old16, true, "&H1F", {}, Variant(int16_t{31}), "&H1F", true},
      {"type 3", 3, old16, true, "70000", {}, Variant::FromLong(70000), "70000", true},
      {"type 3 3.5 to 4", 3, old16, true, "3.5", {}, Variant::FromLong(4), "3.5", true},
      {"type 4", 4, old16, true, "1.50", {}, Variant(1.5f), "1.50", true},
      {"type 5", 5, old16, true, "-2e3", {}, Variant(-2000.0), "-2e3", true},
      {"type 8", 8, old16, true, "  слово  ", {}, Variant("слово"), "слово", true},
      {"type 11 word", 11, old16, true, "true", {}, Variant(true), "true", true},
      {"type 11 number", 11, old16, true, "0", {}, Variant(false), "0", true},
      {"type 11 no word", 11, old16, true, "да", {}, old16, "да", true},
      {"type 17 300 is 44", 17, old16, true, "300", {}, Variant(uint8_t{44}), "300", true},
      {"type 17 -1 is 255", 17, old16, true, "-1", {}, Variant(uint8_t{255}), "-1", true},
      {"type 36 code and word", 36, old16, true, "12  слово", {}, Variant(int16_t{12}), "слово", true},
      {"type 36 leading space only", 36, old16, true, " 12", {}, old16, "old", false},
      {"type 36 no number", 36, old16, true, "ab слово", {}, old16, "слово", true},
      {"type 7 not a date", 7, old16, true, "31.02.2024", {}, old16, "old", false},
      {"type 7 date", 7, old16, true, "01.02.2024", {}, Variant::FromDate(*stx::DateSerial(2024, 2, 1)),
       "01.02.2024", true},
      {"type 9 converts nothing", 9, old16, true, "5", {}, old16, "old", true},
      {"no type converts nothing", -1, old16, true, "5", {}, old16, "old", true},
      {"empty text clears", 2, old16, true, "   ", {}, Variant(), "", true},
      {"empty text clears without a type", -1, old16, true, "", {}, Variant(), "", true},
  });
}

TEST(ParamC, ValueLetByType) {
  const Variant old16(int16_t{7});
  // Here the text is made from the converted value: 12.5 becomes 12 with the text "12", and a
  // whole number of type 4 keeps its point, "5.". Input of the wrong kind changes nothing, while a
  // number too large for the type moves previous but keeps value and text, unlike the text
  // assignment, which stores the new text. Type 36 accepts leading spaces here and needs a text; a
  // plain number is ignored.
  RunCases({
      {"type 2", 2, old16, false, "", Variant(12.5), Variant(int16_t{12}), "12", true},
      {"type 2 numeric text", 2, old16, false, "", Variant(" 13 "), Variant(int16_t{13}), "13", true},
      {"type 2 overflow keeps the snapshot", 2, old16, false, "", Variant(40000), old16, "old", true},
      {"type 2 not numeric changes nothing", 2, old16, false, "", Variant("abc"), old16, "old", false},
      {"type 3", 3, old16, false, "", Variant(-70000), Variant::FromLong(-70000), "-70000", true},
      {"type 4 2.5", 4, old16, false, "", Variant(2.5), Variant(2.5f), "2.5", true},
      {"type 4 whole number keeps the point", 4, old16, false, "", Variant(5), Variant(5.0f), "5.", true},
      {"type 4 overflow", 4, old16, false, "", Variant(1e300), old16, "old", true},
      {"type 5 eight decimals", 5, old16, false, "", Variant(1.0 / 3), Variant(1.0 / 3), "0.33333333", true},
      {"type 5 big", 5, old16, false, "", Variant(1234567.125), Variant(1234567.125), "1234567.125", true},
      {"type 8 number", 8, old16, false, "", Variant(2.5), Variant("2.5"), "2.5", true},
      {"type 8 Null keeps", 8, old16, false, "", Variant::Null(), old16, "old", true},
      {"type 11", 11, old16, false, "", Variant(3), Variant(true), "True", true},
      {"type 11 zero", 11, old16, false, "", Variant(0.0), Variant(false), "False", true},
      {"type 11 word is no number", 11, old16, false, "", Variant("True"), old16, "old", false},
      {"type 17 -1 is 255", 17, old16, false, "", Variant(-1), Variant(uint8_t{255}), "255", true},
      {"type 17 300 is 44", 17, old16, false, "", Variant(300), Variant(uint8_t{44}), "44", true},
      {"type 36 text", 36, old16, false, "", Variant(" 12 слово "), Variant(int16_t{12}), "слово", true},
      {"type 36 number changes nothing", 36, old16, false, "", Variant(12), old16, "old", false},
      {"type 36 not numeric head", 36, old16, false, "", Variant("x2 слово"), old16, "old", false},
      {"type 36 overflow keeps", 36, old16, false, "", Variant("99999 слово"), old16, "old", true},
      {"type 7 date text", 7, old16, false, "", Variant("01.02.2024 12:30:00"),
       Variant::FromDate(*stx::DateSerial(2024, 2, 1) + stx::TimeSerial(12, 30, 0)), "01.02.2024 12:30:00", true},
      {"type 7 number is no date", 7, old16, false, "", Variant(45000), old16, "old", false},
      {"type 9 needs a number", 9, old16, false, "", Variant("x"), old16, "old", false},
      {"type 9 converts nothing", 9, old16, false, "", Variant(5), old16, "old", true},
      {"new parameter: only previous", -1, old16, false, "", Variant(5), old16, "old", true},
      {"empty value clears", 5, old16, false, "", Variant(), Variant(), "", true},
  });
}

TEST(ParamC, SnapshotsMoveAsTheMembersSay) {
  ParamC p;
  // Needed before SetValue: without a type the value would not be converted and current would stay
  // empty.
  p.SetVType(5);
  p.SetValue(Variant(1.0));
  // Saves 1 by hand; the assignment of 2 that follows moves 1 to previous and makes current differ
  // from saved.
  p.SetValueSave(p.ValueCur());
  p.SetValue(Variant(2.0));
  EXPECT_TRUE(p.NotSaved());
  // Restore goes through previous like an assignment, so 2 isn't lost and SetPrev can bring it
  // back.
  p.Restore();  // the saved value back, the changed one previous
  ExpectSnapshot(p.ValueCur(), Variant(1.0), "1.", "restored");
  ExpectSnapshot(p.ValuePrev(), Variant(2.0), "2.", "previous after Restore");
  EXPECT_FALSE(p.NotSaved());
  p.SetPrev();  // current := previous, previous stays
  ExpectSnapshot(p.ValueCur(), Variant(2.0), "2.", "SetPrev");
  ExpectSnapshot(p.ValuePrev(), Variant(2.0), "2.", "previous after SetPrev");

  // ValueCur let takes the record untested; ValueSave / ValueDev let touch nothing else.
  p.SetValueCur(PrmValue{Variant("not a number"), "x"});
  ExpectSnapshot(p.ValueCur(), Variant("not a number"), "x", "ValueCur let");
  ExpectSnapshot(p.ValuePrev(), Variant(2.0), "2.", "previous after ValueCur let");
  p.SetValueDev(PrmValue{Variant(3.0), "3"});
  ExpectSnapshot(p.ValueCur(), Variant("not a number"), "x", "ValueDev let");
}

// Saved and current are compared as variants, so numbers of different kinds can be equal and Empty
// matches both 0 and the empty text.
TEST(ParamC, NotSavedComparesValuesNotTexts) {
  struct Case {
    Variant saved, current;
    bool notSaved;
  } cases[] = {
      {Variant(), Variant(), false},
      {Variant(), Variant(0), false},           // empty equals 0
      {Variant(), Variant(""), false},          // and the empty text
      {Variant(int16_t{5}), Variant(5.0), false},
      {Variant(0.1f), Variant(0.1), false},     // a double meets a single at single precision
      {Variant(5), Variant("5"), true},         // a number and a text are unequal
      {Variant("abc"), Variant("ABC"), true},   // texts are case-sensitive
      {Variant(true), Variant(-1), false},
  };
  for (const auto& c : cases) {
    ParamC p;
    // The texts "a" and "b" differ in every row, so a row expected to be equal passes only if
    // texts are left out of the comparison.
    p.SetValueSave(PrmValue{c.saved, "a"});
    p.SetValueCur(PrmValue{c.current, "b"});
    EXPECT_EQ(p.NotSaved(), c.notSaved) << stx::CStr(c.saved) << " / " << stx::CStr(c.current);
    // Comparing a number with a text is an ordinary "unequal" and not an error.
    EXPECT_EQ(p.ErrNumber(), 0);
  }
}

// A parameter counts as not updated when its current value is empty or differs from the device
// value.
TEST(ParamC, DeviceReadCycle) {
  struct Case {
    Variant current, device;
    bool cleared;      // NotUpdated := true first
    bool notUpdated;
  } cases[] = {
      {Variant(5), Variant(5), true, true},     // device cleared, current 5
      {Variant(0), Variant(5), true, false},    // an empty device value equals 0
      {Variant(), Variant(), false, true},      // an empty current value is never updated
      {Variant(5), Variant(5.0), false, false},
      {Variant(5), Variant(6), false, true},
  };
  for (const auto& c : cases) {
    ParamC p;
    p.SetValueCur(PrmValue{c.current, "cur"});
    p.SetValueDev(PrmValue{c.device, "dev"});
    // Setting NotUpdated to true empties the device snapshot, value and text. In the second row
    // this makes the flag read false right afterwards, because the current 0 equals an empty
    // device value.
    if (c.cleared) {
      p.SetNotUpdated(true);
      EXPECT_TRUE(p.ValueDev().val.IsEmpty());
      EXPECT_EQ(p.ValueDev().Txt, "");
    }
    EXPECT_EQ(p.NotUpdated(), c.notUpdated) << stx::CStr(c.current) << " / " << stx::CStr(c.device);
  }

  // NotUpdated := false takes a device value that was read, without touching previous.
  ParamC p;
  // After these calls previous is 1, current is 2 and device is 3, three different values, so any
  // mix-up between them shows.
  p.SetValueCur(PrmValue{Variant(1), "1"});
  p.SetValueCur(PrmValue{Variant(2), "2"});
  p.SetValueDev(PrmValue{Variant(3), "3"});
  p.SetNotUpdated(false);
  ExpectSnapshot(p.ValueCur(), Variant(3), "3", "taken over");
  // Still 1 and not 2: taking over a device value bypasses the push into previous that an
  // assignment makes.
  ExpectSnapshot(p.ValuePrev(), Variant(1), "1", "previous after take-over");
  EXPECT_FALSE(p.NotUpdated());
  // Clears the device value first, so that the next call finds nothing to take over and current
  // stays 3.
  p.SetNotUpdated(true);
  p.SetNotUpdated(false);  // nothing was read: nothing changes
  ExpectSnapshot(p.ValueCur(), Variant(3), "3", "nothing read");
}

TEST(ParamC, NullComparisonsReportAnError) {
  ParamC p;
  // Null can't be compared with anything, so both questions answer true, the cautious result, and
  // set the error number.
  p.SetValueCur(PrmValue{Variant::Null(), ""});
  EXPECT_TRUE(p.NotSaved());
  EXPECT_EQ(p.ErrNumber(), OvLbMod::errInvalidNull);
  EXPECT_EQ(p.ErrMsg(), "Invalid use of Null");
  EXPECT_TRUE(p.NotUpdated());
  EXPECT_EQ(p.ErrNumber(), OvLbMod::errInvalidNull);
  p.SetValueCur(PrmValue{Variant(1), ""});
  // Now 1 is compared with the empty saved value. The answer is true again, but as a real
  // difference, and the earlier error is gone.
  EXPECT_TRUE(p.NotSaved());
  EXPECT_EQ(p.ErrNumber(), 0);
  EXPECT_EQ(p.ErrMsg(), "");
}

TEST(ParamC, SetFromCopiesFieldsAndCurrentOnly) {
  ParamC src;
  src.SetId(12);
  src.SetKey(34);
  src.SetCanEdit(false);
  src.SetWritable(false);
  src.SetReadable(false);
  src.SetVType(5);
  src.SetValue(Variant(1.5));
  // Given a saved value so that the check at the end can prove it isn't copied.
  src.SetValueSave(PrmValue{Variant(9), "9"});

  ParamC dst;
  // Two sets leave 7 in previous and 8 in current, both different from the value to be copied.
  dst.SetValueCur(PrmValue{Variant(7), "7"});
  dst.SetValueCur(PrmValue{Variant(8), "8"});
  dst.SetValueDev(PrmValue{Variant(6), "6"});
  ASSERT_TRUE(dst.SetFrom(&src));
  EXPECT_EQ(dst.Id(), 12);
  EXPECT_EQ(dst.Key(), 34);
  EXPECT_FALSE(dst.CanEdit());
  EXPECT_FALSE(dst.Writable());
  EXPECT_FALSE(dst.Readable());
  EXPECT_EQ(dst.VType(), 5);
  ExpectSnapshot(dst.ValueCur(), Variant(1.5), "1.5", "copied current");
  // The old current value 8 is overwritten and not pushed, so previous is still 7.
  ExpectSnapshot(dst.ValuePrev(), Variant(7), "7", "previous stays");
  ExpectSnapshot(dst.ValueDev(), Variant(6), "6", "device stays");
  EXPECT_TRUE(dst.ValueSave().val.IsEmpty());

  // Without a source the call fails before it changes a field, so the id stays 12.
  EXPECT_FALSE(dst.SetFrom(nullptr));
  EXPECT_EQ(dst.ErrNumber(), OvLbMod::errObjectNotSet);
  EXPECT_EQ(dst.Id(), 12);
  // Copying a parameter onto itself is allowed, and as a success it clears the error left by the
  // null source.
  EXPECT_TRUE(dst.SetFrom(&dst));
  EXPECT_EQ(dst.ErrNumber(), 0);
}

}  // namespace
