/*
 * Keeps the device link's shared state in one static structure and hands out references to its
 * members, so callers change the state in place. The DevCoreCall functions look up their hook at
 * each call and fall back to doing nothing or to a default when it is empty, so services may be
 * registered at any time and in any order. ResetDeviceGlobals replaces the whole structure at
 * once.
 */
#include "link/device/dev_globals.h"

#include "link/device/ovsensor.h"
#include "platform/basic/datetime.h"
#include "platform/text/vbstring.h"

namespace {

const char* const kSignalModes = "Имп,Ток,Весы,Ручн,Имп+М,Ток+М";

// The initialisers are the start values that a reset restores; a new shared value belongs here,
// with its initialiser, or the reset will miss it.
struct DeviceState {
  std::array<int32_t, 3> commonLinkCh{0, 0, 0};
  std::array<int32_t, 2> chModeByLink{11, 15};
  int32_t identTries = 0;
  std::vector<Crc16Row> crc16;
  std::vector<std::shared_ptr<OvSensor>> rows{nullptr};
  std::shared_ptr<OvSensor> curDev;
  std::vector<std::string> signalModes = stx::Split(kSignalModes, ",");
  DevCoreHooks hooks;
};

DeviceState& State() {
  // Built at the first call, so the state is ready even for code that runs during static
  // initialisation.
  static DeviceState state;
  return state;
}

}  // namespace

std::array<int32_t, 3>& CommonLinkCh() { return State().commonLinkCh; }
std::array<int32_t, 2>& ChModeByLink() { return State().chModeByLink; }
int32_t& IdentTries() { return State().identTries; }

std::vector<Crc16Row>& Crc16List() { return State().crc16; }
int32_t Crc16ListLast() { return static_cast<int32_t>(State().crc16.size()) - 1; }

std::vector<std::shared_ptr<OvSensor>>& DevRows() {
  auto& rows = State().rows;
  // A caller may have cleared the vector through the reference; the empty element 0 is put back,
  // so rows count from 1 and DevRowCount cannot fall below 0.
  if (rows.empty()) rows.push_back(nullptr);
  return rows;
}
int32_t DevRowCount() { return static_cast<int32_t>(DevRows().size()) - 1; }
std::shared_ptr<OvSensor>& CurDev() { return State().curDev; }

std::vector<std::string>& SignalModeNames() { return State().signalModes; }

const std::vector<std::string>& DirectionNames() {
  // Constant, and therefore kept outside the state that a reset replaces.
  static const std::vector<std::string> names{" (Прямое)", " (Обратное)"};
  return names;
}

DevCoreHooks& DevCore() { return State().hooks; }

namespace DevCoreCall {

void ShowMsg(const std::string& text) {
  if (DevCore().ShowMsg) DevCore().ShowMsg(text);
}
void MarkLabel(int32_t label, int32_t backStyle) {
  if (DevCore().MarkLabel) DevCore().MarkLabel(label, backStyle);
}
void SetCalcType(int32_t calcType) {
  if (DevCore().SetCalcType) DevCore().SetCalcType(calcType);
}
int32_t WorkType() { return DevCore().WorkType ? DevCore().WorkType() : 0; }
bool ResultsWinExists() { return DevCore().ResultsWinExists ? DevCore().ResultsWinExists() : false; }
void ResultsCalcFlagTrue() {
  if (DevCore().ResultsCalcFlagTrue) DevCore().ResultsCalcFlagTrue();
}
int32_t CurTabView() { return DevCore().CurTabView ? DevCore().CurTabView() : -1; }
void TableUpdateRow(OvSensor& row, int32_t n) {
  if (DevCore().TableUpdateRow) DevCore().TableUpdateRow(row, n);
}
void TabWinUpdateRow(int32_t grow) {
  if (DevCore().TabWinUpdateRow) DevCore().TabWinUpdateRow(grow);
}
int32_t TabWinRowsCount() { return DevCore().TabWinRowsCount ? DevCore().TabWinRowsCount() : 0; }
int32_t TabWinDRow(int32_t grow) { return DevCore().TabWinDRow ? DevCore().TabWinDRow(grow) : 0; }

std::chrono::year_month_day SaveDate() {
  if (DevCore().SaveDate) return DevCore().SaveDate();
  const stx::Date d = stx::Today();
  // The calendar types take month and day as unsigned numbers, hence the casts.
  return std::chrono::year_month_day{std::chrono::year{stx::Year(d)},
                                     std::chrono::month{static_cast<unsigned>(stx::Month(d))},
                                     std::chrono::day{static_cast<unsigned>(stx::Day(d))}};
}

void MainBarEnabled(bool enabled) {
  if (DevCore().MainBarEnabled) DevCore().MainBarEnabled(enabled);
}
void PrintForm(stx::ui::Form& form) {
  if (DevCore().PrintForm) DevCore().PrintForm(form);
}
bool ReadWaterInputs() { return DevCore().ReadWaterInputs && DevCore().ReadWaterInputs(); }

}  // namespace DevCoreCall

// References to the members themselves stay valid, but those to rows or list elements do not. A
// record survives only where another shared pointer holds it.
void ResetDeviceGlobals() { State() = DeviceState(); }
