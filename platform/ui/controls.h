#pragma once
// The controls of the window model. Each is constructed with its container (a form, frame, picture box or user
// control), its name and, for control array elements, its index. Events are On + the event's name.
// Defined in controls.cpp and, by group, controls_{text,lists,buttons,containers,graphics,timer_scroll}.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/widget.h"

namespace stx::ui {

// Border thickness of a control with BorderStyle 1 (the sunken 3-D border), in pixels.
int ControlBorderPixels(ControlKind kind, int borderStyle);

// ---------------------------------------------------------------------------------------------------- Label
class Label : public Control {
 public:
  explicit Label(Container* parent, std::string name = {}, int index = -1);

  const std::string& Caption() const { Use(); return caption_; }
  void Caption(std::string_view text);
  // 0 left, 1 right, 2 centre.
  STX_UI_PROP(int, Alignment, alignment_)
  // 0 transparent, 1 opaque.
  STX_UI_PROP(int, BackStyle, backStyle_)
  bool AutoSize() const { Use(); return autoSize_; }
  void AutoSize(bool on);
  bool WordWrap() const { Use(); return wordWrap_; }
  void WordWrap(bool on);
  // False shows "&" as a plain character.
  STX_UI_PROP(bool, UseMnemonic, useMnemonic_)

  // The caption as shown, and broken into the lines shown in the label's width.
  std::string DisplayText() const;
  std::vector<std::string> DisplayLines() const;

  Event<> OnChange;

  void CopyFrom(const Control& other) override;
  void ResetToDefaults() override;
  void SetFont(const Font& f) override;

 protected:
  void SizeChanged() override;

 private:
  void Fit();
  std::string caption_;
  int alignment_ = vbLeftJustify, backStyle_ = vbOpaque;
  bool autoSize_ = false, wordWrap_ = false, useMnemonic_ = true;
  bool fitting_ = false;
};

// Caret, selection and editing of a line of text (text boxes, the edit part of combo boxes). Positions count
// characters, not bytes.
struct TextEdit {
  std::string text;
  int selStart = 0, selLength = 0;
  int Length() const;
  std::string SelText() const;
  void ReplaceSelection(std::string_view with);
  // The Backspace key: deletes the selection, or else the character before the caret.
  void Backspace();
  void Clamp();
  bool operator==(const TextEdit&) const = default;
};

// ---------------------------------------------------------------------------------------------------- TextBox
class TextBox : public Control {
 public:
  explicit TextBox(Container* parent, std::string name = {}, int index = -1);

  const std::string& Text() const { Use(); return edit_.text; }
  void Text(std::string_view text);
  int SelStart() const { Use(); return edit_.selStart; }
  void SelStart(int v);
  int SelLength() const { Use(); return edit_.selLength; }
  void SelLength(int v);
  std::string SelText() const { Use(); return edit_.SelText(); }
  void SelText(std::string_view text);
  STX_UI_PROP(bool, Locked, locked_)
  STX_UI_PROP(bool, MultiLine, multiLine_)
  STX_UI_PROP(int, Alignment, alignment_)
  STX_UI_PROP(int, MaxLength, maxLength_)
  STX_UI_PROP_REF(std::string, PasswordChar, passwordChar_)
  STX_UI_PROP(int, ScrollBars, scrollBars_)
  STX_UI_PROP(bool, HideSelection, hideSelection_)

  Event<> OnChange;

  void InputKeyDown(int& keyCode, int shift) override;
  void InputKeyPress(int& keyAscii) override;
  void InputMouseDown(int button, int shift, double x, double y) override;
  void CopyFrom(const Control& other) override;
  void ResetToDefaults() override;

 private:
  void SetEdit(const TextEdit& e);
  TextEdit edit_;
  bool locked_ = false, multiLine_ = false, hideSelection_ = true;
  int alignment_ = vbLeftJustify, maxLength_ = 0, scrollBars_ = vbSBNone;
  std::string passwordChar_;
};

// Items of list and combo boxes.
struct ListItem {
  std::string text;
  int32_t itemData = 0;
  bool selected = false;
  bool operator==(const ListItem&) const = default;
};

// Windows' list search (LB_FINDSTRING / LB_FINDSTRINGEXACT): from the item after startAfter on, wrapping round,
// without regard to case. -1 when none is found.
int FindListItem(const std::vector<ListItem>& items, std::string_view text, int startAfter, bool exact);

// ---------------------------------------------------------------------------------------------------- lists
// What list and combo boxes share: the items, the selected one, the one added last and the sorted order.
class ListControl : public Control {
 public:
  int ListCount() const { Use(); return int(items_.size()); }
  std::string List(int index) const;
  int32_t ItemData(int index) const;
  void ItemData(int index, int32_t value);
  int NewIndex() const { Use(); return newIndex_; }
  // The selected item; setting it raises Click (as the window system does when code selects an item).
  int ListIndex() const { Use(); return listIndex_; }
  void ListIndex(int index);
  STX_UI_PROP(bool, Sorted, sorted_)
  int FindString(std::string_view prefix, int startAfter = -1) const;
  int FindStringExact(std::string_view text, int startAfter = -1) const;
  const std::vector<ListItem>& Items() const { return items_; }

  void CopyFrom(const Control& other) override;
  void ResetToDefaults() override;

 protected:
  ListControl(Container* parent, std::string name, int index, ControlKind kind);
  bool ItemOk(int index) const { return index >= 0 && index < int(items_.size()); }
  // Puts a new item at index, or (index -1 or outside the items) at the end or its sorted place; keeps the
  // selection on its item. Gives the new item's place.
  int InsertItem(std::string_view text, int index);
  // Selects the next item whose text begins with a typed character, from the selected one on.
  void SelectTyped(int keyAscii);
  virtual void Select(int index, bool raise) = 0;

  std::vector<ListItem> items_;
  int listIndex_ = -1, newIndex_ = -1;
  bool sorted_ = false;
};

// ---------------------------------------------------------------------------------------------------- ListBox
class ListBox : public ListControl {
 public:
  explicit ListBox(Container* parent, std::string name = {}, int index = -1);

  // Adds an item at index (the end when -1; its sorted place when Sorted).
  void AddItem(std::string_view text, int index = -1);
  void RemoveItem(int index);
  void Clear();
  using ListControl::List;
  void List(int index, std::string_view text);
  // The text of the selected item.
  std::string Text() const;
  int TopIndex() const { Use(); return topIndex_; }
  void TopIndex(int index);
  // 0 standard, 1 check boxes.
  STX_UI_PROP(int, Style, style_)
  STX_UI_PROP(int, MultiSelect, multiSelect_)
  // Check mark (check-box style) or selection (multi-select) of an item; a change by code raises ItemCheck in the
  // check-box style.
  bool Selected(int index) const;
  void Selected(int index, bool on);
  int SelCount() const;

  // The selection set by code as the window system's own messages set it (LB_SETCURSEL): no Click is raised;
  // -1 clears it, an index outside the items is ignored.
  void SetCurSel(int index);
  // The prefix search of an edit box that drives the list (LB_SELECTSTRING from the selection): the first item,
  // from the selected one on (from the top when none is selected) and wrapping round, whose text begins with
  // prefix, letter case ignored in every alphabet, becomes the selection without a Click. Gives its index, or -1
  // with the selection left as it was; an empty prefix begins no item.
  int SelectPrefix(std::string_view prefix);

  // The height of one item and the number of items the box shows.
  double ItemHeight() const;
  int VisibleCount() const;
  // More items than the box shows: a vertical scroll bar stands at its right inner edge (as wide as the system's),
  // whose position is TopIndex from 0 to MaxTopIndex; a press on it selects nothing, and the items are that much
  // narrower.
  bool VScrollShown() const;
  int MaxTopIndex() const;
  // The operator moved the scroll bar: TopIndex within 0..MaxTopIndex, and Scroll when it changed.
  void InputScrollTo(int top);

  Event<int> OnItemCheck;  // Item
  Event<> OnScroll;

  // Click comes from a change of the selection, not from the mouse button itself.
  void InputClick() override {}
  void InputKeyDown(int& keyCode, int shift) override;
  void InputKeyPress(int& keyAscii) override;
  void InputMouseDown(int button, int shift, double x, double y) override;
  void CopyFrom(const Control& other) override;
  void ResetToDefaults() override;

 private:
  void Select(int index, bool raise) override;
  void EnsureVisible(int index);
  int topIndex_ = 0, style_ = vbListBoxStandard, multiSelect_ = 0;
};

// ---------------------------------------------------------------------------------------------------- ComboBox
class ComboBox : public ListControl {
 public:
  explicit ComboBox(Container* parent, std::string name = {}, int index = -1);

  void AddItem(std::string_view text, int index = -1);
  void RemoveItem(int index);
  void Clear();
  using ListControl::List;
  void List(int index, std::string_view text);
  // The edit text (the selected item's text in the list-only style).
  const std::string& Text() const { Use(); return edit_.text; }
  void Text(std::string_view text);
  int SelStart() const { Use(); return edit_.selStart; }
  void SelStart(int v);
  int SelLength() const { Use(); return edit_.selLength; }
  void SelLength(int v);
  // 0 drop-down combo (editable), 1 simple combo, 2 drop-down list (list only).
  STX_UI_PROP(int, Style, style_)
  STX_UI_PROP(bool, Locked, locked_)
  bool DroppedDown() const { return dropped_; }

  Event<> OnChange, OnDropDown, OnScroll;

  // The operator opens the list and picks an item (-1 closes it without a choice).
  void InputDropDown();
  void InputChoose(int index);
  void InputClick() override {}
  void InputKeyDown(int& keyCode, int shift) override;
  void InputKeyPress(int& keyAscii) override;
  void InputMouseDown(int button, int shift, double x, double y) override;
  void CopyFrom(const Control& other) override;
  void ResetToDefaults() override;

 private:
  void Select(int index, bool raise) override;
  TextEdit edit_;
  int style_ = vbComboDropDown;
  bool locked_ = false, dropped_ = false;
};

// ---------------------------------------------------------------------------------------------------- CheckBox
class CheckBox : public Control {
 public:
  explicit CheckBox(Container* parent, std::string name = {}, int index = -1);
  STX_UI_PROP_REF(std::string, Caption, caption_)
  // 0 unchecked, 1 checked, 2 grey; a change raises Click.
  int Value() const { Use(); return value_; }
  void Value(int v);
  STX_UI_PROP(int, Alignment, alignment_)
  void InputClick() override;
  void InputKeyPress(int& keyAscii) override;
  void CopyFrom(const Control& other) override;
  void ResetToDefaults() override;

 private:
  std::string caption_;
  int value_ = vbUnchecked, alignment_ = vbLeftJustify;
};

// ---------------------------------------------------------------------------------------------------- OptionButton
class OptionButton : public Control {
 public:
  explicit OptionButton(Container* parent, std::string name = {}, int index = -1);
  STX_UI_PROP_REF(std::string, Caption, caption_)
  // Setting True clears the other option buttons of the same container and raises Click.
  bool Value() const { Use(); return value_; }
  void Value(bool v);
  STX_UI_PROP(int, Alignment, alignment_)
  void InputClick() override;
  void CopyFrom(const Control& other) override;
  void ResetToDefaults() override;

 private:
  std::string caption_;
  bool value_ = false;
  int alignment_ = vbLeftJustify;
};

// ---------------------------------------------------------------------------------------------------- CommandButton
class CommandButton : public Control {
 public:
  explicit CommandButton(Container* parent, std::string name = {}, int index = -1);
  STX_UI_PROP_REF(std::string, Caption, caption_)
  // Enter (Default) or Esc (Cancel) anywhere on the form presses it.
  STX_UI_PROP(bool, Default, default_)
  STX_UI_PROP(bool, Cancel, cancel_)
  STX_UI_PROP(int, Style, style_)
  const Picture& GetPicture() const { Use(); return picture_; }
  void SetPicture(const Picture& p) { Use(); picture_ = p; Changed(); }
  // Value = True presses the button (Click).
  void Value(bool v);
  void InputKeyPress(int& keyAscii) override;
  void CopyFrom(const Control& other) override;
  void ResetToDefaults() override;

 private:
  std::string caption_;
  bool default_ = false, cancel_ = false;
  int style_ = 0;
  Picture picture_;
};

// ---------------------------------------------------------------------------------------------------- Frame
class Frame : public Control, public Container {
 public:
  explicit Frame(Container* parent, std::string name = {}, int index = -1);
  ~Frame() override;
  STX_UI_PROP_REF(std::string, Caption, caption_)
  double ScaleWidth() const override { return c_.width; }
  double ScaleHeight() const override { return c_.height; }
  Widget& Self() override { return *this; }
  Container* AsContainer() override { return this; }
  void CopyFrom(const Control& other) override;
  void ResetToDefaults() override;

 private:
  std::string caption_;
};

// ---------------------------------------------------------------------------------------------------- PictureBox
class PictureBox : public Control, public Container, public Drawable {
 public:
  explicit PictureBox(Container* parent, std::string name = {}, int index = -1);
  ~PictureBox() override;
  // 0 none, 1 top, 2 bottom, 3 left, 4 right: kept along that edge of its container, across its width or height.
  int Align() const { Use(); return align_; }
  void Align(int a);
  STX_UI_PROP(bool, AutoSize, autoSize_)
  const Picture& GetPicture() const { Use(); return picture_; }
  void SetPicture(const Picture& p);
  // The kept-up picture of an AutoRedraw box (Image): what is drawn, as a backend would capture it.
  double ScaleWidth() const override;
  double ScaleHeight() const override;
  Widget& Self() override { return *this; }
  Container* AsContainer() override { return this; }
  void Refresh() override;
  void Visible(bool v) override;
  using Control::Visible;

  Event<> OnPaint, OnChange;

  void CopyFrom(const Control& other) override;
  void ResetToDefaults() override;

 protected:
  Font SurfaceFont() const override { return c_.font; }
  Color SurfaceForeColor() const override { return c_.foreColor; }
  Color SurfaceBackColor() const override { return c_.backColor; }
  void SurfaceChanged() override { Changed(); }
  void SizeChanged() override;

 private:
  int align_ = vbAlignNone;
  bool autoSize_ = false;
  Picture picture_;
};

// ---------------------------------------------------------------------------------------------------- Image
class Image : public Control {
 public:
  explicit Image(Container* parent, std::string name = {}, int index = -1);
  const Picture& GetPicture() const { Use(); return picture_; }
  void SetPicture(const Picture& p);
  STX_UI_PROP(bool, Stretch, stretch_)
  void CopyFrom(const Control& other) override;
  void ResetToDefaults() override;

 private:
  Picture picture_;
  bool stretch_ = false;
};

// ---------------------------------------------------------------------------------------------------- Shape
class Shape : public Control {
 public:
  explicit Shape(Container* parent, std::string name = {}, int index = -1);
  // 0 rectangle, 1 square, 2 oval, 3 circle, 4 rounded rectangle, 5 rounded square.
  STX_UI_PROP(int, ShapeKind, shape_)
  STX_UI_PROP(int, FillStyle, fillStyle_)
  STX_UI_PROP(Color, FillColor, fillColor_)
  STX_UI_PROP(int, BackStyle, backStyle_)
  STX_UI_PROP(Color, BorderColor, borderColor_)
  int BorderWidth() const { Use(); return borderWidth_; }
  void BorderWidth(int px);
  // 0 transparent, 1 solid (centred on the bounds), 2..5 dashes, 6 inside solid (drawn inside the bounds).
  int BorderStyle() const { Use(); return c_.borderStyle; }
  void BorderStyle(int v);
  STX_UI_PROP(int, DrawMode, drawMode_)

  // Where the shape is drawn, in pixels of its container: the square kinds take the largest centred square.
  Rect BoundsPx() const;
  // The rectangle the outline's centre runs along (pixels, fractional for odd widths), and the corner radius.
  struct Outline {
    double left, top, right, bottom;
    double radius;  // rounded kinds, else 0
  };
  Outline OutlinePx() const;

  void CopyFrom(const Control& other) override;
  void ResetToDefaults() override;

 private:
  int shape_ = vbShapeRectangle, fillStyle_ = vbFSTransparent, backStyle_ = vbTransparent, borderWidth_ = 1;
  int drawMode_ = 13;
  Color fillColor_ = vbBlack, borderColor_ = vbWindowText;
};

// ---------------------------------------------------------------------------------------------------- Line
class LineControl : public Control {
 public:
  explicit LineControl(Container* parent, std::string name = {}, int index = -1);
  double X1() const { Use(); return x1_; }
  double Y1() const { Use(); return y1_; }
  double X2() const { Use(); return x2_; }
  double Y2() const { Use(); return y2_; }
  void X1(double v) { SetEnds(v, y1_, x2_, y2_); }
  void Y1(double v) { SetEnds(x1_, v, x2_, y2_); }
  void X2(double v) { SetEnds(x1_, y1_, v, y2_); }
  void Y2(double v) { SetEnds(x1_, y1_, x2_, v); }
  void SetEnds(double x1, double y1, double x2, double y2);
  STX_UI_PROP(Color, BorderColor, borderColor_)
  STX_UI_PROP(int, BorderWidth, borderWidth_)
  int BorderStyle() const { Use(); return c_.borderStyle; }
  void BorderStyle(int v);
  STX_UI_PROP(int, DrawMode, drawMode_)
  void CopyFrom(const Control& other) override;
  void ResetToDefaults() override;

 private:
  double x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
  Color borderColor_ = vbWindowText;
  int borderWidth_ = 1, drawMode_ = 13;
};

// ---------------------------------------------------------------------------------------------------- Timer
// Ticks from the event loop every Interval milliseconds while it is enabled and its form is loaded.
class Timer : public Control {
 public:
  explicit Timer(Container* parent, std::string name = {}, int index = -1);
  ~Timer() override;
  int Interval() const { Use(); return interval_; }
  void Interval(int ms);
  void Enabled(bool on) override;
  using Control::Enabled;
  bool Running() const { return id_ != 0; }
  Event<> OnTimer;

  void CopyFrom(const Control& other) override;
  void ResetToDefaults() override;
  // Starts or stops the backend timer to match Enabled, Interval and the form's state.
  void Sync();

 private:
  int interval_ = 0;
  int id_ = 0;
};

// ---------------------------------------------------------------------------------------------------- ScrollBar
class ScrollBar : public Control {
 public:
  ScrollBar(Container* parent, std::string name, int index, bool vertical);
  bool Vertical() const { return vertical_; }
  STX_UI_PROP(int, Min, min_)
  STX_UI_PROP(int, Max, max_)
  int Value() const { Use(); return value_; }
  // A new value raises Change.
  void Value(int v);
  STX_UI_PROP(int, SmallChange, smallChange_)
  STX_UI_PROP(int, LargeChange, largeChange_)
  Event<> OnChange, OnScroll;

  // The operator drags the thumb (Scroll while dragging, Change at the end), or clicks an arrow / the track.
  void InputDragTo(int value);
  void InputStep(int lines);
  void InputPage(int pages);
  void InputKeyDown(int& keyCode, int shift) override;
  void CopyFrom(const Control& other) override;
  void ResetToDefaults() override;

 private:
  int Clamp(int v) const;
  bool vertical_;
  int min_ = 0, max_ = 32767, value_ = 0, smallChange_ = 1, largeChange_ = 1;
};

class HScrollBar : public ScrollBar {
 public:
  explicit HScrollBar(Container* parent, std::string name = {}, int index = -1)
      : ScrollBar(parent, std::move(name), index, false) {}
};
class VScrollBar : public ScrollBar {
 public:
  explicit VScrollBar(Container* parent, std::string name = {}, int index = -1)
      : ScrollBar(parent, std::move(name), index, true) {}
};

// ---------------------------------------------------------------------------------------------------- CommonDialog
// The open-file dialog.
class CommonDialog : public Control {
 public:
  explicit CommonDialog(Container* parent, std::string name = {}, int index = -1);
  STX_UI_PROP_REF(std::string, DialogTitle, title_)
  // "Описание (*.txt)|*.txt|Все (*.*)|*.*"
  STX_UI_PROP_REF(std::string, Filter, filter_)
  STX_UI_PROP(int, FilterIndex, filterIndex_)
  STX_UI_PROP_REF(std::string, InitDir, initDir_)
  STX_UI_PROP_REF(std::string, FileName, fileName_)
  // The chosen file's name without its folder.
  STX_UI_PROP_REF(std::string, FileTitle, fileTitle_)
  STX_UI_PROP_REF(std::string, DefaultExt, defaultExt_)
  STX_UI_PROP(int, Flags, flags_)
  STX_UI_PROP(bool, CancelError, cancelError_)
  // Shows the dialog; true with FileName and FileTitle set when a file was chosen, false when cancelled.
  bool ShowOpen();
  bool ShowSave();
  void CopyFrom(const Control& other) override;
  void ResetToDefaults() override;

 private:
  bool Run(bool save);
  std::string title_, filter_, initDir_, fileName_, fileTitle_, defaultExt_;
  int filterIndex_ = 0, flags_ = 0;
  bool cancelError_ = false;
};

// ---------------------------------------------------------------------------------------------------- UserControl
// A control made of other controls and drawing (the panel and row editor libraries): a container with its own
// drawing surface. Derive from it, construct the constituent controls as members with `this` as their parent, and
// set their design in Design().
class UserControl : public Control, public Container, public Drawable {
 public:
  explicit UserControl(Container* parent, std::string name = {}, int index = -1);
  ~UserControl() override;
  // 0 transparent, 1 opaque.
  STX_UI_PROP(int, BackStyle, backStyle_)
  STX_UI_PROP(bool, CanGetFocus, canGetFocus_)
  bool CanFocus() const override;
  double ScaleWidth() const override;
  double ScaleHeight() const override;
  Widget& Self() override { return *this; }
  Container* AsContainer() override { return this; }
  void Refresh() override;

  // What the host container offers its controls (the ambient properties).
  Color AmbientBackColor() const;
  Color AmbientForeColor() const;
  Font AmbientFont() const;
  // The name the container knows the control by.
  std::string AmbientDisplayName() const;

  // Tells the host that a property changed (for the saved properties of the host's designer).
  void PropertyChanged(std::string_view property);
  Event<const std::string&> OnPropertyChanged;  // the host's side
  Event<> OnPaint;

  void ResetToDefaults() override;
  void CopyFrom(const Control& other) override;

 protected:
  // The design of the constituent controls; runs when the host form loads and for each new array element.
  virtual void Design() {}
  Font SurfaceFont() const override { return c_.font; }
  Color SurfaceForeColor() const override { return c_.foreColor; }
  Color SurfaceBackColor() const override { return c_.backColor; }
  void SurfaceChanged() override { Changed(); }
  void SizeChanged() override;

 private:
  int backStyle_ = vbOpaque;
  bool canGetFocus_ = true;
};

}  // namespace stx::ui
