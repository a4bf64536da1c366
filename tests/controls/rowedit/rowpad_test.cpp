// The RowPad library, linked as the program links it: EditCtl created by its ProgID and hosted on a window, where it
// differs from QRNEdit (types, keys at release, single clicks, two editor colours), VarItemC and RowPadCnsM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/rowedit/rowpad.h"
#include "platform/com/factory.h"
#include "rowedit_testing.h"

namespace rowedit_test {
namespace {

using RowPad::EditCtl;
using stx::Variant;
namespace input = ui::input;

Variant Texts(std::vector<std::string> items) {
  Variant::Array a;
  for (auto& s : items) a.emplace_back(s);
  return Variant(std::move(a));
}

class BareF : public ui::Form {
 public:
  BareF() : Form("BareF") {}

 protected:
  void Design() override { Move(0, 0, 9000, 9000); }
};

class RowPadTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    RowPad::RegisterClasses();
    f.Show();
    e.CanEditValue(true);
  }
  ui::TextBox& Box() { return Part<ui::TextBox>(e, "EditVal"); }
  ui::ListBox& List() { return Part<ui::ListBox>(e, "ListVal"); }
  ui::Label& Value(int i) { return Part(e, "lblValue", i); }

  HostF<EditCtl> f;
  EditCtl& e = f.edt;
};

TEST_F(RowPadTest, TheControlIsMadeByItsProgIdAndPlacedOnAWindow) {
  std::string error;
  auto ctl = stx::com::CreateObjectAs<EditCtl>("rowpad.editctl", &error);
  ASSERT_NE(ctl, nullptr) << error;
  BareF w;
  w.Show();
  ctl->SetContainer(w);
  ctl->Move(0, 0, 4000, 1000);
  ctl->InitProperties();
  EXPECT_EQ(ctl->Caption(), "EditCtl");
  EXPECT_EQ(ctl->ColorErr(), 0xFF);
  EXPECT_EQ(ctl->ColorNormal(), 0);
  EXPECT_EQ(ctl->AddItem("Имя", Variant("abc")), 0);
  ctl->TitleCmd("Применить|Отмена");
  ctl->RePaint();
  EXPECT_TRUE(Part(*ctl, "lblCommand", 1).Visible());
  EXPECT_EQ(ctl->TitleCmd(), "Применить|Отмена");
  ctl.reset();  // the window lets go of it
  EXPECT_TRUE(w.Controls().empty());
  auto item = stx::com::CreateObjectAs<RowPad::VarItemC>("RowPad.VarItemC");
  EXPECT_NE(item, nullptr);
}

TEST_F(RowPadTest, AddItemTakesTheTypeAsVarItemCDoes) {
  EXPECT_EQ(e.AddItem("16 бит", Variant("x"), Variant(int16_t(8))), -1);
  EXPECT_EQ(e.AddItem("Десятичное", Variant(1), Variant::FromLong(QRNItemC::kDecimal)), -1);
  EXPECT_EQ(e.AddItem("Код списка", Variant(1), Variant::FromLong(QRNItemC::kList)), -1);
  EXPECT_EQ(e.AddItem("32 бит", Variant("x"), Variant::FromLong(8)), 0);
  EXPECT_EQ(e.AddItem("Без типа", Variant("y")), 1);
  EXPECT_TRUE(e.VarDsc(1).Same(Variant::FromLong(8)));
  EXPECT_EQ(e.AddItem("Список", Variant(1), Texts({"Alpha", "Beta"})), 2);
  EXPECT_TRUE(e.VarDsc(2).Same(Texts({"Alpha", "Beta"})));
  EXPECT_EQ(e.Text(2), "Beta");
  EXPECT_TRUE(e.VarDsc(7).IsEmpty());
  // Lists are set through VarDsc; a 16-bit code leaves the row untyped and empty.
  e.VarDsc(1, Texts({"x", "y"}));
  EXPECT_TRUE(e.VarDsc(1).Same(Texts({"x", "y"})));
  e.VarDsc(0, Variant(int16_t(3)));
  EXPECT_TRUE(e.VarDsc(0).IsEmpty());
  EXPECT_EQ(e.ItemCount(), 3);
  // No display precision: a double shows its general text.
  e.AddItem("Число", Variant(1.0 / 3), Variant::FromLong(5));
  EXPECT_EQ(e.Text(3), "0.333333333333333");
}

TEST_F(RowPadTest, ASingleClickOpensTheEditAndEnterCommitsWhenReleased) {
  e.AddItem("Число", Variant(1), Variant::FromLong(3));
  e.AddItem("Другое", Variant(2), Variant::FromLong(3));
  e.RePaint();
  std::vector<std::string> events;
  e.OnChange = [&](int16_t i, Variant&, std::string& s, bool&) { events.push_back(std::to_string(i) + " " + s); };
  // A click on a title while titles may not be edited does nothing, not even select the row.
  input::Click(Part(e, "lblTitle", 1));
  EXPECT_EQ(e.CurItem(), -1);
  EXPECT_FALSE(Box().Visible());
  input::Click(Value(1));
  ASSERT_TRUE(Box().Visible());
  EXPECT_EQ(e.CurItem(), 1);
  EXPECT_EQ(Box().ForeColor(), e.ColorNormal());
  EXPECT_EQ(Box().BackColor(), ui::vbWindowBackground);  // the editor keeps its own background
  input::Type(f, "42");
  f.SendKeyDown(ui::vbKeyReturn, 0);
  EXPECT_TRUE(Box().Visible());  // pressed, not yet released
  EXPECT_TRUE(events.empty());
  f.SendKeyUp(ui::vbKeyReturn, 0);
  EXPECT_FALSE(Box().Visible());
  EXPECT_EQ(events, (std::vector<std::string>{"1 42"}));
  EXPECT_EQ(e.Text(1), "42");
  // The control's own keys act at release too: Down makes row 0 current (after the last comes the first).
  f.SendKeyDown(ui::vbKeyDown, 0);
  EXPECT_EQ(e.CurItem(), 1);
  f.SendKeyUp(ui::vbKeyDown, 0);
  EXPECT_EQ(e.CurItem(), 0);
  input::Key(f, ui::vbKeyReturn);
  EXPECT_TRUE(Box().Visible());
  input::Type(f, "7");
  EXPECT_TRUE(e.EndEdit());  // the flag defaults to True
  EXPECT_EQ(e.Text(0), "7");
}

TEST_F(RowPadTest, ListAndYesNoRowsOpenTheTextBoxWithTheListBelow) {
  e.AddItem("Список", Variant(-1), Texts({"Alpha", "Beta"}));
  e.AddItem("Флаг", Variant(true), Variant::FromLong(11));
  for (int i = 0; i < 4; ++i) e.AddItem("Ниже", Variant(i), Variant::FromLong(3));
  e.RePaint();
  std::vector<std::string> events;
  e.OnNewListItem = [&](int32_t& i, Variant& v, std::string& s) {
    events.push_back("NewListItem " + std::to_string(i) + " " + stx::CStr(v) + " " + s);
  };
  input::Click(Value(0));
  ASSERT_TRUE(Box().Visible());
  ASSERT_TRUE(List().Visible());
  EXPECT_TRUE(Box().HasFocus());
  EXPECT_FALSE(List().HasFocus());
  EXPECT_EQ(List().ForeColor(), ui::vbWindowText);  // the list gets no colours of its own
  const double h = Value(0).Height();
  EXPECT_DOUBLE_EQ(List().Top(), Value(0).Top() + h);
  EXPECT_DOUBLE_EQ(List().Height(), 2 * (h - 45) + 90);
  input::Type(f, "b");
  EXPECT_EQ(List().ListIndex(), 1);
  EXPECT_EQ(Box().ForeColor(), e.ColorNormal());
  input::Type(f, "x");
  EXPECT_EQ(Box().ForeColor(), e.ColorErr());
  input::Key(f, ui::vbKeyReturn);
  EXPECT_EQ(events, (std::vector<std::string>{"NewListItem 0 -1 bx"}));
  EXPECT_EQ(e.Text(0), "bx");

  input::Click(Value(1));
  ASSERT_TRUE(Box().Visible());  // a Yes/No row opens the text box as well
  ASSERT_TRUE(List().Visible());
  EXPECT_EQ(Box().Text(), "Да");
  EXPECT_EQ(List().ListIndex(), 0);
  input::Key(f, ui::vbKeyDown);  // moves the list down and gives it the focus
  EXPECT_EQ(List().ListIndex(), 1);
  EXPECT_TRUE(List().HasFocus());
  input::Key(f, ui::vbKeyReturn);
  EXPECT_EQ(e.Text(1), "Нет");
}

TEST_F(RowPadTest, ItStoresItsOwnTwentySixProperties) {
  ui::PropertyBag bag;
  e.ColorErr(0x0000C0);
  e.WriteProperties(bag);
  const std::vector<std::string> names = {
      "Delimiter",  "SpaceFld",   "CanEditValue", "CanEditTitle", "CanEditCaption", "Enabled",    "FontCaption",
      "FontCommand", "FontTitle", "FontValue",    "ColorBorder",  "ColorBack",      "ColorBkSlt", "ColorCaption",
      "ColorCmdFr", "ColorCmdBk", "ColorTitle",   "ColorValue",   "ColorValueLock", "ColorErr",   "ColorNormal",
      "BorderWidth", "TitleItem", "TitleCmd",     "Caption",      "ViewOnly"};
  EXPECT_EQ(bag.Order(), names);
  EXPECT_TRUE(bag.Has("ColorErr"));
  HostF<EditCtl> g;
  g.Show();
  g.edt.ReadProperties(bag);
  EXPECT_EQ(g.edt.ColorErr(), 0x0000C0);
}

TEST_F(RowPadTest, VarItemCTypesByTheKindOfTheCode) {
  RowPad::VarItemC item;
  EXPECT_TRUE(item.VarDsc().IsEmpty());
  item.VarDsc(Variant(int16_t(8)));
  EXPECT_TRUE(item.VarDsc().IsEmpty());
  item.VarDsc(Variant(8.0));
  EXPECT_TRUE(item.VarDsc().IsEmpty());
  item.VarDsc(Variant::FromLong(3));
  EXPECT_TRUE(item.VarDsc().Same(Variant::FromLong(3)));
  EXPECT_TRUE(item.Text("12"));
  EXPECT_TRUE(item.Value().Same(Variant::FromLong(12)));
  EXPECT_FALSE(item.Text("abc"));
  for (int32_t code : {14, 8200, 8236, 6, -1}) {
    item.VarDsc(Variant::FromLong(code));
    EXPECT_TRUE(item.VarDsc().IsEmpty()) << code;
    EXPECT_EQ(item.Text(), "");
  }
  item.VarDsc(Variant(Variant::Array{Variant(1), Variant(2.5)}));
  EXPECT_TRUE(item.VarDsc().Same(Texts({"1", "2.5"})));
  EXPECT_TRUE(item.ValIsEmpty());
  EXPECT_TRUE(item.Text("zz"));  // a list row keeps a text it does not hold, at -1
  EXPECT_TRUE(item.Value().Same(Variant::FromLong(-1)));
  EXPECT_EQ(item.Text(), "zz");
  item.VarDsc(Variant(Variant::Array{}));
  EXPECT_TRUE(item.VarDsc().Same(Variant(Variant::Array{})));
}

TEST_F(RowPadTest, TheModuleFindsTheCaptionAsTheProgramDoes) {
  const std::vector<std::string> list = {"Один", " Два ", "Три"};
  EXPECT_EQ(RowPad::RowPadCnsM::FindInList("два", list, 0), 1);
  EXPECT_EQ(RowPad::RowPadCnsM::FindInList("Пять", list, 2), -1);
  e.CaptionList(Texts(list));
  e.Caption(" три");
  EXPECT_EQ(e.CapLstIndex(), 2);
  EXPECT_EQ(e.Caption(), "Три");
}

}  // namespace
}  // namespace rowedit_test
