// The cosine fit of the comparator tuning: the amplitudes and the common frequency from half-wave lengths measured
// at several comparator levels, and what it answers for lists it cannot fit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/splpubv_cos.h"

namespace {

constexpr double kPi = 3.14159265358979;

struct Samples {
  std::vector<double> x, y1, y2;
};

// The half-wave lengths a signal of amplitudes a, b and frequency f gives at each level.
Samples Synth(const std::vector<double>& levels, double a, double b, double f) {
  Samples s;
  for (double x : levels) {
    s.x.push_back(x);
    s.y1.push_back(std::acos(x / a) / (kPi * f));
    s.y2.push_back(std::acos(x / b) / (kPi * f));
  }
  return s;
}

TEST(ApproxiCos, RecoversAmplitudesAndFrequency) {
  struct Case {
    double a, b, f, start;
    std::vector<double> levels;
  };
  const Case cases[] = {
      {30, 34, 1.0, 1.1, {10, 12, 15, 18, 21}},
      {60, 55, 0.95, 0.8, {20, 25, 30, 35, 40, 22, 27, 32, 37, 41}},
      {120, 118, 1.2, 1.25, {40, 45, 50, 55, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    const Samples s = Synth(c.levels, c.a, c.b, c.f);
    double a = -1, b = -1, f = c.start;
    const int32_t k = SplPubV::ApproxiCos(s.x, s.y1, s.y2, a, b, f, true);
    EXPECT_GT(k, 0);
    EXPECT_LT(k, 1000);
    EXPECT_NEAR(a, c.a, c.a * 1e-4);
    EXPECT_NEAR(b, c.b, c.b * 1e-4);
    EXPECT_NEAR(f, c.f, 1e-5);
  }
}

TEST(ApproxiCos, WithoutFullOnlyTheAmplitudesAtTheGivenFrequency) {
  const Samples s = Synth({15, 15, 15, 15, 15}, 30, 40, 1.0);
  double a = 0, b = 0, f = 1.0;
  EXPECT_EQ(SplPubV::ApproxiCos(s.x, s.y1, s.y2, a, b, f, false), 0);
  EXPECT_NEAR(a, 30, 1e-9);
  EXPECT_NEAR(b, 40, 1e-9);
  EXPECT_NEAR(f, 1.0, 1e-12);
  // One sample: no frequency step even when asked.
  const Samples one = Synth({15}, 30, 40, 1.0);
  f = 1.0;
  EXPECT_EQ(SplPubV::ApproxiCos(one.x, one.y1, one.y2, a, b, f, true), 0);
  EXPECT_NEAR(a, 30, 1e-9);
}

TEST(ApproxiCos, ListsItCannotFit) {
  const std::vector<double> none, x{1, 2}, y{0.3, 0.4}, zeros{0, 0};
  double a = 5, b = 5, f = 1;
  EXPECT_EQ(SplPubV::ApproxiCos(none, y, y, a, b, f, true), -1);
  EXPECT_EQ(SplPubV::ApproxiCos(x, none, y, a, b, f, true), -1);
  // No half-wave measured at all.
  EXPECT_EQ(SplPubV::ApproxiCos(x, zeros, zeros, a, b, f, true), -2);
  // A starting frequency of 0: every cosine is 1, and the amplitudes are the mean levels.
  f = 0;
  EXPECT_EQ(SplPubV::ApproxiCos(x, y, y, a, b, f, false), 0);
  EXPECT_NEAR(a, 1.5, 1e-12);
}

TEST(ApproxiCos, AZeroAmplitudeCountsNoAngle) {
  // The first path sees no signal at the levels (all levels 0): its amplitude is 0, and the fit still ends with
  // finite values.
  const std::vector<double> x{0, 0, 0}, y1{0.5, 0.5, 0.5}, y2{0.4, 0.45, 0.5};
  double a = 0, b = 0, f = 0.9;
  const int32_t k = SplPubV::ApproxiCos(x, y1, y2, a, b, f, true);
  EXPECT_GE(k, 0);
  EXPECT_TRUE(std::isfinite(a));
  EXPECT_TRUE(std::isfinite(f));
}

TEST(ApproxiCos, ListsOfDifferentLengthsShareTheirCommonIndexes) {
  Samples s = Synth({10, 12, 15, 18, 21}, 30, 34, 1.0);
  s.y2.push_back(0.123);
  s.x.push_back(99);
  double a = 0, b = 0, f = 1.05;
  const int32_t k = SplPubV::ApproxiCos(s.x, s.y1, s.y2, a, b, f, true);
  EXPECT_GT(k, 0);
  EXPECT_NEAR(a, 30, 3e-3);
  EXPECT_NEAR(f, 1.0, 1e-5);
}

}  // namespace
