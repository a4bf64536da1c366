#pragma once
// IinpF: the current-input window. A device under test with a current output reports its flow as a current
// between Imin and Imax mA standing for a flow between Qmin and Qmax; this small window shows the four values of
// the current device row in one parameter panel and takes the operator's edits. The devices page shows it for a
// row whose signal mode is "Ток" or "Ток+М" (after copying the row's values into the globals CurImin, CurImax,
// CurQmin, CurQmax) and hides it for the others.
//
// It has no border, stays above the other windows without taking the focus, and is dragged by its background
// with the left button; its place is kept in window slot 16.
#include <cstdint>

#include "base/curinwins.h"
#include "controls/panel/editprm.h"
#include "platform/ui/ui.h"
#include "platform/ui/formdrag.h"

class IinpF : public CurrentInputWin {
 public:
  static constexpr int kSlot = 16;
  enum Row : int16_t { kRowImin = 0, kRowImax = 1, kRowQmin = 2, kRowQmax = 3 };

  IinpF();
  ~IinpF() override;

  OvEditPr::EditPrm EPIinp{this, "EPIinp"};

  // The four globals into the panel's rows.
  void UpDatePrm() override;
  bool Dragging() const { return drag_.Dragging(); }

 protected:
  void Design() override;

 private:
  void FormLoad();
  void FormQueryUnload();
  // An entry is taken only when it is not negative and, for a maximum, above the minimum shown in the row before.
  void PanelChange(int16_t Index, bool& Ok);
  void PanelEditFinished(int16_t Index);

  stx::ui::FormDrag drag_{*this, stx::ui::vbSizeAll};
};
