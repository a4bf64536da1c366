#pragma once
// A holder of one array of variant values with its bounds (lower bound 0 and upper bound -1 while empty).
#include <cstdint>

#include "platform/basic/variant.h"

class ArrObjC {
 public:
  // Copies an array in and records its bounds (a value that is no array is ignored). lbound is the array's lower
  // bound.
  void Arr(const stx::Variant& NewValue, int32_t lbound = 0);
  // A copy of the array (an empty array when none was set).
  stx::Variant Arr() const;
  int32_t Lbnd() const { return mLbnd; }
  int32_t Ubnd() const { return mUbnd; }
  // The element; an empty value outside the bounds.
  stx::Variant Item(int32_t Index) const;
  // Stores the value when Lbnd <= Index <= Ubnd, else nothing.
  void Item(int32_t Index, const stx::Variant& NewValue);

 private:
  stx::Variant::Array mArr;
  int32_t mLbnd = 0;
  int32_t mUbnd = -1;
};
