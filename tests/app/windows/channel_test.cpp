// The link-channel window: the number entry kept within the counter unit's channels, the place it takes back
// inside the screen, its shape, dragging, and the channel switch on the simulated counter unit.
#include <cmath>

#include "app/core/appwindows.h"
#include "base/splmainm.h"
#include "appwin_fixture.h"
#include "link/counter/rs232c.h"
#include "link/rs232qrn.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"
#include "sim/counter/counter_unit.h"

namespace appwin {
namespace {


// Runs on the driven clock with no simulated counter unit, so these tests cover the window alone:
// entry, placement, shape and dragging. The screen is fixed at a known size because the placement
// test computes its expected edges from it.
class ChannelWindowTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ui->SetScreen(1280, 1024, 15);  // 19200 by 15360 twips
    WriteSettings({"WINSTATE=0"});
  }
  // The window as the tool "Каналы св." shows it.
  ChannelF& Show() {
    SplMainM::ConChShow(1);
    EXPECT_NE(AppWindows::Channel(), nullptr);
    return static_cast<ChannelF&>(*AppWindows::Channel());
  }
  // Half the sum of the design width and height. A window that takes back a saved place is
  // expected as a square with this side, while one without a saved width keeps the two separate
  // design sizes.
  static constexpr double kSize = (ChannelF::kDesignWidth + ChannelF::kDesignHeight) / 2;
};

TEST_F(ChannelWindowTest, TheTypedNumberStaysWithinTheUnitsChannels) {
  ASSERT_TRUE(Start());
  Cfg().ExtChannel = 7;
  ChannelF& w = Show();
  ASSERT_TRUE(w.Visible());
  EXPECT_EQ(w.txtChannel.Caption(), "7");
  struct Case {
    const char* typed;
    int key;
    int32_t channel;
  };
  // The cases share one window and run in order, so a rejected entry is recognised by the channel
  // the case before it left. "99" is cut to 56, then "a1" (no number) and "12" ended with Escape
  // both leave 56. "0" and "-3" rise to the lowest channel, 1, and "33.5" is rounded to 34.
  const Case cases[] = {
      {"0", ui::vbKeyReturn, 1},    {"99", ui::vbKeyReturn, 56}, {"a1", ui::vbKeyReturn, 56},
      {"12", ui::vbKeyEscape, 56},  {"12", ui::vbKeyReturn, 12}, {"-3", ui::vbKeyReturn, 1},
      {"33.5", ui::vbKeyReturn, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ui::input::Click(w.txtChannel);
    ASSERT_TRUE(w.txtEdit.Visible());
    EXPECT_TRUE(w.txtEdit.HasFocus());
    EXPECT_DOUBLE_EQ(w.txtEdit.Left(), w.txtChannel.Left());
    EXPECT_DOUBLE_EQ(w.txtEdit.Width(), w.txtChannel.Width());
    // The editor opens with the whole number selected: what the operator types replaces it.
    EXPECT_EQ(w.txtEdit.SelStart(), 0);
    EXPECT_EQ(w.txtEdit.SelLength(), static_cast<int>(w.txtChannel.Caption().size()));
    ui::input::TypeOn(w.txtEdit, c.typed);
    EXPECT_EQ(w.txtEdit.Text(), c.typed);
    ui::input::KeyOn(w.txtEdit, c.key);
    EXPECT_FALSE(w.txtEdit.Visible());
    EXPECT_EQ(Cfg().ExtChannel, c.channel);
    EXPECT_EQ(w.txtChannel.Caption(), std::to_string(c.channel));
  }
  // A click on the link kind ends an open edit as Enter does, then switches the kind.
  ASSERT_EQ(Cfg().ExtLinkKind, 0);
  EXPECT_EQ(w.txtRS.Caption(), "RS232");
  ui::input::Click(w.txtChannel);
  // The text is set without Enter, so 20 can reach the settings only if the click on the link kind
  // commits the open edit before it switches the kind.
  w.txtEdit.Text("20");
  ui::input::Click(w.txtRS);
  EXPECT_FALSE(w.txtEdit.Visible());
  EXPECT_EQ(Cfg().ExtChannel, 20);
  EXPECT_EQ(Cfg().ExtLinkKind, 1);
  EXPECT_EQ(w.txtRS.Caption(), "RS485");
  ui::input::Click(w.txtRS);
  EXPECT_EQ(w.txtRS.Caption(), "RS232");
}

TEST_F(ChannelWindowTest, AChannelOutsideTheUnitsRangeIsBroughtIntoItWhenTheWindowOpens) {
  ASSERT_TRUE(Start());
  CounterUnit().MinNumCh(5);
  CounterUnit().MaxNumCh(9);
  // With the limits set to 5 and 9, a stored 1 rises to 5, 12 falls to 9 and 7 stays. The window
  // is closed at the end of each round because the correction is expected at opening.
  for (const auto& [stored, shown] : {std::pair{1, 5}, std::pair{12, 9}, std::pair{7, 7}}) {
    Cfg().ExtChannel = stored;
    ChannelF& w = Show();
    EXPECT_EQ(w.LowestChannel(), 5);
    EXPECT_EQ(w.HighestChannel(), 9);
    EXPECT_EQ(Cfg().ExtChannel, shown);
    EXPECT_EQ(w.txtChannel.Caption(), std::to_string(shown));
    SplMainM::ConChShow(0);
  }
}

TEST_F(ChannelWindowTest, ASavedPlaceComesBackInsideTheScreen) {
  ASSERT_TRUE(Start());
  struct Case {
    WinPosRec saved;
    double left, top;
  };
  // Each axis is corrected by itself: in the first case left -500 becomes 0, while top 15000 moves
  // up until the bottom edge meets 15360. The last case lies wholly inside and must come back
  // unchanged.
  const Case cases[] = {
      // Partly beyond an edge: pulled back (a place wholly off the screen counts as not saved).
      {{-500, 15000, 1710, 1695}, 0, 15360 - kSize},
      {{19000, -300, 1710, 1695}, 19200 - kSize, 0},
      {{3000, 4000, 1710, 1695}, 3000, 4000},
  };
  for (const Case& c : cases) {
    WinPos()[ChannelF::kSlot] = c.saved;
    ChannelF& w = Show();
    EXPECT_DOUBLE_EQ(w.Left(), c.left);
    EXPECT_DOUBLE_EQ(w.Top(), c.top);
    EXPECT_DOUBLE_EQ(w.Width(), kSize);
    EXPECT_DOUBLE_EQ(w.Height(), kSize);
    // The close stores the place it has now.
    SplMainM::ConChShow(0);
    // The record is compared in float precision, so the expected place is narrowed to float as
    // well.
    EXPECT_FLOAT_EQ(WinPos()[ChannelF::kSlot].Left, static_cast<float>(c.left));
    EXPECT_FLOAT_EQ(WinPos()[ChannelF::kSlot].Top, static_cast<float>(c.top));
  }
  // Without a saved width it keeps its design size.
  WinPos()[ChannelF::kSlot] = {};
  ChannelF& w = Show();
  EXPECT_DOUBLE_EQ(w.Width(), ChannelF::kDesignWidth);
  EXPECT_DOUBLE_EQ(w.Height(), ChannelF::kDesignHeight);
}

TEST_F(ChannelWindowTest, ARoundTopmostWindowWithTheRingInside) {
  ASSERT_TRUE(Start());
  WinPos()[ChannelF::kSlot] = {600, 600, 1710, 1695};
  ChannelF& w = Show();
  EXPECT_TRUE(w.Topmost());
  EXPECT_EQ(w.BorderStyle(), ui::vbBSNone);
  EXPECT_FALSE(w.ShowInTaskbar());
  ASSERT_TRUE(w.Region().has_value()) << "the elliptic region comes through the native library";
  // The region is measured in pixels and the window in twips. SetUp fixed 15 twips per pixel,
  // hence the division, rounded to the nearest whole pixel.
  const int px = static_cast<int>(std::lround(kSize / 15));
  EXPECT_EQ(*w.Region(), (ui::Rect{0, 0, px, px}));
  EXPECT_EQ(w.Shape1.ShapeKind(), ui::vbShapeOval);
  EXPECT_EQ(w.Shape1.BorderWidth(), 3);
  EXPECT_EQ(w.Shape1.BorderColor(), ChannelF::kRingColor);
  EXPECT_DOUBLE_EQ(w.Shape1.Left(), 0);
  // The ring is 30 twips, two pixels at this scale, smaller than the window in both directions.
  EXPECT_DOUBLE_EQ(w.Shape1.Width(), kSize - 30);
  EXPECT_DOUBLE_EQ(w.Shape1.Height(), kSize - 30);
  EXPECT_DOUBLE_EQ(w.txtChannel.Left(), (kSize - w.txtChannel.Width()) / 2);
  EXPECT_DOUBLE_EQ(w.txtRS.Left(), (kSize - w.txtRS.Width()) / 2);
  EXPECT_EQ(w.BackColor(), ChannelF::kClosedColor);
  EXPECT_FALSE(w.ChIsOpen());
}

TEST_F(ChannelWindowTest, DraggingTheBackgroundMovesTheWindow) {
  ASSERT_TRUE(Start());
  WinPos()[ChannelF::kSlot] = {3000, 3000, 1710, 1695};
  ChannelF& w = Show();
  ui::input::Click(w.txtChannel);
  ASSERT_TRUE(w.txtEdit.Visible());
  w.txtEdit.Text("9");
  // The press at (150, 1500) is the drag's anchor. The move to (450, 1300) differs from it by +300
  // and -200, which takes the window from 3000, 3000 to 3300, 2800.
  ui::input::MouseDown(w, ui::vbLeftButton, 0, 150, 1500);
  EXPECT_FALSE(w.txtEdit.Visible()) << "a button down ends the number edit";
  EXPECT_EQ(Cfg().ExtChannel, 9);
  EXPECT_TRUE(w.Dragging());
  EXPECT_EQ(w.MousePointer(), ui::vbSizeAll);
  ui::input::MouseMove(w, ui::vbLeftButton, 0, 450, 1300);
  EXPECT_DOUBLE_EQ(w.Left(), 3300);
  EXPECT_DOUBLE_EQ(w.Top(), 2800);
  ui::input::MouseUp(w, ui::vbLeftButton, 0, 450, 1300);
  EXPECT_FALSE(w.Dragging());
  EXPECT_EQ(w.MousePointer(), ui::vbDefault);
  // A move after the release, with no button held, must leave the window where the drag ended.
  ui::input::MouseMove(w, 0, 0, 900, 900);
  EXPECT_DOUBLE_EQ(w.Left(), 3300);
}

// ---- on the simulated counter unit ----

constexpr int kCounterCom = 241;
constexpr int kDevCom = 242;

// Runs on the real clock, since the commands travel over pseudo-terminals to the simulated unit,
// whose received commands the tests read back.
class ChannelSwitchTest : public SimulatedRigTest {
 protected:
  ChannelSwitchTest() : SimulatedRigTest(kCounterCom, kDevCom) {}
  void TearDown() override {
    // A test may end with its window open or already closed, so the pointer is checked first. The
    // window goes before the counter unit is closed, and both happen while the simulated unit
    // still exists, as that member is destroyed only after TearDown.
    if (auto& w = AppWindows::Channel()) w->UnloadSilently();
    CounterUnit().ICClose();
    SimulatedRigTest::TearDown();
  }
  ChannelF& Show() {
    SplMainM::ConChShow(1);
    return static_cast<ChannelF&>(*AppWindows::Channel());
  }
};

TEST_F(ChannelSwitchTest, ADoubleClickOpensTheChannelInTheModeOfItsLinkKindAndAnotherClosesIt) {
  Cfg().ExtChannel = 14;
  ChannelF& w = Show();
  // Link kind 0 opens the channel in mode 11 and kind 1 in mode 15. The second round can switch
  // the kind by a click only because the first one closed its channel, which enabled the labels
  // again.
  for (const auto& [kind, mode] : {std::pair{0, 11}, std::pair{1, 15}}) {
    SCOPED_TRACE(mode);
    if (Cfg().ExtLinkKind != kind) ui::input::Click(w.txtRS);
    sim.ClearReceived();
    ui::input::DblClick(w, 300, 300);
    EXPECT_EQ(sim.Commands(), (std::vector<Bytes>{Open(14, mode)}));
    // The open channel is kept as one number, mode times 256 plus channel: 11 * 256 + 14 = 2830 in
    // the first round, 15 * 256 + 14 = 3854 in the second.
    EXPECT_EQ(OpenChannel(), mode * 256 + 14);
    EXPECT_TRUE(w.ChIsOpen());
    EXPECT_EQ(w.BackColor(), ChannelF::kOpenColor);
    EXPECT_FALSE(w.txtChannel.Enabled());
    EXPECT_FALSE(w.txtRS.Enabled());
    // With the labels disabled, a double click on them reaches the window: the channel closes.
    ui::input::Click(w.txtRS);
    EXPECT_EQ(Cfg().ExtLinkKind, kind) << "the kind does not change under an open channel";
    ui::input::DblClick(w.txtChannel);
    // The list still holds the open command from this round, so only its last entry is compared.
    EXPECT_EQ(sim.Commands().back(), Close(14));
    EXPECT_EQ(OpenChannel(), 0);
    EXPECT_FALSE(w.ChIsOpen());
    EXPECT_EQ(w.BackColor(), ChannelF::kClosedColor);
    EXPECT_TRUE(w.txtChannel.Enabled());
    EXPECT_TRUE(w.txtRS.Enabled());
  }
}

TEST_F(ChannelSwitchTest, AChannelClosedElsewhereTurnsTheWindowGreenAndClosingTheWindowClosesItsChannel) {
  Cfg().ExtChannel = 3;
  ChannelF& w = Show();
  ui::input::DblClick(w);
  ASSERT_TRUE(w.ChIsOpen());
  // Mode 0 closes. The channel is passed here in its combined form, 11 * 256 + 3 = 2819; further
  // down the plain number 5 is closed the same way.
  CounterUnit().ChOpen(OpenChannel(), 0);  // a device command closes the channel when it is done
  EXPECT_FALSE(w.ChIsOpen());
  EXPECT_EQ(w.BackColor(), ChannelF::kClosedColor);

  ui::input::DblClick(w);
  ASSERT_EQ(OpenChannel(), 11 * 256 + 3);
  sim.ClearReceived();
  SplMainM::ConChShow(0);
  // Exactly one command may arrive: closing the window closes its channel once and sends nothing
  // else.
  EXPECT_EQ(sim.Commands(), (std::vector<Bytes>{Close(3)}));
  EXPECT_EQ(OpenChannel(), 0);
  EXPECT_EQ(AppWindows::Channel(), nullptr);
  // The window is gone: a channel switched now touches no window.
  CounterUnit().ChOpen(5, 11);
  CounterUnit().ChOpen(5, 0);
  EXPECT_EQ(OpenChannel(), 0);
}

TEST_F(ChannelSwitchTest, AWindowGoneWithoutItsEventsIsNoLongerTold) {
  ChannelF& w = Show();
  ui::input::DblClick(w);
  ASSERT_TRUE(w.ChIsOpen());
  // Unloading leaves the object itself in AppWindows, so w can still be examined after the channel
  // closes. Once the pointer is reset below, w must not be used again.
  w.UnloadSilently();  // the program's end unloads its windows without their events
  CounterUnit().ChOpen(OpenChannel(), 0);
  EXPECT_FALSE(w.IsLoaded()) << "telling it about the close must not load it again";
  AppWindows::Channel().reset();
  CounterUnit().ChOpen(4, 11);
  CounterUnit().ChOpen(4, 0);
  EXPECT_EQ(OpenChannel(), 0);
}

TEST_F(ChannelSwitchTest, AWindowOpenedOverAnOpenChannelShowsIt) {
  // The channel is opened before any window exists, so the window has to take its state from
  // OpenChannel(), here 15 * 256 + 8 = 3848, and not from a notification.
  CounterUnit().ChOpen(8, 15);
  ASSERT_GT(OpenChannel(), 0);
  ChannelF& w = Show();
  EXPECT_TRUE(w.ChIsOpen());
  EXPECT_EQ(w.BackColor(), ChannelF::kOpenColor);
  EXPECT_FALSE(w.txtChannel.Enabled());
  // The late window must also be told of changes from now on, so a close made on the unit directly
  // has to reach it.
  CounterUnit().ChOpen(8, 0);
  EXPECT_FALSE(w.ChIsOpen());
}

}  // namespace
}  // namespace appwin
