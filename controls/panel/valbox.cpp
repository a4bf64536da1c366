/*
 * Implements a panel control with a caption and a clickable mark in the top row and an edit box
 * below. The caption, the value and the fonts are held by the child widgets themselves, so setters
 * write through to them and getters read back; mMark and mIdNum are the control's own. Font and
 * size changes lead to Layout, which divides the height between the two rows. A host can also
 * reach the properties by number through Invoke, which ends in the same setters, so notices and
 * events are alike on both routes.
 */
#include "controls/panel/valbox.h"

#include <algorithm>
#include <cmath>

#include "platform/basic/numeric.h"
#include "platform/ui/system.h"

namespace OvValBox {

namespace ui = stx::ui;
namespace panel = stx::panel;
using stx::Variant;

namespace {

constexpr ui::Color kDefaultDsk = ui::vbButtonFace;
constexpr ui::Color kDefaultText = ui::vbButtonText;
constexpr ui::Color kDefaultFon = ui::vbWindowBackground;
constexpr int16_t kDefaultIdNum = -1;

// The height of a text row for a font: 21 twips per point plus 60, one point more when bold; the size is taken to
// four decimals, as the fixed-point arithmetic of the layout has it.
int RowHeight(const ui::Font& f) {
  // For the 10.5 point default font, 21 * 10.5 + 60 = 280.5, which half-even rounding takes to
  // 280; bold gives 280 + 10.5 = 290.5 and so 290. Rounding after each step matters, as a single
  // rounding at the end would give 291.
  const double s = stx::RoundHalfEven(f.size * 10000.0) / 10000.0;
  double h = stx::RoundHalfEven(21.0 * s + 60.0);
  if (f.bold) h = stx::RoundHalfEven(h + s);
  return int(h);
}

}  // namespace

ui::Font ValBox::OwnFont() {
  ui::Font f;
  f.name = "Courier New";
  f.size = 10.5;
  f.bold = false;
  f.charset = 204;
  return f;
}

// ---------------------------------------------------------------------------------------------------- life cycle

ValBox::ValBox(ui::Container* parent, std::string name, int index) : UserControl(parent, std::move(name), index) {
  lMark.OnClick = [this] { MarkClicked(); };
  Title.OnDblClick = [this] {
    if (OnDblClick) OnDblClick();
    std::vector<Variant> none;
    RaiseDispEvent(kEvValBoxDblClick, none);
  };
  if (!ParentForm()) ResetToDefaults();
}

ValBox::~ValBox() = default;

void ValBox::Design() {
  // Set directly, not through Mark, so that the later Mark call with 0 in InitProperties finds no
  // difference and raises no MarkChanged.
  mMark = 0;
  mInLayout = false;
  mIdNum = Variant(int16_t(0));
  mP = 0;
  UserControl::SetFont(OwnFont());
  Title.BackStyle(ui::vbTransparent);
  Title.Alignment(ui::vbLeftJustify);
  Title.WordWrap(false);
  Title.AutoSize(false);
  Title.UseMnemonic(false);
  Title.Caption("Заголовок");
  lMark.BackStyle(ui::vbTransparent);
  lMark.Caption("");
  sMark.ShapeKind(ui::vbShapeOval);
  sMark.BorderStyle(ui::vbBSSolid);
  sMark.FillColor(ui::vbRed);
  TValue.BorderStyle(0);
  TValue.MultiLine(false);
  TValue.Text("Значение");
  InitProperties();
}

void ValBox::CopyFrom(const ui::Control& other) {
  UserControl::CopyFrom(other);
  // The cast is unchecked: other has to be a ValBox.
  panel::CopySavedProperties(static_cast<const ValBox&>(other), *this);
}

void ValBox::SizeChanged() {
  UserControl::SizeChanged();
  Layout();
}

void ValBox::InitProperties() {
  FontCap(OwnFont());
  FontVal(OwnFont());
  Caption(AmbientDisplayName());
  Value("");
  int16_t zero = 0;
  Mark(zero);
  ColorDsk(kDefaultDsk);
  ColorCap(kDefaultText);
  ColorVal(kDefaultText);
  ColorFon(kDefaultFon);
  IdNum(kDefaultIdNum);
  UserControl::Enabled(true);
  TValue.Locked(false);
}

void ValBox::ReadProperties(const ui::PropertyBag& bag) {
  auto color = [&](const char* name, ui::Color def) { return panel::ReadColor(bag, name, def); };
  Caption(stx::CStr(bag.ReadProperty("Caption", Variant(AmbientDisplayName()))));
  Value(stx::CStr(bag.ReadProperty("Value", Variant(""))));
  Enabled(stx::CBool(bag.ReadProperty("Enabled", Variant(true))).value_or(true));
  Locked(stx::CBool(bag.ReadProperty("Locked", Variant(false))).value_or(false));
  FontCap(bag.ReadFont("FontCap", OwnFont()));
  FontVal(bag.ReadFont("FontVal", OwnFont()));
  int16_t mark = stx::CInt(bag.ReadProperty("Mark", Variant(int16_t(0)))).value_or(0);
  // Comes after FontCap, since Mark writes the underline into the caption's current font and a
  // later font assignment would replace it. A stored mark that differs from mMark raises
  // MarkChanged during loading.
  Mark(mark);
  ColorDsk(color("ColorDsk", kDefaultDsk));
  ColorCap(color("ColorCap", kDefaultText));
  ColorVal(color("ColorVal", kDefaultText));
  ColorFon(color("ColorFon", kDefaultFon));
  IdNum(stx::CInt(bag.ReadProperty("IdNum", Variant(kDefaultIdNum))).value_or(kDefaultIdNum));
}

void ValBox::WriteProperties(ui::PropertyBag& bag) const {
  // Each default here matches the one ReadProperties passes for the same name; the two lists have
  // to change together.
  bag.WriteProperty("Enabled", Variant(Enabled()), Variant(true));
  bag.WriteProperty("Locked", Variant(Locked()), Variant(false));
  bag.WriteProperty("Caption", Variant(Caption()), Variant(AmbientDisplayName()));
  bag.WriteProperty("Value", Variant(Value()), Variant(""));
  bag.WriteFont("FontCap", FontCap(), OwnFont());
  bag.WriteFont("FontVal", FontVal(), OwnFont());
  bag.WriteProperty("Mark", Variant(mMark), Variant(int16_t(0)));
  bag.WriteProperty("ColorDsk", Variant::FromLong(ColorDsk()), Variant::FromLong(kDefaultDsk));
  bag.WriteProperty("ColorCap", Variant::FromLong(ColorCap()), Variant::FromLong(kDefaultText));
  bag.WriteProperty("ColorVal", Variant::FromLong(ColorVal()), Variant::FromLong(kDefaultText));
  bag.WriteProperty("ColorFon", Variant::FromLong(ColorFon()), Variant::FromLong(kDefaultFon));
  bag.WriteProperty("IdNum", Variant(IdNum()), Variant(kDefaultIdNum));
}

// ---------------------------------------------------------------------------------------------------- members

bool ValBox::Locked() const { return const_cast<ValBox*>(this)->TValue.Locked(); }

void ValBox::Locked(bool NewValue) {
  TValue.Locked(NewValue);
  PropertyChanged("Locked");
}

void ValBox::Enabled(bool NewValue) {
  UserControl::Enabled(NewValue);
  PropertyChanged("Enabled");
}

// Levels of 1 and above underline the caption and fill the mark, 0 shows it hollow, below 0 hides
// it. The look is reapplied even when the value is unchanged, while the events depend on a real
// change.
void ValBox::Mark(int16_t& v) {
  ui::Font cap = Title.GetFont();
  cap.underline = v >= 1;
  Title.SetFont(cap);
  sMark.FillStyle(v >= 1 ? ui::vbFSSolid : ui::vbFSTransparent);
  sMark.Visible(v >= 0);
  // Only -1 disables the edit box: -2 hides the mark too but leaves the box enabled. The control's
  // own Enabled is a separate switch.
  TValue.Enabled(v != -1);
  PropertyChanged("Mark");
  sMark.Refresh();
  if (v != mMark) {
    // Stored before the events go out, so a handler that reads the property sees the new level,
    // and one that sets the same level again raises no second event.
    mMark = v;
    if (OnMarkChanged) OnMarkChanged();
    std::vector<Variant> none;
    RaiseDispEvent(kEvMarkChanged, none);
  }
}

void ValBox::MarkClicked() {
  if (mMark < 0) return;
  // A click toggles between 0 and 1; a level above 1 drops to 0 just as 1 does.
  int16_t v = mMark == 0 ? 1 : 0;
  Mark(v);
}

std::string ValBox::Caption() const { return const_cast<ValBox*>(this)->Title.Caption(); }

void ValBox::Caption(std::string_view NewCaption) {
  Title.Caption(NewCaption);
  PropertyChanged("Caption");
}

std::string ValBox::Value() const { return const_cast<ValBox*>(this)->TValue.Text(); }

void ValBox::Value(std::string_view T) {
  TValue.Text(T);
  PropertyChanged("Value");
}

ui::Font ValBox::FontCap() const { return const_cast<ValBox*>(this)->Title.GetFont(); }

void ValBox::FontCap(const ui::Font& mnewFont) {
  Title.SetFont(mnewFont);
  PropertyChanged("FontCap");
  // The row height comes from the font's size and weight, so a new font moves the boundary between
  // caption and edit box.
  Layout();
}

ui::Font ValBox::FontVal() const { return const_cast<ValBox*>(this)->TValue.GetFont(); }

void ValBox::FontVal(const ui::Font& mnewFont) {
  TValue.SetFont(mnewFont);
  PropertyChanged("FontVal");
  Layout();
}

int ValBox::ColorDsk(ui::Color New_ColorDsk) {
  // Refused before anything is written: the old colour stays, no change notice goes out, and the
  // code returned here travels back through Invoke.
  if (!panel::ValidColor(New_ColorDsk)) return panel::kErrInvalidProperty;
  UserControl::BackColor(New_ColorDsk);
  PropertyChanged("ColorDsk");
  return panel::kErrNone;
}

ui::Color ValBox::ColorCap() const { return const_cast<ValBox*>(this)->Title.ForeColor(); }

int ValBox::ColorCap(ui::Color New_ColorCap) {
  if (!panel::ValidColor(New_ColorCap)) return panel::kErrInvalidProperty;
  Title.ForeColor(New_ColorCap);
  PropertyChanged("ColorCap");
  return panel::kErrNone;
}

ui::Color ValBox::ColorVal() const { return const_cast<ValBox*>(this)->TValue.ForeColor(); }

int ValBox::ColorVal(ui::Color New_ColorVal) {
  if (!panel::ValidColor(New_ColorVal)) return panel::kErrInvalidProperty;
  TValue.ForeColor(New_ColorVal);
  PropertyChanged("ColorVal");
  return panel::kErrNone;
}

ui::Color ValBox::ColorFon() const { return const_cast<ValBox*>(this)->TValue.BackColor(); }

int ValBox::ColorFon(ui::Color New_ColorFon) {
  if (!panel::ValidColor(New_ColorFon)) return panel::kErrInvalidProperty;
  TValue.BackColor(New_ColorFon);
  PropertyChanged("ColorFon");
  return panel::kErrNone;
}

// Gives 0 if the Variant can't be converted. A freshly designed control reads -1, as
// InitProperties replaces the 0 that Design puts there.
int16_t ValBox::IdNum() const { return stx::CInt(mIdNum).value_or(0); }

void ValBox::IdNum(int16_t NewIdNum) {
  mIdNum = Variant(NewIdNum);
  PropertyChanged("IdNum");
}

// ---------------------------------------------------------------------------------------------------- layout

void ValBox::Layout() {
  // Setting the height at the end can come back here through SizeChanged; the flag makes that
  // nested call return at once instead of laying out again from inside.
  if (mInLayout) return;
  mInLayout = true;
  const double tx = ui::TwipsPerPixelX(), ty = ui::TwipsPerPixelY();
  const int mx = int(stx::RoundHalfEven(4 * tx)), my = int(stx::RoundHalfEven(4 * ty));
  const int hc = RowHeight(Title.GetFont()), hv = RowHeight(TValue.GetFont());
  const int H = int(stx::RoundHalfEven(Height())), W = int(stx::RoundHalfEven(Width()));
  // The top row and the value box share the height in proportion to their fonts. A control lower than its
  // margins gets an empty top row, and grows below to hold the margins.
  const int P = std::max(0, int(std::floor(double(H - 2 * my) * hc / double(hc + hv))));
  mP = P;
  lMark.Move(mx, my, P, P);
  sMark.Move(mx + 30, my + 30, stx::RoundHalfEven(P / 2.0), stx::RoundHalfEven(P / 2.0));
  Title.Move(mx + P, my, W - 2 * mx - P, P);
  TValue.Move(mx, my + Title.Height(), P + Title.Width(), H - P - 2 * my);
  // Measured from the box's height after the move, so if the box ends up taller than asked, the
  // control grows to keep the lower margin. This step never shrinks it.
  const double n = stx::RoundHalfEven(P + TValue.Height() + 2 * my);
  if (Height() < n) Height(n);
  mInLayout = false;
}

// ---------------------------------------------------------------------------------------------------- dispatch

namespace {

enum : int32_t {
  kIdLocked = 0x6803000A,
  kIdEnabled = -514,
  kIdMark = 0x68030009,
  kIdCaption = 0x68030008,
  kIdValue = 0x68030007,
  kIdFontCap = 0x68030006,
  kIdFontVal = 0x68030005,
  kIdColorDsk = 0x68030004,
  kIdColorCap = 0x68030003,
  kIdColorVal = 0x68030002,
  kIdColorFon = 0x68030001,
  kIdIdNum = 0x68030000,
};

constexpr int kGetLet = panel::kPropGet | panel::kPropPut;
constexpr int kGetSet = panel::kPropGet | panel::kPropPutRef;

// An entry needs a case in Invoke as well, or its calls end in kErrNoSuchMember. The fonts are
// assigned by reference (kGetSet), the rest by value.
constexpr panel::MemberInfo kMembers[] = {
    {"Locked", kGetLet, kIdLocked},     {"Enabled", kGetLet, kIdEnabled},   {"Mark", kGetLet, kIdMark},
    {"Caption", kGetLet, kIdCaption},   {"Value", kGetLet, kIdValue},       {"FontCap", kGetSet, kIdFontCap},
    {"FontVal", kGetSet, kIdFontVal},   {"ColorDsk", kGetLet, kIdColorDsk}, {"ColorCap", kGetLet, kIdColorCap},
    {"ColorVal", kGetLet, kIdColorVal}, {"ColorFon", kGetLet, kIdColorFon}, {"IdNum", kGetLet, kIdIdNum},
};

constexpr panel::EventInfo kEvents[] = {
    {"DblClick", kEvValBoxDblClick},
    {"MarkChanged", kEvMarkChanged},
};

}  // namespace

std::span<const panel::MemberInfo> ValBox::Members() const { return kMembers; }
std::span<const panel::EventInfo> ValBox::Events() const { return kEvents; }

int ValBox::Invoke(int32_t dispId, int kind, std::vector<Variant>& args, Variant* result) {
  // The member and kind are checked first, then the argument count: none for a read, one for a
  // write. The uses of args[0] below rely on that count.
  if (int e = CheckCall(dispId, kind)) return e;
  const bool get = kind == panel::kPropGet;
  if (int e = panel::ArgCount(args, get ? 0 : 1)) return e;
  Variant out;
  int err = panel::kErrNone;
  panel::PropertyCall call(get, args, out);

  switch (dispId) {
    case kIdLocked: err = call.Bool(Locked(), [&](bool b) { Locked(b); }); break;
    case kIdEnabled: err = call.Bool(Enabled(), [&](bool b) { Enabled(b); }); break;
    case kIdMark:
      if (get) {
        out = Variant(mMark);
      } else {
        int16_t v = 0;
        if (!(err = panel::ArgInt16(args[0], v))) {
          Mark(v);
          // Mark takes its argument by reference, so the caller's argument is written back, now as
          // a 16-bit integer whatever type it arrived in.
          args[0] = Variant(v);
        }
      }
      break;
    case kIdCaption: err = call.Text(Caption(), [&](const std::string& s) { Caption(s); }); break;
    case kIdValue: err = call.Text(Value(), [&](const std::string& s) { Value(s); }); break;
    case kIdFontCap: err = call.Font(FontCap(), [&](const ui::Font& f) { FontCap(f); }); break;
    case kIdFontVal: err = call.Font(FontVal(), [&](const ui::Font& f) { FontVal(f); }); break;
    case kIdColorDsk: err = call.Color(ColorDsk(), [&](ui::Color c) { return ColorDsk(c); }); break;
    case kIdColorCap: err = call.Color(ColorCap(), [&](ui::Color c) { return ColorCap(c); }); break;
    case kIdColorVal: err = call.Color(ColorVal(), [&](ui::Color c) { return ColorVal(c); }); break;
    case kIdColorFon: err = call.Color(ColorFon(), [&](ui::Color c) { return ColorFon(c); }); break;
    case kIdIdNum:
      if (get) {
        out = Variant(IdNum());
      } else {
        int16_t v = 0;
        if (!(err = panel::ArgInt16(args[0], v))) IdNum(v);
      }
      break;
    default: err = panel::kErrNoSuchMember; break;
  }
  // Only a successful read fills result; after an error the caller's variable is untouched, and a
  // caller that wants no value may pass null.
  if (!err && get && result) *result = std::move(out);
  return err;
}

}  // namespace OvValBox
