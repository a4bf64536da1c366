// The range table of the single-channel meter: K1, P1 for range 1, K2, P2 for range 2 and the transition point
// between them, on the current row.
#include <array>
#include <limits>
#include <memory>

#include "base/splpubv.h"
#include "controls/rowedit/qrnedit.h"
#include "drivers/common/values.h"
#include "drivers/ultrasonic/alpo311/alpo311_protocol.h"
#include "drivers/ultrasonic/alpo311/ovalpo311c.h"
#include "link/device/dev_globals.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"
#include "platform/ui/services.h"

using stx::Variant;
namespace ui = stx::ui;

bool OvALPO311C::MakeRangePrm(QRNEdit& ed, bool flg) {
  RangeTableBuilt(ed);
  rows_ = us::BuildRangeTable(ed, flg, false, flg);
  return true;
}

bool OvALPO311C::RangePrmChange(QRNEdit& ed, int16_t& Index, Variant& v, std::string&, bool&) {
  if (Index < 0) return true;
  if (Index == rows_.writeMode) {
    us::WriteModeChanged(ed, rows_, v);
    return true;
  }
  us::MarkRed(ed, Index);
  const std::shared_ptr<OvSensor> dev = CurDev();
  const double dn = dev ? dev->DiameterVal() : 0;
  const double x = stx::CDbl(v).value_or(0);
  // Without a diameter the other row has no value to follow: it stays as it is.
  if (Index == rows_.velocity) {
    if (const auto q = alpo311::EditFlow(x, dn)) {
      ed.Value(rows_.flow, Variant(static_cast<float>(*q)));
      us::MarkRed(ed, rows_.flow);
    }
  } else if (Index == rows_.flow) {
    if (const auto w = alpo311::EditVelocity(x, dn)) {
      ed.Value(rows_.velocity, Variant(static_cast<float>(*w)));
      us::MarkRed(ed, rows_.velocity);
    }
  }
  return true;
}

std::optional<float> OvALPO311C::CoefficientK(QRNEdit& ed, int32_t& Index) {
  return us::Coefficient(ed, rows_, Index, 0);
}
std::optional<float> OvALPO311C::CoefficientP(QRNEdit& ed, int32_t& Index) {
  return us::Coefficient(ed, rows_, Index, 1);
}
bool OvALPO311C::ChgCoeffK(QRNEdit& ed, float& NewValue) {
  us::ChgCoeff(ed, rows_, NewValue, 0);
  return true;
}
bool OvALPO311C::ChgCoeffP(QRNEdit& ed, float& NewValue) {
  us::ChgCoeff(ed, rows_, NewValue, 1);
  return true;
}

bool OvALPO311C::RangeDModeUpdate(QRNEdit& ed, int32_t& rdm) {
  us::ShowDMode(ed, rows_, rdm);
  return true;
}

int16_t OvALPO311C::RangeDMode(OvSensor* snr) {
  const int16_t mode = MRegWSng(120) == MRegWSng(122) && MRegWSng(121) == MRegWSng(123) ? 1 : 2;
  if (snr) snr->UseRangeDev(mode - 1);
  return mode;
}

std::optional<bool> OvALPO311C::ReadRange(QRNEdit& ed, bool) {
  const std::shared_ptr<OvSensor> dev = CurDev();
  if (!dev) return false;
  // The clock's read ends the table's: the table is taken as read only when it got through too.
  return ReadRangeTable(ed, [&] {
    const bool ok = ReadRSng(0xC002, 2, RSng.From(1)) > 0 && ReadWSng(0xC0F0, 4, WSng.From(120)) > 0 &&
                    ReadWSng(0xC0C8, 1, WSng.From(100)) > 0 && ReadWSng(0xC0D4, 1, WSng.From(106)) > 0;
    dev->UseRangeDev(-1);
    ed.Value(rows_.writeMode, Variant::FromLong(dev->UseRangePrj()));
    if (!ok) return false;
    const float k1 = MRegWSng(120), p1 = MRegWSng(121);
    ed.Value(rows_.velocity,
             Variant(static_cast<float>(alpo311::TransitionVelocity(p1, k1, MRegRSng(1), dev->DiameterVal()))));
    ed.Value(rows_.flow, Variant(static_cast<float>(k1 * MRegRSng(2) + p1)));
    ed.Value(rows_.k1, Variant(k1));
    ed.Value(rows_.p1, Variant(p1));
    ed.Value(rows_.k2, Variant(MRegWSng(122)));
    ed.Value(rows_.p2, Variant(MRegWSng(123)));
    ed.Value(rows_.devMode, Variant(SplPubV::RangeText(RangeDMode(dev.get()), true)));
    ed.MarkClear();
    dev->KVal(k1);
    dev->PVal(p1);
    // Read from the meter: the pair the meter holds.
    dev->Kprm()->SetValueDev(dev->Kprm()->ValueCur());
    dev->Pprm()->SetValueDev(dev->Pprm()->ValueCur());
    dev->OverPrm(KPText());
    const bool two = dev->UseRangeDev() > 0;
    dev->MainK(drv::KPFormat(two ? MRegWSng(122) : k1));
    dev->MainP(drv::KPFormat(two ? MRegWSng(123) : p1));
    if (ReadWLng(0x800A, 1, WLng.From(5)) <= 0) return false;
    TakeTimeShift(*dev);
    return true;
  });
}

std::optional<bool> OvALPO311C::WriteRange(QRNEdit& ed, bool flg) {
  const std::shared_ptr<OvSensor> dev = CurDev();
  if (!dev) return false;
  const std::array<int16_t, 4> rows{rows_.k1, rows_.p1, rows_.k2, rows_.p2};
  // Every pair the write would change, K and P of a range, passes the coefficient rule against the pair of that
  // range the meter holds before anything is sent.
  static const char* const kNames[4] = {"К1", "Р1", "К2", "Р2"};
  for (int32_t i = 0; i < 4; i += 2) {
    const int16_t kRow = rows[static_cast<size_t>(i)], pRow = rows[static_cast<size_t>(i + 1)];
    const float heldK = MRegWSng(120 + i), heldP = MRegWSng(121 + i);
    const bool newK = kRow >= 0 && us::RowSingle(ed, kRow) != heldK;
    const bool newP = pRow >= 0 && us::RowSingle(ed, pRow) != heldP;
    if (!newK && !newP) continue;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double k = newK ? stx::CDbl(ed.Value(kRow)).value_or(nan) : heldK;
    const double p = newP ? stx::CDbl(ed.Value(pRow)).value_or(nan) : heldP;
    // The meter changes over at the raw transition flow it reports, whatever its pairs: the reading there under the
    // range's pair it holds bounds the range's flows.
    const double transition = heldK * static_cast<double>(MRegRSng(2)) + heldP;
    if (!KPGuard::LetPair(dev.get(), heldK, heldP, k, p, kNames[i], kNames[i + 1],
                          us::RangeContext(*dev, i / 2 + 1, transition))) {
      // Nothing went: the table shows the pairs the meter holds, not the values it was refused or declined.
      for (int32_t j = 0; j < 4; ++j)
        if (rows[static_cast<size_t>(j)] >= 0) ed.Value(rows[static_cast<size_t>(j)], Variant(MRegWSng(120 + j)));
      return false;
    }
  }
  // The transition is the meter's own: it reports it and takes no write of it. One typed is not sent, and the operator
  // is told so, not left to find it gone at the next read.
  const auto typed = [&](int16_t row, float held) { return row >= 0 && us::RowSingle(ed, row) != held; };
  const float k1 = MRegWSng(120), p1 = MRegWSng(121);
  const bool transitionTyped =
      typed(rows_.velocity, static_cast<float>(alpo311::TransitionVelocity(p1, k1, MRegRSng(1), dev->DiameterVal()))) ||
      typed(rows_.flow, static_cast<float>(k1 * MRegRSng(2) + p1));
  if (transitionTyped) ui::MsgBox(kTransitionNotWrittenText, ui::vbExclamation | ui::vbSystemModal, "WriteRange");
  bool wrote = false;
  for (int32_t i = 0; i < 4; ++i) {
    const float v = us::RowSingle(ed, rows[static_cast<size_t>(i)]);
    const int32_t e = 120 + i;
    if (v == MRegWSng(e)) continue;
    const float before = MRegWSng(e);
    MRegWSng(e, v);
    if (WriteWSng(0xC0F0 + 2 * i, 1, std::span<const float>(WSng.From(e))) <= 0) {
      // The meter did not take it: the image keeps the meter's value, so the next write sends it again.
      MRegWSng(e, before);
      ShowWriteError("WriteRange");
      if (wrote) dev->StandartSet(-1);
      return false;
    }
    wrote = true;
  }
  // The meter's transition back in place of the one typed.
  if (!wrote) return transitionTyped ? ReadRange(ed, flg).value_or(false) : true;
  const bool r = ReadRange(ed, flg).value_or(false);
  dev->StandartSet(-1);
  return r;
}
