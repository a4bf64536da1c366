#include "link/device/kpchange.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/splpubv.h"
#include "base/unittables.h"
#include "base/water.h"
#include "config/settings.h"
#include "link/device/ovsensor.h"
#include "params/paramc.h"
#include "platform/basic/format.h"
#include "platform/basic/variant.h"
#include "rig/rulm.h"

namespace KPChange {
namespace {

// P of these types is kept in m3/h: it enters the rule divided by 0.06 to be l/min.
double PUnit(int32_t type) { return type == 3 || type == 5 ? 0.06 : 1.0; }

// The row family's P factor per mm of diameter: a change of P by 1 moves the raw flow (m3/h) by D times this.
constexpr double kRowPPerMm = 3.180862562;

// Points looked at on a stretch of the range.
constexpr int kSteps = 32;

RigFlowsSource& RigFlows() {
  static RigFlowsSource source;
  return source;
}

// The diameter of the per-diameter list nearest to the row's, the row's own when the list is empty.
double NominalDiameter(double diameter) {
  const std::vector<double>& list = SplPubV::DnList();
  const int32_t i = SplPubV::NearestIndex(diameter, list, 1);
  return i >= 0 ? list[static_cast<size_t>(i)] : diameter;
}

// The water's sound speed (km/s) at the rig's temperature, as the runs take it.
double SoundSpeed() {
  const SplPubV::WaterState& w = SplPubV::Water();
  return w.WaterSoundSpeed > 0 ? w.WaterSoundSpeed : RulM::WaterSoundSpeed(w.WaterTemp);
}

}  // namespace

double RowFactor(int32_t calcType, double diameter) {
  if (!(diameter > 0)) return 0;
  if (calcType == 1) return diameter * kRowPPerMm;
  if (calcType == 6) return diameter * kRowPPerMm * 0.86;
  return 0;
}

std::optional<double> ReadingChange(int32_t calcType, double diameter, double rowFactor, double Kheld, double Pheld,
                                    double K, double P, double flow, double newDiameter) {
  if (!(flow > 0) || Kheld == 0 || !std::isfinite(Kheld) || !std::isfinite(Pheld)) return std::nullopt;
  // A new diameter is measured against the held one: without it nothing tells what the change does.
  const bool newD = newDiameter > 0 && std::isfinite(newDiameter) && newDiameter != diameter;
  if (newD && !(diameter > 0)) return std::nullopt;
  // A meter that measures velocity reads the flow over the bore it holds.
  const double bore = newD ? (newDiameter / diameter) * (newDiameter / diameter) : 1;
  double change;
  switch (calcType) {
    case 0:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8: {
      // reading = K raw + P (l/min, P in its unit): the raw flow is what the held pair reads as flow.
      const double mcp = PUnit(calcType);
      const double q = flow * 60;
      const double raw = (q - Pheld / mcp) / Kheld * bore;
      change = (K * raw + P / mcp) / q - 1;
      break;
    }
    case 1:
    case 6: {
      // reading = K (raw + (P0 - P) G) in m3/h, as the error column has it: a larger P reads less.
      // These are ultrasonic meters: their raw flow is the velocity they measure over the bore they hold, so a new
      // diameter moves the raw flow by the bore's ratio whatever P is; and G grows with the diameter, so that every
      // P but 0 takes off more or less of it as well.
      if (rowFactor == 0) return std::nullopt;
      const double q = flow * 3.6;
      const double newFactor = newD ? rowFactor * newDiameter / diameter : rowFactor;
      const double raw = (q / Kheld + Pheld * rowFactor) * bore;
      change = K * (raw - P * newFactor) / q - 1;
      break;
    }
    case 2: {
      // reading = m (K + P term), m and term the rule's for the flow the held pair reads.
      if (!(diameter > 0)) return std::nullopt;
      const CfgGlobals& cfg = Cfg();
      const double q = flow * cfg.FlowTimeMul / cfg.FlowVolDiv;
      double term = 0;
      const double m = RulM::K3Rule(diameter, q, Kheld, Pheld, term);
      if (!(m > 0)) return std::nullopt;
      change = m * (K + P * term) * bore / q - 1;
      break;
    }
    case 9: {
      // The sound-speed method: K is the sound speed the meter takes for the water, and it reads in proportion to
      // sqrt(K² - c²), c the water's at the rig's temperature (the fit of the method and its error column read so
      // too). Its P, the meter's delay, is no part of that conversion: a pair with another P has no rule here.
      if (static_cast<float>(P) != static_cast<float>(Pheld)) return std::nullopt;
      // The held K written again leaves its factor as it is: the bore alone moves the reading.
      if (static_cast<float>(K) == static_cast<float>(Kheld)) {
        change = bore - 1;
        break;
      }
      const double c = SoundSpeed();
      const double held = Kheld * Kheld - c * c, now = K * K - c * c;
      if (!(c > 0) || !(held > 0)) return std::nullopt;
      // A K at or below the water's sound speed reads nothing.
      change = (now > 0 ? std::sqrt(now / held) : 0.0) * bore - 1;
      break;
    }
    default:
      // No rule for the pair; a diameter written alone changes the reading by the bore all the same, as every
      // meter here makes a velocity a flow over the bore it holds.
      // The pair as the meter keeps it: single-precision numbers.
      if (!newD || static_cast<float>(K) != static_cast<float>(Kheld) ||
          static_cast<float>(P) != static_cast<float>(Pheld))
        return std::nullopt;
      change = bore - 1;
      break;
  }
  if (!std::isfinite(change)) return std::nullopt;
  // A reading pushed below nothing is nothing: the meter gives no pulses for a flow under zero.
  return std::max(change, -1.0);
}

std::optional<Change> Largest(int32_t calcType, double diameter, double rowFactor, double Kheld, double Pheld, double K,
                              double P, double lo, double hi, double skipLo, double skipHi, double newDiameter) {
  std::optional<Change> largest;
  const auto look = [&](double flow) {
    const std::optional<double> c = ReadingChange(calcType, diameter, rowFactor, Kheld, Pheld, K, P, flow, newDiameter);
    if (c && (!largest || std::fabs(*c) > std::fabs(largest->Amount))) largest = Change{flow, *c};
  };
  const auto stretch = [&](double from, double to) {
    if (!(from > 0) || !(to >= from)) return;
    for (int i = 0; i <= kSteps; ++i) look(from * std::pow(to / from, static_cast<double>(i) / kSteps));
  };
  if (skipHi > skipLo && skipLo > 0) {
    // Both sides of the stretch: below it and above it.
    if (lo < skipLo) stretch(lo, std::min(hi, skipLo));
    if (hi > skipHi) stretch(std::max(lo, skipHi), hi);
  } else {
    stretch(lo, hi);
  }
  return largest;
}

double FlowAt(double diameter, double v) {
  if (!(diameter > 0)) return 0;
  const double d = NominalDiameter(diameter) / 1000;
  return v * std::numbers::pi / 4 * d * d * 1000;
}

void SetRigFlows(RigFlowsSource source) { RigFlows() = std::move(source); }

double HeldDiameter(const OvSensor& dev) {
  if (const OvLbMod::PrmValue told = dev.MeterD(); !told.val.IsEmpty()) {
    const double d = stx::CDbl(told.val).value_or(0);
    if (d > 0 && std::isfinite(d)) return d;
  }
  return dev.DiameterVal();
}

bool MeterRange(const OvSensor& dev, double& lo, double& hi) {
  const double D = HeldDiameter(dev);
  const double maxQ = dev.MaxQ() / 60;
  double top = maxQ;
  // Past 270 mm the full scale is set for half the velocity.
  if (!(top > 0) && D > 0) top = FlowAt(D, NominalDiameter(D) < 270 ? kFullScaleVelocity : kFullScaleVelocity / 2);
  bool known = top > 0 && std::isfinite(top);
  if (known) {
    double bottom = D > 0 ? FlowAt(D, kSlowVelocity) : top / 10;
    if (!(bottom > 0) || bottom > top) bottom = top / 10;
    lo = bottom;
    hi = top;
  }
  double runLo = 0, runHi = 0;
  if (D > 0 && RigFlows() && RigFlows()(D, dev.DevName(), dev.DevNumTxt(), runLo, runHi) && runLo > 0 &&
      runHi >= runLo && std::isfinite(runHi)) {
    lo = known ? std::min(lo, runLo) : runLo;
    hi = known ? std::max(hi, runHi) : runHi;
    known = true;
  }
  return known;
}

const char* FlowUnitName() {
  static const char* const units[] = {"л/мин", "м3/час", "м3/с", "л/с"};
  const int16_t u = Cfg().FlowUnit;
  return u >= 0 && u < 4 ? units[u] : units[0];
}

std::string FlowText(double lps) {
  const CfgGlobals& cfg = Cfg();
  return stx::Format(lps * cfg.FlowTimeMul / cfg.FlowVolDiv, "0.000");
}

}  // namespace KPChange
