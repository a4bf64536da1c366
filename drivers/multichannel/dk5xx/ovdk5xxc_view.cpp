// The service window's read and write of the series-5xx meter.
#include <string>

#include "drivers/multichannel/common/mc_write.h"
#include "drivers/multichannel/dk5xx/ovdk5xxc.h"
#include "link/device/ovsensor.h"

using mc::Bank;
using mc::Group;

namespace {

// "ДК5#0Ж*": a model of independent channels whose fourth character is its channel count; nullopt otherwise.
std::optional<int32_t> ModelLimit(const std::string& dmode) {
  static const std::string head = "ДК5", tail = "0Ж";
  if (dmode.compare(0, head.size(), head) != 0 || dmode.size() < head.size() + 1 + tail.size()) return std::nullopt;
  const char d = dmode[head.size()];
  if (d < '0' || d > '9' || dmode.compare(head.size() + 1, tail.size(), tail) != 0) return std::nullopt;
  return d - '0';
}

}  // namespace

bool OvDK5xxC::ReadForView(OvSensor* snr) {
  const bool counted = ReadRInt(26, 2, RChr.From(26)) > 0;
  // A model named for independent channels is read as one, with at most the channels its name gives.
  if (snr) {
    if (const auto d = ModelLimit(snr->DMode())) {
      RChr.Set(27, 0);
      if (*d < MRegRChr(26)) RChr.Set(26, static_cast<int16_t>(*d));
    }
  }
  if (!counted) return false;
  if (ReadWInt(7, 2, WChr.From(6)) <= 0) return false;
  if (!DecodeConfig(0)) return false;
  if (ReadRInt(31, 1, RChr.From(29)) <= 0) return false;
  if (!ReadUnOut(UnOutBeg(), UnOutCnt())) return false;
  const Group settings[] = {
      {Bank::WChr, 0, 3, 0},     {Bank::WChr, 78, 1, 69},   {Bank::WChr, 124, 1, 96},
      {Bank::WInt, 16384, 1, 0}, {Bank::WLng, 32774, 1, 3},
  };
  if (!ReadGroups(settings)) return false;
  const int32_t cb = ChBeg(), cnt = ChEnd() - ChBeg() + 1;
  const Group channels[] = {
      {Bank::RChr, 112 + cb, cnt, 42 + cb},        {Bank::RInt, 16492 + cb, cnt, 36 + cb},
      {Bank::RInt, 16500 + cb, cnt, 44 + cb},      {Bank::RLng, 33138 + 2 * cb, cnt, 112 + cb},
      {Bank::RSng, 49544 + 2 * cb, cnt, 69 + cb},  {Bank::RSng, 49552 + 2 * cb, cnt, 73 + cb},
      {Bank::RSng, 49576 + 2 * cb, cnt, 85 + cb},  {Bank::WChr, 346 + cb, cnt, 242 + cb},
      {Bank::WChr, 350 + cb, cnt, 246 + cb},       {Bank::WInt, 16488 + cb, cnt, 25 + cb},
      {Bank::WSng, 50234 + 2 * cb, cnt, 333 + cb},
  };
  if (!ReadGroups(channels)) return false;
  for (int32_t c = ChBeg(); c <= ChEnd(); ++c)
    if (!ReadGroups(mc::BlockGroups(c))) return false;
  return true;
}

bool OvDK5xxC::WriteFromView(OvSensor* snr, int32_t flagw) {
  // Without a decoded configuration there is no section to write.
  if (ChBeg() < 0) return false;
  mc::SectionPlan plan{.chBeg = ChBeg(),
                       .chEnd = ChEnd(),
                       .outBeg = SelUnOut(ChBeg()),
                       .outEnd = SelUnOut(ChEnd()),
                       .schemeElem = [](int32_t c) { return 78 + 20 * c; },
                       .afterConfig =
                           [this](int32_t& bits) {
                             // A meter turned multi-channel: each output of the range follows the absolute flow of the
                             // first channel it serves, and the links go out with the rest.
                             if (MRegWChr(69) == 0) {
                               for (int32_t u = SelUnOut(ChBeg()); u >= 0 && u <= SelUnOut(ChEnd()); ++u) {
                                 for (int32_t n = ChBeg(); n <= ChEnd(); ++n) {
                                   if (SelUnOut(n) != u) continue;
                                   MRegWChr(26 + u, static_cast<int16_t>(3 * (n + 1)));
                                   break;
                                 }
                               }
                               bits |= 0x2000000;
                             }
                             bits |= 0x40000;
                           },
                       .linkBlock = true};
  if (plan.outBeg < 0 || plan.outEnd < plan.outBeg) return false;
  return mc::WriteSections(*this, snr, flagw, plan);
}
