// Two runs of a meter some per cent apart in flow, one of them read a few tenths of a per cent off (the scatter of a
// run), fitted by every method that fits a slope: below a spread of a tenth of the flow the meter's K is kept and P
// refitted, above it the line goes through both runs; and the change the new pair makes to the meter's reading at
// the low end of its working range, far below both runs, is what the write judges against its bound.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/water.h"
#include "config/settings.h"
#include "rig/rulm.h"
#include "runs/calckp.h"
#include "tests/runs/calckp_reference.h"

namespace {

using namespace calckptest;

class RangeChange : public WaterFixture {
 protected:
  void SetUp() override {
    WaterFixture::SetUp();
    Cfg().FlowTimeMul = 60;
    Cfg().FlowVolDiv = 1;
  }
};

// The methods that fit a slope, each with the unit its P enters in.
struct Method {
  const char* what;
  int32_t type;
  double mcp;
};
const Method kMethods[] = {
    {"linear rule", 0, 1.0},           {"linear rule, P in m3/h", 3, 0.06},    {"several ranges", 4, 1.0},
    {"own method, one range", 7, 1.0}, {"own method, several ranges", 8, 1.0}, {"K3 rule", 2, 1.0}};

// The spread below which runs count as runs at one flow, as the operators were told: a tenth of the flow.
constexpr double kOneFlowBand = 0.10;
// The largest change of the readings a write makes outside its flows without a question: the coefficient rule's.
constexpr double kUnasked = KPGuard::kPairChange;
// The low end of the meter's working range, l/min: the rig's slowest run.
constexpr double kLowEnd = 50;

// The meter holds K 1, P 0 and reads 1.68 % low with 0.4 l/min on top; the second run's reading is off by err more.
std::vector<Run> TwoRuns(double spread, double err) {
  constexpr double q1 = 261.9;
  const double q2 = q1 * (2 + spread) / (2 - spread);  // (q2 - q1) / mean = spread
  const auto reading = [](double q) { return q * 0.9832 + 0.4; };
  return {{60, q2, reading(q2) * (1 + err), 1.0f, 0.0f}, {60, q1, reading(q1), 1.0f, 0.0f}};
}

// What the meter reads at the flow it now reads as q (l/min), with the pair K, P over K 1, P 0: the raw flow is q.
double ChangeAt(const Method& m, const Range& r, double K, double P, double q) {
  if (m.type != 2) return (K * q + P / m.mcp) / q - 1;
  double term = 0;
  const double base = RulM::K3Rule(r.in.Row.DiameterVal, q, 1.0, 0.0, term);
  return base * (K + P * term) / q - 1;
}

TEST_F(RangeChange, SpreadsOnBothSidesOfTheBoundWithAReadingOffByTenthsOfAPerCent) {
  bool asked = false, unasked = false;
  for (const Method& m : kMethods) {
    for (const double spread : {0.05, 0.08, 0.09, 0.11, 0.126, 0.15, 0.20}) {
      for (const double err : {0.001, -0.003, 0.003, 0.005}) {
        SCOPED_TRACE(std::string(m.what) + ", " + std::to_string(spread * 100) + " % apart, the reading " +
                     std::to_string(err * 100) + " % off");
        FitRow row;
        row.CalcType = m.type;
        Range r(TwoRuns(spread, err), row);
        CalcKPC fit;
        ASSERT_GE(fit.Calculate(r.in), 0);
        const bool line = spread >= kOneFlowBand;
        EXPECT_EQ(fit.KeptK, !line);
        if (!line) {
          EXPECT_EQ(fit.Kc, 1.0) << "a slope through runs at one flow";
        } else {
          // Two runs and a line through them: each would have read true with the new pair (to the error column's
          // rounded factor of m3/h, a few millionths of a per cent).
          for (const ProtValues& v : r.values()) {
            const auto e = fit.RecalcError(r.in, v, fit.Kc, fit.Pc);
            if (m.type != 4 && m.type != 8) {
              ASSERT_TRUE(e.has_value());
              EXPECT_NEAR(*e, 0, 1e-4);
            }
          }
          EXPECT_NE(fit.Kc, 1.0);
        }
        EXPECT_NEAR(fit.FlowLo * 60, r.values()[1].TmlVolume, 1e-9);
        EXPECT_NEAR(fit.FlowHi * 60, r.values()[0].TmlVolume, 1e-9);

        // The change at the rig's slowest flow, below both runs, and none at their flows judged.
        const double expected = ChangeAt(m, r, fit.Kc, fit.Pc, kLowEnd);
        ASSERT_GT(std::fabs(std::fabs(expected) - kUnasked), 1e-4) << "a case on the bound";
        const auto largest = fit.LargestChangeOutside(r.in.Row, 1.0, 0.0, fit.Kc, fit.Pc, kLowEnd / 60, fit.FlowHi,
                                                      fit.FlowLo, fit.FlowHi);
        ASSERT_TRUE(largest.has_value());
        EXPECT_NEAR(largest->Flow * 60, kLowEnd, 1e-9);
        EXPECT_NEAR(largest->Amount, expected, 1e-9);
        const bool asks = std::fabs(expected) > kUnasked;
        EXPECT_EQ(std::fabs(largest->Amount) > CalcKPC::kRangeChange, asks);
        (asks ? asked : unasked) = true;
        // The working range no wider than the runs: nothing lies outside them.
        EXPECT_FALSE(
            fit.LargestChangeOutside(r.in.Row, 1.0, 0.0, fit.Kc, fit.Pc, fit.FlowLo, fit.FlowHi, fit.FlowLo, fit.FlowHi)
                .has_value());
      }
    }
  }
  EXPECT_TRUE(asked);
  EXPECT_TRUE(unasked);
}

// The K3 rule over runs at one flow keeps the meter's K, as the linear rules do: P alone brings them to the
// reference on average, whatever the scatter of their terms.
TEST_F(RangeChange, TheK3RuleOverOneFlowKeepsK) {
  struct Case {
    const char* what;
    std::vector<calckptest::Run> runs;
  };
  const Case cases[] = {
      {"two runs at one flow", {{60, 297.27, 296.20, 1.02f, 0.05f}, {60, 297.27, 296.35, 1.02f, 0.05f}}},
      {"one run", {{60, 297.27, 296.20, 1.02f, 0.05f}}},
      {"three runs a few per cent apart",
       {{60, 297.27, 296.2, 1.02f, 0.05f}, {60, 290, 289.4, 1.02f, 0.05f}, {60, 280, 279.9, 1.02f, 0.05f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FitRow row;
    row.CalcType = 2;
    Range r(c.runs, row);
    CalcKPC fit;
    ASSERT_GE(fit.Calculate(r.in), 0);
    EXPECT_TRUE(fit.KeptK);
    EXPECT_FLOAT_EQ(static_cast<float>(fit.Kc), 1.02f);
    // P is the least squares of the line through K: the runs' errors with it sum to about 0 in their weights.
    Real sxy = 0, sxx = 0;
    for (const ProtValues& v : r.values()) {
      double term = 0;
      const double m = RulM::K3Rule(50, v.Volume, v.KVal, v.PVal, term);
      sxy += Real(term) * (Real(v.TmlVolume) / m - Real(fit.Kc));
      sxx += Real(term) * term;
    }
    EXPECT_NEAR(fit.Pc, double(sxy / sxx), 1e-9);
  }
}

// A record taken while the meter held K 0 counts for no method but the sound-speed one: its flow is no flow the pair
// was determined at, and the range left out of the question does not reach down to it.
TEST_F(RangeChange, ARecordTakenWithK0IsNoFlowThePairWasDeterminedAt) {
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.what);
    std::vector<calckptest::Run> runs = TwoRuns(0.126, 0.003);
    runs.push_back({60, 50, 49.5, 0.0f, 0.0f});
    FitRow row;
    row.CalcType = m.type;
    row.DiameterVal = 50;
    row.HasDevice = true;
    Range r(runs, row);
    CalcKPC fit;
    ASSERT_GE(fit.Calculate(r.in), 0);
    EXPECT_NEAR(fit.FlowLo * 60, r.values()[1].TmlVolume, 1e-9) << "the K 0 run counted";
    EXPECT_NEAR(fit.FlowHi * 60, r.values()[0].TmlVolume, 1e-9);
  }
}

// The rule of each method for the change: at the flows the held pair reads, the new pair's reading over it.
TEST_F(RangeChange, TheChangeOfEachRuleAtAFlow) {
  struct Case {
    const char* what;
    int32_t type;
    double heldK, heldP, K, P, lpm;
    std::optional<double> change;
  };
  const Case cases[] = {
      {"linear, K alone", 0, 1.0, 0.0, 1.02, 0.0, 50, 0.02},
      {"linear, P alone", 0, 1.0, 0.5, 1.0, 1.5, 50, 1.0 / 50},
      {"linear, both", 7, 1.02, 0.3, 1.0, 0.1, 100, (1.0 * (100 - 0.3) / 1.02 + 0.1) / 100 - 1},
      {"P in m3/h", 3, 1.0, 0.06, 1.0, 0.12, 50, 1.0 / 50},
      {"held K of 0", 0, 0.0, 0.0, 1.0, 0.0, 50, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FitRow row;
    row.CalcType = c.type;
    CalcKPC fit;
    const auto change = fit.ReadingChange(row, c.heldK, c.heldP, c.K, c.P, c.lpm / 60);
    ASSERT_EQ(change.has_value(), c.change.has_value());
    if (change) {
      EXPECT_NEAR(*change, *c.change, 1e-12);
    }
  }
  // The sound-speed method reads in proportion to sqrt(K² - c²), c the water's sound speed (some 1.5 km/s, small
  // beside these Ks): the same change at every flow, and a P of its own changes nothing it has a rule for.
  FitRow row;
  row.CalcType = 9;
  CalcKPC fit;
  const auto slow = fit.ReadingChange(row, 1500, 0, 1510, 0, 50.0 / 60);
  const auto fast = fit.ReadingChange(row, 1500, 0, 1510, 0, 150.0 / 60);
  ASSERT_TRUE(slow.has_value());
  ASSERT_TRUE(fast.has_value());
  EXPECT_EQ(*slow, *fast);
  EXPECT_NEAR(*slow, 1510.0 / 1500 - 1, 1e-5);
  EXPECT_FALSE(fit.ReadingChange(row, 1500, 0, 1510, 1, 50.0 / 60).has_value());
}

}  // namespace
