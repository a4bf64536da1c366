#pragma once
// The windows of later layers that the main window opens, closes and releases, as the shell sees them. Each layer
// derives its window from the kind here and registers a factory; until a factory is registered the shell skips
// what that window would do (noted per kind), so the program runs with the windows that exist.
//
//   run manager SplMngF            SetRunManagerFactory     - none: the flow-run page says "Нет подключенных приборов"
//   results window SplListF        SetResultsFactory        - none: the processing page shows only its table view
//   documents window PrtDocF       SetDocumentsFactory      - none: the documents page shows nothing
//   settings dialog SplPrmF        SetSettingsFactory       - none: the settings page shows only the view "Подключения"
//   calibration window CalibrF     SetCalibrationFactory    - none: the calibration page does not open
//   water properties ProprWtF      SetWaterFactory          - none: the toggle only keeps its flag
//   channel window ChannelF        SetChannelFactory        - none: the toggle only keeps its flag
//   current-input window IinpF     SetCurrentInputFactory   - none: signal modes "Ток" open nothing
//   relay-module window RelModF    SetRelayFactory          - none: the flow-run page opens no relay window
// Windows that other layers create themselves and the shell only closes live in slots: RangeWin, RuleWin,
// DriveWin, InpDatF and the weighing windows WeighWins.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/curinwins.h"
#include "base/runwins.h"
#include "base/waterwin.h"
#include "platform/ui/form.h"

// The run manager (SplMngF) and the results window (SplListF) are base/runwins.h's: the runs derive from
// them.

// The current-input calibration window (CalibrF) and the current-input window (IinpF) are
// base/curinwins.h's: the rig's windows derive from them.

// The water-properties window (ProprWtF) is base/waterwin.h's: the rig's windows derive from it.

namespace AppWindows {

template <class W>
using Factory = std::function<std::shared_ptr<W>()>;

void SetRunManagerFactory(Factory<RunManagerWin> f);
void SetResultsFactory(Factory<ResultsWin> f);
void SetDocumentsFactory(Factory<stx::ui::Form> f);
void SetSettingsFactory(Factory<stx::ui::Form> f);
void SetCalibrationFactory(Factory<CalibrationWin> f);
void SetWaterFactory(Factory<WaterWin> f);
void SetChannelFactory(Factory<stx::ui::Form> f);
void SetCurrentInputFactory(Factory<CurrentInputWin> f);
void SetRelayFactory(Factory<stx::ui::Form> f);

// The windows while they exist (nullptr otherwise); Make* creates one through its factory when missing.
std::shared_ptr<RunManagerWin>& SpillMng();        // SplMainF.frmSpillMng
std::shared_ptr<ResultsWin>& Results();            // ResultsWin
std::shared_ptr<stx::ui::Form>& DocWin();          // DocWin
std::shared_ptr<stx::ui::Form>& Settings();        // SplPrmF
std::shared_ptr<CalibrationWin>& Calibr();         // SplMainF.frmCalibr
std::shared_ptr<WaterWin>& Water();                // WaterWin
std::shared_ptr<stx::ui::Form>& Channel();         // ChannelWin
std::shared_ptr<CurrentInputWin>& CurIn();         // CurInWin
std::shared_ptr<stx::ui::Form>& RelMod();          // RelModWin
std::shared_ptr<stx::ui::Form>& Range();           // RangeWin
std::shared_ptr<stx::ui::Form>& Rule();            // RuleWin
std::shared_ptr<stx::ui::Form>& Drive();           // DriveWin
std::shared_ptr<stx::ui::Form>& InpDat();          // InpDatF
// WeighWins() is base/runwins.h's.

bool MakeSpillMng();
bool MakeResults();
bool MakeDocWin();
bool MakeSettings();
bool MakeCalibr();
bool MakeWater();
bool MakeChannel();
bool MakeCurIn();
bool MakeRelMod();

// Unloads a window when it exists and is loaded.
void UnloadIf(stx::ui::Form* f);

// Empties a window's slot at once and releases the object (ui::Release) from the event loop afterwards: the code
// that drops it may run inside one of the window's own handlers (its unload raising an event that ends its page).
void Retire(std::shared_ptr<stx::ui::Form> window);
// Releases the retired windows now (the end of the program, outside every handler).
void ReleaseRetired();
template <class W>
void Drop(std::shared_ptr<W>& slot) {
  if (slot) Retire(std::shared_ptr<stx::ui::Form>(std::move(slot)));
  slot.reset();
}

// Steps of later layers that start-up and shutdown run (each skipped while not registered).
struct ShellSteps {
  std::function<void()> ReleaseExcel;     // MnlInpM.ReleaseExcel
  std::function<void()> ReleaseScales;    // WeighScale = nothing
  std::function<void()> ResetRunGroups;   // RefGroupCount = 0 (the main window's load)
  std::function<void()> EraseRunGroups;   // RefGroupSel and RefGroups erased (shutdown)
};
ShellSteps& Steps();

// Every slot, factory and step back to none (tests).
void ResetAppWindows();

}  // namespace AppWindows
