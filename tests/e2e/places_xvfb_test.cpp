// The program's windows in their places, on an X display of the test's own (Xvfb, 1600x1000, openbox), the program
// started through its login as the operator starts it: the settings dialog opens beside the view "Подключения" that
// its page shows, wide enough for every value (long work folders and caption) to read whole, and the operator widens it
// by its edge, a width it opens with again; the channel window first opens beside the shown windows, off the main
// window's menu and tool bar; the documents window shows no sliver of the buttons that lie under its widened ones.
// Screenshots are kept in the build's screenshots folder: settings_dialog.png and documents_window.png.
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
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
#include "base/splmainm.h"
#include "config/cfgsavem.h"
#include "config/dialog/splprmf.h"
#include "config/settings.h"
#include "documents/prtdocf.h"
#include "platform/files/files.h"
#include "platform/qt/testing/xvfb_testing.h"
#include "platform/text/vbstring.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "tests/app/core/start_answered.h"

namespace {

namespace ui = stx::ui;
namespace xt = stx::xtest;
using namespace std::chrono_literals;

#ifndef STX_SCREENSHOTS
#define STX_SCREENSHOTS "screenshots"
#endif

auto* const kX = xt::UseXDisplay("e2e_places_xvfb_test");

std::string Shot(const std::string& name) {
  std::filesystem::create_directories(STX_SCREENSHOTS);
  return std::string(STX_SCREENSHOTS) + "/" + name;
}

class PlacesXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
    ASSERT_TRUE(kX->ready);
    dir_ = apptest::EnterProgramFolder("stx-places");
    ASSERT_FALSE(dir_.empty());
    RegisterProgram();
    ASSERT_TRUE(apptest::WriteSettingsFile(dir_, Settings()));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(MainWin());
    // The main window at its saved place, on the screen before its pages open: the window manager's late word on the
    // rectangle the window was mapped with does not take it back to its design size.
    ASSERT_TRUE(xt::PumpUntil([] { return !xt::OnScreen(MainWin()->MainBar).isEmpty(); }));
    ASSERT_TRUE(xt::PumpUntil([] {
      const QRect m = xt::OnScreen(*MainWin());
      return m.width() >= 1500 && m.height() >= 800;
    }));
    // The window manager's late word on the rectangle the window was mapped with comes as it frames the window: the
    // size is looked at once the window is framed and has kept its place and size for three looks.
    ASSERT_TRUE(xt::PumpUntil([] { return !xt::FrameExtents(xt::WindowId(*MainWin())).empty(); }));
    ASSERT_TRUE(xt::PumpUntilStill([] { return stx::qt::ViewOf(*MainWin()); }));
    for (const std::string& line : Settings())
      if (line.rfind("WINPOS=0,", 0) == 0) {
        const std::vector<std::string> place = stx::Split(line.substr(7), ",");
        ASSERT_EQ(place.size(), 5u);
        EXPECT_EQ(MainWin()->Width(), std::stod(place[3])) << "the main window left its saved place";
        EXPECT_EQ(MainWin()->Height(), std::stod(place[4])) << "the main window left its saved place";
      }
  }
  void TearDown() override { apptest::LeaveProgramFolder(dir_); }

  // The settings file the program starts with: the main window as the starter settings open it on the operator's
  // display.
  virtual std::vector<std::string> Settings() const {
    return {"[PRMSETTINGS]", "WINSTATE=0", "WINPOS=0,0,0,24000,14400", "", "[SNRSETTINGS]"};
  }

  static bool Start() { return apptest::StartAnswered(); }

  // The shown form of a kind (nullptr when none shows).
  template <class F>
  static F* Shown() {
    for (ui::Form* f : ui::Forms())
      if (auto* w = dynamic_cast<F*>(f); w && w->Visible() && !xt::OnScreen(*w).isEmpty()) return w;
    return nullptr;
  }

  // Every title and value of the row editor reads whole on one line of its label.
  static void ExpectWhole(ui::Container& editor) {
    int labels = 0;
    for (ui::Control* c : editor.AllControls()) {
      auto* l = dynamic_cast<ui::Label*>(c);
      if (!l || !l->Visible() || l->Caption().empty()) continue;
      if (l->Name() != "lblTitle" && l->Name() != "lblValue") continue;
      ++labels;
      EXPECT_EQ(l->DisplayLines().size(), 1u) << "\"" << l->Caption() << "\" is broken over lines";
      EXPECT_LE(ui::MeasureTextWidth(l->GetFont(), l->Caption()), l->Width())
          << "\"" << l->Caption() << "\" is wider than its label";
    }
    EXPECT_GE(labels, 2 * SplPrmF::kGeneralRows);
  }

  std::string dir_;
};

// ---------------------------------------------------------------------------------------------------- settings

TEST_F(PlacesXvfb, TheSettingsDialogReadsWholeBesideItsViewAndIsWidenedByItsEdge) {
  WinPos()[SplPrmF::kSlot] = {};
  // Work folders deep in the tree, as an operator's are, and a caption of some length; named the same whatever folder
  // the test runs in (none of them needs to exist).
  const std::string root = "/home/operator/Стенд проливной/Рабочие данные установки";
  Cfg().WorkDir = root;
  Cfg().TemplateDir = root + "/Шаблоны документов";
  Cfg().ProtocolDir = root + "/Протоколы поверки";
  Cfg().MonitorDir = root + "/Мониторы проливок";
  Cfg().MainCaption = "Обслуживание проливной установки";
  SplMainF& main = *MainWin();
  ASSERT_TRUE(ui::input::Click(main.lblMenu[5]));
  SplPrmF* dlg = nullptr;
  OvTabF* view = nullptr;
  ASSERT_TRUE(xt::PumpUntil([&] { return (dlg = Shown<SplPrmF>()) && (view = Shown<OvTabF>()); }));
  ASSERT_EQ(dlg->CurPage(), 0);
  ExpectWhole(*dlg);
  const QRect d = xt::OnScreen(*dlg), v = xt::OnScreen(*view);
  EXPECT_FALSE(d.intersects(v)) << "the dialog at " << d.x() << "," << d.y() << " " << d.width() << "x" << d.height()
                                << " covers the view at " << v.x() << "," << v.y() << " " << v.width() << "x"
                                << v.height();
  if (auto screen = xt::SettledScreen()) ui::SavePng(*screen, Shot("settings_dialog.png"));

  // A drag on the right edge widens the dialog; its height stays that of its rows.
  const double width = dlg->Width(), height = dlg->Height();
  ASSERT_TRUE(xt::PumpUntil([&] { return xt::OnScreen(*dlg).width() == int(width / ui::TwipsPerPixelX()); }));
  const QRect now = xt::OnScreen(*dlg);
  const int x = now.right(), y = now.center().y();
  xt::Sh("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
  xt::Pump(200ms);
  for (int step = 1; step <= 4; ++step) {
    xt::Sh("xdotool mousemove --sync " + std::to_string(x + 30 * step) + " " + std::to_string(y));
    xt::Pump(100ms);
  }
  xt::Sh("xdotool mouseup 1");
  ASSERT_TRUE(xt::PumpUntil([&] { return dlg->Width() > width + 100 * ui::TwipsPerPixelX(); }, 20s))
      << "the drag on the edge did not widen the dialog: " << dlg->Width() << " from " << width;
  EXPECT_EQ(dlg->Height(), height);
  const double widened = dlg->Width();

  // Closed by its tab, it keeps the width, and opens with it again.
  ASSERT_TRUE(ui::input::Click(dlg->lblCmd[3]));
  ASSERT_TRUE(xt::PumpUntil([] { return Shown<SplPrmF>() == nullptr; }));
  EXPECT_EQ(WinPos()[SplPrmF::kSlot].Width, widened);
  ASSERT_TRUE(ui::input::Click(main.lblMenu[5]));
  ASSERT_TRUE(xt::PumpUntil([&] { return (dlg = Shown<SplPrmF>()) != nullptr; }));
  EXPECT_EQ(dlg->Width(), widened);
}

// ---------------------------------------------------------------------------------------------------- channel

TEST_F(PlacesXvfb, TheChannelWindowFirstOpensOffTheMainWindowsBarsAndWindows) {
  WinPos()[ChannelF::kSlot] = {};
  SplMainF& main = *MainWin();
  ASSERT_TRUE(ui::input::Click(main.lblMenu[1]));
  OvTabF* table = nullptr;
  ASSERT_TRUE(xt::PumpUntil([&] { return (table = Shown<OvTabF>()) != nullptr; }));
  SplMainM::ConChShow(1);
  ChannelF* channel = nullptr;
  ASSERT_TRUE(xt::PumpUntil([&] { return (channel = Shown<ChannelF>()) != nullptr; }));
  const QRect c = xt::OnScreen(*channel);
  EXPECT_TRUE(QRect(0, 0, 1600, 1000).contains(c)) << c.x() << "," << c.y();
  std::vector<std::pair<std::string, QRect>> covered = {{"the menu bar", xt::OnScreen(main.MainBar)},
                                                        {"the device table", xt::OnScreen(*table)}};
  if (main.WorkBar.Visible()) covered.emplace_back("the tool bar", xt::OnScreen(main.WorkBar));
  for (const auto& [what, r] : covered)
    EXPECT_FALSE(c.intersects(r)) << "the channel window at " << c.x() << "," << c.y() << " covers " << what;
  SplMainM::ConChShow(0);
}

// ---------------------------------------------------------------------------------------------------- documents

TEST_F(PlacesXvfb, TheDocumentsWindowShowsNoSliverOfItsHiddenButtons) {
  WinPos()[PrtDocF::kSlot] = {};
  SplMainF& main = *MainWin();
  ASSERT_TRUE(ui::input::Click(main.lblMenu[4]));
  PrtDocF* docs = nullptr;
  ASSERT_TRUE(xt::PumpUntil([&] { return (docs = Shown<PrtDocF>()) != nullptr; }));
  // Wider than it opens, as an operator leaves it: the buttons widen with it.
  docs->Width(docs->Width() + 1500);
  const QRect r = xt::OnScreen(*docs);
  auto shown = xt::SettledScreen();
  ASSERT_TRUE(shown);
  ui::SavePng(*shown, Shot("documents_window.png"));
  // What the window shows with "Паспорта" and "Ген. протокола" taken away altogether: not a pixel differs.
  for (int i : {3, 10}) docs->pbCmd[i].Move(-20000, -20000);
  auto without = xt::SettledScreen();
  ASSERT_TRUE(without);
  const ui::Picture a = xt::Crop(*shown, r), b = xt::Crop(*without, r);
  ASSERT_EQ(a.pixels.size(), b.pixels.size());
  int differ = 0, firstX = -1, firstY = -1;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    if (a.pixels[i] != b.pixels[i] && differ++ == 0) firstX = int(i) % a.width, firstY = int(i) / a.width;
  EXPECT_EQ(differ, 0) << "pixels of the hidden buttons show, the first at " << firstX << "," << firstY
                       << " of the window";
}

// ---------------------------------------------------------------------------------------------------- starter

// The window places of the starter settings (scripts/simrig-settings.cfg) with the default rig's device rows: the
// device table opens with every row of the rig shown, none left to scroll to.
class StarterPlacesXvfb : public PlacesXvfb {
 protected:
  std::vector<std::string> Settings() const override {
    const std::optional<std::string> text =
        stx::files::ReadFileBytes(stx::files::JoinPath(STX_SOURCE_DIR, "scripts/simrig-settings.cfg"));
    std::vector<std::string> out{"[PRMSETTINGS]", "WINSTATE=0"};
    if (!text) return out;
    bool rows = false;
    for (const std::string& line : stx::Split(*text, "\n")) {
      rows = rows || line == "[SNRSETTINGS]";
      if (rows || line.rfind("WINPOS=", 0) == 0) out.push_back(line);
    }
    return out;
  }
};

TEST_F(StarterPlacesXvfb, TheDeviceTableShowsEveryRowOfTheDefaultRig) {
  SplMainF& main = *MainWin();
  ASSERT_TRUE(ui::input::Click(main.lblMenu[1]));
  OvTabF* table = nullptr;
  ASSERT_TRUE(xt::PumpUntil([&] { return (table = Shown<OvTabF>()) != nullptr; }));
  const ui::Grid& g = table->Grid;
  EXPECT_GE(g.Rows(), 26) << "the caption row and the rig's rows";
  double rows = 0;
  for (int r = 0; r < g.Rows(); ++r) rows += g.RowHeight(r);
  EXPECT_GE(g.Height(), rows) << "rows are left to scroll to";
  EXPECT_EQ(g.TopRow(), 1);
  const QRect t = xt::OnScreen(*table), m = xt::OnScreen(main);
  EXPECT_TRUE(m.contains(t)) << "the table reaches beyond the main window";
}

}  // namespace
