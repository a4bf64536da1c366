#pragma once
// EditPrmF: the extra-parameter window. A small child window of the main window that carries one row editor of
// the older control library (EditPrm). Drivers of some models show their extra parameters in it instead of a
// service window of their own: the driver creates and loads it, sets FrmObjNum, fills the editor, handles its
// events and commands, and unloads it. The window itself only hosts the editor, keeps its place in the window
// slot the driver names and lets the operator drag it.
//
// The height follows the editor's rows; only the width follows the operator, and the editor follows the width. The
// window has no caption bar, but its caption names it where it is printed: the driver gives it the editor's.
#include <cstdint>

#include "controls/rowedit/editctl.h"
#include "platform/ui/ui.h"
#include "platform/ui/formdrag.h"

class EditPrmF : public stx::ui::Form {
 public:
  static constexpr stx::ui::Color kBackColor = 0xFFFFFF;
  static constexpr double kDesignWidth = 3705;
  static constexpr double kDesignHeight = 2415;

  EditPrmF();
  ~EditPrmF() override;

  RowPad::EditCtl EditPrm{this, "EditPrm"};

  // The window slot the window's place is kept in; -1 (none) until a driver sets it.
  int32_t FrmObjNum() const { return frmObjNum_; }
  // Stores the slot; unless the window is minimised, a slot that was ever stored (width above 0) moves the window
  // to its left, top and width at once.
  void FrmObjNum(int32_t NewValue);

  // Once the driver has filled the editor: when the slot keeps no width, the window widens (never narrows) to the
  // width at which the editor's caption, titles and values read whole, within the screen. A kept width stays: it
  // is the operator's.
  void FitToEditor();

  bool Dragging() const { return drag_.Dragging(); }

 protected:
  void Design() override;

 private:
  void FormLoad();
  void FormResize();
  void FormQueryUnload();
  // The margins around the editor: the designed ones, and the window's frame as it is now (with or without a
  // caption bar).
  void MeasureMargins();

  int32_t frmObjNum_ = -1;
  // Measured at load and at each resize; the designed ones stand until the load.
  double marginX_ = 240;
  double marginY_ = 240;
  bool inResize_ = false;
  stx::ui::FormDrag drag_{*this, stx::ui::vbSizeAll};
};
