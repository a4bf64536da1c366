// The PDF output of a report's sheets with the real office and the program's own report template: a protocol
// journal of three devices, the second beyond its model's allowance, printed on a PDF printer that writes its jobs
// into a folder of the test (the platform's file printer); the operator's choices in the check list, a one-device
// report, a report without a table, and a print the office refuses. After each run no copy is left, the office is
// gone and the default printer is the one of before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/cfgsavem.h"
#include "config/settings.h"
#include "documents/pdf_route.h"
#include "documents/prtdocf.h"
#include "documents/selectpdf.h"
#include "platform/basic/variant.h"
#include "platform/text/codepage.h"
#include "tests/platform/office/office_fixture.h"

namespace {

namespace ui = stx::ui;
namespace office = stx::office;
namespace fs = std::filesystem;
using stx::Variant;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A record of the protocol journal: its 30 values, each followed by ",".
std::string Record(const std::string& name, const std::string& num, int link, double refLitres, double devLitres) {
  std::vector<std::string> v(30);
  v[0] = "14.12.2026";
  v[1] = "10:20:30";
  v[2] = name;
  v[3] = num;
  v[5] = std::to_string(link);
  v[6] = "50";
  v[7] = "1";
  v[10] = "60";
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

class PdfOffice : public stx::uitest::RealTimeUiTest {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("stx-pdf-lo-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir + "/tmpl");
    fs::create_directories(dir + "/tmp");
    fs::create_directories(dir + "/pdf");
    if (const char* t = std::getenv("TMPDIR")) oldTmp = t;
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    Cfg() = CfgGlobals{};
    CfgSaveM::SetAppFolder(dir);
    CfgSaveM::SetAppPaths();
    Cfg().TemplateDir = dir + "/tmpl";
    for (const char* t : {"WBReport.ots", "wbSpill.ots", "wbTune.ots"})
      fs::copy_file(std::string(STX_TEMPLATES) + "/" + t, dir + "/tmpl/" + t);
    Protocol({Record("ЭМ-100", "1001", 1, 100, 100.2), Record("ЭМ-200", "2002", 2, 100, 101.5),
              Record("УЗ-50", "3003", 3, 100, 100.5)});
    ui->SetPrinters({{"Принтер", 210, 297, false}, {"PDF", 210, 297, false}}, 0);
    office::FilePrinter("PDF", dir + "/pdf");
    WinPos()[SelectPDF::kSlot] = {};
    PrtDocF::SetShell({.MainEnabled = {},
                       .MainBarEnabled = {},
                       .PdfPrinterName = [this] { return pdfPrinter; },
                       .StartOffice = []() -> office::Result<std::shared_ptr<office::Application>> {
                         return office::lo::Start({.headless = true});
                       },
                       .PrintSheetsToPdf = PdfRoute::PrintSheetsToPdf,
                       .PrintToFile = {}});
    w = std::make_shared<PrtDocF>();
    w->Show();
    VerifierName() = "Иванов";
  }
  void TearDown() override {
    if (w) w->Unload();
    w.reset();
    PrtDocF::SetShell({});
    office::FilePrinter("PDF", {});
    if (oldTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", oldTmp.c_str(), 1);
    EXPECT_FALSE(officetest::OfficeOfOursRunning());
    fs::remove_all(dir);
  }
  void Protocol(const std::vector<std::string>& records) {
    std::string all;
    for (const auto& r : records) all += r;
    std::ofstream(dir + "/Protocol.txt", std::ios::binary) << stx::Utf8ToCp1251(all);
  }
  // The second print button with the check list answered by act; what the list showed is kept.
  void Print(std::function<void(SelectPDF&)> act) {
    ui->ExpectModal("SelectPDF", [this, act](ui::Form& f) {
      auto& s = dynamic_cast<SelectPDF&>(f);
      captions.clear();
      values.clear();
      for (int i : s.CheckLst.Indexes()) {
        captions.push_back(s.CheckLst[i].Caption());
        values.push_back(s.CheckLst[i].Value());
      }
      act(s);
    });
    w->PrintReport(1);
    EXPECT_TRUE(ui->VerifyScript());
  }
  // The documents the PDF printer received, by name.
  std::vector<std::string> Documents() const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(dir + "/pdf")) r.push_back(e.path().filename());
    std::sort(r.begin(), r.end());
    return r;
  }
  // No copy of a sheet anywhere in the test's folders, no folder of a run left, the office gone, the default
  // printer unchanged.
  void ExpectCleanEnd() {
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      EXPECT_NE(e.path().extension(), ".xls") << e.path();
      EXPECT_EQ(e.path().filename().string().rfind("stx-pdf-", 0), std::string::npos) << e.path();
    }
    EXPECT_FALSE(officetest::OfficeOfOursRunning());
    ASSERT_TRUE(ui::DefaultPrinter());
    EXPECT_EQ(ui::DefaultPrinter()->name, "Принтер");
    EXPECT_EQ(PdfSheetList().Rows(), 0);
  }
  void ClearDocuments() {
    fs::remove_all(dir + "/pdf");
    fs::create_directories(dir + "/pdf");
  }

  std::string dir, oldTmp;
  // The PDF printer the settings name.
  std::string pdfPrinter = "PDF";
  std::shared_ptr<PrtDocF> w;
  std::vector<std::string> captions;
  std::vector<int> values;
};

TEST_F(PdfOffice, ChosenSheetsBecomeDocumentsOfTheirOwn) {
  // "+" then "Печать": every sheet, the rejected one included, each a document of its own under its name.
  Print([](SelectPDF& s) {
    EXPECT_EQ(s.Caption(), "Отметььте нужные");
    s.cmdSelect[0].Value(true);
    s.cmdPrint.Value(true);
  });
  EXPECT_THAT(captions, ElementsAre("ЭМ-100 1001", "ЭМ-200 2002   БРАК", "УЗ-50 3003"));
  EXPECT_THAT(values, ElementsAre(1, 0, 1));
  ASSERT_THAT(Documents(), ElementsAre("УЗ-50 3003.pdf", "ЭМ-100 1001.pdf", "ЭМ-200 2002.pdf"));
  const std::string pdf = dir + "/pdf/";
  const std::pair<const char*, const char*> docs[] = {
      {"ЭМ-100 1001", "ЭМ-100 № 1001"}, {"ЭМ-200 2002", "ЭМ-200 № 2002"}, {"УЗ-50 3003", "УЗ-50 № 3003"}};
  for (const auto& [name, device] : docs) {
    const std::string text = officetest::Output("pdftotext '" + pdf + name + ".pdf' - 2>&1");
    EXPECT_THAT(text, HasSubstr(device)) << name;
    EXPECT_THAT(text, HasSubstr("Вид поверки")) << name;
  }
  // Printed in row order, one after the other.
  EXPECT_LE(fs::last_write_time(pdf + "ЭМ-100 1001.pdf"), fs::last_write_time(pdf + "ЭМ-200 2002.pdf"));
  EXPECT_LE(fs::last_write_time(pdf + "ЭМ-200 2002.pdf"), fs::last_write_time(pdf + "УЗ-50 3003.pdf"));
  EXPECT_FALSE(w->ExcWB());
  ExpectCleanEnd();

  // "Закрыть" prints none even with every box ticked; "-" clears every box.
  struct Case {
    const char* what;
    std::function<void(SelectPDF&)> act;
  };
  for (const Case& c : {Case{"Закрыть after +",
                             [](SelectPDF& s) {
                               s.cmdSelect[0].Value(true);
                               s.cmdClose.Value(true);
                             }},
                        Case{"- then Печать", [](SelectPDF& s) {
                               s.cmdSelect[1].Value(true);
                               for (int i : s.CheckLst.Indexes()) EXPECT_EQ(s.CheckLst[i].Value(), ui::vbUnchecked);
                               s.cmdPrint.Value(true);
                             }}}) {
    SCOPED_TRACE(c.what);
    ClearDocuments();
    Print(c.act);
    EXPECT_TRUE(Documents().empty());
    ExpectCleanEnd();
  }
}

TEST_F(PdfOffice, OneDeviceGivesOneBoxAndAWindowThatFitsIt) {
  Protocol({Record("ЭМ-100", "1001", 1, 100, 100.2)});
  double height = 0, inner = 0, closeHeight = 0;
  Print([&](SelectPDF& s) {
    height = s.Height();
    inner = s.ScaleHeight();
    closeHeight = s.cmdClose.Height();
    s.cmdPrint.Value(true);
  });
  EXPECT_THAT(captions, ElementsAre("ЭМ-100 1001"));
  EXPECT_EQ(inner, 120 + 420 + 60 + closeHeight + 120);
  EXPECT_GT(height, inner);
  EXPECT_THAT(Documents(), ElementsAre("ЭМ-100 1001.pdf"));
  ExpectCleanEnd();
}

// Two meters of one long model whose serial numbers start alike: each sheet, and so each document, keeps its serial
// number whole and gives up the end of the model. The model has no allowance on "TypePnt": its meters are marked not
// assessed on their sheets and in the check list, not ticked, never passed as good nor called rejected; a listed
// model within its allowance is good.
TEST_F(PdfOffice, SerialsStayWholeAndAModelWithoutAllowanceIsNotAssessed) {
  const std::string model = "Расходомер электромагнитный ЭМ-41";
  Protocol({Record(model, "100001", 1, 100, 101.9), Record(model, "100002", 2, 100, 100.1),
            Record("ЭМ-100", "1001", 3, 100, 100.2)});
  Print([](SelectPDF& s) {
    s.cmdSelect[0].Value(true);
    s.cmdPrint.Value(true);
  });
  const std::string a = "Расходомер электромаг 100001", b = "Расходомер электромаг 100002";
  EXPECT_THAT(captions, ElementsAre(a + "   НЕ ОЦЕНЕН", b + "   НЕ ОЦЕНЕН", "ЭМ-100 1001"));
  EXPECT_THAT(values, ElementsAre(0, 0, 1));
  ASSERT_THAT(Documents(), ElementsAre(a + ".pdf", b + ".pdf", "ЭМ-100 1001.pdf"));
  for (const std::string& name : {a, b}) {
    const std::string text = officetest::Output("pdftotext -layout '" + dir + "/pdf/" + name + ".pdf' - 2>&1");
    EXPECT_THAT(text, HasSubstr("Не оценен: допуск модели не задан")) << name;
    EXPECT_THAT(text, HasSubstr("не задан")) << name;
    EXPECT_THAT(text, ::testing::Not(HasSubstr("Годен"))) << name;
  }
  const std::string good = officetest::Output("pdftotext -layout '" + dir + "/pdf/ЭМ-100 1001.pdf' - 2>&1");
  EXPECT_THAT(good, HasSubstr("Годен"));
  ExpectCleanEnd();
}

// A report whose first sheet has no table around A1: no window, nothing printed, the report closed and the office
// ended.
TEST_F(PdfOffice, NoTableNoWindowNothingPrinted) {
  auto started = office::lo::Start({.headless = true});
  ASSERT_TRUE(started) << started.error().description;
  auto app = started.value();
  auto wb = app->Add().value();
  ASSERT_TRUE(wb->AddSheet());
  ASSERT_TRUE(wb->Sheet(2).value()->Cells(1, 1).value()->Value(Variant("лист без таблицы")));
  auto st = PdfRoute::PrintSheetsToPdf(*w, wb);
  EXPECT_TRUE(st) << st.error().description;
  EXPECT_FALSE(app->Alive());
  EXPECT_TRUE(Documents().empty());
  ExpectCleanEnd();
}

// A printer the office refuses: the run ends with the office's message, the copy in work is deleted and the office
// ends.
TEST_F(PdfOffice, RefusedPrintLeavesNoCopy) {
  ui->SetPrinters({{"Принтер", 210, 297, false}, {"Нет такой очереди", 210, 297, false}}, 0);
  pdfPrinter = "Нет такой очереди";
  ui->ExpectModal("SelectPDF", [](ui::Form& f) { dynamic_cast<SelectPDF&>(f).cmdPrint.Value(true); });
  ui->ExpectMsgBox(ui::Containing("The printer \"Нет такой очереди\" is not installed"), ui::vbOK);
  w->PrintReport(1);
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_TRUE(Documents().empty());
  ExpectCleanEnd();
}

// A PDF printer whose queue does not accept jobs: the office takes the job without a word, but the job never
// reaches the queue; the run ends in the failure box, no copy left, the office ended.
TEST_F(PdfOffice, PrinterThatRefusesTheJobEndsInTheFailureBox) {
  officetest::PrintServer cups;
  ASSERT_TRUE(cups.Ready()) << cups.Log();
  ui->SetPrinters({{"Принтер", 210, 297, false}, {"Refuses", 210, 297, false}}, 0);
  pdfPrinter = "Refuses";
  ui->ExpectModal("SelectPDF", [](ui::Form& f) { dynamic_cast<SelectPDF&>(f).cmdPrint.Value(true); });
  ui->ExpectMsgBox(ui::Containing("Что-то не так!\r\nLibreOffice\r\nPrintOut: The job for \"Refuses\""), ui::vbOK);
  w->PrintReport(1);
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_TRUE(Documents().empty());
  EXPECT_THAT(cups.Log(), ::testing::HasSubstr("not-accepting-jobs"));
  ExpectCleanEnd();
}

}  // namespace
