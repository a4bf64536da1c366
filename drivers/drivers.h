#pragma once
// Every family of device drivers registers its models in the binding table from here; the program calls it once at
// start, before the settings defaults create the driver objects, so that the identification binds real drivers.
namespace Drivers {

void Register();

}  // namespace Drivers
