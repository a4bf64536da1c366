#pragma once
// General window routines shared by the program's windows: the system's scroll-bar sizes, the start-up check of
// the system decimal separator, the fonts of the designs, the highlight of a label used as a command, the printing of a window as a picture
// of the screen, and the broadcast of the standard answer delay on the device line.
// OrvantGf spreads over base/splpubv.h, link/makeframe.h (MakeFrame) and this header, each part in the lowest
// layer that can hold it.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/types.h"

namespace stx::ui {
class Form;
class Label;
}  // namespace stx::ui

namespace OrvantGf {

// Height of a horizontal and width of a vertical scroll bar, in twips.
float HScrollHeight();
float VScrollWidth();

// True when the system decimal separator is not ".": the number 0 formatted "0." by the system's number
// formatting does not end in ".". The system's formatting is that of the user's numeric locale (LC_ALL,
// LC_NUMERIC, LANG), read without changing the program's own locale.
bool BadDecimalSep();
// The separator the system's formatting uses; a test may put its own source in place (an empty function restores
// the system's).
std::string SystemDecimalSeparator();
void SetDecimalSeparatorSource(std::function<std::string()> source);

// Asks "Распечатать форму" <caption>?" and prints the window's screen picture on the default printer: at most at
// maxScale times its screen size (<= 0: 1), 35 mm from the left and 15 mm from the top, on the turned page when that
// prints it larger. Nothing for a window without width or height.
void PrintFormImage(stx::ui::Form& frm, double maxScale);

using stx::ui::MakeFont;

}  // namespace OrvantGf

namespace SplPubV {

// Marks (1, opaque: the label's back colour shows) or unmarks (0, transparent) a label used as a command; a missing
// label is ignored.
void MarkLabel(stx::ui::Label* label, int backStyle);

// Broadcasts the standard answer delay: a ModBus write of one register (register 2, value delay) to address 0,
// sent twice on the open device line (no device answers a broadcast). Reports nothing.
void WriteRtsDelay(int16_t& delay);

}  // namespace SplPubV
