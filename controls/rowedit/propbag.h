#pragma once
// The stored properties of a control: what a window keeps of a control it hosts, by property name. A property is
// kept only when its value differs from its default, and reading a property the store lacks gives its default, so
// a store of defaults is empty. Fonts are kept beside the plain values.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/basic/variant.h"
#include "platform/ui/types.h"

namespace rowedit {

class PropertyBag {
 public:
  stx::Variant ReadProperty(std::string_view name, const stx::Variant& defaultValue) const;
  stx::ui::Font ReadFont(std::string_view name, const stx::ui::Font& defaultValue) const;

  // Keeps the value only when it differs from the default (a value equal to it drops an older one).
  void WriteProperty(std::string_view name, const stx::Variant& value, const stx::Variant& defaultValue);
  void WriteFont(std::string_view name, const stx::ui::Font& value, const stx::ui::Font& defaultValue);

  // A value put into the store as it is (a window's saved design, a test's store).
  void Put(std::string_view name, const stx::Variant& value);
  void PutFont(std::string_view name, const stx::ui::Font& value);

  bool Has(std::string_view name) const;
  // Every property written or read, in the order of the calls (writes and reads alike), for the order checks of
  // the designer.
  const std::vector<std::string>& Order() const { return order_; }
  bool Empty() const { return values_.empty() && fonts_.empty(); }

 private:
  std::map<std::string, stx::Variant, std::less<>> values_;
  std::map<std::string, stx::ui::Font, std::less<>> fonts_;
  mutable std::vector<std::string> order_;
};

}  // namespace rowedit
