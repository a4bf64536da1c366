/*
 * Carries late-bound calls to a control by looking members up in the table the control supplies,
 * and converts their arguments. A name becomes an identifier, CheckCall tests it against the
 * table, and the Arg helpers turn each value into the parameter's type or an error number. Colours
 * from the saved properties are checked here too.
 */
#include "controls/panel/panelcom.h"

#include "platform/text/vbstring.h"

namespace stx::panel {

// The object gets a copy of the font, so changing it later does not change the control.
stx::Variant MakeFont(const ui::Font& f) { return stx::Variant(std::make_shared<FontObj>(f)); }
stx::Variant MakePicture(const ui::Picture& p) { return stx::Variant(std::make_shared<PictureObj>(p)); }

Dispatch::~Dispatch() = default;

bool Dispatch::GetIDOfName(std::string_view name, int32_t& dispId) const {
  for (const MemberInfo& m : Members()) {
    if (stx::StrComp(m.name, name, stx::CompareMode::Text) == 0) {
      dispId = m.dispId;
      return true;
    }
  }
  return false;
}

int Dispatch::InvokeByName(std::string_view name, int kind, std::vector<stx::Variant>& args, stx::Variant* result) {
  int32_t id = 0;
  if (!GetIDOfName(name, id)) return kErrNoSuchMember;
  return Invoke(id, kind, args, result);
}

void Dispatch::RaiseDispEvent(int32_t dispId, std::vector<stx::Variant>& args) {
  if (OnDispEvent) OnDispEvent(dispId, args);
}

int Dispatch::CheckCall(int32_t dispId, int& kind) const {
  const MemberInfo* m = nullptr;
  for (const MemberInfo& k : Members()) {
    if (k.dispId == dispId) {
      m = &k;
      break;
    }
  }
  if (!m) return kErrNoSuchMember;
  // An assignment (4) to a member that takes get and Set (2 + 8) goes on as a Set (8); without
  // this it would fail the test below.
  if (kind == kPropPut && (m->kinds & kPropPutRef)) kind = kPropPutRef;
  if (!(m->kinds & kind)) return kErrWrongArgs;
  return kErrNone;
}

int ArgCount(const std::vector<stx::Variant>& args, std::size_t n) {
  if (args.size() < n) return kErrArgNotOptional;
  if (args.size() > n) return kErrWrongArgs;
  return kErrNone;
}

namespace {
// An argument that does not convert to the parameter's type (an object, an array, Null, a text that is no number,
// a number out of range) is a type mismatch to the late-bound caller.
int Failed() { return kErrTypeMismatch; }
}  // namespace

// Like the other converters, leaves out untouched when the conversion fails.
int ArgInt16(const stx::Variant& v, int16_t& out) {
  auto n = stx::CInt(v);
  if (!n) return Failed();
  out = *n;
  return kErrNone;
}

int ArgInt32(const stx::Variant& v, int32_t& out) {
  auto n = stx::CLng(v);
  if (!n) return Failed();
  out = *n;
  return kErrNone;
}

int ArgSingle(const stx::Variant& v, float& out) {
  auto n = stx::CSng(v);
  if (!n) return Failed();
  out = *n;
  return kErrNone;
}

int ArgBool(const stx::Variant& v, bool& out) {
  auto b = stx::CBool(v);
  if (!b) return Failed();
  out = *b;
  return kErrNone;
}

int ArgString(const stx::Variant& v, std::string& out) {
  auto s = stx::TryCStr(v);
  if (!s) return Failed();
  out = std::move(*s);
  return kErrNone;
}

int ArgFont(const stx::Variant& v, ui::Font& out) {
  auto f = v.ObjectAs<FontObj>();
  if (!f) return Failed();
  out = f->font;
  return kErrNone;
}

int ArgPicture(const stx::Variant& v, ui::Picture& out) {
  // A font argument has no such case: there Nothing is a type mismatch.
  if (v.IsObject() && !v.AsObject()) {  // Nothing: no picture
    out = {};
    return kErrNone;
  }
  auto p = v.ObjectAs<PictureObj>();
  if (!p) return Failed();
  out = p->picture;
  return kErrNone;
}

bool ValidColor(ui::Color c) {
  // System colours are negative as Longs, and the cast makes them comparable: &H80000005 passes as
  // index 5, while -1 becomes &HFFFFFFFF and is refused.
  const auto u = static_cast<uint32_t>(c);
  if (u <= 0xFFFFFFu) return true;
  return u >= 0x80000000u && u <= 0x8000001Eu;
}

int32_t LongOf(const stx::Variant& v, int32_t def) { return stx::CLng(v).value_or(def); }

ui::Color ReadColor(const ui::PropertyBag& bag, std::string_view name, ui::Color def) {
  // A value that is no Long and a Long that is no colour both end as def.
  const ui::Color c = LongOf(bag.ReadProperty(name, stx::Variant::FromLong(def)), def);
  return ValidColor(c) ? c : def;
}

}  // namespace stx::panel
