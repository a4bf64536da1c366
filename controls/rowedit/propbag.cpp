/*
 * Keeps a control's properties in two maps, one for plain values and one for fonts, and logs the
 * names asked for. Reads fall back to the caller's default, and writes drop what equals it, so
 * both sides must use the same default for a property to survive a round trip.
 */
#include "controls/rowedit/propbag.h"

namespace rowedit {

stx::Variant PropertyBag::ReadProperty(std::string_view name, const stx::Variant& defaultValue) const {
  // Logged before the lookup, so a missing property counts too; order_ is mutable because reading
  // is const.
  order_.emplace_back(name);
  const auto it = values_.find(name);
  return it == values_.end() ? defaultValue : it->second;
}

stx::ui::Font PropertyBag::ReadFont(std::string_view name, const stx::ui::Font& defaultValue) const {
  order_.emplace_back(name);
  const auto it = fonts_.find(name);
  return it == fonts_.end() ? defaultValue : it->second;
}

void PropertyBag::WriteProperty(std::string_view name, const stx::Variant& value, const stx::Variant& defaultValue) {
  order_.emplace_back(name);
  const auto it = values_.find(name);
  // Equal as the store compares them: same kind of value and the same value (a Long 0 is no Boolean False).
  if (value.Same(defaultValue)) {
    // Without the erase an older value would come back: with 5 stored and default 0, writing 0
    // must make the next read give 0.
    if (it != values_.end()) values_.erase(it);
    return;
  }
  if (it != values_.end()) {
    it->second = value;
  } else {
    values_.emplace(std::string(name), value);
  }
}

void PropertyBag::WriteFont(std::string_view name, const stx::ui::Font& value, const stx::ui::Font& defaultValue) {
  order_.emplace_back(name);
  const auto it = fonts_.find(name);
  if (value == defaultValue) {
    if (it != fonts_.end()) fonts_.erase(it);
    return;
  }
  if (it != fonts_.end()) {
    it->second = value;
  } else {
    fonts_.emplace(std::string(name), value);
  }
}

// Skips both the default comparison and the order log, so a value equal to its default is kept
// here.
void PropertyBag::Put(std::string_view name, const stx::Variant& value) {
  if (auto it = values_.find(name); it != values_.end()) {
    it->second = value;
  } else {
    values_.emplace(std::string(name), value);
  }
}

void PropertyBag::PutFont(std::string_view name, const stx::ui::Font& value) {
  if (auto it = fonts_.find(name); it != fonts_.end()) {
    it->second = value;
  } else {
    fonts_.emplace(std::string(name), value);
  }
}

bool PropertyBag::Has(std::string_view name) const { return values_.count(name) != 0 || fonts_.count(name) != 0; }

}  // namespace rowedit
