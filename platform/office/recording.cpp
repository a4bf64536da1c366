/*
 * Plays an office in memory: calls change plain maps and lists and leave text entries that can be
 * compared afterwards. The application owns the open workbooks and a workbook its sheets, while a
 * range is only a rectangle on a sheet, so reads and writes through different ranges meet in the
 * sheet's cell map. Links upwards are weak pointers, tested through Gone before they are followed.
 * Workbook and application entries go to the application's record, formatting to the sheet's own
 * list. The Operator methods play the user's part and raise the handlers the program has
 * connected.
 */
#include "platform/office/recording.h"

#include <algorithm>

#include "platform/basic/format.h"
#include "platform/office/handlers.h"

namespace stx::office {

namespace {

constexpr const char* kSource = "Recording office";

Error Failed(std::int32_t number, const std::string& description) { return Error{number, kSource, description}; }

template <class T>
std::shared_ptr<T> Last(const std::vector<std::shared_ptr<T>>& v) {
  return v.empty() ? nullptr : v.back();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------- range

class RecordingRange : public Range {
 public:
  // A range is a view: it keeps the sheet object alive but holds no values, so a write through
  // another range shows in it at the next read. row and col are positions on the sheet, counted
  // from 1.
  RecordingRange(std::shared_ptr<RecordingSheet> sheet, int row, int col, int rows, int cols)
      : sheet_(std::move(sheet)), row_(row), col_(col), rows_(rows), cols_(cols) {}
  int Row() const override { return row_; }
  int Column() const override { return col_; }
  int RowsCount() const override { return rows_; }
  int ColumnsCount() const override { return cols_; }
  Result<int> CountRows() override {
    // The count itself cannot change; the test is what lets a caller find out that the range is no
    // longer reachable. Fail gives a Status, and a Result is built from the error in it.
    if (sheet_->Gone()) return sheet_->Fail("Rows.Count").error();
    return rows_;
  }
  std::shared_ptr<Worksheet> Sheet() const override { return sheet_; }

  Result<Block> Value() override {
    if (sheet_->Gone()) return sheet_->Fail("Value").error();
    Block b(rows_, cols_);
    // r and c count from 1 like the block's indexes, so in a range starting at row 5 element 1
    // comes from row 5 + 1 - 1 = 5. Read gives formulas as their results where an evaluator is
    // set.
    for (int r = 1; r <= rows_; ++r)
      for (int c = 1; c <= cols_; ++c) b(r, c) = sheet_->Read(row_ + r - 1, col_ + c - 1);
    return b;
  }
  Status Value(const Block& values) override {
    if (sheet_->Gone()) return sheet_->Fail("Value");
    // Shape and refusal are both tested before the first Put, so a failed call leaves the cells as
    // they were.
    if (values.Rows() != rows_ || values.Cols() != cols_) return Failed(kAutomationError, "Block shape");
    if (auto refused = sheet_->Refused("Value")) return *refused;
    for (int r = 1; r <= rows_; ++r)
      for (int c = 1; c <= cols_; ++c) sheet_->Put(row_ + r - 1, col_ + c - 1, values(r, c));
    return {};
  }
  Result<Variant> CellValue() override {
    if (sheet_->Gone()) return sheet_->Fail("Value").error();
    return sheet_->Read(row_, col_);
  }
  Status Value(const Variant& value) override {
    if (sheet_->Gone()) return sheet_->Fail("Value");
    if (auto refused = sheet_->Refused("Value")) return *refused;
    // The same value goes into each cell, a relative formula too: its text is stored unchanged,
    // and Read passes the cell's own position to the evaluator.
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < cols_; ++c) sheet_->Put(row_ + r, col_ + c, value);
    return {};
  }
  Result<std::string> Text() override {
    if (sheet_->Gone()) return sheet_->Fail("Text").error();
    const Variant v = sheet_->Read(row_, col_);
    const std::string fmt = sheet_->FormatOf(row_, col_);
    // A number format applies to numbers only; a text in a formatted cell, or a number in an
    // unformatted one, is shown by CStr.
    if (!fmt.empty() && v.IsNumberKind()) return stx::Format(v, fmt);
    return stx::CStr(v);
  }
  Result<std::shared_ptr<Range>> Cells(int row, int col) override {
    // From a range at row 5, column 3, Cells(0, 0) is row 4, column 2. A position above row 1 or
    // left of column 1 fails in Span, which also tests whether the sheet is gone.
    return sheet_->Cells(row_ + row - 1, col_ + col - 1);
  }
  Result<std::shared_ptr<Range>> CurrentRegion() override {
    if (sheet_->Gone()) return sheet_->Fail("CurrentRegion").error();
    // The region starts as the top-left cell alone, even when that is empty, and grows by at most
    // one line per side and pass until a pass adds nothing.
    int r1 = row_, c1 = col_, r2 = row_, c2 = col_;
    for (bool grown = true; grown;) {
      grown = false;
      auto any = [&](int ra, int ca, int rb, int cb) {
        // Only the upper and left bounds can fall below 1, as the probed lines reach one cell
        // beyond the region.
        for (int r = std::max(ra, 1); r <= rb; ++r)
          for (int c = std::max(ca, 1); c <= cb; ++c)
            if (sheet_->Filled(r, c)) return true;
        return false;
      };
      // Each probed line includes the corners, so cells touching diagonally belong together: with
      // R1C1 and R2C2 filled, the row below R1C1 is probed over columns 1 to 2, r2 becomes 2, then
      // column 2 is found filled and c2 becomes 2. Later probes in a pass use the bounds the
      // earlier ones have moved.
      if (r1 > 1 && any(r1 - 1, c1 - 1, r1 - 1, c2 + 1)) --r1, grown = true;
      if (any(r2 + 1, c1 - 1, r2 + 1, c2 + 1)) ++r2, grown = true;
      if (c1 > 1 && any(r1 - 1, c1 - 1, r2 + 1, c1 - 1)) --c1, grown = true;
      if (any(r1 - 1, c2 + 1, r2 + 1, c2 + 1)) ++c2, grown = true;
    }
    return sheet_->Span(r1, c1, r2, c2);
  }
  Result<std::shared_ptr<Range>> EntireRow() override { return sheet_->Rows(row_, row_ + rows_ - 1); }

  Status FontSize(double points) override { return Log("FontSize " + stx::CStr(Variant(points))); }
  Status Bold(bool on) override { return Log(std::string("Bold ") + (on ? "True" : "False")); }
  Status Italic(bool on) override { return Log(std::string("Italic ") + (on ? "True" : "False")); }
  Status HorizontalAlignment(int a) override { return Log("HorizontalAlignment " + std::to_string(a)); }
  Status IndentLevel(int level) override { return Log("IndentLevel " + std::to_string(level)); }
  Status Merge() override { return Log("Merge"); }
  Status NumberFormat(const std::string& format) override {
    // Unlike the other formats this one is also kept per cell, because Text needs it. The test
    // must come before the loop: Log makes its own only after the map has changed.
    if (sheet_->Gone()) return sheet_->Fail("NumberFormat");
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < cols_; ++c) sheet_->numberFormats_[{row_ + r, col_ + c}] = format;
    return Log("NumberFormat " + format);
  }
  Status Border(int edge, int weight) override {
    return Log("Border " + std::to_string(edge) + " " + std::to_string(weight));
  }
  Status NoFill() override { return Log("NoFill"); }
  Status CopyFormatsFrom(Range& source) override {
    // Only the source's top-left position is noted; the number formats kept for Text stay as they
    // are.
    return Log("CopyFormatsFrom " + std::to_string(source.Row()) + "," + std::to_string(source.Column()));
  }
  Status AutoFitColumns() override { return Log("AutoFitColumns"); }

 private:
  Status Log(const std::string& what) {
    // Formatting calls end here, so this one test makes them fail on a sheet that is gone, with
    // nothing noted.
    if (sheet_->Gone()) return sheet_->Fail(what);
    sheet_->formats_.push_back(Address() + " " + what);
    return {};
  }
  // Both corners, the end included: 3 rows from row 2 and 1 column from column 3 give "R2C3:R4C3".
  // A single cell is written with both corners too.
  std::string Address() const {
    std::string a = "R";
    a += std::to_string(row_);
    a += 'C';
    a += std::to_string(col_);
    a += ":R";
    a += std::to_string(row_ + rows_ - 1);
    a += 'C';
    a += std::to_string(col_ + cols_ - 1);
    return a;
  }
  std::shared_ptr<RecordingSheet> sheet_;
  int row_, col_, rows_, cols_;
};

// ---------------------------------------------------------------------------------------------------- application

std::shared_ptr<RecordingApplication> RecordingApplication::Create() {
  // The object must belong to a shared_ptr before Make runs: weak_from_this would otherwise be
  // empty, and the workbooks made with it would count as gone from the start.
  return std::shared_ptr<RecordingApplication>(new RecordingApplication());
}

std::shared_ptr<RecordingWorkbook> RecordingApplication::Make(const std::string& fullName, const std::string& name) {
  auto wb = std::make_shared<RecordingWorkbook>(weak_from_this(), fullName, name);
  // The first sheet is added here rather than in the workbook's constructor, where weak_from_this
  // does not work yet.
  wb->NewSheet("Sheet1");
  // Appending keeps opening order, which Workbooks(index) counts by and whose last entry
  // ActiveWorkbook returns.
  open_.push_back(wb);
  return wb;
}

void RecordingApplication::SetFileSheets(const std::string& path, std::vector<std::string> sheetNames) {
  // Looked up when a workbook is opened or added, so it has to be set before that; a later list
  // for the same path replaces the earlier one.
  fileSheets_[path] = std::move(sheetNames);
}

void RecordingApplication::ApplySheets(RecordingWorkbook& wb, const std::string& path) {
  auto it = fileSheets_.find(path);
  // Without a list, or with an empty one, the workbook keeps the sheet Make gave it and so is not
  // left without sheets.
  if (it == fileSheets_.end() || it->second.empty()) return;
  wb.sheets_.clear();
  for (const std::string& name : it->second) wb.NewSheet(name);
  // NewSheet makes each added sheet active; this goes back to the first.
  wb.active_ = 0;
}

std::shared_ptr<RecordingWorkbook> RecordingApplication::Open(const std::string& fullName) {
  // The empty name lets the workbook's constructor take it from the path.
  auto wb = Make(fullName, {});
  ApplySheets(*wb, fullName);
  if (auto f = fileFormats_.find(fullName); f != fileFormats_.end()) wb->SetFileFormat(f->second);
  Record("Open " + fullName);
  return wb;
}

void RecordingApplication::Quit() {
  Record("Quit");
  quit_ = true;
  // The list is copied and emptied first because DoClose calls Remove, which would otherwise erase
  // from the list being walked. The copy also keeps the workbooks alive until they are closed. The
  // null argument means that no handler is asked and none can cancel.
  auto open = open_;
  open_.clear();
  for (auto& wb : open) wb->DoClose(nullptr);
}

void RecordingApplication::Detach() {
  Record("Detach");
  // The workbooks stay in the list and are not closed, so no "Closed" entries follow.
  detached_ = true;
}

Status RecordingApplication::Visible(bool visible) {
  if (Gone()) return NotAvailable(kSource);
  visible_ = visible;
  Record(std::string("Visible ") + (visible ? "True" : "False"));
  return {};
}

void RecordingApplication::DisplayAlerts(bool value) {
  alerts_ = value;
  Record(std::string("DisplayAlerts ") + (value ? "True" : "False"));
}

Result<std::shared_ptr<Workbook>> RecordingApplication::Workbooks(int index) {
  if (Gone()) return NotAvailable(kSource);
  if (index < 1 || index > WorkbooksCount()) return Failed(kNoSuchItem, "Subscript out of range");
  return std::shared_ptr<Workbook>(open_[static_cast<size_t>(index - 1)]);
}

Result<std::shared_ptr<Workbook>> RecordingApplication::ActiveWorkbook() {
  if (Gone()) return NotAvailable(kSource);
  if (open_.empty()) return Failed(kNoSuchItem, "No workbook");
  // The workbook opened last counts as the active one; activating a sheet in another does not
  // change that.
  return std::shared_ptr<Workbook>(open_.back());
}

Result<std::shared_ptr<Workbook>> RecordingApplication::Add(const std::string& templatePath) {
  if (Gone()) return NotAvailable(kSource);
  Record("Add " + templatePath);
  // With untitled_ at 0, "/t/Bill.v2.ots" becomes "Bill.v2.ots", then "Bill" and at last "Bill1".
  // A path without a slash is taken whole, since npos + 1 is 0. The counter is shared by all
  // templates, so a blank workbook added next is "Book2".
  std::string base = templatePath.empty() ? "Book" : templatePath.substr(templatePath.find_last_of('/') + 1);
  base = base.substr(0, base.find('.'));
  auto wb = Make({}, base + std::to_string(++untitled_));
  ApplySheets(*wb, templatePath);
  // Untouched, a new workbook has nothing to save; the first Put turns this to false.
  wb->saved_ = true;
  return std::shared_ptr<Workbook>(wb);
}

Result<std::shared_ptr<Workbook>> RecordingApplication::Open(const std::string& path, bool editable, bool ownTemplate) {
  if (Gone()) return NotAvailable(kSource);
  auto wb = editable ? Open(path) : Open(path + " (read-only)");
  // Run tests this flag, so a macro call on a data file fails as for a missing macro.
  wb->macros_ = ownTemplate;
  return std::shared_ptr<Workbook>(wb);
}

Result<Variant> RecordingApplication::Run(Workbook& workbook, const std::string& macro,
                                          const std::vector<Variant>& args) {
  if (Gone()) return NotAvailable(kSource);
  std::string entry = "Run " + macro + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) entry += ',';
    entry += args[i].TypeName();
  }
  // The call is noted before the macro is looked up, so a call that fails below shows in the
  // record and in LastArgs too. The entry names the arguments' types only; calls_ keeps their
  // values.
  Record(entry + ")");
  calls_.push_back({macro, args});
  // The name as given is tried first, then the part after the last dot: "Print.Total" also finds a
  // macro registered as "Total".
  const std::string name = macro.substr(macro.find_last_of('.') + 1);
  auto it = macros_.find(macro);
  if (it == macros_.end()) it = macros_.find(name);
  // A workbook of another backend makes the cast null and is answered like a missing macro.
  auto* wb = dynamic_cast<RecordingWorkbook*>(&workbook);
  if (it == macros_.end() || !wb || !wb->macros_) return Failed(1004, "Cannot run the macro '" + macro + "'");
  // first is the declared number of arguments. Testing it here lets a registered macro index args
  // without a test of its own.
  if (static_cast<int>(args.size()) != it->second.first) return Failed(kWrongArgumentCount, kWrongArgumentCountText);
  return it->second.second(*wb, args);
}

std::optional<std::vector<std::string>> RecordingApplication::LastArgs(const std::string& macro) const {
  // Walks backwards, so the latest call wins. The name must be the one the call used, module
  // included: a call of "Print.Total" is not found as "Total".
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
    if (it->macro != macro) continue;
    std::vector<std::string> out;
    for (const Variant& v : it->args) {
      // Appended piece by piece: gcc 12 takes a text put before a temporary string for an overlapping copy.
      std::string arg(v.TypeName());
      // Arrays and objects are given by their type name alone; CStr is used for single values
      // only.
      if (!v.IsArray() && !v.IsObject()) {
        arg += ' ';
        arg += stx::CStr(v);
      }
      out.push_back(std::move(arg));
    }
    return out;
  }
  return std::nullopt;
}

void RecordingApplication::RegisterMacro(const std::string& name, int argCount, Macro macro) {
  macros_[name] = {argCount, std::move(macro)};
}

void RecordingApplication::Remove(const RecordingWorkbook* wb) {
  // Finds nothing during Quit, which has emptied the list already, and then changes nothing.
  open_.erase(std::remove_if(open_.begin(), open_.end(), [wb](const auto& p) { return p.get() == wb; }),
              open_.end());
}

// ---------------------------------------------------------------------------------------------------- workbook

RecordingWorkbook::RecordingWorkbook(std::weak_ptr<RecordingApplication> app, std::string fullName, std::string name)
    : app_(std::move(app)), fullName_(std::move(fullName)), name_(std::move(name)) {
  // Opened files come without a name and get the part of the path after the last slash.
  if (name_.empty()) name_ = fullName_.substr(fullName_.find_last_of('/') + 1);
}

void RecordingWorkbook::Log(const std::string& entry) const {
  // An entry made after the application object has gone is dropped.
  if (auto app = app_.lock()) app->Record(entry);
}

bool RecordingWorkbook::Gone() const {
  auto app = app_.lock();
  // Three ways to be gone: closed itself, its application object destroyed, or the application
  // reporting itself gone.
  return !open_ || !app || app->Gone();
}

bool RecordingWorkbook::IsOpen() const { return !Gone(); }

std::shared_ptr<RecordingSheet> RecordingWorkbook::NewSheet(const std::string& name) {
  // The sheet gets only a weak link back; a shared one would keep the workbook and its sheets
  // alive in a circle.
  sheets_.push_back(std::make_shared<RecordingSheet>(weak_from_this(), name));
  active_ = static_cast<int>(sheets_.size()) - 1;
  return sheets_.back();
}

std::shared_ptr<RecordingSheet> RecordingWorkbook::SheetAt(int index) const {
  return index >= 1 && index <= static_cast<int>(sheets_.size()) ? sheets_[static_cast<size_t>(index - 1)] : nullptr;
}

void RecordingWorkbook::Saved(bool value) {
  saved_ = value;
  Log("Saved " + fullName_ + (value ? "=True" : "=False"));
}

Status RecordingWorkbook::Save() {
  if (Gone()) return NotAvailable(kSource);
  bool cancel = false;
  // The loop runs over a copy, so a handler may connect or disconnect during the call. The
  // handlers share one cancel flag and each is called even after another has set it, so the last
  // value written counts.
  for (auto& [id, handler] : std::vector(saveHandlers_)) handler(false, cancel);
  Log("Save " + fullName_);
  // A cancelled save is still in the record and gives an ok result; only saved_ and saves_ show
  // that nothing was written.
  if (cancel) return {};
  saved_ = true;
  ++saves_;
  return {};
}

Status RecordingWorkbook::SaveAs(const std::string& path, std::optional<int> fileFormat) {
  if (Gone()) return NotAvailable(kSource);
  // With a format the entry reads "SaveAs /a/b.xls 56", without one it ends after the path. No
  // BeforeSave handler is called on this way.
  std::string entry = "SaveAs " + path;
  if (fileFormat) entry += ' ' + std::to_string(*fileFormat);
  Log(entry);
  fullName_ = path;
  name_ = path.substr(path.find_last_of('/') + 1);
  saved_ = true;
  ++saves_;
  return {};
}

Status RecordingWorkbook::Close() {
  if (Gone()) return NotAvailable(kSource);
  DoClose("Close ");
  return {};
}

void RecordingWorkbook::OperatorClose() { DoClose("OperatorClose "); }

bool RecordingWorkbook::OperatorSave(bool saveAsUI) {
  bool cancel = false;
  // As in Save, but the handlers learn whether the user was asked for a name, and the entry comes
  // after them so that it can tell of a cancel.
  for (auto& [id, handler] : std::vector(saveHandlers_)) handler(saveAsUI, cancel);
  Log(std::string("OperatorSave ") + name_ + (cancel ? " cancelled" : ""));
  if (!cancel) saved_ = true, ++saves_;
  return !cancel;
}

// Needs an open workbook and a row and column from 1, since the cell is used without a test. False
// means that there is no such sheet or no handler; otherwise the answer is the flag set
// beforehand, not the handlers' cancel, because the office decides about editing before they run.
bool RecordingWorkbook::OperatorDoubleClick(int sheet, int row, int col) {
  auto sh = SheetAt(sheet);
  if (!sh || clickHandlers_.empty()) return false;
  auto target = sh->Cells(row, col);
  bool cancel = false;
  for (auto& [id, handler] : std::vector(clickHandlers_)) handler(*sh, *target.value(), cancel);
  return dblCancels_;
}

// who is the start of the first entry, its trailing blank included, or null when the application
// quits. A cancelled close leaves "Close X" and one "BeforeClose X" per handler in the record;
// "Closed X" follows only when the workbook really closes.
void RecordingWorkbook::DoClose(const char* who) {
  if (!open_) return;
  auto self = shared_from_this();  // a handler may drop the last outside reference
  auto app = app_.lock();
  if (app && who) app->Record(who + fullName_);
  if (who) {
    bool cancel = false;
    auto handlers = closeHandlers_;  // a handler may disconnect itself
    for (auto& [id, handler] : handlers) {
      if (app) app->Record("BeforeClose " + fullName_);
      if (handler) handler(cancel);
    }
    if (cancel || !open_) return;  // kept open, or the application quit meanwhile and closed it
  }
  // Set before the workbook leaves the list, so a second DoClose returns at the top and gives no
  // second "Closed" entry.
  open_ = false;
  if (app) {
    // This drops the application's reference, possibly the last besides self, which holds the
    // object until the function returns.
    app->Remove(this);
    app->Record("Closed " + fullName_);
  }
}

Result<std::shared_ptr<Worksheet>> RecordingWorkbook::Sheet(int index) {
  if (Gone()) return NotAvailable(kSource);
  if (auto s = SheetAt(index)) return std::shared_ptr<Worksheet>(s);
  return Failed(kNoSuchItem, "Subscript out of range");
}

Result<std::shared_ptr<Worksheet>> RecordingWorkbook::Sheet(const std::string& name) {
  if (Gone()) return NotAvailable(kSource);
  for (auto& s : sheets_)
    if (s->name_ == name) return std::shared_ptr<Worksheet>(s);
  return Failed(kNoSuchItem, "Subscript out of range");
}

// active_ counts from 0, Sheet from 1.
Result<std::shared_ptr<Worksheet>> RecordingWorkbook::ActiveSheet() { return Sheet(active_ + 1); }

Result<std::shared_ptr<Worksheet>> RecordingWorkbook::AddSheet() {
  if (Gone()) return NotAvailable(kSource);
  std::string name;
  // Starts at the number of sheets plus one and moves on while the name is taken: with "Sheet1"
  // and "Sheet3" present it tries "Sheet3", then takes "Sheet4". The empty name only gets the loop
  // into its first round.
  for (int n = static_cast<int>(sheets_.size()) + 1; name.empty() || Sheet(name); ++n)
    name = "Sheet" + std::to_string(n);
  Log("AddSheet " + name);
  saved_ = false;
  return std::shared_ptr<Worksheet>(NewSheet(name));
}

Status RecordingWorkbook::Caption(const std::string& caption) {
  if (Gone()) return NotAvailable(kSource);
  caption_ = caption;
  Log("Caption " + caption);
  return {};
}

Status RecordingWorkbook::PrintOut(int copies, const std::string& printer, const std::string& toFile) {
  if (Gone()) return NotAvailable(kSource);
  std::string names;
  // Joins the sheets by commas, so two copies give for example "PrintOut 2 Sheet1,Sheet2",
  // followed by " on " and the printer and " to " and the file where they are given.
  for (auto& s : sheets_) names += (names.empty() ? "" : ",") + s->name_;
  std::string entry = "PrintOut " + std::to_string(copies) + ' ' + names;
  if (!printer.empty()) entry += " on " + printer;
  if (!toFile.empty()) entry += " to " + toFile;
  Log(entry);
  return {};
}

Status RecordingWorkbook::ExportPdf(const std::string& path) {
  if (Gone()) return NotAvailable(kSource);
  Log("ExportPdf " + path);
  return {};
}

int RecordingWorkbook::ConnectBeforeClose(BeforeCloseHandler h) {
  // The three kinds of handlers draw on one counter but live in separate lists, so an id has to go
  // back to the Disconnect of its own kind.
  return ConnectHandler(closeHandlers_, nextId_, std::move(h));
}
void RecordingWorkbook::DisconnectBeforeClose(int id) { DisconnectHandler(closeHandlers_, id); }
int RecordingWorkbook::ConnectBeforeSave(BeforeSaveHandler h) {
  return ConnectHandler(saveHandlers_, nextId_, std::move(h));
}
void RecordingWorkbook::DisconnectBeforeSave(int id) { DisconnectHandler(saveHandlers_, id); }
int RecordingWorkbook::ConnectSheetBeforeDoubleClick(DoubleClickHandler h) {
  return ConnectHandler(clickHandlers_, nextId_, std::move(h));
}
void RecordingWorkbook::DisconnectSheetBeforeDoubleClick(int id) { DisconnectHandler(clickHandlers_, id); }

// ---------------------------------------------------------------------------------------------------- sheet

bool RecordingSheet::Gone() const {
  auto wb = wb_.lock();
  // deleted_ is needed because a range or a caller may hold the sheet long after its workbook has
  // dropped it.
  return deleted_ || !wb || wb->Gone();
}

// Meant to be called once Gone is true, to choose the error: a closed workbook or an ended office
// comes before a deleted sheet.
Status RecordingSheet::Fail(const std::string& what) const {
  auto wb = wb_.lock();
  if (!wb || !wb->open_ || (wb->app_.lock() && wb->app_.lock()->Gone())) return NotAvailable(kSource);
  return Failed(kAutomationError, what + ": the sheet is deleted");
}

// An empty result means that writing is allowed. The writing calls ask once before their first
// cell, not for each one.
std::optional<Error> RecordingSheet::Refused(const std::string& what) const {
  auto wb = wb_.lock();
  auto app = wb ? wb->app_.lock() : nullptr;
  if (!app || !app->WriteRefused()) return std::nullopt;
  return Failed(kAutomationError, what + ": the cell is protected");
}

Result<std::string> RecordingSheet::Name() {
  if (Gone()) return Fail("Name").error();
  return name_;
}

Status RecordingSheet::Name(const std::string& name) {
  if (Gone()) return Fail("Name");
  name_ = name;
  return {};
}

Status RecordingSheet::Activate() {
  if (Gone()) return Fail("Activate");
  // Gone has just found the workbook alive, so the pointer is used without a test.
  auto wb = wb_.lock();
  for (size_t i = 0; i < wb->sheets_.size(); ++i)
    if (wb->sheets_[i].get() == this) wb->active_ = static_cast<int>(i);
  return {};
}

Status RecordingSheet::Delete() {
  if (Gone()) return Fail("Delete");
  auto wb = wb_.lock();
  if (wb->sheets_.size() == 1) return Failed(1004, "A workbook must contain at least one visible worksheet");
  wb->Log("DeleteSheet " + name_);
  // Marked before it leaves the list, since ranges may still hold this object and must fail from
  // now on.
  deleted_ = true;
  std::erase_if(wb->sheets_, [this](const auto& s) { return s.get() == this; });
  // Keeps the index inside the shorter list: when the third of three sheets was active and is
  // deleted, 2 becomes 1.
  wb->active_ = std::min(wb->active_, static_cast<int>(wb->sheets_.size()) - 1);
  return {};
}

Status RecordingSheet::Clear() {
  if (Gone()) return Fail("Clear");
  cells_.clear();
  numberFormats_.clear();
  formats_.clear();
  return {};
}

Result<std::shared_ptr<Workbook>> RecordingSheet::CopyToNewWorkbook() {
  if (Gone()) return Fail("Copy").error();
  auto app = wb_.lock()->app_.lock();
  // Add also notes its own "Add " entry and appends the workbook, which thereby becomes the active
  // one. Its first sheet then takes this one's name, cells and number formats; the list of
  // formatting entries is not taken along.
  auto wb = std::static_pointer_cast<RecordingWorkbook>(app->Add().value());
  auto copy = wb->sheets_.front();
  copy->name_ = name_;
  copy->cells_ = cells_;
  copy->numberFormats_ = numberFormats_;
  return std::shared_ptr<Workbook>(wb);
}

Result<std::shared_ptr<Range>> RecordingSheet::UsedRange() {
  if (Gone()) return Fail("UsedRange").error();
  // An empty sheet still has a used range, its first cell.
  if (cells_.empty()) return Span(1, 1, 1, 1);
  // The extremes start reversed so that the first cell replaces them: R2C5 and R7C3 give
  // R2C3:R7C5. Cells that have only a format do not count.
  int r1 = INT32_MAX, c1 = INT32_MAX, r2 = 0, c2 = 0;
  for (auto& [at, v] : cells_) {
    r1 = std::min(r1, at.first), r2 = std::max(r2, at.first);
    c1 = std::min(c1, at.second), c2 = std::max(c2, at.second);
  }
  return Span(r1, c1, r2, c2);
}

Result<std::shared_ptr<Range>> RecordingSheet::Cells(int row, int col) { return Span(row, col, row, col); }

Result<std::shared_ptr<Range>> RecordingSheet::Span(int row1, int col1, int row2, int col2) {
  if (Gone()) return Fail("Range").error();
  // The sheet's ranges are made here, so this test gives each of them at least one row and one
  // column and a start within the sheet.
  if (row1 < 1 || col1 < 1 || row2 < row1 || col2 < col1)
    return Failed(1004, "Application-defined or object-defined error");
  return std::shared_ptr<Range>(
      std::make_shared<RecordingRange>(shared_from_this(), row1, col1, row2 - row1 + 1, col2 - col1 + 1));
}

// A whole row ends at column 1024 here, so reading such a range as a block gives 1024 values per
// row.
Result<std::shared_ptr<Range>> RecordingSheet::Rows(int first, int last) { return Span(first, 1, last, 1024); }

Status RecordingSheet::PageSetup(const PageMargins& m) {
  if (Gone()) return Fail("PageSetup");
  // The order is left, right, top, bottom. The entry has no address, as it concerns the whole
  // sheet.
  formats_.push_back("PageSetup " + stx::CStr(Variant(m.leftCm)) + " " + stx::CStr(Variant(m.rightCm)) + " " +
                     stx::CStr(Variant(m.topCm)) + " " + stx::CStr(Variant(m.bottomCm)));
  return {};
}

// The cell as it was written, a formula as its text; Read is the one that evaluates.
Variant RecordingSheet::Stored(int row, int col) const {
  auto it = cells_.find({row, col});
  return it == cells_.end() ? Variant() : it->second;
}

std::string RecordingSheet::FormatOf(int row, int col) const {
  auto it = numberFormats_.find({row, col});
  return it == numberFormats_.end() ? std::string() : it->second;
}

Variant RecordingSheet::Read(int row, int col) {
  Variant v = Stored(row, col);
  // Formulas are evaluated anew at each read and no result is kept, so they follow later changes
  // of the cells. Without an evaluator the formula's text is the value. The workbook must still
  // exist, which the ranges test through Gone first.
  if (v.IsString() && v.AsString().starts_with("=")) {
    auto app = wb_.lock()->app_.lock();
    if (app && app->evaluator_) return app->evaluator_(*this, row, col, v.AsString());
  }
  return v;
}

void RecordingSheet::Put(int row, int col, Variant value) {
  // Empty values and empty texts are erased rather than stored, so the map holds filled cells
  // only; UsedRange, CurrentRegion and Filled rely on that.
  if (value.IsEmpty() || (value.IsString() && value.AsString().empty()))
    cells_.erase({row, col});
  else
    cells_[{row, col}] = std::move(value);
  // Erasing counts as a change too, even when the cell was empty already.
  if (auto wb = wb_.lock()) wb->saved_ = false;
}

bool RecordingSheet::Filled(int row, int col) const { return cells_.count({row, col}) != 0; }

}  // namespace stx::office
