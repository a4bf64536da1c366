/*
 * Updates the mean by each new value's difference from the one it replaces, so the ring is never
 * summed again.
 */
#include "config/skiavec.h"

void SkiAveC::LenArr(int32_t NewValue) {
  mRing.clear();
  mRing.shrink_to_fit();
  mPos = -1;
  if (NewValue <= 0) {
    mLenArr = 3;
  } else {
    mLenArr = NewValue;
    mRing.assign(static_cast<std::size_t>(NewValue), 0.0);
    mPos = 0;
  }
  mMean = 0;
  mCntD = 0;
}

double SkiAveC::NewVal(double NewValue) {
  if (mRing.empty()) {
    mRing.assign(static_cast<std::size_t>(mLenArr), 0.0);
    mMean = 0;
    mPos = 0;
    mCntD = 0;
  }
  double old;
  // While filling, the mean stands in for the replaced value: 2, 4, 6 give 2, 3, 4. With length 3,
  // a following 8 replaces 2: 4 + (8 - 2) / 3 = 6.
  if (mCntD < mLenArr) {
    old = mMean;
    ++mCntD;
  } else {
    old = mRing[mPos];
  }
  mMean += (NewValue - old) / mCntD;
  mRing[mPos] = NewValue;
  mPos = (mPos + 1) % mLenArr;
  return mMean;
}

void SkiAveC::Clear() {
  if (mRing.empty()) mRing.assign(static_cast<std::size_t>(mLenArr), 0.0);
  mMean = 0;
  mPos = 0;
  mCntD = 0;
}

std::shared_ptr<SkiAveC>& RunAverage() {
  static std::shared_ptr<SkiAveC> average;
  return average;
}
