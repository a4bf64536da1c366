#pragma once
// Globals of the run manager that the rig equipment reads and writes. The run manager sets them for each run;
// the counter unit reads the start mode and the current-input row count at its start and clears the run flag at
// a cycle end or an alarm. The current-input calibration sets the work time and asks its reference values through
// the value-entry dialog, which lies above it and registers its question here.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The run's start mode 0..3: 0 timed ("Прямой", and every other run kind), 1 big tank ("Б. бак"),
// 2 medium tank ("С. бак"), 3 small tank ("М. бак"). Chooses the counter unit's start and stop bytes.
int16_t& RunStartMode();
// Set while a run is active; the main window is tinted while it is.
bool& RunActiveFlag();
// Rows of the run measured on a current signal; while above 0 the counter unit prepares current-input counting.
int16_t& CurInputRowCount();

// Seconds of the last counter cycle's work time; the current-input calibration sets it at the end of each of its
// measurements, the run manager at the end of a run.
double& RunWorkTime();

// One reference group of the run manager: the rows that carry one reference number (OvSensor.TmlNum), any of
// which the operator may choose as the group's reference.
struct RefGroup {
  int32_t Number = 0;                       // the reference number
  std::vector<std::string> Names{"Выкл."};  // 0 "Выкл." (the group does not run), then each member's entry name
  std::vector<int32_t> Rows{-1};            // 0 -1, then each member's device row, in row order
  int32_t FirstGridRow = -1;                // run-table row of the chosen reference; -1 when the group has none
};
// The groups in the order their numbers first occur among the device rows (RefGroupCount = size).
std::vector<RefGroup>& RefGroups();
// The chosen entry per group (0 "Выкл."); empty while no group was ever built.
std::vector<int32_t>& RefGroupSel();
// The preset values of the value-entry dialog, 100 and 10 at start (the settings' defaults set them): the
// current-input calibration passes them as the resistance (A) and the voltage (B) and keeps what was entered.
double& InpDefaultA();
double& InpDefaultB();

// Every run global back to its start value (program start; tests). The dialog's presets are the settings'.
void ResetRunGlobals();

// The value-entry dialog's question at the end of a calibration measurement, which the dialog's layer registers:
// "Измерение закончено" with the voltage bu in mV and the resistance br in ohms. True with the entered values
// written back, False when the operator cancels; False (values untouched) while nothing is registered.
namespace InpDatF {
using GetCalibrFn = std::function<bool(double& br, double& bu)>;
void SetGetCalibr(GetCalibrFn fn);
bool GetCalibr(double& br, double& bu);
}  // namespace InpDatF
