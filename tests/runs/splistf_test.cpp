// The results window on the headless window model: its list drawn on its surface (group headers, include marks,
// flows, errors and recomputed errors), the record under a click, the scroll bar, "+" and "-", the question before
// a multi-range run enters the fit, the calculation types that change what it shows, its slot, drag and print,
// and journal positions that lie beyond the journal or above 16 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "config/prtclfun.h"
#include "tests/controls/rowedit/rowedit_testing.h"
#include "tests/runs/results_fixture.h"

namespace {

using namespace resultstest;

constexpr const char* kQuestion =
    "Данная стендикс производилась, когда прибор был в многодиапазонном режиме.\r\n"
    "Включение таких точек в рассчет калибровочных коэффициентов может\r\n"
    "привести к некорректному результату.\r\n\r\n"
    "Все равно включить эту точку в рассчет?";

class ResultsTest : public ResultsFixture<stx::uitest::UiTest> {};

bool Has(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

TEST_F(ResultsTest, TheListShowsGroupsMarksFlowsAndBothErrors) {
  std::vector<RunRec> runs = kWorked;
  runs.push_back({60, 30, 30.3, 1.01f, 0.2f, 1, false});  // an older run in multi-range mode, with its own pair
  const int32_t beg = AddRuns(runs);
  Open(beg, beg + 4);
  EXPECT_EQ(w->FormTitle(), "1: ЭМ-10 №4711(1)+");
  EXPECT_EQ(w->CalcFlag(), 1);
  EXPECT_NEAR(w->Kc(), 1.0123564, 1e-7);
  EXPECT_NEAR(w->Pc(), 0.2419075, 1e-7);
  EXPECT_EQ(w->LblKP.Text(0), "1.012356");
  EXPECT_EQ(w->EditKP.Text(0), "1.02");

  const std::vector<Drawn> t = Texts();
  std::vector<std::string> texts;
  for (const Drawn& d : t) texts.push_back(d.text);
  // The column titles, then per group its header and per run its line.
  const std::vector<std::string> expected = {
      "Расход ", "Погр. ",   "Усл. ",    "  K=1.02,  P=0.3", " + ",     "  100.000", "  0.62 ",
      "-0.19 ",  " + ",      "  50.000", "  0.82 ",          "-0.05 ",  " + ",       "  10.000",
      "  1.65 ", "0.33 ",    " + ",      "  2.000",          "  3.10 ", "-0.46 ",    "  K=1.01,  P=0.2 МД!!!",
      " - ",     "  30.000", "  1.00 "};
  ASSERT_GE(texts.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + static_cast<long>(expected.size())), expected);

  for (const Drawn& d : t) {
    SCOPED_TRACE(d.text);
    if (d.text.starts_with("  K=")) {
      EXPECT_TRUE(d.bold && d.italic);
      EXPECT_EQ(d.x, w->Col2());
    }
  }
  // The multi-range run's mark and flow in dark red; recomputed errors in dark green, right-aligned at "Усл.".
  EXPECT_EQ(TextsIn(SplListF::kMultiRangeColor), (std::vector<std::string>{" - ", "  30.000"}));
  const std::vector<std::string> green = TextsIn(SplListF::kRecalcColor);
  EXPECT_TRUE(Has(green, "-0.19 ") && Has(green, "-0.46 "));
  for (const Drawn& d : t) {
    if (d.text == "  100.000") {
      EXPECT_DOUBLE_EQ(d.x + w->TextWidth(d.text), w->Col3());
    }
  }
  // Each run's line position is kept in its record, one line apart.
  EXPECT_DOUBLE_EQ(LineOf(beg + 1) - LineOf(beg), 2 * w->B());
}

TEST_F(ResultsTest, TheHandPairIsShownAndItsErrorsFollowIt) {
  const int32_t beg = AddRuns(kWorked);
  dev->KVal(1.0123564f);
  dev->PVal(0.2419075f);
  Open(beg, beg + 3);
  w->lblTtl_Click(SplListF::kHand);
  EXPECT_EQ(w->CalcFlag(), 0);
  EXPECT_EQ(w->Result(), 0);
  EXPECT_EQ(w->lblTtl[SplListF::kHand].BackColor(), w->HighlightColor());
  EXPECT_EQ(w->lblTtl[SplListF::kCalc].BackColor(), w->NormalColor());
  EXPECT_FLOAT_EQ(static_cast<float>(w->K()), 1.0123564f);
  // The hand pair equals the fitted one here: the same recomputed errors.
  EXPECT_EQ(TextsIn(SplListF::kRecalcColor), (std::vector<std::string>{"-0.19 ", "-0.05 ", "0.33 ", "-0.46 "}));
  EXPECT_EQ(focused, 1);

  // An edit of the hand K while the hand pair is chosen shows at once.
  w->EditKP.Text(0, "1.1");
  w->EditKP.OnEditFinished(0);
  EXPECT_DOUBLE_EQ(w->K(), stx::CDbl(w->EditKP.Value(0)).value());
  EXPECT_NE(TextsIn(SplListF::kRecalcColor)[0], "-0.19 ");
  w->lblTtl_Click(SplListF::kCalc);
  EXPECT_EQ(w->CalcFlag(), 1);
  EXPECT_NEAR(w->K(), 1.0123564, 1e-7);
}

TEST_F(ResultsTest, AClickInTheIncludeColumnTogglesTheRunUnderIt) {
  const int32_t beg = AddRuns(kWorked);
  Open(beg, beg + 3);
  ClickRecord(beg + 2);
  EXPECT_EQ(At(beg + 2).InCalc, 0);
  EXPECT_EQ(w->CalcFlag(), 1);
  // A line above the one hit before.
  ClickRecord(beg);
  EXPECT_EQ(At(beg).InCalc, 0);
  EXPECT_EQ(At(beg + 1).InCalc, -1);
  ClickRecord(beg + 2);
  EXPECT_EQ(At(beg + 2).InCalc, -1);
  EXPECT_EQ(Texts()[4].text, " - ");

  // The group header, the gap below the last line and the flow column hit nothing.
  const auto before = w->DrawOps();
  Click((w->Col1() + w->Col2()) / 2, LineOf(beg) - w->B());
  Click((w->Col1() + w->Col2()) / 2, LineOf(beg + 3) + 3 * w->B());
  Click(w->Col2() + 10, LineOf(beg + 1) + w->B());
  EXPECT_EQ(w->DrawOps(), before);
  for (int32_t p = beg + 1; p <= beg + 3; ++p) EXPECT_EQ(At(p).InCalc, -1);
}

TEST_F(ResultsTest, AMultiRangeRunEntersOnlyAfterTheQuestionWithThePairConfirmed) {
  const int32_t beg = AddRuns({{60, 100, 100.62}, {60, 50, 50.41, 1.02f, 0.3f, 1, false}});
  Open(beg, beg + 1);
  const auto before = w->DrawOps();
  ui->ExpectMsgBox(ui::Exactly(kQuestion), ui::vbNo);
  ClickRecord(beg + 1);
  EXPECT_EQ(At(beg + 1).InCalc, 0);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(w->DrawOps(), before);

  inputAnswer = std::vector<stx::Variant>{stx::Variant(1.05F), stx::Variant(0.25F)};
  ui->ExpectMsgBox(ui::Exactly(kQuestion), ui::vbYes);
  ClickRecord(beg + 1);
  ASSERT_EQ(asked, std::vector<std::string>{"Коэффициент K|Коэффициент P"});
  EXPECT_FLOAT_EQ(stx::CSng(askedWith.at(0)).value(), 1.02f);
  EXPECT_FLOAT_EQ(stx::CSng(askedWith.at(1)).value(), 0.3f);
  EXPECT_EQ(At(beg + 1).InCalc, -1);
  EXPECT_FLOAT_EQ(At(beg + 1).KVal, 1.05f);
  EXPECT_FLOAT_EQ(At(beg + 1).PVal, 0.25f);
  EXPECT_EQ(w->CalcFlag(), 1);
  EXPECT_TRUE(Has(TextsIn(0), "  K=1.05,  P=0.25 МД!!!"));
  // Excluding it again asks nothing.
  ClickRecord(beg + 1);
  EXPECT_EQ(At(beg + 1).InCalc, 0);
}

TEST_F(ResultsTest, PlusIncludesTheOneRangeRunsAndMinusExcludesAll) {
  const int32_t beg = AddRuns({{60, 100, 100.62, 1.02f, 0.3f, 0, false},
                               {60, 50, 50.41, 1.02f, 0.3f, 1, false},
                               {120, 20, 20.33, 1.02f, 0.3f, -1, false},
                               {300, 10, 10.31, 1.02f, 0.3f, 1, true}});
  Open(beg, beg + 3);
  w->lblTtl_Click(SplListF::kAll);
  EXPECT_EQ(At(beg).InCalc, -1);
  EXPECT_EQ(At(beg + 1).InCalc, 0);
  EXPECT_EQ(At(beg + 2).InCalc, -1);
  EXPECT_EQ(At(beg + 3).InCalc, 0);
  EXPECT_EQ(w->lblTtl[SplListF::kAll].BackColor(), w->NormalColor());
  EXPECT_EQ(w->CalcFlag(), 1);
  w->lblTtl_Click(SplListF::kNone);
  for (int32_t p = beg; p <= beg + 3; ++p) EXPECT_EQ(At(p).InCalc, 0);
  EXPECT_LT(w->Result(), 0);
  EXPECT_TRUE(TextsIn(SplListF::kRecalcColor).empty());
  EXPECT_EQ(focused, 2);
}

TEST_F(ResultsTest, TheCalculationTypeDecidesTitlesAndTheRecomputedColumn) {
  struct Case {
    int32_t type;
    size_t recalcTexts;
    const char* header;
    const char* kTitle;
    const char* pTitle;
  };
  const Case cases[] = {
      {0, 4, "  K=1.02,  P=0.3", "K", "P"}, {3, 4, "  K=1.02,  P=0.3", "K", "P"},
      {4, 0, "  K=1.02,  P=0.3", "K", "P"}, {5, 0, "  K=1.02,  P=0.3", "K", "P"},
      {8, 0, "  K=1.02,  P=0.3", "K", "P"}, {9, 4, "  ФС=1.02,  ДЗ=0.3", "ФС", "ДЗ"},
  };
  const int32_t beg = AddRuns(kWorked);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SplPubV::Lists().CalcType = c.type;
    Open(beg, beg + 3);
    EXPECT_GE(w->Result(), 0);
    EXPECT_EQ(TextsIn(SplListF::kRecalcColor).size(), c.recalcTexts);
    EXPECT_TRUE(Has(TextsIn(0), c.header));
    EXPECT_EQ(w->EditKP.ItemCaption(0), c.kTitle);
    EXPECT_EQ(w->EditKP.ItemCaption(1), c.pTitle);
  }
}

// A typed hand value that no meter can take as a single is refused with a word, and the edit stays open for the
// operator to mend; a number is taken.
TEST_F(ResultsTest, AHandValueThatIsNoCoefficientIsRefusedWithAWord) {
  const int32_t beg = AddRuns(kWorked);
  Open(beg, beg + 3);
  auto& box = rowedit_test::Part<ui::TextBox>(w->EditKP, "EditVal");
  struct Case {
    int16_t row;
    const char* text;
    const char* name;
  };
  for (const Case& c : {Case{0, "abc", "K"}, Case{0, "1e40", "K"}, Case{1, "-1e39", "P"}, Case{1, "0,5x", "P"}}) {
    SCOPED_TRACE(c.text);
    ui->ExpectMsgBox(ui::Exactly(std::string("\"") + c.text + "\" не может быть коэффициентом " + c.name +
                                 ": нужно число,\r\nне больше 3.4E+38 по модулю."),
                     ui::vbOK)
        .WithTitle(ui::Exactly("Ручные"));
    rowedit_test::TypeInto(w->EditKP, c.row, c.text);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_TRUE(box.Visible()) << "the edit stays open";
    EXPECT_FLOAT_EQ(static_cast<float>(w->Kh()), 1.02f);
    EXPECT_FLOAT_EQ(static_cast<float>(w->Ph()), 0.3f);
    w->EditKP.EndEdit(false);
  }
  rowedit_test::TypeInto(w->EditKP, 0, "1.5");
  EXPECT_FALSE(box.Visible());
  EXPECT_DOUBLE_EQ(w->Kh(), 1.5);
}

// The flows the calculated pair holds at stand at the foot of the list: the runs' flows for a line, with the
// meter's K kept where they lie within a tenth of each other.
TEST_F(ResultsTest, TheListSaysAtWhichFlowsThePairWasDetermined) {
  struct Case {
    const char* what;
    std::vector<RunRec> runs;
    const char* text;
  };
  const Case cases[] = {
      {"a line over four flows", kWorked, "Расчетные определены при расходах 2.000 - 100.000 л/мин"},
      {"one flow", {{60, 297.3, 296.2}}, "Расчетные определены при расходе 297.300 л/мин, K сохранен"},
      {"two flows 5 % apart, one left out",
       {{60, 297.3, 296.2}, {60, 50, 50.4, 1.02f, 0.3f, 0, false}, {60, 282.8, 282.1}},
       "Расчетные определены при расходах 282.800 - 297.300 л/мин, K сохранен"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrtclFun::ProtRecords().clear();
    PrtclFun::ProtIndex().clear();
    const int32_t beg = AddRuns(c.runs);
    Open(beg, beg + static_cast<int32_t>(c.runs.size()) - 1);
    ASSERT_GE(w->Result(), 0);
    EXPECT_TRUE(Has(TextsIn(0), c.text));
    // Chosen or not, the calculated pair's flows stay on the list; with no calculated pair there are none.
    w->lblTtl_Click(SplListF::kHand);
    EXPECT_TRUE(Has(TextsIn(0), c.text));
  }
  At(0).KVal = 0;
  w->lblTtl_Click(SplListF::kCalc);
  ASSERT_LT(w->Result(), 0);
  for (const std::string& t : TextsIn(0)) EXPECT_EQ(t.find("определены"), std::string::npos) << t;
}

// The foot is read whole in both its forms, on a list of its usual width and on lists narrower than the foot: it
// wraps at its blanks, every line within the list, never "###".
TEST_F(ResultsTest, TheFootIsReadWholeHoweverNarrowTheList) {
  struct Case {
    const char* what;
    std::vector<RunRec> runs;
    const char* text;
  };
  const Case cases[] = {
      {"one flow", {{60, 297.3, 296.2}}, "Расчетные определены при расходе 297.300 л/мин, K сохранен"},
      {"two flows 5 % apart",
       {{60, 296.192, 295.3}, {60, 282.084, 281.5}},
       "Расчетные определены при расходах 282.084 - 296.192 л/мин, K сохранен"},
  };
  for (const Case& c : cases) {
    PrtclFun::ProtRecords().clear();
    PrtclFun::ProtIndex().clear();
    const int32_t beg = AddRuns(c.runs);
    Open(beg, beg + static_cast<int32_t>(c.runs.size()) - 1);
    ASSERT_GE(w->Result(), 0);
    const double whole = w->TextWidth(c.text);
    {
      SCOPED_TRACE(std::string(c.what) + ", the list as it opens");
      ExpectFootWhole(c.text);
    }
    // Room for the whole foot and a little more, for most of it, for half of it, and for its longest word.
    for (double room : {whole + 60, 0.8 * whole, 0.5 * whole, w->TextWidth("определены,") + 30}) {
      SCOPED_TRACE(testing::Message() << c.what << ", room " << room << " of " << whole);
      ListRoom(room);
      ExpectFootWhole(c.text);
      EXPECT_EQ(FootLines().size() > 1, room < whole);
    }
  }
}

TEST_F(ResultsTest, TheScrollBarShowsOnlyWhileRunsLieOffTheList) {
  const int32_t beg = AddRuns(kWorked);
  Open(beg, beg + 3);
  EXPECT_FALSE(w->VScroll1.Visible());
  EXPECT_EQ(w->LastShown(), beg + 3);
  EXPECT_EQ(w->VScroll1.Min(), beg);
  EXPECT_EQ(w->VScroll1.Max(), beg + 3);
  w->VScroll1.InputStep(1);
  EXPECT_EQ(w->FirstShown(), beg + 1);
  EXPECT_TRUE(w->VScroll1.Visible());
  EXPECT_EQ(Texts()[4].text, " + ");
  EXPECT_EQ(Texts()[5].text, "  50.000");

  // More runs than lines: the list ends above the tables and the bar shows from the start.
  std::vector<RunRec> many(60, RunRec{60, 100, 100.62});
  const int32_t b2 = AddRuns(many);
  Open(b2, b2 + 59);
  EXPECT_TRUE(w->VScroll1.Visible());
  EXPECT_LT(w->LastShown(), b2 + 59);
  for (const Drawn& d : Texts()) {
    if (d.y > w->HeaderHeight()) {
      EXPECT_LE(d.y + 2 * w->B(), w->ListBottom());
    }
  }
}

TEST_F(ResultsTest, PositionsBeyondTheJournalDrawAndFitNothing) {
  const int32_t beg = AddRuns(kWorked);
  Open(beg, beg + 3);
  ASSERT_GE(w->Result(), 0);
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"cleared", [] { PrtclFun::ClearProtocol(); }},
      {"reloaded shorter",
       [] {
         PrtclFun::ProtRecords().resize(2);
         PrtclFun::ProtIndex().resize(2);
       }},
      {"index beyond the records", [] { PrtclFun::ProtRecords().resize(2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrtclFun::ProtRecords().clear();
    PrtclFun::ProtIndex().clear();
    AddRuns(kWorked);
    Open(beg, beg + 3);
    const double y = LineOf(beg + 3) + w->B();
    c.make();
    w->CalcFlag(true);
    EXPECT_LT(w->Result(), 0);
    EXPECT_EQ(Texts().size(), 3u);  // the column titles only
    EXPECT_FALSE(w->VScroll1.Visible());
    Click((w->Col1() + w->Col2()) / 2, y);
    w->lblTtl_Click(SplListF::kAll);
    w->VScroll1.Value(beg + 1);
    EXPECT_EQ(Texts().size(), 3u);
    // Nothing to write either, and the write says so: the row keeps its pair.
    ui->ExpectMsgBox(ui::Containing("Расчетных коэффициентов нет"), ui::vbOK);
    w->lblTtl_Click(SplListF::kWrite);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_FLOAT_EQ(dev->KVal(), 1.02f);
  }
}

TEST_F(ResultsTest, PositionsAboveSixteenBitsWork) {
  std::vector<RunRec> others(32800, RunRec{60, 10, 10.1, 2.0f, 0.0f});
  AddRuns(others);
  const int32_t beg = AddRuns(kWorked);
  ASSERT_GT(beg, 32767);
  Open(beg, beg + 3);
  EXPECT_NEAR(w->Kc(), 1.0123564, 1e-7);
  EXPECT_EQ(TextsIn(SplListF::kRecalcColor), (std::vector<std::string>{"-0.19 ", "-0.05 ", "0.33 ", "-0.46 "}));
  EXPECT_EQ(w->VScroll1.Max(), beg + 3);
  w->VScroll1.InputStep(2);
  EXPECT_EQ(w->FirstShown(), beg + 2);
  EXPECT_EQ(Texts()[5].text, "  10.000");
  ClickRecord(beg + 3);
  EXPECT_EQ(At(beg + 3).InCalc, 0);
  w->lblTtl_Click(SplListF::kNone);
  EXPECT_EQ(At(beg).InCalc, 0);
  EXPECT_EQ(At(beg - 1).InCalc, -1);  // the other device's run before the range is left alone
}

TEST_F(ResultsTest, SlotDragAndPrint) {
  WinPos()[SplListF::kSlot] = {600, 450, 9000, 7200};
  const int32_t beg = AddRuns(kWorked);
  Open(beg, beg + 3);
  EXPECT_EQ(w->Left(), 600);
  EXPECT_EQ(w->Width(), 9000);

  // A press outside the include column drags the window.
  w->InputMouseDown(ui::vbLeftButton, 0, 3000, 100);
  EXPECT_EQ(w->MousePointer(), ui::vbSizeAll);
  w->InputMouseMove(ui::vbLeftButton, 0, 3150, 160);
  w->InputMouseUp(ui::vbLeftButton, 0, 3150, 160);
  EXPECT_EQ(w->Left(), 750);
  EXPECT_EQ(w->Top(), 510);
  EXPECT_EQ(w->MousePointer(), ui::vbDefault);

  w->InputDblClick();
  EXPECT_EQ(printed, 1);

  // Too small a window grows to its minimum.
  w->Move(w->Left(), w->Top(), 300, 300);
  EXPECT_GE(w->Width(), SplListF::kMinWidth);
  EXPECT_GT(w->Height(), 300);

  w->Move(100, 200, 8000, 7000);
  w->Unload();
  EXPECT_EQ(WinPos()[SplListF::kSlot].Left, 100);
  EXPECT_EQ(WinPos()[SplListF::kSlot].Width, 8000);
}

TEST_F(ResultsTest, NoDeviceNoListAndAWriteLeavesTheFocus) {
  const int32_t beg = AddRuns(kWorked);
  Open(beg, beg + 3);
  CurDev().reset();
  w->CalcFlag(true);
  EXPECT_EQ(Texts().size(), 3u);
  w->lblTtl_Click(SplListF::kWrite);
  EXPECT_EQ(focused, 0);
  EXPECT_EQ(w->lblTtl[SplListF::kWrite].BackColor(), w->NormalColor());
}

TEST_F(ResultsTest, ARecomputeBeforeTheFirstRangeDoesNothing) {
  w->Show();
  w->CalcFlag(true);
  EXPECT_EQ(w->CalcFlag(), -1);
  EXPECT_EQ(Texts().size(), 3u);
}

}  // namespace
