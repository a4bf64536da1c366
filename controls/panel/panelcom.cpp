#include "controls/panel/panelcom.h"

#include <algorithm>

#include "platform/text/vbstring.h"

namespace stx::panel {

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
  const auto u = static_cast<uint32_t>(c);
  if (u <= 0xFFFFFFu) return true;
  return u >= 0x80000000u && u <= 0x8000001Eu;
}

// ---- PropertyBag ----

const PropertyBag::Entry* PropertyBag::Find(std::string_view name) const {
  for (const auto& [n, e] : entries_)
    if (stx::StrComp(n, name, stx::CompareMode::Text) == 0) return &e;
  return nullptr;
}

void PropertyBag::Remove(std::string_view name) {
  std::erase_if(entries_, [&](const auto& p) { return stx::StrComp(p.first, name, stx::CompareMode::Text) == 0; });
}

void PropertyBag::Put(std::string_view name, Entry e) {
  for (auto& [n, old] : entries_) {
    if (stx::StrComp(n, name, stx::CompareMode::Text) == 0) {
      old = std::move(e);
      return;
    }
  }
  entries_.emplace_back(std::string(name), std::move(e));
}

stx::Variant PropertyBag::ReadProperty(std::string_view name, const stx::Variant& def) const {
  const Entry* e = Find(name);
  if (!e || !std::holds_alternative<stx::Variant>(*e)) return def;
  return std::get<stx::Variant>(*e);
}

ui::Font PropertyBag::ReadFont(std::string_view name, const ui::Font& def) const {
  const Entry* e = Find(name);
  if (!e || !std::holds_alternative<ui::Font>(*e)) return def;
  return std::get<ui::Font>(*e);
}

ui::Picture PropertyBag::ReadPicture(std::string_view name, const ui::Picture& def) const {
  const Entry* e = Find(name);
  if (!e || !std::holds_alternative<ui::Picture>(*e)) return def;
  return std::get<ui::Picture>(*e);
}

void PropertyBag::WriteProperty(std::string_view name, const stx::Variant& value, const stx::Variant& def) {
  // The same kind and value as the default (so 0 written for a default of False is kept).
  if (value.Same(def)) {
    Remove(name);
    return;
  }
  Put(name, value);
}

void PropertyBag::WriteFont(std::string_view name, const ui::Font& value, const ui::Font& def) {
  if (value == def) {
    Remove(name);
    return;
  }
  Put(name, value);
}

void PropertyBag::WritePicture(std::string_view name, const ui::Picture& value, const ui::Picture& def) {
  if (value == def) {
    Remove(name);
    return;
  }
  Put(name, value);
}

bool PropertyBag::Contains(std::string_view name) const { return Find(name) != nullptr; }

std::vector<std::string> PropertyBag::Names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [n, e] : entries_) out.push_back(n);
  return out;
}

}  // namespace stx::panel
