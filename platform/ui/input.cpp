#include "platform/ui/input.h"

#include "platform/ui/controls.h"
#include "platform/ui/text_layout.h"

namespace stx::ui::input {

namespace {
// The widget that really takes a mouse action at (x, y), with the point in its coordinates.
Widget* Target(Widget& w, double& x, double& y) {
  Widget* t = &w;
  while (t) {
    if (!t->IsShown()) return nullptr;
    if (t->IsEnabledAll()) return t;
    if (t->IsForm()) return nullptr;
    auto* c = static_cast<Control*>(t);
    if (c->IsWindowed() || !c->Parent()) return nullptr;
    x += c->Left();
    y += c->Top();
    t = &c->Parent()->Self();
  }
  return nullptr;
}

Form* FormOf(Widget& w) { return w.ParentForm(); }

// The steps of a click, each after the one before only while the widget clicked, the widget taking the click and
// their form's window are still there: a handler may unload the form or the control (an element of a control
// array), and the display's view of the control, which delivers the rest of the click, goes with it.
class Gesture {
 public:
  Gesture(Widget& w, Widget& t) : clicked_(w), taker_(t) {}
  bool Gone() const { return clicked_.Gone() || taker_.Gone(); }

 private:
  WidgetWatch clicked_, taker_;
};

}  // namespace

bool MouseDown(Widget& w, int button, int shift, double x, double y) {
  const EventScope scope;
  Widget* t = Target(w, x, y);
  if (!t) return false;
  t->InputMouseDown(button, shift, x, y);
  return true;
}

bool MouseMove(Widget& w, int button, int shift, double x, double y) {
  const EventScope scope;
  Widget* t = Target(w, x, y);
  if (!t) return false;
  t->InputMouseMove(button, shift, x, y);
  return true;
}

bool MouseUp(Widget& w, int button, int shift, double x, double y) {
  const EventScope scope;
  Widget* t = Target(w, x, y);
  if (!t) return false;
  t->InputMouseUp(button, shift, x, y);
  return true;
}

bool Click(Widget& w, std::optional<double> x, std::optional<double> y, int button, int shift) {
  const EventScope scope;
  double px = x ? *x : w.Width() / 2, py = y ? *y : w.Height() / 2;
  Widget* t = Target(w, px, py);
  if (!t) return false;
  const Gesture g(w, *t);
  t->InputMouseDown(button, shift, px, py);
  if (g.Gone()) return true;
  t->InputMouseUp(button, shift, px, py);
  if (g.Gone()) return true;
  if (button == vbLeftButton) t->InputClick();
  return true;
}

bool DblClick(Widget& w, std::optional<double> x, std::optional<double> y) {
  const EventScope scope;
  double px = x ? *x : w.Width() / 2, py = y ? *y : w.Height() / 2;
  Widget* t = Target(w, px, py);
  if (!t) return false;
  const Gesture g(w, *t);
  t->InputMouseDown(vbLeftButton, 0, px, py);
  if (g.Gone()) return true;
  t->InputMouseUp(vbLeftButton, 0, px, py);
  if (g.Gone()) return true;
  t->InputClick();
  if (g.Gone()) return true;
  t->InputDblClick();
  if (g.Gone()) return true;
  t->InputMouseUp(vbLeftButton, 0, px, py);
  return true;
}

int KeyAscii(int keyCode, int shift) {
  // With Ctrl a letter gives its control character (Ctrl+A is 1), which no edit box takes as text.
  if (keyCode >= vbKeyA && keyCode <= vbKeyZ && (shift & vbCtrlMask)) return keyCode - vbKeyA + 1;
  if (keyCode >= vbKeyA && keyCode <= vbKeyZ) return (shift & vbShiftMask) ? keyCode : keyCode + 32;
  if (keyCode >= vbKey0 && keyCode <= vbKey9) return keyCode;
  if (keyCode >= vbKeyNumpad0 && keyCode <= vbKeyNumpad9) return '0' + (keyCode - vbKeyNumpad0);
  switch (keyCode) {
    case vbKeySpace:
    case vbKeyReturn:
    case vbKeyEscape:
    case vbKeyBack: return keyCode;
    case vbKeyDecimal: return '.';
    case vbKeySubtract: return '-';
    case vbKeyAdd: return '+';
    case vbKeyMultiply: return '*';
    case vbKeyDivide: return '/';
    default: return 0;
  }
}

void Key(Form& f, int keyCode, int shift) {
  const EventScope scope;
  if (!f.IsLoaded()) return;
  if (!f.SendKeyDown(keyCode, shift)) return;
  if (int ascii = KeyAscii(keyCode, shift); ascii && !(shift & (vbCtrlMask | vbAltMask))) f.SendKeyPress(ascii);
  f.SendKeyUp(keyCode, shift);
}

void KeyOn(Control& c, int keyCode, int shift) {
  Form* f = FormOf(c);
  if (!f || !c.SetFocus()) return;
  Key(*f, keyCode, shift);
}

void Type(Form& f, std::string_view text) {
  const EventScope scope;
  for (char32_t ch : ToU32(text)) f.SendKeyPress(int(ch));
}

void TypeOn(Control& c, std::string_view text) {
  Form* f = FormOf(c);
  if (!f || !c.SetFocus()) return;
  Type(*f, text);
}

bool Close(Form& f) {
  const EventScope scope;
  return f.InputClose(vbFormControlMenu);
}

}  // namespace stx::ui::input
