// The keys of the main window's children on a real X display (Xvfb) under each window manager CTest names (openbox,
// metacity, xfwm4): a child the program makes active takes the operator's next key, although another child had the
// focus from the operator's click (the one whose command opened it): a board that ends on Esc, a panel brought back in
// front of the window that covered it.
#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/xvfb_testing.h"
#include "platform/ui/ui.h"

namespace {

namespace ui = stx::ui;
using stx::xtest::FrameExtents;
using stx::xtest::PumpUntil;
using stx::xtest::Sh;
using stx::xtest::WindowId;

auto* const kX = stx::xtest::UseXDisplay("platform_qt_mdi_keys_xvfb_test");

class MdiKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
    ASSERT_TRUE(kX->ready);
  }
  void TearDown() override {
    ui::ResetUi();
    ui::DoEvents();
  }
};

class MainF : public ui::MDIForm {
 public:
  MainF() : MDIForm("MainF") {}

 protected:
  void Design() override {
    Caption("Главное окно");
    Move(600, 600, 18000, 12000);
  }
};

// A child that notes the keys released on it.
class ChildF : public ui::Form {
 public:
  ChildF(const char* name, double left, double top) : Form(name), left_(left), top_(top) {
    OnKeyUp = [this](int& key, int) { keys.push_back(key); };
    OnMouseUp = [this](int, int, float, float) { ++clicks; };
  }
  std::vector<int> keys;
  int clicks = 0;

 protected:
  void Design() override {
    MDIChild(true);
    Caption(Name());
    Move(left_, top_, 4500, 3000);
  }

 private:
  double left_, top_;
};

struct Case {
  const char* name;
  // Where the child to take the key lies, and whether it is shown before the clicked one (which then covers it).
  double left, top;
  bool shownFirst;
};

TEST_F(MdiKeysTest, TheChildMadeActiveTakesTheNextKey) {
  const Case cases[] = {
      {"a child opened beside the clicked one", 6000, 600, false},
      {"a child opened over the clicked one", 1200, 1200, false},
      {"a covered child brought back in front", 600, 600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainF main;
    ChildF clicked("ClickedF", 600, 600), target("TargetF", c.left, c.top);
    main.Show();
    if (c.shownFirst) target.Show();
    clicked.Show();
    const std::string mainId = WindowId(main);
    ASSERT_TRUE(PumpUntil([&] { return !FrameExtents(mainId).empty(); })) << "the main window was never framed";
    Sh("xdotool windowactivate --sync " + mainId);
    QWidget* view = stx::qt::ViewOf(clicked);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return view->isVisible() && view->window()->isActiveWindow(); }))
        << "the main window did not become active";
    ASSERT_TRUE(stx::xtest::PumpUntilStill([&] { return view; })) << "the main window never stayed put";
    const QPoint centre = view->mapToGlobal(view->rect().center());
    // Each case clicks at one place: the pointer left there by the case before would keep a synchronous move waiting.
    Sh("xdotool mousemove 0 0");
    Sh("xdotool mousemove --sync " + std::to_string(centre.x()) + " " + std::to_string(centre.y()) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return clicked.clicks > 0; })) << "the click did not come";
    ASSERT_EQ(QApplication::focusWidget(), view) << "the click gave no focus";
    EXPECT_EQ(ui::Covered(target), c.shownFirst);

    // The program makes the other child active, as a command of the clicked one does.
    target.Show();
    EXPECT_FALSE(ui::Covered(target));
    ASSERT_EQ(ui::ActiveForm(), &target);
    Sh("xdotool key Escape");
    ASSERT_TRUE(PumpUntil([&] { return !target.keys.empty() || !clicked.keys.empty(); })) << "no key came";
    EXPECT_EQ(target.keys, std::vector<int>{ui::vbKeyEscape});
    EXPECT_TRUE(clicked.keys.empty()) << "the key went to the child clicked before";
    clicked.Unload();
    target.Unload();
    EXPECT_TRUE(ui::Unload(main));
    ui::DoEvents();
  }
}

}  // namespace
