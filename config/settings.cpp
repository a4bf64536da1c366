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

bool PlaceUsable(const WinPosRec& p, double minWidth, double minHeight) {
  for (float v : {p.Left, p.Top, p.Width, p.Height})
    if (!std::isfinite(v)) return false;
  if (p.Width <= 0 || p.Height <= 0 || p.Width < minWidth || p.Height < minHeight) return false;
  // Partly off the screen is pulled back by the window; wholly off it there is nothing to grab.
  const double screenW = stx::ui::ScreenWidth(), screenH = stx::ui::ScreenHeight();
  return p.Left < screenW && p.Top < screenH && p.Left + p.Width > 0 && p.Top + p.Height > 0;
}

const WinPosRec* SavedPlaceInFrame(int slot, double frameWidth, double frameHeight, double minWidth, double minHeight) {
  if (slot < 0 || slot >= kWinPosSlots) return nullptr;
  WinPosRec& p = WinPos()[static_cast<std::size_t>(slot)];
  const double needW = std::max(minWidth, frameWidth + kMinPlaceClientPixels * stx::ui::TwipsPerPixelX());
  const double needH = std::max(minHeight, frameHeight + kMinPlaceClientPixels * stx::ui::TwipsPerPixelY());
  if (PlaceUsable(p, needW, needH)) return &p;
  p = {};
  return nullptr;
}

void StorePlace(int slot, const stx::ui::Form& f) {
  if (slot < 0 || slot >= kWinPosSlots) return;
  WinPos()[static_cast<std::size_t>(slot)] = {static_cast<float>(f.Left()), static_cast<float>(f.Top()),
                                              static_cast<float>(f.Width()), static_cast<float>(f.Height())};
}

const WinPosRec* SavedPlace(int slot, const stx::ui::Form& f, double minWidth, double minHeight) {
  return SavedPlaceInFrame(slot, 2.0 * f.BorderPixels() * stx::ui::TwipsPerPixelX(),
                           (2.0 * f.BorderPixels() + f.CaptionPixels()) * stx::ui::TwipsPerPixelY(), minWidth,
                           minHeight);
}

CfgGlobals& Cfg() {
  static CfgGlobals globals;
  return globals;
}
