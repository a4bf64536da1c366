// Straight-line fits y = k x + b over the caller's points. Nothing is kept between calls.
#include <cmath>

#include "native/commonfn/orvantcf.h"

namespace {

// Abscissas that differ by no more than this part of their size are taken as one flow. Equal abscissas give sums
// whose determinant is 0 only in exact arithmetic: an absolute bound on it lets their rounding residue through
// where the sums are large, and a slope solved from that residue is noise (K 0 written into a meter). The bound is
// far above the rounding of a few sums and far below any two flows a rig can set apart.
constexpr double kSameAbscissa = 1e-12;
constexpr double kNoPositiveY = 7e200;  // smallest y above 0 when there is none

double SmallestPositive(const double* y, uint32_t n) {
  double m = kNoPositiveY;
  for (uint32_t i = 0; i < n; ++i) {
    if (y[i] > 0 && y[i] < m) m = y[i];
  }
  return m;
}

// One point: the line through it with the caller's slope (0 when absent).
double OnePoint(const double* x, const double* y, const double* k, double* b) {
  if (b) *b = k ? y[0] - x[0] * *k : y[0];
  return 0;
}

// Whether the abscissas (of the points that count) spread by more than rounding: only then is there a slope to fit.
template <class Counts>
bool AbscissasSpread(const double* x, uint32_t n, Counts counts) {
  double lo = 0, hi = 0, size = 0;
  bool any = false;
  for (uint32_t i = 0; i < n; ++i) {
    if (!counts(i)) continue;
    lo = any ? std::fmin(lo, x[i]) : x[i];
    hi = any ? std::fmax(hi, x[i]) : x[i];
    size = std::fmax(size, std::fabs(x[i]));
    any = true;
  }
  return any && hi - lo > kSameAbscissa * size;
}

// Least squares of the relative deviation (y - k x - b) / y, each point with y > 0 weighted by weight(y, ymin).
// That is a line fit of y on x with the weights w / y^2; its sums are taken about their weighted means, so that
// close flows keep the digits that tell them apart. The determinant A C - B^2 of the plain sums is A Sxx.
template <class Weight>
double RelativeFit(const double* x, const double* y, uint32_t n, double* k, double* b, Weight weight) {
  if (n == 0 || !x || !y) return -1;
  if (n == 1) return OnePoint(x, y, k, b);
  const double ymin = SmallestPositive(y, n);
  auto pointWeight = [&](uint32_t i) { return weight(y[i], ymin) / (y[i] * y[i]); };
  double A = 0, Sx = 0, Sy = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (!(y[i] > 0)) continue;
    const double W = pointWeight(i);
    A += W;
    Sx += W * x[i];
    Sy += W * y[i];
  }
  // Without a usable point there is neither a slope nor a level to give.
  if (!(A > 0)) return 0;
  const double mx = Sx / A, my = Sy / A;
  double Sxx = 0, Sxy = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (!(y[i] > 0)) continue;
    const double W = pointWeight(i), dx = x[i] - mx;
    Sxx += W * dx * dx;
    Sxy += W * dx * (y[i] - my);
  }
  const double det = A * Sxx;
  if (AbscissasSpread(x, n, [&](uint32_t i) { return y[i] > 0; }) && det > 0) {
    const double slope = Sxy / Sxx;
    if (k) *k = slope;
    if (b) *b = my - slope * mx;
    return det;
  }
  // All usable points at one flow: the slope cannot be fitted. Keep the caller's slope and give b the level that
  // minimises the same sum for that slope.
  const double k0 = k ? *k : 0;
  if (b) *b = my - k0 * mx;
  return 0;
}

double WeightedAbsSum(const double* x, const double* y, uint32_t n, double ymin, double k0, double b0) {
  double s = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (!(y[i] > 0)) continue;
    double u = std::fmin(std::log(y[i] / ymin) + 1, 4.0);
    s += u * std::fabs(1 - k0 * x[i] / y[i] - b0 / y[i]);
  }
  return s;
}

}  // namespace

extern "C" {

double reg_d(const double* x, const double* y, uint32_t n, double* k, double* b) {
  if (n == 0 || !x || !y) return -1;
  if (n == 1) return OnePoint(x, y, k, b);
  double mx = 0, my = 0;
  for (uint32_t i = 0; i < n; ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= n;
  my /= n;
  double sxx = 0, sxy = 0, syy = 0;
  for (uint32_t i = 0; i < n; ++i) {
    double dx = x[i] - mx, dy = y[i] - my;
    sxx += dx * dx;
    sxy += dx * dy;
    syy += dy * dy;
  }
  if (AbscissasSpread(x, n, [](uint32_t) { return true; }) && sxx > 0) {
    // Without b the same line is fitted; its intercept is simply not handed out.
    double slope = sxy / sxx;
    if (k) *k = slope;
    if (b) *b = my - slope * mx;
    double r = syy - slope * sxy;
    return r > 0 ? r / (n - 1) : 0;
  }
  if (b) *b = k ? my - x[0] * *k : my;
  return 0;
}

double reg_dr(const double* x, const double* y, uint32_t n, double* k, double* b) {
  return RelativeFit(x, y, n, k, b, [](double, double) { return 1.0; });
}

double reg_dw(const double* x, const double* y, uint32_t n, double* k, double* b) {
  // Larger readings weigh more: the weight grows with the octaves of y above the smallest one, up to 15.
  return RelativeFit(x, y, n, k, b, [](double yi, double ymin) {
    double a = std::log(yi / (2 * ymin)) * 1.442695 + 2.29248;
    return std::fmin(a * a, 15.0);
  });
}

double reg_shift(const double* x, const double* y, uint32_t n, double* k, double* b) {
  if (n == 0 || !x || !y || !b) return -1;
  double k0 = k ? *k : 0;
  double s = 0;
  for (uint32_t i = 0; i < n; ++i) s += y[i] - k0 * x[i];
  *b = s / n;
  return 0;
}

double reg_shiftw(const double* x, const double* y, uint32_t n, double* k, double* b) {
  if (n == 0 || !x || !y || !b) return -1;
  double k0 = k ? *k : 0;
  double sw = 0, s = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (!(x[i] > 0)) continue;
    double w = std::log(x[i] + 1) / (x[i] + 1);
    sw += w;
    s += w * (y[i] - k0 * x[i]);
  }
  if (!(sw > 0)) return -1;
  *b = s / sw;
  return 0;
}

double Abs_dw(const double* x, const double* y, uint32_t n, double* k, double* b, double step, int32_t iterations) {
  double r = reg_d(x, y, n, k, b);
  if (!(r > 0) || iterations < 1) return r;

  double ymin = SmallestPositive(y, n);
  double k0 = k ? *k : 1;
  double b0 = b ? *b : 0;
  double s1 = WeightedAbsSum(x, y, n, ymin, k0, b0);
  double g = 0;
  // Steepest descent of S1 = sum of u |1 - k x / y - b / y|: its gradient is -(S2, S3), so k and b move by +e S2
  // and +e S3. The first trial step is the one that would bring S1 to 0 were it linear (scaled by 1 / step); it is
  // halved until S1 really falls, and the passes end when no step lowers it any more.
  while (iterations > 0) {
    double s2 = 0, s3 = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (!(y[i] > 0)) continue;
      double u = std::fmin(std::log(y[i] / ymin) + 1, 4.0);
      double l = 1 - k0 * x[i] / y[i] - b0 / y[i];
      double s = l >= 0 ? 1 : -1;
      s2 += u * s * x[i] / y[i];
      s3 += u * s / y[i];
    }
    g = step * std::sqrt(s2 * s2 + s3 * s3);
    if (!(g > 1e-12)) break;
    double e = s1 / g;
    double dk = e * s2, db = e * s3;
    bool lowered = false;
    for (int halving = 0; halving < 64 && !lowered; ++halving, dk /= 2, db /= 2) {
      double trial = WeightedAbsSum(x, y, n, ymin, k0 + dk, b0 + db);
      if (trial < s1) {
        k0 += dk;
        b0 += db;
        s1 = trial;
        lowered = true;
      }
    }
    if (!lowered) break;
    --iterations;
  }
  if (k) *k = k0;
  if (b) *b = b0;
  return g;
}

}  // extern "C"
