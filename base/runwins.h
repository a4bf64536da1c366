#pragma once
// The flow-run windows as the shell sees them, and the scales panels of the runs. They lie here, below the
// windows, because the run manager and the results window belong to the runs while their slots and their openers
// (the main menu's pages) belong to the shell: both sides name the same kinds without either including the other.
// The scales panels are made by the run manager and unloaded by the shell, so their list lies here too.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/form.h"

// The run manager (SplMngF) as the main window drives it.
class RunManagerWin : public stx::ui::Form {
 public:
  using Form::Form;
  // The reference groups from the rows' reference numbers; their count.
  virtual int32_t SetTmlList() = 0;
  virtual void SetCoeffV() = 0;
  // Builds the run table; 0 or less: nothing to run.
  virtual int32_t SetSplTab() = 0;
  virtual void SplParam_EditFinished(int32_t Index) = 0;
  virtual void CurCmdType(int32_t mode) = 0;
  virtual void TimerOn(bool on) = 0;
};

// The results window (SplListF).
class ResultsWin : public stx::ui::Form {
 public:
  using Form::Form;
  virtual void SetKPhand() = 0;
  virtual void FormTitle(const std::string& title) = 0;
  virtual void DspProtocol(int32_t IndexBeg, int32_t IndexEnd) = 0;
  virtual void CoeffShow() = 0;
  virtual void CalcFlag(bool on) = 0;
};

namespace AppWindows {
// The scales panels (WeighWins), one slot per reference group; an empty slot is a group weighed by no panel.
std::vector<std::shared_ptr<stx::ui::Form>>& WeighWins();
}  // namespace AppWindows
