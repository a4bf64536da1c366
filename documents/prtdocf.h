#pragma once
// PrtDocF, the documents window: the page of the main window on which finished flow runs become documents through
// the macros of the program's own office templates (WBReport.ots, wbSpill.ots, wbTune.ots in TemplateDir). It
// gathers the checker (a sorted list of names with an edit that searches it as the operator types), the data file
// (a protocol journal), the register-journal workbook, whether the reference is shown and the flow unit, and runs
// eleven commands. A command that shows a workbook leaves it open in the office (ExcWB); its double clicks, its
// close and its saves come back here on the UI thread.
//
// Members are defined in prtdocf.cpp (window, layout, checker edit, file choices, dispatch), prtdocf_cmd.cpp (the
// commands) and prtdocf_events.cpp (the shown workbook's events).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/panel/pbutton.h"
#include "platform/basic/variant.h"
#include "platform/office/office.h"
#include "platform/ui/formdrag.h"
#include "platform/ui/ui.h"

// The checker's name and the date of the printed documents ("dd.mm.yyyy"), shared with the document windows.
std::string& VerifierName();
std::string& DocDate();

class PrtDocF : public stx::ui::Form {
 public:
  static constexpr int kSlot = 24;
  static constexpr stx::ui::Color kBackColor = 0x404000;
  static constexpr stx::ui::Color kNameMatched = 0x400040, kNameNew = 0x8000FF;
  enum Kind : int32_t { kView = 0, kControlPoints = 1, kJournal = 2, kPreview = 3, kJournalSaving = 10 };
  static constexpr const char* kVerifyKinds = "Первичная,Периодическая,Внеочередная";

  // What the window takes of the main window and of the program above it (each skipped while unset).
  struct Shell {
    std::function<void(bool enabled)> MainEnabled;
    std::function<void(bool enabled)> MainBarEnabled;
    // The name of the PDF printer the settings designate, empty none. It is looked up in the platform's printer
    // list when the window loads (the captions of the first two buttons) and again when the PDF output prints, so a
    // printer added or removed meanwhile never sends the sheets elsewhere.
    std::function<std::string()> PdfPrinterName;
    // A new office application (an "Excel instance").
    std::function<stx::office::Result<std::shared_ptr<stx::office::Application>>()> StartOffice;
    // The PDF output of a report's sheets: prints them, closes the report and quits the office. A failure comes
    // back for the command to report; the report and its office are then the command's to end.
    std::function<stx::office::Status(PrtDocF& w, const std::shared_ptr<stx::office::Workbook>& report)>
        PrintSheetsToPdf;
    // Where the print commands send their job: the default printer when empty, else that file.
    std::string PrintToFile;
  };
  // Setting the shell is the program's start: the notice of a designated PDF printer that is not installed is
  // given again at the next load.
  static void SetShell(Shell shell);
  static Shell& GetShell();
  // The PDF printer the settings designate, "" none; InstalledPdfPrinter: the same when the platform lists it now,
  // else "".
  static std::string DesignatedPdfPrinter();
  static std::string InstalledPdfPrinter();
  static constexpr const char* kPdfMissingHead = "PDF-принтер ";
  static constexpr const char* kPdfMissingTail = " не установлен!";

  PrtDocF();
  ~PrtDocF() override;

  stx::ui::ControlArray<stx::ui::Label> lblTitle{this, "lblTitle", 6};
  stx::ui::ControlArray<stx::ui::Label> lblValue{this, "lblValue", 5};
  stx::ui::ControlArray<stx::ui::OptionButton> opUnitM{this, "opUnitM", 4};
  stx::ui::ControlArray<OvValBox::PButton> pbCmd{this, "pbCmd", 11};
  stx::ui::TextBox txtChecker{this, "txtChecker"};
  stx::ui::ListBox lstChecker{this, "lstChecker"};
  stx::ui::CommonDialog dlgOpen{this, "dlgOpen"};

  // ---- checker edit
  void StartCheckerEdit();
  void EditNameFinished(bool FlagUpdate);
  void SaveCheckerList();

  // ---- commands
  // The dispatcher of the command buttons (their Click): the window and the main menu bar disabled, DocDate set,
  // the button marked while its command runs.
  void CommandClick(int index);
  void SetDataFile(const std::string& path);
  void PrintReport(int16_t mode);
  void ShowRunMonitors();
  void ShowAdcCodes();
  void RunProtocolMacro(int16_t kind);
  void EditControlPoints();

  // ---- the shown workbook's events
  void ExcWB_SheetBeforeDoubleClick(stx::office::Worksheet& Sh, stx::office::Range& Target, bool& Cancel);
  void ExcWB_BeforeClose(bool& Cancel);
  void ExcWB_BeforeSave(bool SaveAsUI, bool& Cancel);
  // Takes the fill off the rows the journal macro added; fails on a sheet or range the office does not give.
  stx::office::Status ClearNewRowMarks();

  // ---- state
  const std::string& DataFile() const { return dataFile_; }
  const std::string& DataFileName() const { return dataFileName_; }
  const std::string& DataFolder() const { return dataFolder_; }
  bool NameMatched() const { return nameMatched_; }
  int32_t MatchIndex() const { return matchIndex_; }
  double FixedWidth() const { return fixedWidth_; }
  double ContentHeight() const { return contentHeight_; }
  const std::shared_ptr<stx::office::Workbook>& ExcWB() const { return excWB_; }
  bool ClosingByProgram() const { return closingByProgram_; }
  bool DiscardOnClose() const { return discardOnClose_; }
  int32_t DocKind() const { return docKind_; }
  const stx::Variant& NewRowMarks() const { return newRowMarks_; }
  bool OpenDialogExists() const { return dialogMade_; }
  // Whether the second print button takes the PDF output: a designated printer was installed at load.
  bool PdfRoute() const { return pdfRoute_; }

 protected:
  void Design() override;

 private:
  void FormLoad();
  void FormResize();
  void FormQueryUnload();
  void ValueClick(int index);
  void UnitClick(int index);
  void ChooseDataFile();
  void ChooseJournal();
  void MakeOpenDialog();
  void CheckerChange();
  void CheckerKeyDown(int& KeyCode);
  void ListKeyDown(int& KeyCode);
  void ShowValues();
  // The folder's and the journal's rows, each whole or cut to its label's width.
  void ShowPaths();
  // At load: the window made wide enough for its values (not when it brings a place of its own) and kept within the
  // main window's work area, clear of the area's vertical bar where it shows.
  void FitValues(bool placed);
  double LaidOutHeight() const;

  // commands (prtdocf_cmd.cpp)
  struct ShowCommand;
  void RunShowCommand(const ShowCommand& c);
  bool Check(const std::string& message);
  bool CheckDataFile();
  bool CheckTemplate(const std::string& path);
  stx::office::Status TakeOffice();
  stx::office::Status CloseShown();
  void ShowFailure(const stx::office::Error& e);
  void Hold(std::shared_ptr<stx::office::Workbook> wb);
  void Drop();

  std::string dataFile_, dataFileName_, dataFolder_;
  bool nameMatched_ = false;
  int32_t matchIndex_ = -1;
  bool editHasFocus_ = false;
  double fixedWidth_ = 0, contentHeight_ = 0;
  bool layingOut_ = false;
  bool dialogMade_ = false;
  bool pdfRoute_ = false;
  stx::ui::FormDrag drag_{*this, stx::ui::vbSizeAll};

  std::shared_ptr<stx::office::Application> xlApp_;
  std::shared_ptr<stx::office::Workbook> excWB_;
  int closeId_ = 0, saveId_ = 0, clickId_ = 0;
  bool closingByProgram_ = false, discardOnClose_ = false;
  int32_t docKind_ = kView;
  stx::Variant newRowMarks_;
  bool inBeforeClose_ = false;
};
