#include "controls/rowedit/roweditcore.h"

#include <algorithm>
#include <cmath>

#include "app/shared/splpubv.h"
#include "platform/text/vbstring.h"
#include "platform/ui/form.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"

namespace ui = stx::ui;
using stx::Variant;

namespace {

constexpr const char* kYesNoEntries = "Да,Нет";
// The default list separator of TitleItem and TitleCmd.
const std::string& Bar() {
  static const std::string bar = "|";
  return bar;
}
constexpr ui::Color kDesignCmdBack = 0x404000;
constexpr ui::Color kDesignCmdFore = 0xFFFFFF;
// The editor's own colours before any are set.
constexpr ui::Color kRed = 0xFF, kWhite = 0xFFFFFF;
// The longest a command press shows itself inverted, and the slices the wait lets the event loop run in.
constexpr int64_t kPressMs = 50;
constexpr int kPressSliceMs = 10;

// VB's integer division: both operands rounded to whole numbers (halves to even), the quotient cut toward zero.
long long IntDiv(double a, double b) {
  const long long d = std::llrint(b);
  return d == 0 ? 0 : std::llrint(a) / d;
}

// The row's title or text as the label shows it, without the leading space the label adds.
std::string Bare(const std::string& caption) { return stx::Mid(caption, 2); }
std::string Shown(std::string_view text) {
  std::string s = " ";
  s += text;
  return s;
}

// The control's own edit pointer: an I-beam with a small pen nib, black on a white outline.
ui::Picture MakeEditPointer() {
  ui::Picture p;
  p.width = p.height = 16;
  p.pixels.assign(256, 0u);
  auto put = [&](int x, int y, uint32_t c) {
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
    if (x == 7) continue;
    put(x, 1, black);
    put(x, 14, black);
  }
  put(10, 6, black);
  put(11, 5, black);
  put(12, 4, black);
  return p;
}

const ui::Picture& EditPointer() {
  static const ui::Picture pointer = MakeEditPointer();
  return pointer;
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

int32_t ToLong(const Variant& v, int32_t fallback) {
  const auto n = stx::CLng(v);
  return n ? *n : fallback;
}
bool ToBool(const Variant& v, bool fallback) {
  const auto b = stx::CBool(v);
  return b ? *b : fallback;
}
float ToSingle(const Variant& v, float fallback) {
  const auto f = stx::CSng(v);
  return f ? *f : fallback;
}
Variant Long(int32_t v) { return Variant::FromLong(v); }

}  // namespace

// ==================================================================================================== construction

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
  lblCommand.On(&ui::Widget::OnMouseDown, [this](int, int button, int shift, float, float) {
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
    if (!ActOnRelease()) EditorKey(key);
  };
  EditVal.OnKeyUp = [this](int& key, int) {
    if (ActOnRelease()) EditorKey(key);
  };
  EditVal.OnKeyPress = [this](int& ascii) {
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
    if (ui::Label* l = ValueLabel(CurItem_)) l->BackStyle(ui::vbOpaque);
  };
  OnLostFocus = [this] {
    HasFocus_ = false;
    if (ui::Label* l = ValueLabel(CurItem_)) l->BackStyle(ui::vbTransparent);
  };

  // A control made for a window that already stands, or for none, gets no load of the window to run its design.
  ui::Form* form = ParentForm();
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

  Creation();
  ReadProperties(ui::PropertyBag{});
}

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
  LastRow_ = LastCmd_ = CurItem_ = CurRowType_ = CapLstIndex_ = -1;
  RowItems_.clear();
  RowEditable_.clear();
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

void RowEditCore::Announce(std::string_view property) {
  if (!reading_) PropertyChanged(property);
}

void RowEditCore::AnnounceWhenReady(std::string_view property) {
  if (PaintReady_ && !reading_) PropertyChanged(property);
}

void RowEditCore::RelayoutWhenReady(std::string_view property) {
  if (!PaintReady_) return;
  Announce(property);
  RePaint();
}

// ==================================================================================================== labels

ui::Label* RowEditCore::TitleLabel(int32_t index) {
  return index >= 0 && lblTitle.Exists(index) ? &lblTitle[index] : nullptr;
}
ui::Label* RowEditCore::ValueLabel(int32_t index) {
  return index >= 0 && lblValue.Exists(index) ? &lblValue[index] : nullptr;
}
ui::Label* RowEditCore::CommandLabel(int32_t index) {
  return index >= 0 && lblCommand.Exists(index) ? &lblCommand[index] : nullptr;
}
const ui::Label* RowEditCore::TitleLabel(int32_t index) const {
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
  const auto h = static_cast<long long>(ui::MeasureTextHeight(f, "Hg"));
  return double(TwipsY_) * double(h / TwipsY_ + 2);
}

void RowEditCore::SetValuePointer(ui::Label& label, bool edit) {
  if (edit) {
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
  lblCaption.Visible(!Caption_.empty());
}

// ==================================================================================================== rows

int32_t RowEditCore::AddItem(std::string_view prmTitle, const Variant& v, const Variant& vdsc) {
  Use();
  if (vdsc.IsEmpty()) return -1;
  auto item = std::make_shared<QRNItemC>();
  TypeItem(*item, vdsc);
  if (item->VarDsc() == QRNItemC::kNone) return -1;
  Variant value = v;
  std::string text = item->Text();
  if (item->ValueValid(value, text)) {
    item->SetVar(value, text);
  } else {
    item->SetVar(Variant(), "");
    text.clear();
  }
  const int32_t index = ++LastRow_;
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
  c.Enabled(true);
  return index;
}

// Hides every row label and drops all but element 0 and the rows' items. Emptying the control gives element 0 the
// general colours again; a new title list leaves them.
void RowEditCore::ClearRows(bool resetColors) {
  lblTitle.ForEach([](ui::Label& l) { l.Visible(false); });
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
  CurItem_ = CurRowType_ = -1;
}

std::string RowEditCore::TitleItem() const {
  Use();
  std::vector<std::string> titles;
  for (int32_t i = 0; i <= LastRow_; ++i) {
    const ui::Label* t = TitleLabel(i);
    titles.push_back(t ? Bare(t->Caption()) : std::string());
  }
  return stx::Join(titles, Delimiter_);
}

void RowEditCore::TitleItem(std::string_view text) {
  Use();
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
      item->SetValue(Variant("Знач." + std::to_string(i)));
      value_label.Caption(Shown(item->Text()));
      RowItems_.push_back(std::move(item));
      RowEditable_.push_back(true);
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
  const std::string trimmed = stx::Trim(text);
  if (!trimmed.empty()) {
    const std::vector<std::string> parts = stx::Split(trimmed, Delimiter_);
    for (size_t i = 0; i < parts.size(); ++i) {
      const int index = int(i);
      ui::Label& c = index > 0 ? lblCommand.Load(index) : lblCommand[0];
      c.Caption(stx::Trim(parts[i]));
      c.Visible(true);
      c.Enabled(true);
      LastCmd_ = index;
    }
  }
  RelayoutWhenReady("TitleCmd");
}

void RowEditCore::MarkClear() {
  Use();
  for (int32_t i = 0; i <= LastRow_; ++i) {
    if (ui::Label* v = ValueLabel(i)) v->ForeColor(RowEditable_[size_t(i)] ? ColorValue_ : ColorValueLock_);
    if (ui::Label* t = TitleLabel(i)) t->ForeColor(ColorTitle_);
  }
  lblCommand.ForEach([this](ui::Label& c) {
    c.BackColor(ColorCmdBk_);
    c.ForeColor(ColorCmdFr_);
  });
}

// ==================================================================================================== layout

void RowEditCore::RePaint() {
  if (!PaintReady_) return;
  Use();
  // A resize or a property change that arrives while the pass lets the event loop run starts no second pass.
  PaintReady_ = false;
  const double inner = ScaleWidth();
  const double m = BorderTwipsY_ + SpaceFld_;

  lblCaption.Move(m, m, inner - 2 * m);
  const double a = Caption_.empty() ? 0.0 : lblCaption.Height() + SpaceFld_ / 2;

  // Row pitch; the shorter label of a row sits two thirds of the difference lower.
  const double ht = lblTitle[0].Height(), hv = lblValue[0].Height();
  const double rowHeight = std::max(ht, hv);
  const double shift = 2 * std::abs(ht - hv) / 3;
  const double titleOffset = ht < hv ? shift : 0.0, valueOffset = hv < ht ? shift : 0.0;
  const double firstTop = m + a;

  // Title column: the widest title with the label's space and two more, within the limit.
  ui::DoEvents();
  const Font titleFont = lblTitle[0].GetFont();
  double w = 0;
  for (int32_t i = 0; i <= LastRow_; ++i)
    if (const ui::Label* t = TitleLabel(i)) w = std::max(w, ui::MeasureTextWidth(titleFont, t->Caption() + "  "));
  if (Qrn() && MaxTtlWidth_ > 0 && w > MaxTtlWidth_) w = MaxTtlWidth_;
  if (LastRow_ >= 0) {
    for (int32_t i = 0; i <= LastRow_; ++i) {
      if (ui::Label* t = TitleLabel(i)) {
        t->Move(m, firstTop + i * rowHeight + titleOffset, w);
        t->Visible(true);
      }
    }
    const double x = m + w;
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
    widths.push_back(c ? ui::MeasureTextWidth(commandFont, c->Caption() + "  ") : 0.0);
    sum += widths.back();
  }
  const double commandTop = firstTop + (LastRow_ + 1) * rowHeight + SpaceFld_;
  double bottom = commandTop;
  if (LastCmd_ >= 0 && !widths.empty()) {
    const double n = double(widths.size());
    const double share = (inner - 2.0 * BorderTwipsX_ - sum - 1) / (n * TwipsX_) + 1;
    const double extra = (Qrn() ? std::floor(share) : std::trunc(share)) * TwipsX_;
    double x = BorderTwipsX_;
    for (size_t i = 0; i < widths.size(); ++i) {
      if (ui::Label* c = CommandLabel(int32_t(i))) c->Move(x, commandTop, widths[i] + extra);
      x += widths[i] + extra;
    }
    bottom = commandTop + lblCommand[0].Height() + BorderTwipsY_;
  }

  // The control takes the height of its content; its width is the host's.
  if (bottom != ScaleHeight()) Height(Height() + bottom - ScaleHeight());
  ShpBrd.Move(0, 0, ScaleWidth(), ScaleHeight());
  PaintReady_ = true;
}

void RowEditCore::SizeChanged() {
  UserControl::SizeChanged();
  RePaint();
}

// ==================================================================================================== whole control

int32_t RowEditCore::CurItem() const {
  Use();
  return CurItem_;
}

void RowEditCore::CurItem(int32_t v) {
  Use();
  if (v < 0 || v > LastRow_) v = -1;
  if (v != CurItem_) {
    if (ui::Label* l = ValueLabel(CurItem_)) l->BackStyle(ui::vbTransparent);
    CurItem_ = v;
    CurRowType_ = RowOk(v) ? RowItems_[size_t(v)]->VarDsc() : -1;
    if (Qrn() && OnCurItemChanged) OnCurItemChanged(CurItem_);
  }
  if (HasFocus_ && RowOk(CurItem_))
    if (ui::Label* l = ValueLabel(CurItem_)) l->BackStyle(ui::vbOpaque);
}

bool RowEditCore::CanEditValue() const { return CanEditValue_; }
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
  Caption_ = CapLstIndex_ >= 0 ? CaptionItems_[size_t(CapLstIndex_)] : std::string(text);
  ShowCaption();
  RelayoutWhenReady("Caption");
}

int32_t RowEditCore::CapLstIndex() const {
  Use();
  return CapLstIndex_;
}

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

void RowEditCore::CaptionList(const Variant& list) {
  Use();
  CaptionItems_.clear();
  CapLstIndex_ = -1;
  if (!list.IsArray()) return;
  for (const Variant& e : list.AsArray()) CaptionItems_.push_back(stx::CStr(e));
}

const std::string& RowEditCore::Delimiter() const { return Delimiter_; }
void RowEditCore::Delimiter(std::string_view v) {
  if (v.empty()) return;
  Delimiter_ = std::string(v);
  Announce("Delimiter");
}

float RowEditCore::SpaceFld() const { return SpaceFld_; }
void RowEditCore::SpaceFld(float v) {
  Use();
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

void RowEditCore::Enabled(bool v) {
  UserControl::Enabled(v);
  // A press or an edit being opened keeps the host's state instead of restoring the one it found.
  PressState_ &= ~1;
  Announce("Enabled");
}

RowEditCore::Font RowEditCore::FontCaption() const {
  Use();
  return lblCaption.GetFont();
}
void RowEditCore::FontCaption(const Font& f) {
  Use();
  lblCaption.SetFont(f);
  lblCaption.Height(LabelHeightFor(f));
  RelayoutWhenReady("FontCaption");
}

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
  BorderTwipsX_ = BorderWidth_ * TwipsX_;
  BorderTwipsY_ = BorderWidth_ * TwipsY_;
  RelayoutWhenReady("BorderWidth");
}

bool RowEditCore::ViewOnly() const { return ViewOnly_; }
void RowEditCore::ViewOnly(bool v) {
  Use();
  EndEdit(false);
  ViewOnly_ = v;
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
  if (c != -1) ColorTitle_ = c;
  lblTitle.ForEach([this](ui::Label& l) { l.ForeColor(ColorTitle_); });
  AnnounceWhenReady("ColorTitle");
}

RowEditCore::Color RowEditCore::ColorValue() const { return ColorValue_; }
void RowEditCore::ColorValue(Color c) {
  Use();
  if (c != -1) ColorValue_ = c;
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

// ==================================================================================================== one row, one command

RowEditCore::Color RowEditCore::ItemColorTtl(int32_t index) const {
  Use();
  const ui::Label* l = RowOk(index) ? TitleLabel(index) : nullptr;
  return l ? l->ForeColor() : ColorTitle_;
}
void RowEditCore::ItemColorTtl(int32_t index, Color c) {
  Use();
  if (!RowOk(index)) return;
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
    l->Caption("");
  }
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
  if (CmdOk(index)) CommandLabel(index)->Caption(caption);
}

bool RowEditCore::CmdEnabled(int16_t index) const {
  Use();
  return CmdOk(index) && CommandLabel(index)->Enabled();
}
void RowEditCore::CmdEnabled(int16_t index, bool on) {
  Use();
  if (CmdOk(index)) CommandLabel(index)->Enabled(on);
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
void RowEditCore::TtlAlignment(int32_t index, int32_t alignment) {
  Use();
  if (RowOk(index)) {
    if (ui::Label* l = TitleLabel(index)) l->Alignment(alignment);
    return;
  }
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

// ==================================================================================================== in-place editing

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

// ==================================================================================================== command press

void RowEditCore::lblCommand_Click(int16_t index) {
  Use();
  if (!CmdOk(index)) return;
  const bool wasEnabled = Enabled();
  UserControl::Enabled(false);
  PressState_ = 1;
  const bool committed = EndEdit(true);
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

// ==================================================================================================== keys and mouse

bool RowEditCore::EndEditKey(int& key) {
  if (key != ui::vbKeyReturn && key != ui::vbKeyEscape) return false;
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

// ==================================================================================================== life cycle

void RowEditCore::InitProperties() {
  Use();
  Clear();
  Creation();
  PaintReady_ = false;
  Delimiter_ = Bar();
  SpaceFld_ = 120;
  const Color back = AmbientBackColor(), fore = AmbientForeColor();
  const Font font = AmbientFont();
  Caption(AmbientDisplayName());
  UserControl::Enabled(true);
  FontCaption(font);
  FontCommand(font);
  FontTitle(font);
  FontValue(font);
  // The commands show the window's colours swapped.
  ColorBack(back);
  ColorBkSlt(back);
  ColorCaption(fore);
  ColorCmdFr(back);
  ColorCmdBk(fore);
  ColorTitle(fore);
  ColorValue(fore);
  ColorValueLock(fore);
  ColorEditErr_ = kRed;
  ColorEditFr_ = 0;
  if (Qrn()) ColorEditBk_ = kWhite;
  BorderWidth(0);
  PaintReady_ = true;
  if (!Qrn()) RePaint();
}

void RowEditCore::ReadProperties(const ui::PropertyBag& bag) {
  Use();
  PaintReady_ = false;
  reading_ = true;
  const std::string delimiter = stx::CStr(bag.ReadProperty("Delimiter", Variant("|")));
  Delimiter_ = delimiter.empty() ? Bar() : delimiter;
  SpaceFld_ = std::max(0.0f, ToSingle(bag.ReadProperty("SpaceFld", Variant(120.0f)), 120.0f));
  CanEditValue_ = ToBool(bag.ReadProperty("CanEditValue", Variant(true)), true);
  CanEditTitle_ = ToBool(bag.ReadProperty("CanEditTitle", Variant(false)), false);
  CanEditCaption_ = ToBool(bag.ReadProperty("CanEditCaption", Variant(false)), false);
  UserControl::Enabled(ToBool(bag.ReadProperty("Enabled", Variant(true)), true));
  const Font own = GetFont();
  FontCaption(bag.ReadFont("FontCaption", own));
  FontCommand(bag.ReadFont("FontCommand", own));
  FontTitle(bag.ReadFont("FontTitle", own));
  FontValue(bag.ReadFont("FontValue", own));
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
    TtlAlignment(-1, ToLong(bag.ReadProperty("TtlAlignment", Long(0)), 0));
    ValAlignment(-1, ToLong(bag.ReadProperty("ValAlignment", Long(0)), 0));
  }
  reading_ = false;
  PaintReady_ = true;
  if (!Qrn()) RePaint();
}

void RowEditCore::WriteProperties(ui::PropertyBag& bag) const {
  Use();
  bag.WriteProperty("Delimiter", Variant(Delimiter_), Variant("|"));
  bag.WriteProperty("SpaceFld", Variant(SpaceFld_), Variant(120.0f));
  bag.WriteProperty("CanEditValue", Variant(CanEditValue_), Variant(true));
  bag.WriteProperty("CanEditTitle", Variant(CanEditTitle_), Variant(false));
  bag.WriteProperty("CanEditCaption", Variant(CanEditCaption_), Variant(false));
  bag.WriteProperty("Enabled", Variant(Enabled()), Variant(true));
  const Font own = GetFont();
  bag.WriteFont("FontCaption", lblCaption.GetFont(), own);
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
  if (OnFinita) OnFinita();
  Clear();
}
