#include "rig/rulm.h"

#include <cmath>
#include <initializer_list>

#include "base/water.h"
#include "config/settings.h"

namespace RulM {

namespace {

// Coefficients from the constant term up; evaluated from the highest power down, as the fits were made.
double Horner(std::initializer_list<double> coefficients, double x) {
  double r = 0;
  for (auto it = coefficients.end(); it != coefficients.begin();) r = r * x + *--it;
  return r;
}

// The fits are valid only within their ranges; a temperature outside (or not a number) takes the nearer end.
double Clamp(double T, double low, double high) {
  if (!(T >= low)) return low;
  return T > high ? high : T;
}

// 4000 / pi to 15 significant digits: the area of a circle of diameter D mm in m2, scaled to the litre.
constexpr double kAreaFactor = 1273.23954473516;

}  // namespace

double WaterSpecVol(double T) {
  const double x = (T - 75) / 100;
  return 1.000028 * Horner({1.02576773498875, 0.06283586971063, 0.03136320639011, -0.00280621856587, 0.00502278890104,
                            -0.00131400783854, 0.00106007505767, -0.00260672053868, 0.00220156602881},
                           x);
}

double WaterPressTerm(double T, double P) {
  const double c = (T - 75) / 100;
  return Horner({0.4521130701 * P - 0.044350833, 0.0823723763 * P - 0.0079077088, 0.1919901288 * P - 0.0183905285}, c);
}

double WaterDensity(double T, double P) {
  return (1000 + WaterPressTerm(T, P)) / WaterSpecVol(T) * SplPubV::Water().StdDensityRatio;
}

double WaterDynVisc(double T) {
  const double c = (Clamp(T, -20, 150) - 65) / 100;
  const double n = Horner({0.4337999788663, 233.320113713402, 37.8351720459929}, c);
  const double d = Horner({1, 539.387425563028, 858.197675032215, 299.004973788784, -35.3354007677809}, c);
  return n / d;
}

double WaterKinVisc(double T) { return WaterDynVisc(T) * WaterSpecVol(T); }

double WaterSoundSpeed(double T) {
  const double d = Clamp(T, 0, 100) / 100;
  return Horner({1.40238415721012, 0.504128466457128, -0.588342072844505, 0.369530980587005, -0.216951225280761,
                 0.0913377504348754, -0.0189472246170043},
                d);
}

double K3Rule(double D, double x, double K0, double K3, double& term) {
  term = 0;
  if (!(x > 0) || K0 == 0) return 0;
  const CfgGlobals& g = Cfg();
  const double R = D * D * SplPubV::Water().WaterViscosity * g.FlowTimeMul / (g.FlowVolDiv * kAreaFactor);
  if (!(R > 0)) return 0;
  double y = x / K0;
  if (y <= 0) return y;  // a negative K0: the start value, which the callers skip
  const double E = SplPubV::Water().CurK3Exponent;
  for (int iteration = 1; iteration <= 100; ++iteration) {
    double den = K0 + K3 * std::pow(R / y, E);
    // A denominator that would turn the value negative is replaced by a damped copy of the previous one.
    if (den <= 0) den = 0.7 * (x / y);
    const double next = x / den;
    if (std::fabs(1 - next / y) < 1e-6) {
      term = std::pow(R / next, E);
      return next;
    }
    y = next;
  }
  return 0;
}

double K3Exponent(double D) {
  // Compared in this order so that a tie goes to the smaller reference diameter.
  double nearest = std::fabs(D - 10) <= std::fabs(D - 25) ? 10 : 25;
  if (std::fabs(D - 40) < std::fabs(D - nearest)) nearest = 40;
  return nearest == 10 ? 0.6 : nearest == 25 ? 0.3 : 0.15;
}

void Register() { SplPubV::SetWaterFormulas({WaterDensity, WaterKinVisc, WaterSoundSpeed}); }

}  // namespace RulM
