/*
 * Keeps the table of window factories by device type code and the hooks of the range window, both
 * filled by the window code and used by drivers. ShowView looks up, makes, fills and shows a
 * window in one call.
 */
#include "drivers/common/hooks.h"

#include <map>

namespace drv {

ViewWindow::~ViewWindow() = default;

namespace {
std::map<int32_t, ViewFactory>& Views() {
  // Built at the first call, so a registration finds the map ready however early it comes.
  static std::map<int32_t, ViewFactory> views;
  return views;
}
}  // namespace

void RegisterView(int32_t code, ViewFactory make) {
  if (make) {
    Views()[code] = std::move(make);
  } else {
    Views().erase(code);
  }
}

ViewFactory FindView(int32_t code) {
  auto it = Views().find(code);
  return it == Views().end() ? ViewFactory{} : it->second;
}

bool ShowView(std::unique_ptr<ViewWindow>& view, int32_t code, DeviceDriver& driver, OvSensor& snr) {
  if (!view) {
    auto make = FindView(code);
    if (!make) return false;
    view = make(driver);
    if (!view) return false;
  }
  view->CreateView(snr);
  view->ShowModal();
  // ShowModal returns after the window is closed, so the next call makes a fresh one.
  view.reset();
  return true;
}

RangeHooks& Range() {
  static RangeHooks hooks;
  return hooks;
}

namespace RangeCall {
// Calling an empty std::function throws, hence the test before this and the other hook calls.
bool Loaded() { return Range().Loaded && Range().Loaded(); }
void CoeffK(float v) {
  if (Range().CoeffK) Range().CoeffK(v);
}
void CoeffP(float v) {
  if (Range().CoeffP) Range().CoeffP(v);
}
void RangeDModeUpdate(int32_t rdm) {
  if (Range().RangeDModeUpdate) Range().RangeDModeUpdate(rdm);
}
}  // namespace RangeCall

}  // namespace drv
