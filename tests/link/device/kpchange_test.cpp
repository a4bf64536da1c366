// A pair judged by what it does to the meter's readings over the meter's range, K and P together: the change by the
// rule of each calculation type worked out by hand, the range the meter is judged over, the largest change found
// on both sides of the flows a fit was determined at, and the one question a command asks for a pair.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "base/splpubv.h"
#include "base/unittables.h"
#include "base/water.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "link/device/kpchange.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"
#include "params/paramc.h"
#include "platform/basic/format.h"
#include "platform/basic/variant.h"
#include "platform/ui/services.h"
#include "platform/ui/testing/ui_testing.h"

namespace {

namespace ui = stx::ui;

// The answer a box gives to Enter: its default button.
int EnterAnswer(int buttons) {
  const std::vector<int> shown = ui::MsgBoxButtons(buttons);
  const auto d = static_cast<size_t>((buttons >> 8) & 3);
  return d < shown.size() ? shown[d] : shown.front();
}

// A write let through by the answer to its question, a "Да"/"Нет" question whose Enter answers "Нет" (answer < 0:
// Enter pressed).
void ExpectLetByTheAnswer(bool let, int answer, int buttons) {
  EXPECT_EQ(let, answer == ui::vbYes);
  EXPECT_EQ(buttons, ui::vbYesNo | ui::vbDefaultButton2 | ui::vbSystemModal);
  if (answer < 0) {
    EXPECT_EQ(EnterAnswer(buttons), ui::vbNo) << "Enter must answer No";
  }
}

// The flow (l/s) at v m/s through a bore of d mm.
double FlowOf(double d, double v) { return v * std::numbers::pi / 4 * d * d / 1000; }

class KPChangeTest : public stx::uitest::UiTest {};

// The change each rule makes, against figures worked out by hand from the rule: the linear rules read K raw + P
// (P in l/min, or m3/h for types 3 and 5), the row methods (the multi-channel 5xx, 1xx, 7xx rows, type 1, and the
// older ultrasonic W010, W020, type 6) read K (raw + (P0 - P) G), G = D 3.180862562 (times 0.86 for type 6): a larger
// P reads less.
TEST_F(KPChangeTest, EachRuleChangesTheReadingAsWorkedOutByHand) {
  const double D = 50, G1 = 50 * 3.180862562, G6 = G1 * 0.86;
  EXPECT_NEAR(KPChange::RowFactor(1, D), G1, 1e-9);
  EXPECT_NEAR(KPChange::RowFactor(6, D), G6, 1e-9);
  EXPECT_EQ(KPChange::RowFactor(0, D), 0);
  struct Case {
    const char* name;
    int32_t type;
    double heldK, heldP, K, P, lpm;
    std::optional<double> change;
    double newD = 0;  // a diameter written with the pair (over the held 50 mm); 0 none
  };
  const double q1 = 60 * 3.6 / 60;  // 60 l/min in m3/h
  // The K3 rule reads m (K + K3 (R / m)^E), m the flow through the bore before the rule, R = D^2 nu 60 / (4000 / pi)
  // in l/min (here nu 1 mm2/s: R = 37.5 pi) and E the exponent of the water state (0.15 here). Over a held K 1, K3 0 a
  // meter reading 60 l/min has m = 60, so a K3 of 0.05 reads 0.05 (37.5 pi / 60)^0.15 more.
  const CfgGlobals savedCfg = Cfg();
  const SplPubV::WaterState savedWater = SplPubV::Water();
  Cfg().FlowTimeMul = 60;
  Cfg().FlowVolDiv = 1;
  SplPubV::Water().WaterViscosity = 1;
  SplPubV::Water().CurK3Exponent = 0.15;
  const double k3Term = std::pow(37.5 * std::numbers::pi / 60, 0.15);
  // The sound-speed method reads in proportion to sqrt(K² - c²), c the water's sound speed (km/s, 1.5 here).
  SplPubV::Water().WaterSoundSpeed = 1.5;
  const auto sound = [](double held, double k) { return std::sqrt((k * k - 2.25) / (held * held - 2.25)) - 1; };
  const Case cases[] = {
      {"K3 rule, K3 0.05 over 0", 2, 1, 0, 1, 0.05, 60, 0.05 * k3Term},
      {"K3 rule, K 2 % up, K3 held 0", 2, 1, 0, 1.02, 0, 60, 0.02},
      {"linear, P typed 25 for 0.25", 0, 1, 0, 1, 25, 50, 25.0 / 50},
      {"linear, P typed -100 for -1: below nothing reads nothing", 0, 1, 0, 1, -100, 50, -1},
      {"linear, K 1 % up, P held", 0, 1, 0.3, 1.01, 0.3, 100, (1.01 * (100 - 0.3) + 0.3) / 100 - 1},
      {"linear in m3/h, P 0.06 = 1 l/min", 3, 1, 0, 1, 0.06, 20, 1.0 / 20},
      {"row method, P up by 0.01", 1, 1, 0, 1, 0.01, 60, -0.01 * G1 / q1},
      {"row method, P down by 0.01", 1, 1, 0.01, 1, 0, 60, 0.01 * G1 / q1},
      {"older ultrasonic row method, P up by 0.01", 6, 1.02, 0, 1.02, 0.01, 60, -1.02 * 0.01 * G6 / q1},
      {"sound speed, the standard set-up's K over a fitted one", 9, 2.724875, 0.1, 3.85, 0.1, 60,
       sound(2.724875, 3.85)},
      {"sound speed, K halved below the water's: reads nothing", 9, 2.7, 0, 1.35, 0, 60, -1},
      {"sound speed, a held K at or below the water's: no rule", 9, 1, 0, 2, 0, 60, std::nullopt},
      {"sound speed, another P (the delay): no rule", 9, 2.7, 0, 2.7, 1, 60, std::nullopt},
      {"no held K", 0, 0, 0, 1, 0, 60, std::nullopt},
      // A diameter: a velocity meter reads over the bore, (D'/D)^2; a row method's G follows D, so that its P takes
      // off P (G' - G) more.
      {"linear, Ду 500 for 50", 0, 1, 0, 1, 0, 60, 99, 500},
      {"linear, Ду 65 for 50 holding P 0.3", 0, 1, 0.3, 1, 0.3, 60, ((60 - 0.3) * 1.69 + 0.3) / 60 - 1, 65},
      {"linear, Ду 65 with P 25", 0, 1, 0, 1, 25, 60, (60 * 1.69 + 25) / 60 - 1, 65},
      // The row methods' meters are ultrasonic: their raw flow is over the bore too, and G follows D besides.
      {"row method, Ду 500 for 50 holding P 0.001324", 1, 1, 0.001324, 1, 0.001324, 60,
       (100 * (q1 + 0.001324 * G1) - 10 * 0.001324 * G1) / q1 - 1, 500},
      {"row method, Ду 500 for 50 holding P 0", 1, 1, 0, 1, 0, 60, 99, 500},
      {"row method, Ду 25 for 50 holding P 0.001324", 1, 1, 0.001324, 1, 0.001324, 60,
       (0.25 * (q1 + 0.001324 * G1) - 0.5 * 0.001324 * G1) / q1 - 1, 25},
      {"older ultrasonic row method, Ду 25 for 50 holding P 0", 6, 1, 0, 1, 0, 60, -0.75, 25},
      {"K3 rule, Ду 55 for 50", 2, 1, 0, 1, 0, 60, 1.21 - 1, 55},
      {"sound speed, Ду 500 with the held pair: the bore", 9, 1, 0, 1, 0, 60, 99, 500},
      {"sound speed, Ду 500 with a held K at the water's: no rule", 9, 1.5, 0, 1.51, 0, 60, std::nullopt, 500},
      {"sound speed, Ду 55 with another K", 9, 2.7, 0, 3, 0, 60, 1.21 * (sound(2.7, 3) + 1) - 1, 55},
      {"Ду the held one", 0, 1, 0, 1, 0, 60, 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double G = KPChange::RowFactor(c.type, D);
    const auto got = KPChange::ReadingChange(c.type, D, G, c.heldK, c.heldP, c.K, c.P, c.lpm / 60, c.newD);
    ASSERT_EQ(got.has_value(), c.change.has_value());
    if (got) {
      EXPECT_NEAR(*got, *c.change, 1e-9);
    }
  }
  Cfg() = savedCfg;
  SplPubV::Water() = savedWater;
}

// Judged on both sides of the flows a fit was determined at: a pair that keeps the slow end and moves the top is
// found at the top.
TEST_F(KPChangeTest, TheLargestChangeIsLookedForBelowAndAboveTheFlowsLeftOut) {
  // K 4 % up, P brought down so that the change is 0 at 1 l/s (60 l/min): -4 % at the slow end would be 0.
  const double K = 1.04, P = -0.04 * 60;
  const auto top = KPChange::Largest(0, 50, 0, 1, 0, K, P, 1, 10, 2, 3);
  ASSERT_TRUE(top.has_value());
  EXPECT_NEAR(top->Flow, 10, 1e-9);
  EXPECT_NEAR(top->Amount, 0.04 - 2.4 / 600, 1e-9);
  // The other way round: the top kept, the slow end moved.
  const auto low = KPChange::Largest(0, 50, 0, 1, 0, 1, 3, 1, 10, 2, 3);
  ASSERT_TRUE(low.has_value());
  EXPECT_NEAR(low->Flow, 1, 1e-9);
  EXPECT_NEAR(low->Amount, 3.0 / 60, 1e-9);
  // Nothing left outside.
  EXPECT_FALSE(KPChange::Largest(0, 50, 0, 1, 0, 1, 3, 2, 3, 2, 3).has_value());
}

// The range: the meter's own maximum flow where it told it, else the full-scale flow of its diameter (6.5 m/s,
// half of it from 270 mm), down to the slow runs' 0.5 m/s; nothing without either.
TEST_F(KPChangeTest, TheRangeIsTheMetersMaximumOrItsDiametersFullScaleDownToTheSlowRuns) {
  OvSensor snr;
  double lo = -1, hi = -1;
  EXPECT_FALSE(KPChange::MeterRange(snr, lo, hi));
  EXPECT_EQ(lo, -1);
  snr.DiameterVal(50);
  ASSERT_TRUE(KPChange::MeterRange(snr, lo, hi));
  EXPECT_NEAR(lo, FlowOf(50, 0.5), 1e-9);
  EXPECT_NEAR(hi, FlowOf(50, 6.5), 1e-9);
  snr.MaxQ(600);  // l/min, as the drivers read Qmax
  ASSERT_TRUE(KPChange::MeterRange(snr, lo, hi));
  EXPECT_NEAR(lo, FlowOf(50, 0.5), 1e-9);
  EXPECT_NEAR(hi, 10, 1e-9);
  snr.MaxQ(0);
  snr.DiameterVal(300);
  ASSERT_TRUE(KPChange::MeterRange(snr, lo, hi));
  EXPECT_NEAR(hi, FlowOf(300, 3.25), 1e-9);
}

// The range is the meter's as it stands: a diameter typed into the row and not written yet moves it nowhere (the
// meter told 50 mm), and the rig's runs of meters of the held size widen it down to the slowest (49 l/min here), for
// the diameter the meter holds only.
TEST_F(KPChangeTest, TheRangeIsTheHeldDiametersAndReachesTheRigsSlowRunsOfIt) {
  OvSensor snr;
  snr.Diameter()->SetValueDev(OvLbMod::PrmValue{stx::Variant(static_cast<int16_t>(50)), "50"});
  snr.DiameterVal(500);
  double lo = -1, hi = -1;
  ASSERT_TRUE(KPChange::MeterRange(snr, lo, hi));
  EXPECT_NEAR(lo, FlowOf(50, 0.5), 1e-9);
  EXPECT_NEAR(hi, FlowOf(50, 6.5), 1e-9);
  std::vector<double> asked;
  KPChange::SetRigFlows([&](double d, std::string_view, std::string_view, double& from, double& to) {
    asked.push_back(d);
    if (d != 50) return false;
    from = 49.0 / 60;
    to = 300.0 / 60;
    return true;
  });
  ASSERT_TRUE(KPChange::MeterRange(snr, lo, hi));
  KPChange::SetRigFlows(nullptr);
  EXPECT_EQ(asked, std::vector<double>{50});
  EXPECT_NEAR(lo, 49.0 / 60, 1e-12);
  EXPECT_NEAR(hi, FlowOf(50, 6.5), 1e-9);
}

// A diameter is judged with the pair the write sends beside it, over the meter's range as it stands, against the
// diameter the meter told: "Ду" 500 typed alone for 50 on a velocity meter reads 100 times the flow at every flow; on
// a row method holding P 0.001324 it takes off 9 G P more (-64.5 % at the rig's 49 l/min, by hand from the row rule
// with G = 3.1809 x 500); with P 25 typed beside it, both are named. A diameter the meter holds, or one typed into a
// row whose meter told it, asks nothing; one that cannot be is refused with words; one whose change has no rule is
// asked about all the same. "Нет" is the default.
TEST_F(KPChangeTest, ADiameterIsJudgedWithThePairAgainstTheDiameterTheMeterHolds) {
  const double rig = 49.0 / 60;  // the rig's slow run, l/s
  KPChange::SetRigFlows([&](double d, std::string_view, std::string_view, double& from, double& to) {
    if (d != 50) return false;
    from = to = rig;
    return true;
  });
  // Taken away however the test ends: the next tests know no rig flows.
  struct NoRigFlows {
    ~NoRigFlows() { KPChange::SetRigFlows(nullptr); }
  } const noRigFlowsAfter;
  const double G = KPChange::RowFactor(1, 50), q = rig * 3.6;
  struct Case {
    const char* name;
    int32_t type;
    double heldP, P;
    const char* typed;    // "Ду" as the row shows it
    const char* asked;    // the question's text, "" none
    const char* refused;  // the refusal's text, "" none
  };
  const std::string rowAt49 =
      "При расходе 49.000 л/мин новые значения (Ду 500, K 1., P 0.001324) изменят показания "
      "прибора на " +
      stx::Format(((q + 0.001324 * G) * 100 - 0.001324 * 10 * G) / q * 100 - 100, "0.00") +
      " % против значений прибора (Ду 50, K 1., P 0.001324).";
  const Case cases[] = {
      {"GT10, Ду 500 alone", 0, 0, 0, "500",
       "Новые значения (Ду 500, K 1., P 0.) изменят показания прибора на 9900.00 % при любом расходе против значений "
       "прибора (Ду 50, K 1., P 0.).",
       ""},
      {"GT10, Ду 500 with P 25", 0, 0, 25, "500", "новые значения (Ду 500, K 1., P 25.) изменят показания прибора на ",
       ""},
      {"5xx, Ду 500 alone", 1, 0.001324, 0.001324, "500", rowAt49.c_str(), ""},
      {"5xx, Ду 50.4: under the bound", 1, 0.001324, 0.001324, "50.4", "", ""},
      {"sound speed, Ду 500", 9, 0, 0, "500",
       "Новые значения (Ду 500, K 1., P 0.) изменят показания прибора на 9900.00 % при любом расходе против значений "
       "прибора (Ду 50, K 1., P 0.).",
       ""},
      {"sound speed, Ду 500 with P 1", 9, 0, 1, "500", "Новый диаметр (Ду 500) отличается от диаметра прибора (Ду 50).",
       ""},
      {"the held Ду", 0, 0, 0, "50", "", ""},
      {"Ду 0", 0, 0, 0, "0", "", "Значение \"Ду\" должно быть больше 0."},
      // Below half a millimetre the meter would hold a bore of nothing (its whole millimetres: 0).
      {"Ду 0.3", 0, 0, 0, "0.3", "", "Значение \"Ду\" должно быть больше 0."},
      {"Ду 0.49", 1, 0, 0, "0.49", "", "Значение \"Ду\" должно быть больше 0."},
      {"Ду abc", 0, 0, 0, "abc", "", "Значение \"Ду\" должно быть числом."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OvSensor snr;
    snr.Diameter()->SetValueDev(OvLbMod::PrmValue{stx::Variant(static_cast<int16_t>(50)), "50"});
    snr.CalcMode(c.type);
    const double d = KPGuard::ShownValue(c.typed);
    for (int answer : {-1, static_cast<int>(ui::vbNo), static_cast<int>(ui::vbYes)}) {
      const KPGuard::Command command("Записать");
      if (*c.refused) ui->ExpectMsgBox(ui::Exactly(c.refused), ui::vbOK).WithTitle(ui::Exactly("Записать"));
      if (*c.asked)
        ui->ExpectMsgBox(ui::Containing(c.asked), answer < 0 ? ui::vbNo : answer).WithTitle(ui::Exactly("Записать"));
      const bool let = KPGuard::LetWrite(&snr, 1, c.heldP, 1, c.P, d);
      ASSERT_TRUE(ui->VerifyScript());
      if (*c.refused) {
        EXPECT_FALSE(let);
        break;
      }
      if (!*c.asked) {
        EXPECT_TRUE(let);
        break;
      }
      ExpectLetByTheAnswer(let, answer, ui->Boxes().back().buttons);
    }
  }
  // The diameter the meter told is the one judged against, not the row's typed one: a row method's pair that reads
  // 4.5 % less over the meter's 50 mm would read ten times that over a typed 500, and is let without a question.
  {
    OvSensor snr;
    snr.Diameter()->SetValueDev(OvLbMod::PrmValue{stx::Variant(static_cast<int16_t>(50)), "50"});
    snr.DiameterVal(500);
    snr.CalcMode(1);
    const double p = 0.045 * q / G;
    double flow = 0, change = 0;
    ASSERT_TRUE(KPGuard::PairChange(snr, 1, 0, 1, p, {}, flow, change));
    EXPECT_NEAR(change, -0.045, 1e-9);
    const KPGuard::Command command("Записать");
    EXPECT_TRUE(KPGuard::LetPair(&snr, 1, 0, 1, p));
    ASSERT_TRUE(ui->VerifyScript());
    // Nor is the typed diameter the held one for a diameter written: the meter's 50 is.
    ui->ExpectMsgBox(ui::Containing("против значений прибора (Ду 50, K 1., P 0.)"), ui::vbNo);
    EXPECT_FALSE(KPGuard::LetWrite(&snr, 1, 0, 1, 0.001, 500.0));
    ASSERT_TRUE(ui->VerifyScript());
  }
}

// A service window's diameter is judged only against a diameter the meter holds: one that told none, or told 0 (a
// pipe not set up), is let without a question, and a row cleared for another meter forgets the diameter its old
// meter held, so that the next meter's is judged against nothing of the old one's.
TEST_F(KPChangeTest, ADiameterIsJudgedOnlyAgainstOneTheMeterHolds) {
  for (const char* told : {"", "0"}) {
    SCOPED_TRACE(std::string("told \"") + told + "\"");
    OvSensor snr;
    snr.CalcMode(1);
    if (*told) snr.Diameter()->SetValueDev(OvLbMod::PrmValue{stx::Variant(static_cast<int16_t>(0)), told});
    const KPGuard::Command command("Записать");
    EXPECT_TRUE(KPGuard::LetDiameter(&snr, 500));
    ASSERT_TRUE(ui->VerifyScript());
  }
  OvSensor snr;
  snr.CalcMode(1);
  snr.Diameter()->SetValueDev(OvLbMod::PrmValue{stx::Variant(static_cast<int16_t>(50)), "50"});
  {
    const KPGuard::Command command("Записать");
    ui->ExpectMsgBox(ui::Containing("(Ду 500"), ui::vbNo);
    EXPECT_FALSE(KPGuard::LetDiameter(&snr, 500));
    ASSERT_TRUE(ui->VerifyScript());
  }
  snr.Clear(true);
  EXPECT_TRUE(snr.MeterD().val.IsEmpty()) << snr.MeterD().Txt;
  snr.DiameterVal(80);
  EXPECT_EQ(KPChange::HeldDiameter(snr), 80);
  const KPGuard::Command command("Записать");
  EXPECT_TRUE(KPGuard::LetDiameter(&snr, 500));
  ASSERT_TRUE(ui->VerifyScript());
}

// One command asks once for a pair with its diameter: the same pair with another diameter, or with none after a
// diameter was let, is judged on its own.
TEST_F(KPChangeTest, ADiameterLetCoversThatDiameterWithThatPairOnly) {
  OvSensor snr;
  snr.Diameter()->SetValueDev(OvLbMod::PrmValue{stx::Variant(static_cast<int16_t>(50)), "50"});
  const KPGuard::Command command("Записать");
  ui->ExpectMsgBox(ui::Containing("(Ду 65, K 1., P 0.)"), ui::vbYes);
  EXPECT_TRUE(KPGuard::LetWrite(&snr, 1, 0, 1, 0, 65.0));
  EXPECT_TRUE(KPGuard::LetWrite(&snr, 1, 0, 1, 0, 65.0)) << "asked twice";
  ui->ExpectMsgBox(ui::Containing("(Ду 80, K 1., P 0.)"), ui::vbNo);
  EXPECT_FALSE(KPGuard::LetWrite(&snr, 1, 0, 1, 0, 80.0)) << "another diameter let through";
  ASSERT_TRUE(ui->VerifyScript());
}

// A lower write with no context of its own (the device row's write under the results window) judges a pair the
// window did not let with the window's context: its first line, and not the flows the window's runs proved.
TEST_F(KPChangeTest, ALowerWriteJudgesWithTheContextOfTheWindowItRunsUnder) {
  OvSensor snr;
  snr.DiameterVal(50);
  const double slow = FlowOf(50, 0.5);
  KPGuard::Command outer("Запись в прибор");
  KPGuard::PairContext ctx;
  ctx.calcType = 0;
  ctx.skipLo = slow;
  ctx.skipHi = 5;
  ctx.lead = "Расчетные коэффициенты определены при расходах 58.905 - 300.000 л/мин.";
  outer.Context(ctx);
  const KPGuard::Command inner("Записать");
  // P 4 over 0: 6.8 % at the slow end, which the runs proved; 1.33 % at 300 l/min and less above: no question.
  EXPECT_TRUE(KPGuard::LetPair(&snr, 1, 0, 1, 4));
  ASSERT_TRUE(ui->VerifyScript());
  // P 25: 8.33 % at 300 l/min, asked with the window's first line.
  ui->ExpectMsgBox(
      ui::Exactly(ctx.lead + "\r\nПри расходе 300.000 л/мин новые коэффициенты (K 1., P 25.) изменят "
                             "показания прибора на 8.33 % против коэффициентов прибора (K 1., P 0.).\r\n\r\nВсе равно "
                             "записать в прибор?"),
      ui::vbNo);
  EXPECT_FALSE(KPGuard::LetPair(&snr, 1, 0, 1, 25));
  ASSERT_TRUE(ui->VerifyScript());
}

// P typed 25 for 0.25, a P of the wrong sign, P 0 put back over a large one: each changes the reading at the slow end
// by tens of per cent, and is asked about, naming the flow and the change against the meter's pair; "Нет" and Enter
// write nothing. A sound correction passes without a box.
TEST_F(KPChangeTest, APairThatChangesTheReadingMuchIsAskedAboutNamingFlowAndChange) {
  OvSensor snr;
  snr.DiameterVal(50);
  const double slow = FlowOf(50, 0.5);  // l/s
  const double G = KPChange::RowFactor(1, 50), qm3h = slow * 3.6;
  struct Case {
    const char* name;
    int32_t type;
    double heldK, heldP, K, P;
    double change;  // at the slow end, by hand; 0 none asked
  };
  const Case cases[] = {
      {"P typed 25 for 0.25", 0, 1, 0.25, 1, 25, (25 - 0.25) / (slow * 60)},
      {"P of the wrong sign", 0, 1, 6, 1, -6, -12 / (slow * 60)},
      {"P 0 back over 12", 0, 1, 12, 1, 0, -12 / (slow * 60)},
      {"row method, P of the wrong sign", 1, 1, 0.005, 1, -0.005, 0.01 * G / qm3h},
      {"a sound correction", 0, 1, 0, 0.982, -0.3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    snr.CalcMode(c.type);
    for (int answer : {-1, static_cast<int>(ui::vbNo), static_cast<int>(ui::vbYes)}) {
      const KPGuard::Command command("Записать");
      if (c.change != 0) {
        ui->ExpectMsgBox(ui::Containing("При расходе " + KPChange::FlowText(slow) + " л/мин новые коэффициенты (K " +
                                        SplPubV::FormatSignif(c.K, 7) + ", P " + SplPubV::FormatSignif(c.P, 7) +
                                        ") изменят показания прибора на " + stx::Format(c.change * 100, "0.00") +
                                        " % против коэффициентов прибора (K " + SplPubV::FormatSignif(c.heldK, 7) +
                                        ", P " + SplPubV::FormatSignif(c.heldP, 7) + ")."),
                         answer < 0 ? ui::vbNo : answer)
            .WithTitle(ui::Exactly("Записать"));
      }
      const bool let = KPGuard::LetPair(&snr, c.heldK, c.heldP, c.K, c.P);
      ASSERT_TRUE(ui->VerifyScript());
      if (c.change == 0) {
        EXPECT_TRUE(let);
        break;
      }
      ExpectLetByTheAnswer(let, answer, ui->Boxes().back().buttons);
    }
  }
  // A far K leads the same one question; changed alone, it changes the reading alike at every flow, and the
  // question names none.
  snr.CalcMode(0);
  const KPGuard::Command command("Записать");
  ui->ExpectMsgBox(ui::Exactly("Новый коэффициент K (1.6) отличается от коэффициента прибора (1.) более чем в "
                               "полтора раза.\r\nНовые коэффициенты (K 1.6, P 0.) изменят показания прибора на 60.00 % "
                               "при любом расходе против коэффициентов прибора (K 1., P 0.).\r\n\r\nВсе равно записать "
                               "в прибор?"),
                   ui::vbNo);
  EXPECT_FALSE(KPGuard::LetPair(&snr, 1, 0, 1.6, 0));
  ASSERT_TRUE(ui->VerifyScript());
}

// A command asks once for a pair: its inner writes of the same pair are covered, whatever door they pass; another
// pair, also with the same K, is asked about on its own, and "Нет" is no agreement.
TEST_F(KPChangeTest, OneCommandAsksOnceForAPairAndNoOtherPairGoesThroughOnIt) {
  OvSensor snr;
  snr.DiameterVal(50);
  {
    const KPGuard::Command outer("Запись в прибор");
    ui->ExpectMsgBox(ui::Containing("(K 1., P 25.)"), ui::vbYes).WithTitle(ui::Exactly("Запись в прибор"));
    EXPECT_TRUE(KPGuard::LetPair(&snr, 1, 0, 1, 25));
    ASSERT_TRUE(ui->VerifyScript());
    {
      const KPGuard::Command inner("Записать");
      // The range table's write of the same pair, against its range's pair, and the row's write after it.
      EXPECT_TRUE(KPGuard::LetPair(&snr, 1, 0.1f, 1, 25.0f)) << "asked twice";
      EXPECT_TRUE(KPGuard::LetPair(&snr, 1, 0, 1, 25));
      ui->ExpectMsgBox(ui::Containing("(K 1., P 26.)"), ui::vbNo).WithTitle(ui::Exactly("Записать"));
      EXPECT_FALSE(KPGuard::LetPair(&snr, 1, 0, 1, 26)) << "another pair let through";
      ASSERT_TRUE(ui->VerifyScript());
      ui->ExpectMsgBox(ui::Containing("(K 1.6, P 25.)"), ui::vbNo);
      EXPECT_FALSE(KPGuard::LetPair(&snr, 1, 0, 1.6, 25)) << "another K with the agreed P";
      ASSERT_TRUE(ui->VerifyScript());
    }
  }
  // A new command asks again; "Нет" agrees to nothing.
  const KPGuard::Command next("Записать");
  for (int i = 0; i < 2; ++i) {
    ui->ExpectMsgBox(ui::Containing("(K 1., P 25.)"), ui::vbNo);
    EXPECT_FALSE(KPGuard::LetPair(&snr, 1, 0, 1, 25));
    ASSERT_TRUE(ui->VerifyScript());
  }
}

// A coefficient the meter already holds is not written anew and not judged again: a reverse K of 0 the meter keeps
// stays with a new P beside it; a new K of 0 is refused.
TEST_F(KPChangeTest, OnlyWhatTheWriteChangesIsRefused) {
  EXPECT_TRUE(KPGuard::LetPair(nullptr, 0, 0, 0, 0.1, "К-", "Р-"));
  ui->ExpectMsgBox(ui::Exactly("Коэффициент К- должен быть больше 0."), ui::vbOK);
  EXPECT_FALSE(KPGuard::LetPair(nullptr, 1, 0, 0, 0, "К-", "Р-"));
  ui->ExpectMsgBox(ui::Exactly("Коэффициент Р- должен быть числом."), ui::vbOK);
  EXPECT_FALSE(KPGuard::LetPair(nullptr, 1, 0, 1, std::nan(""), "К-", "Р-"));
  ASSERT_TRUE(ui->VerifyScript());
}

// A command's end redraws every device row from the record, the last one included, in the table's text and in the
// grid of the view shown: a door's write shows the pair read back whichever row it was.
TEST_F(KPChangeTest, ACommandsEndRedrawsEveryDeviceRow) {
  const std::vector<std::shared_ptr<OvSensor>> saved = DevRows();
  const DevCoreHooks hooks = DevCore();
  std::vector<int32_t> text, grid;
  DevCore().TableUpdateRow = [&](OvSensor&, int32_t n) { text.push_back(n); };
  DevCore().TabWinUpdateRow = [&](int32_t g) { grid.push_back(g); };
  DevRows().assign(1, nullptr);
  for (int32_t i = 1; i <= 4; ++i) {
    DevRows().push_back(std::make_shared<OvSensor>());
    DevRows().back()->TabRow(i == 3 ? 0 : 10 + i);  // row 3 is left out of the view
  }
  { const KPGuard::Command command("Записать"); }
  EXPECT_EQ(text, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(grid, (std::vector<int32_t>{11, 12, 14}));
  DevRows() = saved;
  DevCore() = hooks;
}

}  // namespace
