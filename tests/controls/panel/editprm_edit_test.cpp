// The operator's editing of the parameter panel: clicks on value cells and commands, the keys of the editors, the
// checks of an entry, the Change protocol, and the marks an accepted change leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/panel/editprm.h"
#include "panel_testing.h"
#include "platform/ui/raster.h"
#include "platform/ui/ui.h"

namespace {

namespace ui = stx::ui;
namespace input = stx::ui::input;
using OvEditPr::EditPrm;
using stx::Variant;

// Simulated clicks and keys go to one panel shown on a bare form, and the tests read back the
// panel's state and colours. The fixture fills the panel afresh for each test with four rows and
// two commands, and its handlers append the events they receive to a shared log. Comparing that
// log whole checks the order of events and the absence of extra ones, not just that they came. A
// commit passes from the entry check to storing the value, then to the Change handler, and after
// acceptance to EditFinished and the marks.
class PanelF : public ui::Form {
 public:
  PanelF() : Form("PanelF") {}
  EditPrm prm{this, "prmPanel"};

 protected:
  void Design() override {
    Move(0, 0, 6000, 6000);
    BackColor(ui::vbWhite);
  }
};

class EditPrmEdit : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    // The test metrics go in before the form is shown and the panel painted, because the layout is
    // computed from measured text.
    paneltest::Metrics().Install(*ui);
    f.Show();
    prm.Move(0, 0, 4000, 500);
    prm.Caption("");
    prm.Clear();
    prm.AddPrm("Целое", Variant(10), OvEditPr::kRowLong);       // 0
    prm.AddPrm("Вещественное", Variant(2.5), OvEditPr::kRowDouble);  // 1
    prm.AddPrm("Байт", Variant(10), OvEditPr::kRowByte);       // 2: &HA
    // An array value makes this a list row, edited in ListVal instead of EditVal. The optional
    // third argument, left out here, would be the index of the selected item.
    prm.AddPrm("Режим", Variant(Variant::Array{Variant("Авто"), Variant("Ручной")}));  // 3, no selection
    prm.AddCmd("Записать");
    prm.AddCmd("Читать");
    prm.RePaint();
    // Writing false into cancel is what refuses an entry; left untouched, the entry is accepted
    // and EditFinished follows. The log holds the row, its shown text and its stored value, which
    // differ for some rows: the byte row gives "&HA 10", and a list row gives the item's text and
    // its index.
    prm.OnChange = [this](int16_t i, bool& cancel) {
      log.push_back("Change " + std::to_string(i) + " " + prm.Text(i) + " " + stx::CStr(prm.Value(i)));
      if (refuse) cancel = false;
    };
    prm.OnEditFinished = [this](int16_t i) { log.push_back("EditFinished " + std::to_string(i)); };
    // Colours and picture are taken inside the handler because the command is drawn inverted only
    // while the event runs; after the click returns they would show the normal state.
    prm.OnCmdPress = [this](int16_t i) {
      log.push_back("CmdPress " + std::to_string(i));
      pressedFore = prm.lblCommand[i].ForeColor();
      pressedBack = prm.lblCommand[i].BackColor();
      picture = ui::RenderForm(f);
    };
  }

  // The operator replaces the editor's text: selects all of it and types.
  void TypeEntry(const std::string& text) {
    prm.EditVal.SelStart(0);
    // The selection length is counted in characters, so it comes from CharCount and not from the
    // size of the string.
    prm.EditVal.SelLength(int(ui::CharCount(prm.EditVal.Text())));
    input::TypeOn(prm.EditVal, text);
  }
  void Key(ui::Control& c, int key, int shift = 0) { input::KeyOn(c, key, shift); }

  PanelF f;
  // Declared after f, since members are initialised in declaration order and this reference binds
  // to a member of f.
  EditPrm& prm = f.prm;
  std::vector<std::string> log;
  bool refuse = false;
  ui::Color pressedFore = 0, pressedBack = 0;
  ui::Picture picture;
};

TEST_F(EditPrmEdit, AClickOnAValueOpensTheTextBoxOverTheCell) {
  ASSERT_TRUE(input::Click(prm.lblValue[1]));
  EXPECT_EQ(prm.EditRow(), 1);
  EXPECT_EQ(prm.Editor(), &prm.EditVal);
  EXPECT_TRUE(prm.EditVal.Visible());
  EXPECT_TRUE(prm.EditVal.HasFocus());
  EXPECT_EQ(prm.EditVal.Text(), "2.5");
  EXPECT_EQ(prm.EditVal.Left(), prm.lblValue[1].Left());
  EXPECT_EQ(prm.EditVal.Top(), prm.lblValue[1].Top());
  EXPECT_EQ(prm.EditVal.Width(), prm.lblValue[1].Width());
  EXPECT_EQ(prm.EditVal.Height(), prm.lblValue[1].Height());
  // Opening an editor raises no event; the first one comes with a commit.
  EXPECT_TRUE(log.empty());
}

// The editor opens with the whole value selected, so that what the operator types replaces it (300 and "30" typed
// give 30, never 30300); Ctrl+A selects it all again after the caret moved.
TEST_F(EditPrmEdit, TheEditorOpensWithItsWholeValueSelectedAndCtrlASelectsItAgain) {
  struct Case {
    const char* what;
    int16_t row;
    std::vector<std::pair<int, int>> keys;  // key and shift before typing
    const char* typed;
    double value;
  };
  // The last case shows the contrast: End drops the selection and puts the caret after "10", so
  // typing 5 appends and gives 105, where the other cases replace the value.
  const Case cases[] = {
      {"typed at once", 0, {}, "30", 30},
      {"a real typed at once", 1, {}, "7.5", 7.5},
      {"Ctrl+A after Home", 0, {{ui::vbKeyHome, 0}, {'A', ui::vbCtrlMask}}, "30", 30},
      {"End then typed", 0, {{ui::vbKeyEnd, 0}}, "5", 105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case commits a new value, so both rows are set back first. Without this the End case
    // would start from the 30 left by the case before it and give 305.
    prm.Value(0, Variant(10));
    prm.Value(1, Variant(2.5));
    ASSERT_TRUE(input::Click(prm.lblValue[c.row]));
    ASSERT_EQ(prm.EditRow(), c.row);
    EXPECT_EQ(prm.EditVal.SelStart(), 0);
    EXPECT_EQ(prm.EditVal.SelLength(), int(ui::CharCount(prm.EditVal.Text())));
    for (const auto& [key, shift] : c.keys) Key(prm.EditVal, key, shift);
    input::TypeOn(prm.EditVal, c.typed);
    Key(prm.EditVal, ui::vbKeyReturn);
    ASSERT_EQ(prm.EditRow(), -1);
    // The fallback of -1 matches none of the expected values, so a value that does not convert
    // fails the comparison.
    EXPECT_DOUBLE_EQ(stx::CDbl(prm.Value(c.row)).value_or(-1), c.value);
  }
}

TEST_F(EditPrmEdit, EnterCommitsAnEntryAndMarksTheValueAndTheCommands) {
  input::Click(prm.lblValue[0]);
  // A whole-number row takes exponent notation: 1e3 is stored as 1000 and shown as "1000", not as
  // typed.
  TypeEntry("1e3");
  Key(prm.EditVal, ui::vbKeyReturn);
  // The handler sees the new value already stored.
  EXPECT_EQ(log, (std::vector<std::string>{"Change 0 1000 1000", "EditFinished 0"}));
  EXPECT_EQ(prm.EditRow(), -1);
  EXPECT_FALSE(prm.EditVal.Visible());
  EXPECT_TRUE(prm.Value(0).Same(Variant(1000)));
  EXPECT_TRUE(prm.Marked());
  EXPECT_EQ(prm.lblValue[0].ForeColor(), ui::vbRed);
  EXPECT_EQ(prm.lblValue[1].ForeColor(), prm.ColorValue());
  // One changed row marks both commands, while among the values only the changed one turns red.
  EXPECT_EQ(prm.lblCommand[0].ForeColor(), ui::vbYellow);
  EXPECT_EQ(prm.lblCommand[1].ForeColor(), ui::vbYellow);
}

TEST_F(EditPrmEdit, AnEntryLeftAsItWasRaisesTheEventsAndMarksNothing) {
  input::Click(prm.lblValue[2]);
  EXPECT_EQ(prm.EditVal.Text(), "&HA");
  // Enter on an untouched entry still goes through the full commit with both events. The marks
  // depend on the value having changed, and 10 stays 10.
  Key(prm.EditVal, ui::vbKeyReturn);
  EXPECT_EQ(log, (std::vector<std::string>{"Change 2 &HA 10", "EditFinished 2"}));
  EXPECT_FALSE(prm.Marked());
  EXPECT_EQ(prm.lblValue[2].ForeColor(), prm.ColorValue());
}

TEST_F(EditPrmEdit, AnEntryTheRowDoesNotAcceptKeepsTheEditorOpen) {
  input::Click(prm.lblValue[0]);
  TypeEntry("abc");
  Key(prm.EditVal, ui::vbKeyReturn);
  // The row's own check comes before the Change event, so the host never hears of "abc".
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(prm.EditRow(), 0);
  EXPECT_TRUE(prm.EditVal.Visible());
  EXPECT_TRUE(prm.EditVal.HasFocus());
  EXPECT_EQ(prm.EditVal.Text(), "abc");
  // Neither a command nor another cell nor Down takes it.
  input::Click(prm.lblCommand[0]);
  input::Click(prm.lblValue[1]);
  Key(prm.EditVal, ui::vbKeyDown);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(prm.EditRow(), 0);
  EXPECT_TRUE(prm.EditVal.HasFocus());
  // Esc drops it.
  Key(prm.EditVal, ui::vbKeyEscape);
  EXPECT_EQ(prm.EditRow(), -1);
  EXPECT_FALSE(prm.EditVal.Visible());
  // The rejected text was never stored, so the row still shows 10 after Esc.
  EXPECT_EQ(prm.Text(0), "10");
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(prm.Marked());
}

TEST_F(EditPrmEdit, AnEntryRefusedByTheHostStaysStoredAndInEdit) {
  refuse = true;
  input::Click(prm.lblValue[0]);
  TypeEntry("42");
  Key(prm.EditVal, ui::vbKeyReturn);
  // The value is stored before the host is asked, so the handler already sees 42. The refusal then
  // holds back EditFinished and keeps the editor open.
  EXPECT_EQ(log, (std::vector<std::string>{"Change 0 42 42"}));
  EXPECT_EQ(prm.EditRow(), 0);
  EXPECT_TRUE(prm.EditVal.Visible());
  EXPECT_EQ(prm.EditVal.Text(), "42");
  // Esc closes the editor and leaves the refused entry, not marked.
  Key(prm.EditVal, ui::vbKeyEscape);
  EXPECT_EQ(prm.EditRow(), -1);
  // Esc does not bring back the earlier 10: it closes the editor without undoing what the commit
  // stored.
  EXPECT_EQ(prm.Text(0), "42");
  EXPECT_FALSE(prm.Marked());
  EXPECT_EQ(prm.lblValue[0].ForeColor(), prm.ColorValue());
}

TEST_F(EditPrmEdit, UpAndDownMoveTheEditAndStopAtTheEnds) {
  input::Click(prm.lblValue[0]);
  // There is no row above row 0, so Up neither moves nor commits, and the log stays empty.
  Key(prm.EditVal, ui::vbKeyUp);
  EXPECT_EQ(prm.EditRow(), 0);
  EXPECT_TRUE(log.empty());
  TypeEntry("11");
  // Down commits as Enter does, then opens the next row with that row's own value.
  Key(prm.EditVal, ui::vbKeyDown);
  EXPECT_EQ(log, (std::vector<std::string>{"Change 0 11 11", "EditFinished 0"}));
  EXPECT_EQ(prm.EditRow(), 1);
  EXPECT_EQ(prm.EditVal.Text(), "2.5");
  EXPECT_EQ(prm.EditVal.Top(), prm.lblValue[1].Top());
  Key(prm.EditVal, ui::vbKeyDown);
  EXPECT_EQ(prm.EditRow(), 2);
  // Row 3 is a list: Down opens the list there.
  Key(prm.EditVal, ui::vbKeyDown);
  EXPECT_EQ(prm.EditRow(), 3);
  EXPECT_EQ(prm.Editor(), &prm.ListVal);
  EXPECT_FALSE(prm.EditVal.Visible());
}

TEST_F(EditPrmEdit, DownOnTheLastTextRowDoesNothing) {
  // The fixture's last row is a list, so the panel is rebuilt with text rows only to reach the end
  // from a text box.
  prm.Clear();
  prm.AddPrm("Один", Variant(1), OvEditPr::kRowLong);
  prm.AddPrm("Два", Variant(2), OvEditPr::kRowLong);
  prm.RePaint();
  input::Click(prm.lblValue[1]);
  Key(prm.EditVal, ui::vbKeyDown);
  EXPECT_EQ(prm.EditRow(), 1);
  EXPECT_TRUE(prm.EditVal.Visible());
  EXPECT_TRUE(log.empty());
}

TEST_F(EditPrmEdit, AListRowWithoutSelectionOpensOnItsFirstItem) {
  input::Click(prm.lblValue[3]);
  EXPECT_EQ(prm.Editor(), &prm.ListVal);
  EXPECT_TRUE(prm.ListVal.Visible());
  EXPECT_TRUE(prm.ListVal.HasFocus());
  EXPECT_EQ(prm.ListVal.ListCount(), 2);
  // The list proposes item 0 although the row has no selection yet. Accepting it with Enter
  // therefore counts as a change, from none to 0, and leaves marks.
  EXPECT_EQ(prm.ListVal.ListIndex(), 0);
  Key(prm.ListVal, ui::vbKeyReturn);
  EXPECT_EQ(log, (std::vector<std::string>{"Change 3 Авто 0", "EditFinished 3"}));
  EXPECT_EQ(prm.Text(3), "Авто");
  EXPECT_EQ(prm.Selection(3), 0);
  EXPECT_TRUE(prm.Marked());
  EXPECT_EQ(prm.lblValue[3].ForeColor(), ui::vbRed);
}

TEST_F(EditPrmEdit, TheListTakesKeysAndADoubleClickCommits) {
  input::Click(prm.lblValue[3]);
  Key(prm.ListVal, ui::vbKeyDown);
  EXPECT_EQ(prm.ListVal.ListIndex(), 1);
  input::DblClick(prm.ListVal, 100.0, 300.0);  // on the second item
  EXPECT_EQ(log, (std::vector<std::string>{"Change 3 Ручной 1", "EditFinished 3"}));
  EXPECT_EQ(prm.EditRow(), -1);
  EXPECT_FALSE(prm.ListVal.Visible());
  // Esc in the list drops the choice.
  input::Click(prm.lblValue[3]);
  // Up moves the highlight to item 0, but the row keeps index 1 because moving in the list stores
  // nothing until a commit.
  Key(prm.ListVal, ui::vbKeyUp);
  Key(prm.ListVal, ui::vbKeyEscape);
  EXPECT_EQ(prm.Text(3), "Ручной");
  EXPECT_EQ(prm.Selection(3), 1);
}

TEST_F(EditPrmEdit, ACommandCommitsThePendingEntryAndIsDrawnInvertedWhileItRuns) {
  input::Click(prm.lblValue[1]);
  // Blanks around a number are accepted and dropped: the log shows 7.25 without them.
  TypeEntry(" 7.25 ");
  // One click does two things in a fixed order: the pending entry is committed, then the command
  // is pressed, so the command's handler works with the new value.
  ASSERT_TRUE(input::Click(prm.lblCommand[1]));
  EXPECT_EQ(log, (std::vector<std::string>{"Change 1 7.25 7.25", "EditFinished 1", "CmdPress 1"}));
  EXPECT_EQ(prm.EditRow(), -1);
  // Inverted while the event ran: fore = ColorCommandBack, back = ColorCommand.
  EXPECT_EQ(pressedFore, prm.ColorCommandBack());
  EXPECT_EQ(pressedBack, prm.ColorCommand());
  // The drawn form showed the label filled with the command's text colour.
  const ui::Label& c = prm.lblCommand[1];
  // The label's centre is turned from twips into pixels at 15 twips each, so 1500 twips give 100,
  // then moved by the form's border. The vertical position also needs the caption height, because
  // the picture covers the whole form.
  const int px = int((c.Left() + c.Width() / 2) / 15) + f.BorderPixels();
  const int py = int((c.Top() + c.Height() / 2) / 15) + f.BorderPixels() + f.CaptionPixels();
  ASSERT_GT(picture.width, px);
  EXPECT_EQ(picture.At(px, py), ui::ToArgb(prm.ColorCommand()));
  // A second rendering of the same pixel, made after the event, shows the normal background again,
  // so the inversion was temporary.
  EXPECT_EQ(ui::RenderForm(f).At(px, py), ui::ToArgb(prm.ColorCommandBack()));
  // Drawn normally again, which takes the mark colour from this command only.
  EXPECT_EQ(prm.lblCommand[1].ForeColor(), prm.ColorCommand());
  EXPECT_EQ(prm.lblCommand[1].BackColor(), prm.ColorCommandBack());
  EXPECT_EQ(prm.lblCommand[0].ForeColor(), prm.ColorCmdMark());
  EXPECT_TRUE(prm.Marked());
}

TEST_F(EditPrmEdit, MarksStayUntilMarkClear) {
  input::Click(prm.lblValue[0]);
  TypeEntry("5");
  // Down commits row 0 and leaves row 1 in edit, so the next entry needs no click.
  Key(prm.EditVal, ui::vbKeyDown);
  TypeEntry("6");
  Key(prm.EditVal, ui::vbKeyReturn);
  EXPECT_EQ(prm.lblValue[0].ForeColor(), prm.ColorValMark());
  EXPECT_EQ(prm.lblValue[1].ForeColor(), prm.ColorValMark());
  EXPECT_EQ(prm.lblCommand[0].ForeColor(), prm.ColorCmdMark());
  // Pressing a command clears its own mark only; the other command and both values stay marked.
  input::Click(prm.lblCommand[0]);
  EXPECT_EQ(prm.lblCommand[0].ForeColor(), prm.ColorCommand());
  EXPECT_EQ(prm.lblCommand[1].ForeColor(), prm.ColorCmdMark());
  // Recolouring the commands keeps the mark state; MarkClear ends it.
  prm.ColorCommand(ui::vbBlue);
  EXPECT_TRUE(prm.Marked());
  EXPECT_EQ(prm.lblCommand[1].ForeColor(), ui::vbBlue);
  prm.MarkClear();
  EXPECT_FALSE(prm.Marked());
  EXPECT_EQ(prm.lblValue[0].ForeColor(), prm.ColorValue());
  EXPECT_EQ(prm.lblValue[1].ForeColor(), prm.ColorValue());
  // The next change marks the commands again.
  input::Click(prm.lblValue[0]);
  TypeEntry("8");
  Key(prm.EditVal, ui::vbKeyReturn);
  EXPECT_EQ(prm.lblCommand[0].ForeColor(), prm.ColorCmdMark());
  // Clear ends the marks too. Labels with index 0 outlive it, so their colours can still be read.
  prm.Clear();
  EXPECT_FALSE(prm.Marked());
  EXPECT_EQ(prm.lblValue[0].ForeColor(), prm.ColorValue());
  EXPECT_EQ(prm.lblCommand[0].ForeColor(), prm.ColorCommand());
}

TEST_F(EditPrmEdit, AClickElsewhereLeavesTheEditorOpen) {
  // This label belongs to the form, not the panel. As a local it is destroyed before the fixture's
  // form.
  ui::Label other{&f, "lblOther"};
  other.Move(100, 5000, 1000, 300);
  input::Click(prm.lblValue[0]);
  input::Click(other);
  EXPECT_EQ(prm.EditRow(), 0);
  EXPECT_TRUE(prm.EditVal.Visible());
  // Titles do not react to the mouse.
  input::Click(prm.lblTitle[1]);
  EXPECT_EQ(prm.EditRow(), 0);
}

TEST_F(EditPrmEdit, ADisabledPanelTakesNoClicks) {
  prm.Enabled(false);
  EXPECT_FALSE(input::Click(prm.lblValue[0]));
  EXPECT_FALSE(input::Click(prm.lblCommand[0]));
  EXPECT_EQ(prm.EditRow(), -1);
  EXPECT_TRUE(log.empty());
  // A call by the host presses the command all the same.
  int16_t k = 0;
  // Calling the click method directly bypasses mouse input, which is where a disabled panel stops
  // the operator; the result 0 means success.
  EXPECT_EQ(prm.lblCommand_Click(k), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"CmdPress 0"}));
}

TEST_F(EditPrmEdit, AHandlerMayRebuildThePanelFromCmdPress) {
  // This replaces the fixture's handler and removes command 1 while its own click is still being
  // handled. After the event the panel must not touch that label without checking that it still
  // exists, although it normally restores the colours at that point.
  prm.OnCmdPress = [this](int16_t) {
    prm.Clear();
    prm.AddCmd("Новая");
  };
  input::Click(prm.lblCommand[1]);
  EXPECT_EQ(prm.CmdCount(), 1);
  EXPECT_FALSE(prm.lblCommand.Exists(1));
}

}  // namespace
