// The manual-run worksheet when the office refuses a write of values (a protected sheet does): a table whose titles
// or rows are refused ends without a range, so the run does not start on a half-written sheet; refused results
// keep the range for the next try. Neither tells the operator: the run manager does. And the worksheet brought
// forward for the operator's typing is asked forward of the window manager too. Played on the recording office.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/office/recording.h"
#include "platform/ui/testing/ui_testing.h"
#include "runs/mnlinpm_excel.h"

namespace {

using namespace stx::office;
using MnlInpM::ExcelSheet;

const std::vector<std::string> kTitles = stx::Split(ManualTable::kTitles, ",");

std::vector<ManualRow> Rows(int n) {
  std::vector<ManualRow> rows(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    rows[static_cast<size_t>(i)][0] = stx::Variant("ЭМ-" + std::to_string(i + 1));
    rows[static_cast<size_t>(i)][3] = stx::Variant(10.0 * (i + 1));
  }
  return rows;
}

class RefusedSheet : public stx::uitest::UiTest {
 protected:
  std::shared_ptr<RecordingApplication> office = RecordingApplication::Create();
  ExcelSheet sheet{[this]() -> Result<std::shared_ptr<Application>> { return std::shared_ptr<Application>(office); }};
  std::shared_ptr<RecordingSheet> Shown() {
    auto wb = std::static_pointer_cast<RecordingWorkbook>(office->Workbooks(1).value());
    return wb->SheetAt(wb->SheetsCount());
  }
};

TEST_F(RefusedSheet, ATableWhoseTitlesOrRowsAreRefusedEndsWithoutARange) {
  struct Case {
    int refused;  // the write refused: 1 the titles, 2 the rows
    const char* what;
  } cases[] = {{1, "titles"}, {2, "rows"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sheet.ShowTable(kTitles, Rows(2)));  // a range kept from the run before
    office->RefuseWrite(c.refused);
    EXPECT_FALSE(sheet.ShowTable(kTitles, Rows(3)));
    std::vector<ManualRow> back;
    EXPECT_FALSE(sheet.GetValues(back)) << "a range was kept";
    EXPECT_FALSE(sheet.PutValues(Rows(3))) << "a range was kept";
    // The next table is whole again, on a sheet of its own.
    ASSERT_TRUE(sheet.ShowTable(kTitles, Rows(3)));
    ASSERT_TRUE(sheet.GetValues(back));
    EXPECT_EQ(back.size(), 3u);
  }
  EXPECT_TRUE(ui->Boxes().empty());
}

TEST_F(RefusedSheet, RefusedResultsGiveFalseAndKeepTheRange) {
  ASSERT_TRUE(sheet.ShowTable(kTitles, Rows(2)));
  std::vector<ManualRow> results = Rows(2);
  results[0][7] = stx::Variant(99.5);
  office->RefuseWrite(1);
  EXPECT_FALSE(sheet.PutValues(results));
  EXPECT_TRUE(Shown()->Stored(2, 8).IsEmpty()) << "nothing written";
  // The range stays: the next try writes, and the values read back.
  ASSERT_TRUE(sheet.PutValues(results));
  EXPECT_EQ(*stx::CDbl(Shown()->Stored(2, 8)), 99.5);
  std::vector<ManualRow> back;
  ASSERT_TRUE(sheet.GetValues(back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(stx::CStr(back[1][0]), "ЭМ-2");
  EXPECT_TRUE(ui->Boxes().empty());
}

// The worksheet the operator types the hand-read values into is brought forward by the office's own raise and, as a
// task bar brings another program's windows forward, through the window manager: the office's raise may lose to the
// activation the manager has just given the program's own window (the countdown's), and the sheet stay behind it.
class WorksheetForward : public RefusedSheet {};

TEST_F(WorksheetForward, TheOfficesWindowsAreAskedForwardOfTheWindowManager) {
  office->SetProcessId(4321);
  sheet.BringToFront();
  EXPECT_TRUE(ui->ProgramsActivated().empty()) << "no table shown: no sheet to bring forward";
  ASSERT_TRUE(sheet.ShowTable(kTitles, Rows(2)));
  office->ClearLog();
  sheet.BringToFront();
  EXPECT_EQ(office->Log(), std::vector<std::string>{"Visible True"}) << "the office's own raise";
  EXPECT_EQ(ui->ProgramsActivated(), std::vector<int>{4321}) << "the window manager asked for the office's windows";
  EXPECT_TRUE(ui->Boxes().empty());
}

}  // namespace
