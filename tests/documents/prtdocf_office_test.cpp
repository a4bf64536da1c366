// The documents window's commands on the recording office: what each asks of the office, the workbook it shows
// and that workbook's events (double clicks in the preview, the close, the saves), the reuse of the shown
// workbook's office, and the failures that end in one box.
#include "platform/basic/datetime.h"
#include "tests/documents/docs_fixture.h"

namespace {

using namespace docstest;

class DocsOfficeTest : public DocsTest {
 protected:
  PrtDocF& Ready() {
    PrtDocF& d = Open();
    VerifierName() = "Иванов";
    return d;
  }
};

const std::string kSomethingWrong = "Что-то не так!";

// The preview: "Контрольные проливки" shown, the double clicks on the kind of verification, a close without a
// question that lets the office go.
TEST_F(DocsOfficeTest, PreviewShowsTheReportAndCyclesTheKindOfVerification) {
  PrtDocF& d = Ready();
  Cfg().FlowUnit = 1;
  Cfg().TmplShow = 1;
  d.PrintReport(2);
  ASSERT_EQ(apps.size(), 1u);
  office::RecordingApplication& app = App();
  EXPECT_TRUE(Logged(app, "Run ReportN_Prt(String,String,Integer,Long,String)"));
  // The values in the macro's order: data file, verifier, flow unit, what to show, template folder.
  const auto args = app.LastArgs("ReportN_Prt");
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, (std::vector<std::string>{"String " + dir + "/Protocol.txt", "String " + VerifierName(),
                                             "Integer 1", "Long 1", "String " + dir}));
  EXPECT_TRUE(Logged(app, "Add " + dir + "/WBReport.ots"));
  ASSERT_TRUE(Shown());
  EXPECT_EQ(d.DocKind(), PrtDocF::kPreview);
  EXPECT_TRUE(d.DiscardOnClose());
  EXPECT_EQ(Shown()->CaptionText(), "Контрольные проливки");
  EXPECT_EQ(Shown()->SheetsCount(), 3);  // the report, the template's workbook closed
  EXPECT_TRUE(app.Visible());
  EXPECT_FALSE(ui::Hourglass());

  auto sheet = Shown()->SheetAt(2);
  sheet->Type(4, 2, Variant("Вид поверки"));
  sheet->Type(3, 7, Variant(double(stx::Year(stx::Today()))));
  sheet->Type(4, 7, Variant("Первичная"));
  const std::string year = std::to_string(stx::Year(stx::Today()));
  struct Step {
    const char* kind;
    std::string yearAbove;
  };
  for (const Step& s : {Step{"Периодическая", ""}, Step{"Внеочередная", ""}, Step{"Первичная", year},
                        Step{"Периодическая", ""}}) {
    EXPECT_TRUE(Shown()->OperatorDoubleClick(2, 4, 7));  // no editing in the cell
    EXPECT_EQ(stx::CStr(sheet->Stored(4, 7)), s.kind);
    EXPECT_EQ(stx::CStr(sheet->Stored(3, 7)), s.yearAbove) << s.kind;
  }
  // Another text becomes "Первичная"; an earlier year above stays.
  sheet->Type(4, 7, Variant("что-то"));
  sheet->Type(3, 7, Variant(2001.0));
  Shown()->OperatorDoubleClick(2, 4, 7);
  EXPECT_EQ(stx::CStr(sheet->Stored(4, 7)), "Первичная");
  sheet->Type(4, 7, Variant("Первичная"));
  Shown()->OperatorDoubleClick(2, 4, 7);
  EXPECT_EQ(stx::CStr(sheet->Stored(3, 7)), "2001");
  // Columns 1 to 5, and a label that is another, change nothing.
  sheet->Type(4, 1, Variant("Первичная"));
  Shown()->OperatorDoubleClick(2, 4, 1);
  Shown()->OperatorDoubleClick(2, 4, 8);
  EXPECT_EQ(stx::CStr(sheet->Stored(4, 1)), "Первичная");
  EXPECT_EQ(stx::CStr(sheet->Stored(4, 8)), "");

  Shown()->Change();
  auto shown = Shown();
  shown->OperatorClose();  // no question: an unexpected box would fail the test
  EXPECT_FALSE(shown->IsOpen());
  EXPECT_TRUE(app.HasQuit());
  EXPECT_FALSE(d.ExcWB());
  EXPECT_EQ(d.DocKind(), PrtDocF::kView);
}

// Printing: the first sheet deleted, the others in one job of 1 or 2 copies, no question, the office quits; a
// preview's office stays without its workbook and printing runs in a new one.
TEST_F(DocsOfficeTest, PrintOnceAndTwice) {
  PrtDocF& d = Ready();
  d.PrintReport(2);
  ASSERT_EQ(apps.size(), 1u);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    d.PrintReport(static_cast<int16_t>(mode));
    office::RecordingApplication& app = App();
    const std::vector<std::string> tail(app.Log().end() - 7, app.Log().end());
    EXPECT_EQ(tail, (std::vector<std::string>{"DisplayAlerts False", "DeleteSheet Sheet1", "DisplayAlerts True",
                                              "PrintOut " + std::to_string(mode + 1) + " Sheet2,Sheet3",
                                              "Saved =True", "Quit", "Closed "}));
    EXPECT_FALSE(d.ExcWB());
  }
  ASSERT_EQ(apps.size(), 3u);
  EXPECT_FALSE(apps[0]->HasQuit());  // the preview's office, without its workbook
  EXPECT_EQ(apps[0]->WorkbooksCount(), 0);
}

// A report macro that leaves no workbook: nothing printed or shown, no box.
TEST_F(DocsOfficeTest, NoReportNoPrintNoBox) {
  PrtDocF& d = Ready();
  macrosLeaveBook = false;
  for (int16_t mode : {0, 2}) {
    d.PrintReport(mode);
    EXPECT_FALSE(d.ExcWB());
    EXPECT_EQ(App().WorkbooksCount(), 0);
    for (const std::string& e : App().Log()) EXPECT_EQ(e.find("PrintOut"), std::string::npos) << e;
    EXPECT_FALSE(App().Visible());
    EXPECT_FALSE(ui::Hourglass());
  }
}

// The show commands: their captions; one shown while another is shown closes it through its handler and uses the
// same office.
TEST_F(DocsOfficeTest, ShowCommandsReuseTheShownWorkbooksOffice) {
  PrtDocF& d = Ready();
  struct Cmd {
    std::function<void()> run;
    const char* caption;
    const char* macro;
  };
  const std::vector<Cmd> cmds = {{[&] { d.RunProtocolMacro(0); }, "Протоколы проливок", "Protocol_Split(String,Integer,Long)"},
                                 {[&] { d.RunProtocolMacro(2); }, "Наклейки", "Resum_Prt(String)"},
                                 {[&] { d.ShowRunMonitors(); }, "Мониторы проливок", "Monitor(String)"},
                                 {[&] { d.ShowAdcCodes(); }, "Коды АЦП", "CodeADC(String)"}};
  std::shared_ptr<office::RecordingWorkbook> before;
  for (const Cmd& c : cmds) {
    SCOPED_TRACE(c.caption);
    c.run();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_TRUE(Logged(App(), std::string("Run ") + c.macro));
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Shown()->CaptionText(), c.caption);
    EXPECT_EQ(d.DocKind(), PrtDocF::kView);
    EXPECT_TRUE(d.DiscardOnClose());
    EXPECT_FALSE(d.ClosingByProgram());
    EXPECT_FALSE(App().HasQuit());
    EXPECT_EQ(App().WorkbooksCount(), 1);
    if (before) {
      EXPECT_FALSE(before->IsOpen());
    }
    before = Shown();
  }
  // A double click in a view is the office's own (editing starts).
  Shown()->SheetAt(1)->Type(1, 2, Variant("Вид поверки"));
  EXPECT_FALSE(Shown()->OperatorDoubleClick(1, 1, 7));
  // A plain Save of a view is refused; Save As goes on.
  EXPECT_FALSE(Shown()->OperatorSave(false));
  EXPECT_TRUE(Shown()->OperatorSave(true));
  before->OperatorClose();
  EXPECT_TRUE(App().HasQuit());
}

// The journal: rows appended with their mark; Save refused, Save As goes on; the close question saves without the
// fill (Yes) or keeps the file (No); the office quits either way.
TEST_F(DocsOfficeTest, JournalCloseQuestion) {
  Cfg().JournalFile = dir + "/Журнал.xls";
  Touch(Cfg().JournalFile);
  for (int answer : {ui::vbYes, ui::vbNo}) {
    SCOPED_TRACE(answer == ui::vbYes ? "Yes" : "No");
    PrtDocF& d = Ready();
    d.RunProtocolMacro(3);
    ASSERT_TRUE(Shown());
    auto journal = Shown();
    EXPECT_EQ(journal->FullName(), Cfg().JournalFile);
    EXPECT_EQ(journal->CaptionText(), "Журнал учета");
    EXPECT_EQ(d.DocKind(), PrtDocF::kJournal);
    EXPECT_FALSE(d.DiscardOnClose());
    EXPECT_FALSE(d.ClosingByProgram());
    ASSERT_TRUE(d.NewRowMarks().IsArray());
    EXPECT_EQ(App().WorkbooksCount(), 1);  // the template's workbook closed

    EXPECT_FALSE(journal->OperatorSave(false));
    EXPECT_FALSE(journal->Saved());
    ui->ExpectMsgBox(ui::Exactly("Сохранить изменения в Журнал.xls?"), answer);
    journal->OperatorClose();
    EXPECT_EQ(ui->Boxes().back().buttons, ui::vbYesNo | ui::vbSystemModal);
    EXPECT_TRUE(App().HasQuit());
    EXPECT_FALSE(d.ExcWB());
    if (answer == ui::vbYes) {
      EXPECT_EQ(journal->SaveCount(), 1);
      EXPECT_EQ(journal->SheetAt(1)->Formats(), (std::vector<std::string>{"R3C1:R4C1024 NoFill"}));
      EXPECT_EQ(shellLog, (std::vector<std::string>{"main off", "main on"}));
      EXPECT_TRUE(d.NewRowMarks().IsEmpty());
      EXPECT_EQ(d.DocKind(), PrtDocF::kView);
    } else {
      EXPECT_EQ(journal->SaveCount(), 0);
      EXPECT_TRUE(journal->SheetAt(1)->Formats().empty());
      EXPECT_EQ(d.DocKind(), PrtDocF::kJournal);
    }
    w->UnloadSilently();
    shellLog.clear();
  }
}

// A journal save that fails in the close question: the office's error with Retry and Cancel; Retry saves again,
// Cancel lets the close go on without saving. A mark past the last sheet is reported and the save still runs.
TEST_F(DocsOfficeTest, JournalSaveFailuresInTheCloseQuestion) {
  Cfg().JournalFile = dir + "/j.xls";
  Touch(Cfg().JournalFile);
  marks = {Variant(), Variant(3), Variant(2)};
  PrtDocF& d = Ready();
  d.RunProtocolMacro(3);
  // The data file first, the journal second, as the macro takes them.
  ASSERT_EQ(App().LastArgs("Jurnal"),
            (std::vector<std::string>{"String " + dir + "/Protocol.txt", "String " + Cfg().JournalFile}));
  auto journal = Shown();
  ASSERT_TRUE(journal);
  ui->ExpectMsgBox(ui::Exactly("Сохранить изменения в j.xls?"), ui::vbYes);
  ui->ExpectMsgBox(ui::Exactly(kSomethingWrong + "\r\nRecording office\r\nSubscript out of range"), ui::vbOK);
  journal->OperatorClose();
  EXPECT_EQ(journal->SaveCount(), 1);
  EXPECT_EQ(journal->SheetAt(1)->Formats().size(), 1u);
  EXPECT_TRUE(App().HasQuit());

  marks = {Variant(), Variant(3)};
  d.RunProtocolMacro(3);
  journal = Shown();
  ASSERT_TRUE(journal);
  App().Kill();
  ui->ExpectMsgBox(ui::Exactly("Сохранить изменения в j.xls?"), ui::vbYes);
  ui->ExpectMsgBox(ui::Containing(kSomethingWrong), ui::vbOK);  // the marks: the office is gone
  ui->ExpectMsgBox(ui::Containing(""), ui::vbRetry);
  ui->ExpectMsgBox(ui::Containing(""), ui::vbCancel);
  journal->OperatorClose();
  const auto& boxes = ui->Boxes();
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[boxes.size() - 1].buttons, ui::vbRetryCancel | ui::vbCritical | ui::vbSystemModal);
  EXPECT_EQ(boxes[boxes.size() - 2].buttons, ui::vbRetryCancel | ui::vbCritical | ui::vbSystemModal);
  EXPECT_EQ(journal->SaveCount(), 0);
  EXPECT_FALSE(d.ExcWB());
  ASSERT_FALSE(shellLog.empty());
  EXPECT_EQ(shellLog.back(), "main on");
}

// The control points: the template itself opens on "TypePnt"; its close runs "CorCode" and the office quits; Save
// is refused there too.
TEST_F(DocsOfficeTest, ControlPointsCloseRunsCorCode) {
  std::filesystem::remove(dir + "/Protocol.txt");  // not needed here
  PrtDocF& d = Open();
  d.EditControlPoints();
  ASSERT_TRUE(Shown());
  auto tmpl = Shown();
  EXPECT_EQ(tmpl->FullName(), dir + "/WBReport.ots");
  EXPECT_EQ(tmpl->ActiveSheet().value()->Name().value(), "TypePnt");
  EXPECT_EQ(d.DocKind(), PrtDocF::kControlPoints);
  EXPECT_FALSE(d.DiscardOnClose());
  EXPECT_TRUE(App().Visible());
  EXPECT_FALSE(tmpl->OperatorSave(false));
  tmpl->OperatorClose();
  EXPECT_TRUE(Logged(App(), "Run CorCode()"));
  EXPECT_EQ(stx::CStr(tmpl->SheetAt(2)->Stored(1, 3)), "sorted");
  EXPECT_TRUE(App().HasQuit());
  EXPECT_EQ(d.DocKind(), PrtDocF::kView);
}

// A command while the control points are shown runs "CorCode" through the close and keeps the office.
TEST_F(DocsOfficeTest, CommandClosesTheShownWorkbookThroughItsHandler) {
  PrtDocF& d = Ready();
  d.EditControlPoints();
  auto tmpl = Shown();
  d.ShowRunMonitors();
  EXPECT_FALSE(tmpl->IsOpen());
  EXPECT_TRUE(Logged(App(), "Run CorCode()"));
  EXPECT_FALSE(App().HasQuit());
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(Shown()->CaptionText(), "Мониторы проливок");
  // The window's unload closes the shown workbook as the operator would: the office goes.
  ASSERT_TRUE(w->Unload());
  EXPECT_TRUE(App().HasQuit());
}

// A "ReportN_Prt" of another parameter count: the two-line critical box, the office quits.
TEST_F(DocsOfficeTest, WrongArgumentCountOfTheReportMacro) {
  reportArgs = 4;
  PrtDocF& d = Ready();
  ui->ExpectMsgBox(ui::Exactly("Неверное число аргументов при обращении к ReportN_Prt.\r\n"
                               "Возможно, используется устаревшая версия файла wbReport.ots"),
                   ui::vbOK);
  d.PrintReport(0);
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal);
  EXPECT_TRUE(App().HasQuit());
  EXPECT_FALSE(ui::Hourglass());
}

// Without an office every command that starts one ends in "Что-то не так!" with the source and description.
TEST_F(DocsOfficeTest, NoOfficeAtAll) {
  noOffice = true;
  Cfg().JournalFile = dir + "/j.xls";
  Touch(Cfg().JournalFile);
  PrtDocF& d = Ready();
  for (auto cmd : std::vector<std::function<void()>>{[&] { d.PrintReport(0); }, [&] { d.PrintReport(2); },
                                                     [&] { d.ShowRunMonitors(); }, [&] { d.RunProtocolMacro(3); },
                                                     [&] { d.EditControlPoints(); }}) {
    ui->ExpectMsgBox(ui::Exactly(kSomethingWrong + "\r\nOffice\r\nIt is not installed"), ui::vbOK);
    cmd();
    EXPECT_EQ(ui->Boxes().back().buttons, ui::vbOKOnly | ui::vbSystemModal);
    EXPECT_FALSE(ui::Hourglass());
    EXPECT_FALSE(d.ExcWB());
  }
}

// A journal macro whose result is no (workbook, marks) pair, and an office gone under a shown workbook: one box,
// the office let go, the next command starts afresh.
TEST_F(DocsOfficeTest, FailuresAfterTheOfficeWorkBegan) {
  Cfg().JournalFile = dir + "/j.xls";
  Touch(Cfg().JournalFile);
  PrtDocF& d = Ready();
  journalGivesBook = false;
  ui->ExpectMsgBox(ui::Exactly(kSomethingWrong + "\r\nJurnal\r\nSubscript out of range"), ui::vbOK);
  d.RunProtocolMacro(3);
  EXPECT_TRUE(App().HasQuit());
  EXPECT_FALSE(d.ClosingByProgram());
  EXPECT_FALSE(d.ExcWB());

  d.ShowAdcCodes();
  ASSERT_TRUE(Shown());
  App().Kill();
  ui->ExpectMsgBox(ui::Containing(kSomethingWrong), ui::vbOK);
  d.ShowRunMonitors();
  EXPECT_FALSE(d.ExcWB());
  d.ShowRunMonitors();
  EXPECT_EQ(apps.size(), 3u);
  EXPECT_EQ(Shown()->CaptionText(), "Мониторы проливок");
}

}  // namespace
