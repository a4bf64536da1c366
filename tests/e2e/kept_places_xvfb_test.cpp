// Windows that keep their place, as a window manager shows them: on an X display of the test's own (Xvfb, 1600x1000)
// under each manager CTest names (openbox, metacity, xfwm4), the program started through its login, each window that
// keeps a place in a slot is opened and closed without being moved, again and again: each time it comes back where it
// was, on the screen and in its slot. A manager that puts its frame's corner where the window asked its client area
// to go had such a window walk down and right by the frame at every opening. The main window of the screen's size
// lies with its frame inside the screen, and the message window shown during a connect leaves the main window's
// menu and tool bar free. The login window and the conditions dialog first open in the screen's middle.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/appwindows.h"
#include "app/core/dialogs.h"
#include "app/core/orvantgf.h"
#include "app/core/splmain_app.h"
#include "app/core/splmainf.h"
#include "app/program.h"
#include "base/splmainm.h"
#include "config/cfgsavem.h"
#include "config/settings.h"
#include "platform/basic/variant.h"
#include "platform/files/files.h"
#include "platform/qt/testing/xvfb_testing.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "tests/app/core/start_answered.h"

namespace {

namespace ui = stx::ui;
namespace xt = stx::xtest;
using namespace std::chrono_literals;

auto* const kX = xt::UseXDisplay("e2e_kept_places_xvfb_test");
const QRect kScreen(0, 0, 1600, 1000);

std::string Text(const QRect& r) { return xt::RectText(r); }

std::string Text(const WinPosRec& p) {
  return std::to_string(p.Left) + "," + std::to_string(p.Top) + " " + std::to_string(p.Width) + "x" +
         std::to_string(p.Height);
}

bool operator==(const WinPosRec& a, const WinPosRec& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height;
}

// The shown form of a name (nullptr when none shows).
ui::Form* ShownForm(const std::string& name) {
  for (ui::Form* f : ui::Forms())
    if (f->Name() == name && f->Visible() && stx::qt::ViewOf(*f)) return f;
  return nullptr;
}

// A window as the manager framed it: its client area on the screen and the frame round it (empty when it never was
// framed, or never stayed put).
struct Framed {
  QRect client, frame;
};

std::optional<Framed> Look(ui::Form& f) {
  QWidget* v = stx::qt::ViewOf(f);
  if (!v) return std::nullopt;
  const std::string id = std::to_string(v->winId());
  if (!xt::PumpUntil([&] { return !xt::FrameExtents(id).empty(); })) return std::nullopt;
  // The manager shows the window (maps its frame) once it has put it in its place: a frame made and not yet placed
  // lies at the screen's corner, for as long as a loaded manager takes to get on to the placing (the conditions dialog
  // was seen at 1,1 there, and the toolkit's own idea of the place, which follows the server's, held still meanwhile).
  if (!xt::PumpUntil([&] { return xt::Viewable(id); })) return std::nullopt;
  if (!xt::PumpUntilStill([&] { return v; })) return std::nullopt;
  // The size the window asked for reaches the X server through the manager, which a loaded machine lets come late:
  // the window is looked at once the server holds it.
  if (!xt::PumpUntil([&] { return xt::XPlace(id).size() == v->size(); })) return std::nullopt;
  const std::vector<int> e = xt::FrameExtents(id);
  Framed m;
  m.client = xt::XPlace(id);
  m.frame = m.client.adjusted(-e[0], -e[2], e[1], e[3]);
  return m;
}

class KeptPlacesXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
    ASSERT_TRUE(kX->ready);
    dir_ = apptest::EnterProgramFolder("stx-kept");
    ASSERT_FALSE(dir_.empty());
    RegisterProgram();
    // The main window of the screen's size, in its normal state, as an operator leaves it.
    const std::vector<std::string> settings{"[PRMSETTINGS]", "WINSTATE=0", "WINPOS=0,0,0,24000,15000"};
    ASSERT_TRUE(apptest::WriteSettingsFile(dir_, settings));
    ASSERT_TRUE(apptest::StartAnswered());
    ASSERT_TRUE(MainWin());
    ASSERT_TRUE(xt::PumpUntil([] { return !xt::OnScreen(MainWin()->MainBar).isEmpty(); }));
    main_ = Look(*MainWin());
    ASSERT_TRUE(main_) << "the main window was never framed";
  }
  void TearDown() override {
    if (dir_.empty()) return;
    SplPubV::ShowMsg("");
    apptest::LeaveProgramFolder(dir_);
  }

  std::string dir_;
  std::optional<Framed> main_;
};

// A window that keeps its place: how the operator opens it (a modal one does not return until it closes) and how it
// is closed once looked at.
struct Kept {
  const char* form;  // its form's name
  int slot;
  bool modal;
  bool middle;  // first opens in the screen's middle
  std::function<void()> open;
  std::function<void(ui::Form&)> close;
};

void Unload(ui::Form& f) { f.Unload(); }

TEST_F(KeptPlacesXvfb, AWindowOpenedAndClosedUnmovedComesBackWhereItWas) {
  SplMainF& main = *MainWin();
  const auto show = [](const std::shared_ptr<ui::Form>& w) {
    if (w) w->Show();
  };
  const Kept windows[] = {
      {"ExecutorF", ExecutorF::kSlot, true, true,
       [] {
         ExecutorF login;
         login.Show(ui::vbModal);
         if (login.IsLoaded()) login.Unload();
       },
       [](ui::Form& f) {
         auto& login = static_cast<ExecutorF&>(f);
         login.InpExecutor.Text("Иванов");
         ui::input::KeyOn(login.InpExecutor, ui::vbKeyReturn);
       }},
      {"InpPrmF", InpPrmF::kSlot, true, true,
       [] {
         std::vector<stx::Variant> values{stx::Variant(20.0), stx::Variant(60.0), stx::Variant(101.3)};
         InpMdl::InputValues("Температура воздуха, °C|Влажность воздуха, %|Атмосферное давление, кПа", values);
       },
       [](ui::Form& f) { static_cast<InpPrmF&>(f).EdBox.lblCommand_Click(0); }},
      {"AboutF", AboutF::kSlot, true, false, [&] { ui::input::Click(main.lblMenu[11]); },
       [](ui::Form& f) { f.Unload(ui::vbFormControlMenu); }},
      {"ChannelF", 12, false, false, [] { SplMainM::ConChShow(1); }, Unload},
      {"IinpF", 16, false, false,
       [&] {
         if (AppWindows::MakeCurIn()) show(AppWindows::CurIn());
       },
       Unload},
  };
  for (const Kept& w : windows) {
    SCOPED_TRACE(w.form);
    std::optional<QRect> first;
    std::optional<WinPosRec> kept;
    // The first opening finds a place of its own (none is kept yet, and a window may settle its size then); the three
    // after it open at the place it kept.
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE("opening " + std::to_string(round + 1));
      std::optional<Framed> seen;
      bool closed = false;
      const auto look = [&](ui::Form& f) {
        seen = Look(f);
        w.close(f);
        closed = xt::PumpUntil([&] { return ShownForm(w.form) == nullptr; }, 30s);
        // A window shown modally that stayed open is closed, so that a failed look does not leave the test waiting.
        if (ShownForm(w.form)) f.Unload();
      };
      if (w.modal) {
        // Looked at from its own modal loop, once it shows and its size has held for a few ticks: the loop has not
        // started while the window loads, and a window that lays out its rows lets the event loop run meanwhile (the
        // conditions dialog), so a tick may come while it is half fitted.
        QTimer shows;
        shows.setInterval(100);
        std::optional<std::pair<double, double>> lastSize;
        int steady = 0;
        QObject::connect(&shows, &QTimer::timeout, [&] {
          if (ui::Form* f = ShownForm(w.form)) {
            const std::pair<double, double> size{f->Width(), f->Height()};
            steady = lastSize == size ? steady + 1 : 0;
            lastSize = size;
            if (steady < 3) return;
            shows.stop();
            look(*f);
          }
        });
        shows.start();
        w.open();
      } else {
        w.open();
        if (ui::Form* f = ShownForm(w.form)) look(*f);
      }
      ASSERT_TRUE(seen) << "the window was never framed";
      ASSERT_TRUE(closed) << "the window stayed";
      EXPECT_TRUE(kScreen.contains(seen->frame)) << "the frame at " << Text(seen->frame);
      if (round == 0 && w.middle) {
        // Its client area's middle, which is its form's: the form's border is alike on every side.
        const QPoint off = seen->client.center() - kScreen.center();
        EXPECT_LE(std::abs(off.x()), 1) << "opened at " << Text(seen->client) << ", off the screen's middle";
        EXPECT_LE(std::abs(off.y()), 1) << "opened at " << Text(seen->client) << ", off the screen's middle";
      }
      const WinPosRec now = WinPos()[static_cast<size_t>(w.slot)];
      if (round < 2) {
        kept = now;
        if (round == 1) first = seen->client;
        continue;
      }
      EXPECT_EQ(seen->client, *first) << "opened at " << Text(seen->client) << ", first at " << Text(*first);
      EXPECT_TRUE(now == *kept) << "kept " << Text(now) << ", first kept " << Text(*kept);
    }
  }
}

TEST_F(KeptPlacesXvfb, TheMainWindowOfTheScreensSizeHasItsFrameInsideTheScreen) {
  EXPECT_TRUE(kScreen.contains(main_->frame)) << "the main window's frame at " << Text(main_->frame);
}

TEST_F(KeptPlacesXvfb, TheMessageDuringAConnectLeavesTheMainWindowsMenuFree) {
  // As a connect shows it, at the screen's corner.
  SplPubV::ShowMsg("\r\n Определение типа прибора \r\n", 0, 0);
  ASSERT_TRUE(xt::PumpUntil([] { return MsgWin() && MsgWin()->Visible() && stx::qt::ViewOf(*MsgWin()); }));
  const std::optional<Framed> m = Look(*MsgWin());
  ASSERT_TRUE(m) << "the message window was never framed";
  // The menu and the tool bar: the top of the main window's client area, down to where its work area starts.
  const QRect client = xt::XPlace(xt::WindowId(*MainWin()));
  const QRect bars(client.topLeft(), QSize(client.width(), int(MainWin()->ClientTop() / ui::TwipsPerPixelY())));
  EXPECT_FALSE(m->frame.intersects(bars)) << "the message at " << Text(m->frame) << " over the bars at " << Text(bars);
  EXPECT_TRUE(kScreen.contains(m->frame)) << "the message at " << Text(m->frame);
}

}  // namespace
