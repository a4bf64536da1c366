/*
 * Ties three device type codes to factories for their electromagnetic drivers and has the matching
 * service windows register themselves. The lambdas only describe how to make a driver: a new
 * shared object comes from running one, not from registering it.
 */
#include "drivers/electromagnetic/register.h"

#include <memory>

#include "drivers/electromagnetic/gt10/ovgt10c.h"
#include "drivers/electromagnetic/gt10/viewfgt10.h"
#include "drivers/electromagnetic/gt77/ovgt77c.h"
#include "drivers/electromagnetic/gt77/viewfgt77.h"
#include "drivers/electromagnetic/pel/ovpelc.h"
#include "drivers/electromagnetic/pel/viewfpel.h"
#include "link/device/devicedriver.h"

namespace EmDrivers {

void Register() {
  DevBinding::RegisterDriverClass(OvGT10C::kTypeCode, [] { return std::make_shared<OvGT10C>(); });
  ViewFGT10::Register();
  DevBinding::RegisterDriverClass(OvGT77C::kTypeCode, [] { return std::make_shared<OvGT77C>(); });
  ViewFGT77::Register();
  DevBinding::RegisterDriverClass(OvPELC::kTypeCode, [] { return std::make_shared<OvPELC>(); });
  ViewFPEL::Register();
}

}  // namespace EmDrivers
