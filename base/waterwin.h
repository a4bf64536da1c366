#pragma once
// The water-properties window as the shell and the other windows see it. It lies here, below the windows, because
// the window itself belongs to the rig's windows while its slot and its openers belong to the shell: both sides
// name the same kind without either including the other.
#include "platform/ui/form.h"

// The water-properties window (ProprWtF).
class WaterWin : public stx::ui::Form {
 public:
  using Form::Form;
  // Refreshes the view shown; in the properties view a configured input is read again, otherwise the hand-set
  // values are restored. A call made while a refresh runs returns at once.
  virtual void UpdateTab() = 0;
};
