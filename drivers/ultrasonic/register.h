#pragma once
// The ModBus ultrasonic meter drivers make themselves known to the binding table.
namespace UsDrivers {

void Register();

}  // namespace UsDrivers
