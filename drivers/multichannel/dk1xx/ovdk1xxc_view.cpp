// The service window's read and write of the series-1xx meter.
#include <span>

#include "drivers/multichannel/common/mc_write.h"
#include "drivers/multichannel/dk1xx/ovdk1xxc.h"
#include "link/device/ovsensor.h"

using mc::Bank;
using mc::Group;

namespace {

// Everything the window shows, in read order.
constexpr Group kViewGroups[] = {
    {Bank::RInt, 324, 1, 10}, {Bank::WChr, 0, 3, 0},    {Bank::WChr, 31, 8, 11},   {Bank::WChr, 47, 2, 27},
    {Bank::WChr, 111, 4, 31}, {Bank::WChr, 259, 4, 37}, {Bank::WChr, 269, 8, 41},  {Bank::WChr, 295, 5, 53},
    {Bank::WChr, 393, 1, 62}, {Bank::WInt, 3, 1, 0},    {Bank::WInt, 51, 2, 1},    {Bank::WInt, 263, 2, 7},
    {Bank::WLng, 389, 1, 0},  {Bank::WSng, 55, 2, 0},   {Bank::WSng, 71, 2, 8},    {Bank::WSng, 79, 2, 12},
    {Bank::WSng, 87, 2, 16},  {Bank::WSng, 131, 2, 20}, {Bank::WSng, 143, 18, 22}, {Bank::WSng, 203, 10, 50},
    {Bank::WSng, 357, 2, 68}, {Bank::WSng, 365, 2, 70}, {Bank::RChr, 46, 2, 4},    {Bank::RChr, 210, 1, 14},
    {Bank::RChr, 273, 2, 15}, {Bank::RInt, 40, 4, 0},   {Bank::RInt, 48, 2, 6},    {Bank::RLng, 52, 2, 0},
    {Bank::RSng, 12, 2, 4},   {Bank::RSng, 36, 2, 16},  {Bank::RSng, 56, 2, 18},
};

// The plain steps of the write after the address: a bit, then its groups in order.
struct Step {
  // Tested against flagw in WriteFromView, and also compared by value there to recognise the steps
  // that need follow-up work.
  int32_t bit;
  Group first;
  // Filled for bits 0x10000 and 0x20000 alone, whose values lie in two register groups; one bit
  // sends both, which keeps the copies equal.
  Group second;  // count 0: none
};
// Bits 0x1 and 0x200 have no entry because WriteFromView handles them before its loop. A group is
// sent whole from the image, so one changed element resends its neighbours: bit 0x20000000 sends
// ten floats, elements 50 to 59.
constexpr Step kSteps[] = {
    {0x2, {Bank::WChr, 31, 2, 11}, {}},
    {0x4, {Bank::WChr, 35, 2, 15}, {}},
    {0x8, {Bank::WChr, 47, 2, 27}, {}},
    {0x10, {Bank::WChr, 111, 4, 31}, {}},
    {0x20, {Bank::WChr, 259, 4, 37}, {}},
    {0x40, {Bank::WChr, 269, 4, 41}, {}},
    {0x80, {Bank::WChr, 275, 2, 47}, {}},
    {0x100, {Bank::WChr, 295, 5, 53}, {}},
    {0x400, {Bank::WInt, 3, 1, 0}, {}},
    {0x800, {Bank::WInt, 51, 2, 1}, {}},
    {0x1000, {Bank::WInt, 263, 2, 7}, {}},
    {0x2000, {Bank::WLng, 389, 1, 0}, {}},
    {0x4000, {Bank::WSng, 55, 2, 0}, {}},
    {0x8000, {Bank::WSng, 71, 2, 8}, {}},
    {0x10000, {Bank::WSng, 79, 2, 12}, {Bank::WSng, 365, 2, 70}},
    {0x20000, {Bank::WSng, 87, 2, 16}, {Bank::WSng, 357, 2, 68}},
    {0x80000, {Bank::WSng, 131, 2, 20}, {}},
    {0x100000, {Bank::WSng, 143, 2, 22}, {}},
    {0x200000, {Bank::WSng, 147, 2, 24}, {}},
    {0x400000, {Bank::WSng, 151, 2, 26}, {}},
    {0x800000, {Bank::WSng, 155, 2, 28}, {}},
    {0x1000000, {Bank::WSng, 159, 2, 30}, {}},
    {0x2000000, {Bank::WSng, 163, 2, 32}, {}},
    {0x4000000, {Bank::WSng, 167, 2, 34}, {}},
    {0x8000000, {Bank::WSng, 171, 2, 36}, {}},
    {0x10000000, {Bank::WSng, 175, 2, 38}, {}},
    {0x20000000, {Bank::WSng, 203, 10, 50}, {}},
};
// Covers bits 0x80000 to 0x2000000 and 0x10000000. Bits 0x4000000 and 0x8000000 lie between them
// but are left out, so they cause no read-back by themselves.
constexpr int32_t kDk1GeometryBits = 0x13F80000;
// The geometry the meter recomputes, read back after a geometry write.
constexpr Group kGeometryBack[] = {
    {Bank::WSng, 131, 2, 20}, {Bank::WSng, 143, 4, 22}, {Bank::WSng, 151, 4, 26},
    {Bank::WSng, 159, 4, 30}, {Bank::WSng, 167, 3, 34}, {Bank::WSng, 173, 3, 37},
};

}  // namespace

// Decoding comes last because it works on elements 15 and 16, which the groups have just loaded.
bool OvDK1xxC::ReadForView(OvSensor*) {
  if (!ReadGroups(kViewGroups)) return false;
  return DecodeConfig(0);
}

// Configuration goes first, then the address, then the table in order. The first failure stops the
// remaining steps, but groups sent before it are already in the meter.
bool OvDK1xxC::WriteFromView(OvSensor* snr, int32_t flagw) {
  bool r = true;
  if ((flagw & 0x200) != 0) {
    r = WriteGroup({Bank::WChr, 393, 1, 62}) > 0;
    drv::Wait(mc::kConfigPauseMs, false);
    // The outputs follow the absolute flows of their channels in a multi-channel meter.
    MRegWChr(15, 3);
    // With two channels and configuration 0 the links become 3 and 6; with one channel or another
    // configuration they become 3 and 0.
    MRegWChr(16, static_cast<int16_t>(MRegRChr(15) == 1 ? 0 : MRegWChr(62) == 0 ? 6 : 0));
    // Forces the step that sends elements 15 and 16, even if the window changed neither.
    flagw |= 0x4;
  }
  // The address is tried even after a failed configuration write; that failure still stays in r
  // and holds back the table.
  if (flagw & 0x1) r = mc::WriteAddress(*this, snr) && r;
  bool weights = false, geometry = false;
  for (const Step& s : kSteps) {
    if ((flagw & s.bit) != 0 && r) {
      r = WriteGroup(s.first) > 0;
      if (r && s.second.count > 0) r = WriteGroup(s.second) > 0;
      if (s.bit == 0x2000 && r && snr && snr->DevNum()) snr->DevNum()->SetText(std::to_string(MRegWLng(0)));
      if (s.bit == 0x4000) weights = r;
    }
    // Judged at its place whatever its own bit, so that every geometry write is read back.
    if (s.bit == 0x8000000) geometry = r && (flagw & kDk1GeometryBits) != 0;
  }
  // Without a row this is 0, which fails the range check below.
  const int32_t L = snr ? snr->Link() : 0;
  const bool rowInRange = L >= 1 && L <= series_.channels;
  if (weights && r) {
    r = ReadGroup({Bank::WSng, 55, 2, 0}) > 0;
    // Link counts from 1, the image from 0. The image holds a thousand times the row's value, so
    // 1000 is taken over as 1.
    if (snr && r && rowInRange) snr->ImpulseWOutVal(MRegWSng(L - 1) / 1000);
  }
  if (geometry && r) {
    for (const Group& g : kGeometryBack)
      if (r) r = ReadGroup(g) > 0;
    if (snr && r && rowInRange) snr->DiameterVal(MRegWSng(28 + (L - 1)));
  }
  return r;
}
