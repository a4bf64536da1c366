#pragma once
// The two current-input windows as the shell sees them. They lie here, below the windows, because the windows
// belong to the rig's windows while their slots and their openers (the devices page, the calibration entry of the
// menu) belong to the shell: both sides name the same kinds without either including the other.
#include "platform/ui/form.h"

// The current-input calibration window (CalibrF): raises FrmUnload when it closes.
class CalibrationWin : public stx::ui::Form {
 public:
  using Form::Form;
  // Builds and shows the window; False (and nothing shown) when no device row has an input in the counter range.
  virtual bool CreateTab() = 0;
  stx::ui::Event<> FrmUnload;
};

// The current-input window (IinpF).
class CurrentInputWin : public stx::ui::Form {
 public:
  using Form::Form;
  // Shows the current-input globals again (the devices page changed rows).
  virtual void UpDatePrm() = 0;
};
