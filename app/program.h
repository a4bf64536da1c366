#pragma once
#include <functional>

// What the program makes known before it starts: the windows, commands, drivers and instruments of the layers above
// the shell register themselves at their registration points, which the shell and the lower layers call. The program
// calls it once before the start-up; tests and benchmarks that run the program's windows call it the same way.
void RegisterProgram();

// The session's end by a termination, hang-up or interrupt signal (a desktop's log-out, a service stop): the first
// signal ends the session from the event loop (SplMainM::EndSession: the pump stopped, the settings and the journal
// written, every window unloaded), then endLoops ends every event loop running (stx::qt::Quit for the display), so
// that no loop the signal came in keeps the process: a handler that goes on after the end may load a window again.
// Later signals change nothing. Should the process not have left its event loop (LeftEventLoop) within
// kEndSignalBoundSeconds of the signal, whatever holds it (a loop that never returns, a box of the ending), it ends there
// with 128 + the signal's number, as the signal's default would end it.
void WatchEndSignals(std::function<void()> endLoops);
inline constexpr int kEndSignalBoundSeconds = 30;
// The program's event loop has returned: what follows is its ordinary end, which the bound above no longer limits.
void LeftEventLoop();
