// The results window over runs loaded from a journal file as the older writer leaves it, its operator's text holding
// a ",": the list and the fitted pair are those of the same runs with an operator without one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/prtclfun.h"
#include "platform/files/files.h"
#include "platform/text/codepage.h"
#include "tests/runs/results_fixture.h"

namespace {

using namespace resultstest;

class ResultsJournalTest : public ResultsFixture<stx::uitest::UiTest> {
 protected:
  void SetUp() override {
    ResultsFixture::SetUp();
    std::string folder = (std::filesystem::temp_directory_path() / "stx-results-journal-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    dir_ = folder;
    Cfg().ProtocolFile = dir_ + "/Protocol.txt";
  }
  void TearDown() override {
    ResultsFixture::TearDown();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  // What the window shows for the journal's lines (its only device's records, all included), and the fitted pair.
  struct Shown {
    std::vector<std::string> texts;
    double kc = 0, pc = 0;
  };
  Shown Process(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += stx::Utf8ToCp1251(line) + "\r\n";
    EXPECT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, bytes));
    if (w->IsLoaded()) w->UnloadSilently();
    EXPECT_TRUE(PrtclFun::LoadProtocol());
    EXPECT_TRUE(PrtclFun::SkippedLines().empty());
    for (ProtRecord& r : PrtclFun::ProtRecords()) r.InCalc = -1;
    const auto last = static_cast<int32_t>(PrtclFun::ProtRecords().size()) - 1;
    Open(0, last);
    Shown shown;
    for (const Drawn& d : Texts()) shown.texts.push_back(d.text);
    shown.kc = w->Kc();
    shown.pc = w->Pc();
    return shown;
  }

  std::string dir_;
};

// A meter's runs at K 1, P 0 (three of them, each a line of the older writer) under "tester" and under "Петров, смена
// 2": the same list, under "P=0.", and the same fitted pair; a LIM meter's (type 9, whose fit takes the water's
// temperature), the same "ФС". Before, the "," listed the runs under "K=1., P=1." (the meter's P read from the K
// text), set them apart from the fit, and fitted the LIM's runs with the water at 0 °C.
TEST_F(ResultsJournalTest, ARunWhoseOperatorHoldsACommaIsListedAndFittedAsWithout) {
  struct Meter {
    const char* what;
    int32_t calcType;
    std::string pair;    // parts 8 and 9
    std::string twin;    // parts 24 and 25
    std::string dmode;   // part 14
    const char* header;  // the group's header in the list
  };
  const Meter meters[] = {{"GT10", 0, "1,0", "1,0", "", "P=0."},
                          {"LIM", 9, "1480.5,2.1", "1480.5,2.1", "ЛИМ", "ДЗ=2.1"}};
  struct Run {
    const char* time;
    const char* t;
    const char* vr;
    const char* vd;
  };
  const Run runs[] = {
      {"09:30:00", "60", "100", "99.42"}, {"09:35:00", "60", "50", "49.79"}, {"09:40:00", "120", "20", "20.02"}};
  for (const Meter& m : meters) {
    SCOPED_TRACE(m.what);
    SplPubV::Lists().CalcType = m.calcType;
    auto journal = [&](const std::string& op) {
      std::vector<std::string> lines;
      for (const Run& r : runs)
        lines.push_back(std::string("14.12.2026,") + r.time + ",ГТ-10,501,,1,50,1," + m.pair + "," + r.t + "," + r.vr +
                        "," + r.vd + "," + op + "," + m.dmode + ",ОВ-ГТ-77 №1 ДУ50,21.30|0.232,21.5,55,100.9,,0,,," +
                        m.twin + ",0,#PP00,36,СТ-1,");
      return lines;
    };
    const Shown plain = Process(journal("tester"));
    ASSERT_EQ(PrtclFun::ProtRecords().size(), 3u);
    EXPECT_EQ(PrtclFun::ProtRecords()[0].WaterTemp, 21.3);
    const Shown comma = Process(journal("Петров, смена 2"));
    ASSERT_EQ(PrtclFun::ProtRecords().size(), 3u);
    EXPECT_EQ(PrtclFun::ProtRecords()[0].Operator(), "Петров; смена 2");
    EXPECT_EQ(comma.texts, plain.texts);
    EXPECT_EQ(comma.kc, plain.kc);
    EXPECT_EQ(comma.pc, plain.pc);
    bool header = false;
    for (const std::string& t : comma.texts) header |= t.find(m.header) != std::string::npos;
    EXPECT_TRUE(header) << "the runs listed under their pair";
    EXPECT_GT(std::count(comma.texts.begin(), comma.texts.end(), " + "), 2) << "every run in the fit";
  }
}

}  // namespace
