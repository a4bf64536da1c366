#include "platform/ui/controls.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/backend.h"
#include "platform/ui/form.h"
#include "platform/ui/system.h"
#include "platform/ui/text_layout.h"

namespace stx::ui {

int ControlBorderPixels(ControlKind kind, int borderStyle) {
  if (borderStyle != 1) return 0;
  switch (kind) {
    case ControlKind::Frame:
    case ControlKind::Shape:
    case ControlKind::Line:
    case ControlKind::Timer:
    case ControlKind::CommonDialog: return 0;
    default: return 2;
  }
}

namespace {
double BorderTwipsX(ControlKind k, int bs) { return ControlBorderPixels(k, bs) * TwipsPerPixelX(); }
double BorderTwipsY(ControlKind k, int bs) { return ControlBorderPixels(k, bs) * TwipsPerPixelY(); }

// Position of a character index for a text drawn from x = 0.
int CaretFromX(const Font& font, const std::string& text, double x) {
  std::u32string t = ToU32(text);
  double prev = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    double w = MeasureTextWidth(font, ToUtf8(std::u32string_view(t).substr(0, i + 1)));
    if (x < (prev + w) / 2) return int(i);
    prev = w;
  }
  return int(t.size());
}
}  // namespace

// ---------------------------------------------------------------------------------------------------- Label

Label::Label(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::Label, false) {
  Label::ResetToDefaults();
}

void Label::ResetToDefaults() {
  Control::ResetToDefaults();
  c_.tabStop = false;
  caption_ = name_;
  alignment_ = vbLeftJustify;
  backStyle_ = vbOpaque;
  autoSize_ = wordWrap_ = false;
  useMnemonic_ = true;
}

void Label::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const Label&>(other);
  caption_ = o.caption_;
  alignment_ = o.alignment_;
  backStyle_ = o.backStyle_;
  autoSize_ = o.autoSize_;
  wordWrap_ = o.wordWrap_;
  useMnemonic_ = o.useMnemonic_;
}

void Label::Caption(std::string_view text) {
  Use();
  if (caption_ == text) return;
  caption_ = std::string(text);
  Changed();
  Fit();
  Raise(OnChange);
}

void Label::AutoSize(bool on) {
  Use();
  if (autoSize_ == on) return;
  autoSize_ = on;
  Changed();
  Fit();
}

void Label::WordWrap(bool on) {
  Use();
  if (wordWrap_ == on) return;
  wordWrap_ = on;
  Changed();
  Fit();
}

void Label::SetFont(const Font& f) {
  Widget::SetFont(f);
  Fit();
}

void Label::SizeChanged() {
  if (autoSize_ && wordWrap_) Fit();
}

std::string Label::DisplayText() const { return useMnemonic_ ? StripMnemonics(caption_) : caption_; }

std::vector<std::string> Label::DisplayLines() const {
  const Font font = c_.font;
  const double inner = c_.width - 2 * BorderTwipsX(Kind(), c_.borderStyle);
  if (autoSize_ && !wordWrap_) return SplitLines(DisplayText());
  return WrapText(DisplayText(), inner, [&](std::string_view s) { return MeasureTextWidth(font, s); });
}

// An auto-sized label takes the size of its text: one line per line of the caption, or, with word wrap, its
// width kept and as many lines as the wrap makes.
void Label::Fit() {
  if (!autoSize_ || fitting_) return;
  fitting_ = true;
  const Font font = c_.font;
  const double bx = 2 * BorderTwipsX(Kind(), c_.borderStyle), by = 2 * BorderTwipsY(Kind(), c_.borderStyle);
  const std::string text = DisplayText();
  double w = c_.width, h = c_.height;
  if (wordWrap_) {
    auto lines = WrapText(text, c_.width - bx, [&](std::string_view s) { return MeasureTextWidth(font, s); });
    h = double(lines.size()) * MeasureTextHeight(font, "") + by;
  } else {
    w = MeasureTextWidth(font, text) + bx;
    h = MeasureTextHeight(font, text) + by;
  }
  Widget::Move(c_.left, c_.top, w, h);
  fitting_ = false;
}

// ---------------------------------------------------------------------------------------------------- TextEdit

int TextEdit::Length() const { return int(CharCount(text)); }

std::string TextEdit::SelText() const {
  std::u32string t = ToU32(text);
  size_t s = std::min<size_t>(size_t(std::max(selStart, 0)), t.size());
  size_t n = std::min<size_t>(size_t(std::max(selLength, 0)), t.size() - s);
  return ToUtf8(std::u32string_view(t).substr(s, n));
}

void TextEdit::ReplaceSelection(std::string_view with) {
  Clamp();
  std::u32string t = ToU32(text);
  std::u32string w = ToU32(with);
  t.replace(size_t(selStart), size_t(selLength), w);
  text = ToUtf8(t);
  selStart += int(w.size());
  selLength = 0;
}

void TextEdit::Backspace() {
  Clamp();
  if (selLength == 0 && selStart > 0) {
    --selStart;
    selLength = 1;
  }
  ReplaceSelection("");
}

void TextEdit::Clamp() {
  const int len = Length();
  selStart = std::clamp(selStart, 0, len);
  selLength = std::clamp(selLength, 0, len - selStart);
}

// ---------------------------------------------------------------------------------------------------- TextBox

TextBox::TextBox(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::TextBox, true) {
  TextBox::ResetToDefaults();
}

void TextBox::ResetToDefaults() {
  Control::ResetToDefaults();
  c_.backColor = vbWindowBackground;
  c_.foreColor = vbWindowText;
  c_.borderStyle = 1;
  edit_ = TextEdit{name_, 0, 0};
  locked_ = multiLine_ = false;
  hideSelection_ = true;
  alignment_ = vbLeftJustify;
  maxLength_ = 0;
  scrollBars_ = vbSBNone;
  passwordChar_.clear();
}

void TextBox::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const TextBox&>(other);
  edit_ = o.edit_;
  locked_ = o.locked_;
  multiLine_ = o.multiLine_;
  hideSelection_ = o.hideSelection_;
  alignment_ = o.alignment_;
  maxLength_ = o.maxLength_;
  scrollBars_ = o.scrollBars_;
  passwordChar_ = o.passwordChar_;
}

void TextBox::SetEdit(const TextEdit& e) {
  const bool textChanged = e.text != edit_.text;
  if (e == edit_) return;
  edit_ = e;
  edit_.Clamp();
  Changed();
  if (textChanged) Raise(OnChange);
}

void TextBox::Text(std::string_view text) {
  Use();
  if (edit_.text == text) return;
  SetEdit(TextEdit{std::string(text), 0, 0});
}

void TextBox::SelStart(int v) {
  Use();
  TextEdit e = edit_;
  e.selStart = v;
  e.selLength = 0;
  e.Clamp();
  SetEdit(e);
}

void TextBox::SelLength(int v) {
  Use();
  TextEdit e = edit_;
  e.selLength = v;
  e.Clamp();
  SetEdit(e);
}

void TextBox::SelText(std::string_view text) {
  Use();
  TextEdit e = edit_;
  e.ReplaceSelection(text);
  SetEdit(e);
}

void TextBox::InputKeyPress(int& keyAscii) {
  Widget::InputKeyPress(keyAscii);
  if (keyAscii == 0 || locked_) return;
  TextEdit e = edit_;
  e.Clamp();
  if (keyAscii == vbKeyBack) {
    e.Backspace();
  } else if (keyAscii == vbKeyReturn) {
    if (!multiLine_) return;
    e.ReplaceSelection("\r\n");
  } else if (keyAscii < 32 || keyAscii == 127) {
    return;
  } else {
    if (maxLength_ > 0 && e.Length() - e.selLength + 1 > maxLength_) return;
    e.ReplaceSelection(ToUtf8(char32_t(keyAscii)));
  }
  SetEdit(e);
}

void TextBox::InputKeyDown(int& keyCode, int shift) {
  Widget::InputKeyDown(keyCode, shift);
  if (keyCode == 0) return;
  TextEdit e = edit_;
  e.Clamp();
  const int len = e.Length();
  const int caret = e.selStart + e.selLength;
  auto moveTo = [&](int pos) {
    pos = std::clamp(pos, 0, len);
    if (shift & vbShiftMask) {
      int anchor = e.selStart;
      e.selStart = std::min(anchor, pos);
      e.selLength = std::abs(pos - anchor);
    } else {
      e.selStart = pos;
      e.selLength = 0;
    }
  };
  switch (keyCode) {
    case vbKeyDelete:
      if (locked_) return;
      if (e.selLength == 0) e.selLength = e.selStart < len ? 1 : 0;
      e.ReplaceSelection("");
      break;
    case vbKeyLeft: moveTo((e.selLength && !(shift & vbShiftMask)) ? e.selStart : caret - 1); break;
    case vbKeyRight: moveTo((e.selLength && !(shift & vbShiftMask)) ? caret : caret + 1); break;
    case vbKeyHome: moveTo(0); break;
    case vbKeyEnd: moveTo(len); break;
    default: return;
  }
  SetEdit(e);
}

void TextBox::InputMouseDown(int button, int shift, double x, double y) {
  Widget::InputMouseDown(button, shift, x, y);
  if (multiLine_) return;
  TextEdit e = edit_;
  e.selStart = CaretFromX(c_.font, e.text, x - BorderTwipsX(Kind(), c_.borderStyle));
  e.selLength = 0;
  SetEdit(e);
}

// ---------------------------------------------------------------------------------------------------- lists

int FindListItem(const std::vector<ListItem>& items, std::string_view text, int startAfter, bool exact) {
  const int n = int(items.size());
  if (n == 0) return -1;
  int start = (startAfter < -1 || startAfter >= n) ? -1 : startAfter;
  for (int k = 1; k <= n; ++k) {
    int i = (start + k) % n;
    const std::string& t = items[size_t(i)].text;
    if (exact ? CompareNoCase(t, text) == 0 : StartsWithNoCase(t, text)) return i;
  }
  return -1;
}

namespace {
int SortedPlace(const std::vector<ListItem>& items, std::string_view text) {
  int i = 0;
  while (i < int(items.size()) && CompareNoCase(items[size_t(i)].text, text) <= 0) ++i;
  return i;
}
}  // namespace

ListControl::ListControl(Container* parent, std::string name, int index, ControlKind kind)
    : Control(parent, std::move(name), index, kind, true) {}

void ListControl::ResetToDefaults() {
  Control::ResetToDefaults();
  items_.clear();
  listIndex_ = newIndex_ = -1;
  sorted_ = false;
}

void ListControl::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const ListControl&>(other);
  items_ = o.items_;
  listIndex_ = o.listIndex_;
  newIndex_ = o.newIndex_;
  sorted_ = o.sorted_;
}

int ListControl::InsertItem(std::string_view text, int index) {
  int pos = index;
  if (pos < 0 || pos > int(items_.size())) pos = sorted_ && index < 0 ? SortedPlace(items_, text) : int(items_.size());
  items_.insert(items_.begin() + pos, ListItem{std::string(text), 0, false});
  newIndex_ = pos;
  if (listIndex_ >= pos) ++listIndex_;
  return pos;
}

std::string ListControl::List(int index) const {
  Use();
  return ItemOk(index) ? items_[size_t(index)].text : std::string();
}

int32_t ListControl::ItemData(int index) const {
  Use();
  return ItemOk(index) ? items_[size_t(index)].itemData : 0;
}

void ListControl::ItemData(int index, int32_t value) {
  Use();
  if (!ItemOk(index)) return;
  items_[size_t(index)].itemData = value;
}

void ListControl::ListIndex(int index) {
  Use();
  if (index < -1 || index >= int(items_.size())) return;
  Select(index, true);
}

int ListControl::FindString(std::string_view prefix, int startAfter) const {
  Use();
  return FindListItem(items_, prefix, startAfter, false);
}

int ListControl::FindStringExact(std::string_view text, int startAfter) const {
  Use();
  return FindListItem(items_, text, startAfter, true);
}

void ListControl::SelectTyped(int keyAscii) {
  if (keyAscii < 32) return;
  int found = FindListItem(items_, ToUtf8(char32_t(keyAscii)), listIndex_, false);
  if (found >= 0) Select(found, true);
}

// ---------------------------------------------------------------------------------------------------- ListBox

ListBox::ListBox(Container* parent, std::string name, int index)
    : ListControl(parent, std::move(name), index, ControlKind::ListBox) {
  ListBox::ResetToDefaults();
}

void ListBox::ResetToDefaults() {
  ListControl::ResetToDefaults();
  c_.backColor = vbWindowBackground;
  c_.foreColor = vbWindowText;
  c_.borderStyle = 1;
  topIndex_ = 0;
  style_ = vbListBoxStandard;
  multiSelect_ = 0;
}

void ListBox::CopyFrom(const Control& other) {
  ListControl::CopyFrom(other);
  const auto& o = static_cast<const ListBox&>(other);
  topIndex_ = o.topIndex_;
  style_ = o.style_;
  multiSelect_ = o.multiSelect_;
}

void ListBox::AddItem(std::string_view text, int index) {
  Use();
  InsertItem(text, index);
  Changed();
}

void ListBox::RemoveItem(int index) {
  Use();
  if (!ItemOk(index)) return;
  items_.erase(items_.begin() + index);
  if (listIndex_ == index) {
    listIndex_ = -1;
  } else if (listIndex_ > index) {
    --listIndex_;
  }
  topIndex_ = std::clamp(topIndex_, 0, std::max(0, int(items_.size()) - 1));
  newIndex_ = -1;
  Changed();
}

void ListBox::Clear() {
  Use();
  items_.clear();
  listIndex_ = -1;
  topIndex_ = 0;
  newIndex_ = -1;
  Changed();
}

void ListBox::List(int index, std::string_view text) {
  Use();
  if (!ItemOk(index)) return;
  items_[size_t(index)].text = std::string(text);
  Changed();
}

void ListBox::Select(int index, bool raise) {
  if (index == listIndex_) return;
  listIndex_ = index;
  if (index >= 0) EnsureVisible(index);
  Changed();
  if (raise) Raise(OnClick);
}

std::string ListBox::Text() const { return List(ListIndex()); }

double ListBox::ItemHeight() const { return MeasureTextHeight(c_.font, ""); }

int ListBox::VisibleCount() const {
  const double inner = c_.height - 2 * BorderTwipsY(Kind(), c_.borderStyle);
  const double ih = ItemHeight();
  return ih > 0 ? std::max(1, int(inner / ih)) : 1;
}

void ListBox::EnsureVisible(int index) {
  const int vis = VisibleCount();
  int top = topIndex_;
  if (index < top) top = index;
  if (index >= top + vis) top = index - vis + 1;
  if (top != topIndex_) TopIndex(top);
}

void ListBox::TopIndex(int index) {
  Use();
  index = std::clamp(index, 0, std::max(0, int(items_.size()) - 1));
  if (index == topIndex_) return;
  topIndex_ = index;
  Changed();
  Raise(OnScroll);
}

bool ListBox::Selected(int index) const {
  Use();
  if (!ItemOk(index)) return false;
  if (style_ == vbListBoxCheckbox || multiSelect_) return items_[size_t(index)].selected;
  return index == listIndex_;
}

void ListBox::Selected(int index, bool on) {
  Use();
  if (!ItemOk(index)) return;
  if (style_ == vbListBoxCheckbox || multiSelect_) {
    if (items_[size_t(index)].selected == on) return;
    items_[size_t(index)].selected = on;
    Changed();
    if (style_ == vbListBoxCheckbox && OnItemCheck) OnItemCheck(index);
    return;
  }
  if (on) {
    Select(index, true);
  } else if (listIndex_ == index) {
    listIndex_ = -1;
    Changed();
  }
}

int ListBox::SelCount() const {
  Use();
  if (style_ == vbListBoxCheckbox || multiSelect_)
    return int(std::count_if(items_.begin(), items_.end(), [](const ListItem& i) { return i.selected; }));
  return listIndex_ >= 0 ? 1 : 0;
}

void ListBox::InputKeyDown(int& keyCode, int shift) {
  Widget::InputKeyDown(keyCode, shift);
  if (keyCode == 0 || items_.empty()) return;
  const int n = int(items_.size()), li = listIndex_, page = VisibleCount();
  int to = li;
  switch (keyCode) {
    case vbKeyUp: to = std::max(0, li - 1); break;
    case vbKeyDown: to = std::min(n - 1, li + 1); break;
    case vbKeyHome: to = 0; break;
    case vbKeyEnd: to = n - 1; break;
    case vbKeyPageUp: to = std::max(0, li - page + 1); break;
    case vbKeyPageDown: to = std::min(n - 1, std::max(0, li) + page - 1); break;
    default: return;
  }
  Select(to, true);
}

void ListBox::InputKeyPress(int& keyAscii) {
  Widget::InputKeyPress(keyAscii);
  if (keyAscii == 0) return;
  if (keyAscii == vbKeySpace && style_ == vbListBoxCheckbox && listIndex_ >= 0) {
    Selected(listIndex_, !items_[size_t(listIndex_)].selected);
    return;
  }
  SelectTyped(keyAscii);
}

void ListBox::InputMouseDown(int button, int shift, double x, double y) {
  Widget::InputMouseDown(button, shift, x, y);
  const double ih = ItemHeight();
  if (ih <= 0) return;
  const int row = topIndex_ + int((y - BorderTwipsY(Kind(), c_.borderStyle)) / ih);
  if (row < 0 || row >= int(items_.size())) return;
  // The check box of an item is as wide as a line is high.
  if (style_ == vbListBoxCheckbox && x - BorderTwipsX(Kind(), c_.borderStyle) < ih)
    Selected(row, !items_[size_t(row)].selected);
  Select(row, true);
}

// ---------------------------------------------------------------------------------------------------- ComboBox

ComboBox::ComboBox(Container* parent, std::string name, int index)
    : ListControl(parent, std::move(name), index, ControlKind::ComboBox) {
  ComboBox::ResetToDefaults();
}

void ComboBox::ResetToDefaults() {
  ListControl::ResetToDefaults();
  c_.backColor = vbWindowBackground;
  c_.foreColor = vbWindowText;
  edit_ = TextEdit{name_, 0, 0};
  style_ = vbComboDropDown;
  locked_ = dropped_ = false;
}

void ComboBox::CopyFrom(const Control& other) {
  ListControl::CopyFrom(other);
  const auto& o = static_cast<const ComboBox&>(other);
  edit_ = o.edit_;
  style_ = o.style_;
  locked_ = o.locked_;
  dropped_ = false;
}

void ComboBox::AddItem(std::string_view text, int index) {
  Use();
  InsertItem(text, index);
  // A list-only box never shows a text that is no item (its design text).
  if (style_ == vbComboDropDownList && listIndex_ < 0) edit_ = TextEdit{};
  Changed();
}

void ComboBox::RemoveItem(int index) {
  Use();
  if (!ItemOk(index)) return;
  items_.erase(items_.begin() + index);
  if (listIndex_ == index) {
    listIndex_ = -1;
    if (style_ == vbComboDropDownList) edit_ = TextEdit{};
  } else if (listIndex_ > index) {
    --listIndex_;
  }
  Changed();
}

void ComboBox::Clear() {
  Use();
  items_.clear();
  listIndex_ = newIndex_ = -1;
  edit_ = TextEdit{};
  Changed();
}

void ComboBox::List(int index, std::string_view text) {
  Use();
  if (!ItemOk(index)) return;
  items_[size_t(index)].text = std::string(text);
  if (index == listIndex_) edit_ = TextEdit{std::string(text), 0, 0};
  Changed();
}

void ComboBox::Select(int index, bool raise) {
  if (index == listIndex_) return;
  listIndex_ = index;
  edit_ = TextEdit{index >= 0 ? items_[size_t(index)].text : std::string(), 0, 0};
  Changed();
  if (raise) Raise(OnClick);
}

void ComboBox::Text(std::string_view text) {
  Use();
  if (style_ == vbComboDropDownList) {
    // Only an item's text can be shown; it selects that item.
    int i = FindListItem(items_, text, -1, true);
    if (i >= 0) Select(i, true);
    return;
  }
  if (edit_.text == text) return;
  edit_ = TextEdit{std::string(text), 0, 0};
  listIndex_ = FindListItem(items_, text, -1, true);
  Changed();
  Raise(OnChange);
}

void ComboBox::SelStart(int v) {
  Use();
  edit_.selStart = v;
  edit_.selLength = 0;
  edit_.Clamp();
  Changed();
}

void ComboBox::SelLength(int v) {
  Use();
  edit_.selLength = v;
  edit_.Clamp();
  Changed();
}

void ComboBox::InputDropDown() {
  if (dropped_) return;
  dropped_ = true;
  Changed();
  Raise(OnDropDown);
}

void ComboBox::InputChoose(int index) {
  dropped_ = false;
  Changed();
  if (index >= 0 && index < int(items_.size())) Select(index, true);
}

void ComboBox::InputKeyDown(int& keyCode, int shift) {
  Widget::InputKeyDown(keyCode, shift);
  if (keyCode == 0) return;
  const int n = int(items_.size());
  if (n == 0) return;
  if (keyCode == vbKeyUp) Select(std::max(0, listIndex_ - 1), true);
  if (keyCode == vbKeyDown) Select(std::min(n - 1, listIndex_ + 1), true);
  if (style_ != vbComboDropDownList) return;
  if (keyCode == vbKeyHome) Select(0, true);
  if (keyCode == vbKeyEnd) Select(n - 1, true);
}

void ComboBox::InputKeyPress(int& keyAscii) {
  Widget::InputKeyPress(keyAscii);
  if (keyAscii == 0) return;
  if (style_ == vbComboDropDownList) {
    SelectTyped(keyAscii);
    return;
  }
  if (locked_) return;
  TextEdit e = edit_;
  e.Clamp();
  if (keyAscii == vbKeyBack) {
    e.Backspace();
  } else if (keyAscii < 32) {
    return;
  } else {
    e.ReplaceSelection(ToUtf8(char32_t(keyAscii)));
  }
  if (e.text == edit_.text) return;
  edit_ = e;
  listIndex_ = -1;
  Changed();
  Raise(OnChange);
}

void ComboBox::InputMouseDown(int button, int shift, double x, double y) {
  Widget::InputMouseDown(button, shift, x, y);
  const double arrow = HScrollHeight();
  if (style_ == vbComboDropDownList || x >= c_.width - arrow) {
    if (dropped_) {
      InputChoose(-1);
    } else {
      InputDropDown();
    }
  }
}

// ---------------------------------------------------------------------------------------------------- CheckBox

CheckBox::CheckBox(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::CheckBox, true) {
  CheckBox::ResetToDefaults();
}

void CheckBox::ResetToDefaults() {
  Control::ResetToDefaults();
  caption_ = name_;
  value_ = vbUnchecked;
  alignment_ = vbLeftJustify;
}

void CheckBox::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const CheckBox&>(other);
  caption_ = o.caption_;
  value_ = o.value_;
  alignment_ = o.alignment_;
}

void CheckBox::Value(int v) {
  Use();
  if (v < vbUnchecked || v > vbGrayed || v == value_) return;
  value_ = v;
  Changed();
  Raise(OnClick);
}

void CheckBox::InputClick() { Value(value_ == vbUnchecked ? vbChecked : vbUnchecked); }

void CheckBox::InputKeyPress(int& keyAscii) {
  Widget::InputKeyPress(keyAscii);
  if (keyAscii == vbKeySpace) InputClick();
}

// ---------------------------------------------------------------------------------------------------- OptionButton

OptionButton::OptionButton(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::OptionButton, true) {
  OptionButton::ResetToDefaults();
}

void OptionButton::ResetToDefaults() {
  Control::ResetToDefaults();
  caption_ = name_;
  value_ = false;
  alignment_ = vbLeftJustify;
}

void OptionButton::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const OptionButton&>(other);
  caption_ = o.caption_;
  value_ = false;
  alignment_ = o.alignment_;
}

void OptionButton::Value(bool v) {
  Use();
  if (v == value_) return;
  value_ = v;
  Changed();
  if (!v) return;
  // One option of a container is chosen at a time.
  if (Container* p = Parent()) {
    for (Control* c : p->Children()) {
      if (c == this || c->Kind() != ControlKind::OptionButton) continue;
      auto* o = static_cast<OptionButton*>(c);
      if (o->value_) {
        o->value_ = false;
        o->Changed();
      }
    }
  }
  Raise(OnClick);
}

void OptionButton::InputClick() { Value(true); }

// ---------------------------------------------------------------------------------------------------- CommandButton

CommandButton::CommandButton(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::CommandButton, true) {
  CommandButton::ResetToDefaults();
}

void CommandButton::ResetToDefaults() {
  Control::ResetToDefaults();
  caption_ = name_;
  default_ = cancel_ = false;
  style_ = 0;
  picture_ = Picture{};
}

void CommandButton::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const CommandButton&>(other);
  caption_ = o.caption_;
  default_ = false;
  cancel_ = false;
  style_ = o.style_;
  picture_ = o.picture_;
}

void CommandButton::Value(bool v) {
  Use();
  if (v) Raise(OnClick);
}

void CommandButton::InputKeyPress(int& keyAscii) {
  Widget::InputKeyPress(keyAscii);
  if (keyAscii == vbKeySpace || keyAscii == vbKeyReturn) Raise(OnClick);
}

// ---------------------------------------------------------------------------------------------------- Frame

Frame::Frame(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::Frame, true) {
  Frame::ResetToDefaults();
}

Frame::~Frame() {
  for (Control* c : std::vector<Control*>(children_)) c->parent_ = nullptr;
}

void Frame::ResetToDefaults() {
  Control::ResetToDefaults();
  c_.borderStyle = 1;
  c_.tabStop = false;
  caption_ = name_;
}

void Frame::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  caption_ = static_cast<const Frame&>(other).caption_;
}

// ---------------------------------------------------------------------------------------------------- PictureBox

PictureBox::PictureBox(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::PictureBox, true) {
  PictureBox::ResetToDefaults();
}

PictureBox::~PictureBox() {
  for (Control* c : std::vector<Control*>(children_)) c->parent_ = nullptr;
}

void PictureBox::ResetToDefaults() {
  Control::ResetToDefaults();
  c_.borderStyle = 1;
  align_ = vbAlignNone;
  autoSize_ = false;
  picture_ = Picture{};
  ResetSurface();
}

void PictureBox::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const PictureBox&>(other);
  align_ = o.align_;
  autoSize_ = o.autoSize_;
  picture_ = o.picture_;
  AutoRedraw(o.AutoRedraw());
}

void PictureBox::Align(int a) {
  Use();
  if (a == align_) return;
  align_ = a;
  Changed();
  if (Parent()) Parent()->LayoutAligned();
}

void PictureBox::SetPicture(const Picture& p) {
  Use();
  picture_ = p;
  Changed();
  if (autoSize_ && p.width > 0) {
    const double b = ControlBorderPixels(Kind(), c_.borderStyle);
    Control::Move(c_.left, c_.top, (p.width + 2 * b) * TwipsPerPixelX(), (p.height + 2 * b) * TwipsPerPixelY());
  }
}

double PictureBox::ScaleWidth() const { return std::max(0.0, c_.width - 2 * BorderTwipsX(Kind(), c_.borderStyle)); }
double PictureBox::ScaleHeight() const {
  return std::max(0.0, c_.height - 2 * BorderTwipsY(Kind(), c_.borderStyle));
}

void PictureBox::SizeChanged() {
  if (align_ != vbAlignNone && Parent()) Parent()->LayoutAligned();
  LayoutAligned();
  const Form* f = ParentForm();
  if (f && f->IsLoaded() && !f->InDesign()) Raise(OnResize);
}

void PictureBox::Visible(bool v) {
  Use();
  if (c_.visible == v) return;
  Control::Visible(v);
  if (align_ != vbAlignNone && Parent()) Parent()->LayoutAligned();
}

void PictureBox::Refresh() {
  Changed();
  if (!AutoRedraw()) {
    BeginPaint();
    Raise(OnPaint);
  }
}

// ---------------------------------------------------------------------------------------------------- Image

Image::Image(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::Image, false) {
  Image::ResetToDefaults();
}

void Image::ResetToDefaults() {
  Control::ResetToDefaults();
  c_.tabStop = false;
  picture_ = Picture{};
  stretch_ = false;
}

void Image::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const Image&>(other);
  picture_ = o.picture_;
  stretch_ = o.stretch_;
}

void Image::SetPicture(const Picture& p) {
  Use();
  picture_ = p;
  Changed();
  // Without Stretch the image takes the picture's size.
  if (!stretch_ && p.width > 0)
    Control::Move(c_.left, c_.top, p.width * double(TwipsPerPixelX()), p.height * double(TwipsPerPixelY()));
}

// ---------------------------------------------------------------------------------------------------- Shape

Shape::Shape(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::Shape, false) {
  Shape::ResetToDefaults();
}

void Shape::ResetToDefaults() {
  Control::ResetToDefaults();
  c_.tabStop = false;
  c_.backColor = vbWindowBackground;
  c_.borderStyle = vbBSSolid;
  shape_ = vbShapeRectangle;
  fillStyle_ = vbFSTransparent;
  backStyle_ = vbTransparent;
  borderWidth_ = 1;
  drawMode_ = 13;
  fillColor_ = vbBlack;
  borderColor_ = vbWindowText;
}

void Shape::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const Shape&>(other);
  shape_ = o.shape_;
  fillStyle_ = o.fillStyle_;
  backStyle_ = o.backStyle_;
  borderWidth_ = o.borderWidth_;
  drawMode_ = o.drawMode_;
  fillColor_ = o.fillColor_;
  borderColor_ = o.borderColor_;
}

void Shape::BorderWidth(int px) {
  Use();
  px = std::max(1, px);
  if (px == borderWidth_) return;
  borderWidth_ = px;
  Changed();
}

void Shape::BorderStyle(int v) {
  Use();
  if (v == c_.borderStyle) return;
  c_.borderStyle = v;
  Changed();
}

Rect Shape::BoundsPx() const {
  const int tx = TwipsPerPixelX(), ty = TwipsPerPixelY();
  int l = int(std::lround(c_.left / tx)), t = int(std::lround(c_.top / ty));
  int w = int(std::lround(c_.width / tx)), h = int(std::lround(c_.height / ty));
  if (shape_ == vbShapeSquare || shape_ == vbShapeCircle || shape_ == vbShapeRoundedSquare) {
    int side = std::min(w, h);
    l += (w - side) / 2;
    t += (h - side) / 2;
    w = h = side;
  }
  return Rect{l, t, l + w, t + h};
}

// An outline drawn inside runs along the bounds inset by half its width; a centred one runs along the bounds'
// outermost pixels, so that a one-pixel outline covers exactly the edge pixels.
Shape::Outline Shape::OutlinePx() const {
  Rect b = BoundsPx();
  double inset = c_.borderStyle == vbBSInsideSolid ? borderWidth_ / 2.0 : 0.5;
  Outline o{b.left + inset, b.top + inset, b.right - inset, b.bottom - inset, 0};
  if (shape_ == vbShapeRoundedRectangle || shape_ == vbShapeRoundedSquare)
    o.radius = std::min(b.Width(), b.Height()) / 8.0;
  return o;
}

// ---------------------------------------------------------------------------------------------------- Line

LineControl::LineControl(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::Line, false) {
  LineControl::ResetToDefaults();
}

void LineControl::ResetToDefaults() {
  Control::ResetToDefaults();
  c_.tabStop = false;
  c_.borderStyle = vbBSSolid;
  x1_ = y1_ = x2_ = y2_ = 0;
  borderColor_ = vbWindowText;
  borderWidth_ = 1;
  drawMode_ = 13;
}

void LineControl::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const LineControl&>(other);
  x1_ = o.x1_;
  y1_ = o.y1_;
  x2_ = o.x2_;
  y2_ = o.y2_;
  borderColor_ = o.borderColor_;
  borderWidth_ = o.borderWidth_;
  drawMode_ = o.drawMode_;
}

void LineControl::SetEnds(double x1, double y1, double x2, double y2) {
  Use();
  x1_ = x1;
  y1_ = y1;
  x2_ = x2;
  y2_ = y2;
  c_.left = std::min(x1, x2);
  c_.top = std::min(y1, y2);
  c_.width = std::abs(x2 - x1);
  c_.height = std::abs(y2 - y1);
  Changed();
}

void LineControl::BorderStyle(int v) {
  Use();
  if (v == c_.borderStyle) return;
  c_.borderStyle = v;
  Changed();
}

// ---------------------------------------------------------------------------------------------------- Timer

Timer::Timer(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::Timer, false) {
  Timer::ResetToDefaults();
}

Timer::~Timer() {
  if (id_)
    if (Backend* b = ActiveBackend()) b->StopTimer(id_);
}

void Timer::ResetToDefaults() {
  Control::ResetToDefaults();
  c_.tabStop = false;
  interval_ = 0;
  if (id_) {
    if (Backend* b = ActiveBackend()) b->StopTimer(id_);
    id_ = 0;
  }
}

void Timer::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  interval_ = static_cast<const Timer&>(other).interval_;
  Sync();
}

void Timer::Interval(int ms) {
  Use();
  if (ms == interval_) return;
  interval_ = std::max(0, ms);
  // A new interval counts from now.
  if (id_) {
    CurrentBackend().StopTimer(id_);
    id_ = 0;
  }
  Sync();
}

void Timer::Enabled(bool on) {
  Use();
  if (c_.enabled == on) return;
  c_.enabled = on;
  if (id_) {
    CurrentBackend().StopTimer(id_);
    id_ = 0;
  }
  Sync();
}

void Timer::Sync() {
  const Form* f = ParentForm();
  const bool want = f && f->IsLoaded() && c_.enabled && interval_ > 0;
  if (want && !id_) {
    id_ = CurrentBackend().StartTimer(interval_, [this] {
      const Form* form = ParentForm();
      if (form && form->IsLoaded() && OnTimer) OnTimer();
    });
  } else if (!want && id_) {
    if (Backend* b = ActiveBackend()) b->StopTimer(id_);
    id_ = 0;
  }
}

// ---------------------------------------------------------------------------------------------------- ScrollBar

ScrollBar::ScrollBar(Container* parent, std::string name, int index, bool vertical)
    : Control(parent, std::move(name), index, vertical ? ControlKind::VScrollBar : ControlKind::HScrollBar, true),
      vertical_(vertical) {
  ScrollBar::ResetToDefaults();
}

void ScrollBar::ResetToDefaults() {
  Control::ResetToDefaults();
  min_ = 0;
  max_ = 32767;
  value_ = 0;
  smallChange_ = largeChange_ = 1;
}

void ScrollBar::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const ScrollBar&>(other);
  min_ = o.min_;
  max_ = o.max_;
  value_ = o.value_;
  smallChange_ = o.smallChange_;
  largeChange_ = o.largeChange_;
}

int ScrollBar::Clamp(int v) const { return std::clamp(v, std::min(min_, max_), std::max(min_, max_)); }

void ScrollBar::Value(int v) {
  Use();
  v = Clamp(v);
  if (v == value_) return;
  value_ = v;
  Changed();
  Raise(OnChange);
}

void ScrollBar::InputDragTo(int value) {
  value = Clamp(value);
  if (value == value_) return;
  value_ = value;
  Changed();
  Raise(OnScroll);
  Raise(OnChange);
}

void ScrollBar::InputStep(int lines) { Value(value_ + lines * smallChange_ * (max_ >= min_ ? 1 : -1)); }
void ScrollBar::InputPage(int pages) { Value(value_ + pages * largeChange_ * (max_ >= min_ ? 1 : -1)); }

void ScrollBar::InputKeyDown(int& keyCode, int shift) {
  Widget::InputKeyDown(keyCode, shift);
  switch (keyCode) {
    case vbKeyLeft:
    case vbKeyUp: InputStep(-1); break;
    case vbKeyRight:
    case vbKeyDown: InputStep(1); break;
    case vbKeyPageUp: InputPage(-1); break;
    case vbKeyPageDown: InputPage(1); break;
    case vbKeyHome: Value(min_); break;
    case vbKeyEnd: Value(max_); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------------- CommonDialog

CommonDialog::CommonDialog(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::CommonDialog, false) {
  CommonDialog::ResetToDefaults();
}

void CommonDialog::ResetToDefaults() {
  Control::ResetToDefaults();
  c_.tabStop = false;
  title_.clear();
  filter_.clear();
  initDir_.clear();
  fileName_.clear();
  fileTitle_.clear();
  defaultExt_.clear();
  filterIndex_ = 0;
  flags_ = 0;
  cancelError_ = false;
}

void CommonDialog::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const CommonDialog&>(other);
  title_ = o.title_;
  filter_ = o.filter_;
  initDir_ = o.initDir_;
  fileName_ = o.fileName_;
  fileTitle_ = o.fileTitle_;
  defaultExt_ = o.defaultExt_;
  filterIndex_ = o.filterIndex_;
  flags_ = o.flags_;
  cancelError_ = o.cancelError_;
}

bool CommonDialog::ShowOpen() { return Run(false); }
bool CommonDialog::ShowSave() { return Run(true); }

bool CommonDialog::Run(bool save) {
  Use();
  FileDialogRequest r;
  r.title = title_.empty() ? std::string(save ? "Сохранить как" : "Открыть") : title_;
  r.filter = filter_;
  r.filterIndex = filterIndex_ > 0 ? filterIndex_ : 1;
  r.initDir = initDir_;
  r.fileName = fileName_;
  r.mustExist = !save && (flags_ & cdlOFNFileMustExist);
  r.save = save;
  auto chosen = CurrentBackend().OpenFileDialog(r);
  if (!chosen) return false;
  fileName_ = *chosen;
  auto slash = fileName_.find_last_of('/');
  fileTitle_ = slash == std::string::npos ? fileName_ : fileName_.substr(slash + 1);
  Changed();
  return true;
}

// ---------------------------------------------------------------------------------------------------- UserControl

UserControl::UserControl(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::UserControl, true) {
  // The constituents do not exist yet; their design runs when the host form loads (or at once without a form).
  Control::ResetToDefaults();
  backStyle_ = vbOpaque;
  canGetFocus_ = true;
  ResetSurface();
}

UserControl::~UserControl() {
  for (Control* c : std::vector<Control*>(children_)) c->parent_ = nullptr;
}

void UserControl::ResetToDefaults() {
  Control::ResetToDefaults();
  backStyle_ = vbOpaque;
  canGetFocus_ = true;
  ResetSurface();
  Design();
}

void UserControl::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const UserControl&>(other);
  backStyle_ = o.backStyle_;
  canGetFocus_ = o.canGetFocus_;
}

bool UserControl::CanFocus() const { return canGetFocus_ && Control::CanFocus(); }

double UserControl::ScaleWidth() const { return std::max(0.0, c_.width - 2 * BorderTwipsX(Kind(), c_.borderStyle)); }
double UserControl::ScaleHeight() const {
  return std::max(0.0, c_.height - 2 * BorderTwipsY(Kind(), c_.borderStyle));
}

void UserControl::SizeChanged() {
  LayoutAligned();
  Raise(OnResize);
}

void UserControl::Refresh() {
  Changed();
  if (!AutoRedraw()) {
    BeginPaint();
    Raise(OnPaint);
  }
}

Color UserControl::AmbientBackColor() const {
  return Parent() ? Parent()->Self().BackColor() : Color(vbButtonFace);
}
Color UserControl::AmbientForeColor() const {
  return Parent() ? Parent()->Self().ForeColor() : Color(vbButtonText);
}
Font UserControl::AmbientFont() const { return Parent() ? Parent()->Self().GetFont() : Font{}; }
std::string UserControl::AmbientDisplayName() const {
  return Index() >= 0 ? name_ + "(" + std::to_string(Index()) + ")" : name_;
}

void UserControl::PropertyChanged(std::string_view property) {
  if (OnPropertyChanged) OnPropertyChanged(std::string(property));
}

}  // namespace stx::ui
