#include "drivers/ultrasonic/register.h"

#include <memory>

#include "drivers/ultrasonic/w010/ovw010c.h"
#include "drivers/ultrasonic/w020/ovw020c.h"
#include "link/device/devicedriver.h"

namespace UsDrivers {

void RegisterW010() {
  DevBinding::RegisterDriverClass(OvW010C::kTypeCode, [] { return std::make_shared<OvW010C>(); });
}

void RegisterW020() {
  DevBinding::RegisterDriverClass(OvW020C::kTypeCode, [] { return std::make_shared<OvW020C>(); });
}

}  // namespace UsDrivers
