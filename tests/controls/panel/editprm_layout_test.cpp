// The parameter panel's layout: caption, rows and commands placed to the twip from measured text, the height
// fitted to the contents, and the list editor placed inside the panel.
#include <gtest/gtest.h>

#include "controls/panel/editprm.h"
#include "panel_testing.h"
#include "platform/ui/ui.h"

namespace {

namespace ui = stx::ui;
using OvEditPr::EditPrm;
using paneltest::FontNamed;
using stx::Variant;

class PanelF : public ui::Form {
 public:
  PanelF() : Form("PanelF") {}
  EditPrm prm{this, "prmPanel"};

 protected:
  void Design() override { Move(0, 0, 9000, 9000); }
};

class EditPrmLayout : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    metrics.widths = {{"Пуск  ", 500}, {"Стоп  ", 700}};
    metrics.Install(*ui);
    f.Show();
    prm.FontTitle(FontNamed("Title"));
    prm.FontValue(FontNamed("Value"));
    prm.FontCommand(FontNamed("Command"));
  }

  // Three rows and two commands, as the hosts build a panel.
  void Build(double width) {
    prm.Move(0, 0, width, 500);
    prm.Clear();
    prm.AddPrm("Частота", Variant(50));
    prm.AddPrm("Ток", Variant(4.5), OvEditPr::kRowDouble);
    prm.AddPrm("Режим", Variant(Variant::Array{Variant("Авто"), Variant("Ручной")}), 0);
    prm.AddCmd("Пуск");
    prm.AddCmd("Стоп");
    prm.Caption("Насос");
    prm.RePaint();
  }

  paneltest::Metrics metrics;
  PanelF f;
  EditPrm& prm = f.prm;
};

TEST_F(EditPrmLayout, WorkedExamplePlacesEveryLabelToTheTwip) {
  Build(3000);
  EXPECT_EQ(prm.SpaceFld(), 120.0f);
  EXPECT_EQ(prm.lblCaption.Left(), 0);
  EXPECT_EQ(prm.lblCaption.Top(), 120);
  EXPECT_EQ(prm.lblCaption.Width(), 3000);
  EXPECT_EQ(prm.lblCaption.Height(), 300);
  // y0 = 420; hT = 240 < hV = 300, so d = 60 goes above the titles and P = 300.
  const double titleTops[] = {600, 900, 1200}, valueTops[] = {540, 840, 1140};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(prm.lblTitle[i].Visible());
    EXPECT_TRUE(prm.lblValue[i].Visible());
    EXPECT_EQ(prm.lblTitle[i].Top(), titleTops[i]);
    EXPECT_EQ(prm.lblValue[i].Top(), valueTops[i]);
    EXPECT_EQ(prm.lblTitle[i].Left(), 120);
    EXPECT_EQ(prm.lblTitle[i].Height(), 240);
    EXPECT_EQ(prm.lblValue[i].Height(), 300);
  }
  // The title column: the widest title with two blanks, "Частота  " at 100 twips a character.
  EXPECT_EQ(prm.lblTitle[0].Width(), 900);
  EXPECT_EQ(prm.lblValue[0].Left(), 1020);
  EXPECT_EQ(prm.lblValue[0].Width(), 3000 - 120 - 1020);
  // g = Fix(1799 / 30 + 1) x 15 = 900.
  EXPECT_EQ(prm.CmdTextWidth(), 1200.0f);
  EXPECT_EQ(prm.lblCommand[0].Left(), 0);
  EXPECT_EQ(prm.lblCommand[0].Width(), 1400);
  EXPECT_EQ(prm.lblCommand[1].Left(), 1400);
  EXPECT_EQ(prm.lblCommand[1].Width(), 1600);
  EXPECT_EQ(prm.lblCommand[0].Top(), 1620);
  EXPECT_EQ(prm.lblCommand[1].Top(), 1620);
  EXPECT_EQ(prm.Height(), 1920);
}

TEST_F(EditPrmLayout, OneTwipMoreTakesAWholePixelPerCommand) {
  Build(3001);
  // 1801 twips left over: g = Fix(1800 / 30 + 1) x 15 = 915.
  EXPECT_EQ(prm.lblCommand[0].Width(), 500 + 915);
  EXPECT_EQ(prm.lblCommand[1].Left(), 1415);
  EXPECT_EQ(prm.lblCommand[1].Left() + prm.lblCommand[1].Width(), 3030);
}

TEST_F(EditPrmLayout, TheBorderIsAddedToTheFittedHeight) {
  prm.BorderStyle(OvEditPr::BStyleVal::FixedSingle);
  Build(3000 + 60);  // a 2-pixel border on each side leaves the inner width of the example
  EXPECT_EQ(prm.ScaleWidth(), 3000);
  EXPECT_EQ(prm.lblCommand[1].Left() + prm.lblCommand[1].Width(), 3000);
  EXPECT_EQ(prm.Height(), 1920 + 60);
}

TEST_F(EditPrmLayout, WithoutRowsTheCommandsComeBelowTheSpacing) {
  prm.Move(0, 0, 3000, 500);
  prm.Clear();
  prm.Caption("Насос");
  prm.AddCmd("Пуск");
  prm.RePaint();
  EXPECT_FALSE(prm.lblTitle[0].Visible());
  EXPECT_FALSE(prm.lblValue[0].Visible());
  // y0 + d + 2s = 420 + 60 + 240.
  EXPECT_EQ(prm.lblCommand[0].Top(), 720);
  EXPECT_EQ(prm.Height(), 1020);
  // Without commands the bottom comes there.
  prm.Clear();
  prm.RePaint();
  EXPECT_EQ(prm.Height(), 720);
}

TEST_F(EditPrmLayout, ClearKeepsTheHeightUntilRePaint) {
  Build(3000);
  prm.Clear();
  EXPECT_EQ(prm.Height(), 1920);
  EXPECT_EQ(prm.Caption(), "Насос");
  prm.RePaint();
  EXPECT_EQ(prm.Height(), 720);
}

TEST_F(EditPrmLayout, SpaceFldTakesEffectAtTheNextLayout) {
  Build(3000);
  prm.SpaceFld(-5);
  EXPECT_EQ(prm.SpaceFld(), 0.0f);
  EXPECT_EQ(prm.lblCaption.Top(), 120);
  prm.RePaint();
  EXPECT_EQ(prm.lblCaption.Top(), 0);
  EXPECT_EQ(prm.lblValue[0].Top(), 300);
  EXPECT_EQ(prm.lblTitle[0].Top(), 360);
  EXPECT_EQ(prm.Height(), 360 + 900 + 300);
}

TEST_F(EditPrmLayout, AResizeLaysThePanelOutAgain) {
  Build(3000);
  prm.Width(3001);
  EXPECT_EQ(prm.lblCommand[1].Left() + prm.lblCommand[1].Width(), 3030);
  EXPECT_EQ(prm.Height(), 1920);
}

TEST_F(EditPrmLayout, ATallListOpensFromTheTopWithTheItemsThatFit) {
  // One list row of item height 240 in a panel of inner height 2000.
  prm.FontTitle(FontNamed("Row240"));
  prm.FontValue(FontNamed("Row240"));
  prm.Caption("");
  prm.SpaceFld(880);
  prm.Move(0, 0, 3000, 500);
  prm.Clear();
  Variant::Array items;
  for (int i = 0; i < 10; ++i) items.push_back(Variant("Пункт " + std::to_string(i)));
  prm.AddPrm("Выбор", Variant(items), 3);
  prm.RePaint();
  ASSERT_EQ(prm.ScaleHeight(), 2000);
  ASSERT_EQ(prm.StartEdit(0), 0);
  // H = 10 x 240 + 45 = 2445 is too tall: T = 45 and H = 7 x 240 + 45.
  EXPECT_TRUE(prm.ListVal.Visible());
  EXPECT_EQ(prm.ListVal.Top(), 45);
  EXPECT_EQ(prm.ListVal.Height(), 1725);
  EXPECT_EQ(prm.ListVal.Left(), prm.lblValue[0].Left());
  EXPECT_EQ(prm.ListVal.ListIndex(), 3);
}

TEST_F(EditPrmLayout, AShortListOpensOnItsCellOrIsRaisedToTheBottom) {
  prm.FontTitle(FontNamed("Row240"));
  prm.FontValue(FontNamed("Row240"));
  prm.Caption("");
  prm.Move(0, 0, 3000, 500);
  prm.Clear();
  const Variant two(Variant::Array{Variant("А"), Variant("Б")});
  prm.AddPrm("Первый", two);
  for (int i = 0; i < 4; ++i) prm.AddPrm("Число", Variant(i), OvEditPr::kRowLong);
  prm.AddPrm("Последний", two);
  prm.RePaint();  // rows from 120 to 1560, inner height 1680
  ASSERT_EQ(prm.ScaleHeight(), 1680);
  ASSERT_EQ(prm.StartEdit(0), 0);
  EXPECT_EQ(prm.ListVal.Top(), 120);
  EXPECT_EQ(prm.ListVal.Height(), 2 * 240 + 45);
  EXPECT_EQ(prm.ListVal.ListIndex(), 0);  // no selection: item 0
  ASSERT_EQ(prm.StartEdit(5), 0);
  // 1320 + 525 passes 1680: raised to end at the bottom edge.
  EXPECT_EQ(prm.ListVal.Top(), 1680 - 525);
  EXPECT_EQ(prm.ListVal.Height(), 525);
}

}  // namespace
