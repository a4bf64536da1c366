#pragma once
// SplMainM: the program's entry and its end. Main checks the workstation (default printer, decimal separator),
// takes the mode letter of the command line, offers a second running copy only the view-only mode, builds the
// shared state, logs the operator in, asks the ambient conditions and shows the main window; from then on the
// program runs on the main window's events. The main window's close request stores the settings and ends in
// ExitProgram, which releases every global object.
#include <cstdint>
#include <string>
#include <string_view>

namespace SplMainM {

// The start sequence. True when the main window is shown and the program goes on running on its events; False
// when a step ended the program (nothing is left loaded then).
bool Main(std::string_view commandLine);

// Releases every global object; a call while it runs returns at once.
void ExitProgram();

// Shows (1), hides (0) or applies the stored flag (-1) of the water-properties window / the channel window.
void PrpWShow(int32_t mode);
void ConChShow(int32_t mode);
// Unloads every weighing window; eraseArray empties their list.
void UnloadWeightForms(bool eraseArray);

// The ambient-conditions question (start-up and the menu's "Условия"): the three values in the value dialog;
// accepted values and their texts are kept, a cancel keeps both.
void AskAmbient();

// Registers the core's windows, the table, the main window and the services of the core with the layers below
// (done by Main; tests that build parts of the program call it themselves).
void RegisterCore();

// Another copy of the program in the same folder: the lock file beside the settings file (DevTab.cfg). Every
// running copy holds a shared lock on it; a copy that can take it exclusively is the only one running. Copies
// decide one at a time, each holding the gate file beside it, so two copies started at the same moment never both
// find themselves alone. True when another copy holds the lock (or keeps the gate for seconds). The copy keeps
// its own lock until ReleaseInstanceLock.
bool OtherCopyRunning();
void ReleaseInstanceLock();
std::string InstanceLockPath();
std::string InstanceGatePath();

// The session ends (a termination or hang-up signal): the main window gets the close request of the window
// system's shutdown, which goes on whatever runs, with SessionEnding set so that nothing waits for an answer; the
// settings file is written and everything released. Any window still loaded then (the login, a countdown that was
// open) is unloaded without its events.
void EndSession();

// The main window object of a finished run, kept until the window's own close handling has returned.
void ReleaseRetiredWindows();

// The whole program state back to before Main (tests): forms unloaded, globals to their start values,
// registrations made again by the next Main.
void ResetProgramState();

}  // namespace SplMainM
