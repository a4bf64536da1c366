#pragma once
// Globals of the run manager that the rig equipment reads and writes. The run manager sets them for each run;
// the counter unit reads the start mode and the current-input row count at its start and clears the run flag at
// a cycle end or an alarm.
#include <cstdint>

// The run's start mode 0..3: 0 timed ("Прямой", and every other run kind), 1 big tank ("Б. бак"),
// 2 medium tank ("С. бак"), 3 small tank ("М. бак"). Chooses the counter unit's start and stop bytes.
int16_t& RunStartMode();
// Set while a run is active; the main window is tinted while it is.
bool& RunActiveFlag();
// Rows of the run measured on a current signal; while above 0 the counter unit prepares current-input counting.
int16_t& CurInputRowCount();

// Every run global back to its start value (program start; tests).
void ResetRunGlobals();
