// Least-squares fits of OrvantCF against their worked examples and against an independent least-squares
// computation (Householder QR of the weighted design matrix, written here).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "native/bind/nativebind.h"

namespace nb = stx::native;

namespace {

// Weighted linear least squares: minimises sum of w_i (a_i . theta - t_i)^2 for up to two unknowns, by
// Householder QR of the rows scaled by sqrt(w_i). Returns theta, and the determinant of the normal equations
// (the squared product of R's diagonal).
struct LsqResult {
  std::vector<double> theta;
  double normalDet = 0;
};

LsqResult SolveLsq(std::vector<std::vector<double>> a, std::vector<double> t, const std::vector<double>& w) {
  const size_t m = a.size(), n = a[0].size();
  for (size_t i = 0; i < m; ++i) {
    double s = std::sqrt(w[i]);
    for (double& v : a[i]) v *= s;
    t[i] *= s;
  }
  double det = 1;
  for (size_t j = 0; j < n; ++j) {
    double norm = 0;
    for (size_t i = j; i < m; ++i) norm += a[i][j] * a[i][j];
    norm = std::sqrt(norm);
    double alpha = a[j][j] > 0 ? -norm : norm;
    std::vector<double> v(m, 0);
    for (size_t i = j; i < m; ++i) v[i] = a[i][j];
    v[j] -= alpha;
    double vv = 0;
    for (size_t i = j; i < m; ++i) vv += v[i] * v[i];
    if (vv > 0) {
      for (size_t c = j; c < n; ++c) {
        double d = 0;
        for (size_t i = j; i < m; ++i) d += v[i] * a[i][c];
        for (size_t i = j; i < m; ++i) a[i][c] -= 2 * d / vv * v[i];
      }
      double d = 0;
      for (size_t i = j; i < m; ++i) d += v[i] * t[i];
      for (size_t i = j; i < m; ++i) t[i] -= 2 * d / vv * v[i];
    }
    det *= a[j][j] * a[j][j];
  }
  LsqResult r;
  r.theta.assign(n, 0);
  for (size_t j = n; j-- > 0;) {
    double s = t[j];
    for (size_t c = j + 1; c < n; ++c) s -= a[j][c] * r.theta[c];
    r.theta[j] = s / a[j][j];
  }
  r.normalDet = det;
  return r;
}

// Ordinary line fit: theta = (k, b).
LsqResult LineFit(const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<std::vector<double>> a;
  for (double xi : x) a.push_back({xi, 1});
  return SolveLsq(a, y, std::vector<double>(x.size(), 1));
}

// Relative-deviation fit over the points with y > 0: minimise sum w ((y - k x - b) / y)^2 = sum w (1 - k x/y - b/y)^2.
LsqResult RelativeFit(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& w) {
  std::vector<std::vector<double>> a;
  std::vector<double> t, ww;
  for (size_t i = 0; i < x.size(); ++i) {
    if (!(y[i] > 0)) continue;
    a.push_back({x[i] / y[i], 1 / y[i]});
    t.push_back(1);
    ww.push_back(w[i]);
  }
  return SolveLsq(a, t, ww);
}

// The weights of the weighted relative fit, from their definition: (ln(y / (2 ymin)) x 1.442695 + 2.29248)^2
// (the octaves above twice the smallest reading, plus 2.29248), at most 15.
std::vector<double> GrowingWeights(const std::vector<double>& y) {
  double ymin = 7e200;
  for (double v : y) {
    if (v > 0 && v < ymin) ymin = v;
  }
  std::vector<double> w;
  for (double v : y) {
    double a = v > 0 ? std::log(v / (2 * ymin)) * 1.442695 + 2.29248 : 0;
    w.push_back(v > 0 ? std::min(a * a, 15.0) : 0);
  }
  return w;
}

std::vector<double> Uniform(size_t n, double lo, double hi, std::mt19937& rng) {
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<double> v(n);
  for (double& e : v) e = d(rng);
  return v;
}

uint32_t N(const std::vector<double>& v) { return static_cast<uint32_t>(v.size()); }

TEST(OrvantRegDTest, WorkedExamples) {
  struct Row {
    const char* what;
    std::vector<double> x, y;
    double kIn, k, b, result;
  };
  const Row rows[] = {
      {"exact line", {1, 2, 3}, {3, 5, 7}, 0, 2, 1, 0},
      {"with residual", {1, 2, 3}, {2, 5, 6}, 0, 2, 1.0 / 3, 1.0 / 3},
      {"all x equal: slope kept", {2, 2}, {1, 3}, 1, 1, 0, 0},
      {"one point: through it with the given slope", {4}, {10}, 1.5, 1.5, 4, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    double k = r.kIn, b = -99;
    EXPECT_NEAR(nb::reg_d(r.x.data(), r.y.data(), N(r.x), &k, &b), r.result, 1e-12);
    EXPECT_NEAR(k, r.k, 1e-12);
    EXPECT_NEAR(b, r.b, 1e-12);
  }
}

TEST(OrvantRegDTest, NoPointsAndAbsentOutputs) {
  double x[3] = {1, 2, 3}, y[3] = {2, 5, 6}, k = 9, b = 9;
  EXPECT_EQ(nb::reg_d(x, y, 0, &k, &b), -1);
  EXPECT_EQ(k, 9);
  EXPECT_EQ(b, 9);
  // Without b the same line is fitted: its slope is handed out alone.
  EXPECT_NEAR(nb::reg_d(x, y, 3, &k, nullptr), 1.0 / 3, 1e-12);
  EXPECT_NEAR(k, 2, 1e-12);
  k = 9;
  EXPECT_NEAR(nb::reg_d(x, y, 3, nullptr, &b), 1.0 / 3, 1e-12);
  EXPECT_NEAR(b, 1.0 / 3, 1e-12);
  EXPECT_EQ(k, 9);
  double one = 4, level = 0;
  EXPECT_EQ(nb::reg_d(&one, &one, 1, nullptr, &level), 0);
  EXPECT_EQ(level, 4);  // one point without a slope: its level
  double same[2] = {2, 2}, ys[2] = {1, 3};
  EXPECT_EQ(nb::reg_d(same, ys, 2, nullptr, &level), 0);
  EXPECT_EQ(level, 2);
}

TEST(OrvantRegDTest, AgreesWithQrOnRandomData) {
  std::mt19937 rng(1);
  for (int trial = 0; trial < 50; ++trial) {
    size_t n = 2 + trial % 20;
    std::vector<double> x = Uniform(n, -50, 200, rng), y(n);
    std::normal_distribution<double> noise(0, 0.5 + trial);
    for (size_t i = 0; i < n; ++i) y[i] = 0.37 * x[i] - 12 + noise(rng);
    LsqResult ref = LineFit(x, y);
    double ssr = 0;
    for (size_t i = 0; i < n; ++i) ssr += std::pow(y[i] - ref.theta[0] * x[i] - ref.theta[1], 2);
    double k = 0, b = 0;
    double r = nb::reg_d(x.data(), y.data(), N(x), &k, &b);
    EXPECT_NEAR(k, ref.theta[0], 1e-9 * (1 + std::fabs(ref.theta[0])));
    EXPECT_NEAR(b, ref.theta[1], 1e-8 * (1 + std::fabs(ref.theta[1])));
    EXPECT_NEAR(r, n > 2 ? ssr / (n - 1) : 0, 1e-8 * (1 + ssr));
  }
}

TEST(OrvantRelativeFitTest, AgreesWithQrOnRandomData) {
  std::mt19937 rng(2);
  for (int trial = 0; trial < 50; ++trial) {
    size_t n = 3 + trial % 15;
    std::vector<double> x = Uniform(n, 0.5, 40, rng), y(n);
    std::normal_distribution<double> noise(0, 0.02);
    for (size_t i = 0; i < n; ++i) y[i] = (1.8 * x[i] + 3) * (1 + noise(rng));
    if (trial % 5 == 0) {  // points with y <= 0 take no part
      x.push_back(7);
      y.push_back(0);
      x.push_back(-3);
      y.push_back(-20);
    }
    for (bool weighted : {false, true}) {
      SCOPED_TRACE(weighted ? "reg_dw" : "reg_dr");
      std::vector<double> w = weighted ? GrowingWeights(y) : std::vector<double>(y.size(), 1);
      LsqResult ref = RelativeFit(x, y, w);
      double k = 0, b = 0;
      double det = weighted ? nb::reg_dw(x.data(), y.data(), N(x), &k, &b)
                            : nb::reg_dr(x.data(), y.data(), N(x), &k, &b);
      EXPECT_NEAR(k, ref.theta[0], 1e-7 * std::fabs(ref.theta[0]));
      EXPECT_NEAR(b, ref.theta[1], 1e-6 * (1 + std::fabs(ref.theta[1])));
      EXPECT_NEAR(det, ref.normalDet, 1e-7 * ref.normalDet);
    }
  }
}

TEST(OrvantRelativeFitTest, WeightsGrowWithTheReading) {
  // Two clusters on different lines (y = 2 x for small readings, y = x for large ones): the weighted fit follows
  // the cluster of large readings more closely than the unweighted one.
  std::vector<double> x = {1, 1.1, 1.2, 10, 11, 12}, y = {2, 2.2, 2.4, 10, 11, 12};
  double kr = 0, br = 0, kw = 0, bw = 0;
  nb::reg_dr(x.data(), y.data(), N(x), &kr, &br);
  nb::reg_dw(x.data(), y.data(), N(x), &kw, &bw);
  auto misfit = [&](double k, double b, size_t from, size_t to) {
    double s = 0;
    for (size_t i = from; i < to; ++i) s += std::pow((y[i] - k * x[i] - b) / y[i], 2);
    return s;
  };
  EXPECT_LT(misfit(kw, bw, 3, 6), misfit(kr, br, 3, 6));
  EXPECT_GT(misfit(kw, bw, 0, 3), misfit(kr, br, 0, 3));
}

// Where the slope cannot be fitted, the caller's slope stays and b is the level that minimises the same sum of
// relative deviations for that slope.
TEST(OrvantRelativeFitTest, DegenerateCasesKeepTheSlopeAndFitTheLevel) {
  struct Row {
    const char* what;
    std::vector<double> x, y;
    bool weighted;
  };
  const Row rows[] = {
      {"all x equal", {2, 2}, {1, 3}, false},
      {"all x equal, weighted", {2, 2, 2}, {1, 3, 8}, true},
      {"one usable point", {2, 5, 6}, {4, 0, -1}, false},
      {"one usable point, weighted", {2, 5}, {4, -3}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const double kIn = 1;
    std::vector<double> w = r.weighted ? GrowingWeights(r.y) : std::vector<double>(r.y.size(), 1);
    // With k fixed: minimise sum w ((y - k x) / y - b / y)^2 over b alone.
    std::vector<std::vector<double>> a;
    std::vector<double> t, ww;
    for (size_t i = 0; i < r.x.size(); ++i) {
      if (!(r.y[i] > 0)) continue;
      a.push_back({1 / r.y[i]});
      t.push_back(1 - kIn * r.x[i] / r.y[i]);
      ww.push_back(w[i]);
    }
    double expectedB = SolveLsq(a, t, ww).theta[0];
    double k = kIn, b = -99;
    double result = r.weighted ? nb::reg_dw(r.x.data(), r.y.data(), N(r.x), &k, &b)
                               : nb::reg_dr(r.x.data(), r.y.data(), N(r.x), &k, &b);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(k, kIn);
    EXPECT_NEAR(b, expectedB, 1e-12);
  }
  // The worked case: x = 2, y = 1 and 3, k = 1 gives b = -0.8 (the two points' relative errors balance).
  double x[2] = {2, 2}, y[2] = {1, 3}, k = 1, b = 0;
  nb::reg_dr(x, y, 2, &k, &b);
  EXPECT_NEAR(b, -0.8, 1e-12);
}

// Runs at one flow give equal abscissas, whose sums leave a determinant that is 0 only in exact arithmetic: its
// rounding residue must never pass for a slope (a K of 0 or of noise written into a meter). Every fit keeps the
// caller's slope and fits the level; abscissas that really differ, however close or far apart, give the exact line.
TEST(OrvantFitsTest, OneFlowKeepsTheSlopeAndDifferentFlowsGiveTheExactLine) {
  enum Fit { kPlain, kRelative, kWeighted };
  auto fit = [](Fit f, const std::vector<double>& x, const std::vector<double>& y, double* k, double* b) {
    switch (f) {
      case kPlain:
        return nb::reg_d(x.data(), y.data(), N(x), k, b);
      case kRelative:
        return nb::reg_dr(x.data(), y.data(), N(x), k, b);
      case kWeighted:
        break;
    }
    return nb::reg_dw(x.data(), y.data(), N(x), k, b);
  };
  // The level for a kept slope, from its definition: the mean of y - k x, or for the relative fits the b that
  // minimises sum w ((y - k x - b) / y)^2.
  auto level = [](Fit f, const std::vector<double>& x, const std::vector<double>& y, double k) {
    std::vector<std::vector<double>> a;
    std::vector<double> t;
    std::vector<double> w = f == kWeighted ? GrowingWeights(y) : std::vector<double>(y.size(), 1);
    for (size_t i = 0; i < x.size(); ++i) {
      a.push_back({f == kPlain ? 1 : 1 / y[i]});
      t.push_back(f == kPlain ? y[i] - k * x[i] : 1 - k * x[i] / y[i]);
    }
    return SolveLsq(a, t, w).theta[0];
  };
  const char* names[] = {"reg_d", "reg_dr", "reg_dw"};

  // Equal flows at every magnitude a fit meets, two and three runs, with readings a little apart.
  for (double magnitude = 1e-4; magnitude <= 1.5e4; magnitude *= 10) {
    for (int j = 0; j < 12; ++j) {
      const double x0 = magnitude * (1 + 0.0731 * j);
      for (size_t runs : {2, 3}) {
        std::vector<double> x(runs, x0), y;
        for (size_t i = 0; i < runs; ++i) y.push_back(x0 * (0.97 + 0.011 * j + 0.0037 * static_cast<double>(i)));
        for (Fit f : {kPlain, kRelative, kWeighted}) {
          SCOPED_TRACE(testing::Message() << names[f] << " x " << x0 << ", " << runs << " runs");
          const double kIn = 1.0123;
          double k = kIn, b = -99;
          EXPECT_EQ(fit(f, x, y, &k, &b), 0);
          EXPECT_EQ(k, kIn);
          EXPECT_NEAR(b, level(f, x, y, kIn), 1e-9 * x0);
        }
      }
    }
  }

  // Abscissas that differ: the line through both points, whatever the slope passed in.
  struct Pair {
    const char* what;
    double x1, y1, x2, y2;
  };
  const Pair pairs[] = {
      {"nearly equal flows (295.6 and 296.0 l/min)", 295.6, 296.9, 296.0, 297.1},
      {"small flows close together", 1.0e-4, 1.02e-4, 1.0001e-4, 1.0203e-4},
      {"flows of very different sizes", 1e-4, 2e-4, 1e4, 1.5e4},
      {"large flows close together", 12000, 12050, 12001, 12051.5},
  };
  for (const Pair& p : pairs) {
    const double k0 = (p.y2 - p.y1) / (p.x2 - p.x1), b0 = p.y1 - k0 * p.x1;
    for (Fit f : {kPlain, kRelative, kWeighted}) {
      SCOPED_TRACE(testing::Message() << names[f] << ": " << p.what);
      std::vector<double> x = {p.x1, p.x2}, y = {p.y1, p.y2};
      double k = 1.0123, b = -99;
      const double r = fit(f, x, y, &k, &b);
      EXPECT_GE(r, 0);
      if (f != kPlain) {
        EXPECT_GT(r, 0);  // the determinant of a solvable pair
      }
      EXPECT_NEAR(k, k0, 1e-6 * std::fabs(k0));
      EXPECT_NEAR(b, b0, 1e-6 * (std::fabs(b0) + std::fabs(p.y1)));
    }
  }
}

// Whether runs were at one flow is judged relative to the flows: two abscissas a rounding step apart at a large
// flow are one flow (an absolute bound would take the step for a spread and solve a slope from it), and two small
// flows a third apart are two (an absolute bound would take them for one and fit no slope).
TEST(OrvantFitsTest, OneFlowIsJudgedRelativeToTheFlows) {
  enum Fit { kPlain, kRelative, kWeighted };
  const char* names[] = {"reg_d", "reg_dr", "reg_dw"};
  auto fit = [](Fit f, std::vector<double>& x, std::vector<double>& y, double* k, double* b) {
    if (f == kPlain) return nb::reg_d(x.data(), y.data(), N(x), k, b);
    if (f == kRelative) return nb::reg_dr(x.data(), y.data(), N(x), k, b);
    return nb::reg_dw(x.data(), y.data(), N(x), k, b);
  };
  for (Fit f : {kPlain, kRelative, kWeighted}) {
    for (double x0 : {1.2e4, 3.0e5, 2.5e7}) {
      SCOPED_TRACE(testing::Message() << names[f] << ": one flow " << x0 << " and the next double above it");
      std::vector<double> x = {x0, std::nextafter(x0, 2 * x0)}, y = {1.003 * x0, 1.004 * x0};
      ASSERT_GT(x[1] - x[0], 1e-12) << "the step is above any absolute bound of rounding";
      const double kIn = 1.0123;
      double k = kIn, b = -99;
      EXPECT_EQ(fit(f, x, y, &k, &b), 0);
      EXPECT_EQ(k, kIn);
      // The level for the kept slope lies among the readings' levels, never a noise slope's intercept.
      EXPECT_GT(b, 1.003 * x0 - kIn * x[1] - 1e-6 * x0);
      EXPECT_LT(b, 1.004 * x0 - kIn * x[0] + 1e-6 * x0);
    }
    for (double x0 : {3e-13, 2e-10}) {
      SCOPED_TRACE(testing::Message() << names[f] << ": small flows " << x0 << " and 4/3 of it");
      std::vector<double> x = {x0, x0 * 4 / 3}, y = {x0 * 1.02 + x0 / 50, x0 * 4 / 3 * 1.02 + x0 / 50};
      double k = 5, b = -99;
      EXPECT_GT(fit(f, x, y, &k, &b), f == kPlain ? -1 : 0);
      EXPECT_NEAR(k, 1.02, 1e-6);
      EXPECT_NEAR(b, x0 / 50, 1e-6 * x0);
    }
  }
}

// The relative fits solve their normal equations from sums about the weighted means: flows that differ only in
// their eighth or ninth digit still give the line through the runs, where plain sums (A C - B^2) lose every digit
// of the determinant to cancellation. And the sums are those of the relative deviation: at the fit, the weighted
// relative deviations w (y - k x - b) / y^2 sum to 0, alone and times x.
TEST(OrvantRelativeFitTest, SumsAreTakenAboutTheMeansOfTheRelativeDeviation) {
  for (bool weighted : {false, true}) {
    for (double spread : {1e-8, 3e-9}) {
      SCOPED_TRACE(testing::Message() << (weighted ? "reg_dw" : "reg_dr") << ", flows " << spread << " apart");
      std::vector<double> x, y;
      for (int i = 0; i < 3; ++i) x.push_back(296.192 * (1 + spread * i));
      for (double xi : x) y.push_back(1.0123 * xi - 0.25);
      double k = 7, b = -99;
      const double det =
          weighted ? nb::reg_dw(x.data(), y.data(), N(x), &k, &b) : nb::reg_dr(x.data(), y.data(), N(x), &k, &b);
      EXPECT_GT(det, 0);
      EXPECT_NEAR(k, 1.0123, 1e-5);
      EXPECT_NEAR(b, -0.25, 1e-5 * 296.192);
    }
  }
  // Readings of very different sizes off a line: the fit's residuals satisfy the normal equations of the relative
  // deviation, which plain sums of y - k x - b (with or without the weights) do not.
  const std::vector<double> x = {2, 5, 20, 50, 100}, y = {2.3, 5.0, 20.9, 49.2, 103.0};
  for (bool weighted : {false, true}) {
    SCOPED_TRACE(weighted ? "reg_dw normal equations" : "reg_dr normal equations");
    const std::vector<double> w = weighted ? GrowingWeights(y) : std::vector<double>(y.size(), 1);
    double k = 0, b = 0;
    if (weighted) {
      nb::reg_dw(x.data(), y.data(), N(x), &k, &b);
    } else {
      nb::reg_dr(x.data(), y.data(), N(x), &k, &b);
    }
    double s0 = 0, s1 = 0, scale0 = 0, scale1 = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      const double W = w[i] / (y[i] * y[i]), r = y[i] - k * x[i] - b;
      s0 += W * r;
      s1 += W * r * x[i];
      scale0 += W * std::fabs(r);
      scale1 += W * std::fabs(r) * x[i];
    }
    EXPECT_NEAR(s0, 0, 1e-9 * scale0);
    EXPECT_NEAR(s1, 0, 1e-9 * scale1);
  }
}

// A point of zero weight (a reading of 0 or below) takes no part in the fit, so neither does it make a spread of
// flows: usable runs all at one flow keep the caller's slope, whatever flow the unusable run was at.
TEST(OrvantRelativeFitTest, PointsOfNoWeightMakeNoSpread) {
  for (bool weighted : {false, true}) {
    for (double magnitude = 1e-3; magnitude <= 1.5e4; magnitude *= 10) {
      for (int j = 0; j < 8; ++j) {
        const double x0 = magnitude * (1 + 0.0731 * j);
        SCOPED_TRACE(testing::Message() << (weighted ? "reg_dw" : "reg_dr") << " at " << x0);
        // Three usable runs at x0 with readings a few per cent apart, and one run of no reading at 3 x0.
        std::vector<double> x = {x0, x0, 3 * x0, x0}, y = {0.97 * x0, 1.013 * x0, 0, 1.06 * x0};
        const double kIn = 1.0123;
        double k = kIn, b = -99;
        const double r =
            weighted ? nb::reg_dw(x.data(), y.data(), N(x), &k, &b) : nb::reg_dr(x.data(), y.data(), N(x), &k, &b);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(k, kIn);
        EXPECT_GT(b, 0.97 * x0 - kIn * x0 - 1e-9 * x0);
        EXPECT_LT(b, 1.06 * x0 - kIn * x0 + 1e-9 * x0);
      }
    }
  }
}

TEST(OrvantRelativeFitTest, NoUsablePointLeavesSlopeAndLevel) {
  double x[3] = {1, 2, 3}, y[3] = {0, -1, -5}, k = 2, b = 7;
  EXPECT_EQ(nb::reg_dr(x, y, 3, &k, &b), 0);
  EXPECT_EQ(nb::reg_dw(x, y, 3, &k, &b), 0);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(nb::reg_dr(x, y, 0, &k, &b), -1);
  EXPECT_EQ(nb::reg_dw(x, y, 0, &k, &b), -1);
  double one[1] = {3}, level[1] = {12};
  EXPECT_EQ(nb::reg_dw(one, level, 1, &k, &b), 0);  // one point: through it with the given slope
  EXPECT_EQ(b, 6);
}

TEST(OrvantShiftFitTest, LevelForAGivenSlope) {
  struct Row {
    const char* what;
    std::vector<double> x, y;
    bool hasK;
    double k;
    bool weighted;
    double result, b;
  };
  // Weighted: w = ln(x + 1) / (x + 1) over x > 0.
  const double w1 = std::log(2.0) / 2, w3 = std::log(4.0) / 4;
  const Row rows[] = {
      {"mean of y - k x", {1, 2, 3}, {3, 5, 10}, true, 2, false, 0, (1 + 1 + 4) / 3.0},
      {"absent k counts as 0", {1, 2, 3}, {3, 5, 10}, false, 0, false, 0, 6},
      {"weighted", {1, 3, -2, 0}, {5, 9, 100, 100}, true, 1, true, 0, (w1 * 4 + w3 * 6) / (w1 + w3)},
      {"weighted, no x above 0", {0, -1}, {5, 9}, true, 1, true, -1, 55},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    double k = r.k, b = 55;
    double* kp = r.hasK ? &k : nullptr;
    double result = r.weighted ? nb::reg_shiftw(r.x.data(), r.y.data(), N(r.x), kp, &b)
                               : nb::reg_shift(r.x.data(), r.y.data(), N(r.x), kp, &b);
    EXPECT_EQ(result, r.result);
    EXPECT_NEAR(b, r.b, 1e-12);
    EXPECT_EQ(k, r.k);
  }
  double x = 1, y = 1, b = 5;
  EXPECT_EQ(nb::reg_shift(&x, &y, 0, nullptr, &b), -1);
  EXPECT_EQ(nb::reg_shiftw(&x, &y, 0, nullptr, &b), -1);
  EXPECT_EQ(b, 5);
}

// ---- Abs_dw: least weighted absolute relative deviation ----

double WeightedAbsSum(const std::vector<double>& x, const std::vector<double>& y, double k, double b) {
  double ymin = 7e200;
  for (double v : y) {
    if (v > 0 && v < ymin) ymin = v;
  }
  double s = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    if (y[i] > 0) s += std::min(std::log(y[i] / ymin) + 1, 4.0) * std::fabs(y[i] - k * x[i] - b) / y[i];
  }
  return s;
}

// The smallest weighted absolute sum over lines: it is reached on a line through two of the points.
double SmallestAbsSum(const std::vector<double>& x, const std::vector<double>& y) {
  double best = 1e300;
  for (size_t i = 0; i < x.size(); ++i) {
    for (size_t j = i + 1; j < x.size(); ++j) {
      if (x[i] == x[j]) continue;
      double k = (y[j] - y[i]) / (x[j] - x[i]);
      best = std::min(best, WeightedAbsSum(x, y, k, y[i] - k * x[i]));
    }
  }
  return best;
}

TEST(OrvantAbsFitTest, PointsOnALineNeedNoPass) {
  double x[4] = {1, 2, 3, 4}, y[4] = {3, 5, 7, 9}, k = 0, b = 0;
  EXPECT_EQ(nb::Abs_dw(x, y, 4, &k, &b, 1, 50), 0);
  EXPECT_NEAR(k, 2, 1e-12);
  EXPECT_NEAR(b, 1, 1e-12);
}

TEST(OrvantAbsFitTest, NoIterationsIsTheLineFit) {
  std::vector<double> x = {1, 2, 3}, y = {2, 5, 6};
  double k = 0, b = 0;
  EXPECT_NEAR(nb::Abs_dw(x.data(), y.data(), 3, &k, &b, 1, 0), 1.0 / 3, 1e-12);
  EXPECT_NEAR(k, 2, 1e-12);
  EXPECT_NEAR(b, 1.0 / 3, 1e-12);
  EXPECT_EQ(nb::Abs_dw(x.data(), y.data(), 0, &k, &b, 1, 5), -1);
}

// Every pass lowers the weighted absolute sum, so an outlier pulls the fit less than in the least-squares line.
TEST(OrvantAbsFitTest, PassesGoDownhill) {
  struct Row {
    const char* what;
    std::vector<double> x, y;
    double step;
  };
  std::mt19937 rng(5);
  std::vector<double> rx = Uniform(30, 1, 50, rng), ry(30);
  std::normal_distribution<double> noise(0, 0.03);
  for (size_t i = 0; i < rx.size(); ++i) ry[i] = (0.9 * rx[i] + 2) * (1 + noise(rng));
  const Row rows[] = {
      {"outlier", {1, 2, 3, 4, 5, 6}, {3, 5, 7, 9, 30, 13}, 1},
      {"outlier, small step factor", {1, 2, 3, 4, 5, 6}, {3, 5, 7, 9, 30, 13}, 0.1},
      {"noisy readings", rx, ry, 1},
      {"noisy readings, large step factor", rx, ry, 20},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    double k0 = 0, b0 = 0;
    nb::reg_d(r.x.data(), r.y.data(), N(r.x), &k0, &b0);
    double start = WeightedAbsSum(r.x, r.y, k0, b0);
    double best = SmallestAbsSum(r.x, r.y);
    double previous = start;
    for (int32_t iterations : {1, 2, 5, 20, 200}) {
      double k = 0, b = 0;
      double g = nb::Abs_dw(r.x.data(), r.y.data(), N(r.x), &k, &b, r.step, iterations);
      EXPECT_GE(g, 0);
      double s = WeightedAbsSum(r.x, r.y, k, b);
      EXPECT_LE(s, previous + 1e-12) << iterations;
      EXPECT_GE(s, best - 1e-9) << iterations;
      previous = s;
    }
    EXPECT_LT(previous, start);
    // Most of the way from the least-squares line to the best line.
    EXPECT_LT(previous - best, 0.25 * (start - best));
  }
}

}  // namespace
