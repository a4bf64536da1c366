#include "drivers/drivers.h"

#include "drivers/electromagnetic/register.h"

namespace Drivers {

void Register() { EmDrivers::Register(); }

}  // namespace Drivers
