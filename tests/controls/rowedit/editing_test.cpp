// In-place editing driven as the operator drives it: clicks on the labels, keys and typing into the editors, with
// the events a host sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "controls/rowedit/qrnedit.h"
#include "rowedit_testing.h"

namespace rowedit_test {
namespace {

using stx::Variant;
namespace input = ui::input;

Variant Code(int32_t c) { return Variant::FromLong(c); }
Variant Texts(std::vector<std::string> items) {
  Variant::Array a;
  for (auto& s : items) a.emplace_back(s);
  return Variant(std::move(a));
}

// Every event the editor raised, as one line each.
struct Journal {
  std::vector<std::string> lines;
  void Attach(QRNEdit& e) {
    e.OnChange = [this](int16_t i, Variant& v, std::string& s, bool&) {
      lines.push_back("Change " + std::to_string(i) + " " + stx::CStr(v) + " «" + s + "»");
    };
    e.OnEditFinished = [this](int16_t i) { lines.push_back("EditFinished " + std::to_string(i)); };
    e.OnNewListItem = [this](int32_t& i, Variant& v, std::string& s) {
      lines.push_back("NewListItem " + std::to_string(i) + " " + stx::CStr(v) + " «" + s + "»");
    };
    e.OnQueryEdit = [this](int16_t i, std::string& s, Variant&, bool&) {
      lines.push_back("QueryEdit " + std::to_string(i) + " «" + s + "»");
    };
    e.OnChangeCaption = [this](int32_t& i, std::string& s, bool&) {
      lines.push_back("ChangeCaption " + std::to_string(i) + " «" + s + "»");
    };
  }
};

class EditingTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    f.Show();
    e.CanEditValue(true);
    journal.Attach(e);
  }
  ui::TextBox& Box() { return Part<ui::TextBox>(e, "EditVal"); }
  ui::ListBox& List() { return Part<ui::ListBox>(e, "EditLst"); }
  ui::Label& Value(int i) { return Part(e, "lblValue", i); }
  void Key(int key) { input::Key(f, key); }
  void Type(std::string_view text) { input::Type(f, text); }
  // Opens a value edit as the operator does: a double click on the row's value.
  void Open(int row) { input::DblClick(Value(row)); }

  HostF<QRNEdit> f;
  QRNEdit& e = f.edt;
  Journal journal;
};

TEST_F(EditingTest, TypedNumberIsStoredAsTheRowsTypeAndShownAsTyped) {
  e.AddItem("Расход", Variant(), Code(5));
  e.RePaint();
  Open(0);
  ASSERT_TRUE(Box().Visible());
  EXPECT_TRUE(Box().HasFocus());
  EXPECT_DOUBLE_EQ(Box().Left(), Value(0).Left());
  EXPECT_DOUBLE_EQ(Box().Top(), Value(0).Top());
  EXPECT_EQ(Box().ForeColor(), e.ColorEditFr());
  EXPECT_EQ(Box().BackColor(), e.ColorEditBk());
  Type("1.50");
  Key(ui::vbKeyReturn);
  EXPECT_FALSE(Box().Visible());
  EXPECT_TRUE(e.Value(0).Same(Variant(1.5)));
  EXPECT_EQ(e.Text(0), "1.50");
  EXPECT_EQ(Value(0).Caption(), " 1.50");
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"QueryEdit 0 «»", "Change 0 1.5 «1.50»", "EditFinished 0"}));
  // The focus is back with the control, whose keys go on: Enter opens the row again, with its text selected.
  EXPECT_TRUE(e.HasFocus());
  Key(ui::vbKeyReturn);
  EXPECT_TRUE(Box().Visible());
  EXPECT_EQ(Box().Text(), "1.50");
  EXPECT_EQ(Box().SelLength(), 4);
}

// A text the row's type cannot take raises Refused alone, with the text as typed, for the host to say why; the
// editor stays open on it.
TEST_F(EditingTest, ARefusedTextKeepsTheEditorOpenAndRaisesOnlyRefused) {
  e.OnRefused = [this](int16_t i, const std::string& s) {
    journal.lines.push_back("Refused " + std::to_string(i) + " «" + s + "»");
  };
  e.AddItem("Расход", Variant(2.0), Code(5));
  e.RePaint();
  Open(0);
  journal.lines.clear();
  Type("1,5x");
  Key(ui::vbKeyReturn);
  EXPECT_TRUE(Box().Visible());
  EXPECT_TRUE(Box().HasFocus());
  EXPECT_EQ(Box().Text(), "1,5x");
  EXPECT_EQ(journal.lines, std::vector<std::string>{"Refused 0 «1,5x»"});
  EXPECT_TRUE(e.Value(0).Same(Variant(2.0)));
  EXPECT_FALSE(e.EndEdit(true));
  EXPECT_EQ(journal.lines.size(), 2U);
  // Esc drops the edit: nothing stored, nothing raised.
  Key(ui::vbKeyEscape);
  EXPECT_FALSE(Box().Visible());
  EXPECT_EQ(journal.lines.size(), 2U);
  EXPECT_EQ(e.Text(0), "2");
  EXPECT_TRUE(e.EndEdit(true));
  // A text the type takes raises no Refused.
  Open(0);
  journal.lines.clear();
  Type("3");
  Key(ui::vbKeyReturn);
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"Change 0 3 «3»", "EditFinished 0"}));
}

TEST_F(EditingTest, EnterWithoutAChangeClosesQuietly) {
  e.AddItem("Имя", Variant("abc"), Code(8));
  e.RePaint();
  Open(0);
  journal.lines.clear();
  Key(ui::vbKeyReturn);
  EXPECT_FALSE(Box().Visible());
  EXPECT_TRUE(journal.lines.empty());
}

TEST_F(EditingTest, TheHostMayRewriteOrRefuseInChange) {
  e.AddItem("Имя", Variant("abc"), Code(8));
  e.RePaint();
  bool allow = false;
  e.OnChange = [&](int16_t, Variant& v, std::string& s, bool& ok) {
    if (!allow) {
      ok = false;
      return;
    }
    v = Variant("ИСПРАВЛЕНО");
    s = "ИСПРАВЛЕНО";
  };
  Open(0);
  Type("new");
  Key(ui::vbKeyReturn);
  EXPECT_TRUE(Box().Visible());  // refused by the host: still open
  EXPECT_EQ(e.Text(0), "abc");
  allow = true;
  Key(ui::vbKeyReturn);
  EXPECT_FALSE(Box().Visible());
  EXPECT_EQ(e.Text(0), "ИСПРАВЛЕНО");
  EXPECT_EQ(Value(0).Caption(), " ИСПРАВЛЕНО");
}

TEST_F(EditingTest, OpenListFollowsTheTypedTextAndReportsANewEntry) {
  e.AddItem("Выбор", Variant(-1), Code(QRNItemC::kOpenList));
  e.ListVal(0, Texts({"Alpha", "Beta"}));
  for (int i = 0; i < 3; ++i) e.AddItem("Ниже", Variant(i), Code(3));  // room for the list below the row
  e.RePaint();
  Open(0);
  ASSERT_TRUE(Box().Visible());
  ASSERT_TRUE(List().Visible());
  EXPECT_TRUE(Box().HasFocus());
  // The list opens under the text box, one entry high each plus two pixels.
  EXPECT_DOUBLE_EQ(List().Top(), Value(0).Top() + Value(0).Height());
  EXPECT_DOUBLE_EQ(List().Height(), 15 * (2 * 11 + 2));
  EXPECT_EQ(List().ForeColor(), e.ColorEditFr());
  Type("b");
  EXPECT_EQ(List().ListIndex(), 1);
  EXPECT_EQ(Box().ForeColor(), e.ColorEditFr());
  Type("x");
  EXPECT_EQ(List().ListIndex(), -1);
  EXPECT_EQ(Box().ForeColor(), e.ColorEditErr());
  journal.lines.clear();
  Key(ui::vbKeyReturn);
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"NewListItem 0 -1 «bx»", "Change 0 -1 «bx»", "EditFinished 0"}));
  EXPECT_TRUE(e.Value(0).Same(Variant::FromLong(-1)));
  EXPECT_EQ(e.Text(0), "bx");

  // A host that adds the text to the list gets the row on the new entry.
  e.OnNewListItem = [&](int32_t& row, Variant& v, std::string& s) {
    auto list = e.ListVal(int16_t(row)).AsArray();
    list.emplace_back(s);
    e.ListVal(int16_t(row), Variant(list));
    v = Variant::FromLong(int32_t(list.size()) - 1);
  };
  Open(0);
  Key(ui::vbKeyBack);
  Key(ui::vbKeyBack);
  Type("Gamma");
  Key(ui::vbKeyReturn);
  EXPECT_TRUE(e.Value(0).Same(Variant::FromLong(2)));
  EXPECT_EQ(e.Text(0), "Gamma");
  // A text equal to an entry in other letter case takes the entry.
  Open(0);
  Type("alpha");
  List().ListIndex(-1);
  Key(ui::vbKeyReturn);
  EXPECT_EQ(e.Text(0), "Alpha");
}

TEST_F(EditingTest, ClosedListVetoedInChangeReopensAndEscLeavesTheRow) {
  e.AddItem("Режим", Variant(0), Texts({"Имп", "Ток", "Весы"}));
  for (int i = 0; i < 3; ++i) e.AddItem("Ниже", Variant(i), Code(3));
  e.RePaint();
  e.OnChange = [](int16_t, Variant&, std::string&, bool& ok) { ok = false; };
  Open(0);
  EXPECT_FALSE(Box().Visible());
  ASSERT_TRUE(List().Visible());
  EXPECT_TRUE(List().HasFocus());
  EXPECT_DOUBLE_EQ(List().Top(), Value(0).Top());  // a closed list covers its row
  EXPECT_EQ(List().ListIndex(), 0);
  Key(ui::vbKeyDown);
  EXPECT_EQ(List().ListIndex(), 1);
  Key(ui::vbKeyReturn);
  EXPECT_TRUE(List().Visible());
  EXPECT_TRUE(List().HasFocus());
  EXPECT_EQ(e.Text(0), "Имп");
  Key(ui::vbKeyEscape);
  EXPECT_FALSE(List().Visible());
  EXPECT_EQ(e.Text(0), "Имп");
  e.OnChange = nullptr;
  Open(0);
  Key(ui::vbKeyDown);
  Key(ui::vbKeyDown);
  input::DblClick(List());
  EXPECT_EQ(e.Text(0), "Весы");
  EXPECT_FALSE(List().Visible());
}

TEST_F(EditingTest, YesNoRowsEditInAListOfTwo) {
  e.AddItem("Флаг", Variant(true), Code(11));
  e.AddItem("Пустой", Variant(), Code(11));
  e.RePaint();
  Open(0);
  ASSERT_TRUE(List().Visible());
  EXPECT_EQ(List().ListCount(), 2);
  EXPECT_EQ(List().List(1), "Нет");
  EXPECT_EQ(List().ListIndex(), 0);
  journal.lines.clear();
  Key(ui::vbKeyEscape);
  EXPECT_TRUE(journal.lines.empty());
  EXPECT_EQ(e.Text(0), "Да");
  Open(1);
  EXPECT_EQ(List().ListIndex(), 1);  // an empty value opens on "Нет"
  Key(ui::vbKeyReturn);
  EXPECT_EQ(e.Text(1), "Нет");
  EXPECT_TRUE(e.Value(1).Same(Variant(false)));
}

TEST_F(EditingTest, ListsNearTheBottomOpenUpwardsCutToWholeEntries) {
  std::vector<std::string> many;
  for (int i = 0; i < 30; ++i) many.push_back("Пункт " + std::to_string(i));
  e.AddItem("A", Variant(1), Code(3));
  e.AddItem("B", Variant(2), Code(3));
  e.AddItem("Много", Variant(0), Texts(many));
  e.RePaint();
  const double inner = e.ScaleHeight();
  Open(2);
  ASSERT_TRUE(List().Visible());
  EXPECT_DOUBLE_EQ(List().Top() + List().Height(), inner);
  // Whole entries of 11 pixels and the two pixels of the frame.
  EXPECT_EQ(std::lround(List().Height() / 15 - 2) % 11, 0);
  EXPECT_GE(List().Top(), Value(2).Height() + 45);
}

TEST_F(EditingTest, HostEditedTextRowsOpenNoEditor) {
  e.AddItem("Файл", Variant("old.txt"), Code(QRNItemC::kHostText));
  e.RePaint();
  e.OnQueryEdit = [](int16_t, std::string& s, Variant&, bool&) { s = "new.txt"; };
  journal.lines.clear();
  e.OnChange = [&](int16_t, Variant&, std::string&, bool&) { journal.lines.push_back("Change"); };
  Open(0);
  EXPECT_FALSE(Box().Visible());
  EXPECT_EQ(e.Text(0), "new.txt");
  EXPECT_EQ(Value(0).Caption(), " new.txt");
  EXPECT_TRUE(journal.lines.empty());
  EXPECT_TRUE(e.Enabled());
}

TEST_F(EditingTest, QueryEditCanVetoAndPresetTheEditor) {
  e.AddItem("Число", Variant(5), Code(3));
  e.AddItem("Список", Variant(0), Texts({"a", "b", "c"}));
  e.RePaint();
  bool enabledDuringQuery = true;
  e.OnQueryEdit = [&](int16_t i, std::string& s, Variant& v, bool& ok) {
    enabledDuringQuery = e.Enabled();
    if (i == 0) ok = false;
    if (i == 1) v = Variant::FromLong(2);
    (void)s;
  };
  Open(0);
  EXPECT_FALSE(Box().Visible());
  EXPECT_FALSE(enabledDuringQuery);  // the control is disabled while the host is asked
  EXPECT_TRUE(e.Enabled());
  Open(1);
  EXPECT_EQ(List().ListIndex(), 2);
}

TEST_F(EditingTest, DownMovesTheEditToTheNextRowRoundToTheFirst) {
  e.AddItem("A", Variant(1), Code(3));
  e.AddItem("B", Variant(2), Code(3));
  e.RePaint();
  Open(1);
  Type("7");
  Key(ui::vbKeyDown);
  EXPECT_EQ(e.Text(1), "7");
  EXPECT_EQ(e.CurItem(), 0);
  EXPECT_TRUE(Box().Visible());
  EXPECT_DOUBLE_EQ(Box().Top(), Value(0).Top());
  Key(ui::vbKeyUp);
  EXPECT_EQ(e.CurItem(), 1);
  // A refused text keeps the edit on its row.
  Type("x");
  Key(ui::vbKeyDown);
  EXPECT_EQ(e.CurItem(), 1);
  EXPECT_EQ(Box().Text(), "x");
  EXPECT_DOUBLE_EQ(Box().Top(), Value(1).Top());
}

TEST_F(EditingTest, TypedCharactersAreOfferedToTheHostFirst) {
  e.AddItem("Код", Variant(), Code(8));
  e.RePaint();
  std::vector<std::string> seen;
  e.OnInputChr = [&](int16_t row, int& chr, int32_t type) {
    seen.push_back(std::to_string(row) + ":" + std::to_string(chr) + ":" + std::to_string(type));
    if (chr == 'x') chr = 0;            // dropped
    if (chr == 'a') chr = 'A';          // replaced
  };
  Open(0);
  Type("axb");
  EXPECT_EQ(Box().Text(), "Ab");
  EXPECT_EQ(seen, (std::vector<std::string>{"0:97:8", "0:120:8", "0:98:8"}));
  Key(ui::vbKeyBack);  // a control character is not offered
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(EditingTest, ControlKeysMoveTheCurrentRowAndTheMouseSelects) {
  e.AddItem("A", Variant(1), Code(3));
  e.AddItem("B", Variant(2), Code(3));
  e.AddItem("C", Variant(3), Code(3));
  e.AddCmd("OK");
  e.ColorBkSlt(0x00FFFF);
  e.RePaint();
  input::Click(Part(e, "lblTitle", 1));
  EXPECT_EQ(e.CurItem(), 1);
  EXPECT_TRUE(e.HasFocus());
  EXPECT_EQ(Value(1).BackStyle(), ui::vbOpaque);
  EXPECT_EQ(Value(1).BackColor(), 0x00FFFF);
  Key(ui::vbKeyDown);
  Key(ui::vbKeyDown);
  EXPECT_EQ(e.CurItem(), 0);
  EXPECT_EQ(Value(1).BackStyle(), ui::vbTransparent);
  EXPECT_EQ(Value(0).BackStyle(), ui::vbOpaque);
  Key(ui::vbKeyUp);
  EXPECT_EQ(e.CurItem(), 2);
  // Leaving the control clears the selection colour; the row stays current.
  f.SetActiveControl(nullptr);
  EXPECT_EQ(Value(2).BackStyle(), ui::vbTransparent);
  EXPECT_EQ(e.CurItem(), 2);
  // A button down on the background (below the rows) or on a command: no row.
  input::MouseDown(e, ui::vbLeftButton, 0, 10, e.ScaleHeight() - 5);
  EXPECT_EQ(e.CurItem(), -1);
  e.CurItem(0);
  input::MouseDown(Part(e, "lblCommand", 0), ui::vbLeftButton, 0, 10, 10);
  EXPECT_EQ(e.CurItem(), -1);
  // Right button and shifted clicks select nothing.
  input::MouseDown(Value(2), ui::vbRightButton, 0, 10, 10);
  input::MouseDown(Value(2), ui::vbLeftButton, ui::vbShiftMask, 10, 10);
  EXPECT_EQ(e.CurItem(), -1);
}

TEST_F(EditingTest, ClickingAnotherRowCommitsTheOpenEditFirst) {
  e.AddItem("A", Variant(1), Code(3));
  e.AddItem("B", Variant(2), Code(3));
  e.RePaint();
  Open(0);
  Type("x");
  input::Click(Part(e, "lblTitle", 1));
  EXPECT_EQ(e.CurItem(), 0);  // the refused edit stays
  EXPECT_TRUE(Box().HasFocus());
  Key(ui::vbKeyBack);
  Type("9");
  input::Click(Part(e, "lblTitle", 1));
  EXPECT_EQ(e.CurItem(), 1);
  EXPECT_EQ(e.Text(0), "9");
  EXPECT_FALSE(Box().Visible());
}

TEST_F(EditingTest, EditsNeedTheirPermissions) {
  e.AddItem("A", Variant(1), Code(3));
  e.AddItem("B", Variant(2), Code(3));
  e.CanEdit(1, false);
  e.RePaint();
  Open(1);
  EXPECT_FALSE(Box().Visible());
  e.ViewOnly(true);
  EXPECT_EQ(Value(0).MousePointer(), ui::vbDefault);
  Open(0);
  EXPECT_FALSE(Box().Visible());
  e.ViewOnly(false);
  EXPECT_EQ(Value(0).MousePointer(), ui::vbCustom);
  EXPECT_EQ(Value(1).MousePointer(), ui::vbDefault);
  e.CanEditValue(false);
  Open(0);
  EXPECT_FALSE(Box().Visible());
  input::DblClick(Part(e, "lblTitle", 0));  // titles need CanEditTitle
  EXPECT_FALSE(Box().Visible());
  // ViewOnly set during an edit drops it.
  e.CanEditValue(true);
  Open(0);
  Type("5");
  e.ViewOnly(true);
  EXPECT_FALSE(Box().Visible());
  EXPECT_EQ(e.Text(0), "1");
}

TEST_F(EditingTest, TitlesAreEditedInPlaceAndLaidOutAgain) {
  e.CanEditTitle(true);
  e.AddItem("Кор", Variant(1), Code(3));
  e.RePaint();
  input::DblClick(Part(e, "lblTitle", 0));
  ASSERT_TRUE(Box().Visible());
  EXPECT_EQ(Box().Text(), "Кор");
  EXPECT_DOUBLE_EQ(Box().Left(), Part(e, "lblTitle", 0).Left());
  Type("Длинный заголовок");  // replaces the selected title
  Key(ui::vbKeyReturn);
  EXPECT_EQ(e.ItemCaption(0), "Длинный заголовок");
  EXPECT_TRUE(journal.lines.empty());
  EXPECT_DOUBLE_EQ(Part(e, "lblTitle", 0).Width(), (17 + 3) * kCharWidth);
}

TEST_F(EditingTest, TheCaptionIsEditedFromItsListOrByText) {
  e.CanEditCaption(true);
  e.AddItem("A", Variant(1), Code(3));
  e.RePaint();
  // An empty caption opens from a click in the strip above the rows.
  input::Click(e, 500, 60);
  ASSERT_TRUE(Box().Visible());
  EXPECT_EQ(Box().Text(), "");
  Key(ui::vbKeyReturn);  // empty stays empty: nothing raised
  EXPECT_TRUE(journal.lines.empty());
  input::Click(e, 500, 60);
  Type("Мой заголовок");
  Key(ui::vbKeyReturn);
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"ChangeCaption -1 «Мой заголовок»"}));
  EXPECT_EQ(e.Caption(), "Мой заголовок");
  EXPECT_TRUE(Part(e, "lblCaption").Visible());
  EXPECT_GT(Part(e, "lblTitle", 0).Top(), 120);  // laid out below the caption now

  journal.lines.clear();
  e.CaptionList(Texts({"Первый", "Второй"}));
  input::DblClick(Part(e, "lblCaption"));
  ASSERT_TRUE(List().Visible());
  EXPECT_FALSE(List().HasFocus());
  EXPECT_DOUBLE_EQ(List().Top(), Part(e, "lblCaption").Top() + Part(e, "lblCaption").Height());
  Key(ui::vbKeyBack);
  EXPECT_EQ(Box().Text(), "");
  Type("втор");
  EXPECT_EQ(List().ListIndex(), 1);
  Key(ui::vbKeyReturn);
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"ChangeCaption 1 «Второй»"}));
  EXPECT_EQ(e.CapLstIndex(), 1);
  EXPECT_EQ(e.Caption(), "Второй");
  // The host keeps the old caption.
  e.OnChangeCaption = [](int32_t&, std::string&, bool& ok) { ok = false; };
  input::DblClick(Part(e, "lblCaption"));
  Key(ui::vbKeyUp);  // the list moves up and takes the focus
  EXPECT_EQ(List().ListIndex(), 0);
  EXPECT_TRUE(List().HasFocus());
  Key(ui::vbKeyReturn);
  EXPECT_FALSE(Box().Visible());
  EXPECT_EQ(e.Caption(), "Второй");
}

TEST_F(EditingTest, ClearDuringAnEditDropsItWithoutEvents) {
  e.AddItem("A", Variant(1), Code(3));
  e.RePaint();
  Open(0);
  Type("5");
  journal.lines.clear();
  e.Clear();
  EXPECT_FALSE(Box().Visible());
  EXPECT_TRUE(journal.lines.empty());
  EXPECT_TRUE(e.EndEdit(true));
  // A host that empties the control inside Change gets no EditFinished for the row that went.
  e.AddItem("B", Variant(1), Code(3));
  e.RePaint();
  e.OnChange = [&](int16_t, Variant&, std::string&, bool&) { e.Clear(); };
  Open(0);
  Type("6");
  Key(ui::vbKeyReturn);
  EXPECT_EQ(e.ItemCount(), 0);
  EXPECT_EQ(std::count(journal.lines.begin(), journal.lines.end(), "EditFinished 0"), 0);
}

}  // namespace
}  // namespace rowedit_test
