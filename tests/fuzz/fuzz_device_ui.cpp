// The two services of the window model that the device record and the device line reach, for the fuzz targets of
// the device rows: reading a saved row neither asks the operator anything nor waits on the event loop, so either
// call is a finding. (The window model itself needs a compiler newer than the fuzz build's.)
#include "platform/ui/services.h"

namespace stx::ui {

int MsgBox(std::string_view, int, std::string_view) { __builtin_trap(); }
void DoEvents() { __builtin_trap(); }

}  // namespace stx::ui
