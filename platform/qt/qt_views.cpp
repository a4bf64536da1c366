#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "platform/qt/qt_internal.h"
#include "platform/ui/input.h"
#include "platform/ui/system.h"
#include "platform/ui/text_layout.h"

namespace stx::qt {

namespace {
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

int Px(double twips) { return int(std::lround(twips / ui::TwipsPerPixelX())); }
int Py(double twips) { return int(std::lround(twips / ui::TwipsPerPixelY())); }
double Fx(double twips) { return twips / ui::TwipsPerPixelX(); }
double Fy(double twips) { return twips / ui::TwipsPerPixelY(); }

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

// Border styles of shapes and lines (1 solid .. 6 inside solid) as pen styles.
Qt::PenStyle BorderPenOf(int borderStyle) {
  switch (borderStyle) {
    case ui::vbBSTransparent: return Qt::NoPen;
    case ui::vbBSDash: return Qt::DashLine;
    case ui::vbBSDot: return Qt::DotLine;
    case ui::vbBSDashDot: return Qt::DashDotLine;
    case ui::vbBSDashDotDot: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
  }
}

Qt::BrushStyle HatchOf(int fillStyle) {
  switch (fillStyle) {
    case ui::vbFSSolid: return Qt::SolidPattern;
    case ui::vbHorizontalLine: return Qt::HorPattern;
    case ui::vbVerticalLine: return Qt::VerPattern;
    case ui::vbUpwardDiagonal: return Qt::BDiagPattern;
    case ui::vbDownwardDiagonal: return Qt::FDiagPattern;
    case ui::vbCross: return Qt::CrossPattern;
    case ui::vbDiagonalCross: return Qt::DiagCrossPattern;
    default: return Qt::NoBrush;
  }
}

Qt::CursorShape CursorOf(int pointer) {
  switch (pointer) {
    case ui::vbArrow: return Qt::ArrowCursor;
    case ui::vbCrosshair: return Qt::CrossCursor;
    case ui::vbIbeam: return Qt::IBeamCursor;
    case ui::vbSizePointer:
    case ui::vbSizeAll: return Qt::SizeAllCursor;
    case ui::vbSizeNESW: return Qt::SizeBDiagCursor;
    case ui::vbSizeNS: return Qt::SizeVerCursor;
    case ui::vbSizeNWSE: return Qt::SizeFDiagCursor;
    case ui::vbSizeWE: return Qt::SizeHorCursor;
    case ui::vbUpArrow: return Qt::UpArrowCursor;
    case ui::vbHourglass: return Qt::WaitCursor;
    case ui::vbNoDrop: return Qt::ForbiddenCursor;
    case ui::vbArrowHourglass: return Qt::BusyCursor;
    case ui::vbArrowQuestion: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
  }
}

void ApplyCursor(QWidget* w, const ui::Widget& m) {
  const int pointer = m.MousePointer();
  if (pointer == ui::vbDefault) {
    w->unsetCursor();
  } else if (pointer == ui::vbCustom && !m.MouseIcon().Empty()) {
    QImage img = Backend()->ImageOf(m.MouseIcon());
    w->setCursor(img.isNull() ? QCursor(Qt::ArrowCursor) : QCursor(QPixmap::fromImage(img)));
  } else {
    w->setCursor(CursorOf(pointer));
  }
}

// The sunken 3-D border of boxes, lists and text boxes (2 pixels).
void SunkenBorder(QPainter& p, QRect r) {
  p.setPen(ToQColor(ui::vbButtonShadow));
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  p.setPen(ToQColor(ui::vb3DDKShadow));
  p.drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
  p.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 1);
  p.setPen(ToQColor(ui::vbHighlight3D));
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
  p.setPen(ToQColor(ui::vb3DLight));
  p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
  p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
}

void RaisedBorder(QPainter& p, QRect r, bool pressed) {
  p.setPen(ToQColor(pressed ? ui::vb3DDKShadow : ui::vbHighlight3D));
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  p.setPen(ToQColor(pressed ? ui::vbHighlight3D : ui::vb3DDKShadow));
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
  p.setPen(ToQColor(ui::vbButtonShadow));
  p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
  p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
}

Qt::Alignment HAlign(int vbAlignment) {
  switch (vbAlignment) {
    case ui::vbRightJustify: return Qt::AlignRight;
    case ui::vbCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

// Grid alignments 0..8: left/centre/right by top/centre/bottom.
Qt::Alignment GridAlign(int a) {
  Qt::Alignment h = a <= 2 ? Qt::AlignLeft : a <= 5 ? Qt::AlignHCenter : Qt::AlignRight;
  Qt::Alignment v = (a % 3 == 0) ? Qt::AlignTop : (a % 3 == 1) ? Qt::AlignVCenter : Qt::AlignBottom;
  return h | v;
}

QColor TextColor(const ui::Widget& w, ui::Color c) {
  return w.IsEnabledAll() ? ToQColor(c) : ToQColor(ui::vbGrayText);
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
    mdiClient_ = new QWidget(this);
    mdiClient_->setAutoFillBackground(true);
  }
}

FormView::~FormView() = default;

QWidget* FormView::MdiClient() { return mdiClient_ ? mdiClient_ : this; }

QPoint FormView::ClientOrigin() const {
  if (!model || !parentWidget()) return QPoint(0, 0);
  const int b = model->BorderPixels();
  return QPoint(b, b + model->CaptionPixels());
}

void FormView::Sync() {
  if (!model) return;
  ui::Form& f = *model;
  const int cw = Px(f.Form::ScaleWidth()), ch = Py(f.Form::ScaleHeight());
  if (parentWidget()) {
    // An MDI child: its frame is drawn here, inside the MDI client area.
    setGeometry(Px(f.Left()), Py(f.Top()), Px(f.Width()), Py(f.Height()));
  } else {
    const QPoint at(Px(f.Left()) + f.BorderPixels(), Py(f.Top()) + f.BorderPixels() + f.CaptionPixels());
    if (geometry() != QRect(at, QSize(cw, ch))) setGeometry(QRect(at, QSize(cw, ch)));
    Qt::WindowFlags flags = Qt::Window;
    if (f.BorderStyle() == ui::vbBSNone) flags |= Qt::FramelessWindowHint;
    if (f.BorderStyle() == ui::vbFixedToolWindow || f.BorderStyle() == ui::vbSizableToolWindow ||
        !f.ShowInTaskbar())
      flags |= Qt::Tool;
    if (f.Topmost()) flags |= Qt::WindowStaysOnTopHint;
    if (!f.ControlBox()) flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (flags != appliedFlags_) {
      const bool shown = isVisible();
      setWindowFlags(flags);
      setAttribute(Qt::WA_ShowWithoutActivating, f.Topmost());
      appliedFlags_ = flags;
      if (shown) show();
    }
    setWindowTitle(Q(f.Caption()));
    if (f.BorderStyle() != ui::vbSizable && f.BorderStyle() != ui::vbSizableToolWindow) {
      setFixedSize(cw, ch);
    } else {
      setMinimumSize(0, 0);
      setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (!f.Icon().Empty()) {
      QImage icon = backend_->ImageOf(f.Icon());
      if (!icon.isNull()) setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
  }
  if (mdiClient_) {
    auto& mdi = static_cast<ui::MDIForm&>(f);
    mdiClient_->setGeometry(Px(mdi.ClientLeft()), Py(mdi.ClientTop()), Px(mdi.ScaleWidth()), Py(mdi.ScaleHeight()));
    QPalette pal = mdiClient_->palette();
    pal.setColor(QPalette::Window, ToQColor(f.BackColor()));
    mdiClient_->setPalette(pal);
    mdiClient_->lower();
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
  if (f.Visible() != isVisible()) setVisible(f.Visible());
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
  ui::input::MouseDown(*model, ButtonOf(e->button()), ShiftOf(e->modifiers()), x, y);
}

void FormView::mouseReleaseEvent(QMouseEvent* e) {
  double x, y;
  if (!ClientPoint(e, x, y)) return;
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
  dblPending_ = true;
  if (model->IsShown() && model->IsEnabledAll()) model->InputDblClick();
}

void FormView::mouseMoveEvent(QMouseEvent* e) {
  double x, y;
  if (!ClientPoint(e, x, y)) return;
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

void FormView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (!model || syncing || parentWidget() || !e->spontaneous()) return;
  ui::Form& f = *model;
  const double fx = 2.0 * f.BorderPixels() * ui::TwipsPerPixelX();
  const double fy = (2.0 * f.BorderPixels() + f.CaptionPixels()) * ui::TwipsPerPixelY();
  f.InputMove(f.Left(), f.Top(), width() * ui::TwipsPerPixelX() + fx, height() * ui::TwipsPerPixelY() + fy);
}

void FormView::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (!model || syncing || parentWidget() || !e->spontaneous()) return;
  ui::Form& f = *model;
  f.InputMove((x() - f.BorderPixels()) * ui::TwipsPerPixelX(),
              (y() - f.BorderPixels() - f.CaptionPixels()) * ui::TwipsPerPixelY(), f.Width(), f.Height());
}

void FormView::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (model && e->type() == QEvent::ActivationChange && isActiveWindow()) model->InputActivate();
}

// ---------------------------------------------------------------------------------------------------- ControlView

ControlView::ControlView(QtBackend* backend, ui::Control* control, FormView* form, QWidget* parent)
    : QWidget(parent), model(control), formView(form), backend_(backend) {
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  // Shapes and lines take no mouse input: it goes to what lies below them.
  if (control->Kind() == ui::ControlKind::Shape || control->Kind() == ui::ControlKind::Line)
    setAttribute(Qt::WA_TransparentForMouseEvents);
  if (control->Kind() == ui::ControlKind::HScrollBar || control->Kind() == ui::ControlKind::VScrollBar) {
    const bool vertical = control->Kind() == ui::ControlKind::VScrollBar;
    QScrollBar* bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, this);
    bar->setFocusPolicy(Qt::NoFocus);
    (vertical ? vbar_ : hbar_) = bar;
    QObject::connect(bar, &QScrollBar::actionTriggered, this, [this](int action) {
      if (!model) return;
      auto* sb = static_cast<ui::ScrollBar*>(model);
      switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: sb->InputStep(1); break;
        case QAbstractSlider::SliderSingleStepSub: sb->InputStep(-1); break;
        case QAbstractSlider::SliderPageStepAdd: sb->InputPage(1); break;
        case QAbstractSlider::SliderPageStepSub: sb->InputPage(-1); break;
        default: break;
      }
    });
    QObject::connect(bar, &QScrollBar::sliderReleased, this, [this, bar] {
      if (model) static_cast<ui::ScrollBar*>(model)->InputDragTo(bar->sliderPosition());
    });
  }
  if (control->Kind() == ui::ControlKind::Grid) {
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    vbar_ = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {hbar_, vbar_}) {
      bar->setFocusPolicy(Qt::NoFocus);
      bar->hide();
      QObject::connect(bar, &QScrollBar::valueChanged, this, [this](int) {
        if (!model) return;
        auto* g = static_cast<ui::Grid*>(model);
        g->InputScroll(vbar_->value(), hbar_->value());
      });
    }
  }
}

ControlView::~ControlView() {
  if (dropDown_) delete dropDown_;
}

QPoint ControlView::InnerOrigin() const {
  if (!model) return QPoint(0, 0);
  const int b = ui::ControlBorderPixels(model->Kind(), model->BorderStyle());
  return QPoint(b, b);
}

void ControlView::Sync(QPoint origin) {
  if (!model) return;
  ui::Control& c = *model;
  QRect r(origin.x() + Px(c.Left()), origin.y() + Py(c.Top()), Px(c.Width()), Py(c.Height()));
  modelOrigin_ = QPoint(0, 0);
  if (c.Kind() == ui::ControlKind::Shape) {
    // A centred outline reaches half its width beyond the bounds.
    auto& s = static_cast<ui::Shape&>(c);
    const ui::Rect b = s.BoundsPx();
    const int m = s.BorderStyle() == ui::vbBSInsideSolid ? 0 : (s.BorderWidth() + 1) / 2;
    r = QRect(origin.x() + b.left - m, origin.y() + b.top - m, b.Width() + 2 * m, b.Height() + 2 * m);
    modelOrigin_ = QPoint(m - b.left, m - b.top);
  } else if (c.Kind() == ui::ControlKind::Line) {
    auto& l = static_cast<ui::LineControl&>(c);
    const int m = l.BorderWidth() + 1;
    r = QRect(origin.x() + Px(c.Left()) - m, origin.y() + Py(c.Top()) - m, Px(c.Width()) + 2 * m + 1,
              Py(c.Height()) + 2 * m + 1);
    modelOrigin_ = QPoint(m - Px(c.Left()), m - Py(c.Top()));
  }
  if (geometry() != r) setGeometry(r);
  if (c.Visible() != !isHidden()) setVisible(c.Visible());
  setToolTip(Q(c.ToolTipText()));
  ApplyCursor(this, c);
  if (hbar_ || vbar_) SyncScrollBars();
  if (c.Kind() == ui::ControlKind::ComboBox) SyncDropDown();
  if (c.Dirty()) {
    c.ClearDirty();
    update();
  }
}

void ControlView::SyncScrollBars() {
  ui::Control& c = *model;
  if (c.Kind() == ui::ControlKind::Grid) {
    auto& g = static_cast<ui::Grid&>(c);
    const int b = ui::ControlBorderPixels(c.Kind(), c.BorderStyle());
    const int sb = backend_->ScrollBarPx();
    const int iw = Px(g.InnerWidth()), ih = Py(g.InnerHeight());
    QSignalBlocker bh(hbar_), bv(vbar_);
    hbar_->setVisible(g.HScrollShown());
    vbar_->setVisible(g.VScrollShown());
    hbar_->setGeometry(b, b + ih, iw, sb);
    vbar_->setGeometry(b + iw, b, sb, ih);
    hbar_->setRange(g.FixedCols(), g.MaxLeftCol());
    vbar_->setRange(g.FixedRows(), g.MaxTopRow());
    hbar_->setValue(g.LeftCol());
    vbar_->setValue(g.TopRow());
    return;
  }
  auto& s = static_cast<ui::ScrollBar&>(c);
  QScrollBar* bar = hbar_ ? hbar_ : vbar_;
  QSignalBlocker block(bar);
  bar->setGeometry(rect());
  bar->setInvertedAppearance(s.Max() < s.Min());
  bar->setRange(std::min(s.Min(), s.Max()), std::max(s.Min(), s.Max()));
  bar->setSingleStep(s.SmallChange());
  bar->setPageStep(s.LargeChange());
  bar->setValue(s.Value());
}

// A dropped-down combo shows its items in a pop-up list; picking one (or none) goes back to the model.
void ControlView::SyncDropDown() {
  auto& cb = static_cast<ui::ComboBox&>(*model);
  if (cb.DroppedDown() && !dropDown_) {
    QMenu* menu = new QMenu(this);
    dropDown_ = menu;
    for (int i = 0; i < cb.ListCount(); ++i) {
      QAction* a = menu->addAction(Q(cb.List(i)));
      QObject::connect(a, &QAction::triggered, this, [this, i] {
        if (model) static_cast<ui::ComboBox*>(model)->InputChoose(i);
      });
    }
    QObject::connect(menu, &QMenu::aboutToHide, this, [this] {
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (model && static_cast<ui::ComboBox*>(model)->DroppedDown())
              static_cast<ui::ComboBox*>(model)->InputChoose(-1);
            if (dropDown_) dropDown_->deleteLater();
          },
          Qt::QueuedConnection);
    });
    menu->setMinimumWidth(width());
    menu->popup(mapToGlobal(QPoint(0, height())));
  } else if (!cb.DroppedDown() && dropDown_) {
    dropDown_->hide();
  }
}

bool ControlView::ModelPoint(QMouseEvent* e, double& x, double& y) const {
  if (!model) return false;
  QPoint o(0, 0);
  if (model->Kind() == ui::ControlKind::PictureBox || model->Kind() == ui::ControlKind::UserControl) o = InnerOrigin();
  x = (e->position().x() - o.x()) * ui::TwipsPerPixelX();
  y = (e->position().y() - o.y()) * ui::TwipsPerPixelY();
  return true;
}

void ControlView::mousePressEvent(QMouseEvent* e) {
  double x, y;
  if (!ModelPoint(e, x, y)) return;
  if (formView) formView->setFocus();
  if (ui::Form* f = model->ParentForm()) f->InputActivate();
  if (!model) return;
  ui::input::MouseDown(*model, ButtonOf(e->button()), ShiftOf(e->modifiers()), x, y);
}

void ControlView::mouseReleaseEvent(QMouseEvent* e) {
  double x, y;
  if (!ModelPoint(e, x, y)) return;
  ui::Control* c = model;
  ui::input::MouseUp(*c, ButtonOf(e->button()), ShiftOf(e->modifiers()), x, y);
  if (!model) return;
  if (e->button() == Qt::LeftButton && !dblPending_ && rect().contains(e->position().toPoint())) {
    // The click goes to the control, or to the container of a disabled drawn control.
    if (c->IsShown() && c->IsEnabledAll()) {
      c->InputClick();
    } else if (!c->IsWindowed() && c->Parent()) {
      ui::Widget& box = c->Parent()->Self();
      if (box.IsShown() && box.IsEnabledAll()) box.InputClick();
    }
  }
  dblPending_ = false;
}

void ControlView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!model || e->button() != Qt::LeftButton) return;
  dblPending_ = true;
  if (model->IsShown() && model->IsEnabledAll()) model->InputDblClick();
}

void ControlView::mouseMoveEvent(QMouseEvent* e) {
  double x, y;
  if (!ModelPoint(e, x, y)) return;
  ui::input::MouseMove(*model, ButtonsOf(e->buttons()), ShiftOf(e->modifiers()), x, y);
}

// ---------------------------------------------------------------------------------------------------- painting

namespace {

void PaintLabel(QPainter& p, ui::Label& l, QRect r) {
  if (l.BackStyle() == ui::vbOpaque) p.fillRect(r, ToQColor(l.BackColor()));
  const int b = ui::ControlBorderPixels(l.Kind(), l.BorderStyle());
  if (b) SunkenBorder(p, r.adjusted(0, 0, -1, -1));
  p.setFont(ToQFont(l.GetFont()));
  p.setPen(TextColor(l, l.ForeColor()));
  QFontMetricsF fm(p.font());
  const QRect inner = r.adjusted(b, b, -b, -b);
  double y = inner.top();
  for (const std::string& line : l.DisplayLines()) {
    p.drawText(QRectF(inner.left(), y, inner.width(), fm.height()), HAlign(l.Alignment()) | Qt::AlignTop, Q(line));
    y += fm.height();
  }
}

void PaintTextBox(QPainter& p, ui::TextBox& t, QRect r, bool focused) {
  p.fillRect(r, ToQColor(t.BackColor()));
  const int b = ui::ControlBorderPixels(t.Kind(), t.BorderStyle());
  if (b) SunkenBorder(p, r.adjusted(0, 0, -1, -1));
  QFont font = ToQFont(t.GetFont());
  p.setFont(font);
  QFontMetricsF fm(font);
  const QRect inner = r.adjusted(b + 1, b + 1, -b - 1, -b - 1);
  p.setClipRect(inner);
  std::string shown = t.Text();
  if (!t.PasswordChar().empty()) {
    std::string masked;
    for (size_t i = 0; i < ui::CharCount(shown); ++i) masked += t.PasswordChar();
    shown = masked;
  }
  if (t.MultiLine()) {
    double y = inner.top();
    for (const std::string& line : ui::SplitLines(shown)) {
      p.setPen(TextColor(t, t.ForeColor()));
      p.drawText(QRectF(inner.left(), y, inner.width(), fm.height()), HAlign(t.Alignment()), Q(line));
      y += fm.height();
    }
    return;
  }
  const QString text = Q(shown);
  const double textW = fm.horizontalAdvance(text);
  double x0 = inner.left();
  if (t.Alignment() == ui::vbRightJustify) x0 = inner.right() - textW;
  if (t.Alignment() == ui::vbCenter) x0 = inner.left() + (inner.width() - textW) / 2;
  const std::u32string u = ui::ToU32(shown);
  auto xAt = [&](int chars) {
    return x0 + fm.horizontalAdvance(Q(ui::ToUtf8(std::u32string_view(u).substr(0, size_t(chars)))));
  };
  if (t.SelLength() > 0 && (focused || !t.HideSelection())) {
    const double a = xAt(t.SelStart()), e = xAt(t.SelStart() + t.SelLength());
    p.fillRect(QRectF(a, inner.top(), e - a, fm.height()), ToQColor(ui::vbHighlight));
  }
  p.setPen(TextColor(t, t.ForeColor()));
  p.drawText(QPointF(x0, inner.top() + fm.ascent()), text);
  if (t.SelLength() > 0 && (focused || !t.HideSelection())) {
    const double a = xAt(t.SelStart()), e = xAt(t.SelStart() + t.SelLength());
    p.save();
    p.setClipRect(QRectF(a, inner.top(), e - a, fm.height()));
    p.setPen(ToQColor(ui::vbHighlightText));
    p.drawText(QPointF(x0, inner.top() + fm.ascent()), text);
    p.restore();
  }
  if (focused && t.SelLength() == 0) {
    const double cx = xAt(t.SelStart());
    p.setPen(ToQColor(t.ForeColor()));
    p.drawLine(QPointF(cx, inner.top()), QPointF(cx, inner.top() + fm.height()));
  }
}

void CheckMark(QPainter& p, QRect box, bool grey) {
  p.setPen(QPen(grey ? ToQColor(ui::vbGrayText) : QColor(Qt::black), 2));
  p.drawLine(box.left() + 3, box.center().y(), box.center().x() - 1, box.bottom() - 3);
  p.drawLine(box.center().x() - 1, box.bottom() - 3, box.right() - 3, box.top() + 3);
}

void PaintListBox(QPainter& p, ui::ListBox& lb, QRect r) {
  p.fillRect(r, ToQColor(lb.BackColor()));
  const int b = ui::ControlBorderPixels(lb.Kind(), lb.BorderStyle());
  if (b) SunkenBorder(p, r.adjusted(0, 0, -1, -1));
  QFont font = ToQFont(lb.GetFont());
  p.setFont(font);
  const QRect inner = r.adjusted(b, b, -b, -b);
  p.setClipRect(inner);
  const int ih = std::max(1, Py(lb.ItemHeight()));
  const int check = lb.Style() == ui::vbListBoxCheckbox ? ih : 0;
  int y = inner.top();
  for (int i = lb.TopIndex(); i < lb.ListCount() && y < inner.bottom(); ++i, y += ih) {
    QRect row(inner.left(), y, inner.width(), ih);
    const bool current = i == lb.ListIndex();
    QRect textRect = row.adjusted(check + 2, 0, 0, 0);
    if (current) p.fillRect(textRect, ToQColor(ui::vbHighlight));
    if (check) {
      QRect box(row.left() + 1, row.top() + 1, ih - 2, ih - 2);
      p.setPen(ToQColor(ui::vbWindowText));
      p.setBrush(ToQColor(ui::vbWindowBackground));
      p.drawRect(box.adjusted(0, 0, -1, -1));
      p.setBrush(Qt::NoBrush);
      if (lb.Selected(i)) CheckMark(p, box, false);
    }
    p.setPen(current ? ToQColor(ui::vbHighlightText) : TextColor(lb, lb.ForeColor()));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, Q(lb.List(i)));
  }
}

void PaintComboBox(QPainter& p, ui::ComboBox& cb, QRect r, int arrowPx) {
  p.fillRect(r, ToQColor(cb.BackColor()));
  SunkenBorder(p, r.adjusted(0, 0, -1, -1));
  QRect button(r.right() - 1 - arrowPx, r.top() + 2, arrowPx, r.height() - 4);
  p.fillRect(button, ToQColor(ui::vbButtonFace));
  RaisedBorder(p, button.adjusted(0, 0, -1, -1), cb.DroppedDown());
  const QPoint c = button.center();
  QPolygon tri;
  tri << QPoint(c.x() - 3, c.y() - 1) << QPoint(c.x() + 3, c.y() - 1) << QPoint(c.x(), c.y() + 2);
  p.setBrush(ToQColor(ui::vbButtonText));
  p.setPen(Qt::NoPen);
  p.drawPolygon(tri);
  p.setBrush(Qt::NoBrush);
  p.setFont(ToQFont(cb.GetFont()));
  p.setPen(TextColor(cb, cb.ForeColor()));
  p.drawText(QRect(r.left() + 4, r.top() + 2, button.left() - r.left() - 6, r.height() - 4),
             Qt::AlignLeft | Qt::AlignVCenter, Q(cb.Text()));
}

void PaintCheckOrOption(QPainter& p, ui::Control& c, QRect r, const std::string& caption, int alignment, int value,
                        bool option) {
  p.fillRect(r, ToQColor(c.BackColor()));
  const int size = 13;
  const bool right = alignment == ui::vbRightJustify;
  QRect box(right ? r.right() - size : r.left(), r.center().y() - size / 2, size, size);
  p.setRenderHint(QPainter::Antialiasing, option);
  p.setPen(ToQColor(ui::vbButtonShadow));
  p.setBrush(ToQColor(value == ui::vbGrayed ? ui::vbButtonFace : ui::vbWindowBackground));
  if (option) {
    p.drawEllipse(box.adjusted(0, 0, -1, -1));
    if (value) {
      p.setBrush(ToQColor(ui::vbWindowText));
      p.drawEllipse(box.adjusted(4, 4, -5, -5));
    }
  } else {
    p.drawRect(box.adjusted(0, 0, -1, -1));
    if (value) CheckMark(p, box, value == ui::vbGrayed);
  }
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  p.setFont(ToQFont(c.GetFont()));
  p.setPen(TextColor(c, c.ForeColor()));
  QRect text = right ? QRect(r.left(), r.top(), r.width() - size - 4, r.height())
                     : QRect(r.left() + size + 4, r.top(), r.width() - size - 4, r.height());
  p.drawText(text, Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft), Q(ui::StripMnemonics(caption)));
}

void PaintButton(QPainter& p, ui::CommandButton& b, QRect r, bool focused) {
  p.fillRect(r, ToQColor(b.BackColor()));
  QRect frame = r.adjusted(0, 0, -1, -1);
  if (b.Default()) {
    p.setPen(Qt::black);
    p.drawRect(frame);
    frame.adjust(1, 1, -1, -1);
  }
  RaisedBorder(p, frame, false);
  p.setFont(ToQFont(b.GetFont()));
  p.setPen(TextColor(b, b.ForeColor()));
  p.drawText(r, Qt::AlignCenter, Q(ui::StripMnemonics(b.Caption())));
  if (focused) {
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(r.adjusted(4, 4, -5, -5));
  }
}

void PaintFrame(QPainter& p, ui::Frame& f, QRect r) {
  p.fillRect(r, ToQColor(f.BackColor()));
  QFont font = ToQFont(f.GetFont());
  p.setFont(font);
  QFontMetrics fm(font);
  const int top = fm.height() / 2;
  if (f.BorderStyle() == 1) {
    p.setPen(ToQColor(ui::vbButtonShadow));
    p.drawRect(r.adjusted(0, top, -2, -2));
    p.setPen(ToQColor(ui::vbHighlight3D));
    p.drawRect(r.adjusted(1, top + 1, -1, -1));
  }
  const QString caption = Q(ui::StripMnemonics(f.Caption()));
  if (!caption.isEmpty()) {
    QRect text(8, 0, fm.horizontalAdvance(caption) + 4, fm.height());
    p.fillRect(text, ToQColor(f.BackColor()));
    p.setPen(TextColor(f, f.ForeColor()));
    p.drawText(text, Qt::AlignCenter, caption);
  }
}

void PaintShape(QPainter& p, ui::Shape& s, QPoint modelOrigin) {
  const ui::Rect b = s.BoundsPx();
  ui::Shape::Outline o = s.OutlinePx();
  p.translate(modelOrigin);
  p.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath path;
  const QRectF outline(QPointF(o.left, o.top), QPointF(o.right, o.bottom));
  const QRectF bounds(b.left, b.top, b.Width(), b.Height());
  const bool oval = s.ShapeKind() == ui::vbShapeOval || s.ShapeKind() == ui::vbShapeCircle;
  auto shapePath = [&](const QRectF& rect) {
    QPainterPath pp;
    if (oval) {
      pp.addEllipse(rect);
    } else if (o.radius > 0) {
      pp.addRoundedRect(rect, o.radius, o.radius);
    } else {
      pp.addRect(rect);
    }
    return pp;
  };
  // Background, then the fill pattern, then the outline.
  if (s.BackStyle() == ui::vbOpaque) p.fillPath(shapePath(bounds), ToQColor(s.BackColor()));
  if (s.FillStyle() != ui::vbFSTransparent)
    p.fillPath(shapePath(bounds), QBrush(ToQColor(s.FillColor()), HatchOf(s.FillStyle())));
  if (s.BorderStyle() != ui::vbBSTransparent) {
    QPen pen(ToQColor(s.BorderColor()), s.BorderWidth(), BorderPenOf(s.BorderStyle()));
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(shapePath(outline));
  }
}

void PaintLine(QPainter& p, ui::LineControl& l, QPoint modelOrigin) {
  p.translate(modelOrigin);
  QPen pen(ToQColor(l.BorderColor()), l.BorderWidth(), BorderPenOf(l.BorderStyle()));
  p.setPen(pen);
  p.drawLine(QPointF(Fx(l.X1()) + 0.5, Fy(l.Y1()) + 0.5), QPointF(Fx(l.X2()) + 0.5, Fy(l.Y2()) + 0.5));
}

void PaintGrid(QPainter& p, ui::Grid& g, QRect r, bool focused) {
  const int b = ui::ControlBorderPixels(g.Kind(), g.BorderStyle());
  p.fillRect(r, ToQColor(g.BackColorBkg()));
  if (b) SunkenBorder(p, r.adjusted(0, 0, -1, -1));
  const QRect inner(b, b, Px(g.InnerWidth()), Py(g.InnerHeight()));
  p.setClipRect(inner);
  const int lw = g.GridLineWidth();
  for (int row = 0; row < g.Rows(); ++row) {
    auto top = g.RowTopShown(row);
    if (!top) continue;
    for (int col = 0; col < g.Cols(); ++col) {
      auto left = g.ColLeftShown(col);
      if (!left) continue;
      const bool fixed = row < g.FixedRows() || col < g.FixedCols();
      const bool current = row == g.Row() && col == g.Col();
      const bool selected = !fixed && !current && g.HighLight() != ui::flexHighlightNever && g.InSelection(row, col);
      const ui::GridCell& cell = g.Cell(row, col);
      ui::Color back = fixed ? g.BackColorFixed() : selected ? g.BackColorSel() : g.BackColor();
      ui::Color fore = fixed ? g.ForeColorFixed() : selected ? g.ForeColorSel() : g.ForeColor();
      if (cell.backColor != 0) back = cell.backColor;
      if (cell.foreColor != 0) fore = cell.foreColor;
      const QRect cellRect(Px(*left), Py(*top), Px(g.ColWidth(col)), Py(g.RowHeight(row)));
      const bool lines = fixed ? g.GridLinesFixed() != ui::flexGridNone : g.GridLines() != ui::flexGridNone;
      p.fillRect(cellRect, ToQColor(lines ? (fixed ? g.GridColorFixed() : g.GridColor()) : back));
      const QRect area = lines ? cellRect.adjusted(0, 0, -lw, -lw) : cellRect;
      p.fillRect(area, ToQColor(back));
      if (!cell.text.empty()) {
        p.setFont(ToQFont(g.CellFontOf(row, col)));
        p.setPen(ToQColor(fore));
        p.drawText(area.adjusted(2, 0, -2, 0), GridAlign(g.EffectiveAlignment(row, col)), Q(cell.text));
      }
      if (current && focused && g.FocusRect() != 0) {
        p.setPen(QPen(ToQColor(ui::vbWindowText), 1, Qt::DotLine));
        p.drawRect(area.adjusted(0, 0, -1, -1));
      }
    }
  }
}

void PaintSurface(QPainter& p, ui::Control& c, ui::Drawable& d, QRect r, const ui::Picture* picture, bool opaque,
                  QtBackend* backend) {
  if (opaque) p.fillRect(r, ToQColor(c.BackColor()));
  const int b = ui::ControlBorderPixels(c.Kind(), c.BorderStyle());
  if (b) SunkenBorder(p, r.adjusted(0, 0, -1, -1));
  p.setClipRect(r.adjusted(b, b, -b, -b));
  p.translate(b, b);
  if (picture && !picture->Empty()) {
    QImage img = backend->ImageOf(*picture);
    if (!img.isNull()) p.drawImage(QPoint(0, 0), img);
  }
  ReplayOps(p, d.DrawOps());
}

}  // namespace

void ControlView::paintEvent(QPaintEvent*) {
  if (!model) return;
  QPainter p(this);
  const QRect r = rect();
  const bool focused = model->HasFocus() && formView && formView->window()->isActiveWindow();
  switch (model->Kind()) {
    case ui::ControlKind::Label: PaintLabel(p, static_cast<ui::Label&>(*model), r); break;
    case ui::ControlKind::TextBox: PaintTextBox(p, static_cast<ui::TextBox&>(*model), r, model->HasFocus()); break;
    case ui::ControlKind::ListBox: PaintListBox(p, static_cast<ui::ListBox&>(*model), r); break;
    case ui::ControlKind::ComboBox:
      PaintComboBox(p, static_cast<ui::ComboBox&>(*model), r, backend_->ScrollBarPx());
      break;
    case ui::ControlKind::CheckBox: {
      auto& cb = static_cast<ui::CheckBox&>(*model);
      PaintCheckOrOption(p, cb, r, cb.Caption(), cb.Alignment(), cb.Value(), false);
      break;
    }
    case ui::ControlKind::OptionButton: {
      auto& ob = static_cast<ui::OptionButton&>(*model);
      PaintCheckOrOption(p, ob, r, ob.Caption(), ob.Alignment(), ob.Value() ? 1 : 0, true);
      break;
    }
    case ui::ControlKind::CommandButton:
      PaintButton(p, static_cast<ui::CommandButton&>(*model), r, focused);
      break;
    case ui::ControlKind::Frame: PaintFrame(p, static_cast<ui::Frame&>(*model), r); break;
    case ui::ControlKind::PictureBox: {
      auto& pb = static_cast<ui::PictureBox&>(*model);
      PaintSurface(p, pb, pb, r, &pb.GetPicture(), true, backend_);
      break;
    }
    case ui::ControlKind::UserControl: {
      auto& uc = static_cast<ui::UserControl&>(*model);
      PaintSurface(p, uc, uc, r, nullptr, uc.BackStyle() == ui::vbOpaque, backend_);
      break;
    }
    case ui::ControlKind::Image: {
      auto& im = static_cast<ui::Image&>(*model);
      QImage img = backend_->ImageOf(im.GetPicture());
      if (!img.isNull()) {
        if (im.Stretch()) {
          p.drawImage(r, img);
        } else {
          p.drawImage(QPoint(0, 0), img);
        }
      }
      break;
    }
    case ui::ControlKind::Shape: PaintShape(p, static_cast<ui::Shape&>(*model), modelOrigin_); break;
    case ui::ControlKind::Line: PaintLine(p, static_cast<ui::LineControl&>(*model), modelOrigin_); break;
    case ui::ControlKind::Grid: PaintGrid(p, static_cast<ui::Grid&>(*model), r, model->HasFocus()); break;
    case ui::ControlKind::HScrollBar:
    case ui::ControlKind::VScrollBar:
    case ui::ControlKind::Timer:
    case ui::ControlKind::CommonDialog: break;
  }
}

}  // namespace stx::qt
