/*
 * Calls the Register function of four driver families in turn, the electromagnetic first and the
 * bitbus mass last.
 */
#include "drivers/drivers.h"

#include "drivers/bitbus_mass/register.h"
#include "drivers/electromagnetic/register.h"
#include "drivers/multichannel/register.h"
#include "drivers/ultrasonic/register.h"

namespace Drivers {

void Register() {
  EmDrivers::Register();
  McDrivers::Register();
  UsDrivers::Register();
  BbmDrivers::Register();
}

}  // namespace Drivers
