// The documents window with the real office and the program's own templates (built from their text sources): a
// protocol journal of two devices, one of them beyond its model's allowance, made into a report preview, printed
// reports, protocols, stickers, monitors, ADC codes, the register journal and the control points. Each group runs
// on as few office processes as the commands allow; the operator's actions in the office (a double click, Save, the
// close) reach the window's handlers as the office raises them, called here on the real workbooks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "config/cfgsavem.h"
#include "config/settings.h"
#include "documents/prtdocf.h"
#include "platform/basic/datetime.h"
#include "platform/text/codepage.h"
#include "tests/documents/report_text.h"
#include "tests/platform/office/office_fixture.h"

namespace {

namespace ui = stx::ui;
namespace office = stx::office;
using ::testing::HasSubstr;
using stx::Variant;

// A record of the protocol journal: its 30 values, each followed by ",".
std::string Record(const std::string& name, const std::string& num, int link, double refLitres, double devLitres,
                   double seconds) {
  std::vector<std::string> v(30);
  v[0] = "14.12.2026";
  v[1] = "10:20:30";
  v[2] = name;
  v[3] = num;
  v[5] = std::to_string(link);
  v[6] = "50";
  v[7] = "1";
  v[10] = stx::CStr(Variant(seconds));
  v[11] = stx::CStr(Variant(refLitres));
  v[12] = stx::CStr(Variant(devLitres));
  v[13] = "Петров";
  v[14] = "М1";
  v[15] = "Эталон №7 ДУ50";
  v[27] = "#PP00";
  std::string line;
  for (const auto& s : v) line += s + ",";
  return line + "\r\n";
}

class DocsOffice : public stx::uitest::RealTimeUiTest {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("stx-docs-lo-" + std::to_string(getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/tmpl");
    Cfg() = CfgGlobals{};
    CfgSaveM::SetAppFolder(dir);
    CfgSaveM::SetAppPaths();
    Cfg().TemplateDir = dir + "/tmpl";
    for (const char* t : {"WBReport.ots", "wbSpill.ots", "wbTune.ots"})
      std::filesystem::copy_file(std::string(STX_TEMPLATES) + "/" + t, dir + "/tmpl/" + t);
    // Two devices: the second's errors exceed the 1 % of its model.
    std::ofstream(dir + "/Protocol.txt", std::ios::binary)
        << stx::Utf8ToCp1251(Record("ЭМ-100", "1001", 1, 100, 100.2, 60) + Record("ЭМ-200", "2002", 2, 100, 101.5, 60) +
                             Record("ЭМ-100", "1001", 1, 50, 50.1, 30) + Record("ЭМ-200", "2002", 2, 50, 50.2, 30));
    PrtDocF::SetShell({.MainEnabled = {},
                       .MainBarEnabled = {},
                       .PdfPrinterName = {},
                       .StartOffice = [this]() -> office::Result<std::shared_ptr<office::Application>> {
                         ++starts;
                         return office::lo::Start({.headless = true});
                       },
                       .PrintSheetsToPdf = {},
                       .PrintToFile = {}});
    w = std::make_shared<PrtDocF>();
    w->Show();
    VerifierName() = "Иванов";
  }
  void TearDown() override {
    if (w) w->Unload();
    w.reset();
    PrtDocF::SetShell({});
    EXPECT_FALSE(officetest::OfficeOfOursRunning());
    std::filesystem::remove_all(dir);
  }
  std::shared_ptr<office::Worksheet> SheetOf(int i) { return w->ExcWB()->Sheet(i).value(); }
  static std::string Text(office::Worksheet& sh, int row, int col) {
    return sh.Cells(row, col).value()->Text().value_or("?");
  }

  std::string dir;
  std::shared_ptr<PrtDocF> w;
  int starts = 0;
};

// The preview: the result table, a device's sheet with the kind of verification and its year, the double clicks,
// and a close that asks nothing and ends the office.
TEST_F(DocsOffice, PreviewOfTheReport) {
  Cfg().TmplShow = 1;
  Cfg().FlowUnit = 3;
  w->PrintReport(2);
  ASSERT_TRUE(w->ExcWB());
  EXPECT_EQ(w->DocKind(), PrtDocF::kPreview);
  EXPECT_EQ(starts, 1);
  ASSERT_EQ(w->ExcWB()->SheetsCount(), 3);
  auto table = SheetOf(1);
  // The table of result sheets from A1 on: sheet, its document's file name, good, the sheet's verdict.
  EXPECT_EQ(Text(*table, 1, 1), "ЭМ-100 1001");
  EXPECT_EQ(Text(*table, 1, 2), "ЭМ-100 1001");
  EXPECT_EQ(Text(*table, 1, 3), "1");
  EXPECT_EQ(Text(*table, 1, 4), "1");
  EXPECT_EQ(Text(*table, 2, 1), "ЭМ-200 2002");
  EXPECT_EQ(Text(*table, 2, 3), "0");  // beyond its allowance
  EXPECT_EQ(Text(*table, 2, 4), "0");
  EXPECT_EQ(Text(*table, 3, 1), "");

  auto dev = SheetOf(3);
  EXPECT_EQ(dev->Name().value(), "ЭМ-200 2002");
  EXPECT_EQ(Text(*dev, 1, 2), "Иванов");
  EXPECT_EQ(Text(*dev, 4, 2), "Вид поверки");
  EXPECT_EQ(Text(*dev, 4, 7), "Первичная");
  const double year = stx::Year(stx::Today());
  EXPECT_EQ(*stx::CDbl(dev->Cells(3, 7).value()->CellValue().value()), year);
  EXPECT_EQ(Text(*dev, 6, 2), "Расход, л/с");
  EXPECT_NEAR(*stx::CDbl(dev->Cells(7, 2).value()->CellValue().value()), 100.0 / 60, 1e-9);
  EXPECT_NEAR(*stx::CDbl(dev->Cells(7, 5).value()->CellValue().value()), 1.5, 1e-9);
  EXPECT_EQ(*stx::CDbl(dev->Cells(7, 6).value()->CellValue().value()), 1);
  EXPECT_EQ(Text(*dev, 10, 2), "Эталон №7 ДУ50");

  // Double clicks on the value of "Вид поверки".
  struct Step {
    const char* kind;
    bool yearAbove;
  };
  for (const Step& s : {Step{"Периодическая", false}, Step{"Внеочередная", false}, Step{"Первичная", true}}) {
    bool cancel = false;
    auto target = dev->Cells(4, 7).value();
    w->ExcWB_SheetBeforeDoubleClick(*dev, *target, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(Text(*dev, 4, 7), s.kind);
    const Variant above = dev->Cells(3, 7).value()->CellValue().value();
    if (s.yearAbove) {
      EXPECT_EQ(*stx::CDbl(above), year);
    } else {
      EXPECT_TRUE(above.IsEmpty()) << s.kind;
    }
  }
  bool cancel = false;
  auto other = dev->Cells(4, 2).value();
  w->ExcWB_SheetBeforeDoubleClick(*dev, *other, cancel);
  EXPECT_FALSE(cancel);

  // The operator closes it: no question, the office goes.
  auto app = w->ExcWB()->App();
  ASSERT_TRUE(w->ExcWB()->Close());
  EXPECT_FALSE(w->ExcWB());
  EXPECT_FALSE(app->Alive());
}

// Print once and twice into a file: the result table never printed, the device sheets in one job, no question,
// the office ended.
TEST_F(DocsOffice, PrintedReportLeavesOutTheTable) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    const std::string pdf = dir + "/printed" + std::to_string(mode) + ".pdf";
    PrtDocF::GetShell().PrintToFile = pdf;
    w->PrintReport(static_cast<int16_t>(mode));
    EXPECT_FALSE(w->ExcWB());
    const std::string text = officetest::Output("pdftotext " + pdf + " - 2>&1");
    EXPECT_THAT(text, HasSubstr("Вид поверки"));
    EXPECT_THAT(text, HasSubstr("ЭМ-200 № 2002"));
    EXPECT_THAT(text, HasSubstr("ЭМ-100 № 1001"));
    // Each page is headed by its sheet's name; the table's sheet never shows.
    EXPECT_THAT(text, HasSubstr("ЭМ-200 2002"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("Результаты")));
    // The headings apart, each figure with the results window's decimals.
    const std::string laid = reporttest::PdfText(pdf);
    EXPECT_TRUE(reporttest::HeadingsApart(laid));
    std::vector<std::vector<std::string>> figures;
    for (const reporttest::PrintedRecord& r : reporttest::Records(laid))
      figures.push_back({r.flow, r.reference, r.meter, r.error, r.allowance});
    const std::vector<std::vector<std::string>> want = {{"100.000", "100.000", "100.200", "0.20", "0.50"},
                                                        {"100.000", "50.000", "50.100", "0.20", "0.50"},
                                                        {"100.000", "100.000", "101.500", "1.50", "1.00"},
                                                        {"100.000", "50.000", "50.200", "0.40", "1.00"}};
    EXPECT_EQ(figures, want) << laid;
  }
  EXPECT_EQ(starts, 2);
}

// Protocols, stickers, monitors and ADC codes: one shown while another is shown closes it and uses the same office.
TEST_F(DocsOffice, ShowCommandsShareOneOffice) {
  std::ofstream(dir + "/mon.txt", std::ios::binary) << stx::Utf8ToCp1251("Время,Расход\r\n1,2.5\r\n");
  w->RunProtocolMacro(0);
  ASSERT_TRUE(w->ExcWB());
  EXPECT_EQ(w->ExcWB()->SheetsCount(), 2);
  EXPECT_EQ(SheetOf(2)->Name().value(), "ЭМ-200 2002");
  auto first = w->ExcWB();

  w->RunProtocolMacro(2);
  ASSERT_TRUE(w->ExcWB());
  EXPECT_FALSE(first->IsOpen());
  auto stickers = SheetOf(1);
  EXPECT_EQ(Text(*stickers, 1, 1), "ЭМ-100");
  EXPECT_EQ(Text(*stickers, 2, 2), "2002");
  EXPECT_NEAR(*stx::CDbl(stickers->Cells(2, 4).value()->CellValue().value()), 1.5, 1e-9);
  // The largest error shown and printed with 2 decimals, as the report and the protocols print errors.
  EXPECT_EQ(Text(*stickers, 1, 4), "0.20");
  EXPECT_EQ(Text(*stickers, 2, 4), "1.50");

  w->SetDataFile(dir + "/mon.txt");
  w->ShowRunMonitors();
  ASSERT_TRUE(w->ExcWB());
  EXPECT_EQ(Text(*SheetOf(1), 1, 2), "Расход");
  EXPECT_EQ(Text(*SheetOf(1), 2, 2), "2.5");
  w->ShowAdcCodes();
  ASSERT_TRUE(w->ExcWB());
  EXPECT_EQ(Text(*SheetOf(1), 1, 1), "Время");
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(w->ExcWB()->App()->WorkbooksCount(), 1);
  // A plain Save of a view is refused, Save As goes on.
  bool cancel = false;
  w->ExcWB_BeforeSave(false, cancel);
  EXPECT_TRUE(cancel);
  cancel = false;
  w->ExcWB_BeforeSave(true, cancel);
  EXPECT_FALSE(cancel);
}

// The register journal: rows appended with a fill; the close question saves it without the fill (Yes) or leaves the
// file as it was (No); the office goes either way.
TEST_F(DocsOffice, RegisterJournal) {
  const std::string journal = dir + "/Журнал.xls";
  Cfg().JournalFile = journal;
  {
    auto app = office::lo::Start({.headless = true}).value();
    auto wb = app->Add().value();
    ASSERT_TRUE(wb->Sheet(1).value()->Cells(1, 1).value()->Value(Variant("Дата")));
    ASSERT_TRUE(wb->SaveAs(journal, office::xlExcel8));
    app->Quit();
  }
  const std::string dump = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
for r in range(s.nrows):
    xf = b.xf_list[s.cell(r, 1).xf_index] if s.ncols > 1 else b.xf_list[s.cell(r, 0).xf_index]
    print(r + 1, s.cell(r, 0).value, s.cell(r, 1).value if s.ncols > 1 else "", "fill" if xf.background.fill_pattern else "none")
)PY";
  std::ofstream(dir + "/dump.py") << dump;
  auto read = [&] { return officetest::Output("/usr/bin/python3 " + dir + "/dump.py '" + journal + "' 2>&1"); };
  auto bytes = [&] {
    std::ifstream in(journal, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string original = bytes();

  for (int answer : {ui::vbNo, ui::vbYes}) {
    SCOPED_TRACE(answer == ui::vbYes ? "Yes" : "No");
    w->RunProtocolMacro(3);
    ASSERT_TRUE(w->ExcWB());
    EXPECT_EQ(w->DocKind(), PrtDocF::kJournal);
    EXPECT_EQ(w->ExcWB()->Name(), "Журнал.xls");
    auto sh = SheetOf(1);
    EXPECT_EQ(Text(*sh, 2, 2), "ЭМ-100");
    EXPECT_EQ(Text(*sh, 3, 3), "2002");
    ASSERT_TRUE(w->NewRowMarks().IsArray());
    EXPECT_EQ(*stx::CLng(w->NewRowMarks().AsArray()[1]), 2);
    bool cancel = false;
    w->ExcWB_BeforeSave(false, cancel);
    EXPECT_TRUE(cancel);
    auto app = w->ExcWB()->App();
    ui->ExpectMsgBox(ui::Exactly("Сохранить изменения в Журнал.xls?"), answer);
    ASSERT_TRUE(w->ExcWB()->Close());
    EXPECT_FALSE(app->Alive());
    if (answer == ui::vbNo) {
      EXPECT_EQ(bytes(), original);
    } else {
      const std::string rows = read();
      EXPECT_THAT(rows, HasSubstr("2 14.12.2026 ЭМ-100 none"));
      EXPECT_THAT(rows, HasSubstr("3 14.12.2026 ЭМ-200 none"));
    }
  }
}

// The control points: the template itself opens on "TypePnt"; its close runs "CorCode", which sorts the models and
// stores the template, and the office goes.
TEST_F(DocsOffice, ControlPointsAreSortedAtTheirClose) {
  w->EditControlPoints();
  ASSERT_TRUE(w->ExcWB());
  EXPECT_EQ(w->DocKind(), PrtDocF::kControlPoints);
  EXPECT_EQ(w->ExcWB()->ActiveSheet().value()->Name().value(), "TypePnt");
  auto app = w->ExcWB()->App();
  ASSERT_TRUE(w->ExcWB()->Close());
  EXPECT_FALSE(app->Alive());

  auto check = office::lo::Start({.headless = true}).value();
  auto tmpl = check->Add(dir + "/tmpl/WBReport.ots").value();
  auto pts = tmpl->Sheet("TypePnt").value();
  EXPECT_EQ(Text(*pts, 2, 1), "УЗ-50");
  EXPECT_EQ(Text(*pts, 3, 1), "ЭМ-100");
  EXPECT_EQ(Text(*pts, 3, 2), "0.5");
  EXPECT_EQ(Text(*pts, 4, 1), "ЭМ-200");
  check->Quit();
}

// A template whose "ReportN_Prt" takes another parameter list: the critical two-line box, the office ended.
TEST_F(DocsOffice, OutdatedReportTemplate) {
  std::filesystem::copy_file(STX_OLD_TEMPLATE, dir + "/tmpl/WBReport.ots",
                             std::filesystem::copy_options::overwrite_existing);
  ui->ExpectMsgBox(ui::Exactly("Неверное число аргументов при обращении к ReportN_Prt.\r\n"
                               "Возможно, используется устаревшая версия файла wbReport.ots"),
                   ui::vbOK);
  w->PrintReport(0);
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal);
  EXPECT_EQ(starts, 1);
}

// An office that stops answering while a document is made (here: from its start on) is ended at the call bound:
// the command ends in its one failure box, no office is left, and the window takes the next command. The bound is
// the office's option, shorter than the operator's, as the case waits it out: no call precedes the stop.
TEST_F(DocsOffice, StoppedOfficeEndsTheDocumentAtTheBound) {
  PrtDocF::GetShell().StartOffice = [this]() -> office::Result<std::shared_ptr<office::Application>> {
    ++starts;
    auto app = office::lo::Start({.headless = true, .callTimeoutMs = 5000});
    if (app) {
      const std::string pids = officetest::Output("pgrep -f stx_office_" + std::to_string(getpid()) + "_");
      for (std::size_t at = 0; at < pids.size();) {
        const std::size_t end = pids.find('\n', at);
        kill(std::stoi(pids.substr(at, end - at)), SIGSTOP);
        at = end == std::string::npos ? pids.size() : end + 1;
      }
    }
    return app;
  };
  ui->ExpectMsgBox(ui::Containing("Что-то не так!\r\nLibreOffice\r\n"), ui::vbOK);
  const auto before = std::chrono::steady_clock::now();
  w->PrintReport(2);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbOKOnly | ui::vbSystemModal);
  EXPECT_FALSE(w->ExcWB());
  EXPECT_FALSE(officetest::OfficeOfOursRunning());
  EXPECT_TRUE(w->pbCmd[0].Enabled());
}

// "Печать" and "Печать 2-x экз." whose job reaches no printer, with no printer at all and with a default printer that
// refuses jobs: the command's one failure box, saying which of the two it was, and the office ends.
TEST_F(DocsOffice, PrintWithoutAPrinterOrRefusedEndsInTheFailureBox) {
  for (bool server : {false, true}) {
    SCOPED_TRACE(server ? "a refusing printer" : "no printer");
    std::optional<officetest::PrintServer> cups;
    if (server) {
      cups.emplace();
      ASSERT_TRUE(cups->Ready()) << cups->Log();
      cups->Default("Refuses");
    }
    const std::string why =
        server ? "The job for the default printer was refused by the print server" : "Принтер не установлен.";
    for (int mode : {0, 1}) {
      ui->ExpectMsgBox(ui::Exactly("Что-то не так!\r\nLibreOffice\r\nPrintOut: " + why), ui::vbOK);
      w->PrintReport(static_cast<int16_t>(mode));
      EXPECT_TRUE(ui->VerifyScript());
      EXPECT_EQ(ui->Boxes().back().buttons, ui::vbOKOnly | ui::vbSystemModal);
      EXPECT_FALSE(w->ExcWB());
      EXPECT_FALSE(officetest::OfficeOfOursRunning());
    }
    if (server) {
      EXPECT_THAT(cups->Log(), HasSubstr("not-accepting-jobs"));
    }
  }
}

}  // namespace
