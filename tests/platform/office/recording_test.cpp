// The recording office: what tests of the program's logic rely on it to do as the real office does.
#include <gtest/gtest.h>

#include "platform/office/recording.h"

namespace {

using namespace stx::office;

TEST(RecordingOffice, ValuesRegionsAndDisplayedText) {
  auto app = RecordingApplication::Create();
  auto wb = app->Add().value();
  auto sh = wb->Sheet(1).value();
  // The block lands on rows 2-3 and columns 2-3. Its last value is empty, yet the used range still
  // spans 2 by 2, because row 3 holds the 2 and column 3 holds the 1.5.
  Block b(2, 2);
  b(1, 1) = stx::Variant("a"), b(1, 2) = stx::Variant(1.5), b(2, 1) = stx::Variant(2), b(2, 2) = stx::Variant();
  ASSERT_TRUE(sh->Span(2, 2, 3, 3).value()->Value(b));
  EXPECT_TRUE(sh->Span(2, 2, 3, 3).value()->Value().value() == b);
  EXPECT_FALSE(sh->Span(2, 2, 3, 3).value()->Value(Block(1, 2)));
  auto used = sh->UsedRange().value();
  EXPECT_EQ(std::make_tuple(used->Row(), used->Column(), used->RowsCount(), used->ColumnsCount()),
            std::make_tuple(2, 2, 2, 2));
  // Row 4, column 4 touches the block only at the corner of its empty cell (3,3), and that is
  // enough to join the region: from (2,2) it grows to rows 2-4 and columns 2-4. Row 9 lies beyond
  // empty rows and stays out.
  ASSERT_TRUE(sh->Cells(4, 4).value()->Value(stx::Variant("diagonal")));
  ASSERT_TRUE(sh->Cells(9, 1).value()->Value(stx::Variant("apart")));
  auto region = sh->Cells(2, 2).value()->CurrentRegion().value();
  EXPECT_EQ(std::make_tuple(region->Row(), region->Column(), region->RowsCount(), region->ColumnsCount()),
            std::make_tuple(2, 2, 3, 3));
  auto cell = sh->Cells(1, 8).value();
  ASSERT_TRUE(cell->Value(stx::Variant(1234.56789)));
  ASSERT_TRUE(cell->NumberFormat("0.00"));
  EXPECT_EQ(cell->Text().value(), "1234.57");
  EXPECT_FALSE(cell->Cells(0, 0));  // above row 1
}

TEST(RecordingOffice, MacrosByArgumentCountAndEventsRaisedByTheTest) {
  auto app = RecordingApplication::Create();
  auto wb = std::static_pointer_cast<RecordingWorkbook>(app->Add("/t/WBReport.ots").value());
  EXPECT_EQ(wb->Name(), "WBReport1");
  // The handler reads a[1] without checking the size, so it relies on Run comparing the argument
  // count with the registered 2 first: the one-argument call below must fail before it gets here.
  app->RegisterMacro("Jurnal", 2, [](RecordingWorkbook& w, const std::vector<stx::Variant>& a) -> Result<stx::Variant> {
    return stx::Variant(stx::Variant::Array{stx::Variant(w.shared_from_this()), a[1]});
  });
  auto r = app->Run(*wb, "Jurnal", {stx::Variant("d"), stx::Variant(std::int16_t{3})});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->AsArray()[0].ObjectAs<Workbook>(), wb);
  EXPECT_EQ(app->Log().back(), "Run Jurnal(String,Integer)");
  ASSERT_EQ(app->Calls().size(), 1u);
  EXPECT_EQ(app->Calls()[0].macro, "Jurnal");
  EXPECT_EQ(app->Calls()[0].args.size(), 2u);
  EXPECT_EQ(app->LastArgs("Jurnal"), (std::vector<std::string>{"String d", "Integer 3"}));
  EXPECT_FALSE(app->LastArgs("ReportN_Prt"));
  auto wrong = app->Run(*wb, "Jurnal", {stx::Variant("d")});
  EXPECT_EQ(wrong.error().description, "Wrong number of arguments or invalid property assignment");
  EXPECT_EQ(app->Run(*wb, "Missing", {}).error().number, 1004);

  int saves = 0;
  // The handler refuses a plain save and lets a save-as through: saveAsUI false sets cancel, so
  // OperatorSave(false) returns false and the workbook stays unsaved after Change(). Both attempts
  // reach the handler, hence the count of 2.
  wb->ConnectBeforeSave([&](bool saveAsUI, bool& cancel) {
    ++saves;
    cancel = !saveAsUI;
  });
  wb->Change();
  EXPECT_FALSE(wb->OperatorSave(false));
  EXPECT_FALSE(wb->Saved());
  EXPECT_TRUE(wb->OperatorSave(true));
  EXPECT_EQ(saves, 2);
  std::pair<int, int> clicked;
  // The double click on sheet 1 arrives with row 3, column 2 as its target. Here true comes back
  // with cancel set, the other way round from OperatorSave, which returns false once the handler
  // cancels.
  wb->ConnectSheetBeforeDoubleClick([&](Worksheet&, Range& target, bool& cancel) {
    clicked = {target.Row(), target.Column()};
    cancel = true;
  });
  EXPECT_TRUE(wb->OperatorDoubleClick(1, 3, 2));
  EXPECT_EQ(clicked, std::make_pair(3, 2));

  app->Kill();
  EXPECT_FALSE(app->Alive());
  EXPECT_EQ(app->Workbooks(1).error().number, kNotAvailable);
  EXPECT_FALSE(wb->Sheet(1));
}

}  // namespace

// A template's or file's sheets as the test names them; other files give the one "Sheet1".
TEST(RecordingOffice, SheetsOfNamedFiles) {
  auto app = stx::office::RecordingApplication::Create();
  // The names belong to the path, so they serve Add and Open alike. Sheets count from 1 in the
  // order given, and the first is active.
  app->SetFileSheets("/t/Report.ots", {"Table", "TypePnt"});
  auto made = app->Add("/t/Report.ots").value();
  ASSERT_EQ(made->SheetsCount(), 2);
  EXPECT_EQ(made->Sheet(2).value()->Name().value(), "TypePnt");
  EXPECT_EQ(made->ActiveSheet().value()->Name().value(), "Table");
  auto opened = app->Open("/t/Report.ots", true).value();
  EXPECT_TRUE(opened->Sheet("TypePnt"));
  auto other = app->Open("/t/Other.ods", true).value();
  ASSERT_EQ(other->SheetsCount(), 1);
  EXPECT_EQ(other->Sheet(1).value()->Name().value(), "Sheet1");
}

// A data file opened through the interface runs no macro, has the format the test gives its file, and a detached
// office fails every later call with its workbooks left open.
TEST(RecordingOffice, DataFilesFormatsAndDetach) {
  auto app = RecordingApplication::Create();
  app->RegisterMacro("Fill", 0, [](RecordingWorkbook&, const std::vector<stx::Variant>&) -> Result<stx::Variant> {
    return stx::Variant();
  });
  app->SetFileFormat("/t/text.xls", xlCSV);
  auto data = app->Open("/t/data.xls", true).value();
  EXPECT_EQ(data->FileFormat(), xlExcel8);
  // Registering a macro with the application is not enough: the workbook must also be opened with
  // true as Open's third argument. Without it Run gives 1004, the same number as for a missing
  // macro.
  EXPECT_EQ(app->Run(*data, "Fill", {}).error().number, 1004);
  auto own = app->Open("/t/WBReport.ots", true, true).value();
  EXPECT_TRUE(app->Run(*own, "Fill", {}));
  EXPECT_EQ(app->Open("/t/text.xls", true).value()->FileFormat(), xlCSV);
  EXPECT_EQ(app->Add().value()->FileFormat(), 0);

  app->Detach();
  EXPECT_EQ(app->Log().back(), "Detach");
  EXPECT_FALSE(app->Alive());
  // Alive() turns false after Detach as it does after Kill, but letting the office go does not
  // count as quitting it.
  EXPECT_FALSE(app->HasQuit());
  EXPECT_EQ(app->Workbooks(1).error().number, kNotAvailable);
}
