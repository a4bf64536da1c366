/*
 * Puts the two-channel meter's questions to the base driver's Ask and turns the last reply into
 * flags and states.
 */
#include "drivers/bitbus_mass/nok/ovnokc.h"

using bb::cmd::kProtect;
using bb::cmd::kReadWeight;
using bb::cmd::kReverse;

OvNOKC::OvNOKC() : bb::BitBusDriver({kTypeCode, 5, 100, 20, true, true}) {}
OvNOKC::~OvNOKC() = default;

bool OvNOKC::ReadSnrPos(int32_t& sp) {
  sp = 3;
  return true;
}

bool OvNOKC::TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) {
  ReadSnrPos(lv);
  if (Ask(bb::Frame(kReverse, 1)) <= 0) return false;
  rv = bb::Number(LastRepl()).has_value();
  // A reply that is no number makes rw false but still counts as success; without a reply rw keeps
  // the caller's value.
  const bool ok = Ask(bb::Frame(kReadWeight, 1)) > 0;
  if (ok) rw = bb::Number(LastRepl()).has_value();
  ur = -1;
  cm = "НОК*";
  return ok;
}

bool OvNOKC::WriteDmr(int32_t dmr, uint8_t src) { return SendDmr(bb::NokDmrFrame(dmr, src)); }

int32_t OvNOKC::WrtSts() {
  if (Ask(bb::Frame(kProtect, 0)) <= 0) return -1;
  return bb::Protection(LastRepl());
}
