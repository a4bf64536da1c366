/*
 * Sizes labels to their text and edits the contents of text boxes. TextEdit holds a text with its
 * selection, counted in characters, and does the actual editing; TextBox changes a copy of it and
 * hands that to SetEdit, which compares, stores and raises OnChange. Label calls Fit after each
 * change that can affect its measured size. Locking and the length limit are checked only in the
 * input handlers, so program code can still set the text.
 */
#include "platform/ui/controls.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/controls_internal.h"
#include "platform/ui/system.h"
#include "platform/ui/text_layout.h"

namespace stx::ui {

namespace {
// Position of a character index for a text drawn from x = 0.
int CaretFromX(const Font& font, const std::string& text, double x) {
  // Works on whole characters, so a UTF-8 sequence is never cut in the middle.
  std::u32string t = ToU32(text);
  double prev = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    double w = MeasureTextWidth(font, ToUtf8(std::u32string_view(t).substr(0, i + 1)));
    // The caret goes to the nearer side of a character. With two characters 100 wide each, x = 140
    // lies left of the midpoint 150 and gives 1, while 160 gives 2. A negative x gives 0.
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
  // Fitted before the event, so that a handler reads the size matching the new caption.
  Fit();
  Raise(OnChange);
}

void Label::AutoSize(bool on) {
  Use();
  if (autoSize_ == on) return;
  autoSize_ = on;
  Changed();
  // Switching auto-size off keeps the last size, as Fit then returns at once.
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
  // Only a wrapped label depends on its width, since a new width can change the number of lines.
  if (autoSize_ && wordWrap_) Fit();
}

std::string Label::DisplayText() const { return useMnemonic_ ? StripMnemonics(caption_) : caption_; }

std::vector<std::string> Label::DisplayLines() const {
  const Font font = c_.font;
  const double inner = c_.width - 2 * BorderTwipsX(Kind(), c_.borderStyle);
  // The label is as wide as its text here, so only the caption's own line breaks split it; in
  // other cases the lines are wrapped to the inner width.
  if (autoSize_ && !wordWrap_) return SplitLines(DisplayText());
  return WrapText(DisplayText(), inner, [&](std::string_view s) { return MeasureTextWidth(font, s); });
}

// An auto-sized label takes the size of its text: one line per line of the caption, or, with word wrap, its
// width kept and as many lines as the wrap makes.
void Label::Fit() {
  // fitting_ stops the move below from starting another fit through SizeChanged.
  if (!autoSize_ || fitting_) return;
  fitting_ = true;
  const Font font = c_.font;
  const double bx = 2 * BorderTwipsX(Kind(), c_.borderStyle), by = 2 * BorderTwipsY(Kind(), c_.borderStyle);
  const std::string text = DisplayText();
  double w = c_.width, h = c_.height;
  if (wordWrap_) {
    auto lines = WrapText(text, c_.width - bx, [&](std::string_view s) { return MeasureTextWidth(font, s); });
    // The empty text measures the height of one line: three lines of 195 with no border give 585.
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
  // Limits the selection locally, as a const method cannot call Clamp. With 5 characters, a start
  // of 3 and a length of 10, two characters are returned.
  size_t s = std::min<size_t>(size_t(std::max(selStart, 0)), t.size());
  size_t n = std::min<size_t>(size_t(std::max(selLength, 0)), t.size() - s);
  return ToUtf8(std::u32string_view(t).substr(s, n));
}

void TextEdit::ReplaceSelection(std::string_view with) {
  // Needed before the replacement, because a start beyond the end would make replace throw.
  Clamp();
  std::u32string t = ToU32(text);
  std::u32string w = ToU32(with);
  t.replace(size_t(selStart), size_t(selLength), w);
  text = ToUtf8(t);
  // The caret ends up behind the inserted text: replacing 3 characters at 2 in "abcdef" with "X"
  // gives "abXf" and caret 3. An empty text simply deletes the selection.
  selStart += int(w.size());
  selLength = 0;
}

void TextEdit::Backspace() {
  Clamp();
  // With nothing selected, the character before the caret is selected and then deleted; at the
  // start of the text nothing happens.
  if (selLength == 0 && selStart > 0) {
    --selStart;
    selLength = 1;
  }
  ReplaceSelection("");
}

void TextEdit::Clamp() {
  const int len = Length();
  selStart = std::clamp(selStart, 0, len);
  // The start is limited first because the room for the length depends on it: of 5 characters, a
  // start of 3 leaves at most 2.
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
  // Compared before edit_ is overwritten. A mere move of the caret calls Changed but raises no
  // OnChange.
  const bool textChanged = e.text != edit_.text;
  if (e == edit_) return;
  edit_ = e;
  edit_.Clamp();
  Changed();
  if (textChanged) Raise(OnChange);
}

void TextBox::Text(std::string_view text) {
  Use();
  // Assigning the same text keeps the caret and selection; a new text puts the caret at the start.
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
    // A single-line box takes no line break and leaves its text as it is.
    if (!multiLine_) return;
    e.ReplaceSelection("\r\n");
  } else if (keyAscii < 32 || keyAscii == 127) {
    return;
  } else {
    // The selected characters are about to be replaced and do not count. With a limit of 10 and a
    // full box, 3 selected characters give 10 - 3 + 1 = 8, which fits, while none selected gives
    // 11 and is refused. A limit of 0 means none.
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
      // Without a selection Delete takes the character after the caret; at the end of the text the
      // length stays 0 and nothing changes.
      if (e.selLength == 0) e.selLength = e.selStart < len ? 1 : 0;
      e.ReplaceSelection("");
      break;
    // Without Shift, an existing selection collapses to its near end instead of moving a character
    // further: for characters 2 to 5, Left goes to 2 and Right to 5.
    case vbKeyLeft: moveTo((e.selLength && !(shift & vbShiftMask)) ? e.selStart : caret - 1); break;
    case vbKeyRight: moveTo((e.selLength && !(shift & vbShiftMask)) ? caret : caret + 1); break;
    case vbKeyHome: moveTo(0); break;
    case vbKeyEnd: moveTo(len); break;
    case 'A':
      // Ctrl+A selects the whole text, as the window system's edit boxes do.
      if ((shift & (vbCtrlMask | vbAltMask)) != vbCtrlMask) return;
      e.selStart = 0;
      e.selLength = len;
      break;
    default: return;
  }
  SetEdit(e);
}

void TextBox::InputMouseDown(int button, int shift, double x, double y) {
  // The caret follows the click only while the box is still there.
  const WidgetWatch watch(*this);
  Widget::InputMouseDown(button, shift, x, y);
  if (watch.Gone()) return;
  // CaretFromX measures a single line, so a click in a multi-line box does not move the caret.
  if (multiLine_) return;
  TextEdit e = edit_;
  // The border is taken off because CaretFromX expects the text to start at 0.
  e.selStart = CaretFromX(c_.font, e.text, x - BorderTwipsX(Kind(), c_.borderStyle));
  e.selLength = 0;
  SetEdit(e);
}

}  // namespace stx::ui
