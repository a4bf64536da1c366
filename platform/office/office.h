#pragma once
// Workbook automation: an office application of the program's own with its open workbooks, their sheets and cell
// ranges, the templates' macros and the workbook events. Two backends implement it: the real office
// (platform/office/lo, a process per Application) and the recording one (recording.h) that tests drive.
//
// Rules every backend keeps:
// - Everything runs on the UI thread. An event the operator causes in the office arrives there as a call of the
//   registered handler; an event the program's own call causes is raised inside that call.
// - No exception crosses the interface: a call that fails gives a Status or Result holding the error's number,
//   source and description (the application's automation error where the office refused, kNotAvailable once
//   the office is gone).
// - Numbers of rows, columns, sheets and workbooks count from 1. A range's Cells(0, 0) is the cell above and to
//   the left of its top-left cell.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/basic/variant.h"

namespace stx::office {

class Application;
class Workbook;
class Worksheet;
class Range;

// ---------------------------------------------------------------------------------------------------- results

struct Error {
  std::int32_t number = 0;
  std::string source;
  std::string description;
};

// The error numbers the backends give.
enum : std::int32_t {
  kAutomationError = 440,     // the office refused the call
  kWrongArgumentCount = 450,  // "Wrong number of arguments or invalid property assignment"
  kNoSuchItem = 9,            // an index or name that is not there
  kNotAvailable = 462,        // the office process is gone (or was never started)
  kCannotStart = 429,         // the office could not be started
};
inline constexpr const char* kWrongArgumentCountText = "Wrong number of arguments or invalid property assignment";

class Status {
 public:
  Status() = default;
  Status(Error e) : error_(std::move(e)) {}  // NOLINT: a failed call returns its error
  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  // The error of a failed call; an empty one for a success.
  const Error& error() const {
    static const Error none;
    return error_ ? *error_ : none;
  }

 private:
  std::optional<Error> error_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT
  Result(Error e) : error_(std::move(e)) {}      // NOLINT
  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // The value; requires ok().
  const T& value() const { return *value_; }
  T& value() { return *value_; }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return &*value_; }
  // The value, or fallback for a failed call.
  T value_or(T fallback) const { return value_ ? *value_ : std::move(fallback); }
  const Error& error() const {
    static const Error none;
    return error_ ? *error_ : none;
  }
  Status status() const { return error_ ? Status(*error_) : Status(); }

 private:
  std::optional<T> value_;
  std::optional<Error> error_;
};

// ---------------------------------------------------------------------------------------------------- values

// A range's values: a rows x cols array of Variants, both indexes counted from 1 as the automation's arrays are.
// Texts starting with "=" written into a range are formulas (A1 or the relative R1C1 form "=RC[-1]-RC[-2]").
class Block {
 public:
  Block() = default;
  Block(int rows, int cols) : rows_(rows < 0 ? 0 : rows), cols_(cols < 0 ? 0 : cols), cells_(Size()) {}
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  // Element (row, col), 1 <= row <= Rows(), 1 <= col <= Cols().
  Variant& operator()(int row, int col) { return cells_[Index(row, col)]; }
  const Variant& operator()(int row, int col) const { return cells_[Index(row, col)]; }
  bool operator==(const Block& o) const;

 private:
  size_t Size() const { return static_cast<size_t>(rows_) * static_cast<size_t>(cols_); }
  size_t Index(int row, int col) const;
  int rows_ = 0, cols_ = 0;
  std::vector<Variant> cells_;
};

// The constants of the automation the program passes and reads.
enum : int {
  xlWorksheet = -4167,  // Worksheet::Type of a worksheet
  xlExcel8 = 56,        // SaveAs file format: the 97-2003 workbook (.xls)
  xlOpenXMLWorkbook = 51,          // Workbook::FileFormat: the 2007 workbook (.xlsx)
  xlOpenDocumentSpreadsheet = 60,  // the office's own (.ods)
  xlCSV = 6,                       // a text file read as a table
  xlNone = -4142,       // no fill, no border
  xlLeft = -4131,
  xlCenter = -4108,
  xlRight = -4152,
  xlGeneral = 1,  // horizontal alignment
  xlThin = 2,
  xlMedium = -4138,  // border weights
  xlEdgeLeft = 7,
  xlEdgeTop = 8,
  xlEdgeBottom = 9,
  xlEdgeRight = 10,
  xlInsideVertical = 11,
  xlInsideHorizontal = 12,
};

// ---------------------------------------------------------------------------------------------------- objects

class Range : public Object {
 public:
  // The top-left cell's row and column on the sheet, the number of rows and columns.
  virtual int Row() const = 0;
  virtual int Column() const = 0;
  virtual int RowsCount() const = 0;
  virtual int ColumnsCount() const = 0;
  // Fails once the sheet, its workbook or the office is gone: the test whether the range is still reachable.
  virtual Result<int> CountRows() = 0;
  virtual std::shared_ptr<Worksheet> Sheet() const = 0;

  // All the values in one call: numbers as Double, texts as String, empty cells Empty, formulas as their results.
  virtual Result<Block> Value() = 0;
  // All cells in one call; the block must have the range's shape (a failed call changes nothing).
  virtual Status Value(const Block& values) = 0;
  // The top-left cell's value, and one value into every cell.
  virtual Result<Variant> CellValue() = 0;
  virtual Status Value(const Variant& value) = 0;
  // The top-left cell as displayed (after its number format).
  virtual Result<std::string> Text() = 0;

  // Cells(row, col) relative to the top-left cell (1, 1); 0 and negative numbers reach above and to the left.
  virtual Result<std::shared_ptr<Range>> Cells(int row, int col) = 0;
  // The block of filled cells around the top-left cell, bounded by empty rows and columns.
  virtual Result<std::shared_ptr<Range>> CurrentRegion() = 0;
  // The whole rows of the range.
  virtual Result<std::shared_ptr<Range>> EntireRow() = 0;

  virtual Status FontSize(double points) = 0;
  virtual Status Bold(bool on) = 0;
  virtual Status Italic(bool on) = 0;
  virtual Status HorizontalAlignment(int xlAlign) = 0;
  virtual Status IndentLevel(int level) = 0;
  virtual Status Merge() = 0;
  virtual Status NumberFormat(const std::string& format) = 0;
  // A border line of the given edge (xlEdge..., xlInside...) and weight (xlThin, xlMedium; xlNone removes it).
  virtual Status Border(int edge, int weight) = 0;
  virtual Status NoFill() = 0;
  // Takes over every format of the source range (fonts, alignment, number format, borders, fill).
  virtual Status CopyFormatsFrom(Range& source) = 0;
  virtual Status AutoFitColumns() = 0;
};

struct PageMargins {
  double leftCm = 2, rightCm = 2, topCm = 2.5, bottomCm = 2.5;
};

class Worksheet : public Object {
 public:
  virtual Result<std::string> Name() = 0;
  virtual Status Name(const std::string& name) = 0;
  // xlWorksheet for a worksheet (every sheet this office makes).
  virtual int Type() const = 0;
  virtual Status Activate() = 0;
  virtual Status Delete() = 0;
  // Removes every value and format.
  virtual Status Clear() = 0;
  // A copy of this sheet as the only sheet of a new workbook of the same application.
  virtual Result<std::shared_ptr<Workbook>> CopyToNewWorkbook() = 0;
  virtual Result<std::shared_ptr<Range>> UsedRange() = 0;
  virtual Result<std::shared_ptr<Range>> Cells(int row, int col) = 0;
  // The block from (row1, col1) to (row2, col2).
  virtual Result<std::shared_ptr<Range>> Span(int row1, int col1, int row2, int col2) = 0;
  // Whole rows first..last.
  virtual Result<std::shared_ptr<Range>> Rows(int first, int last) = 0;
  // The printed page: margins, header and footer margins 0, centred horizontally, portrait.
  virtual Status PageSetup(const PageMargins& margins) = 0;
  virtual std::shared_ptr<Workbook> Parent() const = 0;
};

class Workbook : public Object {
 public:
  // The file name (or the title of an untitled workbook) and the full path ("" while untitled).
  virtual std::string Name() const = 0;
  virtual std::string FullName() const = 0;
  // False while the workbook has changes that are not saved. Setting True drops the changes from the question
  // the office would ask at closing.
  virtual bool Saved() const = 0;
  virtual void Saved(bool value) = 0;
  // BeforeSave(False) is raised first; a handler's cancel keeps it unsaved (and the result is then ok). An
  // opened file keeps its format.
  virtual Status Save() = 0;
  // ".xls" is written in the 97-2003 format (fileFormat 56 or none); ".ods" and ".ots" in the office's own.
  virtual Status SaveAs(const std::string& path, std::optional<int> fileFormat = std::nullopt) = 0;
  // Closes the workbook without arguments: BeforeClose is raised first; a handler that sets cancel keeps it open.
  // Changes are dropped without a question.
  virtual Status Close() = 0;
  virtual std::shared_ptr<Application> App() const = 0;
  // False once the workbook is closed (by anyone) or its office is gone.
  virtual bool IsOpen() const = 0;

  virtual int SheetsCount() = 0;
  virtual Result<std::shared_ptr<Worksheet>> Sheet(int index) = 0;
  virtual Result<std::shared_ptr<Worksheet>> Sheet(const std::string& name) = 0;
  virtual Result<std::shared_ptr<Worksheet>> ActiveSheet() = 0;
  // A new worksheet after the last one; it becomes the active sheet.
  virtual Result<std::shared_ptr<Worksheet>> AddSheet() = 0;
  // The caption of the workbook's window.
  virtual Status Caption(const std::string& caption) = 0;
  // Prints every sheet: copies, on the default printer or the one named (a name the office does not know fails,
  // rather than the job going to another printer); toFile (a path) writes the print job into that file instead of
  // a printer.
  virtual Status PrintOut(int copies, const std::string& printer = {}, const std::string& toFile = {}) = 0;
  virtual Status ExportPdf(const std::string& path) = 0;
  // The format the workbook's file was read in, which Save keeps: xlExcel8, xlOpenXMLWorkbook,
  // xlOpenDocumentSpreadsheet, xlCSV for a text file read as a table; 0 for an untitled workbook and for any other
  // format (none of them is a workbook's).
  virtual int FileFormat() const = 0;

  // Events, each raised before the office acts; a handler that sets cancel stops the action. Connect returns
  // the id to disconnect with.
  using BeforeCloseHandler = std::function<void(bool& cancel)>;
  using BeforeSaveHandler = std::function<void(bool saveAsUI, bool& cancel)>;
  using DoubleClickHandler = std::function<void(Worksheet& sheet, Range& target, bool& cancel)>;
  virtual int ConnectBeforeClose(BeforeCloseHandler handler) = 0;
  virtual void DisconnectBeforeClose(int id) = 0;
  virtual int ConnectBeforeSave(BeforeSaveHandler handler) = 0;
  virtual void DisconnectBeforeSave(int id) = 0;
  virtual int ConnectSheetBeforeDoubleClick(DoubleClickHandler handler) = 0;
  virtual void DisconnectSheetBeforeDoubleClick(int id) = 0;
  // The office decides about its own double-click action (editing in the cell) before the handler runs on the
  // UI thread, so it takes this flag set beforehand: true (the default) suppresses the editing while a
  // double-click handler is connected.
  virtual void DoubleClickCancels(bool cancel) = 0;
};

class Application {
 public:
  virtual ~Application() = default;
  // Workbooks.Count: the workbooks open in this application, macro-made ones included.
  virtual int WorkbooksCount() const = 0;
  // Ends the application; its open workbooks are closed without saving (no events).
  virtual void Quit() = 0;
  // Lets the application go on without the program: its workbooks stay open as they are, unsaved, and it runs on
  // after this object goes and after the program ends, until the operator closes it. The program's handlers are
  // taken off first. Every later call fails as on an office that is gone.
  virtual void Detach() = 0;
  // True while the office answers; within 2 s. False once it died or the operator ended it.
  virtual bool Alive() = 0;

  virtual bool Visible() const = 0;
  // Shows (or hides) the application's workbook windows; shown, they come to the front, also when they were
  // shown already.
  virtual Status Visible(bool visible) = 0;
  // The office's process, which made its windows (0 without one: a closed or windowless office, or none at all).
  virtual int ProcessId() { return 0; }
  // No office question interrupts a call while false (the program answers them as the office's default would).
  virtual bool DisplayAlerts() const = 0;
  virtual void DisplayAlerts(bool value) = 0;
  // The automation version number; above 11, so that SaveAs takes file format 56.
  virtual int Version() const = 0;

  // Workbooks(index): in opening order, from 1.
  virtual Result<std::shared_ptr<Workbook>> Workbooks(int index) = 0;
  virtual Result<std::shared_ptr<Workbook>> ActiveWorkbook() = 0;
  // Workbooks.Add: a blank workbook of one sheet (templatePath empty) or an untitled one from a template.
  virtual Result<std::shared_ptr<Workbook>> Add(const std::string& templatePath = {}) = 0;
  // ownTemplate: the file is one of the program's own templates, whose macros run. Every other file is a data file
  // (the operator's, a work folder's): it is loaded with its macros off, so that none of them runs, neither bound to
  // its events nor called through Run (which then fails as for a missing macro).
  virtual Result<std::shared_ptr<Workbook>> Open(const std::string& path, bool editable = true,
                                                 bool ownTemplate = false) = 0;
  // Application.Run: the macro ("Name" or "Module.Name") of the workbook's macros with the arguments as their
  // Variant kinds give them (Integer 16-bit, Long 32-bit, ...). Its result: Empty for a procedure; a workbook
  // comes back as an Object holding a Workbook of this application, an array as an Array. A call with another
  // number of arguments than the macro declares fails with kWrongArgumentCount.
  virtual Result<Variant> Run(Workbook& workbook, const std::string& macro, const std::vector<Variant>& args) = 0;
};

// The error of a call on an office that is gone.
Error NotAvailable(const std::string& source);

// ---------------------------------------------------------------------------------------------------- file printers

// A printer that writes every job it receives as a PDF file into a folder, under the job's title (the workbook's name
// less its extension) as a PDF print queue names its files. PrintOut on such a name writes there and reaches no
// other printer: it stands for a PDF queue where the print system has none (a test, a workstation without one), and
// the system's default printer is never involved. An empty folder takes the designation back.
void FilePrinter(const std::string& printer, const std::string& folder);
// The folder of the file printer of that name, or "" when the name is no file printer.
std::string FilePrinterFolder(const std::string& printer);
// The file a job from the workbook named workbookName goes to on a file printer writing into folder.
std::string FilePrinterJob(const std::string& folder, const std::string& workbookName);

}  // namespace stx::office
