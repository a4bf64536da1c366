/*
 * Registers the mass transmitter's driver and its service window, so type code 17 gets a fresh
 * MassC.
 */
#include "drivers/bitbus_mass/mass/register_mass.h"

#include <memory>

#include "drivers/bitbus_mass/mass/massc.h"
#include "drivers/bitbus_mass/mass/viewfmass.h"

namespace MassDriver {

void Register() {
  DevBinding::RegisterDriverClass(MassC::kTypeCode, [] { return std::make_shared<MassC>(); });
  ViewFMass::Register();
}

}  // namespace MassDriver
