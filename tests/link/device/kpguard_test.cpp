// The coefficient rule every write of K and P into a meter passes: which K never goes out and what the box says,
// the far-change question with "Нет" as its default, the command's title on every box, and the question asked once
// a command for a K the operator has agreed to.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "link/device/kpguard.h"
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

class KPGuardTest : public stx::uitest::UiTest {};

TEST_F(KPGuardTest, AKTheMeterCannotHoldNeverGoesAndTheBoxSaysWhy) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double k;
    const char* text;
  };
  const Case cases[] = {
      {0, "Коэффициент K должен быть больше 0."},
      {-1, "Коэффициент K должен быть больше 0."},
      {-inf, "Коэффициент K должен быть больше 0."},
      // Too small for the meter's single: it would hold 0.
      {1e-50, "Коэффициент K должен быть больше 0."},
      {nan, "Коэффициент K должен быть числом."},
      {1e40, "Коэффициент K (1E+40) вне пределов, которые может хранить прибор."},
      {inf, "Коэффициент K вне пределов, которые может хранить прибор."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    EXPECT_EQ(KPGuard::Refusal(c.k, "K"), c.text);
    ui->ExpectMsgBox(ui::Exactly(c.text), ui::vbOK).WithTitle(ui::Exactly("Записать"));
    const KPGuard::Command command("Записать");
    EXPECT_FALSE(KPGuard::Let(1.0, c.k));
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbSystemModal);
  }
  // The largest single and the smallest normal one are Ks the meter holds; near ones are not asked about.
  for (double k : {static_cast<double>(std::numeric_limits<float>::max()), 1.0, 1.49, 0.67}) {
    EXPECT_EQ(KPGuard::Refusal(k, "K"), "") << k;
    if (k < 2) {
      EXPECT_TRUE(KPGuard::Let(1.0, k)) << k;
    }
  }
  // A window's own text replaces the rule's.
  ui->ExpectMsgBox(ui::Exactly("Выбранные точки не определяют коэффициент ФС."), ui::vbOK);
  EXPECT_FALSE(KPGuard::Let(1.0, 0, "ФС", "Выбранные точки не определяют коэффициент ФС."));
}

TEST_F(KPGuardTest, ATextIsJudgedByTheValueItShows) {
  struct Case {
    const char* shown;
    const char* text;  // "" the K may go
  };
  const Case cases[] = {
      {"1.0123", ""},
      {" 1.2 ", ""},
      {"1e40", "Коэффициент K (1E+40) вне пределов, которые может хранить прибор."},
      {"abc", "Коэффициент K должен быть числом."},
      {"", "Коэффициент K должен быть числом."},
      {"0", "Коэффициент K должен быть больше 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    if (*c.text) ui->ExpectMsgBox(ui::Exactly(c.text), ui::vbOK).WithTitle(ui::Exactly(KPGuard::kDefaultTitle));
    EXPECT_EQ(KPGuard::LetText(1.0, c.shown), *c.text == 0);
    ASSERT_TRUE(ui->VerifyScript());
  }
}

TEST_F(KPGuardTest, APThatIsNoNumberOrBeyondTheMetersRangeNeverGoes) {
  struct Case {
    double p;
    const char* text;
  };
  const Case cases[] = {
      {-0.3, ""},
      {0, ""},
      {1e6, ""},
      {std::numeric_limits<double>::quiet_NaN(), "Коэффициент P должен быть числом."},
      {-1e40, "Коэффициент P (-1E+40) вне пределов, которые может хранить прибор."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    if (*c.text) ui->ExpectMsgBox(ui::Exactly(c.text), ui::vbOK).WithTitle(ui::Exactly("Запись в прибор"));
    EXPECT_EQ(KPGuard::LetP(c.p), *c.text == 0);
    ASSERT_TRUE(ui->VerifyScript());
  }
}

// Far either way from the meter's K by more than one and a half: asked, and Enter keeps the meter's K.
TEST_F(KPGuardTest, AFarKIsAskedAboutAndEnterAnswersNo) {
  struct Case {
    double held, k;
    bool asked;
  };
  const Case cases[] = {
      {1.0, 1.6, true},
      {1.0, 0.6, true},
      {2.0, 3.01, true},
      {2.0, 1.33, true},
      {1.0, 1.5, false},
      {2.0, 3.0, false},
      {1.5, 1.0, false},
      {1.0, 1.0, false},
      // A meter without a K of its own has nothing to compare with.
      {0, 1.6, false},
      {-1, 1.6, false},
      {std::numeric_limits<double>::quiet_NaN(), 1.6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.held << " -> " << c.k);
    EXPECT_EQ(KPGuard::Far(c.held, c.k), c.asked);
    if (!c.asked) {
      EXPECT_TRUE(KPGuard::Let(c.held, c.k));
      continue;
    }
    for (bool enter : {true, false}) {
      const KPGuard::Command command("Установить Кр");
      int buttons = 0;
      ui->ExpectMsgBox(ui::Exactly(KPGuard::FarQuestion(c.held, c.k, "Кр")), enter ? ui::vbNo : ui::vbYes)
          .WithTitle(ui::Exactly("Установить Кр"));
      EXPECT_EQ(KPGuard::Let(c.held, c.k, "Кр"), !enter);
      ASSERT_TRUE(ui->VerifyScript());
      buttons = ui->Boxes().back().buttons;
      EXPECT_EQ(buttons, ui::vbYesNo | ui::vbDefaultButton2 | ui::vbSystemModal);
      EXPECT_EQ(EnterAnswer(buttons), ui::vbNo) << "Enter must answer No";
    }
  }
  EXPECT_EQ(KPGuard::FarQuestion(1.0, 1.6, "K"),
            "Новый коэффициент K (1.6) отличается от коэффициента прибора (1.) более чем в полтора раза.\r\n\r\n"
            "Все равно записать в прибор?");
}

// A coefficient the reading is proportional to (the mass transmitter's Кр) is asked about beyond the bound, with the
// change it makes at every flow, far or not; within the bound it goes unasked; one the meter cannot hold is refused.
// Asked once a command; Enter answers "Нет".
TEST_F(KPGuardTest, AScaleIsAskedWithTheChangeItMakesBeyondTheBound) {
  struct Case {
    double held, k;
    std::string question;  // "" none
  };
  const std::string ask = "\r\n\r\nВсе равно записать в прибор?";
  const Case cases[] = {
      {100, 104.9, ""},
      {100, 95.1, ""},
      {100, 110,
       "Новый коэффициент Кр (110.) изменит показания прибора на 10.00 % при любом расходе против "
       "коэффициента прибора (100.)." +
           ask},
      {100, 50,
       "Новый коэффициент Кр (50.) отличается от коэффициента прибора (100.) более чем в полтора раза.\r\n"
       "Новый коэффициент Кр (50.) изменит показания прибора на -50.00 % при любом расходе против "
       "коэффициента прибора (100.)." +
           ask},
      // Without a Кр of its own the meter has nothing to compare with.
      {0, 110, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.held << " -> " << c.k);
    if (c.question.empty()) {
      EXPECT_TRUE(KPGuard::LetScale(c.held, c.k, "Кр"));
      EXPECT_TRUE(ui->Boxes().empty());
      continue;
    }
    EXPECT_EQ(KPGuard::ScaleQuestion(c.held, c.k, "Кр"), c.question);
    for (bool enter : {true, false}) {
      const KPGuard::Command command("Записать");
      ui->ExpectMsgBox(ui::Exactly(c.question), enter ? EnterAnswer(ui::vbYesNo | ui::vbDefaultButton2) : ui::vbYes)
          .WithTitle(ui::Exactly("Записать"));
      EXPECT_EQ(KPGuard::LetScale(c.held, c.k, "Кр"), !enter);
      // Let in the command: not asked again.
      if (!enter) {
        EXPECT_TRUE(KPGuard::LetScale(c.held, c.k, "Кр"));
      }
      ASSERT_TRUE(ui->VerifyScript());
      EXPECT_EQ(ui->Boxes().back().buttons, ui::vbYesNo | ui::vbDefaultButton2 | ui::vbSystemModal);
    }
    ui->ClearBoxes();
  }
  ui->ExpectMsgBox(ui::Containing("должен быть больше 0"), ui::vbOK);
  EXPECT_FALSE(KPGuard::LetScale(100, 0, "Кр"));
  ASSERT_TRUE(ui->VerifyScript());
}

// Inside one command the operator is asked once for a K, however many lower writes check it again; a new command,
// or another K, asks again. The innermost command titles the boxes.
TEST_F(KPGuardTest, OneCommandAsksOnceForAKAndTitlesItsBoxes) {
  EXPECT_EQ(KPGuard::Title(), KPGuard::kDefaultTitle);
  {
    const KPGuard::Command outer("Запись в прибор");
    ui->ExpectMsgBox(ui::Containing("(1.6)"), ui::vbYes).WithTitle(ui::Exactly("Запись в прибор"));
    EXPECT_TRUE(KPGuard::Let(1.0, 1.6));
    EXPECT_TRUE(KPGuard::Let(1.0, 1.6)) << "the row's write after the window's question";
    {
      const KPGuard::Command inner("Записать");
      EXPECT_EQ(KPGuard::Title(), "Записать");
      EXPECT_TRUE(KPGuard::Let(1.1, 1.6f)) << "a range's write inside it, the same K as the meter keeps it";
      ui->ExpectMsgBox(ui::Containing("(1.7)"), ui::vbNo).WithTitle(ui::Exactly("Записать"));
      EXPECT_FALSE(KPGuard::Let(1.0, 1.7));
      ui->ExpectMsgBox(ui::Exactly("Коэффициент K должен быть больше 0."), ui::vbOK).WithTitle(ui::Exactly("Записать"));
      EXPECT_FALSE(KPGuard::Let(1.0, 0));
    }
    EXPECT_EQ(KPGuard::Title(), "Запись в прибор");
    ASSERT_TRUE(ui->VerifyScript());
  }
  // "Нет" is no agreement, and the next command asks again.
  for (int answer : {ui::vbNo, ui::vbYes}) {
    const KPGuard::Command command("Записать");
    ui->ExpectMsgBox(ui::Containing("(1.6)"), answer);
    EXPECT_EQ(KPGuard::Let(1.0, 1.6), answer == ui::vbYes);
    if (answer == ui::vbNo) {
      ui->ExpectMsgBox(ui::Containing("(1.6)"), ui::vbNo);
      EXPECT_FALSE(KPGuard::Let(1.0, 1.6));
    }
    ASSERT_TRUE(ui->VerifyScript());
  }
  EXPECT_EQ(KPGuard::Title(), KPGuard::kDefaultTitle);
}

// A pair let in a command covers a lower write of that pair alone, K, P and diameter all: the row's write under the
// results window, handed a pair the window did not let (another P, another K), asks again.
TEST_F(KPGuardTest, APairLetInACommandCoversThatPairAlone) {
  struct Case {
    const char* what;
    double k, p;
    bool asked;
  };
  const Case cases[] = {
      {"the pair let", 1.6, 0.3, false}, {"another P", 1.6, 0.5, true}, {"another K", 1.7, 0.3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KPGuard::Command window("Запись в прибор");
    ui->ExpectMsgBox(ui::Containing("(1.6)"), ui::vbYes);
    ASSERT_TRUE(KPGuard::LetPair(nullptr, 1.0, 0.3, 1.6, 0.3));
    ASSERT_TRUE(ui->VerifyScript());
    if (c.asked) ui->ExpectMsgBox(ui::Containing("Все равно записать в прибор?"), ui::vbNo);
    EXPECT_EQ(KPGuard::LetPair(nullptr, 1.0, 0.3, c.k, c.p), !c.asked) << "the row's write under the window";
    ASSERT_TRUE(ui->VerifyScript());
  }
  // A K let alone carries no P: it covers no pair.
  const KPGuard::Command window("Запись в прибор");
  ui->ExpectMsgBox(ui::Containing("(1.6)"), ui::vbYes);
  ASSERT_TRUE(KPGuard::Let(1.0, 1.6));
  ui->ExpectMsgBox(ui::Containing("(1.6)"), ui::vbNo);
  EXPECT_FALSE(KPGuard::LetPair(nullptr, 1.0, 0.3, 1.6, 0.3));
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_TRUE(KPGuard::Let(1.0, 1.6)) << "the K alone, let";
}

}  // namespace

// New range bounds are asked about by the change the flows they move then read, beyond the bound only, "Нет" the
// default; a change that cannot be formed (no flow) lets them. A pair of a range the meter reads no flow by is judged
// only for what the meter can hold: far from the one it replaces, it still goes unasked.
TEST_F(KPGuardTest, BoundsAreAskedBeyondTheBoundAndAPairReadByNoFlowOnlyRefused) {
  struct Case {
    double flow, change;
    bool reverse;
    const char* question;  // "" none
  };
  const Case cases[] = {
      {0.5, 0.0741, false,
       "новые границы диапазонов (0…5, 5…100, 100…100 %Qmax) изменят показания прибора на 7.41 % "
       "против границ прибора (0…2.86, 2.86…100, 100…100 %Qmax).\r\n\r\nВсе равно записать в прибор?"},
      {0.5, -0.0741, true, " обратного потока новые границы диапазонов (0…5,"},
      {0.5, 0.05, false, ""},
      {0.5, -0.05, true, ""},
      {0, 0.5, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flow << " " << c.change);
    const std::string now = "0…5, 5…100, 100…100 %Qmax", held = "0…2.86, 2.86…100, 100…100 %Qmax";
    if (!*c.question) {
      EXPECT_TRUE(KPGuard::LetBounds(c.flow, c.change, c.reverse, now, held));
      EXPECT_TRUE(ui->Boxes().empty());
      continue;
    }
    for (bool enter : {true, false}) {
      ui->ExpectMsgBox(ui::Containing(c.question), enter ? EnterAnswer(ui::vbYesNo | ui::vbDefaultButton2) : ui::vbYes);
      EXPECT_EQ(KPGuard::LetBounds(c.flow, c.change, c.reverse, now, held), !enter);
      ASSERT_TRUE(ui->VerifyScript());
      EXPECT_EQ(ui->Boxes().back().buttons, ui::vbYesNo | ui::vbDefaultButton2 | ui::vbSystemModal);
    }
    ui->ClearBoxes();
  }

  KPGuard::PairContext none;
  none.noFlow = true;
  EXPECT_FALSE(none.Empty());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct PairCase {
    double k, p;
    const char* refusal;  // "" let unasked
  };
  const PairCase pairs[] = {
      {3, 0, ""},
      {0.3, 25, ""},
      {0, 0, "должен быть больше 0"},
      {-1, 0, "должен быть больше 0"},
      {1, nan, "должен быть числом"},
  };
  for (const PairCase& c : pairs) {
    SCOPED_TRACE(testing::Message() << c.k << " " << c.p);
    ui->ClearBoxes();
    if (*c.refusal) ui->ExpectMsgBox(ui::Containing(c.refusal), ui::vbOK);
    EXPECT_EQ(KPGuard::LetPair(nullptr, 1.5, 0, c.k, c.p, "К+", "Р+", none), !*c.refusal);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(ui->Boxes().size(), *c.refusal ? 1u : 0u);
  }
  // The same far K of a range the meter reads by is asked about.
  ui->ExpectMsgBox(ui::Containing("более чем в полтора раза"), ui::vbNo);
  EXPECT_FALSE(KPGuard::LetPair(nullptr, 1.5, 0, 3, 0, "К+", "Р+"));
  ASSERT_TRUE(ui->VerifyScript());
}
