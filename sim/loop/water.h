#pragma once
// The water of the simulated rig: its density from temperature and pressure, by the closed-form fit of the water
// tables that the rig's weighing is worked out with. The scales of the simulated rig weigh the tank with it, so a
// weighed run gives back the volume that went into the tank when the weight is divided by the same density.
namespace stx::sim {

// Atmospheric pressure of the rig's hall, megapascals.
inline constexpr double kAtmosphereMpa = 0.101325;

// Density in kg/m3 at a temperature in °C and an absolute pressure in megapascals.
double WaterDensity(double tempC, double absoluteMpa);

}  // namespace stx::sim
