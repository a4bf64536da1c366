// The window model's windows on a real X display (Xvfb, 1600x1000) under each window manager CTest names (openbox,
// metacity, xfwm4), as the window manager and the operator's keys see them: a window without caption buttons offers
// the manager no minimise, maximise or close, and one without a caption asks for no title bar (and gets none where the
// manager draws a border alone); the Enter that closes a box over a window does not reach the window below on its
// release; a box breaks a line spaced out for emphasis only between its words; a window released by its own command's
// handler goes once the handler is done; a box minimised by the manager leaves the main window on the screen; another
// program's window comes to the front when the program asks the manager for it; a box is as wide as its caption; a box
// over a window at the screen's edge has its frame, title bar included, on the screen. A screenshot of the box stays beside the test (box_spaced_line.<manager>.png).
#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/xvfb_testing.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/xwd.h"
#include "platform/ui/ui.h"

namespace {

namespace ui = stx::ui;
using namespace std::chrono_literals;
using stx::xtest::FrameExtents;
using stx::xtest::MotifHints;
using stx::xtest::Pump;
using stx::xtest::PumpUntil;
using stx::xtest::Sh;
using stx::xtest::WindowId;

auto* const kX = stx::xtest::UseXDisplay("platform_qt_window_xvfb_test");

class XWindowTest : public ::testing::Test {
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

// A window as a design sets it up.
struct Look {
  const char* name;
  std::string caption;
  int border;
  bool controlBox, minButton, maxButton;
};

class LookF : public ui::Form {
 public:
  explicit LookF(Look l) : Form(l.name), look_(std::move(l)) {}
  ui::TextBox Text{this, "Text"};

 protected:
  void Design() override {
    BorderStyle(look_.border);
    ControlBox(look_.controlBox);
    MinButton(look_.minButton);
    MaxButton(look_.maxButton);
    Caption(look_.caption);
    Move(3000, 3000, 5400, 2700);
    Text.Move(240, 240, 2400, 300);
  }

 private:
  Look look_;
};

TEST_F(XWindowTest, TheWindowManagerOffersOnlyTheCaptionButtonsAWindowHas) {
  // The login window and the countdown (fixed single, no caption, no buttons), the conditions dialog, the hand-entry
  // dialog and the check list (sizable, no caption, no buttons); a window with a caption but no buttons, one with a
  // close button only, one with all three.
  const Look looks[] = {
      {"NoCaptionFixedF", "", ui::vbFixedSingle, false, false, false},
      {"NoCaptionSizableF", "", ui::vbSizable, false, false, false},
      {"TitleOnlyF", "Заголовок", ui::vbFixedSingle, false, false, false},
      {"CloseOnlyF", "Закрыть только", ui::vbFixedDialog, true, false, false},
      {"AllButtonsF", "Все кнопки", ui::vbSizable, true, true, true},
  };
  enum : long { kFunctionsGiven = 1, kAll = 1, kMinimise = 8, kMaximise = 16, kClose = 32, kTitle = 8 };
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    LookF f(look);
    f.Show();
    const std::string id = WindowId(f);
    ASSERT_FALSE(id.empty());
    std::vector<int> frame;
    ASSERT_TRUE(PumpUntil([&] { return !(frame = FrameExtents(id)).empty(); })) << "the window was never framed";
    Pump(300ms);
    frame = FrameExtents(id);
    const std::vector<long> hints = MotifHints(id);
    ASSERT_EQ(hints.size(), 5u);
    // The functions the window offers: none of the three without a control box, each button's with one.
    const long functions =
        (hints[0] & kFunctionsGiven) && !(hints[1] & kAll) ? hints[1] : kMinimise | kMaximise | kClose;
    EXPECT_EQ((functions & kClose) != 0, look.controlBox) << functions;
    EXPECT_EQ((functions & kMinimise) != 0, look.controlBox && look.minButton) << functions;
    EXPECT_EQ((functions & kMaximise) != 0, look.controlBox && look.maxButton) << functions;
    const bool titled = !look.caption.empty() || look.controlBox;
    EXPECT_EQ((hints[2] & kTitle) != 0, titled) << hints[2];
    // The window manager's frame: a title bar, which holds the buttons, far taller than the frame's side; none at
    // all without a caption, so no button either. (xfwm4 has no frame of a border alone: it titles every window it
    // frames, its own choice; the window asks for no title, as checked above.)
    if (titled || kX->manager.name != "xfwm4") {
      EXPECT_EQ(frame[2] > frame[0] + 8, titled)
          << "frame " << frame[0] << "," << frame[1] << "," << frame[2] << "," << frame[3];
    }
    f.Unload();
  }
}

// The X server repeats a key held past its delay (660 ms) into whatever window has the focus then, as the operator's
// own repeated presses. The test holds its Enter until the window below is active again, which a loaded machine may
// take longer for: the server repeats no key while it lives, as for an operator's short press.
class NoKeyRepeat {
 public:
  NoKeyRepeat() { Set(XCB_AUTO_REPEAT_MODE_OFF); }
  ~NoKeyRepeat() { Set(XCB_AUTO_REPEAT_MODE_DEFAULT); }
  NoKeyRepeat(const NoKeyRepeat&) = delete;
  NoKeyRepeat& operator=(const NoKeyRepeat&) = delete;

 private:
  static void Set(uint32_t mode) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x11 && x11->connection());
    xcb_generic_error_t* e = xcb_request_check(
        x11->connection(), xcb_change_keyboard_control_checked(x11->connection(), XCB_KB_AUTO_REPEAT_MODE, &mode));
    EXPECT_EQ(e, nullptr) << "the server's key repeat was not set";
    std::free(e);
  }
};

TEST_F(XWindowTest, TheEnterThatClosesABoxDoesNotReachTheWindowBelow) {
  const NoKeyRepeat single;
  LookF f({"BelowF", "Окно под сообщением", ui::vbFixedSingle, true, false, false});
  std::vector<int> ups;
  f.Text.OnKeyUp = [&](int& key, int) { ups.push_back(key); };
  f.Show();
  const std::string id = WindowId(f);
  ASSERT_TRUE(PumpUntil([&] { return !FrameExtents(id).empty(); }));
  Sh("xdotool windowactivate --sync " + id);
  ASSERT_TRUE(PumpUntil([&] { return f.Text.HasFocus() && stx::qt::ViewOf(f)->isActiveWindow(); }));

  // The operator presses Enter once the box is up, and lets go of it once the window below is active again; then
  // types a letter, whose release comes after the Enter's: once it has come, the Enter's would have come before it.
  int answer = 0;
  QTimer press;
  press.setInterval(50);
  QObject::connect(&press, &QTimer::timeout, [&press] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box || !box->isActiveWindow()) return;
    press.stop();
    Sh("xdotool keydown Return");
  });
  QTimer::singleShot(0, [&] {
    press.start();
    answer = ui::MsgBox("Нет расхода.", ui::vbOKOnly, "Управление насосом");
  });
  ASSERT_TRUE(PumpUntil([&] { return answer != 0; })) << "the box did not close on Enter";
  EXPECT_EQ(answer, ui::vbOK);
  ASSERT_TRUE(PumpUntil([&] { return f.Text.HasFocus() && stx::qt::ViewOf(f)->isActiveWindow(); }))
      << "the window below did not become active again";
  Sh("xdotool keyup Return key a");
  ASSERT_TRUE(PumpUntil([&] { return std::find(ups.begin(), ups.end(), int{ui::vbKeyA}) != ups.end(); }))
      << "the letter's release did not come";
  EXPECT_EQ(ups, std::vector<int>{ui::vbKeyA}) << "the window below took the release of the box's Enter";
  ups.clear();

  // A key pressed on the window itself still reaches it whole.
  Sh("xdotool windowactivate --sync " + id + " key Return");
  EXPECT_TRUE(PumpUntil([&] { return !ups.empty(); }));
  EXPECT_EQ(ups, std::vector<int>{ui::vbKeyReturn});
}

TEST_F(XWindowTest, ABoxBreaksASpacedOutLineOnlyBetweenItsWords) {
  const std::string spaced =
      "В О С С Т А Н О В Л Е Н И Е   З Н А Ч Е Н И Й   П А Р А М Е Т Р О В   Н Е В О З М О Ж Н О !";
  const std::string plain =
      "Файл рабочей книги не найден, и значения параметров прибора остаются такими, какими "
      "они были прочитаны из прибора в последний раз.";
  for (const std::string& text : {spaced, plain}) {
    QStringList lines;
    bool wraps = true;
    QTimer::singleShot(0, [&] {
      QTimer::singleShot(300, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
          lines = label->text().split(QLatin1Char('\n'));
          wraps = label->wordWrap();
        }
        if (lines.size() > 1 && text == spaced) {
          const std::string name = "box_spaced_line." + kX->manager.name;
          if (auto pic = stx::xtest::WindowPicture(std::to_string(box->winId()))) ui::SavePng(*pic, name + ".png");
        }
        box->accept();
      });
      ui::MsgBox(text, ui::vbOKOnly, "Восстановление значений параметров");
    });
    ASSERT_TRUE(PumpUntil([&] { return !lines.isEmpty(); }));
    EXPECT_FALSE(wraps) << "the box breaks the lines again by itself";
    ASSERT_GT(lines.size(), 1) << "the text fits one line: nothing is shown of how it breaks";
    QString joined;
    for (const QString& l : lines) {
      if (text == spaced) {
        // Every line holds whole words: it starts and ends with a letter of a word whose neighbours are its own.
        EXPECT_TRUE(QString::fromStdString(spaced).contains(l)) << l.toStdString();
      }
      joined += (joined.isEmpty() ? QString() : QStringLiteral(" ")) + l;
    }
    if (text == spaced) {
      for (const char* word :
           {"В О С С Т А Н О В Л Е Н И Е", "З Н А Ч Е Н И Й", "П А Р А М Е Т Р О В", "Н Е В О З М О Ж Н О !"}) {
        const QString w = QString::fromUtf8(word);
        bool whole = false;
        for (const QString& l : lines) whole = whole || l.contains(w);
        EXPECT_TRUE(whole) << word << " is broken between two lines";
      }
    } else {
      EXPECT_EQ(joined.toStdString(), plain);
    }
  }
}

// A window released by its own command's handler, which goes on using the command after the release.
class CloseByCommandF : public ui::Form {
 public:
  CloseByCommandF() : Form("CloseByCommandF") {}
  ui::CommandButton cmdClose{this, "cmdClose"};

 protected:
  void Design() override {
    Caption("Паспорт");
    Move(4000, 4000, 3600, 2000);
    cmdClose.Caption("Закрыть");
    cmdClose.Move(600, 400, 1800, 500);
  }
};

TEST_F(XWindowTest, AWindowClosedByItsOwnCommandGoesAfterTheCommand) {
  std::unique_ptr<CloseByCommandF> win = std::make_unique<CloseByCommandF>();
  int loads = 0;
  bool after = false;
  win->OnLoad = [&] { ++loads; };
  CloseByCommandF* raw = win.get();
  raw->cmdClose.OnClick = [&, raw] {
    raw->Unload();
    ui::Release(std::move(win));
    // The handler goes on with its own control, as a command list does after its command.
    raw->cmdClose.Enabled(true);
    after = !raw->IsLoaded();
  };
  raw->Show();
  ASSERT_TRUE(PumpUntil([&] { return !FrameExtents(WindowId(*raw)).empty(); }));
  Sh("xdotool windowactivate --sync " + WindowId(*raw));
  QWidget* button = stx::qt::ViewOf(raw->cmdClose);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return button->isVisible() && button->window()->isActiveWindow(); }))
      << "the window did not become active";
  ASSERT_TRUE(stx::xtest::PumpUntilStill([&] { return button; })) << "the window never stayed put";
  const QPoint centre = button->mapToGlobal(button->rect().center());
  Sh("xdotool mousemove --sync " + std::to_string(centre.x()) + " " + std::to_string(centre.y()) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return after; })) << "the click did not reach the command";
  EXPECT_EQ(loads, 1) << "the released window was loaded again by its handler";
  Pump(300ms);
  EXPECT_EQ(win, nullptr);
  const auto forms = ui::AllForms();
  EXPECT_EQ(std::find(forms.begin(), forms.end(), static_cast<ui::Form*>(raw)), forms.end())
      << "the window was not destroyed once its command was done";
}

// ---------------------------------------------------------------------------------------------------- work area

// Whether the X server shows the window: mapped, and not hidden by the window manager (minimised).
bool Shown(const std::string& id) {
  return Sh("xwininfo -id " + id).find("IsViewable") != std::string::npos &&
         Sh("xprop -id " + id + " _NET_WM_STATE").find("_NET_WM_STATE_HIDDEN") == std::string::npos;
}

// A desktop's panels at the screen's top and left edges (the test's display has none: its work area is set as a
// window manager sets it for its panels' struts, and given back afterwards).
class WorkAreaTest : public XWindowTest {
 protected:
  void SetUp() override {
    XWindowTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    const std::string now = stx::xtest::PropertyText("root", "_NET_WORKAREA");
    const auto eq = now.find('=');
    kept_ = eq == std::string::npos ? "0, 0, 1600, 1000" : now.substr(eq + 1);
    while (!kept_.empty() && (kept_.back() == '\n' || kept_.back() == ' ')) kept_.pop_back();
  }
  void TearDown() override {
    if (!kept_.empty()) {
      SetWorkArea(kept_);
      PumpUntil([] { return QGuiApplication::primaryScreen()->availableGeometry().top() == 0; }, 30s);
    }
    XWindowTest::TearDown();
  }
  static void SetWorkArea(const std::string& values) {
    Sh("xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '" + values + "'");
  }
  std::string kept_;
};

class PlacedF : public ui::Form {
 public:
  PlacedF(double left, double top, double width = 5400, double height = 2700, std::string caption = "Окно",
          int border = ui::vbSizable, bool controlBox = true)
      : Form("PlacedF"),
        left_(left),
        top_(top),
        width_(width),
        height_(height),
        caption_(std::move(caption)),
        border_(border),
        controlBox_(controlBox) {}

 protected:
  void Design() override {
    Caption(caption_);
    ControlBox(controlBox_);
    BorderStyle(border_);
    Move(left_, top_, width_, height_);
  }

 private:
  double left_, top_, width_, height_;
  std::string caption_;
  int border_;
  bool controlBox_;
};

// The rectangle of the manager's frame round a client area (extents: left, right, top, bottom).
QRect FrameRound(const QRect& client, const std::vector<int>& e) { return client.adjusted(-e[0], -e[2], e[1], e[3]); }

// A window first shown where a panel lies goes inside the work area, the frame the window manager puts round it too
// (the title bar over the panel could not be taken to move the window), and its form is told the place; one inside
// stays. One that reaches beyond the area's right and bottom edges comes back to lie against them, and one larger
// than the area that the operator may size is made the area's size.
TEST_F(WorkAreaTest, AWindowFirstGoesOnTheScreenWithItsTitleBarInsideTheWorkArea) {
  const QRect area(60, 40, 1540, 960);
  SetWorkArea("60, 40, 1540, 960");
  ASSERT_TRUE(PumpUntil([&] { return QGuiApplication::primaryScreen()->availableGeometry() == area; }, 30s))
      << "the display never took the work area";
  const double tx = ui::TwipsPerPixelX(), ty = ui::TwipsPerPixelY();
  enum Expect { kTopLeftInside, kAgainstBottomRight, kTheArea };
  struct Case {
    const char* what;
    double left, top, width, height;  // the window's place and size (twips)
    Expect expect;
  };
  const Case cases[] = {
      {"over both panels", 0, 0, 5400, 2700, kTopLeftInside},
      {"its title bar over the top panel", 3000, 20 * ty, 5400, 2700, kTopLeftInside},
      {"inside", 3000, 3000, 5400, 2700, kTopLeftInside},
      // The window goes to the nearer pixel, and the form keeps that place, which comes back to the same pixel.
      {"between two pixels", 3000 + tx / 2, 3000 + ty / 3, 5400, 2700, kTopLeftInside},
      {"beyond the right and bottom edges", 1500 * tx, 950 * ty, 5400, 2700, kAgainstBottomRight},
      {"larger than the area", 0, 0, 1700 * tx, 1100 * ty, kTheArea},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlacedF f(c.left, c.top, c.width, c.height);
    f.Show();
    stx::qt::SyncNow();
    QWidget* v = stx::qt::ViewOf(f);
    ASSERT_NE(v, nullptr);
    // The client area as the display was asked to put it, and the form told the place at once, before any word of the
    // window manager's.
    const QRect asked = v->geometry();
    EXPECT_EQ(f.Left(), (asked.left() - f.BorderPixels()) * tx) << "the form's place as the display put it";
    EXPECT_EQ(f.Top(), (asked.top() - f.BorderPixels() - f.CaptionPixels()) * ty) << "the form's place";
    std::vector<int> frame;
    ASSERT_TRUE(PumpUntil([&] { return !(frame = FrameExtents(WindowId(f))).empty(); })) << "never framed";
    const int b = f.BorderPixels(), cap = f.CaptionPixels();
    const QRect outer = FrameRound(asked, frame);
    switch (c.expect) {
      case kTopLeftInside: {
        // Where the form says, moved so that the manager's frame (left, right, top, bottom) starts inside the area.
        const int x = std::max(int(std::lround(c.left / tx)) + b, area.left() + frame[0]);
        const int y = std::max(int(std::lround(c.top / ty)) + b + cap, area.top() + frame[2]);
        EXPECT_EQ(asked.left(), x);
        EXPECT_EQ(asked.top(), y);
        break;
      }
      case kAgainstBottomRight:
        EXPECT_EQ(outer.right(), area.right()) << "the frame's right edge";
        EXPECT_EQ(outer.bottom(), area.bottom()) << "the frame's bottom edge";
        EXPECT_EQ(asked.size(),
                  QSize(int(std::lround(c.width / tx)) - 2 * b, int(std::lround(c.height / ty)) - 2 * b - cap))
            << "the size the form has";
        break;
      case kTheArea:
        EXPECT_EQ(outer, area) << "the frame at " << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                               << outer.height();
        EXPECT_EQ(f.Width(), (asked.width() + 2 * b) * tx) << "the form is told the size it was made";
        EXPECT_EQ(f.Height(), (asked.height() + 2 * b + cap) * ty);
        break;
    }
    EXPECT_EQ(f.Left(), (asked.left() - b) * tx);
    EXPECT_EQ(f.Top(), (asked.top() - b - cap) * ty);
    f.Unload();
    ui::DoEvents();
  }
}

// A window shown again after its kind of frame changed (its caption taken away while it was hidden) goes on the screen
// by the frame its manager puts round it now, as a new window of that kind does: the frame it had the last time lies
// about the title bar's height, and a window at the area's top edge was kept that much too low.
TEST_F(WorkAreaTest, AWindowShownAgainIsPlacedByItsNewFrameNotItsLastOne) {
  const QRect area(60, 40, 1540, 960);
  SetWorkArea("60, 40, 1540, 960");
  ASSERT_TRUE(PumpUntil([&] { return QGuiApplication::primaryScreen()->availableGeometry() == area; }, 30s))
      << "the display never took the work area";
  // Where a new window without a caption goes from the area's corner.
  QRect fresh;
  {
    PlacedF f(0, 0, 5400, 2700, "", ui::vbFixedSingle, false);
    f.Show();
    stx::qt::SyncNow();
    ASSERT_NE(stx::qt::ViewOf(f), nullptr);
    fresh = stx::qt::ViewOf(f)->geometry();
    ASSERT_TRUE(PumpUntil([&] { return Shown(WindowId(f)) && !FrameExtents(WindowId(f)).empty(); })) << "never framed";
    f.Unload();
    ui::DoEvents();
  }
  PlacedF f(0, 0, 5400, 2700, "Окно", ui::vbFixedSingle, false);
  f.Show();
  stx::qt::SyncNow();
  const std::string id = WindowId(f);
  ASSERT_TRUE(PumpUntil([&] { return Shown(id) && !FrameExtents(id).empty(); })) << "never framed";
  const std::vector<int> titled = FrameExtents(id);
  f.Hide();
  ASSERT_TRUE(PumpUntil([&] { return !Shown(id); })) << "never hidden";
  f.Caption("");
  f.Move(0, 0);
  f.Show();
  stx::qt::SyncNow();
  QWidget* v = stx::qt::ViewOf(f);
  ASSERT_NE(v, nullptr);
  const QRect asked = v->geometry();
  const std::string again = WindowId(f);
  // The frame of the window shown again: the manager writes it as it takes the window, before it shows it.
  ASSERT_TRUE(PumpUntil([&] { return Shown(again) && !FrameExtents(again).empty(); })) << "never framed again";
  if (kX->manager.name != "xfwm4") {
    // (xfwm4 titles every window it frames, its own choice: the frame stays the same there.)
    EXPECT_LT(FrameExtents(again)[2], titled[2]) << "no title bar without a caption";
  }
  EXPECT_EQ(asked.topLeft(), fresh.topLeft())
      << "placed at " << asked.x() << "," << asked.y() << ", a new window at " << fresh.x() << "," << fresh.y();
  f.Unload();
  ui::DoEvents();
}

// A box stands over the window that raised it with the frame the window manager puts round it on the screen, its title
// bar too, by which the operator moves it: over a window at the screen's top edge (the pump window, whose box about its
// changed settings had its title bar above the screen under openbox) and at its corners.
TEST_F(XWindowTest, ABoxOverAWindowAtTheScreensEdgeHasItsFrameOnTheScreen) {
  const QRect screen(0, 0, 1600, 1000);
  const double tx = ui::TwipsPerPixelX(), ty = ui::TwipsPerPixelY();
  const struct {
    const char* where;
    double left, top;  // the window's place, pixels (a small one: the box is larger than it)
  } windows[] = {
      {"at the top edge", 700, 0},
      {"at the top left corner", 0, 0},
      {"at the bottom right corner", 1600 - 200, 1000 - 60},
  };
  const struct {
    const char* what;
    std::function<void()> ask;
  } boxes[] = {
      {"a message box",
       [] {
         ui::MsgBox(std::string("Параметры управления частотным преобразователем были изменены.") + ui::vbCrLf +
                        "Чтобы не потерять новые настройки в случае аварийного завершения программы," + ui::vbCrLf +
                        "перейдите на экран \"Приборы\" и сохраните конфигурационный файл.",
                    ui::vbExclamation | ui::vbSystemModal);
       }},
      {"an input box", [] { ui::InputBox("Частота, Гц", "Насос", "10"); }},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.where);
    PlacedF over(w.left * tx, w.top * ty, 200 * tx, 60 * ty);
    over.Show();
    const std::string overId = WindowId(over);
    ASSERT_TRUE(PumpUntil([&] { return Shown(overId) && !FrameExtents(overId).empty(); })) << "never framed";
    Sh("xdotool windowactivate --sync " + overId);
    ASSERT_TRUE(PumpUntil([&] { return stx::qt::ViewOf(over)->isActiveWindow(); }));
    ASSERT_TRUE(stx::xtest::PumpUntilStill([&] { return stx::qt::ViewOf(over); }));
    const QRect overFrame = FrameRound(stx::xtest::XPlace(overId), FrameExtents(overId));
    for (const auto& b : boxes) {
      SCOPED_TRACE(b.what);
      std::optional<QRect> frame, client;
      std::vector<int> extents;
      bool done = false;
      QTimer look;
      look.setInterval(100);
      QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible()) return;
        const std::string id = std::to_string(box->winId());
        if (FrameExtents(id).empty() || !Shown(id)) return;
        look.stop();
        if (stx::xtest::PumpUntilStill([&] { return box; })) {
          extents = FrameExtents(id);
          client = stx::xtest::XPlace(id);
          frame = FrameRound(*client, extents);
        }
        box->close();
      });
      QTimer::singleShot(0, [&] {
        look.start();
        b.ask();
        done = true;
      });
      ASSERT_TRUE(PumpUntil([&] { return done; }, 120s)) << "the box never closed";
      ASSERT_TRUE(frame) << "the box was never framed";
      EXPECT_TRUE(screen.contains(*frame)) << "the box's frame at " << stx::xtest::RectText(*frame);
      // Where it belongs: its client area over the middle of the window's frame, and the frame round it moved onto
      // the screen the least way, against the edge it would cross and no further in, where it would hide more of what
      // is under it than it must.
      QRect centred(QPoint(0, 0), client->size());
      centred.moveCenter(overFrame.center());
      QRect want = FrameRound(centred, extents);
      want.moveLeft(std::clamp(want.left(), screen.left(), screen.right() + 1 - want.width()));
      want.moveTop(std::clamp(want.top(), screen.top(), screen.bottom() + 1 - want.height()));
      EXPECT_EQ(stx::xtest::RectText(*frame), stx::xtest::RectText(want))
          << "over the window's frame at " << stx::xtest::RectText(overFrame);
    }
    over.Unload();
    ui::DoEvents();
  }
}

// A box minimised by the window manager (a window manager may offer it a minimise button, and one minimises the
// window the box belongs to with it): the program's main window stays on the screen, and the box comes back.
TEST_F(XWindowTest, ABoxMinimisedByTheWindowManagerLeavesTheMainWindowOnTheScreen) {
  stx::xtest::HostF main(600 * 15, 150 * 15, 800 * 15, 500 * 15);
  main.Show();
  const std::string mainId = WindowId(main);
  ASSERT_TRUE(PumpUntil([&] { return !FrameExtents(mainId).empty(); }));
  Sh("xdotool windowactivate --sync " + mainId);
  ASSERT_TRUE(PumpUntil([&] { return stx::qt::ViewOf(main)->isActiveWindow(); }));
  LookF about({"AboutLikeF", "О программе", ui::vbFixedDialog, true, false, false});
  struct Case {
    const char* name;
    std::function<void()> ask;
  };
  const Case cases[] = {
      {"the about box", [&] { about.Show(ui::vbModal, &main); }},
      {"a message box", [] { ui::MsgBox("Нет расхода.", ui::vbOKOnly, "Управление насосом"); }},
      {"a question", [] { ui::MsgBox("Продолжить?", ui::vbYesNo | ui::vbQuestion, "Измерение температуры"); }},
      {"an input box", [] { ui::InputBox("Частота, Гц", "Насос", "10"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool minimised = false, back = false, closed = false;
    std::string boxId;
    QElapsedTimer since;
    QTimer step;
    step.setInterval(100);
    QObject::connect(&step, &QTimer::timeout, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box) return;
      const std::string id = std::to_string(box->winId());
      if (!minimised) {
        if (!box->isVisible() || FrameExtents(id).empty() || !box->isActiveWindow()) return;
        boxId = id;
        minimised = true;
        since.start();
        Sh("xdotool windowminimize " + id);
        return;
      }
      // The manager's minimising comes and goes a moment after the request; the bound is for a slow machine.
      back = !box->isMinimized() && Shown(mainId) && Shown(boxId);
      if (!back && since.elapsed() < 60000) return;
      step.stop();
      if (box == stx::qt::ViewOf(about)) {
        about.Unload();
      } else {
        box->close();
      }
    });
    QTimer::singleShot(0, [&] {
      step.start();
      c.ask();
      step.stop();
      closed = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return closed; }, 120s)) << "the box never closed";
    EXPECT_TRUE(minimised) << "the box was never framed and active";
    EXPECT_TRUE(back) << "the main window or the box stayed off the screen";
    EXPECT_TRUE(Shown(mainId)) << "the main window is off the screen";
    // The main window back for the next box, whatever became of it.
    Sh("xdotool windowactivate --sync " + mainId);
    PumpUntil([&] { return stx::qt::ViewOf(main)->isActiveWindow(); }, 10s);
  }
  main.Unload();
}

// The X id of the other program's window (xlogo) once the manager has framed it; empty when it never was.
std::string FramedXlogo() {
  std::string id;
  const bool framed = PumpUntil([&] {
    id = stx::xtest::VisibleWindows("^xlogo$");
    id = id.substr(0, id.find('\n'));
    return !id.empty() && !FrameExtents(id).empty();
  });
  return framed ? id : std::string();
}

// Another program's window (the office's worksheet) lies behind the program's main window, in which the operator
// clicked last: the program asks the window manager to bring it forward as a task bar does, and the manager puts it in
// front and makes it the active window. A process without a shown window is no such program.
TEST_F(XWindowTest, AnotherProgramsWindowComesToTheFrontWhenTheProgramAsksForIt) {
  pid_t other = stx::xtest::SpawnQuiet({"/usr/bin/xlogo", "-geometry", "500x400+200+200"});
  ASSERT_GT(other, 0);
  const std::string otherId = FramedXlogo();
  ASSERT_FALSE(otherId.empty()) << "the other program's window was never framed";
  // The name of the process that made the window, as every toolkit of today's desktops gives it (this one does not).
  Sh("xprop -id " + otherId + " -f _NET_WM_PID 32c -set _NET_WM_PID " + std::to_string(other));
  stx::xtest::HostF main(100 * 15, 100 * 15, 900 * 15, 600 * 15);
  main.Show();
  const std::string mainId = WindowId(main);
  ASSERT_TRUE(PumpUntil([&] { return !FrameExtents(mainId).empty(); }));
  Sh("xdotool windowactivate --sync " + mainId);
  ASSERT_TRUE(PumpUntil([&] { return stx::qt::ViewOf(main)->isActiveWindow(); }));
  const QRect m = stx::xtest::XPlace(mainId);
  Sh("xdotool mousemove --sync " + std::to_string(m.left() + 50) + " " + std::to_string(m.top() + 50) + " click 1");
  ui::DoEvents();
  auto stacking = [] {
    return stx::uitest::StackingFromXprop(stx::xtest::PropertyText("root", "_NET_CLIENT_LIST_STACKING"));
  };
  auto above = [&](const std::string& upper, const std::string& lower) {
    const std::vector<std::string> now = stacking();
    const auto u = std::find(now.begin(), now.end(), upper), l = std::find(now.begin(), now.end(), lower);
    return u != now.end() && l != now.end() && u > l;
  };
  ASSERT_TRUE(above(mainId, otherId)) << "the main window is not in front to begin with";

  EXPECT_TRUE(ui::ActivateProgram(int(other), 30000)) << "the manager did not activate the other program's window";
  EXPECT_TRUE(PumpUntil([&] { return above(otherId, mainId); }, 30s)) << "the other program's window stays behind";
  const std::vector<std::string> active =
      stx::uitest::StackingFromXprop(stx::xtest::PropertyText("root", "_NET_ACTIVE_WINDOW"));
  ASSERT_FALSE(active.empty());
  EXPECT_EQ(active.front(), otherId);
  EXPECT_FALSE(ui::ActivateProgram(int(getpid()) + 100000, 1000)) << "a process without windows";

  // The office runs in a process group of its own, led by the process the program started: a window made by another
  // process of that group is the office's too. Here the window names a process of a group whose leader is asked for.
  const auto sleeper = [](pid_t group) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, group);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      for (;;) ::pause();
    }
    if (pid > 0) ::setpgid(pid, group == 0 ? pid : group);  // in both, so that it holds before either goes on
    return pid;
  };
  pid_t leader = sleeper(0);
  ASSERT_GT(leader, 0);
  pid_t member = sleeper(leader);
  ASSERT_GT(member, 0);
  ASSERT_EQ(::getpgid(member), leader);
  Sh("xprop -id " + otherId + " -f _NET_WM_PID 32c -set _NET_WM_PID " + std::to_string(member));
  Sh("xdotool windowactivate --sync " + mainId);
  Sh("xdotool mousemove --sync " + std::to_string(m.left() + 50) + " " + std::to_string(m.top() + 50) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return above(mainId, otherId); }, 30s)) << "the main window is not in front again";
  EXPECT_TRUE(ui::ActivateProgram(int(leader), 30000)) << "the window of a process of the group was not activated";
  EXPECT_TRUE(PumpUntil([&] { return above(otherId, mainId); }, 30s)) << "the group's window stays behind";
  stx::xtest::StopChild(member);
  stx::xtest::StopChild(leader);
  stx::xtest::StopChild(other);
  main.Unload();
}

// The program waits for an activation it asked for until the window manager has carried it out, however late: what
// it does next (bringing the office's worksheet forward again) must come after the activation, or the window it
// activated lands over the worksheet. Another program's window has the keyboard, and the manager does nothing for a
// while here (stopped, as a manager left without the processor is): a window shown is active only once the manager
// has mapped it. A window shown before and activated again takes the keyboard from the display at once; the settle
// leaves it active too. Another window of the program that takes the keyboard meanwhile (one activated again just
// before) does not end the wait for the window asked last.
TEST_F(XWindowTest, SettlingAnActivationWaitsUntilTheManagerHasCarriedItOut) {
  const pid_t wm = kX->ManagerProcess();
  ASSERT_GT(wm, 0);
  pid_t other = stx::xtest::SpawnQuiet({"/usr/bin/xlogo", "-geometry", "300x200+1200+700"});
  ASSERT_GT(other, 0);
  const std::string otherId = FramedXlogo();
  ASSERT_FALSE(otherId.empty()) << "the other program's window was never framed";
  PlacedF first(300 * 15, 200 * 15), shownLater(700 * 15, 400 * 15), shownLast(900 * 15, 100 * 15);
  first.Show();
  const std::string firstId = WindowId(first);
  ASSERT_TRUE(PumpUntil([&] { return Shown(firstId) && !FrameExtents(firstId).empty(); })) << "never framed";
  const struct {
    const char* what;
    PlacedF& form;
    PlacedF* before;  // a window of the program activated again just before, which takes the keyboard first
  } cases[] = {{"a window shown before and activated again", first, nullptr},
               {"a window shown", shownLater, nullptr},
               {"a window shown after another of the program was activated again", shownLast, &first}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sh("xdotool windowactivate --sync " + otherId);
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == nullptr; })) << "the program keeps the keys";
    struct Resumed {
      pid_t pid;
      ~Resumed() { ::kill(pid, SIGCONT); }
    } const resumed{wm};
    ASSERT_EQ(::kill(wm, SIGSTOP), 0);
    QTimer::singleShot(1000, [wm] { ::kill(wm, SIGCONT); });
    if (c.before) c.before->Show();
    c.form.Show();
    QWidget* v = stx::qt::ViewOf(c.form);
    ASSERT_NE(v, nullptr);
    // Whether the display made the window active before the settle ended: a manager that carries out the other
    // window's earlier request after this one's may give that window the keyboard again afterwards.
    bool activated = false;
    const QMetaObject::Connection seen =
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, [&](QWindow* now) {
          if (now && now == v->windowHandle()) activated = true;
        });
    ui::SettleActivation(120000);
    QObject::disconnect(seen);
    // Looked at as the settle leaves it, before the event loop runs again.
    if (c.before) {
      EXPECT_TRUE(activated) << "the settle ended before the manager activated the window";
    } else {
      EXPECT_TRUE(v->isActiveWindow()) << "the settle ended before the manager activated the window";
    }
  }
  shownLast.Unload();
  shownLater.Unload();
  first.Unload();
  ui::DoEvents();
  stx::xtest::StopChild(other);
}

// A box is at least as wide as its caption: the window manager writes the caption in its title bar, in a bold face
// larger than the box's own, beside its buttons, and cuts a longer one short ("Управление насос…").
TEST_F(XWindowTest, ABoxIsAtLeastAsWideAsItsCaption) {
  const struct {
    const char* caption;
    const char* text;
    int buttons;
  } boxes[] = {
      {"Управление насосом", "Нет расхода.", ui::vbOKOnly | ui::vbExclamation},
      {"Запись параметра \"Задержка ответа\"", "Записать?", ui::vbYesNo | ui::vbSystemModal},
      {"Измерение температуры", "Нет связи.", ui::vbOKOnly},
  };
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.caption);
    int frameWidth = 0, bar = 0;
    bool done = false;
    QTimer look;
    look.setInterval(100);
    QObject::connect(&look, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      const std::string id = std::to_string(box->winId());
      const std::vector<int> extents = FrameExtents(id);
      if (extents.empty()) return;
      look.stop();
      frameWidth = stx::xtest::XPlace(id).width() + extents[0] + extents[1];
      bar = extents[2];
      box->close();
    });
    QTimer::singleShot(0, [&] {
      look.start();
      ui::MsgBox(b.text, b.buttons, b.caption);
      done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    ASSERT_GT(frameWidth, 0) << "the box was never framed";
    QFont title = QApplication::font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.2);
    // The caption whole, and the bar's three buttons, each about as wide as the bar is tall.
    const int need = QFontMetrics(title).horizontalAdvance(QString::fromUtf8(b.caption)) + 3 * bar;
    EXPECT_GE(frameWidth, need) << "the caption is cut";
  }
}

// ---------------------------------------------------------------------------------------------------- own queries

// What the tests ask the X server on their own connection is what the tools answer that an outside program runs
// (xprop, xwininfo, xdotool, xwd): the same text of each property, the same place and size, the same windows found,
// the same titles and pixels. A box over a titled window gives properties of each kind: atoms, numbers, windows, one
// the box's owner sets on it, and ones a window lacks.
TEST_F(XWindowTest, TheTestsOwnQueriesAnswerAsTheToolsDo) {
  // A window that showed and was hidden again is no viewable window.
  PlacedF hidden(900 * 15, 150 * 15, 300 * 15, 200 * 15, "Окно скрытое");
  hidden.Show();
  const std::string hiddenId = WindowId(hidden);
  ASSERT_TRUE(PumpUntil([&] { return !FrameExtents(hiddenId).empty(); }));
  hidden.Hide();
  ASSERT_TRUE(PumpUntil([&] { return Sh("xwininfo -id " + hiddenId).find("IsUnMapped") != std::string::npos; }));
  EXPECT_FALSE(stx::xtest::Viewable(hiddenId));
  PlacedF main(200 * 15, 150 * 15, 500 * 15, 300 * 15, "Окно запросов");
  main.Show();
  const std::string mainId = WindowId(main);
  ASSERT_TRUE(PumpUntil([&] { return !FrameExtents(mainId).empty(); }));
  ASSERT_TRUE(stx::xtest::PumpUntilStill([&] { return stx::qt::ViewOf(main); }));
  QMessageBox box(QMessageBox::Information, "Запрос", "Сообщение поверх окна", QMessageBox::Ok, stx::qt::ViewOf(main));
  box.setWindowModality(Qt::WindowModal);
  box.show();
  const std::string boxId = std::to_string(box.winId());
  ASSERT_TRUE(PumpUntil([&] { return !FrameExtents(boxId).empty(); }));
  ASSERT_TRUE(stx::xtest::PumpUntilStill([&] { return &box; }));
  stx::xtest::SettledScreen();

  const struct {
    std::string id, property;
  } properties[] = {
      {mainId, "_NET_WM_WINDOW_TYPE"}, {mainId, "_NET_FRAME_EXTENTS"}, {mainId, "_NET_WM_ALLOWED_ACTIONS"},
      {mainId, "_NET_WM_STATE"},       {mainId, "_MOTIF_WM_HINTS"},    {mainId, "WM_TRANSIENT_FOR"},
      {boxId, "WM_TRANSIENT_FOR"},     {boxId, "_NET_WM_WINDOW_TYPE"}, {"root", "_NET_CLIENT_LIST_STACKING"},
      {"root", "_NET_ACTIVE_WINDOW"},  {"root", "_NET_WORKAREA"}};
  for (const auto& p : properties) {
    const std::string tool = Sh("xprop " + (p.id == "root" ? std::string("-root") : "-id " + p.id) + " " + p.property);
    EXPECT_EQ(stx::xtest::PropertyText(p.id, p.property), tool) << p.id << " " << p.property;
  }
  EXPECT_EQ(stx::xtest::TransientFor(boxId), mainId);
  EXPECT_EQ(stx::xtest::WindowKinds(boxId).front(), "_NET_WM_WINDOW_TYPE_DIALOG");

  for (const std::string& id : {mainId, boxId}) {
    const std::string info = Sh("xwininfo -id " + id);
    auto number = [&](const std::string& key) {
      const auto at = info.find(key);
      return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + key.size());
    };
    EXPECT_EQ(stx::xtest::RectText(stx::xtest::XPlace(id)),
              stx::xtest::RectText(QRect(number("Absolute upper-left X:"), number("Absolute upper-left Y:"),
                                         number("Width:"), number("Height:"))))
        << id;
    EXPECT_TRUE(stx::xtest::Viewable(id)) << info;
    const std::string name = Sh("xdotool getwindowname " + id);
    EXPECT_EQ(stx::xtest::Title(id), name.substr(0, name.find('\n'))) << id;
  }
  // A title as compound text, as a window comes with it where no manager reads a title of UTF-8 (an office's).
  const struct {
    const char* bytes;
    const char* text;
  } titles[] = {{"\x1b-L\xbe\xda\xdd\xde \xd7\xd0\xdf\xe0\xde\xe1\xde\xd2", "Окно запросов"},
                {"\x1b-L\xa1\xf1\xf0\xfd\xad\xa0\xb0\xef", "Ёё№§\u00ad\u00a0Ая"},
                {"Caf\xe9 \x1b-L\xb4\x1b-A\xe9", "Café Дé"},
                {"\x1b%G\xd0\x9e\xd0\xba\x1b%@ \xb5", "Ок µ"},
                {"\x1b(BLibreOffice Calc", "LibreOffice Calc"}};
  for (const auto& t : titles) EXPECT_EQ(stx::uitest::XClient::TextOfCompound(t.bytes), t.text) << t.text;

  for (const char* pattern : {"запросов", "^Окно", "^Запрос$", "нет такого окна"}) {
    const std::string q = pattern;
    EXPECT_EQ(stx::xtest::VisibleWindows(q), Sh("xdotool search --onlyvisible --name '" + q + "'")) << pattern;
  }
  EXPECT_EQ(stx::xtest::VisibleWindows("qt_window", true), Sh("xdotool search --onlyvisible --classname qt_window"));

  // The box is drawn with an alpha channel, and a manager may frame it in a frame of that depth too. xwd composes a
  // dump of the screen from each window of its own visual and leaves the box black; the server's own pixels of the
  // screen there are the box's. A window's own pixels are black where the box's frame lies over it, which a
  // window's picture is never taken for.
  const QRect boxPlace = stx::xtest::XPlace(boxId);
  const std::vector<int> boxFrame = FrameExtents(boxId);
  const QRect boxFramed = boxPlace.adjusted(-boxFrame[0], -boxFrame[2], boxFrame[1], boxFrame[3]);
  auto differences = [](const stx::ui::Picture& own, const stx::ui::Picture& tool, const QPoint& origin,
                        const QRect& hole) {
    int count = 0;
    for (int y = 0; y < std::min(own.height, tool.height); ++y)
      for (int x = 0; x < std::min(own.width, tool.width); ++x)
        if (!hole.contains(origin + QPoint(x, y)) && own.At(x, y) != tool.At(x, y)) ++count;
    return count;
  };
  const std::string xwd = "own_queries." + kX->manager.name + ".xwd";
  const std::optional<stx::ui::Picture> screen = stx::xtest::Screen();
  Sh("xwd -silent -root -out " + xwd);
  const std::optional<stx::ui::Picture> dumped = stx::uitest::ReadXwd(xwd, true);
  ASSERT_TRUE(screen && dumped);
  EXPECT_EQ(screen->width, dumped->width);
  EXPECT_EQ(screen->height, dumped->height);
  EXPECT_EQ(differences(*screen, *dumped, QPoint(0, 0), boxPlace), 0) << "pixels of the screen differ from xwd's";
  const std::optional<stx::ui::Picture> boxPixels = stx::xtest::WindowPicture(boxId);
  ASSERT_TRUE(boxPixels);
  EXPECT_TRUE(stx::xtest::Crop(*screen, boxPlace).pixels == boxPixels->pixels) << "the box is not on the screen";
  // A window's own pixels are those the screen shows at its place.
  const std::optional<stx::ui::Picture> mainPixels = stx::xtest::WindowPicture(mainId);
  ASSERT_TRUE(mainPixels);
  const QRect mainPlace = stx::xtest::XPlace(mainId);
  EXPECT_EQ(mainPixels->width, mainPlace.width());
  EXPECT_EQ(mainPixels->height, mainPlace.height());
  EXPECT_EQ(differences(*mainPixels, stx::xtest::Crop(*dumped, mainPlace), mainPlace.topLeft(), boxFramed), 0)
      << "pixels of the main window differ from xwd's";
  std::remove(xwd.c_str());
  box.hide();
  main.Unload();
  hidden.Unload();
}

}  // namespace
