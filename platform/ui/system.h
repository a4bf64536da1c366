#pragma once
// The screen, the printers and pictures, as the windows see them through the active backend.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/types.h"

namespace stx::ui {

class Form;

// Screen.TwipsPerPixelX / Y, Screen.Width / Height (twips).
int TwipsPerPixelX();
int TwipsPerPixelY();
double ScreenWidth();
double ScreenHeight();
// Pixels per millimetre of the screen, horizontally and vertically.
double ScreenPixelsPerMmX();
double ScreenPixelsPerMmY();
// The system's scroll-bar sizes (SM_CYHSCROLL, SM_CXVSCROLL) in twips.
double HScrollHeight();
double VScrollWidth();
// The program's icon on the display: the title bars and the task list show it for every window that has no icon of
// its own (a window without one otherwise shows the window system's empty box). An empty picture takes it away.
void ApplicationIcon(const Picture& icon);
// Screen.MousePointer: 11 shows the hourglass everywhere, 0 gives each window its own pointer back.
void ScreenMousePointer(int pointer);
int ScreenMousePointer();

// Twips and pixels.
inline double PixelsX(double twips) { return twips / TwipsPerPixelX(); }
inline double PixelsY(double twips) { return twips / TwipsPerPixelY(); }
inline double TwipsX(double pixels) { return pixels * TwipsPerPixelX(); }
inline double TwipsY(double pixels) { return pixels * TwipsPerPixelY(); }

// Text metrics of the active backend (twips): widest line and all lines of a text in a font.
double MeasureTextWidth(const Font& font, std::string_view text);
double MeasureTextHeight(const Font& font, std::string_view text);

// The default printer (none when no printer is installed) and the names of all printers.
std::optional<PrinterInfo> DefaultPrinter();
std::vector<std::string> Printers();
bool PrintPicture(const Picture& picture, std::string_view jobName, const PrintPlacement& at = {});

// The form as it looks on the screen (frame included), for printing.
Picture CaptureForm(Form& form);
// A picture from a file (the file is kept with it; pixels are read by the display backend).
Picture LoadPicture(std::string_view file);
// Writes a picture with pixels as a PNG file; false when it cannot.
bool SavePng(const Picture& picture, const std::string& path);

}  // namespace stx::ui
