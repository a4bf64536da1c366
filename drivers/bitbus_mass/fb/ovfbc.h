#pragma once
// The driver of the single-channel BitBus meter with pulse output (device type code 1, model reply "FB-400...").
#include "drivers/bitbus_mass/common/bitbus_driver.h"

class OvFBC : public bb::BitBusDriver {
 public:
  static constexpr int32_t kTypeCode = 1;
  OvFBC();
  ~OvFBC() override;

  // lv 1; rv whether "x" with byte 1 answers a number; rw True; ur -1; cm "". The "x" exchange's success.
  bool TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) override;
  // [5, 0x80, value, 0, check]; a value the one byte cannot carry is not sent (False).
  bool WriteDmr(int32_t dmr, uint8_t src) override;
  // Writable, without asking.
  int32_t WrtSts() override;
};
