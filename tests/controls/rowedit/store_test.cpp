// Creation, a newly placed control, the stored properties and the end of the control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/rowedit/qrnedit.h"
#include "rowedit_testing.h"

namespace rowedit_test {
namespace {

using stx::Variant;

// Common ground for the tests: a host window with one control in it. The tests call Show() on the
// host before they touch the control, and rows, properties and handlers are then set through e.
class StoreTest : public EditorTest {
 protected:
  HostF<QRNEdit> f;
  // Bound to a member of f, so it must stay declared after f: members are initialised in the order
  // of their declaration.
  QRNEdit& e = f.edt;
};

// The order counts as well as the names: the first test compares the whole list with the order in
// which WriteProperties offers its properties to the bag. A new stored property needs its name
// here at the matching place.
const std::vector<std::string> kStoredNames = {
    "Delimiter",    "SpaceFld",      "CanEditValue", "CanEditTitle",   "CanEditCaption", "Enabled",
    "FontCaption",  "FontCommand",   "FontTitle",    "FontValue",      "ColorBorder",    "ColorBack",
    "ColorBkSlt",   "ColorCaption",  "ColorCmdFr",   "ColorCmdBk",     "ColorTitle",     "ColorValue",
    "ColorValueLock", "ColorEditErr", "ColorEditFr", "ColorEditBk",    "BorderWidth",    "TitleItem",
    "TitleCmd",     "Caption",       "ViewOnly",     "MaxTtlWidth",    "TtlAlignment",   "ValAlignment"};

TEST_F(StoreTest, AControlLoadedWithoutStoredPropertiesHasTheDefaults) {
  f.Show();
  EXPECT_TRUE(e.CanEditValue());
  EXPECT_FALSE(e.CanEditTitle());
  EXPECT_FALSE(e.CanEditCaption());
  EXPECT_FALSE(e.ViewOnly());
  EXPECT_EQ(e.Delimiter(), "|");
  EXPECT_EQ(e.SpaceFld(), 120);
  EXPECT_EQ(e.ColorBack(), 0xFFFFFF);
  EXPECT_EQ(e.ColorBkSlt(), 0xFFFFFF);
  EXPECT_EQ(e.ColorCmdFr(), 0xFFFFFF);
  EXPECT_EQ(e.ColorCmdBk(), 0);
  EXPECT_EQ(e.ColorEditErr(), 0xFF);
  EXPECT_EQ(e.ColorEditFr(), 0);
  EXPECT_EQ(e.ColorEditBk(), 0xFFFFFF);
  EXPECT_EQ(e.BorderWidth(), 0);
  EXPECT_EQ(e.Caption(), "");
  EXPECT_EQ(e.ItemCount(), 0);
  EXPECT_EQ(e.CurItem(), -1);
  EXPECT_EQ(e.FontTitle(), e.GetFont());
  // Nothing differs from a default, so nothing is stored, in the order of the table.
  ui::PropertyBag bag;
  e.WriteProperties(bag);
  EXPECT_TRUE(bag.Empty());
  // Order() lists a property even when its value equalled the default and was not kept, so it is
  // full while Empty() holds.
  EXPECT_EQ(bag.Order(), kStoredNames);
}

TEST_F(StoreTest, StoredPropertiesGoBackAsTheyCame) {
  f.Show();
  // With ";" in force "A;B" below means two rows, 0 and 1. The reading side needs the delimiter
  // before the titles too, and it stands first in kStoredNames.
  e.Delimiter(";");
  e.SpaceFld(60);
  e.CanEditTitle(true);
  e.FontTitle(FontOf(12));
  e.ColorBack(0x00C0C0);
  e.ColorEditBk(0x00FFFF);
  e.BorderWidth(1);
  e.TitleItem("A;B");
  e.TitleCmd("Чтение;Запись");
  e.Caption("Параметры");
  e.MaxTtlWidth(900);
  e.ValAlignment(-1, 1);
  ui::PropertyBag bag;
  e.WriteProperties(bag);
  EXPECT_TRUE(bag.Has("Delimiter"));
  // Still at its default of true, so the bag holds no entry for it, unlike the changed delimiter.
  EXPECT_FALSE(bag.Has("CanEditValue"));
  EXPECT_TRUE(bag.ReadProperty("TitleItem", Variant("")).Same(Variant("A;B")));

  // A second control that was never set up by hand, so the changed values found in it can only
  // have come through the bag.
  HostF<QRNEdit> g;
  g.Show();
  std::vector<std::string> announced;
  g.edt.OnPropertyChanged = [&](const std::string& p) { announced.push_back(p); };
  g.edt.ReadProperties(bag);
  EXPECT_TRUE(announced.empty());
  EXPECT_EQ(g.edt.Delimiter(), ";");
  EXPECT_EQ(g.edt.SpaceFld(), 60);
  EXPECT_TRUE(g.edt.CanEditTitle());
  EXPECT_EQ(g.edt.FontTitle(), FontOf(12));
  // The stored font has reached the label of row 1 itself, not just the property, although no
  // layout has run yet.
  EXPECT_DOUBLE_EQ(Part(g.edt, "lblTitle", 1).Height(), LabelHeight(12));
  EXPECT_EQ(g.edt.ColorBack(), 0x00C0C0);
  EXPECT_EQ(g.edt.ColorEditBk(), 0x00FFFF);
  EXPECT_EQ(g.edt.BorderWidth(), 1);
  EXPECT_EQ(g.edt.TitleItem(), "A;B");
  EXPECT_EQ(g.edt.Text(1), "Знач.1");  // stored rows are titles only
  EXPECT_EQ(g.edt.TitleCmd(), "Чтение;Запись");
  EXPECT_EQ(g.edt.Caption(), "Параметры");
  EXPECT_EQ(g.edt.MaxTtlWidth(), 900);
  // The alignment was set under index -1 alone; row 0, made from the stored titles, has it as
  // well.
  EXPECT_EQ(g.edt.ValAlignment(-1), 1);
  EXPECT_EQ(g.edt.ValAlignment(0), 1);
  // Reading lays nothing out: the next resize or RePaint does.
  EXPECT_FALSE(Part(g.edt, "lblTitle", 0).Visible());
  g.edt.RePaint();
  EXPECT_TRUE(Part(g.edt, "lblTitle", 0).Visible());

  // Storing the restored control must keep and leave out the same names as the first time. Only
  // presence is compared here; the values were checked above.
  ui::PropertyBag again;
  g.edt.WriteProperties(again);
  for (const auto& name : kStoredNames) EXPECT_EQ(again.Has(name), bag.Has(name)) << name;
}

TEST_F(StoreTest, AnEmptyStoredDelimiterReadsAsTheBar) {
  f.Show();
  ui::PropertyBag bag;
  bag.Put("Delimiter", Variant(""));
  // A negative width is raised to 0 on reading; it does not fall back to the default of 120.
  bag.Put("SpaceFld", Variant(-5.0f));
  e.ReadProperties(bag);
  EXPECT_EQ(e.Delimiter(), "|");
  EXPECT_EQ(e.SpaceFld(), 0);
}

TEST_F(StoreTest, ANewlyPlacedControlTakesTheWindowsColoursAndName) {
  f.Show();
  // The window's colours and font are set before InitProperties, which copies them into the
  // control.
  f.BackColor(0xC0C0C0);
  f.ForeColor(0);
  f.SetFont(FontOf(10, "Tahoma"));
  // The path of a new control differs from that of a loaded one: here CanEditValue ends up false,
  // while a control loaded with nothing stored has it true.
  e.InitProperties();
  EXPECT_EQ(e.Caption(), "edtPrm");
  EXPECT_TRUE(Part(e, "lblCaption").Visible());
  EXPECT_EQ(Part(e, "lblCaption").ForeColor(), 0);
  EXPECT_EQ(e.ColorCmdFr(), 0xC0C0C0);  // the commands show the window's colours swapped
  EXPECT_EQ(e.ColorCmdBk(), 0);
  EXPECT_EQ(e.ColorBack(), 0xC0C0C0);
  EXPECT_EQ(e.BackColor(), 0xC0C0C0);
  EXPECT_FALSE(e.CanEditValue());  // a new control edits nothing until allowed
  EXPECT_EQ(e.FontValue(), FontOf(10, "Tahoma"));
  EXPECT_EQ(e.Delimiter(), "|");
  EXPECT_EQ(e.SpaceFld(), 120);
}

TEST_F(StoreTest, TheEndDropsTheEditRaisesFinitaAndEmpties) {
  f.Show();
  e.AddItem("Число", Variant(1), Variant::FromLong(3));
  e.AddCmd("OK");
  e.RePaint();
  std::vector<std::string> events;
  // The handlers are attached after the rows are in place, so the list holds only what the edit
  // and the end of the control raise.
  e.OnChange = [&](int16_t, Variant&, std::string&, bool&) { events.push_back("Change"); };
  e.OnEditFinished = [&](int16_t) { events.push_back("EditFinished"); };
  e.OnFinita = [&] { events.push_back("Finita"); };
  e.StartEdit(0);
  // Leaves an edit open with typed text. Had Terminate committed it or closed it in the usual way,
  // "Change" or "EditFinished" would stand in the list beside "Finita".
  ui::input::Type(f, "5");
  e.Terminate();
  EXPECT_EQ(events, (std::vector<std::string>{"Finita"}));
  EXPECT_EQ(e.ItemCount(), 0);
  EXPECT_EQ(e.CmdCount(), 0);
  EXPECT_FALSE(Part<ui::TextBox>(e, "EditVal").Visible());
}

TEST_F(StoreTest, TheWindowsNextLoadStartsTheControlAfresh) {
  f.Show();
  e.AddItem("Число", Variant(1), Variant::FromLong(3));
  e.AddItem("Ещё", Variant(2), Variant::FromLong(3));
  e.CanEditTitle(true);
  f.Unload();
  // Touching the control loads its window again, and with it a fresh control.
  EXPECT_EQ(e.ItemCount(), 0);
  EXPECT_FALSE(e.CanEditTitle());
  // AddItem returns the index of the new row: 0 shows that the two earlier rows are gone, as
  // otherwise it would be 2.
  EXPECT_EQ(e.AddItem("Новая", Variant(1), Variant::FromLong(3)), 0);
}

}  // namespace
}  // namespace rowedit_test
