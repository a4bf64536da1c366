#pragma once
// Module state of the application core that the device link and the rig need: the busy flag, the main window's
// tint and the list of present COM ports.
// SplMainM spreads over base/ (appstate.h, water.h), config/devrows.h and app/core/splmain_app.h, each part in
// the lowest layer that can hold it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace SplMainM {

// Stores the busy flag. Only when the value changes is the main window enabled or disabled (disabled while busy),
// through the hook the main window registers. Callers keep the previous value (GetBusy) and set it back.
void SetBusy(bool flag);
bool GetBusy();

// Keeps the busy flag set for its own life and then puts the previous value back, so that nested operations
// leave the flag as the outer one expects.
class BusyScope {
 public:
  BusyScope() : previous_(GetBusy()) { SetBusy(true); }
  ~BusyScope() { SetBusy(previous_); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool previous_;
};

// The main window registers how it is enabled; an empty function removes the hook.
void SetMainEnabler(std::function<void(bool enabled)> enabler);

// The main window's background colour: &HC0C040 while a run counts (flag True), &HC00000 otherwise; applied
// through the hook the main window registers (SetMainColorer; an empty function removes it).
constexpr int32_t kMainColorCounting = 0xC0C040;
constexpr int32_t kMainColorIdle = 0xC00000;
void SetMainColor(bool flag);
void SetMainColorer(std::function<void(int32_t color)> colorer);

}  // namespace SplMainM

// The numbers of the COM ports present on the computer, ascending, as texts ("1", "3"): built at start and again
// by the settings dialog (RefreshComPortNames); the serial lines refuse a port number not in it.
std::vector<std::string>& ComPortNames();
void RefreshComPortNames();

// Whether COM`number` is among ComPortNames.
bool ComPortPresent(int32_t number);
