#pragma once
// State of the device link that several layers share: the link settings the identification and the channel
// bracket read, the firmware checksum list, the device rows, the shared lists the device record consults, and the
// small services of the application core that the record and the device commands call. The core and the
// configuration fill and register these at start; the device code below them never includes them.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class OvSensor;
namespace stx::ui {
class Form;
}

// ---- link settings ----
// The three common RS-485 link channels (0 = not set), indexed 0..2 (a record's ConChIndex 1..3 names one).
std::array<int32_t, 3>& CommonLinkCh();
// The counter-unit switch mode per link: element 0 for RS-232 and BitBus (11), element 1 for RS-485 (15).
std::array<int32_t, 2>& ChModeByLink();
// The link variant that answered the last identification: 1 BitBus, 2 ModBus on RS-485, 3 ModBus on RS-232;
// 0 before any (identification then starts with 2).
int32_t& IdentTries();

// ---- firmware checksum list ----
struct Crc16Row {
  std::string Name;      // column 0: a text that occurs in the model name of the devices it applies to
  int32_t Checksum = 0;  // the expected firmware checksum, a 16-bit value
  int32_t Register = 0;  // the input register that holds it
  int32_t Code2 = 0;     // the list's second code
};
std::vector<Crc16Row>& Crc16List();
// Index of the last row; -1 for an empty list.
int32_t Crc16ListLast();

// ---- device rows ----
// The rows of the device table, 1..DevRowCount (element 0 stays empty).
std::vector<std::shared_ptr<OvSensor>>& DevRows();
int32_t DevRowCount();
// The record of the selected row, or nothing.
std::shared_ptr<OvSensor>& CurDev();

// ---- shared lists ----
// "Имп,Ток,Весы,Ручн,Имп+М,Ток+М" split at ",".
std::vector<std::string>& SignalModeNames();
// " (Прямое)", " (Обратное)".
const std::vector<std::string>& DirectionNames();
// The transducer models and the nominal diameters are the application core's (base/unittables.h).

// ---- services of the application core ----
// The core registers what it offers; a service not registered does nothing (or answers its stated default).
struct DevCoreHooks {
  // The message window: shows the text (top left), "" hides it.
  std::function<void(const std::string& text)> ShowMsg;
  // Highlights (1) or clears (0) tool-bar label `label` of the main window.
  std::function<void(int32_t label, int32_t backStyle)> MarkLabel;
  // The coefficient-calculation type of the results window (SplPubV.SetCalcType).
  std::function<void(int32_t calcType)> SetCalcType;
  // The main-menu page shown (3 is the processing page); 0 when not registered.
  std::function<int32_t()> WorkType;
  // Whether the results window exists, and setting its CalcFlag to True.
  std::function<bool()> ResultsWinExists;
  std::function<void()> ResultsCalcFlagTrue;
  // The device-table view shown, -1 when none (the default).
  std::function<int32_t()> CurTabView;
  // Refills text row n of the device table from the record (TabPrmC.UpdateRow).
  std::function<void(OvSensor& row, int32_t n)> TableUpdateRow;
  // Redisplays grid row `grow` of the device-table window, -1 the current one (OvTabF.UpdateRow).
  std::function<void(int32_t grow)> TabWinUpdateRow;
  // Grid rows of the device-table window including the header (OvTabF.RowsCount); 0 when not registered.
  std::function<int32_t()> TabWinRowsCount;
  // The device row shown in grid row `grow` (OvTabF.DRow).
  std::function<int32_t(int32_t grow)> TabWinDRow;
  // The date a saved row stamps into its order bar code; today when not registered.
  std::function<std::chrono::year_month_day()> SaveDate;
  // Enables or disables the main window's tool bar (MainBar.Enabled), as a driver's long exchange holds the rig.
  std::function<void(bool enabled)> MainBarEnabled;
  // Offers to print the picture of a window (OrvantGf.PrintFormImage with scale 1), as a device window's print does.
  std::function<void(stx::ui::Form& form)> PrintForm;
  // Reads the counter unit's analogue inputs into the water state (CfgSaveM.Counter, then its GetFRTrmr): true
  // when they were read; false when not registered.
  std::function<bool()> ReadWaterInputs;
};
DevCoreHooks& DevCore();

namespace DevCoreCall {
void ShowMsg(const std::string& text);
void MarkLabel(int32_t label, int32_t backStyle);
void SetCalcType(int32_t calcType);
int32_t WorkType();
bool ResultsWinExists();
void ResultsCalcFlagTrue();
int32_t CurTabView();
void TableUpdateRow(OvSensor& row, int32_t n);
void TabWinUpdateRow(int32_t grow);
int32_t TabWinRowsCount();
int32_t TabWinDRow(int32_t grow);
std::chrono::year_month_day SaveDate();
void MainBarEnabled(bool enabled);
void PrintForm(stx::ui::Form& form);
bool ReadWaterInputs();
}  // namespace DevCoreCall

// Every global above back to its start value: no rows, no list, no services (program start; tests).
void ResetDeviceGlobals();
