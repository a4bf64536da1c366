#include "drivers/bitbus_mass/register.h"

#include <memory>

#include "drivers/bitbus_mass/fb/ovfbc.h"
#include "drivers/bitbus_mass/lim/ovlimc.h"
#include "drivers/bitbus_mass/mass/register_mass.h"
#include "drivers/bitbus_mass/nok/ovnokc.h"
#include "drivers/bitbus_mass/zd/ovzdc.h"
#include "link/device/devicedriver.h"

namespace BbmDrivers {

void Register() {
  RegisterNok();
  RegisterFb();
  RegisterZd();
  RegisterLim();
  MassDriver::Register();
}

void RegisterNok() {
  DevBinding::RegisterDriverClass(OvNOKC::kTypeCode, [] { return std::make_shared<OvNOKC>(); });
}

void RegisterFb() {
  DevBinding::RegisterDriverClass(OvFBC::kTypeCode, [] { return std::make_shared<OvFBC>(); });
}

void RegisterZd() {
  DevBinding::RegisterDriverClass(OvZDC::kTypeCode, [] { return std::make_shared<OvZDC>(); });
}

void RegisterLim() {
  DevBinding::RegisterDriverClass(OvLIMC::kTypeCode, [] { return std::make_shared<OvLIMC>(); });
}

}  // namespace BbmDrivers
