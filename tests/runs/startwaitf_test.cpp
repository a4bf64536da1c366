// The countdown window on the headless window model with the driven clock: the text and the seconds it shows, how a
// wait ends (time, commands, keys, a close from outside), which commands it offers and where, the refusals (no
// time, a call inside a call), a wait too long for 32-bit milliseconds, a text of several lines, its place on the
// screen and dragging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/ui.h"
#include "runs/startwaitf.h"

namespace {

namespace ui = stx::ui;
namespace input = stx::ui::input;
using StartWaitF::Window;

constexpr const char* kTtl = "До запуска проливки осталось";

// Runs fn once, ms from now on the UI clock, from the event loop that the countdown keeps running.
void After(int ms, std::function<void()> fn) {
  auto id = std::make_shared<ui::TimerId>(0);
  *id = ui::StartTimer(ms, [id, fn] {
    ui::StopTimer(*id);
    fn();
  });
}

// The label's text at each change, looked at every step of the countdown.
class CaptionLog {
 public:
  explicit CaptionLog(Window& w) {
    id_ = ui::StartTimer(Window::kStepMs / 2, [this, &w] {
      if (!w.IsLoaded()) return;
      const std::string c = w.lblMsg.Caption();
      if (seen.empty() || seen.back() != c) seen.push_back(c);
    });
  }
  ~CaptionLog() { ui::StopTimer(id_); }
  std::vector<std::string> seen;

 private:
  ui::TimerId id_ = 0;
};

class StartWaitTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    ui->SetScreen(1024, 768, 15);
    WinPos()[Window::kSlot] = {};
  }
  void TearDown() override { WinPos()[Window::kSlot] = {}; }
  Window& w = StartWaitF::Instance();
};

TEST_F(StartWaitTest, OneSecondShowsOneAndEndsTrueASecondLater) {
  const int64_t start = ui::NowMs();
  bool looked = false;
  After(100, [&] {
    looked = true;
    EXPECT_TRUE(w.Visible());
    EXPECT_TRUE(w.Topmost());
    EXPECT_FALSE(w.IsModal());
    EXPECT_TRUE(w.Counting());
    // The seconds end in the Latin letter c.
    EXPECT_EQ(w.lblMsg.Caption(), std::string(kTtl) + " 1 c");
  });
  EXPECT_TRUE(StartWaitF::ShowMe(1, kTtl, 3));
  EXPECT_TRUE(looked);
  const int64_t took = ui::NowMs() - start;
  EXPECT_GE(took, 1000);
  EXPECT_LT(took, 1000 + 2 * Window::kStepMs);
  EXPECT_FALSE(w.IsLoaded());
  EXPECT_FALSE(w.Counting());
  EXPECT_EQ(w.Remaining(), 0);
}

TEST_F(StartWaitTest, TheSecondsCountDownToOne) {
  for (int32_t ws : {1, 3, 5}) {
    SCOPED_TRACE(ws);
    const int64_t start = ui::NowMs();
    CaptionLog log(w);
    EXPECT_TRUE(StartWaitF::ShowMe(ws, "Ждем", 2));
    std::vector<std::string> expected;
    for (int32_t n = ws; n >= 1; --n) expected.push_back("Ждем " + std::to_string(n) + " c");
    EXPECT_EQ(log.seen, expected);
    EXPECT_GE(ui::NowMs() - start, int64_t{ws} * 1000);
  }
}

TEST_F(StartWaitTest, NoTimeShowsNothing) {
  for (int32_t ws : {0, -1, std::numeric_limits<int32_t>::min()}) {
    SCOPED_TRACE(ws);
    const int64_t start = ui::NowMs();
    EXPECT_FALSE(StartWaitF::ShowMe(ws, kTtl, 3));
    EXPECT_EQ(ui::NowMs(), start);
    EXPECT_FALSE(w.IsLoaded());
  }
  EXPECT_EQ(WinPos()[Window::kSlot].Width, 0);
}

// How a wait of ten seconds ends when the operator acts at 300 ms: clicks, keys by their release, with the commands
// shown.
TEST_F(StartWaitTest, CommandsAndKeysEndTheWait) {
  enum Act { kClickGo, kClickCancel, kEnter, kEscape };
  struct Case {
    int32_t vcmd;
    Act act;
    bool ended;   // the act ends the wait at once
    bool result;  // the result of the call
  } cases[] = {
      {3, kClickGo, true, true}, {3, kClickCancel, true, false}, {3, kEnter, true, true},   {3, kEscape, true, false},
      {1, kEnter, true, true},   {1, kEscape, false, true},      {2, kEnter, false, false}, {2, kEscape, true, false},
      {1, kClickGo, true, true}, {2, kClickCancel, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vcmd " << c.vcmd << " act " << c.act);
    const int64_t start = ui::NowMs();
    After(300, [&] {
      switch (c.act) {
        case kClickGo:
          EXPECT_TRUE(input::Click(w.cmdStop[0]));
          break;
        case kClickCancel:
          EXPECT_TRUE(input::Click(w.cmdStop[1]));
          break;
        case kEnter:
          input::Key(w, ui::vbKeyReturn);
          break;
        case kEscape:
          input::Key(w, ui::vbKeyEscape);
          break;
      }
      // A key the window does not offer leaves the count running; the other key ends it later in the case table.
      if (!c.ended) {
        EXPECT_GT(w.Remaining(), 0);
        After(200, [&] {
          if (c.vcmd == 1)
            input::Key(w, ui::vbKeyReturn);
          else
            input::Key(w, ui::vbKeyEscape);
        });
      }
    });
    EXPECT_EQ(StartWaitF::ShowMe(10, kTtl, c.vcmd), c.result);
    const int64_t took = ui::NowMs() - start;
    EXPECT_GE(took, 300);
    EXPECT_LT(took, c.ended ? 300 + 2 * Window::kStepMs : 500 + 2 * Window::kStepMs);
    EXPECT_FALSE(w.IsLoaded());
  }
}

TEST_F(StartWaitTest, TheCommandsShownAreCentredUnderTheText) {
  struct Case {
    int32_t vcmd;
    bool go, cancel;
  } cases[] = {{1, true, false},  {2, false, true}, {3, true, true}, {0, true, false},
               {-7, true, false}, {4, true, true},  {99, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vcmd);
    After(100, [&] {
      EXPECT_EQ(w.cmdStop[0].Visible(), c.go);
      EXPECT_EQ(w.cmdStop[1].Visible(), c.cancel);
      const ui::Label& msg = w.lblMsg;
      // The text keeps its designed corner and is at least as wide as the commands under it.
      EXPECT_EQ(msg.Left(), 180);
      EXPECT_EQ(msg.Top(), 180);
      const double cmdW = w.cmdStop[0].Width();
      const double needed = (c.go && c.cancel) ? 2 * cmdW : cmdW;
      EXPECT_GE(msg.Width(), needed);
      const double cmdTop = msg.Top() + msg.Height() + 120;
      double first = 0, last = 0;
      for (int i : {0, 1}) {
        if (!w.cmdStop[i].Visible()) continue;
        EXPECT_EQ(w.cmdStop[i].Top(), cmdTop);
        if (first == 0) first = w.cmdStop[i].Left();
        last = w.cmdStop[i].Left() + w.cmdStop[i].Width();
      }
      EXPECT_DOUBLE_EQ(last - first, needed);  // side by side, "ПУСК" first
      EXPECT_NEAR((first + last) / 2, msg.Left() + msg.Width() / 2, 1);
      // The window holds the text with its margin on both sides and the commands with the text's top below them.
      EXPECT_DOUBLE_EQ(w.ScaleWidth(), 2 * msg.Left() + msg.Width());
      EXPECT_DOUBLE_EQ(w.ScaleHeight(), msg.Top() + w.cmdStop[0].Height() + cmdTop);
      input::Key(w, c.cancel ? ui::vbKeyEscape : ui::vbKeyReturn);
    });
    EXPECT_EQ(StartWaitF::ShowMe(30, "Ждем", c.vcmd), !c.cancel);
  }
}

TEST_F(StartWaitTest, AShortTextIsWidenedToTheCommands) {
  After(100, [&] {
    EXPECT_DOUBLE_EQ(w.lblMsg.Width(), 2 * w.cmdStop[0].Width());
    EXPECT_EQ(w.cmdStop[0].Left(), w.lblMsg.Left());
    input::Click(w.cmdStop[0]);
  });
  EXPECT_TRUE(StartWaitF::ShowMe(5, "", 3));
}

TEST_F(StartWaitTest, ALongerTextMakesAWiderWindowAndLinesATallerOne) {
  struct Shape {
    double labelW, labelH, winW, winH;
  };
  auto shapeOf = [&](const std::string& ttl) {
    Shape s{};
    After(100, [&] {
      s = {w.lblMsg.Width(), w.lblMsg.Height(), w.Width(), w.Height()};
      EXPECT_EQ(w.lblMsg.Caption(), ttl + " 5 c");
      input::Click(w.cmdStop[0]);
    });
    EXPECT_TRUE(StartWaitF::ShowMe(5, ttl, 3));
    return s;
  };
  const std::string line = "Ожидание стабилизации показаний весов перед взвешиванием";
  const Shape one = shapeOf(line);
  const Shape three = shapeOf(line + "\r\nвторая строка\r\nтретья");
  const double lineH = ui::MeasureTextHeight(ui::MakeFont("Arial", 14.25), "Hg");
  EXPECT_DOUBLE_EQ(one.labelW, ui::MeasureTextWidth(ui::MakeFont("Arial", 14.25), line + " 5 c"));
  EXPECT_GT(one.winW, 2 * 180 + 2 * 1320);
  EXPECT_DOUBLE_EQ(three.labelH - one.labelH, 2 * lineH);
  EXPECT_DOUBLE_EQ(three.winH - one.winH, 2 * lineH);
}

// A wait longer than 32-bit milliseconds hold (ws above 2147483 s): its end must not wrap into the past, which
// would end the wait at once as if the time had run out.
TEST_F(StartWaitTest, AVeryLongWaitCountsAndIsCancelled) {
  for (int32_t ws : {2147484, std::numeric_limits<int32_t>::max()}) {
    SCOPED_TRACE(ws);
    CaptionLog log(w);
    const int64_t start = ui::NowMs();
    After(1500, [&] { input::Click(w.cmdStop[1]); });
    EXPECT_FALSE(StartWaitF::ShowMe(ws, "ОТКАЗ", 2));
    EXPECT_GE(ui::NowMs() - start, 1500);
    const std::vector<std::string> expected{"ОТКАЗ " + std::to_string(ws) + " c",
                                            "ОТКАЗ " + std::to_string(ws - 1) + " c"};
    EXPECT_EQ(log.seen, expected);
  }
}

TEST_F(StartWaitTest, ACallInsideACallIsRefused) {
  bool inner = true;
  After(200, [&] {
    inner = StartWaitF::ShowMe(5, "Другое", 3);
    EXPECT_TRUE(w.Visible());
    EXPECT_EQ(w.lblMsg.Caption(), std::string(kTtl) + " 2 c");
  });
  const int64_t start = ui::NowMs();
  EXPECT_TRUE(StartWaitF::ShowMe(2, kTtl, 3));
  EXPECT_FALSE(inner);
  EXPECT_GE(ui::NowMs() - start, 2000);
  // The guard is down again once the outer call has ended.
  After(100, [&] { input::Click(w.cmdStop[0]); });
  EXPECT_TRUE(StartWaitF::ShowMe(5, kTtl, 3));
}

TEST_F(StartWaitTest, ClosedFromOutsideEndsAsRefusedAndStaysClosed) {
  // The program closing its windows while the count runs: no run may start unseen, and the countdown must not
  // bring the window back by touching it.
  After(300, [&] { EXPECT_TRUE(w.Unload()); });
  const int64_t start = ui::NowMs();
  EXPECT_FALSE(StartWaitF::ShowMe(10, kTtl, 3));
  EXPECT_LT(ui::NowMs() - start, 300 + 2 * Window::kStepMs);
  EXPECT_FALSE(w.IsLoaded());
  int unloads = 0;
  for (const auto& [name, event] : ui->Notifications())
    if (name == "StartWaitF" && event == ui::FormEvent::Destroyed) ++unloads;
  EXPECT_EQ(unloads, 1);
}

TEST_F(StartWaitTest, APlaceOffTheScreenIsPulledBackAndKept) {
  const double screenW = 1024 * 15, screenH = 768 * 15;
  // How far it is pulled in follows the size it loads with, before the text sizes it.
  double e = 0;
  {
    Window probe;
    probe.Load();
    e = (probe.Width() + probe.Height()) / 2;
    probe.UnloadSilently();
  }
  ASSERT_GT(e, 0);
  struct Case {
    float left, top;
  } cases[] = {{-3000, -500}, {15000, 11000}, {14000, 100}, {2000, 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top);
    WinPos()[Window::kSlot] = {c.left, c.top, 5000, 1500};
    double left = -1, top = -1;
    After(100, [&] {
      left = w.Left();
      top = w.Top();
      input::Click(w.cmdStop[0]);
    });
    EXPECT_TRUE(StartWaitF::ShowMe(5, kTtl, 3));
    const double wantLeft = std::max(0.0, std::min(std::max<double>(c.left, 0), screenW - e));
    const double wantTop = std::max(0.0, std::min(std::max<double>(c.top, 0), screenH - e));
    EXPECT_DOUBLE_EQ(left, wantLeft);
    EXPECT_DOUBLE_EQ(top, wantTop);
    EXPECT_LE(left + e, screenW);
    EXPECT_LE(top + e, screenH);
    // Closing keeps where it stood and how large it was.
    EXPECT_EQ(WinPos()[Window::kSlot].Left, static_cast<float>(wantLeft));
    EXPECT_EQ(WinPos()[Window::kSlot].Top, static_cast<float>(wantTop));
    EXPECT_GT(WinPos()[Window::kSlot].Width, 0);
  }
}

TEST_F(StartWaitTest, DraggedByItsBackground) {
  WinPos()[Window::kSlot] = {1000, 1000, 5000, 1500};
  After(100, [&] {
    ASSERT_TRUE(input::MouseDown(w, ui::vbLeftButton, 0, 30, 30));
    EXPECT_TRUE(w.Dragging());
    EXPECT_EQ(w.MousePointer(), ui::vbSizeAll);
    input::MouseMove(w, ui::vbLeftButton, 0, 330, 130);
    EXPECT_EQ(w.Left(), 1300);
    EXPECT_EQ(w.Top(), 1100);
    input::MouseUp(w, ui::vbLeftButton, 0, 330, 130);
    EXPECT_FALSE(w.Dragging());
    EXPECT_EQ(w.MousePointer(), ui::vbDefault);
    input::Click(w.cmdStop[0]);
  });
  EXPECT_TRUE(StartWaitF::ShowMe(5, kTtl, 3));
  EXPECT_EQ(WinPos()[Window::kSlot].Left, 1300);
  EXPECT_EQ(WinPos()[Window::kSlot].Top, 1100);
}

}  // namespace
