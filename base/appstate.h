#pragma once
// The program's run modes, decided at start from the command line (and, for view-only mode, by a second running
// copy), and the end of the session. Every layer reads them; only start-up and the main window change them.
namespace SplMainM {

// View-only mode: nothing is appended to the journal, no archive is made, the settings file is never written.
bool& ViewOnlyMode();
// Test mode: the run manager shows its pulse-test command.
bool& TestMode();
// The session ends (a termination or hang-up signal, the window system's shutdown): the program closes as a
// confirmed "Выход" does, with nobody there to answer. Nothing waits for the operator: the pump is stopped without
// its question, a measurement the close cuts off goes into the journal without its question, and no countdown
// runs. Set once; a test's fresh program state clears it.
bool& SessionEnding();

}  // namespace SplMainM
