#pragma once
// What the files of CalcKPC share: which records a method reads and the set-error factor.
#include "runs/calckp.h"

namespace calckp_detail {

// A record enters a method only while its include mark is set.
inline bool Included(const ProtValues* rec) { return rec && rec->InCalc != 0; }

// The set-error factor e of the row.
inline double ErrFactor(const FitRow& row) { return 1 + row.ErrSet / 100; }

}  // namespace calckp_detail
