// The device table: the text matrix TabPrmC and the window OvTabF that shows a view of it, through the headless
// window model.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/ovtabf.h"
#include "app/core/tabprmc.h"
#include "barcode/inpstripf.h"
#include "base/appstate.h"
#include "link/device/dev_globals.h"
#include "base/devcolumns.h"
#include "link/device/ovsensor.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/ui.h"

namespace {

namespace ui = stx::ui;

std::string Cell(int r, int c) { return "r" + std::to_string(r) + "c" + std::to_string(c); }

// ---------------------------------------------------------------------------------------------------- TabPrmC

TEST(TabPrmC, BeforeCreateTabEveryAccessorFallsBack) {
  TabPrmC t;
  EXPECT_EQ(t.MaxNumCol(), -1);
  EXPECT_EQ(t.MaxNumRow(), -1);
  EXPECT_EQ(t.Item(0, 0), "");
  EXPECT_FALSE(t.TabChangeRN(10));
  EXPECT_EQ(t.ColWidth(0), -1);
  t.Item(0, 0, "x");  // ignored
  EXPECT_EQ(t.Item(0, 0), "");
}

TEST(TabPrmC, IndexesOutsideTheMatrixAreIgnoredWithFixedFallbacks) {
  TabPrmC t;
  ASSERT_TRUE(t.CreateTab(40, 36));
  t.Item(2, 3, "keep");
  t.ColWidth(3, 700);
  t.ProtectedCol(3, true);
  t.ProtectedRow(2, true);
  EXPECT_FALSE(t.CreateTab(-1, 5));  // nothing changes
  EXPECT_EQ(t.Item(2, 3), "keep");
  EXPECT_EQ(t.ColWidth(3), 700);
  EXPECT_TRUE(t.ProtectedCol(3));
  struct Case {
    int row, col;
  };
  for (const Case c : {Case{-1, 0}, Case{37, 0}, Case{0, 41}, Case{0, -1}}) {
    EXPECT_EQ(t.Item(c.row, c.col), "") << c.row << "," << c.col;
    t.Item(c.row, c.col, "x");
    EXPECT_FALSE(t.ProtectedRow(c.row) && c.row > 36);
  }
  EXPECT_EQ(t.ColWidth(41), -1);
  EXPECT_EQ(t.ColWidth(-1), -1);
  EXPECT_FALSE(t.ProtectedCol(41));
  EXPECT_FALSE(t.ProtectedRow(37));
  // A fresh matrix clears every flag and width.
  ASSERT_TRUE(t.CreateTab(40, 36));
  EXPECT_EQ(t.ColWidth(3), 0);
  EXPECT_FALSE(t.ProtectedCol(3));
  EXPECT_FALSE(t.ProtectedRow(2));
  EXPECT_EQ(t.Item(2, 3), "");
}

TEST(TabPrmC, UpdateRowFillsEveryColumnButNeverTheCaptions) {
  TabPrmC t;
  ASSERT_TRUE(t.CreateTab(40, 3));
  t.Item(0, ColIndex, "   ");
  OvSensor row;
  row.EntryName("17");
  row.Text(ColIndex, "2");
  t.UpdateRow(row, 2);
  EXPECT_EQ(t.Item(2, ColEntryName), "17");
  EXPECT_EQ(t.Item(2, ColIndex), "2");
  t.UpdateRow(row, 0);
  EXPECT_EQ(t.Item(0, ColEntryName), "");
  EXPECT_EQ(t.Item(0, ColIndex), "   ");
  t.UpdateRow(row, 4);  // highest row + 1
  EXPECT_EQ(t.Item(4, ColEntryName), "");
}

TEST(TabPrmC, ChangingTheRowCountKeepsWhatRemains) {
  TabPrmC t;
  ASSERT_TRUE(t.CreateTab(40, 36));
  for (int r = 0; r <= 36; ++r) t.Item(r, 1, Cell(r, 1));
  t.ProtectedRow(5, true);
  t.ProtectedRow(20, true);
  t.ColWidth(1, 900);
  t.ProtectedCol(1, true);
  EXPECT_TRUE(t.TabChangeRN(36));  // the current count: nothing changes
  EXPECT_EQ(t.Item(36, 1), Cell(36, 1));
  ASSERT_TRUE(t.TabChangeRN(10));
  EXPECT_EQ(t.MaxNumRow(), 10);
  ASSERT_TRUE(t.TabChangeRN(36));
  for (int r = 0; r <= 10; ++r) EXPECT_EQ(t.Item(r, 1), Cell(r, 1));
  for (int r = 11; r <= 36; ++r) {
    EXPECT_EQ(t.Item(r, 1), "") << r;
    EXPECT_FALSE(t.ProtectedRow(r)) << r;
  }
  EXPECT_TRUE(t.ProtectedRow(5));
  EXPECT_EQ(t.ColWidth(1), 900);
  EXPECT_TRUE(t.ProtectedCol(1));
  EXPECT_FALSE(t.TabChangeRN(-1));
}

// ---------------------------------------------------------------------------------------------------- OvTabF

class OvTabFTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    ui->SetTextMetrics([](const ui::Font&, std::string_view s) { return 100.0 * double(ui::CharCount(s)); },
                       [](const ui::Font&) { return 200.0; });
    table = std::make_shared<TabPrmC>();
    ASSERT_TRUE(table->CreateTab(40, 10));
    for (int r = 0; r <= 10; ++r)
      for (int c = 0; c <= 40; ++c) table->Item(r, c, Cell(r, c));
    ResetDeviceGlobals();
    DevRows().resize(11);
    for (int r = 1; r <= 10; ++r) DevRows()[r] = std::make_shared<OvSensor>();
    win.ChangeRow = [this](int32_t r) { log.push_back("row " + std::to_string(r)); };
    win.ChangeCol = [this](int32_t c) { log.push_back("col " + std::to_string(c)); };
    win.FrmUnload = [this](bool f) { log.push_back(std::string("unload ") + (f ? "T" : "F")); };
    win.QueryEdit = [this](std::string& text, int32_t r, int32_t c, bool& ok) {
      log.push_back("query " + text + " " + std::to_string(r) + "," + std::to_string(c));
      ok = allowEdit;
      win.SetListVal(offered);
    };
    win.ChangeValue = [this](std::string& text, int32_t r, int32_t c, bool& ok) {
      log.push_back("change " + text + " " + std::to_string(r) + "," + std::to_string(c));
      ok = acceptChange;
    };
  }
  void TearDown() override {
    win.UnloadSilently();
    ResetDeviceGlobals();
  }
  bool Show(std::vector<int16_t> rows, std::vector<int16_t> cols) {
    const bool ok = win.ShowTab(table, rows, cols);
    if (ok) win.Show();
    return ok;
  }

  std::shared_ptr<TabPrmC> table;
  OvTabF win;
  std::vector<std::string> log;
  bool allowEdit = true, acceptChange = true;
  stx::Variant offered;
};

// A right click on the modification cell of a row with a catalogue variant opens the row's option window, and the
// row is shown anew after it; elsewhere, on a row without variant and in view-only mode it opens nothing (an
// unexpected window fails the test).
TEST_F(OvTabFTest, ARightClickOnTheModificationCellEditsTheOrderOptions) {
  OvSensor& dev = *DevRows()[1];
  dev.DiameterTxt("50");
  dev.DMode("410Л");
  DevRows()[2]->DMode("XYZ");
  ASSERT_TRUE(Show({0, 1, 2}, {0, ColDevNum, ColDMode}));
  const auto rightClick = [this](int row, int col) {
    const double x = win.Grid.ColPos(col) + 30, y = win.Grid.RowPos(row) + 30;
    ui::input::MouseDown(win.Grid, ui::vbRightButton, 0, x, y);
    ui::input::MouseUp(win.Grid, ui::vbRightButton, 0, x, y);
  };
  int opened = 0;
  ui->ExpectModal("InpStripF", [&](ui::Form& f) {
    ++opened;
    auto& w = static_cast<InpStripF&>(f);
    // The indicator chosen as the editor reports it: family 36 names it in the modification text.
    stx::Variant v = stx::Variant::FromLong(1);
    std::string text = "Есть";
    bool ok = true;
    ASSERT_TRUE(w.EdBox.OnChange);
    w.EdBox.OnChange(2, v, text, ok);
    w.Hide();
  });
  rightClick(1, 2);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(dev.DMode(), "510Л");
  EXPECT_EQ(win.Grid.TextMatrix(1, 2), "510Л") << "the row is shown anew";
  EXPECT_EQ(win.Grid.TextMatrix(1, 1), dev.DevNumTxt());

  rightClick(1, 1);  // another column
  rightClick(2, 2);  // no catalogue variant
  SplMainM::ViewOnlyMode() = true;
  rightClick(1, 2);
  SplMainM::ViewOnlyMode() = false;
  EXPECT_EQ(opened, 1);
}

TEST_F(OvTabFTest, ColumnListIsReadUpToItsFirstEntryOutsideTheMatrix) {
  ASSERT_TRUE(Show({0, 1, 2}, {0, 5, 41, 6}));
  EXPECT_EQ(win.Grid.Cols(), 2);
  EXPECT_EQ(win.Grid.ColData(1), 5);
  EXPECT_EQ(win.Grid.TextMatrix(0, 1), Cell(0, 5));
  EXPECT_EQ(win.Grid.TextMatrix(1, 0), Cell(1, 0));
}

TEST_F(OvTabFTest, TooShortListsFailAndCloseTheWindow) {
  ASSERT_TRUE(Show({0, 1}, {0, 1}));
  log.clear();
  EXPECT_FALSE(win.ShowTab(table, {0}, {0, 1, 2}));
  EXPECT_EQ(win.RowsCount(), 0);
  EXPECT_FALSE(win.IsLoaded());
  EXPECT_EQ(log, (std::vector<std::string>{"unload F"}));
  EXPECT_FALSE(win.ShowTab(nullptr, {0, 1}, {0, 1}));
  EXPECT_FALSE(win.ShowTab(std::make_shared<TabPrmC>(), {0, 1}, {0, 1}));  // no matrix
  EXPECT_FALSE(win.ShowTab(table, {0, 1}, {-1, 1}));
}

TEST_F(OvTabFTest, RowsMapBothWaysAndTheFirstRowIsAnnouncedOnce) {
  ASSERT_TRUE(Show({0, 3, 7}, {0, 12, 14}));
  EXPECT_EQ(win.DRow(1), 3);
  EXPECT_EQ(win.DRow(2), 7);
  EXPECT_EQ(win.DRow(3), -1);
  EXPECT_EQ(win.DRow(0), -1);
  for (int r = 1; r <= 10; ++r) {
    const int expected = r == 3 ? 1 : (r == 7 ? 2 : -1);
    EXPECT_EQ(DevRows()[r]->TabRow(), expected) << r;
  }
  EXPECT_EQ(log, (std::vector<std::string>{"row 3", "col 12"}));
  EXPECT_EQ(win.Grid.CellBackColor(), win.Grid.BackColorSel());
  // Moving by the keys announces the new row, and the new column.
  log.clear();
  ui::input::KeyOn(win.Grid, ui::vbKeyDown);
  ui::input::KeyOn(win.Grid, ui::vbKeyRight);
  EXPECT_EQ(log, (std::vector<std::string>{"row 7", "col 14"}));
  EXPECT_EQ(win.Grid.Cell(1, 1).backColor, 0);  // the cell left behind got its colour back
}

// A left click on any cell of a row chooses the row, its first cell (the fixed column: the input's name in the results
// view) as well: the row is announced and painted current, and the current column stays. A click on the caption row
// or below the rows chooses nothing.
TEST_F(OvTabFTest, AClickOnAnyCellOfARowChoosesTheRow) {
  ASSERT_TRUE(Show({0, 3, 7, 9}, {0, 12, 14}));
  const auto click = [this](int row, int col) {
    ui::input::Click(win.Grid, win.Grid.ColPos(col) + 30, win.Grid.RowPos(row) + 30);
  };
  struct Case {
    int row, col;
    std::vector<std::string> announced;
    int currentRow, currentCol;
  };
  const Case cases[] = {
      {2, 0, {"row 7"}, 2, 1},            // the first cell
      {3, 2, {"row 9", "col 14"}, 3, 2},  // another cell
      {1, 0, {"row 3"}, 1, 2},            // the first cell keeps the column
      {1, 0, {}, 1, 2},                   // the row chosen already
      {0, 0, {}, 1, 2},                   // the caption row
      {0, 1, {}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
    log.clear();
    click(c.row, c.col);
    EXPECT_EQ(log, c.announced);
    EXPECT_EQ(win.CurGridRow(), c.currentRow);
    EXPECT_EQ(win.CurGridCol(), c.currentCol);
    EXPECT_EQ(win.Grid.Cell(c.currentRow, c.currentCol).backColor, win.Grid.BackColorSel());
  }
  EXPECT_EQ(win.Grid.Cell(2, 1).backColor, 0) << "the cell left behind got its colour back";
}

TEST_F(OvTabFTest, StoredWidthsAreAppliedAndMissingOnesStored) {
  table->ColWidth(0, 0);
  table->ColWidth(12, 1234);
  table->ColWidth(14, 0);
  ASSERT_TRUE(Show({0, 1, 2}, {0, 12, 14}));
  EXPECT_EQ(win.Grid.ColWidth(1), 1234);
  EXPECT_GT(table->ColWidth(14), 0);
  EXPECT_EQ(table->ColWidth(14), win.Grid.ColWidth(2));
  // Widths the operator gave are kept in the matrix when another view comes.
  win.Grid.ColWidth(2, 2000);
  ASSERT_TRUE(Show({0, 1, 2}, {0, 3, 4}));
  EXPECT_EQ(table->ColWidth(14), 2000);
}

// A column is as wide as its widest text needs, its caption or its stored width being the least it gets: a
// coefficient cut to a caption's width would read as another number. A text that grows later widens its column.
TEST_F(OvTabFTest, ColumnsFitTheirTextsAboveTheirCaptionsAndStoredWidths) {
  table->Item(1, 12, "-0.1974542");  // 1000 twips, wider than its stored width and its caption
  table->ColWidth(12, 700);
  table->ColWidth(14, 5000);
  ASSERT_TRUE(Show({0, 1, 2}, {0, 12, 14}));
  EXPECT_EQ(win.Grid.ColWidth(1), 1000 + 120);
  EXPECT_EQ(win.Grid.ColWidth(2), 5000) << "a stored width wider than the texts stays";
  for (int row = 0; row < win.Grid.Rows(); ++row)
    for (int col = 0; col < win.Grid.Cols(); ++col)
      EXPECT_EQ(win.Grid.ShownAlignment(row, col), win.Grid.EffectiveAlignment(row, col)) << row << "," << col;
  table->Item(2, 14, std::string(60, '7'));
  win.UpdateRow(2);
  EXPECT_EQ(win.Grid.ColWidth(2), 6000 + 120);
  table->Item(1, 12, "-12345678901.5");
  win.UpdateTab();
  EXPECT_EQ(win.Grid.ColWidth(1), 1400 + 120);
}

TEST_F(OvTabFTest, EditingCommitsOnlyChangedAndAcceptedTexts) {
  ASSERT_TRUE(Show({0, 3, 7}, {0, 12, 14}));
  // Enter opens the text box with the cell's text; an unchanged commit raises nothing.
  log.clear();
  ui::input::KeyOn(win.Grid, ui::vbKeyReturn);
  ASSERT_TRUE(win.Editing());
  EXPECT_TRUE(win.CellEdit.Visible());
  EXPECT_EQ(win.CellEdit.Text(), Cell(3, 12));
  ui::input::KeyOn(win.CellEdit, ui::vbKeyReturn);
  EXPECT_EQ(log, (std::vector<std::string>{"query " + Cell(3, 12) + " 3,12"}));
  EXPECT_FALSE(win.CellEdit.Visible());

  // Esc drops the edit without an event.
  log.clear();
  ui::input::DblClick(win.Grid, win.Grid.CellLeft() + 20, win.Grid.CellTop() + 20);
  ASSERT_TRUE(win.Editing());
  win.CellEdit.Text("dropped");
  ui::input::KeyOn(win.CellEdit, ui::vbKeyEscape);
  EXPECT_FALSE(win.Editing());
  EXPECT_EQ(win.Grid.TextMatrix(1, 1), Cell(3, 12));
  EXPECT_EQ(log.size(), 1u);

  // A refused change keeps the cell and the matrix.
  acceptChange = false;
  ui::input::KeyOn(win.Grid, ui::vbKeyReturn);
  win.CellEdit.Text("refused");
  ui::input::KeyOn(win.CellEdit, ui::vbKeyReturn);
  EXPECT_EQ(win.Grid.TextMatrix(1, 1), Cell(3, 12));
  EXPECT_EQ(table->Item(3, 12), Cell(3, 12));
  EXPECT_EQ(log.back(), "change refused 3,12");

  // An accepted change, rewritten by the receiver, goes into both.
  acceptChange = true;
  win.ChangeValue = [](std::string& text, int32_t, int32_t, bool&) { text = "<" + text + ">"; };
  ui::input::KeyOn(win.Grid, ui::vbKeyReturn);
  win.CellEdit.Text("new");
  ui::input::KeyOn(win.CellEdit, ui::vbKeyReturn);
  EXPECT_EQ(win.Grid.TextMatrix(1, 1), "<new>");
  EXPECT_EQ(table->Item(3, 12), "<new>");
}

TEST_F(OvTabFTest, TypingReplacesTheWholeValue) {
  ASSERT_TRUE(Show({0, 3, 7}, {0, 12, 14}));
  win.Grid.TextMatrix(1, 1, "12.5");
  std::string stored;
  win.ChangeValue = [&](std::string& text, int32_t, int32_t, bool&) { stored = text; };
  ui::input::KeyOn(win.Grid, ui::vbKeyReturn);
  ASSERT_TRUE(win.Editing());
  EXPECT_EQ(win.CellEdit.SelStart(), 0);
  EXPECT_EQ(win.CellEdit.SelLength(), 4);
  ui::input::TypeOn(win.CellEdit, "65");
  ui::input::KeyOn(win.CellEdit, ui::vbKeyReturn);
  EXPECT_EQ(stored, "65");
  EXPECT_EQ(win.Grid.TextMatrix(1, 1), "65");
}

TEST_F(OvTabFTest, LockedRefusesEditsAndCommitsAnOpenOne) {
  ASSERT_TRUE(Show({0, 3, 7}, {0, 12, 14}));
  ui::input::KeyOn(win.Grid, ui::vbKeyReturn);
  win.CellEdit.Text("changed");
  log.clear();
  win.Locked(true);
  EXPECT_EQ(log, (std::vector<std::string>{"change changed 3,12"}));
  EXPECT_FALSE(win.Editing());
  log.clear();
  ui::input::KeyOn(win.Grid, ui::vbKeyReturn);
  ui::input::DblClick(win.Grid, win.Grid.CellLeft() + 20, win.Grid.CellTop() + 20);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(win.Editing());
}

TEST_F(OvTabFTest, AListOfValuesOpensTheListEditorWiderThanTheCell) {
  ASSERT_TRUE(Show({0, 3, 7}, {0, 12, 14}));
  offered = stx::Variant(stx::Variant::Array{" Имп ", "Ток", "Весы"});
  win.QueryEdit = [this](std::string&, int32_t, int32_t, bool&) {
    win.SetListVal(offered);
    win.IndexVal(1);
    win.IndexVal(5);  // outside the list: ignored
  };
  ui::input::KeyOn(win.Grid, ui::vbKeyReturn);
  ASSERT_TRUE(win.CellList.Visible());
  EXPECT_FALSE(win.CellEdit.Visible());
  EXPECT_EQ(win.CellList.List(0), "Имп");
  EXPECT_EQ(win.IndexVal(), 1);
  EXPECT_EQ(win.CellList.Width(), win.Grid.CellWidth() + 480);
  ui::input::KeyOn(win.CellList, ui::vbKeyReturn);
  EXPECT_EQ(table->Item(3, 12), "Ток");
  EXPECT_EQ(log.back(), "change Ток 3,12");
  // An empty value gives the text box again; IndexVal -1 clears a selection.
  win.SetListVal(offered);
  win.IndexVal(2);
  win.IndexVal(-1);
  EXPECT_EQ(win.IndexVal(), -1);
  win.SetListVal(stx::Variant());
  EXPECT_EQ(win.CellList.ListCount(), 0);
}

TEST_F(OvTabFTest, FunctionKeysReachTheOwner) {
  ASSERT_TRUE(Show({0, 3, 7}, {0, 12, 14}));
  std::vector<int> keys;
  win.InKey = [&](int& key, int&) { keys.push_back(key); };
  for (int k = ui::vbKeyF1; k <= ui::vbKeyF12; ++k) ui::input::KeyOn(win.Grid, k);
  ui::input::KeyOn(win.Grid, ui::vbKeyA);
  ASSERT_EQ(keys.size(), 12u);
  EXPECT_EQ(keys.front(), ui::vbKeyF1);
  EXPECT_EQ(keys.back(), ui::vbKeyF12);
}

TEST_F(OvTabFTest, MarksColourOnlyFixedCellsOfDataRows) {
  ASSERT_TRUE(Show({0, 3, 7}, {0, 12, 14}));
  log.clear();
  win.MarkRow(0, true);
  win.MarkRow(win.RowsCount(), true);
  EXPECT_EQ(win.Grid.Cell(0, 0).backColor, 0);
  win.MarkRow(2, true);
  EXPECT_EQ(win.Grid.Cell(2, 0).backColor, OvTabF::kMarkColor);
  EXPECT_EQ(win.Grid.Row(), 1);
  EXPECT_EQ(win.Grid.Col(), 1);
  win.MarkRow(2, false);
  EXPECT_EQ(win.Grid.Cell(2, 0).backColor, win.Grid.BackColorFixed());
  EXPECT_TRUE(log.empty());
}

TEST_F(OvTabFTest, UpdateTabSkipsTheFixedCellsUpdateRowDoesNot) {
  ASSERT_TRUE(Show({0, 3, 7}, {0, 12, 14}));
  table->Item(3, 0, "fixed");
  table->Item(3, 12, "data");
  table->Item(0, 12, "caption");
  win.UpdateTab();
  EXPECT_EQ(win.Grid.TextMatrix(1, 1), "data");
  EXPECT_EQ(win.Grid.TextMatrix(1, 0), Cell(3, 0));
  EXPECT_EQ(win.Grid.TextMatrix(0, 1), Cell(0, 12));
  win.UpdateRow(1);
  EXPECT_EQ(win.Grid.TextMatrix(1, 0), "fixed");
  win.UpdateRow(3);  // outside the grid
  win.Unload();
  win.UpdateRow(1);  // no table shown: nothing
}

TEST_F(OvTabFTest, TheWindowWrapsItsTableAndScrollsATallOne) {
  ASSERT_TRUE(Show({0, 3, 7}, {0, 12, 14}));
  const double w = win.Width(), h = win.Height();
  win.Move(0, 0, w + 3000, h + 3000);  // the program enlarges it: it shrinks back (a size the operator gives holds)
  EXPECT_EQ(win.Width(), w);
  EXPECT_EQ(win.Height(), h);
  EXPECT_TRUE(win.TabFool());
  const double line = 15;  // one grid line of one pixel
  EXPECT_EQ(win.Grid.Width(), line + win.Grid.TotalWidth());
  EXPECT_FALSE(win.Grid.VScrollShown());

  // A table taller than the window: the rows scroll, and the grid is made wide enough for the scroll bar too.
  ASSERT_TRUE(Show({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 12, 14}));
  win.Move(0, 0, w + 3000, 1500);
  EXPECT_FALSE(win.TabFool());
  EXPECT_DOUBLE_EQ(win.Grid.Width(), line + win.Grid.TotalWidth() + ui::VScrollWidth());
  EXPECT_TRUE(win.Grid.VScrollShown());
  EXPECT_FALSE(win.Grid.HScrollShown());
}

// Every update that may widen the table (a row rewritten after a write read a longer K back, the table rewritten, a
// value typed into a cell) leaves the window wrapping its table, within the screen: no scroll bar hides the last row
// or the last column. A table wider than the screen scrolls in a window as wide as the screen, its last row above the
// scroll bar; a window near the screen's edge moves back only as far as its table needs.
TEST_F(OvTabFTest, AfterEveryUpdateTheWindowWrapsItsTableWithinTheScreen) {
  const double line = 15;
  const auto wraps = [this, line](const std::string& what) {
    EXPECT_FALSE(win.Grid.HScrollShown()) << what;
    EXPECT_FALSE(win.Grid.VScrollShown()) << what;
    EXPECT_DOUBLE_EQ(win.Grid.Width(), line + win.Grid.TotalWidth()) << what;
    EXPECT_DOUBLE_EQ(win.Grid.Height(), line + win.Grid.TotalHeight()) << what;
    EXPECT_DOUBLE_EQ(win.ScaleWidth(), 2 * win.Grid.Left() + win.Grid.Width()) << what;
    EXPECT_DOUBLE_EQ(win.ScaleHeight(), 2 * win.Grid.Top() + win.Grid.Height()) << what;
  };
  struct Update {
    const char* what;
    std::function<void(const std::string&)> run;  // gives device row 7's column 14 the text
  };
  const Update updates[] = {
      {"a row rewritten",
       [this](const std::string& text) {
         table->Item(7, 14, text);
         win.UpdateRow(2);
       }},
      {"the table rewritten",
       [this](const std::string& text) {
         table->Item(7, 14, text);
         win.UpdateTab();
       }},
      {"a value typed",
       [this](const std::string& text) {
         win.Grid.Row(2);
         win.Grid.Col(2);
         ui::input::KeyOn(win.Grid, ui::vbKeyReturn);
         ASSERT_TRUE(win.CellEdit.Visible());
         win.CellEdit.Text(text);
         ui::input::KeyOn(win.CellEdit, ui::vbKeyReturn);
       }},
  };
  const double screenW = ui::ScreenWidth();
  for (const Update& u : updates) {
    SCOPED_TRACE(u.what);
    // A table of its own, whose columns have the widths of their captions.
    win.UnloadSilently();
    table = std::make_shared<TabPrmC>();
    ASSERT_TRUE(table->CreateTab(40, 10));
    for (int r = 0; r <= 10; ++r)
      for (int c = 0; c <= 40; ++c) table->Item(r, c, Cell(r, c));
    ASSERT_TRUE(Show({0, 3, 7}, {0, 12, 14}));
    wraps("shown");
    const double w = win.Width();
    u.run("-0.001852509123456");
    wraps("after the update");
    EXPECT_GT(win.Width(), w);

    // Near the screen's right edge: back only as far as needed.
    win.Move(screenW - win.Width() + 300, 600, win.Width(), win.Height());
    u.run("-0.00185250912345678");
    wraps("at the edge");
    EXPECT_DOUBLE_EQ(win.Left() + win.Width(), screenW);

    // Wider than the screen.
    u.run(std::string(size_t(screenW / 100) + 10, '7'));
    EXPECT_DOUBLE_EQ(win.Left(), 0);
    EXPECT_DOUBLE_EQ(win.Width(), screenW);
    EXPECT_TRUE(win.Grid.HScrollShown());
    EXPECT_FALSE(win.Grid.VScrollShown()) << "every row fits above the bar";
    EXPECT_DOUBLE_EQ(win.Grid.Height(), line + win.Grid.TotalHeight() + ui::HScrollHeight())
        << "the last row is under the bar";
  }
}

// In the main window the room is its client area, not the screen: an update wraps the table within it; a main window
// the operator made too small to hold any of it gives no measure, and an update leaves the window where and as it
// is.
TEST_F(OvTabFTest, InTheMainWindowTheRoomIsItsClientArea) {
  class MainF : public ui::MDIForm {
   public:
    MainF() : MDIForm("MainF") {}

   protected:
    void Design() override { Move(0, 0, 12000, 9000); }
  } main;
  main.Show();
  ASSERT_TRUE(Show({0, 3, 7}, {0, 12, 14}));
  ASSERT_EQ(win.MDIParent(), &main);
  win.Move(main.ScaleWidth() - win.Width() + 300, 900, win.Width(), win.Height());
  table->Item(7, 14, std::string(200, '7'));
  win.UpdateRow(2);
  EXPECT_DOUBLE_EQ(win.Left(), 0);
  EXPECT_DOUBLE_EQ(win.Width(), main.ScaleWidth());
  EXPECT_TRUE(win.Grid.HScrollShown());

  const double left = win.Left(), top = win.Top(), w = win.Width(), h = win.Height();
  main.InputMove(0, 0, 150, 150);
  table->Item(7, 14, "1");
  win.UpdateRow(2);
  EXPECT_DOUBLE_EQ(win.Left(), left);
  EXPECT_DOUBLE_EQ(win.Top(), top);
  EXPECT_DOUBLE_EQ(win.Width(), w);
  EXPECT_DOUBLE_EQ(win.Height(), h);
  win.UnloadSilently();
  main.UnloadSilently();
}

// A size the operator gave by dragging the frame holds across updates, larger or smaller than the table (the grid
// then scrolls); another view opens fitted to its own table again.
TEST_F(OvTabFTest, ASizeTheOperatorGaveHoldsAcrossUpdates) {
  ASSERT_TRUE(Show({0, 3, 7}, {0, 12, 14}));
  const double w = win.Width(), h = win.Height();
  struct Case {
    const char* what;
    double width, height;
    bool scrolls;
  };
  const Case cases[] = {{"larger", w + 3000, h + 2000, false}, {"smaller", w - 600, h - 250, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win.InputMove(win.Left(), win.Top(), c.width, c.height);
    EXPECT_TRUE(win.OperatorSized());
    for (const char* text : {"-0.001852509123456", "1"}) {
      table->Item(7, 14, text);
      win.UpdateRow(2);
      win.UpdateTab();
      EXPECT_DOUBLE_EQ(win.Width(), c.width) << text;
      EXPECT_DOUBLE_EQ(win.Height(), c.height) << text;
      EXPECT_EQ(win.Grid.HScrollShown() || win.Grid.VScrollShown(), c.scrolls) << text;
      EXPECT_LE(win.Grid.Width(), win.ScaleWidth()) << text;
      EXPECT_LE(win.Grid.Height(), win.ScaleHeight()) << text;
    }
  }
  ASSERT_TRUE(Show({0, 1, 2}, {0, 12}));
  EXPECT_FALSE(win.OperatorSized());
  EXPECT_DOUBLE_EQ(win.Grid.Width(), 15 + win.Grid.TotalWidth());
  EXPECT_DOUBLE_EQ(win.ScaleWidth(), 2 * win.Grid.Left() + win.Grid.Width());
}

}  // namespace
