#pragma once
// The multi-channel models make themselves known to the binding table: an explicit call, as static registration
// objects in a static library are dropped by the linker.
namespace McDrivers {

// Registers the driver classes of device type codes 9, 14 and 19 (their sibling codes follow the table).
void Register();

}  // namespace McDrivers
