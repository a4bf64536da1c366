#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/qt/qt_internal.h"
#include "platform/ui/system.h"
#include "platform/ui/text_layout.h"

#ifdef STX_QT_PRINT
#include <cups/cups.h>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#endif

namespace stx::qt {

namespace {
// Texts of boxes use CR LF between lines; Qt wants LF.
QString BoxText(std::string_view s) {
  QString t = Q(s);
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}

// The box's own word wrap breaks a line at any blank, inside a word spaced out for emphasis too: the text comes
// broken as a reader would break it (ui::WrapForReader), in lines narrow enough that the box keeps them whole. The box
// wraps what is wider than half the screen or 500 pixels, its icon and margins included.
constexpr int kBoxFramePx = 130;
QString BoxLines(const QMessageBox& box, std::string_view prompt) {
  const QLabel* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  const QFontMetricsF fm(label ? label->font() : box.font());
  int screenWidth = 1024;
  if (QScreen* s = QGuiApplication::primaryScreen()) screenWidth = s->availableGeometry().width();
  const double limit = std::max(200, std::min(screenWidth / 2, 500) - kBoxFramePx);
  const auto lines = ui::WrapForReader(prompt, limit, [&fm](std::string_view t) { return fm.horizontalAdvance(Q(t)); });
  QStringList out;
  for (const std::string& l : lines) out << Q(l);
  return out.join(QLatin1Char('\n'));
}

QMessageBox::StandardButton QtButton(int answer) {
  switch (answer) {
    case ui::vbOK: return QMessageBox::Ok;
    case ui::vbCancel: return QMessageBox::Cancel;
    case ui::vbAbort: return QMessageBox::Abort;
    case ui::vbRetry: return QMessageBox::Retry;
    case ui::vbIgnore: return QMessageBox::Ignore;
    case ui::vbYes: return QMessageBox::Yes;
    case ui::vbNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}
}  // namespace

QtBackend* Backend() { return dynamic_cast<QtBackend*>(ui::ActiveBackend()); }

bool Active() { return Backend() != nullptr; }

ui::Backend& UseQt(int& argc, char** argv) {
  auto b = std::make_unique<QtBackend>(argc, argv);
  ui::Backend& ref = *b;
  ui::SetBackend(std::move(b));
  return ref;
}

int Exec() {
  if (!Backend()) return 1;
  // The loop ends once no form is loaded any more.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [] {
    if (ui::Forms().empty()) QCoreApplication::exit(0);
  });
  watch.start(100);
  return QApplication::exec();
}

void Quit() { QCoreApplication::exit(0); }

void SyncNow() {
  if (QtBackend* b = Backend()) b->SyncAll();
}

QWidget* ViewOf(const ui::Widget& w) {
  QtBackend* b = Backend();
  if (!b) return nullptr;
  if (w.IsForm()) return b->FindFormView(static_cast<const ui::Form&>(w));
  return b->FindControlView(static_cast<const ui::Control&>(w));
}

QImage GrabForm(ui::Form& form) {
  QtBackend* b = Backend();
  return b ? b->Grab(form) : QImage();
}

QFont ToQFont(const ui::Font& font) {
  QFont f(QString::fromStdString(ui::StandInFace(font.name)));
  f.setPointSizeF(font.size > 0 ? font.size : 8.25);
  f.setBold(font.bold);
  f.setItalic(font.italic);
  f.setUnderline(font.underline);
  f.setStrikeOut(font.strikethrough);
  f.setStyleStrategy(QFont::PreferMatch);
  return f;
}

QColor ToQColor(ui::Color color) {
  const ui::Color c = ui::ResolveColor(color);
  return QColor(ui::RedOf(c), ui::GreenOf(c), ui::BlueOf(c));
}

// ---------------------------------------------------------------------------------------------------- backend

namespace {
// The operator's boxes speak Russian whatever the desktop's language is ("Да", "Нет", "Отмена"...), as the
// system's own boxes do on the rig's Russian workstations: the toolkit's own Russian translation is loaded once for
// the whole process. Without the translation package the boxes keep the toolkit's English buttons.
void LoadRussianButtons() {
  static QTranslator* translator = nullptr;
  if (translator) return;
  auto* t = new QTranslator(QCoreApplication::instance());
  if (t->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(t);
    translator = t;
  } else {
    delete t;
  }
}

// The width a window needs for the window manager to show its caption whole beside its title bar's buttons: the
// managers draw a caption in a bold face larger than the program's own, and cut a longer one short ("Управление
// насос…").
int CaptionWidth(const QString& caption) {
  QFont font = QApplication::font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.3);
  const QFontMetrics fm(font);
  // Three buttons of the title bar's height (about twice the caption's) and the bar's margins.
  return fm.horizontalAdvance(caption) + 6 * fm.height() + 40;
}

// A message box at least as wide as its caption: the box sizes itself from its layout alone (again at every change),
// so the width goes in as a row of the layout. Up to the width past which the box would break the program's lines
// anew by itself (half the screen, at most 500 pixels): a caption longer than that is cut.
void WidenForCaption(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  int limit = 500;
  if (QScreen* s = QGuiApplication::primaryScreen()) limit = std::min(s->availableGeometry().width() / 2, 500);
  const QMargins m = grid->contentsMargins();
  const int width = std::min(CaptionWidth(box.windowTitle()), limit - m.left() - m.right());
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
}

// The frame a window manager that does not say which frame it will put round a box is taken to put there: a title
// bar and borders, wider than the managers' own.
constexpr QMargins kBoxFrameUnsaid(12, 40, 12, 12);
// How long the window manager is given to say which frame it will put round a box.
constexpr int kBoxFrameAnswerMs = 2000;

// The client area r of a box, in the frame the window manager will put round it, moved the least way that leaves the
// controls the program keeps boxes clear of uncovered, its frame on the screen; r itself when it covers none of them,
// or when no such place is on the screen.
QRect ClearOf(const QRect& r, const QMargins& frame, const QRect& screen) {
  std::vector<QRect> keep;
  for (const ui::Widget* c : ui::ControlsBoxesKeepClearOf()) {
    QWidget* v = c ? ViewOf(*c) : nullptr;
    if (v && v->isVisible()) keep.push_back(QRect(v->mapToGlobal(QPoint(0, 0)), v->size()));
  }
  const auto clear = [&](const QRect& outer) {
    return std::none_of(keep.begin(), keep.end(), [&](const QRect& k) { return k.intersects(outer); });
  };
  const QRect outer = r.marginsAdded(frame);
  if (keep.empty() || clear(outer)) return r;
  QRect all;
  for (const QRect& k : keep) all |= k;
  std::vector<QRect> places;
  for (const QPoint at : {QPoint(all.left() - outer.width(), outer.top()), QPoint(all.right() + 1, outer.top()),
                          QPoint(outer.left(), all.top() - outer.height()), QPoint(outer.left(), all.bottom() + 1)}) {
    const QRect there(at, outer.size());
    if (screen.contains(there) && clear(there)) places.push_back(there);
  }
  if (places.empty()) return r;
  const auto distance = [&](const QRect& p) { return (p.topLeft() - outer.topLeft()).manhattanLength(); };
  const QRect best = *std::min_element(places.begin(), places.end(),
                                       [&](const QRect& p, const QRect& q) { return distance(p) < distance(q); });
  return best.marginsRemoved(frame);
}

// A box stands over the middle of the window that raised it; a box without such a window stands in the middle of
// the screen, never at the screen's corner. The box exists and is not yet mapped: it goes where its client area is
// asked to go, and the frame the window manager puts round it, title bar included, lies on the screen with it (a
// manager that keeps a window where it is asked to go, openbox, left the title bar of a box over a window at the
// screen's top above the screen, where it could not be taken to move the box).
void CentreOver(QWidget& box, QWidget* over) {
  box.adjustSize();
  // A message box takes no resizing, but the toolkit tells the window manager so only as it shows the box: asked
  // before, a manager counts the resize handle of a sizable window into the frame (openbox, 4 pixels at the bottom),
  // and the box stood that much further from the screen's edge, or from the commands it keeps clear of, than its
  // frame needs. The box sets its own fixed size again as it shows.
  if (qobject_cast<QMessageBox*>(&box)) box.setFixedSize(box.size());
  QRect area;
  if (over && over->isVisible()) {
    area = over->frameGeometry();
  } else if (QScreen* s = QGuiApplication::primaryScreen()) {
    area = s->availableGeometry();
  }
  if (area.isEmpty()) return;
  QRect r(QPoint(0, 0), box.size());
  r.moveCenter(area.center());
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect screen = s->availableGeometry();
    const QMargins frame = FrameBeforeMap(box, kBoxFrameAnswerMs).value_or(kBoxFrameUnsaid);
    QRect outer = r.marginsAdded(frame);
    outer.moveLeft(std::max(screen.left(), std::min(outer.left(), screen.right() + 1 - outer.width())));
    outer.moveTop(std::max(screen.top(), std::min(outer.top(), screen.bottom() + 1 - outer.height())));
    r = ClearOf(outer.marginsRemoved(frame), frame, screen);
  }
  box.move(r.topLeft());
}
}  // namespace

// Every event the display hands out (input, timers, lines' data, posted calls) runs in an event scope of the model, so
// that a window released by its own handler is destroyed only once the handler and the code that called it are done.
namespace {
class ScopedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* e) override {
    const ui::EventScope scope;
    return QApplication::notify(receiver, e);
  }
};
}  // namespace

QtBackend::QtBackend(int& argc, char** argv) {
  if (!QApplication::instance()) ownApp_ = new ScopedApplication(argc, argv);
  LoadRussianButtons();
  boxKeeper_ = KeepBoxesOnScreen();
  // An activation the window manager has carried out is no longer waited for: another program's window (the
  // worksheet) may have the keyboard since, and a wait for the asked window to be active again would last its bound.
  activationSeen_ = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, [this](QWindow* now) {
    if (now && activated_ && activated_->windowHandle() == now) activated_ = nullptr;
  });
  clock_.start();
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    tppX_ = std::max(1, int(std::lround(1440.0 / s->logicalDotsPerInchX())));
    tppY_ = std::max(1, int(std::lround(1440.0 / s->logicalDotsPerInchY())));
  }
}

QtBackend::~QtBackend() {
  QObject::disconnect(activationSeen_);
  for (auto& [form, loop] : modalLoops_) loop->quit();
  for (auto& [id, w] : watches_) delete w.notifier;
  for (auto& [id, t] : timers_) delete t.timer;
  for (auto& [c, v] : controls_) v->model = nullptr;
  controls_.clear();
  for (auto& [f, v] : forms_) {
    v->model = nullptr;
    if (!v->parentWidget()) delete v;
  }
  forms_.clear();
  if (ownApp_) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete ownApp_;
  }
  if (hourglass_ && !ownApp_) QGuiApplication::restoreOverrideCursor();
}

namespace {
// Whether a shown view belongs to a window that can ask the operator something: not a panel that stays on top without
// taking the keyboard (the message window at the screen's corner, "Токовые входы"), which the model may still name
// the active form.
bool CanAsk(const QWidget* v) {
  return v && v->isVisible() && !v->window()->testAttribute(Qt::WA_ShowWithoutActivating);
}
}  // namespace

QWidget* QtBackend::DialogParent(const QWidget* besides) const {
  ui::Form* f = ui::ActiveForm();
  if (f && f->MDIChild() && f->MDIParent()) f = f->MDIParent();
  FormView* v = f ? FindFormView(*f) : nullptr;
  if (CanAsk(v) && v->window() != besides) return v->window();
  // The raising window is hidden or gone: the program's main window, when one is shown, owns the box.
  for (const auto& [form, view] : forms_)
    if (form->IsMDIForm() && view->isVisible() && view->window() != besides) return view->window();
  return nullptr;
}

QWidget* QtBackend::BoxAnchor() const {
  // The window that raises the box: the active form itself, an MDI child included, so the box stands over it.
  if (ui::Form* f = ui::ActiveForm())
    if (FormView* v = FindFormView(*f); CanAsk(v)) return v;
  return DialogParent();
}

int QtBackend::MsgBox(std::string_view prompt, int buttons, std::string_view title) {
  SyncAll();
  // A box is a dialog of the window that asks: the window manager titles it, keeps its close button and stands it
  // over that window. A system-modal box stays in front of every window by its state as well, and keeps its owner: a
  // box without one would be a dialog of the program's hidden leader window at the screen's corner. Asked while
  // another program's window is in front (the worksheet the operator is to fill), it stands in the middle of the
  // screen by itself: owned, it would bring the program's window with it over the one the operator works in (a
  // manager raises a modal dialog's owner with it). The program says so when it has just brought that window forward
  // and the manager may not have activated it yet.
  const bool systemModal = (buttons & ui::vbSystemModal) != 0;
  const bool otherInFront = systemModal && (ui::AskingOverAnotherProgram() || AnotherProgramActive());
  QMessageBox box(otherInFront ? nullptr : DialogParent());
  box.setWindowTitle(Q(title));
  box.setText(BoxLines(box, prompt));
  switch (buttons & 0x70) {
    case ui::vbCritical: box.setIcon(QMessageBox::Critical); break;
    case ui::vbQuestion: box.setIcon(QMessageBox::Question); break;
    case ui::vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case ui::vbInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  const std::vector<int> answers = ui::MsgBoxButtons(buttons);
  std::vector<QAbstractButton*> made;
  for (int a : answers) made.push_back(box.addButton(QtButton(a)));
  const int def = std::min<int>(int(made.size()) - 1, (buttons >> 8) & 3);
  box.setDefaultButton(static_cast<QPushButton*>(made[size_t(def)]));
  box.setEscapeButton(box.button(QtButton(ui::MsgBoxEscapeAnswer(buttons))));
  box.setWindowModality(Qt::ApplicationModal);
  if (systemModal) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.winId();
  AskDialogWithoutMinMax(box);
  WidenForCaption(box);
  CentreOver(box, otherInFront ? nullptr : BoxAnchor());
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (size_t i = 0; i < made.size(); ++i)
    if (made[i] == clicked) return answers[i];
  return ui::MsgBoxEscapeAnswer(buttons);
}

std::optional<std::string> QtBackend::InputBox(std::string_view prompt, std::string_view title,
                                               std::string_view defaultText) {
  SyncAll();
  QInputDialog dlg(DialogParent());
  dlg.setWindowTitle(Q(title));
  dlg.setLabelText(BoxText(prompt));
  dlg.setTextValue(Q(defaultText));
  dlg.setWindowModality(Qt::ApplicationModal);
  dlg.setMinimumWidth(CaptionWidth(dlg.windowTitle()));
  dlg.winId();
  AskDialogWithoutMinMax(dlg);
  CentreOver(dlg, BoxAnchor());
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.textValue().toStdString();
}

std::optional<std::string> QtBackend::OpenFileDialog(const ui::FileDialogRequest& request) {
  SyncAll();
  // "Описание|*.a;*.b|..." becomes "Описание (*.a *.b);;...".
  QStringList parts = Q(request.filter).split(QLatin1Char('|'));
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << parts[i] + QStringLiteral(" (") + patterns + QStringLiteral(")");
  }
  QString dir = Q(request.initDir);
  if (!request.fileName.empty()) dir = dir.isEmpty() ? Q(request.fileName) : dir + QLatin1Char('/') + Q(request.fileName);
  QString selected = filters.value(request.filterIndex - 1);
  QString chosen = request.save
                       ? QFileDialog::getSaveFileName(DialogParent(), Q(request.title), dir, filters.join(";;"), &selected)
                       : QFileDialog::getOpenFileName(DialogParent(), Q(request.title), dir, filters.join(";;"), &selected);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

void QtBackend::RunModal(ui::Form& form) {
  FormView* v = EnsureFormView(form);
  SyncAll();
  if (!form.IsLoaded() || !form.Visible()) return;
  // A window shown modeless before and made modal now is taken off the screen for the change; one shown as modal
  // from the start already is.
  if (v->windowModality() != Qt::ApplicationModal) {
    const bool wasVisible = v->isVisible();
    if (wasVisible) v->hide();
    v->setWindowModality(Qt::ApplicationModal);
    if (wasVisible) v->show();
  }
  QEventLoop loop;
  modalLoops_[&form] = &loop;
  loop.exec();
  modalLoops_.erase(&form);
  if (FormView* still = FindFormView(form)) still->setWindowModality(Qt::NonModal);
}

void QtBackend::DoEvents() {
  SyncAll();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  DeleteDropped();
}

namespace {

bool& LateActivations() {
  static bool late = false;
  return late;
}
// The requests asked for and not yet handed to the window manager.
int& PendingActivations() {
  static int pending = 0;
  return pending;
}

// Raises a window and asks the window manager to make it the active one.
void RaiseAndActivate(QWidget* v) {
  if (!LateActivations()) {
    v->raise();
    v->activateWindow();
    return;
  }
  ++PendingActivations();
  QTimer::singleShot(0, [v = QPointer<QWidget>(v)] {
    --PendingActivations();
    if (!v || !v->isVisible()) return;
    v->raise();
    v->activateWindow();
  });
}

}  // namespace

void HandActivationsLate(bool on) { LateActivations() = on; }

void QtBackend::SettleActivation(int boundMs) {
  QElapsedTimer since;
  since.start();
  DoEvents();
  while ((PendingActivations() > 0 ||
          (activated_ && activated_->isVisible() && QApplication::activeWindow() != activated_)) &&
         since.elapsed() < boundMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(5);
  }
}

void QtBackend::Wait(int ms) {
  SyncAll();
  if (ms <= 0) {
    DoEvents();
    return;
  }
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  DeleteDropped();
}

void QtBackend::DeleteDropped() {
  // The views of a window that went are deleted later: one of them may be handling the very click that closed the
  // window, and goes on after the handler (a wait inside a handler must not take it away under it).
  if (!ui::HandlingEvent()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ui::WatchId QtBackend::WatchFd(int fd, std::function<void()> onReadable) {
  if (fd < 0 || !onReadable) return 0;
  const int id = nextId_++;
  auto* n = new QSocketNotifier(fd, QSocketNotifier::Read);
  watches_[id] = Watch{n, std::make_shared<std::function<void()>>(std::move(onReadable))};
  QObject::connect(n, &QSocketNotifier::activated, [this, id] {
    auto it = watches_.find(id);
    if (it == watches_.end() || it->second.busy) return;
    auto fn = it->second.fn;
    it->second.busy = true;
    it->second.notifier->setEnabled(false);
    (*fn)();
    it = watches_.find(id);
    if (it != watches_.end()) {
      it->second.busy = false;
      it->second.notifier->setEnabled(true);
    }
  });
  return id;
}

void QtBackend::UnwatchFd(ui::WatchId id) {
  auto it = watches_.find(id);
  if (it == watches_.end()) return;
  it->second.notifier->setEnabled(false);
  it->second.notifier->deleteLater();
  watches_.erase(it);
}

ui::TimerId QtBackend::StartTimer(int intervalMs, std::function<void()> onTick) {
  if (intervalMs <= 0 || !onTick) return 0;
  const int id = nextId_++;
  auto* t = new QTimer;
  t->setInterval(intervalMs);
  t->setTimerType(Qt::PreciseTimer);
  timers_[id] = TimerEntry{t, std::make_shared<std::function<void()>>(std::move(onTick))};
  QObject::connect(t, &QTimer::timeout, [this, id] {
    auto it = timers_.find(id);
    if (it == timers_.end() || it->second.busy) return;
    auto fn = it->second.fn;
    it->second.busy = true;
    (*fn)();
    it = timers_.find(id);
    if (it != timers_.end()) it->second.busy = false;
  });
  t->start();
  return id;
}

void QtBackend::StopTimer(ui::TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second.timer->stop();
  it->second.timer->deleteLater();
  timers_.erase(it);
}

int64_t QtBackend::NowMs() { return clock_.elapsed(); }

void QtBackend::Post(std::function<void()> fn) {
  if (!fn) return;
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void QtBackend::SetHourglass(bool on) {
  if (on == hourglass_) return;
  hourglass_ = on;
  if (on) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
}

const QFontMetricsF& QtBackend::Metrics(const ui::Font& font) {
  auto key = std::make_tuple(font.name, font.size, font.bold, font.italic, font.underline, font.strikethrough);
  auto it = metrics_.find(key);
  if (it == metrics_.end()) it = metrics_.emplace(key, std::make_unique<QFontMetricsF>(ToQFont(font))).first;
  return *it->second;
}

double QtBackend::TextLineWidth(const ui::Font& font, std::string_view line) {
  return std::round(Metrics(font).horizontalAdvance(Q(line))) * tppX_;
}

double QtBackend::TextLineHeight(const ui::Font& font) { return std::round(Metrics(font).height()) * tppY_; }

int QtBackend::ScreenWidthPx() const {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().width() : 1024;
}

int QtBackend::ScreenHeightPx() const {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 768;
}

int QtBackend::ScrollBarPx() const { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

void QtBackend::ApplicationIcon(const ui::Picture& icon) {
  const QImage img = ImageOf(icon);
  QApplication::setWindowIcon(img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img)));
}

#ifdef STX_QT_PRINT
std::optional<ui::PrinterInfo> QtBackend::DefaultPrinter() {
  QPrinterInfo p = QPrinterInfo::defaultPrinter();
  if (p.isNull()) return std::nullopt;
  ui::PrinterInfo info;
  info.name = p.printerName().toStdString();
  QSizeF mm = p.defaultPageSize().size(QPageSize::Millimeter);
  // The printable area, as the page setup of the printer gives it by default.
  QPrinter probe(p);
  QRectF printable = probe.pageRect(QPrinter::Millimeter);
  info.pageWidthMm = printable.width() > 0 ? printable.width() : mm.width();
  info.pageHeightMm = printable.height() > 0 ? printable.height() : mm.height();
  info.duplex = p.defaultDuplexMode() != QPrinter::DuplexNone;
  return info;
}

std::vector<std::string> QtBackend::Printers() {
  std::vector<std::string> names;
  for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(n.toStdString());
  return names;
}

bool QtBackend::PrintPicture(const ui::Picture& picture, std::string_view jobName, const ui::PrintPlacement& at) {
  QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return false;
  QPrinter printer(info);
  printer.setDocName(Q(jobName));
  printer.setPageOrientation(at.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  QImage img = ImageOf(picture);
  if (img.isNull()) return false;
  QPainter p;
  if (!p.begin(&printer)) return false;
  const double dotsPerMm = printer.resolution() / 25.4;
  QRectF target;
  if (at.widthMm > 0 && at.heightMm > 0) {
    target = QRectF(at.leftMm * dotsPerMm, at.topMm * dotsPerMm, at.widthMm * dotsPerMm, at.heightMm * dotsPerMm);
  } else {
    QRectF page = printer.pageRect(QPrinter::DevicePixel);
    target = QRectF(QPointF(at.leftMm * dotsPerMm, at.topMm * dotsPerMm),
                    QSizeF(img.size()).scaled(page.size(), Qt::KeepAspectRatio));
  }
  p.drawImage(target, img);
  if (!p.end()) return false;
  // Qt hands the finished job to the print server and keeps no word of its answer: a queue that refuses the job (not
  // accepting jobs, a printer gone) still ends the painter well. The hand-over is the last request of this thread to
  // the server, so its status is the job's.
  return printer.outputFormat() != QPrinter::NativeFormat || cupsLastError() < IPP_STATUS_REDIRECTION_OTHER_SITE;
}
#else
std::optional<ui::PrinterInfo> QtBackend::DefaultPrinter() { return std::nullopt; }
std::vector<std::string> QtBackend::Printers() { return {}; }
bool QtBackend::PrintPicture(const ui::Picture&, std::string_view, const ui::PrintPlacement&) { return false; }
#endif

QImage QtBackend::ImageOf(const ui::Picture& picture) {
  if (!picture.pixels.empty() && picture.width > 0) {
    QImage img(picture.width, picture.height, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height; ++y)
      std::copy_n(picture.pixels.begin() + ptrdiff_t(y) * picture.width, picture.width,
                  reinterpret_cast<uint32_t*>(img.scanLine(y)));
    return img;
  }
  if (picture.file.empty()) return {};
  auto it = imageCache_.find(picture.file);
  if (it != imageCache_.end()) return it->second;
  QImage img(QString::fromStdString(picture.file));
  imageCache_[picture.file] = img;
  return img;
}

QImage QtBackend::Grab(ui::Form& form) {
  FormView* v = EnsureFormView(form);
  SyncAll();
  return v->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The form as on the screen, frame included: a top-level window's frame belongs to the window manager, so it is
// drawn here in the classic look around the grabbed client area.
ui::Picture QtBackend::CaptureForm(ui::Form& form) {
  QImage img = Grab(form);
  FormView* v = FindFormView(form);
  if (v && !v->parentWidget()) {
    const int b = form.BorderPixels(), cap = form.CaptionPixels();
    QImage outer(int(std::lround(form.Width() / tppX_)), int(std::lround(form.Height() / tppY_)),
                 QImage::Format_ARGB32);
    outer.fill(ToQColor(ui::vbActiveBorder));
    QPainter p(&outer);
    if (cap) {
      QRect bar(b, b, outer.width() - 2 * b, cap - 1);
      p.fillRect(bar, ToQColor(ui::vbActiveTitleBar));
      p.setPen(ToQColor(ui::vbTitleBarText));
      p.setFont(ToQFont(ui::Font{"Arial", 8.25, true}));
      p.drawText(bar.adjusted(3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, Q(form.Caption()));
    }
    p.drawImage(QPoint(b, b + cap), img);
    p.end();
    if (form.Region()) {
      // Outside the window's region nothing of it shows.
      const ui::Rect r = *form.Region();
      QRegion keep(QRect(r.left, r.top, r.Width(), r.Height()), QRegion::Ellipse);
      for (int y = 0; y < outer.height(); ++y)
        for (int x = 0; x < outer.width(); ++x)
          if (!keep.contains(QPoint(x, y))) outer.setPixel(x, y, 0);
    }
    img = outer;
  }
  ui::Picture p;
  p.width = img.width();
  p.height = img.height();
  p.pixels.resize(size_t(p.width) * size_t(p.height));
  for (int y = 0; y < p.height; ++y)
    std::copy_n(reinterpret_cast<const uint32_t*>(img.constScanLine(y)), p.width,
                p.pixels.begin() + ptrdiff_t(y) * p.width);
  return p;
}

// ---------------------------------------------------------------------------------------------------- following the model

std::optional<ui::Rect> QtBackend::WindowFrame(const ui::Form& form) {
  const FormView* v = FindFormView(form);
  if (!v || v->parentWidget() || !v->isVisible() || !v->frame) return std::nullopt;
  return ui::Rect{v->frame->left(), v->frame->top(), v->frame->right(), v->frame->bottom()};
}

void QtBackend::Notify(ui::Form& form, ui::FormEvent event) {
  switch (event) {
    case ui::FormEvent::Shown: {
      FormView* v = EnsureFormView(form);
      // Modal before the sync below puts it on the screen: a window shown plain and then made modal is taken off
      // and put back, and a window manager that had not yet mapped it may then never show it.
      if (form.IsModal() && !v->isVisible()) v->setWindowModality(Qt::ApplicationModal);
      SyncForm(form);
      if (!v->parentWidget()) v->setAttribute(Qt::WA_ShowWithoutActivating, form.Topmost() && !form.IsModal());
      // The window exists before it is mapped, and its wishes to the window manager are on it then: a manager reads
      // a window's kind once, when it maps it.
      if (!v->parentWidget()) v->BeforeMap();
      v->show();
      v->ApplyWindowFunctions();
      if ((!form.Topmost() || form.IsModal()) && !v->parentWidget()) {
        RaiseAndActivate(v);
        activated_ = v;
      }
      break;
    }
    case ui::FormEvent::Hidden:
      if (FormView* v = FindFormView(form)) v->hide();
      if (auto it = modalLoops_.find(&form); it != modalLoops_.end()) it->second->quit();
      break;
    case ui::FormEvent::Changed: ScheduleSync(); break;
    case ui::FormEvent::Activated:
      if (FormView* v = FindFormView(form); v && v->isVisible()) {
        // A window the display reports active (the manager carried out an activation asked before) is not asked
        // for again: asked, it took the place of the activation the program asked last, which the manager had yet to
        // carry out, and a settle waited for the one already done.
        if (!v->parentWidget() && !form.Topmost() && !v->isActiveWindow()) {
          RaiseAndActivate(v);
          activated_ = v;
        } else {
          v->raise();
        }
        // A child made active takes the keys at once: they go to the view that has the focus, which the child
        // clicked last (the one whose command opened this one) kept, so Enter and Esc went there until the
        // operator clicked the new child.
        if (v->parentWidget() && QApplication::focusWidget() != v) v->setFocus(Qt::OtherFocusReason);
        v->update();
      }
      // An MDI child's caption bar shows whether it is the active child, and only the newly active one is told:
      // the one that was active is drawn again whole now. Left alone it kept its active caption bar, repainted
      // in the inactive colour only where another window moved off it.
      if (FormView* v = FindFormView(form); v && v->parentWidget()) {
        for (auto& [other, view] : forms_)
          if (view != v && view->parentWidget() == v->parentWidget() && view->isVisible()) view->update();
      }
      break;
    case ui::FormEvent::Destroyed:
      if (auto it = modalLoops_.find(&form); it != modalLoops_.end()) it->second->quit();
      DropFormView(form);
      break;
  }
}

void QtBackend::ControlGone(ui::Control& control) {
  auto it = controls_.find(&control);
  if (it == controls_.end()) return;
  ControlView* v = it->second;
  controls_.erase(it);
  v->model = nullptr;
  v->hide();
  v->deleteLater();
}

void QtBackend::DropFormView(ui::Form& form) {
  auto it = forms_.find(&form);
  if (it == forms_.end()) return;
  FormView* v = it->second;
  forms_.erase(it);
  for (auto c = controls_.begin(); c != controls_.end();) {
    if (c->second->formView == v) {
      c->second->model = nullptr;
      c = controls_.erase(c);
    } else {
      ++c;
    }
  }
  // MDI children shown inside this form's client area go with it.
  for (auto f = forms_.begin(); f != forms_.end();) {
    if (f->second->parentWidget() && f->second->window() == v) {
      FormView* child = f->second;
      child->model = nullptr;
      f = forms_.erase(f);
      for (auto c = controls_.begin(); c != controls_.end();) {
        if (c->second->formView == child) {
          c->second->model = nullptr;
          c = controls_.erase(c);
        } else {
          ++c;
        }
      }
    } else {
      ++f;
    }
  }
  v->model = nullptr;
  v->hide();
  v->deleteLater();
}

void QtBackend::ScheduleSync() {
  if (syncPosted_) return;
  syncPosted_ = true;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [this] { SyncAll(); }, Qt::QueuedConnection);
}

FormView* QtBackend::FindFormView(const ui::Form& form) const {
  auto it = forms_.find(&form);
  return it == forms_.end() ? nullptr : it->second;
}

ControlView* QtBackend::FindControlView(const ui::Control& control) const {
  auto it = controls_.find(&control);
  return it == controls_.end() ? nullptr : it->second;
}

FormView* QtBackend::EnsureFormView(ui::Form& form) {
  if (FormView* v = FindFormView(form)) return v;
  QWidget* parent = nullptr;
  if (form.MDIChild()) {
    if (ui::MDIForm* mdi = form.MDIParent()) parent = EnsureFormView(*mdi)->MdiClient();
  }
  auto* v = new FormView(this, &form, parent);
  forms_[&form] = v;
  return v;
}

void QtBackend::SyncAll() {
  syncPosted_ = false;
  // Parents first: an MDI child's view lives inside its parent's.
  std::vector<ui::Form*> order;
  for (auto& [f, v] : forms_)
    if (f->IsMDIForm()) order.push_back(const_cast<ui::Form*>(f));
  for (auto& [f, v] : forms_)
    if (!f->IsMDIForm()) order.push_back(const_cast<ui::Form*>(f));
  for (ui::Form* f : order)
    if (FindFormView(*f)) SyncForm(*f);
}

void QtBackend::SyncForm(ui::Form& form) {
  FormView* v = EnsureFormView(form);
  v->syncing = true;
  v->Sync();
  std::vector<ui::Control*>& stacked = v->stacked;
  SyncChildren(form, v, v->ClientOrigin(), v, stacked);
  v->syncing = false;
  form.AcknowledgeChanges();
  if (form.Dirty()) {
    form.ClearDirty();
    v->update();
  }
}

void QtBackend::SyncChildren(ui::Container& box, QWidget* parent, QPoint origin, FormView* fv,
                             std::vector<ui::Control*>& stacked) {
  std::vector<ui::Control*> order;
  for (ui::Control* c : box.Children()) {
    if (c->Kind() == ui::ControlKind::Timer || c->Kind() == ui::ControlKind::CommonDialog) continue;
    ControlView* v = FindControlView(*c);
    if (!v) {
      v = new ControlView(this, c, fv, parent);
      controls_[c] = v;
    } else if (v->parentWidget() != parent) {
      v->setParent(parent);
    }
    v->Sync(origin);
    if (ui::Container* inner = c->AsContainer()) SyncChildren(*inner, v, v->InnerOrigin(), fv, v->stacked);
    order.push_back(c);
  }
  // Drawn controls lie below windowed ones, each layer in z-order.
  std::stable_partition(order.begin(), order.end(), [](ui::Control* c) { return !c->IsWindowed(); });
  if (order != stacked) {
    for (ui::Control* c : order) FindControlView(*c)->raise();
    stacked = order;
  }
}

}  // namespace stx::qt
