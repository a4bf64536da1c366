// The program's windows as a window manager shows them, on an X display of the test's own (Xvfb, 1600x1000) under
// each manager CTest names (openbox, metacity, xfwm4), the program started through its login as the operator starts
// it: the main window first opens inside the screen, with the starter settings and with none; the about box is a
// titled dialog of the main window, closed by the manager's close request, by its close button and by Esc; a box and
// a system-modal box, also one asked while the message window shows at the screen's corner, are titled dialogs over
// the window that asks, with a close, answered by Enter; a meter's service window, "Токовые входы" and the channel
// window first open off the main window's menu, and "Токовые входы" is dragged by its panel's caption; the device
// table's settings view shows its last row and P column after writes and keeps a size the operator dragged it to.
// Neither the about box nor a box is offered a minimise or a maximise (no button of them on its title bar). Screenshots
// of the main window, the about box, a box and the settings view are kept in the build's screenshots folder, named
// after the manager: main_window.<manager>.png, about_box.<manager>.png, message_box.<manager>.png and
// settings_table.<manager>.png.
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/appwindows.h"
#include "app/core/dialogs.h"
#include "app/core/orvantgf.h"
#include "app/core/ovtabf.h"
#include "app/core/splmain_app.h"
#include "app/core/splmainf.h"
#include "app/program.h"
#include "app/windows/channelf.h"
#include "base/curinwins.h"
#include "base/devcolumns.h"
#include "base/splmainm.h"
#include "config/cfgsavem.h"
#include "config/settings.h"
#include "drivers/electromagnetic/pel/ovpelc.h"
#include "drivers/electromagnetic/pel/viewfpel.h"
#include "drivers/ultrasonic/alpo222/ovalpo222c.h"
#include "drivers/ultrasonic/alpo222/viewfalpo222.h"
#include "link/device/dev_globals.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/files/files.h"
#include "platform/qt/testing/xvfb_testing.h"
#include "platform/text/vbstring.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "rig/windows/iinpf.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "sim/meters/ultrasonic/us_sim.h"
#include "tests/app/core/start_answered.h"

namespace {

namespace ui = stx::ui;
namespace xt = stx::xtest;
using namespace std::chrono_literals;

#ifndef STX_SCREENSHOTS
#define STX_SCREENSHOTS "screenshots"
#endif

auto* const kX = xt::UseXDisplay("e2e_managers_xvfb_test");
const QRect kScreen(0, 0, 1600, 1000);

std::string Shot(const std::string& name) {
  std::filesystem::create_directories(STX_SCREENSHOTS);
  return std::string(STX_SCREENSHOTS) + "/" + name + "." + kX->manager.name + ".png";
}

std::string Text(const QRect& r) { return xt::RectText(r); }

// A window as the manager shows it: its frame's rectangle on the screen, its kinds, its owner and what the manager
// lets the operator do with it.
struct Managed {
  QRect client, frame;
  std::vector<int> extents;  // left, right, top, bottom
  std::vector<std::string> kinds;
  std::string owner, actions, states;
};

// The window once the manager has framed it and it has stayed put; nullopt when it never was.
std::optional<Managed> Look(QWidget* w) {
  if (!w) return std::nullopt;
  const std::string id = std::to_string(w->winId());
  Managed m;
  if (!xt::PumpUntil([&] { return !(m.extents = xt::FrameExtents(id)).empty(); })) return std::nullopt;
  if (!xt::PumpUntilStill([&] { return w; })) return std::nullopt;
  m.extents = xt::FrameExtents(id);
  m.client = xt::XPlace(id);
  m.frame = m.client.adjusted(-m.extents[0], -m.extents[2], m.extents[1], m.extents[3]);
  m.kinds = xt::WindowKinds(id);
  m.owner = xt::TransientFor(id);
  m.actions = xt::PropertyText(id, "_NET_WM_ALLOWED_ACTIONS");
  m.states = xt::PropertyText(id, "_NET_WM_STATE");
  return m;
}

// A titled dialog of the owner: the manager framed it with a title bar and lets the operator close it, and neither
// minimise nor maximise it (openbox offers both to every dialog: it is a toolbar there first, which openbox titles
// without them, and a dialog for what reads further).
void ExpectTitledDialogOf(const Managed& m, const std::string& owner) {
  ASSERT_FALSE(m.kinds.empty());
  if (kX->manager.name == std::string("openbox")) {
    ASSERT_GE(m.kinds.size(), 2u);
    EXPECT_EQ(m.kinds[0], "_NET_WM_WINDOW_TYPE_TOOLBAR");
    EXPECT_EQ(m.kinds[1], "_NET_WM_WINDOW_TYPE_DIALOG");
  } else {
    EXPECT_EQ(m.kinds.front(), "_NET_WM_WINDOW_TYPE_DIALOG");
  }
  for (const char* action : {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
    EXPECT_EQ(m.actions.find(action), std::string::npos) << m.actions;
  EXPECT_EQ(m.owner, owner) << "the window is not owned by the window that asked";
  // A title bar, far taller than the frame's sides, bottom or nothing (0 at the sides under some managers).
  EXPECT_GT(m.extents[2], std::max({m.extents[0], m.extents[1], m.extents[3]}) + 8)
      << "frame " << m.extents[0] << "," << m.extents[1] << "," << m.extents[2] << "," << m.extents[3];
  EXPECT_NE(m.actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << m.actions;
  EXPECT_NE(m.actions.find("_NET_WM_ACTION_MOVE"), std::string::npos) << m.actions;
}

QRect OnScreen(const ui::Widget& c) { return xt::XOnScreen(c); }

// A screenshot of the screen with a window the manager framed: the window's client area as the toolkit draws it, in
// its place on the screen (a capture of the screen alone has shown the client areas of windows opened in a modal loop
// still unpainted).
void SaveShot(QWidget* w, const std::string& name) {
  std::optional<ui::Picture> screen = xt::Screen();
  if (!screen || !w) return;
  const QImage client = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QRect at = xt::XPlace(std::to_string(w->winId()));
  for (int y = 0; y < client.height(); ++y)
    for (int x = 0; x < client.width(); ++x)
      if (QRect(0, 0, screen->width, screen->height).contains(at.x() + x, at.y() + y))
        screen->pixels[size_t(at.y() + y) * size_t(screen->width) + size_t(at.x() + x)] = client.pixel(x, y);
  ui::SavePng(*screen, Shot(name));
}

// Runs open, which starts a modal loop, and body inside that loop; whatever body leaves open is closed at its end, so
// that a failed check does not leave the test waiting. The body starts once the loop has run a while by itself: the
// windows it shows are painted by then (the toolkit paints a window from a timer of its own, which does not fire
// while the body's timer is being handled), and the body's screenshots show them whole; its checks wait on what they
// look at.
void WhileModal(const std::function<void()>& open, const std::function<void()>& body) {
  QTimer::singleShot(1000, [&] {
    body();
    for (int tries = 0; tries < 100; ++tries) {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        box->reject();
      } else if (ui::Form* f = ui::ActiveForm(); f && f->IsModal()) {
        f->Unload();
      } else {
        break;
      }
      xt::Pump(100ms);
    }
  });
  open();
}

class ManagersXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
    ASSERT_TRUE(kX->ready);
    dir_ = apptest::EnterProgramFolder("stx-managers");
    ASSERT_FALSE(dir_.empty());
    RegisterProgram();
    if (const std::optional<std::vector<std::string>> lines = Settings()) {
      ASSERT_TRUE(apptest::WriteSettingsFile(dir_, *lines));
    }
    ASSERT_TRUE(apptest::StartAnswered());
    ASSERT_TRUE(MainWin());
    ASSERT_TRUE(xt::PumpUntil([] { return !xt::OnScreen(MainWin()->MainBar).isEmpty(); }));
    main_ = Look(stx::qt::ViewOf(*MainWin()));
    ASSERT_TRUE(main_) << "the main window was never framed";
    mainId_ = xt::WindowId(*MainWin());
  }
  void TearDown() override { apptest::LeaveProgramFolder(dir_); }

  // The settings file the program starts with (none: nullopt): the starter settings' window places and the default
  // rig's device rows (scripts/simrig-settings.cfg).
  virtual std::optional<std::vector<std::string>> Settings() const { return apptest::StarterSettings(STX_SOURCE_DIR); }

  // The shown form of a kind (nullptr when none shows).
  template <class F>
  static F* Shown() {
    for (ui::Form* f : ui::Forms())
      if (auto* w = dynamic_cast<F*>(f); w && w->Visible() && !xt::OnScreen(*w).isEmpty()) return w;
    return nullptr;
  }

  // The main window on the screen: its title bar, its menu and its client area, of which no more lies beyond the
  // screen's right and lower edges than the manager's frame added to the window (a frame larger than the screen is
  // the manager's to place). Its form follows the place the manager gave it.
  void ExpectMainWindowInsideTheScreen() {
    const Managed& m = *main_;
    EXPECT_GE(m.frame.top(), 0) << "the main window's title bar at " << Text(m.frame);
    EXPECT_GE(m.client.left(), 0) << "the main window at " << Text(m.client);
    EXPECT_GE(m.client.top(), 0) << "the main window at " << Text(m.client);
    EXPECT_LE(m.client.right(), kScreen.right() + m.extents[0] + m.extents[1])
        << "the main window at " << Text(m.client);
    EXPECT_LE(m.client.bottom(), kScreen.bottom() + m.extents[2] + m.extents[3])
        << "the main window at " << Text(m.client);
    EXPECT_TRUE(kScreen.contains(OnScreen(MainWin()->MainBar))) << "the menu at " << Text(OnScreen(MainWin()->MainBar));
    const SplMainF& f = *MainWin();
    ASSERT_TRUE(xt::PumpUntil(
        [&] {
          return std::lround(f.Left() / ui::TwipsPerPixelX()) + f.BorderPixels() == xt::XPlace(mainId_).x() &&
                 std::lround(f.Top() / ui::TwipsPerPixelY()) + f.BorderPixels() + f.CaptionPixels() ==
                     xt::XPlace(mainId_).y();
        },
        30s))
        << "the main window's form at " << f.Left() << "," << f.Top()
        << " twips is not where the window is: " << Text(xt::XPlace(mainId_));
  }

  std::string dir_;
  std::optional<Managed> main_;
  std::string mainId_;
};

// No settings file: the program's first start on a workstation.
class BareManagersXvfb : public ManagersXvfb {
 protected:
  std::optional<std::vector<std::string>> Settings() const override { return std::nullopt; }
};

// ---------------------------------------------------------------------------------------------------- main window

TEST_F(ManagersXvfb, TheMainWindowFirstOpensInsideTheScreen) {
  ExpectMainWindowInsideTheScreen();
  if (auto screen = xt::SettledScreen()) ui::SavePng(*screen, Shot("main_window"));
}

TEST_F(BareManagersXvfb, TheMainWindowFirstOpensInsideTheScreen) { ExpectMainWindowInsideTheScreen(); }

// ---------------------------------------------------------------------------------------------------- icon

// The icon a window shows on its title bar and in the task list (_NET_WM_ICON: width, height, then the pixels, for
// each size it offers), as a message names it; empty when it shows a blank one (none, or every pixel alike).
std::string IconFault(const std::string& id) {
  const std::vector<long> v = xt::PropertyNumbers(id, "_NET_WM_ICON");
  if (v.size() < 3 || v[0] <= 0 || v[1] <= 0 || long(v.size()) < 2 + v[0] * v[1])
    return "no icon (" + std::to_string(v.size()) + " numbers)";
  for (long i = 2; i < 2 + v[0] * v[1]; ++i)
    if (v[size_t(i)] != v[2]) return {};
  return "a blank " + std::to_string(v[0]) + "x" + std::to_string(v[1]) + " icon";
}

// The login window, the main window and a window that takes the main window's icon (the about box) show the
// program's icon, not the window system's empty box.
TEST(IconsXvfb, TheLoginTheMainWindowAndTheAboutBoxShowTheProgramsIcon) {
  if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
  ASSERT_TRUE(kX->ready);
  const std::string dir = apptest::EnterProgramFolder("stx-icons");
  ASSERT_FALSE(dir.empty());
  RegisterProgram();
  std::string login = "never shown";
  QTimer look;
  look.setInterval(100);
  QObject::connect(&look, &QTimer::timeout, [&] {
    for (ui::Form* f : ui::Forms())
      if (auto* executor = dynamic_cast<ExecutorF*>(f); executor && executor->Visible() && stx::qt::ViewOf(*f)) {
        const std::string id = xt::WindowId(*f);
        if (xt::FrameExtents(id).empty()) return;  // not yet framed: looked at again at the next tick
        login = IconFault(id);
        look.stop();
      }
  });
  look.start();
  EXPECT_TRUE(apptest::StartAnswered());
  look.stop();
  EXPECT_EQ(login, "") << "the login window";
  if (MainWin()) {
    ASSERT_TRUE(xt::PumpUntil([] { return !xt::FrameExtents(xt::WindowId(*MainWin())).empty(); }));
    EXPECT_EQ(IconFault(xt::WindowId(*MainWin())), "") << "the main window";
    std::string about = "never shown";
    WhileModal([&] { ui::input::Click(MainWin()->lblMenu[11]); },
               [&] {
                 AboutF* box = nullptr;
                 ASSERT_TRUE(xt::PumpUntil([&] {
                   for (ui::Form* f : ui::Forms())
                     if (auto* a = dynamic_cast<AboutF*>(f); a && a->Visible() && stx::qt::ViewOf(*a)) box = a;
                   return box != nullptr;
                 }));
                 const std::string id = xt::WindowId(*box);
                 ASSERT_TRUE(xt::PumpUntil([&] { return !xt::FrameExtents(id).empty(); }));
                 about = IconFault(id);
                 EXPECT_EQ(box->Icon(), MainWin()->Icon()) << "the about box took another icon than the main window's";
               });
    EXPECT_EQ(about, "") << "the about box";
  }
  apptest::LeaveProgramFolder(dir);
}

// ---------------------------------------------------------------------------------------------------- about box

TEST_F(ManagersXvfb, TheAboutBoxIsATitledDialogOfTheMainWindowClosedByItsCloseAndByEsc) {
  WinPos()[AboutF::kSlot] = {};
  SplMainF& main = *MainWin();
  // The ways the operator closes it: the manager's close request (Alt+F4, the window menu), a click on the close
  // button of its title bar, Esc.
  enum Close { kRequest, kButton, kEsc };
  for (const Close how : {kRequest, kButton, kEsc}) {
    SCOPED_TRACE(how == kRequest ? "the close request" : how == kButton ? "the close button" : "Esc");
    bool closed = false;
    WhileModal([&] { ui::input::Click(main.lblMenu[11]); },
               [&] {
                 AboutF* about = nullptr;
                 ASSERT_TRUE(xt::PumpUntil([&] { return (about = Shown<AboutF>()) != nullptr; }));
                 QWidget* view = stx::qt::ViewOf(*about);
                 const std::optional<Managed> m = Look(view);
                 ASSERT_TRUE(m) << "the about box was never framed";
                 ExpectTitledDialogOf(*m, mainId_);
                 EXPECT_TRUE(kScreen.contains(m->frame)) << Text(m->frame);
                 EXPECT_TRUE(main_->frame.intersects(m->frame)) << "the about box is not over the main window";
                 if (how == kRequest) {
                   SaveShot(view, "about_box");
                 }
                 const std::string id = std::to_string(view->winId());
                 ASSERT_TRUE(xt::PumpUntil([&] { return view->isActiveWindow(); }))
                     << "the about box did not take the keyboard";
                 switch (how) {
                   case kRequest:
                     xt::Sh("wmctrl -i -c " + id);
                     break;
                   case kButton: {
                     const QPoint close = xt::CloseButton(m->frame, m->extents);
                     xt::Sh("xdotool mousemove --sync " + std::to_string(close.x()) + " " + std::to_string(close.y()) +
                            " click 1");
                     break;
                   }
                   case kEsc:
                     xt::Sh("xdotool key Escape");
                     break;
                 }
                 closed = xt::PumpUntil([] { return Shown<AboutF>() == nullptr; }, 30s);
               });
    EXPECT_TRUE(closed) << "the about box stayed";
  }
  // The program goes on: its menu answers.
  EXPECT_TRUE(main.Visible());
}

// ---------------------------------------------------------------------------------------------------- boxes

TEST_F(ManagersXvfb, BoxesAreTitledDialogsOverTheWindowThatAsksAnsweredByEnter) {
  struct Case {
    const char* what;
    int buttons;
    int answer;    // what Enter answers: the default button
    bool message;  // the message window shows at the screen's corner meanwhile, as while a device is connected
  };
  const Case cases[] = {
      {"a box", ui::vbOKOnly | ui::vbExclamation, ui::vbOK, false},
      {"a system-modal box", ui::vbYesNo | ui::vbQuestion | ui::vbSystemModal, ui::vbYes, false},
      {"a system-modal box over the message window", ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal, ui::vbOK,
       true},
  };
  xt::Sh("xdotool windowactivate --sync " + mainId_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.message) {
      SplPubV::ShowMsg("Подключение прибора ...");
      ASSERT_TRUE(xt::PumpUntil([] { return MsgWin() && MsgWin()->Visible() && stx::qt::ViewOf(*MsgWin()); }));
      ASSERT_TRUE(xt::PumpUntilStill([] { return stx::qt::ViewOf(*MsgWin()); }));
    }
    int answer = 0;
    WhileModal(
        [&] {
          answer = ui::MsgBox("Соединение не установлено - нет никакой реакции на запросы.", c.buttons, "Подключить");
        },
        [&] {
          QWidget* box = nullptr;
          ASSERT_TRUE(xt::PumpUntil([&] {
            box = QApplication::activeModalWidget();
            return box && box->isVisible();
          }));
          const std::optional<Managed> m = Look(box);
          ASSERT_TRUE(m) << "the box was never framed";
          ExpectTitledDialogOf(*m, mainId_);
          EXPECT_TRUE(main_->frame.contains(m->frame))
              << "the box at " << Text(m->frame) << " is not over the main window at " << Text(main_->frame);
          EXPECT_TRUE(kScreen.contains(m->frame)) << Text(m->frame);
          EXPECT_FALSE(m->frame.intersects(OnScreen(MainWin()->MainBar))) << "the box covers the menu";
          if (c.message) {
            EXPECT_FALSE(m->frame.intersects(xt::XPlace(xt::WindowId(*MsgWin())))) << "the box covers the message";
          }
          if (c.buttons & ui::vbSystemModal) {
            EXPECT_NE(m->states.find("_NET_WM_STATE_ABOVE"), std::string::npos) << m->states;
          } else {
            SaveShot(box, "message_box");
          }
          ASSERT_TRUE(xt::PumpUntil([&] { return box->isActiveWindow(); })) << "the box did not take the keyboard";
          xt::Sh("xdotool key Return");
          xt::PumpUntil([&] { return QApplication::activeModalWidget() != box; }, 30s);
        });
    EXPECT_EQ(answer, c.answer) << "Enter did not answer the box";
    if (c.message) SplPubV::ShowMsg("");
  }
}

// ---------------------------------------------------------------------------------------------------- service window

// A meter's service window once read from its simulated meter, first opened (its slot empty): titled, with its close
// and without minimise or maximise asked, on the screen and off the main window's menu. Too large to lie clear of the
// device table and both bars of the main window, it may cover the tool bar at the bottom.
void ExpectServiceWindow(ui::Form& w, SplMainF& main) {
  const std::optional<Managed> m = Look(stx::qt::ViewOf(w));
  ASSERT_TRUE(m) << "the service window was never framed";
  ASSERT_FALSE(m->kinds.empty());
  EXPECT_NE(m->kinds.front(), "_NET_WM_WINDOW_TYPE_TOOLBAR");
  EXPECT_GT(m->extents[2], std::max({m->extents[0], m->extents[1], m->extents[3]}) + 8) << "no title bar";
  EXPECT_NE(m->actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << m->actions;
  const std::vector<long> hints = xt::MotifHints(xt::WindowId(w));
  ASSERT_EQ(hints.size(), 5u);
  EXPECT_TRUE((hints[0] & 1) && !(hints[1] & 1)) << "every function is offered";
  EXPECT_EQ(hints[1] & (8 | 16), 0) << "minimise or maximise is offered";
  EXPECT_TRUE(kScreen.contains(m->frame)) << Text(m->frame);
  EXPECT_FALSE(m->frame.intersects(OnScreen(main.MainBar)))
      << "the service window at " << Text(m->frame) << " covers the menu";
}

// The service windows designed at the screen's corner: the two-channel ultrasonic meter's and the electromagnetic
// meters' (here the PEL's).
TEST_F(ManagersXvfb, ServiceWindowsFirstOpenTitledOffTheMenu) {
  SplMainF& main = *MainWin();
  ASSERT_TRUE(ui::input::Click(main.lblMenu[1]));
  OvTabF* table = nullptr;
  ASSERT_TRUE(xt::PumpUntil([&] { return (table = Shown<OvTabF>()) != nullptr; }));
  auto row = std::make_shared<OvSensor>();
  row->Link(1);
  CurDev() = row;
  auto lineOn = [](int com) {
    RefreshComPortNames();
    auto line = std::make_shared<RS232QRN>();
    line->NumPort(com);
    EXPECT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 50)) << line->ErrMsg();
    return line;
  };
  {
    SCOPED_TRACE("the two-channel ultrasonic meter's");
    constexpr int kCom = 238;
    stx::sim::Alpo222Sim meter(kCom, 1);
    auto line = lineOn(kCom);
    OvALPO222C drv;
    drv.CommDev(line);
    row->DevName("Ультразвук-2 37.10.02.00");
    WinPos()[ViewFALPO222::kSlot] = {};
    ViewFALPO222 w(drv);
    w.CreateView(*row);
    ASSERT_TRUE(w.ReadOk());
    w.Show();
    ExpectServiceWindow(w, main);
    w.Unload();
    drv.CommDev(nullptr);
    line->DevStop();
  }
  {
    SCOPED_TRACE("an electromagnetic meter's");
    constexpr int kCom = 239;
    stx::sim::PelSim meter(kCom, 1);
    meter.SetMode(1);
    auto line = lineOn(kCom);
    OvPELC drv;
    drv.CommDev(line);
    row->DevName("Электромагнитный расходомер");
    WinPos()[ViewFPEL::kSlot] = {};
    ViewFPEL w(drv);
    w.CreateView(*row);
    ASSERT_TRUE(w.LinkOk());
    w.Show();
    ExpectServiceWindow(w, main);
    w.Unload();
    drv.CommDev(nullptr);
    line->DevStop();
  }
  CurDev().reset();
}

// ---------------------------------------------------------------------------------------------------- device table

// "Таблица настройки приборов" after writes that read long negative pairs back into its rows: its K and P columns
// widen and the window with them, so that its last row and its P column lie on the screen whole, beside and above no
// scroll bar, where a click meant for the last row reaches it. A size the operator gives by dragging the window's
// corner holds across the next update.
TEST_F(ManagersXvfb, TheSettingsTableShowsItsLastRowAndPColumnAfterWritesAndKeepsTheOperatorsSize) {
  ASSERT_GE(DevRowCount(), 6) << "the starter settings' rows";
  TabView& view = TabViews()[4];
  view.Rows = {0, 1, 2, 3, 4, 5, 6};
  CfgSaveM::ShowTabView(4);
  OvTabF* table = nullptr;
  ASSERT_TRUE(xt::PumpUntil([&] { return (table = Shown<OvTabF>()) != nullptr; }));
  ASSERT_EQ(table->Caption(), "Таблица настройки приборов");
  ASSERT_TRUE(xt::PumpUntilStill([&] { return stx::qt::ViewOf(*table); }));
  int pCol = -1;
  for (int b = 0; b < table->Grid.Cols(); ++b)
    if (table->Grid.ColData(b) == ColPprm) pCol = b;
  ASSERT_EQ(pCol, table->Grid.Cols() - 1) << "P is the view's last column";
  const int lastRow = table->Grid.Rows() - 1;

  // What every write's end does once the pair was read back: the rows shown anew.
  const auto written = [&](const std::string& k, const std::string& p) {
    for (int r = 1; r <= 6; ++r) {
      DevRows()[size_t(r)]->KTxt(k);
      DevRows()[size_t(r)]->PTxt(p);
    }
    KPGuard::ShowDeviceRows();
    ASSERT_EQ(table->Grid.TextMatrix(lastRow, pCol), DevRows()[6]->PTxt());
    ASSERT_TRUE(xt::PumpUntilStill([&] { return stx::qt::ViewOf(*table); }));
  };
  written("-0.9920443", "-0.001974542");
  if (HasFatalFailure()) return;
  const ui::Grid& g = table->Grid;
  EXPECT_FALSE(g.HScrollShown()) << "a scroll bar over the last row";
  EXPECT_FALSE(g.VScrollShown()) << "a scroll bar beside the P column";
  // The last row's P cell, on the screen, inside the grid as it shows and inside the main window's client area.
  const QRect grid = OnScreen(g);
  const QRect cell(
      grid.topLeft() +
          QPoint(int(g.ColPos(pCol) / ui::TwipsPerPixelX()), int(g.RowPos(lastRow) / ui::TwipsPerPixelY())),
      QSize(int(g.ColWidth(pCol) / ui::TwipsPerPixelX()), int(g.RowHeight(lastRow) / ui::TwipsPerPixelY())));
  EXPECT_TRUE(grid.contains(cell)) << "the cell at " << Text(cell) << ", the grid at " << Text(grid);
  EXPECT_TRUE(main_->client.contains(cell))
      << "the cell at " << Text(cell) << ", the main window at " << Text(main_->client);
  EXPECT_TRUE(kScreen.contains(cell)) << "the cell at " << Text(cell);
  if (auto screen = xt::SettledScreen()) ui::SavePng(*screen, Shot("settings_table"));

  // The operator drags the window's lower right corner outwards; the next write's update keeps that size.
  const QRect before = OnScreen(*table);
  const QPoint from = before.bottomRight() - QPoint(2, 2);
  const QPoint by(90, 60);
  xt::Sh("xdotool mousemove --sync " + std::to_string(from.x()) + " " + std::to_string(from.y()) + " mousedown 1");
  xt::Pump(200ms);
  for (int step = 1; step <= 4; ++step) {
    const QPoint at = from + by * step / 4;
    xt::Sh("xdotool mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()));
    xt::Pump(100ms);
  }
  xt::Sh("xdotool mouseup 1");
  ASSERT_TRUE(xt::PumpUntil([&] { return OnScreen(*table).size() == before.size() + QSize(by.x(), by.y()); }, 30s))
      << "the window at " << Text(OnScreen(*table)) << " after a drag by " << by.x() << "," << by.y() << " from "
      << Text(before);
  const double width = table->Width(), height = table->Height();
  written("-0.99204431", "-0.0019745421");
  if (HasFatalFailure()) return;
  EXPECT_EQ(table->Width(), width) << "the update took the operator's width back";
  EXPECT_EQ(table->Height(), height) << "the update took the operator's height back";
  EXPECT_EQ(OnScreen(*table).size(), before.size() + QSize(by.x(), by.y())) << Text(OnScreen(*table));
}

// ---------------------------------------------------------------------------------------------------- small windows

TEST_F(ManagersXvfb, SmallWindowsFirstOpenOffTheMenu) {
  WinPos()[IinpF::kSlot] = {};
  WinPos()[ChannelF::kSlot] = {};
  SplMainF& main = *MainWin();
  ASSERT_TRUE(ui::input::Click(main.lblMenu[1]));
  OvTabF* table = nullptr;
  ASSERT_TRUE(xt::PumpUntil([&] { return (table = Shown<OvTabF>()) != nullptr; }));
  // "Токовые входы" as the device table shows it for a row whose signal is a current.
  ASSERT_TRUE(AppWindows::MakeCurIn());
  AppWindows::CurIn()->Show();
  SplMainM::ConChShow(1);
  const std::vector<std::pair<const char*, std::function<ui::Form*()>>> windows = {
      {"Токовые входы", [] { return Shown<IinpF>(); }},
      {"the channel window", [] { return Shown<ChannelF>(); }},
  };
  for (const auto& window : windows) {
    const char* what = window.first;
    SCOPED_TRACE(what);
    ui::Form* f = nullptr;
    ASSERT_TRUE(xt::PumpUntil([&] { return (f = window.second()) != nullptr; }));
    ASSERT_TRUE(xt::PumpUntilStill([&] { return stx::qt::ViewOf(*f); }));
    const QRect r = xt::XPlace(xt::WindowId(*f));
    EXPECT_TRUE(kScreen.contains(r)) << Text(r);
    std::vector<std::pair<std::string, QRect>> covered = {{"the menu bar", OnScreen(main.MainBar)},
                                                          {"the device table", OnScreen(*table)}};
    if (main.WorkBar.Visible()) covered.emplace_back("the tool bar", OnScreen(main.WorkBar));
    for (const auto& [bar, b] : covered)
      EXPECT_FALSE(r.intersects(b)) << what << " at " << Text(r) << " covers " << bar;
  }
  SplMainM::ConChShow(0);
}

// "Токовые входы" has no title bar: the operator drags it by its panel's caption, the face the panel leaves free.
TEST_F(ManagersXvfb, TheCurrentInputsWindowIsDraggedByItsCaption) {
  WinPos()[IinpF::kSlot] = {};
  ASSERT_TRUE(AppWindows::MakeCurIn());
  AppWindows::CurIn()->Show();
  IinpF* f = nullptr;
  ASSERT_TRUE(xt::PumpUntil([&] { return (f = Shown<IinpF>()) != nullptr; }));
  ASSERT_TRUE(xt::PumpUntilStill([&] { return stx::qt::ViewOf(*f); }));
  const std::string id = xt::WindowId(*f);
  const QRect before = xt::XPlace(id);
  const QRect caption = OnScreen(f->EPIinp.lblCaption);
  ASSERT_FALSE(caption.isEmpty());
  const QPoint from = caption.center();
  const QPoint by(-120, 90);
  xt::Sh("xdotool mousemove --sync " + std::to_string(from.x()) + " " + std::to_string(from.y()) + " mousedown 1");
  xt::Pump(200ms);
  for (int step = 1; step <= 4; ++step) {
    const QPoint at = from + by * step / 4;
    xt::Sh("xdotool mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()));
    xt::Pump(100ms);
  }
  xt::Sh("xdotool mouseup 1");
  EXPECT_TRUE(xt::PumpUntil([&] { return xt::XPlace(id).topLeft() == before.topLeft() + by; }, 30s))
      << "the window at " << Text(xt::XPlace(id)) << " after a drag by " << by.x() << "," << by.y() << " from "
      << Text(before);
}

}  // namespace
