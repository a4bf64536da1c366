#pragma once
// The recording backend: an office application in memory that keeps a log of every call made on it, so that
// tests can see what the program asked of the office without one. Workbooks hold sheets of cell values and number
// formats; the templates' macros are answered by stand-ins the test registers; the events the operator would cause
// in the office are raised by the test (OperatorClose, OperatorSave, OperatorDoubleClick); the office's death is
// the test's Kill. Formulas are kept as their text unless the test gives an evaluator.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/office/office.h"

namespace stx::office {

class RecordingWorkbook;
class RecordingSheet;

class RecordingApplication : public Application, public std::enable_shared_from_this<RecordingApplication> {
 public:
  static std::shared_ptr<RecordingApplication> Create();

  // Opens a workbook of that file in this application (saved, no changes, one sheet "Sheet1").
  std::shared_ptr<RecordingWorkbook> Open(const std::string& fullName);

  int WorkbooksCount() const override { return static_cast<int>(open_.size()); }
  void Quit() override;
  bool HasQuit() const { return quit_; }
  // Logs "Detach"; the workbooks stay open, every later call fails as on a gone office.
  void Detach() override;
  bool Detached() const { return detached_; }
  bool Alive() override { return !Gone(); }
  bool Visible() const override { return visible_; }
  Status Visible(bool visible) override;
  int ProcessId() override { return Gone() ? 0 : processId_; }
  // The process the office's windows name as their maker (none, 0, unless a test sets one).
  void SetProcessId(int processId) { processId_ = processId; }
  bool DisplayAlerts() const override { return alerts_; }
  void DisplayAlerts(bool value) override;
  int Version() const override { return 16; }
  Result<std::shared_ptr<Workbook>> Workbooks(int index) override;
  Result<std::shared_ptr<Workbook>> ActiveWorkbook() override;
  Result<std::shared_ptr<Workbook>> Add(const std::string& templatePath = {}) override;
  Result<std::shared_ptr<Workbook>> Open(const std::string& path, bool editable, bool ownTemplate = false) override;
  Result<Variant> Run(Workbook& workbook, const std::string& macro, const std::vector<Variant>& args) override;

  // A stand-in for a template's macro: called by Run with the workbook and the arguments when their count is
  // argCount. The log gets "Run <name>(<TypeName>,...)".
  using Macro = std::function<Result<Variant>(RecordingWorkbook& wb, const std::vector<Variant>& args)>;
  void RegisterMacro(const std::string& name, int argCount, Macro macro);
  // Turns a formula's text into the value Value reads (row and column of its cell).
  using Evaluator = std::function<Variant(RecordingSheet& sheet, int row, int col, const std::string& formula)>;
  void SetEvaluator(Evaluator evaluator) { evaluator_ = std::move(evaluator); }
  // The sheets (by name, in order) of the workbooks that Add makes from that template file or Open opens from that
  // file; other files give one sheet "Sheet1".
  void SetFileSheets(const std::string& path, std::vector<std::string> sheetNames);
  // The format Open reads that file in (Workbook::FileFormat); xlExcel8 for every other file.
  void SetFileFormat(const std::string& path, int format) { fileFormats_[path] = format; }
  // The office dies: every later call fails with kNotAvailable.
  void Kill() { dead_ = true; }
  // The n-th write of values into cells from now (1: the next) is refused as a protected sheet refuses it: the
  // call fails with kAutomationError and writes nothing. 0 refuses none.
  void RefuseWrite(int n) { refuseIn_ = n; }

  // Every call, in order: "Save <name>", "Saved <name>=True", "Close <name>", "BeforeClose <name>",
  // "Closed <name>", "Quit", "Add <template>", "Run <macro>(...)", "SaveAs <path>", "AddSheet <name>", ...
  const std::vector<std::string>& Log() const { return log_; }
  void ClearLog() { log_.clear(), calls_.clear(); }
  // Every Run with its arguments' values, in order (the log has their types only), so that a test sees which value
  // went into which parameter. ClearLog empties it too.
  struct MacroCall {
    std::string macro;
    std::vector<Variant> args;
  };
  const std::vector<MacroCall>& Calls() const { return calls_; }
  // The arguments of the last call of that macro, each as its type name and value ("String d", "Integer 3"); none
  // when it was never called.
  std::optional<std::vector<std::string>> LastArgs(const std::string& macro) const;

 private:
  friend class RecordingWorkbook;
  friend class RecordingSheet;
  friend class RecordingRange;
  RecordingApplication() = default;
  void Record(std::string entry) { log_.push_back(std::move(entry)); }
  // Counts a write of values; true when RefuseWrite picked it.
  bool WriteRefused() { return refuseIn_ > 0 && --refuseIn_ == 0; }
  void Remove(const RecordingWorkbook* wb);
  std::shared_ptr<RecordingWorkbook> Make(const std::string& fullName, const std::string& name);
  bool Gone() const { return dead_ || quit_ || detached_; }

  std::vector<std::shared_ptr<RecordingWorkbook>> open_;
  std::vector<std::string> log_;
  std::vector<MacroCall> calls_;
  std::map<std::string, std::pair<int, Macro>> macros_;
  std::map<std::string, std::vector<std::string>> fileSheets_;
  std::map<std::string, int> fileFormats_;
  void ApplySheets(RecordingWorkbook& wb, const std::string& path);
  Evaluator evaluator_;
  int untitled_ = 0;
  int refuseIn_ = 0;
  bool quit_ = false, dead_ = false, visible_ = false, alerts_ = true, detached_ = false;
  int processId_ = 0;
};

class RecordingWorkbook : public Workbook, public std::enable_shared_from_this<RecordingWorkbook> {
 public:
  RecordingWorkbook(std::weak_ptr<RecordingApplication> app, std::string fullName, std::string name = {});

  std::string Name() const override { return name_; }
  std::string FullName() const override { return fullName_; }
  bool Saved() const override { return saved_; }
  void Saved(bool value) override;
  Status Save() override;
  Status SaveAs(const std::string& path, std::optional<int> fileFormat) override;
  Status Close() override;
  std::shared_ptr<Application> App() const override { return app_.lock(); }
  bool IsOpen() const override;
  int SheetsCount() override { return static_cast<int>(sheets_.size()); }
  Result<std::shared_ptr<Worksheet>> Sheet(int index) override;
  Result<std::shared_ptr<Worksheet>> Sheet(const std::string& name) override;
  Result<std::shared_ptr<Worksheet>> ActiveSheet() override;
  Result<std::shared_ptr<Worksheet>> AddSheet() override;
  Status Caption(const std::string& caption) override;
  Status PrintOut(int copies, const std::string& printer, const std::string& toFile) override;
  Status ExportPdf(const std::string& path) override;
  // xlExcel8 for a workbook opened from a file, unless the test set another (SetFileFormat); 0 while untitled.
  int FileFormat() const override { return fullName_.empty() ? 0 : fileFormat_; }
  void SetFileFormat(int format) { fileFormat_ = format; }
  int ConnectBeforeClose(BeforeCloseHandler handler) override;
  void DisconnectBeforeClose(int id) override;
  int ConnectBeforeSave(BeforeSaveHandler handler) override;
  void DisconnectBeforeSave(int id) override;
  int ConnectSheetBeforeDoubleClick(DoubleClickHandler handler) override;
  void DisconnectSheetBeforeDoubleClick(int id) override;
  void DoubleClickCancels(bool cancel) override { dblCancels_ = cancel; }

  // Test side: the workbook gets a change; the operator closes it, saves it (Ctrl+S: saveAsUI false) or
  // double-clicks a cell of a sheet in the office. OperatorSave returns whether the save went on,
  // OperatorDoubleClick whether the office's own action (editing) was suppressed.
  void Change() { saved_ = false; }
  void OperatorClose();
  bool OperatorSave(bool saveAsUI);
  bool OperatorDoubleClick(int sheet, int row, int col);
  int SaveCount() const { return saves_; }
  int HandlerCount() const { return static_cast<int>(closeHandlers_.size()); }
  const std::string& CaptionText() const { return caption_; }
  std::shared_ptr<RecordingSheet> SheetAt(int index) const;

 private:
  friend class RecordingApplication;
  friend class RecordingSheet;
  void DoClose(const char* who);  // who == nullptr: closed by the application's Quit, no event
  void Log(const std::string& entry) const;
  bool Gone() const;
  std::shared_ptr<RecordingSheet> NewSheet(const std::string& name);

  std::weak_ptr<RecordingApplication> app_;
  std::string fullName_, name_, caption_;
  bool saved_ = true;
  bool open_ = true;
  bool macros_ = true;
  int fileFormat_ = xlExcel8;  // false for a data file opened through the interface: Run refuses its macros
  bool dblCancels_ = true;
  int saves_ = 0;
  int nextId_ = 1;
  int active_ = 0;
  std::vector<std::shared_ptr<RecordingSheet>> sheets_;
  std::vector<std::pair<int, BeforeCloseHandler>> closeHandlers_;
  std::vector<std::pair<int, BeforeSaveHandler>> saveHandlers_;
  std::vector<std::pair<int, DoubleClickHandler>> clickHandlers_;
};

class RecordingSheet : public Worksheet, public std::enable_shared_from_this<RecordingSheet> {
 public:
  RecordingSheet(std::weak_ptr<RecordingWorkbook> wb, std::string name) : wb_(std::move(wb)), name_(std::move(name)) {}
  Result<std::string> Name() override;
  Status Name(const std::string& name) override;
  int Type() const override { return xlWorksheet; }
  Status Activate() override;
  Status Delete() override;
  Status Clear() override;
  Result<std::shared_ptr<Workbook>> CopyToNewWorkbook() override;
  Result<std::shared_ptr<Range>> UsedRange() override;
  Result<std::shared_ptr<Range>> Cells(int row, int col) override;
  Result<std::shared_ptr<Range>> Span(int row1, int col1, int row2, int col2) override;
  Result<std::shared_ptr<Range>> Rows(int first, int last) override;
  Status PageSetup(const PageMargins& margins) override;
  std::shared_ptr<Workbook> Parent() const override { return wb_.lock(); }

  // Test side: a cell's stored content (a formula as its text) and number format; the log of format calls.
  Variant Stored(int row, int col) const;
  void Type(int row, int col, Variant value) { Put(row, col, std::move(value)); }
  std::string FormatOf(int row, int col) const;
  const std::vector<std::string>& Formats() const { return formats_; }

 private:
  friend class RecordingRange;
  friend class RecordingWorkbook;
  bool Gone() const;
  Variant Read(int row, int col);
  void Put(int row, int col, Variant value);
  bool Filled(int row, int col) const;
  Status Fail(const std::string& what) const;
  // A write of values the application refuses (RefuseWrite): its error.
  std::optional<Error> Refused(const std::string& what) const;

  std::weak_ptr<RecordingWorkbook> wb_;
  std::string name_;
  bool deleted_ = false;
  std::map<std::pair<int, int>, Variant> cells_;
  std::map<std::pair<int, int>, std::string> numberFormats_;
  std::vector<std::string> formats_;
};

}  // namespace stx::office
