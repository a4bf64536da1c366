/*
 * Implements the controls that hold other controls or a picture, and keeps their size, picture and
 * aligned children in step. A size change reaches SizeChanged, which lays out aligned children
 * before OnResize is raised; a picture box docked in its parent first has the parent lay out
 * again. Refresh raises OnPaint only while AutoRedraw is off. A user control differs in that its
 * constituents come from Design, which its ResetToDefaults runs and its constructor does not.
 */
#include "platform/ui/controls.h"

#include <algorithm>

#include "platform/ui/controls_internal.h"
#include "platform/ui/form.h"
#include "platform/ui/system.h"

namespace stx::ui {

// ---------------------------------------------------------------------------------------------------- Frame

Frame::Frame(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::Frame, true) {
  Frame::ResetToDefaults();
}

Frame::~Frame() {
  // The children are not deleted here; their parent pointer is cleared so that one outliving the
  // frame does not point to a destroyed container.
  for (Control* c : std::vector<Control*>(children_)) c->parent_ = nullptr;
}

void Frame::ResetToDefaults() {
  Control::ResetToDefaults();
  // Set after the base reset, which would otherwise overwrite these values.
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
  // Goes through the setter, unlike the plain fields above, because the drawing surface depends on
  // this setting.
  AutoRedraw(o.AutoRedraw());
}

void PictureBox::Align(int a) {
  Use();
  if (a == align_) return;
  align_ = a;
  Changed();
  // The new alignment changes the room left for the parent's other aligned children, so the parent
  // lays out again.
  if (Parent()) Parent()->LayoutAligned();
}

void PictureBox::SetPicture(const Picture& p) {
  Use();
  picture_ = p;
  Changed();
  // An empty picture leaves the box at its present size.
  if (autoSize_ && p.width > 0) {
    const double b = ControlBorderPixels(Kind(), c_.borderStyle);
    // The border is added on both sides so that the whole picture fits inside. With a 100 pixel
    // picture, a 2 pixel border and 15 twips per pixel, the width becomes (100 + 4) * 15 = 1560
    // twips.
    Control::Move(c_.left, c_.top, (p.width + 2 * b) * TwipsPerPixelX(), (p.height + 2 * b) * TwipsPerPixelY());
  }
}

// The inner width in twips; a box narrower than its two borders gives 0, not a negative width.
double PictureBox::ScaleWidth() const { return std::max(0.0, c_.width - 2 * BorderTwipsX(Kind(), c_.borderStyle)); }
double PictureBox::ScaleHeight() const {
  return std::max(0.0, c_.height - 2 * BorderTwipsY(Kind(), c_.borderStyle));
}

void PictureBox::SizeChanged() {
  // The parent settles this box's place first, then the box arranges its own children within the
  // result.
  if (align_ != vbAlignNone && Parent()) Parent()->LayoutAligned();
  LayoutAligned();
  const Form* f = ParentForm();
  // No Resize event is raised without a form, before the form is loaded or while it is in design.
  if (f && f->IsLoaded() && !f->InDesign()) Raise(OnResize);
}

void PictureBox::Visible(bool v) {
  Use();
  if (c_.visible == v) return;
  Control::Visible(v);
  // Runs after the new visibility is stored, so that the parent's layout counts an aligned box as
  // shown or hidden correctly.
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

// ---------------------------------------------------------------------------------------------------- UserControl

UserControl::UserControl(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::UserControl, true) {
  // The constituents do not exist yet; their design runs when the host form loads (or at once without a form).
  Control::ResetToDefaults();
  // These lines repeat ResetToDefaults without its Design call; a default added there belongs here
  // too.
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

// Both the control's own setting and the general conditions of Control must allow the focus.
bool UserControl::CanFocus() const { return canGetFocus_ && Control::CanFocus(); }

double UserControl::ScaleWidth() const { return std::max(0.0, c_.width - 2 * BorderTwipsX(Kind(), c_.borderStyle)); }
double UserControl::ScaleHeight() const {
  return std::max(0.0, c_.height - 2 * BorderTwipsY(Kind(), c_.borderStyle));
}

void UserControl::SizeChanged() {
  LayoutAligned();
  // Raised with no check of the form's state, unlike in PictureBox, so a handler can also run
  // before the form has loaded.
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
  // Without a parent the system's button colour stands in.
  return Parent() ? Parent()->Self().BackColor() : Color(vbButtonFace);
}
Color UserControl::AmbientForeColor() const {
  return Parent() ? Parent()->Self().ForeColor() : Color(vbButtonText);
}
Font UserControl::AmbientFont() const { return Parent() ? Parent()->Self().GetFont() : Font{}; }
std::string UserControl::AmbientDisplayName() const {
  // An element of a control array is shown with its index, such as "Meter(2)"; a negative index
  // means the control is in no array.
  return Index() >= 0 ? name_ + "(" + std::to_string(Index()) + ")" : name_;
}

void UserControl::PropertyChanged(std::string_view property) {
  // The callback is optional; with none set the notice is dropped.
  if (OnPropertyChanged) OnPropertyChanged(std::string(property));
}

}  // namespace stx::ui
