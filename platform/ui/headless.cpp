/*
 * Runs the UI without a display: message, input and file boxes are answered from a script, text is
 * measured by arithmetic, and print jobs are kept in memory. The Expect calls append to script_;
 * an opened box looks for its entry through Match, reports a miss through Fail and is recorded in
 * boxes_, so the script has to be in place before the box opens. Events run in turns, posted calls
 * first, then readable descriptors, then timers, and Wait and RunFor repeat such turns. Timers
 * follow NowMs, which is either real time or a clock that moves only when driven.
 */
#include "platform/ui/headless.h"

#include "platform/ui/form.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>

namespace stx::ui {

namespace {
int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Counts code points, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are skipped,
// so the two bytes C3 A9 count as one character.
size_t Utf8CharCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

const char* KindName(BoxRecord::Kind k) {
  switch (k) {
    case BoxRecord::kMsgBox: return "message box";
    case BoxRecord::kInputBox: return "input box";
    case BoxRecord::kFileDialog: return "file dialog";
    case BoxRecord::kModal: return "modal form";
  }
  return "box";
}

// Control characters of a prompt shown readably in a failure message.
std::string Printable(std::string_view s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    // A CR LF pair is taken in one step, with the extra increment skipping the LF. The length test
    // keeps a CR at the very end from reading past the text.
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      r += "\\r\\n";
      ++i;
    } else if (s[i] == '\n') {
      r += "\\n";
    } else if (s[i] == '\r') {
      r += "\\r";
    } else {
      r += s[i];
    }
  }
  return r;
}
}  // namespace

// An empty text that is not exact fits any string, because find returns 0 for it.
bool TextMatch::Matches(std::string_view s) const {
  return exact ? s == text : s.find(text) != std::string_view::npos;
}

std::string TextMatch::Describe() const {
  return (exact ? "exactly \"" : "containing \"") + Printable(text) + "\"";
}

// Each character counts as half an em, and the whole line is rounded to full pixels. Size 8 at 15
// twips per pixel gives an em of 10.67 pixels, so 10 characters make 53.3, rounded to 53 pixels or
// 795 twips. Two halves of 5 characters round to 27 pixels each, so the widths of parts need not
// add up to the width of the line.
double HeadlessTextWidth(const Font& font, std::string_view line, int twipsPerPixel) {
  const double emPx = font.size * 20.0 / twipsPerPixel;  // one point is 20 twips
  return std::round(double(Utf8CharCount(line)) * emPx * 0.5) * twipsPerPixel;
}

// A line is 1.2 em high in full pixels: size 8 at 15 twips per pixel gives 12.8, rounded to 13
// pixels or 195 twips.
double HeadlessTextHeight(const Font& font, int twipsPerPixel) {
  const double emPx = font.size * 20.0 / twipsPerPixel;
  return std::round(emPx * 1.2) * twipsPerPixel;
}

HeadlessBackend::HeadlessBackend(Clock clock) : clock_(clock), realStart_(SteadyMs()) {
  printers_.push_back(PrinterInfo{"Headless Printer", 210.0, 297.0, false});
}

HeadlessBackend::~HeadlessBackend() = default;

// ---------------------------------------------------------------------------------------------------- script

HeadlessBackend::Expectation& HeadlessBackend::Expectation::Times(int n) {
  // Negative counts become 0 because -1 is the mark Repeatedly uses for a standing answer. With 0
  // the entry is passed over by Match and VerifyScript alike.
  remaining = std::max(n, 0);
  return *this;
}
HeadlessBackend::Expectation& HeadlessBackend::Expectation::Repeatedly() {
  remaining = -1;
  return *this;
}
HeadlessBackend::Expectation& HeadlessBackend::Expectation::WithTitle(TextMatch t) {
  title = std::move(t);
  return *this;
}

HeadlessBackend::Expectation& HeadlessBackend::Expectation::Then(std::function<void()> fn) {
  then = std::move(fn);
  return *this;
}

HeadlessBackend::Expectation& HeadlessBackend::AddExpectation(BoxRecord::Kind kind, TextMatch match,
                                                              std::source_location where) {
  Expectation& e = script_.emplace_back();
  e.kind = kind;
  e.match = std::move(match);
  e.where = where;
  return e;
}

// Whether the answer is a button of the box can't be checked here; MsgBox does that once the
// button style is known.
HeadlessBackend::Expectation& HeadlessBackend::ExpectMsgBox(TextMatch prompt, int answer,
                                                            std::source_location where) {
  Expectation& e = AddExpectation(BoxRecord::kMsgBox, std::move(prompt), where);
  e.answer = answer;
  return e;
}

// A nullopt answer is handed back by InputBox as it is, so the caller can tell it from an empty
// text.
HeadlessBackend::Expectation& HeadlessBackend::ExpectInputBox(TextMatch prompt, std::optional<std::string> answer,
                                                              std::source_location where) {
  Expectation& e = AddExpectation(BoxRecord::kInputBox, std::move(prompt), where);
  e.text = std::move(answer);
  return e;
}

HeadlessBackend::Expectation& HeadlessBackend::ExpectFileDialog(TextMatch title, std::optional<std::string> path,
                                                                std::source_location where) {
  Expectation& e = AddExpectation(BoxRecord::kFileDialog, std::move(title), where);
  e.text = std::move(path);
  return e;
}

HeadlessBackend::Expectation& HeadlessBackend::ExpectModal(std::string formName, std::function<void(Form&)> act,
                                                           std::source_location where) {
  Expectation& e = AddExpectation(BoxRecord::kModal, Exactly(std::move(formName)), where);
  e.act = std::move(act);
  return e;
}

bool HeadlessBackend::VerifyScript() {
  bool clean = true;
  for (const Expectation& e : script_) {
    // Standing answers may go unused and used-up ones are done; what remains is a counted box that
    // was not shown often enough.
    if (e.remaining == -1 || e.remaining == 0) continue;
    clean = false;
    Fail(std::string("expected ") + KindName(e.kind) + " " + e.match.Describe() + " was not shown (" +
         std::to_string(e.remaining) + " more expected; scripted at " + e.where.file_name() + ":" +
         std::to_string(e.where.line()) + ")");
  }
  // A second call therefore finds nothing to report. References kept from the Expect calls end
  // here and must not be used afterwards.
  script_.clear();
  return clean;
}

void HeadlessBackend::ClearScript() { script_.clear(); }

void HeadlessBackend::SetFailureHandler(std::function<void(const std::string&)> handler) {
  failure_ = std::move(handler);
}

// Reporting does not by itself stop the caller: unless the handler throws, the box call goes on
// and still returns an answer.
void HeadlessBackend::Fail(const std::string& message) {
  if (failure_) {
    failure_(message);
  } else {
    std::fprintf(stderr, "stx::ui headless: %s\n", message.c_str());
  }
}

// Boxes are answered in the order the script gives; a standing answer may be passed over, a counted one not.
HeadlessBackend::Expectation* HeadlessBackend::Match(BoxRecord::Kind kind, std::string_view prompt,
                                                     std::string_view title) {
  // The first fitting entry wins, so a broad standing answer placed early also takes boxes meant
  // for a later counted one. With a standing "Save", then "Delete" once and "Done" once, a "Done"
  // box passes over "Save", stops at the open "Delete" and gets nullptr.
  for (auto it = script_.begin(); it != script_.end(); ++it) {
    Expectation& e = *it;
    if (e.remaining == 0) continue;
    const bool fits = e.kind == kind && e.match.Matches(prompt) && (!e.title || e.title->Matches(title));
    if (fits) {
      ++e.used;
      // An entry that reaches 0 stays in the script instead of being erased, so the pointer
      // returned next still refers to a live entry.
      if (e.remaining > 0) --e.remaining;
      return &e;
    }
    if (e.remaining == -1) continue;
    return nullptr;
  }
  return nullptr;
}

std::string HeadlessBackend::NextExpectedText() const {
  for (const Expectation& e : script_) {
    if (e.remaining == 0) continue;
    if (e.remaining == -1) continue;
    return std::string("; next in the script: ") + KindName(e.kind) + " " + e.match.Describe() + " at " +
           e.where.file_name() + ":" + std::to_string(e.where.line());
  }
  return "; the script has nothing more";
}

int HeadlessBackend::MsgBox(std::string_view prompt, int buttons, std::string_view title) {
  BoxRecord rec{BoxRecord::kMsgBox, std::string(prompt), std::string(title), buttons, 0, std::nullopt, true};
  if (Expectation* e = Match(BoxRecord::kMsgBox, prompt, title)) {
    rec.answer = e->answer;
    // This runs before the box itself is recorded, so a box opened from here stands ahead of it in
    // boxes_.
    if (e->then) e->then();
    const auto valid = MsgBoxButtons(buttons);
    // An answer that is not among the buttons is reported but still returned.
    if (std::find(valid.begin(), valid.end(), e->answer) == valid.end())
      Fail("scripted answer " + std::to_string(e->answer) + " is not a button of the message box \"" +
           Printable(prompt) + "\" (buttons " + std::to_string(buttons & 0x0F) + ")");
  } else {
    rec.expected = false;
    // The caller needs some answer to go on with, so an unscripted box gets the escape answer for
    // its buttons.
    rec.answer = MsgBoxEscapeAnswer(buttons);
    Fail("unexpected message box \"" + Printable(prompt) + "\" titled \"" + std::string(title) + "\" (style " +
         std::to_string(buttons) + ")" + NextExpectedText());
  }
  boxes_.push_back(rec);
  return rec.answer;
}

std::optional<std::string> HeadlessBackend::InputBox(std::string_view prompt, std::string_view title,
                                                     std::string_view defaultText) {
  BoxRecord rec{BoxRecord::kInputBox, std::string(prompt), std::string(title), 0, 0, std::nullopt, true};
  if (Expectation* e = Match(BoxRecord::kInputBox, prompt, title)) {
    rec.text = e->text;
  } else {
    // The text stays nullopt here; the default text appears only in the message and is not used as
    // the answer.
    rec.expected = false;
    Fail("unexpected input box \"" + Printable(prompt) + "\" titled \"" + std::string(title) + "\" (default \"" +
         std::string(defaultText) + "\")" + NextExpectedText());
  }
  boxes_.push_back(rec);
  return rec.text;
}

std::optional<std::string> HeadlessBackend::OpenFileDialog(const FileDialogRequest& request) {
  BoxRecord rec{BoxRecord::kFileDialog, request.title, request.title, 0, 0, std::nullopt, true};
  // The title serves as the prompt too, so a WithTitle condition tests the same string again.
  if (Expectation* e = Match(BoxRecord::kFileDialog, request.title, request.title)) {
    rec.text = e->text;
  } else {
    rec.expected = false;
    Fail("unexpected file dialog \"" + request.title + "\" (filter \"" + request.filter + "\", folder \"" +
         request.initDir + "\")" + NextExpectedText());
  }
  boxes_.push_back(rec);
  return rec.text;
}

// ---------------------------------------------------------------------------------------------------- event loop

void HeadlessBackend::DispatchPosted() {
  // Only what was posted before this turn runs now; what the calls post runs on the next turn.
  size_t n = posted_.size();
  // The second test is needed because a call may run a nested turn that empties the queue before n
  // reaches 0.
  while (n-- > 0 && !posted_.empty()) {
    // The call is taken off the queue before it runs, so a nested turn can't run it a second time.
    auto fn = std::move(posted_.front());
    posted_.pop_front();
    const EventScope scope;
    if (fn) fn();
  }
}

void HeadlessBackend::DispatchWatches(int timeoutMs) {
  if (watches_.empty()) {
    return;
  }
  std::vector<pollfd> fds;
  std::vector<int> ids;
  for (auto& [id, w] : watches_) {
    // A busy watch has its callback running further up the stack; leaving it out keeps a nested
    // turn from entering that callback again.
    if (w.busy) continue;
    fds.push_back(pollfd{w.fd, POLLIN | POLLPRI, 0});
    ids.push_back(id);
  }
  if (fds.empty()) return;
  int r = ::poll(fds.data(), fds.size(), timeoutMs);
  // Covers both a timeout and a failed poll, such as one interrupted by a signal; the descriptors
  // are simply polled again on a later turn.
  if (r <= 0) return;
  for (size_t i = 0; i < fds.size(); ++i) {
    // poll reports hang-up and error without being asked, and they count as readable so that the
    // callback gets to notice them.
    if (!(fds[i].revents & (POLLIN | POLLPRI | POLLHUP | POLLERR))) continue;
    auto it = watches_.find(ids[i]);
    if (it == watches_.end() || it->second.busy) continue;  // removed by an earlier callback of this turn
    // Holding a second shared pointer keeps the function alive if the callback removes its own
    // watch while running.
    auto fn = it->second.fn;
    it->second.busy = true;
    {
      const EventScope scope;
      (*fn)();
    }
    // Looked up again because the callback may have erased the entry, which leaves the old
    // iterator invalid.
    it = watches_.find(ids[i]);
    if (it != watches_.end()) it->second.busy = false;
  }
}

void HeadlessBackend::DispatchTimers() {
  const int64_t now = NowMs();
  // Due timers fire once each per turn, earliest first; one that fell behind does not catch up.
  std::vector<std::pair<int64_t, int>> due;
  // Ids are gathered first because callbacks may start or stop timers. A timer started during this
  // turn is not in the list, and a stopped one is no longer found below.
  for (auto& [id, t] : timers_)
    if (!t.busy && t.due <= now) due.emplace_back(t.due, id);
  std::sort(due.begin(), due.end());
  for (auto& [when, id] : due) {
    auto it = timers_.find(id);
    if (it == timers_.end() || it->second.busy) continue;
    // The next time counts from now, not from the missed time: with interval 100 and due time 100,
    // a turn at 350 fires once and sets 450.
    it->second.due = NowMs() + it->second.interval;
    auto fn = it->second.fn;
    it->second.busy = true;
    {
      const EventScope scope;
      (*fn)();
    }
    it = timers_.find(id);
    if (it != timers_.end()) it->second.busy = false;
  }
}

int64_t HeadlessBackend::NextTimerDue() const {
  int64_t next = INT64_MAX;
  for (auto& [id, t] : timers_)
    if (!t.busy) next = std::min(next, t.due);
  return next;
}

void HeadlessBackend::DoEvents() {
  DispatchPosted();
  DispatchWatches(0);
  DispatchTimers();
}

void HeadlessBackend::Wait(int ms) {
  if (clock_ == Clock::Driven) {
    RunFor(ms);
    return;
  }
  // A zero or negative wait still runs one turn of events.
  const int64_t end = NowMs() + std::max(ms, 0);
  DoEvents();
  for (;;) {
    const int64_t now = NowMs();
    if (now >= end) break;
    int64_t until = std::min(end, NextTimerDue());
    // Sleeps until the end or the next timer, at most a second at a time, and not at all while
    // posted calls are pending. At 200 with the end at 5000 and a timer due at 450, the timeout is
    // 250.
    int timeout = posted_.empty() ? int(std::clamp<int64_t>(until - now, 0, 1000)) : 0;
    if (watches_.empty()) {
      if (timeout > 0) {
        // With no descriptors to watch, poll serves as a plain sleep.
        pollfd none{};
        ::poll(&none, 0, timeout);
      }
      DispatchPosted();
    } else {
      DispatchPosted();
      DispatchWatches(timeout);
    }
    DispatchTimers();
  }
}

// Moves the driven clock without running anything; timers that came due fire on the next turn,
// once each. In real time it does nothing.
void HeadlessBackend::Advance(int64_t ms) {
  if (clock_ == Clock::Driven && ms > 0) drivenNow_ += ms;
}

void HeadlessBackend::RunFor(int64_t ms) {
  if (clock_ == Clock::RealTime) {
    Wait(int(std::min<int64_t>(ms, INT32_MAX)));
    return;
  }
  const int64_t end = drivenNow_ + std::max<int64_t>(ms, 0);
  DoEvents();
  while (drivenNow_ < end) {
    // Jumps straight to the next due time. From 0 to 250 with a timer of 100, turns run at 0, 100,
    // 200 and 250. The outer max keeps the clock from going back when a timer is overdue.
    drivenNow_ = std::max(drivenNow_, std::min(end, NextTimerDue()));
    DoEvents();
  }
}

// Returns 0 when the watch is refused. Watches and timers draw their ids from the same counter.
WatchId HeadlessBackend::WatchFd(int fd, std::function<void()> onReadable) {
  if (fd < 0 || !onReadable) return 0;
  const int id = nextId_++;
  watches_[id] = Watch{fd, std::make_shared<std::function<void()>>(std::move(onReadable))};
  return id;
}

void HeadlessBackend::UnwatchFd(WatchId id) { watches_.erase(id); }

// The first tick comes one full interval after the start; a zero or negative interval starts
// nothing and returns 0.
TimerId HeadlessBackend::StartTimer(int intervalMs, std::function<void()> onTick) {
  if (intervalMs <= 0 || !onTick) return 0;
  const int id = nextId_++;
  timers_[id] = Timer{intervalMs, NowMs() + intervalMs, std::make_shared<std::function<void()>>(std::move(onTick))};
  return id;
}

void HeadlessBackend::StopTimer(TimerId id) { timers_.erase(id); }

int64_t HeadlessBackend::NowMs() { return clock_ == Clock::Driven ? drivenNow_ : SteadyMs() - realStart_; }

void HeadlessBackend::Post(std::function<void()> fn) {
  if (fn) posted_.push_back(std::move(fn));
}

// ---------------------------------------------------------------------------------------------------- metrics, screen, printers

void HeadlessBackend::SetTextMetrics(WidthRule width, HeightRule height) {
  width_ = std::move(width);
  height_ = std::move(height);
}

double HeadlessBackend::TextLineWidth(const Font& font, std::string_view line) {
  return width_ ? width_(font, line) : HeadlessTextWidth(font, line, tpp_);
}

double HeadlessBackend::TextLineHeight(const Font& font) {
  return height_ ? height_(font) : HeadlessTextHeight(font, tpp_);
}

void HeadlessBackend::SetScreen(int widthPx, int heightPx, int twipsPerPixel) {
  screenW_ = widthPx;
  screenH_ = heightPx;
  // The text measures divide by this value, so zero or less falls back to 15.
  tpp_ = twipsPerPixel > 0 ? twipsPerPixel : 15;
}

void HeadlessBackend::SetPrinters(std::vector<PrinterInfo> printers, int defaultIndex) {
  printers_ = std::move(printers);
  defaultPrinter_ = defaultIndex;
}

std::optional<PrinterInfo> HeadlessBackend::DefaultPrinter() {
  // An index outside the list, such as -1, means there is no default printer, and PrintPicture
  // then fails.
  if (defaultPrinter_ < 0 || defaultPrinter_ >= int(printers_.size())) return std::nullopt;
  return printers_[size_t(defaultPrinter_)];
}

std::vector<std::string> HeadlessBackend::Printers() {
  std::vector<std::string> names;
  for (auto& p : printers_) names.push_back(p.name);
  return names;
}

// Nothing is printed; the job is kept in printJobs_ under the name of the printer that is the
// default at this moment.
bool HeadlessBackend::PrintPicture(const Picture& picture, std::string_view jobName, const PrintPlacement& at) {
  auto def = DefaultPrinter();
  if (!def) return false;
  printJobs_.push_back(PrintJob{std::string(jobName), picture, def->name, at});
  return true;
}

}  // namespace stx::ui
