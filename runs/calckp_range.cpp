// The change a pair makes to the meter's readings, over the flows the meter works at: the coefficient rule's model
// (link/device/kpchange.h), with the row method's factor of the last calculation.
#include <optional>

#include "link/device/kpchange.h"
#include "runs/calckp.h"

std::optional<double> CalcKPC::ReadingChange(const FitRow& row, double Kheld, double Pheld, double K, double P,
                                             double flow) const {
  return KPChange::ReadingChange(row.CalcType, row.DiameterVal, RowPFactor, Kheld, Pheld, K, P, flow);
}

std::optional<CalcKPC::Change> CalcKPC::LargestChangeOutside(const FitRow& row, double Kheld, double Pheld, double K,
                                                             double P, double lo, double hi, double determinedLo,
                                                             double determinedHi) const {
  const auto c = KPChange::Largest(row.CalcType, row.DiameterVal, RowPFactor, Kheld, Pheld, K, P, lo, hi, determinedLo,
                                   determinedHi);
  if (!c) return std::nullopt;
  return Change{c->Flow, c->Amount};
}
