#pragma once
// The BitBus, LIM and mass-meter models make themselves known to the binding table: an explicit call, as static
// registration objects in a static library are dropped by the linker. One function per BitBus and LIM model.
namespace BbmDrivers {

// Registers the family's driver classes and their service windows.
void Register();

// Device type code 2 (the two-channel BitBus meter).
void RegisterNok();
// Device type code 1 (the single-channel BitBus meter with pulse output).
void RegisterFb();
// Device type code 4 (the simplest BitBus meter).
void RegisterZd();
// Device type code 16 (the LIM ultrasonic meter).
void RegisterLim();

}  // namespace BbmDrivers
