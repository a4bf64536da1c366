/*
 * Keeps a zero-based array behind caller-chosen bounds, checked before an index is shifted.
 */
#include "config/arrobjc.h"

void ArrObjC::Arr(const stx::Variant& NewValue, int32_t lbound) {
  if (!NewValue.IsArray()) return;
  mArr = NewValue.AsArray();
  mLbnd = lbound;
  // Empty input gives lbound - 1, so every index fails the checks.
  mUbnd = lbound + static_cast<int32_t>(mArr.size()) - 1;
}

stx::Variant ArrObjC::Arr() const { return stx::Variant(mArr); }

stx::Variant ArrObjC::Item(int32_t Index) const {
  if (Index < mLbnd || Index > mUbnd) return {};
  return mArr[static_cast<std::size_t>(Index - mLbnd)];
}

void ArrObjC::Item(int32_t Index, const stx::Variant& NewValue) {
  if (Index < mLbnd || Index > mUbnd) return;
  // With mLbnd 1, index 3 is slot 2.
  mArr[static_cast<std::size_t>(Index - mLbnd)] = NewValue;
}
