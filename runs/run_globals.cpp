/*
 * Holds the run manager's shared state in one static object and hands out references into it, so a
 * value written by one unit is seen by the next reader at once. The object is built on first use,
 * whatever the order in which other statics are initialised. The dialog presets are passed through
 * from the settings.
 */
#include "runs/run_globals.h"

#include <utility>

#include "config/settings.h"

namespace {
struct RunGlobals {
  int16_t startMode = 0;
  bool active = false;
  int16_t curInputRows = 0;
  double workTime = 0;
  std::vector<RefGroup> groups;
  std::vector<int32_t> groupSel;
};
InpDatF::GetCalibrFn& CalibrQuestion() {
  static InpDatF::GetCalibrFn fn;
  return fn;
}
RunGlobals& Globals() {
  static RunGlobals g;
  return g;
}
}  // namespace

int16_t& RunStartMode() { return Globals().startMode; }
bool& RunActiveFlag() { return Globals().active; }
int16_t& CurInputRowCount() { return Globals().curInputRows; }

double& RunWorkTime() { return Globals().workTime; }
std::vector<RefGroup>& RefGroups() { return Globals().groups; }
std::vector<int32_t>& RefGroupSel() { return Globals().groupSel; }
double& InpDefaultA() { return Cfg().InpDefaultA; }
double& InpDefaultB() { return Cfg().InpDefaultB; }

// References to the fields stay valid, references to elements of the two vectors do not. The
// registered calibration question survives the reset.
void ResetRunGlobals() { Globals() = RunGlobals{}; }

namespace InpDatF {
void SetGetCalibr(GetCalibrFn fn) { CalibrQuestion() = std::move(fn); }
bool GetCalibr(double& br, double& bu) { return CalibrQuestion() ? CalibrQuestion()(br, bu) : false; }
}  // namespace InpDatF
