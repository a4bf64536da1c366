#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/qt/qt_views_internal.h"
#include "platform/ui/input.h"
#include "platform/ui/system.h"

namespace stx::qt {

namespace {
Qt::PenStyle PenStyleOf(int drawStyle) {
  switch (drawStyle) {
    case ui::vbDash: return Qt::DashLine;
    case ui::vbDot: return Qt::DotLine;
    case ui::vbDashDot: return Qt::DashDotLine;
    case ui::vbDashDotDot: return Qt::DashDotDotLine;
    case ui::vbInvisible: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}
}  // namespace

// ---------------------------------------------------------------------------------------------------- drawing

void ReplayOps(QPainter& p, const std::vector<ui::DrawOp>& ops) {
  for (const ui::DrawOp& op : ops) {
    QPen pen(ToQColor(op.color), op.drawWidth, PenStyleOf(op.drawStyle));
    pen.setCapStyle(Qt::SquareCap);
    const QPointF a(Fx(op.x1) + 0.5, Fy(op.y1) + 0.5), b(Fx(op.x2) + 0.5, Fy(op.y2) + 0.5);
    switch (op.kind) {
      case ui::DrawOp::kLine:
        p.setPen(pen);
        p.drawLine(a, b);
        break;
      case ui::DrawOp::kBox:
      case ui::DrawOp::kFilledBox: {
        QRectF r = QRectF(a, b).normalized();
        if (op.kind == ui::DrawOp::kFilledBox) {
          p.fillRect(QRectF(r.topLeft() - QPointF(0.5, 0.5), r.size() + QSizeF(1, 1)), ToQColor(op.color));
          break;
        }
        if (op.fillStyle != ui::vbFSTransparent) p.setBrush(QBrush(ToQColor(op.fillColor), HatchOf(op.fillStyle)));
        else p.setBrush(Qt::NoBrush);
        p.setPen(pen);
        p.drawRect(r);
        p.setBrush(Qt::NoBrush);
        break;
      }
      case ui::DrawOp::kPoint:
        p.fillRect(QRectF(Fx(op.x1), Fy(op.y1), op.drawWidth, op.drawWidth), ToQColor(op.color));
        break;
      case ui::DrawOp::kCircle: {
        const double r = Fx(op.x2);
        const double rx = op.aspect < 1 ? r : r / op.aspect, ry = op.aspect < 1 ? r * op.aspect : r;
        QRectF box(a.x() - rx, a.y() - ry, 2 * rx, 2 * ry);
        p.setPen(pen);
        if (op.start == 0 && op.end == 0) {
          p.setBrush(op.fillStyle == ui::vbFSTransparent ? QBrush(Qt::NoBrush)
                                                         : QBrush(ToQColor(op.fillColor), HatchOf(op.fillStyle)));
          p.drawEllipse(box);
          p.setBrush(Qt::NoBrush);
        } else {
          // Angles in radians, counter-clockwise from three o'clock, as Qt's sixteenths of a degree.
          const double s = std::abs(op.start), e = std::abs(op.end);
          double span = e - s;
          if (span <= 0) span += 2 * M_PI;
          p.drawArc(box, int(std::lround(s * 180 / M_PI * 16)), int(std::lround(span * 180 / M_PI * 16)));
        }
        break;
      }
      case ui::DrawOp::kText: {
        QFont f = ToQFont(op.font);
        p.setFont(f);
        QFontMetricsF fm(f);
        const QPointF topLeft(Fx(op.x1), Fy(op.y1));
        if (!op.fontTransparent)
          p.fillRect(QRectF(topLeft, QSizeF(fm.horizontalAdvance(Q(op.text)), fm.height())), ToQColor(op.backColor));
        p.setPen(ToQColor(op.color));
        p.drawText(topLeft + QPointF(0, fm.ascent()), Q(op.text));
        break;
      }
      case ui::DrawOp::kPicture: {
        QImage img = Backend()->ImageOf(op.picture);
        if (!img.isNull()) p.drawImage(QRectF(QPointF(Fx(op.x1), Fy(op.y1)), QPointF(Fx(op.x2), Fy(op.y2))), img);
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------- keys and mouse

int KeyCodeOf(int k) {
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return k;
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return k;
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return ui::vbKeyF1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return ui::vbKeyReturn;
    case Qt::Key_Escape: return ui::vbKeyEscape;
    case Qt::Key_Backspace: return ui::vbKeyBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return ui::vbKeyTab;
    case Qt::Key_Space: return ui::vbKeySpace;
    case Qt::Key_Left: return ui::vbKeyLeft;
    case Qt::Key_Right: return ui::vbKeyRight;
    case Qt::Key_Up: return ui::vbKeyUp;
    case Qt::Key_Down: return ui::vbKeyDown;
    case Qt::Key_Home: return ui::vbKeyHome;
    case Qt::Key_End: return ui::vbKeyEnd;
    case Qt::Key_PageUp: return ui::vbKeyPageUp;
    case Qt::Key_PageDown: return ui::vbKeyPageDown;
    case Qt::Key_Insert: return ui::vbKeyInsert;
    case Qt::Key_Delete: return ui::vbKeyDelete;
    case Qt::Key_Shift: return ui::vbKeyShift;
    case Qt::Key_Control: return ui::vbKeyControl;
    case Qt::Key_Alt: return ui::vbKeyMenu;
    case Qt::Key_Period: return 190;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Minus: return 189;
    default: return 0;
  }
}

Qt::WindowStates StateOf(int windowState) {
  switch (windowState) {
    case ui::vbMaximized:
      return Qt::WindowMaximized;
    case ui::vbMinimized:
      return Qt::WindowMinimized;
    default:
      return Qt::WindowNoState;
  }
}

int ShiftOf(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? ui::vbShiftMask : 0) | (m & Qt::ControlModifier ? ui::vbCtrlMask : 0) |
         (m & Qt::AltModifier ? ui::vbAltMask : 0);
}

int ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return ui::vbLeftButton;
    case Qt::RightButton: return ui::vbRightButton;
    case Qt::MiddleButton: return ui::vbMiddleButton;
    default: return 0;
  }
}

int ButtonsOf(Qt::MouseButtons b) {
  return (b & Qt::LeftButton ? ui::vbLeftButton : 0) | (b & Qt::RightButton ? ui::vbRightButton : 0) |
         (b & Qt::MiddleButton ? ui::vbMiddleButton : 0);
}

// ---------------------------------------------------------------------------------------------------- FormView

FormView::FormView(QtBackend* backend, ui::Form* form, QWidget* parent)
    : QWidget(parent), model(form), backend_(backend) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  if (form->IsMDIForm()) {
    // The work area scrolls when a child window reaches beyond it, as the platform's multi-document frame does.
    mdiArea_ = new QScrollArea(this);
    mdiArea_->setFrameShape(QFrame::NoFrame);
    mdiArea_->setWidgetResizable(false);
    mdiArea_->viewport()->setAutoFillBackground(true);
    mdiClient_ = new QWidget;
    mdiClient_->setAutoFillBackground(true);
    mdiArea_->setWidget(mdiClient_);
  }
}

FormView::~FormView() = default;

QWidget* FormView::MdiClient() { return mdiClient_ ? mdiClient_ : this; }

QPoint FormView::ClientOrigin() const {
  if (!model || !parentWidget()) return QPoint(0, 0);
  const int b = model->BorderPixels();
  return QPoint(b, b + model->CaptionPixels());
}

namespace {

// How long a window that is about to be mapped waits for the window manager to say what frame it will put round it;
// without an answer in that time the form's own border and caption stand for it.
constexpr int kFrameAnswerMs = 2000;

}  // namespace

void AskWindowKind(QWidget& window, bool dialog) {
  if (!window.isWindow() || !window.testAttribute(Qt::WA_WState_Created)) return;
  // The toolkit's own choice for a window (its "tool" windows, the ones kept off the task bar, are utilities) and the
  // dialog kind before it where asked: every manager titles a dialog, keeps its close button and gives it the
  // keyboard. Minimise and maximise go through the window's Motif hints, which the toolkit writes from its flags.
  enum : int { kNormal = 0x01, kUtility = 0x20, kDialog = 0x80 };
  const bool tool = (window.windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
  // The toolkit writes the kind again whenever the window's flags change (a window made topmost as it loads), which
  // may come before the manager maps it: its X platform takes the kind from this property of the window then.
  if (QWindow* handle = window.windowHandle()) handle->setProperty("_q_xcb_wm_window_type", dialog ? kDialog : 0);
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* c = x11->connection();
  const xcb_atom_t type = XAtom(c, "_NET_WM_WINDOW_TYPE");
  std::vector<xcb_atom_t> kinds;
  if (dialog) kinds.push_back(XAtom(c, "_NET_WM_WINDOW_TYPE_DIALOG"));
  if (tool) kinds.push_back(XAtom(c, "_NET_WM_WINDOW_TYPE_UTILITY"));
  kinds.push_back(XAtom(c, "_NET_WM_WINDOW_TYPE_NORMAL"));
  if (!type || std::count(kinds.begin(), kinds.end(), xcb_atom_t(0))) return;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), type, XCB_ATOM_ATOM, 32,
                      uint32_t(kinds.size()), kinds.data());
  xcb_flush(c);
}

bool AnotherProgramActive() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return false;
  xcb_connection_t* c = x11->connection();
  const xcb_atom_t active = XAtom(c, "_NET_ACTIVE_WINDOW");
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!active || !screen) return false;
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, screen->root, active, XCB_ATOM_WINDOW, 0, 1), nullptr);
  xcb_window_t id = 0;
  if (r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
    std::memcpy(&id, xcb_get_property_value(r), sizeof id);
  std::free(r);
  if (!id) return false;
  // A window this connection made is the program's even when it is gone already: the manager may still name a box
  // just closed as the active window while the next one is asked.
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (setup && (id & ~setup->resource_id_mask) == setup->resource_id_base) return false;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->testAttribute(Qt::WA_WState_Created) && xcb_window_t(w->winId()) == id) return false;
  return true;
}

void FormView::ApplyWindowFunctions() {
  if (!model || parentWidget() || !testAttribute(Qt::WA_WState_Created)) return;
  // A window shown modally is a dialog of the window it was opened over (the about box over the main window): the
  // toolkit names the kind of one with a frame by its flags (Sync).
  if ((windowFlags() & Qt::WindowType_Mask) != Qt::Dialog) {
    AskWindowKind(*this, model->IsModal());
  } else {
    AskDialogWithoutMinMax(*this);
  }
  // The toolkit tells the manager of the close button and of the minimise and maximise a design has.
  if (model->ControlBox()) return;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  // A window without buttons still offers the window manager every action when the toolkit names none (its hint
  // then says "all"): the hint is written here with moving, and sizing for a sizable border, alone.
  const bool titled = !model->Caption().empty() && model->BorderStyle() != ui::vbBSNone;
  enum : uint32_t {
    kFunctions = 1,
    kDecorations = 2,
    kResize = 2,
    kMove = 4,
    kBorder = 2,
    kResizeHandle = 4,
    kTitle = 8
  };
  const bool sizable = model->BorderStyle() == ui::vbSizable || model->BorderStyle() == ui::vbSizableToolWindow;
  // Without a caption the frame is a border alone: a window manager that draws a handle keeps the title bar with it.
  uint32_t decorations = 0;
  if (model->BorderStyle() != ui::vbBSNone)
    decorations = titled ? kBorder | kTitle | (sizable ? kResizeHandle : 0u) : kBorder;
  const uint32_t hints[5] = {kFunctions | kDecorations, kMove | (sizable ? uint32_t(kResize) : 0u), decorations, 0, 0};
  xcb_connection_t* c = x11->connection();
  const auto window = xcb_window_t(winId());
  if (const xcb_atom_t motif = XAtom(c, "_MOTIF_WM_HINTS"))
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, motif, motif, 32, 5, hints);
  xcb_flush(c);
}

QRect FormView::InsideWorkArea(const QRect& client, const QMargins& frame, bool sizable) const {
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return client;
  const QRect area = s->availableGeometry();
  QRect outer = client.marginsAdded(frame);
  // A window whose size the operator may change is made to fit (a window of the screen's size in a frame larger than
  // the form's own reached below the screen's edge); a fixed one larger than the area keeps its left and top edges
  // (its title bar) inside.
  if (sizable) outer.setSize(outer.size().boundedTo(area.size()));
  const int left = std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width()));
  const int top = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height()));
  outer.moveTopLeft(QPoint(left, top));
  return outer.marginsRemoved(frame);
}

void FormView::BeforeMap() {
  winId();
  // A window shown modally belongs to the window it was opened over, which the window manager keeps it with.
  if (QWindow* handle = windowHandle()) {
    QWidget* owner = model && model->IsModal() ? backend_->DialogParent(this) : nullptr;
    handle->setTransientParent(owner ? owner->windowHandle() : nullptr);
  }
  ApplyWindowFunctions();
}

void FormView::Sync() {
  if (!model) return;
  ui::Form& f = *model;
  const int cw = Px(f.Form::ScaleWidth()), ch = Py(f.Form::ScaleHeight());
  if (parentWidget()) {
    // An MDI child: its frame is drawn here, inside the MDI client area.
    setGeometry(Px(f.Left()), Py(f.Top()), Px(f.Width()), Py(f.Height()));
  } else {
    // A window shown modally with a frame (the about box) is the toolkit's dialog, with a title and a close button
    // alone: minimised or maximised, it would take the window it belongs to with it.
    const bool dialog = f.IsModal() && f.BorderStyle() != ui::vbBSNone;
    Qt::WindowFlags flags = dialog ? Qt::Dialog : Qt::Window;
    if (f.BorderStyle() == ui::vbBSNone) flags |= Qt::FramelessWindowHint;
    if (!dialog &&
        (f.BorderStyle() == ui::vbFixedToolWindow || f.BorderStyle() == ui::vbSizableToolWindow || !f.ShowInTaskbar()))
      flags |= Qt::Tool;
    if (f.Topmost()) flags |= Qt::WindowStaysOnTopHint;
    // The caption buttons the design gives, and a title bar only where there is a caption or a control box (a
    // window without a border has neither).
    if (f.BorderStyle() != ui::vbBSNone) flags |= Qt::CustomizeWindowHint;
    if (f.BorderStyle() != ui::vbBSNone && (!f.Caption().empty() || f.ControlBox())) flags |= Qt::WindowTitleHint;
    if (f.BorderStyle() != ui::vbBSNone && f.ControlBox()) {
      flags |= Qt::WindowCloseButtonHint;
      if (!dialog) flags |= Qt::WindowSystemMenuHint;
      if (f.MinButton() && !dialog) flags |= Qt::WindowMinimizeButtonHint;
      if (f.MaxButton() && !dialog) flags |= Qt::WindowMaximizeButtonHint;
    }
    // New flags before the rectangle: the toolkit takes a rectangle set before new flags, on a window it has not yet
    // made, for the frame's, and a window manager then puts its frame's corner where the client area was asked to go,
    // its frame further each time the window opens again.
    if (flags != appliedFlags_) {
      const bool shown = isVisible();
      setWindowFlags(flags);
      // A topmost window comes up without taking the keyboard (the message window), unless it is shown modally and
      // is then the one window the operator can use.
      setAttribute(Qt::WA_ShowWithoutActivating, f.Topmost() && !f.IsModal());
      appliedFlags_ = flags;
      // New flags take the window off the screen (the toolkit may make it anew): its wishes to the window manager
      // are on the new window before it is mapped again, since a manager reads a window's kind once, as it maps it.
      if (shown) {
        BeforeMap();
        show();
      }
      ApplyWindowFunctions();
    }
    // A maximised or minimised window is where the window system put it: a rectangle set now would take it out of
    // that state (and a window system's frame larger than the form's would then push it beyond the screen).
    const Qt::WindowStates state = StateOf(f.WindowState());
    const Qt::WindowStates mask = Qt::WindowMaximized | Qt::WindowMinimized;
    const bool normal = state == Qt::WindowNoState;
    if (!normal && !isVisible() && (windowState() & mask) != state) {
      // The window system restores the window to the rectangle it had before: the form's normal one.
      const ui::Rect r = f.NormalRect();
      const int b = f.BorderPixels();
      setGeometry(Px(r.left) + b, Py(r.top) + b + f.CaptionPixels(), std::max(0, Px(r.Width()) - 2 * b),
                  std::max(0, Py(r.Height()) - 2 * b - f.CaptionPixels()));
    }
    if ((windowState() & mask) != state) setWindowState((windowState() & ~mask) | state);
    const int b = f.BorderPixels(), cap = f.CaptionPixels();
    QRect client(QPoint(Px(f.Left()) + b, Py(f.Top()) + b + cap), QSize(cw, ch));
    // A window not yet on the screen goes there inside the screen's work area, the frame the window manager will put
    // round it included (the form's own border and caption where the manager does not say); once shown it is where
    // the window manager and the operator put it.
    const bool mapping = normal && !isVisible() && f.Visible();
    const QSize before = geometry().size();
    if (mapping) {
      // The rectangle is on the window before the window is made, so that the manager puts the client area where it
      // was asked to go; the kind and hints are on it before the manager is asked what frame it will put round it.
      setGeometry(client);
      BeforeMap();
      frame = FrameBeforeMap(*this, kFrameAnswerMs);
      const bool sizable = f.BorderStyle() == ui::vbSizable || f.BorderStyle() == ui::vbSizableToolWindow;
      if (const QRect inside = InsideWorkArea(client, frame.value_or(QMargins(b, b + cap, b, b)), sizable);
          inside != client) {
        // The form is told, as of a move by the window system.
        client = inside;
        f.InputMove((client.x() - b) * ui::TwipsPerPixelX(), (client.y() - b - cap) * ui::TwipsPerPixelY(),
                    sizable ? (client.width() + 2 * b) * ui::TwipsPerPixelX() : f.Width(),
                    sizable ? (client.height() + 2 * b + cap) * ui::TwipsPerPixelY() : f.Height());
        client.setSize(QSize(Px(f.Form::ScaleWidth()), Py(f.Form::ScaleHeight())));
      }
    }
    // The form's place is the window's on the screen's pixels, where a place between two pixels puts it: the form is
    // told, as of a move by the window system. (The conditions dialog, centred half a pixel down, kept the place as
    // computed or the one the window manager reported, as the report came in time or not, and came back from one of
    // them half a pixel off the other.)
    if (normal && f.Visible()) {
      const double left = (client.x() - b) * ui::TwipsPerPixelX(), top = (client.y() - b - cap) * ui::TwipsPerPixelY();
      if (left != f.Left() || top != f.Top()) f.InputMove(left, top, f.Width(), f.Height());
    }
    if (mapping || (normal && geometry() != client)) {
      left_ = mapping ? before : geometry().size();
      setGeometry(client);
      asked_ = client;
      askedAgain_ = false;
    }
    setWindowTitle(Q(f.Caption()));
    if (f.BorderStyle() != ui::vbSizable && f.BorderStyle() != ui::vbSizableToolWindow) {
      if (normal) setFixedSize(client.size());
    } else {
      setMinimumSize(0, 0);
      setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (!f.Icon().Empty()) {
      QImage icon = backend_->ImageOf(f.Icon());
      if (!icon.isNull()) setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
  }
  if (mdiArea_) {
    auto& mdi = static_cast<ui::MDIForm&>(f);
    mdiArea_->setGeometry(Px(mdi.ClientLeft()), Py(mdi.ClientTop()), Px(mdi.ScaleWidth()), Py(mdi.ScaleHeight()));
    QPalette pal = mdiClient_->palette();
    pal.setColor(QPalette::Window, ToQColor(f.BackColor()));
    mdiClient_->setPalette(pal);
    mdiArea_->viewport()->setPalette(pal);
    mdiArea_->lower();
    UpdateMdiExtent();
  } else if (parentWidget()) {
    if (auto* mdi = f.MDIParent())
      if (FormView* pv = backend_->FindFormView(*mdi)) pv->UpdateMdiExtent();
  }
  if (f.Region()) {
    const ui::Rect r = *f.Region();
    // The region counts from the window's corner; this widget is the client area.
    QRect ellipse(r.left - f.BorderPixels(), r.top - f.BorderPixels() - f.CaptionPixels(), r.Width(), r.Height());
    setMask(QRegion(ellipse, QRegion::Ellipse));
  } else {
    clearMask();
  }
  ApplyCursor(this, f);
  if (f.Visible() != isVisible()) {
    // A window manager reads a window's kind once, as it maps it.
    if (f.Visible() && !parentWidget()) BeforeMap();
    setVisible(f.Visible());
  }
}

void FormView::UpdateMdiExtent() {
  if (!mdiArea_ || !model) return;
  int right = 0, bottom = 0;
  for (ui::Form* child : static_cast<ui::MDIForm*>(model)->MDIChildren()) {
    if (!child->IsLoaded() || !child->Visible() || child->WindowState() == ui::vbMinimized) continue;
    right = std::max(right, Px(child->Left() + child->Width()));
    bottom = std::max(bottom, Py(child->Top() + child->Height()));
  }
  // The canvas fills the work area and reaches the farthest child; the bars come only where it must reach further.
  const QSize avail = mdiArea_->maximumViewportSize();
  const int bar = mdiArea_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, mdiArea_);
  bool needH = right > avail.width(), needV = bottom > avail.height();
  if (needH && !needV) needV = bottom > avail.height() - bar;
  if (needV && !needH) needH = right > avail.width() - bar;
  const QSize size(std::max(right, avail.width() - (needV ? bar : 0)), std::max(bottom, avail.height() - (needH ? bar : 0)));
  if (mdiClient_->size() != size) mdiClient_->resize(size);
}

QRect FormView::CloseBoxRect() const {
  if (!model || !parentWidget() || !model->ControlBox()) return {};
  const int b = model->BorderPixels(), cap = model->CaptionPixels();
  if (cap < 8) return {};
  const int side = cap - 5;
  return QRect(width() - b - 2 - side, b + 2, side, side);
}

int FormView::HitFrame(QPoint p) const {
  if (!model || !parentWidget()) return kNoHit;
  // A maximized child keeps its caption bar and the close button drawn on it (the indicator board fills the work
  // area so): the button closes it in every state, while moving and sizing are for a child in its normal state.
  if (CloseBoxRect().contains(p)) return kCloseBox;
  if (model->WindowState() != ui::vbNormal) return kNoHit;
  const ui::Form& f = *model;
  const int b = f.BorderPixels(), cap = f.CaptionPixels();
  const bool sizable = f.BorderStyle() == ui::vbSizable || f.BorderStyle() == ui::vbSizableToolWindow;
  if (sizable && b > 0) {
    // A grip a little wider than the thin border, and corners that size both ways.
    const int grip = std::max(b, 4), corner = grip + std::max(cap, 8);
    int hit = kNoHit;
    if (p.x() < grip) hit |= kLeftEdge;
    if (p.x() >= width() - grip) hit |= kRightEdge;
    if (p.y() < grip) hit |= kTopEdge;
    if (p.y() >= height() - grip) hit |= kBottomEdge;
    if (hit & (kLeftEdge | kRightEdge)) {
      if (p.y() < corner) hit |= kTopEdge;
      if (p.y() >= height() - corner) hit |= kBottomEdge;
    }
    if (hit & (kTopEdge | kBottomEdge)) {
      if (p.x() < corner) hit |= kLeftEdge;
      if (p.x() >= width() - corner) hit |= kRightEdge;
    }
    if (hit) return hit;
  }
  if (cap && f.Moveable() && p.y() >= b && p.y() < b + cap && p.x() >= b && p.x() < width() - b) return kCaptionBar;
  return kNoHit;
}

void FormView::DragFrame(QPoint globalNow) {
  if (!model) return;
  ui::Form& f = *model;
  const double tx = ui::TwipsPerPixelX(), ty = ui::TwipsPerPixelY();
  const double dx = (globalNow.x() - dragFrom_.x()) * tx, dy = (globalNow.y() - dragFrom_.y()) * ty;
  double l = dragRect_[0], t = dragRect_[1], w = dragRect_[2], h = dragRect_[3];
  if (drag_ == kCaptionBar) {
    // Left and top stay inside the work area, as a window's saved place is moved back there.
    l = std::max(0.0, l + dx);
    t = std::max(0.0, t + dy);
  } else {
    const double minW = (2.0 * f.BorderPixels() + 3 * std::max(f.CaptionPixels(), 8)) * tx;
    const double minH = (2.0 * f.BorderPixels() + std::max(f.CaptionPixels(), 8)) * ty;
    if (drag_ & kRightEdge) w = std::max(minW, w + dx);
    if (drag_ & kBottomEdge) h = std::max(minH, h + dy);
    if (drag_ & kLeftEdge) {
      const double nl = std::clamp(l + dx, 0.0, l + w - minW);
      w += l - nl;
      l = nl;
    }
    if (drag_ & kTopEdge) {
      const double nt = std::clamp(t + dy, 0.0, t + h - minH);
      h += t - nt;
      t = nt;
    }
  }
  f.InputMove(l, t, w, h);
  backend_->SyncAll();
}

void FormView::paintEvent(QPaintEvent*) {
  if (!model) return;
  QPainter p(this);
  ui::Form& f = *model;
  const QPoint o = ClientOrigin();
  if (parentWidget()) {
    const bool active = f.MDIParent() && f.MDIParent()->ActiveChild() == &f;
    p.fillRect(rect(), ToQColor(ui::vbActiveBorder));
    RaisedBorder(p, rect().adjusted(0, 0, -1, -1), false);
    const int b = f.BorderPixels(), cap = f.CaptionPixels();
    if (cap) {
      QRect bar(b, b, width() - 2 * b, cap - 1);
      p.fillRect(bar, ToQColor(active ? ui::vbActiveTitleBar : ui::vbInactiveTitleBar));
      p.setPen(ToQColor(active ? ui::vbTitleBarText : ui::vbInactiveCaptionText));
      QFont cf = ToQFont(ui::Font{"Arial", 8.25, true});
      p.setFont(cf);
      p.drawText(bar.adjusted(3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, Q(f.Caption()));
      if (const QRect box = CloseBoxRect(); !box.isEmpty()) {
        p.fillRect(box, ToQColor(ui::vbButtonFace));
        RaisedBorder(p, box.adjusted(0, 0, -1, -1), false);
        QPen cross(ToQColor(ui::vbButtonText), 1.6);
        p.setPen(cross);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QRectF in = QRectF(box).adjusted(3.5, 3.5, -4, -4);
        p.drawLine(in.topLeft(), in.bottomRight());
        p.drawLine(in.topRight(), in.bottomLeft());
        p.setRenderHint(QPainter::Antialiasing, false);
      }
    }
  }
  p.fillRect(QRect(o, QSize(Px(f.Form::ScaleWidth()), Py(f.Form::ScaleHeight()))), ToQColor(f.BackColor()));
  p.translate(o);
  p.setClipRect(QRect(0, 0, Px(f.Form::ScaleWidth()), Py(f.Form::ScaleHeight())));
  ReplayOps(p, f.DrawOps());
}

bool FormView::ClientPoint(QMouseEvent* e, double& x, double& y) const {
  const QPoint o = ClientOrigin();
  x = (e->position().x() - o.x()) * ui::TwipsPerPixelX();
  y = (e->position().y() - o.y()) * ui::TwipsPerPixelY();
  return model != nullptr;
}

void FormView::mousePressEvent(QMouseEvent* e) {
  double x, y;
  if (!ClientPoint(e, x, y)) return;
  setFocus();
  if (e->button() == Qt::LeftButton) {
    if (const int hit = HitFrame(e->position().toPoint())) {
      // The frame is the window system's: the window comes to the front and follows the pointer.
      model->InputActivate();
      raise();
      if (!model) return;
      drag_ = hit;
      if (hit == kCloseBox) return;  // closes on the release over it
      dragFrom_ = e->globalPosition().toPoint();
      dragRect_[0] = model->Left();
      dragRect_[1] = model->Top();
      dragRect_[2] = model->Width();
      dragRect_[3] = model->Height();
      return;
    }
  }
  ui::input::MouseDown(*model, ButtonOf(e->button()), ShiftOf(e->modifiers()), x, y);
}

void FormView::mouseReleaseEvent(QMouseEvent* e) {
  double x, y;
  if (!ClientPoint(e, x, y)) return;
  if (drag_ == kCloseBox) {
    if (e->button() != Qt::LeftButton) return;
    drag_ = kNoHit;
    // The close button asks the window to close as the window system's close does; it may be refused.
    if (CloseBoxRect().contains(e->position().toPoint())) model->InputClose(ui::vbFormControlMenu);
    return;
  }
  if (drag_ != kNoHit) {
    if (e->button() == Qt::LeftButton) {
      DragFrame(e->globalPosition().toPoint());
      drag_ = kNoHit;
    }
    return;
  }
  ui::Form* f = model;
  ui::input::MouseUp(*f, ButtonOf(e->button()), ShiftOf(e->modifiers()), x, y);
  if (!model) return;
  if (e->button() == Qt::LeftButton && !dblPending_ && rect().contains(e->position().toPoint())) {
    if (f->IsShown() && f->IsEnabledAll()) f->InputClick();
  }
  dblPending_ = false;
}

void FormView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!model || e->button() != Qt::LeftButton) return;
  if (HitFrame(e->position().toPoint())) return;
  dblPending_ = true;
  if (model->IsShown() && model->IsEnabledAll()) model->InputDblClick();
}

void FormView::mouseMoveEvent(QMouseEvent* e) {
  double x, y;
  if (!ClientPoint(e, x, y)) return;
  if (drag_ == kCloseBox) return;
  if (drag_ != kNoHit) {
    DragFrame(e->globalPosition().toPoint());
    return;
  }
  // The frame's pointer shapes while the pointer only hovers: a press in the client area (a panel dragged by its
  // face) keeps every move the model's, over the frame or beyond the window too, until its release.
  if (parentWidget() && e->buttons() == Qt::NoButton) {
    const int hit = HitFrame(e->position().toPoint());
    const bool h = hit & (kLeftEdge | kRightEdge), v = hit & (kTopEdge | kBottomEdge);
    if (h && v) {
      const bool main = (hit & kLeftEdge) == (hit & kTopEdge ? kLeftEdge : 0);
      setCursor(main ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    } else if (h) {
      setCursor(Qt::SizeHorCursor);
    } else if (v) {
      setCursor(Qt::SizeVerCursor);
    } else {
      ApplyCursor(this, *model);
    }
    if (hit) return;
  }
  ui::input::MouseMove(*model, ButtonsOf(e->buttons()), ShiftOf(e->modifiers()), x, y);
}

void FormView::Key(QKeyEvent* e, bool down) {
  if (!model) return;
  ui::Form* target = model;
  if (target->IsMDIForm()) {
    if (ui::Form* child = static_cast<ui::MDIForm*>(target)->ActiveChild()) target = child;
  }
  const int code = KeyCodeOf(e->key());
  const int shift = ShiftOf(e->modifiers()) | (e->key() == Qt::Key_Backtab ? ui::vbShiftMask : 0);
  if (!down) {
    if (code) target->SendKeyUp(code, shift);
    return;
  }
  bool pass = true;
  if (code) pass = target->SendKeyDown(code, shift);
  if (!pass || !target->IsLoaded()) return;
  if (shift & (ui::vbCtrlMask | ui::vbAltMask)) return;
  // The characters the key gives go to KeyPress; Enter, Esc and Backspace give theirs too.
  QString text = e->text();
  if (code == ui::vbKeyReturn) text = QStringLiteral("\r");
  if (code == ui::vbKeyTab) return;
  for (char32_t ch : text.toStdU32String()) {
    if (!target->IsLoaded()) break;
    // The window system gives Delete the text DEL: no character is typed by it, as none is by the cursor keys.
    if (ch == 127) continue;
    target->SendKeyPress(int(ch));
  }
}

bool FormView::event(QEvent* e) {
  // Every key goes to the model, Tab included: the window system's focus moves are the model's.
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
    if (e->type() == QEvent::KeyPress) Key(static_cast<QKeyEvent*>(e), true);
    e->accept();
    return true;
  }
  if (e->type() == QEvent::KeyRelease) {
    Key(static_cast<QKeyEvent*>(e), false);
    return true;
  }
  return QWidget::event(e);
}

void FormView::closeEvent(QCloseEvent* e) {
  e->ignore();
  if (model) model->InputClose(ui::vbFormControlMenu);
}

bool FormView::StaleReport() {
  if (asked_.isNull()) return false;
  if (geometry() == asked_ || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
    asked_ = QRect();
    return false;
  }
  // Only the size the program left is taken for a late word: a window manager that places or frames a window
  // keeps the size it was asked for, and is followed at once.
  if (geometry().size() != left_ || left_ == asked_.size()) return false;
  // Asked for again once: a window manager that keeps a rectangle of its own (one cut to the screen) has the last
  // word, and the form follows it.
  if (askedAgain_) {
    asked_ = QRect();
    return false;
  }
  askedAgain_ = true;
  syncing = true;
  setGeometry(asked_);
  syncing = false;
  return true;
}

void FormView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A hidden window's rectangle is the form's: a window manager that takes a window off the screen (metacity) hands
  // it back at its frame's corner, and the form would keep that place, a frame further each time it is hidden.
  if (!model || syncing || parentWidget() || !isVisible() || !e->spontaneous() || StaleReport()) return;
  ui::Form& f = *model;
  const double fx = 2.0 * f.BorderPixels() * ui::TwipsPerPixelX();
  const double fy = (2.0 * f.BorderPixels() + f.CaptionPixels()) * ui::TwipsPerPixelY();
  f.InputMove(f.Left(), f.Top(), width() * ui::TwipsPerPixelX() + fx, height() * ui::TwipsPerPixelY() + fy);
}

void FormView::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (!model || syncing || parentWidget() || !isVisible() || !e->spontaneous() || StaleReport()) return;
  // The form's place is its client area's, less the form's own border and caption, as the rectangle it asks for is
  // made (Sync): the window manager's frame, whatever its size, is left out both ways. (The widget's x() and y() are
  // the frame's corner: a manager whose frame is larger than the form's had the form follow a place its own answer
  // then moved again, each round by the difference, off the screen.)
  FollowPlace();
}

void FormView::FollowPlace() {
  if (!model || parentWidget() || !isVisible()) return;
  const std::optional<QPoint> placed = PlacedClientArea(*this);
  if (!placed) {
    // Not yet placed: the report is of a frame the manager has made and not yet moved (the conditions dialog read
    // back the screen's corner so, moved there at its next resize and kept the corner in its slot). Looked at again
    // until the manager shows the window, for as long as a loaded machine may take.
    if (!placing_) {
      placing_ = new QTimer(this);
      placing_->setInterval(20);
      connect(placing_, &QTimer::timeout, this, [this] {
        if (++placingTicks_ > 1500 || !isVisible()) {
          placing_->stop();
          return;
        }
        if (!PlacedClientArea(*this)) return;
        placing_->stop();
        FollowPlace();
      });
    }
    placingTicks_ = 0;
    if (!placing_->isActive()) placing_->start();
    return;
  }
  if (placing_) placing_->stop();
  // The toolkit holds the place it read back before the placing until the server says otherwise, which it may never
  // do: it is given the place the server has, so that the form's next rectangle is asked for from there.
  if (*placed != geometry().topLeft() &&
      !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
    syncing = true;
    setGeometry(QRect(*placed, size()));
    syncing = false;
  }
  ui::Form& f = *model;
  f.InputMove((placed->x() - f.BorderPixels()) * ui::TwipsPerPixelX(),
              (placed->y() - f.BorderPixels() - f.CaptionPixels()) * ui::TwipsPerPixelY(), f.Width(), f.Height());
}

void FormView::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (model && e->type() == QEvent::ActivationChange && isActiveWindow()) model->InputActivate();
  if (model && e->type() == QEvent::WindowStateChange && !syncing && !parentWidget()) {
    // The window system changed the state: the form follows, and the rectangle comes with the resize that follows.
    const int state = isMinimized()                       ? ui::vbMinimized
                      : (isMaximized() || isFullScreen()) ? ui::vbMaximized
                                                          : ui::vbNormal;
    if (state != model->WindowState()) model->InputWindowState(state);
  }
}

}  // namespace stx::qt
