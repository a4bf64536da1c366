#pragma once
// DriveF: the pump window. A small child window of the main window holding one row table, which it lends to the
// current pump converter; the converter builds and serves the table's two pages itself (control and settings).
// The window adds what a window does around it: its place and size (the height always follows the table), being
// dragged by its background, printing its picture on a double click, and the switch to another converter chosen
// in the selector row (row 0, present with two or more converters).
//
// The converters and the converter array lie above the windows (config/drives.h, rig/drive/); the program gives
// the window what it needs of them through SetLinks. Its place is kept in window slot 26.
#include <cstdint>
#include <functional>
#include <memory>

#include "controls/rowedit/editctl.h"
#include "platform/ui/ui.h"
#include "platform/ui/formdrag.h"

class DriveF : public stx::ui::Form {
 public:
  static constexpr int kSlot = 26;
  static constexpr stx::ui::Color kBackColor = 0xE0E0E0;
  static constexpr double kDesignWidth = 5025, kDesignHeight = 2055;
  // Right of the device table of the flow-run page, whose run manager's "Насос" opens it.
  static constexpr double kDesignLeft = 9120, kDesignTop = 0;

  // What the window needs of the converters. Members not given do nothing (or answer -1, no converter).
  struct Links {
    std::function<int32_t()> DriveCount;
    // The current converter, when there is one: takes the table (nullptr gives it back: page -1, run mode 0,
    // link closed), its page (-1 none, 0 control, 1 settings), its run mode, and its connection, which opens the
    // page that fits the result.
    std::function<bool()> HasCurrent;
    std::function<void(std::shared_ptr<RowPad::EditCtl>)> TabCtrl;
    std::function<int32_t()> TabType;
    std::function<void(int32_t)> SetTabType;
    std::function<int32_t()> FlowSts;
    std::function<void()> SetConnection;
    // SplPubV.SelectDrive.
    std::function<void(int32_t)> SelectDrive;
    // OrvantGf.PrintFormImage with scale 1: asks "Распечатать форму" and prints the window's picture.
    std::function<void(stx::ui::Form&)> PrintFormImage;
    // The window is going away: its holder drops it (DriveWin = nothing).
    std::function<void(DriveF&)> Released;
  };
  static void SetLinks(Links links);

  DriveF();
  ~DriveF() override;

  // The table the converters are lent.
  const std::shared_ptr<RowPad::EditCtl> pDrvCtrl;

  int32_t FrmObjNum() const { return frmObjNum_; }
  // Stores the slot; unless minimised, a slot of 1 or more with a stored width moves the window to the stored
  // left, top and width (the height follows the table).
  void FrmObjNum(int32_t NewValue);
  // The height from the table's present height (the table sets it from its rows).
  void FitToTable();
  bool Dragging() const { return drag_.Dragging(); }

 protected:
  void Design() override;

 private:
  void FormLoad();
  void FormQueryUnload();
  void FormResize();
  void FormDblClick();
  void TableEditFinished(int16_t Index);

  int32_t frmObjNum_ = -1;
  double marginX_ = 0, marginY_ = 0;
  bool inResize_ = false;
  stx::ui::FormDrag drag_{*this, stx::ui::vbSizeAll};
};
