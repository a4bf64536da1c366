// The manual-run worksheet in a real office: the sheet the operator sees, what comes back from it, the office
// reused or started again, and the failures the run manager is told about.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "runs/mnlinpm_excel.h"
#include "tests/platform/office/office_fixture.h"
#include "tests/runs/operator_sheet.h"

namespace {

using namespace stx::office;
using MnlInpM::ExcelSheet;

const std::vector<std::string> kTitles = stx::Split(ManualTable::kTitles, ",");

std::vector<ManualRow> Rows(int n) {
  std::vector<ManualRow> rows(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    rows[static_cast<size_t>(i)][0] = stx::Variant("ЭМ-" + std::to_string(i + 1));
    rows[static_cast<size_t>(i)][1] = stx::Variant(1000 + i);
    rows[static_cast<size_t>(i)][2] = stx::Variant(50);
    rows[static_cast<size_t>(i)][5] = stx::Variant(std::string(ManualTable::kDifference));
  }
  return rows;
}

class ManualExcel : public stx::uitest::RealTimeUiTest {
 protected:
  void TearDown() override {
    sheet.Release();
    for (auto& a : started) a->Quit();
    started.clear();
    // The released worksheet's office is the operator's: the test ends it.
    officetest::EndLeftOffices("stx_office_" + std::to_string(getpid()) + "_");
    EXPECT_FALSE(officetest::OfficeOfOursRunning());
  }
  // The operator types into the sheet of the last table.
  void Type(int row, int col, stx::Variant v) {
    auto wb = sheet.Excel()->Workbooks(1).value();
    auto sh = wb->ActiveSheet().value();
    ASSERT_TRUE(sh->Cells(row, col).value()->Value(v));
  }
  std::vector<std::shared_ptr<Application>> started;
  ExcelSheet sheet{[this]() -> Result<std::shared_ptr<Application>> {
    auto app = lo::Start({.headless = true});
    if (app) started.push_back(app.value());
    return app;
  }};
};

TEST_F(ManualExcel, TitlesRowsAndTheDifferenceFormula) {
  auto rows = Rows(3);
  ASSERT_TRUE(sheet.ShowTable(kTitles, rows));
  auto wb = sheet.Excel()->Workbooks(1).value();
  EXPECT_EQ(wb->SheetsCount(), 1);
  auto sh = wb->ActiveSheet().value();
  auto heads = sh->Span(1, 1, 1, 11).value()->Value().value();
  for (int c = 1; c <= 11; ++c) EXPECT_EQ(stx::CStr(heads(1, c)), kTitles[static_cast<size_t>(c - 1)]);
  EXPECT_EQ(stx::CStr(heads(1, 1)), "Название прибора");
  EXPECT_EQ(stx::CStr(heads(1, 11)), "Время");
  EXPECT_EQ(stx::CStr(sh->Cells(3, 1).value()->CellValue().value()), "ЭМ-2");

  Type(2, 4, stx::Variant(100.0));
  Type(2, 5, stx::Variant(150.0));
  Type(3, 7, stx::Variant(12.5));  // only the flow
  std::vector<ManualRow> back;
  ASSERT_TRUE(sheet.GetValues(back));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(*stx::CDbl(back[0][5]), 50);
  EXPECT_EQ(*stx::CDbl(back[1][6]), 12.5);
  // The row with only the flow keeps its formula: volumes typed later still give the difference.
  Type(3, 4, stx::Variant(1.0));
  Type(3, 5, stx::Variant(4.0));
  ASSERT_TRUE(sheet.GetValues(back));
  EXPECT_EQ(*stx::CDbl(back[1][5]), 3);

  back[0][7] = stx::Variant(99.5);
  back[0][9] = stx::Variant(-0.25);
  ASSERT_TRUE(sheet.PutValues(back));
  EXPECT_EQ(*stx::CDbl(sh->Cells(2, 8).value()->CellValue().value()), 99.5);
  EXPECT_EQ(*stx::CDbl(sh->Cells(2, 10).value()->CellValue().value()), -0.25);
}

TEST_F(ManualExcel, SecondRunAddsASheetAndAClosedOfficeIsStartedAgain) {
  ASSERT_TRUE(sheet.ShowTable(kTitles, Rows(1)));
  auto first = sheet.Excel();
  ASSERT_TRUE(sheet.ShowTable(kTitles, Rows(2)));
  EXPECT_EQ(sheet.Excel(), first);
  EXPECT_EQ(first->WorkbooksCount(), 1);
  EXPECT_EQ(first->Workbooks(1).value()->SheetsCount(), 2);
  EXPECT_EQ(started.size(), 1u);

  // The operator closes the office.
  first->Workbooks(1).value()->Close();
  first->Quit();
  ASSERT_TRUE(sheet.ShowTable(kTitles, Rows(1)));
  EXPECT_EQ(started.size(), 2u);
  EXPECT_NE(sheet.Excel(), first);
  EXPECT_EQ(sheet.Excel()->Workbooks(1).value()->SheetsCount(), 1);
}

TEST_F(ManualExcel, AClosedSheetOrADeadOfficeGivesFalseWithoutABox) {
  ASSERT_TRUE(sheet.ShowTable(kTitles, Rows(2)));
  ASSERT_TRUE(sheet.Excel()->Workbooks(1).value()->AddSheet());
  // The operator deletes the run's sheet.
  ASSERT_TRUE(sheet.Excel()->Workbooks(1).value()->Sheet(1).value()->Delete());
  std::vector<ManualRow> back;
  EXPECT_FALSE(sheet.GetValues(back));
  EXPECT_FALSE(sheet.PutValues(Rows(2)));

  ASSERT_TRUE(sheet.ShowTable(kTitles, Rows(2)));
  ASSERT_TRUE(officetest::SignalOurOffices(SIGKILL));
  const auto start = std::chrono::steady_clock::now();
  while (sheet.Excel()->Alive() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(sheet.PutValues(Rows(2)));
  EXPECT_FALSE(sheet.GetValues(back));
  EXPECT_TRUE(ui->Boxes().empty());
}

TEST_F(ManualExcel, NoOfficeTellsTheOperatorAndGivesNoSheet) {
  stx::ui::SetAppTitle("StendixR");
  ExcelSheet none{[]() -> Result<std::shared_ptr<Application>> {
    return Error{kCannotStart, "LibreOffice", "The office program is not installed"};
  }};
  ui->ExpectMsgBox(stx::ui::Exactly("Не получается открыть Excel.\r\nНе книгу, а саму программу!\r\nLibreOffice\r\n"
                                    "Ошибка №429\r\nThe office program is not installed"),
                   stx::ui::vbOK)
      .WithTitle(stx::ui::Exactly("StendixR"));
  EXPECT_FALSE(none.GetExcelSheet());
  ASSERT_EQ(ui->Boxes().size(), 1u);
  EXPECT_EQ(ui->Boxes()[0].buttons, stx::ui::vbCritical | stx::ui::vbSystemModal);
}

// A program that ends with its worksheet open leaves the office running with it: the readings typed there are the
// operator's, neither saved nor thrown away.
TEST_F(ManualExcel, TheWorksheetStaysOpenWhenTheProgramEnds) {
  const std::string out = officetest::Output(std::string(STX_SHEET_KEEPER) + " 2>&1");
  ASSERT_TRUE(out.starts_with("stx_office_")) << out;
  const std::string mark = out.substr(0, out.find('\n'));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const auto offices = officetest::OfficesMarked(mark);
  EXPECT_FALSE(offices.empty()) << "the worksheet's office ended with the program";
  officetest::EndLeftOffices(mark);

  // Released within a program that goes on: the same office keeps running, the program holds nothing of it.
  ASSERT_TRUE(sheet.ShowTable(kTitles, Rows(1)));
  auto app = sheet.Excel();
  sheet.Release();
  EXPECT_FALSE(sheet.Excel());
  EXPECT_FALSE(app->Alive());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(officetest::OfficeOfOursRunning());
}

// An office that stops answering while the worksheet is read after the run is ended at the call bound: the operator
// is told that the hand readings are lost, and no office is left. The bound is the office's option, shorter than the
// operator's, as the case waits it out: the worksheet's writes before the stop answer within a second or two even on
// a loaded machine.
TEST_F(ManualExcel, StoppedOfficeDuringTheReadEndsAtTheBoundWithTheLossTold) {
  auto bounded = std::make_shared<ExcelSheet>([this]() -> Result<std::shared_ptr<Application>> {
    auto app = lo::Start({.headless = true, .callTimeoutMs = 5000});
    if (app) started.push_back(app.value());
    return app;
  });
  MnlInpM::SetSheet(bounded);
  ManualTable table;
  table.Rows() = {1, 2};
  table.Create({});
  ui->ExpectMsgBox(stx::ui::Exactly(runstest::kSheetBefore), stx::ui::vbYes);
  ASSERT_TRUE(table.Start());
  const std::string pids = officetest::Output("pgrep -f stx_office_" + std::to_string(getpid()) + "_");
  ASSERT_FALSE(pids.empty());
  kill(std::stoi(pids), SIGSTOP);
  ui->ExpectMsgBox(stx::ui::Exactly(runstest::kSheetAfter), stx::ui::vbYes);
  ui->ExpectMsgBox(stx::ui::Exactly(ManualTable::kSheetLost), stx::ui::vbOK);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(table.GetData(60, 60, {}));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_FALSE(officetest::OfficeOfOursRunning());
  MnlInpM::SetSheet(nullptr);
}

}  // namespace
