// The protocol journal: the record line, the reader's rules per part, appending per reference group, the comparers
// and the search, archives, the locked-file question and a refused append.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <tuple>
#include <utility>

#include "journal_fixture.h"
#include "platform/basic/datetime.h"
#include "platform/basic/format.h"
#include "platform/basic/numeric.h"
#include "platform/text/codepage.h"
#include "platform/text/utf8.h"

namespace cfgtest {
namespace {

using PrtclFun::ParseRecordLine;
using PrtclFun::ProtRecords;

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

// A run given up at a refused write (Cancel) is missing from the file alone: this session's results processing lists
// it beside the file's records of its meter, whatever order the results command left the index in, and the next run
// is appended as before; after a restart the journal is the file's. Before, the run left the array too, and an
// operator whose journal another program held could not process the run just made.
TEST_F(Journal, ARunGivenUpAtARefusedWriteIsListedInItsSessionAndAbsentFromTheFile) {
  const std::string old = stx::Utf8ToCp1251(std::string("13.12.2026,10:00:00,Первый,,,2,50,1,1,0,60,10,9.9,\r\n") +
                                            "13.12.2026,10:00:00,Второй,,,3,50,1,1,0,60,10,9.9,\r\n");
  Row(1).Volume(10);
  Row(2).DevName("Первый");
  Row(2).Link(2);
  Row(2).Volume(10.25);
  Row(3).DevName("Второй");
  Row(3).Link(3);
  Row(3).Volume(9.75);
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
    ui->ExpectMsgBox(ui::Exactly("Ошибка записи в файл <" + Cfg().ProtocolFile +
                                 ">.\r\nДиск доступен только для чтения.\r\nУстраните причину и нажмите кнопку "
                                 "<Повторить>.\r\nПри отмене записи этого замера в файл не попадут."),
                     ui::vbCancel);
    PrtclFun::AppendProtocol();
    stx::files::RefuseWrites(std::nullopt);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(stx::files::ReadFileBytes(Cfg().ProtocolFile), old) << "nothing of the run in the file";
    EXPECT_EQ(PrtclFun::ProtLast(), 3) << "the run's two records in the array";
    std::vector<int32_t> kept = index;
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<int32_t>{0, 1, 2, 3})) << "and in the index";
    // What the processing page does for each row: the row's records found by its key, the newest first.
    const std::tuple<const char*, int32_t, double> devices[] = {{"Первый", 2, 10.25}, {"Второй", 3, 9.75}};
    for (const auto& [name, link, volume] : devices) {
      std::sort(index.begin(), index.end(), [](int32_t a, int32_t b) { return PrtclFun::CmpByName(a, b) < 0; });
      int32_t first = -1, last = -1;
      ASSERT_TRUE(PrtclFun::FindRecordRange(PrtclFun::MakeDeviceKey(name, "", link), first, last)) << name;
      ASSERT_EQ(last - first, 1) << name << ": the file's record and the run's";
      std::sort(index.begin() + first, index.begin() + last + 1,
                [](int32_t a, int32_t b) { return PrtclFun::CmpByValues(a, b) < 0; });
      const ProtRecord& run = ProtRecords()[static_cast<std::size_t>(index[static_cast<std::size_t>(first)])];
      EXPECT_EQ(run.Volume, volume) << name;
      EXPECT_EQ(run.TmlVolume, 10) << name;
    }
    // The next run is written and held as any other.
    PrtclFun::AppendProtocol();
    EXPECT_EQ(PrtclFun::ProtLast(), 5);
    EXPECT_EQ(FileLines().size(), 4u);
    EXPECT_EQ(PrtclFun::ProtIndex().size(), 6u);
  }
  // After a restart the journal is the file: the run given up is gone, the next one is there.
  Restart();
  ASSERT_TRUE(PrtclFun::LoadProtocol());
  std::vector<std::string> names;
  for (const ProtRecord& r : ProtRecords()) names.emplace_back(r.DevName());
  EXPECT_EQ(names, (std::vector<std::string>{"Первый", "Второй", "Первый", "Второй"}));
  EXPECT_EQ(ProtRecords()[2].Volume, 10.25);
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
  ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile,
                                          std::string("13.12.2026,10:00:00,ОВ,1,,") + kEssentials + "\r\n"));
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

  // Appending: Cancel gives the record up in the file; the array keeps it.
  Row(1).Volume(1);
  Row(2).Volume(1);
  ui->ExpectMsgBox(ui::Exactly(prompt), ui::vbCancel);
  PrtclFun::AppendProtocol();
  EXPECT_EQ(PrtclFun::ProtLast(), 0);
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
  const std::string old = std::string("13.12.2026,10:00:00,ОВ,1,,") + kEssentials + "\r\n";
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
    EXPECT_EQ(PrtclFun::ProtLast(), before + 2) << "the array takes the run, written or given up";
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
  const std::string old = std::string("13.12.2026,10:00:00,ОВ,1,,") + kEssentials + "\r\n";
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

// A folder in the journal's place: the load says so, and the append's question names it in the program's words, not
// in the system's English; Retry once the folder is gone writes the run.
TEST_F(Journal, AFolderInTheJournalsPlaceIsToldAtTheLoadAndNamedAtTheAppend) {
  const std::string path = Cfg().ProtocolFile;
  ASSERT_TRUE(stx::files::CreateFolder(path));
  ui->ExpectMsgBox(ui::Exactly("Файл <" + path + ">\r\nне прочитан.\r\nНа месте файла находится папка."), ui::vbOK);
  EXPECT_FALSE(PrtclFun::LoadProtocol());
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(PrtclFun::ProtLast(), -1);

  Row(1).Volume(1);
  Row(2).Volume(1);
  ui->ExpectMsgBox(ui::Exactly("Ошибка записи в файл <" + path + ">.\r\nНа месте файла находится папка.\r\n" +
                               "Устраните причину и нажмите кнопку <Повторить>.\r\n" +
                               "При отмене записи этого замера в файл не попадут."),
                   ui::vbRetry)
      .Then([&path] { std::filesystem::remove(path); });
  PrtclFun::AppendProtocol();
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(FileLines().size(), 1u);
  EXPECT_EQ(PrtclFun::ProtLast(), 0);
}

// The program killed while it appends a run's records, at each of its writes into the journal in turn: the journal
// holds the run whole or not at all, never its first records alone, and every line of it is whole.
TEST_F(Journal, AKillInTheAppendLeavesTheRunWholeOrAbsent) {
  const std::string old = std::string("13.12.2026,10:00:00,ОВ,1,,") + kEssentials + "\r\n";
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
