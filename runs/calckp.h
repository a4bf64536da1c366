#pragma once
// The fitting of a device's calibration coefficients K and P over its journal records, by the method of its
// family (the calculation type 0..9), and the error that each record's run would have shown with a given pair.
// The results window owns one CalcKPC and calls it; the methods are a unit of their own because they need no
// window: they read the records' fields and the row's settings handed in, and besides those only the flow unit
// of the settings and the water state (the K3 rule, the speed of sound). The line fits are OrvantCF's, reached
// through the native binder.
// Members: calckp.cpp (choice of method, the line methods and the fixed-point fit), calckp_row.cpp (the row,
// K3-rule and sound-speed methods), calckp_error.cpp (the recomputed error and the journal range), calckp_range.cpp
// (the change a pair makes to the readings over the flows it was not determined at).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/prtclfun.h"
#include "link/device/kpguard.h"

// What the selected device row and the windows around it say about the calculation.
struct FitRow {
  int32_t CalcType = 0;    // the method, as SplPubV.SetCalcType applied it
  double ErrSet = 0;       // the error set for the row, % (CurErrSet); e = 1 + ErrSet / 100
  bool HasDevice = false;  // a device row is selected (CurDev)
  double DiameterVal = 0;  // the row's nominal diameter, mm
  double TrFlowQ = 0;      // the row's transition flow, l/min
  // The range window is open and gives the coefficients of its range 2 (CoefficientK(2), CoefficientP(2)).
  bool RangeWinOpen = false;
  double RangeK2 = 0, RangeP2 = 0;
};

// One calculation's input: the device's records from the first position of its range to the last (newest first,
// included or not: the newest one presets the pair) and the row. No pointer is null (JournalRange gives such a
// list); the records must outlive the call.
struct FitInput {
  std::span<const ProtValues* const> Records;
  FitRow Row;
};

class CalcKPC {
 public:
  // The calculated pair. A calculation that finds no usable record sets both to 0; a calculation type outside
  // 0..9 leaves them as they were.
  double Kc = 0, Pc = 0;
  // The last calculation's result: 0 or more a usable fit (the error column shows and the pair may be written),
  // -2 no usable record, -1 a calculation type outside 0..9 (or OrvantCF missing), kNoK a K that no meter can take.
  double Result = -1;
  // The result of a calculation whose K is 0 or below, or whose K or P is not a number, whichever method or preset
  // gave it (a newest record that holds K 0, a slope through runs that disagree): a meter with such a K shows one
  // flow whatever flows, so the chosen records are taken as not determining K. Kc and Pc keep what the method gave.
  static constexpr double kNoK = -3;
  // The least spread of the flows, (largest - smallest) / mean, over which the line methods fit a slope; the
  // reference flows and the meter's readings must both reach it. Runs at one pump setting differ by their scatter
  // (the pulse counting, some tenths of a per cent; the reference's regulation) and a slope through them is that
  // scatter, of any size and sign. Below this spread K is kept and P refitted, as for runs at exactly one flow. A
  // tenth of the flow is some thirty times the scatter of a run, so that what scatter is left moves K by a few per
  // cent at most and never through 0, and it is far below the spread of any flows a calibration is run at.
  static constexpr double kFlowSpan = 0.10;
  // The largest change of the meter's reading, in parts, that a written pair may make without a question at a flow
  // outside those it was determined at: the coefficient rule's bound, which every door into a meter asks by.
  static constexpr double kRangeChange = KPGuard::kPairChange;
  // The reference flows (l/s) of the records the last calculation counted, the smallest and the largest: the pair
  // holds there and is extrapolated elsewhere. Both 0 when it counted none.
  double FlowLo = 0, FlowHi = 0;
  // The last calculation kept the K it started from and refitted P alone (the flows spanned less than kFlowSpan).
  bool KeptK = false;
  // The row method's factor G of its last calculation; the error column of types 1 and 6 uses it, also for a
  // hand-entered pair.
  double RowPFactor = 0;

  // The method of in.Row.CalcType; stores and returns the result.
  double Calculate(const FitInput& in);

  // The linear rule flow = K (raw - P): weighted least squares of the relative deviations over the included
  // records with a K and a run time. Records whose flows span less than kFlowSpan (one record among them) keep the
  // newest record's K, and P becomes the mean level of the points for it (through the point for one record).
  // mcp (0 or less becomes 1.0, in the caller's variable) is the unit factor by which P enters divided and leaves
  // multiplied. Type 7 fits the plain reference and scales K and P by e afterwards; 0, 3 and others fit e times
  // the reference.
  double CalcKP(const FitInput& in, double& mcp);
  // As CalcKP from a preset pair (range 2 of the range window). For type 4 with a device the new line keeps the
  // point at which the preset line gives the transition flow; that point counts in the spread of the flows, and
  // below kFlowSpan the preset K is kept and P refitted. A preset K of 0 gives -2 and the pair 0, 0.
  double CalcKPFixPnt(const FitInput& in, double cK, double cP, double& mcp);
  // Least squares of the relative deviations (y - A x - B) / y of the line through (xfix, yfix), over the first
  // n points (cut to the shorter list) with y above 0. Returns the residual sum; -2 for xfix 0, a one-point fit at
  // x = xfix or a degenerate sum (every y at 0 or below), A and B then untouched; -1 for no point.
  static double RegdFixPnt(std::span<const double> X, std::span<const double> Y, int32_t n, double& A, double& B,
                           double xfix, double yfix);
  // The K3 rule flow = m (K + P term): ordinary least squares of the reference over m against term, slope into P
  // and offset into K. Needs a device with a diameter; -2 otherwise.
  double CalcKPRul(const FitInput& in);
  // The row method: P moved so that the slow runs (below 0.5 m/s) that miss by more than 1 % agree on average,
  // then K as the ratio of reference to raw flows; K kept to 5 significant digits and P to 6 decimals.
  double CalcKPRow(const FitInput& in, double cs);
  // The sound-speed method (type 9): K is the root mean square of the sound speed corrected by each run's
  // volume ratio; P stays the newest record's. Records with a device or reference volume of 0 are left out.
  // Returns the sum (0 when no record is included); -2 for an empty range. mcp is not used.
  double CalcFV(const FitInput& in, double mcp);

  // The error in % that the record's run would have shown with K and P under the row's calculation type; nullopt
  // where the column stays empty for it (types 4, 5, 8, a zero K of the record, no diameter, ...) or the value
  // cannot be formed (no run time, no reference volume). Independent of Result.
  std::optional<double> RecalcError(const FitInput& in, const ProtValues& rec, double K, double P) const;
  // The change, in parts, that writing K, P over the meter's Kheld, Pheld makes to its reading at a flow it reads as
  // flow (l/s), by the rule of the row's calculation type: the linear rules, the row methods (with the factor G of
  // the last calculation) and the K3 rule. nullopt where there is no such rule (the sound-speed method's change is
  // the same at every flow, and the error column shows it), or no value (a held K of 0, no diameter, no flow).
  std::optional<double> ReadingChange(const FitRow& row, double Kheld, double Pheld, double K, double P,
                                      double flow) const;
  struct Change {
    double Flow;    // l/s
    double Amount;  // in parts
  };
  // Over the working range lo..hi (l/s), at the flows outside determinedLo..determinedHi: the flow at which the
  // change is largest in size, and that change. nullopt when no part of the range lies outside or no change can be
  // formed there.
  std::optional<Change> LargestChangeOutside(const FitRow& row, double Kheld, double Pheld, double K, double P,
                                             double lo, double hi, double determinedLo, double determinedHi) const;

  // The "Усл." texts of the records of in, in their order, formatted "0.00 "; all empty while Result is below 0.
  std::vector<std::string> ErrTexts(const FitInput& in, double K, double P) const;
};

// The records at the journal positions first..last (positions into PrtclFun::ProtIndex), in that order. Empty when
// the range is empty or any of it lies beyond the journal (after a clear or a reload the window's positions may
// outlive the records they named).
std::vector<const ProtValues*> JournalRange(int32_t first, int32_t last);
