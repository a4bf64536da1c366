#pragma once
// Moving average over the last LenArr values, updated incrementally: while the ring fills the result is the
// running mean of all values so far, afterwards each new value replaces the oldest one. One instance, RunAverage,
// serves the run manager's indicator and monitor.
#include <cstdint>
#include <memory>
#include <vector>

class SkiAveC {
 public:
  // Number of values averaged so far, at most LenArr.
  int32_t CntD() const { return mCntD; }
  int32_t LenArr() const { return mLenArr; }
  // A new length and a fresh start; 0 or below sets 3 and leaves the ring unallocated until the next use.
  void LenArr(int32_t NewValue);
  // Adds a value and returns the new average.
  double NewVal(double NewValue);
  // A fresh start with the same length.
  void Clear();

 private:
  std::vector<double> mRing;  // empty: not allocated
  int32_t mPos = -1;
  double mMean = 0;
  int32_t mCntD = 0;
  int32_t mLenArr = 3;
};

// The run average (RunAverage): made new by the defaults, released at shutdown.
std::shared_ptr<SkiAveC>& RunAverage();
