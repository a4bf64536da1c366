#pragma once
// The driver of the simplest single-channel BitBus meter (device type code 4, model reply beginning "Z"): forward
// flow only.
#include "drivers/bitbus_mass/common/bitbus_driver.h"

class OvZDC : public bb::BitBusDriver {
 public:
  static constexpr int32_t kTypeCode = 4;
  OvZDC();
  ~OvZDC() override;

  // No exchange: lv 1, rv False, rw True, ur -1, cm "".
  bool TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) override;
  // [5, 0x80, value, 0, check]; a value the one byte cannot carry is not sent (False).
  bool WriteDmr(int32_t dmr, uint8_t src) override;
  // Writable, without asking.
  int32_t WrtSts() override;
};
