/*
 * Answers the version and write-permission queries with constants and leaves the exchange itself
 * to the shared BitBus driver.
 */
#include "drivers/bitbus_mass/zd/ovzdc.h"

OvZDC::OvZDC() : bb::BitBusDriver({kTypeCode, 20, 300, 20, false, false}) {}
OvZDC::~OvZDC() = default;

bool OvZDC::TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) {
  lv = 1;
  rv = false;
  rw = true;
  ur = -1;
  cm.clear();
  return true;
}

bool OvZDC::WriteDmr(int32_t dmr, uint8_t) {
  const auto frame = bb::SingleDmrFrame(dmr);
  // The empty frame is tested first, as dereferencing it would be undefined.
  return frame && SendDmr(*frame);
}

int32_t OvZDC::WrtSts() { return 0; }
