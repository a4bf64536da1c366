/*
 * Turns keys and mouse clicks into moves between rows and into the opening and closing of the
 * in-place editors. EditorKey and ListKey offer a key to EndEditKey before acting on it, while
 * ControlKey handles keys that reach the control itself. A click on a row or outside the rows goes
 * through EndEdit first, so a refused value keeps both the edit and the current row.
 */
#include "controls/rowedit/roweditcore.h"

#include <algorithm>

namespace ui = stx::ui;

// ---------------------------------------------------------------------------------------------------- keys and mouse

bool RowEditCore::EndEditKey(int& key) {
  if (key != ui::vbKeyReturn && key != ui::vbKeyEscape) return false;
  // With no edit kind set, EndEdit takes its default branch, which hides both editors and stores
  // nothing. That is how Escape cancels even though true is passed below.
  if (key == ui::vbKeyEscape) EditKind_ = -1;
  key = 0;
  EndEdit(true);
  return true;
}

void RowEditCore::EditorKey(int& key) {
  if (EndEditKey(key)) return;
  switch (key) {
    case ui::vbKeyDown:
    case ui::vbKeyUp: {
      const bool down = key == ui::vbKeyDown;
      key = 0;
      if (EditListLink_) {
        const int n = EditLst.ListCount(), li = EditLst.ListIndex();
        if (down) {
          if (n > 0) EditLst.ListIndex(std::min(li + 1, n - 1));
        } else {
          // Up from entry 0 leaves no selection (-1), and Down from there returns to entry 0.
          EditLst.ListIndex(li - 1 < 0 ? -1 : li - 1);
        }
        EditLst.SetFocus();
      } else if (EditKind_ == 0 || EditKind_ == 1) {
        int32_t next = CurItem_;
        if (down) {
          next = CurItem_ + 1 > LastRow_ ? 0 : CurItem_ + 1;
        } else {
          next = CurItem_ - 1 < 0 ? LastRow_ : CurItem_ - 1;
        }
        // Both calls commit the open edit first; a refused value keeps the editor on its present
        // row.
        if (EditKind_ == 0) {
          StartEdit(int16_t(next));
        } else {
          StartEditTitle(int16_t(next));
        }
      } else if (EditKind_ == 2) {
        EndEdit(true);
      }
      break;
    }
    default:
      break;
  }
}

void RowEditCore::ListKey(int& key) {
  if (EndEditKey(key)) return;
  switch (key) {
    case ui::vbKeyUp:
    case ui::vbKeyDown:
      break;  // the list moves its selection itself
    default:
      // The text box is hidden while a list edits alone, and the key then stays with the list.
      if (EditVal.Visible()) {
        key = 0;
        EditVal.SetFocus();
        ListSync();
      }
      break;
  }
}

void RowEditCore::ControlKey(int& key) {
  if (!RowOk(CurItem_)) return;
  switch (key) {
    case ui::vbKeyDown:
      key = 0;
      CurItem(CurItem_ + 1 > LastRow_ ? 0 : CurItem_ + 1);
      break;
    case ui::vbKeyUp:
      key = 0;
      CurItem(CurItem_ - 1 < 0 ? LastRow_ : CurItem_ - 1);
      break;
    case ui::vbKeyReturn:
      key = 0;
      StartEdit(int16_t(CurItem_));
      break;
    default:
      break;
  }
}

void RowEditCore::InputKeyDown(int& keyCode, int shift) {
  UserControl::InputKeyDown(keyCode, shift);
  // InputKeyDown and InputKeyUp test ActOnRelease in opposite senses, so one keystroke does not
  // move the row twice.
  if (keyCode != 0 && !ActOnRelease()) ControlKey(keyCode);
}

void RowEditCore::InputKeyUp(int& keyCode, int shift) {
  UserControl::InputKeyUp(keyCode, shift);
  if (keyCode != 0 && ActOnRelease()) ControlKey(keyCode);
}

// The labels are drawn by the control: a click on one gives the control the focus, as a click on its background
// does.
void RowEditCore::LabelMouseDown(int32_t row, int button, int shift) {
  if (CanFocus() && !HasFocus()) SetFocus();
  if (!Qrn() || button != ui::vbLeftButton || shift != 0) return;
  if (EndEdit(true)) CurItem(row);
}

void RowEditCore::OutsideMouseDown(int button, int shift, bool focus) {
  if (focus && CanFocus() && !HasFocus()) SetFocus();
  if (!Qrn() || button != ui::vbLeftButton || shift != 0) return;
  if (EndEdit(true)) CurItem(-1);
}

void RowEditCore::InputMouseDown(int button, int shift, double x, double y) {
  UserControl::InputMouseDown(button, shift, x, y);
  OutsideMouseDown(button, shift, false);
}

void RowEditCore::InputMouseUp(int button, int shift, double x, double y) {
  UserControl::InputMouseUp(button, shift, x, y);
  // The strip where an empty caption would stand opens the caption for editing.
  if (button == ui::vbLeftButton && CanEditCaption_ && Caption_.empty() && y < BorderTwipsY_ + SpaceFld_)
    StartEditCaption();
}
