// The indicator: the flow of the run table's first row, smoothed by the moving average, on the large-digit board
// at every tick.
#include <algorithm>
#include <string>

#include "base/lists.h"
#include "config/skiavec.h"
#include "runs/run_globals.h"
#include "runs/splmngf.h"
#include "runs/splmngf_internal.h"
#include "runs/tablof.h"

bool SplMngF::StartInd(double t) {
  const std::shared_ptr<bool> alive = alive_;
  TimerOn(false);
  splmngf::MainBarVisible(false);
  boardShown_ = true;
  if (tablo_) tablo_->FormStart(mainRefName_ + ":  " + SplParam.Text(PanelRow(splmngf::kUnit)));
  if (!StillHere(alive)) return false;
  autoRestart_ = false;
  RunWorkTime() = 0;
  std::fill(countsA_.begin(), countsA_.end(), 0);
  if (mImpCounter) mImpCounter->TimeLng(t);
  if (auto& avg = RunAverage()) avg->LenArr(SplPubV::Lists().IndicatorFilter);
  const bool ok = StartCounter();
  if (!StillHere(alive)) return false;
  if (!ok) BoardOff();
  return ok;
}

void SplMngF::ReviewInd() {
  if (!mImpCounter) return;
  countsB_.assign(countsA_.size(), 0);
  mImpCounter->GetCntArr(countsB_, lbCounts_, -1, -1);
  // The counts since the previous tick, a second of the unit's.
  for (size_t i = 0; i < countsA_.size(); ++i) countsA_[i] = countsB_[i] - countsA_[i];
  CalcFlows(countsA_, flows_, 1);
  const double q = mainRefRow_ >= 0 && static_cast<size_t>(mainRefRow_) < flows_.size()
                       ? flows_[static_cast<size_t>(mainRefRow_)]
                       : 0;
  const double v = RunAverage() ? RunAverage()->NewVal(q) : q;
  if (tablo_ && tablo_->IsLoaded()) tablo_->Indicate(v);
  countsA_ = countsB_;
}

void SplMngF::StopInd() {
  TimerOn(false);
  BoardOff();
  // Inside a mode switch (the operator's command, the board's keys) the switch sets the mode itself.
  CurCmdType(kSetup);
}

void SplMngF::BoardOff() {
  if (tablo_ && tablo_->IsLoaded()) tablo_->Unload();
  if (!boardShown_) return;
  boardShown_ = false;
  splmngf::MainBarVisible(true);
}
