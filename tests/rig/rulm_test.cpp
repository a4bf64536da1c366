// The water formulas and the K3 rule: fixed points of the fits, their clamps, the water state they give once
// registered, and the fits against IAPWS-95 reference values (iapws_reference.inc, made by
// tools/iapws_reference.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "base/water.h"
#include "config/settings.h"
#include "rig/rulm.h"

namespace {

#include "iapws_reference.inc"

constexpr double kAirMPa = 0.101325;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class Water : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    SplPubV::Water() = SplPubV::WaterState{};
    SplPubV::Ambient() = SplPubV::AmbientState{};
    SplPubV::Inputs() = SplPubV::InputsState{};
    SplPubV::SetWaterFormulas({});
    Cfg() = CfgGlobals{};
  }
};

TEST_F(Water, DensityAtTheReferencePointIsTheStandardDensity) {
  EXPECT_NEAR(RulM::WaterDensity(20, kAirMPa), 998.201260626607, 1e-9);
  EXPECT_NEAR(RulM::WaterDensity(20, kAirMPa), SplPubV::kStdDensity, 1e-9);
  // Every density follows the standard-density setting.
  SplPubV::SetStdDensity(1000);
  EXPECT_NEAR(RulM::WaterDensity(20, kAirMPa), 1000, 1e-9);
  EXPECT_NEAR(RulM::WaterDensity(60, 0.3),
              (1000 + RulM::WaterPressTerm(60, 0.3)) / RulM::WaterSpecVol(60) * 1000 / SplPubV::kStdDensity, 1e-9);
}

TEST_F(Water, RegisteredFormulasGiveTheDefaultWaterState) {
  RulM::Register();
  // The start-up values: 22 °C, 0.13 MPa gauge, 101.325 kPa of air.
  SplPubV::ComputeWaterState();
  const SplPubV::WaterState& w = SplPubV::Water();
  EXPECT_NEAR(w.WaterDensity, 0.997826912891756, 1e-14);
  EXPECT_DOUBLE_EQ(w.WaterSoundSpeed, RulM::WaterSoundSpeed(22));
  EXPECT_DOUBLE_EQ(w.WaterViscosity, RulM::WaterKinVisc(22));
  // The hand-set values recompute through the same formulas.
  SplPubV::SetWaterTemp(20);
  SplPubV::SetWaterPressure(0);
  EXPECT_NEAR(w.WaterDensity * 1000, 998.201260626607, 1e-9);
}

TEST_F(Water, SpecificVolumeIsLeastAtFourDegrees) {
  int least = 0;
  for (int t = 1; t <= 100; ++t)
    if (RulM::WaterSpecVol(t) < RulM::WaterSpecVol(least)) least = t;
  EXPECT_EQ(least, 4);
  // Near 3.93 °C in truth: 4 is the nearer whole degree.
  EXPECT_LT(RulM::WaterSpecVol(3.93), RulM::WaterSpecVol(4));
}

TEST_F(Water, SoundSpeedPeaksBetweenSeventyAndEightyDegrees) {
  int peak = 0;
  for (int t = 1; t <= 100; ++t) {
    if (RulM::WaterSoundSpeed(t) > RulM::WaterSoundSpeed(peak)) peak = t;
    if (t <= 70) {
      EXPECT_GT(RulM::WaterSoundSpeed(t), RulM::WaterSoundSpeed(t - 1)) << t;
    }
    if (t > 80) {
      EXPECT_LT(RulM::WaterSoundSpeed(t), RulM::WaterSoundSpeed(t - 1)) << t;
    }
  }
  EXPECT_GT(peak, 70);
  EXPECT_LT(peak, 80);
}

TEST_F(Water, FitsAreHeldWithinTheirRanges) {
  struct Case {
    double t;
    double viscAt;   // the temperature whose dynamic viscosity is given
    double soundAt;  // the temperature whose sound speed is given
  };
  const Case cases[] = {{200, 150, 100}, {150.5, 150, 100}, {-30, -20, 0}, {-20.5, -20, 0}, {kNaN, -20, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(RulM::WaterDynVisc(c.t), RulM::WaterDynVisc(c.viscAt)) << c.t;
    EXPECT_EQ(RulM::WaterSoundSpeed(c.t), RulM::WaterSoundSpeed(c.soundAt)) << c.t;
  }
  // The kinematic viscosity keeps the specific volume of the temperature itself.
  EXPECT_EQ(RulM::WaterKinVisc(200), RulM::WaterDynVisc(150) * RulM::WaterSpecVol(200));
  EXPECT_NE(RulM::WaterKinVisc(200), RulM::WaterKinVisc(150));
  EXPECT_NE(RulM::WaterSpecVol(200), RulM::WaterSpecVol(150));
  EXPECT_EQ(RulM::WaterKinVisc(-30), RulM::WaterDynVisc(-20) * RulM::WaterSpecVol(-30));
  // Inside the ranges nothing is held.
  EXPECT_NE(RulM::WaterDynVisc(149), RulM::WaterDynVisc(150));
  EXPECT_NE(RulM::WaterSoundSpeed(99.5), RulM::WaterSoundSpeed(100));
}

TEST_F(Water, K3ExponentOfTheNearestReferenceDiameter) {
  struct Case {
    double d, e;
  };
  for (const Case& c : {Case{17.5, 0.6}, Case{17.6, 0.3}, Case{32.5, 0.3}, Case{32.6, 0.15}, Case{5, 0.6},
                        Case{100, 0.15}, Case{10, 0.6}, Case{25, 0.3}, Case{40, 0.15}, Case{0, 0.6}})
    EXPECT_EQ(RulM::K3Exponent(c.d), c.e) << c.d;
}

TEST_F(Water, K3Rule) {
  // R = D² ν FlowTimeMul / (FlowVolDiv · 4000/π): D 25 mm, ν 1 mm²/s, litres per minute.
  SplPubV::Water().WaterViscosity = 1;
  const double R = 25.0 * 25 * 60 / 1273.23954473516;
  struct Case {
    const char* what;
    double x, K0, K3, E;
    double value, term;  // expected; term < 0: (R / value)^E
  };
  const Case cases[] = {
      {"K3 0: x / K0 in the first iteration", 100, 2, 0, 0.3, 50, -1},
      {"x 0", 0, 1, 0.5, 0.3, 0, 0},
      {"x negative", -5, 1, 0.5, 0.3, 0, 0},
      {"x not a number", kNaN, 1, 0.5, 0.3, 0, 0},
      {"K0 0", 100, 0, 0.5, 0.3, 0, 0},
      {"K0 negative: the negative start value", 100, -4, 0.5, 0.3, -25, 0},
      {"an iteration that keeps oscillating", 100, 1, -2, 0.3, 0, 0},
      // Slow convergence (E = 1 keeps the powers exact): found in the 100th iteration, or one too late.
      {"converged in the 100th iteration", 100, 1, 3.0214, 1, 11.012508567243893, -1},
      {"converged in the 101st iteration", 100, 1, 3.025, 1, 0, 0},
      // The denominator drops below 0 once on the way and is replaced by 0.7 times the previous one.
      {"a denominator below 0 on the way", 100, 1, -1.5, 0.3, 349.69552374148, -1},
  };
  for (const Case& c : cases) {
    SplPubV::Water().CurK3Exponent = c.E;
    double term = -99;
    const double v = RulM::K3Rule(25, c.x, c.K0, c.K3, term);
    EXPECT_NEAR(v, c.value, 1e-9 * std::fabs(c.value)) << c.what;
    EXPECT_NEAR(term, c.term < 0 ? std::pow(R / c.value, c.E) : c.term, 1e-12) << c.what;
  }
  // A converged value solves the rule.
  SplPubV::Water().CurK3Exponent = 0.3;
  double term = 0;
  const double v = RulM::K3Rule(25, 100, 1, 0.5, term);
  EXPECT_NEAR(v, 100 / (1 + 0.5 * std::pow(R / v, 0.3)), 1e-4);
  EXPECT_DOUBLE_EQ(term, std::pow(R / v, 0.3));
  // No viscosity, no rule.
  SplPubV::Water().WaterViscosity = 0;
  term = -99;
  EXPECT_EQ(RulM::K3Rule(25, 100, 1, 0.5, term), 0);
  EXPECT_EQ(term, 0);
}

TEST_F(Water, K3RuleFollowsTheFlowUnit) {
  SplPubV::Water().WaterViscosity = 0.8;
  SplPubV::Water().CurK3Exponent = 0.6;
  struct Case {
    int32_t volDiv, timeMul;
  };
  for (const Case& c : {Case{1, 60}, Case{1000, 3600}, Case{1000, 1}, Case{1, 1}}) {
    Cfg().FlowVolDiv = c.volDiv;
    Cfg().FlowTimeMul = c.timeMul;
    const double R = 40.0 * 40 * 0.8 * c.timeMul / (c.volDiv * 1273.23954473516);
    double term = 0;
    EXPECT_EQ(RulM::K3Rule(40, 12, 3, 0, term), 4) << c.volDiv << " " << c.timeMul;
    EXPECT_NEAR(term, std::pow(R / 4, 0.6), 1e-12 * std::pow(R / 4, 0.6)) << c.volDiv << " " << c.timeMul;
  }
}

// ---------------------------------------------------------------------------------------------------- IAPWS-95

TEST_F(Water, DensityAgreesWithIapws95) {
  double worst = 0, worstT = 0, worstGauge = 0;
  double worstNoAir = 0;  // the same with the gauge pressure taken for the absolute one
  for (const IapwsPoint& p : kIapwsDensity) {
    const double e = std::fabs(RulM::WaterDensity(p.t, kAirMPa + p.gauge) - p.value);
    if (e > worst) {
      worst = e;
      worstT = p.t;
      worstGauge = p.gauge;
    }
    worstNoAir = std::max(worstNoAir, std::fabs(RulM::WaterDensity(p.t, p.gauge) - p.value));
  }
  RecordProperty("worst_density_kg_m3", std::to_string(worst));
  RecordProperty("worst_density_without_air_kg_m3", std::to_string(worstNoAir));
  std::printf("density against IAPWS-95: worst %.4f kg/m3 at %g degC, %g MPa gauge; without the air pressure %.4f\n",
              worst, worstT, worstGauge, worstNoAir);
  EXPECT_LE(worst, 0.025);
  // The atmospheric pressure is part of the absolute pressure the fit takes: leaving it out costs accuracy.
  EXPECT_GE(worstNoAir, 0.027);
}

TEST_F(Water, ViscosityAndSoundSpeedAgreeWithIapws) {
  double worstVisc = 0, worstSound = 0;
  for (const IapwsPoint& p : kIapwsKinVisc)
    worstVisc = std::max(worstVisc, std::fabs(RulM::WaterKinVisc(p.t) / p.value - 1));
  for (const IapwsPoint& p : kIapwsSoundSpeed)
    worstSound = std::max(worstSound, std::fabs(RulM::WaterSoundSpeed(p.t) * 1000 - p.value));
  RecordProperty("worst_kinematic_viscosity_percent", std::to_string(worstVisc * 100));
  RecordProperty("worst_sound_speed_m_s", std::to_string(worstSound));
  std::printf("kinematic viscosity against IAPWS 2008: worst %.3f %%; sound speed against IAPWS-95: worst %.4f m/s\n",
              worstVisc * 100, worstSound);
  EXPECT_LE(worstVisc, 0.003);
  EXPECT_LE(worstSound, 0.1);
}

}  // namespace
