// The journal's lines as the older writer leaves them, its texts put in as they are: each "," of a text adds a part
// and moves every later value one place on. Every value is read from the part its writer put it in, or the line is
// told; and the lines that are no record of what they seem (a K with a decimal comma, a LIM record without its
// water, a part 5..12 of another kind) are told and make none.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "journal_fixture.h"
#include "journal_readings.h"
#include "platform/basic/datetime.h"
#include "platform/text/codepage.h"

namespace cfgtest {
namespace {

using PrtclFun::ProtRecords;

// The texts of a record that a writer puts in as they are, and the K and P texts.
struct PlaceTexts {
  std::string name = "GT10", num = "501", snr = "", op = "tester", dmode = "", ref = "ОВ-ГТ-77 №1 ДУ50";
  std::string airT = "21.5", airH = "55", airP = "100.9", over = "F=1000|U=2", bar = "", rig = "СТ-1";
  std::string k = "1", p = "0";
  // the values a program in a locale of decimal commas may have written so
  std::string water = "21.30|0.232", kval = "1.0023", pval = "-0.25", shift = "0.5", maxq = "36";
};

// One record line as the older writer leaves it: 30 values each followed by ",", the texts as they are.
std::string PlaceLine(const PlaceTexts& t) {
  return "14.12.2026,09:30:00," + t.name + "," + t.num + "," + t.snr + ",1,50,1," + t.k + "," + t.p +
         ",60.5,49.989,50.1," + t.op + "," + t.dmode + "," + t.ref + "," + t.water + "," + t.airT + "," + t.airH + "," +
         t.airP + ",+,0," + t.over + "," + t.bar + "," + t.kval + "," + t.pval + "," + t.shift + ",#PP01," + t.maxq +
         "," + t.rig + ",";
}

// A text as this program writes it.
std::string Ours(std::string text) {
  for (char& c : text)
    if (c == ',') c = ';';
  return text;
}

// Every value of two records, texts among them.
void ExpectSameRecord(const ProtRecord& got, const ProtRecord& want, bool textsToo) {
  ExpectSameNumbers(got, want);
  EXPECT_EQ(got.DevName(), want.DevName());
  EXPECT_EQ(got.DevNum(), want.DevNum());
  EXPECT_EQ(got.OverPrm(), want.OverPrm());
  EXPECT_EQ(got.BarCode(), want.BarCode());
  EXPECT_EQ(got.RigCode(), want.RigCode());
  EXPECT_EQ(got.Extra(), want.Extra());
  if (!textsToo) return;
  for (int k = 0; k < static_cast<int>(ProtText::Count); ++k)
    EXPECT_EQ(got.Text(static_cast<ProtText>(k)), want.Text(static_cast<ProtText>(k))) << "text " << k;
}

class JournalPlace : public Journal {
 protected:
  // Loads the lines (each with its line end) as the file's only lines; the records made and the lines told.
  std::vector<int64_t> Load(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += stx::Utf8ToCp1251(line) + "\r\n";
    EXPECT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, bytes));
    ui->ClearBoxes();
    EXPECT_TRUE(PrtclFun::LoadProtocol());
    const std::vector<int64_t> told = PrtclFun::SkippedLines();
    EXPECT_EQ(ui->Boxes().size(), told.empty() ? 0u : 1u) << "told once, or not at all";
    return told;
  }
};

// A "," in each text of each run of texts (names; operator, modification and reference; the air values; the extra
// parameters and bar codes; the rig code), in pairs of texts, and in each number beside a run (the water, the meter's
// K and P, the time shift, the maximum flow): the record is the line's twin without the "," (its texts as this
// program writes them, "," as ";"), or the line is told. A run's parts are shared among its texts only where exactly
// one sharing gives each text a form it can have, and a number whose two pieces a run could take is a doubt. Before,
// a run was shared by guess (humidity "101" and pressure "3" from "101,3", the modification "Э" from a reference
// "Э,талон №8") and a number's whole part went on the text before it (the meter's K 5 from "1,5", the water 23 °C
// from "22,23|0.232").
TEST_F(JournalPlace, ACommaInATextOrANumberGivesTheLinesTwinOrIsTold) {
  enum Read { kTwin, kTold };
  struct Case {
    const char* what;
    void (*set)(PlaceTexts&);
    Read read;
  };
  const Case cases[] = {
      // names, as the meter tells them or the operator types them: a part that begins with a blank goes on the name
      // before it, and the channel, size and direction in the writer's forms have none
      {"device name", [](PlaceTexts& t) { t.name = "ОВ, ГТ"; }, kTwin},
      {"model name", [](PlaceTexts& t) { t.name = "ОВ-ГТ-77, вар.1"; }, kTwin},
      {"serial", [](PlaceTexts& t) { t.num = "501, 2"; }, kTwin},
      {"transducer serial", [](PlaceTexts& t) { t.snr = "ПП-1, 2"; }, kTwin},
      {"transducer serial beside a numeric serial",
       [](PlaceTexts& t) {
         t.num = "88";
         t.snr = "ПП-1, 2";
       },
       kTwin},
      {"model name and transducer serial",
       [](PlaceTexts& t) {
         t.name = "ОВ-ГТ-77, вар.1";
         t.snr = "ПП-1, 2";
       },
       kTwin},
      {"all three names, and operator",
       [](PlaceTexts& t) {
         t.name = "ОВ-ГТ-77, вар.1, исп.2";
         t.num = "501, 2";
         t.snr = "ПП-1, 2";
         t.op = "Петров, смена 2";
       },
       kTwin},
      {"transducer serial without a blank after its \",\", and operator",
       [](PlaceTexts& t) {
         t.snr = "7,8";
         t.op = "Петров, смена 2";
       },
       kTold},
      {"model name without a blank after its \",\"", [](PlaceTexts& t) { t.name = "ОВ-ГТ-77,вар.1"; }, kTold},
      {"model name, and K text with a decimal comma",
       [](PlaceTexts& t) {
         t.name = "ОВ-ГТ-77, вар.1";
         t.k = "1,0023";
       },
       kTold},
      {"transducer serial, and P text with a decimal comma",
       [](PlaceTexts& t) {
         t.snr = "ПП-1, 2";
         t.p = "0,5";
       },
       kTold},
      // operator, modification, reference: a part that begins with a blank goes on the text before it
      {"operator, one extra part", [](PlaceTexts& t) { t.op = "Петров, смена 2"; }, kTwin},
      {"operator, two", [](PlaceTexts& t) { t.op = "Петров, смена 2, цех 5"; }, kTwin},
      {"operator, three", [](PlaceTexts& t) { t.op = "a, b, c, d"; }, kTwin},
      {"modification", [](PlaceTexts& t) { t.dmode = "ИСП.2, Ex"; }, kTwin},
      {"reference", [](PlaceTexts& t) { t.ref = "ОВ-ГТ-77 №1, ДУ50"; }, kTwin},
      {"operator and modification",
       [](PlaceTexts& t) {
         t.op = "Иванов, И.И.";
         t.dmode = "ИСП.2, Ex";
       },
       kTwin},
      {"operator and reference",
       [](PlaceTexts& t) {
         t.op = "Петров, смена 2";
         t.ref = "ОВ, ДУ50";
       },
       kTwin},
      {"operator without a blank after its \",\"", [](PlaceTexts& t) { t.op = "Петров,смена 2"; }, kTold},
      {"reference without a blank after its \",\"", [](PlaceTexts& t) { t.ref = "Э,талон №8"; }, kTold},
      {"modification and reference without blanks",
       [](PlaceTexts& t) {
         t.dmode = "Э,Ex";
         t.ref = "талон,8";
       },
       kTold},
      // the air values: "0.0", "0" and "0.0", a "," in them a decimal comma
      {"air temperature typed with a decimal comma", [](PlaceTexts& t) { t.airT = "21,5"; }, kTwin},
      {"air pressure typed with a decimal comma", [](PlaceTexts& t) { t.airP = "101,3"; }, kTwin},
      {"air pressure with a decimal comma after whole values",
       [](PlaceTexts& t) {
         t.airT = "20";
         t.airH = "60";
         t.airP = "101,3";
       },
       kTwin},
      {"air temperature and pressure with decimal commas",
       [](PlaceTexts& t) {
         t.airT = "21,5";
         t.airP = "101,3";
       },
       kTwin},
      {"air humidity typed with a decimal comma", [](PlaceTexts& t) { t.airH = "55,5"; }, kTold},
      {"all three air values with decimal commas",
       [](PlaceTexts& t) {
         t.airT = "21,5";
         t.airH = "55,5";
         t.airP = "100,9";
       },
       kTold},
      {"air temperature of two \",\"", [](PlaceTexts& t) { t.airT = "21,5,0"; }, kTold},
      {"reference and air temperature of two \",\"",
       [](PlaceTexts& t) {
         t.ref = "ОВ, ДУ50";
         t.airT = "21,5,0";
       },
       kTold},
      {"an air value in the water's form, with a \",\"", [](PlaceTexts& t) { t.airT = "21.30|0.100,5"; }, kTold},
      // the extra parameters and the bar codes: a bar code pair is empty or holds its "|"
      {"bar codes, one \",\"", [](PlaceTexts& t) { t.bar = "12|34,56"; }, kTwin},
      {"extra parameters with decimal commas, no bar codes", [](PlaceTexts& t) { t.over = "1,0023|-0,25|1"; }, kTold},
      {"bar codes, a \",\" in each", [](PlaceTexts& t) { t.bar = "12,34|56,78"; }, kTold},
      {"extra parameters with decimal commas, and bar codes",
       [](PlaceTexts& t) {
         t.over = "1,0023|-0,25";
         t.bar = "12|34";
       },
       kTold},
      // the rig code takes every part up to the writer's last ","
      {"rig code, one", [](PlaceTexts& t) { t.rig = "Стенд 2, цех 5"; }, kTwin},
      {"rig code, three", [](PlaceTexts& t) { t.rig = "a,b,c,d"; }, kTwin},
      {"operator and rig code",
       [](PlaceTexts& t) {
         t.op = "Петров, смена 2";
         t.rig = "Стенд 2, цех 5";
       },
       kTwin},
      {"operator, two, and bar codes, one",
       [](PlaceTexts& t) {
         t.op = "a, b, c";
         t.bar = "12|34,56";
       },
       kTwin},
      {"operator, two, and bar codes with a \",\" that either code may hold",
       [](PlaceTexts& t) {
         t.op = "a, b, c";
         t.bar = "12,34|56";
       },
       kTold},
      {"air temperature and rig code",
       [](PlaceTexts& t) {
         t.airT = "21,5";
         t.rig = "x,y";
       },
       kTwin},
      {"seventeen extra parts", [](PlaceTexts& t) { t.rig = "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r"; }, kTold},
      // a number beside a run, cut in two by a ","
      {"K text with a decimal comma", [](PlaceTexts& t) { t.k = "1,0023"; }, kTold},
      {"P text with a decimal comma", [](PlaceTexts& t) { t.p = "0,5"; }, kTold},
      {"K text with a decimal comma, and operator",
       [](PlaceTexts& t) {
         t.k = "1,0023";
         t.op = "Петров, смена 2";
       },
       kTold},
      {"water temperature with a decimal comma", [](PlaceTexts& t) { t.water = "22,23|0.232"; }, kTold},
      {"water pressure with a decimal comma",
       [](PlaceTexts& t) {
         t.water = "21.30|0,2";
         t.airT = "5";
       },
       kTold},
      {"meter's K with a decimal comma",
       [](PlaceTexts& t) {
         t.bar = "12|34";
         t.kval = "1,5";
       },
       kTold},
      {"meter's P with a decimal comma",
       [](PlaceTexts& t) {
         t.bar = "12|34";
         t.pval = "-0,25";
       },
       kTold},
      {"time shift with a decimal comma",
       [](PlaceTexts& t) {
         t.bar = "12|34";
         t.shift = "0,5";
       },
       kTold},
      {"maximum flow with a decimal comma", [](PlaceTexts& t) { t.maxq = "36,5"; }, kTold},
      {"a rig code that begins with a number's piece", [](PlaceTexts& t) { t.rig = "5,СТ-1"; }, kTold},
      {"meter's K with a decimal comma after a comma in the bar codes",
       [](PlaceTexts& t) {
         t.bar = "12|34,56";
         t.kval = "1,5";
       },
       kTold},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlaceTexts texts;
    c.set(texts);
    PlaceTexts ours = texts;
    for (std::string* t : {&ours.name, &ours.num, &ours.snr, &ours.op, &ours.dmode, &ours.ref, &ours.airT, &ours.airH,
                           &ours.airP, &ours.over, &ours.bar, &ours.rig})
      *t = Ours(*t);
    const std::string line = PlaceLine(texts);
    ASSERT_GT(Parts(line), 31u) << line;
    if (c.read == kTold) ui->ExpectMsgBox(ui::Containing("не прочитан"), ui::vbOK);
    // (a told line after a record of the same texts without the ",")
    const std::vector<int64_t> told = Load({PlaceLine(c.read == kTold ? PlaceTexts{} : ours), line});
    EXPECT_TRUE(ui->VerifyScript());
    if (c.read == kTold) {
      EXPECT_EQ(told, std::vector<int64_t>{2});
      EXPECT_EQ(ProtRecords().size(), 1u);
      continue;
    }
    EXPECT_TRUE(told.empty());
    if (ProtRecords().size() != 2u) {
      ADD_FAILURE() << "no record of " << line;
      continue;
    }
    ExpectSameRecord(ProtRecords()[1], ProtRecords()[0], true);
    // The values themselves, as the line without a "," holds them.
    EXPECT_EQ(ProtRecords()[1].PVal, -0.25f);
    EXPECT_EQ(ProtRecords()[1].WaterTemp, 21.3);
    EXPECT_EQ(ProtRecords()[1].MaxQ, 36);
    EXPECT_EQ(ProtRecords()[1].TimeShift, 0.5f);
    EXPECT_TRUE(ProtRecords()[1].Reverse);
  }
  // A rig code with two "," whose line lost the writer's last ",": whether the rig code ends before its last part
  // (which then stands where the empty part after the writer's last "," does) is not known.
  PlaceTexts cut;
  cut.rig = "Стенд 2, цех 5, уч 3";
  const std::string cutLine = PlaceLine(cut);
  ui->ExpectMsgBox(ui::Containing("не прочитан"), ui::vbOK);
  EXPECT_EQ(Load({PlaceLine(PlaceTexts{}), cutLine.substr(0, cutLine.size() - 1)}), std::vector<int64_t>{2});
  EXPECT_TRUE(ui->VerifyScript());
  // The same with a "GID:" part after the writer's last ",".
  PlaceTexts texts;
  texts.op = "Петров, смена 2";
  texts.rig = "Стенд 2, цех 5";
  PlaceTexts ours = texts;
  ours.op = Ours(ours.op);
  ours.rig = Ours(ours.rig);
  Load({PlaceLine(ours) + "GID:7", PlaceLine(texts) + "GID:7"});
  ASSERT_EQ(ProtRecords().size(), 2u);
  ExpectSameRecord(ProtRecords()[1], ProtRecords()[0], true);
  EXPECT_EQ(ProtRecords()[1].Gid(), "GID:7");
}

// The older writer's lines of five families of meters, each with a "," in one of its parts as that writer leaves it
// (a text with ", x" and with ",x" after it, an air value, K or P typed with a decimal comma): every line that one
// reading fits is loaded equal to its twin (the record as this program writes it), every line that more than one
// reading fits is told. The readings are counted from the record's layout alone (journal_readings.h). A number the
// writer converts itself (run time, volumes, water, the meter's K and P, time shift, maximum flow) has its point: one
// with a decimal comma is no line of that writer, and is told, the pieces of a number never joined.
TEST_F(JournalPlace, TheOlderWritersLinesAreReadWhereOneReadingFitsThemAndToldWhereMoreDo) {
  struct Family {
    const char* what;
    const char* name;
    const char* dmode;
  };
  const Family families[] = {{"electromagnetic", "ОВ-ГТ-77", ""},
                             {"multi-channel", "ДК-5xx", "НАСТРОЙКА"},
                             {"ultrasonic", "Ультразвук-311", ""},
                             {"BitBus", "NOK-2", "Э"},
                             {"LIM", "Ультразвук-Л 23.01.00.09", "ЛИМ"}};
  constexpr int kTexts[] = {2, 3, 4, 13, 14, 15, 22, 29};
  constexpr int kAir[] = {17, 18, 19};
  constexpr int kTyped[] = {8, 9}, kConverted[] = {10, 11, 12, 16, 24, 25, 26, 28};
  std::string table = "family           lines  one reading: loaded  more: told  none: told  number cut: told\n";
  int allLoaded = 0, allTold = 0;
  for (const Family& f : families) {
    PlaceTexts texts;
    texts.name = f.name;
    texts.dmode = f.dmode;
    texts.snr = "ПП-1";
    texts.over = "";
    texts.k = "1.0023";
    texts.p = "-0.25";
    texts.maxq = "36.5";
    std::vector<std::string> base = stx::Split(PlaceLine(texts), ",");
    ASSERT_EQ(base.size(), 31u);
    // Each line with its twin: the older writer's parts and this program's.
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> variants;
    for (int t : kTexts) {
      for (const char* added : {", вар.1", ",2"}) {
        std::vector<std::string> old = base, ours = base;
        old[static_cast<std::size_t>(t)] += added;
        ours[static_cast<std::size_t>(t)] = Ours(old[static_cast<std::size_t>(t)]);
        variants.emplace_back(old, ours);
      }
    }
    for (int a : kAir) {
      std::vector<std::string> old = base, ours = base;
      old[static_cast<std::size_t>(a)] = a == 18 ? "55,5" : a == 17 ? "21,5" : "100,9";
      ours[static_cast<std::size_t>(a)] = Ours(old[static_cast<std::size_t>(a)]);
      variants.emplace_back(old, ours);
    }
    const std::size_t writers = variants.size() + std::size(kTyped);
    for (int n : kTyped) {
      std::vector<std::string> old = base;
      std::string& part = old[static_cast<std::size_t>(n)];
      part[part.find('.')] = ',';
      variants.emplace_back(old, base);
    }
    for (int n : kConverted) {
      std::vector<std::string> old = base;
      std::string& part = old[static_cast<std::size_t>(n)];
      ASSERT_NE(part.find('.'), std::string::npos) << n;
      part[part.find('.')] = ',';
      variants.emplace_back(old, base);
    }
    int loaded = 0, more = 0, none = 0, cut = 0;
    for (std::size_t v = 0; v < variants.size(); ++v) {
      const auto& [old, ours] = variants[v];
      std::string line, twin;
      for (std::size_t i = 0; i + 1 < old.size(); ++i) line += old[i] + ",";
      for (std::size_t i = 0; i + 1 < ours.size(); ++i) twin += ours[i] + ",";
      SCOPED_TRACE(std::string(f.what) + ": " + line);
      const int readings = v < writers ? Readings(line) : 0;
      if (readings != 1) ui->ExpectMsgBox(ui::Containing("не прочитан"), ui::vbOK);
      const std::vector<int64_t> tellings = Load({twin, line});
      EXPECT_TRUE(ui->VerifyScript());
      if (readings != 1) {
        EXPECT_EQ(tellings, std::vector<int64_t>{2});
        ++(v >= writers ? cut : readings > 1 ? more : none);
        continue;
      }
      ++loaded;
      EXPECT_TRUE(tellings.empty());
      if (ProtRecords().size() != 2u) {
        ADD_FAILURE() << "no record";
        continue;
      }
      ExpectSameRecord(ProtRecords()[1], ProtRecords()[0], true);
    }
    char row[128];
    std::snprintf(row, sizeof row, "%-16s %5zu %20d %11d %11d %17d\n", f.what, variants.size(), loaded, more, none,
                  cut);
    table += row;
    allLoaded += loaded;
    allTold += more;
  }
  std::printf("%s", table.c_str());
  // Both kinds are there: the names with a "," and a blank after it are among the lines loaded.
  EXPECT_GT(allLoaded, 0);
  EXPECT_GT(allTold, 0);
}

// Lines that look like a record and are none of what they seem, each told and making none, the records around them
// kept: a part 5..12 that is not of its kind, a K text with a decimal comma as the old writer leaves it (before: a
// false record listed "###" at 66.63 %, and the real run lost), a LIM record without its water (its fit takes the
// water's temperature; before, once a run was appended after it, it loaded with 0 °C), and a later part not of its
// kind where an older, shorter record's text held a ",".
TEST_F(JournalPlace, ALineThatIsNoRecordOfWhatItSeemsIsTold) {
  const std::string head = "14.12.2026,09:30:00,GT10,501,,";
  const std::string tail = ",tester,,ОВ-ГТ-77 №1 ДУ50,21.30|0.232,21.5,55,100.9,,0,,,1,0,0,#PP00,36,СТ-1,";
  // Parts 5 to 12 as a record holds them; each row puts another kind of text into one of them.
  const std::vector<std::string> essentials = {"1", "50", "1", "1", "0", "60.5", "49.989", "50.1"};
  auto with = [&](std::size_t part, const std::string& text) {
    std::vector<std::string> v = essentials;
    v[part - 5] = text;
    std::string line = head;
    for (std::size_t k = 0; k < v.size(); ++k) line += (k ? "," : "") + v[k];
    return line + tail;
  };
  const std::string lim = "14.12.2026,09:30:00,US-LIM 23.01,7,,1,100,1,1480.5,2.1,60.5,49.989,50.1,tester,ЛИМ,";
  struct Case {
    const char* what;
    std::string line;
  };
  const Case cases[] = {
      {"channel not a number", with(5, "x")},
      {"channel beyond a long", with(5, "3000000000")},
      {"size not a number", with(6, "ДУ50")},
      {"direction not a number", with(7, "+")},
      {"K not a number", with(8, "K1")},
      {"K beyond a single", with(8, "1e39")},
      {"P not a number", with(9, "P")},
      {"P beyond a single", with(9, "-1e39")},
      {"run time not a number", with(10, "60 с")},
      {"reference volume not a number", with(11, "")},
      {"meter's volume not a number", with(12, "50.1л")},
      {"a K text with a decimal comma", with(8, "1,0023")},
      {"a P text with a decimal comma", with(9, "-0,25")},
      {"a LIM record cut after its modification", lim},
      {"a LIM record cut after its reference", lim + "ЭТ-1,"},
      {"a LIM record whose water is no number", lim + "ЭТ-1,нет|0.2,21.5,55,100.9,,0,,,1480.5,2.1,0,#PP00,36,СТ-1,"},
      {"a shorter record whose operator held a \",\"",
       head + "1,50,1,1,0,60.5,49.989,50.1,Петров, смена 2,,ОВ-ГТ-77 №1 ДУ50,21.30|0.232,"},
      {"a shorter record that lost a part before its water: the air temperature where the water stands",
       head + "1,50,1,1,0,60.5,49.989,50.1,tester,ОВ-ГТ-77 №1 ДУ50,21.30|0.232,21.5,55,"},
      {"a line of all 30 values whose water lost its pressure", stx::Replace(with(5, "1"), "|0.232", "")},
      {"the same with a \"GID:\" part", stx::Replace(with(5, "1"), "|0.232", "") + "GID:7"},
      {"a range mode not a number", head + "1,50,1,1,0,60.5,49.989,50.1,,,Эт,21.30|0.232,,,,,x,"},
      {"a reverse mark not a mark", head + "1,50,1,1,0,60.5,49.989,50.1,,,Эт,21.30|0.232,,,,0,0,"},
      {"the meter's K not a number",
       head + "1,50,1,1,0,60.5,49.989,50.1" + tail.substr(0, tail.find(",1,0,0,")) + ",K,0,0,#PP00,36,СТ-1,"},
      {"the meter's P not a number",
       head + "1,50,1,1,0,60.5,49.989,50.1" + tail.substr(0, tail.find(",1,0,0,")) + ",1,P,0,#PP00,36,СТ-1,"},
      {"the time shift not a number",
       head + "1,50,1,1,0,60.5,49.989,50.1" + tail.substr(0, tail.find(",1,0,0,")) + ",1,0,ч,#PP00,36,СТ-1,"},
      {"no mark where \"#PP\" stands",
       head + "1,50,1,1,0,60.5,49.989,50.1" + tail.substr(0, tail.find(",#PP00,")) + ",PP00,36,СТ-1,"},
      {"the maximum flow not a number",
       head + "1,50,1,1,0,60.5,49.989,50.1" + tail.substr(0, tail.find(",36,")) + ",36 л,СТ-1,"},
  };
  const std::string before = with(5, "1");
  const std::string after = "15.12.2026,10:00:00,GT10,501,,1,50,1,1,0,60,50,50.2" + tail;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.line);
    ui->ExpectMsgBox(ui::Containing("строка 2 не прочитана"), ui::vbOK);
    const std::vector<int64_t> told = Load({before, c.line, after});
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_EQ(told, std::vector<int64_t>{2});
    ASSERT_EQ(ProtRecords().size(), 2u);
    EXPECT_EQ(ProtRecords()[0].Volume, 50.1);
    EXPECT_EQ(ProtRecords()[1].Volume, 50.2) << "the real run after it kept";
  }
  // The same lines whole and of their kinds are records: the rows above fail on their own part alone.
  const std::vector<std::string> records = {
      with(5, "2"), lim + "ЭТ-1,21.30|0.232,21.5,55,100.9,,0,,,1480.5,2.1,0,#PP00,36,СТ-1,",
      head + "1,50,1,1,0,60.5,49.989,50.1,Петров,,ОВ-ГТ-77 №1 ДУ50,21.30|0.232,",
      // (a record made by hand: the values after part 12 not written, each part empty)
      head + "1,50,1,1,0,60.5,49.989,50.1,,,,,,,,,,,,,,,,,,"};
  Load(records);
  EXPECT_EQ(ProtRecords().size(), records.size());
}

// A LIM record cut after each of its separators 12 to 17, the file's last line without its line end, loaded as it is
// and again after a run appended after it has given it its line end: told, or, cut after its water, loaded with the
// water as written. Cut before its modification it names its meter by its model; before, once the append had given
// it its line end, it loaded as an older, shorter record of any meter, and the LIM was fitted with the water at 0 °C.
// Another meter's record cut so stays an older, shorter record.
TEST_F(JournalPlace, ALimRecordCutBeforeItsWaterStaysToldAfterAnAppend) {
  const std::string lim =
      "14.12.2026,09:30:00,Ультразвук-Л 23.01.00.09,7,,1,100,1,1480.5,2.1,60.5,49.989,50.1,tester,ЛИМ,ЭТ-1,21.30|0.232,"
      "21.5,55,100.9,,0,,,1480.5,2.1,0,#PP00,36,СТ-1,";
  auto cutAfter = [](const std::string& line, int separators) {
    std::size_t at = 0;
    for (int k = 0; k < separators; ++k) at = line.find(',', at) + 1;
    return line.substr(0, at);
  };
  struct Case {
    std::string line;
    bool lim;
  };
  for (int separators = 12; separators <= 17; ++separators) {
    for (const Case& c : {Case{lim, true}, Case{stx::Replace(stx::Replace(lim, "Ультразвук-Л 23.01.00.09", "GT10"),
                                                            "ЛИМ", ""),
                                               false}}) {
      const std::string cut = cutAfter(c.line, separators);
      SCOPED_TRACE(std::to_string(separators) + ": " + cut);
      ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, stx::Utf8ToCp1251(cut)));
      ui->ClearBoxes();
      ui->ExpectMsgBox(ui::Containing("строка 1 не прочитана"), ui::vbOK);
      ASSERT_TRUE(PrtclFun::LoadProtocol());
      EXPECT_TRUE(ProtRecords().empty());
      Row(1).Volume(1);
      Row(2).DevName("Первый");
      Row(2).Volume(1);
      PrtclFun::AppendProtocol();
      // Told while cut before its volume (12), and a LIM's until its water stands (13 to 16).
      const bool told = separators < 13 || (c.lim && separators < 17);
      if (told) ui->ExpectMsgBox(ui::Containing("строка 1 не прочитана"), ui::vbOK);
      ASSERT_TRUE(PrtclFun::LoadProtocol());
      EXPECT_TRUE(ui->VerifyScript());
      ASSERT_EQ(ProtRecords().size(), told ? 1u : 2u);
      EXPECT_EQ(ProtRecords().back().DevName(), "Первый");
      if (!told) {
        EXPECT_EQ(ProtRecords()[0].Volume, 50.1);
        EXPECT_EQ(ProtRecords()[0].WaterTemp, separators == 17 ? 21.3 : 0);
      }
    }
  }
}

// The dates of records a year apart, one after the other, each its own (the load works a day's date out once).
TEST_F(JournalPlace, RecordsAYearApartKeepTheirYears) {
  const std::string tail = ",GT10,501,,1,50,1,1,0,60.5,49.989,50.1,,,Эт,21.30|0.232,,,,,0,,,1,0,0,#PP00,36,СТ-1,";
  Load({"14.12.2026,09:30:00" + tail, "14.12.2027,09:30:00" + tail, "14.11.2027,09:30:00" + tail,
        "04.11.2027,09:30:00" + tail});
  ASSERT_EQ(ProtRecords().size(), 4u);
  EXPECT_EQ(ProtRecords()[1].RunDate - ProtRecords()[0].RunDate, 365);
  EXPECT_EQ(ProtRecords()[1].RunDate - ProtRecords()[2].RunDate, 30);
  EXPECT_EQ(ProtRecords()[2].RunDate - ProtRecords()[3].RunDate, 10);
}

}  // namespace
}  // namespace cfgtest
