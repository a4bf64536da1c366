#pragma once
// The ModBus ultrasonic meter drivers make themselves known to the binding table.
namespace UsDrivers {

void Register();

// Device type code 5 (the older single-channel meter W010).
void RegisterW010();
// Device type code 6 (the older two-channel meter W020).
void RegisterW020();

}  // namespace UsDrivers
