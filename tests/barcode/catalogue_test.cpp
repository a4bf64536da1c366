// The model-variant catalogue, its lookup and the option lists.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "barcode/barcode.h"
#include "barcode/catalogue.h"
#include "tests/barcode/test_support.h"

namespace {

using BarCodeM::FindVariant;
using BarCodeM::LstDM;
using BarCodeM::LstDMLast;
using BarCodeM::OptList;

// Every test starts from the state of a fresh program: nothing built.
class Catalogue : public ::testing::Test {
 protected:
  // The catalogue, option lists and range digits are module-wide state, so whatever an earlier
  // test built would still be there. Several tests below check the unbuilt state and depend on
  // this reset.
  void SetUp() override { BarCodeM::ResetModuleState(); }
  void TearDown() override { BarCodeM::ResetModuleState(); }
};

// Row index of a code, found by scanning the rows themselves (not through the lookup under test).
int32_t RowOf(const std::string& code) {
  // A last index of 0 serves as the mark of an unbuilt catalogue; once built it is 525. The
  // explicit build lets callers ask for a row before any lookup has run.
  if (LstDMLast() == 0) BarCodeM::BuildCatalogue();
  // LstDMLast() is the last valid index and not a count, so the bound is inclusive: 525 means 526
  // rows.
  for (int32_t i = 0; i <= LstDMLast(); ++i)
    if (LstDM(i).Code == code) return i;
  return -1;
}

// Row 0 may be read before anything is built and has an empty code, so a last index of 0 does not
// by itself mean that one row exists.
TEST_F(Catalogue, EmptyTextAnswersWithoutBuilding) {
  EXPECT_EQ(FindVariant(""), -1);
  EXPECT_EQ(LstDMLast(), 0);
  EXPECT_TRUE(LstDM(0).Code.empty());
}

TEST_F(Catalogue, FirstNonEmptyLookupBuildsWhetherFoundOrNot) {
  // A miss must build as well: the lookup can only say "not found" after it has rows to search,
  // and the next line sees all of them in place.
  EXPECT_EQ(FindVariant("нет такого"), -1);
  EXPECT_EQ(LstDMLast(), 525);
  // The address is kept to show that a second lookup works on the same storage. A lookup that
  // replaced the rows could move them and leave references held by callers dangling.
  const BarCodeM::DMItem* first = &LstDM(0);
  EXPECT_EQ(FindVariant("410Л"), 0);
  EXPECT_EQ(LstDMLast(), 525);
  EXPECT_EQ(&LstDM(0), first);
  // Index 526 is the first slot after the last row. The checks from here on cover that slot, the
  // last slot of the table and a negative index, each of which reads as a row with an empty code.
  EXPECT_TRUE(LstDM(526).Code.empty());
  EXPECT_TRUE(LstDM(BarCodeM::kCatalogueSlots - 1).Code.empty());
  EXPECT_TRUE(LstDM(-1).Code.empty());
}

TEST_F(Catalogue, LookupComparesExactlyAfterDroppingStars) {
  // The expected row is named by its code rather than by number, so the table stays valid when
  // rows are inserted or moved.
  struct Case {
    std::string text;
    std::string sameAs;  // "" = no row
  };
  // Stars are dropped only when the text ends with one, and then all of them go: "4*10Л*" becomes
  // "410Л" and finds row 0, while "*410Л" keeps its star and finds nothing. Many of the other
  // pairs differ only in look-alike Latin and Cyrillic letters, so retyping them on the wrong
  // keyboard layout changes the case.
  const Case cases[] = {
      {"410Л", "410Л"},
      {"410Л*", "410Л"},
      {"410Л**", "410Л"},
      {"4*10Л*", "410Л"},     // ends with "*": every "*" goes
      {"*410Л*", "410Л"},
      {"*410Л", ""},          // "*" only in front stays
      {"410*Л", ""},
      {"*", ""},
      {"**", ""},
      {"410л", ""},           // other case
      {" 410Л", ""},          // blanks are not trimmed
      {"410Л ", ""},
      {"410Л *", ""},
      {"OC", ""},             // Latin O and C in place of the Cyrillic letters
      {"ОC", ""},
      {"ОС", "ОС"},
      {"АЛПО-011", "АЛПО-011"},
      {"AЛПО-011", ""},       // Latin A
      {"КEL", "КEL"},         // Cyrillic К, Latin EL: as the catalogue writes it
      {"КЕL", ""},            // Cyrillic Е
      {"KEL", ""},            // Latin K
      {"GIR-S", "GIR-S"},
      {"GIR-С", ""},          // Cyrillic С
      {"ЖЕВ ОС-02", "ЖЕВ ОС-02"},
      {"ЖЕВОС-02", ""},
      {"ЖЕВ ОС-02-3", ""},    // the prefix takes no "-3"
      {"ЕХ", "ЕХ"},
      {"EX", ""},
      {"545ФАВР", "545ФАВР"},
      {"545ФАВP", ""},        // Latin P
      {"013Э*", "013Э"},
      {"410МС", "410МС"},
      {"ДК400", "ДК400"},
  };
  for (const auto& c : cases) {
    const int32_t expected = c.sameAs.empty() ? -1 : RowOf(c.sameAs);
    // RowOf answers -1 for a code it cannot find, the same value that stands for "no row". Without
    // this check a mistyped sameAs would turn into an expected miss and could pass unnoticed.
    if (!c.sameAs.empty()) {
      ASSERT_GE(expected, 0) << c.sameAs;
    }
    EXPECT_EQ(FindVariant(c.text), expected) << c.text;
  }
}

// One block of consecutive rows with a common layout. The widths are bits per field, in the order
// of the defaults, and their number must equal the field count.
struct FamilyShape {
  int family;
  int rows;
  int firstRow;
  size_t fields;
  const char* widths;
};

// Each firstRow is the previous firstRow plus its row count: 28 + 28 = 56, 56 + 112 = 168, and so
// on to 492 + 34 = 526. Changing the size of one family therefore shifts all later entries. The
// order is the build order, not numeric: 273 stands before 269.
const FamilyShape kFamilies[] = {
    {36, 28, 0, 14, "0,1,1,4,4,3,2,2,1,1,1,2,1,1"},
    {37, 28, 28, 15, "0,1,1,4,4,1,3,2,2,1,1,1,2,1,1"},
    {38, 112, 56, 14, "0,1,1,4,4,3,2,2,1,1,1,2,1,1"},
    {40, 180, 168, 18, "0,1,2,3,2,4,2,3,2,2,2,1,1,3,1,1,2,1"},
    {41, 68, 348, 19, "0,1,2,3,2,4,2,3,2,2,2,1,1,3,1,1,1,2,1"},
    {44, 3, 416, 8, "0,1,1,4,1,1,2,1"},
    {48, 42, 419, 17, "0,1,2,1,1,3,1,2,4,1,2,3,2,1,2,2,1"},
    {263, 8, 461, 6, "0,1,1,1,4,1"},
    {273, 3, 469, 3, "0,4,1"},
    {269, 3, 472, 3, "0,4,1"},
    {581, 17, 475, 17, "0,4,1,2,1,4,3,1,2,2,2,1,2,1,2,1,1"},
    {582, 34, 492, 11, "0,1,1,3,1,4,1,1,1,2,1"},
};

TEST_F(Catalogue, FamiliesInBuildOrderWithTheirShapes) {
  BarCodeM::BuildCatalogue();
  ASSERT_EQ(LstDMLast(), 525);
  int total = 0;
  for (const auto& f : kFamilies) {
    SCOPED_TRACE(f.family);
    total += f.rows;
    for (int i = f.firstRow; i < f.firstRow + f.rows; ++i) {
      const auto& row = LstDM(i);
      EXPECT_EQ(row.Family, std::to_string(f.family)) << row.Code;
      EXPECT_EQ(row.Widths, f.widths) << row.Code;
      const auto defaults = Numbers(row.Defaults);
      const auto widths = Numbers(row.Widths);
      // Both sizes must be right before the loop below, which indexes the widths with positions
      // taken from the defaults.
      ASSERT_EQ(defaults.size(), f.fields) << row.Code;
      ASSERT_EQ(widths.size(), f.fields) << row.Code;
      EXPECT_EQ(defaults[0], 0) << row.Code;
      EXPECT_EQ(widths[0], 0) << row.Code;
      for (size_t k = 0; k < defaults.size(); ++k) {
        EXPECT_GE(defaults[k], 0) << row.Code << " field " << k;
        // A field of w bits holds 0 to 2^w - 1, so a width of 3 admits 0 to 7. The leading field
        // has width 0 and admits only 0, as checked above.
        EXPECT_LT(defaults[k], 1 << widths[k]) << row.Code << " field " << k;
      }
      // The unpacker knows the same list for the family.
      const auto unpack = BarCodeC::FamilyWidths(f.family);
      // The values are copied into a vector of int so that the two lists compare directly. If one
      // width differed by a single bit, every field after it would be read from the wrong
      // position.
      EXPECT_EQ(std::vector<int>(unpack.begin(), unpack.end()), widths);
    }
  }
  // The table's row counts add up to the last index plus one, so together with the consecutive
  // blocks no row is left outside a family.
  EXPECT_EQ(total, 526);
}

// The list each option field of a family offers, in field order (what the option editor shows in row i).
// kNumber: the request number; kDn: the nominal diameters (15 of them).
constexpr int kNumber = -1, kDn = -2;
// The result mixes list numbers with the two negative markers, so a caller has to sort out the
// markers before casting an entry back to OptList.
std::vector<int> FieldLists(const std::string& family) {
  using enum OptList;
  auto L = [](std::initializer_list<int> v) { return std::vector<int>(v); };
  const auto i = [](OptList l) { return static_cast<int>(l); };
  if (family == "36" || family == "37" || family == "38") {
    std::vector<int> v = L({kNumber, i(LstConnect2), i(LstNoYes), i(family == "38" ? LstRange38 : LstRange36), kDn,
                            i(LstContactMat), i(LstMetalPlastic), i(LstLiningMat), i(LstMetalPlastic),
                            i(LstMetalPlastic), i(LstNoYes), i(LstRotation), i(LstKpCoef), i(LstNoYes)});
    // Family 37 has one more yes/no field directly after the diameter, at position 5, which makes
    // 15 fields instead of 14. The insertion must match the extra width 1 at that position in its
    // shape.
    if (family == "37") v.insert(v.begin() + 5, i(LstNoYes));
    return v;
  }
  if (family == "40" || family == "41") {
    const bool f41 = family == "41";
    std::vector<int> v = L({kNumber, i(LstConnect2), i(f41 ? LstIndicator41 : LstIndicator40), i(LstDuty40),
                            i(f41 ? LstPurpose41 : LstPurpose40), kDn, i(f41 ? LstAccuracy41 : LstAccuracy40),
                            i(LstContactMat), i(LstLiningMat), i(LstSteel), i(LstRingMat), i(LstGasket40),
                            i(LstMetalPlastic), i(LstInterface40), i(LstNoYes), i(LstNoYes), i(LstRotation),
                            i(LstNoYes)});
    // Family 41 has a second yes/no field more than family 40 at position 15, giving 19 fields
    // instead of 18.
    if (f41) v.insert(v.begin() + 15, i(LstNoYes));
    return v;
  }
  if (family == "44")
    return L({kNumber, i(LstExProof), i(LstNoYes), i(LstDnPair44), i(LstNoYes), i(LstNoYes), i(LstMaxSpeed),
              i(LstNoYes)});
  if (family == "48")
    return L({kNumber, i(LstAccuracy48), i(LstDuty48), i(LstExProof), i(LstIp48), i(LstPressure), i(LstNoYes),
              i(LstConnect3), kDn, i(LstNoYes), i(LstGasket48), i(LstContactMat), i(LstInterface48), i(LstNoYes),
              i(LstRotation), i(LstRotation), i(LstNoYes)});
  if (family == "263") return L({kNumber, i(LstPower263), i(LstIp263), i(LstDuty263), kDn, i(LstNoYes)});
  if (family == "273") return L({kNumber, i(LstDnPair273), i(LstNoYes)});
  if (family == "581")
    return L({kNumber, i(LstModel581), i(LstDesign581), i(LstRange581), i(LstNoYes), kDn, i(LstAccuracy581),
              i(LstNoYes), i(LstNoYes), i(LstRotation), i(LstRotation), i(LstNoYes), i(LstContactMat), i(LstSteel),
              i(LstLiningMat), i(LstSteel), i(LstNoYes)});
  if (family == "582")
    return L({kNumber, i(LstModel582), i(LstNoYes), i(LstRange582), i(LstNoYes), kDn, i(LstAccuracy582),
              i(LstPulseOut582), i(LstNoYes), i(LstRotation), i(LstNoYes)});
  // An unknown family also ends here, and its empty list then fails the caller's size comparison.
  return {};  // 269: no options
}

TEST_F(Catalogue, EveryDefaultIndexesAnEntryOfItsFieldsList) {
  // Declared only for its constructor, which fills the option lists. Without it Options() would
  // return empty lists and no default could lie below the entry count.
  BarCodeC lists;
  BarCodeM::BuildCatalogue();
  for (int32_t r = 0; r <= LstDMLast(); ++r) {
    const auto& row = LstDM(r);
    const auto fields = FieldLists(row.Family);
    // Family 269 has three fields but an empty list here, so the size comparison below would fail
    // for it.
    if (row.Family == "269") continue;
    const auto defaults = Numbers(row.Defaults);
    ASSERT_EQ(fields.size(), defaults.size()) << row.Code;
    // Starts at 1 because field 0 is the request number, which has no list to choose from.
    for (size_t k = 1; k < fields.size(); ++k) {
      const size_t entries =
          fields[k] == kDn ? 15 : BarCodeM::Options(static_cast<OptList>(fields[k])).size();
      // Stricter than the bit width: "475ЛВС" has range 8, the last of the nine entries in
      // LstRange38, although its four bits could hold up to 15. The cast turns a negative default
      // into a huge number, which fails too.
      EXPECT_LT(static_cast<size_t>(defaults[k]), entries) << row.Code << " field " << k;
    }
  }
}

TEST_F(Catalogue, CodesAreUniqueWithoutBlanksBesideThePrefix) {
  BarCodeM::BuildCatalogue();
  std::set<std::string> seen;
  for (int32_t i = 0; i <= LstDMLast(); ++i) {
    const std::string& code = LstDM(i).Code;
    EXPECT_TRUE(seen.insert(code).second) << code;
    EXPECT_FALSE(code.empty());
    EXPECT_EQ(code.find('*'), std::string::npos) << code;
    const size_t blank = code.find(' ');
    if (blank != std::string::npos) {
      EXPECT_EQ(code.substr(0, blank + 1), "ЖЕВ ") << code;
    }
    // Looking up each stored code must lead back to its own index, so the lookup may not stop at a
    // similar row.
    EXPECT_EQ(FindVariant(code), i) << code;
  }
  EXPECT_EQ(seen.size(), 526u);
}

TEST_F(Catalogue, DefaultsFollowTheFamilyRules) {
  // Each number is a position in that field's option list. For "022" the 8 in field 1 selects
  // "ГТ022", the last entry of LstModel581.
  const std::pair<const char*, const char*> cases[] = {
      {"410Л", "0,0,0,0,0,0,1,2,1,1,0,0,0,0"},
      {"570Ф", "0,1,1,6,0,0,0,1,1,1,0,0,0,0"},
      {"520Л+", "0,0,1,1,0,1,0,1,2,1,1,0,0,0,0"},
      {"545ФАВР", "0,1,1,3,0,0,0,1,1,1,1,0,0,0"},
      {"475ЛВС", "0,0,0,8,0,0,1,2,1,1,0,0,0,0"},
      {"410ЛА", "0,0,0,0,0,0,1,2,1,1,0,0,0,0"},
      {"212И-1", "0,0,1,1,2,0,0,2,1,0,0,0,1,0,0,0,0,1"},
      {"111", "0,0,0,1,0,0,1,0,0,0,0,0,0,0,0,0,0,1"},
      {"321МО05", "0,0,2,1,2,0,0,2,0,0,0,0,0,0,0,0,0,1"},
      {"822И-05", "0,1,0,1,1,0,0,2,1,0,0,0,0,3,0,0,0,0,1"},
      {"811А", "0,0,0,1,0,0,1,1,0,0,0,0,0,3,0,0,0,0,1"},
      {"911МИ-015", "0,1,1,1,0,0,1,1,0,0,0,0,0,3,0,0,0,0,1"},
      {"213", "0,0,1,0,0,0,1,0"},
      {"ЕХ", "0,1,0,0,0,0,1,0"},
      {"АФЕХ-02-3", "0,1,1,1,0,1,1,1,0,1,1,1,0,0,0,0,1"},
      {"ОС", "0,0,0,0,0,1,1,0,0,1,1,0,0,0,0,0,1"},
      {"ПР-02", "0,1,2,0,0,0,1,2,0,0,2,0,0,0,0,0,1"},
      {"АЛПО-011-20", "0,1,0,1,0,0"},
      {"КEL", "0,1,0,1,0,0"},
      {"ЛОРК", "0,1,0,0,0,0"},
      {"222Ж", "0,0,0"},
      {"ЛИМХ", "0,0,0"},
      {"013Э", "0,7,0,2,0,0,4,0,0,0,0,0,0,0,0,0,1"},
      {"010С", "0,4,0,0,0,0,0,0,0,0,0,0,0,0,1,0,1"},
      {"310", "0,3,0,0,0,0,1,0,0,0,0,1,0,0,1,0,1"},
      {"ДК400", "0,0,0,3,0,0,2,0,0,0,0,0,0,0,1,0,1"},
      {"022", "0,8,0,1,0,0,3,0,0,0,0,0,0,0,1,0,1"},
      {"470М", "0,1,0,3,0,0,0,0,0,0,1"},
      {"510МС", "0,1,1,0,0,0,1,0,0,0,1"},
      {"210", "0,0,1,0,0,0,1,0,0,0,1"},
  };
  for (const auto& [code, defaults] : cases) {
    const int32_t row = FindVariant(code);
    // Stops here on a missing code, since index -1 would still be readable and the comparison
    // would only show a puzzling difference in defaults.
    ASSERT_GE(row, 0) << code;
    EXPECT_EQ(LstDM(row).Defaults, defaults) << code;
  }
}

TEST_F(Catalogue, RowsThatShareTheirDefaults) {
  BarCodeM::BuildCatalogue();
  auto defaultsOf = [](const std::string& code) { return LstDM(FindVariant(code)).Defaults; };
  std::map<std::string, std::set<std::string>> byFamilyM;
  int same38 = 0, same48 = 0;
  for (int32_t i = 0; i <= LstDMLast(); ++i) {
    const auto& row = LstDM(i);
    if (row.Family == "38" && (row.Code.substr(1, 2) == "45" || row.Code.substr(1, 2) == "75")) {
      std::string other = row.Code;
      // Replacing the third digit with 0 names the partner row: "475ЛВС" is compared with
      // "470ЛВС". The code begins with ASCII digits, so byte positions are character positions
      // here.
      other[2] = '0';
      EXPECT_EQ(row.Defaults, defaultsOf(other)) << row.Code;
      ++same38;
    }
    if (row.Family == "48" && row.Code.starts_with("ЖЕВ ")) {
      // The prefix length comes from size() because it is counted in bytes and Cyrillic letters
      // take more than one in UTF-8. "ЖЕВ ОС-02" is compared with "ОС-02".
      EXPECT_EQ(row.Defaults, defaultsOf(row.Code.substr(std::string("ЖЕВ ").size()))) << row.Code;
      ++same48;
    }
    if ((row.Family == "40" || row.Family == "41") && row.Code.substr(3).starts_with("М"))
      byFamilyM[row.Family].insert(row.Defaults);
  }
  // The exact counts keep the comparisons above from passing merely because no row met the
  // conditions.
  EXPECT_EQ(same38, 40);
  EXPECT_EQ(same48, 8);
  // The set keeps distinct texts only, so a size of 1 means that all the collected rows of the
  // family have identical defaults.
  EXPECT_EQ(byFamilyM["40"].size(), 1u);
  EXPECT_EQ(byFamilyM["41"].size(), 1u);
  int m40 = 0, m41 = 0;
  for (int32_t i = 0; i <= LstDMLast(); ++i) {
    const auto& row = LstDM(i);
    // No family is tested first here, so the length is checked before substr(3), which throws when
    // the start lies past the end of the text.
    if (row.Code.size() > 3 && row.Code.substr(3).starts_with("М")) {
      // Adds 1 when the comparison is true. A code such as "510МС" also has the letter in this
      // place but belongs to neither family and is not counted.
      m40 += row.Family == "40";
      m41 += row.Family == "41";
    }
  }
  EXPECT_EQ(m40, 108);
  EXPECT_EQ(m41, 36);
}

TEST_F(Catalogue, RangeDigitsOfFamily582) {
  BarCodeC builds;  // the lists come with the first order object
  const auto& digits = BarCodeM::LstRangeDigit582();
  EXPECT_EQ(std::vector<int16_t>(digits.begin(), digits.end()), (std::vector<int16_t>{0, 2, 1, 6, 3, 4, 5}));
  BarCodeM::BuildCatalogue();
  int rows = 0;
  for (int32_t i = 0; i <= LstDMLast(); ++i) {
    const auto& row = LstDM(i);
    if (row.Family != "582") continue;
    ++rows;
    const int range = Numbers(row.Defaults)[3];
    ASSERT_LT(range, 7);
    // The second digit of the code follows from the range option through the digit table. For
    // "470М" the range is 3, digits[3] is 6, and 1 + 6 gives the 7 in the code.
    EXPECT_EQ(1 + digits[static_cast<size_t>(range)], row.Code[1] - '0') << row.Code;
  }
  EXPECT_EQ(rows, 34);
}

TEST_F(Catalogue, OptionListsComeWithTheFirstOrderObjectAndGoAtExit) {
  const std::pair<OptList, size_t> sizes[] = {
      {OptList::LstNoYes, 2},        {OptList::LstConnect2, 2},     {OptList::LstConnect3, 3},
      {OptList::LstRange36, 7},      {OptList::LstRange38, 9},      {OptList::LstRange581, 4},
      {OptList::LstRange582, 7},     {OptList::LstContactMat, 4},   {OptList::LstMetalPlastic, 2},
      {OptList::LstLiningMat, 3},    {OptList::LstRotation, 4},     {OptList::LstKpCoef, 2},
      {OptList::LstDuty40, 4},       {OptList::LstDuty48, 3},       {OptList::LstDuty263, 2},
      {OptList::LstPurpose40, 3},    {OptList::LstPurpose41, 2},    {OptList::LstAccuracy40, 2},
      {OptList::LstAccuracy41, 2},   {OptList::LstAccuracy581, 5},  {OptList::LstAccuracy582, 2},
      {OptList::LstSteel, 2},        {OptList::LstRingMat, 3},      {OptList::LstGasket40, 2},
      {OptList::LstGasket48, 3},     {OptList::LstInterface40, 5},  {OptList::LstInterface48, 3},
      {OptList::LstExProof, 2},      {OptList::LstIp48, 2},         {OptList::LstIp263, 2},
      {OptList::LstPressure, 3},     {OptList::LstModel581, 9},     {OptList::LstDnPair44, 7},
      {OptList::LstDnPair273, 5},    {OptList::LstMaxSpeed, 2},     {OptList::LstAccuracy48, 2},
      {OptList::LstIndicator40, 3},  {OptList::LstIndicator41, 2},  {OptList::LstPower263, 2},
      {OptList::LstDesign581, 2},    {OptList::LstModel582, 2},     {OptList::LstPulseOut582, 2},
  };
  // A list added to the enumeration without a size in this table stops the build instead of going
  // unchecked.
  static_assert(std::size(sizes) == BarCodeM::kOptListCount);

  EXPECT_FALSE(BarCodeM::OptListsReady());
  for (const auto& [list, n] : sizes) EXPECT_TRUE(BarCodeM::Options(list).empty()) << BarCodeM::OptListName(list);

  { BarCodeC first; }
  // The object is already destroyed at this point, so the lists belong to the module and outlive
  // the order object that caused them to be built.
  EXPECT_TRUE(BarCodeM::OptListsReady());
  EXPECT_EQ(LstDMLast(), 0) << "the lists do not build the catalogue";
  for (const auto& [list, n] : sizes) EXPECT_EQ(BarCodeM::Options(list).size(), n) << BarCodeM::OptListName(list);
  EXPECT_EQ(BarCodeM::Options(OptList::LstAccuracy581)[3], "0.45%   0.53%   0.75&");
  EXPECT_EQ(BarCodeM::Options(OptList::LstContactMat)[0], "Нерж. сталь");
  EXPECT_EQ(BarCodeM::Options(OptList::LstRange36)[6], "70 - 1:500");
  EXPECT_EQ(BarCodeM::Options(OptList::LstModel581)[8], "ГТ022");
  EXPECT_EQ(BarCodeM::OptListName(OptList::LstPulseOut582), "LstPulseOut582");

  // Builds the catalogue now, so that the checks after the erase can tell what goes from what
  // stays.
  ASSERT_EQ(FindVariant("410Л"), 0);
  BarCodeM::EraseOptionLists();
  EXPECT_FALSE(BarCodeM::OptListsReady());
  for (const auto& [list, n] : sizes) EXPECT_TRUE(BarCodeM::Options(list).empty()) << BarCodeM::OptListName(list);
  // Erasing takes away only the option lists; the range digits and the catalogue remain, and
  // lookups go on working.
  EXPECT_EQ(BarCodeM::LstRangeDigit582().size(), 7u);
  EXPECT_EQ(LstDMLast(), 525);
  EXPECT_EQ(FindVariant("570Ф"), RowOf("570Ф"));

  BarCodeC afterExit;  // an object made after that builds them again
  EXPECT_TRUE(BarCodeM::OptListsReady());
  // The order matters as well as the texts: defaults store positions, so 0 in a yes/no field means
  // "Нет" and 1 means "Есть".
  EXPECT_EQ(BarCodeM::Options(OptList::LstNoYes), (std::vector<std::string>{"Нет", "Есть"}));
}

}  // namespace
