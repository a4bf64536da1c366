/*
 * Builds the row editor and holds its rows, commands and stored settings. The constructor binds
 * the mouse, key and focus events of the constituent controls to the editing methods, with the
 * edition deciding which event acts. Design then runs Creation, which resets the state, and
 * ReadProperties, which fills it. A row is a title label, a value label, an entry in RowItems_ and
 * one in RowEditable_, all under the same index, with LastRow_ as the last valid one. Element 0 of
 * each label array is never unloaded, so an empty control still has it, hidden. PaintReady_ and
 * reading_ hold back layout and change notices while properties are being loaded.
 */
#include "controls/rowedit/roweditcore.h"

#include <algorithm>

#include "controls/rowedit/roweditcore_internal.h"
#include "platform/text/vbstring.h"
#include "platform/ui/form.h"
#include "platform/ui/system.h"

namespace ui = stx::ui;
using stx::Variant;
using rowedit::internal::Bare;
using rowedit::internal::Long;
using rowedit::internal::Shown;
using rowedit::internal::ToBool;
using rowedit::internal::ToLong;

namespace {

// The default list separator of TitleItem and TitleCmd.
const std::string& Bar() {
  // A local static is built on first use, so Bar can be called at any time and the reference it
  // returns stays valid.
  static const std::string bar = "|";
  return bar;
}
// Colours are written &H00BBGGRR: 0x404000 is blue 0x40, green 0x40 and red 0, and kRed below is
// 0xFF in the lowest byte.
constexpr ui::Color kDesignCmdBack = 0x404000;
constexpr ui::Color kDesignCmdFore = 0xFFFFFF;
// The editor's own colours before any are set.
constexpr ui::Color kRed = 0xFF, kWhite = 0xFFFFFF;

// The control's own edit pointer: an I-beam with a small pen nib, black on a white outline.
ui::Picture MakeEditPointer() {
  // The picture is 16 by 16, stored row by row, so pixel (7, 2) is element 2 * 16 + 7 = 39. Pixels
  // that put never touches keep the value 0.
  ui::Picture p;
  p.width = p.height = 16;
  p.pixels.assign(256, 0u);
  auto put = [&](int x, int y, uint32_t c) {
    // A point outside the grid is dropped instead of writing past the 256 elements.
    if (x >= 0 && x < 16 && y >= 0 && y < 16) p.pixels[size_t(y * 16 + x)] = c;
  };
  constexpr uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu;
  // The outline first, then the ink over it.
  for (int y = 1; y <= 14; ++y)
    for (int x = 6; x <= 8; ++x) put(x, y, white);
  for (int x = 3; x <= 11; ++x) {
    for (int y = 0; y <= 2; ++y) put(x, y, white);
    for (int y = 13; y <= 15; ++y) put(x, y, white);
  }
  for (int y = 2; y <= 13; ++y) put(7, y, black);
  for (int x = 4; x <= 10; ++x) {
    // Column 7 stays white in rows 1 and 14, so each end of the beam is two separate arms and the
    // stem fills only rows 2 to 13.
    if (x == 7) continue;
    put(x, 1, black);
    put(x, 14, black);
  }
  // The nib is three pixels rising to the right, from (10, 6) to (12, 4). It is drawn after the
  // white so that it is not painted over.
  put(10, 6, black);
  put(11, 5, black);
  put(12, 4, black);
  return p;
}

// The pointer is drawn once, on the first call, and the same picture serves every label after
// that.
const ui::Picture& EditPointer() {
  static const ui::Picture pointer = MakeEditPointer();
  return pointer;
}

// CSng yields nothing for a value it cannot convert; the fallback then stands in for it.
float ToSingle(const Variant& v, float fallback) {
  const auto f = stx::CSng(v);
  return f ? *f : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------- construction

RowEditCore::RowEditCore(ui::Container* parent, std::string name, int index, rowedit::Edition edition)
    : UserControl(parent, std::move(name), index),
      edition_(edition),
      EditLst(this, edition == rowedit::Edition::kRowPad ? "ListVal" : "EditLst") {
  // Rows: the QRN edition selects on button down and edits on a double click, the older one edits on a click.
  lblTitle.On(&ui::Widget::OnMouseDown, [this](int i, int button, int shift, float, float) {
    LabelMouseDown(i, button, shift);
  });
  lblValue.On(&ui::Widget::OnMouseDown, [this](int i, int button, int shift, float, float) {
    LabelMouseDown(i, button, shift);
  });
  lblTitle.On(&ui::Widget::OnClick, [this](int i) {
    // Click and double click are both bound, and the edition lets just one of them through, so a
    // title never opens twice for one gesture.
    if (ActOnRelease() && CanEditTitle_) StartEditTitle(int16_t(i));
  });
  lblTitle.On(&ui::Widget::OnDblClick, [this](int i) {
    if (Qrn() && CanEditTitle_) StartEditTitle(int16_t(i));
  });
  lblValue.On(&ui::Widget::OnClick, [this](int i) {
    if (ActOnRelease() && CanEditValue_) StartEdit(int16_t(i));
  });
  lblValue.On(&ui::Widget::OnDblClick, [this](int i) {
    if (Qrn() && CanEditValue_) StartEdit(int16_t(i));
  });
  lblCommand.On(&ui::Widget::OnMouseDown, [this](int i, int button, int shift, float, float) {
    // The cancelling command leaves the edit to its press, which drops it.
    if (i == CancelCmd_) return;
    // A press on a command deals with the open edit before the click that follows runs the
    // command.
    OutsideMouseDown(button, shift, true);
  });
  lblCommand.On(&ui::Widget::OnClick, [this](int i) { lblCommand_Click(int16_t(i)); });
  lblCaption.OnMouseDown = [this](int button, int shift, float, float) { OutsideMouseDown(button, shift, true); };
  lblCaption.OnClick = [this] {
    if (ActOnRelease()) StartEditCaption();
  };
  lblCaption.OnDblClick = [this] {
    if (Qrn()) StartEditCaption();
  };

  // The in-place editors.
  EditVal.OnKeyDown = [this](int& key, int) {
    // Key down and key up are both bound but only one acts per edition, so one keystroke is not
    // handled twice. EditLst follows the same rule below.
    if (!ActOnRelease()) EditorKey(key);
  };
  EditVal.OnKeyUp = [this](int& key, int) {
    if (ActOnRelease()) EditorKey(key);
  };
  EditVal.OnKeyPress = [this](int& ascii) {
    // Codes below 32, such as Backspace (8) and Return (13), never reach the handler. The
    // character goes by reference, so the handler can replace it before the text box takes it.
    if (Qrn() && ascii >= 32 && OnInputChr) OnInputChr(int16_t(CurItem_), ascii, CurRowType_);
  };
  EditVal.OnChange = [this] { ListSync(); };
  EditVal.OnGotFocus = [this] { ListSync(); };
  EditLst.OnKeyDown = [this](int& key, int) {
    if (!ActOnRelease()) ListKey(key);
  };
  EditLst.OnKeyUp = [this](int& key, int) {
    if (ActOnRelease()) ListKey(key);
  };
  EditLst.OnDblClick = [this] { EndEdit(true); };

  // The current row shows its selection colour only while the control holds the focus.
  OnGotFocus = [this] {
    HasFocus_ = true;
    // With no current row CurItem_ is -1, ValueLabel gives null and nothing is repainted.
    if (ui::Label* l = ValueLabel(CurItem_)) l->BackStyle(ui::vbOpaque);
  };
  OnLostFocus = [this] {
    HasFocus_ = false;
    if (ui::Label* l = ValueLabel(CurItem_)) l->BackStyle(ui::vbTransparent);
  };

  // A control made for a window that already stands, or for none, gets no load of the window to run its design.
  ui::Form* form = ParentForm();
  // During construction a virtual call resolves no deeper than this class, and TypeItem is pure
  // here, so nothing that Design runs may reach it. TitleItem sets its rows' type through
  // SetVarDsc directly.
  if (!form || form->IsLoaded()) ui::ResetTree(*this);
}

RowEditCore::~RowEditCore() = default;

// The design of the constituent controls, then the control's creation and the stored properties it is loaded with
// (none stored: every default). Runs each time the host window loads.
void RowEditCore::Design() {
  lblCaption.Alignment(ui::vbCenter);
  lblCaption.BackStyle(ui::vbTransparent);
  lblCaption.Caption("");
  lblCaption.Visible(false);

  ui::Label& t0 = lblTitle[0];
  t0.BackStyle(ui::vbTransparent);
  // An ampersand in a title or value is shown as typed instead of marking an access key. The
  // command label below is not given this setting.
  t0.UseMnemonic(false);
  t0.Caption("Назв.");
  t0.Visible(false);

  ui::Label& v0 = lblValue[0];
  v0.BackStyle(ui::vbTransparent);
  v0.UseMnemonic(false);
  SetValuePointer(v0, true);
  v0.Caption("Знач.");
  v0.Visible(false);

  ui::Label& c0 = lblCommand[0];
  c0.Alignment(ui::vbCenter);
  // The command needs an opaque background for its back colour to show; titles and values are
  // transparent over the control.
  c0.BackStyle(ui::vbOpaque);
  c0.BackColor(kDesignCmdBack);
  c0.ForeColor(kDesignCmdFore);
  ui::Font arial;
  arial.name = "Arial";
  arial.size = 9.75;
  arial.charset = 204;
  c0.SetFont(arial);
  c0.Caption("Применить");
  c0.Visible(false);

  EditVal.Text("");
  EditVal.Visible(false);
  EditLst.Visible(false);

  ShpBrd.ShapeKind(ui::vbShapeRectangle);
  ShpBrd.BorderStyle(ui::vbBSInsideSolid);
  ShpBrd.Visible(false);

  // Creation has to come first: it zeroes the edit permissions, border width and row state that
  // ReadProperties then sets. The empty bag makes every property take its default.
  Creation();
  ReadProperties(ui::PropertyBag{});
}

// Resets the fields without laying anything out. Labels already loaded are not unloaded here;
// ClearRows and TitleCmd do that. Delimiter_ and SpaceFld_ are left to ReadProperties or
// InitProperties, and CancelCmd_ keeps its value.
void RowEditCore::Creation() {
  TwipsX_ = ui::TwipsPerPixelX();
  TwipsY_ = ui::TwipsPerPixelY();
  PaintReady_ = false;
  // General alignments left: every label takes them.
  TtlAlignment_ = ValAlignment_ = ui::vbLeftJustify;
  lblTitle.ForEach([](ui::Label& l) { l.Alignment(ui::vbLeftJustify); });
  lblValue.ForEach([](ui::Label& l) { l.Alignment(ui::vbLeftJustify); });
  EditKind_ = -1;
  ViewOnly_ = CanEditValue_ = CanEditTitle_ = CanEditCaption_ = false;
  PressState_ = 0;
  // -1 means none throughout. With LastRow_ at -1, RowOk refuses every index, which matches the
  // emptied RowItems_.
  LastRow_ = LastCmd_ = CurItem_ = CurRowType_ = CapLstIndex_ = -1;
  RowItems_.clear();
  RowEditable_.clear();
  CmdOn_.clear();
  CaptionItems_.clear();
  Caption_.clear();
  EditListLink_ = nullptr;
  EditMatch_ = false;
  HasFocus_ = false;
  syncing_ = reading_ = false;
  ColorBorder_ = 0;
  ShpBrd.BorderColor(ColorBorder_);
  MaxTtlWidth_ = 0;
  BorderWidth_ = BorderTwipsX_ = BorderTwipsY_ = 0;
}

// Stays silent while ReadProperties runs, since values coming from the store are not changes to
// report.
void RowEditCore::Announce(std::string_view property) {
  if (!reading_) PropertyChanged(property);
}

void RowEditCore::AnnounceWhenReady(std::string_view property) {
  if (PaintReady_ && !reading_) PropertyChanged(property);
}

void RowEditCore::RelayoutWhenReady(std::string_view property) {
  // TitleItem and TitleCmd end here, so while properties load they neither announce nor lay out.
  if (!PaintReady_) return;
  Announce(property);
  RePaint();
}

// ---------------------------------------------------------------------------------------------------- labels

ui::Label* RowEditCore::TitleLabel(int32_t index) {
  // Gives null for an index without a label, so callers test the pointer instead of the range.
  return index >= 0 && lblTitle.Exists(index) ? &lblTitle[index] : nullptr;
}
ui::Label* RowEditCore::ValueLabel(int32_t index) {
  return index >= 0 && lblValue.Exists(index) ? &lblValue[index] : nullptr;
}
ui::Label* RowEditCore::CommandLabel(int32_t index) {
  return index >= 0 && lblCommand.Exists(index) ? &lblCommand[index] : nullptr;
}
const ui::Label* RowEditCore::TitleLabel(int32_t index) const {
  // The lookup changes nothing, so the const versions borrow the other one and hand the result
  // back as const.
  return const_cast<RowEditCore*>(this)->TitleLabel(index);
}
const ui::Label* RowEditCore::ValueLabel(int32_t index) const {
  return const_cast<RowEditCore*>(this)->ValueLabel(index);
}
const ui::Label* RowEditCore::CommandLabel(int32_t index) const {
  return const_cast<RowEditCore*>(this)->CommandLabel(index);
}

// The height of a label in a font: the text height of "Hg" in whole pixels, plus two pixels.
double RowEditCore::LabelHeightFor(const Font& f) const {
  // The integer division drops a part pixel. At 15 twips per pixel a text height of 239 gives 239
  // / 15 = 15, plus 2 is 17 pixels, so 255 twips.
  const auto h = static_cast<long long>(ui::MeasureTextHeight(f, "Hg"));
  return double(TwipsY_) * double(h / TwipsY_ + 2);
}

void RowEditCore::SetValuePointer(ui::Label& label, bool edit) {
  if (edit) {
    // vbCustom shows whatever MouseIcon holds, so the picture is set before the pointer switches
    // to it.
    label.MouseIcon(EditPointer());
    label.MousePointer(ui::vbCustom);
  } else {
    label.MousePointer(ui::vbDefault);
  }
}

void RowEditCore::ShowRowText(int32_t index) {
  if (!RowOk(index)) return;
  if (ui::Label* l = ValueLabel(index)) l->Caption(Shown(RowItems_[size_t(index)]->Text()));
}

void RowEditCore::ShowCaption() {
  lblCaption.Caption(Caption_);
  // An empty caption hides its label altogether.
  lblCaption.Visible(!Caption_.empty());
}

// ---------------------------------------------------------------------------------------------------- rows

int32_t RowEditCore::AddItem(std::string_view prmTitle, const Variant& v, const Variant& vdsc) {
  Use();
  // Both refusals return before LastRow_ grows, so a refused row leaves no gap in the numbering.
  if (vdsc.IsEmpty()) return -1;
  auto item = std::make_shared<QRNItemC>();
  TypeItem(*item, vdsc);
  if (item->VarDsc() == QRNItemC::kNone) return -1;
  // ValueValid works on local copies, and what they hold afterwards is what SetVar stores.
  Variant value = v;
  std::string text = item->Text();
  if (item->ValueValid(value, text)) {
    item->SetVar(value, text);
  } else {
    // A value that does not fit still makes a row: the type stays, while value and text are empty.
    item->SetVar(Variant(), "");
    text.clear();
  }
  const int32_t index = ++LastRow_;
  // Label 0 always exists; only later rows need a pair loaded.
  if (index > 0) {
    lblTitle.Load(index);
    lblValue.Load(index);
  }
  ui::Label& value_label = lblValue[index];
  SetValuePointer(value_label, !ViewOnly_);
  ui::Label& title = lblTitle[index];
  title.Caption(Shown(prmTitle));
  title.ToolTipText("");
  title.Alignment(TtlAlignment_);
  // Both vectors grow to index + 1, in step with the labels, which RowOk and MarkClear rely on.
  RowItems_.resize(size_t(index) + 1);
  RowEditable_.resize(size_t(index) + 1);
  RowItems_[size_t(index)] = std::move(item);
  RowEditable_[size_t(index)] = true;
  value_label.Caption(Shown(text));
  value_label.Alignment(ValAlignment_);
  return index;
}

void RowEditCore::SetItem(int32_t numItem, std::string_view prmTitle, const Variant& v,
                          const std::optional<Variant>& vdsc) {
  Use();
  if (!RowOk(numItem)) return;
  if (ui::Label* t = TitleLabel(numItem)) t->Caption(Shown(prmTitle));
  QRNItemC& item = *RowItems_[size_t(numItem)];
  // The type is changed before the value is set, so the value is judged by the new type. The item
  // object itself is kept, so a shared_ptr to it held elsewhere sees the change.
  if (vdsc) TypeItem(item, *vdsc);
  item.SetValue(v);
  ShowRowText(numItem);
}

int32_t RowEditCore::AddCmd(std::string_view cmdTitle) {
  Use();
  const int32_t index = ++LastCmd_;
  ui::Label& c = index > 0 ? lblCommand.Load(index) : lblCommand[0];
  c.Caption(cmdTitle);
  c.Visible(true);
  // Clear and TitleCmd leave CmdOn_ at its old length, so an entry may survive from an earlier
  // command. It is therefore set to true below even when no resize was needed.
  if (CmdOn_.size() <= size_t(index)) CmdOn_.resize(size_t(index) + 1);
  CmdOn_[size_t(index)] = true;
  ShowCmdEnabled(index);
  return index;
}

// Hides every row label and drops all but element 0 and the rows' items. Emptying the control gives element 0 the
// general colours again; a new title list leaves them.
void RowEditCore::ClearRows(bool resetColors) {
  lblTitle.ForEach([](ui::Label& l) { l.Visible(false); });
  // Element 0 is kept because AddItem and TitleItem reuse it for the first row without loading it.
  for (int i : lblTitle.Indexes())
    if (i != 0) lblTitle.Unload(i);
  ui::Label& t0 = lblTitle[0];
  if (resetColors) t0.ForeColor(ColorTitle_);
  t0.ToolTipText("");
  t0.Alignment(TtlAlignment_);

  lblValue.ForEach([](ui::Label& l) { l.Visible(false); });
  for (int i : lblValue.Indexes())
    if (i != 0) lblValue.Unload(i);
  ui::Label& v0 = lblValue[0];
  if (resetColors) {
    v0.ForeColor(ColorValue_);
    // Takes away the selection background that the label may still carry as the former current
    // row.
    v0.BackStyle(ui::vbTransparent);
  }
  v0.Alignment(ValAlignment_);

  RowItems_.clear();
  RowEditable_.clear();
  LastRow_ = -1;
}

void RowEditCore::Clear() {
  Use();
  // An edit in progress goes without a word; a command press in progress restores only the enabled state.
  EditKind_ = -1;
  // EditKind_ is already -1 here, so despite the true flag there is no entry to commit.
  EndEdit(true);
  PressState_ = 1;
  ClearRows(true);
  lblCommand.ForEach([](ui::Label& l) { l.Visible(false); });
  for (int i : lblCommand.Indexes())
    if (i != 0) lblCommand.Unload(i);
  ui::Label& c0 = lblCommand[0];
  c0.ForeColor(ColorCmdFr_);
  c0.BackColor(ColorCmdBk_);
  LastCmd_ = -1;
  // Assigned directly, not through CurItem(-1), because Clear raises no event.
  CurItem_ = CurRowType_ = -1;
}

std::string RowEditCore::TitleItem() const {
  Use();
  std::vector<std::string> titles;
  for (int32_t i = 0; i <= LastRow_; ++i) {
    const ui::Label* t = TitleLabel(i);
    // A missing label still adds an empty string, so positions in the joined text match row
    // numbers. Titles must not contain Delimiter_ if the text is to split back into the same rows.
    titles.push_back(t ? Bare(t->Caption()) : std::string());
  }
  return stx::Join(titles, Delimiter_);
}

void RowEditCore::TitleItem(std::string_view text) {
  Use();
  // The edit is dropped and the current row given up while the old rows still exist; ClearRows
  // then removes them.
  EndEdit(false);
  CurItem(-1);
  ClearRows(false);
  if (!text.empty()) {
    const std::vector<std::string> parts = stx::Split(text, Delimiter_);
    for (size_t i = 0; i < parts.size(); ++i) {
      const int index = int(i);
      if (index > 0) {
        lblTitle.Load(index);
        lblValue.Load(index);
      }
      lblTitle[index].Caption(Shown(parts[i]));
      ui::Label& value_label = lblValue[index];
      SetValuePointer(value_label, !ViewOnly_);
      auto item = std::make_shared<QRNItemC>();
      item->SetVarDsc(QRNItemC::kText);
      // Rows made from a title list are text rows with a numbered sample value: "A|B" gives row 0
      // "Знач.0" and row 1 "Знач.1".
      item->SetValue(Variant("Знач." + std::to_string(i)));
      value_label.Caption(Shown(item->Text()));
      RowItems_.push_back(std::move(item));
      RowEditable_.push_back(true);
      // Moves on only after the row's item and flag are stored, so RowOk never accepts a half-made
      // row.
      LastRow_ = index;
    }
  }
  RelayoutWhenReady("TitleItem");
}

std::string RowEditCore::TitleCmd() const {
  Use();
  std::vector<std::string> captions;
  for (int32_t i = 0; i <= LastCmd_; ++i) {
    const ui::Label* c = CommandLabel(i);
    captions.push_back(c ? c->Caption() : std::string());
  }
  return stx::Join(captions, Delimiter_);
}

void RowEditCore::TitleCmd(std::string_view text) {
  Use();
  lblCommand.ForEach([](ui::Label& l) { l.Visible(false); });
  for (int i : lblCommand.Indexes())
    if (i != 0) lblCommand.Unload(i);
  LastCmd_ = -1;
  // Text made only of blanks gives no commands. Each part is trimmed as well, so "Yes | No" makes
  // "Yes" and "No"; titles are not trimmed this way.
  const std::string trimmed = stx::Trim(text);
  if (!trimmed.empty()) {
    const std::vector<std::string> parts = stx::Split(trimmed, Delimiter_);
    for (size_t i = 0; i < parts.size(); ++i) {
      const int index = int(i);
      ui::Label& c = index > 0 ? lblCommand.Load(index) : lblCommand[0];
      c.Caption(stx::Trim(parts[i]));
      c.Visible(true);
      LastCmd_ = index;
      if (CmdOn_.size() <= i) CmdOn_.resize(i + 1);
      CmdOn_[i] = true;
      ShowCmdEnabled(index);
    }
  }
  RelayoutWhenReady("TitleCmd");
}

void RowEditCore::MarkClear() {
  Use();
  for (int32_t i = 0; i <= LastRow_; ++i) {
    // A row locked against editing goes back to the lock colour, not the general value colour.
    if (ui::Label* v = ValueLabel(i)) v->ForeColor(RowEditable_[size_t(i)] ? ColorValue_ : ColorValueLock_);
    if (ui::Label* t = TitleLabel(i)) t->ForeColor(ColorTitle_);
  }
  lblCommand.ForEach([this](ui::Label& c) {
    c.BackColor(ColorCmdBk_);
    c.ForeColor(ColorCmdFr_);
  });
}

// ---------------------------------------------------------------------------------------------------- life cycle

void RowEditCore::InitProperties() {
  Use();
  // Clear unloads the labels; Creation alone would empty the row data and leave them standing.
  Clear();
  Creation();
  PaintReady_ = false;
  Delimiter_ = Bar();
  SpaceFld_ = 120;
  const Color back = AmbientBackColor(), fore = AmbientForeColor();
  const Font font = AmbientFont();
  Caption(AmbientDisplayName());
  HostEnabled(true);
  FontCaption(font);
  FontCommand(font);
  FontTitle(font);
  FontValue(font);
  // The commands show the window's colours swapped.
  ColorBack(back);
  ColorBkSlt(back);
  ColorCaption(fore);
  // Foreground takes the window's background and the reverse, so commands stand out from the rows.
  ColorCmdFr(back);
  ColorCmdBk(fore);
  ColorTitle(fore);
  ColorValue(fore);
  ColorValueLock(fore);
  ColorEditErr_ = kRed;
  ColorEditFr_ = 0;
  // The RowPad edition has only the error and normal editor colours, so the background is set for
  // kQRN alone.
  if (Qrn()) ColorEditBk_ = kWhite;
  BorderWidth(0);
  PaintReady_ = true;
  // The kQRN edition gets no layout pass here, nor at the end of ReadProperties.
  if (!Qrn()) RePaint();
}

void RowEditCore::ReadProperties(const ui::PropertyBag& bag) {
  Use();
  // PaintReady_ stops layout and reading_ stops change notices; both are switched back only after
  // the last property is in.
  PaintReady_ = false;
  reading_ = true;
  const std::string delimiter = stx::CStr(bag.ReadProperty("Delimiter", Variant("|")));
  // An empty delimiter could not split a list, so the bar replaces it. It must be set before
  // TitleItem and TitleCmd are read, as both split with it.
  Delimiter_ = delimiter.empty() ? Bar() : delimiter;
  // A stored value that is no number gives 120, and a negative one gives 0.
  SpaceFld_ = std::max(0.0f, ToSingle(bag.ReadProperty("SpaceFld", Variant(120.0f)), 120.0f));
  CanEditValue_ = ToBool(bag.ReadProperty("CanEditValue", Variant(true)), true);
  CanEditTitle_ = ToBool(bag.ReadProperty("CanEditTitle", Variant(false)), false);
  CanEditCaption_ = ToBool(bag.ReadProperty("CanEditCaption", Variant(false)), false);
  HostEnabled(ToBool(bag.ReadProperty("Enabled", Variant(true)), true));
  const Font own = GetFont();
  FontCaption(bag.ReadFont("FontCaption", own));
  FontCommand(bag.ReadFont("FontCommand", own));
  FontTitle(bag.ReadFont("FontTitle", own));
  FontValue(bag.ReadFont("FontValue", own));
  // The default serves twice: for a property the bag lacks and for a stored value that does not
  // convert.
  auto color = [&](const char* name, Color def) { return ToLong(bag.ReadProperty(name, Long(def)), def); };
  ColorBorder(color("ColorBorder", 0));
  ColorBack(color("ColorBack", kWhite));
  ColorBkSlt(color("ColorBkSlt", kWhite));
  ColorCaption(color("ColorCaption", 0));
  ColorCmdFr(color("ColorCmdFr", kWhite));
  ColorCmdBk(color("ColorCmdBk", 0));
  ColorTitle(color("ColorTitle", 0));
  ColorValue(color("ColorValue", 0));
  ColorValueLock(color("ColorValueLock", 0));
  // The editions store the same two fields under different names, ColorEditErr and ColorEditFr
  // against ColorErr and ColorNormal. WriteProperties must use the same pair.
  if (Qrn()) {
    ColorEditErr_ = color("ColorEditErr", kRed);
    ColorEditFr_ = color("ColorEditFr", 0);
    ColorEditBk_ = color("ColorEditBk", kWhite);
  } else {
    ColorEditErr_ = color("ColorErr", kRed);
    ColorEditFr_ = color("ColorNormal", 0);
  }
  BorderWidth(ToLong(bag.ReadProperty("BorderWidth", Long(0)), 0));
  TitleItem(stx::CStr(bag.ReadProperty("TitleItem", Variant(""))));
  TitleCmd(stx::CStr(bag.ReadProperty("TitleCmd", Variant(""))));
  Caption(stx::CStr(bag.ReadProperty("Caption", Variant(""))));
  ViewOnly(ToBool(bag.ReadProperty("ViewOnly", Variant(false)), false));
  if (Qrn()) {
    MaxTtlWidth_ = std::max(0, ToLong(bag.ReadProperty("MaxTtlWidth", Long(0)), 0));
    // Index -1 addresses the general alignment instead of a single row.
    TtlAlignment(-1, ToLong(bag.ReadProperty("TtlAlignment", Long(0)), 0));
    ValAlignment(-1, ToLong(bag.ReadProperty("ValAlignment", Long(0)), 0));
  }
  reading_ = false;
  PaintReady_ = true;
  if (!Qrn()) RePaint();
}

void RowEditCore::WriteProperties(ui::PropertyBag& bag) const {
  Use();
  // Each default given here must equal the one in ReadProperties, since a value equal to its
  // default may be left out of the store and then returns as whatever the reader assumes.
  bag.WriteProperty("Delimiter", Variant(Delimiter_), Variant("|"));
  bag.WriteProperty("SpaceFld", Variant(SpaceFld_), Variant(120.0f));
  bag.WriteProperty("CanEditValue", Variant(CanEditValue_), Variant(true));
  bag.WriteProperty("CanEditTitle", Variant(CanEditTitle_), Variant(false));
  bag.WriteProperty("CanEditCaption", Variant(CanEditCaption_), Variant(false));
  bag.WriteProperty("Enabled", Variant(Enabled()), Variant(true));
  const Font own = GetFont();
  bag.WriteFont("FontCaption", lblCaption.GetFont(), own);
  // Element 0 speaks for its whole array, and it exists even when there are no rows or commands.
  bag.WriteFont("FontCommand", lblCommand[0].GetFont(), own);
  bag.WriteFont("FontTitle", lblTitle[0].GetFont(), own);
  bag.WriteFont("FontValue", lblValue[0].GetFont(), own);
  auto color = [&](const char* name, Color value, Color def) { bag.WriteProperty(name, Long(value), Long(def)); };
  color("ColorBorder", ColorBorder_, 0);
  color("ColorBack", ColorBack_, kWhite);
  color("ColorBkSlt", ColorBkSlt_, kWhite);
  color("ColorCaption", ColorCaption_, 0);
  color("ColorCmdFr", ColorCmdFr_, kWhite);
  color("ColorCmdBk", ColorCmdBk_, 0);
  color("ColorTitle", ColorTitle_, 0);
  color("ColorValue", ColorValue_, 0);
  color("ColorValueLock", ColorValueLock_, 0);
  if (Qrn()) {
    color("ColorEditErr", ColorEditErr_, kRed);
    color("ColorEditFr", ColorEditFr_, 0);
    color("ColorEditBk", ColorEditBk_, kWhite);
  } else {
    color("ColorErr", ColorEditErr_, kRed);
    color("ColorNormal", ColorEditFr_, 0);
  }
  bag.WriteProperty("BorderWidth", Long(BorderWidth_), Long(0));
  // Only the titles are stored. Types and values are not, so on loading the rows come back as text
  // rows with sample values.
  bag.WriteProperty("TitleItem", Variant(TitleItem()), Variant(""));
  bag.WriteProperty("TitleCmd", Variant(TitleCmd()), Variant(""));
  bag.WriteProperty("Caption", Variant(Caption_), Variant(""));
  bag.WriteProperty("ViewOnly", Variant(ViewOnly_), Variant(false));
  if (Qrn()) {
    bag.WriteProperty("MaxTtlWidth", Long(MaxTtlWidth_), Long(0));
    bag.WriteProperty("TtlAlignment", Long(TtlAlignment_), Long(0));
    bag.WriteProperty("ValAlignment", Long(ValAlignment_), Long(0));
  }
}

void RowEditCore::Terminate() {
  Use();
  EndEdit(false);
  // The handler runs after the open edit is dropped but before Clear, so it can still read the
  // rows.
  if (OnFinita) OnFinita();
  Clear();
}
