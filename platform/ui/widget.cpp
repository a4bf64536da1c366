/*
 * Keeps the state of forms and controls and records changes for a display to follow, without
 * painting anything itself. A property setter typically calls Use(), which may load the form, then
 * compares, stores and calls Changed(), which marks the widget and tells its form. Containers and
 * controls refer to each other by raw pointers, which constructors, destructors and SetContainer
 * keep in step; the order of children_ is both the z-order and the order of aligned layout.
 * Drawing calls append DrawOp records to a list. Input methods raise handlers, which may unload
 * the form under their caller.
 */
#include "platform/ui/widget.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/ui/backend.h"
#include "platform/ui/control_array.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/system.h"
#include "platform/ui/text_layout.h"

namespace stx::ui {

namespace {
// The map is allocated once and not deleted, so a widget destroyed late in program exit can still
// erase its handle from it.
std::map<int64_t, Widget*>& Handles() {
  static auto* handles = new std::map<int64_t, Widget*>();
  return *handles;
}
// Steps before returning, so the first handle is 0x10010 + 4 = 0x10014. Handles of destroyed
// widgets are not handed out again, and 0 stays free to mean "no window".
int64_t NextHandle() {
  static int64_t next = 0x10010;
  next += 4;
  return next;
}
int NextOrder() {
  static int order = 0;
  return ++order;
}
// One part of a widget's font changed, the others kept.
template <class T>
void SetFontPart(Widget& w, T Font::*part, T value) {
  // Works on a copy and hands it to the virtual SetFont, so overrides run and an unchanged part is
  // dropped by the comparison there.
  Font f = w.GetFont();
  f.*part = std::move(value);
  w.SetFont(f);
}
}  // namespace

// Gives null for a handle whose widget is gone, and for 0, since windowless widgets are not
// entered in the map.
Widget* WidgetFromHwnd(int64_t hwnd) {
  auto it = Handles().find(hwnd);
  return it == Handles().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------------- Widget

Widget::Widget(std::string name, bool windowed) : name_(std::move(name)) {
  if (windowed) {
    hwnd_ = NextHandle();
    Handles()[hwnd_] = this;
  }
}

Widget::~Widget() {
  if (hwnd_) Handles().erase(hwnd_);
}

// Getters are const, yet may have to load the form, hence the cast. The loading and unloading
// flags keep code that touches controls during those phases from starting another load; a released
// form is not brought back. A control without a container has no form and loads nothing.
void Widget::Use() const {
  Form* f = const_cast<Widget*>(this)->ParentForm();
  if (f && !f->loaded_ && !f->loading_ && !f->unloading_ && !f->released_) f->AutoLoad();
}

void Widget::Changed() {
  dirty_ = true;
  // ClearDirty() leaves the revision alone, so an observer can compare revision numbers even after
  // the dirty mark was cleared.
  ++revision_;
  if (Form* f = ParentForm()) f->MarkChanged();
}

void Widget::Move(double left, double top, double width, double height) {
  Use();
  // Negative sizes become 0 before the comparison, so asking for width -5 on a widget of width 0
  // counts as no change.
  width = std::max(0.0, width);
  height = std::max(0.0, height);
  if (c_.left == left && c_.top == top && c_.width == width && c_.height == height) return;
  c_.left = left;
  c_.top = top;
  c_.width = width;
  c_.height = height;
  Changed();
}

void Widget::Visible(bool v) {
  Use();
  if (c_.visible == v) return;
  c_.visible = v;
  Changed();
}

void Widget::Enabled(bool v) {
  Use();
  if (c_.enabled == v) return;
  c_.enabled = v;
  Changed();
  // What a group holds is drawn by its enabled state too (LooksEnabled).
  if (IsForm()) return;
  const auto kind = static_cast<const Control*>(this)->Kind();
  if (kind != ControlKind::Frame && kind != ControlKind::PictureBox) return;
  // The enabled flags of the controls inside stay as they are; they are only marked for redrawing,
  // at every depth, because their look depends on this box.
  if (const Container* box = static_cast<Control*>(this)->AsContainer())
    for (Control* c : box->AllControls()) static_cast<Widget*>(c)->Changed();
}

void Widget::SetFont(const Font& f) {
  Use();
  if (c_.font == f) return;
  c_.font = f;
  Changed();
}

void Widget::FontName(std::string_view name) { SetFontPart(*this, &Font::name, std::string(name)); }
void Widget::FontSize(double size) { SetFontPart(*this, &Font::size, size); }
void Widget::FontBold(bool on) { SetFontPart(*this, &Font::bold, on); }
void Widget::FontItalic(bool on) { SetFontPart(*this, &Font::italic, on); }
void Widget::FontUnderline(bool on) { SetFontPart(*this, &Font::underline, on); }
void Widget::FontCharset(int charset) { SetFontPart(*this, &Font::charset, charset); }

// Reads the stored flags directly instead of calling Visible(), so asking does not load the form.
// The walk ends at the form, whose own flag counts too, or at a control without a container.
bool Widget::IsShown() const {
  const Widget* w = this;
  while (w) {
    if (!w->c_.visible) return false;
    if (w->IsForm()) return true;
    const Container* p = static_cast<const Control*>(w)->Parent();
    if (!p) return true;
    w = &p->Self();
  }
  return true;
}

bool Widget::IsEnabledAll() const {
  const Widget* w = this;
  while (w) {
    if (!w->c_.enabled) return false;
    if (w->IsForm()) return true;
    const Container* p = static_cast<const Control*>(w)->Parent();
    if (!p) return true;
    w = &p->Self();
  }
  return true;
}

// Differs from IsEnabledAll in which ancestors count. A button in an enabled frame on a disabled
// form gives true here and false there; with the frame disabled both give false.
bool Widget::LooksEnabled() const {
  if (!Enabled()) return false;
  const Widget* w = this;
  while (!w->IsForm()) {
    const Container* p = static_cast<const Control*>(w)->Parent();
    if (!p) return true;
    w = &p->Self();
    if (w->IsForm()) return true;
    const auto kind = static_cast<const Control*>(w)->Kind();
    if ((kind == ControlKind::Frame || kind == ControlKind::PictureBox) && !w->c_.enabled) return false;
  }
  return true;
}

void Widget::Refresh() { Changed(); }

// Keeps weak references to the life_ tokens. A token expires when its widget is destroyed or when
// EndWindow() replaces it, so a control needs its form's token as well as its own, while for a
// form one token covers both cases.
WidgetWatch::WidgetWatch(const Widget& w) : widget_(w.life_) {
  if (const Form* f = w.ParentForm(); f && f != &w) {
    window_ = f->life_;
    onForm_ = true;
  }
}

// An empty weak pointer reports itself expired, so without onForm_ a widget that has no form would
// look gone from the start.
bool WidgetWatch::Gone() const { return widget_.expired() || (onForm_ && window_.expired()); }

void Widget::InputMouseDown(int button, int shift, double x, double y) {
  if (!IsForm()) {
    auto* c = static_cast<Control*>(this);
    if (c->CanFocus()) {
      // The focus moving raises LostFocus and GotFocus, whose handlers may unload the form.
      const WidgetWatch watch(*this);
      c->SetFocus();
      // If the widget was destroyed, even testing OnMouseDown below would read freed memory.
      if (watch.Gone()) return;
    }
  }
  if (OnMouseDown) OnMouseDown(button, shift, float(x), float(y));
}
void Widget::InputMouseMove(int button, int shift, double x, double y) {
  if (OnMouseMove) OnMouseMove(button, shift, float(x), float(y));
}
void Widget::InputMouseUp(int button, int shift, double x, double y) {
  if (OnMouseUp) OnMouseUp(button, shift, float(x), float(y));
}
// Raise tests the handler first, because calling an empty std::function throws.
void Widget::InputClick() { Raise(OnClick); }
void Widget::InputDblClick() { Raise(OnDblClick); }
// The code is passed on by reference, so a handler's change to it reaches the caller.
void Widget::InputKeyDown(int& keyCode, int shift) {
  if (OnKeyDown) OnKeyDown(keyCode, shift);
}
void Widget::InputKeyPress(int& keyAscii) {
  if (OnKeyPress) OnKeyPress(keyAscii);
}
void Widget::InputKeyUp(int& keyCode, int shift) {
  if (OnKeyUp) OnKeyUp(keyCode, shift);
}

// ---------------------------------------------------------------------------------------------------- Container

Container::~Container() = default;

// A container comes just before its contents: children {frame holding a and b, c} give frame, a,
// b, c. The result is a snapshot, and its pointers go stale when a control is destroyed.
std::vector<Control*> Container::AllControls() const {
  std::vector<Control*> out;
  for (Control* c : children_) {
    out.push_back(c);
    if (Container* inner = c->AsContainer()) {
      auto sub = inner->AllControls();
      out.insert(out.end(), sub.begin(), sub.end());
    }
  }
  return out;
}

void Container::TrimArrays() {
  // Both loops run over copies, since a destroyed control removes itself from children_ and a
  // destroyed array from arrays_. The copy of children_ is taken after the trimming, so it holds
  // no element destroyed by it.
  for (ArrayBase* a : std::vector<ArrayBase*>(arrays_)) a->TrimToDesign();
  for (Control* c : std::vector<Control*>(children_))
    if (Container* inner = c->AsContainer()) inner->TrimArrays();
}

void Container::LayoutAligned() {
  // Moving an aligned box asks for this layout again; the outer pass places them all.
  if (layingOut_) return;
  layingOut_ = true;
  // These four values bound the free area, which shrinks as boxes are placed. In an area of 1000
  // by 800, a top box 100 high gets (0, 0, 1000, 100); a left box 200 wide after it gets (0, 100,
  // 200, 700).
  double top = 0, bottom = AlignAreaHeight(), left = 0, right = AlignAreaWidth();
  for (Control* c : children_) {
    if (c->Kind() != ControlKind::PictureBox) continue;
    auto* p = static_cast<PictureBox*>(c);
    const int align = p->Align();
    // A hidden box takes no room from the others.
    if (align == vbAlignNone || !p->Visible()) continue;
    const double w = p->Width(), h = p->Height();
    switch (align) {
      case vbAlignTop:
        // The qualified name calls Control::Move itself, without virtual dispatch to an override
        // in the box's class. It still runs SizeChanged when the size differs.
        p->Control::Move(0, top, std::max(0.0, right - left), h);
        top += h;
        break;
      case vbAlignBottom:
        bottom -= h;
        p->Control::Move(0, bottom, std::max(0.0, right - left), h);
        break;
      case vbAlignLeft:
        p->Control::Move(left, top, w, std::max(0.0, bottom - top));
        left += w;
        break;
      case vbAlignRight:
        right -= w;
        p->Control::Move(right, top, w, std::max(0.0, bottom - top));
        break;
    }
  }
  layingOut_ = false;
}

// ---------------------------------------------------------------------------------------------------- Drawable

void Drawable::Add(DrawOp op) {
  // The operation is stored before the surface is told, so whoever reacts to the notice already
  // finds it in DrawOps().
  ops_.push_back(std::move(op));
  SurfaceChanged();
}

void Drawable::Cls() {
  ops_.clear();
  curX_ = curY_ = 0;
  SurfaceChanged();
}

void Drawable::Line(double x1, double y1, double x2, double y2, std::optional<Color> color, bool box, bool filled) {
  DrawOp op;
  // filled wins over box, so passing filled alone is enough for a filled box.
  op.kind = filled ? DrawOp::kFilledBox : box ? DrawOp::kBox : DrawOp::kLine;
  op.x1 = x1;
  op.y1 = y1;
  op.x2 = x2;
  op.y2 = y2;
  // The default colour is fixed at the time of drawing; a later change of the fore colour does not
  // recolour operations already recorded.
  op.color = color ? *color : SurfaceForeColor();
  op.drawWidth = drawWidth_;
  op.drawStyle = drawStyle_;
  // A filled box is solid in its line colour whatever the fill settings are; an outlined one takes
  // the current fill settings, and a plain line keeps the DrawOp defaults.
  if (filled) {
    op.fillStyle = vbFSSolid;
    op.fillColor = op.color;
  } else if (box) {
    op.fillStyle = fillStyle_;
    op.fillColor = fillColor_;
  }
  // The end becomes the current position, so lines chain: Line(0, 0, 100, 50) and then LineTo(200,
  // 50) draws the second from (100, 50).
  curX_ = x2;
  curY_ = y2;
  Add(std::move(op));
}

void Drawable::LineTo(double x2, double y2, std::optional<Color> color) { Line(curX_, curY_, x2, y2, color); }

void Drawable::PSet(double x, double y, std::optional<Color> color) {
  DrawOp op;
  op.kind = DrawOp::kPoint;
  op.x1 = op.x2 = x;
  op.y1 = op.y2 = y;
  op.color = color ? *color : SurfaceForeColor();
  op.drawWidth = drawWidth_;
  curX_ = x;
  curY_ = y;
  Add(std::move(op));
}

void Drawable::Circle(double x, double y, double radius, std::optional<Color> color, double start, double end,
                      double aspect) {
  DrawOp op;
  op.kind = DrawOp::kCircle;
  op.x1 = x;
  op.y1 = y;
  // x2 carries the radius and y2 stays 0, so these fields must not be read as a corner for this
  // kind.
  op.x2 = radius;
  op.color = color ? *color : SurfaceForeColor();
  op.drawWidth = drawWidth_;
  op.drawStyle = drawStyle_;
  op.fillStyle = fillStyle_;
  op.fillColor = fillColor_;
  op.start = start;
  op.end = end;
  op.aspect = aspect;
  curX_ = x;
  curY_ = y;
  Add(std::move(op));
}

void Drawable::Print(std::string_view text, bool newline) {
  // Every line break of the text, a trailing one too, starts a new line at the left edge.
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(std::move(cur));
      // A moved-from string has unspecified content, so it is cleared before it is filled again.
      cur.clear();
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += text[i];
    }
  }
  // Added even when empty, so Print() without arguments has one empty line and moves down by one.
  // "a\r\n" gives "a" and "", which moves down by two when newline is true.
  lines.push_back(std::move(cur));
  const Font font = SurfaceFont();
  const double lineHeight = MeasureTextHeight(font, "");
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // An empty line records no operation but still moves the position below.
    if (!line.empty()) {
      DrawOp op;
      op.kind = DrawOp::kText;
      op.x1 = curX_;
      op.y1 = curY_;
      op.text = line;
      op.font = font;
      op.color = SurfaceForeColor();
      op.fontTransparent = fontTransparent_;
      op.backColor = SurfaceBackColor();
      op.x2 = curX_ + MeasureTextWidth(font, line);
      op.y2 = curY_ + lineHeight;
      Add(std::move(op));
    }
    // Only the last line can leave the position behind its text. Printing "a\r\nb" with newline
    // false ends one line lower, at the width of "b".
    const bool last = i + 1 == lines.size();
    if (!last || newline) {
      curX_ = 0;
      curY_ += lineHeight;
    } else {
      curX_ += MeasureTextWidth(font, line);
    }
  }
}

void Drawable::PaintPicture(const Picture& picture, double x, double y, double width, double height) {
  DrawOp op;
  op.kind = DrawOp::kPicture;
  op.x1 = x;
  op.y1 = y;
  op.x2 = x + width;
  op.y2 = y + height;
  // The operation holds its own copy of the picture, so later changes to the caller's picture do
  // not show. The current position is not moved.
  op.picture = picture;
  Add(std::move(op));
}

double Drawable::TextWidth(std::string_view text) const { return MeasureTextWidth(SurfaceFont(), text); }
double Drawable::TextHeight(std::string_view text) const { return MeasureTextHeight(SurfaceFont(), text); }

void Drawable::AutoRedraw(bool v) {
  if (autoRedraw_ == v) return;
  autoRedraw_ = v;
  SurfaceChanged();
}

// Clearing first keeps the drawing of a new Paint from piling up on the old one. With AutoRedraw
// on, the recorded operations are kept. The position and pen settings stay in both cases.
void Drawable::BeginPaint() {
  if (!autoRedraw_) {
    ops_.clear();
    SurfaceChanged();
  }
}

// Repeats the initial values of the fields in the class, so the two must be changed together.
// Unlike Cls it does not call SurfaceChanged().
void Drawable::ResetSurface() {
  ops_.clear();
  curX_ = curY_ = 0;
  drawWidth_ = 1;
  drawStyle_ = vbSolid;
  drawMode_ = 13;
  fillStyle_ = vbFSTransparent;
  fillColor_ = 0;
  fontTransparent_ = true;
  autoRedraw_ = false;
}

// ---------------------------------------------------------------------------------------------------- Control

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label: return "Label";
    case ControlKind::TextBox: return "TextBox";
    case ControlKind::ListBox: return "ListBox";
    case ControlKind::ComboBox: return "ComboBox";
    case ControlKind::CheckBox: return "CheckBox";
    case ControlKind::OptionButton: return "OptionButton";
    case ControlKind::CommandButton: return "CommandButton";
    case ControlKind::Frame: return "Frame";
    case ControlKind::PictureBox: return "PictureBox";
    case ControlKind::Image: return "Image";
    case ControlKind::Shape: return "Shape";
    case ControlKind::Line: return "Line";
    case ControlKind::Timer: return "Timer";
    case ControlKind::HScrollBar: return "HScrollBar";
    case ControlKind::VScrollBar: return "VScrollBar";
    case ControlKind::CommonDialog: return "CommonDialog";
    case ControlKind::Grid: return "Grid";
    case ControlKind::UserControl: return "UserControl";
  }
  return "Control";
}

Control::Control(Container* parent, std::string name, int index, ControlKind kind, bool windowed)
    : Widget(std::move(name), windowed), kind_(kind), parent_(parent), index_(index) {
  // The creation number doubles as the default tab index, so tab order follows creation order
  // until it is set otherwise.
  order_ = NextOrder();
  c_.tabIndex = order_;
  if (parent_) {
    // A new control goes to the end of the list, which is the top of the z-order.
    parent_->children_.push_back(this);
    // The derived part of the control is not built yet at this point, so a ChildAdded override may
    // rely only on what Control itself has set up.
    parent_->ChildAdded(*this);
  }
}

Control::~Control() {
  // The backend and the form are told while the control is still in its container's list. The
  // container must outlive this call, since the form is found through it and its list is edited
  // here.
  if (Backend* b = ActiveBackend()) b->ControlGone(*this);
  if (Form* f = ParentForm()) f->ControlGone(this);
  if (parent_) {
    auto& ch = parent_->children_;
    ch.erase(std::remove(ch.begin(), ch.end(), this), ch.end());
    if (Form* f = ParentForm()) f->MarkChanged();
  }
}

// Climbs one container at a time through Self() until a form answers, or gives null where a
// container is missing.
Form* Control::ParentForm() { return parent_ ? parent_->Self().ParentForm() : nullptr; }

void Control::SetContainer(Container& container) {
  Use();
  if (&container == parent_) return;
  if (parent_) {
    auto& ch = parent_->children_;
    ch.erase(std::remove(ch.begin(), ch.end(), this), ch.end());
    parent_->ChildRemoved(*this);
  }
  parent_ = &container;
  // The control lands on top of the new container's z-order. Left and top are not converted here,
  // so the same numbers now count from the new container.
  parent_->children_.push_back(this);
  parent_->ChildAdded(*this);
  Changed();
}

bool Control::CanFocus() const {
  switch (kind_) {
    case ControlKind::TextBox:
    case ControlKind::ListBox:
    case ControlKind::ComboBox:
    case ControlKind::CheckBox:
    case ControlKind::OptionButton:
    case ControlKind::CommandButton:
    case ControlKind::PictureBox:
    case ControlKind::Grid:
    case ControlKind::HScrollBar:
    case ControlKind::VScrollBar:
    case ControlKind::UserControl:
      break;
    default:
      return false;
  }
  return IsShown() && IsEnabledAll();
}

// True means that the form was asked to move the focus. Handlers may have run by then, so a caller
// that goes on using the control needs a WidgetWatch, as in InputMouseDown.
bool Control::SetFocus() {
  Use();
  if (!CanFocus()) return false;
  Form* f = ParentForm();
  if (!f) return false;
  f->SetActiveControl(this);
  return true;
}

bool Control::HasFocus() const {
  const Form* f = ParentForm();
  return f && f->ActiveControl() == this;
}

void Control::ZOrder(int position) {
  Use();
  if (!parent_) return;
  auto& ch = parent_->children_;
  ch.erase(std::remove(ch.begin(), ch.end(), this), ch.end());
  // With children {a, b, c}, sending c to the back gives {c, a, b}. Any position other than
  // vbSendToBack brings the control to the front. The new order also affects the next
  // LayoutAligned.
  if (position == vbSendToBack) {
    ch.insert(ch.begin(), this);
  } else {
    ch.push_back(this);
  }
  Changed();
}

void Control::Move(double left, double top, double width, double height) {
  Use();
  // Must be worked out before Widget::Move overwrites the old size, and with the same clamping, or
  // a negative size would count as a change each time.
  const bool sized = std::max(0.0, width) != c_.width || std::max(0.0, height) != c_.height;
  Widget::Move(left, top, width, height);
  if (sized) SizeChanged();
}

void Control::Visible(bool v) {
  Use();
  if (c_.visible == v) return;
  Widget::Visible(v);
  // HasFocus() is true only when there is a form, so the pointer needs no test here.
  if (!v && HasFocus()) ParentForm()->SetActiveControl(nullptr);
}

void Control::CopyFrom(const Control& other) {
  // The tab index is the one property not taken over, so two controls do not end up sharing a tab
  // position. The position is copied, which puts the copy over its source until it is moved.
  const int tab = c_.tabIndex;
  c_ = other.c_;
  c_.tabIndex = tab;
  Changed();
}

void Control::ResetToDefaults() {
  c_ = WidgetProps{};
  // Restores the creation number given in the constructor. Event handlers are not part of c_ and
  // stay attached.
  c_.tabIndex = order_;
  Changed();
}

// ---------------------------------------------------------------------------------------------------- arrays

ArrayBase::ArrayBase(Container* parent, std::string name) : parent_(parent), name_(std::move(name)) {
  // Enters the array in the list that TrimArrays and ResetTree walk; the destructor takes it out
  // again.
  if (parent_) parent_->arrays_.push_back(this);
}

ArrayBase::~ArrayBase() {
  if (parent_) {
    auto& a = parent_->arrays_;
    a.erase(std::remove(a.begin(), a.end(), this), a.end());
  }
}

// An array is no widget, so it finds its form through its container to load it on first use.
void ArrayBase::Use() const {
  if (!parent_) return;
  Form* f = parent_->Self().ParentForm();
  if (f && !f->IsLoaded() && !f->InDesign()) f->Load();
}

void ArrayBase::Adopt(Control& element, const Control& source) {
  element.CopyFrom(source);
  // Has to follow CopyFrom, which would bring in the source's visible flag. A new element thus
  // starts hidden even when its source is shown.
  element.c_.visible = false;
  element.Changed();
}

void ResetTree(Control& control) {
  if (Container* inner = control.AsContainer()) {
    // Arrays are trimmed before the children are copied, so the loop below meets no destroyed
    // element. Contents are reset before the container that holds them.
    for (ArrayBase* a : std::vector<ArrayBase*>(inner->arrays_)) a->TrimToDesign();
    for (Control* c : std::vector<Control*>(inner->Children())) ResetTree(*c);
  }
  control.ResetToDefaults();
}

std::string KeyName(int keyCode) {
  std::string name;
  if (keyCode >= vbKeyF1 && keyCode <= vbKeyF12) {
    name = "F";
    // Counted from F1, so vbKeyF1 + 4 gives "F5".
    name += std::to_string(keyCode - vbKeyF1 + 1);
    return name;
  }
  // Codes of letters and digits equal their ASCII codes, so 65 becomes "A" directly.
  if ((keyCode >= vbKeyA && keyCode <= vbKeyZ) || (keyCode >= vbKey0 && keyCode <= vbKey9))
    return std::string(1, char(keyCode));
  switch (keyCode) {
    case vbKeyBack: return "Backspace";
    case vbKeyTab: return "Tab";
    case vbKeyReturn: return "Enter";
    case vbKeyEscape: return "Esc";
    case vbKeySpace: return "Space";
    case vbKeyPageUp: return "PageUp";
    case vbKeyPageDown: return "PageDown";
    case vbKeyEnd: return "End";
    case vbKeyHome: return "Home";
    case vbKeyLeft: return "Left";
    case vbKeyUp: return "Up";
    case vbKeyRight: return "Right";
    case vbKeyDown: return "Down";
    case vbKeyInsert: return "Insert";
    case vbKeyDelete: return "Delete";
  }
  // Any other code is shown by number, such as "key 200".
  name = "key ";
  name += std::to_string(keyCode);
  return name;
}

}  // namespace stx::ui
