/*
 * Gives the binding table one factory lambda per driver class and has the matching service window
 * register itself. The top-level Register runs the four BitBus and LIM steps and then the
 * mass-meter one; each of the four can also be called alone for a single model.
 */
#include "drivers/bitbus_mass/register.h"

#include <memory>

#include "drivers/bitbus_mass/fb/ovfbc.h"
#include "drivers/bitbus_mass/fb/viewffb.h"
#include "drivers/bitbus_mass/lim/ovlimc.h"
#include "drivers/bitbus_mass/lim/viewflim.h"
#include "drivers/bitbus_mass/mass/register_mass.h"
#include "drivers/bitbus_mass/nok/ovnokc.h"
#include "drivers/bitbus_mass/nok/viewfnok.h"
#include "drivers/bitbus_mass/zd/ovzdc.h"
#include "drivers/bitbus_mass/zd/viewfzd.h"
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
  // The lambda makes a new driver at each call, so callers do not share one through it.
  DevBinding::RegisterDriverClass(OvNOKC::kTypeCode, [] { return std::make_shared<OvNOKC>(); });
  ViewFNOK::Register();
}

void RegisterFb() {
  DevBinding::RegisterDriverClass(OvFBC::kTypeCode, [] { return std::make_shared<OvFBC>(); });
  ViewFFB::Register();
}

void RegisterZd() {
  DevBinding::RegisterDriverClass(OvZDC::kTypeCode, [] { return std::make_shared<OvZDC>(); });
  ViewFZD::Register();
}

void RegisterLim() {
  DevBinding::RegisterDriverClass(OvLIMC::kTypeCode, [] { return std::make_shared<OvLIMC>(); });
  ViewFLIM::Register();
}

}  // namespace BbmDrivers
