// The PDF output of a report's sheets on the headless display with the recording office: the check list over the
// report's table of result sheets, the copies made, printed on the PDF printer by name and deleted in row order, the
// file names of the table kept inside the run's own folder, the failures that end the run, and the window's layout
// and place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "documents/pdf_route.h"
#include "documents/selectpdf.h"
#include "platform/ui/system.h"
#include "tests/documents/docs_fixture.h"

namespace {

using docstest::DocsTest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
namespace ui = stx::ui;
namespace office = stx::office;
using stx::Variant;

const std::string kSomethingWrong = "Что-то не так!";

// ---------------------------------------------------------------------------------------------------- file names

TEST(PdfCopyName, NoNameOfTheTableLeavesTheRunsFolder) {
  struct Case {
    const char* column2;
    const char* sheet;
    const char* name;
  };
  for (const Case& c : {Case{"ЭМ-100 1001", "Лист", "ЭМ-100 1001"}, Case{"a/b\\c", "Лист", "a_b_c"},
                        Case{"../../etc/passwd", "Лист", ".._.._etc_passwd"}, Case{"/abs", "Лист", "_abs"},
                        Case{"..", "Лист 2", "Лист 2"}, Case{".", "Лист 2", "Лист 2"}, Case{"", "Лист 2", "Лист 2"},
                        Case{"", "a/b", "a_b"}, Case{"", "..", "_"}, Case{"", "", "_"}, Case{"...", "Лист", "..."}}) {
    EXPECT_EQ(PdfRoute::CopyName(c.column2, c.sheet), c.name) << c.column2 << " / " << c.sheet;
  }
}

TEST(PdfFlag, ZeroIsRejectedEverythingElsePrints) {
  EXPECT_TRUE(PdfFlagIsZero(Variant(0)));
  EXPECT_TRUE(PdfFlagIsZero(Variant(0.0)));
  EXPECT_TRUE(PdfFlagIsZero(Variant("0")));
  EXPECT_TRUE(PdfFlagIsZero(Variant()));
  EXPECT_FALSE(PdfFlagIsZero(Variant(1)));
  EXPECT_FALSE(PdfFlagIsZero(Variant(2.0)));
  EXPECT_FALSE(PdfFlagIsZero(Variant("годен")));
}

TEST(PdfVerdict, OnlyMinusOneIsNotAssessed) {
  for (const Variant& v : {Variant(-1), Variant(-1.0), Variant("-1")}) EXPECT_TRUE(PdfNotAssessed(v)) << stx::CStr(v);
  for (const Variant& v : {Variant(0), Variant(1), Variant(), Variant("не оценен"), Variant(-0.5)})
    EXPECT_FALSE(PdfNotAssessed(v)) << stx::CStr(v);
}

// ---------------------------------------------------------------------------------------------------- the route

struct Row {
  std::string sheet, file;
  Variant flag;
};

class PdfRouteTest : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    tmp = dir + "/tmp";
    std::filesystem::create_directories(tmp);
    if (const char* t = std::getenv("TMPDIR")) oldTmp = t;
    setenv("TMPDIR", tmp.c_str(), 1);
    ui->SetPrinters({{"Принтер", 210, 297, false}, {"PDF", 210, 297, false}}, 0);
    pdfPrinter = "PDF";
    PrtDocF::GetShell().PrintSheetsToPdf = PdfRoute::PrintSheetsToPdf;
    WinPos()[SelectPDF::kSlot] = {};
    Open();
    VerifierName() = "Иванов";
  }
  void TearDown() override {
    if (oldTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", oldTmp.c_str(), 1);
    DocsTest::TearDown();
  }
  // The report: a table of rows on its first sheet (none when empty: A1 stays empty), a sheet per row.
  void Macros(office::RecordingApplication& app) override {
    DocsTest::Macros(app);
    app.RegisterMacro(
        "ReportN_Prt", reportArgs,
        [this, a = &app](office::RecordingWorkbook&, const std::vector<Variant>&) -> office::Result<Variant> {
          auto wb = a->Add().value();
          auto table = std::dynamic_pointer_cast<office::RecordingWorkbook>(wb)->SheetAt(1);
          for (size_t i = 0; i < rows.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            table->Type(r, 1, Variant(rows[i].sheet));
            if (columns >= 2) table->Type(r, 2, Variant(rows[i].file));
            if (columns >= 3) table->Type(r, 3, rows[i].flag);
            if (rows[i].sheet == "нет такого") continue;
            auto sh = wb->AddSheet().value();
            (void)sh->Name(rows[i].sheet);
          }
          return Variant();
        });
  }
  // Runs the second print button with the window answered by act.
  void Print(std::function<void(SelectPDF&)> act) {
    ui->ExpectModal("SelectPDF", [this, act](ui::Form& f) {
      auto& s = dynamic_cast<SelectPDF&>(f);
      captions.clear();
      values.clear();
      for (int i : s.CheckLst.Indexes()) {
        captions.push_back(s.CheckLst[i].Caption());
        values.push_back(s.CheckLst[i].Value());
      }
      height = s.Height();
      act(s);
    });
    w->PrintReport(1);
  }
  // The sheets printed on the PDF printer, in order, and the paths the copies were saved under.
  std::vector<std::string> Printed() const {
    std::vector<std::string> r;
    for (const std::string& e : apps.back()->Log())
      if (e.rfind("PrintOut ", 0) == 0) r.push_back(e);
    return r;
  }
  std::vector<std::string> SavedAs() const {
    std::vector<std::string> r;
    for (const std::string& e : apps.back()->Log())
      if (e.rfind("SaveAs ", 0) == 0) r.push_back(e.substr(7));
    return r;
  }
  // The run ended as it must on every path: the report closed unsaved, the office quit, no copy and no folder of
  // the run left, the table given back and the default printer the one of before.
  void ExpectEnded() {
    EXPECT_TRUE(apps.back()->HasQuit());
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "a copy or the run's folder stayed";
    EXPECT_EQ(PdfSheetList().Rows(), 0);
    ASSERT_TRUE(ui::DefaultPrinter());
    EXPECT_EQ(ui::DefaultPrinter()->name, "Принтер");
  }

  std::string tmp, oldTmp;
  std::vector<Row> rows{{"ЭМ-100 1001", "ЭМ-100 1001", Variant(1.0)},
                        {"ЭМ-200 2002", "ЭМ-200 2002", Variant(0.0)},
                        {"УЗ-50 3003", "УЗ-50 3003", Variant(1.0)}};
  int columns = 3;
  std::vector<std::string> captions;
  std::vector<int> values;
  double height = 0;
};

TEST_F(PdfRouteTest, TheChoiceDecidesWhatIsPrintedInRowOrder) {
  const std::string on = " on PDF";
  const std::string all[] = {"PrintOut 1 ЭМ-100 1001" + on, "PrintOut 1 ЭМ-200 2002" + on,
                             "PrintOut 1 УЗ-50 3003" + on};
  struct Case {
    const char* what;
    std::function<void(SelectPDF&)> act;
    std::vector<std::string> printed;
  };
  const Case cases[] = {
      {"Печать as it opens: the good ones", [](SelectPDF& s) { s.cmdPrint.Value(true); }, {all[0], all[2]}},
      {"+ then Печать: all, the rejected included",
       [](SelectPDF& s) {
         s.cmdSelect[0].Value(true);
         s.cmdPrint.Value(true);
       },
       {all[0], all[1], all[2]}},
      {"+ then Закрыть: none",
       [](SelectPDF& s) {
         s.cmdSelect[0].Value(true);
         s.cmdClose.Value(true);
       },
       {}},
      {"- then Печать: none",
       [](SelectPDF& s) {
         s.cmdSelect[1].Value(true);
         for (int i : s.CheckLst.Indexes()) EXPECT_EQ(s.CheckLst[i].Value(), ui::vbUnchecked);
         s.cmdPrint.Value(true);
       },
       {}},
      {"a click on the first and on the rejected one",
       [](SelectPDF& s) {
         s.CheckLst[1].InputClick();
         s.CheckLst[2].InputClick();
         s.cmdPrint.Value(true);
       },
       {all[1], all[2]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Print(c.act);
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_THAT(captions, ElementsAre("ЭМ-100 1001", "ЭМ-200 2002   БРАК", "УЗ-50 3003"));
    EXPECT_THAT(values, ElementsAre(1, 0, 1));
    EXPECT_THAT(Printed(), ElementsAreArray(c.printed));
    // Each copy saved in the run's own folder under its file name, and the report itself never printed.
    const auto saved = SavedAs();
    ASSERT_EQ(saved.size(), c.printed.size());
    for (size_t i = 0; i < saved.size(); ++i) {
      EXPECT_EQ(std::filesystem::path(saved[i]).parent_path().parent_path(), tmp) << saved[i];
      EXPECT_EQ(std::filesystem::path(saved[i]).extension(), ".xls");
    }
    ExpectEnded();
    EXPECT_FALSE(w->ExcWB());
  }
}

// The printer list changed after the window loaded: the sheets still go to the printer of that name, wherever it now
// stands, and never to the one that took its place.
TEST_F(PdfRouteTest, ThePdfPrinterIsFoundByNameWhenItPrints) {
  const std::vector<std::vector<ui::PrinterInfo>> lists = {
      {{"Новый", 210, 297, false}, {"Принтер", 210, 297, false}, {"PDF", 210, 297, false}},
      {{"PDF", 210, 297, false}, {"Принтер", 210, 297, false}},
      {{"Принтер", 210, 297, false}, {"Новый", 210, 297, false}, {"PDF", 210, 297, false}}};
  for (const auto& list : lists) {
    SCOPED_TRACE(list.front().name);
    ui->SetPrinters(list, list.front().name == "Принтер" ? 0 : 1);
    Print([](SelectPDF& s) { s.cmdPrint.Value(true); });
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_THAT(Printed(), ElementsAre("PrintOut 1 ЭМ-100 1001 on PDF", "PrintOut 1 УЗ-50 3003 on PDF"));
    EXPECT_TRUE(apps.back()->HasQuit());
    EXPECT_EQ(PdfSheetList().Rows(), 0);
  }
}

TEST_F(PdfRouteTest, FileNamesOfTheTableStayInsideTheRunsFolder) {
  rows = {{"Лист 1", "../../отчёт", Variant(1)},
          {"Лист 2", "", Variant(1)},
          {"Лист 3", "..", Variant(1)},
          {"Лист 4", "a\\b/c", Variant(1)}};
  Print([](SelectPDF& s) { s.cmdPrint.Value(true); });
  const auto saved = SavedAs();
  ASSERT_EQ(saved.size(), 4u);
  const std::string folder = std::filesystem::path(saved[0]).parent_path();
  EXPECT_EQ(std::filesystem::path(folder).parent_path(), tmp);
  EXPECT_THAT(saved, ElementsAre(folder + "/.._.._отчёт.xls", folder + "/Лист 2.xls", folder + "/Лист 3.xls",
                                 folder + "/a_b_c.xls"));
  EXPECT_EQ(Printed().size(), 4u);
  ExpectEnded();
}

TEST_F(PdfRouteTest, NoTableAroundA1NoWindowNothingPrinted) {
  for (bool oneCell : {false, true}) {
    SCOPED_TRACE(oneCell ? "a single value in A1" : "A1 empty");
    rows.clear();
    if (oneCell) rows = {{"Лист", "", Variant()}};
    columns = 1;
    w->PrintReport(1);  // no modal form is expected: one would fail the test
    EXPECT_TRUE(Printed().empty());
    EXPECT_TRUE(SavedAs().empty());
    ExpectEnded();
  }
}

TEST_F(PdfRouteTest, FailuresEndTheRunWithTheirMessageAndNoCopyLeft) {
  struct Case {
    const char* what;
    std::function<void()> setup;
    bool window;
    std::string message;
  };
  const Case cases[] = {
      {"a sheet the report lacks",
       [this] {
         rows[1] = {"нет такого", "x", Variant(1)};
       },
       true, "\r\nRecording office\r\n"},
      {"fewer than three columns", [this] { columns = 2; }, false,
       "\r\nPrintSheetsToPdf\r\nThe table of result sheets has fewer than three columns"},
      {"the PDF printer removed since the window loaded",
       [this] { ui->SetPrinters({{"Принтер", 210, 297, false}}, 0); }, false,
       "\r\nPrintSheetsToPdf\r\nThe PDF printer \"PDF\" is not installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rows = {{"ЭМ-100 1001", "ЭМ-100 1001", Variant(1.0)},
            {"ЭМ-200 2002", "ЭМ-200 2002", Variant(1.0)},
            {"УЗ-50 3003", "УЗ-50 3003", Variant(1.0)}};
    columns = 3;
    ui->SetPrinters({{"Принтер", 210, 297, false}, {"PDF", 210, 297, false}}, 0);
    c.setup();
    if (c.window) ui->ExpectModal("SelectPDF", [](ui::Form& f) { dynamic_cast<SelectPDF&>(f).cmdPrint.Value(true); });
    ui->ExpectMsgBox(ui::Containing(kSomethingWrong + c.message), ui::vbOK);
    w->PrintReport(1);
    EXPECT_TRUE(ui->VerifyScript());
    // The run stops at the failing row: the rows before it are printed, none after it.
    if (c.window) {
      EXPECT_EQ(Printed().size(), 1u);
    } else {
      EXPECT_TRUE(Printed().empty());
    }
    ExpectEnded();
  }
}

// ---------------------------------------------------------------------------------------------------- the window

class SelectPdfWindow : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    WinPos()[SelectPDF::kSlot] = {};
  }
  void TearDown() override {
    PdfSheetList() = office::Block();
    UiTest::TearDown();
  }
  static void Table(int n) {
    office::Block b(n, 3);
    for (int i = 1; i <= n; ++i) {
      b(i, 1) = Variant("Лист " + std::to_string(i));
      b(i, 2) = Variant("f" + std::to_string(i));
      b(i, 3) = Variant(i == 2 ? 0 : 1);
    }
    PdfSheetList() = b;
  }
};

TEST_F(SelectPdfWindow, HeightFollowsTheRowsWidthSpringsBackToTheButtons) {
  double heights[2] = {};
  int k = 0;
  for (int n : {1, 3}) {
    SCOPED_TRACE(n);
    Table(n);
    SelectPDF s;
    s.Show();
    ASSERT_TRUE(s.IsLoaded());
    const double frameW = s.Width() - s.ScaleWidth(), frameH = s.Height() - s.ScaleHeight();
    EXPECT_EQ(s.MinWidth(), 480 + 480 + 1020 + 1260 + 240 + frameW);
    EXPECT_EQ(s.CheckLst.Count(), n);
    EXPECT_EQ(s.Caption(), "Отметььте нужные");
    const double top = 120 + n * 420 + 60;
    EXPECT_EQ(s.cmdClose.Top(), top);
    EXPECT_EQ(s.Height(), top + s.cmdClose.Height() + 120 + frameH);
    for (int i = 1; i <= n; ++i) {
      EXPECT_EQ(s.CheckLst[i].Top(), 120 + (i - 1) * 420);
      EXPECT_EQ(s.CheckLst[i].Width(), std::trunc(s.ScaleWidth() - 240));
      EXPECT_TRUE(s.CheckLst[i].Visible());
    }
    heights[k++] = s.Height();

    const double h = s.Height();
    s.Move(s.Left(), s.Top(), 1000, h + 2000);
    EXPECT_EQ(s.Width(), s.MinWidth());
    EXPECT_EQ(s.Height(), h);
    // At the narrowest the buttons fill the row from the left margin.
    EXPECT_EQ(s.cmdSelect[1].Left(), 120 + 480);
    EXPECT_EQ(s.cmdPrint.Left(), 120 + 960);
    EXPECT_EQ(s.cmdClose.Left(), s.cmdPrint.Left() + s.cmdPrint.Width());
    s.Move(s.Left(), s.Top(), s.MinWidth() + 600, h);
    EXPECT_EQ(s.cmdPrint.Width(), 1020 + std::trunc((s.ScaleWidth() - s.MinWidth()) / 2));
    EXPECT_EQ(s.cmdClose.Width(), 1260 + std::trunc((s.ScaleWidth() - s.MinWidth()) / 2));
    EXPECT_EQ(s.CheckLst[1].Width(), std::trunc(s.ScaleWidth() - 240));
    s.Unload();
  }
  EXPECT_LT(heights[0], heights[1]);
}

// With no width kept in its slot the list opens wide enough for its longest caption, the rejected mark included;
// a width kept by the operator stays, even a narrower one.
TEST_F(SelectPdfWindow, AnEmptySlotOpensTheListWideEnoughForItsCaptions) {
  office::Block b(2, 3);
  b(1, 1) = Variant("Расходомер-ЭМ 41.50.0 100001");
  b(1, 3) = Variant(0);
  b(2, 1) = Variant("УЗ-50 3003");
  b(2, 3) = Variant(1);
  PdfSheetList() = b;
  const std::string longest = "Расходомер-ЭМ 41.50.0 100001" + std::string(SelectPDF::kRejected);
  double width = 0;
  {
    SelectPDF s;
    s.Show();
    ASSERT_EQ(s.CheckLst[1].Caption(), longest);
    const double needed = ui::MeasureTextWidth(s.CheckLst[1].GetFont(), longest) + ui::TwipsX(13 + 4);
    EXPECT_GE(s.CheckLst[1].Width(), needed);
    EXPECT_LE(s.Left() + s.Width(), ui::ScreenWidth());
    EXPECT_EQ(WinPos()[SelectPDF::kSlot].Width, static_cast<float>(s.Width()));
    width = s.Width();
    s.Unload();
  }
  // The operator's narrower width comes back as it was kept.
  const float narrow = static_cast<float>(width - 1200);
  WinPos()[SelectPDF::kSlot] = {300, 300, narrow, 2000};
  SelectPDF s;
  s.Show();
  EXPECT_EQ(s.Width(), narrow);
  s.Unload();
}

TEST_F(SelectPdfWindow, PlaceIsKeptInItsSlotAndComesBackOnTheScreen) {
  Table(3);
  {
    SelectPDF s;
    s.Show();
    s.Move(1500, 900, s.MinWidth() + 900, s.Height());
    s.cmdPrint.Value(true);
    EXPECT_FALSE(s.IsLoaded());
  }
  const WinPosRec kept = WinPos()[SelectPDF::kSlot];
  EXPECT_EQ(kept.Left, 1500);
  EXPECT_EQ(kept.Top, 900);
  {
    SelectPDF s;
    s.Show();
    EXPECT_EQ(s.Left(), 1500);
    EXPECT_EQ(s.Top(), 900);
    EXPECT_EQ(s.Width(), kept.Width);
    s.Unload();
  }
  // A place kept partly beyond the screen's right and lower edges opens inside it.
  WinPos()[SelectPDF::kSlot] = {static_cast<float>(ui::ScreenWidth() - 500),
                                static_cast<float>(ui::ScreenHeight() - 300), kept.Width, kept.Height};
  SelectPDF s;
  s.Show();
  EXPECT_LE(s.Left() + s.Width(), ui::ScreenWidth());
  EXPECT_LE(s.Top() + s.Height(), ui::ScreenHeight());
  s.Unload();
}

// A meter whose model has no allowance (verdict -1 in column 4) is left unticked, as a rejected one, but marked as
// not assessed, never as rejected; a table without verdicts marks every 0 rejected, as before.
TEST_F(SelectPdfWindow, AMeterNotAssessedIsUntickedButNeverCalledRejected) {
  struct Row {
    const char* sheet;
    Variant flag, verdict;
    const char* caption;
    int value;
  } rows[] = {{"ЭМ-100 1001", Variant(1), Variant(1), "ЭМ-100 1001", ui::vbChecked},
              {"ЭМ-200 2002", Variant(0), Variant(0), "ЭМ-200 2002   БРАК", ui::vbUnchecked},
              {"ЭМ-41 100001", Variant(0), Variant(-1), "ЭМ-41 100001   НЕ ОЦЕНЕН", ui::vbUnchecked},
              {"УЗ-50 3003", Variant(0), Variant(), "УЗ-50 3003   БРАК", ui::vbUnchecked}};
  office::Block b(4, 4);
  for (int i = 1; i <= 4; ++i) {
    b(i, 1) = b(i, 2) = Variant(rows[i - 1].sheet);
    b(i, 3) = rows[i - 1].flag;
    b(i, 4) = rows[i - 1].verdict;
  }
  PdfSheetList() = b;
  {
    SelectPDF s;
    s.Show();
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(s.CheckLst[i].Caption(), rows[i - 1].caption);
      EXPECT_EQ(s.CheckLst[i].Value(), rows[i - 1].value) << rows[i - 1].sheet;
    }
    // Wide enough for the longest mark.
    const double needed = ui::MeasureTextWidth(s.CheckLst[3].GetFont(), rows[2].caption) + ui::TwipsX(13 + 4);
    EXPECT_GE(s.CheckLst[3].Width(), needed);
    s.cmdPrint.Value(true);
  }
  EXPECT_TRUE(PdfFlagIsZero(PdfSheetList()(3, 3)));

  office::Block old(1, 3);
  old(1, 1) = Variant("ЭМ-200 2002");
  old(1, 3) = Variant(0);
  PdfSheetList() = old;
  SelectPDF s;
  s.Show();
  EXPECT_EQ(s.CheckLst[1].Caption(), "ЭМ-200 2002   БРАК");
  s.Unload();
}

TEST_F(SelectPdfWindow, NoTableClosesAtOnce) {
  PdfSheetList() = office::Block(1, 1);
  SelectPDF s;
  s.Show();
  EXPECT_FALSE(s.IsLoaded());
  EXPECT_EQ(WinPos()[SelectPDF::kSlot].Width, 0);
}

}  // namespace
