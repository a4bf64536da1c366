#pragma once
// What the files of the office backend share: the office process, the application with its documents, and the
// workbook, sheet and range objects over UNO references. Members are spread over lo_process.cpp (the process and
// its profile), lo_app.cpp (application, macros, events), lo_book.cpp (workbooks and sheets) and lo_range.cpp.
//
// Threads: every object is used on the UI thread. UNO calls back on its own threads for what the operator does in
// the office; those callbacks (lo_events.cpp) only queue the event and wake the UI loop through an eventfd, and
// answer the office from flags set beforehand.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XEventListener.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/Sequence.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/view/XPrintJobListener.hpp>
#include <rtl/ustring.hxx>

#include "platform/office/lo/lo.h"

namespace stx::office::lo {

namespace css = com::sun::star;
using css::uno::Reference;
using rtl::OUString;

OUString U(const std::string& s);
template <class T>
css::uno::Sequence<T> Seq(const std::vector<T>& v) {
  return css::uno::Sequence<T>(v.data(), static_cast<sal_Int32>(v.size()));
}
std::string S(const OUString& s);
// file:// URL of an absolute or relative path.
OUString FileUrl(const std::string& path);
std::string PathOfUrl(const OUString& url);

// ---------------------------------------------------------------------------------------------------- process

// The office process with its pipe and profile; killed (the whole process group) when destroyed.
class OfficeProcess {
 public:
  OfficeProcess() = default;
  ~OfficeProcess();
  OfficeProcess(const OfficeProcess&) = delete;
  OfficeProcess& operator=(const OfficeProcess&) = delete;
  // Starts the office; false with the reason in error.
  bool Spawn(const StartOptions& options, std::string& error);
  // Still running (reaps it once it ended).
  bool Running();
  // Waits up to ms for the end, then kills it.
  void End(int ms);
  // Kills it without waiting; any thread may call it (the call watch does). A process already reaped is left
  // alone, so that a number the system gave to another process since is never signalled.
  void Kill();
  // Lets the process run on without this object: neither ended nor its profile removed now; reaped when it ends,
  // and its profile then taken away by the watch that Spawn left on it.
  void Release();
  const std::string& Pipe() const { return pipe_; }
  bool Headless() const { return headless_; }
  // The running process (0 once ended or let go).
  int Pid();
  // The exit status once ended (-1 while running or killed by a signal).
  int ExitCode() const { return exitCode_; }

 private:
  bool Launch(std::string& error);
  std::mutex mutex_;  // pid_ between the UI thread and Kill
  pid_t pid_ = -1;
  int exitCode_ = -1;
  std::string program_, pipe_, profile_;
  // The profile's lock, held while this object or the office (which inherits it) lives: the profile is in use.
  int lockFd_ = -1;
  bool headless_ = true;
  bool outlives_ = false;
};

// The UI thread's time inside calls into the office. A call over UNO waits for the office's answer without limit,
// and a stopped or hung office would hold the program for ever: while a call runs, a thread of the watch counts its
// time, and at the bound it kills the office, whose closed pipe ends the call with an error. The bound is above the
// longest call the office really takes (a report's macro on a loaded machine), so only a hung office meets it.
class CallWatch {
 public:
  CallWatch(OfficeProcess& process, int boundMs);
  ~CallWatch();
  CallWatch(const CallWatch&) = delete;
  CallWatch& operator=(const CallWatch&) = delete;
  // Counts the calls of one scope; scopes nest, the outermost one's start counts.
  class [[nodiscard]] Scope {
   public:
    explicit Scope(CallWatch& watch) : watch_(&watch) { watch_->Enter(); }
    ~Scope() { watch_->Leave(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CallWatch* watch_;
  };
  // True once the watch ended the office.
  bool Fired() const { return fired_.load(); }

 private:
  void Enter();
  void Leave();
  void Run();
  OfficeProcess& process_;
  const std::chrono::milliseconds bound_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int depth_ = 0;
  std::chrono::steady_clock::time_point since_;
  bool stop_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

// ---------------------------------------------------------------------------------------------------- events

struct OfficeEvent {
  enum Kind { Save, SaveAs, Close, Quit, DoubleClick } kind;
  int doc = 0;
  int sheet = 0, row = 0, col = 0;  // DoubleClick: the sheet (from 0) and the cell (from 0)
};

// The part of the application the office's threads reach: a queue, the eventfd that wakes the UI loop, and the
// answers given to the office without waiting.
class EventSink {
 public:
  EventSink();
  ~EventSink();
  int Fd() const { return fd_; }
  void Push(const OfficeEvent& e);
  std::deque<OfficeEvent> Take();
  std::atomic<bool> dead{false};

 private:
  int fd_ = -1;
  std::mutex mutex_;
  std::deque<OfficeEvent> queue_;
};

// ---------------------------------------------------------------------------------------------------- documents

class LoApp;
class LoWorkbook;
struct PrintJobState;

// One open document of the office as the application keeps it: its model and the workbook's event handlers.
struct Doc {
  int id = 0;
  Reference<css::frame::XModel> model;
  Reference<css::uno::XInterface> interceptor;   // on the document's frame
  Reference<css::uno::XInterface> clickHandler;  // on its view
  std::function<void()> unhook;                  // takes both off again
  std::shared_ptr<std::atomic<bool>> closed = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> dblCancels = std::make_shared<std::atomic<bool>>(true);
  std::weak_ptr<LoWorkbook> handle;
  int nextId = 1;
  std::vector<std::pair<int, Workbook::BeforeCloseHandler>> closeHandlers;
  std::vector<std::pair<int, Workbook::BeforeSaveHandler>> saveHandlers;
  std::vector<std::pair<int, Workbook::DoubleClickHandler>> clickHandlers;
  bool inEvent = false;
  // One of the program's own templates: Run calls its macros. The office's macro mode keeps a data file's macros
  // from its events only; a call through the script provider would still run them.
  bool macros = false;
};

class LoApp : public Application, public std::enable_shared_from_this<LoApp> {
 public:
  LoApp();
  ~LoApp() override;
  bool Connect(const StartOptions& options, std::string& error);

  int WorkbooksCount() const override;
  void Quit() override;
  void Detach() override;
  bool Alive() override;
  bool Visible() const override { return visible_; }
  Status Visible(bool visible) override;
  int ProcessId() override;
  bool DisplayAlerts() const override { return alerts_; }
  void DisplayAlerts(bool value) override { alerts_ = value; }
  int Version() const override { return 16; }
  Result<std::shared_ptr<Workbook>> Workbooks(int index) override;
  Result<std::shared_ptr<Workbook>> ActiveWorkbook() override;
  Result<std::shared_ptr<Workbook>> Add(const std::string& templatePath = {}) override;
  Result<std::shared_ptr<Workbook>> Open(const std::string& path, bool editable, bool ownTemplate = false) override;
  Result<Variant> Run(Workbook& workbook, const std::string& macro, const std::vector<Variant>& args) override;

  // The office is gone (ended, died, or quit by the program).
  bool Gone();
  // The error of a failed UNO call: the office's message, or NotAvailable when the office is gone.
  Error Fail(const std::string& what, const css::uno::Exception& e);
  Error Fail(const std::string& what, const std::string& description);
  // The workbook object of a document (the same one while the program holds it).
  std::shared_ptr<LoWorkbook> Handle(const std::shared_ptr<Doc>& doc);
  // The document list brought up to date with the office: closed ones dropped, new ones (macro-made) appended.
  void Sync();
  // Closes the document without events (its changes are dropped).
  void CloseDoc(const std::shared_ptr<Doc>& doc);
  // Raises BeforeClose; true when a handler cancelled.
  bool RaiseBeforeClose(Doc& doc);
  bool RaiseBeforeSave(Doc& doc, bool saveAsUI);
  const Reference<css::uno::XComponentContext>& Context() const { return ctx_; }
  OfficeProcess& Process() { return process_; }
  // Held around every call into the office (see CallWatch). Only the office's own work goes inside: never a
  // handler of the program, which may wait for the operator.
  CallWatch::Scope Calling() { return CallWatch::Scope(*watch_calls_); }

 private:
  std::shared_ptr<Doc> Adopt(const Reference<css::frame::XModel>& model);
  void Watch(const std::shared_ptr<Doc>& doc);
  // Runs calls during which the office calls the program back (the document's hooks, a close, the end). The office
  // can deadlock in them: it calls back holding its own lock while its thread that sends the call waits for that
  // lock, to drop an object of a reply the program has already released. An office that has not answered them
  // within the bound is hung: it is ended, which ends the calls with it. False when it was ended (or was gone).
  bool Bounded(std::function<void()> calls);
  // macros: the document is one of the program's own templates; any other is loaded with its macros off.
  Result<std::shared_ptr<Workbook>> Load(const OUString& url, bool asTemplate, bool readOnly, bool macros,
                                         const std::string& what);
  void Dispatch();  // the UI loop's side of the events
  void Shutdown(int waitMs);
  // Drops the documents and the bridge: the program's side of the office is gone, the process is left as it is.
  void Disconnect();

  OfficeProcess process_;
  std::unique_ptr<CallWatch> watch_calls_;  // made by Connect, with the bound of the options
  std::shared_ptr<EventSink> sink_ = std::make_shared<EventSink>();
  int watch_ = 0;
  Reference<css::bridge::XBridge> bridge_;
  Reference<css::uno::XComponentContext> ctx_;
  Reference<css::frame::XDesktop2> desktop_;
  std::vector<std::shared_ptr<Doc>> docs_;
  int nextDoc_ = 1;
  bool visible_ = false, alerts_ = true, quit_ = false;
  int callBoundMs_ = StartOptions{}.callTimeoutMs;
};

class LoWorkbook : public Workbook, public std::enable_shared_from_this<LoWorkbook> {
 public:
  LoWorkbook(std::shared_ptr<LoApp> app, std::shared_ptr<Doc> doc) : app_(std::move(app)), doc_(std::move(doc)) {}
  std::string Name() const override;
  std::string FullName() const override;
  bool Saved() const override;
  void Saved(bool value) override;
  Status Save() override;
  Status SaveAs(const std::string& path, std::optional<int> fileFormat) override;
  Status Close() override;
  std::shared_ptr<Application> App() const override { return app_; }
  bool IsOpen() const override;
  int SheetsCount() override;
  Result<std::shared_ptr<Worksheet>> Sheet(int index) override;
  Result<std::shared_ptr<Worksheet>> Sheet(const std::string& name) override;
  Result<std::shared_ptr<Worksheet>> ActiveSheet() override;
  Result<std::shared_ptr<Worksheet>> AddSheet() override;
  Status Caption(const std::string& caption) override;
  Status PrintOut(int copies, const std::string& printer, const std::string& toFile) override;
  Status ExportPdf(const std::string& path) override;
  int FileFormat() const override;
  int ConnectBeforeClose(BeforeCloseHandler handler) override;
  void DisconnectBeforeClose(int id) override;
  int ConnectBeforeSave(BeforeSaveHandler handler) override;
  void DisconnectBeforeSave(int id) override;
  int ConnectSheetBeforeDoubleClick(DoubleClickHandler handler) override;
  void DisconnectSheetBeforeDoubleClick(int id) override;
  void DoubleClickCancels(bool cancel) override { *doc_->dblCancels = cancel; }

  const std::shared_ptr<LoApp>& AppImpl() const { return app_; }
  const std::shared_ptr<Doc>& DocImpl() const { return doc_; }
  Reference<css::sheet::XSpreadsheetDocument> Spreadsheets() const;
  // A failed call's error; NotAvailable once the workbook is closed.
  Error Fail(const std::string& what, const css::uno::Exception& e) const;
  bool Usable() const { return !doc_->closed->load() && !app_->Gone(); }
  Error Closed(const std::string& what) const;
  // The sheet object of a spreadsheet of this workbook.
  std::shared_ptr<Worksheet> Wrap(const Reference<css::sheet::XSpreadsheet>& sheet);

 private:
  Status Store(const OUString& url, const std::string& filter, bool asCopy, const std::string& what);
  // Whether the office knows a printer other than its own generic one (true also when it cannot tell).
  bool AnyPrinter() const;
  // How a print job ended by the office's events: "" when it was spooled or completed, else what went wrong.
  std::string JobOutcome(PrintJobState& state);
  std::shared_ptr<LoApp> app_;
  std::shared_ptr<Doc> doc_;
};

class LoSheet : public Worksheet, public std::enable_shared_from_this<LoSheet> {
 public:
  LoSheet(std::shared_ptr<LoWorkbook> wb, Reference<css::sheet::XSpreadsheet> sheet);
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
  std::shared_ptr<Workbook> Parent() const override { return wb_; }

  const std::shared_ptr<LoWorkbook>& Book() const { return wb_; }
  const Reference<css::sheet::XSpreadsheet>& Uno() const { return sheet_; }
  // Still in its workbook under the name it had. A deleted sheet's object moves on to its neighbour, so the name
  // is what tells: a sheet the operator renamed counts as gone too.
  bool Present();
  // A range of this sheet by its zero-based address.
  Result<std::shared_ptr<Range>> At(const css::table::CellRangeAddress& a, const std::string& what);

 private:
  std::shared_ptr<LoWorkbook> wb_;
  Reference<css::sheet::XSpreadsheet> sheet_;
  OUString name_;
};

// Turns the relative R1C1 references of a formula ("=RC[-1]-RC[-2]", R2C3, R[1]C) into A1 ones for the cell at
// row, col (from 1). A formula without R1C1 references comes back unchanged.
std::string R1C1ToA1(const std::string& formula, int row, int col);

// The range object (lo_range.cpp).
std::shared_ptr<Range> MakeRange(std::shared_ptr<LoSheet> sheet, Reference<css::table::XCellRange> range,
                                 const css::table::CellRangeAddress& address);

// Installs the document's event hooks (lo_events.cpp): the dispatch interceptor on its frame and the double-click
// handler on its view.
void HookDocument(Doc& doc, const std::shared_ptr<EventSink>& sink);
void UnhookDocument(Doc& doc);
// Passes a command the interceptor held back on to the office, from a thread of its own: the office may show a
// dialog, and the UI thread does not wait for the operator's answer there.
void ForwardDispatch(Doc& doc, const std::string& command);
// What the office tells of a print job (its PrintableState values in order), from its threads.
struct PrintJobState {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> events;
};
Reference<css::view::XPrintJobListener> PrintJobListener(std::shared_ptr<PrintJobState> state);
// Listeners that only set a flag: the bridge to the office is gone; a document is disposed.
Reference<css::lang::XEventListener> DeathListener(std::shared_ptr<EventSink> sink);
Reference<css::lang::XEventListener> ClosedListener(std::shared_ptr<std::atomic<bool>> flag);

}  // namespace stx::office::lo
