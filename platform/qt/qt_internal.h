#pragma once
// Inside the Qt display: the backend object and the widgets that show forms and controls.
// FormView and ControlView are defined in qt_views.cpp, qt_views_controls.cpp and qt_views_paint.cpp.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/qt/qt_backend.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/grid.h"

class QApplication;
class QSocketNotifier;
class QTimer;
class QScrollBar;
struct xcb_connection_t;
class QScrollArea;
class QMenu;
class QPainter;

namespace stx::qt {

// A UTF-8 text as Qt holds it.
inline QString Q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

class QtBackend;
class FormView;

// Shows one control. Containers hold the views of their children.
class ControlView : public QWidget {
 public:
  ControlView(QtBackend* backend, ui::Control* control, FormView* form, QWidget* parent);
  ~ControlView() override;

  ui::Control* model;
  FormView* formView;
  // Where the children's (0, 0) lies inside this widget (the border of a box), and where the model's own
  // coordinates start (a shape or line widget is larger than its bounds by its pen).
  QPoint InnerOrigin() const;
  QPoint ModelOrigin() const { return modelOrigin_; }
  // Takes geometry and state from the model; origin: the container's inner origin in the parent widget.
  void Sync(QPoint origin);
  std::vector<ui::Control*> stacked;  // the z-order last applied to the children

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  bool ModelPoint(QMouseEvent* e, double& x, double& y) const;
  void SyncScrollBars();
  void SyncDropDown();
  QtBackend* backend_;
  QPoint modelOrigin_;
  bool dblPending_ = false;
  QScrollBar* hbar_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  QPointer<QMenu> dropDown_;
};

// Shows one form: a top-level window, or an MDI child drawn with its own frame inside the MDI form's client area.
class FormView : public QWidget {
 public:
  FormView(QtBackend* backend, ui::Form* form, QWidget* parent);
  ~FormView() override;

  ui::Form* model;
  // The client area's origin inside this widget (the frame of an MDI child).
  QPoint ClientOrigin() const;
  // The MDI client area of an MDI form, where the children's views live: a canvas inside a scroll area that
  // grows to hold every child, so a child beyond the work area is reached by scrolling.
  QWidget* MdiClient();
  QScrollArea* MdiArea() const { return mdiArea_; }
  // Sizes the MDI canvas to the work area and the children's union (an MDI form only).
  void UpdateMdiExtent();
  void Sync();
  // Tells the window manager the window's kind (a dialog when shown modally) and that a window without a control box
  // has no close, minimise or maximise (the X display only; once the window exists, and again after its flags
  // change).
  void ApplyWindowFunctions();
  // A top-level window's wishes to the window manager, on it before it is mapped (a manager reads them once, as it
  // maps a window): its owner (the window a modal one was opened over), its kind and its functions.
  void BeforeMap();
  std::vector<ui::Control*> stacked;
  bool syncing = false;
  // The frame the window manager said, as the window was last mapped, it puts round it (none when it did not say).
  std::optional<QMargins> frame;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void Key(QKeyEvent* e, bool down);
  bool ClientPoint(QMouseEvent* e, double& x, double& y) const;
  // An MDI child's own frame: the caption moves the window and the border of a sizable one sizes it.
  enum FrameHit {
    kNoHit = 0, kLeftEdge = 1, kTopEdge = 2, kRightEdge = 4, kBottomEdge = 8, kCaptionBar = 16, kCloseBox = 32
  };
  int HitFrame(QPoint p) const;
  // The close button at the right end of the caption bar of a child whose design has a control box; empty without.
  QRect CloseBoxRect() const;
  void DragFrame(QPoint globalNow);
  // The client area that puts a window (client, with the frame round it) inside the work area of its screen: moved in
  // whole, a sizable one made smaller where it is larger, a fixed one with its left and top edges inside.
  QRect InsideWorkArea(const QRect& client, const QMargins& frame, bool sizable) const;
  // Whether a rectangle the window system reports for a window in its normal state is one from before the rectangle
  // the program last asked for: the size the window had before it (the window system may report the size a window
  // was mapped with after the program has resized it). Such a report is not followed, and the asked rectangle is
  // asked for again, once.
  bool StaleReport();
  // Follows a place the window system reports for a shown window that the window manager has placed, as its form's;
  // a report from before the placing (openbox frames a window at the screen's corner and tells it so, then moves the
  // frame to the window's place without a word when that is where the window asked to go) is left, and the place is
  // read from the server once the manager shows the window.
  void FollowPlace();
  QtBackend* backend_;
  // Polls for the manager's showing of a window whose reported place came before it was placed (none meanwhile).
  QTimer* placing_ = nullptr;
  int placingTicks_ = 0;
  QScrollArea* mdiArea_ = nullptr;
  QWidget* mdiClient_ = nullptr;
  int drag_ = kNoHit;
  QPoint dragFrom_;
  double dragRect_[4] = {0, 0, 0, 0};
  Qt::WindowFlags appliedFlags_;
  bool dblPending_ = false;
  // The client rectangle the program last gave the window, until the window system reports it (empty then), the
  // size it replaced, and whether it was asked for again.
  QRect asked_;
  QSize left_;
  bool askedAgain_ = false;
};

class QtBackend : public ui::Backend {
 public:
  QtBackend(int& argc, char** argv);
  ~QtBackend() override;

  std::string Name() const override { return "qt"; }
  int MsgBox(std::string_view prompt, int buttons, std::string_view title) override;
  std::optional<std::string> InputBox(std::string_view prompt, std::string_view title,
                                      std::string_view defaultText) override;
  std::optional<std::string> OpenFileDialog(const ui::FileDialogRequest& request) override;
  void RunModal(ui::Form& form) override;
  void DoEvents() override;
  void SettleActivation(int boundMs) override;
  bool ActivateProgram(int processId, int boundMs) override;
  void Wait(int ms) override;
  ui::WatchId WatchFd(int fd, std::function<void()> onReadable) override;
  void UnwatchFd(ui::WatchId id) override;
  ui::TimerId StartTimer(int intervalMs, std::function<void()> onTick) override;
  void StopTimer(ui::TimerId id) override;
  int64_t NowMs() override;
  void Post(std::function<void()> fn) override;
  void SetHourglass(bool on) override;
  bool Hourglass() const override { return hourglass_; }
  double TextLineWidth(const ui::Font& font, std::string_view line) override;
  double TextLineHeight(const ui::Font& font) override;
  int TwipsPerPixelX() const override { return tppX_; }
  int TwipsPerPixelY() const override { return tppY_; }
  int ScreenWidthPx() const override;
  int ScreenHeightPx() const override;
  int ScrollBarPx() const override;
  void ApplicationIcon(const ui::Picture& icon) override;
  std::optional<ui::PrinterInfo> DefaultPrinter() override;
  std::vector<std::string> Printers() override;
  bool PrintPicture(const ui::Picture& picture, std::string_view jobName, const ui::PrintPlacement& at) override;
  ui::Picture CaptureForm(ui::Form& form) override;
  void Notify(ui::Form& form, ui::FormEvent event) override;
  std::optional<ui::Rect> WindowFrame(const ui::Form& form) override;
  void ControlGone(ui::Control& control) override;

  // ---- the bridge
  void SyncAll();
  void SyncForm(ui::Form& form);
  FormView* EnsureFormView(ui::Form& form);
  FormView* FindFormView(const ui::Form& form) const;
  ControlView* FindControlView(const ui::Control& control) const;
  QImage Grab(ui::Form& form);
  // The top-level window a box or a modal window belongs to: the active form's (its main window for an MDI child),
  // else the shown main window; never besides; nullptr when none is shown.
  QWidget* DialogParent(const QWidget* besides = nullptr) const;
  // The widget a box centres on: the raising form's view, else the dialog parent.
  QWidget* BoxAnchor() const;
  // A widget's view of a picture (a file the model named, or the model's pixels).
  QImage ImageOf(const ui::Picture& picture);

 private:
  void ScheduleSync();
  // Deletes the views dropped meanwhile, unless an event is being handled (the loop deletes them afterwards).
  void DeleteDropped();
  void SyncChildren(ui::Container& box, QWidget* parent, QPoint origin, FormView* fv, std::vector<ui::Control*>& stacked);
  void DropFormView(ui::Form& form);

  QApplication* ownApp_ = nullptr;
  QElapsedTimer clock_;
  int tppX_ = 15, tppY_ = 15;
  bool hourglass_ = false;
  // The top-level window the program last asked the window manager to activate, until the manager has done it.
  QPointer<QWidget> activated_;
  QMetaObject::Connection activationSeen_;
  std::unique_ptr<QObject> boxKeeper_;
  bool syncPosted_ = false;
  int nextId_ = 1;
  struct Watch {
    QSocketNotifier* notifier;
    std::shared_ptr<std::function<void()>> fn;
    bool busy = false;
  };
  struct TimerEntry {
    QTimer* timer;
    std::shared_ptr<std::function<void()>> fn;
    bool busy = false;
  };
  std::map<int, Watch> watches_;
  std::map<int, TimerEntry> timers_;
  std::map<const ui::Form*, FormView*> forms_;
  std::map<const ui::Control*, ControlView*> controls_;
  std::map<const ui::Form*, QEventLoop*> modalLoops_;
  std::map<std::string, QImage> imageCache_;
  // Font metrics by font: making a QFont and its metrics costs more than measuring with them.
  const QFontMetricsF& Metrics(const ui::Font& font);
  std::map<std::tuple<std::string, double, bool, bool, bool, bool>, std::unique_ptr<QFontMetricsF>> metrics_;
};

QtBackend* Backend();

// Painting shared by forms and boxes: replays recorded drawing with the origin at (0, 0) of the painter.
void ReplayOps(QPainter& p, const std::vector<ui::DrawOp>& ops);
// Key codes of the window system for a Qt key (0 when none).
int KeyCodeOf(int qtKey);
int ShiftOf(Qt::KeyboardModifiers m);
// The window system's state of a form in its WindowState (normal, minimised, maximised).
Qt::WindowStates StateOf(int windowState);
int ButtonOf(Qt::MouseButton b);
int ButtonsOf(Qt::MouseButtons b);
// Tells the window manager the kind of a top-level window that exists and is not yet mapped: a dialog (a box, a window
// shown modally), or the toolkit's own kind for it (the X display only; nothing elsewhere). A manager reads a window's
// kind once, when it maps it.
void AskWindowKind(QWidget& window, bool dialog);
// Whether the window manager names another program's window as the active one (the X display only; false elsewhere
// and when it names none).
bool AnotherProgramActive();
// The frame (left, top, right, bottom, pixels) the window manager will put round a top-level window that exists and is
// not yet mapped, with the kind and hints it has now: the manager is asked (_NET_REQUEST_FRAME_EXTENTS) and answered
// within boundMs. nullopt off the X display, without a manager that answers such a request, or when none came in time.
std::optional<QMargins> FrameBeforeMap(QWidget& window, int boundMs);
// Where the X server has a shown top-level window's client area on the screen, once the window manager has placed it:
// nullopt while the window is not viewable (a manager maps the frame it made only once it has placed it), and
// nullopt when the server does not answer. Off the X display the toolkit's own place.
std::optional<QPoint> PlacedClientArea(QWidget& window);
// The X atom of a name on an X connection (0 when the server does not answer).
uint32_t XAtom(xcb_connection_t* c, const char* name);
// Asks the window manager to activate the shown windows of a process and of its process group, as a task bar does,
// and waits up to boundMs for the manager to name the topmost of them active (the X display only; false elsewhere,
// without such windows, or when the bound passed).
bool ActivateProgramWindows(int processId, int boundMs);
// Asks that a dialog (a box, a window shown modally) that exists and is not yet mapped get a title bar with its close
// button alone. Its flags ask no minimise or maximise, which openbox does not heed for a dialog: under openbox the
// dialog is named a toolbar first (the one kind openbox titles without them), then a dialog for what reads further.
// Nothing under other managers, which heed the flags, nor off the X display.
void AskDialogWithoutMinMax(QWidget& dialog);
// Watches the application's windows: a box or a window shown modally that the window manager minimised is shown
// again at once (with it the window it belongs to, which the manager minimised too). Watches while the result lives.
std::unique_ptr<QObject> KeepBoxesOnScreen();

}  // namespace stx::qt
