#pragma once
// The electromagnetic models make themselves known to the binding table: an explicit call, as static registration
// objects in a static library are dropped by the linker.
namespace EmDrivers {

// Registers the driver classes of device type codes 3, 10 and 12 (their sibling codes follow the table).
void Register();

}  // namespace EmDrivers
