/*
 * Implements the timer and scroll bar controls on top of the shared control base. A timer holds at
 * most one backend timer id, and Sync starts or stops it to agree with the form's loaded state,
 * the enabled flag and the interval; the setters drop a running one first, so that Sync starts
 * afresh. Scroll bar input by drag, step, page or key is clamped before it is stored, and raises
 * events only when the value really changes.
 */
#include "platform/ui/controls.h"

#include <algorithm>

#include "platform/ui/backend.h"
#include "platform/ui/form.h"

namespace stx::ui {

// ---------------------------------------------------------------------------------------------------- Timer

Timer::Timer(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::Timer, false) {
  Timer::ResetToDefaults();
}

Timer::~Timer() {
  if (id_)
    if (Backend* b = ActiveBackend()) b->StopTimer(id_);
}

void Timer::ResetToDefaults() {
  Control::ResetToDefaults();
  c_.tabStop = false;
  interval_ = 0;
  if (id_) {
    if (Backend* b = ActiveBackend()) b->StopTimer(id_);
    id_ = 0;
  }
}

void Timer::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  interval_ = static_cast<const Timer&>(other).interval_;
  Sync();
}

void Timer::Interval(int ms) {
  Use();
  if (ms == interval_) return;
  // A negative interval becomes 0, which Sync treats as switched off.
  interval_ = std::max(0, ms);
  // A new interval counts from now.
  if (id_) {
    CurrentBackend().StopTimer(id_);
    id_ = 0;
  }
  Sync();
}

void Timer::Enabled(bool on) {
  Use();
  if (c_.enabled == on) return;
  c_.enabled = on;
  if (id_) {
    CurrentBackend().StopTimer(id_);
    id_ = 0;
  }
  Sync();
}

// Safe to repeat: it acts only when the wanted state and id_ disagree. The form calls it for its
// timers after loaded_ changes, on load and on unload.
void Timer::Sync() {
  const Form* f = ParentForm();
  const bool want = f && f->IsLoaded() && c_.enabled && interval_ > 0;
  if (want && !id_) {
    id_ = CurrentBackend().StartTimer(interval_, [this] {
      const Form* form = ParentForm();
      // Tested at each tick, so one that arrives after the form is unloaded raises nothing.
      if (form && form->IsLoaded() && OnTimer) OnTimer();
    });
  } else if (!want && id_) {
    if (Backend* b = ActiveBackend()) b->StopTimer(id_);
    id_ = 0;
  }
}

// ---------------------------------------------------------------------------------------------------- ScrollBar

ScrollBar::ScrollBar(Container* parent, std::string name, int index, bool vertical)
    : Control(parent, std::move(name), index, vertical ? ControlKind::VScrollBar : ControlKind::HScrollBar, true),
      vertical_(vertical) {
  ScrollBar::ResetToDefaults();
}

void ScrollBar::ResetToDefaults() {
  Control::ResetToDefaults();
  min_ = 0;
  max_ = 32767;
  value_ = 0;
  smallChange_ = largeChange_ = 1;
}

void ScrollBar::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const ScrollBar&>(other);
  min_ = o.min_;
  max_ = o.max_;
  value_ = o.value_;
  smallChange_ = o.smallChange_;
  largeChange_ = o.largeChange_;
}

// min_ may be the larger end, and std::clamp needs its bounds in order: 100 to 0 clamps to 0..100.
int ScrollBar::Clamp(int v) const { return std::clamp(v, std::min(min_, max_), std::max(min_, max_)); }

void ScrollBar::Value(int v) {
  Use();
  v = Clamp(v);
  if (v == value_) return;
  value_ = v;
  Changed();
  Raise(OnChange);
}

void ScrollBar::InputDragTo(int value) {
  value = Clamp(value);
  if (value == value_) return;
  value_ = value;
  Changed();
  Raise(OnScroll);
  Raise(OnChange);
}

// The sign makes a positive step move towards max_: with min_ 100, max_ 0 and a small change of 5,
// one step from 50 gives 45.
void ScrollBar::InputStep(int lines) { Value(value_ + lines * smallChange_ * (max_ >= min_ ? 1 : -1)); }
void ScrollBar::InputPage(int pages) { Value(value_ + pages * largeChange_ * (max_ >= min_ ? 1 : -1)); }

void ScrollBar::InputKeyDown(int& keyCode, int shift) {
  Widget::InputKeyDown(keyCode, shift);
  switch (keyCode) {
    case vbKeyLeft:
    case vbKeyUp: InputStep(-1); break;
    case vbKeyRight:
    case vbKeyDown: InputStep(1); break;
    case vbKeyPageUp: InputPage(-1); break;
    case vbKeyPageDown: InputPage(1); break;
    case vbKeyHome: Value(min_); break;
    case vbKeyEnd: Value(max_); break;
    default: break;
  }
}

}  // namespace stx::ui
