#pragma once
// Services of the window system that code below the windows also needs: message and input boxes, letting the
// event loop run, watches on file descriptors, the hourglass. They are served by whichever backend is active
// (headless for tests and tools, Qt for the display). Everything runs on the one UI thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace stx::ui {

// MsgBox buttons, icons and flags, with the values the program's callers pass.
enum : int {
  vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4, vbRetryCancel = 5,
  vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
  vbDefaultButton1 = 0, vbDefaultButton2 = 256, vbDefaultButton3 = 512,
  vbApplicationModal = 0, vbSystemModal = 4096,
};

// MsgBox answers.
enum : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

// Shows a message box and returns the answer. Lines of the prompt are separated by CR LF (vbCrLf).
int MsgBox(std::string_view prompt, int buttons = vbOKOnly, std::string_view title = {});

// While one lives, the program has just brought another program's window to the front for the operator to work in
// (the hand-read worksheet), and a system-modal box asked meanwhile stands by itself in the screen's middle, owned by
// none of the program's windows: a window manager raises a modal dialog's owner with it, over the window the operator
// is to work in. The window system may not have made that window active yet when the box is asked, so the program
// says so rather than the box finding it out. Scopes nest.
class OverAnotherProgram {
 public:
  OverAnotherProgram();
  ~OverAnotherProgram();
  OverAnotherProgram(const OverAnotherProgram&) = delete;
  OverAnotherProgram& operator=(const OverAnotherProgram&) = delete;
};
// Whether an OverAnotherProgram scope is open.
bool AskingOverAnotherProgram();

class Widget;

// While one lives, a box asked stands where it covers none of the given controls of the window below: the commands a
// click meant for them would otherwise give to the box's buttons (the run manager's, under the question that ends a
// run). A box larger than the room beside them stands where it would without. Scopes nest; the controls must outlive
// the scope.
class BoxesClearOf {
 public:
  explicit BoxesClearOf(std::vector<const Widget*> controls);
  ~BoxesClearOf();
  BoxesClearOf(const BoxesClearOf&) = delete;
  BoxesClearOf& operator=(const BoxesClearOf&) = delete;

 private:
  size_t kept_;
};
// The controls the open BoxesClearOf scopes name, the outer ones first.
const std::vector<const Widget*>& ControlsBoxesKeepClearOf();

// Asks for a text; an empty text when the operator cancels.
std::string InputBox(std::string_view prompt, std::string_view title = {}, std::string_view defaultText = {});

// Lets the event loop dispatch what is pending (input, timers, descriptor watches), then returns.
void DoEvents();
// Lets the event loop run until the window manager has activated the window the program last asked it to (a form
// shown or activated), or boundMs passed: what another program brings forward afterwards is then not covered by it.
void SettleActivation(int boundMs);
// Brings another program's shown windows (those of the process and of the processes it started) to the front through
// the window manager, as a click on its task bar button would: a manager may refuse the program's own raise of them
// while it still gives the activation to the program's window, but not this. Returns once the manager has activated
// one of them (true) or after boundMs (false); false at once without a display's window manager or such a window.
bool ActivateProgram(int processId, int boundMs);

// Calls onReadable from the event loop whenever fd has data (or is closed by its peer). Returns the watch's id.
using WatchId = int;
WatchId WatchFd(int fd, std::function<void()> onReadable);
void UnwatchFd(WatchId id);

// The screen-wide hourglass (Screen.MousePointer = 11 / 0).
void SetHourglass(bool on);
bool Hourglass();

// ---- further services ----

inline constexpr const char* vbCrLf = "\r\n";

// The title a box gets when its caller gives none (App.Title).
void SetAppTitle(std::string_view title);
const std::string& AppTitle();

// The buttons of a MsgBox style (its low nibble), in the order shown, and the answer that closing the box gives
// (Cancel where there is one; Abort/No/OK otherwise, as the system box does on Escape for the test scripts).
std::vector<int> MsgBoxButtons(int buttons);
int MsgBoxEscapeAnswer(int buttons);

// A repeating timer on the UI thread; its callback runs from the event loop every intervalMs (> 0).
using TimerId = int;
TimerId StartTimer(int intervalMs, std::function<void()> onTick);
void StopTimer(TimerId id);

// Milliseconds on the UI clock (monotonic; the headless backend's clock may be driven by a test).
int64_t NowMs();

// Lets the event loop run for ms milliseconds on the UI clock, dispatching what arrives meanwhile.
void Wait(int ms);

// Calls fn from the event loop once, after what is pending now.
void Post(std::function<void()> fn);

}  // namespace stx::ui
