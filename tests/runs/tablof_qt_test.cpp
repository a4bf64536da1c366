// The indicator board drawn by the Qt display under the offscreen platform, showing a flow: light green digits on
// black in the band between the top and the unit; and the board filling the main window's work area, whose close
// button ends the indicator. The grabbed picture stays in the test's folder as tablof.png.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <utility>

#include "config/settings.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "runs/tablof.h"

namespace {

namespace ui = stx::ui;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("runs_board_qt_test");

using TabloFQtTest = stx::qttest::QtTest;

bool HasColour(const QImage& img, int y0, int y1, ui::Color colour) {
  for (int y = y0; y < y1 && y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (ui::RGB(c.red(), c.green(), c.blue()) == colour) return true;
    }
  return false;
}

TEST_F(TabloFQtTest, AFlowInLargeDigits) {
  WinPos()[TabloF::kSlot] = {300, 300, 9000, 5400};
  TabloF b;
  b.FormStart("Эталон 1:  л/мин");
  b.Indicate(60.3456);
  stx::qt::SyncNow();
  ASSERT_NE(stx::qt::ViewOf(b), nullptr);
  const QImage img = stx::qt::GrabForm(b).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(img.isNull());
  ASSERT_TRUE(img.save("tablof.png"));
  const int top = int(b.DigitsTop() / ui::TwipsPerPixelY()), bottom = int(b.DigitsBottom() / ui::TwipsPerPixelY());
  EXPECT_TRUE(HasColour(img, top, bottom, TabloF::kForeColor)) << "the digits";
  EXPECT_FALSE(HasColour(img, 0, top, TabloF::kForeColor)) << "the hint is gone";
  EXPECT_TRUE(HasColour(img, bottom, img.height(), TabloF::kForeColor)) << "the unit";
  b.Unload();
  WinPos()[TabloF::kSlot] = {};
}

// The main window the board fills.
class MainF : public ui::MDIForm {
 public:
  MainF() : MDIForm("MainF") {}

 protected:
  void Design() override { Move(0, 0, 12000, 8000); }
};

// Without a kept place the board opens maximized over the main window's work area, its bar and close button on top:
// a click on that button ends the indicator as Enter, Esc and a double click do, and the next board opens maximized
// again.
TEST_F(TabloFQtTest, TheCloseButtonOfTheMaximizedBoardEndsTheIndicator) {
  WinPos()[TabloF::kSlot] = {};
  MainF main;
  main.Show();
  TabloF b;
  int ended = 0;
  b.OnFinita = [&] { ++ended; };
  b.FormStart("Эталон 1:  л/мин");
  stx::qt::SyncNow();
  ASSERT_EQ(b.WindowState(), ui::vbMaximized);
  QWidget* v = stx::qt::ViewOf(b);
  ASSERT_NE(v, nullptr);
  const int border = b.BorderPixels(), side = b.CaptionPixels() - 5;
  ASSERT_GT(side, 0) << "the board shows its bar";
  const QPoint button(v->width() - border - 2 - side / 2, border + 2 + side / 2);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, button, v->mapToGlobal(button), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v, &e);
  }
  ui::DoEvents();
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(b.IsLoaded());
  EXPECT_EQ(WinPos()[TabloF::kSlot].Width, 0) << "closed maximized, the next board opens maximized";
  EXPECT_TRUE(ui::Unload(main));
  ui::DoEvents();
}

// The run manager's stand-in: the child whose command the operator clicked to start the indicator.
class CommandsF : public ui::Form {
 public:
  CommandsF() : Form("CommandsF") {}

 protected:
  void Design() override {
    MDIChild(true);
    Move(0, 0, 4500, 3000);
  }
};

// The board takes the operator's keys as soon as it is shown: Esc or Enter ends the indicator, although the window
// whose command started it had the focus from his click.
TEST_F(TabloFQtTest, TheBoardTakesEscAndEnterWithoutAClick) {
  WinPos()[TabloF::kSlot] = {};
  for (const auto& [key, code] : {std::pair{Qt::Key_Escape, ui::vbKeyEscape}, {Qt::Key_Return, ui::vbKeyReturn}}) {
    SCOPED_TRACE(code);
    MainF main;
    main.Show();
    CommandsF commands;
    commands.Show();
    stx::qt::SyncNow();
    QWidget* clicked = stx::qt::ViewOf(commands);
    ASSERT_NE(clicked, nullptr);
    const QPoint at(clicked->width() / 2, clicked->height() / 2);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, at, clicked->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(clicked, &e);
    }
    ui::DoEvents();
    ASSERT_TRUE(clicked->hasFocus());
    TabloF b;
    int ended = 0;
    b.OnFinita = [&] { ++ended; };
    b.FormStart("Эталон 1:  л/мин");
    stx::qt::SyncNow();
    ui::DoEvents();
    // The key goes where the display's focus is, as the operator's keyboard does.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent e(type, key, Qt::NoModifier);
      QApplication::sendEvent(focus, &e);
    }
    ui::DoEvents();
    EXPECT_EQ(ended, 1) << "the key went to the window clicked before";
    b.Unload();
    commands.Unload();
    EXPECT_TRUE(ui::Unload(main));
    ui::DoEvents();
  }
  WinPos()[TabloF::kSlot] = {};
}

}  // namespace
