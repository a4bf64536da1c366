// Rows of the parameter panel: how each row type takes texts and values, what it keeps and what it shows; rows and
// commands built from title lists; out-of-range indexes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/panel/editprm.h"
#include "panel_testing.h"
#include "platform/basic/datetime.h"

namespace {

namespace ui = stx::ui;
using OvEditPr::EditPrm;
using stx::Variant;

// Each test works on one panel without a form. The three hooks count into events, and TearDown
// requires zero, so every test here also proves that building rows and assigning to them from code
// stays silent.
class EditPrmRows : public stx::uitest::UiTest {
 protected:
  // Finita is left unhooked. The panel is the first member and so is destroyed last, when events
  // no longer exists; a hook for it must not touch the fixture's other members.
  void SetUp() override {
    prm.OnChange = [this](int16_t, bool&) { ++events; };
    prm.OnEditFinished = [this](int16_t) { ++events; };
    prm.OnCmdPress = [this](int16_t) { ++events; };
  }
  void TearDown() override {
    EXPECT_EQ(events, 0) << "no member raises an event";
    EXPECT_FALSE(prm.Marked()) << "no member sets a mark";
  }
  // A fresh row of a type, holding a value it was given unchecked (a byte row needs a number).
  void AddRow(int16_t code) {
    // Clearing first makes the new row number 0, the index the checks use.
    prm.Clear();
    // AddPrm stores this text even in a number or date row, so a refused assignment can be
    // recognised by the old text still being there.
    before = code == OvEditPr::kRowByte ? Variant(1) : Variant("старое");
    // A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(prm.AddPrm("Строка", before, code), 0);
    shownBefore = prm.Text(0);
  }
  // Taken: the row keeps value and shows shown; refused: nothing changed.
  void Check(bool accepted, const Variant& value, const std::string& shown) {
    // For a refused case the value and shown text of the table are ignored, which is why those
    // entries are left empty.
    const Variant& want = accepted ? value : before;
    // The message names the type because the number 12 and the text "12" would otherwise print
    // alike.
    EXPECT_TRUE(prm.Value(0).Same(want)) << prm.Value(0).TypeName() << " " << stx::CStr(prm.Value(0));
    EXPECT_EQ(prm.Text(0), accepted ? shown : shownBefore);
  }

  EditPrm prm;  // made by name: no form
  int events = 0;
  Variant before;
  std::string shownBefore;
};

// The result of DateSerial is dereferenced unchecked, so pass only dates that exist. Impossible
// ones, such as 31.02.2024, are tested as text.
Variant Date(int y, int m, int d) { return Variant::FromDate(*stx::DateSerial(y, m, d)); }

struct TextCase {
  int16_t code;
  std::string text;
  bool accepted;
  Variant value;  // kept value when accepted
  std::string shown;
};

TEST_F(EditPrmRows, TextAssignmentsAreTakenByTheRowType) {
  // Range decides many refusals: 40000 exceeds a 16-bit row, 3000000000 a 32-bit one and 1e39 a
  // single. A byte row first needs a 32-bit number and then keeps its low byte, so 300 gives 44
  // and -1 gives 255. Number and date rows drop outer blanks, text rows keep them. Code 3 shows
  // the converted number, 1000 for "1e3", while code 5 shows the text as typed.
  const TextCase cases[] = {
      {2, "2.5", true, Variant(int16_t(2)), "2"},
      {2, " 12 ", true, Variant(int16_t(12)), "12"},
      {2, "&HFF", true, Variant(int16_t(255)), "255"},
      {2, "40000", false, {}, ""},
      {2, "abc", false, {}, ""},
      {2, "", false, {}, ""},
      {3, "1e3", true, Variant(1000), "1000"},
      {3, "-2147483648", true, Variant(int(-2147483647 - 1)), "-2147483648"},
      {3, "3000000000", false, {}, ""},
      {4, " 1.5 ", true, Variant(1.5f), "1.5"},
      {4, "1e39", false, {}, ""},
      {5, "1e3", true, Variant(1000.0), "1e3"},
      {5, " -0.25 ", true, Variant(-0.25), "-0.25"},
      {5, "1,5", false, {}, ""},
      {7, " 14.02.2024 ", true, Date(2024, 2, 14), "14.02.2024"},
      {7, "31.02.2024", false, {}, ""},
      {8, " a&b ", true, Variant(" a&b "), " a&b "},
      {12, "любой текст", true, Variant("любой текст"), "любой текст"},
      {17, "300", true, Variant(uint8_t(44)), "&H2C"},
      {17, "&HA", true, Variant(uint8_t(10)), "&HA"},
      {17, "-1", true, Variant(uint8_t(255)), "&HFF"},
      {17, "3000000000", false, {}, ""},
      {20, "12,5", true, Variant("12,5"), "12,5"},  // an unknown code: free text
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " \"" + c.text + "\"");
    // A fresh row for each case, so a refusal is compared with the starting value and not with
    // what the case before left.
    AddRow(c.code);
    prm.Text(0, c.text);
    Check(c.accepted, c.value, c.shown);
  }
}

struct ValueCase {
  int16_t code;
  Variant given;
  bool accepted;
  Variant value;
  std::string shown;
};

TEST_F(EditPrmRows, ValueAssignmentsAreTakenByTheRowType) {
  // The value is converted to the row's type: True becomes -1 in a double row and 12.5 becomes
  // text in a text row. A date row takes a date or a text that reads as one, but not the number 5.
  // Codes 12 and 20 ignore the numbers given here, and Null is refused by the rows tried with it.
  const ValueCase cases[] = {
      {2, Variant(2.5), true, Variant(int16_t(2)), "2"},
      {2, Variant("12"), true, Variant(int16_t(12)), "12"},
      {2, Variant(70000), false, {}, ""},
      {2, Variant("abc"), false, {}, ""},
      {2, Variant::Null(), false, {}, ""},
      {3, Variant(1e3), true, Variant(1000), "1000"},
      {4, Variant(1.0 / 3), true, Variant(float(1.0 / 3)), "0.3333333"},
      {5, Variant(1.0 / 3), true, Variant(1.0 / 3), "0.333333333333333"},
      {5, Variant(true), true, Variant(-1.0), "-1"},
      {7, Date(2024, 2, 14), true, Date(2024, 2, 14), "14.02.2024"},
      {7, Variant("14.02.2024"), true, Variant("14.02.2024"), "14.02.2024"},  // kept as given
      {7, Variant(5), false, {}, ""},
      {8, Variant(12.5), true, Variant("12.5"), "12.5"},
      {8, Variant::Null(), false, {}, ""},
      {12, Variant(5), false, {}, ""},
      {17, Variant(300), true, Variant(uint8_t(44)), "&H2C"},
      {17, Variant(1e10), false, {}, ""},
      {20, Variant(5), false, {}, ""},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::string(c.given.TypeName()) + " " + stx::CStr(c.given));
    AddRow(c.code);
    prm.Value(0, c.given);
    Check(c.accepted, c.value, c.shown);
  }
}

TEST_F(EditPrmRows, AByteRowShowsTheLowByteInHex) {
  ASSERT_EQ(prm.AddPrm("Адрес", Variant(300), OvEditPr::kRowByte), 0);
  EXPECT_EQ(prm.Text(0), "&H2C");
  // AddPrm changes only what is shown. The stored value becomes a byte with the first assignment
  // to Value, as the next lines check.
  EXPECT_TRUE(prm.Value(0).Same(Variant(300))) << "AddPrm keeps the value as given";
  prm.Value(0, Variant(300));
  EXPECT_TRUE(prm.Value(0).Same(Variant(uint8_t(44))));
  EXPECT_EQ(prm.Text(0), "&H2C");
  EXPECT_EQ(prm.RowTypeOf(0), 17);
}

TEST_F(EditPrmRows, AByteRowWithoutANumberIsRefusedAndAddsNoRow) {
  ASSERT_EQ(prm.AddPrm("Первая", Variant(1)), 0);
  EXPECT_EQ(prm.AddPrm("Адрес", Variant("abc"), OvEditPr::kRowByte), stx::panel::kErrTypeMismatch);
  EXPECT_EQ(prm.RowCount(), 1);
  // The refusal comes without leaving a label behind, so the next row can still take index 1.
  EXPECT_FALSE(prm.lblValue.Exists(1));
}

TEST_F(EditPrmRows, YesNoRowsAreListsOfNoAndYes) {
  ASSERT_EQ(prm.AddPrm("Включено", Variant(true), OvEditPr::kRowYesNo), 0);
  // The type asked for is not the one kept: a yes/no row is stored as a two-item list, with "Нет"
  // for zero and "Да" for anything else.
  EXPECT_EQ(prm.RowTypeOf(0), OvEditPr::kRowYesNoList);
  EXPECT_EQ(prm.Text(0), "Да");
  EXPECT_TRUE(prm.Value(0).Same(Variant(true)));
  prm.Value(0, Variant(0));
  EXPECT_EQ(prm.Text(0), "Нет");
  EXPECT_TRUE(prm.Value(0).Same(Variant(false)));
  // 7 counts as true because it is not zero; it is not taken as a position in the list.
  prm.Value(0, Variant(7));
  EXPECT_EQ(prm.Text(0), "Да");
  prm.Value(0, Variant("нет"));  // no number: nothing changes
  EXPECT_EQ(prm.Text(0), "Да");
  ASSERT_EQ(prm.AddPrm("Выключено", Variant(0), OvEditPr::kRowYesNo), 0);
  EXPECT_EQ(prm.Text(1), "Нет");
  // AddPrm reports a text it cannot convert, whereas the Value assignment above ignored one
  // silently.
  EXPECT_EQ(prm.AddPrm("Плохо", Variant("да"), OvEditPr::kRowYesNo), stx::panel::kErrTypeMismatch);
  EXPECT_EQ(prm.RowCount(), 2);
}

TEST_F(EditPrmRows, ListRowsKeepTheirListAndShowTheChosenItem) {
  const Variant four(Variant::Array{Variant("A"), Variant("B"), Variant("C"), Variant("D")});
  // With an array as value, the third argument is the item to choose and not a row type. Item 5 of
  // four does not exist, so nothing is chosen, the text is empty and Value reads "-1"; further
  // down, 3 chooses "D".
  ASSERT_EQ(prm.AddPrm("Выбор", four, 5), 0);
  EXPECT_EQ(prm.RowTypeOf(0), OvEditPr::kRowList);
  EXPECT_EQ(prm.Text(0), "");
  EXPECT_TRUE(prm.Value(0).Same(Variant("-1")));
  prm.Value(0, Variant(2));
  EXPECT_EQ(prm.Text(0), "C");
  EXPECT_TRUE(prm.Value(0).Same(Variant("2")));
  // -1 chooses nothing and leaves the shown text.
  prm.Value(0, Variant(-1));
  EXPECT_EQ(prm.Selection(0), -1);
  EXPECT_EQ(prm.Text(0), "C");
  prm.Value(0, Variant(4));
  EXPECT_EQ(prm.Selection(0), -1);
  // A Text assignment shows the text as it is and chooses the item that equals it exactly.
  prm.Text(0, "B");
  // Only an exact match chooses an item. "B" is item 1, while "b" is shown but leaves the
  // selection at -1.
  EXPECT_EQ(prm.Selection(0), 1);
  prm.Text(0, "b");
  EXPECT_EQ(prm.Selection(0), -1);
  EXPECT_EQ(prm.Text(0), "b");
  ASSERT_EQ(prm.AddPrm("Второй", four, 3), 0);
  EXPECT_EQ(prm.Text(1), "D");
}

TEST_F(EditPrmRows, TitlePrmMakesFreeTextRowsAndReadsBackTrimmed) {
  prm.TitlePrm("  A , B,C ");
  ASSERT_EQ(prm.RowCount(), 3);
  EXPECT_EQ(prm.TitlePrm(), "A,B,C");
  // Rows made from titles have no value yet and show a placeholder that ends in their own index.
  const char* shown[] = {"Знач.0", "Знач.1", "Знач.2"};
  const char* titles[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(prm.lblTitle[i].Caption(), titles[i]);
    EXPECT_EQ(prm.Text(int16_t(i)), shown[i]);
    EXPECT_EQ(prm.RowTypeOf(int16_t(i)), OvEditPr::kRowFreeText);
  }
  // A free-text row ignores values and takes texts.
  prm.Value(1, Variant(5));
  EXPECT_EQ(prm.Text(1), "Знач.1");
  prm.Text(1, "новое");
  EXPECT_EQ(prm.Text(1), "новое");
  EXPECT_TRUE(prm.Value(1).Same(Variant("новое")));
  // One title alone makes no row.
  prm.TitlePrm("Один");
  // The single title also clears the three rows made before, and the stored text reads back empty.
  EXPECT_EQ(prm.RowCount(), 0);
  EXPECT_EQ(prm.TitlePrm(), "");
  EXPECT_FALSE(prm.lblTitle.Exists(1));
}

TEST_F(EditPrmRows, TitleCmdMakesCommands) {
  prm.TitleCmd(" Читать , Записать ");
  EXPECT_EQ(prm.CmdCount(), 2);
  EXPECT_EQ(prm.TitleCmd(), "Читать,Записать");
  EXPECT_EQ(prm.lblCommand[1].Caption(), "Записать");
  prm.AddCmd("Сброс");  // AddCmd leaves the stored text alone
  EXPECT_EQ(prm.CmdCount(), 3);
  EXPECT_EQ(prm.TitleCmd(), "Читать,Записать");
  prm.TitleCmd("");
  EXPECT_EQ(prm.CmdCount(), 0);
  // Element 0 of the label array stays even with no commands, so the label count must not be used
  // as the command count.
  EXPECT_EQ(prm.lblCommand.Count(), 1);
}

TEST_F(EditPrmRows, IndexesOutOfRangeAreNoError) {
  prm.AddPrm("Строка", Variant(1), OvEditPr::kRowLong);
  EXPECT_EQ(prm.Text(-1), "");
  EXPECT_EQ(prm.Text(1), "");
  EXPECT_TRUE(prm.Value(1).IsNull());
  prm.Text(1, "5");
  prm.Value(-3, Variant(5));
  EXPECT_EQ(prm.Text(0), "1");
  // Reads and assignments ignore a bad index, but actions report it. The click on command 0 below
  // fails as well, since no command was added.
  EXPECT_EQ(prm.StartEdit(1), stx::panel::kErrNoSuchElement);
  int16_t k = 0;
  EXPECT_EQ(prm.lblCommand_Click(k), stx::panel::kErrNoSuchElement);
}

TEST_F(EditPrmRows, AssignmentsCloseAnOpenEditorWithoutCommitting) {
  prm.AddPrm("Строка", Variant(1), OvEditPr::kRowLong);
  ASSERT_EQ(prm.StartEdit(0), 0);
  prm.EditVal.Text("77");
  // Any Value assignment ends the edit before the index is looked at. The typed 77 is dropped, and
  // TearDown confirms that neither Change nor EditFinished was raised for it.
  prm.Value(5, Variant(1));  // out of range, but the editor closes all the same
  EXPECT_EQ(prm.EditRow(), -1);
  EXPECT_FALSE(prm.EditVal.Visible());
  EXPECT_EQ(prm.Text(0), "1");
}

}  // namespace
