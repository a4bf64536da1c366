#pragma once
// What the operator does, in model terms: clicks, double clicks, keys, typing, closing a window. Tests drive forms
// through these; the Qt backend turns its input into the same calls, so both go the same way through the model.
#include <optional>
#include <string_view>

#include "platform/ui/form.h"
#include "platform/ui/widget.h"

namespace stx::ui::input {

// A click at a point of the widget (twips in the widget; its centre by default): MouseDown, MouseUp, Click.
// A hidden widget, or a disabled window, takes no click (false); a disabled drawn control passes it to its container.
// A handler that unloads the form or destroys the control (an element of a control array) ends the click there, as
// on the display: the rest of it is not raised and the form is not loaded again (true: the click was taken).
bool Click(Widget& w, std::optional<double> x = {}, std::optional<double> y = {}, int button = vbLeftButton,
           int shift = 0);
// MouseDown, MouseUp, Click, DblClick, MouseUp, ended as a click is.
bool DblClick(Widget& w, std::optional<double> x = {}, std::optional<double> y = {});
bool MouseDown(Widget& w, int button, int shift, double x, double y);
bool MouseMove(Widget& w, int button, int shift, double x, double y);
bool MouseUp(Widget& w, int button, int shift, double x, double y);

// The character a key gives (0 for none): letters (upper case with Shift, control characters with Ctrl), digits,
// blank, Enter, Esc, Backspace.
int KeyAscii(int keyCode, int shift);
// A key pressed on a form: KeyDown, KeyPress when the key gives a character, KeyUp (through the preview, Tab and
// the default/cancel buttons as the window system does).
void Key(Form& f, int keyCode, int shift = 0);
// The same with the focus first given to the control.
void KeyOn(Control& c, int keyCode, int shift = 0);
// Typed text: a KeyPress per character to the focused control.
void Type(Form& f, std::string_view text);
void TypeOn(Control& c, std::string_view text);
// The operator closes the window (its close box); false when QueryUnload or Unload refused.
bool Close(Form& f);

}  // namespace stx::ui::input
