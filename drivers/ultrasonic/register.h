#pragma once
// The older ultrasonic meters make themselves known to the binding table: an explicit call, as static registration
// objects in a static library are dropped by the linker. One function per model.
namespace UsDrivers {

// Device type code 5 (the older single-channel meter W010).
void RegisterW010();
// Device type code 6 (the older two-channel meter W020).
void RegisterW020();

}  // namespace UsDrivers
