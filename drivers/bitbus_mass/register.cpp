#include "drivers/bitbus_mass/register.h"

#include "drivers/bitbus_mass/mass/register_mass.h"

namespace BbmDrivers {

void Register() { MassDriver::Register(); }

}  // namespace BbmDrivers
