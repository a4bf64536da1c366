/*
 * Holds the shared ambient, water and input records as function-local statics, built on first use,
 * and keeps the derived water values in step with the set ones. The setters store a value, then
 * recompute what depends on it through the registered formulas. Writing a field directly
 * recomputes nothing, so a new air pressure reaches the density only at the next computation.
 */
#include "base/water.h"

#include <cmath>

#include "platform/basic/format.h"

namespace SplPubV {

AmbientState& Ambient() {
  static AmbientState state;
  return state;
}

void FormAirTexts() {
  AmbientState& a = Ambient();
  a.AirTempText = stx::Format(a.AirTemp, "0.0");
  a.AirHumidityText = stx::Format(a.AirHumidity, "0");
  a.AirPressureText = stx::Format(a.AirPressure, "0.0");
}

WaterState& Water() {
  static WaterState state;
  return state;
}

namespace {
WaterFormulas& Formulas() {
  static WaterFormulas f;
  return f;
}

void ComputeDensity() {
  WaterState& w = Water();
  // kPa / 1000 gives MPa, so the defaults yield 0.101325 + 0.13 = 0.231325 MPa absolute; the outer
  // / 1000 turns kg/m3 into kg/l.
  if (Formulas().Density)
    w.WaterDensity = Formulas().Density(w.WaterTemp, Ambient().AirPressure / 1000 + w.WaterPressure) / 1000;
}
}  // namespace

void SetWaterFormulas(WaterFormulas formulas) { Formulas() = std::move(formulas); }
const WaterFormulas& GetWaterFormulas() { return Formulas(); }

void ComputeWaterState() {
  WaterState& w = Water();
  ComputeDensity();
  if (Formulas().SoundSpeed) w.WaterSoundSpeed = Formulas().SoundSpeed(w.WaterTemp);
  if (Formulas().KinVisc) w.WaterViscosity = Formulas().KinVisc(w.WaterTemp);
}

void SetWaterTemp(double t) {
  WaterState& w = Water();
  if (t == w.WaterTempSet) return;
  w.WaterTempSet = t;
  if (Inputs().TempInput() != 0) return;
  w.WaterTemp = t;
  ComputeWaterState();
}

void SetWaterPressure(double p) {
  WaterState& w = Water();
  if (p == w.WaterPressureSet) return;
  w.WaterPressureSet = p;
  if (Inputs().PressInput() != 0) return;
  w.WaterPressure = p;
  // Sound speed and viscosity take temperature alone, so only density follows pressure.
  ComputeDensity();
}

void SetStdDensity(double rho) {
  WaterState& w = Water();
  if (rho <= 0) rho = kStdDensity;
  if (rho == w.StdDensity) return;
  w.StdDensity = rho;
  w.StdDensityRatio = rho / kStdDensity;
  // 998.2 differs by about 1.3e-6 in ratio, so it becomes kStdDensity.
  if (std::fabs(w.StdDensityRatio - 1) < 5e-6) {
    w.StdDensityRatio = 1;
    w.StdDensity = kStdDensity;
  }
  ComputeDensity();
}

InputsState& Inputs() {
  static InputsState state;
  return state;
}

}  // namespace SplPubV

namespace SplMainM {

void CalcLineCoeff(SplPubV::ScaleRec& rec) {
  if (!(rec.Y1 < rec.Y2 && rec.X1 < rec.X2 && rec.Span > 0)) return;
  double k = (rec.Y2 - rec.Y1) / (rec.X2 - rec.X1);
  // Reading Zero stands for 0 mA and Zero + Span for 20 mA.
  rec.Slope = k * 20 / rec.Span;
  rec.Offset = rec.Y1 - rec.X1 * k - rec.Slope * rec.Zero;
}

}  // namespace SplMainM
