/*
 * Gives the program free functions for window-system services and passes them to the one active
 * backend, which CurrentBackend creates as a headless one if none has been set. The process-wide
 * state kept here is that backend, the default box title and the open scopes that influence where
 * boxes stand. None of it is locked, so it belongs to the UI thread.
 */
#include "platform/ui/services.h"

#include <memory>

#include "platform/ui/backend.h"
#include "platform/ui/form.h"
#include "platform/ui/headless.h"

namespace stx::ui {

namespace {
// Never destroyed at exit: forms that outlive main may still tell the backend they go.
std::unique_ptr<Backend>& Active() {
  static auto* backend = new std::unique_ptr<Backend>();
  return *backend;
}
std::string& Title() {
  static std::string title = "StendixR";
  return title;
}
}  // namespace

// Creates a backend when there is none, even after ShutdownUi. ActiveBackend and Headless merely
// look, and return null in that case.
Backend& CurrentBackend() {
  auto& b = Active();
  if (!b) b = std::make_unique<HeadlessBackend>();
  return *b;
}

void SetBackend(std::unique_ptr<Backend> backend) {
  // The old backend goes only after the new one is in place, so that what it does on the way out sees a backend.
  std::unique_ptr<Backend> old = std::move(Active());
  Active() = std::move(backend);
  old.reset();
}

Backend* ActiveBackend() { return Active().get(); }

void ShutdownUi() {
  if (!Active()) return;
  // Runs while the backend is still in place, so that anything it asks of the window system
  // reaches this backend and not a new headless one.
  ResetUi();
  Active().reset();
}

HeadlessBackend& UseHeadless(HeadlessBackend::Clock clock) {
  auto b = std::make_unique<HeadlessBackend>(clock);
  // Taken before the pointer is moved away. The object itself stays where it is, so the reference
  // holds until the backend is replaced or shut down.
  HeadlessBackend& ref = *b;
  SetBackend(std::move(b));
  return ref;
}

HeadlessBackend* Headless() { return dynamic_cast<HeadlessBackend*>(Active().get()); }

void SetAppTitle(std::string_view title) { Title() = std::string(title); }
const std::string& AppTitle() { return Title(); }

std::vector<int> MsgBoxButtons(int buttons) {
  // Icon and default-button flags lie above the low four bits: vbYesNo + vbQuestion +
  // vbDefaultButton2 is 292, whose low nibble is 4, giving Yes and No. Unlisted values give OK
  // alone.
  switch (buttons & 0x0F) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
  }
}

// The answer must be one of the buttons MsgBoxButtons gives for the same style, so the two
// switches have to change together.
int MsgBoxEscapeAnswer(int buttons) {
  switch (buttons & 0x0F) {
    case vbOKCancel:
    case vbYesNoCancel:
    case vbRetryCancel: return vbCancel;
    case vbAbortRetryIgnore: return vbAbort;
    case vbYesNo: return vbNo;
    default: return vbOK;
  }
}

namespace {
int& OverAnotherProgramDepth() {
  static int depth = 0;
  return depth;
}
}  // namespace

OverAnotherProgram::OverAnotherProgram() { ++OverAnotherProgramDepth(); }
OverAnotherProgram::~OverAnotherProgram() { --OverAnotherProgramDepth(); }
bool AskingOverAnotherProgram() { return OverAnotherProgramDepth() > 0; }

namespace {
std::vector<const Widget*>& KeptClear() {
  static std::vector<const Widget*> controls;
  return controls;
}
}  // namespace

// Notes the length of the shared list before adding to it, and the destructor cuts the list back
// to that. An outer scope with 2 controls and an inner one with 3 make 5, then 2 again. Scopes
// must therefore end in reverse order.
BoxesClearOf::BoxesClearOf(std::vector<const Widget*> controls) : kept_(KeptClear().size()) {
  KeptClear().insert(KeptClear().end(), controls.begin(), controls.end());
}
BoxesClearOf::~BoxesClearOf() { KeptClear().resize(kept_); }
const std::vector<const Widget*>& ControlsBoxesKeepClearOf() { return KeptClear(); }

int MsgBox(std::string_view prompt, int buttons, std::string_view title) {
  ForgetPressedKeys();
  // An empty title takes the application's. That view points into the stored title, so SetAppTitle
  // must not run while the backend still uses it.
  const int answer = CurrentBackend().MsgBox(prompt, buttons, title.empty() ? std::string_view(AppTitle()) : title);
  ForgetPressedKeys();
  return answer;
}

std::string InputBox(std::string_view prompt, std::string_view title, std::string_view defaultText) {
  ForgetPressedKeys();
  auto r = CurrentBackend().InputBox(prompt, title.empty() ? std::string_view(AppTitle()) : title, defaultText);
  ForgetPressedKeys();
  // Cancelling and confirming an empty text both give an empty string, so callers cannot tell them
  // apart.
  return r ? *r : std::string();
}

void DoEvents() { CurrentBackend().DoEvents(); }
void SettleActivation(int boundMs) { CurrentBackend().SettleActivation(boundMs); }
bool ActivateProgram(int processId, int boundMs) {
  // An id of 0 or below is answered without touching, or creating, a backend.
  return processId > 0 && CurrentBackend().ActivateProgram(processId, boundMs);
}

WatchId WatchFd(int fd, std::function<void()> onReadable) {
  return CurrentBackend().WatchFd(fd, std::move(onReadable));
}
void UnwatchFd(WatchId id) { CurrentBackend().UnwatchFd(id); }

void SetHourglass(bool on) { CurrentBackend().SetHourglass(on); }
bool Hourglass() { return CurrentBackend().Hourglass(); }

TimerId StartTimer(int intervalMs, std::function<void()> onTick) {
  return CurrentBackend().StartTimer(intervalMs, std::move(onTick));
}
// Goes to the backend that is current now, so timers should be stopped before the backend that
// issued their ids is replaced. The same holds for UnwatchFd.
void StopTimer(TimerId id) { CurrentBackend().StopTimer(id); }
int64_t NowMs() { return CurrentBackend().NowMs(); }
void Wait(int ms) { CurrentBackend().Wait(ms); }
void Post(std::function<void()> fn) { CurrentBackend().Post(std::move(fn)); }

}  // namespace stx::ui
