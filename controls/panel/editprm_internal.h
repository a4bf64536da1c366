#pragma once
// The helper that more than one of EditPrm's source files needs: the texts of a list row's items, read both when a
// row is filled or changed and when its list is opened for editing, so that both read them alike. Included only by
// the editprm*.cpp files of this folder, never by code outside it.
#include <string>
#include <vector>

#include "platform/basic/variant.h"

namespace OvEditPr::internal {

// The texts of a list row's items.
inline std::vector<std::string> ItemsOf(const stx::Variant& list) {
  std::vector<std::string> items;
  if (!list.IsArray()) return items;
  for (const stx::Variant& e : list.AsArray()) items.push_back(stx::CStr(e));
  return items;
}

}  // namespace OvEditPr::internal
