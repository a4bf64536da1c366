// The service window's read and write of the series-7xx meter.
#include <array>

#include "drivers/multichannel/common/mc_write.h"
#include "drivers/multichannel/dk7xx/ovdk7xxc.h"
#include "link/device/ovsensor.h"
#include "platform/timing/timing.h"

using mc::Bank;
using mc::Group;

namespace {

// The 1 ms timer resolution of the read, given back however the read ends.
class FineTimer {
 public:
  FineTimer() { stx::timeBeginPeriod(1); }
  ~FineTimer() { stx::timeEndPeriod(1); }
  FineTimer(const FineTimer&) = delete;
  FineTimer& operator=(const FineTimer&) = delete;
};

constexpr int32_t kSchemeElem = 160, kRangeElem = 156;
constexpr int16_t kChord = 4;

}  // namespace

bool OvDK7xxC::ReadForViewStd(OvSensor& snr, int32_t flagr) {
  FineTimer fine;
  drv::Wait(16, false);
  const int32_t n = snr.Feature();
  // The image keeps four beams.
  if (n < 1 || n > 4) return false;
  if (flagr == kReadAll) {
    if (ReadWInt(228, n, WChr.From(kSchemeElem)) <= 0) return false;
    bool counted = false, below = false;
    for (int32_t b = 0; b < n; ++b) {
      const int16_t old = MRegWChr(kSchemeElem + b);
      if (old == kChord) continue;
      MRegWChr(kSchemeElem + b, kChord);
      counted = true;
      below = below || old < 3;
    }
    if (below) {
      for (int32_t b = 0; b < n; ++b) MRegWChr(kRangeElem + b, 1);
      if (WriteWInt(224, n, WChr.From(kRangeElem)) <= 0) return false;
    }
    if (counted && WriteWInt(228, n, WChr.From(kSchemeElem)) <= 0) return false;
  }
  const Group inputs[] = {
      {Bank::RChr, 2, 2, 2},      {Bank::RChr, 11, 2, 11},    {Bank::RChr, 31, 1, 29},     {Bank::RChr, 112, n, 42},
      {Bank::RInt, 16492, n, 36}, {Bank::RInt, 16500, n, 44}, {Bank::RLng, 33138, n, 112}, {Bank::RSng, 49544, n, 69},
      {Bank::RSng, 49552, n, 73}, {Bank::RSng, 49576, n, 85},
  };
  if (!ReadGroups(inputs)) return false;
  // The groups of the settings, by their bit of flagr (bit 3 reads two groups).
  const std::array<Group, 31> settings{{
      {Bank::WChr, 0, 3, 0},       {Bank::WChr, 9, 2, 8},       {Bank::WChr, 18, 2, 17},
      {Bank::WChr, 27, 2, 26},     {Bank::WChr, 78, 1, 69},     {Bank::WChr, 124, 1, 96},
      {Bank::WChr, 240, n, 172},   {Bank::WChr, 252, n, 176},   {Bank::WChr, 304, n, 212},
      {Bank::WChr, 312, n, 220},   {Bank::WChr, 316, n, 224},   {Bank::WChr, 346, n, 242},
      {Bank::WChr, 350, n, 246},   {Bank::WInt, 16384, 1, 0},   {Bank::WInt, 16488, n, 25},
      {Bank::WLng, 32774, 1, 3},   {Bank::WSng, 49152, 2, 0},   {Bank::WSng, 49170, 2, 9},
      {Bank::WSng, 49238, 2, 43},  {Bank::WSng, 49688, n, 200}, {Bank::WSng, 49696, n, 204},
      {Bank::WSng, 49704, n, 208}, {Bank::WSng, 49728, n, 216}, {Bank::WSng, 49744, n, 224},
      {Bank::WSng, 49808, n, 256}, {Bank::WSng, 49816, n, 260}, {Bank::WSng, 49840, n, 272},
      {Bank::WSng, 49848, n, 276}, {Bank::WSng, 49856, n, 280}, {Bank::WSng, 50176, 2, 312},
      {Bank::WSng, 50234, n, 333},
  }};
  for (size_t bit = 0; bit < settings.size(); ++bit) {
    if ((flagr & (1 << bit)) == 0) continue;
    if (ReadGroup(settings[bit]) <= 0) return false;
    if (bit == 3 && ReadGroup({Bank::WChr, 36, 2, 35}) <= 0) return false;
  }
  // The window shows a beam's block rows and geometry from the elements a 5xx channel block fills, and the delay
  // range from the selectors: a full read brings the beams' blocks and the selectors too.
  if (flagr == kReadAll) {
    for (int32_t b = 0; b < n; ++b)
      if (!ReadGroups(mc::BlockGroups(b))) return false;
    if (ReadWInt(224, n, WChr.From(kRangeElem)) <= 0) return false;
  }
  return true;
}

bool OvDK7xxC::WriteFromView(OvSensor* snr, int32_t flagw) {
  const int32_t n = snr ? snr->Feature() : 0;
  if (n < 1 || n > 4) return false;
  mc::SectionPlan plan{.chBeg = 0,
                       .chEnd = n - 1,
                       .outBeg = 0,
                       .outEnd = 1,
                       .schemeElem = [](int32_t c) { return kSchemeElem + c; },
                       .afterConfig = nullptr,
                       .linkBlock = false};
  return mc::WriteSections(*this, snr, flagw, plan);
}
