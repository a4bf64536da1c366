// The push button: back shape and caption placed to the twip, the marked colours as drawn, the desk, the saved
// properties, and the events of the surface and the caption.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/panel/pbutton.h"
#include "panel_testing.h"
#include "platform/ui/raster.h"
#include "platform/ui/ui.h"

namespace {

namespace ui = stx::ui;
namespace input = stx::ui::input;
namespace panel = stx::panel;
using OvValBox::PButton;
using stx::Variant;

// Holds one button on a plain form. The button is a member, so it is created with the form as its
// container before Design has run.
class ButtonsF : public ui::Form {
 public:
  ButtonsF() : Form("ButtonsF") {}
  PButton btn{this, "btnStart"};

 protected:
  void Design() override {
    // PixelAt adds only the button's own position to the point it reads and makes no allowance for
    // a form frame.
    BorderStyle(ui::vbBSNone);
    Move(0, 0, 3000, 1500);
    // White differs from the button's desk colour, vbButtonFace, so one pixel in the desk frame
    // tells an opaque desk from a transparent one.
    BackColor(ui::vbWhite);
  }
};

// Each test starts from a shown form with a 1500 by 600 twip button whose caption is 400 twips
// wide. The expected positions below are worked out from these sizes.
class PButtonTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    // The fixed text metrics go in before the form is shown, as the caption positions rest on
    // them. Here *ui is a fixture member, while ui:: still names the namespace, because a name
    // before :: is looked up only among namespaces and types.
    paneltest::Metrics().Install(*ui);
    f.Show();
    ui::Font font;
    font.size = 12;  // 288 twips high, 100 twips a character
    btn.SetFont(font);
    // Four letters at 100 twips each give a caption 400 twips wide.
    btn.Caption("Пуск");
    // At 15 twips a pixel the button starts at pixel 10 in both directions and is 100 by 40
    // pixels.
    btn.Move(150, 150, 1500, 600);
  }

  // The colour drawn at a point of the button (twips in the button).
  uint32_t PixelAt(double x, double y) {
    // The form is rendered afresh on each call, so a colour set just before is already in the
    // picture.
    const ui::Picture p = ui::RenderForm(f);
    // The cast rounds down to the pixel holding the point: y = 100 gives (150 + 100) / 15 = 16.67,
    // so row 16.
    return p.At(int((btn.Left() + x) / 15), int((btn.Top() + y) / 15));
  }

  ButtonsF f;
  // Bound to a member of f, so it has to be declared after f: members are initialised in the order
  // of their declaration.
  PButton& btn = f.btn;
};

TEST_F(PButtonTest, ALeftCaptionStartsSevenPixelsFromTheLeft) {
  // With an argument the property is set and the result is a status, 0 for success; without one
  // the value is read.
  ASSERT_EQ(btn.Alignment(0), 0);
  // A 12-point font: a margin of 4 pixels; DskWidth 2 and an outline 1 pixel wide add 3 more.
  EXPECT_EQ(btn.CaptionMargin(), 60.0f);
  // Desk frame 30, outline 15 and margin 60 add up to 105 twips.
  EXPECT_EQ(btn.lblCaption.Left(), 7 * 15);
  EXPECT_EQ(btn.lblCaption.Top(), (600 - 288) / 2.0);
  EXPECT_EQ(btn.lblCaption.Width(), 400);
  ASSERT_EQ(btn.Alignment(1), 0);
  // On the right the same 45 and 60 are taken off the free width: 1100 - 105 = 995.
  EXPECT_EQ(btn.lblCaption.Left(), (1500 - 400) - 45 - 60);
  ASSERT_EQ(btn.Alignment(2), 0);
  // Centring uses only the free width, 1100 / 2 = 550; the frame and the margin cancel out.
  EXPECT_EQ(btn.lblCaption.Left(), (1500 - 400) / 2);
  // The back shape lies inside the desk frame.
  EXPECT_EQ(btn.shpBack.Left(), 30);
  EXPECT_EQ(btn.shpBack.Top(), 30);
  // The frame is taken off on both sides: 1500 - 2 x 30 here, and 600 - 2 x 30 for the height.
  EXPECT_EQ(btn.shpBack.Width(), 1440);
  EXPECT_EQ(btn.shpBack.Height(), 540);
}

TEST_F(PButtonTest, AnAlignmentOutOfRangeIsRefused) {
  ASSERT_EQ(btn.Alignment(0), 0);
  const double left = btn.lblCaption.Left();
  // The setter refuses 3 before it stores or lays out anything, so both the value and the caption
  // stay as they were.
  EXPECT_EQ(btn.Alignment(3), panel::kErrInvalidProperty);
  EXPECT_EQ(btn.Alignment(), 0);
  EXPECT_EQ(btn.lblCaption.Left(), left);
  // A saved alignment of 3 is taken as read and puts the caption at 0.
  ui::PropertyBag bag;
  btn.WriteProperties(bag);
  PButton loaded(nullptr, "btnLoaded");
  // Replaces the 0 that WriteProperties has just saved. The last argument is the default: a value
  // equal to it is left out of the bag, and 3 differs from 2.
  bag.WriteProperty("Alignment", Variant(3), Variant(2));
  loaded.ReadProperties(bag);
  loaded.Move(0, 0, 1500, 600);
  EXPECT_EQ(loaded.Alignment(), 3);
  EXPECT_EQ(loaded.lblCaption.Left(), 0);
}

TEST_F(PButtonTest, TheOutlineWidthCountsInTheMarginEvenWhenHidden) {
  btn.Alignment(0);
  btn.BorderWidth(0);
  EXPECT_EQ(btn.BorderWidth(), 0);
  EXPECT_EQ(btn.shpBack.BorderStyle(), ui::vbBSTransparent);
  // Still 60 + 30 + 15: width 0 only makes the outline transparent, and the layout goes on
  // counting the 1 pixel it had.
  EXPECT_EQ(btn.lblCaption.Left(), 105);
  btn.BorderWidth(3);
  EXPECT_EQ(btn.BorderWidth(), 3);
  EXPECT_EQ(btn.shpBack.BorderStyle(), ui::vbBSInsideSolid);
  EXPECT_EQ(btn.shpBack.BorderWidth(), 3);
  // Margin 60, outline 3 x 15 = 45, desk frame 30.
  EXPECT_EQ(btn.lblCaption.Left(), 60 + 45 + 30);
  // A negative width hides the outline and reads back as 0, but the caption stays at 135 because
  // the last visible width, 3, still counts.
  btn.BorderWidth(-1);
  EXPECT_EQ(btn.BorderWidth(), 0);
  EXPECT_EQ(btn.lblCaption.Left(), 60 + 45 + 30);
}

TEST_F(PButtonTest, ANegativeDeskWidthStoresZero) {
  btn.DskWidth(-5);
  EXPECT_EQ(btn.DskWidth(), 0);
  // With no desk frame the shape covers the whole button.
  EXPECT_EQ(btn.shpBack.Left(), 0);
  EXPECT_EQ(btn.shpBack.Top(), 0);
  EXPECT_EQ(btn.shpBack.Width(), 1500);
  EXPECT_EQ(btn.shpBack.Height(), 600);
}

TEST_F(PButtonTest, MarkSwitchesTheDrawnColourPairs) {
  // Four different colours, so a single pixel shows which pair is in use.
  btn.ColorBack(ui::vbRed);
  btn.ColorText(ui::vbBlack);
  btn.ColorBackM(ui::vbGreen);
  btn.ColorTextM(ui::vbBlue);
  // This point lies on the shape, inside the outline, and clear of the caption, which is centred
  // at left 550 and top 156.
  EXPECT_EQ(PixelAt(300, 100), ui::ToArgb(ui::vbRed));
  btn.Mark(true);
  // Marking repaints through the shape and the label themselves; the normal pair is kept aside and
  // comes back when the mark is cleared.
  EXPECT_EQ(btn.shpBack.FillColor(), ui::vbGreen);
  EXPECT_EQ(btn.lblCaption.ForeColor(), ui::vbBlue);
  EXPECT_EQ(PixelAt(300, 100), ui::ToArgb(ui::vbGreen));
  // A new normal colour shows only once the mark is cleared.
  btn.ColorBack(ui::vbYellow);
  EXPECT_EQ(PixelAt(300, 100), ui::ToArgb(ui::vbGreen));
  btn.Mark(false);
  EXPECT_EQ(btn.shpBack.FillColor(), ui::vbYellow);
  EXPECT_EQ(btn.lblCaption.ForeColor(), ui::vbBlack);
  EXPECT_EQ(PixelAt(300, 100), ui::ToArgb(ui::vbYellow));
  // The desk frame around the shape, and its outline.
  EXPECT_EQ(PixelAt(7, 7), ui::ToArgb(ui::vbButtonFace));
  // (150 + 37) / 15 is pixel 12, the third of the button: two pixels of desk come first, then the
  // outline. Half way down, the rounded corners play no part.
  EXPECT_EQ(PixelAt(37, 300), ui::ToArgb(ui::vbActiveBorder));
}

TEST_F(PButtonTest, ATransparentDeskShowsTheContainerThrough) {
  EXPECT_TRUE(btn.DskVisible());
  btn.DskVisible(false);
  EXPECT_FALSE(btn.DskVisible());
  // The same corner pixel that is vbButtonFace with an opaque desk now has the form's white.
  EXPECT_EQ(PixelAt(7, 7), ui::ToArgb(ui::vbWhite));
}

TEST_F(PButtonTest, ColoursTheWindowSystemDoesNotKnowAreRefused) {
  const ui::Color back = btn.ColorBack(), desk = btn.ColorDesk();
  // With the top bit set the low part is a system colour index: 0x100 is refused, while 0x1E
  // further down is taken. The casts are needed because such a literal is unsigned and does not
  // fit a signed 32-bit type.
  EXPECT_EQ(btn.ColorBack(int32_t(0x80000100)), panel::kErrInvalidProperty);
  EXPECT_EQ(btn.ColorDesk(int32_t(0x01000000)), panel::kErrInvalidProperty);
  EXPECT_EQ(btn.ColorBack(), back);
  EXPECT_EQ(btn.ColorDesk(), desk);
  EXPECT_EQ(btn.ColorBack(int32_t(0x8000001E)), 0);
  EXPECT_EQ(btn.Shape(7), panel::kErrInvalidProperty);
  EXPECT_EQ(btn.Shape(), ui::vbShapeRoundedRectangle);
  EXPECT_EQ(btn.MousePointer(42), panel::kErrInvalidProperty);
  // The allowed pointers are not one unbroken range: 42 is refused, yet 99, the custom pointer, is
  // accepted.
  EXPECT_EQ(btn.MousePointer(99), 0);
  EXPECT_EQ(btn.Shape(2), 0);
  EXPECT_EQ(btn.shpBack.ShapeKind(), ui::vbShapeOval);
}

TEST_F(PButtonTest, ABorderCutsTheShapeWhileTheCaptionIsCentredInside) {
  btn.BorderStyle(OvValBox::BrdStyle::FixedSingle);
  btn.Width(1560);  // a resize lays it out
  // The border takes 60 twips off the inside: 1560 - 1500.
  EXPECT_EQ(btn.ScaleWidth(), 1500);
  // The shape is sized from the outer width less the two desk frames. Starting at 30 it reaches
  // 1530, which is 30 past the inner width, so its right edge is cut; the caption is centred in
  // the inner 1500.
  EXPECT_EQ(btn.shpBack.Width(), 1560 - 60);
  EXPECT_EQ(btn.lblCaption.Left(), (1500 - 400) / 2);
}

TEST_F(PButtonTest, CaptionAndSurfaceEventsReachTheHostInTheControlsCoordinates) {
  std::vector<std::string> log;
  btn.OnClick = [&] { log.push_back("Click"); };
  btn.OnDblClick = [&] { log.push_back("DblClick"); };
  btn.OnMouseDown = [&](int b, int s, float x, float y) {
    log.push_back("Down " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(int(x)) + " " +
                  std::to_string(int(y)));
  };
  std::vector<int32_t> ids;
  // Events also arrive here by number, whether or not the matching On... handler is set.
  btn.OnDispEvent = [&](int32_t id, std::vector<Variant>&) { ids.push_back(id); };
  // Puts the caption at left 105, which the expected coordinates are built on.
  btn.Alignment(0);
  ASSERT_TRUE(input::MouseDown(btn.lblCaption, ui::vbLeftButton, ui::vbShiftMask, 10, 20));
  // The caption's own offset is added to the point: 105 + 10 = 115 across and 156 + 20 = 176 down.
  EXPECT_EQ(log.back(), "Down 1 1 115 " + std::to_string(int(btn.lblCaption.Top()) + 20));
  ASSERT_TRUE(input::MouseDown(btn, ui::vbRightButton, 0, 5, 6));
  // A press on the surface is already in the control's coordinates and passes unchanged.
  EXPECT_EQ(log.back(), "Down 2 0 5 6");
  log.clear();
  ids.clear();
  // Without a position the click falls on the middle of the label, 200 across and 144 down, which
  // the button reports as 305 and 300.
  input::Click(btn.lblCaption);
  EXPECT_EQ(log, (std::vector<std::string>{"Down 1 0 " + std::to_string(int(105 + 200)) + " " +
                                               std::to_string(int(btn.lblCaption.Top() + 144)),
                                           "Click"}));
  // The release shows up only here, as the test sets no OnMouseUp handler.
  EXPECT_EQ(ids, (std::vector<int32_t>{OvValBox::kEvMouseDown, OvValBox::kEvMouseUp, OvValBox::kEvClick}));
  log.clear();
  input::DblClick(btn, 20.0, 20.0);
  // A double click gives one Down and one Click before the DblClick.
  EXPECT_EQ(log, (std::vector<std::string>{"Down 1 0 20 20", "Click", "DblClick"}));
}

TEST_F(PButtonTest, DisabledAtRunTimeGreysTheCaptionButLoadedDisabledDoesNot) {
  int clicks = 0;
  btn.OnClick = [&] { ++clicks; };
  // Set at run time, the property is passed on to the caption label, which then draws grey.
  btn.Enabled(false);
  EXPECT_FALSE(btn.lblCaption.Enabled());
  EXPECT_FALSE(input::Click(btn.lblCaption));
  EXPECT_FALSE(input::Click(btn));
  // Enables the label again, so that the loading half below starts from an ungreyed caption.
  btn.Enabled(true);
  ui::PropertyBag bag;
  bag.WriteProperty("Enabled", Variant(false), Variant(true));
  btn.ReadProperties(bag);
  EXPECT_FALSE(btn.Enabled());
  // Loading disables the control but leaves the label enabled. Clicks on the label are still
  // refused, because the control that holds it is disabled.
  EXPECT_TRUE(btn.lblCaption.Enabled());
  EXPECT_FALSE(input::Click(btn.lblCaption));
  EXPECT_EQ(clicks, 0);
}

TEST_F(PButtonTest, SavedPropertiesLeaveOutDefaultsAndReadBack) {
  PButton fresh(nullptr, "btnFresh");
  ui::PropertyBag bag;
  fresh.WriteProperties(bag);
  // Even the caption is left out, since a new button's caption is its own name.
  EXPECT_EQ(bag.Size(), 0u);

  btn.ColorBackM(ui::vbGreen);
  btn.ColorBorder(ui::vbBlue);
  btn.DskVisible(false);
  btn.Alignment(0);
  btn.BorderWidth(0);
  btn.DskWidth(3);
  btn.Shape(0);
  btn.MousePointer(ui::vbIbeam);
  btn.Mark(true);
  btn.WriteProperties(bag);
  // ColorBack was taken from the form before the form's own design made it white.
  EXPECT_EQ(bag.Names(), (std::vector<std::string>{"ColorBack", "ColorBackM", "ColorBorder", "Font", "DskVisible", "Alignment",
                                                    "BorderWidth", "DskWidth", "Caption", "MousePointer", "Shape",
                                                    "Mark"}));
  // The hidden outline is saved as 0, the value the getter reports, and not as the 1 the layout
  // still counts.
  EXPECT_TRUE(bag.ReadProperty("BorderWidth", Variant()).Same(Variant(int16_t(0))));
  EXPECT_TRUE(bag.ReadProperty("DskVisible", Variant()).Same(Variant(false)));

  PButton copy(nullptr, "btnCopy");
  copy.ReadProperties(bag);
  EXPECT_EQ(copy.ColorBackM(), ui::vbGreen);
  EXPECT_EQ(copy.ColorBorder(), ui::vbBlue);
  EXPECT_FALSE(copy.DskVisible());
  EXPECT_EQ(copy.Alignment(), 0);
  EXPECT_EQ(copy.BorderWidth(), 0);
  EXPECT_EQ(copy.DskWidth(), 3);
  EXPECT_EQ(copy.Shape(), 0);
  EXPECT_EQ(copy.MousePointer(), ui::vbIbeam);
  EXPECT_TRUE(copy.Mark());
  // Loading a set mark must also repaint: the shape carries the marked colour, not just the flag.
  EXPECT_EQ(copy.shpBack.FillColor(), ui::vbGreen);
  EXPECT_EQ(copy.Caption(), "Пуск");
  EXPECT_EQ(copy.GetFont().size, 12);
  // A saved DskVisible is opaque when its lowest bit is set.
  bag.WriteProperty("DskVisible", Variant(3), Variant(true));
  copy.ReadProperties(bag);
  EXPECT_TRUE(copy.DskVisible());
}

TEST_F(PButtonTest, ANewButtonTakesItsDefaults) {
  // There is no container here, so no colour can come from a form.
  PButton fresh(nullptr, "btnFresh");
  EXPECT_EQ(fresh.Caption(), "btnFresh");
  EXPECT_EQ(fresh.Alignment(), 2);
  EXPECT_FALSE(fresh.Mark());
  EXPECT_EQ(fresh.ColorBackM(), ui::vbHighlight3D);
  EXPECT_EQ(fresh.ColorBorder(), ui::vbActiveBorder);
  EXPECT_EQ(fresh.ColorDesk(), ui::vbButtonFace);
  EXPECT_EQ(fresh.BorderWidth(), 1);
  EXPECT_EQ(fresh.DskWidth(), 2);
  EXPECT_EQ(fresh.Shape(), ui::vbShapeRoundedRectangle);
  EXPECT_EQ(fresh.shpBack.BorderStyle(), ui::vbBSInsideSolid);
  EXPECT_EQ(fresh.shpBack.FillStyle(), ui::vbFSSolid);
  EXPECT_TRUE(fresh.DskVisible());
  EXPECT_EQ(fresh.BorderStyle(), OvValBox::BrdStyle::None);
  EXPECT_FALSE(fresh.LinkObj());
  // An ampersand in the caption is shown as it is and does not underline the next letter.
  EXPECT_FALSE(fresh.lblCaption.UseMnemonic());
  auto linked = std::make_shared<stx::Object>();
  fresh.LinkObj(linked);
  // The getter hands back the very object that was linked, and a null pointer undoes the link.
  EXPECT_EQ(fresh.LinkObj(), linked);
  fresh.LinkObj(nullptr);
  EXPECT_FALSE(fresh.LinkObj());
}

TEST_F(PButtonTest, TheDispatchTableHoldsEveryMemberAndEvent) {
  const std::pair<const char*, int32_t> members[] = {
      {"LinkObj", 0x6803000A},     {"ColorBack", -501},        {"ColorBackM", 0x68030009},
      {"ColorText", -513},         {"ColorTextM", 0x68030008}, {"ColorBorder", -503},
      {"ColorDesk", 0x68030007},   {"Enabled", -514},          {"Font", -512},
      {"BorderStyle", -502},       {"DskVisible", 0x68030006}, {"BorderWidth", -505},
      {"DskWidth", 0x68030005},    {"Mark", 0x68030004},       {"Refresh", -550},
      {"Alignment", 0x68030003},   {"Caption", -518},          {"hWnd", -515},
      {"MouseIcon", 0x68030002},   {"MousePointer", 0x68030001}, {"Shape", 0x68030000},
  };
  // The sizes are asserted first, so the loop cannot run past either table. Entries are compared
  // by index, which makes their order part of the check.
  ASSERT_EQ(btn.Members().size(), std::size(members));
  for (size_t i = 0; i < std::size(members); ++i) {
    EXPECT_STREQ(btn.Members()[i].name, members[i].first);
    EXPECT_EQ(btn.Members()[i].dispId, members[i].second);
  }
  const std::pair<const char*, int32_t> events[] = {
      {"Click", -600}, {"DblClick", -601}, {"MouseDown", -605}, {"MouseMove", -606}, {"MouseUp", -607}};
  ASSERT_EQ(btn.Events().size(), std::size(events));
  for (size_t i = 0; i < std::size(events); ++i) {
    EXPECT_STREQ(btn.Events()[i].name, events[i].first);
    EXPECT_EQ(btn.Events()[i].dispId, events[i].second);
  }
  std::vector<Variant> args{Variant(3)};
  // The late-bound call gives the same status as the typed setter.
  EXPECT_EQ(btn.InvokeByName("Alignment", panel::kPropPut, args, nullptr), panel::kErrInvalidProperty);
  args = {Variant(true)};
  EXPECT_EQ(btn.Invoke(0x68030004, panel::kPropPut, args, nullptr), 0);
  EXPECT_TRUE(btn.Mark());
  Variant out;
  args.clear();
  EXPECT_EQ(btn.Invoke(-515, panel::kPropGet, args, &out), 0);
  // A failed conversion would give 0, and the next line rules out a handle of 0, so the two checks
  // cannot pass by accident.
  EXPECT_EQ(stx::CLng(out).value_or(0), int32_t(btn.hWnd()));
  EXPECT_NE(btn.hWnd(), 0);
  // The argument list is still empty, so this put carries no value.
  EXPECT_EQ(btn.Invoke(-515, panel::kPropPut, args, nullptr), panel::kErrWrongArgs);
  args = {Variant(5)};
  // A number is not an object, so it cannot be linked.
  EXPECT_EQ(btn.InvokeByName("LinkObj", panel::kPropPutRef, args, nullptr), panel::kErrTypeMismatch);
  args = {panel::MakeFont(paneltest::FontNamed("Command", 9))};
  EXPECT_EQ(btn.InvokeByName("Font", panel::kPropPutRef, args, nullptr), 0);
  EXPECT_EQ(btn.lblCaption.GetFont().name, "Command");
  // The margin follows the font: 3 pixels at 9 points against 4 pixels at 12.
  EXPECT_EQ(btn.CaptionMargin(), 45.0f);
}

}  // namespace
