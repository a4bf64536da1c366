#pragma once
// The stored properties of a control (VB's PropertyBag): what a window keeps of a control it hosts, by property name
// in any case. A property is kept only when its value differs from its default, and reading a property the store
// lacks gives its default, so a store of defaults is empty. A name holds one entry: a plain value, a font or a
// picture; an entry keeps the place where it was first written.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/basic/variant.h"
#include "platform/ui/types.h"

namespace stx::ui {

class PropertyBag {
 public:
  // The stored value, or def when the name is absent (or holds another kind of entry).
  stx::Variant ReadProperty(std::string_view name, const stx::Variant& def) const;
  Font ReadFont(std::string_view name, const Font& def) const;
  Picture ReadPicture(std::string_view name, const Picture& def) const;

  // Leaves the entry out when the value equals def, and removes an older entry of that name. Plain values are equal
  // when they are of the same kind and the same value (a Long 0 is no Boolean False).
  void WriteProperty(std::string_view name, const stx::Variant& value, const stx::Variant& def);
  void WriteFont(std::string_view name, const Font& value, const Font& def);
  void WritePicture(std::string_view name, const Picture& value, const Picture& def);

  // An entry put into the store as it is (a window's saved design, a test's store).
  void Put(std::string_view name, const stx::Variant& value);
  void PutFont(std::string_view name, const Font& value);

  bool Has(std::string_view name) const;
  // The names held, in the order they were first written.
  std::vector<std::string> Names() const;
  std::size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  // Every property read or written, in the order of the calls, for the designer's order checks.
  const std::vector<std::string>& Order() const { return order_; }
  // An empty store, as a new one.
  void Clear();

 private:
  using Entry = std::variant<stx::Variant, Font, Picture>;

  const Entry* Find(std::string_view name) const;
  void Store(std::string_view name, Entry e);
  void Remove(std::string_view name);
  template <class T>
  T Read(std::string_view name, const T& def) const;
  template <class T>
  void Write(std::string_view name, const T& value, bool isDefault);

  std::vector<std::pair<std::string, Entry>> entries_;
  mutable std::vector<std::string> order_;
};

}  // namespace stx::ui
