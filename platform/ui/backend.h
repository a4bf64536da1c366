#pragma once
// The backend interface: what the window model needs from a window system. Exactly one backend is active at a
// time (headless unless the program chose another at start); every call happens on the one UI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/services.h"
#include "platform/ui/types.h"

namespace stx::ui {

class Form;
class Control;

// What a backend is told about a form, so that a display can follow the model.
enum class FormEvent {
  Shown,      // became visible (or was shown again)
  Hidden,     // became invisible
  Changed,    // a property, a control or the drawing of the form changed
  Activated,  // asked to come to the front and take the focus
  Destroyed,  // unloaded: the backend drops everything it holds for it
};

// A printer as its default settings describe it: the printable area of its page in millimetres (portrait),
// whether it prints on both sides.
struct PrinterInfo {
  std::string name;
  double pageWidthMm = 210.0;
  double pageHeightMm = 297.0;
  bool duplex = false;
};

// Where a picture goes on the page: millimetres from the printable area's top-left corner; a size of 0 fits the
// page keeping the picture's proportions. landscape turns the page for this print only.
struct PrintPlacement {
  double leftMm = 0, topMm = 0, widthMm = 0, heightMm = 0;
  bool landscape = false;
  bool operator==(const PrintPlacement&) const = default;
};

// The open-file dialog (CommonDialog.ShowOpen).
struct FileDialogRequest {
  std::string title;
  std::string filter;      // "Text (*.txt)|*.txt|All (*.*)|*.*"
  int filterIndex = 1;
  std::string initDir;
  std::string fileName;    // initial name
  bool mustExist = true;
  bool save = false;       // the save dialog
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual std::string Name() const = 0;

  // Boxes. The title is already resolved (never empty).
  virtual int MsgBox(std::string_view prompt, int buttons, std::string_view title) = 0;
  // nullopt when the operator cancels.
  virtual std::optional<std::string> InputBox(std::string_view prompt, std::string_view title,
                                              std::string_view defaultText) = 0;
  // The chosen path, or nullopt on cancel.
  virtual std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) = 0;

  // Runs the form modally: returns once the form is hidden or unloaded.
  virtual void RunModal(Form& form) = 0;

  // The event loop.
  virtual void DoEvents() = 0;
  // Lets the event loop run until the window the program last asked to activate is the active one, or boundMs
  // passed (a display's window manager does it a while after the request; nothing to wait for without one).
  virtual void SettleActivation(int boundMs) { (void)boundMs; }
  // Asks the window manager to activate the shown windows of another program's process (and of the processes it
  // started), as a task bar does; true once the manager names one of them active, within boundMs. False without a
  // window manager's display or such a window.
  virtual bool ActivateProgram(int processId, int boundMs) {
    (void)processId, (void)boundMs;
    return false;
  }
  // Lets the loop run for ms milliseconds (on the backend's clock), dispatching what arrives.
  virtual void Wait(int ms) = 0;
  virtual WatchId WatchFd(int fd, std::function<void()> onReadable) = 0;
  virtual void UnwatchFd(WatchId id) = 0;
  // A repeating timer; intervalMs > 0.
  virtual TimerId StartTimer(int intervalMs, std::function<void()> onTick) = 0;
  virtual void StopTimer(TimerId id) = 0;
  // Milliseconds on the backend's clock (monotonic).
  virtual int64_t NowMs() = 0;
  // Calls fn from the event loop, after what is pending now.
  virtual void Post(std::function<void()> fn) = 0;

  virtual void SetHourglass(bool on) = 0;
  virtual bool Hourglass() const = 0;

  // Text metrics, in twips.
  virtual double TextLineWidth(const Font& font, std::string_view line) = 0;
  virtual double TextLineHeight(const Font& font) = 0;

  // Screen.
  virtual int TwipsPerPixelX() const = 0;
  virtual int TwipsPerPixelY() const = 0;
  virtual int ScreenWidthPx() const = 0;
  virtual int ScreenHeightPx() const = 0;
  // The system's scroll-bar thickness in pixels (SM_CXVSCROLL / SM_CYHSCROLL).
  virtual int ScrollBarPx() const = 0;
  // The program's icon, shown by every window of it that has none of its own; nothing where no window shows one.
  virtual void ApplicationIcon(const Picture& icon) { (void)icon; }

  // Printing.
  virtual std::optional<PrinterInfo> DefaultPrinter() = 0;
  virtual std::vector<std::string> Printers() = 0;
  // Prints one page with the picture on the default printer; false when there is none or it fails.
  virtual bool PrintPicture(const Picture& picture, std::string_view jobName, const PrintPlacement& at) = 0;

  // The frame the window system put round a shown top-level form, in pixels on each side (left, top, right, bottom);
  // nullopt where it does not say (no window manager, a headless display).
  virtual std::optional<Rect> WindowFrame(const Form& form) {
    (void)form;
    return std::nullopt;
  }

  // The form as it looks on the screen, frame included when the backend draws one.
  virtual Picture CaptureForm(Form& form) = 0;

  // The model tells the backend what happened to a form.
  virtual void Notify(Form& form, FormEvent event) = 0;
  // A control is being destroyed (a control array element unloaded, a form object going): drop what refers to it.
  virtual void ControlGone(Control& control) = 0;
};

// The active backend (a headless one is made on first use when none was chosen).
Backend& CurrentBackend();
// Makes backend the active one; the previous one is destroyed. Forms stay; a new backend sees them when they
// change or are shown next.
void SetBackend(std::unique_ptr<Backend> backend);

// Back to a clean state between tests: every loaded form is unloaded without its events, the hourglass is off.
void ResetUi();
// The active backend, or nullptr when none was made (no backend is made by asking).
Backend* ActiveBackend();
// Ends the window system: every form is unloaded without events and the backend is destroyed.
void ShutdownUi();

}  // namespace stx::ui
