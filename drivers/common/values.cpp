/*
 * Converts what a meter answers into parameter values, texts, table diameters and 16-bit integers.
 * None of these functions keeps state between calls, and they do not call one another. SetDevValue
 * alone changes an object it is given.
 */
#include "drivers/common/values.h"

#include <cmath>

#include "base/splpubv.h"
#include "base/unittables.h"
#include "platform/basic/numeric.h"

namespace drv {

void SetDevValue(OvLbMod::ParamC& prm, const stx::Variant& value, std::string text) {
  prm.SetValueDev(OvLbMod::PrmValue{value, std::move(text)});
  prm.SetNotUpdated(false);
}

std::string KPFormat(double v) { return SplPubV::FormatSignif(v, 7); }
std::string SingleText(float v) { return stx::CStr(v); }

std::string JoinKP(const std::vector<std::string>& parts) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) s += '|';
    s += parts[i];
  }
  return s;
}

double DnTabNearest(int n, double dmr) {
  const auto& list = SplPubV::DnList();
  // The position found in the diameter list indexes table n, so both must run in the same order.
  const int32_t i = SplPubV::NearestIndex(dmr, list, 1);
  const auto& tab = SplPubV::DnTab(n);
  if (i < 0 || static_cast<size_t>(i) >= tab.size()) return 0;
  return tab[static_cast<size_t>(i)];
}

int16_t IdentityMatch(const std::string& serial, const std::string& dis) {
  // An empty serial matches every dis.
  return dis.size() >= serial.size() && dis.compare(dis.size() - serial.size(), serial.size(), serial) == 0 ? 0 : 1;
}

int16_t RoundInt16(double v) {
  // NaN alone differs from itself; it becomes 0.
  if (!(v == v)) return 0;
  const double r = std::nearbyint(v);  // the default rounding mode: halves to even
  // Clamping comes before the cast, which is undefined out of range: 40000 gives 32767, 2.5 gives
  // 2.
  if (r > 32767) return 32767;
  if (r < -32768) return -32768;
  return static_cast<int16_t>(r);
}

}  // namespace drv
