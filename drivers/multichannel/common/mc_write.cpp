#include "drivers/multichannel/common/mc_write.h"

#include <array>
#include <span>

#include "link/device/ovsensor.h"

namespace mc {

namespace {
constexpr int32_t kGeometryBits = 0x7F800;  // circumference .. device bases
constexpr int32_t kDiameterBits = 0x27800;  // the groups that change the inner diameter
}  // namespace

bool WriteAddress(McDriver& d, OvSensor* snr) {
  const int32_t addr = d.MRegWChr(0);
  if (addr < 1 || addr > 246) return false;
  if (d.WriteWInt(0, 1, std::span<const int16_t>(d.WChr.From(0))) <= 0) return false;
  d.FollowAddress(snr, addr);
  return d.WriteWInt(2, 1, std::span<const int16_t>(d.WChr.From(2))) > 0;
}

bool WriteSections(McDriver& d, OvSensor* snr, int32_t flagw, const SectionPlan& plan) {
  bool r = true;
  auto on = [&](int32_t bit) { return (flagw & bit) != 0 && r; };
  auto put = [&](Bank bank, int32_t address, int32_t count, int32_t elem) {
    r = d.WriteGroup({bank, address, count, elem}) > 0;
  };
  const int32_t k = plan.chEnd - plan.chBeg + 1;
  const int32_t b = plan.outBeg, m = plan.outEnd - plan.outBeg + 1;

  // 1: configuration; the pause and what follows it come whatever the write's outcome.
  if (on(0x4)) {
    put(Bank::WChr, 78, 1, 69);
    drv::Wait(kConfigPauseMs, false);
    if (plan.afterConfig) plan.afterConfig(flagw);
  }
  // 2: the address runs whatever came before, but cannot undo an earlier failure.
  if (flagw & 0x1) r = WriteAddress(d, snr) && r;
  if (on(0x2)) put(Bank::WChr, 7, 2, 6);
  if (on(0x8)) put(Bank::WChr, 124, 1, 96);
  if (on(0x10)) put(Bank::WInt, 16384, 1, 0);
  if (on(0x20)) {
    put(Bank::WLng, 32774, 1, 3);
    if (r && snr && snr->DevNum()) snr->DevNum()->SetText(std::to_string(d.MRegWLng(3)));
  }
  // 7: the meter's links, so that the block written back keeps those of the outputs outside the range.
  std::array<int16_t, 9> links{};
  if (plan.linkBlock && on(0x2000000)) {
    r = d.ReadWInt(27, 9, links) > 0;
    for (int32_t j = b; j <= plan.outEnd; ++j)
      if (j >= 0 && j < 9) links[static_cast<size_t>(j)] = d.MRegWChr(26 + j);
  }
  // 8: the channels.
  for (int32_t n = plan.chBeg; n <= plan.chEnd && r; ++n) {
    const int32_t f = 49264 + 96 * n, e = 52 + 32 * n;
    if (on(0x40)) {
      put(Bank::WChr, 96 + 32 * n, 1, 77 + 20 * n);
      if (r) put(Bank::WChr, 97 + 32 * n, 4, 78 + 20 * n);
    }
    if (on(0x80)) put(Bank::WChr, 118 + 32 * n, 4, 90 + 20 * n);
    if (on(0x400)) put(Bank::WInt, 16488 + n, 1, 25 + n);
    for (int32_t i = 0; i <= 6; ++i)
      if (on(0x800 << i)) put(Bank::WSng, f + 2 * i, 1, e + i);
    if (on(0x40000)) put(Bank::WSng, 49278 + 96 * n, 2, 59 + 32 * n);
    if (on(0x80000)) put(Bank::WSng, 49284 + 96 * n, 4, 61 + 32 * n);
    if (on(0x100000)) put(Bank::WSng, 49304 + 96 * n, 2, 71 + 32 * n);
    if (on(0x200000)) put(Bank::WSng, 49314 + 96 * n, 3, 75 + 32 * n);
    if (on(0x400000)) put(Bank::WSng, 49332 + 96 * n, 1, 83 + 32 * n);
  }
  // The geometry mark is judged after the channels whatever bit 0x40000 says, so that every geometry write is
  // read back.
  const bool geometry = r && (flagw & kGeometryBits) != 0;
  if (on(static_cast<int32_t>(0x80000000u))) {
    put(Bank::WChr, 321 + plan.chBeg, k, 229);
    if (r) put(Bank::WChr, 325 + plan.chBeg, k, 233);
  }
  // 10: the row's channel's dT0 and the calculation mode of its scheme.
  const int32_t L = snr ? snr->Link() : 0;
  const bool rowInRange = L >= 1 && L <= 4;
  if (snr && r && rowInRange) {
    snr->PVal(d.MRegWSng(72 + 32 * (L - 1)));
    snr->Pprm()->SetValueDev(snr->Pprm()->ValueCur());  // the meter's own, read back
    snr->CalcMode(CalcModeOfScheme(d.MRegWChr(plan.schemeElem(L - 1))));
  }
  if (on(0x800000)) put(Bank::WChr, 9 + b, m, 8 + b);
  if (on(0x1000000)) put(Bank::WChr, 18 + b, m, 17 + b);
  if (on(0x2000000)) {
    if (plan.linkBlock) {
      r = d.WriteWInt(27, 9, std::span<const int16_t>(links)) > 0;
    } else {
      put(Bank::WChr, 27, 2, 26);
    }
  }
  if (on(0x100)) put(Bank::WChr, 346 + plan.chBeg, k, 242 + plan.chBeg);
  if (on(0x200)) put(Bank::WChr, 350 + plan.chBeg, k, 246 + plan.chBeg);
  if (on(0x4000000)) put(Bank::WInt, 16388 + b, m, 4 + b);
  bool weights = false;
  if (on(0x8000000)) {
    put(Bank::WSng, 49152 + 2 * b, m, b);
    weights = r;
  }
  if (on(0x10000000)) put(Bank::WSng, 49170 + 2 * b, m, 9 + b);
  if (on(0x20000000)) put(Bank::WSng, 49238 + 2 * b, m, 43 + b);
  if (on(0x40000000)) put(Bank::WSng, 50176 + 2 * b, m, 312 + b);
  // 15: the pulse weights as the meter keeps them.
  if (weights && r) {
    r = d.ReadGroup({Bank::WSng, 49152 + 2 * b, m, b}) > 0;
    if (snr && r) snr->ImpulseWOutVal(d.MRegWSng(b) / 1000);
  }
  if (!geometry || !r) return r;
  // 16: the geometry the meter recomputed.
  for (int32_t n = plan.chBeg; n <= plan.chEnd && r; ++n) {
    r = d.ReadGroup({Bank::WSng, 49264 + 96 * n, 3, 52 + 32 * n}) > 0;
    if (r) r = d.ReadGroup({Bank::WSng, 49270 + 96 * n, 3, 55 + 32 * n}) > 0;
    if (r) r = d.ReadGroup({Bank::WSng, 49276 + 96 * n, 3, 58 + 32 * n}) > 0;
  }
  if (snr && r && rowInRange && (flagw & kDiameterBits) != 0) {
    const int32_t e = 58 + 32 * (L - 1);
    r = d.ReadGroup({Bank::WSng, 49276 + 96 * (L - 1), 1, e}) > 0;
    if (r) snr->DiameterVal(d.MRegWSng(e));
  }
  return r;
}

}  // namespace mc
