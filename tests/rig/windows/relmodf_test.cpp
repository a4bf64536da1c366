// The relay-module window on the headless window model against the simulated relay module behind a channel of
// the simulated counter unit: the read at load, the commands and what they send, the local clicks on the relays'
// names, the lamps, its texts and layout, its place, dragging, and a line held by another operation.
#include <functional>
#include <string>

#include "link/rs232qrn.h"
#include "rig/windows/relmodf.h"
#include "rig/windows/weightf.h"
#include "tests/rig/relay_fixture.h"

namespace relaytest {
namespace {

namespace ui = stx::ui;

const char* const kNames[] = {"Раз     ", "Два     ", "Три     ", "Четыре     ", "Пять     ", "Шесть     "};
const char* const kCommands[] = {"Читать", "Установить", "Сброс"};
enum { kRead = 0, kSet = 1, kReset = 2 };

class RelayWindowTest : public RelayTest {
 protected:
  void SetUp() override {
    RelayTest::SetUp();
    WinPos()[RelModF::kSlot] = {};
  }
  void TearDown() override {
    if (w.IsLoaded()) w.Unload();
    WinPos()[RelModF::kSlot] = {};
    RelayTest::TearDown();
  }
  // Shows the window, which reads the module, and forgets what that sent.
  void ShowAndForget() {
    w.Show();
    Forget();
  }
  // A command as the window sends it: the channel opened and closed, and closed once more.
  void ExpectCommandSwitches() {
    EXPECT_EQ(Switches(), (std::vector<Bytes>{OpenRelay(), CloseRelay()}));
    EXPECT_GE(Closes(), 2);
  }
  // Each lamp and name in the colours of its bit of mask.
  void ExpectLamps(uint8_t mask) {
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE("relay " + std::to_string(i + 1));
      const bool on = (mask >> i) & 1;
      EXPECT_EQ(w.Lamp[i].FillColor(), on ? RelModF::kLampOnColor : RelModF::kLampOffColor);
      EXPECT_EQ(w.lblName[i].ForeColor(), on ? RelModF::kNameOnColor : RelModF::kNameOffColor);
    }
  }
  RelModF w;
};

TEST_F(RelayWindowTest, TheWindowStartsDarkAndReadsTheModuleWhenItLoads) {
  // A silent module: the state the window starts from shows.
  relay.SetSilent(1);
  CtrlRelModM::SetRelState(0x3F);
  w.Show();
  EXPECT_EQ(relay.Reads(), 1);
  EXPECT_EQ(relay.Writes(), 0);
  EXPECT_EQ(CtrlRelModM::GetRelState(), 0);
  ExpectLamps(0);
  // The command closes the channel and the window closes it once more.
  ExpectCommandSwitches();
  ExpectLineGivenBack();
  w.Unload();
  // The module answers: relays 2 and 4 light.
  relay.SetState(0x0A);
  w.Show();
  EXPECT_EQ(relay.Reads(), 2);
  ExpectLamps(0x0A);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.lblCmd[i].BackColor(), RelModF::kCmdColor);
}

TEST_F(RelayWindowTest, NamesLightLampsLocallyAndResetSendsThem) {
  ShowAndForget();
  // Relays 1 and 3 lit by clicks on their names: nothing goes to the counter unit or the module.
  ASSERT_TRUE(ui::input::Click(w.lblName[0]));
  ASSERT_TRUE(ui::input::Click(w.lblName[2]));
  EXPECT_EQ(CtrlRelModM::GetRelState(), 0x05);
  ExpectLamps(0x05);
  EXPECT_TRUE(sim.Received().empty());
  EXPECT_TRUE(relay.ReceivedBytes().empty());
  // A second click puts a lamp out again, still locally.
  ASSERT_TRUE(ui::input::Click(w.lblName[4]));
  ExpectLamps(0x15);
  ASSERT_TRUE(ui::input::Click(w.lblName[4]));
  ExpectLamps(0x05);
  EXPECT_TRUE(relay.ReceivedBytes().empty());

  ASSERT_TRUE(ui::input::Click(w.lblCmd[kReset]));
  EXPECT_EQ(relay.ReceivedBytes(), (Bytes{0x55, 0x1F, 0x05, 0x4F, 0x55, 0x2F, 0x7A}));
  EXPECT_EQ(relay.State(), 0x05);
  ExpectLamps(0x05);
  ExpectCommandSwitches();
  ExpectLineGivenBack();

  // "Установить" writes every relay off whatever the lamps show.
  relay.ClearReceived();
  ASSERT_TRUE(ui::input::Click(w.lblName[1]));
  ExpectLamps(0x07);
  ASSERT_TRUE(ui::input::Click(w.lblCmd[kSet]));
  EXPECT_EQ(relay.ReceivedBytes(), (Bytes{0x55, 0x1F, 0x00, 0x4A, 0x55, 0x2F, 0x7A}));
  EXPECT_EQ(relay.State(), 0);
  ExpectLamps(0);
}

TEST_F(RelayWindowTest, LampsFollowTheAnswerAndKeepTheirStateWithoutOne) {
  ShowAndForget();
  ASSERT_TRUE(ui::input::Click(w.lblName[0]));
  relay.SetState(0x30);
  ASSERT_TRUE(ui::input::Click(w.lblCmd[kRead]));
  EXPECT_EQ(relay.Writes(), 0);
  ExpectLamps(0x30);
  // No answer: the lamps keep what they showed, the local click included.
  ASSERT_TRUE(ui::input::Click(w.lblName[0]));
  relay.SetSilent(1);
  ASSERT_TRUE(ui::input::Click(w.lblCmd[kRead]));
  EXPECT_EQ(relay.Reads(), 2);
  ExpectLamps(0x31);
}

TEST_F(RelayWindowTest, ACommandIsMarkedWhileItRuns) {
  ShowAndForget();
  for (int cmd : {kRead, kSet, kReset}) {
    SCOPED_TRACE(kCommands[cmd]);
    // The event loop runs only inside the command's waits while the click is handled.
    std::vector<ui::Color> seen;
    const ui::TimerId id = ui::StartTimer(1, [&] { seen.push_back(w.lblCmd[cmd].BackColor()); });
    ASSERT_TRUE(ui::input::Click(w.lblCmd[cmd]));
    ui::StopTimer(id);
    ASSERT_FALSE(seen.empty());
    for (ui::Color c : seen) EXPECT_EQ(c, RelModF::kCmdRunColor);
    EXPECT_EQ(w.lblCmd[cmd].BackColor(), RelModF::kCmdColor);
  }
}

TEST_F(RelayWindowTest, TextsAndLayout) {
  ShowAndForget();
  EXPECT_EQ(w.Caption(), "");
  EXPECT_EQ(w.CaptionPixels(), 0) << "no caption bar";
  EXPECT_TRUE(w.MDIChild());
  EXPECT_EQ(w.lblTitle.Caption(), " Релейный модуль");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(w.lblName[i].Caption(), kNames[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.lblCmd[i].Caption(), kCommands[i]);
  EXPECT_EQ(w.Lamp.Count(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(w.Lamp[i].ShapeKind(), ui::vbShapeOval) << "a small filled ellipse";
    EXPECT_EQ(w.Lamp[i].FillStyle(), ui::vbFSSolid);
  }
  EXPECT_EQ(w.lblName.Count(), 6);
  EXPECT_EQ(w.lblCmd.Count(), 3);

  const double fixed = w.FixedHeight();
  EXPECT_DOUBLE_EQ(w.Height(), fixed);
  const int tpp = ui::TwipsPerPixelX();
  for (double width : {3600.0, 4007.0, 5000.0, 2999.0}) {
    SCOPED_TRACE(width);
    w.InputMove(w.Left(), w.Top(), width, fixed + 1500);
    EXPECT_DOUBLE_EQ(w.Height(), fixed) << "the height stays the computed one";
    EXPECT_DOUBLE_EQ(w.Width(), width);
    const double sw = w.ScaleWidth();
    EXPECT_DOUBLE_EQ(w.ShpBrd.Width(), sw);
    EXPECT_DOUBLE_EQ(w.ShpBrd.Height(), w.ScaleHeight());
    // From the top: the title, the relays in order, the commands in one row at the bottom of the client area.
    double below = w.lblTitle.Top() + w.lblTitle.Height();
    for (int i = 0; i < 6; ++i) {
      EXPECT_GE(w.lblName[i].Top(), below);
      EXPECT_GE(w.Lamp[i].Top(), w.lblName[i].Top());
      EXPECT_LE(w.Lamp[i].Top() + w.Lamp[i].Height(), w.lblName[i].Top() + w.lblName[i].Height());
      EXPECT_LT(w.Lamp[i].Left() + w.Lamp[i].Width(), w.lblName[i].Left()) << "the lamp beside its name";
      // The names and the title: the window's width less the margins and a lamp.
      const double margin = w.Lamp[i].Left();
      EXPECT_DOUBLE_EQ(w.lblName[i].Width(), sw - 2 * margin - (w.lblName[i].Left() - margin));
      EXPECT_DOUBLE_EQ(w.lblName[i].Width(), w.lblTitle.Width());
      below = w.lblName[i].Top() + w.lblName[i].Height();
    }
    const double margin = w.Lamp[0].Left();
    const int inner = static_cast<int>((sw - 2 * margin) / tpp);
    double left = margin;
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(w.lblCmd[i].Top(), below);
      EXPECT_LE(w.lblCmd[i].Top() + w.lblCmd[i].Height(), w.ScaleHeight());
      EXPECT_DOUBLE_EQ(w.lblCmd[i].Left(), left);
      const double px = w.lblCmd[i].Width() / tpp;
      EXPECT_DOUBLE_EQ(px, static_cast<int>(px)) << "whole pixels";
      EXPECT_DOUBLE_EQ(px, i < 2 ? inner / 3 : inner - 2 * (inner / 3));
      left += w.lblCmd[i].Width();
    }
  }
}

TEST_F(RelayWindowTest, ItTakesAndStoresItsPlaceAndIsDraggedByItsBackgroundAndTitle) {
  WinPos()[RelModF::kSlot] = {1500, 900, 4200, 2000};
  ShowAndForget();
  EXPECT_DOUBLE_EQ(w.Left(), 1500);
  EXPECT_DOUBLE_EQ(w.Top(), 900);
  EXPECT_DOUBLE_EQ(w.Width(), 4200);
  EXPECT_DOUBLE_EQ(w.Height(), w.FixedHeight()) << "the saved height is not taken";

  struct Grip {
    const char* what;
    ui::Widget* widget;
  };
  for (const Grip g : {Grip{"background", &w}, Grip{"title", &w.lblTitle}}) {
    SCOPED_TRACE(g.what);
    const double left = w.Left(), top = w.Top();
    ASSERT_TRUE(ui::input::MouseDown(*g.widget, ui::vbLeftButton, 0, 300, 60));
    EXPECT_TRUE(w.Dragging());
    EXPECT_EQ(g.widget->MousePointer(), ui::vbSizeAll);
    ui::input::MouseMove(*g.widget, ui::vbLeftButton, 0, 600, 360);
    EXPECT_DOUBLE_EQ(w.Left(), left + 300);
    EXPECT_DOUBLE_EQ(w.Top(), top + 300);
    ui::input::MouseUp(*g.widget, ui::vbLeftButton, 0, 600, 360);
    EXPECT_FALSE(w.Dragging());
    EXPECT_EQ(g.widget->MousePointer(), ui::vbDefault);
  }
  // The right button drags nothing.
  ui::input::MouseDown(w, ui::vbRightButton, 0, 300, 60);
  EXPECT_FALSE(w.Dragging());

  ASSERT_TRUE(ui::input::Close(w));
  const WinPosRec& p = WinPos()[RelModF::kSlot];
  EXPECT_FLOAT_EQ(p.Left, 2100);
  EXPECT_FLOAT_EQ(p.Top, 1500);
  EXPECT_FLOAT_EQ(p.Width, 4200);
  EXPECT_FLOAT_EQ(p.Height, static_cast<float>(w.FixedHeight()));
  EXPECT_EQ(w.lblName.Count(), 1) << "the rows made at load go";
  EXPECT_EQ(w.Lamp.Count(), 1);
  EXPECT_EQ(w.lblCmd.Count(), 1);
}

TEST_F(RelayWindowTest, ALineHeldByAnotherOperationStaysWithIt) {
  ShowAndForget();
  // Another operation has its device's channel switched and the line open.
  unit->ChOpen(3, ChannelSwitch::kModeRS232);
  ASSERT_EQ(OpenChannel(), 11 * 256 + 3);
  ASSERT_TRUE(DevLine().DevStart());
  Forget();
  ASSERT_TRUE(ui::input::Click(w.lblName[0]));
  for (int cmd : {kRead, kSet, kReset}) {
    SCOPED_TRACE(kCommands[cmd]);
    ASSERT_TRUE(ui::input::Click(w.lblCmd[cmd]));
    EXPECT_TRUE(sim.Commands().empty());
    EXPECT_TRUE(DevLine().IsOpen());
    EXPECT_EQ(OpenChannel(), 11 * 256 + 3);
    EXPECT_EQ(sim.SwitchedChannel(), 3);
    EXPECT_EQ(w.lblCmd[cmd].BackColor(), RelModF::kCmdColor);
    ExpectLamps(0x01);
  }
  EXPECT_TRUE(relay.ReceivedBytes().empty());
  DevLine().DevStop();
  unit->ChOpen(3, 0);
}

// A pump converter reached through a counter-unit channel holds the device line's port while its link is open (its
// own line stands in for it here). The window's read at load and each command close that link first and open it
// again afterwards, so the module is read and nothing reports the port as taken.
TEST_F(RelayWindowTest, ThePumpLinkOnTheLinesPortMakesWayForEachExchange) {
  RS232QRN pumpLine;
  pumpLine.NumPort(countertest::kDevCom);
  ASSERT_TRUE(pumpLine.DevStart());
  std::vector<std::string> steps;
  SetWeighPumpLink({.Close =
                        [&] {
                          if (!pumpLine.IsOpen()) return false;
                          pumpLine.DevStop();
                          steps.push_back("closed");
                          return true;
                        },
                    .Reopen =
                        [&] {
                          steps.push_back(pumpLine.DevStart() ? "opened" : "not opened");
                        }});
  relay.SetState(0x05);
  w.Show();
  EXPECT_EQ(relay.Reads(), 1);
  ExpectLamps(0x05);
  for (int cmd : {kRead, kReset}) {
    SCOPED_TRACE(kCommands[cmd]);
    ASSERT_TRUE(ui::input::Click(w.lblCmd[cmd]));
  }
  EXPECT_EQ(relay.Reads(), 3);
  EXPECT_EQ(steps, (std::vector<std::string>{"closed", "opened", "closed", "opened", "closed", "opened"}));
  EXPECT_TRUE(pumpLine.IsOpen());
  EXPECT_TRUE(ui->Boxes().empty());
  SetWeighPumpLink({});
  pumpLine.DevStop();
}

TEST_F(RelayWindowTest, ALineThatDoesNotOpenIsShownTitledRelayModule) {
  DevLine().NumPort(countertest::kAbsentCom);
  ui->ExpectMsgBox(ui::Exactly("На компьютере не найден СОМ250"), ui::vbOK).WithTitle(ui::Exactly("Релейный модуль"));
  w.Show();
  EXPECT_TRUE(relay.ReceivedBytes().empty());
  ExpectCommandSwitches();
  ExpectLamps(0);
  EXPECT_EQ(w.lblCmd[kRead].BackColor(), RelModF::kCmdColor);
}

}  // namespace
}  // namespace relaytest
