#pragma once
// What the files of CalcKPC share: which records a method reads and the set-error factor.
#include <vector>

#include "runs/calckp.h"

namespace calckp_detail {

// A record enters a method only while its include mark is set.
inline bool Included(const ProtValues* rec) { return rec && rec->InCalc != 0; }

// The set-error factor e of the row.
inline double ErrFactor(const FitRow& row) { return 1 + row.ErrSet / 100; }

// Whether runs at these reference flows, read by the meter as these readings (one of each per run, any unit), span
// a band of flows over which a slope says more than the runs' scatter: both by CalcKPC::kFlowSpan at least.
bool SpansFlows(const std::vector<double>& references, const std::vector<double>& readings);

}  // namespace calckp_detail
