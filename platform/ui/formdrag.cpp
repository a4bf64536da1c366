#include "platform/ui/formdrag.h"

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
  w.OnMouseDown = [this](int button, int, float x, float y) { Down(button, x, y); };
  w.OnMouseMove = [this](int, int, float x, float y) { Move(x, y); };
  w.OnMouseUp = [this](int button, int, float, float) { Up(button); };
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
