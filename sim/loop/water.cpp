#include "sim/loop/water.h"

namespace stx::sim {

namespace {

// Relative specific volume at atmospheric pressure (1000 / density): a polynomial of degree 8 in (T - 75) / 100.
double SpecificVolume(double t) {
  static constexpr double kC[] = {1.02576773498875,  0.06283586971063,  0.03136320639011,
                                  -0.00280621856587, 0.00502278890104,  -0.00131400783854,
                                  0.00106007505767,  -0.00260672053868, 0.00220156602881};
  const double x = (t - 75) / 100;
  double v = 0;
  for (int i = 8; i >= 0; --i) v = v * x + kC[i];
  return 1.000028 * v;
}

// What the pressure adds to the 1000 of the specific volume's numerator.
double PressureTerm(double t, double p) {
  const double c = (t - 75) / 100;
  return (0.4521130701 * p - 0.044350833) + c * (0.0823723763 * p - 0.0079077088) +
         c * c * (0.1919901288 * p - 0.0183905285);
}

}  // namespace

double WaterDensity(double tempC, double absoluteMpa) {
  return (1000 + PressureTerm(tempC, absoluteMpa)) / SpecificVolume(tempC);
}

double BalanceReading(double massKg, double waterDensity) {
  constexpr double kAir = 1.2, kWeights = 8000;  // kg/m3
  if (waterDensity <= kAir) return massKg;
  return massKg * (1 - kAir / waterDensity) / (1 - kAir / kWeights);
}

}  // namespace stx::sim
