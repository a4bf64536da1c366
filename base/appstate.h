#pragma once
// The program's run modes, decided at start from the command line (and, for view-only mode, by a second running
// copy). Every layer reads them; only start-up and the main window change them.
namespace SplMainM {

// View-only mode: nothing is appended to the journal, no archive is made, the settings file is never written.
bool& ViewOnlyMode();
// Test mode: the run manager shows its pulse-test command.
bool& TestMode();

}  // namespace SplMainM
