/*
 * Runs one office process as an Application: it starts the office, shakes hands over its pipe,
 * opens, tracks and closes workbooks, runs their Basic macros and turns the office's events into
 * handler calls. The calls share docs_, which Sync brings in line with the office's own list
 * before a workbook is looked up. Hooking, unhooking, closing and terminating go through Bounded,
 * on a thread of their own with a time limit. Events wait in sink_ until its descriptor wakes
 * Dispatch. Connect must succeed first; Shutdown, Quit and Detach end in Disconnect, after which
 * Gone stays true.
 */
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/script/XLibraryContainer.hpp>
#include <com/sun/star/script/provider/XScript.hpp>
#include <com/sun/star/script/provider/XScriptProviderSupplier.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include "platform/office/lo/lo_internal.h"
#include "platform/ui/services.h"

namespace stx::office::lo {

using namespace css::uno;
using css::beans::PropertyValue;

namespace {

constexpr const char* kSource = "LibreOffice";

// The program's own UNO runtime: the office's type libraries (the application's types are beyond the runtime's
// own) and no services of the office loaded here.
Reference<XComponentContext> LocalContext() {
  static const Reference<XComponentContext> ctx = [] {
    // Both variables must be set before the context is made, since the bootstrap reads them while
    // building it.
    rtl::Bootstrap::set("URE_MORE_TYPES", "<file:///usr/lib/libreoffice/program/types>*");
    rtl::Bootstrap::set("URE_MORE_SERVICES", "");
    return cppu::defaultBootstrap_InitialComponentContext();
  }();
  return ctx;
}

PropertyValue Prop(const char* name, const Any& value) {
  PropertyValue p;
  p.Name = OUString::createFromAscii(name);
  p.Value = value;
  return p;
}

// A macro's declaration in a module's source: "Sub|Function Name(parameters)".
struct Declared {
  // The module's name in its own spelling, as it goes into the script URL; the search itself works
  // on lower-cased lines.
  std::string module;
  // The range of argument counts the macro accepts. Both stay 0 for a macro declared without
  // parameters.
  int min = 0, max = 0;
};

std::string Lower(std::string s) {
  // The characters pass as unsigned char because tolower is undefined for negative values, which
  // the bytes of non-ASCII text can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Run puts the name into a script URL, so it must pass here first: letters, digits and
// underscores, not empty and not starting with a digit.
bool Identifier(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// Skips the given word and the blanks after it; false when the text at i is not that word.
bool Word(const std::string& line, size_t& i, const std::string& word) {
  if (line.compare(i, word.size(), word) != 0) return false;
  const size_t end = i + word.size();
  // The word must end here: "sub" is not found in "subtotal", nor the macro "run" in "runall".
  if (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) return false;
  // The position moves only on a match, so a caller can try one word after another at the same
  // place.
  i = end;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return true;
}

// Finds the first declaration of name in a module's source by reading it line by line, and counts
// its parameters. Both sides are lower-cased, since Basic does not tell upper from lower case in
// names.
std::optional<Declared> FindMacro(const std::string& module, const std::string& source, const std::string& name) {
  const std::string wanted = Lower(name);
  size_t start = 0;
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    const std::string line = Lower(source.substr(start, end - start));
    start = end + 1;
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos) continue;
    // The access word is optional: whether one was there does not matter, only that i now stands
    // behind it.
    if (!Word(line, i, "public")) Word(line, i, "private");
    if (!Word(line, i, "sub") && !Word(line, i, "function")) continue;
    if (!Word(line, i, wanted) && !(line.compare(i, wanted.size(), wanted) == 0 && line[i + wanted.size()] == '('))
      continue;
    i = line.find_first_not_of(" \t", i) == std::string::npos ? line.size() : i;
    Declared d{module};
    const size_t open = line.find('(', i);
    if (open == std::string::npos) return d;
    const size_t close = line.find(')', open);
    // When the closing bracket is not on this line, the rest of the line counts as the parameter
    // list.
    const std::string params = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    if (params.find_first_not_of(" \t") == std::string::npos) return d;
    // Counts the parameters between the commas. For "a as string, optional b" the first gives max
    // 1 and min 1, the second max 2 while min stays 1, so one or two arguments fit.
    for (size_t from = 0;;) {
      const size_t comma = params.find(',', from);
      std::string p = params.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      p.erase(0, p.find_first_not_of(" \t"));
      if (p.starts_with("paramarray")) {
        // A ParamArray takes any number of further arguments: the upper bound becomes 1048576, and
        // the lower bound stays at what the parameters before it need.
        d.max = 1 << 20;
      } else {
        ++d.max;
        // The minimum is the position of the last parameter that is not optional, so a required
        // one after an optional one makes both necessary.
        if (!p.starts_with("optional")) d.min = d.max;
      }
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    return d;
  }
  return std::nullopt;
}

}  // namespace

OUString U(const std::string& s) { return OUString(s.data(), static_cast<sal_Int32>(s.size()), RTL_TEXTENCODING_UTF8); }
std::string S(const OUString& s) { return s.toUtf8().getStr(); }

OUString FileUrl(const std::string& path) {
  std::string abs = path;
  // A URL has no working folder to be relative to, so a relative path is resolved against the
  // program's here.
  if (!abs.starts_with("/")) abs = std::filesystem::absolute(path).string();
  std::string url = "file://";
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : abs) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
      url += static_cast<char>(c);
    else
      url += '%', url += hex[c >> 4], url += hex[c & 15];
  }
  return U(url);
}

// The way back from FileUrl. A URL of another scheme, such as that of a blank workbook, gives an
// empty path.
std::string PathOfUrl(const OUString& url) {
  const std::string u = S(url);
  if (!u.starts_with("file://")) return {};
  std::string path;
  for (size_t i = 7; i < u.size(); ++i) {
    // A percent sign with fewer than two characters behind it is taken as it stands.
    if (u[i] == '%' && i + 2 < u.size()) {
      path += static_cast<char>(std::stoi(u.substr(i + 1, 2), nullptr, 16));
      // Together with the loop's own step this passes the three characters of the escape.
      i += 2;
    } else {
      path += u[i];
    }
  }
  return path;
}

// ---------------------------------------------------------------------------------------------------- start

Result<std::shared_ptr<Application>> Start(const StartOptions& options) {
  // The application must be owned by a shared_ptr before Connect runs, which takes a weak
  // reference to itself for the event watch.
  auto app = std::make_shared<LoApp>();
  std::string error;
  // On failure app is the last reference, so its destructor runs Shutdown and ends a process that
  // was already started.
  if (!app->Connect(options, error)) return Error{kCannotStart, kSource, error};
  return std::shared_ptr<Application>(app);
}

// The default bound serves until Connect replaces the watch with one that has the caller's bound.
LoApp::LoApp() : watch_calls_(std::make_unique<CallWatch>(process_, StartOptions{}.callTimeoutMs)) {}

LoApp::~LoApp() { Shutdown(5000); }

namespace {

// One try to reach the office on its pipe and take its desktop.
struct Handshake {
  // Starts as Failed, so an outcome counts as good or as worth a retry only where it is set so.
  // NoPipe means that the office does not listen yet.
  enum { Done, NoPipe, Failed } outcome = Failed;
  Reference<css::bridge::XBridge> bridge;
  Reference<XComponentContext> ctx;
  Reference<css::frame::XDesktop2> desktop;
  std::string error;
};

// Touches no member of LoApp and takes what it needs as arguments, because it runs on a thread
// that may outlive the call to Connect. Exceptions become an outcome, as none may leave that
// thread.
Handshake TryHandshake(const Reference<css::connection::XConnector>& connector,
                       const Reference<css::bridge::XBridgeFactory2>& factory, const std::string& pipe) {
  Handshake h;
  try {
    const auto connection = connector->connect(U("pipe,name=" + pipe));
    // The bridge gets no name, so it cannot clash with that of another office in this program, and
    // no instance provider, so the office can ask for no start object of ours.
    h.bridge = factory->createBridge(OUString(), "urp", connection, nullptr);
    // A null answer throws here and ends as Failed instead of passing on an empty context.
    h.ctx.set(h.bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
    h.desktop = css::frame::Desktop::create(h.ctx);
    h.outcome = Handshake::Done;
  } catch (const css::connection::NoConnectException&) {
    h.outcome = Handshake::NoPipe;
  } catch (const Exception& e) {
    h.error = S(e.Message);
  }
  return h;
}

}  // namespace

bool LoApp::Connect(const StartOptions& options, std::string& error) {
  // The bridge writes to the office's socket from its own threads: an office that dies (killed, crashed) must
  // make those writes fail, which the calls report, instead of ending the program with it.
  static const bool pipeIgnored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)pipeIgnored;
  callBoundMs_ = options.callTimeoutMs;
  watch_calls_ = std::make_unique<CallWatch>(process_, options.callTimeoutMs);
  if (!process_.Spawn(options, error)) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.startTimeoutMs);
  // Rounded up to whole seconds, so a bound of 500 ms reads as 1 s and not as 0 s.
  const std::string late = "The office did not finish its start within " +
                           std::to_string((options.startTimeoutMs + 999) / 1000) + " s";
  Handshake done;
  try {
    const Reference<XComponentContext> local = LocalContext();
    const auto connector = css::connection::Connector::create(local);
    const auto factory = css::bridge::BridgeFactory::create(local);
    // Each round makes one try. NoPipe leads to a pause of 50 ms and a new try until the deadline,
    // Done leaves the loop, and Failed ends the start at once.
    for (;;) {
      // Asked in each round: a process that has ended would otherwise look like one that is slow
      // to open its pipe until the whole time is used up.
      if (!process_.Running()) {
        error = "The office ended at its start (exit code " + std::to_string(process_.ExitCode()) + ")";
        return false;
      }
      // An office that takes its pipe and then never answers would hold the calls for ever: they run on a thread
      // of their own, and at the bound the office is ended, which ends them.
      auto answer = std::make_shared<std::promise<Handshake>>();
      // The thread holds the promise through a shared pointer of its own, so an answer that comes
      // after Connect has returned still has a place to go.
      auto future = answer->get_future();
      std::thread([connector, factory, pipe = process_.Pipe(), answer] {
        answer->set_value(TryHandshake(connector, factory, pipe));
      }).detach();
      // Waits in slices of 50 ms so that the deadline is noticed while the calls hang.
      while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > until) {
          process_.End(0);
          // The calls end with the office's pipe; a thread that still hangs stays behind, detached.
          future.wait_for(std::chrono::seconds(5));
          error = late;
          return false;
        }
      }
      Handshake h = future.get();
      if (h.outcome == Handshake::Done) {
        done = std::move(h);
        break;
      }
      if (h.outcome == Handshake::Failed) {
        // An office that died during the handshake is reported by its exit code, which says more
        // than the text of the broken connection.
        error = process_.Running() ? h.error
                                   : "The office ended at its start (exit code " +
                                         std::to_string(process_.ExitCode()) + ")";
        return false;
      }
      if (std::chrono::steady_clock::now() > until) {
        error = "The office does not answer on its pipe";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The members are set only after a complete handshake. Shutdown relies on this: an empty
    // desktop_ tells it that there is nothing to close or terminate.
    bridge_ = done.bridge;
    ctx_ = done.ctx;
    desktop_ = done.desktop;
    Reference<css::lang::XComponent>(bridge_, UNO_QUERY_THROW)->addEventListener(DeathListener(sink_));
  } catch (const Exception& e) {
    error = S(e.Message);
    return false;
  }
  // The watch holds the application weakly. A strong reference would keep it alive for as long as
  // the watch exists, and the destructor that removes the watch would never run.
  std::weak_ptr<LoApp> weak = weak_from_this();
  watch_ = stx::ui::WatchFd(sink_->Fd(), [weak] {
    if (auto app = weak.lock()) app->Dispatch();
  });
  return true;
}

// Three signs, each enough alone: the program ended the connection itself, the connection was
// reported lost, or the process no longer runs.
bool LoApp::Gone() { return quit_ || sink_->dead.load() || !process_.Running(); }

// Asks Gone first, so that a call that failed because the office went away reports that and not
// the odd error the broken bridge gave.
Error LoApp::Fail(const std::string& what, const Exception& e) {
  if (Gone()) return NotAvailable(kSource);
  return Error{kAutomationError, kSource, what + ": " + S(e.Message)};
}

Error LoApp::Fail(const std::string& what, const std::string& description) {
  if (Gone()) return NotAvailable(kSource);
  return Error{kAutomationError, kSource, what + ": " + description};
}

bool LoApp::Alive() {
  if (Gone()) return false;
  // A hung office must not hang the caller: the question goes on a thread of its own, and no answer in 2 s is
  // a dead office for this call.
  auto answer = std::make_shared<std::promise<bool>>();
  auto future = answer->get_future();
  std::thread([desktop = desktop_, answer, sink = sink_] {
    try {
      desktop->getCurrentFrame();
      answer->set_value(true);
    } catch (const css::lang::DisposedException&) {
      // The bridge fails the calls of a lost connection before it tells its listeners, and the killed process may
      // not be reaped yet: the office is gone for every call after this one too.
      sink->dead.store(true);
      answer->set_value(false);
    } catch (...) {
      answer->set_value(false);
    }
  }).detach();
  // A late answer does not mark the office as dead: a later call asks again and may find it
  // responding.
  if (future.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return false;
  // Gone is asked again because the office may have ended while the question was under way.
  return future.get() && !Gone();
}

void LoApp::Shutdown(int waitMs) {
  // The watch goes first, so that no event starts Dispatch while the documents are being closed.
  if (watch_) stx::ui::UnwatchFd(watch_), watch_ = 0;
  // An office whose start failed has no desktop to ask: it is only ended, below.
  if (!quit_ && !Gone() && desktop_.is()) {
    // Goes over a copy, because CloseDoc takes each document out of docs_.
    for (auto& doc : std::vector(docs_)) CloseDoc(doc);
    // The thread gets its own copy of the desktop reference and not this, as it may outlive the
    // object.
    Bounded([desktop = desktop_] { desktop->terminate(); });
  }
  Disconnect();
  // Reached in every case, also after a failed start or an office that was ended for hanging.
  process_.End(waitMs);
}

void LoApp::Disconnect() {
  // Set before anything is released, so that Gone already turns calls away while the references
  // are dropped. It is not taken back: a disconnected application cannot be connected again.
  quit_ = true;
  docs_.clear();
  desktop_.clear();
  ctx_.clear();
  if (bridge_.is()) {
    try {
      // Closes the connection. On one that is already lost this may throw, which changes nothing
      // here.
      Reference<css::lang::XComponent>(bridge_, UNO_QUERY_THROW)->dispose();
    } catch (...) {}
    bridge_.clear();
  }
}

void LoApp::Detach() {
  if (quit_) return;
  // An office already gone has nothing to leave to the operator: its profile goes as at any end.
  if (Gone()) return Shutdown(0);
  if (watch_) stx::ui::UnwatchFd(watch_), watch_ = 0;
  // The office would call the program's interceptor and click handler for the operator's Save, Close and double
  // clicks: they go first, so that the office is the operator's own again.
  if (!Gone())
    for (auto& doc : std::vector(docs_)) Bounded([doc] { UnhookDocument(*doc); });
  // Unlike Shutdown, this path neither closes the documents nor terminates the desktop: they stay
  // open for the operator.
  Disconnect();
  process_.Release();
}

void LoApp::Quit() {
  if (quit_) return;
  Shutdown(10000);
}

// ---------------------------------------------------------------------------------------------------- documents

std::shared_ptr<Doc> LoApp::Adopt(const Reference<css::frame::XModel>& model) {
  auto doc = std::make_shared<Doc>();
  // Ids count up and are not used again, so an event still queued for a closed document cannot
  // reach a later one.
  doc->id = nextDoc_++;
  doc->model = model;
  Watch(doc);
  docs_.push_back(doc);
  return doc;
}

void LoApp::Watch(const std::shared_ptr<Doc>& doc) {
  try {
    // The listener gets the shared closed flag and not the Doc, so it can report the closing
    // without keeping the document's record alive.
    Reference<css::lang::XComponent>(doc->model, UNO_QUERY_THROW)->addEventListener(ClosedListener(doc->closed));
  } catch (...) {}
  Bounded([doc, sink = sink_] { HookDocument(*doc, sink); });
}

// Runs calls on a thread of their own and waits up to callBoundMs_. True means that they came to
// an end, also by an exception, which is swallowed; false means that the office was gone or has
// now been ended. The calls must own copies of all they use, because they can outlast this
// function.
bool LoApp::Bounded(std::function<void()> calls) {
  if (Gone()) return false;
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  std::thread([calls = std::move(calls), done] {
    try {
      calls();
    } catch (...) {}
    done->set_value();
  }).detach();
  if (future.wait_for(std::chrono::milliseconds(callBoundMs_)) == std::future_status::ready) return true;
  // Ends the office itself, so after a timeout Gone is true and the calls that follow return at
  // once instead of waiting out the bound again.
  process_.End(0);
  // The calls end with the office's pipe; one that still hangs stays behind, detached, holding only its own copies.
  future.wait_for(std::chrono::seconds(5));
  return false;
}

// Brings docs_ in line with the office both ways: closed workbooks go, and those opened by the
// operator or a macro are adopted. Known documents keep their order and new ones join at the end,
// which is what the index of Workbooks counts by.
void LoApp::Sync() {
  if (Gone()) {
    docs_.clear();
    return;
  }
  std::erase_if(docs_, [](const auto& d) { return d->closed->load(); });
  const auto calling = Calling();
  try {
    // The office's list is gathered completely before docs_ is compared with it, so an enumeration
    // that breaks off part-way does not drop documents that are still open.
    std::vector<Reference<css::frame::XModel>> models;
    const auto e = desktop_->getComponents()->createEnumeration();
    while (e->hasMoreElements()) {
      // Components that are not spreadsheets, such as a text document, fail this query and are
      // passed over.
      Reference<css::sheet::XSpreadsheetDocument> sd(e->nextElement(), UNO_QUERY);
      if (sd.is()) models.emplace_back(sd, UNO_QUERY);
    }
    // Closed without our knowing (a macro closed it): gone from the office's list.
    std::erase_if(docs_, [&](const auto& d) {
      return std::none_of(models.begin(), models.end(), [&](const auto& m) { return m == d->model; });
    });
    for (const auto& m : models)
      if (std::none_of(docs_.begin(), docs_.end(), [&](const auto& d) { return d->model == m; })) Adopt(m);
  } catch (const Exception&) {}
}

// Gives the same handle for a document as long as somebody holds it, and a new one after that; the
// document itself refers to it only weakly.
std::shared_ptr<LoWorkbook> LoApp::Handle(const std::shared_ptr<Doc>& doc) {
  if (auto h = doc->handle.lock()) return h;
  auto h = std::make_shared<LoWorkbook>(shared_from_this(), doc);
  doc->handle = h;
  return h;
}

void LoApp::CloseDoc(const std::shared_ptr<Doc>& doc) {
  Bounded([doc] {
    // The hooks go first, so that the closing below does not come back to the program as an
    // operator's wish to close.
    UnhookDocument(*doc);
    try {
      // Clearing the modified mark lets the close pass without a question about saving: unsaved
      // changes are dropped, so a caller that wants them must store first.
      Reference<css::util::XModifiable>(doc->model, UNO_QUERY_THROW)->setModified(false);
      // With true, whoever objects to the close takes over the duty to close the document later.
      // The objection arrives as an exception and leads to the dispose below.
      Reference<css::util::XCloseable>(doc->model, UNO_QUERY_THROW)->close(true);
    } catch (const Exception&) {
      try {
        Reference<css::lang::XComponent>(doc->model, UNO_QUERY_THROW)->dispose();
      } catch (...) {}
    }
  });
  // Set here as well as by the listener, so that holders of the document see it closed even when
  // the calls failed or ran out of time.
  doc->closed->store(true);
  std::erase(docs_, doc);
}

bool LoApp::RaiseBeforeClose(Doc& doc) {
  bool cancel = false;
  // Goes over a copy, since a handler may connect or disconnect handlers. All of them run, even
  // after one has cancelled, and share one flag, so the last one to write it decides.
  for (auto& [id, handler] : std::vector(doc.closeHandlers))
    if (handler) handler(cancel);
  return cancel;
}

bool LoApp::RaiseBeforeSave(Doc& doc, bool saveAsUI) {
  bool cancel = false;
  for (auto& [id, handler] : std::vector(doc.saveHandlers))
    if (handler) handler(saveAsUI, cancel);
  return cancel;
}

int LoApp::WorkbooksCount() const {
  // Counting first updates docs_, which the const of the interface does not allow directly.
  auto* self = const_cast<LoApp*>(this);
  self->Sync();
  return static_cast<int>(docs_.size());
}

Result<std::shared_ptr<Workbook>> LoApp::Workbooks(int index) {
  if (Gone()) return NotAvailable(kSource);
  Sync();
  // Indexes count from 1: with two workbooks open, 1 and 2 are valid, while 0 and 3 are refused.
  if (index < 1 || index > static_cast<int>(docs_.size())) return Error{kNoSuchItem, kSource, "Subscript out of range"};
  return std::shared_ptr<Workbook>(Handle(docs_[static_cast<size_t>(index - 1)]));
}

Result<std::shared_ptr<Workbook>> LoApp::ActiveWorkbook() {
  if (Gone()) return NotAvailable(kSource);
  Sync();
  const auto calling = Calling();
  try {
    // The current component may be missing or no workbook at all; then the search finds nothing
    // and the last workbook of docs_ stands in.
    if (const auto current = desktop_->getCurrentComponent(); current.is()) {
      for (auto& d : docs_)
        if (d->model == Reference<css::frame::XModel>(current, UNO_QUERY)) return std::shared_ptr<Workbook>(Handle(d));
    }
  } catch (const Exception&) {}
  if (docs_.empty()) return Error{kNoSuchItem, kSource, "No workbook is open"};
  return std::shared_ptr<Workbook>(Handle(docs_.back()));
}

Result<std::shared_ptr<Workbook>> LoApp::Load(const OUString& url, bool asTemplate, bool readOnly, bool macros,
                                              const std::string& what) {
  if (Gone()) return NotAvailable(kSource);
  const auto calling = Calling();
  try {
    // Hidden follows the last call of Visible, and a headless office loads everything hidden.
    const auto props =
        Seq<PropertyValue>({Prop("Hidden", Any(!visible_ || process_.Headless())), Prop("AsTemplate", Any(asTemplate)),
                            Prop("ReadOnly", Any(readOnly)),
                            // The program's own templates run their macros without a question (4); a data file
                            // never runs any (0), whoever wrote it.
                            Prop("MacroExecutionMode", Any(sal_Int16(macros ? 4 : 0))),
                            Prop("UpdateDocMode", Any(sal_Int16(1)))});
    Reference<css::frame::XComponentLoader> loader(desktop_, UNO_QUERY_THROW);
    const auto component = loader->loadComponentFromURL(url, "_blank", 0, props);
    Reference<css::sheet::XSpreadsheetDocument> sd(component, UNO_QUERY);
    if (!sd.is()) {
      // The office has opened the file as something else, so it is closed again before the failure
      // is reported.
      if (Reference<css::util::XCloseable> c{component, UNO_QUERY}; c.is()) c->close(true);
      return Fail(what, "not a workbook");
    }
    // Sync normally adopts the new document already. The search then finds it, and Adopt is called
    // only when Sync could not list it, so no document is entered twice.
    Sync();
    Reference<css::frame::XModel> model(sd, UNO_QUERY_THROW);
    auto found = std::find_if(docs_.begin(), docs_.end(), [&](const auto& d) { return d->model == model; });
    const std::shared_ptr<Doc> doc = found != docs_.end() ? *found : Adopt(model);
    // Run looks at this mark later: it refuses macros in a workbook that was loaded without them.
    doc->macros = macros;
    return std::shared_ptr<Workbook>(Handle(doc));
  } catch (const Exception& e) {
    return Fail(what, e);
  }
}

Result<std::shared_ptr<Workbook>> LoApp::Add(const std::string& templatePath) {
  // Loaded as a template, the file itself stays untouched: the result is a new workbook without a
  // location, whose first save therefore asks for a name.
  if (!templatePath.empty()) return Load(FileUrl(templatePath), true, false, true, "Workbooks.Add " + templatePath);
  auto wb = Load("private:factory/scalc", false, false, false, "Workbooks.Add");
  if (!wb) return wb;
  // A blank workbook has one sheet, whatever the profile says.
  const auto calling = Calling();
  try {
    auto book = std::static_pointer_cast<LoWorkbook>(wb.value());
    const auto sheets = book->Spreadsheets()->getSheets();
    Reference<css::container::XIndexAccess> index(sheets, UNO_QUERY_THROW);
    // The count is asked anew each time, as each removal lowers it: with three sheets the third
    // goes, then the second, and the first stays.
    while (index->getCount() > 1) {
      Reference<css::container::XNamed> last(index->getByIndex(index->getCount() - 1), UNO_QUERY_THROW);
      sheets->removeByName(last->getName());
    }
    // Removing sheets marks the workbook as changed, but a new blank one should not count as
    // having unsaved work.
    Reference<css::util::XModifiable>(book->DocImpl()->model, UNO_QUERY_THROW)->setModified(false);
  } catch (const Exception& e) {
    return Fail("Workbooks.Add", e);
  }
  return wb;
}

Result<std::shared_ptr<Workbook>> LoApp::Open(const std::string& path, bool editable, bool ownTemplate) {
  // Checked before the office is asked, so a missing file, or a folder, gets a clear message and
  // no load is tried.
  if (!std::filesystem::is_regular_file(path)) return Error{1004, kSource, "'" + path + "' could not be found."};
  return Load(FileUrl(path), false, !editable, ownTemplate, "Workbooks.Open " + path);
}

Status LoApp::Visible(bool visible) {
  if (Gone()) return NotAvailable(kSource);
  // Kept even for an office that is headless or has no workbook yet, because Load reads it for
  // each document opened later.
  visible_ = visible;
  if (process_.Headless()) return {};
  const auto calling = Calling();
  try {
    Sync();
    for (auto& d : docs_) {
      const auto controller = d->model->getCurrentController();
      // A document may have no view at the moment; then there is no window to show or hide.
      if (!controller.is()) continue;
      const auto window = controller->getFrame()->getContainerWindow();
      window->setVisible(visible);
      if (!visible) continue;
      controller->getFrame()->activate();
      // Shown means in front: a window manager keeps an application's window behind the one in use unless the
      // window asks to be raised.
      if (Reference<css::awt::XTopWindow> top(window, UNO_QUERY); top.is()) top->toFront();
    }
  } catch (const Exception& e) {
    return Fail("Visible", e);
  }
  return {};
}

int LoApp::ProcessId() {
  // A headless office gives 0, as one that is gone does, so a caller must take 0 as no process to
  // work with.
  if (Gone() || process_.Headless()) return 0;
  return process_.Pid();
}

// ---------------------------------------------------------------------------------------------------- macros

namespace {

Any ToAny(const Variant& v, LoApp& app);

// Turns a macro's result into a Variant. Each type goes to one that can hold its range: unsigned
// 16 bits become an int, unsigned 32 bits a double, since 4294967295 does not fit an int. A type
// without a case gives an empty Variant.
Variant ToVariant(const Any& a, LoApp& app) {
  switch (a.getValueTypeClass()) {
    case TypeClass_VOID:
      return Variant();
    case TypeClass_BOOLEAN:
      return Variant(*static_cast<const sal_Bool*>(a.getValue()) != 0);
    case TypeClass_BYTE:
      return Variant(static_cast<std::int16_t>(*static_cast<const sal_Int8*>(a.getValue())));
    case TypeClass_SHORT:
      return Variant(*static_cast<const sal_Int16*>(a.getValue()));
    case TypeClass_UNSIGNED_SHORT:
      return Variant(static_cast<int>(*static_cast<const sal_uInt16*>(a.getValue())));
    case TypeClass_LONG:
      return Variant(static_cast<int>(*static_cast<const sal_Int32*>(a.getValue())));
    case TypeClass_UNSIGNED_LONG:
      return Variant(static_cast<double>(*static_cast<const sal_uInt32*>(a.getValue())));
    case TypeClass_HYPER:
      // A double holds whole numbers exactly only up to 2 to the power of 53; larger ones are
      // rounded.
      return Variant(static_cast<double>(*static_cast<const sal_Int64*>(a.getValue())));
    case TypeClass_FLOAT:
      return Variant(*static_cast<const float*>(a.getValue()));
    case TypeClass_DOUBLE:
      return Variant(*static_cast<const double*>(a.getValue()));
    case TypeClass_STRING:
      return Variant(S(*static_cast<const OUString*>(a.getValue())));
    case TypeClass_SEQUENCE: {
      Variant::Array out;
      // An extraction succeeds only when the element type fits, so the types are tried in turn.
      // Rows go back through this function one by one and become arrays within an array. A
      // sequence of another element type gives an empty array.
      if (Sequence<Any> s; a >>= s) {
        for (const Any& e : s) out.push_back(ToVariant(e, app));
      } else if (Sequence<Sequence<Any>> rows; a >>= rows) {
        for (const auto& r : rows) out.push_back(ToVariant(Any(r), app));
      } else if (Sequence<OUString> t; a >>= t) {
        for (const auto& e : t) out.emplace_back(S(e));
      } else if (Sequence<double> d; a >>= d) {
        for (double e : d) out.emplace_back(e);
      } else if (Sequence<sal_Int32> l; a >>= l) {
        for (sal_Int32 e : l) out.emplace_back(static_cast<int>(e));
      } else if (Sequence<sal_Int16> i; a >>= i) {
        for (sal_Int16 e : i) out.emplace_back(e);
      }
      return Variant(std::move(out));
    }
    case TypeClass_INTERFACE: {
      Reference<css::frame::XModel> model(a, UNO_QUERY);
      if (model.is()) {
        // The macro may have opened the workbook it returns, so the list is updated before the
        // search.
        app.Sync();
        for (int i = 1; i <= app.WorkbooksCount(); ++i) {
          auto wb = app.Workbooks(i);
          if (wb && std::static_pointer_cast<LoWorkbook>(wb.value())->DocImpl()->model == model)
            return Variant(std::static_pointer_cast<Object>(std::static_pointer_cast<LoWorkbook>(wb.value())));
        }
      }
      // An object that is not one of the open workbooks comes back as an empty reference.
      return Variant(ObjectRef());
    }
    default:
      return Variant();
  }
}

Any ToAny(const Variant& v, LoApp& app) {
  switch (v.kind()) {
    case Variant::Kind::Integer:
      return Any(sal_Int16(v.AsInteger()));
    case Variant::Kind::Long:
      return Any(sal_Int32(v.AsLong()));
    case Variant::Kind::Single:
      return Any(v.AsSingle());
    case Variant::Kind::Double:
      return Any(v.AsDouble());
    case Variant::Kind::Boolean:
      return Any(v.AsBoolean());
    case Variant::Kind::Byte:
      // The UNO byte is signed, so a value such as 200 would turn negative in it; 16 bits keep it.
      return Any(sal_Int16(v.AsByte()));
    case Variant::Kind::String:
      return Any(U(v.AsString()));
    case Variant::Kind::Array: {
      Sequence<Any> s(static_cast<sal_Int32>(v.AsArray().size()));
      for (size_t i = 0; i < v.AsArray().size(); ++i) s.getArray()[i] = ToAny(v.AsArray()[i], app);
      return Any(s);
    }
    case Variant::Kind::Object:
      // A workbook travels as its document model, the form in which ToVariant recognises it on the
      // way back. Other objects become an empty value.
      if (auto wb = v.ObjectAs<LoWorkbook>()) return Any(wb->DocImpl()->model);
      return Any();
    case Variant::Kind::Empty:
    case Variant::Kind::Null:
    case Variant::Kind::Error:
      return Any();
    default:
      // The remaining kinds are passed as a number when they convert to one, and otherwise as an
      // empty value.
      if (auto d = stx::CDbl(v)) return Any(*d);
      return Any();
  }
}

}  // namespace

// Looks the macro up in the source of the document's Standard library before calling it, so that a
// wrong name or argument count is answered with an error of its own and never reaches the office.
Result<Variant> LoApp::Run(Workbook& workbook, const std::string& macro, const std::vector<Variant>& args) {
  if (Gone()) return NotAvailable(kSource);
  auto* wb = dynamic_cast<LoWorkbook*>(&workbook);
  // The workbook must belong to this very office and still be open: another office's document
  // would be unknown here.
  if (!wb || wb->AppImpl().get() != this || !wb->Usable()) return Fail("Run " + macro, "the workbook is not open");
  const Error missing{1004, kSource,
                      "Cannot run the macro '" + macro +
                          "'. The macro may not be available in this workbook or all macros may be disabled."};
  const size_t dot = macro.find_last_of('.');
  // "Module1.Main" is split at its last dot into the macro "Main" and the module "Module1";
  // without a dot all modules are searched.
  const std::string name = dot == std::string::npos ? macro : macro.substr(dot + 1);
  const std::string wanted = dot == std::string::npos ? std::string() : macro.substr(0, dot);
  if (!Identifier(name) || !wb->DocImpl()->macros) return missing;
  const auto calling = Calling();
  try {
    Reference<css::beans::XPropertySet> props(wb->DocImpl()->model, UNO_QUERY_THROW);
    Reference<css::script::XLibraryContainer> libs(props->getPropertyValue("BasicLibraries"), UNO_QUERY_THROW);
    if (!libs->hasByName("Standard")) return missing;
    // The library must be loaded before the sources of its modules can be read.
    libs->loadLibrary("Standard");
    Reference<css::container::XNameAccess> lib(libs->getByName("Standard"), UNO_QUERY_THROW);
    std::optional<Declared> found;
    for (const OUString& module : lib->getElementNames()) {
      // The module's name must match in upper and lower case, unlike that of the macro.
      if (!wanted.empty() && S(module) != wanted) continue;
      OUString source;
      lib->getByName(module) >>= source;
      if ((found = FindMacro(S(module), S(source), name))) break;
    }
    if (!found) return missing;
    const int count = static_cast<int>(args.size());
    // For "Sub A(x, Optional y)" the bounds are 1 and 2, so no argument and three arguments are
    // both refused.
    if (count < found->min || count > found->max) return Error{kWrongArgumentCount, kSource, kWrongArgumentCountText};
    Reference<css::script::provider::XScriptProviderSupplier> supplier(wb->DocImpl()->model, UNO_QUERY_THROW);
    const auto script = supplier->getScriptProvider()->getScript(
        U("vnd.sun.star.script:Standard." + found->module + "." + name + "?language=Basic&location=document"));
    Sequence<Any> in(count);
    for (int i = 0; i < count; ++i) in.getArray()[i] = ToAny(args[static_cast<size_t>(i)], *this);
    // The interface demands places for changed arguments; what a macro writes into them is not
    // handed back to the caller.
    Sequence<sal_Int16> outIndex;
    Sequence<Any> out;
    const Any result = script->invoke(in, outIndex, out);
    // The macro may have opened or closed workbooks.
    Sync();
    return ToVariant(result, *this);
  } catch (const Exception& e) {
    return Fail("Run " + macro, e);
  }
}

// ---------------------------------------------------------------------------------------------------- events

void LoApp::Dispatch() {
  // Handles the queued events in order. Handlers can close documents or end the office, so the
  // state is checked again for each event and after each handler that can cancel.
  for (const OfficeEvent& e : sink_->Take()) {
    if (Gone()) return;
    auto it = std::find_if(docs_.begin(), docs_.end(), [&](const auto& d) { return d->id == e.doc; });
    // The document was closed after the event was queued, so the event has lost its object.
    if (it == docs_.end()) continue;
    const std::shared_ptr<Doc> doc = *it;
    auto self = shared_from_this();  // a handler may drop the program's last reference
    switch (e.kind) {
      case OfficeEvent::Save:
      case OfficeEvent::SaveAs: {
        // Stays false when the office cannot be asked, so a document of unknown location is saved
        // by way of the Save As dialog.
        bool located = false;
        try {
          const auto calling = Calling();
          located = Reference<css::frame::XStorable>(doc->model, UNO_QUERY_THROW)->hasLocation();
        } catch (const Exception&) {}
        const bool saveAsUI = e.kind == OfficeEvent::SaveAs || !located;
        // Besides cancelling, a handler may have closed the document or ended the office itself;
        // then nothing is left to save.
        if (RaiseBeforeSave(*doc, saveAsUI) || doc->closed->load() || Gone()) break;
        if (saveAsUI) {
          ForwardDispatch(*doc, ".uno:SaveAs");
        } else {
          try {
            const auto calling = Calling();
            Reference<css::frame::XStorable>(doc->model, UNO_QUERY_THROW)->store();
          } catch (const Exception&) {}
        }
        break;
      }
      case OfficeEvent::Close:
        if (!RaiseBeforeClose(*doc) && !doc->closed->load() && !Gone()) CloseDoc(doc);
        break;
      case OfficeEvent::Quit: {
        bool cancel = false;
        // Asks and closes one workbook after the other. If the second of three cancels, the first
        // is already closed, the second and third stay open, and the office goes on running.
        for (auto& d : std::vector(docs_)) {
          // The loop goes over a copy, so a workbook that an earlier handler closed is still in it
          // and must be passed over.
          if (d->closed->load()) continue;
          if ((cancel = RaiseBeforeClose(*d))) break;
          if (!Gone()) CloseDoc(d);
        }
        if (!cancel) Quit();
        break;
      }
      case OfficeEvent::DoubleClick: {
        // Without handlers the sheet and cell need not be fetched from the office.
        if (doc->clickHandlers.empty()) break;
        auto book = Handle(doc);
        // The event counts sheets, rows and columns from 0, the workbook's interface from 1: row
        // 0, column 2 is Cells(1, 3).
        auto sheet = book->Sheet(e.sheet + 1);
        if (!sheet) break;
        auto target = sheet.value()->Cells(e.row + 1, e.col + 1);
        if (!target) break;
        bool cancel = false;
        for (auto& [id, handler] : std::vector(doc->clickHandlers))
          if (handler) handler(*sheet.value(), *target.value(), cancel);
        break;
      }
    }
  }
}

}  // namespace stx::office::lo
