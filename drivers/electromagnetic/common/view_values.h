#pragma once
// Small values the service windows of the family build their rows from and read their rows by.
#include <cstdint>
#include <initializer_list>

#include "controls/rowedit/qrnedit.h"
#include "platform/basic/variant.h"

namespace em {

// The meters report flows in m3/h; the windows and rows show l/min.
inline constexpr double kM3hToLmin = 16.6666666666667;

// The texts of a list row's choices.
inline stx::Variant TextList(std::initializer_list<const char*> items) {
  stx::Variant::Array a;
  for (const char* s : items) a.push_back(stx::Variant(s));
  return stx::Variant(std::move(a));
}
// A row's value-type code.
inline stx::Variant Code(int32_t c) { return stx::Variant::FromLong(c); }
inline int16_t AddRow(QRNEdit& t, const char* title, const stx::Variant& v, const stx::Variant& kind) {
  return static_cast<int16_t>(t.AddItem(title, v, kind));
}
// A row's value as a number; 0 when it holds none.
inline int16_t IntOf(const stx::Variant& v) { return stx::CInt(v).value_or(0); }
inline int32_t LongOf(const stx::Variant& v) { return stx::CLng(v).value_or(0); }

}  // namespace em
