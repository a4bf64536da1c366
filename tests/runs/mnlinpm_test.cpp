// The hand-read rows of a flow run against a worksheet played by the test as the operator would fill it: the table
// built from the rows, the columns emptied before each run, the two questions, the volumes from the difference
// formula or from a flow over the work time, a cell without a number, the results written back, and a run that
// cannot start without a sheet or with the operator's "Нет".
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/device/ovsensor.h"
#include "platform/basic/variant.h"
#include "platform/ui/testing/ui_testing.h"
#include "runs/mnlinpm.h"
#include "tests/runs/operator_sheet.h"

namespace {

namespace ui = stx::ui;
using stx::Variant;


using runstest::OperatorSheet;

class ManualTableTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    sheet = std::make_shared<OperatorSheet>();
    MnlInpM::SetSheet(sheet);
    for (int i = 0; i < 3; ++i) {
      auto s = std::make_shared<OvSensor>();
      s->DevName("Счетчик " + std::to_string(i + 1));
      s->DevNumTxt("00" + std::to_string(i + 1));
      s->DiameterVal(static_cast<float>(15 + 5 * i));
      devs[4 + 2 * i] = s;
    }
    table.Rows() = {4, 6, 8};
    table.Create(rowAt);
  }
  void TearDown() override { MnlInpM::SetSheet(nullptr); }

  std::map<int32_t, std::optional<double>> Collect(bool expectOk = true) {
    std::map<int32_t, std::optional<double>> vols;
    EXPECT_EQ(table.GetData(300, 60, [&](int32_t row, std::optional<double> v) { vols[row] = v; }), expectOk);
    return vols;
  }

  std::map<int32_t, std::shared_ptr<OvSensor>> devs;
  ManualTable::RowAt rowAt = [this](int32_t r) { return devs.count(r) ? devs[r] : nullptr; };
  std::shared_ptr<OperatorSheet> sheet;
  ManualTable table;
};

TEST_F(ManualTableTest, VolumesFromTheDifferenceOrFromAFlowOverTheWorkTime) {
  ASSERT_EQ(table.Data().size(), 3u);
  EXPECT_EQ(stx::CStr(table.Data()[1][0]), "Счетчик 2");
  EXPECT_EQ(stx::CStr(table.Data()[1][1]), "002");
  EXPECT_EQ(stx::CDbl(table.Data()[1][2]).value_or(0), 20);

  ui->ExpectMsgBox(ui::Exactly(runstest::kSheetBefore), ui::vbYes);
  ASSERT_TRUE(table.Start());
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbYesNo | ui::vbSystemModal);
  EXPECT_EQ(sheet->titles.size(), 11u);
  EXPECT_EQ(sheet->titles.front(), "Название прибора");
  EXPECT_EQ(sheet->titles.back(), "Время");
  for (const ManualRow& r : sheet->rows) EXPECT_EQ(stx::CStr(r[5]), "=RC[-1]-RC[-2]");

  sheet->typed[0] = {{3, Variant(100.0)}, {4, Variant(150.0)}};
  sheet->typed[1] = {{6, Variant(12.0)}};                                      // a flow of 12 л/мин
  sheet->typed[2] = {{3, Variant(100.0)}, {4, Variant(std::string("нет"))}};  // no number after the run
  // The sheet is in front again while the question at the run's end waits: the operator types into it then.
  EXPECT_EQ(sheet->fronts, 0);
  int frontsAsked = -1;
  ui->ExpectMsgBox(ui::Exactly(runstest::kSheetAfter), ui::vbYes).Then([&] { frontsAsked = sheet->fronts; });
  const auto vols = Collect();
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_EQ(frontsAsked, 1);
  EXPECT_EQ(vols.at(4), 50.0);
  EXPECT_EQ(vols.at(6), 60.0) << "12 л/мин over 300 s";
  EXPECT_EQ(stx::CDbl(table.Data()[1][5]).value_or(0), 60.0);
  EXPECT_FALSE(vols.at(8).has_value()) << "a row without a number gets no volume";

  devs[4]->ErrCur(-0.5);
  devs[6]->ErrCur(1.25);
  devs[8]->ErrCur(-100);
  table.PutResults(200, 300, 60, rowAt);
  ASSERT_EQ(sheet->put.size(), 3u);
  EXPECT_EQ(stx::CDbl(sheet->put[0][7]).value_or(0), 200);
  EXPECT_EQ(stx::CDbl(sheet->put[0][8]).value_or(0), 40) << "200 l over 300 s in л/мин";
  EXPECT_EQ(stx::CDbl(sheet->put[1][9]).value_or(0), 1.25);
  EXPECT_EQ(stx::CDbl(sheet->put[2][10]).value_or(0), 300);
  EXPECT_EQ(stx::CDbl(sheet->put[2][9]).value_or(0), -100) << "a row that gave no volume shows its error too";
  EXPECT_TRUE(table.Measured(4));
  EXPECT_FALSE(table.Measured(8));
  EXPECT_FALSE(table.Measured(5)) << "not a hand-read row";

  // The next run empties what the operator and the run manager wrote.
  ui->ExpectMsgBox(ui::Exactly(runstest::kSheetBefore), ui::vbYes);
  ASSERT_TRUE(table.Start());
  for (const ManualRow& r : sheet->rows)
    for (int c : {3, 4, 6, 7, 8, 9, 10}) EXPECT_TRUE(r[static_cast<size_t>(c)].IsEmpty()) << c;
}

TEST_F(ManualTableTest, ARunDoesNotStartWithoutASheetOrWithTheOperatorsNo) {
  ui->ExpectMsgBox(ui::Exactly(runstest::kSheetBefore), ui::vbNo);
  EXPECT_FALSE(table.Start());

  sheet->canShow = false;
  EXPECT_FALSE(table.Start()) << "no question when the sheet cannot be shown";

  MnlInpM::SetSheet(nullptr);
  EXPECT_FALSE(table.Start());
  EXPECT_TRUE(ui->VerifyScript());
}

TEST_F(ManualTableTest, AfterTheRunNoOrAnUnreadableSheetGiveNoVolumes) {
  MnlInpM::SetSheet(sheet);
  ui->ExpectMsgBox(ui::Exactly(runstest::kSheetBefore), ui::vbYes);
  ASSERT_TRUE(table.Start());
  ui->ExpectMsgBox(ui::Exactly(runstest::kSheetAfter), ui::vbNo);
  EXPECT_TRUE(Collect(false).empty());
  EXPECT_FALSE(table.Measured(4));
  // The sheet lost (closed, its office gone): the operator is told, before anything is recorded.
  sheet->canRead = false;
  ui->ExpectMsgBox(ui::Exactly(runstest::kSheetAfter), ui::vbYes);
  ui->ExpectMsgBox(ui::Exactly(ManualTable::kSheetLost), ui::vbOK);
  EXPECT_TRUE(Collect(false).empty());
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbSystemModal);
}

TEST_F(ManualTableTest, WithoutHandReadRowsNothingIsAsked) {
  ManualTable none;
  none.Create(rowAt);
  EXPECT_TRUE(none.Data().empty());
  EXPECT_TRUE(none.Start());
  bool called = false;
  EXPECT_TRUE(none.GetData(60, 60, [&](int32_t, std::optional<double>) { called = true; }));
  EXPECT_FALSE(called);
  EXPECT_EQ(sheet->shown, 0);
}

}  // namespace
