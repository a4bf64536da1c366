/*
 * Binds the type code of each ultrasonic model to a factory that makes a new shared driver object.
 * Register enters all four models and, for the two ALPO ones, also calls the Register of their
 * ViewF class. The two older models go through functions of their own, so either can be entered
 * separately.
 */
#include "drivers/ultrasonic/register.h"

#include <memory>

#include "drivers/ultrasonic/alpo222/ovalpo222c.h"
#include "drivers/ultrasonic/alpo222/viewfalpo222.h"
#include "drivers/ultrasonic/alpo311/ovalpo311c.h"
#include "drivers/ultrasonic/alpo311/viewfalpo311.h"
#include "drivers/ultrasonic/w010/ovw010c.h"
#include "drivers/ultrasonic/w020/ovw020c.h"
#include "link/device/devicedriver.h"

namespace UsDrivers {

// One line per model: its code and its driver class.
void Register() {
  DevBinding::RegisterDriverClass(OvALPO311C::kTypeCode, [] { return std::make_shared<OvALPO311C>(); });
  ViewFALPO311::Register();
  DevBinding::RegisterDriverClass(OvALPO222C::kTypeCode, [] { return std::make_shared<OvALPO222C>(); });
  ViewFALPO222::Register();
  RegisterW010();
  RegisterW020();
}

void RegisterW010() {
  DevBinding::RegisterDriverClass(OvW010C::kTypeCode, [] { return std::make_shared<OvW010C>(); });
}

void RegisterW020() {
  DevBinding::RegisterDriverClass(OvW020C::kTypeCode, [] { return std::make_shared<OvW020C>(); });
}

}  // namespace UsDrivers
