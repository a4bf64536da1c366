#pragma once
// The Qt 6 Widgets display of the window model. Every form and control of the model is shown by a generic widget
// at its twips position (pixels = twips / twips per pixel); drawing surfaces are replayed with QPainter; mouse and
// keys go back into the model through its input layer; boxes and modal forms run nested event loops; descriptors
// are watched with QSocketNotifier. No window of the program is written against Qt.
//
//   int main(int argc, char** argv) {
//     stx::qt::UseQt(argc, argv);       // the display is the active backend from here on
//     ... show the main window ...
//     int rc = stx::qt::Exec();          // until the last form is unloaded
//     stx::ui::ShutdownUi();
//   }
#include <QColor>
#include <QFont>
#include <QImage>

#include "platform/ui/backend.h"
#include "platform/ui/form.h"

class QWidget;

namespace stx::qt {

// Makes the Qt display the active backend; creates the application object when there is none yet (argc and argv
// must outlive it, as QApplication requires).
ui::Backend& UseQt(int& argc, char** argv);
// Whether the active backend is the Qt display.
bool Active();
// Runs the event loop until no form is loaded any more (or QApplication::quit, or Quit); returns the loop's code.
int Exec();
// Ends Exec's loop with 0 and every loop running inside it (a modal window's, a box's, a wait's); a loop begun later
// in this run returns at once. What waited in them goes on to its end and returns towards Exec: the program's end,
// whatever loop it comes in.
void Quit();
// Brings every widget up to date with the model at once (changes are otherwise applied on the next loop turn).
void SyncNow();
// For tests: while on, the program's requests that the window manager raise and activate one of its windows (a form
// shown or activated) go out only when the event loop next runs, as a busy manager carries them out late: what the
// program brings forward meanwhile shows whether it waits for them.
void HandActivationsLate(bool on);
// The widget that shows a form or control, nullptr when it has none (not shown yet, or no widget of its own).
QWidget* ViewOf(const ui::Widget& w);
// The form as drawn, its client area (a top-level window's frame is the window manager's).
QImage GrabForm(ui::Form& form);

QFont ToQFont(const ui::Font& font);
QColor ToQColor(ui::Color color);

}  // namespace stx::qt
