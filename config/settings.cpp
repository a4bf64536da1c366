/*
 * Owns the shared settings objects as function-local statics, each built with its defaults at
 * first use, and applies the rule for window places. StorePlace writes a window's rectangle into
 * its slot; SavedPlace and SavedPlaceInFrame work out the smallest acceptable size and leave the
 * check, the clearing and the fitting to TakePlace.
 */
#include "config/settings.h"

#include <algorithm>
#include <cmath>

#include "base/devcolumns.h"
#include "platform/ui/form.h"
#include "platform/ui/system.h"

ColumnIds& Columns() {
  static ColumnIds ids;
  return ids;
}

const char* ColumnCaption(int id) {
  if (id < 0 || id >= kColumnCount) return "";
  return kDevColumnCaptions[static_cast<std::size_t>(id)];
}

std::array<TabView, kTabViewCount>& TabViews() {
  static std::array<TabView, kTabViewCount> views;
  return views;
}

std::array<WinPosRec, kWinPosSlots>& WinPos() {
  static std::array<WinPosRec, kWinPosSlots> slots;
  return slots;
}

WinPosRec FitToScreen(WinPosRec p, double width, double height) {
  const double W = stx::ui::ScreenWidth(), H = stx::ui::ScreenHeight();
  // The size is cut first, so that screen - size cannot be negative. On a screen 15360 wide, a
  // place at 12000 with size 5000 ends at 17000 and moves to 10360; a size of 20000 becomes 15360
  // and opens at 0.
  const auto fit = [](double& at, double& size, double screen) {
    size = std::min(size, screen);
    if (at + size > screen) at = screen - size;
    if (at < 0) at = 0;
  };
  double left = p.Left, top = p.Top;
  fit(left, width, W);
  fit(top, height, H);
  return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(width), static_cast<float>(height)};
}

namespace {

const WinPosRec* TakePlace(int slot, PlaceKept kept, double ownWidth, double ownHeight, double needW, double needH) {
  if (slot < 0 || slot >= kWinPosSlots) return nullptr;
  WinPosRec& p = WinPos()[static_cast<std::size_t>(slot)];
  // The flags say which sizes come from the slot; the others are the window's own.
  const bool width = kept != PlaceKept::LeftTop, height = kept == PlaceKept::All;
  // The slot says whether anything was saved by its width, whichever values the window takes.
  bool usable = std::isfinite(p.Left) && std::isfinite(p.Top) && std::isfinite(p.Width) && p.Width >= needW;
  if (usable && kept != PlaceKept::LeftTopWidth) usable = std::isfinite(p.Height) && p.Height >= needH;
  if (!usable) {
    // A zeroed record has Width 0, which reads as not saved.
    p = {};
    return nullptr;
  }
  const WinPosRec fitted = FitToScreen(p, width ? p.Width : ownWidth, height ? p.Height : ownHeight);
  // Only the values this window takes go back into the slot. The returned pointer refers to the
  // slot itself, so a later StorePlace changes what it shows.
  p.Left = fitted.Left;
  p.Top = fitted.Top;
  if (width) p.Width = fitted.Width;
  if (height) p.Height = fitted.Height;
  return &p;
}

}  // namespace

const WinPosRec* SavedPlaceInFrame(int slot, double frameWidth, double frameHeight) {
  const double needW = frameWidth + kMinPlaceClientPixels * stx::ui::TwipsPerPixelX();
  const double needH = frameHeight + kMinPlaceClientPixels * stx::ui::TwipsPerPixelY();
  // The window's own size is passed as 0 because PlaceKept::All takes both sizes from the slot.
  return TakePlace(slot, PlaceKept::All, 0, 0, needW, needH);
}

bool PlaceWorthKeeping(const WinPosRec& p) {
  for (float v : {p.Left, p.Top, p.Width, p.Height})
    if (!std::isfinite(v)) return false;
  return p.Width >= kMinPlaceClientPixels * stx::ui::TwipsPerPixelX() && p.Height >= 0;
}

void StorePlace(int slot, const stx::ui::Form& f) {
  if (slot < 0 || slot >= kWinPosSlots || !f.ShownSinceLoad()) return;
  WinPos()[static_cast<std::size_t>(slot)] = {static_cast<float>(f.Left()), static_cast<float>(f.Top()),
                                              static_cast<float>(f.Width()), static_cast<float>(f.Height())};
}

const WinPosRec* SavedPlace(int slot, const stx::ui::Form& f, PlaceKept kept, double minWidth, double minHeight) {
  // With 15 twips per pixel and a border of 4 pixels the frame takes 120 twips and the client area
  // 240, so a width below 360 is refused.
  const double frameW = 2.0 * f.BorderPixels() * stx::ui::TwipsPerPixelX();
  const double frameH = (2.0 * f.BorderPixels() + f.CaptionPixels()) * stx::ui::TwipsPerPixelY();
  const double needW = std::max(minWidth, frameW + kMinPlaceClientPixels * stx::ui::TwipsPerPixelX());
  const double needH = std::max(minHeight, frameH + kMinPlaceClientPixels * stx::ui::TwipsPerPixelY());
  return TakePlace(slot, kept, f.Width(), f.Height(), needW, needH);
}

CfgGlobals& Cfg() {
  static CfgGlobals globals;
  return globals;
}
