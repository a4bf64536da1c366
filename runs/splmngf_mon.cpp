// The monitor's start and its restart after each cycle; the statistics of a cycle come with later work.
#include "app/shared/runwins.h"
#include "config/cfgsavem.h"
#include "config/settings.h"
#include "config/skiavec.h"
#include "platform/ui/services.h"
#include "runs/run_globals.h"
#include "runs/splmngf.h"
#include "runs/splmngf_internal.h"

namespace {
// The monitor's clock starts half a second late: the counter's first marker comes after its start byte.
constexpr int32_t kMonStartDelayMs = 500;
}  // namespace

void SplMngF::CloseMonFile() {
  monFileNo_ = -1;
  testFileNo_ = -1;
}

bool SplMngF::StartMon() {
  CloseMonFile();
  RunWorkTime() = 0;
  if (Cfg().CurTabView != 3) CfgSaveM::ShowTabView(3);
  if (auto table = splmngf::TableWindow())
    for (const RefGroup& g : RefGroups())
      if (g.FirstGridRow >= 1) table->MarkRow(g.FirstGridRow, true);
  monCycles_ = 0;
  measTime_ = Cfg().AuxInterval;
  ClearResults();
  if (auto& avg = RunAverage()) avg->LenArr(10);
  if (mImpCounter) mImpCounter->TimeLng(Cfg().AuxInterval);
  const std::shared_ptr<bool> alive = alive_;
  autoRestart_ = StartCounter();
  if (!StillHere(alive)) return false;
  runSeconds_ = 0;
  monStartTick_ = static_cast<int32_t>(stx::ui::NowMs()) + kMonStartDelayMs;
  lblTimer.Caption("");
  SplCommand[kClearFile].Enabled(!autoRestart_);
  return autoRestart_;
}

void SplMngF::ReviewMon() {
  auto table = splmngf::TableWindow();
  const double work = RunWorkTime();
  // A cycle cut short (a stop, a unit that lost time) says nothing about the flow, and the monitor stops with it.
  if (!table || table->Unloading() || table->RowsCount() <= 1 || work <= 0 || work / Cfg().AuxInterval < 0.95) return;
  RunWorkTime() = 0;
  if (autoRestart_ && mImpCounter) {
    mImpCounter->ClearCnt();
    mImpCounter->ICStart();
  }
}
