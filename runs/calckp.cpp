#include "runs/calckp.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "native/bind/nativebind.h"
#include "runs/calckp_internal.h"

using calckp_detail::ErrFactor;
using calckp_detail::Included;

namespace {

// mcp 0.06 turns litres per minute into m3/h: the families whose P is kept in m3/h.
constexpr double kLpmToM3h = 0.06;

// The points of a line method: x the meter's raw flow (its reading brought to K 1, P 0), y the reference flow the
// line must give, and the meter's reading as the run showed it, which tells how far apart the runs' flows were.
struct Points {
  std::vector<double> X, Y, Reading;
  void Add(double x, double y, double reading) {
    X.push_back(x);
    Y.push_back(y);
    Reading.push_back(reading);
  }
  // Those the relative fit counts: a reference flow above 0, every flow a number.
  Points Counted() const {
    Points c;
    for (std::size_t i = 0; i < X.size(); ++i) {
      if (Y[i] > 0 && std::isfinite(X[i]) && std::isfinite(Y[i]) && std::isfinite(Reading[i]))
        c.Add(X[i], Y[i], Reading[i]);
    }
    return c;
  }
};

// (largest - smallest) / mean size of the values; 0 for fewer than two values or values of no size.
double Spread(const std::vector<double>& v) {
  if (v.size() < 2) return 0;
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  double size = 0;
  for (double x : v) size += std::fabs(x);
  size /= static_cast<double>(v.size());
  return size > 0 ? (*hi - *lo) / size : 0;
}

// Whether the points that count span a band of flows over which a slope says more than the runs' scatter: the
// reference flows and the meter's readings both by CalcKPC::kFlowSpan at least. The readings, not the raw flows,
// are compared: a raw flow is the reading less P, and with a P near the flow it would magnify the scatter. The
// point the line must pass through (the fixed point: the preset line's reading there is the reference) counts.
bool SpansFlowRange(const Points& points, std::optional<std::pair<double, double>> through = std::nullopt) {
  Points c = points.Counted();
  if (through) {
    Points fixed;
    fixed.Add(through->first, through->second, through->second);
    fixed = fixed.Counted();
    if (!fixed.X.empty()) c.Add(fixed.X[0], fixed.Y[0], fixed.Reading[0]);
  }
  return calckp_detail::SpansFlows(c.Y, c.Reading);
}

// The line for points at one flow: the slope k is kept and b becomes the mean level of the points that count
// (through the point when there is one). Nothing counting leaves k and b as they came, as the weighted fit would.
double KeepSlope(const Points& points, double& k, double& b) {
  const Points c = points.Counted();
  if (c.X.empty()) return 0;
  return stx::native::reg_shift(c.X.data(), c.Y.data(), static_cast<uint32_t>(c.X.size()), &k, &b);
}

// The fit of the line methods: the weighted line where the points span a flow range, else K kept (kept set).
double FitLine(const Points& p, double& k, double& b, bool& kept) {
  kept = !SpansFlowRange(p);
  if (kept) return KeepSlope(p, k, b);
  return stx::native::reg_dw(p.X.data(), p.Y.data(), static_cast<uint32_t>(p.X.size()), &k, &b);
}

// The flows of the records a method counts: included, with a run time and a reference volume, and with a K for
// every method but the sound-speed one (the others leave a record with K 0 out).
void CountedFlows(const FitInput& in, double& lo, double& hi) {
  lo = hi = 0;
  bool any = false;
  for (const ProtValues* rec : in.Records) {
    if (!Included(rec) || !(rec->WorkTime > 0) || !(rec->TmlVolume > 0)) continue;
    if (rec->KVal == 0 && in.Row.CalcType != 9) continue;
    const double q = rec->TmlVolume / rec->WorkTime;
    if (!std::isfinite(q)) continue;
    lo = any ? std::min(lo, q) : q;
    hi = any ? std::max(hi, q) : q;
    any = true;
  }
}

}  // namespace

bool calckp_detail::SpansFlows(const std::vector<double>& references, const std::vector<double>& readings) {
  return Spread(references) >= CalcKPC::kFlowSpan && Spread(readings) >= CalcKPC::kFlowSpan;
}

double CalcKPC::Calculate(const FitInput& in) {
  double mcp = 1.0;
  KeptK = false;
  CountedFlows(in, FlowLo, FlowHi);
  switch (in.Row.CalcType) {
    case 0:
    case 7:
    case 8:
      Result = CalcKP(in, mcp);
      break;
    case 1:
      Result = CalcKPRow(in, 1.0);
      break;
    case 2:
      Result = CalcKPRul(in);
      break;
    case 3:
      mcp = kLpmToM3h;
      Result = CalcKP(in, mcp);
      break;
    case 4:
    case 5:
      if (in.Row.CalcType == 5) mcp = kLpmToM3h;
      Result = in.Row.RangeWinOpen ? CalcKPFixPnt(in, in.Row.RangeK2, in.Row.RangeP2, mcp) : CalcKP(in, mcp);
      break;
    case 6:
      Result = CalcKPRow(in, 0.86);
      break;
    case 9:
      Result = CalcFV(in, mcp);
      break;
    default:
      Result = -1;
      break;
  }
  // However the pair came about, a K that makes the meter show one flow whatever flows is no result to offer.
  if (Result >= 0 && !(Kc > 0 && std::isfinite(Kc) && std::isfinite(Pc))) Result = kNoK;
  return Result;
}

double CalcKPC::CalcKP(const FitInput& in, double& mcp) {
  if (mcp <= 0) mcp = 1.0;
  const int32_t type = in.Row.CalcType;
  const double e = ErrFactor(in.Row);
  const double c = (type == 7 || type == 8) ? 1.0 : e;
  Points points;
  for (const ProtValues* rec : in.Records) {
    if (!Included(rec) || rec->KVal == 0 || rec->WorkTime == 0) continue;
    const double f = 60 / rec->WorkTime;
    points.Add((f * rec->Volume - rec->PVal / mcp) / rec->KVal, f * rec->TmlVolume * c, f * rec->Volume);
  }
  // With no record there is no newest pair to start from.
  if (points.X.empty()) {
    Kc = Pc = 0;
    return -2;
  }
  Kc = in.Records.front()->KVal;
  Pc = in.Records.front()->PVal;
  const double result = FitLine(points, Kc, Pc, KeptK);
  Pc *= mcp;
  if (type == 7) {
    Kc *= e;
    Pc *= e;
  }
  return result;
}

double CalcKPC::CalcKPFixPnt(const FitInput& in, double cK, double cP, double& mcp) {
  if (mcp <= 0) mcp = 1.0;
  const double c = ErrFactor(in.Row);
  Points points;
  for (const ProtValues* rec : in.Records) {
    if (!Included(rec) || rec->KVal == 0 || rec->WorkTime == 0) continue;
    const double reading = rec->Volume / rec->WorkTime * 60;
    points.Add((reading - rec->PVal / mcp) / rec->KVal, rec->TmlVolume / rec->WorkTime * 60 * c, reading);
  }
  const std::vector<double>& X = points.X;
  const std::vector<double>& Y = points.Y;
  const bool fixedPoint = in.Row.HasDevice && in.Row.CalcType == 4;
  // A preset K of 0 (the range window without a current device) has no point of the transition flow, and a
  // one-record fit keeps the preset K: either would hand a K of 0 to write. Two records or more fit a line of
  // their own whatever the preset.
  if (X.empty() || (cK == 0 && (fixedPoint || X.size() == 1))) {
    Kc = Pc = 0;
    return -2;
  }
  Kc = cK;
  Pc = cP;
  double result;
  if (fixedPoint) {
    const double q = in.Row.TrFlowQ;
    const double xfix = (q - cP) / cK;
    // The fixed point is a point of the line: runs far from it set the slope even at one flow.
    if (SpansFlowRange(points, std::pair{xfix, q})) {
      result = RegdFixPnt(X, Y, static_cast<int32_t>(X.size()), Kc, Pc, xfix, q);
    } else {
      KeptK = true;
      result = KeepSlope(points, Kc, Pc);
    }
  } else {
    result = FitLine(points, Kc, Pc, KeptK);
  }
  Pc *= mcp;
  return result;
}

double CalcKPC::RegdFixPnt(std::span<const double> X, std::span<const double> Y, int32_t n, double& A, double& B,
                           double xfix, double yfix) {
  if (xfix == 0) return -2;
  if (n < 1) return -1;
  const std::size_t count = std::min({static_cast<std::size_t>(n), X.size(), Y.size()});
  if (count == 0) return -1;
  if (count == 1) {
    if (X[0] == xfix) return -2;
    A = (Y[0] - yfix) / (X[0] - xfix);
    B = yfix - xfix * A;
    return 0;
  }
  // With A = (yfix - B) / xfix the relative deviation of a point is u - B v: one unknown left.
  const double a = 1 / xfix;
  double Svv = 0, Suv = 0, Suu = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!(Y[i] > 0)) continue;
    const double w = 1 / Y[i];
    const double s = a * X[i] * w;
    const double v = w - s;
    const double u = 1 - s * yfix;
    Svv += v * v;
    Suv += u * v;
    Suu += u * u;
  }
  if (Svv <= 1e-20) return -2;
  B = Suv / Svv;
  A = (yfix - B) * a;
  return Suu - Suv * B;
}
