/*
 * Drags a window by adding the pointer's distance from the grab point to the window's position.
 * Attach() chains onto a widget's three mouse handlers, so press, moves and release pass through
 * Down, Move and Up, which share the grab point and the dragging flag. The handlers capture this,
 * so the FormDrag must live as long as they can run.
 */
#include "platform/ui/formdrag.h"

#include <utility>

#include "platform/ui/constants.h"
#include "platform/ui/form.h"

namespace stx::ui {

void DesignCaptionlessChild(Form& f) {
  f.MDIChild(true);
  f.BorderStyle(vbSizable);
  f.ControlBox(false);
  f.MinButton(false);
  f.MaxButton(false);
  f.Caption("");
}

FormDrag::FormDrag(Form& form, int pointer) : form_(form), pointer_(pointer) {}

void FormDrag::Attach() { Attach(form_); }

void FormDrag::Attach(Widget& w) {
  // What the widget already does with the mouse (a table's caption takes the focus) goes on, the drag after it.
  w.OnMouseDown = [this, was = std::move(w.OnMouseDown)](int button, int shift, float x, float y) {
    if (was) was(button, shift, x, y);
    Down(button, x, y);
  };
  w.OnMouseMove = [this, was = std::move(w.OnMouseMove)](int button, int shift, float x, float y) {
    if (was) was(button, shift, x, y);
    Move(x, y);
  };
  w.OnMouseUp = [this, was = std::move(w.OnMouseUp)](int button, int shift, float x, float y) {
    if (was) was(button, shift, x, y);
    Up(button);
  };
}

void FormDrag::Down(int button, float x, float y) {
  if (button != vbLeftButton) return;
  grabX_ = x;
  grabY_ = y;
  dragging_ = true;
  Pointer(pointer_);
}

void FormDrag::Move(float x, float y) {
  if (!dragging_ || inMove_) return;
  inMove_ = true;
  // The coordinates count from the widget that moves along, so the grab point holds for the whole
  // drag: grabbed at 100, pointer now at 130, the window goes 30 to the right.
  form_.Move(form_.Left() + x - grabX_, form_.Top() + y - grabY_);
  inMove_ = false;
}

void FormDrag::Up(int button) {
  if (button != vbLeftButton || !dragging_) return;
  dragging_ = false;
  Pointer(vbDefault);
}

void FormDrag::Stop() {
  dragging_ = false;
  inMove_ = false;
}

void FormDrag::Pointer(int p) {
  form_.MousePointer(p);
  for (Widget* w : extra_) w->MousePointer(p);
}

}  // namespace stx::ui
