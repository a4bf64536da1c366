/*
 * Places a parameter panel's caption, its rows of title and value labels and a strip of command
 * labels, and lets the operator edit a value in place. A text box or a list is laid over the row's
 * value label; StartEdit opens it, and EndEdit converts, stores and announces what it holds. Both
 * work on the row in edit, -1 for none, and the editor shown. A new edit or a command click first
 * commits the open edit, and stops there when that is refused.
 */
#include "controls/panel/editprm.h"

#include <algorithm>
#include <cmath>

#include "controls/panel/editprm_internal.h"
#include "controls/panel/rowvalue.h"
#include "platform/basic/numeric.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"

namespace OvEditPr {

namespace ui = stx::ui;
namespace panel = stx::panel;
using stx::Variant;
using internal::ItemsOf;

// ---------------------------------------------------------------------------------------------------- layout

void EditPrm::RePaint() { Layout(); }

void EditPrm::Layout() {
  if (!mLayoutOn) return;
  // The height set at the end resizes the control, and the resize comes back here.
  mLayoutOn = false;
  const double s = mSpaceFld;
  const double SW = ScaleWidth(), SH = ScaleHeight();

  double y0 = 0;
  if (!lblCaption.Caption().empty()) {
    y0 = s + lblCaption.Height();
    lblCaption.Move(0, s, SW);
  }

  // The shorter label starts lower by the height difference, so title and value share a bottom
  // edge. With titles 300 high and values 240, the values start 60 lower and the rows are 300
  // apart.
  const double hT = lblTitle[0].Height(), hV = lblValue[0].Height();
  const double P = std::max(hT, hV);
  const double d = std::fabs(hT - hV);
  double yT, yV;
  if (hT > hV) {
    yT = y0 + s;
    yV = y0 + s + d;
  } else {
    yT = y0 + s + d;
    yV = y0 + s;
  }

  const ui::Font own = GetFont();
  // TextWidth measures in the control's own font, so the control borrows the titles' and then the
  // commands' font until all widths are known.
  SetFont(lblTitle[0].GetFont());
  ui::DoEvents();
  double wT = 0;
  lblTitle.ForEach([&](ui::Label& l) { wT = std::max(wT, TextWidth(l.Caption() + "  ")); });

  if (mRowCount > 0) {
    for (int i = 0; i < mRowCount; ++i) {
      ui::Label& t = lblTitle[i];
      t.Move(s, yT, wT);
      t.Visible(true);
      yT += P;
    }
    const double xV = s + wT;
    const double wV = std::max(SW - s - xV, s);
    for (int i = 0; i < mRowCount; ++i) {
      ui::Label& v = lblValue[i];
      v.Move(xV, yV, wV);
      v.Visible(true);
      yV += P;
    }
  }

  SetFont(lblCommand[0].GetFont());
  ui::DoEvents();
  mCmdTextWidth = 0;
  mCmdWidths.clear();
  lblCommand.ForEach([&](ui::Label& l) {
    const double w = TextWidth(l.Caption() + "  ");
    mCmdWidths.push_back(w);
    mCmdTextWidth += float(w);
  });
  SetFont(own);

  double yB = std::max(yT, yV) + s;
  if (mCmdCount > 0) {
    const int n = mCmdCount;
    const double tpx = ui::TwipsPerPixelX();
    // Spare width goes to the commands in whole pixels, rounded up so that the strip reaches the
    // right edge. With 1000 twips spare, 3 commands and 15 twips a pixel, 999 / 45 + 1 is cut to
    // 23 pixels; the 1 subtracted keeps an exact fit from gaining a pixel.
    double g = stx::Fix((SW - mCmdTextWidth - 1) / (n * tpx) + 1) * tpx;
    if (g < 0) g = 0;
    double x = 0;
    for (int k = 0; k < n; ++k) {
      ui::Label& c = lblCommand[k];
      const double w = mCmdWidths[size_t(k)];
      c.Move(x, yB, w + g);
      c.Visible(true);
      x += w + g;
    }
    yB += lblCommand[0].Height();
  }

  const double height = Height() - SH + yB;
  if (height != Height()) Height(height);
  mLayoutOn = true;
}

// ---------------------------------------------------------------------------------------------------- editing

void EditPrm::ShowEditor(ui::Control& editor) {
  editor.Visible(true);
  editor.ZOrder(ui::vbBringToFront);
  editor.SetFocus();
}

int EditPrm::StartEdit(int16_t Index) {
  if (Index < 0 || Index >= mRowCount) return panel::kErrNoSuchElement;
  // A refused commit keeps the old edit open, and the caller still gets 0.
  if (mEditRow >= 0 && !EndEdit()) return panel::kErrNone;
  const double m = 3.0 * ui::TwipsPerPixelY();
  mEditRow = Index;
  ui::Label& lv = lblValue[Index];
  const double L = lv.Left(), W = lv.Width(), h = lv.Height();
  double T = lv.Top();
  if (!IsListRow(mTypes[size_t(Index)])) {
    mEditor = &EditVal;
    EditVal.Text(lv.Caption());
    EditVal.Move(L, T, W, h);
    // The whole value is selected, so that what the operator types replaces it.
    EditVal.SelStart(0);
    EditVal.SelLength(static_cast<int>(EditVal.Text().size()));
  } else {
    ListVal.Clear();
    const std::vector<std::string> items = ItemsOf(mValues[size_t(Index)]);
    for (const std::string& item : items) ListVal.AddItem(item);
    const int n = int(items.size());
    const int sel = Selection(Index);
    // An empty list has no item to select; the commit then shows "" with the selection -1.
    if (n > 0) ListVal.ListIndex(sel < 0 || sel >= n ? 0 : sel);
    double H = n * h + m;
    const double SH = ScaleHeight();
    // A list that would pass the bottom edge moves up, at most to m from the top, and is then cut
    // to whole rows. Ten rows of 240 with m 45 need 2445; in an area 2000 high T becomes 45 and H
    // becomes 7 * 240 + 45 = 1725.
    if (T + H > SH) {
      T = std::max(SH - H, m);
      H = (h > 0 ? stx::Fix((SH - T - m) / h) * h : 0) + m;
    }
    mEditor = &ListVal;
    ListVal.Move(L, T, W, H);
  }
  ShowEditor(*mEditor);
  return panel::kErrNone;
}

// False means that the text did not convert or a handler refused the change, and the row stays in
// edit.
bool EditPrm::EndEdit() {
  bool ok = true;
  ui::Control* editor = mEditor;
  if (editor) editor->Visible(false);
  if (mEditRow >= 0) {
    const int16_t row = mEditRow;
    const int16_t code = mTypes[size_t(row)];
    ui::Label& lv = lblValue[row];
    const std::string old = lv.Caption();
    if (IsListRow(code)) {
      lv.Caption(ListVal.Text());
      SetSelection(row, ListVal.ListIndex());
    } else {
      Variant v;
      std::string shown;
      if (rows::FromText(code, EditVal.Text(), v, shown)) {
        mValues[size_t(row)] = std::move(v);
        lv.Caption(shown);
      } else {
        ok = false;
      }
    }
    // The row already holds the new value or selection when the handlers are asked.
    if (ok) ok = RaiseChange(row, true);
    // A handler that ended the edit itself (Text, Value, Clear, TitlePrm) has taken the panel over.
    if (mEditRow != row) return true;
    if (ok) {
      if (lblValue[row].Caption() != old) {
        lblValue[row].ForeColor(mColorValMark);
        if (!mMarked) {
          lblCommand.ForEach([&](ui::Label& l) { l.ForeColor(mColorCmdMark); });
          mMarked = true;
        }
      }
      RaiseEditFinished(row);
    } else if (editor) {
      ShowEditor(*editor);
    }
  }
  if (ok) {
    mEditor = nullptr;
    mEditRow = -1;
  }
  return ok;
}

// With the row cleared first, EndEdit skips the commit and its events and just hides the editor.
void EditPrm::CancelEdit() {
  mEditRow = -1;
  EndEdit();
}

int EditPrm::lblCommand_Click(int16_t& Index) {
  if (Index < 0 || Index >= mCmdCount) return panel::kErrNoSuchElement;
  if (!EndEdit()) return panel::kErrNone;
  PressCommand(Index);
  return panel::kErrNone;
}

void EditPrm::PressCommand(int16_t k) {
  {
    // This reference must not outlive the block, since the handlers below may remove the label.
    ui::Label& c = lblCommand[k];
    c.ForeColor(mColorCommandBack);
    c.BackColor(mColorCommand);
    c.Refresh();
  }
  if (OnCmdPress) OnCmdPress(k);
  std::vector<Variant> args{Variant(k)};
  RaiseDispEvent(kEvCmdPress, args);
  // The handler may have rebuilt the commands.
  if (lblCommand.Exists(k)) {
    ui::Label& c = lblCommand[k];
    c.ForeColor(mColorCommand);
    c.BackColor(mColorCommandBack);
    c.Refresh();
  }
}

// Despite its name, a cancel that comes back true lets the change stand, and false refuses it. The
// late-bound sink has the last word; a value of its that is no Boolean leaves cancel as it was.
bool EditPrm::RaiseChange(int16_t row, bool cancel) {
  if (OnChange) OnChange(row, cancel);
  if (OnDispEvent) {
    std::vector<Variant> args{Variant(row), Variant(cancel)};
    RaiseDispEvent(kEvChange, args);
    cancel = stx::CBool(args[1]).value_or(cancel);
  }
  return cancel;
}

void EditPrm::RaiseEditFinished(int16_t row) {
  if (OnEditFinished) OnEditFinished(row);
  std::vector<Variant> args{Variant(row)};
  RaiseDispEvent(kEvEditFinished, args);
}

}  // namespace OvEditPr
