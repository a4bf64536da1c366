// The layout pass: title column, row pitch, command row, the control's height, with counted text metrics.
#include <gtest/gtest.h>

#include "controls/rowedit/editctl.h"
#include "controls/rowedit/qrnedit.h"
#include "rowedit_testing.h"

namespace rowedit_test {
namespace {

using stx::Variant;

class LayoutTest : public EditorTest {};

struct Box {
  double left, top, width, height;
};
Box BoxOf(const ui::Control& c) { return {c.Left(), c.Top(), c.Width(), c.Height()}; }

TEST_F(LayoutTest, CommandsShareTheFreeWidthInWholePixels) {
  HostF<QRNEdit> f;
  f.Show();
  QRNEdit& e = f.edt;
  // Caption widths with their two spaces: 8, 10 and 12 characters = 400, 500 and 600 twips.
  e.AddCmd("Чтение");
  e.AddCmd("Записать");
  e.AddCmd("Калибровка");
  e.RePaint();
  const double lefts[] = {0, 910, 1920}, widths[] = {910, 1010, 1110};
  for (int i = 0; i < 3; ++i) {
    auto& c = Part(e, "lblCommand", i);
    EXPECT_DOUBLE_EQ(c.Left(), lefts[i]) << i;
    EXPECT_DOUBLE_EQ(c.Width(), widths[i]) << i;
    EXPECT_TRUE(c.Visible());
  }
  // The row ends beyond the inner edge by less than one pixel per command.
  EXPECT_DOUBLE_EQ(lefts[2] + widths[2], 3030);
  // No rows and no caption: the command row stands at margin + spacing; the control ends under it.
  const double m = 120;
  EXPECT_DOUBLE_EQ(Part(e, "lblCommand", 0).Top(), m + 120);
  EXPECT_DOUBLE_EQ(e.ScaleHeight(), m + 120 + LabelHeight(8.25));
}

TEST_F(LayoutTest, EditionsRoundTheShareDifferentlyWhenTheControlIsTooNarrow) {
  // 1000 twips for 1500 twips of captions: the share is negative; the program's edition rounds it down, the older
  // one cuts its fraction off.
  HostF<QRNEdit> q;
  q.editorWidth = 1000;
  q.Show();
  HostF<RowPad::EditCtl> r;
  r.editorWidth = 1000;
  r.Show();
  for (const char* cmd : {"Чтение", "Записать", "Калибровка"}) {
    q.edt.AddCmd(cmd);
    r.edt.AddCmd(cmd);
  }
  q.edt.RePaint();
  r.edt.RePaint();
  // (1000 - 1500 - 1) / 45 + 1 = -10.13...: floor -11, trunc -10 pixels.
  EXPECT_DOUBLE_EQ(Part(q.edt, "lblCommand", 0).Width(), 400 - 165);
  EXPECT_DOUBLE_EQ(Part(r.edt, "lblCommand", 0).Width(), 400 - 150);
}

TEST_F(LayoutTest, LabelHeightsComeFromTheHeightOfHgInWholePixels) {
  HostF<QRNEdit> f;
  f.Show();
  QRNEdit& e = f.edt;
  e.AddItem("Первая", Variant(1), Variant::FromLong(3));
  e.AddItem("Вторая", Variant(2), Variant::FromLong(3));
  e.AddCmd("OK");
  // 12.3 pt: 246 twips = 16.4 pixels, whole 16, + 2 = 270 twips.
  e.FontTitle(FontOf(12.3));
  e.FontValue(FontOf(10));
  e.FontCommand(FontOf(9.75));
  e.FontCaption(FontOf(14));
  EXPECT_DOUBLE_EQ(Part(e, "lblTitle", 0).Height(), 270);
  EXPECT_DOUBLE_EQ(Part(e, "lblTitle", 1).Height(), 270);
  EXPECT_DOUBLE_EQ(Part(e, "lblValue", 1).Height(), LabelHeight(10));
  EXPECT_DOUBLE_EQ(Part(e, "lblCommand", 0).Height(), LabelHeight(9.75));
  EXPECT_DOUBLE_EQ(Part(e, "lblCaption").Height(), LabelHeight(14));
  // A row added later takes the height of element 0.
  e.AddItem("Третья", Variant(3), Variant::FromLong(3));
  EXPECT_DOUBLE_EQ(Part(e, "lblTitle", 2).Height(), 270);
  EXPECT_EQ(e.FontTitle(), FontOf(12.3));
}

TEST_F(LayoutTest, TitleColumnIsTheLongestTitleWithThreeSpacesWithinTheLimit) {
  HostF<QRNEdit> f;
  f.Show();
  QRNEdit& e = f.edt;
  e.AddItem("A", Variant(1), Variant::FromLong(3));
  e.AddItem("Длинное имя", Variant(2), Variant::FromLong(3));
  e.AddItem("BB", Variant(3), Variant::FromLong(3));
  e.RePaint();
  const double m = 120, w = (11 + 3) * kCharWidth, h = LabelHeight(8.25);
  for (int i = 0; i < 3; ++i) {
    const Box t = BoxOf(Part(e, "lblTitle", i)), v = BoxOf(Part(e, "lblValue", i));
    EXPECT_DOUBLE_EQ(t.left, m) << i;
    EXPECT_DOUBLE_EQ(t.top, m + i * h) << i;
    EXPECT_DOUBLE_EQ(t.width, w) << i;
    EXPECT_DOUBLE_EQ(v.left, m + w) << i;
    EXPECT_DOUBLE_EQ(v.top, t.top) << i;
    EXPECT_DOUBLE_EQ(v.width, 3000 - 2 * m - w) << i;
    EXPECT_TRUE(Part(e, "lblValue", i).Visible());
  }
  // Without commands the control ends at the row after the last plus the spacing.
  EXPECT_DOUBLE_EQ(e.ScaleHeight(), m + 3 * h + 120);

  e.MaxTtlWidth(500);
  EXPECT_DOUBLE_EQ(Part(e, "lblTitle", 1).Width(), 500);
  EXPECT_DOUBLE_EQ(Part(e, "lblValue", 1).Left(), m + 500);
  // A limit above the widest title changes nothing.
  e.MaxTtlWidth(5000);
  EXPECT_DOUBLE_EQ(Part(e, "lblTitle", 1).Width(), w);
  // The value column never gets narrower than the margin.
  e.MaxTtlWidth(0);
  e.AddItem(std::string(60, 'x'), Variant(4), Variant::FromLong(3));
  e.RePaint();
  EXPECT_DOUBLE_EQ(Part(e, "lblValue", 0).Width(), m);
}

TEST_F(LayoutTest, TheShorterLabelOfARowSitsTwoThirdsOfTheDifferenceLower) {
  HostF<QRNEdit> f;
  f.Show();
  QRNEdit& e = f.edt;
  e.AddItem("Один", Variant(1), Variant::FromLong(3));
  e.AddItem("Два", Variant(2), Variant::FromLong(3));
  e.FontTitle(FontOf(12.3));  // 270
  e.FontValue(FontOf(8.25));  // 195
  const double m = 120;
  EXPECT_DOUBLE_EQ(Part(e, "lblTitle", 1).Top(), m + 270);
  EXPECT_DOUBLE_EQ(Part(e, "lblValue", 1).Top(), m + 270 + 50);
  // The other way round the title moves; equal fonts give equal tops.
  e.FontValue(FontOf(12.3));
  e.FontTitle(FontOf(8.25));
  EXPECT_DOUBLE_EQ(Part(e, "lblTitle", 1).Top(), m + 270 + 50);
  EXPECT_DOUBLE_EQ(Part(e, "lblValue", 1).Top(), m + 270);
  e.FontTitle(FontOf(12.3));
  EXPECT_DOUBLE_EQ(Part(e, "lblTitle", 1).Top(), Part(e, "lblValue", 1).Top());
}

TEST_F(LayoutTest, AnEmptyControlIsItsMarginsAndTheCaptionBlock) {
  HostF<QRNEdit> f;
  f.Show();
  QRNEdit& e = f.edt;
  e.RePaint();
  EXPECT_DOUBLE_EQ(e.ScaleHeight(), 120 + 0 + 120);
  EXPECT_FALSE(Part(e, "lblCaption").Visible());
  e.Caption("Параметры");
  const auto& cap = Part(e, "lblCaption");
  EXPECT_TRUE(cap.Visible());
  EXPECT_DOUBLE_EQ(cap.Left(), 120);
  EXPECT_DOUBLE_EQ(cap.Top(), 120);
  EXPECT_DOUBLE_EQ(cap.Width(), 3000 - 240);
  // Caption block: its height and half the spacing.
  EXPECT_DOUBLE_EQ(e.ScaleHeight(), 120 + LabelHeight(8.25) + 60 + 120);
  e.AddItem("Строка", Variant(1), Variant::FromLong(3));
  e.RePaint();
  EXPECT_DOUBLE_EQ(Part(e, "lblTitle", 0).Top(), 120 + LabelHeight(8.25) + 60);
  e.SpaceFld(0);
  EXPECT_DOUBLE_EQ(Part(e, "lblTitle", 0).Top(), LabelHeight(8.25));
}

TEST_F(LayoutTest, TheBorderWidensTheMarginsAndFramesTheInnerArea) {
  HostF<QRNEdit> f;
  f.Show();
  QRNEdit& e = f.edt;
  e.AddItem("Строка", Variant(1), Variant::FromLong(3));
  e.AddCmd("Чтение");
  e.BorderWidth(2);
  const double bx = 30, m = 30 + 120, h = LabelHeight(8.25);
  EXPECT_DOUBLE_EQ(Part(e, "lblTitle", 0).Left(), m);
  EXPECT_DOUBLE_EQ(Part(e, "lblCommand", 0).Left(), bx);
  // One command fills the width between the borders, rounded up to whole pixels: 3000 - 60 - 400 - 1 = 2539 twips
  // of free width make 170 pixels.
  EXPECT_DOUBLE_EQ(Part(e, "lblCommand", 0).Width(), 400 + 2550);
  const double cmdTop = m + h + 120;
  EXPECT_DOUBLE_EQ(Part(e, "lblCommand", 0).Top(), cmdTop);
  EXPECT_DOUBLE_EQ(e.ScaleHeight(), cmdTop + h + 30);
  auto& border = Part<ui::Shape>(e, "ShpBrd");
  EXPECT_TRUE(border.Visible());
  EXPECT_EQ(border.BorderWidth(), 2);
  EXPECT_EQ(border.BorderStyle(), ui::vbBSInsideSolid);
  EXPECT_DOUBLE_EQ(border.Width(), 3000);
  EXPECT_DOUBLE_EQ(border.Height(), e.ScaleHeight());
  e.BorderWidth(-3);
  EXPECT_EQ(e.BorderWidth(), 0);
  EXPECT_FALSE(border.Visible());
  EXPECT_DOUBLE_EQ(Part(e, "lblCommand", 0).Left(), 0);
}

TEST_F(LayoutTest, FillingNeverLaysOutButAResizeDoes) {
  HostF<QRNEdit> f;
  f.Show();
  QRNEdit& e = f.edt;
  e.RePaint();
  const double before = e.Height();
  e.AddItem("Строка", Variant(1), Variant::FromLong(3));
  e.AddCmd("OK");
  EXPECT_FALSE(Part(e, "lblTitle", 0).Visible());
  EXPECT_DOUBLE_EQ(e.Height(), before);
  e.Width(4000);  // the host resizes it
  EXPECT_TRUE(Part(e, "lblTitle", 0).Visible());
  EXPECT_DOUBLE_EQ(Part(e, "lblValue", 0).Width(), 4000 - 240 - 9 * kCharWidth);
  EXPECT_DOUBLE_EQ(e.Width(), 4000);  // the width stays the host's
}

}  // namespace
}  // namespace rowedit_test
