/*
 * Holds the busy flag, the port list and two hooks through which lower layers reach the main
 * window without knowing it. While a hook is empty, its call is skipped.
 */
#include "base/splmainm.h"

#include "platform/basic/numeric.h"
#include "platform/serial/serial.h"

namespace SplMainM {

namespace {
bool gBusy = false;
std::function<void(bool)>& Enabler() {
  static std::function<void(bool)> enabler;
  return enabler;
}
}  // namespace

void SetBusy(bool flag) {
  if (flag == gBusy) return;
  // Stored before the hook runs, so a hook that asks GetBusy sees the new value.
  gBusy = flag;
  if (Enabler()) Enabler()(!flag);
}

bool GetBusy() { return gBusy; }

// Registering does not call the hook: a flag set earlier reaches the window only at its next
// change.
void SetMainEnabler(std::function<void(bool enabled)> enabler) { Enabler() = std::move(enabler); }

namespace {
std::function<void(int32_t)>& Colorer() {
  static std::function<void(int32_t)> colorer;
  return colorer;
}
}  // namespace

void SetMainColor(bool flag) {
  if (Colorer()) Colorer()(flag ? kMainColorCounting : kMainColorIdle);
}

void SetMainColorer(std::function<void(int32_t color)> colorer) { Colorer() = std::move(colorer); }

}  // namespace SplMainM

std::vector<std::string>& ComPortNames() {
  static std::vector<std::string> names;
  return names;
}

void RefreshComPortNames() { ComPortNames() = stx::serial::ComPortNames(); }

bool ComPortPresent(int32_t number) {
  // Compared as numbers, since the entries are texts such as "3".
  for (const auto& entry : ComPortNames())
    if (stx::Val(entry) == number) return true;
  return false;
}
