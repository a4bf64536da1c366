// The parameter panel as its container sees it: the defaults of a new panel, the saved properties, the change
// notifications, and the late-bound calls by dispatch identifier with the numbered events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/panel/editprm.h"
#include "panel_testing.h"
#include "platform/ui/ui.h"

namespace {

namespace ui = stx::ui;
namespace panel = stx::panel;
using OvEditPr::EditPrm;
using stx::Variant;

// A host that sets its colours and font only in its own Design, so the values a panel has right
// after loading can be told from the ones InitProperties takes from the form later. The panel is
// built as a member with the form as container, and its name prmRig becomes its first caption.
class HostF : public ui::Form {
 public:
  HostF() : Form("HostF") {}
  EditPrm prm{this, "prmRig"};

 protected:
  void Design() override {
    BackColor(ui::RGB(10, 20, 30));
    ForeColor(ui::RGB(40, 50, 60));
    ui::Font f;
    f.name = "Arial";
    f.size = 9;
    SetFont(f);
    Move(0, 0, 5000, 5000);
  }
};

class EditPrmProps : public stx::uitest::UiTest {
 protected:
  // Here ui is the headless backend pointer the fixture inherits, not the namespace alias. Install
  // copies both maps into its callbacks, so the temporary Metrics may end with this statement.
  void SetUp() override { paneltest::Metrics().Install(*ui); }
};

TEST_F(EditPrmProps, ANewPanelTakesTheContainersAmbientProperties) {
  EditPrm prm;  // by name, no container
  // With no container to give it a name, the panel starts with its class name as caption.
  EXPECT_EQ(prm.Caption(), "EditPrm");
  HostF f;
  f.Show();
  // The design runs when the form loads, before the form's own design: the ambient values are the form's defaults.
  EditPrm& p = f.prm;
  EXPECT_EQ(p.Caption(), "prmRig");
  EXPECT_EQ(p.SpaceFld(), 120.0f);
  EXPECT_EQ(p.ColorCommand(), ui::vbButtonText);
  EXPECT_EQ(p.ColorCmdMark(), ui::vbYellow);
  EXPECT_EQ(p.ColorCommandBack(), ui::vbButtonFace);
  EXPECT_EQ(p.ColorValMark(), ui::vbRed);
  EXPECT_EQ(p.lblCaption.ForeColor(), ui::vbButtonText);
  EXPECT_TRUE(p.Enabled());
  EXPECT_FALSE(p.Marked());
  // The fixed look of the constituents.
  EXPECT_EQ(p.lblTitle[0].Caption(), "Назв.");
  EXPECT_EQ(p.lblValue[0].Caption(), "Знач.");
  EXPECT_EQ(p.lblCommand[0].Caption(), "Применить");
  // With mnemonics off, an ampersand in a value such as "a&b" is shown as a character instead of
  // underlining the next letter.
  EXPECT_FALSE(p.lblValue[0].UseMnemonic());
  EXPECT_EQ(p.lblValue[0].MousePointer(), ui::vbCustom);
  EXPECT_FALSE(p.lblValue[0].MouseIcon().Empty());
  EXPECT_EQ(p.lblCommand[0].BackStyle(), ui::vbOpaque);
  EXPECT_EQ(p.lblTitle[0].BackStyle(), ui::vbTransparent);
  EXPECT_EQ(p.lblCaption.Alignment(), ui::vbCenter);
  EXPECT_FALSE(p.EditVal.Visible());
  EXPECT_FALSE(p.ListVal.Visible());
  EXPECT_EQ(p.EditVal.BorderStyle(), 0);
  // A new panel placed by the host from the ambient values it has now.
  p.InitProperties();
  // HostF's Design has run by now, so the ambient values are the form's own. The one ambient text
  // colour goes to both titles and values, and the one font reaches the title, the commands and
  // the edit box.
  EXPECT_EQ(p.BackColor(), ui::RGB(10, 20, 30));
  EXPECT_EQ(p.ColorTitle(), ui::RGB(40, 50, 60));
  EXPECT_EQ(p.ColorValue(), ui::RGB(40, 50, 60));
  EXPECT_EQ(p.FontTitle().name, "Arial");
  EXPECT_EQ(p.FontCommand().name, "Arial");
  EXPECT_EQ(p.EditVal.GetFont().name, "Arial");
}

// Each setter is called once and the whole list is compared in call order, so a setter that stays
// silent, notifies twice or also reports a second property fails here.
TEST_F(EditPrmProps, EverySetterNotifiesTheContainer) {
  EditPrm prm;
  std::vector<std::string> changed;
  // Hooked after construction, so nothing the constructor does gets into the list.
  prm.OnPropertyChanged = [&](const std::string& name) { changed.push_back(name); };
  prm.Caption("К");
  prm.TitlePrm("a,b");
  prm.TitleCmd("x,y");
  prm.SpaceFld(60);
  // A new panel is already enabled, yet the notice is expected: a setter reports the assignment,
  // not a difference in value.
  prm.Enabled(true);
  prm.FontTitle(ui::Font{});
  prm.FontValue(ui::Font{});
  prm.FontCommand(ui::Font{});
  prm.BackColor(1);
  prm.ForeColor(2);
  prm.ColorTitle(3);
  prm.ColorValue(4);
  prm.ColorValMark(5);
  prm.ColorCommand(6);
  prm.ColorCmdMark(7);
  prm.ColorCommandBack(8);
  prm.BorderStyle(OvEditPr::BStyleVal::FixedSingle);
  EXPECT_EQ(changed, (std::vector<std::string>{"Caption", "TitlePrm", "TitleCmd", "SpaceFld", "Enabled",
                                                "FontTitle", "FontValue", "FontCommand", "BackColor", "ForeColor",
                                                "ColorTitle", "ColorValue", "ColorValMark", "ColorCommand",
                                                "ColorCmdMark", "ColorCommandBack", "BorderStyle"}));
  // ForeColor is also the caption line's colour.
  EXPECT_EQ(prm.lblCaption.ForeColor(), 2);
  // The mark colours are stored only.
  EXPECT_EQ(prm.lblValue[0].ForeColor(), 4);
  EXPECT_EQ(prm.lblCommand[0].ForeColor(), 6);
  EXPECT_EQ(prm.lblCommand[0].BackColor(), 8);
}

TEST_F(EditPrmProps, SavedPropertiesLeaveOutDefaultsAndReadBack) {
  EditPrm a;
  ui::PropertyBag bag;
  // The caption of a new panel is its name, while the default for saving is the empty text.
  // Without this line Caption would be in the bag next to BackColor.
  a.Caption("");
  a.WriteProperties(bag);
  // Everything at its default but the back colour, whose default is &H80000012.
  EXPECT_EQ(bag.Names(), (std::vector<std::string>{"BackColor"}));

  a.SpaceFld(60);
  a.ColorCmdMark(ui::vbGreen);
  a.ColorValMark(ui::vbBlue);
  a.ColorTitle(ui::RGB(1, 2, 3));
  a.BorderStyle(OvEditPr::BStyleVal::FixedSingle);
  a.TitlePrm("Первый, Второй");
  a.TitleCmd("Пуск,Стоп");
  a.Caption("Насос");
  a.FontValue(paneltest::FontNamed("Value"));
  a.Enabled(false);
  bag.Clear();
  a.WriteProperties(bag);
  // The names come in the panel's own writing order, not in the order of the assignments:
  // ColorTitle was set after ColorValMark but is written before it. Properties left at their
  // defaults, such as ColorValue and ForeColor, stay out.
  EXPECT_EQ(bag.Names(), (std::vector<std::string>{"SpaceFld", "Enabled", "FontValue", "BackColor", "ColorCmdMark",
                                                    "ColorTitle", "ColorValMark", "BorderStyle", "TitlePrm",
                                                    "TitleCmd", "Caption"}));

  EditPrm b;
  b.ReadProperties(bag);
  EXPECT_EQ(b.SpaceFld(), 60.0f);
  EXPECT_FALSE(b.Enabled());
  EXPECT_EQ(b.FontValue().name, "Value");
  // Element 1 exists only because the saved TitlePrm made two rows, so this checks that the saved
  // font reaches the labels of added rows and not just the first one.
  EXPECT_EQ(b.lblValue[1].GetFont().name, "Value");
  EXPECT_EQ(b.ColorCmdMark(), ui::vbGreen);
  EXPECT_EQ(b.ColorValMark(), ui::vbBlue);
  EXPECT_EQ(b.ColorTitle(), ui::RGB(1, 2, 3));
  EXPECT_EQ(b.lblTitle[1].ForeColor(), ui::RGB(1, 2, 3));
  EXPECT_EQ(b.BorderStyle(), OvEditPr::BStyleVal::FixedSingle);
  EXPECT_EQ(b.RowCount(), 2);
  EXPECT_EQ(b.lblTitle[1].Caption(), "Второй");
  EXPECT_EQ(b.CmdCount(), 2);
  EXPECT_EQ(b.Caption(), "Насос");
  // An empty bag reads as the defaults.
  EditPrm c;
  c.ReadProperties(ui::PropertyBag{});
  // Reading falls back on the same default that writing leaves out. If the two differed, a panel
  // whose back colour is vbButtonText would save nothing and come back in another colour.
  EXPECT_EQ(c.BackColor(), ui::vbButtonText);
  EXPECT_EQ(c.Caption(), "");
  EXPECT_EQ(c.SpaceFld(), 120.0f);
}

TEST_F(EditPrmProps, AControlArrayElementStartsFromTheSavedPropertiesOfTheFirst) {
  class ArrayF : public ui::Form {
   public:
    ArrayF() : Form("ArrayF") {}
    ui::ControlArray<EditPrm> prm{this, "prm", 1};
  } f;
  f.Show();
  f.prm[0].TitlePrm("a,b,c");
  f.prm[0].SpaceFld(30);
  // The array is built with element 0 alone. Load(1) adds the second element and gives it the
  // saved properties of the first, so "a,b,c" makes three rows there too.
  EditPrm& p = f.prm.Load(1);
  // A loaded element starts hidden, and the host has to show it.
  EXPECT_FALSE(p.Visible());
  EXPECT_EQ(p.RowCount(), 3);
  EXPECT_EQ(p.SpaceFld(), 30.0f);
  // Caption is one of the saved properties, so the new element shows the name of its source, not
  // prm(1).
  EXPECT_EQ(p.Caption(), "prm(0)");
}

// A client bound by number depends on these ids, so a member must keep its id even if its name
// stays the same. Methods start at 0x6003 and properties at 0x6803, the latter counting down in
// table order. Caption, BackColor, ForeColor and BorderStyle use the negative stock ids of OLE
// controls.
TEST_F(EditPrmProps, TheDispatchTableHoldsEveryMemberInInterfaceOrder) {
  EditPrm prm;
  const std::pair<const char*, int32_t> expected[] = {
      {"lblCommand_Click", 0x60030010}, {"StartEdit", 0x60030011},   {"RePaint", 0x6003001D},
      {"Caption", -518},                {"TitlePrm", 0x6803000E},    {"TitleCmd", 0x6803000D},
      {"SpaceFld", 0x6803000C},         {"Enabled", 0x6803000B},     {"FontTitle", 0x6803000A},
      {"FontValue", 0x68030009},        {"FontCommand", 0x68030008}, {"BackColor", -501},
      {"ForeColor", -513},              {"ColorTitle", 0x68030007},  {"ColorValue", 0x68030006},
      {"ColorValMark", 0x68030005},     {"ColorCommand", 0x68030004}, {"ColorCmdMark", 0x68030003},
      {"ColorCommandBack", 0x68030002}, {"MarkClear", 0x6003001E},   {"BorderStyle", -504},
      {"Text", 0x68030001},             {"Value", 0x68030000},       {"Clear", 0x6003001F},
      {"AddCmd", 0x60030020},           {"AddPrm", 0x60030021},
  };
  // Fatal on purpose: the loop below indexes Members() by the length of the expected table.
  ASSERT_EQ(prm.Members().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_STREQ(prm.Members()[i].name, expected[i].first);
    EXPECT_EQ(prm.Members()[i].dispId, expected[i].second) << expected[i].first;
  }
  int32_t id = 0;
  // The name is given in lower case to show that the lookup ignores case, as Basic does.
  EXPECT_TRUE(prm.GetIDOfName("addprm", id));
  EXPECT_EQ(id, 0x60030021);
  EXPECT_FALSE(prm.GetIDOfName("Refresh", id));
  ASSERT_EQ(prm.Events().size(), 4u);
  EXPECT_STREQ(prm.Events()[2].name, "Change");
}

TEST_F(EditPrmProps, AHostBuildsAndReadsThePanelLateBound) {
  EditPrm prm;
  // The argument list is taken by value, so each call can be written with a braced list and the
  // dispatcher works on a copy of its own.
  auto call = [&](const char* name, int kind, std::vector<Variant> args, Variant* result = nullptr) {
    return prm.InvokeByName(name, kind, args, result);
  };
  EXPECT_EQ(call("Clear", panel::kMethod, {}), 0);
  EXPECT_EQ(call("AddPrm", panel::kMethod, {Variant("Адрес"), Variant(300), Variant(int16_t(17))}), 0);
  EXPECT_EQ(call("AddPrm", panel::kMethod, {Variant("Имя"), Variant("Насос")}), 0);
  // A byte row needs a number, so this call adds nothing and the panel keeps the two rows made
  // above.
  EXPECT_EQ(call("AddPrm", panel::kMethod, {Variant("Плохо"), Variant("x"), Variant(17)}), panel::kErrTypeMismatch);
  EXPECT_EQ(call("AddPrm", panel::kMethod, {Variant("Мало")}), panel::kErrArgNotOptional);
  EXPECT_EQ(call("AddCmd", panel::kMethod, {Variant("Пуск")}), 0);
  EXPECT_EQ(call("RePaint", panel::kMethod, {}), 0);
  Variant out;
  // 300 is &H12C, and a byte row shows the low byte, &H2C.
  EXPECT_EQ(call("Text", panel::kPropGet, {Variant(0)}, &out), 0);
  EXPECT_TRUE(out.Same(Variant("&H2C")));
  // A property put takes the index first and the new value last. AddPrm had kept 300 as given;
  // this put turns it into the byte 44 that is read back below.
  EXPECT_EQ(call("Value", panel::kPropPut, {Variant(0), Variant(300)}), 0);
  std::vector<Variant> none;
  EXPECT_EQ(prm.Invoke(0x68030000, panel::kPropGet, none, &out), panel::kErrArgNotOptional);
  std::vector<Variant> args{Variant(0)};
  EXPECT_EQ(prm.Invoke(0x68030000, panel::kPropGet, args, &out), 0);
  EXPECT_TRUE(out.Same(Variant(uint8_t(44))));
  // A row that does not exist is no error for a read: the call succeeds and gives Null. Only a
  // missing index argument fails.
  EXPECT_EQ(call("Value", panel::kPropGet, {Variant(9)}, &out), 0);
  EXPECT_TRUE(out.IsNull());
  // A negative spacing is accepted and kept as 0, so the put reports success.
  EXPECT_EQ(call("SpaceFld", panel::kPropPut, {Variant(-5)}), 0);
  EXPECT_EQ(call("SpaceFld", panel::kPropGet, {}, &out), 0);
  EXPECT_TRUE(out.Same(Variant(0.0f)));
  // Fonts cross as objects.
  EXPECT_EQ(call("FontTitle", panel::kPropPutRef, {panel::MakeFont(paneltest::FontNamed("Title"))}), 0);
  EXPECT_EQ(call("FontTitle", panel::kPropGet, {}, &out), 0);
  ASSERT_TRUE(out.ObjectAs<panel::FontObj>());
  EXPECT_EQ(out.ObjectAs<panel::FontObj>()->font.name, "Title");
  EXPECT_EQ(call("FontTitle", panel::kPropPut, {Variant(5)}), panel::kErrTypeMismatch);
  // Errors of the calls.
  EXPECT_EQ(call("StartEdit", panel::kMethod, {Variant(5)}), panel::kErrNoSuchElement);
  EXPECT_EQ(call("BorderStyle", panel::kPropPut, {Variant(2)}), panel::kErrInvalidProperty);
  // The member exists but only as a method, so the error differs from the one for an unknown name
  // or id.
  EXPECT_EQ(call("MarkClear", panel::kPropGet, {}), panel::kErrWrongArgs);
  EXPECT_EQ(call("Nothing", panel::kMethod, {}), panel::kErrNoSuchMember);
  EXPECT_EQ(prm.Invoke(0x12345, panel::kMethod, args, nullptr), panel::kErrNoSuchMember);
}

TEST_F(EditPrmProps, NumberedEventsCarryTheirArgumentsBothWays) {
  // Declared before the form: the panel's end raises Finita into the handler too.
  std::vector<std::pair<int32_t, std::vector<Variant>>> seen;
  class HostPanelF : public ui::Form {
   public:
    HostPanelF() : Form("HostPanelF") {}
    EditPrm prm{this, "prm"};
  } f;
  f.Show();
  EditPrm& prm = f.prm;
  prm.AddPrm("Число", Variant(1), OvEditPr::kRowLong);
  prm.AddCmd("Пуск");
  prm.RePaint();
  // The arguments come by reference, and what the handler leaves in args[1] is the host's answer
  // to the panel. The list is copied into seen first, so the record still holds the True that was
  // sent.
  prm.OnDispEvent = [&](int32_t id, std::vector<Variant>& args) {
    seen.emplace_back(id, args);
    if (id == OvEditPr::kEvChange) args[1] = Variant(false);  // the host refuses the entry
  };
  ASSERT_EQ(prm.StartEdit(0), 0);
  prm.EditVal.Text("2");
  std::vector<Variant> idx{Variant(int16_t(0))};
  // A command click first tries to commit the open editor. Change goes out for row 0, and the
  // answer False stops the click before EditFinished and CmdPress.
  EXPECT_EQ(prm.Invoke(0x60030010, panel::kMethod, idx, nullptr), 0);  // lblCommand_Click(0)
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, OvEditPr::kEvChange);
  EXPECT_TRUE(seen[0].second[0].Same(Variant(int16_t(0))));
  EXPECT_TRUE(seen[0].second[1].Same(Variant(true)));
  EXPECT_EQ(prm.EditRow(), 0) << "refused: still in edit, no CmdPress";
  prm.OnDispEvent = [&](int32_t id, std::vector<Variant>& args) { seen.emplace_back(id, args); };
  // The same click with a handler that leaves True in place goes all the way: Change, EditFinished
  // and CmdPress take the count from 1 to 4.
  EXPECT_EQ(prm.Invoke(0x60030010, panel::kMethod, idx, nullptr), 0);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].first, OvEditPr::kEvChange);
  EXPECT_EQ(seen[2].first, OvEditPr::kEvEditFinished);
  EXPECT_EQ(seen[3].first, OvEditPr::kEvCmdPress);
}

TEST_F(EditPrmProps, TheEndOfThePanelRaisesFinita) {
  int finita = 0;
  std::vector<int32_t> ids;
  {
    // The inner block ends the panel while the counter and the list are still alive, since both
    // handlers run during its destruction. The typed callback and the numbered event are each
    // expected once.
    EditPrm prm;
    prm.OnFinita = [&] { ++finita; };
    prm.OnDispEvent = [&](int32_t id, std::vector<Variant>&) { ids.push_back(id); };
  }
  EXPECT_EQ(finita, 1);
  EXPECT_EQ(ids, (std::vector<int32_t>{OvEditPr::kEvFinita}));
}

}  // namespace
