// Hand-read rows of a flow run on the simulated counter unit, with the worksheet played by the test as the operator
// fills it: the sheet shown before the run with the rows' names, serial numbers and diameters, the questions before
// and after the run, the volumes from the difference or from a flow over the work time, a row without a number,
// the results written back, and the runs that do not start.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/basic/variant.h"
#include "runs/mnlinpm.h"
#include "tests/runs/runs_fixture.h"
#include "tests/runs/operator_sheet.h"

namespace {

using runstest::RunTest;
namespace ui = stx::ui;
using stx::Variant;

constexpr int kMarkerTicks = 1000;
const std::string kJournal = "Занести результаты в протокол?";
// What the run's end says in place of the question when no row has a volume to record.
const std::string kNothingRecorded =
    "Результаты в протокол не заносятся: ни одна строка проливки не указывает прибор с результатом измерения.";

using runstest::OperatorSheet;

double Num(const Variant& v) { return stx::CDbl(v).value_or(-12345); }

class HandRead : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    if (HasFatalFailure()) return;
    sheet = std::make_shared<OperatorSheet>();
    MnlInpM::SetSheet(sheet);
    Cfg().MainInterval = 60;
    Cfg().RunCount = 1;
    sim.SetMarkerTicks(kMarkerTicks);
    // The reference at 1 l/s and three meters read by hand in its group.
    SetRows({{1, "Эталон", 1, 0, 0, 1, 100},
             {2, "Ручной А", 5, 3, 1, 0, 0, "GT10"},
             {3, "Ручной Б", 6, 3, 1, 0, 0, "GT77"},
             {4, "Ручной В", 7, 3, 1, 0, 0, "PEL"}});
    for (int i : {2, 3, 4}) {
      Row(i).DevNumTxt("00000" + std::to_string(i));
      Row(i).DiameterVal(static_cast<float>(10 * i));
    }
    sim.SetPulseRate(1, 200);
  }
  void TearDown() override {
    MnlInpM::SetSheet(nullptr);
    RunTest::TearDown();
  }
  bool Armed() { return Mng().mTimer && Mng().mTimer->Enabled(); }
  bool Counting() { return Mng().Counter() && Mng().Counter()->Status() > 1; }
  // Markers and their ticks until the measurement has been evaluated.
  void ToTheEnd() {
    const int done = Mng().MeasDone();
    for (int i = 0; i < 2000 && Mng().MeasDone() == done; ++i) {
      sim.AdvanceTicks(kMarkerTicks);
      PumpUntil([&] { return Armed() || Mng().MeasDone() != done || !Counting(); });
      ui->RunFor(SplMngF::kTickMs);
    }
    ASSERT_NE(Mng().MeasDone(), done) << "the measurement never ended";
  }

  std::shared_ptr<OperatorSheet> sheet;
};

TEST_F(HandRead, TheSheetGivesTheVolumesAndGetsTheResultsBack) {
  Cfg().MainInterval = 300;
  OpenRunManager();
  SplMngF& m = Mng();
  EXPECT_EQ(m.ManualRows(), (std::vector<int32_t>{2, 3, 4}));
  ui->ExpectMsgBox(ui::Exactly(runstest::kSheetBefore), ui::vbYes);
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbYesNo | ui::vbSystemModal);
  ASSERT_EQ(sheet->shown, 1);
  ASSERT_EQ(sheet->titles.size(), 11u);
  EXPECT_EQ(sheet->titles[5], "Разница");
  ASSERT_EQ(sheet->rows.size(), 3u);
  EXPECT_EQ(stx::CStr(sheet->rows[1][0]), "GT77");
  EXPECT_EQ(stx::CStr(sheet->rows[1][1]), "000003");
  EXPECT_EQ(Num(sheet->rows[1][2]), 30);
  EXPECT_EQ(stx::CStr(sheet->rows[2][5]), ManualTable::kDifference);

  sheet->typed[0] = {{3, Variant(100.0)}, {4, Variant(150.0)}};               // start 100, end 150
  sheet->typed[1] = {{6, Variant(12.0)}};                                     // a flow of 12 л/мин
  sheet->typed[2] = {{3, Variant(100.0)}, {4, Variant(std::string("???"))}};  // no number after the run
  ui->ExpectMsgBox(ui::Exactly(runstest::kSheetAfter), ui::vbYes);
  ui->ExpectMsgBox(ui::Exactly(kJournal), ui::vbNo);
  ToTheEnd();
  EXPECT_TRUE(ui->VerifyScript());
  const double work = RunWorkTime();
  ASSERT_NEAR(work, 300, 0.5);
  const double vref = Row(1).Volume();
  ASSERT_NEAR(vref, work, 0.1);

  EXPECT_EQ(Row(2).Volume(), 50);
  EXPECT_NEAR(Row(2).ErrCur(), (50 - vref) / vref * 100, 1e-9);
  EXPECT_NEAR(Row(3).Volume(), 12 * work / 60, 1e-9) << "12 л/мин over the work time";
  EXPECT_NEAR(Row(3).Volume(), 60, 0.1);
  EXPECT_NEAR(Row(3).ErrCur(), (Row(3).Volume() - vref) / vref * 100, 1e-9);
  EXPECT_EQ(Row(4).Volume(), 0);
  EXPECT_EQ(Row(4).ErrCur(), -100) << "no volume: the reading is missed, not perfect";

  ASSERT_EQ(sheet->put.size(), 3u);
  EXPECT_NEAR(Num(sheet->put[1][5]), 12 * work / 60, 1e-9);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Num(sheet->put[i][7]), vref);
    EXPECT_NEAR(Num(sheet->put[i][8]), vref / work * 60, 1e-9);
    EXPECT_EQ(Num(sheet->put[i][10]), work);
  }
  EXPECT_EQ(Num(sheet->put[0][9]), Row(2).ErrCur());
  EXPECT_EQ(Num(sheet->put[1][9]), Row(3).ErrCur());
  EXPECT_EQ(Num(sheet->put[2][9]), -100);
}

TEST_F(HandRead, NoAfterTheRunLeavesTheRowsWithoutVolumeAtMinusAHundredPercent) {
  OpenRunManager();
  ui->ExpectMsgBox(ui::Exactly(runstest::kSheetBefore), ui::vbYes);
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  sheet->typed[0] = {{3, Variant(100.0)}, {4, Variant(150.0)}};
  ui->ExpectMsgBox(ui::Exactly(runstest::kSheetAfter), ui::vbNo);
  ui->ExpectMsgBox(ui::Exactly(kNothingRecorded), ui::vbOK);
  ToTheEnd();
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_GT(Row(1).Volume(), 0) << "the evaluation went on";
  for (int i : {2, 3, 4}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Row(i).Volume(), 0);
    EXPECT_EQ(Row(i).ErrCur(), -100);
  }
  ASSERT_EQ(sheet->put.size(), 3u);
  EXPECT_EQ(Num(sheet->put[0][9]), -100);
}

// The worksheet lost while the run went on (its office closed or gone): the operator is told that the hand readings
// could not be read before the journal is offered (here nothing is left to record); the rows read -100 %.
TEST_F(HandRead, ALostSheetIsToldBeforeTheJournalQuestion) {
  OpenRunManager();
  ui->ExpectMsgBox(ui::Exactly(runstest::kSheetBefore), ui::vbYes);
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  sheet->typed[0] = {{3, Variant(100.0)}, {4, Variant(150.0)}};
  sheet->canRead = false;
  ui->ExpectMsgBox(ui::Exactly(runstest::kSheetAfter), ui::vbYes);
  ui->ExpectMsgBox(ui::Exactly(ManualTable::kSheetLost), ui::vbOK);
  ui->ExpectMsgBox(ui::Exactly(kNothingRecorded), ui::vbOK);
  ToTheEnd();
  EXPECT_TRUE(ui->VerifyScript());
  for (int i : {2, 3, 4}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Row(i).Volume(), 0);
    EXPECT_EQ(Row(i).ErrCur(), -100);
  }
}

// Each way the run is refused before the counter starts: the mode falls back to 0 with the unit idle.
TEST_F(HandRead, WithoutASheetOrWithTheOperatorsNoTheRunDoesNotStart) {
  struct Case {
    const char* name;
    bool registered, canShow;
    bool asked;
  };
  const Case cases[] = {{"the operator's Нет", true, true, true},
                        {"no sheet registered", false, true, false},
                        {"a sheet that cannot be shown", true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sheet->canShow = c.canShow;
    MnlInpM::SetSheet(c.registered ? sheet : nullptr);
    OpenRunManager();
    SplMngF& m = Mng();
    if (c.asked) ui->ExpectMsgBox(ui::Exactly(runstest::kSheetBefore), ui::vbNo);
    Command(SplMngF::kRun);
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_EQ(m.CurCmdType(), SplMngF::kSetup);
    EXPECT_FALSE(Counting());
    EXPECT_EQ(sim.StartCount(), 0);
    ASSERT_TRUE(m.Unload());
    AppWindows::Drop(AppWindows::SpillMng());
  }
}

TEST_F(HandRead, WithoutHandReadRowsNothingIsAskedAndNoSheetShown) {
  for (int i : {2, 3, 4}) Row(i).SignalMode(0);
  OpenRunManager();
  EXPECT_TRUE(Mng().ManualRows().empty());
  EXPECT_TRUE(Mng().ManualData().empty());
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  // The rows count no pulses here: nothing to record either.
  ui->ExpectMsgBox(ui::Exactly(kNothingRecorded), ui::vbOK);
  ToTheEnd();
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_EQ(sheet->shown, 0);
  EXPECT_TRUE(sheet->put.empty());
}

}  // namespace
