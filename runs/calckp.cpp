#include "runs/calckp.h"

#include <algorithm>
#include <vector>

#include "native/bind/nativebind.h"
#include "runs/calckp_internal.h"

using calckp_detail::ErrFactor;
using calckp_detail::Included;

namespace {

// mcp 0.06 turns litres per minute into m3/h: the families whose P is kept in m3/h.
constexpr double kLpmToM3h = 0.06;

}  // namespace

double CalcKPC::Calculate(const FitInput& in) {
  double mcp = 1.0;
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
  return Result;
}

double CalcKPC::CalcKP(const FitInput& in, double& mcp) {
  if (mcp <= 0) mcp = 1.0;
  const int32_t type = in.Row.CalcType;
  const double e = ErrFactor(in.Row);
  const double c = (type == 7 || type == 8) ? 1.0 : e;
  std::vector<double> X, Y;
  for (const ProtValues* rec : in.Records) {
    if (!Included(rec) || rec->KVal == 0 || rec->WorkTime == 0) continue;
    const double f = 60 / rec->WorkTime;
    X.push_back((f * rec->Volume - rec->PVal / mcp) / rec->KVal);
    Y.push_back(f * rec->TmlVolume * c);
  }
  // With no record there is no newest pair to start from.
  if (X.empty()) {
    Kc = Pc = 0;
    return -2;
  }
  Kc = in.Records.front()->KVal;
  Pc = in.Records.front()->PVal;
  const double result = stx::native::reg_dw(X.data(), Y.data(), static_cast<uint32_t>(X.size()), &Kc, &Pc);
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
  std::vector<double> X, Y;
  for (const ProtValues* rec : in.Records) {
    if (!Included(rec) || rec->KVal == 0 || rec->WorkTime == 0) continue;
    X.push_back((rec->Volume / rec->WorkTime * 60 - rec->PVal / mcp) / rec->KVal);
    Y.push_back(rec->TmlVolume / rec->WorkTime * 60 * c);
  }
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
    result = RegdFixPnt(X, Y, static_cast<int32_t>(X.size()), Kc, Pc, xfix, q);
  } else {
    result = stx::native::reg_dw(X.data(), Y.data(), static_cast<uint32_t>(X.size()), &Kc, &Pc);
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
