/*
 * Runs the documents window against a temporary folder and an office that only records what it is
 * asked. A command in the window calls the shell's StartOffice, which creates a recording
 * application, gives it the macros and keeps it in apps; the tests then read its log and the shown
 * workbook. The members at the end steer this: noOffice is read at each start and reportArgs when
 * the macros are registered, so both must be set before the command that starts the office. The
 * journal and workbook switches and the marks are read when a macro runs, so they may change
 * between commands on one office.
 */
#pragma once
// The documents window over a folder of the test's own (the work and template folders, Protocol.txt) with the
// recording office: each office the window starts is kept, with stand-ins for the templates' macros.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/cfgsavem.h"
#include "config/settings.h"
#include "documents/prtdocf.h"
#include "platform/office/recording.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/ui_testing.h"

namespace docstest {

namespace ui = stx::ui;
namespace office = stx::office;
using stx::Variant;

class DocsTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    dir = std::filesystem::temp_directory_path() / ("stx-docs-" + std::to_string(getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The settings, window position, verifier and document date are global and outlive a test, so
    // values left by the one before are cleared here.
    Cfg() = CfgGlobals{};
    CfgSaveM::SetAppFolder(dir);
    CfgSaveM::SetAppPaths();
    WinPos()[PrtDocF::kSlot] = {};
    VerifierName().clear();
    DocDate().clear();
    Touch(dir + "/Protocol.txt");
    for (const char* t : {"/WBReport.ots", "/wbSpill.ots", "/wbTune.ots"}) Touch(dir + t);
    PrtDocF::SetShell({.MainEnabled = [this](bool on) { shellLog.push_back(on ? "main on" : "main off"); },
                       .MainBarEnabled = [this](bool on) { shellLog.push_back(on ? "bar on" : "bar off"); },
                       .PdfPrinterName = [this] { return pdfPrinter; },
                       .StartOffice = [this]() -> office::Result<std::shared_ptr<office::Application>> {
                         // Refused before anything is created, so a failed start adds nothing to
                         // apps.
                         if (noOffice) return office::Error{office::kCannotStart, "Office", "It is not installed"};
                         auto app = office::RecordingApplication::Create();
                         // Registered before the window receives the application, so its first Run
                         // already finds the macros. The call is virtual: a derived fixture can
                         // supply its own set.
                         Macros(*app);
                         apps.push_back(app);
                         return std::shared_ptr<office::Application>(app);
                       },
                       .PrintSheetsToPdf = {},
                       .PrintToFile = {}});
  }
  void TearDown() override {
    // The window goes first, while the shell's callbacks and the folder still exist. The shell is
    // emptied next, because its callbacks hold this fixture's address.
    if (w) w->UnloadSilently();
    w.reset();
    PrtDocF::SetShell({});
    std::filesystem::remove_all(dir);
  }

  static void Touch(const std::string& path) { std::ofstream(path) << "x\n"; }

  // The templates' macros as the tests need them: the report and the split protocols leave a workbook of their own
  // behind, the journal opens the journal file and marks its row 3 on sheet 1.
  virtual void Macros(office::RecordingApplication& app) {
    app.SetFileSheets(dir + "/WBReport.ots", {"Таблица", "TypePnt"});
    auto made = [this, &app](int sheets) {
      // The application is held by plain pointer: the macro is stored in that same application,
      // and a shared pointer would keep it alive for good.
      return [this, a = &app, sheets](office::RecordingWorkbook&,
                                      const std::vector<Variant>&) -> office::Result<Variant> {
        // The result is empty either way; the workbook left open is the macro's only trace.
        if (!macrosLeaveBook) return Variant();
        auto wb = a->Add().value();
        // A new workbook already has one sheet, so counting starts at 1: made(3) adds two and ends
        // with three.
        for (int i = 1; i < sheets; ++i) (void)wb->AddSheet();
        return Variant();
      };
    };
    app.RegisterMacro("ReportN_Prt", reportArgs, made(3));
    app.RegisterMacro("Protocol_Split", 3, made(2));
    app.RegisterMacro("Resum_Prt", 1, made(1));
    app.RegisterMacro("Monitor", 1, [](office::RecordingWorkbook&, const std::vector<Variant>&) { return Variant(); });
    app.RegisterMacro("CodeADC", 1, [](office::RecordingWorkbook&, const std::vector<Variant>&) { return Variant(); });
    app.RegisterMacro("CorCode", 0, [](office::RecordingWorkbook& wb, const std::vector<Variant>&) {
      // Sheet 2 is "TypePnt" in the file sheets set above; the typed cell lets a test see that the
      // macro ran on the template.
      wb.SheetAt(2)->Type(1, 3, Variant("sorted"));
      return Variant();
    });
    app.RegisterMacro("Jurnal", 2, [this, a = &app](office::RecordingWorkbook&, const std::vector<Variant>& args) {
      auto j = a->Open(stx::CStr(args[1]));
      j->SheetAt(1)->Type(1, 1, Variant("Журнал"));
      j->SheetAt(1)->Type(2, 1, Variant("старая"));
      // Rows 3 and 4 are the appended ones, after the heading and an old row. The default marks
      // name row 3 for sheet 1, so a test can expect the fill to be removed from R3 to R4.
      j->SheetAt(1)->Type(3, 1, Variant("новая"));
      j->SheetAt(1)->Type(4, 1, Variant("новая"));
      // Leaves the journal with unsaved changes.
      j->Change();
      // One element where a workbook and its marks are expected, which drives the window into its
      // failure box.
      if (!journalGivesBook) return Variant(Variant::Array{Variant(3)});
      return Variant(Variant::Array{Variant(std::shared_ptr<office::Workbook>(j)),
                                    Variant(marks)});
    });
  }

  PrtDocF& Open() {
    w = std::make_shared<PrtDocF>();
    w->Show();
    return *w;
  }
  // The last office started.
  office::RecordingApplication& App() { return *apps.back(); }
  // Matches a whole log entry, not a part of one.
  bool Logged(const office::RecordingApplication& app, const std::string& entry) {
    return std::find(app.Log().begin(), app.Log().end(), entry) != app.Log().end();
  }
  // Null when no workbook is shown; Open() must have run before.
  std::shared_ptr<office::RecordingWorkbook> Shown() {
    return std::dynamic_pointer_cast<office::RecordingWorkbook>(w->ExcWB());
  }

  std::string dir;
  std::shared_ptr<PrtDocF> w;
  // Shared ownership keeps an office readable after it has quit and the window has let it go.
  std::vector<std::shared_ptr<office::RecordingApplication>> apps;
  std::vector<std::string> shellLog;
  // The PDF printer the settings name, "" none.
  std::string pdfPrinter;
  int reportArgs = 5;
  bool noOffice = false;
  bool journalGivesBook = true;
  bool macrosLeaveBook = true;
  // The journal macro's marks: element i the first new row of sheet i.
  Variant::Array marks{Variant(), Variant(3)};
};

}  // namespace docstest
