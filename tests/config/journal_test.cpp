// The protocol journal: the record line, the reader's rules, appending per reference group, the comparers and
// the search, archives and the locked-file question.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "config_fixture.h"
#include "platform/basic/datetime.h"
#include "platform/basic/format.h"
#include "platform/basic/numeric.h"
#include "platform/text/codepage.h"
#include "platform/text/utf8.h"

namespace cfgtest {
namespace {

using PrtclFun::ParseRecordLine;
using PrtclFun::ProtRecords;

std::size_t Parts(const std::string& line) { return stx::Split(line, ",").size(); }

class Journal : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    Cfg().CurTabView = 2;
    Cfg().Operator = "Иванов";
    // The run view: grid row r shows device row gridToRow[r].
    DevCore().TabWinRowsCount = [this] { return static_cast<int32_t>(gridToRow.size()); };
    DevCore().TabWinDRow = [this](int32_t r) {
      return r >= 0 && r < static_cast<int32_t>(gridToRow.size()) ? gridToRow[r] : 0;
    };
    PrtclFun::SetRunGroupsSource([this] { return groups; });
    // Each row names its meter, as a connected row does: no record is made of a row that names none.
    for (int32_t r = 1; r <= 5; ++r) Row(r).DevName("ЭМ");
  }
  OvSensor& Row(int32_t n) { return *DevRows()[n]; }
  std::vector<std::string> FileLines() {
    auto text = stx::files::ReadText1251(Cfg().ProtocolFile);
    return text ? stx::files::SplitLines(*text) : std::vector<std::string>{};
  }

  std::vector<int32_t> gridToRow{0, 1, 2, 3, 4, 5};
  PrtclFun::RunGroups groups{{1}, 61.5};
};

TEST_F(Journal, ARecordHas31PartsEndingWithASeparator) {
  Row(1).DevName("Эталон");
  Row(1).Volume(10);
  Row(2).DevName("ОВ-ГТ-77");
  Row(2).DevNumTxt("1001");
  Row(2).Volume(9.9);
  Row(2).Link(3);
  Row(2).KVal(1.2345678f);
  Row(2).MainK("нет");
  Row(2).TimeShift(1.5f);
  PrtclFun::AppendProtocol();
  auto lines = FileLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Parts(lines[0]), 31u);
  EXPECT_EQ(lines[0].back(), ',');
  auto parts = stx::Split(lines[0], ",");
  EXPECT_EQ(parts[2], "ОВ-ГТ-77");
  EXPECT_EQ(parts[8], "1.234568") << "a MainK that is no number is replaced before writing";
  EXPECT_EQ(Row(2).MainK(), "1.234568") << "and the row keeps it";
  EXPECT_EQ(parts[10], "61.5");
  EXPECT_EQ(parts[12], "9.9");
  EXPECT_EQ(parts[13], "Иванов");
  EXPECT_EQ(parts[15], "Эталон");
  EXPECT_EQ(parts[16], "22.00|0.231");
  EXPECT_EQ(parts[21], "-1");
  EXPECT_EQ(parts[26], "2") << "the time shift with one significant digit";
  EXPECT_EQ(parts[27], "#PP00");
  ASSERT_EQ(PrtclFun::ProtLast(), 0);
  EXPECT_EQ(ProtRecords()[0].DevNum(), "1001");
  EXPECT_EQ(ProtRecords()[0].Link, 3);
  EXPECT_EQ(ProtRecords()[0].TimeShift, 2.0f);
}

TEST_F(Journal, ReaderRulesPerPart) {
  struct Case {
    std::string line;
    std::function<bool(const ProtRecord&)> holds;
    const char* what;
  };
  const std::string base = "13.12.2026,10:00:00,A,1,S,5,50,1,1.5,0.25,60,10,9.9,Op,M,Ref,22.5|0.231,20.0,60,101.3,";
  auto with26 = [&](const char* shift) {
    return base + "+,0,over,bar,1.25,0.5," + shift + ",#PP00,3.5,RIG,";
  };
  const Case cases[] = {
      {with26("2.3"), [](auto& r) { return r.TimeShift == 2.5f; }, "2.3 -> 2.5"},
      {with26("2.2"), [](auto& r) { return r.TimeShift == 2.0f; }, "2.2 -> 2"},
      {with26("-0.3"), [](auto& r) { return r.TimeShift == -0.5f; }, "-0.3 -> -0.5"},
      {with26("-0.2"), [](auto& r) { return r.TimeShift == 0.0f; }, "-0.2 -> 0"},
      // A number beyond the range of a real32 is no value of a real32 part: the field keeps its zero.
      {with26("1e300"), [](auto& r) { return r.TimeShift == 0.0f && r.KVal == 1.25f; }, "1e300 refused"},
      {with26("-3.5e38"), [](auto& r) { return r.TimeShift == 0.0f; }, "-3.5e38 refused"},
      {with26("3e38"), [](auto& r) { return r.TimeShift == 3e38f; }, "3e38 taken"},
      {base + "+,0,over,bar,1e39,-1e300,1,#PP00,3.5,RIG,",
       [](auto& r) { return r.KVal == 1.5f && r.PVal == 0.25f && r.TimeShift == 1.0f && r.MaxQ == 3.5; },
       "K and P beyond a real32 keep the values of parts 8 and 9"},
      {"13.12.2026,10:00:00,A,1,S,5,50,1,1e39,-4e38",
       [](auto& r) { return r.MainK == 0.0f && r.KVal == 0.0f && r.MainP == 0.0f && r.PVal == 0.0f; },
       "parts 8 and 9 beyond a real32"},
      {with26("1"), [](auto& r) {
         return r.RunDate == *stx::DateSerial(2026, 12, 13) && r.RunTime == stx::TimeSerial(10, 0, 0) &&
                r.Link == 5 && r.Diameter == 50 && r.MainK == 1.5f && r.KVal == 1.25f && r.PVal == 0.5f &&
                r.WaterTemp == 22.5 && r.WaterPress == 0.231 && r.Reverse && r.RangeMode == 0 &&
                r.OverPrm() == "over" && r.MaxQ == 3.5 && r.RigCode() == "RIG" && r.Extra().empty() && r.Gid().empty();
       },
       "every field of a full line"},
      // K and P written twice in the same words: parts 24 and 25 read as their twins 8 and 9 do.
      {base + "+,0,over,bar,1.5,0.25,0,#PP00,3.5,RIG,",
       [](auto& r) { return r.MainK == 1.5f && r.KVal == 1.5f && r.MainP == 0.25f && r.PVal == 0.25f; },
       "parts 24 and 25 equal to 8 and 9"},
      {"13.12.2026,10:00:00,A,1,S,5,50,1,1e39,k,60,10,9.9,Op,M,Ref,22.5|0.231,20.0,60,101.3,+,0,over,bar,1e39,k,0,",
       [](auto& r) { return r.MainK == 0.0f && r.KVal == 0.0f && r.MainP == 0.0f && r.PVal == 0.0f; },
       "twins beyond a real32 or no number: zero in both"},
      {base + "+,5", [](auto& r) { return r.RangeMode == -1 && r.KVal == 1.5f && r.PVal == 0.25f; },
       "range 5 is -1; K and P from parts 8 and 9 without 24 and 25"},
      {with26("1") + "GID:abc", [](auto& r) { return r.Gid() == "GID:abc" && r.Extra().empty(); }, "a GID part is kept"},
      {"GID:xyz", [](auto& r) { return r.Gid() == "GID:xyz" && r.RangeMode == -1 && r.DevName().empty() && r.Link == 0; },
       "a GID-only line"},
      {"1.2.2026,9:5:7,B", [](auto& r) {
         return r.RunDate == *stx::DateSerial(2026, 2, 1) && r.RunTime == stx::TimeSerial(9, 5, 7) &&
                r.DevName() == "B" && r.RangeMode == -1 && r.OverPrm().empty() && r.BarCode().empty() && r.Volume == 0;
       },
       "three parts, short date and time forms"},
      {"31.02.2026,25:00:00,C,x,,abc", [](auto& r) { return r.RunDate == 0 && r.RunTime == 0 && r.Link == 0; },
       "no date, no time, no number: zero"},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.holds(ParseRecordLine(c.line))) << c.what << ": " << c.line;
}

// The journal's own number forms are read without the general parser: every form, at the edges of that shortcut
// and beyond them, must give the value (or no value) the general parser gives, bit for bit.
TEST_F(Journal, NumberPartsReadAsTheGeneralParserReadsThem) {
  const char* const texts[] = {
      "0", "-0", "-0.0", "0.", "5.", ".5", "-.5", "007", "-", ".", "-.", "", "1.2.3", "12.5x", " 1",
      "1 ", "+1", "--1", "1e5", "1E-5", "-2.5e3", "1e", "0.1", "0.3", "-0.000001", "1.0125", "0.00231", "99.61",
      "999999999999999", "1000000000000000", "123456789012345.6", "12345678901234567890", "0.0000000000000000000001",
      "0.00000000000000000000001", "-0.0000000000000000000000001", "000000000000000000001.5", "4503599627370497.5",
      "2147483647", "2147483648", "-2147483648", "-2147483649", "2.5", "3.5", "-2.5", "1e400", "&H10",
  };
  // 20 digits, 2^64 + 1 as a whole: summed in 64 bits, they would wrap to 1.
  const char* const wide[] = {"18446744073709551617", "1844674407370955161.7"};
  std::vector<const char*> all(std::begin(texts), std::end(texts));
  all.insert(all.end(), std::begin(wide), std::end(wide));
  for (const char* text : all) {
    std::string line = "13.12.2026,10:00:00,A,1,S,";
    line.append(text).append(",50,1,1.5,0.25,60,10,").append(text);
    const ProtRecord r = ParseRecordLine(line);
    const auto general = stx::ParseNumber(text);
    const bool value = general && std::isfinite(general->value);
    const double volume = value ? general->value : 0.0;
    EXPECT_EQ(std::bit_cast<uint64_t>(r.Volume), std::bit_cast<uint64_t>(volume)) << "real64 part of \"" << text << '"';
    int32_t link = 0;
    if (value) {
      if (const auto v = stx::CLng(general->value)) link = *v;
    }
    EXPECT_EQ(r.Link, link) << "long32 part of \"" << text << '"';
  }
  // What those rules give for a few of them, spelt out.
  EXPECT_TRUE(std::signbit(ParseRecordLine("1,1,A,1,S,5,50,1,1.5,0.25,60,10,-0").Volume));
  EXPECT_EQ(ParseRecordLine("1,1,A,1,S,5,50,1,1.5,0.25,60,10,0.1").Volume, 0.1);
  EXPECT_EQ(ParseRecordLine("1,1,A,1,S,5,50,1,1.5,0.25,60,10,12.5x").Volume, 0.0);
  EXPECT_EQ(ParseRecordLine("1,1,A,1,S,2.5,50,1,1.5,0.25,60,10,1").Link, 2) << "half to even";
  EXPECT_EQ(ParseRecordLine("1,1,A,1,S,-2147483648,50,1,1.5,0.25,60,10,1").Link, INT32_MIN);
  EXPECT_EQ(ParseRecordLine("1,1,A,1,S,2147483648,50,1,1.5,0.25,60,10,1").Link, 0) << "beyond a long";
}

// The journal file is code page 1251: each byte a text part can hold (all but the separator and the line ends), in
// one text and each alone, loads as valid UTF-8, the text the general conversion gives.
TEST_F(Journal, EveryCodePageByteOfATextLoadsAsTheGeneralConversionGivesIt) {
  std::vector<std::string> texts(1);
  for (int b = 0; b < 256; ++b) {
    if (b == ',' || b == '\r' || b == '\n') continue;
    texts[0] += static_cast<char>(b);
    texts.emplace_back(1, static_cast<char>(b));
  }
  std::string bytes;
  for (const std::string& t : texts) bytes += "13.12.2026,10:00:00," + t + ",1,,2,\r\n";
  ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, bytes));
  ASSERT_TRUE(PrtclFun::LoadProtocol());
  ASSERT_EQ(ProtRecords().size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i == 0 ? std::string("every byte") : "byte " + stx::Hex(static_cast<uint8_t>(texts[i][0])));
    const std::string_view name = ProtRecords()[i].DevName();
    EXPECT_TRUE(stx::IsValidUtf8(name));
    EXPECT_EQ(name, stx::Cp1251ToUtf8(texts[i]));
    EXPECT_EQ(ProtRecords()[i].Link, 2);
  }
}

TEST_F(Journal, TextFieldsWithSeparatorsOrLineBreaksKeepTheLineWhole) {
  Row(1).DevName("Эталон, весы");
  Row(1).Volume(5);
  Row(2).DevName("ОВ-ГТ-77");
  Row(2).DevNumTxt("12,5");
  Row(2).DMode("исп. 1,\r\nлевое");
  Row(2).Volume(4);
  Row(2).KVal(1.5f);
  Cfg().Operator = "Петров, И.";
  Cfg().RigCodeName = "СТ,1\n";
  PrtclFun::AppendProtocol();
  auto lines = FileLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Parts(lines[0]), 31u);
  ASSERT_TRUE(PrtclFun::LoadProtocol());
  ASSERT_EQ(PrtclFun::ProtLast(), 0);
  const ProtRecord& r = ProtRecords()[0];
  EXPECT_EQ(r.DevNum(), PrtclFun::JournalText(Row(2).DevNumTxt()));
  EXPECT_EQ(r.Operator(), "Петров; И.");
  EXPECT_EQ(r.DMode(), PrtclFun::JournalText(Row(2).DMode()));
  EXPECT_EQ(r.TmlName().find(','), std::string::npos);
  EXPECT_EQ(r.RigCode(), "СТ;1 ");
  EXPECT_EQ(r.KVal, 1.5f) << "the fields after the texts stay in place";
  // The key of the row finds its records.
  int32_t first = 0, last = 0;
  EXPECT_TRUE(PrtclFun::FindRecordRange(PrtclFun::MakeDeviceKey("ОВ-ГТ-77", "12,5", 0), first, last));
}

TEST_F(Journal, GroupsWithoutReferenceVolumeAndViewOnlyModeWriteNothing) {
  // Two groups: references at grid rows 1 and 4; the first reference has no volume.
  groups.RefGridRows = {1, 4};
  for (int r = 2; r <= 5; ++r) Row(r).Volume(1);
  Row(1).Volume(0);
  Row(4).Volume(3);
  Row(3).Volume(0);
  PrtclFun::AppendProtocol();
  EXPECT_EQ(PrtclFun::ProtLast(), 0) << "only row 5, in the second group";
  EXPECT_EQ(FileLines().size(), 1u);

  Cfg().CurTabView = 3;
  PrtclFun::AppendProtocol();
  EXPECT_EQ(PrtclFun::ProtLast(), 0) << "no record unless the run view is shown";

  Cfg().CurTabView = 2;
  SplMainM::ViewOnlyMode() = true;
  PrtclFun::AppendProtocol();
  EXPECT_EQ(PrtclFun::ProtLast(), 0);
  EXPECT_EQ(FileLines().size(), 1u);
}

// A record holds the meter a row names and the pair that meter held: a row that names no meter (no model, no serial)
// gives no record, the rig's reference rows aside, and a connected row's pair typed or pasted and never written is
// not the one recorded. A control character of a text never reaches the record.
TEST_F(Journal, ARecordNamesItsMeterAndHoldsThePairTheMeterHeld) {
  groups.RefGridRows = {1};
  for (int32_t r = 1; r <= 5; ++r) Row(r).Volume(1);
  Row(3).DevName("");
  Row(4).DevName("");
  Row(4).DevNumTxt("4004");  // a serial alone names the meter
  Row(5).DevName("");
  Row(5).TmlNum(2);  // a reference of the rig, in the group as a meter
  // Connected, its meter holding 1.02 and 0.5, the row showing a pair pasted from another row.
  Row(2).SaveStr("2,Вход 2,2,2,2,3,True,True,3,-1,ЭМ,1001,,50,100.,1.02,0.5,1,1,1,0,0,19200,0,0,0,0,0,0,1,0,0,0,0,"
                 "&H0,0,-1,,,-1,,,0,0,2,");
  ASSERT_TRUE(Row(2).PairIsMeters());
  Row(2).KTxt("0.98");
  Row(2).PTxt("-1.5");
  ASSERT_FALSE(Row(2).PairIsMeters());
  Row(2).Volume(1);
  Cfg().Operator = "Ив\x7fанов\t";
  PrtclFun::AppendProtocol();
  const auto lines = FileLines();
  ASSERT_EQ(lines.size(), 3u) << "rows 2, 4 and 5";
  const auto parts = stx::Split(lines[0], ",");
  EXPECT_EQ(parts[2], "ЭМ");
  EXPECT_EQ(parts[24], "1.02") << "the meter's K";
  EXPECT_EQ(parts[25], "0.5");
  EXPECT_EQ(parts[8], "1.02") << "the main range's, one range";
  EXPECT_EQ(parts[9], "0.5");
  EXPECT_EQ(parts[13], "Ив анов ") << "no control character";
  EXPECT_EQ(stx::Split(lines[1], ",")[3], "4004");
  EXPECT_EQ(Row(2).KTxt(), "0.98") << "the row keeps what it shows";
}

// The two places of a record's pair name one pair: a row whose text shows the pair rounded by its driver (a 222's P
// of "-0.00005701" for -0.00005701212) records the pair's own digits in both; a text that is the pair, or no number
// (a range table's), is kept as it is.
TEST_F(Journal, BothPlacesOfTheRecordsPairHoldOnePair) {
  struct Case {
    const char* what;
    float k, p;
    const char* mainK;
    const char* mainP;
    const char* field8;
    const char* field9;
  };
  const Case cases[] = {
      {"P rounded to fixed decimals", 0.9954f, -0.00005701212f, "0.9954", "-0.00005701", "0.9954", "-0.00005701212"},
      {"K rounded", 1.0123564f, 0.3f, "1.0124", "0.3", "1.012356", "0.3"},
      {"both as the pair", 1.02f, 0.5f, "1.02", "0.5", "1.02", "0.5"},
  };
  groups.RefGridRows = {1};
  Row(1).Volume(1);
  Row(2).Volume(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Row(2).KVal(c.k);
    Row(2).PVal(c.p);
    Row(2).MainK(c.mainK);
    Row(2).MainP(c.mainP);
    ASSERT_EQ(Row(2).RunP(), c.p);
    const std::size_t before = FileLines().size();
    PrtclFun::AppendProtocol();
    const auto lines = FileLines();
    ASSERT_EQ(lines.size(), before + 1);
    const auto parts = stx::Split(lines.back(), ",");
    EXPECT_EQ(parts[8], c.field8);
    EXPECT_EQ(parts[9], c.field9);
    EXPECT_EQ(parts[8], parts[24]);
    EXPECT_EQ(parts[9], parts[25]);
  }
}

// What a measurement would record is known before it is recorded: nothing while no row of the run names a meter, or
// while the journal takes nothing; the rows it would record otherwise.
TEST_F(Journal, TheRecordsToAppendAreThoseTheAppendWrites) {
  groups.RefGridRows = {1};
  for (int32_t r = 1; r <= 5; ++r) Row(r).Volume(1);
  for (int32_t r = 2; r <= 5; ++r) Row(r).DevName("");
  EXPECT_EQ(PrtclFun::RecordsToAppend(), 0) << "no row names a meter";
  PrtclFun::AppendProtocol();
  EXPECT_TRUE(FileLines().empty());
  Row(3).DevNumTxt("3003");
  EXPECT_EQ(PrtclFun::RecordsToAppend(), 1);
  Cfg().CurTabView = 3;
  EXPECT_EQ(PrtclFun::RecordsToAppend(), 0) << "another view shown";
  Cfg().CurTabView = 2;
  PrtclFun::AppendProtocol();
  EXPECT_EQ(FileLines().size(), 1u);
}

TEST_F(Journal, ComparersAndTheSearchKeepDeviceNameSerialAndLinkApart) {
  const char* lines[] = {
      "12.12.2026,23:00:00,ОВ,12,,11,", "13.12.2026,09:59:59,ОВ,121,,1,", "13.12.2026,10:00:00,ОВ,12,,11,",
      "11.12.2026,10:00:00,ОВ,121,,1,", "13.12.2026,10:00:00,ОВ,12,,2,",
  };
  for (const char* l : lines) {
    ProtRecords().push_back(ParseRecordLine(l));
    PrtclFun::ProtIndex().push_back(PrtclFun::ProtLast());
  }
  auto& index = PrtclFun::ProtIndex();
  std::stable_sort(index.begin(), index.end(), [](int32_t a, int32_t b) { return PrtclFun::CmpByName(a, b) < 0; });
  int32_t first = 0, last = 0;
  ASSERT_TRUE(PrtclFun::FindRecordRange({"ОВ", "12", 11}, first, last));
  EXPECT_EQ(last - first, 1) << "serial 12 on link 11 is not serial 121 on link 1";
  ASSERT_TRUE(PrtclFun::FindRecordRange({"ОВ", "121", 1}, first, last));
  EXPECT_EQ(last - first, 1);
  ASSERT_TRUE(PrtclFun::FindRecordRange({"ОВ", "12", 2}, first, last));
  EXPECT_EQ(first, last);
  EXPECT_FALSE(PrtclFun::FindRecordRange({"ОВ", "1211", 1}, first, last));
  EXPECT_EQ(first, -1);
  EXPECT_EQ(last, -1);

  std::vector<int32_t> byTime = {0, 1, 2, 3};
  std::sort(byTime.begin(), byTime.end(), [](int32_t a, int32_t b) { return PrtclFun::CmpByValues(a, b) < 0; });
  EXPECT_EQ(byTime, (std::vector<int32_t>{2, 1, 0, 3})) << "13.12 10:00:00 before 09:59:59, both before 12.12";
  int32_t a = 2, b = 4;
  EXPECT_EQ(PrtclFun::CmpByValuesPtr(&a, &b), 0);
  EXPECT_EQ(PrtclFun::CmpByNamePtr(&a, &b), 1) << "link 11 after link 2";
}

// Lines that do not read as records (bytes of no record, a line of separators alone, a line without a date) make no
// record: the load names them in one box and reads on. Before, each made a record of zeros that the results list
// showed and fitted with.
TEST_F(Journal, LinesThatAreNoRecordsMakeNoneAndAreToldInOneBox) {
  const std::string good = "13.12.2026,10:00:00,ОВ,1,,2,";
  ASSERT_TRUE(stx::files::WriteFileAtomic(
      Cfg().ProtocolFile, stx::Utf8ToCp1251(good + "\r\n\r\n\xff\xfe garbage\r\n,,,\nGID:xyz\r\n" + good)));
  bool runEnabled = false;
  PrtclFun::SetMenuEnabler([&](int32_t entry, bool on) {
    if (entry == 2) runEnabled = on;
  });
  ui->ExpectMsgBox(ui::Exactly("Файл <" + Cfg().ProtocolFile +
                               ">\r\nстроки 3, 4, 5 повреждены и не прочитаны как записи протокола: в обработку они "
                               "не попадут."),
                   ui::vbOK);
  EXPECT_TRUE(PrtclFun::LoadProtocol());
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_EQ(ui->Boxes().size(), 1u) << "told once";
  EXPECT_EQ(PrtclFun::SkippedLines(), (std::vector<int64_t>{3, 4, 5}));
  ASSERT_EQ(PrtclFun::ProtLast(), 1);
  EXPECT_EQ(PrtclFun::ProtIndex(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(ProtRecords()[1].DevName(), "ОВ");
  EXPECT_TRUE(runEnabled);
}

// A journal whose last line lost its line end (a copy cut short: the line cut too; an editor: the line whole), one
// with a damaged line in the middle (bytes of no record; a record run on from a line whose end an older edition's
// append lost), and a whole one, each followed by the append of a run of two meters and a load. The old bytes stay
// as they were, the run follows as whole lines of its own, and the load names the damaged lines, once, and makes
// no record of them. Before, the run's first record ran on from the cut line, and both made one record of neither.
TEST_F(Journal, AnAppendAfterALostLineEndOrADamagedLineKeepsTheRunWholeAndTheLoadTellsTheDamage) {
  const std::string rec1 = stx::Utf8ToCp1251(
      "13.12.2026,10:00:00,ГТ,11,,1,50,1,1,0,60,10,9.9,Op,M,Ref,22.50|0.231,20.0,60,101.3,,0,,,1,0,0,#PP00,3.5,RIG,");
  const std::string rec2 = stx::Utf8ToCp1251(
      "13.12.2026,10:05:00,НОК,22,,2,50,1,1,0,60,10,9.9,Op,M,Ref,22.50|0.231,20.0,60,101.3,,0,,,1,0,0,#PP00,3.5,RIG,");
  const std::string cut2 = rec2.substr(0, rec2.size() - 40);
  Row(1).Volume(1);
  Row(2).DevName("Первый");
  Row(2).Volume(1);
  Row(3).DevName("Второй");
  Row(3).Volume(1);
  struct Case {
    const char* what;
    std::string old;
    std::vector<std::string> names;  // the records the old bytes hold
    std::string told;                // what the load says of them, "" nothing
  };
  const std::string one = "Файл <" + Cfg().ProtocolFile + ">\r\nстрока ";
  const Case cases[] = {
      {"the last line cut without its line end",
       rec1 + "\r\n" + cut2,
       {"ГТ"},
       one + "2 повреждена и не прочитана как запись протокола: в обработку она не попадет."},
      {"the last line whole without its line end", rec1 + "\r\n" + rec2, {"ГТ", "НОК"}, ""},
      {"a damaged line in the middle",
       rec1 + "\r\n\x01\xff\x7f мусор 7,\r\n" + rec2 + "\r\n",
       {"ГТ", "НОК"},
       one + "2 повреждена и не прочитана как запись протокола: в обработку она не попадет."},
      {"a record run on from a cut line, and garbage",
       rec1 + "\r\n" + cut2 + rec2 + "\r\n\r\n" + "zzz\r\n",
       {"ГТ"},
       "Файл <" + Cfg().ProtocolFile +
           ">\r\nстроки 2, 4 повреждены и не прочитаны как записи протокола: в обработку они не попадут."},
      {"a whole journal", rec1 + "\r\n" + rec2 + "\r\n", {"ГТ", "НОК"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, c.old));
    ui->ClearBoxes();
    if (!c.told.empty()) ui->ExpectMsgBox(ui::Exactly(c.told), ui::vbOK);
    ASSERT_TRUE(PrtclFun::LoadProtocol());
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(ui->Boxes().size(), c.told.empty() ? 0u : 1u);
    ASSERT_EQ(ProtRecords().size(), c.names.size());

    PrtclFun::AppendProtocol();
    ASSERT_TRUE(ui->VerifyScript()) << "the append asks nothing";
    const std::string now = stx::files::ReadFileBytes(Cfg().ProtocolFile).value_or("");
    ASSERT_EQ(now.substr(0, c.old.size()), c.old) << "the old bytes as they were";
    std::string added = now.substr(c.old.size());
    const bool ended = c.old.ends_with("\n");
    if (!ended) {
      ASSERT_TRUE(added.starts_with("\r\n")) << "the run starts on a line of its own";
      added = added.substr(2);
    }
    const std::vector<std::string> lines = stx::files::SplitLines(stx::Cp1251ToUtf8(added));
    ASSERT_EQ(lines.size(), 2u) << added;
    EXPECT_TRUE(added.ends_with(",\r\n"));
    for (const std::string& line : lines) {
      EXPECT_EQ(Parts(line), 31u) << line;
      EXPECT_TRUE(PrtclFun::RecordLineWhole(line)) << line;
    }

    ui->ClearBoxes();
    if (!c.told.empty()) ui->ExpectMsgBox(ui::Exactly(c.told), ui::vbOK);
    ASSERT_TRUE(PrtclFun::LoadProtocol());
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(ui->Boxes().size(), c.told.empty() ? 0u : 1u) << "told once";
    std::vector<std::string> names = c.names;
    names.insert(names.end(), {"Первый", "Второй"});
    std::vector<std::string> loaded;
    for (const ProtRecord& r : ProtRecords()) loaded.emplace_back(r.DevName());
    EXPECT_EQ(loaded, names) << "a record of each whole line, none of a damaged one";
    EXPECT_EQ(ProtRecords().back().Volume, 1);
    EXPECT_EQ(PrtclFun::ProtIndex().size(), names.size());
  }
}

// A run given up at a refused write (Cancel) is in no journal: this session's results processing neither lists it
// nor fits a pair to it, whatever order the results command left the index in; the next run is appended as before.
// Before, the run stayed in the array beside the written ones until the next start.
TEST_F(Journal, ARunGivenUpAtARefusedWriteIsNeitherListedNorFitted) {
  const std::string old = stx::Utf8ToCp1251("13.12.2026,10:00:00,Первый,,,2,\r\n13.12.2026,10:00:00,Второй,,,3,\r\n");
  Row(1).Volume(1);
  Row(2).DevName("Первый");
  Row(2).Link(2);
  Row(2).Volume(1);
  Row(3).DevName("Второй");
  Row(3).Link(3);
  Row(3).Volume(1);
  struct Reset {
    ~Reset() { stx::files::RefuseWrites(std::nullopt); }
  } reset;
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "index sorted by the results command" : "index as loaded");
    ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, old));
    ASSERT_TRUE(PrtclFun::LoadProtocol());
    auto& index = PrtclFun::ProtIndex();
    if (sorted)
      std::sort(index.rbegin(), index.rend(), [](int32_t a, int32_t b) { return PrtclFun::CmpByName(a, b) < 0; });
    stx::files::RefuseWrites(EROFS);
    ui->ClearBoxes();
    ui->ExpectMsgBox(ui::Containing("Диск доступен только для чтения."), ui::vbCancel);
    PrtclFun::AppendProtocol();
    stx::files::RefuseWrites(std::nullopt);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(stx::files::ReadFileBytes(Cfg().ProtocolFile), old);
    EXPECT_EQ(PrtclFun::ProtLast(), 1) << "the records given up are not in the array";
    std::vector<int32_t> kept = index;
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<int32_t>{0, 1})) << "nor in the index";
    const std::pair<const char*, int32_t> devices[] = {{"Первый", 2}, {"Второй", 3}};
    for (const auto& [name, link] : devices) {
      std::sort(index.begin(), index.end(), [](int32_t a, int32_t b) { return PrtclFun::CmpByName(a, b) < 0; });
      int32_t first = -1, last = -1;
      ASSERT_TRUE(PrtclFun::FindRecordRange(PrtclFun::MakeDeviceKey(name, "", link), first, last)) << name;
      EXPECT_EQ(first, last) << name << ": the record of the file alone";
    }
    // The next run is written and held as any other.
    PrtclFun::AppendProtocol();
    EXPECT_EQ(PrtclFun::ProtLast(), 3);
    EXPECT_EQ(FileLines().size(), 4u);
    EXPECT_EQ(PrtclFun::ProtIndex().size(), 4u);
  }
}

// The loader sizes its arrays from the first lines: a journal whose first lines are far longer or shorter than the
// rest still loads every record, in order, and keeps little room unused.
TEST_F(Journal, FirstLinesUnlikeTheRestStillGiveEveryRecordAndLittleSpareRoom) {
  const std::string shortLine = "13.12.2026,10:00:00,ОВ,1,,2,";
  const std::string longLine = "13.12.2026,10:00:00,ГТ,2,,3," + std::string(2000, 'z') + ",";
  struct Case {
    const char* what;
    std::string first, rest;
  };
  const Case cases[] = {{"long lines first", longLine, shortLine}, {"short lines first", shortLine, longLine}};
  for (const Case& c : cases) {
    std::string bytes;
    std::size_t lines = 0;
    for (; bytes.size() < 70000; ++lines) bytes += stx::Utf8ToCp1251(c.first) + "\r\n";
    const std::size_t firstLines = lines;
    for (std::size_t k = 0; k < 3000; ++k, ++lines) bytes += stx::Utf8ToCp1251(c.rest) + "\r\n";
    ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, bytes));
    ASSERT_TRUE(PrtclFun::LoadProtocol()) << c.what;
    ASSERT_EQ(ProtRecords().size(), lines) << c.what;
    EXPECT_EQ(ProtRecords()[firstLines - 1].DevName(), ParseRecordLine(c.first).DevName()) << c.what;
    EXPECT_EQ(ProtRecords()[firstLines].DevName(), ParseRecordLine(c.rest).DevName()) << c.what;
    EXPECT_EQ(ProtRecords().back().Link, ParseRecordLine(c.rest).Link) << c.what;
    EXPECT_LE(ProtRecords().capacity(), lines + lines / 16 + 64) << c.what;
    EXPECT_EQ(PrtclFun::ProtIndex().size(), lines) << c.what;
    EXPECT_EQ(PrtclFun::ProtIndex().back(), static_cast<int32_t>(lines) - 1) << c.what;
  }
}

// The loader cuts the file into lines many at a time: every kind of line end, an end split across the reader's
// 64 KiB blocks, a lone CR and a last line without an end give the records that reading line by line gives.
TEST_F(Journal, EveryLineEndAndBlockBorderGivesTheRecordsOfALineByLineRead) {
  const std::string filler = "13.12.2026,10:00:00,ОВ,1,,2,";
  std::string bytes;
  // Lines of the filler up to a CR as the last byte of the first block, its LF in the second.
  while (bytes.size() + filler.size() + 2 < 65536) bytes += filler + "\r\n";
  // (a line that reads as a record: one that does not is told, and makes none)
  const std::string head = "13.12.2026,10:00:00,";
  bytes += head + std::string(65535 - bytes.size() - head.size() - 1, 'x') + ",\r\n";
  bytes += stx::Utf8ToCp1251("14.12.2026,11:00:00,ДК,7,,3,\r16.12.2026,09:00:00,ОВ-ГТ,5,,1,\n\r\n\n"
                                 "15.12.2026,12:00:00,ГТ,9,,1,");
  ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, bytes));

  std::vector<std::string> expected;
  stx::files::SharedFile file;
  ASSERT_TRUE(file.Open(Cfg().ProtocolFile, stx::files::OpenMode::Read, stx::files::kShareReadWrite));
  std::string line;
  while (file.ReadLine(line))
    if (!line.empty()) expected.push_back(line);
  file.Close();

  ASSERT_TRUE(PrtclFun::LoadProtocol());
  ASSERT_EQ(ProtRecords().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ProtRecord want = PrtclFun::ParseRecordLine(stx::Cp1251ToUtf8(expected[i]));
    const ProtRecord& got = ProtRecords()[i];
    EXPECT_EQ(got.DevName(), want.DevName()) << "record " << i;
    EXPECT_EQ(got.DevNum(), want.DevNum()) << "record " << i;
    EXPECT_EQ(got.RunDate, want.RunDate) << "record " << i;
    EXPECT_EQ(got.Link, want.Link) << "record " << i;
    EXPECT_EQ(PrtclFun::ProtIndex()[i], static_cast<int32_t>(i));
  }
  EXPECT_EQ(ProtRecords()[expected.size() - 3].DevName(), "ДК");
  EXPECT_EQ(ProtRecords()[expected.size() - 2].DevName(), "ОВ-ГТ");
  EXPECT_EQ(ProtRecords().back().DevName(), "ГТ");
}

TEST_F(Journal, ArchivesAreNamedByDateAndTimeAndNeverOverwritten) {
  const stx::Date at = *stx::DateSerial(2026, 3, 5) + stx::TimeSerial(14, 7, 0);
  EXPECT_EQ(PrtclFun::ArchiveName(at, PrtclFun::ArchiveKind::Journal), "03051407.026");
  EXPECT_EQ(PrtclFun::ArchiveName(at, PrtclFun::ArchiveKind::Monitor), "03051407.m26");
  EXPECT_EQ(PrtclFun::ArchiveName(at, PrtclFun::ArchiveKind::Test), "03051407.w26");

  Row(1).Volume(1);
  Row(2).Volume(1);
  PrtclFun::AppendProtocol();
  ASSERT_EQ(PrtclFun::ProtLast(), 0);
  PrtclFun::CheckMassFiles();
  EXPECT_FALSE(stx::files::FileExists(Cfg().ProtocolFile));
  EXPECT_EQ(PrtclFun::ProtLast(), -1);
  std::vector<std::string> archived;
  for (auto& e : std::filesystem::directory_iterator(Cfg().ProtocolDir)) archived.push_back(e.path().filename().string());
  ASSERT_EQ(archived.size(), 1u);
  const std::string older = stx::files::ReadFileBytes(stx::files::JoinPath(Cfg().ProtocolDir, archived[0])).value();

  // A second clear within the same minute: the older archive stays, and so do the journal and its records.
  // (The archives of this minute and the next exist, so the clear meets one whichever minute it runs in.)
  PrtclFun::AppendProtocol();
  ASSERT_EQ(PrtclFun::ProtLast(), 0);
  const stx::Date now = stx::Now();
  for (stx::Date t : {now, now + 1.0 / 1440}) {
    const std::string path = stx::files::JoinPath(Cfg().ProtocolDir, PrtclFun::ArchiveName(t, PrtclFun::ArchiveKind::Journal));
    if (!stx::files::FileExists(path)) {
      ASSERT_TRUE(stx::files::WriteFileAtomic(path, older));
    }
  }
  ui->ExpectMsgBox(ui::Containing("уже существует"), ui::vbOK);
  PrtclFun::CheckMassFiles();
  EXPECT_TRUE(stx::files::FileExists(Cfg().ProtocolFile));
  EXPECT_EQ(PrtclFun::ProtLast(), 0);
  for (auto& e : std::filesystem::directory_iterator(Cfg().ProtocolDir))
    EXPECT_EQ(stx::files::ReadFileBytes(e.path().string()).value(), older) << e.path();

  // The monitor and test files go to the monitor folder.
  ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().MonitorFile, "m"));
  ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().TestFile, "w"));
  PrtclFun::ArchiveMonitor();
  EXPECT_FALSE(stx::files::FileExists(Cfg().MonitorFile));
  EXPECT_FALSE(stx::files::FileExists(Cfg().TestFile));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Cfg().MonitorDir), std::filesystem::directory_iterator{}), 2);
}

TEST_F(Journal, AFailedMoveKeepsTheJournal) {
  Row(1).Volume(1);
  Row(2).Volume(1);
  PrtclFun::AppendProtocol();
  // The archive folder cannot be made: a file stands in its place.
  ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolDir, "not a folder"));
  ui->ExpectMsgBox(ui::Containing("Не удалось создать папку"), ui::vbOK);
  PrtclFun::CheckMassFiles();
  EXPECT_TRUE(stx::files::FileExists(Cfg().ProtocolFile));
  EXPECT_EQ(PrtclFun::ProtLast(), 0);
}

TEST_F(Journal, MassMeterWorkbooksAreOfferedForDeletion) {
  ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().MassPrmFile, "x"));
  ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().MassTestFile, "y"));
  auto app = stx::office::RecordingApplication::Create();
  auto wb = app->Open(Cfg().MassTestFile);
  wb->Change();
  WorkbookWrapper()->WB(wb);
  ui->ExpectMsgBox(ui::Exactly("Обнаружен файл предварительного сохранения параметров массомеров\r\n   " +
                               Cfg().MassPrmFile + "\r\nУдалить этот файл?"),
                   ui::vbNo);
  ui->ExpectMsgBox(ui::Exactly("Обнаружен файл тестирования измерений температуры и плотности\r\n   " +
                               Cfg().MassTestFile + "\r\n\r\nУдалить этот файл?"),
                   ui::vbYes);
  PrtclFun::CheckMassFiles();
  EXPECT_TRUE(stx::files::FileExists(Cfg().MassPrmFile));
  EXPECT_FALSE(stx::files::FileExists(Cfg().MassTestFile));
  EXPECT_EQ(wb->SaveCount(), 0) << "closed with its changes dropped";
  EXPECT_FALSE(wb->IsOpen());
  EXPECT_TRUE(app->HasQuit());
  EXPECT_EQ(WorkbookWrapper()->WB(), nullptr);
}

TEST_F(Journal, ALockedJournalAsksRetryOrCancel) {
  ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, "13.12.2026,10:00:00,ОВ,1,,2,\r\n"));
  stx::files::SharedFile other;  // another program that lets nobody in
  ASSERT_TRUE(other.Hold(Cfg().ProtocolFile, stx::files::kRead | stx::files::kWrite, stx::files::kShareNone));
  const std::string prompt = "Файл <" + Cfg().ProtocolFile + ">\r\nвозможно заблокирован другим приложением.\r\n" +
                             "Освободите его и нажмите кнопку <Повторить>.\r\n";
  ui->ExpectMsgBox(ui::Exactly(prompt), ui::vbRetry);
  ui->ExpectMsgBox(ui::Exactly(prompt), ui::vbCancel);
  EXPECT_FALSE(PrtclFun::LoadProtocol());
  EXPECT_EQ(PrtclFun::ProtLast(), -1);
  ASSERT_EQ(ui->Boxes().size(), 2u);
  EXPECT_EQ(ui->Boxes()[0].buttons, ui::vbRetryCancel | ui::vbSystemModal);

  // Appending: Cancel gives the record up, in the file and in memory.
  Row(1).Volume(1);
  Row(2).Volume(1);
  ui->ExpectMsgBox(ui::Exactly(prompt), ui::vbCancel);
  PrtclFun::AppendProtocol();
  EXPECT_EQ(PrtclFun::ProtLast(), -1);
  other.Close();
  EXPECT_EQ(FileLines().size(), 1u);

  // A reader of another program does not stop the appending, which lets others read.
  stx::files::SharedFile reader;
  ASSERT_TRUE(reader.Open(Cfg().ProtocolFile, stx::files::OpenMode::Read, stx::files::kShareReadWrite));
  PrtclFun::AppendProtocol();
  EXPECT_EQ(FileLines().size(), 2u);
}

// A disk that fills up at the run's records, before their first byte or part-way: the box names the full disk in the
// program's words and offers Retry, and the file keeps what it held meanwhile. Retry while the disk is still full
// asks again; Retry once space is freed writes the run whole, once; Cancel leaves the records in memory only, and a
// later append starts a line of its own instead of running on from a piece of one.
TEST_F(Journal, AFullDiskAtTheAppendOffersRetryAndKeepsTheRunWhole) {
  const std::string old = "13.12.2026,10:00:00,ОВ,1,,2,\r\n";
  Row(1).Volume(1);
  Row(2).DevName("Первый");
  Row(2).Volume(1);
  Row(3).DevName("Второй");
  Row(3).Volume(1);
  struct Reset {
    ~Reset() { stx::files::LimitDiskSpace(std::nullopt); }
  } reset;
  const std::string prompt =
      "Ошибка записи в файл <" + Cfg().ProtocolFile + ">.\r\nНа диске нет свободного места.\r\n" +
      "Устраните причину и нажмите кнопку <Повторить>.\r\n" + "При отмене записи этого замера в файл не попадут.";
  struct Case {
    const char* what;
    std::size_t space;
    bool freed;  // space is freed before the second Retry; else the second answer is Cancel
  };
  for (const Case& c : {Case{"full before the run, freed", 0, true}, Case{"full part-way, freed", 100, true},
                        Case{"full before the run, given up", 0, false}, Case{"full part-way, given up", 100, false}}) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, old));
    ui->ClearBoxes();
    stx::files::LimitDiskSpace(c.space);
    ui->ExpectMsgBox(ui::Exactly(prompt), ui::vbRetry);
    if (c.freed) {
      ui->ExpectMsgBox(ui::Exactly(prompt), ui::vbRetry).Then([] { stx::files::LimitDiskSpace(std::nullopt); });
    } else {
      ui->ExpectMsgBox(ui::Exactly(prompt), ui::vbCancel);
    }
    const int32_t before = PrtclFun::ProtLast();
    PrtclFun::AppendProtocol();
    ASSERT_TRUE(ui->VerifyScript());
    stx::files::LimitDiskSpace(std::nullopt);
    ASSERT_EQ(ui->Boxes().size(), 2u);
    EXPECT_EQ(ui->Boxes()[0].buttons, ui::vbRetryCancel | ui::vbExclamation | ui::vbSystemModal);
    EXPECT_EQ(PrtclFun::ProtLast(), c.freed ? before + 2 : before) << "a run given up is not kept in memory either";
    if (!c.freed) {
      EXPECT_EQ(stx::files::ReadFileBytes(Cfg().ProtocolFile), old);
      // Given up: the next run's append starts on a line of its own.
      PrtclFun::AppendProtocol();
    }
    ASSERT_EQ(FileLines().size(), 3u);
    for (const std::string& line : FileLines()) EXPECT_EQ(line.back(), ',') << line;
    ASSERT_TRUE(PrtclFun::LoadProtocol());
    ASSERT_EQ(PrtclFun::ProtLast(), 2);
    EXPECT_EQ(ProtRecords()[1].DevName(), "Первый");
    EXPECT_EQ(ProtRecords()[2].DevName(), "Второй");
    EXPECT_EQ(ProtRecords()[2].Volume, 1);
  }
}

// A journal that refuses the run's records for another reason than a full disk: a disk mounted read-only, a file the
// user may not write, a failing disk, a folder that is gone, or a reason the program has no words for. Each box names
// the reason in the program's words and offers Retry; Retry once the cause is gone writes the run whole, once.
TEST_F(Journal, AJournalThatRefusesWritingNamesTheReasonAndRetryKeepsTheRunWhole) {
  const std::string old = "13.12.2026,10:00:00,ОВ,1,,2,\r\n";
  Row(1).Volume(1);
  Row(2).DevName("Первый");
  Row(2).Volume(1);
  Row(3).DevName("Второй");
  Row(3).Volume(1);
  const std::string kept = Cfg().ProtocolFile;
  struct Reset {
    std::string& file;
    std::string path;
    ~Reset() {
      stx::files::RefuseWrites(std::nullopt);
      file = path;
    }
  } reset{Cfg().ProtocolFile, kept};
  struct Case {
    const char* what;
    int err;  // refused with this error; 0: the journal's folder is gone
    std::string reason;
  };
  const Case cases[] = {
      {"read-only disk", EROFS, "Диск доступен только для чтения."},
      {"no access to the file", EACCES, "Нет доступа к файлу."},
      {"not permitted", EPERM, "Нет доступа к файлу."},
      {"disk input-output error", EIO, "Ошибка ввода-вывода диска."},
      {"disk full", ENOSPC, "На диске нет свободного места."},
      {"file too big", EFBIG, "Файл слишком велик."},
      {"folder gone", 0, "Папка файла не найдена."},
      {"a reason without words of the program's", ETXTBSY,
       std::string("Системная ошибка: ") + std::strerror(ETXTBSY) + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cfg().ProtocolFile = kept;
    ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, old));
    std::function<void()> lift = [] { stx::files::RefuseWrites(std::nullopt); };
    if (c.err != 0) {
      stx::files::RefuseWrites(c.err);
    } else {
      const std::string folder = stx::files::JoinPath(Cfg().WorkDir, "gone");
      Cfg().ProtocolFile = stx::files::JoinPath(folder, "Protocol.txt");
      lift = [folder] { ASSERT_TRUE(stx::files::CreateFolder(folder)); };
    }
    const std::string prompt = "Ошибка записи в файл <" + Cfg().ProtocolFile + ">.\r\n" + c.reason + "\r\n" +
                               "Устраните причину и нажмите кнопку <Повторить>.\r\n" +
                               "При отмене записи этого замера в файл не попадут.";
    ui->ClearBoxes();
    ui->ExpectMsgBox(ui::Exactly(prompt), ui::vbRetry);
    ui->ExpectMsgBox(ui::Exactly(prompt), ui::vbRetry).Then(lift);
    const int32_t before = PrtclFun::ProtLast();
    PrtclFun::AppendProtocol();
    ASSERT_TRUE(ui->VerifyScript());
    stx::files::RefuseWrites(std::nullopt);
    ASSERT_EQ(ui->Boxes().size(), 2u);
    EXPECT_EQ(ui->Boxes()[0].buttons, ui::vbRetryCancel | ui::vbExclamation | ui::vbSystemModal);
    EXPECT_EQ(PrtclFun::ProtLast(), before + 2);
    const std::vector<std::string> lines = FileLines();
    ASSERT_EQ(lines.size(), c.err != 0 ? 3u : 2u) << "the run's two records, once";
    for (const std::string& line : lines) EXPECT_EQ(line.back(), ',') << line;
    ASSERT_TRUE(PrtclFun::LoadProtocol());
    ASSERT_EQ(PrtclFun::ProtLast(), c.err != 0 ? 2 : 1);
    EXPECT_EQ(ProtRecords()[PrtclFun::ProtLast() - 1].DevName(), "Первый");
    EXPECT_EQ(ProtRecords()[PrtclFun::ProtLast()].DevName(), "Второй");
  }
}

// The program killed while it appends a run's records, at each of its writes into the journal in turn: the journal
// holds the run whole or not at all, never its first records alone, and every line of it is whole.
TEST_F(Journal, AKillInTheAppendLeavesTheRunWholeOrAbsent) {
  const std::string old = "13.12.2026,10:00:00,ОВ,1,,2,\r\n";
  for (int r = 2; r <= 5; ++r) {
    Row(r).DevName("Прибор" + std::to_string(r));
    Row(r).Volume(1);
  }
  Row(1).Volume(1);
  const std::string journal = Cfg().ProtocolFile;
  bool ranWhole = false;
  for (int killAt = 1; !ranWhole && killAt <= 10; ++killAt) {
    SCOPED_TRACE("killed at write " + std::to_string(killAt));
    ASSERT_TRUE(stx::files::WriteFileAtomic(journal, old));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int writes = 0;
      stx::files::HookWrites([&](const std::string& path, std::string_view) {
        if (path == journal && ++writes == killAt) ::kill(::getpid(), SIGKILL);
      });
      PrtclFun::AppendProtocol();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ranWhole = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ASSERT_TRUE(ranWhole || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL));
    const std::vector<std::string> lines = FileLines();
    if (!ranWhole) {
      EXPECT_EQ(stx::files::ReadFileBytes(journal), old) << "no record of the killed run";
      continue;
    }
    ASSERT_EQ(lines.size(), 5u) << "the run's four records";
    for (const std::string& line : lines) EXPECT_EQ(line.back(), ',') << line;
  }
  EXPECT_TRUE(ranWhole) << "the append ended within ten writes";
}

TEST_F(Journal, ReferenceDescription) {
  EXPECT_EQ(PrtclFun::ReferenceName("ОВ-ГТ", "12", "3", "50", "Э1", 0), "ОВ-ГТ №12 ДУ50 Э1");
  EXPECT_EQ(PrtclFun::ReferenceName("  ", "", "Вход 3", "", "", 0), "Вход 3");
  EXPECT_EQ(PrtclFun::ReferenceName("Весы", "", "1", "50", "Э1", 2), "Весы КТ=0.05%");
}

}  // namespace
}  // namespace cfgtest
