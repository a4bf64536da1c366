/*
 * Keeps named values in a vector that is searched from the front, one entry per name. The typed
 * reads and writes go through the templates Read and Write, which log the name in order_ before
 * they look at entries_. Put, PutFont and Has bypass that log, and Put and PutFont store a value
 * even if it is a default.
 */
#include "platform/ui/propbag.h"

#include <algorithm>

#include "platform/text/vbstring.h"

namespace stx::ui {

namespace {
bool SameName(std::string_view a, std::string_view b) { return stx::StrComp(a, b, stx::CompareMode::Text) == 0; }
}  // namespace

// The pointer goes into entries_, so adding or removing an entry can invalidate it; Read copies
// the value out at once.
const PropertyBag::Entry* PropertyBag::Find(std::string_view name) const {
  for (const auto& [n, e] : entries_)
    if (SameName(n, name)) return &e;
  return nullptr;
}

void PropertyBag::Store(std::string_view name, Entry e) {
  for (auto& [n, old] : entries_) {
    if (SameName(n, name)) {
      // Only the value is replaced: after "Caption", a write to "CAPTION" leaves one entry, still
      // spelled "Caption".
      old = std::move(e);
      return;
    }
  }
  entries_.emplace_back(std::string(name), std::move(e));
}

void PropertyBag::Remove(std::string_view name) {
  std::erase_if(entries_, [&](const auto& p) { return SameName(p.first, name); });
}

template <class T>
T PropertyBag::Read(std::string_view name, const T& def) const {
  order_.emplace_back(name);
  const Entry* e = Find(name);
  // Without the kind check, std::get would throw when the name holds, say, a font and a picture is
  // asked for.
  if (!e || !std::holds_alternative<T>(*e)) return def;
  return std::get<T>(*e);
}

template <class T>
void PropertyBag::Write(std::string_view name, const T& value, bool isDefault) {
  order_.emplace_back(name);
  if (isDefault) {
    // Erasing also gives up the entry's place: a later non-default write appends the name at the
    // end.
    Remove(name);
    return;
  }
  Store(name, Entry(std::in_place_type<T>, value));
}

stx::Variant PropertyBag::ReadProperty(std::string_view name, const stx::Variant& def) const { return Read(name, def); }
Font PropertyBag::ReadFont(std::string_view name, const Font& def) const { return Read(name, def); }
Picture PropertyBag::ReadPicture(std::string_view name, const Picture& def) const { return Read(name, def); }

void PropertyBag::WriteProperty(std::string_view name, const stx::Variant& value, const stx::Variant& def) {
  Write(name, value, value.Same(def));
}
void PropertyBag::WriteFont(std::string_view name, const Font& value, const Font& def) {
  Write(name, value, value == def);
}
void PropertyBag::WritePicture(std::string_view name, const Picture& value, const Picture& def) {
  Write(name, value, value == def);
}

void PropertyBag::Put(std::string_view name, const stx::Variant& value) {
  Store(name, Entry(std::in_place_type<stx::Variant>, value));
}
void PropertyBag::PutFont(std::string_view name, const Font& value) {
  Store(name, Entry(std::in_place_type<Font>, value));
}

bool PropertyBag::Has(std::string_view name) const { return Find(name) != nullptr; }

std::vector<std::string> PropertyBag::Names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [n, e] : entries_) out.push_back(n);
  return out;
}

void PropertyBag::Clear() {
  entries_.clear();
  order_.clear();
}

}  // namespace stx::ui
