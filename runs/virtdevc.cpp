#include "runs/virtdevc.h"

#include <limits>

void VirtDevC::Pointer(int32_t NewValue) { mPointer = NewValue < 0 ? -1 : NewValue; }

std::optional<std::size_t> VirtDevC::Slot(int32_t Index) const {
  if (Index < mLoBound || Index > mUpBound) return std::nullopt;
  // In 64 bits: a negative lower bound and a large index would overflow the difference in 32.
  return static_cast<std::size_t>(int64_t{Index} - int64_t{mLoBound});
}

int32_t VirtDevC::ListElem(int32_t Index) const {
  const auto at = Slot(Index);
  return at ? mList[*at] : -1;
}

void VirtDevC::ListElem(int32_t Index, int32_t NewValue) {
  if (const auto at = Slot(Index)) mList[*at] = NewValue;
}

void VirtDevC::Weight(double NewValue) { mWeight = NewValue >= 0 ? NewValue : -1; }

void VirtDevC::ArrElem(const std::optional<LongArray>& NewValue) {
  // Emptied whenever it holds elements: a list kept at negative bounds (UpBound -1 and below) would otherwise
  // outlive an array without bounds and go on answering for rows that are no longer members.
  mList.clear();
  mLoBound = 0;
  mUpBound = -1;
  if (!NewValue) return;
  const int64_t up = int64_t{NewValue->Lo} + static_cast<int64_t>(NewValue->Values.size()) - 1;
  if (up > std::numeric_limits<int32_t>::max()) return;
  mList = NewValue->Values;
  mLoBound = NewValue->Lo;
  mUpBound = static_cast<int32_t>(up);
}
