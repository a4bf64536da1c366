/*
 * Binds each type code to a factory that makes a new shared driver, then registers the three
 * matching views. A view is found by its driver's code, so a new model needs an entry in both
 * groups.
 */
#include "drivers/multichannel/register.h"

#include <memory>

#include "drivers/multichannel/dk1xx/ovdk1xxc.h"
#include "drivers/multichannel/dk1xx/viewfdk1xx.h"
#include "drivers/multichannel/dk5xx/ovdk5xxc.h"
#include "drivers/multichannel/dk5xx/viewfdk5xx.h"
#include "drivers/multichannel/dk7xx/ovdk7xxc.h"
#include "drivers/multichannel/dk7xx/viewfdk7xx.h"
#include "link/device/devicedriver.h"

namespace McDrivers {

void Register() {
  DevBinding::RegisterDriverClass(OvDK5xxC::kTypeCode, [] { return std::make_shared<OvDK5xxC>(); });
  DevBinding::RegisterDriverClass(OvDK1xxC::kTypeCode, [] { return std::make_shared<OvDK1xxC>(); });
  DevBinding::RegisterDriverClass(OvDK7xxC::kTypeCode, [] { return std::make_shared<OvDK7xxC>(); });
  ViewFDK5xx::Register();
  ViewFDK1xx::Register();
  ViewFDK7xx::Register();
}

}  // namespace McDrivers
