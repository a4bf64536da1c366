#pragma once
// The program's one wait: milliseconds on the native clock, keeping the windows responsive, ended at once by a
// close request of the main window.
#include <cstdint>

// The timer resolution a running pause raised: 3 while a pause waits, 0 otherwise.
int32_t& TmPeriod();

namespace SrvTmOut {

void Pause(int32_t Ms);

// The main window's close request while a pause runs: ends the raised resolution, sets TmPeriod to 0 (the pause
// ends at its next check) and returns True, which means the close is to be refused. False when no pause runs.
bool EndPauseOnClose();

}  // namespace SrvTmOut
