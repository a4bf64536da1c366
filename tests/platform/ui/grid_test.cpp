// The grid that stands in for the FlexGrid, on the headless backend with round text metrics.
#include <string>
#include <vector>

#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/ui.h"

namespace stx::ui {
namespace {

// Drives one grid on a form and checks what its getters report after sizes, texts, keys or clicks
// reach it. The handlers append to log as they are called, with the cell or scroll position the
// grid gives at that moment, so the order of the entries is the order of the events. Tests that
// compare the whole log clear it first, to leave out what their own preparation raised. Lengths
// are in twips, 15 to a pixel, and cells are named row first, then column.
class GridTest : public uitest::UiTest {
 protected:
  // With 100 twips to a character and 200 to a line, expected sizes can be worked out by hand: a
  // row is 200 + 3 * 15 = 245. The width inside the border is 3000 - 60 = 2940, room for three
  // default columns of 960.
  void SetUp() override {
    ui->SetTextMetrics([](const Font&, std::string_view s) { return 100.0 * double(CharCount(s)); },
                       [](const Font&) { return 200.0; });
    g.Move(0, 0, 3000, 30 + 245 * 5 + 30);  // inside the border: the caption row and four data rows
    g.OnLeaveCell = [this] { log.push_back("leave " + Cur()); };
    g.OnEnterCell = [this] { log.push_back("enter " + Cur()); };
    g.OnRowColChange = [this] { log.push_back("rowcol " + Cur()); };
    g.OnSelChange = [this] { log.push_back("sel"); };
    g.OnScroll = [this] { log.push_back("scroll " + std::to_string(g.TopRow()) + "," + std::to_string(g.LeftCol())); };
  }
  std::string Cur() { return std::to_string(g.Row()) + "," + std::to_string(g.Col()); }

  Form f{"F"};
  Grid g{&f, "Grid"};
  std::vector<std::string> log;
};

TEST_F(GridTest, DefaultsAndStatedSizes) {
  EXPECT_EQ(g.Rows(), 2);
  EXPECT_EQ(g.Cols(), 2);
  EXPECT_EQ(g.FixedRows(), 1);
  EXPECT_EQ(g.FixedCols(), 1);
  EXPECT_EQ(g.Row(), 1);
  EXPECT_EQ(g.RowHeight(0), 245);  // text height + 3 pixels
  EXPECT_EQ(g.ColWidth(0), 960);   // 64 pixels
  EXPECT_EQ(g.GridLineWidth(), 1);
  EXPECT_EQ(g.BorderTwips(), 30);
}

TEST_F(GridTest, FormatStringSetsCaptionsAlignmentsWidthsAndRowTexts) {
  // Only the caption row is left, so the other three rows come from the format string. The entries
  // after ';' fill column 0 downwards; the empty one before "1" falls on row 0, whose caption "№"
  // stays.
  g.Rows(1);
  g.FormatString(">№|>Имя|^Зав. №|<x;|1|22|333");
  EXPECT_EQ(g.Cols(), 4);
  EXPECT_EQ(g.Rows(), 4);
  EXPECT_EQ(g.TextMatrix(0, 0), "№");
  EXPECT_EQ(g.TextMatrix(0, 2), "Зав. №");
  EXPECT_EQ(g.TextMatrix(3, 0), "333");
  EXPECT_EQ(g.ColAlignment(1), flexAlignRightCenter);
  EXPECT_EQ(g.ColAlignment(2), flexAlignCenterCenter);
  EXPECT_EQ(g.ColAlignment(3), flexAlignLeftCenter);
  EXPECT_EQ(g.ColWidth(1), 300 + 120);  // the caption's width plus 8 pixels
  EXPECT_EQ(g.ColWidth(2), 600 + 120);
  EXPECT_EQ(g.ColWidth(0), 300 + 120);  // widened to its widest row text
  EXPECT_EQ(g.FormatString(), ">№|>Имя|^Зав. №|<x;|1|22|333");
}

// A column fitted to its texts is as wide as the widest plus the format string's 8 pixels, never narrower than it
// was; a text still wider than its cell is drawn from its start, at the height its alignment gives, so a
// right-aligned number is cut at its end and never loses its sign or its leading digits.
TEST_F(GridTest, FittedColumnsAndTextsWiderThanTheirCellKeepTheirStart) {
  g.Rows(3);
  g.FormatString(">K|>P");
  g.TextMatrix(1, 1, "-0.1974542");  // 10 characters: 1000 twips
  g.TextMatrix(2, 1, "1");
  g.ColWidth(0, 2000);
  g.FitColWidth(1);
  EXPECT_EQ(g.ColWidth(1), 1000 + 120);
  g.FitColWidth(0);
  EXPECT_EQ(g.ColWidth(0), 2000) << "a wider stored width stays";
  EXPECT_EQ(g.TextRoom(1), 1000 + 120 - 5 * 15) << "less the grid line and the text's insets";

  struct Case {
    double width;
    int alignment, shown;
  };
  // A width of 1120 leaves 1045 for the text, so its 1000 fit. A width of 900 leaves 825: the text
  // is then shown from the left, while the top, centre or bottom part of its alignment is kept.
  for (const Case c :
       {Case{1120, flexAlignRightCenter, flexAlignRightCenter}, Case{900, flexAlignRightCenter, flexAlignLeftCenter},
        Case{900, flexAlignCenterBottom, flexAlignLeftBottom}, Case{900, flexAlignRightTop, flexAlignLeftTop},
        Case{900, flexAlignLeftCenter, flexAlignLeftCenter}}) {
    g.ColWidth(1, c.width);
    g.ColAlignment(1, c.alignment);
    EXPECT_EQ(g.ShownAlignment(1, 1), c.shown) << c.width << " " << c.alignment;
    EXPECT_EQ(g.ShownAlignment(2, 1), c.alignment) << "a short text keeps the column's alignment";
  }
}

TEST_F(GridTest, ResizingKeepsTheCellsThatRemain) {
  g.Rows(3);
  g.Cols(3);
  g.TextMatrix(2, 2, "keep");
  g.RowData(2, 7);
  // Only the fixed row remains, so the current row drops from 1 to 0.
  g.Rows(1);
  EXPECT_EQ(g.Row(), 0);
  EXPECT_EQ(g.TextMatrix(2, 2), "");  // out of range reads empty
  g.Rows(4);
  EXPECT_EQ(g.TextMatrix(2, 2), "");  // a removed row comes back empty
  g.TextMatrix(3, 1, "x");
  g.Cols(2);
  EXPECT_EQ(g.TextMatrix(3, 1), "x");
  // The tab separates the columns. Inserting at index 1 pushes the "x" of row 3 down to row 4,
  // until RemoveItem takes the new row out again.
  g.AddItem("a\tb", 1);
  EXPECT_EQ(g.Rows(), 5);
  EXPECT_EQ(g.TextMatrix(1, 1), "b");
  EXPECT_EQ(g.TextMatrix(4, 1), "x");
  g.RemoveItem(1);
  EXPECT_EQ(g.TextMatrix(3, 1), "x");
  g.RemoveItem(0);  // a fixed row stays
  EXPECT_EQ(g.Rows(), 4);
  g.Clear();
  EXPECT_EQ(g.TextMatrix(3, 1), "");
}

TEST_F(GridTest, MovingTheCurrentCellRaisesLeaveEnterAndChangeInOrder) {
  g.Rows(5);
  g.Cols(4);
  log.clear();
  g.Row(3);
  // Leave is raised while Row() still gives the old cell, the others once it gives the new one.
  EXPECT_EQ(log, (std::vector<std::string>{"leave 1,1", "enter 3,1", "rowcol 3,1", "sel"}));
  log.clear();
  g.Row(3);
  EXPECT_TRUE(log.empty());
  g.Col(2);
  EXPECT_EQ(log.front(), "leave 3,1");
  // Moving the current cell also collapses the selection onto it.
  EXPECT_EQ(g.RowSel(), 3);
  EXPECT_EQ(g.ColSel(), 2);
  log.clear();
  // RowSel moves only the far corner of the selection, here to rows 3 to 4 of column 2. The
  // current cell stays at row 3, hence no leave or enter.
  g.RowSel(4);
  EXPECT_EQ(log, (std::vector<std::string>{"sel"}));
  EXPECT_TRUE(g.InSelection(4, 2));
  EXPECT_FALSE(g.InSelection(4, 3));
  EXPECT_FALSE(g.InSelection(0, 2));  // fixed cells are never selected
}

TEST_F(GridTest, KeysMoveTheCellAndScrollItIntoView) {
  g.Rows(20);
  f.Show();
  g.SetFocus();
  EXPECT_TRUE(g.VScrollShown());
  EXPECT_FALSE(g.HScrollShown());
  // The vertical bar takes 17 pixels, which leaves 2685. The two columns need 1920 of that, so no
  // horizontal bar appears.
  EXPECT_EQ(g.InnerWidth(), 3000 - 60 - 17 * 15);
  for (int i = 0; i < 4; ++i) input::Key(f, vbKeyDown);
  EXPECT_EQ(g.Row(), 5);
  // Rows 1 to 4 are in view at first. The fourth key press reaches row 5, one past them, and the
  // grid scrolls by just that one row.
  EXPECT_EQ(g.TopRow(), 2);
  EXPECT_EQ(log.back(), "sel");
  // Since "sel" is the last entry, finding this one also proves that a key's scroll is raised
  // before its selection change.
  EXPECT_NE(std::find(log.begin(), log.end(), "scroll 2,1"), log.end());
  input::Key(f, vbKeyEnd, vbCtrlMask);
  EXPECT_EQ(g.Row(), 19);
  EXPECT_EQ(g.TopRow(), 16);
  EXPECT_EQ(g.BottomRow(), 19);
  // Row 18 is already on the page of rows 16 to 19, so nothing scrolls.
  input::Key(f, vbKeyUp, 0);
  EXPECT_EQ(g.TopRow(), 16);
  input::Key(f, vbKeyHome, vbCtrlMask);
  EXPECT_EQ(g.Row(), 1);
  EXPECT_EQ(g.TopRow(), 1);
  g.TopRow(100);  // clamped so that the last page is full
  EXPECT_EQ(g.TopRow(), 16);
  EXPECT_FALSE(g.RowIsVisible(1));
  EXPECT_TRUE(g.RowIsVisible(0));
}

TEST_F(GridTest, ReadingTheCellGeometryScrollsTheCellIntoView) {
  g.Rows(20);
  g.Row(10);
  EXPECT_EQ(g.TopRow(), 1);  // moving by code does not scroll
  log.clear();
  // The getter itself scrolls, and only as far as needed: row 10 becomes the last of four rows in
  // view, under the border, the caption row and rows 7 to 9.
  EXPECT_EQ(g.CellTop(), 30 + 245 + 3 * 245);
  EXPECT_EQ(g.TopRow(), 7);
  EXPECT_EQ(log, (std::vector<std::string>{"scroll 7,1"}));
  EXPECT_EQ(g.CellLeft(), 30 + 960);
  EXPECT_EQ(g.CellWidth(), 960 - 15);
  EXPECT_EQ(g.CellHeight(), 245 - 15);
  g.GridLineWidth(2);
  EXPECT_EQ(g.CellWidth(), 960 - 30);
  // The caption row ends at 275, so 285 lies in the first data row in view, which is row 7 and not
  // row 1.
  EXPECT_EQ(g.HitRow(30 + 245 + 10), 7);
  EXPECT_EQ(g.HitRow(40), 0);
  EXPECT_EQ(g.HitRow(10), -1);  // on the border
  EXPECT_EQ(g.HitCol(30 + 960 + 5), 1);
  // The last column ends at 30 + 2 * 960 = 1950.
  EXPECT_EQ(g.HitCol(2990), -1);
}

TEST_F(GridTest, MouseDownPicksADataCellButNotAFixedOne) {
  g.Rows(6);
  g.Cols(3);
  f.Show();
  int downs = 0;
  g.OnMouseDown = [&](int, int, float, float) { ++downs; };
  // Column 2 starts at 1950 and row 3 at 765, so the point is 10 twips inside cell 3,2.
  input::Click(g, 30 + 960 + 960 + 10, 30 + 245 * 3 + 10);
  EXPECT_EQ(g.Row(), 3);
  EXPECT_EQ(g.Col(), 2);
  EXPECT_EQ(g.MouseRow(), 3);
  // A click on the fixed corner cell still raises the event and updates MouseRow, but leaves the
  // current cell alone.
  input::Click(g, 40, 40);
  EXPECT_EQ(g.Row(), 3);
  EXPECT_EQ(g.MouseRow(), 0);
  EXPECT_EQ(downs, 2);
  EXPECT_TRUE(g.HasFocus());
}

TEST_F(GridTest, CellColoursFontsAndAlignments) {
  g.Rows(4);
  g.Cols(3);
  g.Row(2);
  g.Col(1);
  g.CellBackColor(0xC0FFFF);
  g.CellForeColor(0xFF);
  g.CellFontName("Wingdings 2");
  g.CellFontBold(true);
  EXPECT_EQ(g.Cell(2, 1).backColor, 0xC0FFFF);
  EXPECT_EQ(g.CellFontOf(2, 1).name, "Wingdings 2");
  EXPECT_TRUE(g.CellFontOf(2, 1).bold);
  EXPECT_EQ(g.CellFontOf(2, 2).name, g.GetFont().name);
  EXPECT_EQ(g.Cell(2, 2).backColor, 0);  // 0: the grid's own colour
  // With FillStyle repeat the selection takes the setting.
  g.FillStyle(flexFillRepeat);
  // From the current cell 2,1 the selection now spans rows 2 to 3 and columns 1 to 2, which the
  // loop below checks cell by cell.
  g.RowSel(3);
  g.ColSel(2);
  g.CellBackColor(0x404000);
  g.Text("z");
  for (int r = 2; r <= 3; ++r)
    for (int c = 1; c <= 2; ++c) {
      EXPECT_EQ(g.Cell(r, c).backColor, 0x404000);
      EXPECT_EQ(g.TextMatrix(r, c), "z");
    }
  EXPECT_EQ(g.Cell(1, 1).backColor, 0);

  g.TextMatrix(1, 1, " -12.5 ");
  g.TextMatrix(1, 2, "abc");
  // Without an alignment of its own, a cell goes by its text: a number, even with blanks around
  // it, goes right and other text left.
  EXPECT_EQ(g.EffectiveAlignment(1, 1), flexAlignRightCenter);
  EXPECT_EQ(g.EffectiveAlignment(1, 2), flexAlignLeftCenter);
  g.ColAlignment(2, flexAlignCenterCenter);
  EXPECT_EQ(g.EffectiveAlignment(1, 2), flexAlignCenterCenter);
  // Fixed cells follow the column's alignment until they are given one of their own.
  EXPECT_EQ(g.FixedAlignment(2), flexAlignCenterCenter);
  g.FixedAlignment(2, flexAlignLeftTop);
  EXPECT_EQ(g.EffectiveAlignment(0, 2), flexAlignLeftTop);
  // The selection still takes the setting, so it reaches cell 3,2, where it outranks the column's
  // centring.
  g.CellAlignment(flexAlignRightBottom);
  EXPECT_EQ(g.EffectiveAlignment(3, 2), flexAlignRightBottom);
}

TEST_F(GridTest, RowAndColumnData) {
  g.Rows(3);
  g.Cols(3);
  g.RowData(2, 41);
  g.ColData(1, 5);
  EXPECT_EQ(g.RowData(2), 41);
  EXPECT_EQ(g.ColData(1), 5);
  EXPECT_EQ(g.RowData(9), 0);
  g.ColWidth(1, 2000);
  // Positions count from the first column's left edge, without the border.
  EXPECT_EQ(g.ColPos(2), 960 + 2000);
  // A width of -1 restores the default.
  g.ColWidth(1, -1);
  EXPECT_EQ(g.ColWidth(1), 960);
  g.RowHeight(1, 500);
  EXPECT_EQ(g.RowPos(2), 245 + 500);
}

TEST_F(GridTest, WideTablesGetAHorizontalScrollBar) {
  // Five columns need 4800 twips and 2940 are there.
  g.Cols(5);
  EXPECT_TRUE(g.HScrollShown());
  EXPECT_EQ(g.InnerHeight(), 245 * 5 - 17 * 15);
  g.ScrollBars(vbSBNone);
  EXPECT_FALSE(g.HScrollShown());
  g.ScrollBars(vbBoth);
  log.clear();
  // Columns 3 and 4 take 1920 of the 1980 twips beside the fixed column, so column 3 can stand
  // first with the last column whole in view.
  g.InputScroll(1, 3);
  EXPECT_EQ(g.LeftCol(), 3);
  EXPECT_EQ(log, (std::vector<std::string>{"scroll 1,3"}));
  EXPECT_EQ(g.ColLeftShown(3), 30 + 960);
  EXPECT_FALSE(g.ColIsVisible(2));
}

}  // namespace
}  // namespace stx::ui
