/*
 * Keeps one shared slot for each window of the later layers, with the factories that fill some of
 * them. A setter stores a factory, the matching Make function calls it while the slot is empty,
 * and callers then reach the window through the slot's accessor. Range, Rule, Drive and InpDat
 * have no factory here, so other code must fill them. Windows being dropped pass through a retired
 * list, which a posted call or ReleaseRetired empties.
 */
#include "app/core/appwindows.h"

#include "platform/ui/services.h"

namespace AppWindows {

namespace {

struct Registry {
  Factory<RunManagerWin> runManager;
  Factory<ResultsWin> results;
  Factory<stx::ui::Form> documents, settings, channel, relay;
  Factory<CalibrationWin> calibration;
  Factory<WaterWin> water;
  Factory<CurrentInputWin> currentInput;
  ShellSteps steps;
};

// Built on first use, so a setter may run even during another file's static initialisation.
Registry& Reg() {
  static Registry reg;
  return reg;
}

template <class W>
bool Make(std::shared_ptr<W>& slot, const Factory<W>& f) {
  // An existing window is kept and the factory is not called again. Calling an empty std::function
  // would throw, hence the test of f; a factory that returns null leaves the slot empty, so the
  // next call tries again.
  if (!slot && f) slot = f();
  return slot != nullptr;
}

}  // namespace

void SetRunManagerFactory(Factory<RunManagerWin> f) { Reg().runManager = std::move(f); }
void SetResultsFactory(Factory<ResultsWin> f) { Reg().results = std::move(f); }
void SetDocumentsFactory(Factory<stx::ui::Form> f) { Reg().documents = std::move(f); }
void SetSettingsFactory(Factory<stx::ui::Form> f) { Reg().settings = std::move(f); }
void SetCalibrationFactory(Factory<CalibrationWin> f) { Reg().calibration = std::move(f); }
void SetWaterFactory(Factory<WaterWin> f) { Reg().water = std::move(f); }
void SetChannelFactory(Factory<stx::ui::Form> f) { Reg().channel = std::move(f); }
void SetCurrentInputFactory(Factory<CurrentInputWin> f) { Reg().currentInput = std::move(f); }
void SetRelayFactory(Factory<stx::ui::Form> f) { Reg().relay = std::move(f); }

// The accessor returns the slot by reference: assigning or resetting the result changes what every
// later caller sees.
#define STX_SLOT(Type, Name)            \
  std::shared_ptr<Type>& Name() {       \
    static std::shared_ptr<Type> slot;  \
    return slot;                        \
  }
STX_SLOT(RunManagerWin, SpillMng)
STX_SLOT(ResultsWin, Results)
STX_SLOT(stx::ui::Form, DocWin)
STX_SLOT(stx::ui::Form, Settings)
STX_SLOT(CalibrationWin, Calibr)
STX_SLOT(WaterWin, Water)
STX_SLOT(stx::ui::Form, Channel)
STX_SLOT(CurrentInputWin, CurIn)
STX_SLOT(stx::ui::Form, RelMod)
STX_SLOT(stx::ui::Form, Range)
STX_SLOT(stx::ui::Form, Rule)
STX_SLOT(stx::ui::Form, Drive)
STX_SLOT(stx::ui::Form, InpDat)
#undef STX_SLOT

bool MakeSpillMng() { return Make(SpillMng(), Reg().runManager); }
bool MakeResults() { return Make(Results(), Reg().results); }
bool MakeDocWin() { return Make(DocWin(), Reg().documents); }
bool MakeSettings() { return Make(Settings(), Reg().settings); }
bool MakeCalibr() { return Make(Calibr(), Reg().calibration); }
bool MakeWater() { return Make(Water(), Reg().water); }
bool MakeChannel() { return Make(Channel(), Reg().channel); }
bool MakeCurIn() { return Make(CurIn(), Reg().currentInput); }
bool MakeRelMod() { return Make(RelMod(), Reg().relay); }

void UnloadIf(stx::ui::Form* f) {
  if (f && f->IsLoaded()) f->Unload();
}

namespace {
std::vector<std::shared_ptr<stx::ui::Form>>& RetiredForms() {
  static std::vector<std::shared_ptr<stx::ui::Form>> retired;
  return retired;
}
}  // namespace

void Retire(std::shared_ptr<stx::ui::Form> window) {
  if (!window) return;
  // Only the push into an empty list posts a call. With three windows retired before the loop
  // runs, the first posts and the other two join its batch.
  const bool first = RetiredForms().empty();
  RetiredForms().push_back(std::move(window));
  // The posted call may run in a loop that a handler of the window itself waits in: the window model holds the
  // object until that handler has ended.
  if (first)
    stx::ui::Post([] {
      // The list is emptied before any release, so a window retired during the releases starts a
      // new batch instead of changing the vector being walked.
      auto retired = std::move(RetiredForms());
      RetiredForms().clear();
      for (auto& w : retired) stx::ui::Release(std::move(w));
    });
}

void ReleaseRetired() {
  for (auto& w : RetiredForms())
    if (w) w->UnloadSilently();
  RetiredForms().clear();
  stx::ui::DestroyReleased();
}

ShellSteps& Steps() { return Reg().steps; }

void ResetAppWindows() {
  // These windows are all unloaded before the first slot is emptied, so unload code that looks up
  // another slot still finds its window.
  for (stx::ui::Form* f : {static_cast<stx::ui::Form*>(SpillMng().get()), static_cast<stx::ui::Form*>(Results().get()),
                           DocWin().get(), Settings().get(), static_cast<stx::ui::Form*>(Calibr().get()),
                           static_cast<stx::ui::Form*>(Water().get()), Channel().get(),
                           static_cast<stx::ui::Form*>(CurIn().get()), RelMod().get(), Range().get(), Rule().get(),
                           Drive().get(), InpDat().get()})
    if (f) f->UnloadSilently();
  SpillMng().reset();
  Results().reset();
  DocWin().reset();
  Settings().reset();
  Calibr().reset();
  Water().reset();
  Channel().reset();
  CurIn().reset();
  RelMod().reset();
  Range().reset();
  Rule().reset();
  Drive().reset();
  InpDat().reset();
  WeighWins().clear();
  ReleaseRetired();
  // Assigned in place: a reference from Steps() stays valid and now sees empty steps.
  Reg() = Registry{};
}

}  // namespace AppWindows
