// The program's windows without caption buttons on a real X display (Xvfb, 1600x1000) under each window manager CTest
// names (openbox, metacity, xfwm4): none of them asks the window manager for minimising, maximising or closing. The
// login window, the conditions dialog, the hand-entry dialog and the countdown have no caption either, so they get no
// title bar, and with it no button; the PDF route's check list keeps its caption in a title bar (openbox keeps a close
// button on every title bar: no hint of a window takes it away). The about box and the message boxes, with a close
// button of their own, shown as the program shows them (modally, over its main window), ask for neither minimise nor
// maximise either, and no manager offers them: openbox takes a window's Motif functions for moving and sizing alone
// and keeps minimise on an ordinary window's title bar, which is its own choice and not looked at on the windows
// above, but a box of the program is of a kind it offers neither on. xfwm4's title bar on a window that asks for a
// border alone is its own choice too.
// The login window's picture box shows the program's picture as the display draws it.
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/core/dialogs.h"
#include "config/settings.h"
#include "documents/pdf_route.h"
#include "documents/selectpdf.h"
#include "platform/qt/testing/xvfb_testing.h"
#include "platform/ui/ui.h"
#include "runs/inpdatf.h"
#include "runs/startwaitf.h"

namespace {

namespace ui = stx::ui;
using namespace std::chrono_literals;
using stx::xtest::FrameExtents;
using stx::xtest::MotifHints;
using stx::xtest::Pump;
using stx::xtest::PumpUntil;
using stx::xtest::WindowId;

auto* const kX = stx::xtest::UseXDisplay("app_core_captions_xvfb_test");

enum : long { kFunctionsGiven = 1, kAll = 1, kMinimise = 8, kMaximise = 16, kClose = 32, kTitle = 8 };

// Whether the manager drops the functions a window's Motif hints leave out (openbox does not: see above).
bool HonoursFunctions() { return kX->manager.name != "openbox"; }

// What the window asks the manager to let the operator do: its Motif hints' functions (all when it names none).
long AskedFunctions(const std::string& id) {
  const std::vector<long> hints = MotifHints(id);
  if (hints.size() != 5 || !(hints[0] & kFunctionsGiven) || (hints[1] & kAll)) return kMinimise | kMaximise | kClose;
  return hints[1];
}

TEST(CaptionsXvfbTest, WindowsWithoutCaptionButtonsHaveNoneUnderTheWindowManager) {
  if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
  ASSERT_TRUE(kX->ready);
  for (int slot :
       {ExecutorF::kSlot, InpPrmF::kSlot, InpDatF::Window::kSlot, StartWaitF::Window::kSlot, SelectPDF::kSlot})
    WinPos()[slot] = {};
  // The check list shows the sheets the PDF route would print.
  stx::office::Block sheets(1, 3);
  sheets(1, 1) = stx::Variant("ЭМ-100 1001");
  sheets(1, 2) = stx::Variant("ЭМ-100 1001");
  sheets(1, 3) = stx::Variant(1);
  PdfSheetList() = sheets;
  ExecutorF login;
  InpPrmF conditions;
  SelectPDF checkList;
  const std::vector<std::pair<const char*, ui::Form*>> windows = {
      {"ExecutorF", &login},
      {"InpPrmF", &conditions},
      {"InpDatF", &InpDatF::Instance()},
      {"StartWaitF", &StartWaitF::Instance()},
      {"SelectPDF", &checkList},
  };
  for (const auto& [name, f] : windows) {
    SCOPED_TRACE(name);
    f->Show();
    EXPECT_FALSE(f->ControlBox());
    const std::string id = WindowId(*f);
    ASSERT_FALSE(id.empty());
    std::vector<int> frame;
    ASSERT_TRUE(PumpUntil([&] { return !(frame = FrameExtents(id)).empty(); })) << "the window was never framed";
    Pump(300ms);
    frame = FrameExtents(id);
    const std::vector<long> hints = MotifHints(id);
    ASSERT_EQ(hints.size(), 5u);
    EXPECT_TRUE((hints[0] & kFunctionsGiven) && !(hints[1] & kAll)) << "every function is offered";
    EXPECT_EQ(hints[1] & (kMinimise | kMaximise | kClose), 0) << hints[1];
    const bool titled = !f->Caption().empty();
    EXPECT_EQ((hints[2] & kTitle) != 0, titled) << hints[2];
    // xfwm4 has no frame of a border alone: it titles every window it frames, which is its own choice.
    if (kX->manager.name != "xfwm4") {
      EXPECT_EQ(frame[2] > frame[0] + 8, titled) << "a title bar " << frame[2] << " px high";
    }
    // What the window manager lets the operator do with a titled window, which is what its title bar's buttons
    // offer: no minimising or maximising. (Openbox keeps the close of every titled window.)
    if (titled) {
      const std::string actions = stx::xtest::PropertyText(id, "_NET_WM_ALLOWED_ACTIONS");
      EXPECT_NE(actions.find("_NET_WM_ACTION_MOVE"), std::string::npos) << actions;
      if (HonoursFunctions()) {
        EXPECT_EQ(actions.find("MINIMIZE"), std::string::npos) << actions;
        EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;
      }
    }
    // The login's picture box is drawn with the program's picture, not left an empty box of the window's blue.
    if (f == &login) {
      QWidget* view = stx::qt::ViewOf(login);
      ASSERT_NE(view, nullptr);
      const QImage shot = view->grab().toImage();
      const QRect box(int(login.OvIco.Left() / ui::TwipsPerPixelX()), int(login.OvIco.Top() / ui::TwipsPerPixelY()),
                      int(login.OvIco.Width() / ui::TwipsPerPixelX()),
                      int(login.OvIco.Height() / ui::TwipsPerPixelY()));
      std::set<QRgb> colours;
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) colours.insert(shot.pixel(x, y));
      EXPECT_GE(colours.size(), 3u) << "the login's picture box shows " << colours.size() << " colour(s)";
    }
    f->Unload();
    Pump(100ms);
  }
  PdfSheetList() = stx::office::Block();
}

// What the window manager lets the operator do with a window once it has framed it, and the kinds the window names.
std::string AllowedActions(const std::string& id) {
  std::string actions;
  PumpUntil([&] {
    if (FrameExtents(id).empty()) return false;
    actions = stx::xtest::PropertyText(id, "_NET_WM_ALLOWED_ACTIONS");
    return actions.find("_NET_WM_ACTION_CLOSE") != std::string::npos;
  });
  for (const std::string& kind : stx::xtest::WindowKinds(id)) actions += " " + kind;
  return actions;
}

TEST(CaptionsXvfbTest, TheAboutBoxAndMessageBoxesOfferNoMinimiseOrMaximise) {
  if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
  ASSERT_TRUE(kX->ready);
  WinPos()[AboutF::kSlot] = {};
  // The main window they belong to, as in the program.
  stx::xtest::HostF main(300 * 15, 150 * 15, 900 * 15, 600 * 15);
  main.Show();
  ASSERT_TRUE(PumpUntil([&] { return !FrameExtents(WindowId(main)).empty(); })) << "the main window was never framed";
  AboutF about;
  // The about box as the main window's menu shows it (modally), a box of an ordinary window and a system-modal one:
  // each is looked at while it waits, then closed.
  struct Case {
    const char* what;
    std::function<void()> ask;
  };
  const Case cases[] = {
      {"the about box", [&] { about.Show(ui::vbModal); }},
      {"a box", [] { ui::MsgBox("Проверка окна сообщения", ui::vbOKOnly | ui::vbExclamation, "StendixR"); }},
      {"a system-modal question",
       [] { ui::MsgBox("Проверка окна сообщения", ui::vbYesNo | ui::vbSystemModal, "StendixR"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string actions;
    long asked = 0;
    QTimer look;
    look.setInterval(100);
    QObject::connect(&look, &QTimer::timeout, [&] {
      QWidget* shown = QApplication::activeModalWidget();
      if (!shown || !shown->isVisible()) return;
      look.stop();
      actions = AllowedActions(std::to_string(shown->winId()));
      asked = AskedFunctions(std::to_string(shown->winId()));
      if (auto* box = qobject_cast<QMessageBox*>(shown)) {
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
        if (QAbstractButton* no = box->button(QMessageBox::No)) no->click();
      } else {
        about.Unload();
      }
    });
    look.start();
    c.ask();
    look.stop();
    EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
    EXPECT_EQ(asked & (kMinimise | kMaximise), 0);
    EXPECT_NE(asked & kClose, 0);
    // What the manager offers, under every manager: the hint asked is not what the operator gets.
    EXPECT_EQ(actions.find("MINIMIZE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;
    Pump(100ms);
  }
  main.Unload();
}

}  // namespace
