// The members hosts program against: filling and emptying, out-of-range indexes, caption and its list, colours and
// marks, settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/rowedit/qrnedit.h"
#include "rowedit_testing.h"

namespace rowedit_test {
namespace {

using stx::Variant;

// Calls the public members of a row editor in a shown host window and checks both what the getters
// return and what its labels display. Code and Texts build the type argument of a row: a number
// picks a plain kind, an array of texts makes a list row whose value is a zero-based index. The
// fixture gives each test its own host and editor, so rows start at index 0 and no state passes
// between tests. Labels are read through Part with the index of the row or command, and event
// callbacks record into local variables that the test compares afterwards.
Variant Code(int32_t c) { return Variant::FromLong(c); }
Variant Texts(std::vector<std::string> items) {
  Variant::Array a;
  for (auto& s : items) a.emplace_back(s);
  return Variant(std::move(a));
}

// Each test gets a new fixture object, so host and editor are constructed again before SetUp shows
// them.
class MembersTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    f.Show();
  }
  HostF<QRNEdit> f;
  // A reference into f, so f has to stay declared above it: members are initialised in declaration
  // order.
  QRNEdit& e = f.edt;
};

// AddItem answers with the new row's index, or -1 when the type is refused. A refused value is a
// milder case: the row is still added, without a value.
TEST_F(MembersTest, AddItemTypesRowsAndRefusesWhatTheItemRefuses) {
  EXPECT_EQ(e.AddItem("Двойное", Variant(1.5), Code(5)), 0);
  // The value of a list row is an index from 0, so 1 selects "Beta".
  EXPECT_EQ(e.AddItem("Список", Variant(1), Texts({"Alpha", "Beta", "Gamma"})), 1);
  EXPECT_EQ(e.VarDsc(1), QRNItemC::kList);
  EXPECT_EQ(e.Text(1), "Beta");
  // A refused type uses up no index: after these two refusals the next row gets 2.
  EXPECT_EQ(e.AddItem("Пусто", Variant(1), Variant()), -1);
  EXPECT_EQ(e.AddItem("Код 6", Variant(1), Code(6)), -1);
  EXPECT_EQ(e.AddItem("Не число", Variant("abc"), Code(3)), 2);  // added, but empty
  EXPECT_TRUE(e.Value(2).IsEmpty());
  // The label shows the row's text behind one space, so an empty text leaves just that space.
  EXPECT_EQ(Part(e, "lblValue", 2).Caption(), " ");
  EXPECT_EQ(e.AddItem("16 бит", Variant("x"), Variant(int16_t(8))), 3);  // this edition takes any number kind
  EXPECT_EQ(e.ItemCount(), 4);
  EXPECT_EQ(Part(e, "lblTitle", 0).Caption(), " Двойное");
  EXPECT_EQ(Part(e, "lblValue", 0).Caption(), " 1.5");
  EXPECT_EQ(e.ItemCaption(0), "Двойное");
  EXPECT_TRUE(e.CanEdit(3));
  // The custom pointer shows the icon held in MouseIcon, so an editable row needs both. Locking a
  // row brings the default pointer back.
  EXPECT_EQ(Part(e, "lblValue", 1).MousePointer(), ui::vbCustom);
  EXPECT_FALSE(Part(e, "lblValue", 1).MouseIcon().Empty());
}

TEST_F(MembersTest, SetItemReplacesTitleTypeAndValue) {
  e.AddItem("Строка", Variant("a"), Code(8));
  e.SetItem(0, "Число", Variant(7), Code(3));
  EXPECT_EQ(e.ItemCaption(0), "Число");
  EXPECT_EQ(e.VarDsc(0), 3);
  EXPECT_EQ(e.Text(0), "7");
  // Without a type argument the row keeps kind 3, and "x" does not convert to it.
  e.SetItem(0, "Число", Variant("x"));  // refused: the value stays
  EXPECT_EQ(e.Text(0), "7");
  e.SetItem(0, "Выбор", Variant(2), Texts({"a", "b", "c"}));
  EXPECT_EQ(e.VarDsc(0), QRNItemC::kList);
  EXPECT_EQ(e.Text(0), "c");
  // An open list stays open when it gets a new list.
  e.VarDsc(0, QRNItemC::kOpenList);
  e.SetItem(0, "Выбор", Variant(0), Texts({"x", "y"}));
  EXPECT_EQ(e.VarDsc(0), QRNItemC::kOpenList);
  EXPECT_EQ(e.Text(0), "x");
  // An index past the last row is ignored; SetItem does not append.
  e.SetItem(5, "Нет такой", Variant(1));
  EXPECT_EQ(e.ItemCount(), 1);
}

// Getters fall back to a neutral value or to the general colour, and setters do nothing. Four
// different general colours make it visible which one a getter falls back to.
TEST_F(MembersTest, IndexesOutsideTheRowsGiveNeutralValuesAndChangeNothing) {
  e.AddItem("Строка", Variant(10), Code(3));
  e.AddCmd("OK");
  e.ColorTitle(0x112233);
  e.ColorValue(0x445566);
  e.ColorCmdFr(0x778899);
  e.ColorCmdBk(0xAABBCC);
  // One below the first row, the first index past the only row, and one far beyond.
  for (int i : {-1, 1, 100}) {
    const auto row = int16_t(i);
    SCOPED_TRACE(i);
    EXPECT_TRUE(e.Value(row).IsEmpty());
    EXPECT_EQ(e.Text(row), "");
    EXPECT_EQ(e.VarDsc(row), 0);
    EXPECT_TRUE(e.ListVal(row).IsEmpty());
    EXPECT_EQ(e.Item(row), nullptr);
    EXPECT_EQ(e.FloatFormat(row), -1);
    EXPECT_EQ(e.ItemCaption(row), "");
    EXPECT_EQ(e.CmdCaption(row), "");
    EXPECT_FALSE(e.CmdEnabled(row));
    EXPECT_FALSE(e.CanEdit(row));
    EXPECT_EQ(e.ItemTipText(i), "");
    EXPECT_EQ(e.ItemColorTtl(i), 0x112233);
    EXPECT_EQ(e.ItemColorVal(i), 0x445566);
    EXPECT_EQ(e.CmdColorFr(i), 0x778899);
    EXPECT_EQ(e.CmdColorBk(i), 0xAABBCC);
    // The alignment setter is left out of the list below because -1 is a valid argument there: it
    // sets the alignment of the whole title column.
    EXPECT_EQ(e.TtlAlignment(i), 0);
    // The setters run after the getters, so a general colour changed by one index would show up in
    // the getters of the next pass.
    e.Value(row, Variant(5));
    e.Text(row, "6");
    e.VarDsc(row, 8);
    e.ListVal(row, Texts({"a"}));
    e.FloatFormat(row, 3);
    e.ItemCaption(row, "x");
    e.CmdCaption(row, "x");
    e.CmdEnabled(row, false);
    e.CanEdit(row, false);
    e.ItemTipText(i, "x");
    e.ItemColorTtl(i, 1);
    e.ItemColorVal(i, 1);
    e.CmdColorFr(i, 1);
    e.CmdColorBk(i, 1);
  }
  // Row 0 and command 0 must still hold what they had before the loop.
  EXPECT_EQ(e.Text(0), "10");
  EXPECT_EQ(e.ItemCaption(0), "Строка");
  EXPECT_EQ(e.CmdCaption(0), "OK");
  EXPECT_TRUE(e.CmdEnabled(0));
  EXPECT_TRUE(e.CanEdit(0));
  EXPECT_EQ(e.ItemColorTtl(0), 0x112233);
  EXPECT_EQ(e.CmdColorBk(0), 0xAABBCC);
}

TEST_F(MembersTest, TitleListsRebuildRowsAndCommands) {
  e.AddItem("Старая", Variant(1), Code(3));
  // Made current before the callback is attached, so the recorded list starts with the effect of
  // the rebuild.
  e.CurItem(0);
  std::vector<int32_t> changes;
  e.OnCurItemChanged = [&](int32_t row) { changes.push_back(row); };
  e.TitleItem("A|B|C");
  // Replacing the rows drops the current one and reports it once, not once for each new row.
  EXPECT_EQ(changes, (std::vector<int32_t>{-1}));
  EXPECT_EQ(e.ItemCount(), 3);
  for (int16_t i = 0; i < 3; ++i) {
    EXPECT_EQ(e.VarDsc(i), QRNItemC::kText);
    EXPECT_EQ(e.Text(i), "Знач." + std::to_string(i));
    EXPECT_TRUE(e.CanEdit(i));
  }
  EXPECT_EQ(e.TitleItem(), "A|B|C");
  EXPECT_TRUE(Part(e, "lblTitle", 2).Visible());  // laid out
  // Empty pieces count: the text splits into "", "x" and "", which makes three rows.
  e.TitleItem("|x|");
  EXPECT_EQ(e.ItemCount(), 3);
  EXPECT_EQ(e.ItemCaption(0), "");
  // An empty list means no rows, not one row with an empty title.
  e.TitleItem("");
  EXPECT_EQ(e.ItemCount(), 0);
  EXPECT_EQ(e.TitleItem(), "");
  // Label element 0 outlives its row and is only hidden, so it can still be looked up here.
  EXPECT_FALSE(Part(e, "lblTitle", 0).Visible());

  e.TitleCmd("  Читать ;  Писать  ");
  EXPECT_EQ(e.CmdCount(), 1);  // the delimiter is "|"
  e.Delimiter(";");
  e.TitleCmd("  Читать ;  Писать  ");
  EXPECT_EQ(e.CmdCount(), 2);
  EXPECT_EQ(e.CmdCaption(0), "Читать");
  EXPECT_EQ(e.CmdCaption(1), "Писать");
  EXPECT_EQ(e.TitleCmd(), "Читать;Писать");
  // An empty delimiter is refused and the previous one stays.
  e.Delimiter("");
  EXPECT_EQ(e.Delimiter(), ";");
  // Blanks are trimmed before the list is judged empty, so this gives no command rather than one
  // blank command.
  e.TitleCmd("   ");
  EXPECT_EQ(e.CmdCount(), 0);
  EXPECT_FALSE(Part(e, "lblCommand", 0).Visible());
}

// Label element 0 stays loaded after Clear, so colours set on it would pass to the next row or
// command if Clear did not reset them.
TEST_F(MembersTest, ClearEmptiesQuietlyAndResetsElementZeroToTheGeneralColours) {
  e.ColorTitle(0x010101);
  e.ColorValue(0x020202);
  e.ColorCmdFr(0x030303);
  e.ColorCmdBk(0x040404);
  e.AddItem("A", Variant(1), Code(3));
  e.AddItem("B", Variant(2), Code(3));
  e.AddCmd("OK");
  e.ItemColorTtl(0, 0xFF);
  e.ItemColorVal(0, 0xFF);
  e.CmdColorBk(0, 0xFF);
  e.CurItem(1);
  int events = 0;
  e.OnCurItemChanged = [&](int32_t) { ++events; };
  e.Caption("Заголовок");
  e.Clear();
  // Row 1 was current, yet Clear reports no change, unlike a rebuild through TitleItem.
  EXPECT_EQ(events, 0);
  EXPECT_EQ(e.ItemCount(), 0);
  EXPECT_EQ(e.CmdCount(), 0);
  EXPECT_EQ(e.CurItem(), -1);
  EXPECT_EQ(e.Caption(), "Заголовок");
  // Elements above 0 are unloaded, and Part throws for an element that does not exist.
  EXPECT_THROW(Part(e, "lblTitle", 1), std::runtime_error);
  e.AddItem("C", Variant(3), Code(3));
  e.AddCmd("Снова");
  EXPECT_EQ(e.ItemColorTtl(0), 0x010101);
  EXPECT_EQ(e.ItemColorVal(0), 0x020202);
  EXPECT_EQ(e.CmdColorBk(0), 0x040404);
  EXPECT_EQ(e.CmdColorFr(0), 0x030303);
}

TEST_F(MembersTest, MarksAndTheirClearing) {
  e.ColorValue(0x111111);
  e.ColorValueLock(0x222222);
  e.AddItem("A", Variant(1), Code(3));
  e.AddItem("B", Variant(2), Code(3));
  e.CanEdit(1, false);
  EXPECT_EQ(e.ItemColorVal(1), 0x222222);
  EXPECT_EQ(Part(e, "lblValue", 1).MousePointer(), ui::vbDefault);
  e.ItemColorVal(1, -1);  // the general value colour, even on a locked row
  EXPECT_EQ(e.ItemColorVal(1), 0x111111);
  e.ItemColorVal(0, 0x0000FF);
  e.ItemColorTtl(0, 0x00FF00);
  // Each row returns to the colour of its state: row 0 to the general value colour, locked row 1
  // to the lock colour, although -1 had just given it the general one.
  e.MarkClear();
  EXPECT_EQ(e.ItemColorVal(0), 0x111111);
  EXPECT_EQ(e.ItemColorVal(1), 0x222222);
  EXPECT_EQ(e.ItemColorTtl(0), e.ColorTitle());
  // -1 keeps the stored colour and applies it again.
  e.ItemColorVal(0, 0x0000FF);
  // Applying the general colour again also wipes the mark on row 0.
  e.ColorValue(-1);
  EXPECT_EQ(e.ColorValue(), 0x111111);
  EXPECT_EQ(e.ItemColorVal(0), 0x111111);
  // A new lock colour reaches locked rows only, so row 0 keeps 0x111111.
  e.ColorValueLock(0x333333);
  EXPECT_EQ(e.ItemColorVal(1), 0x333333);
  EXPECT_EQ(e.ItemColorVal(0), 0x111111);
}

TEST_F(MembersTest, CaptionFindsItsEntryInTheCaptionList) {
  e.CaptionList(Texts({"Первый", "Второй", "Третий"}));
  EXPECT_EQ(e.CapLstCount(), 3);
  EXPECT_EQ(e.CapLstIndex(), -1);
  // The search ignores case and outer blanks, and the caption takes over the spelling of the entry
  // it finds.
  e.Caption("  второй ");
  EXPECT_EQ(e.CapLstIndex(), 1);
  EXPECT_EQ(e.Caption(), "Второй");
  EXPECT_TRUE(Part(e, "lblCaption").Visible());
  // The same text again does nothing, not even a new search.
  e.CaptionList(Texts({"Второй"}));
  // A new list resets the index to -1 even though the current caption equals its only entry.
  EXPECT_EQ(e.CapLstIndex(), -1);
  e.Caption("Второй");
  EXPECT_EQ(e.CapLstIndex(), -1);
  EXPECT_EQ(e.Caption(), "Второй");
  e.CaptionList(Texts({"a", "b", "c"}));
  e.CapLstIndex(2);
  EXPECT_EQ(e.Caption(), "c");
  // An index outside the three entries becomes -1 and empties the caption, which hides its label;
  // the list itself stays.
  e.CapLstIndex(5);
  EXPECT_EQ(e.CapLstIndex(), -1);
  EXPECT_EQ(e.Caption(), "");
  EXPECT_FALSE(Part(e, "lblCaption").Visible());
  EXPECT_TRUE(e.CaptionList().Same(Texts({"a", "b", "c"})));
  // A value that is no array leaves an empty list, which still reads back as an array.
  e.CaptionList(Variant(5));
  EXPECT_EQ(e.CapLstCount(), 0);
  EXPECT_TRUE(e.CaptionList().IsArray());
}

TEST_F(MembersTest, CurItemKeepsToTheRowsAndReportsChanges) {
  e.AddItem("A", Variant(1), Code(3));
  e.AddItem("B", Variant("x"), Code(8));
  std::vector<int32_t> changes;
  e.OnCurItemChanged = [&](int32_t row) { changes.push_back(row); };
  e.CurItem(5);  // from none to none: nothing
  EXPECT_TRUE(changes.empty());
  e.CurItem(1);
  e.CurItem(1);
  // Row 7 does not exist, so the current row becomes -1. The repeated 1 before it reports nothing,
  // which leaves two events.
  e.CurItem(7);
  EXPECT_EQ(changes, (std::vector<int32_t>{1, -1}));
  EXPECT_EQ(e.CurItem(), -1);
}

TEST_F(MembersTest, SettingsKeepTheirBounds) {
  e.SpaceFld(-5);
  EXPECT_EQ(e.SpaceFld(), 0);
  e.MaxTtlWidth(-1);
  EXPECT_EQ(e.MaxTtlWidth(), 0);
  e.FloatFormat(0, 3);  // no row: nothing
  e.AddItem("Число", Variant(3.14159), Code(5));
  e.FloatFormat(0, 20);
  EXPECT_EQ(e.FloatFormat(0), 12);
  // Index -1 sets the general alignment and carries it to the existing rows.
  e.TtlAlignment(-1, 1);
  EXPECT_EQ(e.TtlAlignment(-1), 1);
  EXPECT_EQ(e.TtlAlignment(0), 1);
  e.TtlAlignment(0, 2);  // one row only
  EXPECT_EQ(e.TtlAlignment(0), 2);
  EXPECT_EQ(e.TtlAlignment(-1), 1);
  // Index 7 names no row, yet row 0 follows: the value column does not treat it as out of range.
  e.ValAlignment(7, 2);
  EXPECT_EQ(e.ValAlignment(0), 2);
  e.ItemTipText(0, "Подсказка");
  EXPECT_EQ(Part(e, "lblTitle", 0).ToolTipText(), "Подсказка");
}

TEST_F(MembersTest, ChangingARowsTypeConvertsItsValue) {
  e.AddItem("Число", Variant(42), Code(3));
  e.VarDsc(0, 5);
  EXPECT_EQ(e.Text(0), "42");
  EXPECT_EQ(Part(e, "lblValue", 0).Caption(), " 42");
  // The new kind formats the number anew: 42 is 2 * 16 + 10, hence &H2A.
  e.VarDsc(0, 17);
  EXPECT_EQ(e.Text(0), "&H2A");
  e.AddItem("Текст", Variant("abc"), Code(8));
  e.VarDsc(1, 3);  // "abc" is no number
  EXPECT_TRUE(e.Value(1).IsEmpty());
  // Here the label is wholly empty, without the leading space that a value refused by AddItem
  // leaves.
  EXPECT_EQ(Part(e, "lblValue", 1).Caption(), "");
}

TEST_F(MembersTest, ValueAndTextGoThroughTheRowsType) {
  e.AddItem("Да/Нет", Variant(true), Code(11));
  EXPECT_EQ(e.Text(0), "Да");
  e.Value(0, Variant("Да"));  // a text is no Yes/No value
  EXPECT_EQ(e.Text(0), "Да");
  // Text is parsed where Value is not: the word is accepted here, in lower case too, and shown in
  // the row's own spelling.
  e.Text(0, "нет");
  EXPECT_TRUE(e.Value(0).Same(Variant(false)));
  EXPECT_EQ(Part(e, "lblValue", 0).Caption(), " Нет");
  e.AddItem("Байт", Variant(0), Code(17));
  // A row of kind 17 keeps the low eight bits: 300 - 256 = 44, shown as &H2C.
  e.Text(1, "300");
  EXPECT_EQ(e.Text(1), "&H2C");
  EXPECT_EQ(e.Item(1)->Text(), "&H2C");
  e.ListVal(1, Texts({"a"}));
  EXPECT_TRUE(e.ListVal(1).Same(Texts({"a"})));
}

// A changed property is announced once under its name, in the order of the calls; the comparison
// of the whole list also catches extra announcements.
TEST_F(MembersTest, PropertyChangesAreAnnouncedToTheHost) {
  std::vector<std::string> announced;
  e.OnPropertyChanged = [&](const std::string& p) { announced.push_back(p); };
  e.CanEditTitle(true);
  e.Delimiter(";");
  e.Enabled(false);
  e.ColorBack(0x123456);
  e.SpaceFld(60);
  e.MaxTtlWidth(60);
  e.MaxTtlWidth(60);  // equal: nothing
  e.CapLstIndex(-1);  // lays out, announces nothing
  e.Caption("X");
  e.TtlAlignment(-1, 2);
  EXPECT_EQ(announced, (std::vector<std::string>{"CanEditTitle", "Delimiter", "Enabled", "ColorBack", "SpaceFld",
                                                 "MaxTtlWidth", "Caption", "TtlAlignment"}));
  EXPECT_EQ(e.BackColor(), 0x123456);
}

}  // namespace
}  // namespace rowedit_test
