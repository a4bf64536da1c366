/*
 * Draws a push button from a filled shape with a caption label on it, and reports clicks and mouse
 * movement to typed handlers and a late-bound sink. The mark state chooses between two pairs of
 * fill and text colours, so ApplyColors has to follow a change of the mark or of those colours.
 * Layout places shape and caption again when size, font, text, alignment or margins change. The
 * state travels to and from the container's store, and Invoke leads late-bound calls to the same
 * setters that direct callers use.
 */
#include "controls/panel/pbutton.h"

#include "platform/basic/numeric.h"
#include "platform/ui/system.h"

namespace OvValBox {

namespace ui = stx::ui;
namespace panel = stx::panel;
using stx::Variant;

namespace {

constexpr ui::Color kDefaultBackM = ui::vbHighlight3D;
constexpr ui::Color kDefaultBorder = ui::vbActiveBorder;
constexpr ui::Color kDefaultDesk = ui::vbButtonFace;
constexpr int16_t kDefaultShape = ui::vbShapeRoundedRectangle;

// Codes run from 0 to 15, with vbCustom standing apart; both the saved value and the setter are
// held to this.
bool ValidPointer(int code) { return (code >= 0 && code <= 15) || code == ui::vbCustom; }

}  // namespace

// ---------------------------------------------------------------------------------------------------- life cycle

PButton::PButton(ui::Container* parent, std::string name, int index) : UserControl(parent, std::move(name), index) {
  // The caption takes the mouse where it covers the button, so its events are raised as the
  // button's own.
  lblCaption.OnClick = [this] { RaiseSimple(kEvClick, OnClick); };
  lblCaption.OnDblClick = [this] { RaiseSimple(kEvDblClick, OnDblClick); };
  // A caption event's point is moved into the control's coordinates by the caption's place.
  lblCaption.OnMouseDown = [this](int b, int s, float x, float y) {
    // A point at x 20 in a caption whose Left is 300 is reported as x 320.
    RaiseMouse(kEvMouseDown, OnMouseDown, b, s, x + lblCaption.Left(), y + lblCaption.Top());
  };
  lblCaption.OnMouseMove = [this](int b, int s, float x, float y) {
    RaiseMouse(kEvMouseMove, OnMouseMove, b, s, x + lblCaption.Left(), y + lblCaption.Top());
  };
  lblCaption.OnMouseUp = [this](int b, int s, float x, float y) {
    RaiseMouse(kEvMouseUp, OnMouseUp, b, s, x + lblCaption.Left(), y + lblCaption.Top());
  };
  if (!ParentForm()) ResetToDefaults();
}

PButton::~PButton() { mLinkObj.reset(); }

// Gives fields and constituents fixed values first; InitProperties then replaces most colours, the
// font and the caption by the container's ambient ones.
void PButton::Design() {
  mColorBack = ui::vbButtonFace;
  mColorBackM = kDefaultBackM;
  mColorText = mColorTextM = ui::vbButtonText;
  mMark = false;
  mAlignment = ui::vbCenter;
  mDskWidth = 2;
  mCaptionMargin = 0;
  mLinkObj.reset();
  shpBack.FillStyle(ui::vbFSSolid);
  shpBack.BackStyle(ui::vbOpaque);
  lblCaption.BackStyle(ui::vbTransparent);
  lblCaption.WordWrap(false);
  // Layout places the caption by the label's own width and height, which follow the text only
  // while AutoSize is on.
  lblCaption.AutoSize(true);
  lblCaption.Alignment(ui::vbCenter);
  lblCaption.UseMnemonic(false);
  lblCaption.Caption("Caption");
  InitProperties();
}

// The other control must be a PButton, as the cast does not check it. The properties pass through
// a bag, so what WriteProperties leaves out, such as the link object, is not copied by this step.
void PButton::CopyFrom(const ui::Control& other) {
  UserControl::CopyFrom(other);
  panel::CopySavedProperties(static_cast<const PButton&>(other), *this);
}

void PButton::SizeChanged() {
  UserControl::SizeChanged();
  Layout();
}

void PButton::InitProperties() {
  mAlignment = ui::vbCenter;
  mMark = false;
  mLinkObj.reset();
  // A setter ignores a colour that ValidColor refuses, and its error is dropped here, so the field
  // then keeps the value it had, after Design the button colour.
  ColorBack(AmbientBackColor());
  ColorBackM(kDefaultBackM);
  ColorText(AmbientForeColor());
  ColorTextM(AmbientForeColor());
  const ui::Font font = AmbientFont();
  lblCaption.SetFont(font);
  UserControl::SetFont(font);
  shpBack.BorderColor(kDefaultBorder);
  shpBack.BorderWidth(1);
  shpBack.BorderStyle(ui::vbBSInsideSolid);
  shpBack.ShapeKind(kDefaultShape);
  UserControl::BackColor(kDefaultDesk);
  Control::BorderStyle(0);
  BackStyle(ui::vbOpaque);
  lblCaption.Enabled(true);
  UserControl::Enabled(true);
  mDskWidth = 2;
  lblCaption.Caption(AmbientDisplayName());
  Layout();
}

// Writes the fields and constituents directly instead of through this class's setters, so that one
// Layout at the end serves all values. A value that does not convert is replaced by its default.
void PButton::ReadProperties(const ui::PropertyBag& bag) {
  auto color = [&](const char* name, ui::Color def) { return panel::ReadColor(bag, name, def); };
  const ui::Color ambientBack = AmbientBackColor(), ambientFore = AmbientForeColor();
  mColorBack = color("ColorBack", ambientBack);
  mColorBackM = color("ColorBackM", kDefaultBackM);
  mColorText = color("ColorText", ambientFore);
  mColorTextM = color("ColorTextM", ambientFore);
  ApplyColors();
  shpBack.BorderColor(color("ColorBorder", kDefaultBorder));
  UserControl::BackColor(color("ColorDesk", kDefaultDesk));
  UserControl::Enabled(stx::CBool(bag.ReadProperty("Enabled", Variant(true))).value_or(true));
  const ui::Font font = bag.ReadFont("Font", AmbientFont());
  lblCaption.SetFont(font);
  UserControl::SetFont(font);
  Control::BorderStyle(stx::CInt(bag.ReadProperty("BorderStyle", Variant(int16_t(0)))).value_or(0));
  // Only the lowest bit counts. True is the Long -1, which has it set and gives an opaque desk; 0
  // and 2 do not and give a transparent one.
  BackStyle((panel::LongOf(bag.ReadProperty("DskVisible", Variant(true)), -1) & 1) ? ui::vbOpaque : ui::vbTransparent);
  // A saved number outside 0 to 2 is kept, and Layout then puts the caption at left 0.
  mAlignment = panel::LongOf(bag.ReadProperty("Alignment", Variant::FromLong(ui::vbCenter)), ui::vbCenter);
  const int bw = stx::CInt(bag.ReadProperty("BorderWidth", Variant(int16_t(1)))).value_or(1);
  // A width of 0 or less hides the outline and leaves the shape's own width as it was.
  if (bw > 0) {
    shpBack.BorderWidth(bw);
    shpBack.BorderStyle(ui::vbBSInsideSolid);
  } else {
    shpBack.BorderStyle(ui::vbBSTransparent);
  }
  const int dw = stx::CInt(bag.ReadProperty("DskWidth", Variant(int16_t(2)))).value_or(2);
  mDskWidth = dw < 0 ? 0 : dw;
  lblCaption.Caption(stx::CStr(bag.ReadProperty("Caption", Variant(AmbientDisplayName()))));
  Widget::MouseIcon(bag.ReadPicture("MouseIcon", ui::Picture{}));
  const int pointer = stx::CInt(bag.ReadProperty("MousePointer", Variant(int16_t(0)))).value_or(0);
  Widget::MousePointer(ValidPointer(pointer) ? pointer : ui::vbDefault);
  const int kind = stx::CInt(bag.ReadProperty("Shape", Variant(kDefaultShape))).value_or(kDefaultShape);
  shpBack.ShapeKind(kind >= 0 && kind <= 5 ? kind : kDefaultShape);
  mMark = stx::CBool(bag.ReadProperty("Mark", Variant(false))).value_or(false);
  // The mark has just been read, so the colours are applied again; the first call still used the
  // earlier mark.
  ApplyColors();
  Layout();
}

// The default given with each value must equal the one ReadProperties falls back on. The bag may
// leave out a value that equals its default, and reading must then arrive at the same state.
void PButton::WriteProperties(ui::PropertyBag& bag) const {
  auto& self = const_cast<PButton&>(*this);
  const ui::Color ambientBack = AmbientBackColor(), ambientFore = AmbientForeColor();
  bag.WriteProperty("ColorBack", Variant::FromLong(mColorBack), Variant::FromLong(ambientBack));
  bag.WriteProperty("ColorBackM", Variant::FromLong(mColorBackM), Variant::FromLong(kDefaultBackM));
  bag.WriteProperty("ColorText", Variant::FromLong(mColorText), Variant::FromLong(ambientFore));
  bag.WriteProperty("ColorTextM", Variant::FromLong(mColorTextM), Variant::FromLong(ambientFore));
  bag.WriteProperty("ColorBorder", Variant::FromLong(ColorBorder()), Variant::FromLong(kDefaultBorder));
  bag.WriteProperty("ColorDesk", Variant::FromLong(BackColor()), Variant::FromLong(kDefaultDesk));
  bag.WriteProperty("Enabled", Variant(Enabled()), Variant(true));
  bag.WriteFont("Font", self.lblCaption.GetFont(), AmbientFont());
  bag.WriteProperty("BorderStyle", Variant(int16_t(Control::BorderStyle())), Variant(int16_t(0)));
  bag.WriteProperty("DskVisible", Variant(DskVisible()), Variant(true));
  bag.WriteProperty("Alignment", Variant::FromLong(mAlignment), Variant::FromLong(ui::vbCenter));
  // A hidden outline is saved as 0, as the getter reports it; the width the shape still keeps is
  // not saved.
  bag.WriteProperty("BorderWidth", Variant(BorderWidth()), Variant(int16_t(1)));
  bag.WriteProperty("DskWidth", Variant(int16_t(mDskWidth)), Variant(int16_t(2)));
  bag.WriteProperty("Caption", Variant(Caption()), Variant(AmbientDisplayName()));
  bag.WritePicture("MouseIcon", MouseIcon(), ui::Picture{});
  bag.WriteProperty("MousePointer", Variant(int16_t(MousePointer())), Variant(int16_t(0)));
  bag.WriteProperty("Shape", Variant(int16_t(Shape())), Variant(kDefaultShape));
  bag.WriteProperty("Mark", Variant(mMark), Variant(false));
}

// ---------------------------------------------------------------------------------------------------- members

void PButton::LinkObj(stx::ObjectRef NewValue) {
  // The old reference is released before the new one is taken, and null just clears the link. The
  // link is not a saved property, and no change is reported to the container.
  mLinkObj.reset();
  if (NewValue) mLinkObj = std::move(NewValue);
}

// Setting a colour of the pair not in use changes what is stored but not what is shown, until Mark
// switches over.
void PButton::ApplyColors() {
  shpBack.FillColor(mMark ? mColorBackM : mColorBack);
  lblCaption.ForeColor(mMark ? mColorTextM : mColorText);
}

// A refused colour changes nothing, because the check comes before the store. The other colour
// setters keep the same order.
int PButton::ColorBack(ui::Color NewValue) {
  if (!panel::ValidColor(NewValue)) return panel::kErrInvalidProperty;
  mColorBack = NewValue;
  ApplyColors();
  PropertyChanged("ColorBack");
  return panel::kErrNone;
}

int PButton::ColorBackM(ui::Color NewValue) {
  if (!panel::ValidColor(NewValue)) return panel::kErrInvalidProperty;
  mColorBackM = NewValue;
  ApplyColors();
  PropertyChanged("ColorBackM");
  return panel::kErrNone;
}

int PButton::ColorText(ui::Color NewValue) {
  if (!panel::ValidColor(NewValue)) return panel::kErrInvalidProperty;
  mColorText = NewValue;
  ApplyColors();
  PropertyChanged("ColorText");
  return panel::kErrNone;
}

int PButton::ColorTextM(ui::Color NewValue) {
  if (!panel::ValidColor(NewValue)) return panel::kErrInvalidProperty;
  mColorTextM = NewValue;
  ApplyColors();
  PropertyChanged("ColorTextM");
  return panel::kErrNone;
}

// The outline colour has no field of its own; the shape holds it, and the cast is needed only to
// read it.
ui::Color PButton::ColorBorder() const { return const_cast<PButton*>(this)->shpBack.BorderColor(); }

int PButton::ColorBorder(ui::Color NewValue) {
  if (!panel::ValidColor(NewValue)) return panel::kErrInvalidProperty;
  shpBack.BorderColor(NewValue);
  PropertyChanged("ColorBorder");
  return panel::kErrNone;
}

// The desk is the control's own background, seen in the margin that DskWidth leaves around the
// shape.
int PButton::ColorDesk(ui::Color NewValue) {
  if (!panel::ValidColor(NewValue)) return panel::kErrInvalidProperty;
  UserControl::BackColor(NewValue);
  PropertyChanged("ColorDesk");
  return panel::kErrNone;
}

void PButton::Enabled(bool NewValue) {
  lblCaption.Enabled(NewValue);
  UserControl::Enabled(NewValue);
  PropertyChanged("Enabled");
}

void PButton::SetFont(const ui::Font& NewValue) {
  lblCaption.SetFont(NewValue);
  UserControl::SetFont(NewValue);
  PropertyChanged("Font");
  // The caption margin comes from the font size and the label's size follows the font, so the
  // caption must be placed again.
  Layout();
}

void PButton::BorderStyle(BrdStyle NewValue) {
  // No range is checked here; Invoke limits late-bound callers to 0 and 1.
  Control::BorderStyle(int(NewValue));
  PropertyChanged("BorderStyle");
}

void PButton::DskVisible(bool NewValue) {
  BackStyle(NewValue ? ui::vbOpaque : ui::vbTransparent);
  PropertyChanged("DskVisible");
}

// Gives 0 for a hidden outline although the shape keeps its last width: after setting 3 and then 0
// this returns 0, while the shape still has 3.
int16_t PButton::BorderWidth() const {
  auto& s = const_cast<PButton*>(this)->shpBack;
  return s.BorderStyle() == ui::vbBSTransparent ? int16_t(0) : int16_t(s.BorderWidth());
}

void PButton::BorderWidth(int16_t NewValue) {
  if (NewValue > 0) {
    shpBack.BorderWidth(NewValue);
    shpBack.BorderStyle(ui::vbBSInsideSolid);
  } else {
    // The kept width still counts in the caption margin.
    shpBack.BorderStyle(ui::vbBSTransparent);
  }
  PropertyChanged("BorderWidth");
  Layout();
}

void PButton::DskWidth(int16_t NewValue) {
  // Counted in pixels, which Layout turns into twips; a negative width becomes 0.
  mDskWidth = NewValue < 1 ? 0 : NewValue;
  PropertyChanged("DskWidth");
  Layout();
}

void PButton::Mark(bool NewValue) {
  mMark = NewValue;
  ApplyColors();
  PropertyChanged("Mark");
}

int PButton::Alignment(int32_t NewValue) {
  if (NewValue < 0 || NewValue > 2) return panel::kErrInvalidProperty;
  mAlignment = NewValue;
  PropertyChanged("Alignment");
  Layout();
  return panel::kErrNone;
}

std::string PButton::Caption() const { return const_cast<PButton*>(this)->lblCaption.Caption(); }

void PButton::Caption(std::string_view NewValue) {
  // The label changes its width with the text, so Layout has to run after the new text is set.
  lblCaption.Caption(NewValue);
  PropertyChanged("Caption");
  Layout();
}

void PButton::MouseIcon(const ui::Picture& NewValue) {
  Widget::MouseIcon(NewValue);
  PropertyChanged("MouseIcon");
}

int PButton::MousePointer(int NewValue) {
  if (!ValidPointer(NewValue)) return panel::kErrInvalidProperty;
  Widget::MousePointer(NewValue);
  PropertyChanged("MousePointer");
  return panel::kErrNone;
}

int PButton::Shape() const { return const_cast<PButton*>(this)->shpBack.ShapeKind(); }

int PButton::Shape(int NewValue) {
  if (NewValue < 0 || NewValue > 5) return panel::kErrInvalidProperty;
  shpBack.ShapeKind(NewValue);
  PropertyChanged("Shape");
  return panel::kErrNone;
}

// ---------------------------------------------------------------------------------------------------- layout

void PButton::Layout() {
  // With 15 twips a pixel, a DskWidth of 2, an outline of 1 and font size 9, dx is 30, the caption
  // margin is 9 / 3 = 3 pixels or 45 twips, and bx is 15 + 30 = 45.
  const double tx = ui::TwipsPerPixelX(), ty = ui::TwipsPerPixelY();
  const double g = lblCaption.GetFont().size / 3.0;
  const double dx = stx::RoundHalfEven(tx * mDskWidth), dy = stx::RoundHalfEven(ty * mDskWidth);
  mCaptionMargin = float(tx * g);
  shpBack.Move(dx, dy, Width() - 2 * dx, Height() - 2 * dy);
  // The outline counts even while it is hidden.
  const double bx = stx::RoundHalfEven(tx * shpBack.BorderWidth() + dx);
  const double W = ScaleWidth(), w = lblCaption.Width();
  double left = 0;
  // With those numbers a caption 600 wide in a control 1500 wide starts at 45 + 45 = 90 on the
  // left, 900 - 90 = 810 on the right and 450 in the centre. A centred caption wider than the
  // control gets a negative start and overhangs both sides equally.
  switch (mAlignment) {
    case ui::vbLeftJustify: left = mCaptionMargin + bx; break;
    case ui::vbRightJustify: left = (W - w) - bx - mCaptionMargin; break;
    case ui::vbCenter: left = (W - w) / 2; break;
    default: left = 0; break;
  }
  const double top = (ScaleHeight() - lblCaption.Height()) / 2;
  lblCaption.Move(left, top);
}

// ---------------------------------------------------------------------------------------------------- events

void PButton::RaiseSimple(int32_t id, const ui::Event<>& e) {
  if (e) e();
  std::vector<Variant> none;
  RaiseDispEvent(id, none);
}

void PButton::RaiseMouse(int32_t id, const ui::Event<int, int, float, float>& e, int button, int shift, double x,
                         double y) {
  if (e) e(button, shift, float(x), float(y));
  // The arguments are built only when a sink is set, which spares the work on frequent mouse
  // moves. What the sink writes into them is not read back.
  if (OnDispEvent) {
    std::vector<Variant> args{Variant(int16_t(button)), Variant(int16_t(shift)), Variant(float(x)),
                              Variant(float(y))};
    RaiseDispEvent(id, args);
  }
}

void PButton::InputMouseDown(int button, int shift, double x, double y) {
  // The focus is requested before the event, so it does not wait for the handlers.
  if (CanFocus()) SetFocus();
  RaiseMouse(kEvMouseDown, OnMouseDown, button, shift, x, y);
}

void PButton::InputMouseMove(int button, int shift, double x, double y) {
  // Unlike a point from the caption, this one needs no shift and is passed on as it is.
  RaiseMouse(kEvMouseMove, OnMouseMove, button, shift, x, y);
}

void PButton::InputMouseUp(int button, int shift, double x, double y) {
  RaiseMouse(kEvMouseUp, OnMouseUp, button, shift, x, y);
}

void PButton::InputClick() { RaiseSimple(kEvClick, OnClick); }
void PButton::InputDblClick() { RaiseSimple(kEvDblClick, OnDblClick); }

// ---------------------------------------------------------------------------------------------------- dispatch

namespace {

// Callers may keep an identifier they have looked up, so a number must stay with its member. It
// must also be unique, since CheckCall takes the first match and Invoke switches on it.
enum : int32_t {
  kIdLinkObj = 0x6803000A,
  kIdColorBack = -501,
  kIdColorBackM = 0x68030009,
  kIdColorText = -513,
  kIdColorTextM = 0x68030008,
  kIdColorBorder = -503,
  kIdColorDesk = 0x68030007,
  kIdEnabled = -514,
  kIdFont = -512,
  kIdBorderStyle = -502,
  kIdDskVisible = 0x68030006,
  kIdBorderWidth = -505,
  kIdDskWidth = 0x68030005,
  kIdMark = 0x68030004,
  kIdRefresh = -550,
  kIdAlignment = 0x68030003,
  kIdCaption = -518,
  kIdHWnd = -515,
  kIdMouseIcon = 0x68030002,
  kIdMousePointer = 0x68030001,
  kIdShape = 0x68030000,
};

// Object properties list Set and not the plain assignment; CheckCall turns the one into the other,
// so both forms reach Invoke.
constexpr int kGetLet = panel::kPropGet | panel::kPropPut;
constexpr int kGetSet = panel::kPropGet | panel::kPropPutRef;

// A new member needs an entry here and a case in Invoke: without the entry CheckCall refuses the
// call, and without the case it ends in the switch's default.
constexpr panel::MemberInfo kMembers[] = {
    {"LinkObj", kGetSet, kIdLinkObj},
    {"ColorBack", kGetLet, kIdColorBack},
    {"ColorBackM", kGetLet, kIdColorBackM},
    {"ColorText", kGetLet, kIdColorText},
    {"ColorTextM", kGetLet, kIdColorTextM},
    {"ColorBorder", kGetLet, kIdColorBorder},
    {"ColorDesk", kGetLet, kIdColorDesk},
    {"Enabled", kGetLet, kIdEnabled},
    {"Font", kGetSet, kIdFont},
    {"BorderStyle", kGetLet, kIdBorderStyle},
    {"DskVisible", kGetLet, kIdDskVisible},
    {"BorderWidth", kGetLet, kIdBorderWidth},
    {"DskWidth", kGetLet, kIdDskWidth},
    {"Mark", kGetLet, kIdMark},
    {"Refresh", panel::kMethod, kIdRefresh},
    {"Alignment", kGetLet, kIdAlignment},
    {"Caption", kGetLet, kIdCaption},
    {"hWnd", panel::kPropGet, kIdHWnd},
    {"MouseIcon", kGetSet, kIdMouseIcon},
    {"MousePointer", kGetLet, kIdMousePointer},
    {"Shape", kGetLet, kIdShape},
};

constexpr panel::EventInfo kEvents[] = {
    {"Click", kEvClick},         {"DblClick", kEvDblClick}, {"MouseDown", kEvMouseDown},
    {"MouseMove", kEvMouseMove}, {"MouseUp", kEvMouseUp},
};

}  // namespace

std::span<const panel::MemberInfo> PButton::Members() const { return kMembers; }
std::span<const panel::EventInfo> PButton::Events() const { return kEvents; }

int PButton::Invoke(int32_t dispId, int kind, std::vector<Variant>& args, Variant* result) {
  // This may change kind, so it has to come before kind is read below.
  if (int e = CheckCall(dispId, kind)) return e;
  const bool get = kind == panel::kPropGet;
  // Assignments take exactly one argument, gets and methods none; args[0] may be read for an
  // assignment only after this check.
  if (int e = panel::ArgCount(args, get || kind == panel::kMethod ? 0 : 1)) return e;
  Variant out;
  int err = panel::kErrNone;
  const Variant arg = get || kind == panel::kMethod ? Variant() : args[0];
  panel::PropertyCall call(get, args, out);

  switch (dispId) {
    case kIdLinkObj:
      if (get) {
        out = Variant(mLinkObj);
      } else if (!arg.IsObject()) {
        err = panel::kErrTypeMismatch;
      } else {
        // Nothing passes the object test above as a null reference and clears the link.
        LinkObj(arg.AsObject());
      }
      break;
    case kIdColorBack: err = call.Color(mColorBack, [&](ui::Color c) { return ColorBack(c); }); break;
    case kIdColorBackM: err = call.Color(mColorBackM, [&](ui::Color c) { return ColorBackM(c); }); break;
    case kIdColorText: err = call.Color(mColorText, [&](ui::Color c) { return ColorText(c); }); break;
    case kIdColorTextM: err = call.Color(mColorTextM, [&](ui::Color c) { return ColorTextM(c); }); break;
    case kIdColorBorder: err = call.Color(ColorBorder(), [&](ui::Color c) { return ColorBorder(c); }); break;
    case kIdColorDesk: err = call.Color(ColorDesk(), [&](ui::Color c) { return ColorDesk(c); }); break;
    case kIdEnabled: err = call.Bool(Enabled(), [&](bool b) { Enabled(b); }); break;
    case kIdFont:
      if (get) {
        out = panel::MakeFont(GetFont());
      } else {
        ui::Font f;
        // err takes the result of the conversion, and the setter runs only when that is 0. The
        // caption, icon and alignment cases work the same way.
        if (!(err = panel::ArgFont(arg, f))) SetFont(f);
      }
      break;
    case kIdBorderStyle:
      err = call.Int16(int(BorderStyle()), [&](int16_t v) {
        // The setter returns no error number, so the range is checked before the cast to the enum.
        if (v != 0 && v != 1) return int(panel::kErrInvalidProperty);
        BorderStyle(BrdStyle(v));
        return int(panel::kErrNone);
      });
      break;
    case kIdDskVisible: err = call.Bool(DskVisible(), [&](bool b) { DskVisible(b); }); break;
    case kIdBorderWidth:
      err = call.Int16(BorderWidth(), [&](int16_t v) {
        BorderWidth(v);
        return int(panel::kErrNone);
      });
      break;
    case kIdDskWidth:
      err = call.Int16(DskWidth(), [&](int16_t v) {
        DskWidth(v);
        return int(panel::kErrNone);
      });
      break;
    case kIdMark: err = call.Bool(mMark, [&](bool b) { Mark(b); }); break;
    case kIdRefresh: Refresh(); break;
    case kIdAlignment:
      if (get) {
        out = Variant::FromLong(mAlignment);
      } else {
        int32_t v = 0;
        // The conversion accepts any Long; it is the setter that refuses numbers outside 0 to 2.
        if (!(err = panel::ArgInt32(arg, v))) err = Alignment(v);
      }
      break;
    case kIdCaption:
      if (get) {
        out = Variant(Caption());
      } else {
        std::string s;
        if (!(err = panel::ArgString(arg, s))) Caption(s);
      }
      break;
    case kIdHWnd: out = Variant::FromLong(int32_t(hWnd())); break;
    case kIdMouseIcon:
      if (get) {
        out = panel::MakePicture(MouseIcon());
      } else {
        ui::Picture p;
        if (!(err = panel::ArgPicture(arg, p))) MouseIcon(p);
      }
      break;
    case kIdMousePointer: err = call.Int16(MousePointer(), [&](int16_t v) { return MousePointer(v); }); break;
    case kIdShape: err = call.Int16(Shape(), [&](int16_t v) { return Shape(v); }); break;
    default: err = panel::kErrNoSuchMember; break;
  }
  // The caller's result is written after a successful get alone; an error, an assignment or a
  // method leaves it untouched, and result may be null.
  if (!err && get && result) *result = std::move(out);
  return err;
}

}  // namespace OvValBox
