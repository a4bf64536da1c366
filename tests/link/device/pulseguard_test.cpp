// The rule a meter's pulse constant passes on its way into the meter: which constant never goes out, judged as the
// register holds it (a register of pulses per m3 takes a thousand times the row's pulses per litre), what its box
// says, and the question about a constant far from the weight the runs count with, "Нет" its default.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "link/device/kpguard.h"
#include "link/device/pulseguard.h"
#include "platform/ui/services.h"
#include "platform/ui/testing/ui_testing.h"

namespace {

namespace ui = stx::ui;

class PulseGuardTest : public stx::uitest::UiTest {};

TEST_F(PulseGuardTest, AConstantTheRegisterCannotHoldNeverGoesAndTheBoxSaysWhy) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double fmax = std::numeric_limits<float>::max();
  const std::string positive = "Значение \"имп/л\" должно быть больше 0.";
  struct Case {
    double w, scale;
    std::string text;  // "" let
  };
  const Case cases[] = {
      {0, 1, positive},
      {-1, 1, positive},
      {-inf, 1, positive},
      {1e-50, 1, positive},  // the register would hold 0
      {1e-44, 1000, ""},     // a thousand times it is a single above 0
      {nan, 1, "Значение \"имп/л\" должно быть числом."},
      {1e40, 1, "Значение \"имп/л\" (1E+40) вне пределов, которые может хранить прибор."},
      {inf, 1, "Значение \"имп/л\" вне пределов, которые может хранить прибор."},
      {fmax, 1, ""},
      {1e36, 1, ""},
      {1e36, 1000, "Значение \"имп/л\" (1E+36) вне пределов, которые может хранить прибор."},
      {fmax / 1000, 1000, ""},
      {62.5, 1000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x" << c.scale);
    EXPECT_EQ(PulseGuard::Refusal(c.w, "имп/л", c.scale), c.text);
    if (c.text.empty()) continue;
    ui->ExpectMsgBox(ui::Exactly(c.text), ui::vbOK).WithTitle(ui::Exactly("Записать"));
    const KPGuard::Command command("Записать");
    EXPECT_FALSE(PulseGuard::Let(c.w, c.w, "имп/л", c.scale));
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbSystemModal);
  }
}

// Far is more than one and a half times away from the runs' weight, either way; without a weight there is nothing to
// compare with. The question's default button is "Нет", and its title the command's.
TEST_F(PulseGuardTest, AConstantFarFromTheRunsWeightIsAskedNoTheDefault) {
  struct Case {
    double weight, w;
    bool asked;
  };
  const Case cases[] = {{100, 1000, true}, {100, 10, true},  {100, 151, true}, {100, 66, true},
                        {100, 150, false}, {100, 67, false}, {0, 1000, false}, {100, 100, false}};
  for (const Case& c : cases) {
    for (int answer : {ui::vbNo, ui::vbYes}) {
      SCOPED_TRACE(testing::Message() << c.weight << " " << c.w << " answered " << answer);
      if (c.asked)
        ui->ExpectMsgBox(ui::Exactly(PulseGuard::FarQuestion(c.weight, c.w, "имп/л")), answer)
            .WithTitle(ui::Exactly("Установить"));
      const KPGuard::Command command("Установить");
      EXPECT_EQ(PulseGuard::Let(c.weight, c.w, "имп/л"), !c.asked || answer == ui::vbYes);
      ASSERT_TRUE(ui->VerifyScript());
      if (c.asked) {
        EXPECT_EQ(ui->Boxes().back().buttons, ui::vbYesNo | ui::vbDefaultButton2 | ui::vbSystemModal);
      }
    }
  }
  EXPECT_EQ(PulseGuard::FarQuestion(100, 1000, "имп/л"),
            "Новое значение \"имп/л\" (1000.) отличается более чем в полтора раза от веса импульса, с которым "
            "испытания считают импульсы прибора (100. имп/л).\r\n\r\nВсе равно записать в прибор?");
}

// A window's constant goes with a write only when the register does not hold it already; one it holds is neither
// judged nor written anew.
TEST_F(PulseGuardTest, AConstantTheRegisterHoldsIsNotJudgedAgain) {
  EXPECT_FALSE(PulseGuard::Goes(nullptr, 0.1, 100.0f, "имп/л", 1000));
  EXPECT_TRUE(PulseGuard::Goes(nullptr, 0.2, 100.0f, "имп/л", 1000));
  ui->ExpectMsgBox(ui::Exactly("Значение \"имп/л\" должно быть больше 0."), ui::vbOK);
  EXPECT_FALSE(PulseGuard::Goes(nullptr, 0, 100.0f, "имп/л", 1000));
  ui->ExpectMsgBox(ui::Exactly("Значение \"имп/л\" (1E+36) вне пределов, которые может хранить прибор."), ui::vbOK);
  EXPECT_FALSE(PulseGuard::Goes(nullptr, 1e36, 100.0f, "имп/л", 1000));
  ASSERT_TRUE(ui->VerifyScript());
}

}  // namespace
