/*
 * Drives a spreadsheet document of LibreOffice over UNO: saves, exports, prints and closes it, and
 * reaches its sheets and ranges. A typical call checks Usable(), takes a Calling() guard, runs its
 * UNO code in a try block and turns an exception into an error through Fail, or into a neutral
 * value where the result has no room for an error. LoWorkbook hands out LoSheet objects that hold
 * it by shared pointer and go back through it for the document, the guard and the errors. Callers
 * count rows, columns and sheets from one, UNO from zero.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>

#include <com/sun/star/awt/PrinterServer.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets2.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/view/PrintableState.hpp>
#include <com/sun/star/view/XPrintJobBroadcaster.hpp>
#include <com/sun/star/view/XPrintable.hpp>

#include "platform/office/handlers.h"
#include "platform/office/lo/lo_internal.h"

namespace stx::office::lo {

using namespace css::uno;
using css::beans::PropertyValue;

namespace {

constexpr const char* kSource = "LibreOffice";

PropertyValue Prop(const char* name, const Any& value) {
  PropertyValue p;
  p.Name = OUString::createFromAscii(name);
  p.Value = value;
  return p;
}

// Works byte by byte and is used here for file extensions. The unsigned char parameter matters:
// std::tolower is undefined for negative values, which a plain char may hold for bytes above 127.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------- workbook

Error LoWorkbook::Closed(const std::string& what) const {
  // The lost application is asked about first, so that a caller can tell it from a workbook that
  // was closed on its own.
  if (app_->Gone()) return NotAvailable(kSource);
  return Error{kAutomationError, kSource, what + ": the workbook is closed"};
}

// Called from catch blocks. When the workbook was closed while the call ran, the exception is only
// a consequence, so the closed workbook is reported instead of it.
Error LoWorkbook::Fail(const std::string& what, const Exception& e) const {
  if (doc_->closed->load()) return Closed(what);
  return app_->Fail(what, e);
}

bool LoWorkbook::IsOpen() const { return Usable(); }

// Throws when the model is not a spreadsheet document, so it has to be called inside a try block.
Reference<css::sheet::XSpreadsheetDocument> LoWorkbook::Spreadsheets() const {
  return Reference<css::sheet::XSpreadsheetDocument>(doc_->model, UNO_QUERY_THROW);
}

std::string LoWorkbook::FullName() const {
  if (!Usable()) return {};
  const auto calling = app_->Calling();
  try {
    return PathOfUrl(doc_->model->getURL());
  } catch (const Exception&) {
    return {};
  }
}

std::string LoWorkbook::Name() const {
  if (!Usable()) return {};
  const auto calling = app_->Calling();
  try {
    // For "/data/a.ods" the last slash is at 5 and the name starts at 6, "a.ods". Without a slash,
    // npos + 1 wraps to 0 and the whole path is taken. A workbook without a path falls through to
    // its window title.
    if (const std::string path = FullName(); !path.empty()) return path.substr(path.find_last_of('/') + 1);
    return S(Reference<css::frame::XTitle>(doc_->model, UNO_QUERY_THROW)->getTitle());
  } catch (const Exception&) {
    return {};
  }
}

// A closed workbook or a failed query also answers true, so true alone does not prove that the
// changes reached a file.
bool LoWorkbook::Saved() const {
  if (!Usable()) return true;
  const auto calling = app_->Calling();
  try {
    return !Reference<css::util::XModifiable>(doc_->model, UNO_QUERY_THROW)->isModified();
  } catch (const Exception&) {
    return true;
  }
}

// Sets only the modified flag and writes nothing to disk: true marks the document as unmodified.
// There is no result to carry an error, so a failure is dropped.
void LoWorkbook::Saved(bool value) {
  if (!Usable()) return;
  try {
    Reference<css::util::XModifiable>(doc_->model, UNO_QUERY_THROW)->setModified(!value);
  } catch (const Exception&) {}
}

Status LoWorkbook::Save() {
  if (!Usable()) return Closed("Save");
  // Keeps this object alive while the handlers below run, since one of them may release the last
  // outside reference.
  auto self = shared_from_this();
  // A true answer ends the save before anything is stored, yet the status is success: callers
  // cannot take success as proof of a written file.
  if (app_->RaiseBeforeSave(*doc_, false)) return {};
  // Asked a second time because a handler may have closed the workbook in the meantime.
  if (!Usable()) return Closed("Save");
  const auto calling = app_->Calling();
  try {
    Reference<css::frame::XStorable> storable(doc_->model, UNO_QUERY_THROW);
    // store() writes to the document's present location, so a workbook that has none must go
    // through SaveAs first.
    if (!storable->hasLocation()) return app_->Fail("Save", "the workbook has no file yet");
    storable->store();
  } catch (const Exception& e) {
    return Fail("Save", e);
  }
  return {};
}

// Shared by SaveAs and ExportPdf, which check Usable() and hold the Calling() guard before they
// come here. With asCopy the document keeps its own location; without it the document moves to the
// new URL, and later saves go there. Overwrite lets an existing file be replaced.
Status LoWorkbook::Store(const OUString& url, const std::string& filter, bool asCopy, const std::string& what) {
  try {
    Reference<css::frame::XStorable> storable(doc_->model, UNO_QUERY_THROW);
    const auto props = Seq<PropertyValue>({Prop("FilterName", Any(U(filter))), Prop("Overwrite", Any(true))});
    if (asCopy)
      storable->storeToURL(url, props);
    else
      storable->storeAsURL(url, props);
  } catch (const Exception& e) {
    return Fail(what, e);
  }
  return {};
}

Status LoWorkbook::SaveAs(const std::string& path, std::optional<int> fileFormat) {
  if (!Usable()) return Closed("SaveAs");
  const auto calling = app_->Calling();
  // Takes the text from the last dot on, dot included: "/tmp/Report.XLSX" gives ".xlsx". Without
  // any dot the substring starts at the end of the path and is empty, which selects calc8 below.
  const std::string ext =
      Lower(path.substr(path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.')));
  std::string filter;
  // An explicit xlExcel8 wins over the extension. Any other fileFormat value has no influence, and
  // the extension alone decides.
  if ((fileFormat && *fileFormat == xlExcel8) || ext == ".xls")
    filter = "MS Excel 97";
  else if (ext == ".xlsx")
    filter = "Calc MS Excel 2007 XML";
  else if (ext == ".ots")
    filter = "calc8_template";
  else if (ext == ".ods" || ext.empty())
    filter = "calc8";
  else
    return Error{1004, kSource, "SaveAs: no file format for '" + path + "'"};
  // The path itself is passed on unchanged: no extension is added when it has none.
  return Store(FileUrl(path), filter, false, "SaveAs " + path);
}

// Reads the format from the filter the document was loaded or stored with, not from the file's
// extension. Zero stands for a closed workbook, one without a file, a filter not in the list and a
// failed query alike.
int LoWorkbook::FileFormat() const {
  if (!Usable()) return 0;
  const auto calling = app_->Calling();
  try {
    if (doc_->model->getURL().isEmpty()) return 0;
    OUString filter;
    for (const PropertyValue& p : doc_->model->getArgs())
      if (p.Name == "FilterName") p.Value >>= filter;
    const std::string f = S(filter);
    if (f == "MS Excel 97" || f == "MS Excel 97 Vorlage/Template") return xlExcel8;
    if (f == "Calc MS Excel 2007 XML" || f == "Calc Office Open XML") return xlOpenXMLWorkbook;
    if (f == "calc8" || f == "calc8_template" || f == "StarOffice XML (Calc)") return xlOpenDocumentSpreadsheet;
    // Compared by its beginning only, so whatever follows in the filter's name does not matter.
    if (f.starts_with("Text - txt - csv")) return xlCSV;
  } catch (const Exception&) {}
  return 0;
}

Status LoWorkbook::ExportPdf(const std::string& path) {
  if (!Usable()) return Closed("ExportAsFixedFormat");
  const auto calling = app_->Calling();
  // Has to be stored as a copy: otherwise the PDF would become the workbook's own location.
  return Store(FileUrl(path), "calc_pdf_Export", true, "ExportAsFixedFormat " + path);
}

Status LoWorkbook::Close() {
  if (!Usable()) return Closed("Close");
  auto self = shared_from_this();  // a handler may drop the program's last reference
  // True means that a handler cancelled the closing; the workbook stays open and the status is
  // still success.
  if (app_->RaiseBeforeClose(*doc_)) return {};
  if (!Usable()) return {};  // a handler closed it, or quit the application
  app_->CloseDoc(doc_);
  return {};
}

int LoWorkbook::SheetsCount() {
  if (!Usable()) return 0;
  const auto calling = app_->Calling();
  try {
    return Reference<css::container::XIndexAccess>(Spreadsheets()->getSheets(), UNO_QUERY_THROW)->getCount();
  } catch (const Exception&) {
    return 0;
  }
}

// The sheet shares ownership of the workbook, so the LoWorkbook object lives as long as any of its
// sheets. A new wrapper is made per call: two pointers to the same sheet differ.
std::shared_ptr<Worksheet> LoWorkbook::Wrap(const Reference<css::sheet::XSpreadsheet>& sheet) {
  return std::make_shared<LoSheet>(shared_from_this(), sheet);
}

Result<std::shared_ptr<Worksheet>> LoWorkbook::Sheet(int index) {
  if (!Usable()) return Closed("Sheets");
  const auto calling = app_->Calling();
  try {
    Reference<css::container::XIndexAccess> sheets(Spreadsheets()->getSheets(), UNO_QUERY_THROW);
    // Callers count from one: with three sheets, 1 to 3 pass and become 0 to 2 for getByIndex.
    // Zero and negative numbers end here too.
    if (index < 1 || index > sheets->getCount()) return Error{kNoSuchItem, kSource, "Subscript out of range"};
    return Wrap(Reference<css::sheet::XSpreadsheet>(sheets->getByIndex(index - 1), UNO_QUERY_THROW));
  } catch (const Exception& e) {
    return Fail("Sheets", e);
  }
}

Result<std::shared_ptr<Worksheet>> LoWorkbook::Sheet(const std::string& name) {
  if (!Usable()) return Closed("Sheets");
  const auto calling = app_->Calling();
  try {
    const auto sheets = Spreadsheets()->getSheets();
    // Asked beforehand so that an unknown name gives the same subscript error as a bad index,
    // rather than the text of a UNO exception.
    if (!sheets->hasByName(U(name))) return Error{kNoSuchItem, kSource, "Subscript out of range"};
    return Wrap(Reference<css::sheet::XSpreadsheet>(sheets->getByName(U(name)), UNO_QUERY_THROW));
  } catch (const Exception& e) {
    return Fail("Sheets", e);
  }
}

Result<std::shared_ptr<Worksheet>> LoWorkbook::ActiveSheet() {
  if (!Usable()) return Closed("ActiveSheet");
  const auto calling = app_->Calling();
  try {
    // The plain UNO_QUERY leaves the reference empty when there is no controller or it is not a
    // spreadsheet view; the first sheet is then returned instead.
    Reference<css::sheet::XSpreadsheetView> view(doc_->model->getCurrentController(), UNO_QUERY);
    if (view.is()) return Wrap(view->getActiveSheet());
  } catch (const Exception& e) {
    return Fail("ActiveSheet", e);
  }
  return Sheet(1);
}

Result<std::shared_ptr<Worksheet>> LoWorkbook::AddSheet() {
  if (!Usable()) return Closed("Worksheets.Add");
  const auto calling = app_->Calling();
  try {
    const auto sheets = Spreadsheets()->getSheets();
    Reference<css::container::XIndexAccess> index(sheets, UNO_QUERY_THROW);
    const sal_Int32 count = index->getCount();
    OUString name;
    // Starts one above the number of sheets and goes on until a name is free. With "Sheet1" and
    // "Sheet3" the count is 2, so "Sheet3" is tried, found taken, and "Sheet4" is used. The
    // isEmpty() test forces the first pass, before any name exists.
    for (sal_Int32 n = count + 1; name.isEmpty() || sheets->hasByName(name); ++n) name = U("Sheet" + std::to_string(n));
    // Positions count from zero, so the old count is the place after the last sheet.
    sheets->insertNewByName(name, static_cast<sal_Int16>(count));
    auto sheet = Wrap(Reference<css::sheet::XSpreadsheet>(sheets->getByName(name), UNO_QUERY_THROW));
    // The sheet is already in the workbook at this point: an error from here does not mean that
    // none was added.
    if (auto s = sheet->Activate(); !s) return s.error();
    return sheet;
  } catch (const Exception& e) {
    return Fail("Worksheets.Add", e);
  }
}

// Sets the title of the frame that shows the document, not of the document. Without a controller
// there is no window to name, and the call succeeds without effect.
Status LoWorkbook::Caption(const std::string& caption) {
  if (!Usable()) return Closed("Caption");
  const auto calling = app_->Calling();
  try {
    const auto controller = doc_->model->getCurrentController();
    if (!controller.is()) return {};
    Reference<css::frame::XTitle>(controller->getFrame(), UNO_QUERY_THROW)->setTitle(U(caption));
  } catch (const Exception& e) {
    return Fail("Caption", e);
  }
  return {};
}

// Runs in steps: choose the printer and check that it was taken, note the state of the target
// file, print with a listener attached, then judge the job by its events and the file. A file
// printer comes back into this method with an empty printer name, which skips the choice of
// printer.
Status LoWorkbook::PrintOut(int copies, const std::string& printer, const std::string& toFile) {
  if (!Usable()) return Closed("PrintOut");
  const auto calling = app_->Calling();
  // A file printer takes the job as a file named by the workbook; the office's own printer writes it.
  if (const std::string folder = FilePrinterFolder(printer); !folder.empty())
    return PrintOut(copies, {}, toFile.empty() ? FilePrinterJob(folder, Name()) : toFile);
  try {
    Reference<css::view::XPrintable> printable(doc_->model, UNO_QUERY_THROW);
    if (!printer.empty()) {
      printable->setPrinter(Seq<PropertyValue>({Prop("Name", Any(U(printer)))}));
      // The office takes a name it does not know for its default printer: the job would go elsewhere unasked.
      OUString taken;
      for (const PropertyValue& p : printable->getPrinter())
        if (p.Name == "Name") p.Value >>= taken;
      if (S(taken) != printer) return app_->Fail("PrintOut", "The printer \"" + printer + "\" is not installed");
    }
    // Zero or negative copies become one. Wait asks the office to return from print only once the
    // job has been handed over.
    std::vector<PropertyValue> props{Prop("CopyCount", Any(static_cast<sal_Int16>(std::max(copies, 1)))),
                                     Prop("Wait", Any(true))};
    if (!toFile.empty()) props.push_back(Prop("FileName", Any(FileUrl(toFile))));
    // The office ends a job into a file it cannot write (a folder that is not there) as one that went well: only the
    // file itself, new or written anew, tells that the job reached it.
    std::error_code ec;
    const auto fileBefore =
        toFile.empty() ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(toFile, ec);
    // last_write_time sets ec when the file is missing, so fileBefore counts only if this is true.
    const bool fileWasThere = !toFile.empty() && !ec;
    // The office returns from print without a word when there is no printer or the print server refuses the job:
    // only its job events tell whether the job reached the printer (or the file).
    auto state = std::make_shared<PrintJobState>();
    // The listener and this method share the state, which therefore outlives whichever of them
    // lets go first.
    const auto listener = PrintJobListener(state);
    Reference<css::view::XPrintJobBroadcaster> jobs(doc_->model, UNO_QUERY_THROW);
    // Must come before print, or events sent during that call would be missed.
    jobs->addPrintJobListener(listener);
    printable->print(Seq(props));
    std::string failed = JobOutcome(*state);
    if (failed.empty() && !toFile.empty()) {
      const auto fileAfter = std::filesystem::last_write_time(toFile, ec);
      // A missing file fails, and so does an old one whose time has not moved. A file that was not
      // there before passes by merely existing.
      if (ec || (fileWasThere && fileAfter == fileBefore)) failed = "wrote no file";
    }
    // A failed removal is ignored so that it cannot replace the outcome already found.
    try {
      jobs->removePrintJobListener(listener);
    } catch (const Exception&) {}
    if (!failed.empty()) {
      // With no printer installed the office still takes the job on its own generic printer, and the system refuses
      // it: the operator is told that there is no printer, as the program's own prints of a window tell it.
      if (toFile.empty() && !AnyPrinter()) return app_->Fail("PrintOut", "Принтер не установлен.");
      const std::string where = printer.empty() ? toFile.empty() ? std::string("the default printer") : toFile
                                                : "\"" + printer + "\"";
      return app_->Fail("PrintOut", "The job for " + where + " " + failed);
    }
  } catch (const Exception& e) {
    return Fail("PrintOut", e);
  }
  return {};
}

bool LoWorkbook::AnyPrinter() const {
  // The office's generic printer is listed when the system has none: it prints only into a file.
  try {
    // One name other than the generic one is enough; an empty list counts as no printer.
    for (const OUString& name : css::awt::PrinterServer::create(app_->Context())->getPrinterNames())
      if (name != "Generic Printer") return true;
  } catch (const Exception&) {
    return true;  // no list: a printer is not said to be missing on a guess
  }
  return false;
}

// Returns an empty string for a job that went well, otherwise the end of a sentence that PrintOut
// puts after "The job for ...".
std::string LoWorkbook::JobOutcome(PrintJobState& state) {
  using namespace css::view;
  // The job's last word comes after print returns on some printers: a little while is given for it, the office's
  // answer to the call watch's own bound.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::unique_lock lock(state.mutex);
  for (;;) {
    // The whole list is searched for a failure before any success is accepted, so a job that was
    // spooled and then failed counts as failed, whatever the order of its events.
    for (int e : state.events) {
      if (e == PrintableState_JOB_FAILED) return "failed";
      if (e == PrintableState_JOB_ABORTED) return "was aborted";
      if (e == PrintableState_JOB_SPOOLING_FAILED) return "was refused by the print server";
    }
    for (int e : state.events)
      if (e == PrintableState_JOB_SPOOLED || e == PrintableState_JOB_COMPLETED) return {};
    if (app_->Gone()) return "was lost with the office";
    // After 20 seconds without a final event, an empty list means the job did not begin; otherwise
    // it began and its end was not reported.
    if (std::chrono::steady_clock::now() > until)
      return state.events.empty() ? "never started (no printer?)" : "never ended";
    // Releases the mutex while waiting, which lets events be added. The 50 ms bound brings the
    // loop round without an event too, so that a lost office or the deadline is noticed.
    state.changed.wait_for(lock, std::chrono::milliseconds(50));
  }
}

// The connect methods share the counter nextId but keep separate lists, so an id has to go back to
// the disconnect method of its own kind.
int LoWorkbook::ConnectBeforeClose(BeforeCloseHandler h) {
  return ConnectHandler(doc_->closeHandlers, doc_->nextId, std::move(h));
}
void LoWorkbook::DisconnectBeforeClose(int id) { DisconnectHandler(doc_->closeHandlers, id); }
int LoWorkbook::ConnectBeforeSave(BeforeSaveHandler h) {
  return ConnectHandler(doc_->saveHandlers, doc_->nextId, std::move(h));
}
void LoWorkbook::DisconnectBeforeSave(int id) { DisconnectHandler(doc_->saveHandlers, id); }
int LoWorkbook::ConnectSheetBeforeDoubleClick(DoubleClickHandler h) {
  return ConnectHandler(doc_->clickHandlers, doc_->nextId, std::move(h));
}
void LoWorkbook::DisconnectSheetBeforeDoubleClick(int id) { DisconnectHandler(doc_->clickHandlers, id); }

// ---------------------------------------------------------------------------------------------------- sheet

// Every call into the office is counted by the call watch (CallWatch).
#define STX_SHEET_TRY(what)                       \
  if (!wb_->Usable()) return wb_->Closed(what);   \
  const auto calling = wb_->AppImpl()->Calling(); \
  try
// Pairs with STX_SHEET_TRY, which ends in a bare try: the body in braces must follow that macro
// directly, and this one must follow the body. The guard is declared outside the try block, so it
// is still held while Fail builds the error.
#define STX_SHEET_CATCH(what)  \
  catch (const Exception& e) { \
    return wb_->Fail(what, e); \
  }

// Remembers the sheet's name for Present(). If it cannot be read, name_ stays empty and the
// constructor still succeeds.
LoSheet::LoSheet(std::shared_ptr<LoWorkbook> wb, Reference<css::sheet::XSpreadsheet> sheet)
    : wb_(std::move(wb)), sheet_(std::move(sheet)) {
  const auto calling = wb_->AppImpl()->Calling();
  try {
    name_ = Reference<css::container::XNamed>(sheet_, UNO_QUERY_THROW)->getName();
  } catch (const Exception&) {}
}

// Holds only if the sheet still answers to the remembered name and the workbook lists that name. A
// sheet renamed by other means than Name(name) therefore counts as not present.
bool LoSheet::Present() {
  const auto calling = wb_->AppImpl()->Calling();
  try {
    return wb_->Usable() && Reference<css::container::XNamed>(sheet_, UNO_QUERY_THROW)->getName() == name_ &&
           wb_->Spreadsheets()->getSheets()->hasByName(name_);
  } catch (const Exception&) {
    return false;
  }
}

Result<std::string> LoSheet::Name(){
    STX_SHEET_TRY("Name"){return S(Reference<css::container::XNamed>(sheet_, UNO_QUERY_THROW)->getName());
}  // namespace stx::office::lo
STX_SHEET_CATCH("Name")
}

Status LoSheet::Name(const std::string& name) {
  STX_SHEET_TRY("Name") {
    Reference<css::container::XNamed>(sheet_, UNO_QUERY_THROW)->setName(U(name));
    // Follows setName so that a refused name, which throws, leaves the remembered one as it was.
    name_ = U(name);
  }
  STX_SHEET_CATCH("Name")
  return {};
}

Status LoSheet::Activate() {
  STX_SHEET_TRY("Activate") {
    Reference<css::sheet::XSpreadsheetView> view(wb_->DocImpl()->model->getCurrentController(), UNO_QUERY);
    // Without a spreadsheet view nothing is activated, and the call still reports success.
    if (view.is()) view->setActiveSheet(sheet_);
  }
  STX_SHEET_CATCH("Activate")
  return {};
}

Status LoSheet::Delete() {
  STX_SHEET_TRY("Delete") {
    const auto sheets = wb_->Spreadsheets()->getSheets();
    if (Reference<css::container::XIndexAccess>(sheets, UNO_QUERY_THROW)->getCount() <= 1)
      return Error{1004, kSource, "Delete: a workbook must contain at least one visible worksheet"};
    // The name is read afresh rather than taken from name_, so a sheet renamed elsewhere is still
    // found.
    sheets->removeByName(Reference<css::container::XNamed>(sheet_, UNO_QUERY_THROW)->getName());
  }
  STX_SHEET_CATCH("Delete")
  return {};
}

// Empties the sheet in place, formatting, notes and objects included. The sheet itself stays, so
// sheet_ remains usable.
Status LoSheet::Clear() {
  STX_SHEET_TRY("Clear") {
    using namespace css::sheet::CellFlags;
    Reference<css::sheet::XSheetOperation>(sheet_, UNO_QUERY_THROW)
        ->clearContents(VALUE | DATETIME | STRING | ANNOTATION | FORMULA | HARDATTR | STYLES | OBJECTS | EDITATTR |
                        FORMATTED);
  }
  STX_SHEET_CATCH("Clear")
  return {};
}

Result<std::shared_ptr<Workbook>> LoSheet::CopyToNewWorkbook() {
  std::string name;
  // Also serves as the check that the source workbook is open, before a new one is created.
  if (auto n = Name(); n)
    name = n.value();
  else
    return n.error();
  auto target = wb_->AppImpl()->Add();
  if (!target) return target;
  auto book = std::static_pointer_cast<LoWorkbook>(target.value());
  const auto calling = wb_->AppImpl()->Calling();
  try {
    Reference<css::sheet::XSpreadsheets2> sheets(book->Spreadsheets()->getSheets(), UNO_QUERY_THROW);
    Reference<css::container::XIndexAccess> index(sheets, UNO_QUERY_THROW);
    Reference<css::container::XNamed> blank(index->getByIndex(0), UNO_QUERY_THROW);
    const OUString blankName = blank->getName();
    // Position 1 puts the copy behind the blank sheet, which has to stay until then because a
    // workbook cannot be without sheets.
    sheets->importSheet(wb_->Spreadsheets(), U(name), 1);
    sheets->removeByName(blankName);
    // With the blank sheet gone the copy has moved to index 0. It is named again because the
    // import may have changed its name if the blank sheet had the same one.
    Reference<css::container::XNamed>(index->getByIndex(0), UNO_QUERY_THROW)->setName(U(name));
  } catch (const Exception& e) {
    return wb_->Fail("Copy", e);
  }
  return target;
}

// Expects a zero-based address with both ends included, and passes it on to the range along with
// the cells.
Result<std::shared_ptr<Range>> LoSheet::At(const css::table::CellRangeAddress& a, const std::string& what) {
  STX_SHEET_TRY(what) {
    auto range = sheet_->getCellRangeByPosition(a.StartColumn, a.StartRow, a.EndColumn, a.EndRow);
    return MakeRange(shared_from_this(), range, a);
  }
  STX_SHEET_CATCH(what)
}

namespace {
// Turns one-based, inclusive corners into UNO's zero-based ones: (1, 1, 3, 2) becomes rows 0 to 2
// and columns 0 to 1.
css::table::CellRangeAddress Address(int row1, int col1, int row2, int col2) {
  css::table::CellRangeAddress a;
  a.StartRow = row1 - 1, a.StartColumn = col1 - 1, a.EndRow = row2 - 1, a.EndColumn = col2 - 1;
  return a;
}
}  // namespace

// Checks the lower bounds and the order of the corners only. A corner beyond the sheet makes
// getCellRangeByPosition throw, and At turns that into an error.
Result<std::shared_ptr<Range>> LoSheet::Span(int row1, int col1, int row2, int col2) {
  if (row1 < 1 || col1 < 1 || row2 < row1 || col2 < col1)
    return Error{1004, kSource, "Application-defined or object-defined error"};
  return At(Address(row1, col1, row2, col2), "Range");
}

Result<std::shared_ptr<Range>> LoSheet::Cells(int row, int col) { return Span(row, col, row, col); }

Result<std::shared_ptr<Range>> LoSheet::Rows(int first, int last){STX_SHEET_TRY("Rows"){
    // The count of columns is also the one-based number of the last one, so the span covers the
    // full width of the sheet.
    const sal_Int32 columns = Reference<css::table::XColumnRowRange>(sheet_, UNO_QUERY_THROW)->getColumns()->getCount();
return Span(first, 1, last, columns);
}
STX_SHEET_CATCH("Rows")
}

Result<std::shared_ptr<Range>> LoSheet::UsedRange(){
    STX_SHEET_TRY("UsedRange"){const auto cursor = sheet_->createCursor();
Reference<css::sheet::XUsedAreaCursor> used(cursor, UNO_QUERY_THROW);
// False collapses the cursor to the first used cell, and true on the next call stretches it from
// there. With data in B2:D5 it stands on B2, then covers B2:D5. The address is zero-based already
// and so goes to At, not to Span.
used->gotoStartOfUsedArea(false);
used->gotoEndOfUsedArea(true);
return At(Reference<css::sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress(), "UsedRange");
}
STX_SHEET_CATCH("UsedRange")
}

Status LoSheet::PageSetup(const PageMargins& m) {
  STX_SHEET_TRY("PageSetup") {
    OUString styleName;
    // Margins and paper belong to a page style, which the sheet only names. Other sheets that use
    // the same style change along with this one.
    Reference<css::beans::XPropertySet>(sheet_, UNO_QUERY_THROW)->getPropertyValue("PageStyle") >>= styleName;
    Reference<css::style::XStyleFamiliesSupplier> families(wb_->DocImpl()->model, UNO_QUERY_THROW);
    Reference<css::container::XNameAccess> pages(families->getStyleFamilies()->getByName("PageStyles"),
                                                 UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet> style(pages->getByName(styleName), UNO_QUERY_THROW);
    // Centimetres to UNO's hundredths of a millimetre, rounded by adding a half before the cut:
    // 1.27 becomes 1270. The rounding holds for margins of zero or more.
    auto hmm = [](double cm) { return Any(static_cast<sal_Int32>(cm * 1000 + 0.5)); };
    style->setPropertyValue("LeftMargin", hmm(m.leftCm));
    style->setPropertyValue("RightMargin", hmm(m.rightCm));
    style->setPropertyValue("TopMargin", hmm(m.topCm));
    style->setPropertyValue("BottomMargin", hmm(m.bottomCm));
    // Header and footer at the page's edge: no room of their own between the margins and the body.
    style->setPropertyValue("HeaderIsOn", Any(false));
    style->setPropertyValue("FooterIsOn", Any(false));
    style->setPropertyValue("CenterHorizontally", Any(true));
    bool landscape = false;
    style->getPropertyValue("IsLandscape") >>= landscape;
    // The flag and the paper size are separate properties, so both are set to portrait: 29700 by
    // 21000 becomes 21000 by 29700. Sides are swapped only if the width is the larger one.
    if (landscape) {
      css::awt::Size size;
      style->getPropertyValue("Size") >>= size;
      style->setPropertyValue("IsLandscape", Any(false));
      if (size.Width > size.Height) std::swap(size.Width, size.Height);
      style->setPropertyValue("Size", Any(size));
    }
  }
  STX_SHEET_CATCH("PageSetup")
  return {};
}

}  // namespace stx::office::lo
