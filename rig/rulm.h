#pragma once
// RulM: the closed-form fits of the rig water's properties (specific volume, density with its pressure term,
// dynamic and kinematic viscosity, speed of sound) and the K3 rule, a fixed-point correction of a flow value by a
// power of a viscosity-dependent ratio. A module of its own because every part of the program that turns a
// temperature and a pressure into water properties calls the same fits; the layers below the rig reach them
// through the water formulas registered with SplPubV (base/water.h).
//
// The functions keep no state and report no errors. They read the standard-density ratio, the current viscosity
// and the K3 exponent of the water state, and the configured flow unit of the settings.

namespace RulM {

// Relative specific volume of water at atmospheric pressure, 1000 / density in kg/m3; any T, no clamp.
double WaterSpecVol(double T);
// The pressure correction of the density (added to 1000 before the division by the specific volume); T in °C,
// P absolute in MPa; no clamp.
double WaterPressTerm(double T, double P);
// Density in kg/m3 at T °C and the absolute pressure P in MPa, multiplied by the standard-density ratio. Callers
// keep the water state's density in kg/l (this divided by 1000).
double WaterDensity(double T, double P);
// Dynamic viscosity in mPa·s; T is held within -20..150 °C (not a number counts as -20).
double WaterDynVisc(double T);
// Kinematic viscosity in mm2/s: the dynamic viscosity (with its clamp) times the specific volume at T itself.
double WaterKinVisc(double T);
// Speed of sound in km/s; T is held within 0..100 °C (not a number counts as 0).
double WaterSoundSpeed(double T);

// The value v solving v = x / (K0 + K3 (R / v)^E) for the nominal diameter D (mm) and a flow x in the configured
// flow unit, E the water state's CurK3Exponent, R from D, the current viscosity and the flow unit. term receives
// (R / v)^E. Answers 0 (term 0) for x not above 0, K0 = 0, R not above 0 or no convergence within 100 iterations,
// and x / K0 (term 0) when that start value is not above 0.
double K3Rule(double D, double x, double K0, double K3, double& term);
// The default exponent of the K3 rule for a nominal diameter: that of the nearest reference diameter, 10 mm 0.6,
// 25 mm 0.3, 40 mm 0.15, the smaller one on a tie.
double K3Exponent(double D);

// Registers the density, kinematic viscosity and sound speed as the program's water formulas (SplPubV). Called at
// start before the defaults are made, which compute the water state with them.
void Register();

}  // namespace RulM
