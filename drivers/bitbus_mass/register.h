#pragma once
// The BitBus, LIM and mass-meter models make themselves known to the binding table: an explicit call, as static
// registration objects in a static library are dropped by the linker.
namespace BbmDrivers {

// Registers the family's driver classes and their service windows.
void Register();

}  // namespace BbmDrivers
