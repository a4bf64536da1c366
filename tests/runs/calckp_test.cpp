// The fitting of K and P over a device's journal records, each method against the worked runs of a 50 mm meter
// and against least squares solved here on its own (normal equations in long double), and the recomputed error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/water.h"
#include "config/prtclfun.h"
#include "config/settings.h"
#include "rig/rulm.h"
#include "runs/calckp.h"
#include "tests/runs/calckp_reference.h"

namespace {

using namespace calckptest;

// The four runs of the worked example: Kr 1.02, Pr 0.3 (as the journal's 32-bit values).
Range WorkedRuns(int32_t calcType) {
  FitRow row;
  row.CalcType = calcType;
  return Range({{60, 100, 100.62}, {60, 50, 50.41}, {120, 20, 20.33}, {300, 10, 10.31}}, row);
}

// Ordinary least squares through the centre of the points.
Line OrdinaryLine(const std::vector<Real>& x, const std::vector<Real>& y) {
  Real mx = 0, my = 0;
  for (std::size_t i = 0; i < x.size(); ++i) mx += x[i], my += y[i];
  mx /= x.size();
  my /= y.size();
  Real num = 0, den = 0;
  for (std::size_t i = 0; i < x.size(); ++i) num += (x[i] - mx) * (y[i] - my), den += (x[i] - mx) * (x[i] - mx);
  const Real k = num / den;
  return {k, my - k * mx};
}

// The device flows in l/min brought to P = 0 and divided by K (what K and P act on), and the reference flows in
// l/min; P taken in units of mcp.
void RawAndReference(const Range& r, Real mcp, Real refFactor, std::vector<Real>& x, std::vector<Real>& y) {
  for (const ProtValues& v : r.values()) {
    if (!v.InCalc) continue;
    x.push_back((Real(v.Volume) * 60 / Real(v.WorkTime) - Real(v.PVal) / mcp) / Real(v.KVal));
    y.push_back(Real(v.TmlVolume) * 60 / Real(v.WorkTime) * refFactor);
  }
}

// ---------------------------------------------------------------------------------------------------- line methods

struct LineCase {
  int32_t calcType;
  bool rangeWin;  // the range window open with range 2 at K 1.01, P 0.2
  double mcp;     // P's unit factor the type calls for
  double K, P;    // the worked figures, where the example gives them
};

TEST(CalcKP, WorkedRunsAgainstIndependentLeastSquares) {
  const LineCase cases[] = {
      {0, false, 1, 1.0123564, 0.2419075},
      {3, false, 0.06, 1.0123564, 0.2944012},
      {7, false, 1, 1.0123564, 0.2419075},  // no error set: as type 0
      {8, false, 1, 1.0123564, 0.2419075},
      {4, false, 1, 1.0123564, 0.2419075},  // no range window: the plain fit
      {5, false, 0.06, 1.0123564, 0.2944012},
      {5, true, 0.06, 1.0123564, 0.2944012},  // range window, no fixed point for type 5
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.calcType);
    Range r = WorkedRuns(c.calcType);
    r.in.Row.RangeWinOpen = c.rangeWin;
    r.in.Row.RangeK2 = 1.01;
    r.in.Row.RangeP2 = 0.2;
    CalcKPC fit;
    const double result = fit.Calculate(r.in);
    EXPECT_GE(result, 0);
    EXPECT_EQ(fit.Result, result);
    EXPECT_NEAR(fit.Kc, c.K, 1e-7);
    EXPECT_NEAR(fit.Pc, c.P, 1e-7);

    std::vector<Real> x, y;
    RawAndReference(r, c.mcp, 1, x, y);
    const Line line = WeightedRelativeLine(x, y);
    EXPECT_NEAR(fit.Kc, double(line.k), 1e-9);
    EXPECT_NEAR(fit.Pc, double(line.b * c.mcp), 1e-9);
  }
  Range r = WorkedRuns(0);
  CalcKPC fit;
  EXPECT_NEAR(fit.Calculate(r.in), 17.70486, 1e-5);  // the determinant of the fit
  EXPECT_EQ(fit.ErrTexts(r.in, fit.Kc, fit.Pc), (std::vector<std::string>{"-0.19 ", "-0.05 ", "0.33 ", "-0.46 "}));
}

TEST(CalcKP, SetErrorScalesTheReferenceOrTheFittedPair) {
  // One run: K stays the newest record's, P moves the line through the point.
  struct Case {
    int32_t calcType;
    double errSet, K, P;
  };
  const Case cases[] = {
      {0, 0, 1, 0.2}, {0, 1, 1, 0.302}, {7, 1, 1.01, 0.202}, {8, 1, 1, 0.2}, {3, 1, 1, 0.302 * 0.06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.calcType << " error set " << c.errSet);
    FitRow row;
    row.CalcType = c.calcType;
    row.ErrSet = c.errSet;
    Range r({{60, 10.2, 10, 1.0f, 0.0f}}, row);
    CalcKPC fit;
    EXPECT_EQ(fit.Calculate(r.in), 0);
    EXPECT_NEAR(fit.Kc, c.K, 1e-12);
    EXPECT_NEAR(fit.Pc, c.P, 1e-12);
  }
  Range r({{60, 10.2, 10, 1.0f, 0.0f}}, FitRow{});
  CalcKPC fit;
  fit.Calculate(r.in);
  EXPECT_EQ(fit.ErrTexts(r.in, fit.Kc, fit.Pc), std::vector<std::string>{"0.00 "});

  // Several runs with an error set: type 0 fits e times the reference, type 7 scales the plain fit by e.
  for (int32_t type : {0, 7}) {
    SCOPED_TRACE(type);
    Range w = WorkedRuns(type);
    w.in.Row.ErrSet = -0.4;
    CalcKPC f;
    f.Calculate(w.in);
    std::vector<Real> x, y;
    RawAndReference(w, 1, type == 0 ? 0.996L : 1, x, y);
    const Line line = WeightedRelativeLine(x, y);
    const Real after = type == 7 ? 0.996L : 1;
    EXPECT_NEAR(f.Kc, double(line.k * after), 1e-9);
    EXPECT_NEAR(f.Pc, double(line.b * after), 1e-9);
  }
}

TEST(CalcKP, RecordsLeftOutAndTheNewestPreset) {
  // Excluded runs, runs without K or without run time do not enter; the preset K comes from the newest record
  // even when it is excluded.
  Range r({{60, 100, 100.62, 1.5f, 0.1f, 50, 20, false}, {60, 50, 50.41}, {0, 20, 20.33}, {120, 20, 20.33, 0.0f}},
          FitRow{});
  CalcKPC fit;
  EXPECT_EQ(fit.Calculate(r.in), 0);
  EXPECT_FLOAT_EQ(fit.Kc, 1.5f);
  EXPECT_NEAR(fit.Kc * (60 * 50.41 / 60 - 0.3f) / 1.02f + fit.Pc, 50, 1e-9);

  // Nothing usable, or an empty range: no pair at all.
  Range none({{0, 20, 20.33}, {60, 20, 20.33, 1.0f, 0.0f, 50, 20, false}}, FitRow{});
  Range empty({}, FitRow{});
  for (FitInput* in : {&none.in, &empty.in}) {
    CalcKPC f;
    f.Kc = f.Pc = 7;
    EXPECT_EQ(f.Calculate(*in), -2);
    EXPECT_EQ(f.Kc, 0);
    EXPECT_EQ(f.Pc, 0);
    EXPECT_EQ(f.ErrTexts(*in, 1, 0), std::vector<std::string>(in->Records.size()));
  }

  // Runs that all give one raw flow leave the slope to the newest record; such a fit still counts as usable.
  Range alike({{60, 10.2, 10, 1.0f, 0.0f}, {120, 20.6, 20, 1.0f, 0.0f}}, FitRow{});
  CalcKPC same;
  EXPECT_EQ(same.Calculate(alike.in), 0);
  EXPECT_EQ(same.Kc, 1);
  EXPECT_GT(same.Pc, 0.2);
  EXPECT_LT(same.Pc, 0.3);

  // A scale of P at 0 or below is taken as 1 and handed back so.
  Range w = WorkedRuns(0);
  CalcKPC f;
  double mcp = -3;
  f.CalcKP(w.in, mcp);
  EXPECT_EQ(mcp, 1.0);
  EXPECT_NEAR(f.Pc, 0.2419075, 1e-7);
}

TEST(CalcKP, EmptyRangeGivesNoPairWhateverTheMethod) {
  // After a clear or a reload a device may have no record left: nothing may be read from it.
  for (int32_t type = 0; type <= 9; ++type) {
    for (bool rangeWin : {false, true}) {
      FitRow row;
      row.CalcType = type;
      row.RangeWinOpen = rangeWin;
      row.RangeK2 = 1.01;
      row.RangeP2 = 0.2;
      row.TrFlowQ = 25;
      Range empty({}, row);
      CalcKPC fit;
      fit.Kc = fit.Pc = 6;
      EXPECT_EQ(fit.Calculate(empty.in), -2) << type << (rangeWin ? " with the range window" : "");
      EXPECT_EQ(fit.Kc, 0) << type;
      EXPECT_EQ(fit.Pc, 0) << type;
      EXPECT_TRUE(fit.ErrTexts(empty.in, 1, 0).empty());
    }
  }
}

TEST(CalcKP, CalculationTypeOutsideTheTableKeepsThePair) {
  for (int32_t type : {-1, 10, 99}) {
    Range r = WorkedRuns(type);
    CalcKPC fit;
    fit.Kc = 1.5;
    fit.Pc = 0.5;
    EXPECT_EQ(fit.Calculate(r.in), -1);
    EXPECT_EQ(fit.Kc, 1.5);
    EXPECT_EQ(fit.Pc, 0.5);
    EXPECT_EQ(fit.ErrTexts(r.in, 1, 0), std::vector<std::string>(4));
  }
}

// ---------------------------------------------------------------------------------------------------- fixed point

TEST(CalcKPFixPnt, TransitionPointKeptForType4) {
  Range r = WorkedRuns(4);
  r.in.Row.RangeWinOpen = true;
  r.in.Row.RangeK2 = 1.01;
  r.in.Row.RangeP2 = 0.2;
  r.in.Row.TrFlowQ = 25;
  CalcKPC fit;
  EXPECT_GE(fit.Calculate(r.in), 0);
  EXPECT_NEAR(fit.Kc, 1.0076367, 1e-7);
  EXPECT_NEAR(fit.Pc, 0.2580296, 1e-7);

  std::vector<Real> x, y;
  RawAndReference(r, 1, 1, x, y);
  const Real xfix = (25 - 0.2L) / 1.01L;
  const Line line = RelativeLineThrough(x, y, xfix, 25);
  EXPECT_NEAR(fit.Kc, double(line.k), 1e-9);
  EXPECT_NEAR(fit.Pc, double(line.b), 1e-9);
  // The new line gives the transition flow where the range-2 line does.
  EXPECT_NEAR(fit.Kc * double(xfix) + fit.Pc, 25, 1e-9);

  // Without a selected device the plain weighted fit from the preset pair.
  r.in.Row.HasDevice = false;
  CalcKPC plain;
  plain.Calculate(r.in);
  EXPECT_NEAR(plain.Kc, 1.0123564, 1e-7);

  // One run keeps K at the preset.
  Range one({{60, 10.2, 10, 1.0f, 0.0f}}, FitRow{});
  one.in.Row.CalcType = 5;
  one.in.Row.RangeWinOpen = true;
  one.in.Row.RangeK2 = 1.03;
  one.in.Row.RangeP2 = 0.1;
  CalcKPC single;
  EXPECT_EQ(single.Calculate(one.in), 0);
  EXPECT_DOUBLE_EQ(single.Kc, 1.03);
  EXPECT_NEAR(single.Pc, (10.2 - 1.03 * 10) * 0.06, 1e-12);
}

TEST(CalcKPFixPnt, PresetKOfZeroRefusesOnlyTheFixedPointAndTheOneRunFit) {
  // A range window without a selected device gives K 0. Type 4 has no transition point then, and one run would
  // keep K 0; type 5 with several runs fits its own line from the preset pair like any weighted fit.
  struct Case {
    int32_t type;
    bool oneRun;
    bool fits;
  };
  const Case cases[] = {{4, true, false}, {4, false, false}, {5, true, false}, {5, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << (c.oneRun ? " one run" : " four runs"));
    Range four = WorkedRuns(c.type);
    Range one({{60, 10.2, 10, 1.0f, 0.0f}}, FitRow{});
    Range& r = c.oneRun ? one : four;
    FitInput& in = r.in;
    in.Row.CalcType = c.type;
    in.Row.RangeWinOpen = true;
    in.Row.RangeK2 = 0;
    in.Row.RangeP2 = 0.2;
    in.Row.TrFlowQ = 25;
    CalcKPC fit;
    const double result = fit.Calculate(in);
    if (!c.fits) {
      EXPECT_EQ(result, -2);
      EXPECT_EQ(fit.Kc, 0);
      EXPECT_EQ(fit.Pc, 0);
      continue;
    }
    EXPECT_GE(result, 0);
    std::vector<Real> x, y;
    RawAndReference(r, 0.06, 1, x, y);
    const Line line = WeightedRelativeLine(x, y);
    EXPECT_NEAR(fit.Kc, double(line.k), 1e-9);
    EXPECT_NEAR(fit.Pc, double(line.b * 0.06), 1e-9);
    EXPECT_NEAR(fit.Kc, 1.0123564, 1e-7);
  }
}

struct FixCase {
  const char* what;
  std::vector<double> X, Y;
  int32_t n;
  double xfix, yfix;
  double result;  // expected result where it is a code
};

TEST(RegdFixPnt, CodesAndTheLineThroughThePoint) {
  const FixCase codes[] = {
      {"fixed point at x 0", {1, 2}, {1, 2}, 2, 0, 0, -2},
      {"no point asked", {1, 2}, {1, 2}, 0, 1, 1, -1},
      {"empty lists", {}, {}, 3, 1, 1, -1},
      {"one point at the fixed x", {2}, {3}, 1, 2, 1, -2},
      {"every y at 0 or below", {1, 2}, {0, -1}, 2, 1, 1, -2},
  };
  for (const FixCase& c : codes) {
    double A = 9, B = 9;
    EXPECT_EQ(CalcKPC::RegdFixPnt(c.X, c.Y, c.n, A, B, c.xfix, c.yfix), c.result) << c.what;
    EXPECT_EQ(A, 9) << c.what;
    EXPECT_EQ(B, 9) << c.what;
  }

  // One point: the line through it and the fixed point.
  double A = 0, B = 0;
  EXPECT_EQ(CalcKPC::RegdFixPnt(std::vector<double>{4}, std::vector<double>{9}, 1, A, B, 2, 5), 0);
  EXPECT_DOUBLE_EQ(A, 2);
  EXPECT_DOUBLE_EQ(B, 1);

  // n beyond the lists is cut to the shorter one; the third X is never read.
  const std::vector<double> X{10, 20, 30}, Y{10.5, 19.4};
  const double residual = CalcKPC::RegdFixPnt(X, Y, 7, A, B, 15, 15.2);
  const Line line = RelativeLineThrough({10, 20}, {10.5L, 19.4L}, 15, 15.2L);
  EXPECT_NEAR(A, double(line.k), 1e-12);
  EXPECT_NEAR(B, double(line.b), 1e-12);
  Real sum = 0;
  for (int i = 0; i < 2; ++i) sum += std::pow((Y[i] - A * X[i] - B) / Y[i], 2);
  EXPECT_NEAR(residual, double(sum), 1e-12);
}

// ---------------------------------------------------------------------------------------------------- row method

TEST(CalcKPRow, WorkedRunsAndTheirErrors) {
  struct Case {
    int32_t calcType;
    double cs, K, P;
  };
  for (const Case& c : {Case{1, 1.0, 1.0223, 0.300042}, Case{6, 0.86, 1.0223, 0.300049}}) {
    SCOPED_TRACE(c.calcType);
    Range r = WorkedRuns(c.calcType);
    CalcKPC fit;
    EXPECT_EQ(fit.Calculate(r.in), 0);
    EXPECT_DOUBLE_EQ(fit.Kc, c.K);
    EXPECT_DOUBLE_EQ(fit.Pc, c.P);
    const double G = 50 * 3.180862562 * c.cs;
    EXPECT_DOUBLE_EQ(fit.RowPFactor, G);

    // The same steps here: the slow runs that miss by more than 1 % move P, then the ratio of the flows in m3/h.
    std::vector<Real> x, y;
    Real S = 0;
    int m = 0;
    for (const ProtValues& v : r.values()) {
      x.push_back(Real(v.Volume) / v.WorkTime * 3.6L / Real(v.KVal));
      y.push_back(Real(v.TmlVolume) / v.WorkTime * 3.6L);
      const Real velocity = Real(v.TmlVolume) / 1000 / v.WorkTime / (3.14159265358979323846L * 0.05L * 0.05L / 4);
      if (velocity < 0.5L && std::fabs(Real(v.KVal) * x.back() / y.back() - 1) > 0.01L) {
        S += Real(v.KVal) * x.back() - y.back();
        ++m;
      }
    }
    const Real d = S / (m * Real(1.02f) * Real(G));
    Real num = 0, den = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const Real ratio = (x[i] - Real(G) * d) / y[i];
      num += ratio;
      den += ratio * ratio;
    }
    EXPECT_NEAR(fit.Kc, double(num / den), 5e-5);       // 5 significant digits
    EXPECT_NEAR(fit.Pc, double(Real(0.3f) + d), 5e-7);  // 6 decimals

    // With the fitted pair each run's error follows the row rule.
    const auto texts = fit.ErrTexts(r.in, fit.Kc, fit.Pc);
    ASSERT_EQ(texts.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      const ProtValues& v = r.values()[i];
      const double raw = (v.PVal - fit.Pc) * G + 3.6 * v.Volume / v.WorkTime / v.KVal;
      const double err = (fit.Kc * raw / (3.6 * v.TmlVolume / v.WorkTime) - 1) * 100;
      EXPECT_NEAR(*fit.RecalcError(r.in, v, fit.Kc, fit.Pc), err, 1e-9);
      char text[32];
      std::snprintf(text, sizeof text, "%.2f ", err);
      EXPECT_EQ(texts[i], text);
    }
  }
}

TEST(CalcKPRow, FastRunsKeepPAndNoPositivePairGivesNothing) {
  // 8 litres in 5 s through 50 mm is about 0.8 m/s: P stays the first included record's, K is the ratio alone.
  Range fast({{5, 8, 8.1, 1.0f, 0.25f}, {10, 16, 16.3, 1.0f, 0.25f}}, FitRow{});
  fast.in.Row.CalcType = 1;
  CalcKPC fit;
  EXPECT_EQ(fit.Calculate(fast.in), 0);
  EXPECT_DOUBLE_EQ(fit.Pc, 0.25);
  const Real r1 = 8.1L / 8, r2 = 16.3L / 16;
  const double k = double((r1 + r2) / (r1 * r1 + r2 * r2));
  EXPECT_NEAR(fit.Kc, k, 5e-6);
  EXPECT_NEAR(fit.Kc * 1e5, std::round(fit.Kc * 1e5), 1e-6);  // 0.98xxx: 5 significant digits

  // No run with a positive reference: the ratio has nothing to go on.
  Range dry({{60, 0, 5}, {60, 0, 3}}, FitRow{});
  dry.in.Row.CalcType = 6;
  CalcKPC none;
  none.Kc = none.Pc = 3;
  EXPECT_EQ(none.Calculate(dry.in), -2);
  EXPECT_EQ(none.Kc, 0);
  EXPECT_EQ(none.Pc, 0);

  // No usable run at all.
  Range empty({{0, 5, 5}, {60, 5, 5, 0.0f}}, FitRow{});
  empty.in.Row.CalcType = 1;
  EXPECT_EQ(none.Calculate(empty.in), -2);
  EXPECT_EQ(none.Kc, 0);
  EXPECT_EQ(none.Pc, 0);
}

// ---------------------------------------------------------------------------------------------------- K3 rule

using CalcKPRul = WaterFixture;

TEST_F(CalcKPRul, SlopeIsPAndOffsetIsK) {
  for (int32_t unit : {0, 1}) {  // l/min (1, 60) and m3/h (1000, 3600)
    SCOPED_TRACE(unit);
    Cfg().FlowVolDiv = unit == 0 ? 1 : 1000;
    Cfg().FlowTimeMul = unit == 0 ? 60 : 3600;
    FitRow row;
    row.CalcType = 2;
    row.ErrSet = 0.5;
    Range r({{60, 100, 100.62, 1.0f, 0.05f},
             {60, 50, 50.41, 1.0f, 0.05f},
             {120, 20, 20.33, 1.0f, 0.05f},
             {300, 10, 10.31, 1.0f, 0.05f},
             {0, 10, 10}},
            row);
    CalcKPC fit;
    EXPECT_GE(fit.Calculate(r.in), 0);

    std::vector<Real> x, y;
    const Real TM = Cfg().FlowTimeMul, VD = Cfg().FlowVolDiv;
    for (const ProtValues& v : r.values()) {
      if (v.WorkTime == 0) continue;
      double term = 0;
      const double m = RulM::K3Rule(50, v.Volume * double(TM / VD) / v.WorkTime, v.KVal, v.PVal, term);
      ASSERT_GT(m, 0);
      ASSERT_GT(term, 0);
      x.push_back(term);
      y.push_back(Real(v.TmlVolume) * TM / VD / v.WorkTime * 1.005L / m);
    }
    const Line line = OrdinaryLine(x, y);
    EXPECT_NEAR(fit.Pc, double(line.k), 1e-7);
    EXPECT_NEAR(fit.Kc, double(line.b), 1e-9);

    // With the record's own pair each run's error is what the run showed.
    for (const ProtValues& v : r.values()) {
      const auto err = fit.RecalcError(r.in, v, v.KVal, v.PVal);
      if (v.WorkTime == 0) {
        EXPECT_FALSE(err.has_value());
      } else {
        ASSERT_TRUE(err.has_value());
        EXPECT_NEAR(*err, (v.Volume / v.TmlVolume - 1) * 100, 1e-3);
      }
    }
  }
}

TEST_F(CalcKPRul, NoDeviceNoDiameterOrNoRecordGivesNothing) {
  struct Case {
    const char* what;
    bool device;
    double D;
    bool records;
  };
  for (const Case& c :
       {Case{"no device", false, 50, true}, Case{"no diameter", true, 0, true}, Case{"empty range", true, 50, false}}) {
    Range full({{60, 100, 100.62, 1.0f, 0.05f}}, FitRow{});
    Range empty({}, FitRow{});
    FitInput& in = c.records ? full.in : empty.in;
    in.Row.CalcType = 2;
    in.Row.HasDevice = c.device;
    in.Row.DiameterVal = c.D;
    CalcKPC fit;
    fit.Kc = fit.Pc = 4;
    EXPECT_EQ(fit.Calculate(in), -2) << c.what;
    EXPECT_EQ(fit.Kc, 0) << c.what;
    EXPECT_EQ(fit.Pc, 0) << c.what;
  }
  // The rule cannot be formed for a record without K: no point for the fit, and the rule gives the device no
  // flow, so the column shows -100 %. Only a diameter of 0 or below empties it.
  Range noK({{60, 100, 100.62, 0.0f, 0.05f}, {60, 100, 100.62, 1.0f, 0.05f}}, FitRow{});
  noK.in.Row.CalcType = 2;
  noK.at(1).InCalc = 0;
  CalcKPC fit;
  EXPECT_EQ(fit.Calculate(noK.in), -2);
  const auto err = fit.RecalcError(noK.in, noK.values()[0], 1, 0.05);
  ASSERT_TRUE(err.has_value());
  EXPECT_DOUBLE_EQ(*err, -100);
  fit.Result = 0;
  EXPECT_EQ(fit.ErrTexts(noK.in, 1, 0.05)[0], "-100.00 ");
  for (const double D : {0.0, -50.0}) {
    noK.in.Row.DiameterVal = D;
    EXPECT_FALSE(fit.RecalcError(noK.in, noK.values()[0], 1, 0.05).has_value()) << D;
    EXPECT_FALSE(fit.RecalcError(noK.in, noK.values()[1], 1, 0.05).has_value()) << D;
  }
}

// ---------------------------------------------------------------------------------------------------- sound speed

using CalcFV = WaterFixture;

TEST_F(CalcFV, RootMeanSquareOfTheCorrectedSoundSpeed) {
  FitRow row;
  row.CalcType = 9;
  Range r({{60, 100, 100.3, 1.49f, 0.7f, 50, 18},
           {60, 50, 49.8, 1.5f, 0.6f, 50, 25},
           {60, 5, 5.2, 1.4f, 0.1f, 50, 20, false}},
          row);
  CalcKPC fit;
  const double result = fit.Calculate(r.in);
  Real S = 0;
  for (int i = 0; i < 2; ++i) {
    const ProtValues& v = r.values()[i];
    const Real c = RulM::WaterSoundSpeed(v.WaterTemp);
    const Real ratio = Real(v.TmlVolume) / Real(v.Volume);
    S += c * c * (1 - ratio * ratio) + Real(v.KVal) * Real(v.KVal) * ratio * ratio;
  }
  EXPECT_NEAR(result, double(S), 1e-12);
  EXPECT_NEAR(fit.Kc, double(std::sqrt(S / 2)), 1e-12);
  EXPECT_FLOAT_EQ(fit.Pc, 0.7f);  // P stays the newest record's

  // The error column follows the fit's law: the reading goes with sqrt(K² - c²). With K 0.02 above the sound
  // speed where the record's K is 0.01 above it, and equal volumes, the run would have read sqrt of about twice the
  // flow; a K below the sound speed where the record's is above it reads no flow the law can give.
  const double c = RulM::WaterSoundSpeed(20);
  Range same({{60, 10, 10, float(c + 0.01), 0, 50, 20}, {60, 10, 10, 1.4f, 0, 50, 20}, {0, 10, 10, 1.4f, 0, 50, 20}},
             row);
  const double Kg = same.values()[0].KVal, K = Kg + 0.01;
  EXPECT_NEAR(*fit.RecalcError(same.in, same.values()[0], K, 0),
              (std::sqrt((K * K - c * c) / (Kg * Kg - c * c)) - 1) * 100, 1e-9);
  EXPECT_FALSE(fit.RecalcError(same.in, same.values()[0], c - 1, 0).has_value());
  EXPECT_FALSE(fit.RecalcError(same.in, same.values()[2], 1.5, 0).has_value());  // no run time
}

// Each run alone, fitted and then shown with the fitted K, reads true: the column predicts what the meter reads
// once the fitted K is written, by the law of the fit. The runs read 2 % high and 3 % low, at two temperatures.
TEST_F(CalcFV, TheErrorColumnOfTheFittedKIsZero) {
  FitRow row;
  row.CalcType = 9;
  for (const double reading : {102.0, 97.0}) {
    for (const double temp : {12.0, 31.0}) {
      SCOPED_TRACE(std::to_string(reading) + " at " + std::to_string(temp));
      const float Kr = float(RulM::WaterSoundSpeed(temp) + 0.6);
      Range r({{60, 100, reading, Kr, 0, 50, temp}}, row);
      CalcKPC fit;
      ASSERT_GE(fit.Calculate(r.in), 0);
      EXPECT_NEAR(*fit.RecalcError(r.in, r.values()[0], fit.Kc, fit.Pc), 0, 1e-6);
    }
  }
}

TEST_F(CalcFV, RunsWithoutAVolumeAreLeftOut) {
  FitRow row;
  row.CalcType = 9;
  Range good({{60, 100, 100.3, 1.49f, 0.7f, 50, 18}}, row);
  Range mixed(
      {{60, 100, 100.3, 1.49f, 0.7f, 50, 18}, {60, 100, 0, 1.49f, 0.7f, 50, 18}, {60, 0, 100, 1.3f, 0.7f, 50, 18}},
      row);
  CalcKPC a, b;
  a.Calculate(good.in);
  EXPECT_EQ(b.Calculate(mixed.in), a.Result);
  EXPECT_EQ(b.Kc, a.Kc);
  EXPECT_TRUE(std::isfinite(b.Kc));
}

TEST_F(CalcFV, NothingIncludedKeepsTheNewestPairAndAnEmptyRangePresetsNothing) {
  FitRow row;
  row.CalcType = 9;
  Range r({{60, 100, 100.3, 1.49f, 0.7f, 50, 18, false}, {60, 50, 49.8, 1.5f, 0.6f, 50, 25, false}}, row);
  CalcKPC fit;
  EXPECT_EQ(fit.Calculate(r.in), 0);
  EXPECT_FLOAT_EQ(fit.Kc, 1.49f);
  EXPECT_FLOAT_EQ(fit.Pc, 0.7f);

  Range empty({}, row);
  CalcKPC none;
  none.Kc = none.Pc = 5;
  EXPECT_EQ(none.Calculate(empty.in), -2);
  EXPECT_EQ(none.Kc, 0);
  EXPECT_EQ(none.Pc, 0);
}

// ---------------------------------------------------------------------------------------------------- error column

TEST(RecalcError, TypesWithoutTheColumnAndRecordsWithoutAnError) {
  Range r = WorkedRuns(0);
  CalcKPC fit;
  fit.Calculate(r.in);
  for (int32_t type : {4, 5, 8}) {
    r.in.Row.CalcType = type;
    EXPECT_EQ(fit.ErrTexts(r.in, fit.Kc, fit.Pc), std::vector<std::string>(4)) << type;
  }
  // Type 3 takes P in m3/h: the worked pair of type 3 shows the same errors as type 0's pair.
  Range t3 = WorkedRuns(3);
  CalcKPC f3;
  f3.Calculate(t3.in);
  EXPECT_EQ(f3.ErrTexts(t3.in, f3.Kc, f3.Pc), (std::vector<std::string>{"-0.19 ", "-0.05 ", "0.33 ", "-0.46 "}));

  // A record without K, without run time or without reference volume shows nothing.
  Range odd(
      {{60, 10.2, 10, 1.0f, 0.0f}, {60, 10.2, 10, 0.0f, 0.0f}, {0, 10.2, 10, 1.0f, 0.0f}, {60, 0, 10, 1.0f, 0.0f}},
      FitRow{});
  for (int32_t type : {0, 1, 3, 6, 7}) {
    odd.in.Row.CalcType = type;
    CalcKPC f;
    f.Result = 0;
    f.RowPFactor = 159;
    const auto texts = f.ErrTexts(odd.in, 1, 0.2);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_NE(texts[0], "") << type;
    EXPECT_EQ(texts[1], "") << type << " no K";
    EXPECT_EQ(texts[2], "") << type << " no run time";
    EXPECT_EQ(texts[3], "") << type << " no reference volume";
  }
  odd.in.Row.CalcType = 0;
  CalcKPC f;
  f.Result = 0;
  EXPECT_EQ(f.ErrTexts(odd.in, 1, 0.2)[0], "0.00 ");
}

// ---------------------------------------------------------------------------------------------------- journal range

TEST(JournalRange, PositionsThroughTheIndexAndNothingBeyondTheJournal) {
  auto& records = PrtclFun::ProtRecords();
  auto& index = PrtclFun::ProtIndex();
  const auto savedRecords = records;
  const auto savedIndex = index;
  records.assign(3, ProtRecord());
  for (int i = 0; i < 3; ++i) records[i].WorkTime = 10 * (i + 1);
  index = {2, 0, 1};

  const auto two = JournalRange(1, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0]->WorkTime, 10);
  EXPECT_EQ(two[1]->WorkTime, 20);
  EXPECT_EQ(JournalRange(0, 0).at(0)->WorkTime, 30);
  for (auto [first, last] : {std::pair{2, 3}, std::pair{5, 5}, std::pair{-1, 1}, std::pair{2, 1}})
    EXPECT_TRUE(JournalRange(first, last).empty()) << first << ".." << last;
  index = {2, 7, 1};  // a stale index entry
  EXPECT_TRUE(JournalRange(0, 2).empty());

  records = savedRecords;
  index = savedIndex;
}

}  // namespace
