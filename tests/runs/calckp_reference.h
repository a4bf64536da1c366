#pragma once
// What the tests of the fitting of K and P share: journal records built from runs, and the lines those records
// should give, solved here on their own (normal equations in long double) rather than by the program's fits; and the
// water they are fitted in.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "base/water.h"
#include "config/prtclfun.h"
#include "config/settings.h"
#include "runs/calckp.h"

namespace calckptest {

using Real = long double;

// One run as the journal keeps it.
struct Run {
  double t, Vr, Vd;
  float Kr = 1.02f, Pr = 0.3f;
  double D = 50;
  double T = 20;
  bool included = true;
};

// The records of a range (newest first) and the input that points at them.
class Range {
 public:
  Range(std::initializer_list<Run> runs, FitRow row) : Range(std::vector<Run>(runs), row) {}
  Range(const std::vector<Run>& runs, FitRow row) {
    for (const Run& r : runs) {
      ProtValues v;
      v.WorkTime = r.t;
      v.TmlVolume = r.Vr;
      v.Volume = r.Vd;
      v.KVal = r.Kr;
      v.PVal = r.Pr;
      v.Diameter = r.D;
      v.WaterTemp = r.T;
      v.RangeMode = 0;
      v.InCalc = r.included ? -1 : 0;
      values_.push_back(v);
    }
    for (const ProtValues& v : values_) pointers_.push_back(&v);
    in.Records = pointers_;
    in.Row = row;
    in.Row.HasDevice = true;
    in.Row.DiameterVal = 50;
  }
  Range(const Range&) = delete;
  Range& operator=(const Range&) = delete;

  FitInput in;
  const std::vector<ProtValues>& values() const { return values_; }
  ProtValues& at(std::size_t i) { return values_[i]; }

 private:
  std::vector<ProtValues> values_;
  std::vector<const ProtValues*> pointers_;
};

// The line y = k x + b minimising the sum of w ((y - k x - b) / y)^2, the weight growing with the octaves of y
// above half the smallest y, at most 15; points with y at 0 or below left out.
struct Line {
  Real k, b;
};
inline Line WeightedRelativeLine(const std::vector<Real>& x, const std::vector<Real>& y) {
  Real ymin = 0;
  for (Real v : y)
    if (v > 0 && (ymin == 0 || v < ymin)) ymin = v;
  // Setting both partial derivatives to zero: [Sxx Sx; Sx S1] (k, b) = (Sxy, Sy), each term over y^2.
  Real Sxx = 0, Sx = 0, S1 = 0, Sxy = 0, Sy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!(y[i] > 0)) continue;
    Real w = std::log2(y[i] / ymin) - 1 + 2.29248L;
    w = std::fmin(w * w, 15.0L);
    const Real q = w / (y[i] * y[i]);
    Sxx += q * x[i] * x[i];
    Sx += q * x[i];
    S1 += q;
    Sxy += q * x[i] * y[i];
    Sy += q * y[i];
  }
  const Real det = Sxx * S1 - Sx * Sx;
  return {(Sxy * S1 - Sx * Sy) / det, (Sxx * Sy - Sx * Sxy) / det};
}

// The line through (x0, y0) with the least sum of ((y - A x - B) / y)^2, found as its slope A.
inline Line RelativeLineThrough(const std::vector<Real>& x, const std::vector<Real>& y, Real x0, Real y0) {
  Real num = 0, den = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!(y[i] > 0)) continue;
    const Real dx = (x[i] - x0) / y[i], dy = (y[i] - y0) / y[i];
    num += dx * dy;
    den += dx * dx;
  }
  const Real A = num / den;
  return {A, y0 - A * x0};
}

// The water's viscosity and the K3 rule's exponent the fits are checked at, with the settings and the water put back
// after each test.
class WaterFixture : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = SplPubV::Water();
    savedCfg_ = Cfg();
    SplPubV::Water().WaterViscosity = 1.004;
    SplPubV::Water().CurK3Exponent = 0.15;
  }
  void TearDown() override {
    SplPubV::Water() = saved_;
    Cfg() = savedCfg_;
  }

 private:
  SplPubV::WaterState saved_;
  CfgGlobals savedCfg_;
};

}  // namespace calckptest
