#pragma once
// The driver of the two-channel BitBus meter (device type code 2, model reply "JX-200..."): each device row stands
// for one measuring channel, addressed by the row's channel byte.
#include "drivers/bitbus_mass/common/bitbus_driver.h"

class OvNOKC : public bb::BitBusDriver {
 public:
  static constexpr int32_t kTypeCode = 2;
  OvNOKC();
  ~OvNOKC() override;

  // Channels 1 and 2: sp = 3.
  bool ReadSnrPos(int32_t& sp);
  // lv 3; rv whether "x" answers a number; rw whether "s" does; ur -1; cm "НОК*". False when "x" or "s" fails.
  bool TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) override;
  // [7, 0x80, src, value high, value low, 0, check].
  bool WriteDmr(int32_t dmr, uint8_t src) override;
  // "o": -1 no answer, 1 for "1", else 0.
  int32_t WrtSts() override;
};
