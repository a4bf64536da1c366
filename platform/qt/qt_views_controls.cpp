/*
 * Mirrors one model control in a Qt widget. Sync carries state from the model to Qt (geometry,
 * visibility, tooltip, cursor, scroll bars, drop-down menu), while mouse, scroll bar and menu
 * events travel back as Input calls on the model. The two directions must not feed each other, so
 * Sync blocks the bars' signals while it writes to them. The model pointer can be null while the
 * widget still exists, so handlers test it first, and some test it again after a call into the
 * model.
 */
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

#include "platform/qt/qt_views_internal.h"
#include "platform/ui/input.h"
#include "platform/ui/system.h"

namespace stx::qt {

// ---------------------------------------------------------------------------------------------------- ControlView

ControlView::ControlView(QtBackend* backend, ui::Control* control, FormView* form, QWidget* parent)
    : QWidget(parent), model(control), formView(form), backend_(backend) {
  // Neither the widget nor its bars take the focus; mousePressEvent hands it to the form view
  // instead.
  setFocusPolicy(Qt::NoFocus);
  // Without tracking, Qt reports moves only while a button is held.
  setMouseTracking(true);
  // Shapes and lines take no mouse input: it goes to what lies below them.
  if (control->Kind() == ui::ControlKind::Shape || control->Kind() == ui::ControlKind::Line)
    setAttribute(Qt::WA_TransparentForMouseEvents);
  if (control->Kind() == ui::ControlKind::HScrollBar || control->Kind() == ui::ControlKind::VScrollBar) {
    const bool vertical = control->Kind() == ui::ControlKind::VScrollBar;
    QScrollBar* bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, this);
    bar->setFocusPolicy(Qt::NoFocus);
    (vertical ? vbar_ : hbar_) = bar;
    // Steps and pages are passed on as relative moves, so the model works out the new value.
    // Slider moves fall into the default case: a drag reaches the model once, with the final
    // position, when the slider is released.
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
  if (control->Kind() == ui::ControlKind::ListBox) {
    // Shown while the list holds more items than fit: the operator reaches the last ones with it too.
    vbar_ = new QScrollBar(Qt::Vertical, this);
    vbar_->setFocusPolicy(Qt::NoFocus);
    vbar_->hide();
    // valueChanged also fires on setValue and on clamping by setRange, so code that updates this
    // bar from the model has to block its signals.
    QObject::connect(vbar_, &QScrollBar::valueChanged, this, [this](int value) {
      if (model) static_cast<ui::ListBox*>(model)->InputScrollTo(value);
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
  // The menu is also a Qt child of this widget. Deleting it here removes it from the child list
  // before the base destructor deletes the remaining children.
  if (dropDown_) delete dropDown_;
}

QPoint ControlView::InnerOrigin() const {
  if (!model) return QPoint(0, 0);
  const int b = ui::ControlBorderPixels(model->Kind(), model->BorderStyle());
  return QPoint(b, b);
}

// Places the widget at the model's bounds, shifted by origin in pixels. Geometry is set before the
// scroll bars are synced, because list box and plain scroll bars are laid out from the widget's
// current size.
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
    // modelOrigin_ is where the model's zero point falls inside the widget. With BorderWidth 3 and
    // left 10, m is 2, the widget starts at 8 and the offset is -8, so model pixel 10 is drawn at
    // 2.
    modelOrigin_ = QPoint(m - b.left, m - b.top);
  } else if (c.Kind() == ui::ControlKind::Line) {
    auto& l = static_cast<ui::LineControl&>(c);
    const int m = l.BorderWidth() + 1;
    // The margin and the extra pixel keep a flat line from getting an empty widget: height 0 with
    // BorderWidth 1 gives m = 2 and 5 pixels.
    r = QRect(origin.x() + Px(c.Left()) - m, origin.y() + Py(c.Top()) - m, Px(c.Width()) + 2 * m + 1,
              Py(c.Height()) + 2 * m + 1);
    modelOrigin_ = QPoint(m - Px(c.Left()), m - Py(c.Top()));
  }
  if (geometry() != r) setGeometry(r);
  // isHidden tells whether this widget itself was hidden; isVisible would also be false while a
  // parent is not shown.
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
    // Each bar's handler sends both values, so an unblocked change to one would send the model a
    // stale value from the other.
    QSignalBlocker bh(hbar_), bv(vbar_);
    hbar_->setVisible(g.HScrollShown());
    vbar_->setVisible(g.VScrollShown());
    hbar_->setGeometry(b, b + ih, iw, sb);
    vbar_->setGeometry(b + iw, b, sb, ih);
    // The lowest scroll position is the first column after the fixed ones: with one fixed column
    // the range starts at 1.
    hbar_->setRange(g.FixedCols(), g.MaxLeftCol());
    vbar_->setRange(g.FixedRows(), g.MaxTopRow());
    hbar_->setValue(g.LeftCol());
    vbar_->setValue(g.TopRow());
    return;
  }
  if (c.Kind() == ui::ControlKind::ListBox) {
    auto& lb = static_cast<ui::ListBox&>(c);
    const int b = ui::ControlBorderPixels(c.Kind(), c.BorderStyle());
    const int sb = backend_->ScrollBarPx();
    QSignalBlocker block(vbar_);
    vbar_->setVisible(lb.VScrollShown());
    vbar_->setGeometry(width() - b - sb, b, sb, std::max(0, height() - 2 * b));
    vbar_->setRange(0, lb.MaxTopIndex());
    vbar_->setSingleStep(1);
    vbar_->setPageStep(lb.VisibleCount());
    vbar_->setValue(lb.TopIndex());
    return;
  }
  auto& s = static_cast<ui::ScrollBar&>(c);
  QScrollBar* bar = hbar_ ? hbar_ : vbar_;
  QSignalBlocker block(bar);
  bar->setGeometry(rect());
  // Qt needs a minimum no larger than its maximum. Min 100 and Max 0 become the range 0 to 100
  // drawn reversed, so values pass through unchanged.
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
    // A menu can hide before its picked action is triggered. Queuing lets InputChoose(i) run
    // first; -1 is sent only if the model still counts as dropped down, meaning nothing was
    // picked.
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
    // Hiding runs the aboutToHide handler too, which disposes of the menu; the model is already
    // closed, so no -1 is sent.
    dropDown_->hide();
  }
}

// Converts widget pixels to twips, measured from inside the border for picture boxes and user
// controls. With a 2-pixel border and 15 twips per pixel, x = 12 gives 150. On false, x and y stay
// unset.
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
  // Activating the form can run model code that clears the pointer, so the earlier test no longer
  // counts.
  if (!model) return;
  ui::input::MouseDown(*model, ButtonOf(e->button()), ShiftOf(e->modifiers()), x, y);
}

void ControlView::mouseReleaseEvent(QMouseEvent* e) {
  double x, y;
  if (!ModelPoint(e, x, y)) return;
  ui::Control* c = model;
  ui::input::MouseUp(*c, ButtonOf(e->button()), ShiftOf(e->modifiers()), x, y);
  if (!model) return;
  // A click needs the left button released inside the widget. The release that ends a double click
  // sends MouseUp but no second click.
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
  // Set even when the control is disabled, so the following release sends no click to it or its
  // container.
  dblPending_ = true;
  if (model->IsShown() && model->IsEnabledAll()) model->InputDblClick();
}

void ControlView::mouseMoveEvent(QMouseEvent* e) {
  double x, y;
  if (!ModelPoint(e, x, y)) return;
  ui::input::MouseMove(*model, ButtonsOf(e->buttons()), ShiftOf(e->modifiers()), x, y);
}

}  // namespace stx::qt
