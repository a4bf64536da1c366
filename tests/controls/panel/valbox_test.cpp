// The value box: its layout from the two fonts, the three mark states with their event, the mark's click and the
// caption's double click, the saved properties and the late-bound members.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/panel/valbox.h"
#include "panel_testing.h"
#include "platform/ui/ui.h"

namespace {

namespace ui = stx::ui;
namespace input = stx::ui::input;
namespace panel = stx::panel;
using OvValBox::ValBox;
using stx::Variant;

// The form is larger than the 3000 by 810 box the tests place on it, and the box is named vbFlow.
class BoxF : public ui::Form {
 public:
  BoxF() : Form("BoxF") {}
  ValBox vb{this, "vbFlow"};

 protected:
  void Design() override { Move(0, 0, 6000, 4000); }
};

// Each test starts with an unmarked box of known size and a counter of mark events at zero. The
// counter is how the tests tell a real change of the mark from a repeated value.
class ValBoxTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    f.Show();
    vb.OnMarkChanged = [this] { ++markChanged; };
    // The move gives the box its size, and so the layout that the position checks read.
    vb.Move(0, 0, 3000, 810);
  }
  BoxF f;
  // Refers into f, so it must stay declared after it.
  ValBox& vb = f.vb;
  int markChanged = 0;
};

TEST_F(ValBoxTest, TheTopRowAndTheValueShareTheHeightByTheirFonts) {
  // Both fonts Courier New 10.5: hc = hv = 280, so P = (810 - 2 x 60) / 2 rounded down.
  EXPECT_EQ(vb.P(), 345);
  // The outer margin is 60 twips, and the mark's label is a square with side P.
  EXPECT_EQ(vb.lMark.Left(), 60);
  EXPECT_EQ(vb.lMark.Top(), 60);
  EXPECT_EQ(vb.lMark.Width(), 345);
  EXPECT_EQ(vb.lMark.Height(), 345);
  EXPECT_EQ(vb.sMark.Left(), 90);
  EXPECT_EQ(vb.sMark.Top(), 90);
  // Half of P rounded down: 345 / 2 = 172.5.
  EXPECT_EQ(vb.sMark.Width(), 172);
  // The caption starts where the mark's square ends, 60 + 345, and takes the rest of the row up to
  // the right margin.
  EXPECT_EQ(vb.Title.Left(), 405);
  EXPECT_EQ(vb.Title.Top(), 60);
  EXPECT_EQ(vb.Title.Width(), 3000 - 120 - 345);
  EXPECT_EQ(vb.Title.Height(), 345);
  EXPECT_EQ(vb.TValue.Left(), 60);
  // The value begins right below the top row. Margin 60, two rows of 345 and margin 60 make up the
  // full 810.
  EXPECT_EQ(vb.TValue.Top(), 405);
  EXPECT_EQ(vb.TValue.Width(), 2880);
  EXPECT_EQ(vb.TValue.Height(), 345);
  EXPECT_EQ(vb.Height(), 810);
}

TEST_F(ValBoxTest, ABoldCaptionFontTakesAPointMore) {
  ui::Font bold = ValBox::OwnFont();
  bold.bold = true;
  vb.FontCap(bold);
  // hc = nearest(280.5 + 10.5) = 290: P = floor(690 x 290 / 570).
  EXPECT_EQ(vb.P(), 351);
  // The top row gains what the value loses: 690 - 351 leaves 339 for the value.
  EXPECT_EQ(vb.TValue.Top(), 60 + 351);
  // Caption and Value leave the layout alone.
  vb.Caption("Расход, м³/ч");
  vb.Value("12.5");
  EXPECT_EQ(vb.P(), 351);
  EXPECT_EQ(vb.Title.Caption(), "Расход, м³/ч");
  EXPECT_EQ(vb.TValue.Text(), "12.5");
  vb.FontVal(bold);
  // With both fonts bold the two heights are equal again, and so are the shares.
  EXPECT_EQ(vb.P(), 345);
}

TEST_F(ValBoxTest, AControlBelowItsMarginsGrowsToHoldThem) {
  vb.Height(100);
  // At 100 twips the height is less than the two margins of 60, so no row is left and the control
  // sets its own height to 120.
  EXPECT_EQ(vb.P(), 0);
  EXPECT_EQ(vb.Height(), 120);
}

TEST_F(ValBoxTest, TheMarkHasThreeStates) {
  struct Case {
    int16_t mark;
    bool visible, filled, underlined, valueEnabled;
  };
  // Above 0 the mark is filled and the caption underlined, at 0 it is an empty outline, below 0 it
  // is hidden. Only -1 also disables the value; -2 does not. The order matters: a new box has mark
  // 0 and no case repeats the one before it, so each case raises exactly one event.
  const Case cases[] = {
      {1, true, true, true, true},   {0, true, false, false, true}, {-1, false, false, false, false},
      {-2, false, false, false, true}, {5, true, true, true, true},
  };
  int expectedEvents = 0;
  for (const Case& c : cases) {
    // Names the mark in the message of a failed check, as all cases share the same lines.
    SCOPED_TRACE(c.mark);
    int16_t v = c.mark;
    vb.Mark(v);
    ++expectedEvents;
    EXPECT_EQ(vb.Mark(), c.mark);
    EXPECT_EQ(vb.sMark.Visible(), c.visible);
    EXPECT_EQ(vb.sMark.FillStyle(), c.filled ? ui::vbFSSolid : ui::vbFSTransparent);
    EXPECT_EQ(vb.Title.GetFont().underline, c.underlined);
    EXPECT_EQ(vb.TValue.Enabled(), c.valueEnabled);
    EXPECT_EQ(markChanged, expectedEvents);
    vb.Mark(v);  // the same value again: no event
    EXPECT_EQ(markChanged, expectedEvents);
  }
  // Colour and shape stay the same in every state; only visibility and filling change.
  EXPECT_EQ(vb.sMark.FillColor(), ui::vbRed);
  EXPECT_EQ(vb.sMark.ShapeKind(), ui::vbShapeOval);
}

TEST_F(ValBoxTest, AClickOnTheMarkTogglesIt) {
  ASSERT_TRUE(input::Click(vb.lMark));
  EXPECT_EQ(vb.Mark(), 1);
  EXPECT_EQ(markChanged, 1);
  input::Click(vb.lMark);
  EXPECT_EQ(vb.Mark(), 0);
  // A click does not just swap 0 and 1: a mark above 0, here 5, goes to 0.
  vb.SetMark(5);
  input::Click(vb.lMark);
  EXPECT_EQ(vb.Mark(), 0);
  EXPECT_FALSE(vb.Title.GetFont().underline);
  vb.SetMark(-1);
  // Setting 5 and -1 raised events too, so the count is taken afresh just before the click.
  const int before = markChanged;
  input::Click(vb.lMark);
  // A hidden mark of -1 is left as it is by a click, and no event is raised.
  EXPECT_EQ(vb.Mark(), -1);
  EXPECT_EQ(markChanged, before);
}

TEST_F(ValBoxTest, ADoubleClickOnTheCaptionIsReported) {
  int dbl = 0;
  std::vector<int32_t> ids;
  vb.OnDblClick = [&] { ++dbl; };
  vb.OnDispEvent = [&](int32_t id, std::vector<Variant>&) { ids.push_back(id); };
  input::DblClick(vb.Title);
  EXPECT_EQ(dbl, 1);
  // Clicks on the box's own surface, outside the caption, are not reported as a double click.
  input::DblClick(vb);
  input::Click(vb);
  EXPECT_EQ(dbl, 1);
  vb.SetMark(1);
  // The list holds nothing but the caption's double click and the mark change, so the clicks on
  // the surface sent no numbered event either.
  EXPECT_EQ(ids, (std::vector<int32_t>{OvValBox::kEvValBoxDblClick, OvValBox::kEvMarkChanged}));
}

TEST_F(ValBoxTest, ANewBoxTakesItsDefaults) {
  ValBox fresh(nullptr, "vbFresh");
  EXPECT_EQ(fresh.Caption(), "vbFresh");
  EXPECT_EQ(fresh.Value(), "");
  EXPECT_EQ(fresh.Mark(), 0);
  EXPECT_EQ(fresh.IdNum(), -1);
  EXPECT_EQ(fresh.ColorDsk(), ui::vbButtonFace);
  EXPECT_EQ(fresh.ColorCap(), ui::vbButtonText);
  EXPECT_EQ(fresh.ColorVal(), ui::vbButtonText);
  EXPECT_EQ(fresh.ColorFon(), ui::vbWindowBackground);
  EXPECT_FALSE(fresh.Locked());
  EXPECT_TRUE(fresh.Enabled());
  // Both fonts start out equal but are separate copies, which the underline check below depends
  // on.
  EXPECT_EQ(fresh.FontCap(), ValBox::OwnFont());
  EXPECT_EQ(fresh.FontVal(), ValBox::OwnFont());
  EXPECT_FALSE(fresh.Title.UseMnemonic());
  EXPECT_EQ(fresh.TValue.BorderStyle(), 0);
  // Underlining the caption leaves the value's font alone.
  fresh.SetMark(1);
  EXPECT_TRUE(fresh.FontCap().underline);
  EXPECT_FALSE(fresh.FontVal().underline);
}

TEST_F(ValBoxTest, SavedPropertiesLeaveOutDefaultsAndAMarkRaisesItsEventOnLoading) {
  ValBox fresh(nullptr, "vbFresh");
  ui::PropertyBag bag;
  fresh.WriteProperties(bag);
  EXPECT_EQ(bag.Size(), 0u);

  vb.Locked(true);
  vb.Caption("Температура");
  vb.Value("20.5");
  // The mark underlines the caption, so FontCap now differs from its default and is saved,
  // although no font was set here.
  vb.SetMark(1);
  vb.ColorFon(ui::vbYellow);
  vb.IdNum(7);
  vb.WriteProperties(bag);
  // The names come in the order in which the box writes them, not the order of the calls above.
  EXPECT_EQ(bag.Names(),
            (std::vector<std::string>{"Locked", "Caption", "Value", "FontCap", "Mark", "ColorFon", "IdNum"}));
  EXPECT_TRUE(bag.ReadFont("FontCap", ui::Font{}).underline);

  ValBox loaded(nullptr, "vbLoaded");
  int loadedEvents = 0;
  // The handler has to be in place before loading, as the event is raised during ReadProperties.
  loaded.OnMarkChanged = [&] { ++loadedEvents; };
  loaded.ReadProperties(bag);
  EXPECT_EQ(loadedEvents, 1);
  EXPECT_TRUE(loaded.Locked());
  // The loaded flag must also reach the inner text box, which does the actual editing.
  EXPECT_TRUE(loaded.TValue.Locked());
  EXPECT_EQ(loaded.Caption(), "Температура");
  EXPECT_EQ(loaded.Value(), "20.5");
  EXPECT_EQ(loaded.Mark(), 1);
  EXPECT_EQ(loaded.ColorFon(), ui::vbYellow);
  EXPECT_EQ(loaded.TValue.BackColor(), ui::vbYellow);
  EXPECT_EQ(loaded.IdNum(), 7);
}

TEST_F(ValBoxTest, EverySetterNotifiesTheContainer) {
  std::vector<std::string> changed;
  vb.OnPropertyChanged = [&](const std::string& name) { changed.push_back(name); };
  vb.Locked(true);
  // The box is already enabled, yet the container is told. This differs from the mark event, which
  // is raised only when the value changes.
  vb.Enabled(true);
  vb.SetMark(1);
  vb.Caption("a");
  vb.Value("b");
  vb.FontCap(ValBox::OwnFont());
  vb.FontVal(ValBox::OwnFont());
  vb.ColorDsk(1);
  vb.ColorCap(2);
  vb.ColorVal(3);
  vb.ColorFon(4);
  vb.IdNum(5);
  EXPECT_EQ(changed, (std::vector<std::string>{"Locked", "Enabled", "Mark", "Caption", "Value", "FontCap",
                                                "FontVal", "ColorDsk", "ColorCap", "ColorVal", "ColorFon",
                                                "IdNum"}));
  EXPECT_EQ(vb.ColorCap(int32_t(0x80000040)), panel::kErrInvalidProperty);
  // The refused colour leaves the 2 set above in place.
  EXPECT_EQ(vb.ColorCap(), 2);
}

TEST_F(ValBoxTest, TheDispatchTableHoldsEveryMember) {
  const std::pair<const char*, int32_t> members[] = {
      {"Locked", 0x6803000A},   {"Enabled", -514},         {"Mark", 0x68030009},     {"Caption", 0x68030008},
      {"Value", 0x68030007},    {"FontCap", 0x68030006},   {"FontVal", 0x68030005},  {"ColorDsk", 0x68030004},
      {"ColorCap", 0x68030003}, {"ColorVal", 0x68030002},  {"ColorFon", 0x68030001}, {"IdNum", 0x68030000},
  };
  // Checked before the loop, which then compares the entries one by one, order included.
  ASSERT_EQ(vb.Members().size(), std::size(members));
  for (size_t i = 0; i < std::size(members); ++i) {
    EXPECT_STREQ(vb.Members()[i].name, members[i].first);
    EXPECT_EQ(vb.Members()[i].dispId, members[i].second);
  }
  ASSERT_EQ(vb.Events().size(), 2u);
  EXPECT_EQ(vb.Events()[1].dispId, 2);
  std::vector<Variant> args{Variant(1)};
  EXPECT_EQ(vb.InvokeByName("Mark", panel::kPropPut, args, nullptr), 0);
  // The late-bound put takes the same path as the setter and raises the mark event.
  EXPECT_EQ(markChanged, 1);
  args = {Variant("Давление")};
  EXPECT_EQ(vb.InvokeByName("Caption", panel::kPropPut, args, nullptr), 0);
  Variant out;
  args.clear();
  // The lower-case name finds the member as well: names are matched without regard to letter case.
  EXPECT_EQ(vb.InvokeByName("caption", panel::kPropGet, args, &out), 0);
  EXPECT_TRUE(out.Same(Variant("Давление")));
  EXPECT_EQ(vb.InvokeByName("IdNum", panel::kPropGet, args, &out), 0);
  EXPECT_TRUE(out.Same(Variant(int16_t(-1))));
  args = {Variant("много")};
  // The text is no number, so it cannot be converted for IdNum.
  EXPECT_EQ(vb.InvokeByName("IdNum", panel::kPropPut, args, nullptr), panel::kErrTypeMismatch);
}

}  // namespace
