// The command press: the command shows inverted for 50 ms at least on the UI clock (driven by the test), the host's
// own settings made during the event win, and the control is disabled while the host works.
#include <gtest/gtest.h>

#include <vector>

#include "controls/rowedit/qrnedit.h"
#include "platform/ui/services.h"
#include "rowedit_testing.h"

namespace rowedit_test {
namespace {

using stx::Variant;
namespace input = ui::input;

class PressTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    f.Show();
    e.AddItem("Число", Variant(1), Variant::FromLong(3));
    e.AddCmd("Пуск");
    e.AddCmd("Стоп");
    e.RePaint();
  }
  ui::Label& Cmd(int i) { return Part(e, "lblCommand", i); }

  HostF<QRNEdit> f;
  QRNEdit& e = f.edt;
};

TEST_F(PressTest, ThePressShowsInvertedForFiftyMillisecondsThenRestores) {
  const ui::Color fore = e.CmdColorFr(1), back = e.CmdColorBk(1);
  ASSERT_NE(fore, back);
  struct Seen {
    int64_t at;
    ui::Color fore, back;
  };
  std::vector<Seen> seen;
  const int64_t t0 = ui::NowMs();
  const ui::TimerId timer = ui::StartTimer(15, [&] { seen.push_back({ui::NowMs() - t0, Cmd(1).ForeColor(), Cmd(1).BackColor()}); });
  std::vector<int> pressed;
  bool enabledInEvent = true;
  e.OnCmdPress = [&](int16_t index) {
    pressed.push_back(index);
    enabledInEvent = e.Enabled();
    ui::Headless()->Advance(10);  // the host's work takes 10 ms
  };
  input::Click(Cmd(1));
  ui::StopTimer(timer);
  EXPECT_EQ(pressed, (std::vector<int>{1}));
  EXPECT_FALSE(enabledInEvent);
  EXPECT_GE(ui::NowMs() - t0, 50);
  ASSERT_FALSE(seen.empty());
  for (const Seen& s : seen) {
    if (s.at >= 50) continue;
    EXPECT_EQ(s.fore, back) << s.at;
    EXPECT_EQ(s.back, fore) << s.at;
  }
  EXPECT_GE(seen.back().at, 45);
  EXPECT_EQ(Cmd(1).ForeColor(), fore);
  EXPECT_EQ(Cmd(1).BackColor(), back);
  EXPECT_TRUE(e.Enabled());
}

TEST_F(PressTest, TheHostsColoursAndEnabledStateSetDuringThePressWin) {
  const ui::Color fore = e.CmdColorFr(0);
  e.OnCmdPress = [&](int16_t index) { e.CmdColorBk(index, 0x00FF00); };
  e.lblCommand_Click(0);
  EXPECT_EQ(Cmd(0).BackColor(), 0x00FF00);
  EXPECT_EQ(Cmd(0).ForeColor(), fore);  // the text colour is put back

  // Both colours set: no wait at all.
  const int64_t t0 = ui::NowMs();
  e.OnCmdPress = [&](int16_t index) {
    e.CmdColorBk(index, 0x0000FF);
    e.CmdColorFr(index, 0xFFFF00);
  };
  e.lblCommand_Click(0);
  EXPECT_EQ(ui::NowMs(), t0);
  EXPECT_EQ(Cmd(0).BackColor(), 0x0000FF);
  EXPECT_EQ(Cmd(0).ForeColor(), 0xFFFF00);

  // A host that disables the control keeps it disabled.
  e.OnCmdPress = [&](int16_t) { e.Enabled(false); };
  e.lblCommand_Click(1);
  EXPECT_FALSE(e.Enabled());
  e.Enabled(true);

  // A host that empties the control: only the enabled state is restored.
  e.OnCmdPress = [&](int16_t) { e.Clear(); };
  e.lblCommand_Click(1);
  EXPECT_TRUE(e.Enabled());
  EXPECT_EQ(e.CmdCount(), 0);
  // An index outside the commands presses nothing.
  int presses = 0;
  e.OnCmdPress = [&](int16_t) { ++presses; };
  e.lblCommand_Click(0);
  e.lblCommand_Click(-1);
  EXPECT_EQ(presses, 0);
}

// A command looks as it acts: while the host keeps the table disabled every command label is disabled (the display
// greys it), one added meanwhile too; enabled again, each command comes back as its own state says. The table's own
// short disabling while a press runs leaves the commands' look alone.
TEST_F(PressTest, TheCommandsOfATableTheHostDisabledLookDisabled) {
  e.CmdEnabled(0, false);
  e.Enabled(false);
  const int16_t added = static_cast<int16_t>(e.AddCmd("Выше"));
  struct Step {
    const char* what;
    bool enabled;
    std::vector<bool> own, look;
  };
  const Step steps[] = {
      {"disabled by the host", false, {false, true, true}, {false, false, false}},
      {"enabled again", true, {false, true, true}, {false, true, true}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    e.Enabled(step.enabled);
    for (int16_t i = 0; i <= added; ++i) {
      EXPECT_EQ(e.CmdEnabled(i), step.own[size_t(i)]) << i;
      EXPECT_EQ(Cmd(i).Enabled(), step.look[size_t(i)]) << i;
      EXPECT_EQ(Cmd(i).IsEnabledAll(), step.look[size_t(i)]) << i;
    }
  }
  bool lookInPress = false;
  e.OnCmdPress = [&](int16_t index) { lookInPress = Cmd(index).Enabled(); };
  input::Click(Cmd(1));
  EXPECT_TRUE(lookInPress);
  EXPECT_TRUE(Cmd(1).Enabled());
}

TEST_F(PressTest, AnEditThatCannotBeCommittedStopsThePress) {
  e.CanEditValue(true);
  input::DblClick(Part(e, "lblValue", 0));
  input::Type(f, "abc");
  int presses = 0;
  e.OnCmdPress = [&](int16_t) { ++presses; };
  input::Click(Cmd(0));
  EXPECT_EQ(presses, 0);
  EXPECT_TRUE(e.Enabled());
  auto& box = Part<ui::TextBox>(e, "EditVal");
  EXPECT_TRUE(box.Visible());
  EXPECT_TRUE(box.HasFocus());
  // Once the text is right the press commits it first, then runs.
  box.Text("12");
  double seenValue = 0;
  e.OnCmdPress = [&](int16_t) { seenValue = stx::CDbl(e.Value(0)).value_or(-1); };
  input::Click(Cmd(0));
  EXPECT_EQ(seenValue, 12);
}

}  // namespace
}  // namespace rowedit_test
