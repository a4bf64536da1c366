// The modification text built from the order options, and the catalogue defaults taken by a new order object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/splpubv_bits.h"
#include "barcode/barcode.h"
#include "barcode/catalogue.h"
#include "tests/barcode/test_support.h"

namespace {

class Modification : public BarCodeTest {
 protected:
  // Writes the fields in the order given and leaves the others as they are. The text is not asked
  // for here; the tests call CrtDMode afterwards.
  static void Set(BarCodeC& o, const std::vector<std::pair<int32_t, int32_t>>& fields) {
    for (const auto& [i, v] : fields) o.PrmV(i, v);
  }
};

TEST_F(Modification, EveryCatalogueRowRebuildsItsOwnText) {
  BarCodeM::BuildCatalogue();
  // LstDMLast is the index of the last row, not a count, hence the inclusive comparison.
  for (int32_t i = 0; i <= BarCodeM::LstDMLast(); ++i) {
    const auto& row = BarCodeM::LstDM(i);
    BarCodeC o;
    const int32_t family = o.DefPrm(i, FakeSensor{});
    // Family 269 has no order options, so DefPrm returns 0 and leaves the object empty, with -1 as
    // its upper field.
    if (row.Family == "269") {
      EXPECT_EQ(family, 0) << row.Code;
      EXPECT_EQ(o.UpperField(), -1) << row.Code;
      EXPECT_EQ(o.DMode(), "") << row.Code;
      continue;
    }
    EXPECT_EQ(std::to_string(family), row.Family) << row.Code;
    // The prefix of family 48 is not part of the text built from the options.
    std::string expected = row.Code;
    // Both size and erase count bytes, so the prefix is removed correctly although its letters
    // take more than one byte each.
    if (expected.starts_with("ЖЕВ ")) expected.erase(0, std::string("ЖЕВ ").size());
    EXPECT_EQ(o.DMode(), expected) << row.Code;
  }
}

TEST_F(Modification, Families36And37FromConnectionIndicatorAndRange) {
  // Tries every combination of two connections, two indicator states and seven ranges, 28 for each
  // family. Connection 1, indicator 0 and range 2 give 0 + 4, then 10 * 3, then Ф, which makes
  // 430Ф, with a plus for family 37.
  for (const char* plus : {"", "+"}) {
    BarCodeC o = FromCatalogue(std::string("410Л") + plus);
    const int32_t rangeField = 3;
    for (int32_t conn = 0; conn <= 1; ++conn)
      for (int32_t ind = 0; ind <= 1; ++ind)
        for (int32_t range = 0; range <= 6; ++range) {
          Set(o, {{1, conn}, {2, ind}, {rangeField, range}});
          const std::string text = std::to_string(ind + 4) + std::to_string(10 * (range + 1)) +
                                   (conn == 0 ? "Л" : "Ф") + plus;
          // The argument is a text that could not be part of the result, which shows that these
          // families ignore it.
          EXPECT_EQ(o.CrtDMode("anything"), text);
          EXPECT_EQ(o.DMode(), text);
          // The text is the catalogue code whose defaults hold the same three options.
          const int32_t row = BarCodeM::FindVariant(text);
          ASSERT_GE(row, 0) << text;
          const auto d = Numbers(BarCodeM::LstDM(row).Defaults);
          EXPECT_EQ(d[1], conn);
          EXPECT_EQ(d[2], ind);
          EXPECT_EQ(d[3], range);
        }
  }
  BarCodeC o = FromCatalogue("410Л");
  Set(o, {{1, 0}, {2, 0}, {3, 0}});
  EXPECT_EQ(o.CrtDMode(""), "410Л");
  Set(o, {{1, 1}, {2, 1}, {3, 6}});
  EXPECT_EQ(o.CrtDMode(""), "570Ф");
}

TEST_F(Modification, FamiliesThatKeepTheGivenText) {
  for (const char* code : {"410ЛА", "111", "811А", "113", "АЛПО-011", "222Ж"}) {
    BarCodeC o = FromCatalogue(code);
    EXPECT_EQ(o.CrtDMode("что угодно"), "что угодно") << code;
    EXPECT_EQ(o.CrtDMode(""), "") << code;
  }
  // An object without a family returns an empty text, even when it is given a valid code; it does
  // not hand the argument back as the families above do.
  BarCodeC none;
  EXPECT_EQ(none.CrtDMode("410Л"), "");
}

// Building the text can also change fields 3 and 7, so each case states their values afterwards.
// Of the given text mdm, just an ending "-3" is carried over.
struct Case48 {
  std::vector<std::pair<int32_t, int32_t>> fields;  // 1 accuracy, 2 duty, 3 explosion proof, 7 connection
  std::string mdm;
  std::string text;
  int32_t f3, f7;  // afterwards
};

TEST_F(Modification, Family48FromDutyConnectionExecutionAndAccuracy) {
  // The text is put together as duty, connection, ЕХ, accuracy and ending. Duty 1, connection 0,
  // explosion proof 1 and accuracy 1 with "ОСЕХ-02-3" give А, С, ЕХ, -02 and -3. The ending has to
  // match exactly: "ОС3" lacks the hyphen and "ОС-3 " has a space after it, so both lose it.
  const Case48 cases[] = {
      {{{2, 1}, {7, 0}, {3, 1}, {1, 0}}, "ОС", "АСЕХ", 1, 0},
      {{{2, 0}, {7, 1}, {3, 0}, {1, 1}}, "ОС", "ОФ-02", 0, 1},
      {{{2, 2}, {7, 0}, {3, 1}, {1, 0}}, "ОС", "ПР", 0, 2},  // food grade: threaded, no explosion proof
      {{{2, 2}, {7, 1}, {3, 1}, {1, 1}}, "ОС", "ПР-02", 0, 2},
      {{{2, 0}, {7, 3}, {3, 0}, {1, 0}}, "ОС", "О", 0, 3},    // no connection letter for 3
      {{{2, 0}, {7, 2}, {3, 0}, {1, 0}}, "ОС", "ОР", 0, 2},
      {{{2, 0}, {7, 0}, {3, 0}, {1, 1}}, "ОС-3", "ОС-02-3", 0, 0},  // "-3" goes after "-02"
      {{{2, 1}, {7, 0}, {3, 1}, {1, 1}}, "ОСЕХ-02-3", "АСЕХ-02-3", 1, 0},
      {{{2, 0}, {7, 0}, {3, 0}, {1, 0}}, "ОС-02-3", "ОС-3", 0, 0},
      {{{2, 0}, {7, 0}, {3, 0}, {1, 0}}, "ОС3", "ОС", 0, 0},
      {{{2, 0}, {7, 0}, {3, 0}, {1, 0}}, "-", "ОС", 0, 0},
      {{{2, 0}, {7, 0}, {3, 0}, {1, 0}}, "", "ОС", 0, 0},
      {{{2, 0}, {7, 0}, {3, 0}, {1, 0}}, "ОС-3 ", "ОС", 0, 0},
  };
  for (const auto& c : cases) {
    BarCodeC o = FromCatalogue("ОС");
    Set(o, c.fields);
    EXPECT_EQ(o.CrtDMode(c.mdm), c.text) << c.mdm;
    EXPECT_EQ(o.PrmV(3), c.f3) << c.text;
    EXPECT_EQ(o.PrmV(7), c.f7) << c.text;
  }
}

TEST_F(Modification, Family48FoodGradeFieldsTravelInTheOrderCode) {
  BarCodeC o = FromCatalogue("АФЕХ");
  Set(o, {{2, 2}});
  // This call comes before packing because it is what corrects the fields: АФЕХ starts with
  // explosion proof 1 and connection 1, and food grade turns them into 0 and 2. The fresh object
  // below can know these values from the code alone.
  ASSERT_EQ(o.CrtDMode("АФЕХ"), "ПР");
  BarCodeC u;
  ASSERT_EQ(u.UnPackPrm("NNN1234032400001|" + o.CreateBC2()), 48);
  EXPECT_EQ(u.PrmV(2), 2);
  EXPECT_EQ(u.PrmV(3), 0);
  EXPECT_EQ(u.PrmV(7), 2);
}

TEST_F(Modification, Family48DutyOutsideItsListKeepsTheText) {
  BarCodeC o = FromCatalogue("АСЕХ");
  ASSERT_EQ(o.DMode(), "АСЕХ");
  // Duty 3 has no letter, so the text and both dependent fields have to stay untouched. Going back
  // to duty 0 below shows that the object still builds texts normally afterwards.
  Set(o, {{2, 3}});
  EXPECT_EQ(o.CrtDMode("АСЕХ"), "АСЕХ");
  EXPECT_EQ(o.DMode(), "АСЕХ");
  EXPECT_EQ(o.PrmV(3), 1);
  EXPECT_EQ(o.PrmV(7), 0);
  Set(o, {{2, 0}});
  EXPECT_EQ(o.CrtDMode("АСЕХ"), "ОСЕХ");
}

TEST_F(Modification, Family581ByExecution) {
  struct Case {
    int32_t model;
    int32_t accuracy;
    std::string text;
  };
  // Models 0 to 2 share one text whatever the accuracy. Models 3 to 7 add С for accuracy 0, Э for
  // 4 and nothing for the other values tried, while model 8 takes no letter.
  const Case cases[] = {
      {0, 1, "ДК400"}, {1, 1, "ДК400"}, {2, 0, "ДК400"}, {2, 4, "ДК400"},
      {3, 1, "310"},   {3, 0, "310С"},  {3, 4, "310Э"},  {3, 2, "310"},
      {4, 1, "010"},   {5, 0, "011С"},  {6, 4, "012Э"},  {7, 3, "013"},
      {8, 1, "022"},   {8, 0, "022"},   {8, 4, "022"},
      {9, 0, "013Э"},  {15, 4, "013Э"},  // no such execution: the text stays
  };
  for (const auto& c : cases) {
    // Starting from 013Э and passing "x" separates the two possible sources of an unchanged text:
    // for an unknown model the object's own text stays, not the argument.
    BarCodeC o = FromCatalogue("013Э");
    Set(o, {{1, c.model}, {6, c.accuracy}});
    EXPECT_EQ(o.CrtDMode("x"), c.text) << c.model << "/" << c.accuracy;
    EXPECT_EQ(o.DMode(), c.text);
  }
}

TEST_F(Modification, Family582SubVariantsAndRanges) {
  struct Sub {
    const char* code;
    int32_t sub;
  };
  // The sub-variant comes from the catalogue code: 1 for 110 and 210, 2 for codes ending in С, 0
  // for the other two.
  for (const Sub& s : {Sub{"110", 1}, Sub{"210", 1}, Sub{"410", 0}, Sub{"570М", 0}, Sub{"410С", 2},
                       Sub{"510МС", 2}})
    EXPECT_EQ(FromCatalogue(s.code).SubVariant(), s.sub) << s.code;

  struct Case {
    const char* code;
    std::vector<std::pair<int32_t, int32_t>> fields;  // 1 execution, 2 indicator, 3 range
    std::string text;
  };
  // Fields that a case leaves out keep the catalogue's values. The range number is not the digit
  // in the text: ranges 0 to 6 give 1, 3, 2, 7, 4, 5 and 6. So 110 with execution 1 and range 3
  // becomes 1, 7, 0 and М. Range 7 has no digit and leaves the object's text as it was.
  const Case cases[] = {
      {"410", {{1, 0}, {2, 0}, {3, 0}}, "410"},   {"410", {{3, 1}}, "430"},
      {"410", {{3, 2}}, "420"},                   {"410", {{3, 3}}, "470"},
      {"410", {{3, 4}}, "440"},                   {"410", {{3, 5}}, "450"},
      {"410", {{3, 6}}, "460"},                   {"410", {{1, 1}, {2, 1}, {3, 6}}, "560М"},
      {"110", {{2, 1}}, "210"},                   {"210", {{2, 0}}, "110"},
      {"110", {{1, 1}, {3, 3}}, "170М"},          {"410С", {}, "410С"},
      {"410С", {{1, 1}, {2, 1}}, "510МС"},        {"410", {{3, 7}}, "410"},  // no digit for range 7
      {"570М", {{3, 7}}, "570М"},
  };
  for (const auto& c : cases) {
    BarCodeC o = FromCatalogue(c.code);
    Set(o, c.fields);
    EXPECT_EQ(o.CrtDMode("x"), c.text) << c.code;
  }
}

TEST_F(Modification, Family263PowerAndDutyFromTheFirmwareVariant) {
  struct Case {
    const char* code;
    int32_t devVer, feature;
    int32_t power, duty;  // fields 1 and 3 afterwards
  };
  // With variant 0 the feature is ignored. With the others, feature 1 gives power 0 and feature 0
  // gives power 1, while duty becomes 1 for variants 1 and 2 and 0 for variant 3.
  const Case cases[] = {
      {"АЛПО-011", 0, 1, 1, 1},  // no variant: the catalogue's defaults
      {"ЛОРК", 0, 0, 1, 0},
      {"АЛПО-011", 1, 1, 0, 1},
      {"АЛПО-011", 1, 0, 1, 1},
      {"ЛОРК", 2, 0, 1, 1},      // the export variant
      {"ЛОРК", 2, 1, 0, 1},
      {"ЛОРК", 3, 0, 1, 0},
  };
  for (const auto& c : cases) {
    FakeSensor snr;
    snr.devVer = c.devVer;
    snr.feature = c.feature;
    // The device has to be filled in before this call, since the variant is applied while the
    // defaults are taken. The text stays the catalogue code even where the fields differ from its
    // defaults.
    BarCodeC o = FromCatalogue(c.code, snr);
    EXPECT_EQ(o.FamilyCode(), 263);
    EXPECT_EQ(o.PrmV(1), c.power) << c.code << " " << c.devVer;
    EXPECT_EQ(o.PrmV(3), c.duty) << c.code << " " << c.devVer;
    EXPECT_EQ(o.DMode(), c.code);
  }
}

TEST_F(Modification, Family273DiameterPairFromTheNearestNominalDiameter) {
  // The diameter is first moved to the nearest nominal one, and then 50 gives pair 2, 100 gives
  // pair 4 and the rest give 0. So 57 is nearer to 50 than to 65 and gives 2, while 58 goes to 65
  // and gives 0. Zero, negative and very large values end at 0 too.
  const std::pair<float, int32_t> cases[] = {
      {48, 2}, {95, 4}, {32, 0}, {50, 2}, {100, 4}, {0, 0}, {-5, 0},
      {45, 2},   // halfway between 40 and 50: the upper one
      {90, 4},   // halfway between 80 and 100
      {89, 0}, {57, 2}, {58, 0}, {1000, 0},
  };
  for (const auto& [diameter, pair] : cases) {
    FakeSensor snr;
    snr.diameter = diameter;
    BarCodeC o = FromCatalogue("РЛМ-222", snr);
    EXPECT_EQ(o.FamilyCode(), 273);
    EXPECT_EQ(o.PrmV(1), pair) << diameter;
  }
}

// The nominal diameters come from the settings: a changed diameter row changes the pair chosen, and with it the
// order code.
TEST_F(Modification, Family273FollowsTheDiameterRowOfTheSettings) {
  struct Case {
    const char* row;
    float diameter;
    int32_t pair;
  };
  // The same 70 goes to 65 in the first row and to 50 in the second, where the neighbours are 20
  // and 30 away. Without 50 or 100 in the row, even an exact 50 or 100 is moved to a neighbour and
  // gets pair 0.
  const Case cases[] = {
      {"10,15,20,25,32,40,50,65,80,100,125,150,200,250,300", 70, 0},  // 65 is nearest
      {"10,25,50,100,150", 70, 2},                                    // 50 is nearest
      {"10,25,50,100,150", 80, 4},                                    // 100 is nearest
      {"10,15,20,25,32,40,45,55,65,80,125", 50, 0},                   // no 50 in the row
      {"10,15,20,25,32,40,45,55,65,80,125", 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " / " + std::to_string(c.diameter));
    SplPubV::DnTabText(1) = c.row;
    // The tables are built from the row texts, so they have to be rebuilt after the text changes
    // and before the order object takes its defaults.
    SplPubV::InitUnitTables();
    FakeSensor snr;
    snr.diameter = c.diameter;
    BarCodeC o = FromCatalogue("РЛМ-222", snr);
    ASSERT_EQ(o.FamilyCode(), 273);
    EXPECT_EQ(o.PrmV(1), c.pair);
    // The pair is the first option field of the code: bits 22..25 of part 1.
    const std::string code = o.CreateBC2();
    EXPECT_EQ(SplPubV::HexBits(code, 22, 4), c.pair) << code;
    BarCodeC back;
    // Reads the code back into an empty object, so the pair must come from the code and not from
    // the settings or the device.
    ASSERT_EQ(back.UnPackPrm("NNNN123032400042|" + code), 273);
    EXPECT_EQ(back.PrmV(1), c.pair);
  }
}

TEST_F(Modification, DefaultsStepOnRowsWithoutOrderOptions) {
  BarCodeM::BuildCatalogue();
  // DefPrm has to cope with any row number. A negative one, the slot count itself and one far
  // beyond it give the same empty object as a row without options, instead of reading past the
  // catalogue.
  for (int32_t row : {-1, 526, BarCodeM::kCatalogueSlots, 100000}) {
    BarCodeC o;
    EXPECT_EQ(o.DefPrm(row, FakeSensor{}), 0) << row;
    EXPECT_EQ(o.UpperField(), -1);
    EXPECT_EQ(o.DMode(), "");
  }
  BarCodeC o;
  EXPECT_EQ(o.DefPrm(BarCodeM::FindVariant("ЛИМЕ"), FakeSensor{}), 0);
  EXPECT_EQ(o.FamilyCode(), 0);
  EXPECT_EQ(o.UpperField(), -1);
  EXPECT_EQ(o.DMode(), "");
}

}  // namespace
