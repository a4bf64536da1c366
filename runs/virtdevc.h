#pragma once
// VirtDevC: a virtual device of a flow run. A device row whose model name begins with "=" stands for the weighted
// sum of other rows ("=3+5+12"); the run manager keeps one of these per such row while it sets up a run: the row it
// stands for, the member rows and the factor (the virtual row's pulse weight). It is a plain holder of its own kind
// so that the bounds of the member list are tested in one place: an index outside them reads -1 ("no row") and a
// write there is dropped, instead of reaching a row the operator never named.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class VirtDevC {
 public:
  // An array of row numbers as the run manager hands it over: its lower bound and its elements, the upper bound
  // being Lo + size - 1. std::nullopt stands for an array that was never dimensioned (it has no bounds at all).
  struct LongArray {
    int32_t Lo = 0;
    std::vector<int32_t> Values;
  };

  // The device row the virtual device stands for; -1 none. Any negative value is kept as -1.
  int32_t Pointer() const { return mPointer; }
  void Pointer(int32_t NewValue);

  // The row number at Index; -1 outside LoBound..UpBound.
  int32_t ListElem(int32_t Index) const;
  // Stores the row number at Index when LoBound <= Index <= UpBound; otherwise nothing.
  void ListElem(int32_t Index, int32_t NewValue);

  // The factor of the sum; a negative value is kept as -1 (as is a value that is no number).
  double Weight() const { return mWeight; }
  void Weight(double NewValue);

  // Takes a copy of the member rows with the given array's bounds. The list held before is dropped first, so an
  // array that was never dimensioned leaves the object empty (LoBound 0, UpBound -1). An array whose upper bound
  // would lie beyond the 32-bit range has no bounds either and is taken as such.
  void ArrElem(const std::optional<LongArray>& NewValue);

  // The list's bounds; UpBound < LoBound means empty.
  int32_t LoBound() const { return mLoBound; }
  int32_t UpBound() const { return mUpBound; }

 private:
  // The element's place in mList, or nullopt outside the bounds.
  std::optional<std::size_t> Slot(int32_t Index) const;

  int32_t mPointer = -1;
  std::vector<int32_t> mList;
  int32_t mLoBound = 0;
  int32_t mUpBound = -1;
  double mWeight = 0;
};
