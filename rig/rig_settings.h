#pragma once
// Settings of the rig equipment that the settings file fills.
#include <cstdint>

// How long the counter unit waits for the end of a tank cycle after its stop byte, in ms (TMWAITSTOP).
int32_t& TmWaitStop();
