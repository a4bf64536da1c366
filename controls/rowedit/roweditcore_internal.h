#pragma once
// The small helpers that more than one of RowEditCore's source files needs: how a label shows a row's title or
// text, and the lenient conversions of stored and edited values. Kept in one place so that the rows, the layout,
// the in-place editors and the stored properties treat texts and values alike. Included only by the
// roweditcore*.cpp files of this folder, never by code outside it.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/basic/variant.h"
#include "platform/text/vbstring.h"

namespace rowedit::internal {

// The row's title or text as the label shows it, without the leading space the label adds.
inline std::string Bare(const std::string& caption) { return stx::Mid(caption, 2); }
inline std::string Shown(std::string_view text) {
  std::string s = " ";
  s += text;
  return s;
}

inline int32_t ToLong(const stx::Variant& v, int32_t fallback) {
  const auto n = stx::CLng(v);
  return n ? *n : fallback;
}
inline bool ToBool(const stx::Variant& v, bool fallback) {
  const auto b = stx::CBool(v);
  return b ? *b : fallback;
}
inline stx::Variant Long(int32_t v) { return stx::Variant::FromLong(v); }

}  // namespace rowedit::internal
