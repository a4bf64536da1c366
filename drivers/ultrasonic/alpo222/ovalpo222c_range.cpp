// The range table of the two-channel meter: K1, P1, K2, P2 of one channel and the common Kл, on the current row.
#include <array>
#include <limits>
#include <memory>

#include "base/splpubv.h"
#include "controls/rowedit/qrnedit.h"
#include "drivers/ultrasonic/alpo222/alpo222_protocol.h"
#include "drivers/ultrasonic/alpo222/ovalpo222c.h"
#include "link/device/dev_globals.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"

using stx::Variant;

namespace {
int32_t ChannelOf(int32_t nc, const OvSensor& dev) {
  if (nc == -1) nc = dev.Link() - 1;
  return nc == 0 || nc == 1 ? nc : 0;
}
}  // namespace

bool OvALPO222C::MakeRangePrm(QRNEdit& ed, bool flg) {
  RangeTableBuilt(ed);
  rows_ = us::BuildRangeTable(ed, flg, true, false);
  return true;
}

bool OvALPO222C::RangePrmChange(QRNEdit& ed, int16_t& Index, Variant& v, std::string&, bool&) {
  if (Index < 0) return true;
  if (Index == rows_.writeMode) {
    us::WriteModeChanged(ed, rows_, v);
  } else {
    us::MarkRed(ed, Index);
  }
  return true;
}

std::optional<float> OvALPO222C::CoefficientK(QRNEdit& ed, int32_t& Index) {
  return us::Coefficient(ed, rows_, Index, 0);
}
std::optional<float> OvALPO222C::CoefficientP(QRNEdit& ed, int32_t& Index) {
  return us::Coefficient(ed, rows_, Index, 1);
}
bool OvALPO222C::ChgCoeffK(QRNEdit& ed, float& NewValue) {
  us::ChgCoeff(ed, rows_, NewValue, 0);
  return true;
}
bool OvALPO222C::ChgCoeffP(QRNEdit& ed, float& NewValue) {
  us::ChgCoeff(ed, rows_, NewValue, 1);
  return true;
}

bool OvALPO222C::RangeDModeUpdate(QRNEdit& ed, int32_t& rdm) {
  us::ShowDMode(ed, rows_, rdm);
  return true;
}

int16_t OvALPO222C::RangeDMode(OvSensor* snr, int32_t nc) {
  if (snr && nc == -1) nc = snr->Link() - 1;
  if (nc != 0 && nc != 1) nc = 0;
  const int16_t mode = MRegWSng(78 + nc) == MRegWSng(82 + nc) && MRegWSng(80 + nc) == MRegWSng(84 + nc) ? 1 : 2;
  if (snr && snr->Link() - 1 == nc) snr->UseRangeDev(mode - 1);
  return mode;
}

bool OvALPO222C::ReadRange(QRNEdit& ed, bool, bool flagRead, int32_t nc) {
  const std::shared_ptr<OvSensor> dev = CurDev();
  if (!dev) return false;
  nc = ChannelOf(nc, *dev);
  // Without flagRead the table is filled from what the last read left, and is no read of the meter.
  const auto fill = [&](bool ok) {
    dev->UseRangeDev(-1);
    ed.Value(rows_.writeMode, Variant::FromLong(dev->UseRangePrj()));
    if (!ok) return false;
    ed.Value(rows_.velocity, Variant(MRegRSng(50 + nc)));
    ed.Value(rows_.flow, Variant(MRegRSng(52 + nc)));
    ed.Value(rows_.k1, Variant(MRegWSng(78 + nc)));
    ed.Value(rows_.p1, Variant(MRegWSng(80 + nc)));
    ed.Value(rows_.k2, Variant(MRegWSng(82 + nc)));
    ed.Value(rows_.p2, Variant(MRegWSng(84 + nc)));
    ed.Value(rows_.kl, Variant(MRegWSng(86)));
    ed.Value(rows_.devMode, Variant(SplPubV::RangeText(RangeDMode(dev.get(), nc), true)));
    ed.MarkClear();
    // The row's own coefficients follow only a table of its own channel (as its range mode does).
    const int32_t own = alpo222::Channel(dev->Link());
    if (nc == dev->Link() - 1) {
      dev->KVal(MRegWSng(78 + nc));
      dev->PVal(MRegWSng(80 + nc));
      // Read from the meter: the pair the meter holds.
      dev->Kprm()->SetValueDev(dev->Kprm()->ValueCur());
      dev->Pprm()->SetValueDev(dev->Pprm()->ValueCur());
    }
    dev->OverPrm(KPText(own));
    return true;
  };
  if (!flagRead) return fill(true);
  return ReadRangeTable(
      ed, [&] { return fill(ReadRSng(334, 4, RSng.From(50)) > 0 && ReadWSng(557, 9, WSng.From(78)) > 0); });
}

bool OvALPO222C::WriteRange(QRNEdit& ed, bool flg, int32_t nc) {
  const std::shared_ptr<OvSensor> dev = CurDev();
  if (!dev) return false;
  nc = ChannelOf(nc, *dev);
  const std::array<int16_t, 4> rows{rows_.k1, rows_.p1, rows_.k2, rows_.p2};
  // Every pair the write would change in the channel, K and P of a range, passes the coefficient rule against the
  // pair of that range the meter holds for the channel before anything is sent.
  static const char* const kNames[4] = {"К1", "Р1", "К2", "Р2"};
  // Nothing went: the table shows the channel's pairs and the Кл the meter holds, not the values it was refused or
  // declined.
  const auto showHeld = [&] {
    for (int32_t j = 0; j < 4; ++j)
      if (rows[static_cast<size_t>(j)] >= 0) ed.Value(rows[static_cast<size_t>(j)], Variant(MRegWSng(78 + 2 * j + nc)));
    if (rows_.kl >= 0) ed.Value(rows_.kl, Variant(MRegWSng(86)));
  };
  for (int32_t i = 0; i < 4; i += 2) {
    const int16_t kRow = rows[static_cast<size_t>(i)], pRow = rows[static_cast<size_t>(i + 1)];
    const float heldK = MRegWSng(78 + 2 * i + nc), heldP = MRegWSng(78 + 2 * (i + 1) + nc);
    const bool newK = kRow >= 0 && us::RowSingle(ed, kRow) != heldK;
    const bool newP = pRow >= 0 && us::RowSingle(ed, pRow) != heldP;
    if (!newK && !newP) continue;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double k = newK ? stx::CDbl(ed.Value(kRow)).value_or(nan) : heldK;
    const double p = newP ? stx::CDbl(ed.Value(pRow)).value_or(nan) : heldP;
    // The channel changes over at the raw transition flow it reports, whatever its pairs: the reading there under
    // the range's pair it holds bounds the range's flows.
    const double transition = heldK * static_cast<double>(MRegRSng(52 + nc)) + heldP;
    if (!KPGuard::LetPair(dev.get(), heldK, heldP, k, p, kNames[i], kNames[i + 1],
                          us::RangeContext(*dev, i / 2 + 1, transition))) {
      showHeld();
      return false;
    }
  }
  // The linear coefficient Кл multiplies what both channels read, in every range: a new one changes every reading
  // by its ratio to the one the meter holds, and passes the rule of such a coefficient before anything is sent.
  if (rows_.kl >= 0 && us::RowSingle(ed, rows_.kl) != MRegWSng(86) &&
      !KPGuard::LetScale(MRegWSng(86), stx::CDbl(ed.Value(rows_.kl)).value_or(std::numeric_limits<double>::quiet_NaN()),
                         "Кл")) {
    showHeld();
    return false;
  }
  bool ok = ReadWInt(393, 1, WChr.From(62)) > 0;
  bool changed = false;
  if (ok && MRegWChr(62) == 0) {
    for (int32_t i = 0; i < 4 && ok; ++i) {
      const int32_t e = 78 + 2 * i + nc;
      const float v = us::RowSingle(ed, rows[static_cast<size_t>(i)]);
      if (v == MRegWSng(e)) continue;
      const float before = MRegWSng(e);
      MRegWSng(e, v);
      changed = true;
      ok = WriteWSng(557 + 2 * (2 * i + nc), 1, std::span<const float>(WSng.From(e))) > 0;
      // The meter did not take it: the image keeps the meter's value, so the next write sends it again.
      if (!ok) MRegWSng(e, before);
    }
  } else if (ok) {
    std::array<float, 8> before{};
    for (int32_t k = 0; k < 8; ++k) before[static_cast<size_t>(k)] = MRegWSng(78 + k);
    bool any = false;
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t e = 78 + 2 * i;
      const float v = us::RowSingle(ed, rows[static_cast<size_t>(i)]);
      if (v != MRegWSng(e)) {
        MRegWSng(e, v);
        any = true;
      }
      if (MRegWSng(e + 1) != MRegWSng(e)) {
        MRegWSng(e + 1, MRegWSng(e));
        any = true;
      }
    }
    if (any) {
      changed = true;
      ok = WriteWSng(557, 8, std::span<const float>(WSng.From(78))) > 0;
      if (!ok)
        for (int32_t k = 0; k < 8; ++k) MRegWSng(78 + k, before[static_cast<size_t>(k)]);
    }
  }
  if (ok) {
    const float kl = us::RowSingle(ed, rows_.kl);
    if (kl != MRegWSng(86)) {
      const float before = MRegWSng(86);
      MRegWSng(86, kl);
      changed = true;
      ok = WriteWSng(573, 1, std::span<const float>(WSng.From(86))) > 0;
      if (!ok) MRegWSng(86, before);
    }
  }
  if (!ok) {
    ShowWriteError("WriteRange");
  } else if (changed) {
    ReadRange(ed, flg, true, nc);
  }
  if (changed) dev->StandartSet(-1);
  return ok;
}
