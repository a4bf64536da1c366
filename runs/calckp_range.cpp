// The change a pair makes to the meter's readings, over the flows the meter works at.
#include <algorithm>
#include <cmath>
#include <optional>

#include "config/settings.h"
#include "rig/rulm.h"
#include "runs/calckp.h"

namespace {

// P of these types is kept in m3/h: it enters the rule divided by 0.06 to be l/min.
double PUnit(int32_t type) { return type == 3 || type == 5 ? 0.06 : 1.0; }

// The flows at which the change is looked at on a stretch of the working range: its ends and points between them
// (a geometric series: the readings' change grows as the flow falls), enough for the K3 rule's curve.
constexpr int kSteps = 32;

}  // namespace

std::optional<double> CalcKPC::ReadingChange(const FitRow& row, double Kheld, double Pheld, double K, double P,
                                             double flow) const {
  if (!(flow > 0) || Kheld == 0 || !std::isfinite(Kheld) || !std::isfinite(Pheld)) return std::nullopt;
  double change;
  switch (row.CalcType) {
    case 0:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8: {
      // reading = K raw + P (l/min, P in its unit): the raw flow is what the held pair reads as flow.
      const double mcp = PUnit(row.CalcType);
      const double q = flow * 60;
      const double raw = (q - Pheld / mcp) / Kheld;
      change = (K * raw + P / mcp) / q - 1;
      break;
    }
    case 1:
    case 6: {
      // reading = K (raw + (P0 - P) G) in m3/h, as the error column has it.
      if (RowPFactor == 0) return std::nullopt;
      const double q = flow * 3.6;
      change = K * (q / Kheld + (Pheld - P) * RowPFactor) / q - 1;
      break;
    }
    case 2: {
      // reading = m (K + P term), m and term the rule's for the flow the held pair reads.
      if (!(row.DiameterVal > 0)) return std::nullopt;
      const CfgGlobals& cfg = Cfg();
      const double q = flow * cfg.FlowTimeMul / cfg.FlowVolDiv;
      double term = 0;
      const double m = RulM::K3Rule(row.DiameterVal, q, Kheld, Pheld, term);
      if (!(m > 0)) return std::nullopt;
      change = m * (K + P * term) / q - 1;
      break;
    }
    default:
      return std::nullopt;
  }
  if (!std::isfinite(change)) return std::nullopt;
  return change;
}

std::optional<CalcKPC::Change> CalcKPC::LargestChangeOutside(const FitRow& row, double Kheld, double Pheld, double K,
                                                             double P, double lo, double hi, double determinedLo,
                                                             double determinedHi) const {
  std::optional<Change> largest;
  const auto look = [&](double flow) {
    const std::optional<double> c = ReadingChange(row, Kheld, Pheld, K, P, flow);
    if (c && (!largest || std::fabs(*c) > std::fabs(largest->Amount))) largest = Change{flow, *c};
  };
  const auto stretch = [&](double from, double to) {
    if (!(from > 0) || !(to > from)) return;
    for (int i = 0; i <= kSteps; ++i) look(from * std::pow(to / from, static_cast<double>(i) / kSteps));
  };
  stretch(lo, std::min(hi, determinedLo));
  stretch(std::max(lo, determinedHi), hi);
  return largest;
}
