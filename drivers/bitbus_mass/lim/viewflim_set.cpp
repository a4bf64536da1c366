// "Установить" of the LIM window (the template of the channel's measuring section, then the model's standard
// settings) and what the three editors do when the operator changes a row or presses a command.
#include <cmath>
#include <string>

#include "base/splpubv.h"
#include "config/settings.h"
#include "drivers/bitbus_mass/lim/ovlimc.h"
#include "drivers/bitbus_mass/lim/viewflim.h"
#include "drivers/common/view_limits.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"
#include "link/device/pulseguard.h"
#include "platform/basic/variant.h"
#include "platform/ui/services.h"
#include "rig/rulm.h"

using stx::Variant;

namespace {
// The flow in m3/h at 10.6 m/s through a circle of 1 mm diameter.
constexpr double kQmaxPerMm2 = 0.029970793915247;
// 4000 / pi: K = F 4000 / (pi D^2 6.4) gives F pulses per second at 6.4 m/s.
constexpr double kPulsePerMm2 = 1273.23954473516;
constexpr double kPulseCap = 999;
}  // namespace

double ViewFLIM::HeldPhase() const {
  const int32_t v = drv_.MRegWInt(19);
  return v == 0 || v == 1 ? static_cast<double>(drv_.MRegWSng(3 + 2 * v)) : std::nan("");
}

bool ViewFLIM::LetPhase() {
  const int32_t held = drv_.MRegWInt(19);
  const int32_t v = mRowVariant >= 0 ? RowInt16(ParamDev, mRowVariant) : held;
  if (v != 0 && v != 1) return true;
  // The phase row shows the phase velocity of the variant its row shows.
  const double k = mGeoPhase >= 0 && !ParamGmc.Text(mGeoPhase).empty()
                       ? static_cast<double>(RowSingle(ParamGmc, mGeoPhase))
                       : static_cast<double>(drv_.MRegWSng(3 + 2 * v));
  const double heldK = HeldPhase();
  if (static_cast<float>(k) == static_cast<float>(heldK)) return true;
  // The delay, the meter's P, is no part of the judgement: it goes as the window holds it.
  const double p = drv_.MRegWSng(kSlotDelay);
  KPGuard::PairContext ctx;
  ctx.heldDiameter = drv_.MRegWSng(14);
  return KPGuard::LetPair(mSnr, heldK, p, k, p, "K", "P", ctx);
}

void ViewFLIM::SetDefaults() {
  // One command: the K asked about here is not asked again by the writes that follow.
  const KPGuard::Command command("Установить");
  {
    const double heldK = HeldPhase();
    const double p = drv_.MRegWSng(kSlotDelay);
    KPGuard::PairContext ctx;
    ctx.heldDiameter = drv_.MRegWSng(14);
    if (!(static_cast<float>(heldK) == kStdPhase) && !KPGuard::LetPair(mSnr, heldK, p, kStdPhase, p, "K", "P", ctx)) {
      stx::ui::MsgBox("Значения параметров по умолчанию не установлены.",
                      stx::ui::vbExclamation | stx::ui::vbOKOnly | stx::ui::vbSystemModal, KPGuard::Title());
      return;
    }
  }
  const PulseGuard::StandardSetUp setUp;
  auto put = [](QRNEdit& t, int16_t row, const Variant& v) {
    if (row >= 0) t.Value(row, v);
  };
  if (mScheme != 1 && mScheme != 2) {
    put(ParamDev, mRowScheme, I16(2));
    ShowGeometry(2);
  }
  const CfgGlobals& g = Cfg();
  if (ParamDev.Text(mRowGroup).empty() && !g.TmplGroup.empty()) ParamDev.Text(mRowGroup, g.TmplGroup);
  if (ParamDev.Text(mRowSubgroup).empty() && !g.TmplSubgroup.empty()) ParamDev.Text(mRowSubgroup, g.TmplSubgroup);
  if (mSnr) {
    const int32_t s = mSnr->UnOutN();
    if (s == 0 || s == 1) {
      const auto i = static_cast<size_t>(s);
      bool pipe = false;
      if (g.TmplCircumference[i] > 0) {
        put(ParamGmc, mGeoCirc, Sng(g.TmplCircumference[i]));
        pipe = true;
      }
      if (g.TmplWall[i] > 0) {
        put(ParamGmc, mGeoWall, Sng(g.TmplWall[i]));
        pipe = true;
      }
      if (pipe) {
        // The meter derives both diameters from the circumference and wall: the image's values are not sent.
        put(ParamGmc, mGeoOuter, Sng(drv_.MRegWSng(12)));
        put(ParamGmc, mGeoInner, Sng(drv_.MRegWSng(14)));
      }
      if (g.TmplMaterial[i] >= 0) put(ParamGmc, mGeoWallMat, I16(g.TmplMaterial[i]));
      if (g.TmplRoughness[i] > 0) put(ParamGmc, mGeoRough, Sng(g.TmplRoughness[i]));
      if (g.TmplAxialBase[i] > 0) put(ParamGmc, mGeoAxial, Sng(g.TmplAxialBase[i]));
    }
  }
  WriteDevice();

  mInnerDmr = drv_.MRegWSng(14);
  const double D = mInnerDmr;
  put(ParamDev, mRowAnsDelay, I16(g.RtsDelay));
  put(ParamDev, mRowByteDelay, I16(5));
  put(ParamDev, mRowMeasOn, I16(1));
  put(ParamDev, mRowAgc, I16(1));
  put(ParamDev, mRowVmax, Sng(10.6f));
  put(ParamDev, mRowQlo, Sng(0));
  put(ParamDev, mRowQhi, Sng(static_cast<float>(D * D * kQmaxPerMm2)));
  put(ParamDev, mRowCut, Sng(0));
  put(ParamDev, mRowOutLevel, I16(1));
  if (RowInt16(ParamDev, mRowOutType) != 3) LinkChoices(3, false);
  put(ParamDev, mRowOutType, I16(3));
  put(ParamDev, mRowOutLink, I16(3));
  put(ParamDev, mRowPulse, I16(1));
  put(ParamDev, mRowFmax, Sng(3000));
  const double F = stx::CDbl(ParamDev.Value(mRowFmax)).value_or(3000);
  double K = kPulsePerMm2 * F / (6.4 * D * D);
  // A pipe of no diameter gives no finite constant: the largest the row takes.
  if (!(K <= kPulseCap)) K = kPulseCap;
  put(ParamDev, mRowKp, Sng(static_cast<float>(stx::CDbl(Variant(SplPubV::FormatSignif(K, 2))).value_or(K))));
  put(ParamDev, mRowProbeV, I16(1));
  if (RowInt16(ParamDev, mRowVariant) != 1) {
    put(ParamDev, mRowProbes, I16(drv_.MRegWInt(22)));
    put(ParamDev, mRowProbeF, I16(drv_.MRegWInt(23)));
    put(ParamGmc, mGeoPhase, Sng(drv_.MRegWSng(5)));
  }
  put(ParamDev, mRowVariant, I16(1));
  const int32_t m = mSnr ? mSnr->Feature() : 0;
  if (m >= 0) put(ParamDev, mRowProbeF, I16(m == 2 || m == 5 ? 45 : 40));
  put(ParamDev, mRowProbes, I16(5));
  put(ParamDev, mRowMedian, I16(7));
  put(ParamDev, mRowArith, I16(200));
  put(ParamDev, mRowDt0, Sng(0));
  put(ParamDev, mRowDelay, Sng(0));
  put(ParamGmc, mGeoPhase, Sng(kStdPhase));
  put(ParamExt, mRowThreshold, I16(3000));
  put(ParamExt, mRowLiquid, I16(0));
  put(ParamGmc, mGeoLining, I16(0));
  WriteDevice();
  ReadDevice(0);
}

// ---------------------------------------------------------------------------------------------------- events
void ViewFLIM::DevChange(int16_t Index, Variant& v, std::string& s, bool& Ok) {
  if (Index < 0) return;
  if (Index == mRowKp && PulseGuard::RefusedEntry(v, ParamDev.ItemCaption(Index), kKpScale)) {
    Ok = false;
    return;
  }
  // An address no meter answers at, or a filter length the meter does not keep, is refused with words and the
  // edit stays open: never given back in silence, nor made the longest or shortest length (the meter's own 0 made
  // 1 could never be put back).
  std::string why;
  if (Index == mRowNode) {
    why = drv::NodeRefusal(ParamDev.ItemCaption(Index), v);
  } else if (Index == mRowMedian || Index == mRowArith) {
    why = drv::WholeRefusal(ParamDev.ItemCaption(Index), v, 0, Index == mRowMedian ? kMedianMax : kArithMax);
  }
  if (drv::SayRefused(why)) {
    Ok = false;
    return;
  }
  ParamDev.ItemColorVal(Index, kRed);
  if (Index == mRowShift) {
    const double x = std::floor(2 * stx::CDbl(v).value_or(0) + 0.5) / 2;
    v = Variant(x);
    s = stx::CStr(v);
  } else if (Index == mRowMedian || Index == mRowArith) {
    const auto x = static_cast<int32_t>(stx::CLng(v).value_or(0));
    v = I16(x);
    s = std::to_string(x);
  } else if (Index == mRowScheme) {
    ShowGeometry(stx::CLng(v).value_or(0));
  } else if (Index == mRowOutType) {
    const int32_t t = stx::CLng(v).value_or(-1);
    LinkChoices(t, false);
    if (t >= 0 && t <= 3) ParamDev.Value(mRowOutLink, I16(t > 0 ? drv_.MRegWInt(47 - t) : 0));
  } else if (Index == mRowVariant) {
    const int32_t x = stx::CLng(v).value_or(-1);
    if (x == 0 || x == 1) {
      ParamDev.Value(mRowProbes, I16(drv_.MRegWInt(20 + 2 * x)));
      ParamDev.Value(mRowProbeF, I16(drv_.MRegWInt(21 + 2 * x)));
      if (mGeoPhase >= 0) ParamGmc.Value(mGeoPhase, Sng(drv_.MRegWSng(3 + 2 * x)));
    } else {
      ParamDev.Text(mRowProbes, "");
      ParamDev.Value(mRowProbeF, Variant(std::string()));
      ParamGmc.Value(mGeoPhase, Variant(std::string()));
    }
  }
}

void ViewFLIM::DevCmdPress(int16_t Index) {
  if (Index < 0) return;
  if (Index == mCmdRead) {
    ReadDevice(0);
  } else if (Index == mCmdWrite) {
    WriteDevice();
  } else if (Index == mCmdSet) {
    SetDefaults();
  } else if (Index == mCmdTmpl) {
    EditTemplate();
  }
}

void ViewFLIM::ExtChange(int16_t Index, Variant& v, std::string&, bool&) {
  if (Index < 0) return;
  ParamExt.ItemColorVal(Index, kRed);
  if (Index == mRowTemp) {
    const double T = stx::CDbl(v).value_or(0);
    ParamExt.Value(mRowTabSpeed, Variant(RulM::WaterSoundSpeed(T)));
    ParamExt.Value(mRowTabVisc, Variant(RulM::WaterKinVisc(T)));
  } else if (Index == mRowModel) {
    // A name of the object is offered only where the meter has none of its own yet.
    if (mObjectName.empty() || (mGroupName.empty() && mSubgroupName.empty() && mObjectName == "Объект 1")) {
      const char* name = nullptr;
      switch (stx::CLng(v).value_or(-1)) {
        case 0:
        case 3:
          name = "Цепи";
          break;
        case 1:
        case 4:
          name = "Линейка";
          break;
        case 2:
        case 5:
          name = "Малая линейка";
          break;
        default:
          break;
      }
      if (name) ParamDev.Text(mRowObject, name);
      ParamDev.ItemColorVal(mRowObject, kRed);
    }
  } else if (Index == mRowSection) {
    mMeasSection = stx::CLng(v).value_or(-1);
    if (mSnr) mSnr->UnOutN(mMeasSection);
  }
}

void ViewFLIM::GmcChange(int16_t Index, Variant&, std::string&, bool&) {
  if (Index < 0) return;
  ParamGmc.ItemColorVal(Index, kRed);
  if (RowInt16(ParamDev, mRowScheme) >= 5) return;
  // The pipe is given either by its circumference or by its outer diameter: the first changed locks the other.
  if (Index == mGeoCirc) ParamGmc.CanEdit(mGeoOuter, false);
  if (Index == mGeoOuter) ParamGmc.CanEdit(mGeoCirc, false);
  bool tpl = Index == mTplGroup || Index == mTplSubgroup;
  for (size_t i = 0; i < 2; ++i)
    for (int16_t r : {mTplCirc[i], mTplWall[i], mTplMat[i], mTplRough[i], mTplAxial[i]}) tpl = tpl || Index == r;
  if (tpl) ParamGmc.CmdEnabled(mCmdAccept, true);
}

void ViewFLIM::GmcCmdPress(int16_t Index) {
  if (Index < 0) return;
  if (Index == mCmdCal) {
    Calibrate();
  } else if (Index == mCmdAccept || Index == mCmdCancel) {
    AcceptTemplate(Index);
  }
}
