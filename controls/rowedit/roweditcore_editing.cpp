#include "controls/rowedit/roweditcore.h"

#include <algorithm>
#include <cmath>

#include "controls/rowedit/roweditcore_internal.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

namespace ui = stx::ui;
using stx::Variant;
using rowedit::internal::Bare;
using rowedit::internal::Long;
using rowedit::internal::Shown;
using rowedit::internal::ToBool;
using rowedit::internal::ToLong;

namespace {

constexpr const char* kYesNoEntries = "Да,Нет";
// The longest a command press shows itself inverted, and the slices the wait lets the event loop run in.
constexpr int64_t kPressMs = 50;
constexpr int kPressSliceMs = 10;

// VB's integer division: both operands rounded to whole numbers (halves to even), the quotient cut toward zero.
long long IntDiv(double a, double b) {
  const long long d = std::llrint(b);
  return d == 0 ? 0 : std::llrint(a) / d;
}

// The entry equal to text without regard to case, searched from `from` (a start outside the list counts as 0)
// round to the entry before it. -1 when none.
int32_t FindExactFrom(const std::vector<std::string>& list, std::string_view text, int32_t from) {
  const auto n = static_cast<int32_t>(list.size());
  if (n == 0) return -1;
  if (from < 0 || from >= n) from = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = (from + k) % n;
    if (stx::StrComp(list[size_t(i)], text, stx::CompareMode::Text) == 0) return i;
  }
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------- in-place editing

void RowEditCore::FillEditList(const std::vector<std::string>& list, int32_t selected) {
  EditLst.Clear();
  for (const auto& s : list) EditLst.AddItem(s);
  if (selected >= 0 && selected < int32_t(list.size())) EditLst.ListIndex(selected);
}

// The list was filled before it got its size: it shows from its first entry again, as far as the selected one
// stays in sight.
void RowEditCore::ScrollListHome() {
  const int selected = EditLst.ListIndex(), visible = EditLst.VisibleCount();
  EditLst.TopIndex(selected >= visible ? selected - visible + 1 : 0);
}

// Keeps the list that accompanies the text box on the first entry that begins with the typed text, and the text's
// colour telling whether there is one.
void RowEditCore::ListSync() {
  if (!EditListLink_) return;
  if (Qrn() && syncing_) return;
  syncing_ = true;
  const int sel = EditLst.ListIndex();
  const int found = EditLst.FindString(EditVal.Text(), sel >= 0 ? sel - 1 : -1);
  if (found < 0) {
    EditLst.ListIndex(-1);
    if (EditMatch_) {
      EditVal.ForeColor(ColorEditErr_);
      EditMatch_ = false;
    }
  } else {
    EditLst.ListIndex(found);
    if (!EditMatch_) {
      EditVal.ForeColor(ColorEditFr_);
      EditMatch_ = true;
    }
  }
  syncing_ = false;
}

void RowEditCore::StartEdit(int16_t index) {
  Use();
  if (!EndEdit(true)) return;
  if (ViewOnly_ || !CanEditValue_ || !RowOk(index) || !RowEditable_[size_t(index)]) return;
  CurItem(index);
  if (!RowOk(index)) return;  // a handler of the row change emptied the control
  const std::shared_ptr<QRNItemC> item = RowItems_[size_t(index)];
  if (item->VarDsc() == QRNItemC::kNone) return;

  std::string s = item->Text();
  Variant v = item->Value();
  bool ok = true;
  const bool wasEnabled = Enabled();
  PressState_ = 1;
  UserControl::Enabled(false);
  if (OnQueryEdit) OnQueryEdit(index, s, v, ok);
  if (PressState_ == 1) {
    PressState_ = 0;
    UserControl::Enabled(wasEnabled);
    if (wasEnabled) Refresh();
  }
  // The host may have changed the rows while it was asked.
  if (!RowOk(index) || RowItems_[size_t(index)] != item) return;

  const int32_t code = item->VarDsc();
  if (code == QRNItemC::kHostText) {
    // The host edited the text itself; the row takes what it returned.
    if (ok) {
      Variant nv = v;
      std::string ns = s;
      item->TextValid(ns, nv);
      if (item->IsNewVal(nv, ns)) {
        item->SetVar(nv, ns);
        ShowRowText(index);
      }
    }
    return;
  }
  if (!ok) return;

  EditKind_ = 0;
  EditMatch_ = false;
  ui::Label* label = ValueLabel(index);
  if (!label) return;
  const double left = label->Left(), top = label->Top(), width = label->Width(), height = label->Height();
  const double inner = ScaleHeight();
  double boxTop = top;
  const bool yesNo = code == QRNItemC::kYesNo;
  const bool list = QRNItemC::IsListCode(code);
  if (yesNo || list) {
    std::vector<std::string> entries;
    int32_t selected = -1;
    if (yesNo) {
      entries = stx::Split(kYesNoEntries, ",");
      selected = ToBool(v, false) ? 0 : 1;
    } else {
      entries = item->ListVal();
      selected = v.IsEmpty() ? 0 : ToLong(v, -1);
    }
    FillEditList(entries, selected);
    EditLst.SetFont(label->GetFont());
    const double count = double(std::max<size_t>(1, entries.size()));
    const double px = TwipsY_;
    double listTop, listHeight;
    const bool closed = Qrn() && (yesNo || code == QRNItemC::kList);
    if (Qrn()) {
      const long long itemPx = std::max<long long>(1, std::llround(EditLst.ItemHeight() / px));
      listHeight = px * (count * double(itemPx) + 2);
      listTop = closed ? top : top + height;
      if (listTop + listHeight >= inner) {
        listTop = std::max(inner - listHeight, height + 3 * px);
        listHeight = px * double(itemPx * ((IntDiv(inner - listTop, px) - 2) / itemPx) + 2);
        listTop = inner - listHeight;
        boxTop = listTop - height;
      }
      EditLst.ForeColor(ColorEditFr_);
      EditLst.BackColor(ColorEditBk_);
    } else {
      listHeight = count * (height - 3 * px) + 6 * px;
      listTop = top + height;
      if (listTop + listHeight > inner) {
        listTop = std::max(inner - listHeight, height + 3 * px);
        listHeight = (std::trunc((inner - listTop - 3 * px - 1) / height) + 1) * height + 3 * px;
        boxTop = listTop - height;
      }
    }
    EditLst.Move(left, listTop, width, listHeight);
    ScrollListHome();
    EditLst.Visible(true);
    if (Qrn()) EditLst.SetFocus();
    if (closed) return;  // the list alone edits a closed list and a Yes/No row
  }

  EditVal.SetFont(label->GetFont());
  EditVal.ForeColor(yesNo || list ? ColorEditErr_ : ColorEditFr_);
  if (Qrn()) EditVal.BackColor(ColorEditBk_);
  EditVal.Text("");
  EditListLink_ = (yesNo || list) ? &EditLst : nullptr;
  EditVal.Text(s);
  EditVal.Move(left, boxTop, width, height);
  // Typing replaces the whole value; the arrows keep it.
  ShowEditBox();
}

void RowEditCore::StartEditTitle(int16_t index) {
  Use();
  if (!EndEdit(true)) return;
  if (ViewOnly_ || !CanEditTitle_ || !RowOk(index)) return;
  EditKind_ = 1;
  CurItem(index);
  EditMatch_ = true;
  ui::Label* title = RowOk(index) ? TitleLabel(index) : nullptr;
  if (!title) {
    EditKind_ = -1;
    return;
  }
  EditVal.Move(title->Left(), title->Top(), title->Width(), title->Height());
  EditVal.SetFont(title->GetFont());
  EditVal.ForeColor(ColorEditFr_);
  EditVal.Text(Bare(title->Caption()));
  ShowEditBox();
}

void RowEditCore::StartEditCaption() {
  Use();
  if (!EndEdit(true)) return;
  if (ViewOnly_ || !CanEditCaption_) return;
  EditKind_ = 2;
  EditMatch_ = true;
  const double left = lblCaption.Left(), top = lblCaption.Top(), width = lblCaption.Width(),
               height = lblCaption.Height();
  if (!CaptionItems_.empty()) {
    FillEditList(CaptionItems_, CapLstIndex_);
    EditLst.SetFont(lblCaption.GetFont());
    const double px = TwipsY_;
    const double listTop = top + height;
    double listHeight = height * double(CaptionItems_.size()) + 6 * px;
    if (listTop + listHeight > ScaleHeight() && height > 0)
      listHeight = height * std::floor((ScaleHeight() - listTop - 6 * px - 1) / height) + 6 * px;
    EditLst.Move(left, listTop, width, listHeight);
    ScrollListHome();
    EditLst.Visible(true);
    EditListLink_ = &EditLst;
  }
  EditVal.SetFont(lblCaption.GetFont());
  EditVal.ForeColor(ColorEditFr_);
  EditVal.Text(Caption_);
  EditVal.Move(left, top, width, height);
  ShowEditBox();
}

void RowEditCore::ShowEditBox() {
  EditVal.Visible(true);
  EditVal.SelStart(0);
  EditVal.SelLength(int(stx::Len(EditVal.Text())));
  EditVal.SetFocus();
}

bool RowEditCore::EndEdit(bool flag) {
  Use();
  const bool hadFocus = EditVal.HasFocus() || EditLst.HasFocus();
  bool result = true;
  switch (EditKind_) {
    case 0:
      result = CommitValue(flag);
      break;
    case 1:
      EditVal.Visible(false);
      if (flag && RowOk(CurItem_))
        if (ui::Label* t = TitleLabel(CurItem_)) t->Caption(Shown(EditVal.Text()));
      EditKind_ = -1;
      EditListLink_ = nullptr;
      RePaint();
      break;
    case 2:
      result = CommitCaption(flag);
      break;
    default:
      EditVal.Visible(false);
      EditLst.Visible(false);
      EditListLink_ = nullptr;
      EditKind_ = -1;
      break;
  }
  if (result) FocusBack(hadFocus);
  return result;
}

// An edit that ended while its editor held the focus leaves the focus with the control, so that the keys of the
// control (rows up and down, Enter to edit) go on working.
void RowEditCore::FocusBack(bool hadFocus) {
  if (!hadFocus || EditVal.HasFocus() || EditLst.HasFocus()) return;
  if (CanFocus()) SetFocus();
}

bool RowEditCore::CommitValue(bool flag) {
  EditVal.Visible(false);
  EditLst.Visible(false);
  auto finish = [this] {
    EditKind_ = -1;
    EditListLink_ = nullptr;
    return true;
  };
  if (!flag || !RowOk(CurItem_)) return finish();
  const int32_t index = CurItem_;
  const std::shared_ptr<QRNItemC> item = RowItems_[size_t(index)];
  const int32_t code = item->VarDsc();
  Variant v;
  std::string s;
  const std::string typed = EditVal.Text();
  bool accepted;
  if (QRNItemC::IsListCode(code)) {
    const int selected = EditLst.ListIndex();
    v = Long(selected);
    if (code == QRNItemC::kOpenList && selected < 0) {
      std::string t = stx::Trim(EditVal.Text());
      v = Long(-1);
      if (!t.empty()) {
        const std::vector<std::string>& entries = item->ListVal();
        const int32_t present = ToLong(item->Value(), -1);
        const int32_t found = FindExactFrom(entries, t, present);
        v = Long(found);
        if (found < 0) {
          int32_t row = index;
          if (OnNewListItem) OnNewListItem(row, v, t);
          // The host may have let the edit go meanwhile.
          if (EditKind_ != 0 || !RowOk(index) || RowItems_[size_t(index)] != item) return finish();
        }
      }
      s = t;
    }
    accepted = item->ValueValid(v, s);
  } else if (code == QRNItemC::kYesNo) {
    const int selected = EditLst.ListIndex();
    v = selected < 0 ? Variant() : Variant(selected == 0);
    accepted = item->ValueValid(v, s);
  } else {
    s = EditVal.Text();
    v = item->Value();
    accepted = item->TextValid(s, v);
  }

  bool ok = true;
  // The host may tell the operator why: a refusal of the kind is otherwise an edit that does not close.
  if (!accepted && OnValueRefused) OnValueRefused(int16_t(index), typed);
  if (accepted) {
    if (!item->IsNewVal(v, s)) return finish();
    if (OnChange) OnChange(int16_t(index), v, s, ok);
    if (ok) {
      // Stored as the host left them, into the row it was about (when the host did not empty the control).
      if (RowOk(index) && RowItems_[size_t(index)] == item && item->IsNewVal(v, s)) {
        item->SetVar(v, s);
        if (ui::Label* l = ValueLabel(index)) l->Caption(Shown(s));
        if (OnEditFinished) OnEditFinished(int16_t(index));
      }
      return finish();
    }
  }
  // Refused by the row's type or by the host: the edit stays open on its row.
  if (EditKind_ == 0 && RowOk(index) && RowItems_[size_t(index)] == item) ReopenValueEditor();
  return false;
}

void RowEditCore::ReopenValueEditor() {
  if (!RowOk(CurItem_)) return;
  const int32_t code = RowItems_[size_t(CurItem_)]->VarDsc();
  const bool yesNo = code == QRNItemC::kYesNo, list = QRNItemC::IsListCode(code);
  if (Qrn() && (yesNo || code == QRNItemC::kList)) {
    EditLst.Visible(true);
    EditLst.SetFocus();
    return;
  }
  if (yesNo || list) EditLst.Visible(true);
  EditVal.Visible(true);
  EditVal.SetFocus();
}

bool RowEditCore::CommitCaption(bool flag) {
  EditVal.Visible(false);
  EditLst.Visible(false);
  bool ok = true;
  if (flag) {
    int32_t idx = -1;
    if (!CaptionItems_.empty()) {
      idx = EditLst.ListIndex();
      if (idx < 0) {
        const std::string t = stx::Trim(EditVal.Text());
        idx = t.empty() ? -1 : FindExactFrom(CaptionItems_, t, CapLstIndex_);
      }
    }
    std::string caption = idx >= 0 && idx < int32_t(CaptionItems_.size()) ? CaptionItems_[size_t(idx)] : EditVal.Text();
    if (caption != Caption_ || idx != CapLstIndex_)
      if (OnChangeCaption) OnChangeCaption(idx, caption, ok);
    if (ok) {
      const bool wasEmpty = Caption_.empty();
      CapLstIndex_ = idx;
      Caption_ = caption;
      ShowCaption();
      if (wasEmpty != Caption_.empty()) RePaint();
    }
  }
  EditListLink_ = nullptr;
  EditKind_ = -1;
  return true;
}

// ---------------------------------------------------------------------------------------------------- command press

void RowEditCore::lblCommand_Click(int16_t index) {
  Use();
  if (!CmdOk(index)) return;
  const bool wasEnabled = Enabled();
  UserControl::Enabled(false);
  PressState_ = 1;
  const bool committed = EndEdit(index != CancelCmd_);
  if (committed) {
    const int64_t t0 = ui::NowMs();
    ui::Label* label = CommandLabel(index);
    const Color fore = label->ForeColor(), back = label->BackColor();
    label->ForeColor(back);
    label->BackColor(fore);
    PressState_ = 7;
    if (OnCmdPress) OnCmdPress(index);
    // The press shows for 50 ms at least, unless the host has set both colours of its own meanwhile.
    for (;;) {
      if ((PressState_ & 6) == 0) break;
      const int64_t left = t0 + kPressMs - ui::NowMs();
      if (left <= 0) break;
      ui::Wait(int(std::min<int64_t>(left, kPressSliceMs)));
    }
    if (ui::Label* l = CommandLabel(index)) {
      if (PressState_ & 2) l->ForeColor(fore);
      if (PressState_ & 4) l->BackColor(back);
    }
    PressState_ &= 1;
  }
  if (PressState_ != 0) UserControl::Enabled(wasEnabled);
  PressState_ = 0;
  // A refused edit stays open: its editor gets the focus back once the control is enabled again.
  if (!committed) {
    if (EditVal.Visible()) {
      EditVal.SetFocus();
    } else if (EditLst.Visible()) {
      EditLst.SetFocus();
    }
  }
}
