// The office backend against a real office: values, formats, files read back by independent readers, macros of
// a template made at build time, printing, and an office that dies under the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "platform/office/lo/lo_env.h"
#include "tests/platform/office/office_fixture.h"

namespace {

using namespace stx::office;
using officetest::Output;
using officetest::RealOffice;
using ::testing::HasSubstr;

std::shared_ptr<Worksheet> FirstSheet(const std::shared_ptr<Workbook>& wb) {
  auto s = wb->Sheet(1);
  EXPECT_TRUE(s) << s.error().description;
  return s.value();
}

std::shared_ptr<Range> At(const std::shared_ptr<Worksheet>& sh, int r1, int c1, int r2, int c2) {
  auto r = sh->Span(r1, c1, r2, c2);
  EXPECT_TRUE(r) << r.error().description;
  return r.value();
}

std::string Address(const Range& r) {
  return std::to_string(r.Row()) + "," + std::to_string(r.Column()) + " " + std::to_string(r.RowsCount()) + "x" +
         std::to_string(r.ColumnsCount());
}

// A blank workbook added to the office, on the suite's shared office or on one of the case's own.
template <class Office>
class BookIn : public Office {
 protected:
  void SetUp() override {
    Office::SetUp();
    if (!this->app) return;
    auto added = this->app->Add();
    ASSERT_TRUE(added) << added.error().description;
    wb = added.value();
    sheet = FirstSheet(wb);
  }
  std::shared_ptr<Workbook> wb;
  std::shared_ptr<Worksheet> sheet;
};
// The cases that leave the office as they found it share one.
using OfficeBook = BookIn<officetest::SharedOffice>;
// The cases that kill, stop or end the office, or start it in an environment of their own.
using OwnOfficeBook = BookIn<RealOffice>;

TEST_F(OfficeBook, BlankWorkbookHasOneSheetAndCountsInTheApplication) {
  EXPECT_EQ(wb->SheetsCount(), 1);
  EXPECT_EQ(app->WorkbooksCount(), 1);
  EXPECT_EQ(wb->FullName(), "");
  EXPECT_TRUE(wb->Saved());
  EXPECT_GT(app->Version(), 11);
  auto second = app->Add();
  ASSERT_TRUE(second);
  EXPECT_EQ(app->WorkbooksCount(), 2);
  EXPECT_EQ(app->Workbooks(1).value(), wb);  // opening order, the same object
  EXPECT_EQ(app->Workbooks(2).value(), second.value());
  EXPECT_FALSE(app->Workbooks(3));
  EXPECT_TRUE(second.value()->Close());
  EXPECT_EQ(app->WorkbooksCount(), 1);
  EXPECT_FALSE(second.value()->IsOpen());
}

TEST_F(OfficeBook, BlockOfTextsAndNumbersReadsBackInOneCall) {
  Block in(9, 3);
  for (int r = 1; r <= 9; ++r) {
    in(r, 1) = stx::Variant("строка " + std::to_string(r));
    in(r, 2) = stx::Variant(r * 1000 - 3);
    in(r, 3) = stx::Variant(r / 7.0);
  }
  in(4, 1) = stx::Variant("0012");  // a text that looks like a number stays a text
  auto range = At(sheet, 2, 2, 10, 4);
  ASSERT_TRUE(range->Value(in));
  auto out = range->Value();
  ASSERT_TRUE(out) << out.error().description;
  ASSERT_EQ(out->Rows(), 9);
  ASSERT_EQ(out->Cols(), 3);
  for (int r = 1; r <= 9; ++r) {
    EXPECT_EQ(stx::CStr((*out)(r, 1)), stx::CStr(in(r, 1))) << r;
    EXPECT_TRUE((*out)(r, 1).IsString());
    EXPECT_EQ(*stx::CDbl((*out)(r, 2)), r * 1000 - 3) << r;
    EXPECT_DOUBLE_EQ(*stx::CDbl((*out)(r, 3)), r / 7.0) << r;
  }
  EXPECT_FALSE(wb->Saved());
  // A block of another shape changes nothing.
  EXPECT_FALSE(range->Value(Block(2, 2)));
  EXPECT_EQ(stx::CStr(range->Cells(1, 1).value()->CellValue().value()), "строка 1");
}

TEST_F(OfficeBook, EmptyCellsReadEmptyAndFormulasGiveTheirResults) {
  Block in(1, 6);
  in(1, 1) = stx::Variant(100.0);
  in(1, 2) = stx::Variant(150.0);
  in(1, 3) = stx::Variant("=RC[-1]-RC[-2]");
  in(1, 5) = stx::Variant("=A1*2");
  in(1, 6) = stx::Variant(std::string());
  auto range = At(sheet, 1, 1, 1, 6);
  ASSERT_TRUE(range->Value(in));
  auto out = range->Value();
  ASSERT_TRUE(out);
  EXPECT_EQ(*stx::CDbl((*out)(1, 3)), 50);
  EXPECT_TRUE((*out)(1, 4).IsEmpty());
  EXPECT_EQ(*stx::CDbl((*out)(1, 5)), 200);
  EXPECT_TRUE((*out)(1, 6).IsEmpty());
}

TEST_F(OfficeBook, UsedRangeCurrentRegionAndDisplayedText) {
  // Row 1 empty: the used range starts at row 2.
  ASSERT_TRUE(At(sheet, 2, 1, 3, 2)->Value(stx::Variant(1.0)));
  ASSERT_TRUE(sheet->Cells(5, 3).value()->Value(stx::Variant("far")));
  auto used = sheet->UsedRange();
  ASSERT_TRUE(used);
  EXPECT_EQ(Address(*used.value()), "2,1 4x3");

  auto other = app->Add().value();
  auto sh = FirstSheet(other);
  ASSERT_TRUE(At(sh, 1, 1, 3, 3)->Value(stx::Variant("x")));
  ASSERT_TRUE(sh->Cells(4, 4).value()->Value(stx::Variant("diagonal")));
  ASSERT_TRUE(sh->Cells(7, 1).value()->Value(stx::Variant("apart")));
  auto region = sh->Cells(1, 1).value()->CurrentRegion();
  ASSERT_TRUE(region);
  EXPECT_EQ(Address(*region.value()), "1,1 4x4");

  auto cell = sheet->Cells(8, 8).value();
  ASSERT_TRUE(cell->Value(stx::Variant(1234.56789)));
  ASSERT_TRUE(cell->NumberFormat("0.00"));
  EXPECT_EQ(cell->Text().value_or(""), "1234.57");
  ASSERT_TRUE(cell->NumberFormat("0.00000"));
  EXPECT_EQ(cell->Text().value_or(""), "1234.56789");
}

TEST_F(OfficeBook, CellsRelativeToARangeReachAboveAndLeft) {
  auto base = At(sheet, 5, 6, 6, 7);
  struct Case {
    int row, col, wantRow, wantCol;
  } cases[] = {{1, 1, 5, 6}, {0, 0, 4, 5}, {-1, 1, 3, 6}, {2, -4, 6, 1}, {3, 3, 7, 8}};
  for (const Case& c : cases) {
    auto cell = base->Cells(c.row, c.col);
    ASSERT_TRUE(cell) << c.row << "," << c.col;
    EXPECT_EQ(cell.value()->Row(), c.wantRow);
    EXPECT_EQ(cell.value()->Column(), c.wantCol);
  }
  EXPECT_FALSE(base->Cells(-5, 1));  // above row 1
  auto rows = base->EntireRow();
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows.value()->Column(), 1);
  EXPECT_EQ(rows.value()->RowsCount(), 2);
  EXPECT_GE(rows.value()->ColumnsCount(), 256);
}

TEST_F(OfficeBook, SheetsAddedAfterTheLastDeletedAndFoundByName) {
  auto added = wb->AddSheet();
  ASSERT_TRUE(added);
  EXPECT_EQ(wb->SheetsCount(), 2);
  ASSERT_TRUE(added.value()->Name("Вторая"));
  EXPECT_EQ(wb->ActiveSheet().value()->Name().value_or(""), "Вторая");
  EXPECT_EQ(wb->Sheet(2).value()->Name().value_or(""), "Вторая");
  EXPECT_TRUE(wb->Sheet("Вторая"));
  EXPECT_EQ(wb->Sheet("нет такой").error().number, kNoSuchItem);
  ASSERT_TRUE(sheet->Delete());
  EXPECT_EQ(wb->SheetsCount(), 1);
  EXPECT_FALSE(added.value()->Delete());  // the last sheet stays
  EXPECT_EQ(added.value()->Type(), xlWorksheet);
}

// What an independent reader of the 97-2003 format finds in a file the office wrote.
std::string XlsDump(const std::string& path) {
  const std::string script = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for s in b.sheets():
    print("sheet", s.name)
    for r in range(s.nrows):
        for c in range(s.ncols):
            cell = s.cell(r, c)
            if cell.ctype == 0: continue
            xf = b.xf_list[cell.xf_index]
            font = b.font_list[xf.font_index]
            fmt = b.format_map[xf.format_key].format_str
            print("cell %d,%d type=%d value=%r format=%s bold=%d italic=%d height=%d" % (r + 1, c + 1, cell.ctype, cell.value, fmt, font.weight >= 700, font.italic, font.height))
    for m in s.merged_cells:
        print("merge rows %d-%d cols %d-%d" % (m[0] + 1, m[1], m[2] + 1, m[3]))
)PY";
  std::ofstream(path + ".py") << script;
  // The system interpreter: the reader is its package.
  return Output("/usr/bin/python3 '" + path + ".py' '" + path + "' 2>&1");
}

TEST_F(OfficeBook, SaveAsXlsIsReadByAnIndependentReader) {
  ASSERT_TRUE(sheet->Name("Данные"));
  ASSERT_TRUE(sheet->Cells(1, 1).value()->Value(stx::Variant("Заголовок")));
  auto title = At(sheet, 1, 1, 1, 3);
  ASSERT_TRUE(title->Merge());
  ASSERT_TRUE(title->Bold(true));
  ASSERT_TRUE(title->FontSize(14));
  auto two = sheet->Cells(2, 1).value();
  ASSERT_TRUE(two->Value(stx::Variant(3.14159265)));
  ASSERT_TRUE(two->NumberFormat("0.00"));
  auto five = sheet->Cells(2, 2).value();
  ASSERT_TRUE(five->Value(stx::Variant(2.718281828)));
  ASSERT_TRUE(five->NumberFormat("0.00000"));
  ASSERT_TRUE(five->Italic(true));
  ASSERT_TRUE(sheet->Cells(2, 3).value()->Value(stx::Variant(42)));
  ASSERT_TRUE(wb->AddSheet().value()->Name("Second"));

  const std::string path = Temp("book.xls");
  auto saved = wb->SaveAs(path, xlExcel8);
  ASSERT_TRUE(saved) << saved.error().description;
  EXPECT_TRUE(wb->Saved());
  EXPECT_EQ(wb->FullName(), path);
  EXPECT_EQ(wb->Name(), "book.xls");

  const std::string dump = XlsDump(path);
  EXPECT_THAT(dump, HasSubstr("sheet Данные\n"));
  EXPECT_THAT(dump, HasSubstr("sheet Second\n"));
  EXPECT_THAT(dump, HasSubstr("cell 1,1 type=1 value='Заголовок' format=General bold=1 italic=0 height=280"));
  EXPECT_THAT(dump, HasSubstr("cell 2,1 type=2 value=3.14159265 format=0.00 bold=0 italic=0"));
  EXPECT_THAT(dump, HasSubstr("cell 2,2 type=2 value=2.718281828 format=0.00000 bold=0 italic=1"));
  EXPECT_THAT(dump, HasSubstr("cell 2,3 type=2 value=42.0"));
  EXPECT_THAT(dump, HasSubstr("merge rows 1-1 cols 1-3"));

  // Opened again and saved: still the 97-2003 format.
  ASSERT_TRUE(wb->Close());
  auto opened = app->Open(path, true);
  ASSERT_TRUE(opened) << opened.error().description;
  auto sh = opened.value()->Sheet("Данные").value();
  ASSERT_TRUE(sh->Cells(3, 1).value()->Value(stx::Variant("added")));
  EXPECT_FALSE(opened.value()->Saved());
  ASSERT_TRUE(opened.value()->Save());
  EXPECT_TRUE(opened.value()->Saved());
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  EXPECT_EQ(std::string(magic, 4), std::string("\xD0\xCF\x11\xE0", 4));
  EXPECT_THAT(XlsDump(path), HasSubstr("cell 3,1 type=1 value='added'"));
}

// An office started from an environment without a locale (a service, a bare session: the POSIX locale), as the
// program may be.
class OfficeWithoutLocale : public OwnOfficeBook {
 protected:
  void SetUp() override {
    for (char** e = environ; *e; ++e)
      if (const std::string v = *e; v.starts_with("LANG=") || v.starts_with("LC_")) kept_.push_back(v);
    for (const std::string& v : kept_) unsetenv(v.substr(0, v.find('=')).c_str());
    OwnOfficeBook::SetUp();
  }
  void TearDown() override {
    OwnOfficeBook::TearDown();
    for (const std::string& v : kept_) setenv(v.substr(0, v.find('=')).c_str(), v.substr(v.find('=') + 1).c_str(), 1);
  }

 private:
  std::vector<std::string> kept_;
};

TEST_F(OfficeWithoutLocale, SavesADocumentNamedInCyrillic) {
  ASSERT_EQ(std::getenv("LANG"), nullptr);
  ASSERT_TRUE(sheet->Cells(1, 1).value()->Value(stx::Variant("ЭМ-100")));
  const std::string path = Temp("ЭМ-100 1001.xls");
  auto saved = wb->SaveAs(path, xlExcel8);
  ASSERT_TRUE(saved) << saved.error().description;
  EXPECT_EQ(wb->Name(), "ЭМ-100 1001.xls");
  EXPECT_THAT(XlsDump(path), HasSubstr("cell 1,1 type=1 value='ЭМ-100'"));
}

// The office's character type is UTF-8 whatever the environment: a locale that is not UTF-8 gives way for the
// character type alone, and every other category keeps the locale the environment names.
TEST(OfficeLocale, TheCharacterTypeIsUtf8AndTheRestAsTheEnvironmentHasIt) {
  using Env = std::vector<std::string>;
  struct Case {
    Env in, out;
  } cases[] = {
      {{"PATH=/bin"}, {"PATH=/bin", "LC_CTYPE=C.UTF-8"}},
      {{"LANG=ru_RU.UTF-8"}, {"LANG=ru_RU.UTF-8"}},
      {{"LANG=C.utf8", "LC_ALL="}, {"LANG=C.utf8", "LC_ALL="}},
      {{"LANG=en_US.UTF-8", "LC_CTYPE=POSIX"}, {"LANG=en_US.UTF-8", "LC_CTYPE=C.UTF-8"}},
      {{"LANG=C", "LC_CTYPE=ru_RU.utf8"}, {"LANG=C", "LC_CTYPE=ru_RU.utf8"}},
      {{"LANG=ru_RU.CP1251", "LC_NUMERIC=ru_RU.CP1251"},
       {"LANG=ru_RU.CP1251", "LC_NUMERIC=ru_RU.CP1251", "LC_CTYPE=C.UTF-8"}},
      {{"LC_ALL=C", "LANG=ru_RU.UTF-8", "LC_NUMERIC=ru_RU.UTF-8", "LANGUAGE=ru"},
       {"LANGUAGE=ru", "LANG=C", "LC_CTYPE=C.UTF-8"}},
      {{"LC_ALL=ru_RU.UTF-8", "LANG=C"}, {"LC_ALL=ru_RU.UTF-8", "LANG=C"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lo::WithUtf8Ctype(c.in), c.out) << ::testing::PrintToString(c.in);
}

// Workbooks.Open read-only: the office refuses changes to its cells and a save over its file, which keeps what it
// held. The active workbook is the one opened or added last, and the one before it once that is closed.
TEST_F(OfficeBook, OpenedReadOnlyRefusesChangesAndTheActiveWorkbookIsTheLastOpened) {
  ASSERT_TRUE(sheet->Cells(1, 1).value()->Value(stx::Variant("kept")));
  const std::string path = Temp("kept.ods");
  ASSERT_TRUE(wb->SaveAs(path));
  EXPECT_EQ(app->ActiveWorkbook().value(), wb);
  ASSERT_TRUE(wb->Close());

  auto opened = app->Open(path, false);
  ASSERT_TRUE(opened) << opened.error().description;
  auto ro = opened.value();
  EXPECT_EQ(app->ActiveWorkbook().value(), ro);
  auto cell = FirstSheet(ro)->Cells(1, 1).value();
  EXPECT_EQ(stx::CStr(cell->CellValue().value()), "kept");
  EXPECT_FALSE(cell->Value(stx::Variant("changed")));
  EXPECT_TRUE(ro->Saved());
  auto saved = ro->Save();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().number, kAutomationError);

  auto added = app->Add();
  ASSERT_TRUE(added);
  EXPECT_EQ(app->ActiveWorkbook().value(), added.value());
  ASSERT_TRUE(added.value()->Close());
  EXPECT_EQ(app->ActiveWorkbook().value(), ro);
  ASSERT_TRUE(ro->Close());
  EXPECT_EQ(app->ActiveWorkbook().error().number, kNoSuchItem);

  auto again = app->Open(path, true);
  ASSERT_TRUE(again);
  auto kept = FirstSheet(again.value())->Cells(1, 1).value();
  EXPECT_EQ(stx::CStr(kept->CellValue().value()), "kept");
  EXPECT_TRUE(kept->Value(stx::Variant("changed")));
}

TEST_F(OfficeBook, FailedCallsGiveTheirError) {
  EXPECT_EQ(app->Open(Temp("missing.xls"), true).error().number, 1004);
  EXPECT_FALSE(sheet->Span(3, 3, 2, 2));
  EXPECT_FALSE(wb->Save());  // no file yet
  ASSERT_TRUE(wb->Close());
  auto after = sheet->Cells(1, 1);
  EXPECT_FALSE(after);
  EXPECT_FALSE(after.error().description.empty());
  EXPECT_FALSE(wb->Close());
}

TEST_F(OfficeBook, FormatsAreAppliedAndCopied) {
  auto src = sheet->Cells(1, 1).value();
  ASSERT_TRUE(src->Value(stx::Variant(1.5)));
  ASSERT_TRUE(src->NumberFormat("0.000"));
  ASSERT_TRUE(src->HorizontalAlignment(xlCenter));
  ASSERT_TRUE(src->IndentLevel(1));
  ASSERT_TRUE(src->Border(xlEdgeBottom, xlMedium));
  ASSERT_TRUE(src->Border(xlEdgeLeft, xlThin));
  ASSERT_TRUE(src->NoFill());
  auto dst = sheet->Cells(2, 2).value();
  ASSERT_TRUE(dst->Value(stx::Variant(2.25)));
  ASSERT_TRUE(dst->CopyFormatsFrom(*src));
  EXPECT_EQ(dst->Text().value_or(""), "2.250");
  ASSERT_TRUE(At(sheet, 1, 1, 2, 2)->AutoFitColumns());
  ASSERT_TRUE(sheet->PageSetup(PageMargins{1.5, 1, 2, 2}));
  auto copy = sheet->CopyToNewWorkbook();
  ASSERT_TRUE(copy) << copy.error().description;
  EXPECT_EQ(app->WorkbooksCount(), 2);
  auto copied = FirstSheet(copy.value());
  EXPECT_EQ(copied->Cells(2, 2).value()->Text().value_or(""), "2.250");
  ASSERT_TRUE(sheet->Clear());
  EXPECT_TRUE(sheet->Cells(2, 2).value()->CellValue().value().IsEmpty());
}

// ---------------------------------------------------------------------------------------------------- templates

class OfficeTemplate : public officetest::SharedOffice {
 protected:
  void SetUp() override {
    SharedOffice::SetUp();
    if (!app) return;
    auto added = app->Add(STX_TEST_TEMPLATE);
    ASSERT_TRUE(added) << added.error().description;
    wb = added.value();
  }
  std::shared_ptr<Workbook> wb;
};

TEST_F(OfficeTemplate, AddGivesAnUntitledWorkbookWithTheTemplatesSheets) {
  EXPECT_EQ(wb->FullName(), "");
  EXPECT_THAT(wb->Name(), ::testing::Not(HasSubstr(".ots")));
  EXPECT_EQ(wb->SheetsCount(), 2);
  auto data = wb->Sheet("Data");
  ASSERT_TRUE(data);
  auto values = data.value()->Span(1, 1, 3, 3).value()->Value();
  ASSERT_TRUE(values);
  EXPECT_EQ(stx::CStr((*values)(1, 1)), "Title");
  EXPECT_EQ(*stx::CDbl((*values)(2, 2)), 12.5);
  EXPECT_EQ(*stx::CDbl((*values)(3, 3)), 25);
  EXPECT_TRUE(wb->Sheet("TypePnt"));
}

TEST_F(OfficeTemplate, RunPassesTypedArgumentsAndGivesTheResult) {
  const std::vector<stx::Variant> args{stx::Variant("path"), stx::Variant("Иванов"), stx::Variant(std::int16_t{1}),
                                       stx::Variant(1), stx::Variant("dir")};
  auto probe = app->Run(*wb, "Probe", args);
  ASSERT_TRUE(probe) << probe.error().description;
  EXPECT_EQ(stx::CStr(probe.value()), "String,String,Integer,Long,String,2");

  auto made = app->Run(*wb, "MakeBook", {stx::Variant(7)});
  ASSERT_TRUE(made) << made.error().description;
  ASSERT_TRUE(made->IsArray());
  ASSERT_EQ(made->AsArray().size(), 2u);
  auto book = made->AsArray()[0].ObjectAs<Workbook>();
  ASSERT_TRUE(book);
  EXPECT_EQ(book->App().get(), app.get());
  EXPECT_EQ(app->WorkbooksCount(), 2);
  EXPECT_EQ(app->Workbooks(2).value(), book);  // macro-made ones count, in opening order
  EXPECT_EQ(*stx::CDbl(FirstSheet(book)->Cells(1, 1).value()->CellValue().value()), 7);
  const auto& array = made->AsArray()[1];
  ASSERT_TRUE(array.IsArray());
  ASSERT_EQ(array.AsArray().size(), 3u);
  EXPECT_EQ(stx::CStr(array.AsArray()[1]), "two");
  EXPECT_EQ(*stx::CDbl(array.AsArray()[2]), 3.5);

  // A procedure of a sheet's module, without arguments.
  auto cor = app->Run(*wb, "TypePnt.CorCode", {});
  ASSERT_TRUE(cor) << cor.error().description;
  EXPECT_TRUE(cor->IsEmpty());
  EXPECT_EQ(stx::CStr(wb->Sheet("TypePnt").value()->Cells(1, 2).value()->CellValue().value()), "corrected");
}

TEST_F(OfficeTemplate, WrongArgumentCountAndMissingMacroFail) {
  struct Case {
    std::string macro;
    size_t args;
    std::int32_t number;
  } cases[] = {
      {"Probe", 4, kWrongArgumentCount}, {"Probe", 6, kWrongArgumentCount}, {"TypePnt.CorCode", 1, kWrongArgumentCount},
      {"Fill", 0, kWrongArgumentCount},  {"NoSuchMacro", 0, 1004},          {"Module1.CorCode", 0, 1004}};
  for (const Case& c : cases) {
    auto r = app->Run(*wb, c.macro, std::vector<stx::Variant>(c.args, stx::Variant("x")));
    ASSERT_FALSE(r) << c.macro;
    EXPECT_EQ(r.error().number, c.number) << c.macro;
    if (c.number == kWrongArgumentCount) {
      EXPECT_EQ(r.error().description, "Wrong number of arguments or invalid property assignment");
    }
  }
  EXPECT_EQ(stx::CStr(wb->Sheet("Data").value()->Cells(5, 1).value()->CellValue().value()), "");
}

// A data workbook's macros never run, also when the program calls one by name: only the program's own templates (made
// into workbooks, or opened for editing as templates) run theirs.
TEST_F(OfficeTemplate, MacrosOfADataWorkbookNeverRun) {
  const std::string data = Temp("data with macros.ods");
  ASSERT_TRUE(wb->SaveAs(data));
  ASSERT_TRUE(wb->Close());
  const auto filled = [](Workbook& book) {
    return stx::CStr(book.Sheet("Data").value()->Cells(5, 1).value()->CellValue().value());
  };

  auto opened = app->Open(data, true);
  ASSERT_TRUE(opened) << opened.error().description;
  auto run = app->Run(*opened.value(), "Fill", {stx::Variant("called")});
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().number, 1004);
  EXPECT_EQ(filled(*opened.value()), "");
  ASSERT_TRUE(opened.value()->Close());

  // The same file as one of the program's own templates: its macros run.
  auto own = app->Open(data, true, true);
  ASSERT_TRUE(own) << own.error().description;
  EXPECT_TRUE(app->Run(*own.value(), "Fill", {stx::Variant("called")}));
  EXPECT_EQ(filled(*own.value()), "called");
}

// ---------------------------------------------------------------------------------------------------- printing

TEST_F(OfficeBook, PrintedToAFileAfterTheFirstSheetIsDeleted) {
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(wb->AddSheet());
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(wb->Sheet(i).value()->Cells(1, 1).value()->Value(stx::Variant("page of sheet " + std::to_string(i))));
  ASSERT_TRUE(wb->Sheet(1).value()->Delete());
  const std::string pdf = Temp("printed.pdf");
  auto printed = wb->PrintOut(2, {}, pdf);
  ASSERT_TRUE(printed) << printed.error().description;
  const std::string info = Output("pdfinfo " + pdf + " 2>&1");
  EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +2\n")) << info;
  const std::string text = Output("pdftotext " + pdf + " - 2>&1");
  EXPECT_THAT(text, HasSubstr("page of sheet 2"));
  EXPECT_THAT(text, HasSubstr("page of sheet 3"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("page of sheet 1")));

  // A printer named: the office's own generic one prints; one it does not know is refused, not replaced by the
  // default printer.
  const std::string named = Temp("named.pdf");
  ASSERT_TRUE(wb->PrintOut(1, "Generic Printer", named));
  EXPECT_THAT(Output("pdfinfo " + named + " 2>&1"), ::testing::ContainsRegex("Pages: +2\n"));
  const std::string unknown = Temp("unknown.pdf");
  auto refused = wb->PrintOut(1, "Нет такого принтера", unknown);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().number, kAutomationError);
  EXPECT_THAT(refused.error().description, HasSubstr("\"Нет такого принтера\" is not installed"));
  EXPECT_FALSE(std::filesystem::exists(unknown));
  // A file the job cannot be written into fails as the job into that file, with or without a printer installed: a
  // missing printer is not what went wrong.
  const std::string nowhere = Temp("нет такой папки/printed.pdf");
  auto lost = wb->PrintOut(1, {}, nowhere);
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().number, kAutomationError);
  EXPECT_EQ(lost.error().description, "PrintOut: The job for " + nowhere + " wrote no file");

  const std::string exported = Temp("exported.pdf");
  ASSERT_TRUE(wb->ExportPdf(exported));
  EXPECT_THAT(Output("pdfinfo " + exported + " 2>&1"), ::testing::ContainsRegex("Pages: +2\n"));
}

// A print job that never reaches a printer fails, whether the print server refuses it or there is no printer at
// all; one the server takes succeeds. The office says nothing of either on its own: only the job's events tell.
class PrintingOffice : public OwnOfficeBook {
 protected:
  officetest::PrintServer server;
};

// The office waits this long for a job's last word once print returns: a job whose end is read from the office's
// events is told long before it.
constexpr auto kJobWordWait = std::chrono::seconds(20);

TEST_F(PrintingOffice, AJobThePrinterRefusesFailsAndOneItTakesSucceeds) {
  ASSERT_TRUE(server.Ready()) << server.Log();
  ASSERT_TRUE(sheet->Cells(1, 1).value()->Value(stx::Variant("страница")));
  auto taken = wb->PrintOut(1, "Files");
  EXPECT_TRUE(taken) << taken.error().description;

  const auto before = std::chrono::steady_clock::now();
  auto refused = wb->PrintOut(1, "Refuses");
  const auto took = std::chrono::steady_clock::now() - before;
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().number, kAutomationError);
  EXPECT_EQ(refused.error().description, "PrintOut: The job for \"Refuses\" was refused by the print server");
  EXPECT_LT(took, kJobWordWait);
  EXPECT_THAT(server.Log(), HasSubstr("not-accepting-jobs"));
}

// With no printer at all the office's generic printer takes the job and the system refuses it: what is missing is
// said, and as soon as the refusal comes.
TEST_F(OfficeBook, AJobWithoutAPrinterFailsForWantOfAPrinter) {
  ASSERT_TRUE(sheet->Cells(1, 1).value()->Value(stx::Variant("страница")));
  for (const char* printer : {"", "Generic Printer"}) {
    SCOPED_TRACE(printer);
    const auto before = std::chrono::steady_clock::now();
    auto printed = wb->PrintOut(1, printer);
    const auto took = std::chrono::steady_clock::now() - before;
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error().number, kAutomationError);
    EXPECT_EQ(printed.error().description, "PrintOut: Принтер не установлен.");
    EXPECT_LT(took, kJobWordWait);
  }
}

// A file printer takes each job as a PDF named by the workbook, into its folder; once taken back, its name is a
// printer the office does not know.
TEST_F(OfficeBook, FilePrinterWritesEachJobUnderTheWorkbooksName) {
  ASSERT_TRUE(wb->Sheet(1).value()->Cells(1, 1).value()->Value(stx::Variant("страница отчёта")));
  const std::string jobs = Temp("jobs");
  std::filesystem::create_directories(jobs);
  stx::office::FilePrinter("Папка PDF", jobs);
  EXPECT_EQ(stx::office::FilePrinterFolder("Папка PDF"), jobs);
  ASSERT_TRUE(wb->SaveAs(Temp("Отчёт 7.xls")));
  auto printed = wb->PrintOut(1, "Папка PDF");
  stx::office::FilePrinter("Папка PDF", {});
  ASSERT_TRUE(printed) << printed.error().description;
  const std::string pdf = jobs + "/Отчёт 7.pdf";
  EXPECT_THAT(Output("pdftotext '" + pdf + "' - 2>&1"), HasSubstr("страница отчёта"));
  EXPECT_EQ(stx::office::FilePrinterFolder("Папка PDF"), "");
  EXPECT_FALSE(wb->PrintOut(1, "Папка PDF"));
  EXPECT_EQ(stx::office::FilePrinterJob("/x/", "a.b.xls"), "/x/a.b.pdf");
  EXPECT_EQ(stx::office::FilePrinterJob("/x", "Без имени 1"), "/x/Без имени 1.pdf");
}

// ---------------------------------------------------------------------------------------------------- death

TEST_F(OwnOfficeBook, KilledOfficeFailsPromptlyAndANewOneWorks) {
  EXPECT_TRUE(app->Alive());
  ASSERT_TRUE(officetest::SignalOurOffices(SIGKILL));
  const auto start = std::chrono::steady_clock::now();
  while (app->Alive() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(app->Alive());
  const auto before = std::chrono::steady_clock::now();
  auto value = sheet->Cells(1, 1);
  EXPECT_FALSE(value && value.value()->CellValue());
  EXPECT_EQ(app->Workbooks(1).error().number, kNotAvailable);
  EXPECT_FALSE(wb->Save());
  EXPECT_FALSE(wb->IsOpen());
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));

  auto next = lo::Start({.headless = true});
  ASSERT_TRUE(next) << next.error().description;
  auto book = next.value()->Add();
  ASSERT_TRUE(book);
  EXPECT_TRUE(next.value()->Alive());
  next.value()->Quit();
}

// The office can deadlock while a workbook closes (it calls the program back holding a lock that its own sending
// thread waits for). One that stops answering there is ended at the bound instead of hanging the program.
// The bound is the office's option, shorter than the operator's: each case waits it out, and the calls before the
// stop (a blank workbook added, saved) answer within a second or two even on a loaded machine.
class HungOffice : public OwnOfficeBook {
 protected:
  HungOffice() { callTimeoutMs_ = 5000; }
};

TEST_F(HungOffice, AnOfficeThatStopsAnsweringACloseIsEndedAtTheBound) {
  ASSERT_TRUE(app->Alive());
  ASSERT_TRUE(officetest::SignalOurOffices(SIGSTOP));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(wb->Close());
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
  EXPECT_FALSE(wb->IsOpen());
  EXPECT_FALSE(app->Alive());
  EXPECT_FALSE(officetest::OfficeOfOursRunning());
  EXPECT_EQ(app->Workbooks(1).error().number, kNotAvailable);
}

// The pipes' socket files of our running office (each office makes two in /tmp).
std::vector<std::string> OurOfficesPipes() {
  std::set<std::string> pipes;  // a pipe's listening socket and its connections share its file
  for (pid_t pid : officetest::OfficesMarked("stx_office_" + std::to_string(getpid()) + "_"))
    for (const std::string& p : lo::NamedSockets(pid, "OSL_PIPE_")) pipes.insert(p);
  return {pipes.begin(), pipes.end()};
}

// Every other call waits for the office's answer too: a stopped office is ended at the bound, the call fails as
// the office's calls fail once it is gone, and no office process is left, nor a socket file of its pipes. What a
// call starts from (a sheet, a range) is taken while the office still answers, so that the bound of the call
// itself is the one that ends it. Each call is a test of its own, with an office of its own: each waits out the
// bound, and so they wait beside each other.
constexpr size_t kStoppedCalls = 8;
class StoppedOfficeCall : public HungOffice, public ::testing::WithParamInterface<size_t> {};

TEST_P(StoppedOfficeCall, EndsAtTheBound) {
  ASSERT_TRUE(wb->SaveAs(Temp("kept.ods")));
  using Call = std::function<bool()>;  // true when the call succeeded
  struct Case {
    const char* what;
    // Before the stop: takes what the call starts from and gives the call to make after it.
    std::function<Call(Application&, const std::shared_ptr<Workbook>&)> take;
  } cases[] = {
      {"a workbook loaded",
       [&](Application& a, const std::shared_ptr<Workbook>&) -> Call {
         return [&a, path = Temp("kept.ods")] { return a.Open(path, true).ok(); };
       }},
      {"a workbook added",
       [](Application& a, const std::shared_ptr<Workbook>&) -> Call { return [&a] { return a.Add().ok(); }; }},
      {"cells read",
       [](Application&, const std::shared_ptr<Workbook>& book) -> Call {
         return [s = FirstSheet(book)] {
           auto r = s->Span(1, 1, 5, 5);
           return r && r.value()->Value().ok();
         };
       }},
      {"a range's values read",
       [](Application&, const std::shared_ptr<Workbook>& book) -> Call {
         return [r = At(FirstSheet(book), 1, 1, 5, 5)] { return r->Value().ok(); };
       }},
      {"a cell written",
       [](Application&, const std::shared_ptr<Workbook>& book) -> Call {
         return [s = FirstSheet(book)] {
           auto c = s->Cells(1, 1);
           return c && c.value()->Value(stx::Variant(7.0)).ok();
         };
       }},
      {"a range written",
       [](Application&, const std::shared_ptr<Workbook>& book) -> Call {
         return [r = At(FirstSheet(book), 2, 2, 2, 2)] { return r->Value(stx::Variant("семь")).ok(); };
       }},
      {"a workbook saved",
       [](Application&, const std::shared_ptr<Workbook>& book) -> Call {
         return [book] { return book->Save().ok(); };
       }},
      {"a workbook printed",
       [&](Application&, const std::shared_ptr<Workbook>& book) -> Call {
         return [book, pdf = Temp("printed.pdf")] { return book->PrintOut(1, {}, pdf).ok(); };
       }},
  };
  ASSERT_EQ(std::size(cases), kStoppedCalls) << "each call is one instance of the test (below)";
  const Case& c = cases[GetParam()];
  ASSERT_TRUE(app->Alive()) << c.what;
  const Call call = c.take(*app, wb);
  const std::vector<std::string> pipes = OurOfficesPipes();
  EXPECT_EQ(pipes.size(), 2u) << c.what;
  ASSERT_TRUE(officetest::SignalOurOffices(SIGSTOP)) << c.what;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(call()) << c.what;
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60)) << c.what;
  EXPECT_FALSE(app->Alive()) << c.what;
  EXPECT_EQ(app->Workbooks(1).error().number, kNotAvailable) << c.what;
  EXPECT_FALSE(wb->IsOpen()) << c.what;
  EXPECT_FALSE(officetest::OfficeOfOursRunning()) << c.what;
  for (const std::string& p : pipes) EXPECT_FALSE(std::filesystem::exists(p)) << c.what << ": " << p;
  wb.reset();
  app.reset();
}

INSTANTIATE_TEST_SUITE_P(EveryCall, StoppedOfficeCall, ::testing::Range<size_t>(0, kStoppedCalls));

}  // namespace
