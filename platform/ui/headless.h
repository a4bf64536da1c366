#pragma once
// The headless backend: no display. Boxes, input boxes, file dialogs and modal forms are answered from a script
// that the test gives; text metrics are a fixed rule; the clock is either driven by the test or real time.
// Descriptor watches are polled with poll() inside DoEvents in both clock modes.
// Members are defined in headless.cpp and headless_forms.cpp.
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/backend.h"

// Where a test scripted an answer. clang before 15 takes a consteval default argument for a call outside an immediate
// invocation in some callers; its std::source_location (cmake/source_location_shim.h) knows no place anyway.
#if defined(__clang__) && __clang_major__ < 15
#define STX_UI_HERE std::source_location{}
#else
#define STX_UI_HERE std::source_location::current()
#endif

namespace stx::ui {

// How a scripted answer recognises its box: the whole text, or a part of it.
struct TextMatch {
  std::string text;
  bool exact = false;
  bool Matches(std::string_view s) const;
  std::string Describe() const;
};
inline TextMatch Exactly(std::string s) { return {std::move(s), true}; }
inline TextMatch Containing(std::string s) { return {std::move(s), false}; }

// One box (or dialog, or modal form) the headless backend was asked to show, as it was answered.
struct BoxRecord {
  enum Kind { kMsgBox, kInputBox, kFileDialog, kModal } kind = kMsgBox;
  std::string prompt;  // the prompt; the form's name for a modal form; the dialog's title for a file dialog
  std::string title;
  int buttons = 0;          // MsgBox style
  int answer = 0;           // MsgBox answer
  std::optional<std::string> text;  // input box / file dialog answer (nullopt = cancelled)
  bool expected = true;     // false: nothing in the script matched; a failure was reported
};

struct PrintJob {
  std::string name;
  Picture picture;
  std::string printer;
  PrintPlacement at;
};

// The rule of the headless text metrics (twips). Each character of a line (not byte) is half the font size wide,
// a line is 1.2 x the font size high, both rounded to whole pixels of the screen.
double HeadlessTextWidth(const Font& font, std::string_view line, int twipsPerPixel);
double HeadlessTextHeight(const Font& font, int twipsPerPixel);

class HeadlessBackend : public Backend {
 public:
  enum class Clock { Driven, RealTime };
  explicit HeadlessBackend(Clock clock = Clock::Driven);
  ~HeadlessBackend() override;

  // ---- script ----
  class Expectation {
   public:
    // Answers n boxes in a row (default 1).
    Expectation& Times(int n);
    // A standing answer: any number of matching boxes, at any point after it in the script.
    Expectation& Repeatedly();
    // The box's title must match too.
    Expectation& WithTitle(TextMatch title);
    // Runs fn while the box is up, before it is answered: what changes in the world while the operator reads it.
    Expectation& Then(std::function<void()> fn);

   private:
    friend class HeadlessBackend;
    BoxRecord::Kind kind = BoxRecord::kMsgBox;
    TextMatch match;
    std::optional<TextMatch> title;
    int answer = 0;
    std::optional<std::string> text;
    std::function<void(Form&)> act;
    std::function<void()> then;
    int remaining = 1;  // -1: standing
    int used = 0;
    std::source_location where;
  };

  Expectation& ExpectMsgBox(TextMatch prompt, int answer,
                            std::source_location where = STX_UI_HERE);
  // nullopt answers Cancel (InputBox then returns an empty text).
  Expectation& ExpectInputBox(TextMatch prompt, std::optional<std::string> answer,
                              std::source_location where = STX_UI_HERE);
  // Matched against the dialog's title; nullopt cancels.
  Expectation& ExpectFileDialog(TextMatch title, std::optional<std::string> path,
                                std::source_location where = STX_UI_HERE);
  // A form shown modally whose Name matches: act runs while it is up and must close it (Hide or Unload);
  // a form still up after act is hidden and reported.
  Expectation& ExpectModal(std::string formName, std::function<void(Form&)> act,
                           std::source_location where = STX_UI_HERE);
  // Reports every answer of the script that was not used (standing ones excepted), then empties the script.
  // Returns true when nothing was left.
  bool VerifyScript();
  void ClearScript();

  const std::vector<BoxRecord>& Boxes() const { return boxes_; }
  void ClearBoxes() { boxes_.clear(); }

  // Where failures go (an unexpected box, an unused answer, a modal form left open). By default: stderr.
  void SetFailureHandler(std::function<void(const std::string&)> handler);
  void Fail(const std::string& message);

  // ---- clock ----
  Clock ClockMode() const { return clock_; }
  // Driven clock: moves the clock on without dispatching anything.
  void Advance(int64_t ms);
  // Moves the clock on to each due timer in turn, dispatching at each step (Wait does the same).
  void RunFor(int64_t ms);
  int TimerCount() const { return int(timers_.size()); }
  int WatchCount() const { return int(watches_.size()); }

  // ---- metrics, screen, printers ----
  using WidthRule = std::function<double(const Font&, std::string_view line)>;
  using HeightRule = std::function<double(const Font&)>;
  // Replaces the text metrics; an empty function restores the default rule.
  void SetTextMetrics(WidthRule width, HeightRule height);
  void SetScreen(int widthPx, int heightPx, int twipsPerPixel);
  // The printers; defaultIndex -1: no default printer.
  void SetPrinters(std::vector<PrinterInfo> printers, int defaultIndex);
  const std::vector<PrintJob>& PrintJobs() const { return printJobs_; }
  // What Notify reported, in order (form name, event).
  const std::vector<std::pair<std::string, FormEvent>>& Notifications() const { return notifications_; }
  // The processes whose windows the program asked the window manager to bring forward (ActivateProgram), in order.
  const std::vector<int>& ProgramsActivated() const { return programsActivated_; }

  // ---- Backend ----
  std::string Name() const override { return "headless"; }
  int MsgBox(std::string_view prompt, int buttons, std::string_view title) override;
  std::optional<std::string> InputBox(std::string_view prompt, std::string_view title,
                                      std::string_view defaultText) override;
  std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) override;
  void RunModal(Form& form) override;
  void DoEvents() override;
  void Wait(int ms) override;
  WatchId WatchFd(int fd, std::function<void()> onReadable) override;
  void UnwatchFd(WatchId id) override;
  TimerId StartTimer(int intervalMs, std::function<void()> onTick) override;
  void StopTimer(TimerId id) override;
  int64_t NowMs() override;
  void Post(std::function<void()> fn) override;
  void SetHourglass(bool on) override { hourglass_ = on; }
  bool Hourglass() const override { return hourglass_; }
  double TextLineWidth(const Font& font, std::string_view line) override;
  double TextLineHeight(const Font& font) override;
  int TwipsPerPixelX() const override { return tpp_; }
  int TwipsPerPixelY() const override { return tpp_; }
  int ScreenWidthPx() const override { return screenW_; }
  int ScreenHeightPx() const override { return screenH_; }
  int ScrollBarPx() const override { return scrollBarPx_; }
  void SetScrollBarPx(int px) { scrollBarPx_ = px; }
  std::optional<PrinterInfo> DefaultPrinter() override;
  std::vector<std::string> Printers() override;
  bool PrintPicture(const Picture& picture, std::string_view jobName, const PrintPlacement& at) override;
  Picture CaptureForm(Form& form) override;
  void Notify(Form& form, FormEvent event) override;
  void ControlGone(Control&) override {}
  // Recorded; there is no window manager to bring anything forward, so nothing is activated (false).
  bool ActivateProgram(int processId, int boundMs) override;

 private:
  struct Watch {
    int fd;
    std::shared_ptr<std::function<void()>> fn;
    bool busy = false;
  };
  struct Timer {
    int interval;
    int64_t due;
    std::shared_ptr<std::function<void()>> fn;
    bool busy = false;
  };
  // A new answer at the end of the script.
  Expectation& AddExpectation(BoxRecord::Kind kind, TextMatch match, std::source_location where);
  Expectation* Match(BoxRecord::Kind kind, std::string_view prompt, std::string_view title);
  std::string NextExpectedText() const;
  void DispatchPosted();
  void DispatchWatches(int timeoutMs);
  void DispatchTimers();
  int64_t NextTimerDue() const;  // INT64_MAX when none

  Clock clock_;
  int64_t drivenNow_ = 0;
  int64_t realStart_ = 0;
  std::list<Expectation> script_;
  std::vector<BoxRecord> boxes_;
  std::function<void(const std::string&)> failure_;
  std::map<int, Watch> watches_;
  std::map<int, Timer> timers_;
  int nextId_ = 1;
  std::deque<std::function<void()>> posted_;
  bool hourglass_ = false;
  WidthRule width_;
  HeightRule height_;
  int screenW_ = 1920, screenH_ = 1080, tpp_ = 15, scrollBarPx_ = 17;
  std::vector<PrinterInfo> printers_;
  int defaultPrinter_ = 0;
  std::vector<PrintJob> printJobs_;
  std::vector<std::pair<std::string, FormEvent>> notifications_;
  std::vector<int> programsActivated_;
};

// Makes a fresh headless backend the active one and returns it.
HeadlessBackend& UseHeadless(HeadlessBackend::Clock clock = HeadlessBackend::Clock::Driven);
// The active backend when it is the headless one, else nullptr.
HeadlessBackend* Headless();

}  // namespace stx::ui
