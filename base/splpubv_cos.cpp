#include "base/splpubv_cos.h"

#include <algorithm>
#include <cmath>

namespace SplPubV {

namespace {

constexpr double kPi = 3.14159265358979;

// The angle of a cosine u, taken only well inside its range: near ±1 the angle is too sensitive to the noise of a
// sample to steer the frequency, and such a sample counts 0.
double Theta(double u) {
  if (!(std::fabs(u) < 0.99)) return 0;
  return std::atan(-u / std::sqrt(1 - u * u)) + 1.5707963267949;
}

// u = x / amplitude; a zero amplitude gives no angle (its quotient would be infinite or undefined).
double Ratio(double x, double amp) { return amp == 0 ? 2.0 : x / amp; }

}  // namespace

int32_t ApproxiCos(std::span<const double> x, std::span<const double> y1, std::span<const double> y2, double& a,
                   double& b, double& f, bool full) {
  const size_t n = std::min({x.size(), y1.size(), y2.size()});
  if (n == 0) return -1;
  double m = f * kPi;
  a = 0;
  b = 0;
  double s = 0;
  for (size_t i = 0; i < n; ++i) s += y1[i] * y1[i] + y2[i] * y2[i];
  if (s == 0) return -2;
  // One amplitude by least squares for the frequency m: the sum of x cos over the sum of cos².
  const auto amplitude = [&](std::span<const double> y, double& amp) {
    double num = 0, den = 0;
    for (size_t i = 0; i < n; ++i) {
      const double c = std::cos(m * y[i]);
      num += x[i] * c;
      den += c * c;
    }
    if (den == 0) return -1.0;
    const double next = num / den;
    const double d = std::fabs(amp - next);
    amp = next;
    return d;
  };
  int32_t k = 0;
  for (;;) {
    double d = 0;
    const double da = amplitude(y1, a);
    if (da < 0) return -2;
    const double db = amplitude(y2, b);
    if (db < 0) return -2;
    d += da + db;
    if (n == 1 || !full) break;
    double t = 0;
    for (size_t i = 0; i < n; ++i) t += Theta(Ratio(x[i], a)) * y1[i] + Theta(Ratio(x[i], b)) * y2[i];
    const double next = t / s;
    d += 100 * std::fabs(m - next);
    m = next;
    ++k;
    if (k >= 1000 || d <= 1e-7) break;
  }
  f = m / kPi;
  return k;
}

}  // namespace SplPubV
