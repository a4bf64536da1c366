#include "drivers/bitbus_mass/fb/ovfbc.h"

// The line's time-outs set at binding govern every exchange: the meter answers within them.
OvFBC::OvFBC() : bb::BitBusDriver({kTypeCode, 5, 100, 20, false, true}) {}
OvFBC::~OvFBC() = default;

bool OvFBC::TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) {
  lv = 1;
  const bool ok = Ask(bb::Frame(bb::cmd::kReverse, 1)) > 0;
  rv = ok && bb::Number(LastRepl()).has_value();
  rw = true;
  ur = -1;
  cm.clear();
  return ok;
}

bool OvFBC::WriteDmr(int32_t dmr, uint8_t) {
  const auto frame = bb::SingleDmrFrame(dmr);
  return frame && SendDmr(*frame);
}

int32_t OvFBC::WrtSts() { return 0; }
