// The line methods over generated record sets: runs at one pump setting differ by their scatter alone, and a
// slope through them is that scatter (0 when the reference flows are equal and the readings are not): the fit keeps
// the meter's K and refits P there, fits the line only over a band of flows that the scatter cannot make, and never
// offers a K of 0 or below, or one that is not a number, whichever path or preset it comes from. Every fit path of
// the families with a linear rule is driven through the same sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runs/calckp.h"
#include "tests/runs/calckp_reference.h"

namespace {

using namespace calckptest;

// ---------------------------------------------------------------------------------------------------- the paths

// How a family's row reaches the line: its calculation type, the range window, the set error.
struct Path {
  const char* rows;
  int32_t type;
  bool rangeWin;   // the range window open, range 2 at K 1.004, P 0.25 (in the type's unit)
  bool device;     // a device row selected (type 4 then keeps the transition point)
  double trFlowQ;  // the row's transition flow, l/min
  double errSet;
};

const Path kPaths[] = {
    {"GT10, NOK, FB, ZD; GT77 and PEL in one range", 0, false, true, 0, 0},
    {"GT10 with an error set", 0, false, true, 0, 0.5},
    {"311, 222 (P in m3/h)", 3, false, true, 0, 0},
    {"GT77, PEL in several ranges, range window closed", 4, false, true, 0, 0},
    {"GT77, PEL in several ranges through the transition point far below", 4, true, true, 25, 0},
    {"GT77, PEL in several ranges through the transition point at the runs' flow", 4, true, true, 297.2657, 0},
    {"several ranges, range window without a device row", 4, true, false, 0, 0},
    {"several ranges, P in m3/h", 5, true, true, 0, 0},
    {"GT77 executions of their own method, one range", 7, false, true, 0, -0.4},
    {"GT77 executions of their own method, several ranges", 8, false, true, 0, -0.4},
};

constexpr double kRangeK = 1.004, kRangeP = 0.25;

double Mcp(const Path& p) { return p.type == 3 || p.type == 5 ? 0.06 : 1.0; }
bool FixedPoint(const Path& p) { return p.type == 4 && p.rangeWin && p.device; }
bool FromRangeWindow(const Path& p) { return (p.type == 4 || p.type == 5) && p.rangeWin; }
// The factor e of the set error: the reference takes it before the fit, or type 7's pair after it.
double RefFactor(const Path& p) { return p.type == 7 || p.type == 8 ? 1.0 : 1 + p.errSet / 100; }
double PairFactor(const Path& p) { return p.type == 7 ? 1 + p.errSet / 100 : 1.0; }

FitRow RowOf(const Path& p) {
  FitRow row;
  row.CalcType = p.type;
  row.ErrSet = p.errSet;
  row.RangeWinOpen = p.rangeWin;
  row.RangeK2 = kRangeK;
  row.RangeP2 = kRangeP * Mcp(p);
  row.TrFlowQ = p.trFlowQ;
  return row;
}

// ---------------------------------------------------------------------------------------------------- the sets

// A meter reading 1.68 % low with an offset of 0.4 l/min at K 1, P 0; the runs made before a write hold K 1, P 0,
// the later ones the written pair. Scatter: a fixed pseudo-random draw within the pulse counting's tenths of a
// per cent.
enum class Kind { Scatter, Outlier, UnequalReadings, NewestKZero };

struct SetCase {
  int n;
  double apart;  // the reference flows spread over this part of the lowest one
  Kind kind;
};

double Scatter(int i, int n) {
  static const double draws[] = {0.0021, -0.0013, 0.0030, -0.0027, 0.0008, -0.0030};
  return draws[(i * 7 + n) % 6];
}

std::vector<Run> Generate(const Path& path, const SetCase& c) {
  constexpr double Q = 297.2657, t = 60;
  const double mcp = Mcp(path);
  std::vector<Run> runs;
  for (int i = 0; i < c.n; ++i) {
    const double q = Q * (1 + c.apart * i / (c.n - 1));
    const bool written = i < c.n / 2;  // the newest runs come first
    const float Kr = written ? 1.0171f : 1.0f;
    const float Pr = static_cast<float>((written ? -0.35 : 0.0) * mcp);
    const double raw = q * 0.9832 + 0.4;
    double eps = Scatter(i, c.n);
    if (c.kind == Kind::Outlier && i == c.n - 1) eps = 0.3;
    if (c.kind == Kind::UnequalReadings) eps = i % 2 ? -0.25 : 0.25;
    const double reading = (Kr * raw + Pr / mcp) * (1 + eps);
    runs.push_back({t, q * t / 60, reading * t / 60, Kr, Pr});
  }
  // The newest run made while the meter held K 0: it presets the pair and enters no fit.
  if (c.kind == Kind::NewestKZero)
    runs.insert(runs.begin(), Run{t, Q * t / 60, Q * t / 60, 0.0f, static_cast<float>(Q * mcp)});
  return runs;
}

std::string Describe(const SetCase& c) {
  static const char* const kinds[] = {"scatter", "one outlier", "equal flows, unequal readings", "newest K 0"};
  return std::to_string(c.n) + " runs " + std::to_string(c.apart * 100) + " % apart, " +
         kinds[static_cast<int>(c.kind)];
}

// ---------------------------------------------------------------------------------------------------- expected

// (largest - smallest) / mean, in long double.
Real SpreadOf(const std::vector<Real>& v) {
  if (v.size() < 2) return 0;
  Real sum = 0;
  for (Real x : v) sum += std::fabs(x);
  return (*std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end())) / (sum / v.size());
}

struct Expected {
  bool line;              // a slope is fitted (the runs span the flow band)
  Real spreadQ, spreadR;  // of the reference flows and of the readings
  Real K, P;              // the pair the fit must give before its K is judged
};

Expected Expect(const Path& path, const Range& r) {
  const Real mcp = Mcp(path), c = RefFactor(path), after = PairFactor(path);
  std::vector<Real> x, y, q, reading;
  for (const ProtValues& v : r.values()) {
    if (!v.InCalc || v.KVal == 0 || v.WorkTime == 0 || !(v.TmlVolume > 0)) continue;
    const Real rd = Real(v.Volume) * 60 / v.WorkTime;
    x.push_back((rd - Real(v.PVal) / mcp) / Real(v.KVal));
    y.push_back(Real(v.TmlVolume) * 60 / v.WorkTime * c);
    q.push_back(y.back());
    reading.push_back(rd);
  }
  const Real K0 = FromRangeWindow(path) ? Real(kRangeK) : Real(r.values().front().KVal);
  const Real P0 = FromRangeWindow(path) ? Real(kRangeP) : Real(r.values().front().PVal) / mcp;
  const Real xfix = (path.trFlowQ - P0) / K0;
  if (FixedPoint(path)) {
    q.push_back(path.trFlowQ);
    reading.push_back(path.trFlowQ);
  }
  Expected e{};
  e.spreadQ = SpreadOf(q);
  e.spreadR = SpreadOf(reading);
  e.line = e.spreadQ >= CalcKPC::kFlowSpan && e.spreadR >= CalcKPC::kFlowSpan;
  if (!e.line) {
    Real level = 0;
    for (std::size_t i = 0; i < x.size(); ++i) level += y[i] - K0 * x[i];
    e.K = K0 * after;
    e.P = level / x.size() * mcp * after;
  } else {
    const Line l = FixedPoint(path) ? RelativeLineThrough(x, y, xfix, path.trFlowQ) : WeightedRelativeLine(x, y);
    e.K = l.k * after;
    e.P = l.b * mcp * after;
  }
  return e;
}

// What no calculation may hand to the window as usable.
void ExpectNoUnusableK(const CalcKPC& fit, const FitInput& in) {
  if (fit.Result >= 0) {
    EXPECT_GT(fit.Kc, 0);
    EXPECT_TRUE(std::isfinite(fit.Kc));
    EXPECT_TRUE(std::isfinite(fit.Pc));
  } else {
    // No error column: the records would all read "0.00" against a pair nobody may write.
    EXPECT_EQ(fit.ErrTexts(in, fit.Kc, fit.Pc), std::vector<std::string>(in.Records.size()));
  }
}

// The fits in double against the lines in long double: a part in 1e8 of K, and of the flows (some 300 l/min) in P.
void ExpectPair(const CalcKPC& fit, Real K, Real P) {
  EXPECT_NEAR(fit.Kc, double(K), 1e-8 * std::fabs(double(K)));
  EXPECT_NEAR(fit.Pc, double(P), 1e-8 * (300 + std::fabs(double(P))));
}

// ---------------------------------------------------------------------------------------------------- the table

TEST(FlowSpan, GeneratedSetsOnEveryPath) {
  std::vector<SetCase> sets;
  for (int n = 2; n <= 6; ++n) {
    for (double apart : {0.0, 1e-4, 1e-3, 1e-2, 5e-2, 0.2}) {
      for (Kind kind : {Kind::Scatter, Kind::Outlier, Kind::NewestKZero}) sets.push_back({n, apart, kind});
    }
    sets.push_back({n, 0, Kind::UnequalReadings});
  }
  int lines = 0, kept = 0, refused = 0;
  for (const Path& path : kPaths) {
    for (const SetCase& c : sets) {
      SCOPED_TRACE(std::string(path.rows) + ": " + Describe(c));
      Range r(Generate(path, c), RowOf(path));
      r.in.Row.HasDevice = path.device;
      const Expected e = Expect(path, r);
      // No set lies so near the bound that the rounding of its flows could put it on either side.
      ASSERT_GT(std::fabs(e.spreadQ - CalcKPC::kFlowSpan), 0.005L);
      if (e.spreadQ >= CalcKPC::kFlowSpan) {
        ASSERT_GT(std::fabs(e.spreadR - CalcKPC::kFlowSpan), 0.005L);
      }

      CalcKPC fit;
      const double result = fit.Calculate(r.in);
      EXPECT_EQ(result, fit.Result);
      ExpectNoUnusableK(fit, r.in);
      if (!(e.K > 0)) {
        // A K kept from a newest record that holds 0, or a line that falls with the flow.
        EXPECT_EQ(result, CalcKPC::kNoK);
        ++refused;
        continue;
      }
      ASSERT_GE(result, 0);
      ExpectPair(fit, e.K, e.P);
      ++(e.line ? lines : kept);
    }
  }
  // The table reaches every outcome it is about.
  EXPECT_GT(lines, 0);
  EXPECT_GT(kept, 0);
  EXPECT_GT(refused, 0);
}

// Runs at one setting before and after a write of K kept and P refitted, as the operator makes them: the third run,
// with its meter now reading true, keeps K again, and a fit over such runs never moves K.
TEST(FlowSpan, RunsAtOneSettingBeforeAndAfterAWriteKeepK) {
  for (const Path& path : kPaths) {
    if (FromRangeWindow(path)) continue;  // K comes from range 2 there
    SCOPED_TRACE(path.rows);
    const double mcp = Mcp(path);
    // The reference flow of all three is 297.2657 l/min; the meter read 295.14 before the write, about true after.
    Range r({{60, 297.2657, 297.2113, 1.0f, static_cast<float>(2.1 * mcp)},
             {60, 297.2657, 295.1402, 1.0f, 0.0f},
             {60, 297.2657, 295.1489, 1.0f, 0.0f}},
            RowOf(path));
    CalcKPC fit;
    ASSERT_GE(fit.Calculate(r.in), 0);
    EXPECT_DOUBLE_EQ(fit.Kc, PairFactor(path));
  }
}

// The cases a fault trial found the fits blind to, on every path: flows one rounding step apart at 12000 l/min (a
// slope of 6.6e12 through them), a P that cancels the reading so that the raw flows spread where the flows do not,
// flows of a size at which the old bound of a rounding let their last digits through, and records at other flows
// that do not count (excluded, without a run time, without a K, without a reference volume).
TEST(FlowSpan, CasesTheRoundingAndTheLeftOutRecordsOnceDecided) {
  const double step = std::nextafter(12000.0, 2e4);
  struct Case {
    const char* what;
    std::vector<calckptest::Run> runs;
    double trFlowQ;  // for the transition point of type 4
  };
  const std::vector<Case> cases = {
      {"readings one step apart at 12000", {{60, 12012, step, 1.0f, 0.0f}, {60, 12000, 12000, 1.0f, 0.0f}}, 12000},
      {"references one step apart at 12000", {{60, step, 12012, 1.0f, 0.0f}, {60, 12000, 12000, 1.0f, 0.0f}}, 12000},
      {"a P that cancels the reading", {{60, 296.66, 297.50, 1.0f, 296.5f}, {60, 296.20, 297.27, 1.0f, 296.5f}}, 296.4},
      {"flows of 1e9 l/min apart in their tenth digit",
       {{60, 1e9 + 3, 1e9 + 1, 1.0f, 0.0f}, {60, 1e9, 1e9, 1.0f, 0.0f}},
       1e9},
      {"far flows that do not count",
       {{60, 296.66, 297.12, 1.0f, 0.0f},
        {60, 50, 60, 1.0f, 0.0f, 50, 20, false},
        {0, 50, 60, 1.0f, 0.0f},
        {60, 50, 60, 0.0f, 0.0f},
        {60, 0, 60, 1.0f, 0.0f},
        {60, -50, 60, 1.0f, 0.0f},
        {60, 296.20, 297.27, 1.0f, 0.0f}},
       296.4},
  };
  for (const Path& base : kPaths) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(base.rows) + ": " + c.what);
      Path path = base;
      if (FixedPoint(path)) path.trFlowQ = c.trFlowQ;
      Range r(c.runs, RowOf(path));
      r.in.Row.HasDevice = path.device;
      CalcKPC fit;
      ASSERT_GE(fit.Calculate(r.in), 0);
      ExpectNoUnusableK(fit, r.in);
      const Real K0 = FromRangeWindow(path) ? Real(kRangeK) : Real(r.values().front().KVal);
      EXPECT_NEAR(fit.Kc, double(K0 * PairFactor(path)), 1e-12) << "a slope of " << fit.Kc;
      const Expected e = Expect(path, r);
      EXPECT_FALSE(e.line);
      ExpectPair(fit, e.K, e.P);
    }
  }
}

// However a method comes to a K of 0 or below, or to a pair that is not a number, the calculation offers nothing.
TEST(FlowSpan, NoMethodOffersAKOfZero) {
  struct Case {
    const char* what;
    int32_t type;
    std::vector<calckptest::Run> runs;
  };
  const std::vector<Case> cases = {
      {"one run, the newest record holding K 0", 0, {{60, 50, 49.2, 0.0f, 49.95f}, {60, 49.957, 49.12, 1.0f, 0.0f}}},
      {"two flows, the meter reading less at the larger", 0, {{60, 300, 200, 1.0f, 0.0f}, {60, 150, 260, 1.0f, 0.0f}}},
      {"m3/h, the newest record holding K 0", 3, {{60, 50, 49.2, 0.0f, 0.2f}, {60, 50, 49.2, 1.0f, 0.0f}}},
      {"sound speed, nothing included, the newest record holding 0", 9, {{60, 100, 100.3, 0.0f, 0.7f, 50, 18, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FitRow row;
    row.CalcType = c.type;
    Range r(c.runs, row);
    CalcKPC fit;
    EXPECT_EQ(fit.Calculate(r.in), CalcKPC::kNoK);
    EXPECT_EQ(fit.Result, CalcKPC::kNoK);
    ExpectNoUnusableK(fit, r.in);
  }
  // The row methods keep their own one-flow result: the ratio of the flows, never 0 for flows above 0.
  for (int32_t type : {1, 6}) {
    FitRow row;
    row.CalcType = type;
    Range r({{60, 297.2657, 295.14, 1.0f, 0.0f}, {60, 297.2657, 295.19, 1.0f, 0.0f}}, row);
    CalcKPC fit;
    EXPECT_EQ(fit.Calculate(r.in), 0) << type;
    EXPECT_NEAR(fit.Kc, 297.2657 / 295.165, 1e-4) << type;
  }
}

}  // namespace
