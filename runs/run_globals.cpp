#include "runs/run_globals.h"

namespace {
struct RunGlobals {
  int16_t startMode = 0;
  bool active = false;
  int16_t curInputRows = 0;
};
RunGlobals& Globals() {
  static RunGlobals g;
  return g;
}
}  // namespace

int16_t& RunStartMode() { return Globals().startMode; }
bool& RunActiveFlag() { return Globals().active; }
int16_t& CurInputRowCount() { return Globals().curInputRows; }

void ResetRunGlobals() { Globals() = RunGlobals{}; }
