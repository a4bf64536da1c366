// The row, K3-rule and sound-speed methods of CalcKPC.
#include <cmath>
#include <vector>

#include "base/splpubv.h"
#include "config/settings.h"
#include "native/bind/nativebind.h"
#include "platform/basic/format.h"
#include "platform/basic/numeric.h"
#include "rig/rulm.h"
#include "runs/calckp.h"
#include "runs/calckp_internal.h"

using calckp_detail::ErrFactor;
using calckp_detail::Included;

namespace {

// The row family's P factor per mm of diameter: a change of P by 1 moves the raw flow (m3/h) by D times this.
constexpr double kRowPPerMm = 3.180862562;
// 4000 / pi: a flow in litres per second over D squared (mm2) gives the velocity in m/s.
constexpr double kVelocityPerMm2 = 1273.239545;
// The slow runs whose offset the row method corrects.
constexpr double kSlowVelocity = 0.5;
constexpr double kOffsetMiss = 0.01;

}  // namespace

double CalcKPC::CalcKPRul(const FitInput& in) {
  const double D = in.Row.DiameterVal;
  if (!in.Row.HasDevice || D == 0 || in.Records.empty()) {
    Kc = Pc = 0;
    return -2;
  }
  const CfgGlobals& cfg = Cfg();
  const double c = ErrFactor(in.Row) / cfg.FlowVolDiv;
  std::vector<double> X, Y, references, readings;
  for (const ProtValues* rec : in.Records) {
    if (!Included(rec) || rec->WorkTime == 0) continue;
    const double q = rec->Volume / rec->WorkTime * cfg.FlowTimeMul / cfg.FlowVolDiv;
    double term = 0;
    const double m = RulM::K3Rule(D, q, rec->KVal, rec->PVal, term);
    if (!(m > 0 && term > 0)) continue;
    X.push_back(term);
    Y.push_back(rec->TmlVolume / rec->WorkTime * cfg.FlowTimeMul * c / m);
    references.push_back(rec->TmlVolume / rec->WorkTime);
    readings.push_back(rec->Volume / rec->WorkTime);
  }
  Kc = in.Records.front()->KVal;
  Pc = in.Records.front()->PVal;
  if (X.empty()) {
    Kc = Pc = 0;
    return -2;
  }
  // Runs at one flow differ by their scatter, and so do their terms: a line through them is that scatter, as for
  // the linear rules. K, the rule's level, is kept and P alone brings the runs to the reference on average (the
  // least squares of the line through K).
  if (!calckp_detail::SpansFlows(references, readings)) {
    KeptK = true;
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < X.size(); ++i) {
      if (!std::isfinite(X[i]) || !std::isfinite(Y[i])) continue;
      sxy += X[i] * (Y[i] - Kc);
      sxx += X[i] * X[i];
    }
    if (sxx > 0) Pc = sxy / sxx;
    return 0;
  }
  // The family's rule is flow = m (K + P term): the slope is P and the offset K.
  return stx::native::reg_d(X.data(), Y.data(), static_cast<uint32_t>(X.size()), &Pc, &Kc);
}

double CalcKPC::CalcKPRow(const FitInput& in, double cs) {
  std::vector<double> X, Y, V;
  double K0 = 0, P0 = 0, G = 0, A = 0;
  for (const ProtValues* rec : in.Records) {
    if (!Included(rec) || rec->KVal == 0 || rec->WorkTime == 0) continue;
    if (X.empty()) {
      K0 = rec->KVal;
      P0 = rec->PVal;
      G = rec->Diameter * kRowPPerMm * cs;
      A = kVelocityPerMm2 / (rec->Diameter * rec->Diameter);
      RowPFactor = G;
    }
    // The device's raw flow in m3/h as it would have been with P0.
    X.push_back(rec->Volume * 3.6 / rec->WorkTime / rec->KVal + (rec->PVal - P0) * G);
    Y.push_back(rec->TmlVolume * 3.6 / rec->WorkTime);
    V.push_back(rec->TmlVolume / rec->WorkTime * A);
  }
  double result;
  if (X.empty()) {
    Kc = Pc = 0;
    result = -2;
  } else {
    double S = 0;
    int32_t m = 0;
    for (std::size_t i = 0; i < X.size(); ++i) {
      if (V[i] < kSlowVelocity && std::fabs(K0 * X[i] / Y[i] - 1) > kOffsetMiss) {
        S += K0 * X[i] - Y[i];
        ++m;
      }
    }
    // Without a diameter G is 0 and no offset can be turned into P.
    if (m >= 1 && K0 != 0 && G != 0) {
      const double d = S / (m * K0 * G);
      Pc = P0 + d;
      for (double& x : X) x -= G * d;
    } else {
      Pc = P0;
    }
    const double r = SplPubV::RatioScale(X, Y);
    if (r >= 0) {
      Kc = r;
      result = 0;
    } else {
      Kc = Pc = 0;
      result = r;
    }
  }
  // The pair goes into the device as the operator reads it.
  Kc = stx::Val(SplPubV::FormatSignif(Kc, 5));
  Pc = stx::Val(stx::Format(Pc, "0.######"));
  return result;
}

double CalcKPC::CalcFV(const FitInput& in, double /*mcp*/) {
  if (in.Records.empty()) {
    Kc = Pc = 0;
    return -2;
  }
  int32_t n = 0;
  double S = 0;
  for (const ProtValues* rec : in.Records) {
    // A run without a reference or a device volume has no volume ratio.
    if (!Included(rec) || rec->Volume == 0 || rec->TmlVolume == 0) continue;
    ++n;
    const double c = RulM::WaterSoundSpeed(rec->WaterTemp);
    const double g = rec->Volume / rec->TmlVolume;
    const double Kr = rec->KVal;
    S += c * c + (Kr * Kr - c * c) / (g * g);
  }
  Kc = in.Records.front()->KVal;
  Pc = in.Records.front()->PVal;
  // A negative mean has no root: K keeps the newest record's value and the negative sum marks the fit unusable.
  if (n > 0 && S / n >= 0) Kc = std::sqrt(S / n);
  return S;
}
