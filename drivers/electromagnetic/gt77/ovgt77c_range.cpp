#include "drivers/electromagnetic/gt77/ovgt77c.h"

#include <array>
#include <memory>
#include <span>

#include "base/lists.h"
#include "drivers/electromagnetic/gt77/gt77_protocol.h"
#include "link/device/dev_globals.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"
#include "platform/text/vbstring.h"

em::RangeMap OvGT77C::Map() const { return {0x4005, 5, 0xC002, 1, 0xC000, 0}; }

// Firmware 5 keeps only the boundaries between neighbouring ranges: the upper bound of a range is the lower bound
// of the next one.
bool OvGT77C::TwoBounds(const OvSensor* snr) const { return snr && snr->DevVer() == 5; }

double OvGT77C::DefaultBoundary(const OvSensor& snr) const {
  const auto& b = SplPubV::Lists().RangeBounds;
  switch (snr.DevVer()) {
    case 4:
    case 5:
      return b[2];
    case 3:
    case 6:
    case 7:
      return b[3];
    default:
      return b[1];
  }
}

int32_t OvGT77C::RangeCalcMode(const OvSensor& snr, bool several) const {
  // These executions are fitted by their own method, one range or several.
  if (stx::Like(snr.DMode(), "[45][1457]#[ЛФ][!+]*")) return several ? 8 : 7;
  return several ? 4 : 0;
}

bool OvGT77C::ReadBounds(const OvSensor& snr) {
  if (snr.DevVer() != 5) return em::RangeDriver::ReadBounds(snr);
  // The image is completed from the two boundaries, so the table and the range mode see six bounds.
  WInt.Set(5, 0);
  bool ok = ReadHold(0x4006, 1, WInt.From(6)) > 0;
  WInt.Set(7, WInt(6));
  if (ok) ok = ReadHold(0x4008, 1, WInt.From(8)) > 0;
  WInt.Set(9, WInt(8));
  WInt.Set(10, 10000);
  return ok;
}

void OvGT77C::KeepRangeRead(const OvSensor& snr) {
  const int32_t from = snr.UseRangePrj() < 0 ? 1 : 5;
  for (int32_t k = 0; k < 4; ++k) mKPSet[static_cast<size_t>(k)] = WSng(from + k);
}

bool OvGT77C::ReadRangeTail(OvSensor& snr) {
  if (snr.DevVer() != 7) return true;
  // A failed clock read fails the read without a box of its own.
  if (ReadHold(0x800A, 1, WLng.From(5)) <= 0) return false;
  snr.TimeShift(static_cast<float>(gt77_protocol::TimeShiftHours(WLng(5), gt77_protocol::LocalDaysNow())));
  return true;
}

std::optional<bool> OvGT77C::WriteAllKP(double& cK, double& cP, double& cDiv) {
  const std::shared_ptr<OvSensor> dev = CurDev();
  if (!dev) return false;
  const double c3 = cDiv > 0 ? cK / cDiv : cK;
  // The pair passes the coefficient rule against range I's before anything is sent; the reverse K follows K, so it
  // is only checked to be one the meter can take.
  if (!KPGuard::LetPair(dev.get(), WSng(1), WSng(2), cK, cP) || !KPGuard::Let(0, c3, "K-")) return false;
  const std::array<float, 4> values{static_cast<float>(cK), static_cast<float>(cP), static_cast<float>(c3), 0.0f};
  bool ok = true;
  bool changed = false;
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t e = 1 + 4 * i;
    std::array<float, 4> before{};
    bool differs = false;
    for (int32_t j = 0; j < 4; ++j) {
      before[static_cast<size_t>(j)] = WSng(e + j);
      if (WSng(e + j) != values[static_cast<size_t>(j)]) differs = true;
    }
    if (!differs) continue;
    changed = true;
    // After a failed write the later ranges stay as the meter holds them, so a repeated write sends them all.
    if (!ok) continue;
    for (int32_t j = 0; j < 4; ++j) WSng.Set(e + j, values[static_cast<size_t>(j)]);
    if (WriteHold(0xC002 + 8 * i, 4, std::span<const float>(WSng.From(e))) <= 0) {
      for (int32_t j = 0; j < 4; ++j) WSng.Set(e + j, before[static_cast<size_t>(j)]);
      ok = false;
    }
  }
  if (!ok) ShowWriteError("WriteAllKP");
  if (changed) dev->StandartSet(-1);
  return ok;
}
