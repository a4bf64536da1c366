// The commands of the documents window: each checks its inputs, takes an office application, makes a workbook from
// one of the program's templates, runs one of the template's macros on the window's choices and prints, shows or
// hands on the result. Once the office work has begun, any failure ends in one box and the office is let go.
#include <utility>
#include <vector>

#include "config/settings.h"
#include "documents/prtdocf.h"
#include "platform/files/files.h"

namespace ui = stx::ui;
using stx::Variant;
using stx::office::Error;
using stx::office::Status;
using stx::office::Workbook;

namespace {

// The leading slash matters because these are appended to Cfg().TemplateDir as they stand: a
// TemplateDir of "/opt/t" gives "/opt/t/WBReport.ots".
constexpr const char* kReportTemplate = "/WBReport.ots";
constexpr const char* kSpillTemplate = "/wbSpill.ots";
constexpr const char* kTuneTemplate = "/wbTune.ots";

// A path names a file when the file system finds an ordinary file there; a path the search itself cannot take (a
// folder, an unreachable place, a malformed name) counts as missing.
bool FileThere(const std::string& path) { return !path.empty() && stx::files::FileExists(path); }

Variant Str(const std::string& s) { return Variant(s); }

}  // namespace

// What varies between the commands that go through RunShowCommand. Callers fill it by position, so
// the order of the members must not change; the two flags stay false when a caller leaves them
// out.
struct PrtDocF::ShowCommand {
  const char* templ;
  const char* macro;
  const char* caption;
  // Passed to the macro by position. The list is built before RunShowCommand checks the data file,
  // so it may hold an empty path, but then the check returns before the macro runs.
  std::vector<Variant> args;
  // The macro leaves its result as the first workbook once the one made from the template is closed.
  bool resultFirst = false;
  // The failure path marks the workbooks in work saved before the office goes.
  bool markSaved = false;
};

// A path that names no file leaves both the path and the shown name empty, so CheckDataFile later
// reports that no file is given. For a file that exists, dataFileName_ is not touched here.
void PrtDocF::SetDataFile(const std::string& path) {
  dataFile_ = path;
  if (!FileThere(dataFile_)) {
    dataFileName_.clear();
    dataFile_.clear();
  }
  pbCmd[3].Enabled(false);
}

// Tests nothing itself: it shows the message and returns false, so a check can report and fail in
// one return statement.
bool PrtDocF::Check(const std::string& message) {
  ui::MsgBox(message, ui::vbOKOnly | ui::vbSystemModal);
  return false;
}

// The file is looked up again although SetDataFile did so, because it can disappear between the
// choice and the command.
bool PrtDocF::CheckDataFile() {
  if (dataFile_.empty()) return Check("Не указан файл данных!");
  if (!FileThere(dataFile_)) return Check("Файл " + dataFile_ + " не найден!");
  return true;
}

bool PrtDocF::CheckTemplate(const std::string& path) {
  if (!FileThere(path)) return Check("Файл шаблона " + path + " не найден!");
  return true;
}

void PrtDocF::ShowFailure(const Error& e) {
  ui::MsgBox("Что-то не так!" + std::string(ui::vbCrLf) + e.source + ui::vbCrLf + e.description,
             ui::vbOKOnly | ui::vbSystemModal);
}

// Set docKind_ before calling: it decides here whether double clicks are connected. The previous
// workbook is dropped first, so handlers are connected to one workbook at a time; a null argument
// only drops.
void PrtDocF::Hold(std::shared_ptr<Workbook> wb) {
  Drop();
  excWB_ = std::move(wb);
  if (!excWB_) return;
  closeId_ = excWB_->ConnectBeforeClose([this](bool& Cancel) { ExcWB_BeforeClose(Cancel); });
  saveId_ = excWB_->ConnectBeforeSave([this](bool SaveAsUI, bool& Cancel) { ExcWB_BeforeSave(SaveAsUI, Cancel); });
  // Only the report preview answers double clicks; every other shown workbook behaves as the office's own.
  if (docKind_ == kPreview) {
    excWB_->DoubleClickCancels(true);
    clickId_ = excWB_->ConnectSheetBeforeDoubleClick(
        [this](stx::office::Worksheet& Sh, stx::office::Range& Target, bool& Cancel) {
          ExcWB_SheetBeforeDoubleClick(Sh, Target, Cancel);
        });
  }
}

// Disconnects and forgets the workbook without closing it. The local pointer keeps it alive until
// its handlers are off, while excWB_ already reads as empty. An id of 0 means not connected, which
// is the usual state of clickId_ outside the preview.
void PrtDocF::Drop() {
  if (!excWB_) return;
  const auto wb = std::move(excWB_);
  excWB_.reset();
  wb->DisconnectBeforeClose(closeId_);
  wb->DisconnectBeforeSave(saveId_);
  if (clickId_) wb->DisconnectSheetBeforeDoubleClick(clickId_);
  closeId_ = saveId_ = clickId_ = 0;
}

// The flag is up just while Close runs, so that ExcWB_BeforeClose can tell this close from the
// operator's. The workbook stays in excWB_; the caller drops it after success.
Status PrtDocF::CloseShown() {
  if (!excWB_) return {};
  closingByProgram_ = true;
  Status s = excWB_->Close();
  closingByProgram_ = false;
  return s;
}

// The shown workbook's application when a workbook is shown (it is closed through its handler, the office stays),
// else a new one.
Status PrtDocF::TakeOffice() {
  // Both failures in this branch return before xlApp_ is set, so the caller's failure path finds
  // no application to quit.
  if (!excWB_) {
    auto& start = GetShell().StartOffice;
    if (!start) return Error{stx::office::kCannotStart, "StendixR", "No office application is installed"};
    auto app = start();
    if (!app) return app.status();
    xlApp_ = app.value();
    return {};
  }
  // Taken before the close, since the application is reached through the workbook. If the close
  // then fails, xlApp_ is already set and the caller's failure path quits that office.
  xlApp_ = excWB_->App();
  closingByProgram_ = true;
  Status s = excWB_->Close();
  // Pending events are handled while closingByProgram_ is still true, so a late one from this
  // close still counts as the program's.
  ui::DoEvents();
  closingByProgram_ = false;
  if (s.ok() && !xlApp_) return stx::office::NotAvailable("StendixR");
  return s;
}

// ---------------------------------------------------------------------------------------------------- report

void PrtDocF::PrintReport(int16_t mode) {
  // Mode 2 shows the report as a preview. Mode 1 goes to the PDF output when that route is on,
  // otherwise to PrintOut with 2 as its first argument; other modes print with 1.
  if (VerifierName().empty()) {
    Check("Нужно указать фамилию госповерителя!");
    return;
  }
  if (!CheckDataFile()) return;
  const std::string templ = Cfg().TemplateDir + kReportTemplate;
  if (!CheckTemplate(templ)) return;
  ui::SetHourglass(true);
  Shell& shell = GetShell();
  std::shared_ptr<Workbook> wb;
  // The office work runs in a lambda so that each early return lands in st, and the failure box,
  // the release of the office and the cursor are handled once below.
  const Status st = [&]() -> Status {
    if (excWB_) {
      // The instance that showed it keeps running without it; the report is made in a new one.
      if (Status s = CloseShown(); !s) return s;
      Drop();
    }
    const bool pdf = pdfRoute_ && mode == 1 && shell.PrintSheetsToPdf;
    if (!shell.StartOffice)
      return Error{stx::office::kCannotStart, "StendixR", "No office application is installed"};
    auto app = shell.StartOffice();
    if (!app) return app.status();
    xlApp_ = app.value();
    discardOnClose_ = true;
    docKind_ = kView;
    auto made = xlApp_->Add(templ);
    if (!made) return made.status();
    wb = made.value();
    // Arguments go by position, and the casts fix the integer width each Variant carries, so order
    // and types must match the macro in the template.
    auto run = xlApp_->Run(*wb, "ReportN_Prt",
                           {Str(dataFile_), Str(VerifierName()), Variant(static_cast<int16_t>(Cfg().FlowUnit)),
                            Variant(static_cast<int32_t>(Cfg().TmplShow)), Str(Cfg().TemplateDir)});
    if (!run) return run.status();
    if (Status s = wb->Close(); !s) return s;
    // Emptied at once so that the failure path does not touch a closed workbook.
    wb.reset();
    // With no workbook left there is no report: the command ends as a success, with nothing
    // printed and no box.
    if (xlApp_->WorkbooksCount() == 0) return {};
    auto first = xlApp_->Workbooks(1);
    if (!first) return first.status();
    wb = first.value();
    if (pdf) return shell.PrintSheetsToPdf(*this, wb);
    if (mode == 2) {
      // Must precede Hold, which connects the double clicks only for kPreview. The window is made
      // visible after that, so the handlers are in place before the operator can act.
      docKind_ = kPreview;
      Hold(wb);
      if (Status s = xlApp_->Visible(true); !s) return s;
      return wb->Caption("Контрольные проливки");
    }
    // Deleting a sheet normally asks for confirmation, which would stall a hidden office. If the
    // deletion fails, alerts stay off, but the failure path quits this instance.
    xlApp_->DisplayAlerts(false);
    auto sheet = wb->Sheet(1);
    if (!sheet) return sheet.status();
    if (Status s = sheet.value()->Delete(); !s) return s;
    xlApp_->DisplayAlerts(true);
    if (Status s = wb->PrintOut(mode == 1 ? 2 : 1, {}, shell.PrintToFile); !s) return s;
    ui::Wait(50);
    ui::DoEvents();
    // Marked saved so that Quit has no unsaved changes to ask about.
    wb->Saved(true);
    xlApp_->Quit();
    return {};
  }();
  if (!st) {
    const Error& e = st.error();
    // Recognised by its text, this case gets its own advice: five arguments are passed, so a
    // template whose ReportN_Prt takes four would end here.
    if (e.description == stx::office::kWrongArgumentCountText)
      ui::MsgBox("Неверное число аргументов при обращении к ReportN_Prt." + std::string(ui::vbCrLf) +
                     "Возможно, используется устаревшая версия файла wbReport.ots",
                 ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal);
    else
      ShowFailure(e);
    // Without an application the failure came before one was started, and there is nothing to
    // quit. Otherwise the workbooks are marked saved and the handlers disconnected before Quit, so
    // quitting neither asks nor calls back into the window.
    if (xlApp_) {
      if (wb) wb->Saved(true);
      wb.reset();
      closingByProgram_ = true;
      if (excWB_) excWB_->Saved(true);
      Drop();
      closingByProgram_ = false;
      xlApp_->Quit();
    }
  }
  wb.reset();
  xlApp_.reset();
  ui::SetHourglass(false);
}

// ---------------------------------------------------------------------------------------------------- show commands

void PrtDocF::RunShowCommand(const ShowCommand& c) {
  if (!CheckDataFile()) return;
  const std::string templ = Cfg().TemplateDir + c.templ;
  if (!CheckTemplate(templ)) return;
  ui::SetHourglass(true);
  std::shared_ptr<Workbook> wb;
  const Status st = [&]() -> Status {
    // TakeOffice reads the application from excWB_, so Drop has to come after it; the other way
    // round, a second office would be started.
    if (Status s = TakeOffice(); !s) return s;
    Drop();
    discardOnClose_ = true;
    docKind_ = kView;
    auto made = xlApp_->Add(templ);
    if (!made) return made.status();
    wb = made.value();
    auto run = xlApp_->Run(*wb, c.macro, c.args);
    if (!run) return run.status();
    // Workbooks count from 1. With the template's workbook first and the macro's result second,
    // closing the former moves the result to place 1.
    if (c.resultFirst) {
      if (Status s = wb->Close(); !s) return s;
      wb.reset();
      auto first = xlApp_->Workbooks(1);
      if (!first) return first.status();
      wb = first.value();
    }
    if (Status s = wb->Caption(c.caption); !s) return s;
    if (Status s = xlApp_->Visible(true); !s) return s;
    // The last step that can fail is past. From here the application is reached through the held
    // workbook, as TakeOffice does for the next command.
    xlApp_.reset();
    Hold(std::move(wb));
    return {};
  }();
  if (!st) {
    ShowFailure(st.error());
    if (xlApp_) {
      if (c.markSaved) {
        if (wb) wb->Saved(true);
        closingByProgram_ = true;
        if (excWB_) excWB_->Saved(true);
        Drop();
        closingByProgram_ = false;
      }
      xlApp_->Quit();
    }
    // Outside the test above because TakeOffice can fail with no application while the earlier
    // workbook is still held.
    Drop();
  }
  xlApp_.reset();
  ui::SetHourglass(false);
}

void PrtDocF::ShowRunMonitors() {
  // Both flags stay false: the workbook made from the template is itself the one shown.
  RunShowCommand({kSpillTemplate, "Monitor", "Мониторы проливок", {Str(dataFile_)}});
}

void PrtDocF::ShowAdcCodes() { RunShowCommand({kTuneTemplate, "CodeADC", "Коды АЦП", {Str(dataFile_)}}); }

void PrtDocF::RunProtocolMacro(int16_t kind) {
  // Kinds 0, 2 and 3 are handled; any other value, 1 included, does nothing.
  if (kind == 0) {
    RunShowCommand({kReportTemplate,
                    "Protocol_Split",
                    "Протоколы проливок",
                    {Str(dataFile_), Variant(static_cast<int16_t>(Cfg().FlowUnit)),
                     Variant(static_cast<int32_t>(Cfg().TmplShow))},
                    true,
                    true});
    return;
  }
  if (kind == 2) {
    RunShowCommand({kReportTemplate, "Resum_Prt", "Наклейки", {Str(dataFile_)}, true, true});
    return;
  }
  if (kind != 3) return;

  // The register journal: the macro opens the journal workbook and appends to it.
  if (!CheckDataFile()) return;
  const std::string& journal = Cfg().JournalFile;
  if (journal.empty()) {
    Check("Не указан файл журнала!");
    return;
  }
  if (!FileThere(journal)) {
    Check("Файл " + journal + " не найден!");
    return;
  }
  const std::string templ = Cfg().TemplateDir + kReportTemplate;
  if (!CheckTemplate(templ)) return;
  ui::SetHourglass(true);
  // The template's workbook and the journal are kept apart so that a failure between the macro and
  // the hand-over can mark both saved.
  std::shared_ptr<Workbook> wb, jwb;
  const Status st = [&]() -> Status {
    if (Status s = TakeOffice(); !s) return s;
    Drop();
    discardOnClose_ = true;
    docKind_ = kView;
    auto made = xlApp_->Add(templ);
    if (!made) return made.status();
    wb = made.value();
    // Stays up through the macro and the closing of the template's workbook. An early return
    // leaves it up; the line after the failure block lowers it on every path.
    closingByProgram_ = true;
    auto r = xlApp_->Run(*wb, "Jurnal", {Str(dataFile_), Str(journal)});
    if (!r) return r.status();
    const Variant& v = r.value();
    // The macro must return an array with the journal workbook first and the row marks second. The
    // tests run left to right, so an array of one item fails on its size before any item is read,
    // and an empty workbook fails too.
    if (!v.IsArray() || v.AsArray().size() < 2 || !(jwb = v.AsArray()[0].ObjectAs<Workbook>()))
      return Error{stx::office::kNoSuchItem, "Jurnal", "Subscript out of range"};
    newRowMarks_ = v.AsArray()[1];
    if (wb) {
      if (Status s = wb->Close(); !s) return s;
    }
    // The move empties jwb, so from here the failure path reaches the journal through wb.
    wb = std::move(jwb);
    closingByProgram_ = false;
    // The journal is a file of its own whose changes matter, unlike the workbooks made from
    // templates, so the discard flag is lowered once the journal is in hand.
    discardOnClose_ = false;
    docKind_ = kJournal;
    if (Status s = wb->Caption("Журнал учета"); !s) return s;
    if (Status s = xlApp_->Visible(true); !s) return s;
    xlApp_.reset();
    Hold(std::move(wb));
    return {};
  }();
  if (!st) {
    ShowFailure(st.error());
    if (xlApp_) {
      if (wb) wb->Saved(true);
      if (jwb) jwb->Saved(true);
      closingByProgram_ = true;
      if (excWB_) excWB_->Saved(true);
      Drop();
      xlApp_->Quit();
    }
    Drop();
  }
  closingByProgram_ = false;
  xlApp_.reset();
  ui::SetHourglass(false);
}

// ---------------------------------------------------------------------------------------------------- control points

void PrtDocF::EditControlPoints() {
  // No data file is needed here, so only the template is checked.
  const std::string templ = Cfg().TemplateDir + kReportTemplate;
  if (!CheckTemplate(templ)) return;
  const Status st = [&]() -> Status {
    if (Status s = TakeOffice(); !s) return s;
    Drop();
    discardOnClose_ = false;
    docKind_ = kControlPoints;
    // Open rather than Add: the template file itself is opened, where the other commands make a
    // new workbook from it.
    auto opened = xlApp_->Open(templ, true, true);
    if (!opened) return opened.status();
    Hold(opened.value());
    auto sheet = excWB_->Sheet("TypePnt");
    if (!sheet) return sheet.status();
    if (Status s = sheet.value()->Activate(); !s) return s;
    // Shown last, so the window appears with the TypePnt sheet already active.
    return xlApp_->Visible(true);
  }();
  if (!st) {
    ShowFailure(st.error());
    if (xlApp_) xlApp_->Quit();
    Drop();
  }
  xlApp_.reset();
}
