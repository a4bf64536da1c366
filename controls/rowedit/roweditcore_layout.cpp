/*
 * Lays out the caption, the rows and the commands, and holds the properties through which a host
 * reads and changes the control's look and contents. RePaint places the labels from top to bottom
 * using their current fonts, captions and spacing, then fits the control's height to them;
 * ContentWidth measures the same texts without moving anything. Setters that affect the geometry
 * update the labels first and ask for a new layout last. PaintReady_ keeps layout passes from
 * nesting, and PressState_ is shared with a running command press, so that what a host sets from
 * its handler survives the end of the press.
 */
#include "controls/rowedit/roweditcore.h"

#include <algorithm>
#include <cmath>

#include "base/splpubv.h"
#include "controls/rowedit/roweditcore_internal.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"

namespace ui = stx::ui;
using stx::Variant;
using rowedit::internal::Bare;
using rowedit::internal::Shown;

// ---------------------------------------------------------------------------------------------------- layout

void RowEditCore::RePaint() {
  if (!PaintReady_) return;
  Use();
  // A resize or a property change that arrives while the pass lets the event loop run starts no second pass.
  PaintReady_ = false;
  const double inner = ScaleWidth();
  // The margin on all sides is taken from the vertical border width, also where it is used as a
  // horizontal distance.
  const double m = BorderTwipsY_ + SpaceFld_;

  lblCaption.Move(m, m, inner - 2 * m);
  // Without a caption the rows start right at the margin; with one they move down by its height
  // and half a field space.
  const double a = Caption_.empty() ? 0.0 : lblCaption.Height() + SpaceFld_ / 2;

  // Row pitch; the shorter label of a row sits two thirds of the difference lower.
  const double ht = lblTitle[0].Height(), hv = lblValue[0].Height();
  const double rowHeight = std::max(ht, hv);
  // With a title height of 300 and a value height of 240 the rows are 300 apart, shift is 2 * 60 /
  // 3 = 40, and each value label starts 40 below the top of its row.
  const double shift = 2 * std::abs(ht - hv) / 3;
  const double titleOffset = ht < hv ? shift : 0.0, valueOffset = hv < ht ? shift : 0.0;
  const double firstTop = m + a;

  // Title column: the widest title with the label's space and two more, within the limit.
  ui::DoEvents();
  const Font titleFont = lblTitle[0].GetFont();
  double w = 0;
  for (int32_t i = 0; i <= LastRow_; ++i)
    if (const ui::Label* t = TitleLabel(i)) w = std::max(w, ui::MeasureTextWidth(titleFont, t->Caption() + "  "));
  // A limit of 0 means that the title column may grow to its widest title.
  if (Qrn() && MaxTtlWidth_ > 0 && w > MaxTtlWidth_) w = MaxTtlWidth_;
  if (LastRow_ >= 0) {
    for (int32_t i = 0; i <= LastRow_; ++i) {
      if (ui::Label* t = TitleLabel(i)) {
        t->Move(m, firstTop + i * rowHeight + titleOffset, w);
        t->Visible(true);
      }
    }
    const double x = m + w;
    // In a control too narrow for its titles the value column keeps at least the margin's width,
    // so the width handed to Move does not go negative with a positive margin.
    const double valueWidth = std::max(inner - m - x, m);
    for (int32_t i = 0; i <= LastRow_; ++i) {
      if (ui::Label* v = ValueLabel(i)) {
        v->Move(x, firstTop + i * rowHeight + valueOffset, valueWidth);
        v->Visible(true);
      }
    }
  }

  // Commands: each as wide as its caption and two spaces, the free width shared equally in whole pixels.
  ui::DoEvents();
  const Font commandFont = lblCommand[0].GetFont();
  std::vector<double> widths;
  double sum = 0;
  for (int32_t i = 0; i <= LastCmd_; ++i) {
    const ui::Label* c = CommandLabel(i);
    // A missing label still takes a slot of width 0, which keeps the positions in widths equal to
    // the command indexes.
    widths.push_back(c ? ui::MeasureTextWidth(commandFont, c->Caption() + "  ") : 0.0);
    sum += widths.back();
  }
  const double commandTop = firstTop + (LastRow_ + 1) * rowHeight + SpaceFld_;
  double bottom = commandTop;
  if (LastCmd_ >= 0 && !widths.empty()) {
    const double n = double(widths.size());
    // Subtracting 1 and adding a pixel afterwards rounds a fractional share up, so the commands
    // fill the row. With inner 6000, borders of 15, sum 3000, 3 commands and 15 twips a pixel,
    // 2969 / 45 + 1 is 66.98, cut to 66 pixels or 990 twips each; 3000 + 2970 fills the 5970
    // available.
    const double share = (inner - 2.0 * BorderTwipsX_ - sum - 1) / (n * TwipsX_) + 1;
    // floor and trunc differ only when the captions are wider than the control and the share is
    // negative: -1.5 becomes -2 with floor and -1 with trunc.
    const double extra = (Qrn() ? std::floor(share) : std::trunc(share)) * TwipsX_;
    double x = BorderTwipsX_;
    for (size_t i = 0; i < widths.size(); ++i) {
      if (ui::Label* c = CommandLabel(int32_t(i))) c->Move(x, commandTop, widths[i] + extra);
      x += widths[i] + extra;
    }
    // Without commands, bottom stays at commandTop, so the control ends one field space below the
    // last row.
    bottom = commandTop + lblCommand[0].Height() + BorderTwipsY_;
  }

  // The control takes the height of its content; its width is the host's.
  if (bottom != ScaleHeight()) Height(Height() + bottom - ScaleHeight());
  ShpBrd.Move(0, 0, ScaleWidth(), ScaleHeight());
  // Raised only after the control has changed its own height, so that a SizeChanged caused by that
  // change returns from RePaint at once.
  PaintReady_ = true;
}

// Returns the outer width at which titles, values, caption and commands each fit on one line. It
// takes the largest of three needs: the two columns together, the caption, and the row of
// commands.
double RowEditCore::ContentWidth() const {
  Use();
  const double m = BorderTwipsY_ + SpaceFld_;
  // A label wraps a text wider than itself at its blanks or between its characters: each needs this much slack.
  const auto oneLine = [](const Font& f, std::string_view text) {
    return ui::MeasureTextWidth(f, std::string(text) + "  ");
  };
  double title = 0, value = 0;
  if (LastRow_ >= 0) {
    const Font titleFont = lblTitle[0].GetFont(), valueFont = lblValue[0].GetFont();
    for (int32_t i = 0; i <= LastRow_; ++i) {
      if (const ui::Label* t = TitleLabel(i)) title = std::max(title, oneLine(titleFont, t->Caption()));
      if (!RowOk(i)) continue;
      const QRNItemC& item = *RowItems_[size_t(i)];
      value = std::max(value, oneLine(valueFont, Shown(item.Text())));
      // List entries count as well as the present text, so the column does not become too narrow
      // when another entry is chosen.
      for (const std::string& entry : item.ListVal()) value = std::max(value, oneLine(valueFont, Shown(entry)));
    }
    // The same limit as in RePaint; without it the result would reserve room that the title column
    // never gets.
    if (Qrn() && MaxTtlWidth_ > 0 && title > MaxTtlWidth_) title = MaxTtlWidth_;
  }
  double inner = 2 * m + title + value;
  if (!Caption_.empty()) inner = std::max(inner, 2 * m + oneLine(lblCaption.GetFont(), Caption_));
  if (LastCmd_ >= 0) {
    const Font commandFont = lblCommand[0].GetFont();
    // The two borders and the 1 are the amounts RePaint takes off the width before it shares out
    // the rest.
    double sum = 2.0 * BorderTwipsX_ + 1;
    for (int32_t i = 0; i <= LastCmd_; ++i)
      if (const ui::Label* c = CommandLabel(i)) sum += ui::MeasureTextWidth(commandFont, c->Caption() + "  ");
    inner = std::max(inner, sum);
  }
  // The sums so far are inner widths; the difference between Width and ScaleWidth adds what the
  // frame takes.
  return inner + (Width() - ScaleWidth());
}

void RowEditCore::SizeChanged() {
  UserControl::SizeChanged();
  RePaint();
}

// ---------------------------------------------------------------------------------------------------- whole control

int32_t RowEditCore::CurItem() const {
  Use();
  return CurItem_;
}

// Makes v the current row, with every index outside the rows stored as -1, meaning none. The old
// row loses its highlight before the index changes, because ValueLabel needs the old index to find
// it.
void RowEditCore::CurItem(int32_t v) {
  Use();
  if (v < 0 || v > LastRow_) v = -1;
  if (v != CurItem_) {
    if (ui::Label* l = ValueLabel(CurItem_)) l->BackStyle(ui::vbTransparent);
    CurItem_ = v;
    CurRowType_ = RowOk(v) ? RowItems_[size_t(v)]->VarDsc() : -1;
    if (Qrn() && OnCurItemChanged) OnCurItemChanged(CurItem_);
  }
  // Runs even when the row is unchanged, so a call with the same index brings the highlight back
  // after the focus returns. It reads CurItem_ and not v, since the handler called above may have
  // moved the row.
  if (HasFocus_ && RowOk(CurItem_))
    if (ui::Label* l = ValueLabel(CurItem_)) l->BackStyle(ui::vbOpaque);
}

bool RowEditCore::CanEditValue() const { return CanEditValue_; }
// Checked when StartEdit is called; unlike ViewOnly, this setter does not end an edit that is
// already open.
void RowEditCore::CanEditValue(bool v) {
  CanEditValue_ = v;
  Announce("CanEditValue");
}
bool RowEditCore::CanEditTitle() const { return CanEditTitle_; }
void RowEditCore::CanEditTitle(bool v) {
  CanEditTitle_ = v;
  Announce("CanEditTitle");
}
bool RowEditCore::CanEditCaption() const { return CanEditCaption_; }
void RowEditCore::CanEditCaption(bool v) {
  CanEditCaption_ = v;
  Announce("CanEditCaption");
}

const std::string& RowEditCore::Caption() const {
  Use();
  return Caption_;
}

void RowEditCore::Caption(std::string_view text) {
  Use();
  if (text == Caption_) return;
  CapLstIndex_ = OrvantGf::FindInList(text, CaptionItems_, 0);
  // When the text is found in the caption list, the entry's own spelling is stored, so caption and
  // index agree. Otherwise the index is negative and the text is kept as given.
  Caption_ = CapLstIndex_ >= 0 ? CaptionItems_[size_t(CapLstIndex_)] : std::string(text);
  ShowCaption();
  RelayoutWhenReady("Caption");
}

int32_t RowEditCore::CapLstIndex() const {
  Use();
  return CapLstIndex_;
}

// An index outside the list clears the caption as well as the selection.
void RowEditCore::CapLstIndex(int32_t v) {
  Use();
  if (v < 0 || v >= int32_t(CaptionItems_.size())) {
    CapLstIndex_ = -1;
    Caption_.clear();
  } else {
    CapLstIndex_ = v;
    Caption_ = CaptionItems_[size_t(v)];
  }
  ShowCaption();
  if (PaintReady_) RePaint();
}

int32_t RowEditCore::CapLstCount() const {
  Use();
  return int32_t(CaptionItems_.size());
}

Variant RowEditCore::CaptionList() const {
  Use();
  Variant::Array a;
  for (const auto& s : CaptionItems_) a.emplace_back(s);
  return Variant(std::move(a));
}

// Replaces the choices offered by StartEditCaption. The selection is dropped because an old index
// could point to a different entry, but the caption text stays. Anything that is not an array
// leaves the list empty, and the caption is then edited as plain text.
void RowEditCore::CaptionList(const Variant& list) {
  Use();
  CaptionItems_.clear();
  CapLstIndex_ = -1;
  if (!list.IsArray()) return;
  for (const Variant& e : list.AsArray()) CaptionItems_.push_back(stx::CStr(e));
}

const std::string& RowEditCore::Delimiter() const { return Delimiter_; }
void RowEditCore::Delimiter(std::string_view v) {
  // An empty delimiter is ignored and the previous one stays in force.
  if (v.empty()) return;
  Delimiter_ = std::string(v);
  Announce("Delimiter");
}

float RowEditCore::SpaceFld() const { return SpaceFld_; }
void RowEditCore::SpaceFld(float v) {
  Use();
  // Negative spacing is stored as 0, so it cannot pull the labels over each other.
  SpaceFld_ = v > 0 ? v : 0.0f;
  RelayoutWhenReady("SpaceFld");
}

int32_t RowEditCore::MaxTtlWidth() const { return MaxTtlWidth_; }
void RowEditCore::MaxTtlWidth(int32_t v) {
  Use();
  if (v < 0) v = 0;
  if (v == MaxTtlWidth_) return;
  MaxTtlWidth_ = v;
  Announce("MaxTtlWidth");
  if (PaintReady_) RePaint();
}

// The host's own switch. StartEdit and lblCommand_Click disable the control through
// UserControl::Enabled instead, so their short lock does not clear the bit below and does not grey
// the commands.
void RowEditCore::Enabled(bool v) {
  HostEnabled(v);
  // A press or an edit being opened keeps the host's state instead of restoring the one it found.
  PressState_ &= ~1;
  Announce("Enabled");
}

void RowEditCore::HostEnabled(bool on) {
  UserControl::Enabled(on);
  // A disabled table takes no press, and its commands say so: drawn live, a "Стоп" that did nothing looked like a
  // pump that would not stop.
  HostEnabled_ = on;
  for (int32_t i = 0; i <= LastCmd_; ++i) ShowCmdEnabled(i);
}

// A command is drawn enabled only when both its own switch and the host's are on. The own switch
// is kept apart, so enabling the table again brings back each command's earlier state. A command
// beyond the end of CmdOn_ counts as off.
void RowEditCore::ShowCmdEnabled(int32_t index) {
  if (!CmdOk(index)) return;
  const bool own = size_t(index) < CmdOn_.size() && CmdOn_[size_t(index)];
  CommandLabel(index)->Enabled(own && HostEnabled_);
}

RowEditCore::Font RowEditCore::FontCaption() const {
  Use();
  return lblCaption.GetFont();
}
void RowEditCore::FontCaption(const Font& f) {
  Use();
  lblCaption.SetFont(f);
  // RePaint gives Move no height and reads the height back from the label, so it has to be right
  // before the layout is requested.
  lblCaption.Height(LabelHeightFor(f));
  RelayoutWhenReady("FontCaption");
}

// Covers every label of the array, including label 0, which RePaint measures for the row pitch and
// the font getters read on behalf of the whole array.
void RowEditCore::SetLabelsFont(ui::ControlArray<ui::Label>& labels, const Font& f, std::string_view property) {
  Use();
  const double h = LabelHeightFor(f);
  labels.ForEach([&](ui::Label& l) {
    l.SetFont(f);
    l.Height(h);
  });
  RelayoutWhenReady(property);
}

RowEditCore::Font RowEditCore::FontCommand() const {
  Use();
  return lblCommand[0].GetFont();
}
void RowEditCore::FontCommand(const Font& f) { SetLabelsFont(lblCommand, f, "FontCommand"); }

RowEditCore::Font RowEditCore::FontTitle() const {
  Use();
  return lblTitle[0].GetFont();
}
void RowEditCore::FontTitle(const Font& f) { SetLabelsFont(lblTitle, f, "FontTitle"); }

RowEditCore::Font RowEditCore::FontValue() const {
  Use();
  return lblValue[0].GetFont();
}
void RowEditCore::FontValue(const Font& f) { SetLabelsFont(lblValue, f, "FontValue"); }

int32_t RowEditCore::BorderWidth() const { return BorderWidth_; }
void RowEditCore::BorderWidth(int32_t px) {
  Use();
  if (px > 0) {
    ShpBrd.BorderWidth(px);
    ShpBrd.Visible(true);
    BorderWidth_ = px;
  } else {
    ShpBrd.Visible(false);
    BorderWidth_ = 0;
  }
  // The twip widths must follow the new pixel width before the layout is requested, since RePaint
  // works with them alone.
  BorderTwipsX_ = BorderWidth_ * TwipsX_;
  BorderTwipsY_ = BorderWidth_ * TwipsY_;
  RelayoutWhenReady("BorderWidth");
}

bool RowEditCore::ViewOnly() const { return ViewOnly_; }
void RowEditCore::ViewOnly(bool v) {
  Use();
  // False drops an open edit without storing it. This happens for either value of v, and before
  // the flag changes.
  EndEdit(false);
  ViewOnly_ = v;
  // The pointer shows whether a row can be edited, so it depends on the row's own flag as well as
  // on view-only.
  for (int32_t i = 0; i <= LastRow_; ++i)
    if (ui::Label* l = ValueLabel(i)) SetValuePointer(*l, !v && RowEditable_[size_t(i)]);
  AnnounceWhenReady("ViewOnly");
}

int32_t RowEditCore::ItemCount() const {
  Use();
  return LastRow_ + 1;
}
int32_t RowEditCore::CmdCount() const {
  Use();
  return LastCmd_ + 1;
}

// ---------------------------------------------------------------------------------------------------- colours

RowEditCore::Color RowEditCore::ColorBorder() const { return ColorBorder_; }
void RowEditCore::ColorBorder(Color c) {
  Use();
  ColorBorder_ = c;
  ShpBrd.BorderColor(c);
  AnnounceWhenReady("ColorBorder");
}

RowEditCore::Color RowEditCore::ColorBack() const { return ColorBack_; }
void RowEditCore::ColorBack(Color c) {
  Use();
  ColorBack_ = c;
  BackColor(c);
  AnnounceWhenReady("ColorBack");
}

RowEditCore::Color RowEditCore::ColorBkSlt() const { return ColorBkSlt_; }
void RowEditCore::ColorBkSlt(Color c) {
  Use();
  ColorBkSlt_ = c;
  // All value labels get the colour, but it shows only on the one that CurItem has made opaque.
  lblValue.ForEach([c](ui::Label& l) { l.BackColor(c); });
  AnnounceWhenReady("ColorBkSlt");
}

RowEditCore::Color RowEditCore::ColorCaption() const { return ColorCaption_; }
void RowEditCore::ColorCaption(Color c) {
  Use();
  ColorCaption_ = c;
  lblCaption.ForeColor(c);
  AnnounceWhenReady("ColorCaption");
}

RowEditCore::Color RowEditCore::ColorTitle() const { return ColorTitle_; }
void RowEditCore::ColorTitle(Color c) {
  Use();
  // -1 keeps the stored colour. The loop still runs, so it also resets titles that ItemColorTtl
  // had coloured singly.
  if (c != -1) ColorTitle_ = c;
  lblTitle.ForEach([this](ui::Label& l) { l.ForeColor(ColorTitle_); });
  AnnounceWhenReady("ColorTitle");
}

RowEditCore::Color RowEditCore::ColorValue() const { return ColorValue_; }
void RowEditCore::ColorValue(Color c) {
  Use();
  if (c != -1) ColorValue_ = c;
  // With no rows, label 0 still exists and takes the colour. Otherwise only editable rows do, as
  // locked ones belong to ColorValueLock.
  if (LastRow_ < 0) {
    lblValue[0].ForeColor(ColorValue_);
  } else {
    for (int32_t i = 0; i <= LastRow_; ++i)
      if (RowEditable_[size_t(i)])
        if (ui::Label* l = ValueLabel(i)) l->ForeColor(ColorValue_);
  }
  AnnounceWhenReady("ColorValue");
}

RowEditCore::Color RowEditCore::ColorValueLock() const { return ColorValueLock_; }
void RowEditCore::ColorValueLock(Color c) {
  Use();
  if (c != -1) ColorValueLock_ = c;
  for (int32_t i = 0; i <= LastRow_; ++i)
    if (!RowEditable_[size_t(i)])
      if (ui::Label* l = ValueLabel(i)) l->ForeColor(ColorValueLock_);
  AnnounceWhenReady("ColorValueLock");
}

// The older edition names the first two editor colours ColorErr and ColorNormal and has no background colour.
RowEditCore::Color RowEditCore::ColorEditErr() const { return ColorEditErr_; }
void RowEditCore::ColorEditErr(Color c) {
  ColorEditErr_ = c;
  AnnounceWhenReady(Qrn() ? "ColorEditErr" : "ColorErr");
}
RowEditCore::Color RowEditCore::ColorEditFr() const { return ColorEditFr_; }
// Only stored here: StartEdit and ListSync read it when they next colour an editor.
void RowEditCore::ColorEditFr(Color c) {
  ColorEditFr_ = c;
  AnnounceWhenReady(Qrn() ? "ColorEditFr" : "ColorNormal");
}
RowEditCore::Color RowEditCore::ColorEditBk() const { return ColorEditBk_; }
void RowEditCore::ColorEditBk(Color c) {
  ColorEditBk_ = c;
  AnnounceWhenReady("ColorEditBk");
}

RowEditCore::Color RowEditCore::ColorCmdFr() const { return ColorCmdFr_; }
void RowEditCore::ColorCmdFr(Color c) {
  Use();
  if (c != -1) ColorCmdFr_ = c;
  lblCommand.ForEach([this](ui::Label& l) { l.ForeColor(ColorCmdFr_); });
  // Tells a running lblCommand_Click not to put the old text colour back. From 7 the state goes to
  // 5, and the press goes on showing because bit 4 is still set; once ColorCmdBk clears that too,
  // the wait ends early.
  PressState_ &= ~2;
  AnnounceWhenReady("ColorCmdFr");
}

RowEditCore::Color RowEditCore::ColorCmdBk() const { return ColorCmdBk_; }
void RowEditCore::ColorCmdBk(Color c) {
  Use();
  if (c != -1) ColorCmdBk_ = c;
  lblCommand.ForEach([this](ui::Label& l) { l.BackColor(ColorCmdBk_); });
  PressState_ &= ~4;
  AnnounceWhenReady("ColorCmdBk");
}

// ---------------------------------------------------------------------------------------------------- one row, one command

RowEditCore::Color RowEditCore::ItemColorTtl(int32_t index) const {
  Use();
  const ui::Label* l = RowOk(index) ? TitleLabel(index) : nullptr;
  return l ? l->ForeColor() : ColorTitle_;
}
void RowEditCore::ItemColorTtl(int32_t index, Color c) {
  Use();
  if (!RowOk(index)) return;
  // Here -1 means the common title colour, and the colour given lives only in the label, so the
  // next ColorTitle call overwrites it.
  if (ui::Label* l = TitleLabel(index)) l->ForeColor(c == -1 ? ColorTitle_ : c);
}

RowEditCore::Color RowEditCore::ItemColorVal(int32_t index) const {
  Use();
  const ui::Label* l = RowOk(index) ? ValueLabel(index) : nullptr;
  return l ? l->ForeColor() : ColorValue_;
}
void RowEditCore::ItemColorVal(int32_t index, Color c) {
  Use();
  if (!RowOk(index)) return;
  if (ui::Label* l = ValueLabel(index)) l->ForeColor(c == -1 ? ColorValue_ : c);
}

RowEditCore::Color RowEditCore::CmdColorFr(int32_t index) const {
  Use();
  return CmdOk(index) ? CommandLabel(index)->ForeColor() : ColorCmdFr_;
}
void RowEditCore::CmdColorFr(int32_t index, Color c) {
  Use();
  if (!CmdOk(index)) return;
  CommandLabel(index)->ForeColor(c == -1 ? ColorCmdFr_ : c);
  PressState_ &= ~2;
}

RowEditCore::Color RowEditCore::CmdColorBk(int32_t index) const {
  Use();
  return CmdOk(index) ? CommandLabel(index)->BackColor() : ColorCmdBk_;
}
void RowEditCore::CmdColorBk(int32_t index, Color c) {
  Use();
  if (!CmdOk(index)) return;
  CommandLabel(index)->BackColor(c == -1 ? ColorCmdBk_ : c);
  PressState_ &= ~4;
}

// Gives a row a new type and carries its value over when the new type accepts it. Value and text
// are read before TypeItem, while the item still has its old type.
void RowEditCore::SetRowType(int16_t index, const Variant& vdsc) {
  Use();
  if (!RowOk(index)) return;
  QRNItemC& item = *RowItems_[size_t(index)];
  Variant v = item.Value();
  std::string s = item.Text();
  TypeItem(item, vdsc);
  if (item.ValueValid(v, s)) {
    item.SetVar(v, s);
    ShowRowText(index);
  } else if (ui::Label* l = ValueLabel(index)) {
    // Nothing is stored when the new type refuses the old value; the label is only blanked.
    l->Caption("");
  }
  // CurItem caches the type of the current row, so a change made while the row is current must
  // reach that copy too.
  if (CurItem_ == index) CurRowType_ = item.VarDsc();
}

Variant RowEditCore::ListVal(int16_t index) const {
  Use();
  if (!RowOk(index)) return Variant();
  Variant::Array a;
  for (const auto& s : RowItems_[size_t(index)]->ListVal()) a.emplace_back(s);
  return Variant(std::move(a));
}
void RowEditCore::ListVal(int16_t index, const Variant& list) {
  Use();
  if (RowOk(index)) RowItems_[size_t(index)]->SetListVal(list);
}

// Hands out the row's own object, or null outside the rows. A caller that holds it keeps the item
// alive after the row is gone. StartEdit and CommitValue compare this pointer to notice that a row
// was replaced while the host was being asked.
std::shared_ptr<QRNItemC> RowEditCore::Item(int16_t index) const {
  Use();
  return RowOk(index) ? RowItems_[size_t(index)] : nullptr;
}

std::string RowEditCore::Text(int16_t index) const {
  Use();
  return RowOk(index) ? RowItems_[size_t(index)]->Text() : std::string();
}
void RowEditCore::Text(int16_t index, std::string_view s) {
  Use();
  if (!RowOk(index)) return;
  QRNItemC& item = *RowItems_[size_t(index)];
  item.SetText(s);
  ShowRowText(index);
  // An open value editor on this row takes the new text as well; otherwise ending the edit would
  // write the older text back. It shows what the item holds after SetText, not the argument.
  if (EditKind_ == 0 && CurItem_ == index) EditVal.Text(item.Text());
}

Variant RowEditCore::Value(int16_t index) const {
  Use();
  return RowOk(index) ? RowItems_[size_t(index)]->Value() : Variant();
}
void RowEditCore::Value(int16_t index, const Variant& pv) {
  Use();
  if (!RowOk(index)) return;
  QRNItemC& item = *RowItems_[size_t(index)];
  item.SetValue(pv);
  ShowRowText(index);
  // As in Text, an open editor must not later overwrite the value set here.
  if (EditKind_ == 0 && CurItem_ == index) EditVal.Text(item.Text());
}

int32_t RowEditCore::FloatFormat(int16_t index) const {
  Use();
  return RowOk(index) ? RowItems_[size_t(index)]->FloatFormat() : -1;
}
void RowEditCore::FloatFormat(int16_t index, int32_t digits) {
  Use();
  if (RowOk(index)) RowItems_[size_t(index)]->SetFloatFormat(digits);
}

std::string RowEditCore::ItemCaption(int16_t index) const {
  Use();
  const ui::Label* l = RowOk(index) ? TitleLabel(index) : nullptr;
  // The label is the only place the title is read from, so the leading space added by Shown comes
  // off again: " Depth" gives "Depth".
  return l ? Bare(l->Caption()) : std::string();
}
void RowEditCore::ItemCaption(int16_t index, std::string_view title) {
  Use();
  if (!RowOk(index)) return;
  if (ui::Label* l = TitleLabel(index)) l->Caption(Shown(title));
}

std::string RowEditCore::CmdCaption(int16_t index) const {
  Use();
  return CmdOk(index) ? CommandLabel(index)->Caption() : std::string();
}
void RowEditCore::CmdCaption(int16_t index, std::string_view caption) {
  Use();
  // Command captions carry no leading space, unlike titles and values. No layout is requested
  // here, so the widths follow at the next RePaint.
  if (CmdOk(index)) CommandLabel(index)->Caption(caption);
}

bool RowEditCore::CmdEnabled(int16_t index) const {
  Use();
  // Reports the command's own switch, whatever the state of the whole table.
  return CmdOk(index) && size_t(index) < CmdOn_.size() && CmdOn_[size_t(index)];
}
void RowEditCore::CmdEnabled(int16_t index, bool on) {
  Use();
  if (!CmdOk(index)) return;
  // The flags grow on demand and new ones start as off: with one flag stored, setting index 3
  // makes four, and indexes 1 and 2 stay off as before.
  if (CmdOn_.size() <= size_t(index)) CmdOn_.resize(size_t(index) + 1);
  CmdOn_[size_t(index)] = on;
  ShowCmdEnabled(index);
}

bool RowEditCore::CanEdit(int16_t index) const {
  Use();
  return RowOk(index) && RowEditable_[size_t(index)];
}
void RowEditCore::CanEdit(int16_t index, bool on) {
  Use();
  if (!RowOk(index)) return;
  RowEditable_[size_t(index)] = on;
  if (ui::Label* l = ValueLabel(index)) {
    // View-only suppresses the pointer but not the colour, which tells editable rows from locked
    // ones in either mode. ViewOnly works the pointer out again from the flag stored above.
    SetValuePointer(*l, on && !ViewOnly_);
    l->ForeColor(on ? ColorValue_ : ColorValueLock_);
  }
}

std::string RowEditCore::ItemTipText(int32_t index) const {
  Use();
  const ui::Label* l = RowOk(index) ? TitleLabel(index) : nullptr;
  return l ? l->ToolTipText() : std::string();
}
void RowEditCore::ItemTipText(int32_t index, std::string_view tip) {
  Use();
  if (!RowOk(index)) return;
  if (ui::Label* l = TitleLabel(index)) l->ToolTipText(std::string(tip));
}

int32_t RowEditCore::TtlAlignment(int32_t index) const {
  Use();
  const ui::Label* l = RowOk(index) ? TitleLabel(index) : nullptr;
  return l ? l->Alignment() : TtlAlignment_;
}
// A valid index aligns that row's title alone. Any other index, such as -1, sets the default and
// applies it to all titles, replacing alignments given singly.
void RowEditCore::TtlAlignment(int32_t index, int32_t alignment) {
  Use();
  if (RowOk(index)) {
    if (ui::Label* l = TitleLabel(index)) l->Alignment(alignment);
    return;
  }
  // Setting the default it already has changes nothing, so titles aligned singly keep their own
  // alignment in that case.
  if (alignment == TtlAlignment_) return;
  TtlAlignment_ = alignment;
  lblTitle.ForEach([alignment](ui::Label& l) { l.Alignment(alignment); });
  Announce("TtlAlignment");
}

int32_t RowEditCore::ValAlignment(int32_t index) const {
  Use();
  const ui::Label* l = RowOk(index) ? ValueLabel(index) : nullptr;
  return l ? l->Alignment() : ValAlignment_;
}
// Works as TtlAlignment does, for the value labels: one row for a valid index, the default and all
// rows for any other.
void RowEditCore::ValAlignment(int32_t index, int32_t alignment) {
  Use();
  if (RowOk(index)) {
    if (ui::Label* l = ValueLabel(index)) l->Alignment(alignment);
    return;
  }
  if (alignment == ValAlignment_) return;
  ValAlignment_ = alignment;
  lblValue.ForEach([alignment](ui::Label& l) { l.Alignment(alignment); });
  Announce("ValAlignment");
}
