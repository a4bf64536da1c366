#pragma once
// The water of the simulated rig: its density from temperature and pressure, by the closed-form fit of the water
// tables that the rig's weighing is worked out with. The scales of the simulated rig weigh the tank with it, so a
// weighed run gives back the volume that went into the tank when the weight is divided by the same density.
namespace stx::sim {

// Atmospheric pressure of the rig's hall, megapascals.
inline constexpr double kAtmosphereMpa = 0.101325;

// Density in kg/m3 at a temperature in °C and an absolute pressure in megapascals.
double WaterDensity(double tempC, double absoluteMpa);

// What a balance in the hall's air shows for water of a mass (kg) and density (kg/m3): the air holds the water up
// more than the steel weights the balance was set with, so it shows less than the mass (some 0.1 % at 20 °C). The
// rig's weighing puts that back with its buoyancy factor.
double BalanceReading(double massKg, double waterDensity);

}  // namespace stx::sim
