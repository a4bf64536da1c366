// The program's windows on a small screen, as some rig workstations have (an X display of the test's own at the size
// its CMakeLists.txt names, 1280x800 or 1366x768) under each window manager CTest names, the program started through
// its login as the operator starts it: the settings page shows its dialog whole inside the main window's work area,
// with no bar to scroll by, clear of the view it opens with wherever room is left, its values read whole where it is as
// wide as they are, from fresh settings, with work folders of several depths and from places kept on a 1600x1000
// screen. Screenshots are kept in the
// build's screenshots folder, named after the screen and the manager: settings_page.<case>.<size>.<manager>.png.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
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
#include "base/splmainm.h"
#include "config/cfgsavem.h"
#include "config/dialog/splprmf.h"
#include "config/settings.h"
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
#ifndef STX_SCREEN_WIDTH
#define STX_SCREEN_WIDTH 1280
#define STX_SCREEN_HEIGHT 800
#endif

auto* const kX = xt::UseXDisplay("e2e_small_screen_xvfb_test", true, QSize(STX_SCREEN_WIDTH, STX_SCREEN_HEIGHT));

std::string Shot(const std::string& name) {
  std::filesystem::create_directories(STX_SCREENSHOTS);
  return std::string(STX_SCREENSHOTS) + "/" + name + "." + std::to_string(STX_SCREEN_WIDTH) + "x" +
         std::to_string(STX_SCREEN_HEIGHT) + "." + kX->manager.name + ".png";
}

std::string Text(const QRect& r) { return xt::RectText(r); }

// The shown form of a kind (nullptr when none shows).
template <class F>
F* Shown() {
  for (ui::Form* f : ui::Forms())
    if (auto* w = dynamic_cast<F*>(f); w && w->Visible() && !xt::OnScreen(*w).isEmpty()) return w;
  return nullptr;
}

// The main window's work area, where its child windows open (none before it has one).
QScrollArea* WorkArea() {
  QWidget* v = MainWin() ? stx::qt::ViewOf(*MainWin()) : nullptr;
  return v ? v->findChild<QScrollArea*>() : nullptr;
}

// The starter settings' window places and the default rig's device rows, which were made on a 1600x1000 screen.
std::vector<std::string> StarterSettings() { return apptest::StarterSettings(STX_SOURCE_DIR); }

struct Start {
  const char* name;
  std::optional<std::vector<std::string>> settings;  // none: no settings file
  // The work folders that many characters long, named the same whatever folder the test runs in (0: the program's
  // own): the deeper ones make the dialog wider than the room beside the view, the deepest wider than the area.
  std::size_t folderLength = 0;
};

const Start kStarts[] = {
    {"fresh", std::nullopt},
    {"starter", StarterSettings()},
    {"starter_folders_40", StarterSettings(), 40},
    {"starter_folders_60", StarterSettings(), 60},
    {"starter_folders_121", StarterSettings(), 121},
    // The page as an operator left it on a 1600x1000 screen: the view at the corner, the dialog beside it reaching
    // close to the main window's right edge.
    {"kept", std::vector<std::string>{"[PRMSETTINGS]", "WINSTATE=0", "WINPOS=0,0,0,24000,15000",
                                      "WINPOS=1,0,0,9000,6000", "WINPOS=7,9000,0,14700,0", "", "[SNRSETTINGS]"}},
};

class SmallScreenXvfb : public ::testing::TestWithParam<Start> {
 protected:
  void SetUp() override {
    if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
    ASSERT_TRUE(kX->ready);
    dir_ = apptest::EnterProgramFolder("stx-small");
    ASSERT_FALSE(dir_.empty());
    RegisterProgram();
    // Each start is a new program: no place kept in memory by the start before (the dialog's, stored as it closed).
    WinPos() = {};
    if (GetParam().settings) {
      std::vector<std::string> lines = *GetParam().settings;
      if (const std::size_t length = GetParam().folderLength) {
        const std::string head = "/home/operator/";
        const std::string folder = head + std::string(length - head.size(), 'w');
        for (const char* key : {"WORKPATH=", "TEMPLATEPATH=", "PROTOCOLARCH=", "MONITORARCH="})
          lines.insert(lines.begin() + 1, key + folder);
      }
      ASSERT_TRUE(apptest::WriteSettingsFile(dir_, lines));
    }
    ASSERT_TRUE(apptest::StartAnswered());
    ASSERT_TRUE(MainWin());
    ASSERT_TRUE(xt::PumpUntil([] { return !xt::OnScreen(MainWin()->MainBar).isEmpty(); }));
    ASSERT_TRUE(xt::PumpUntil([] { return !xt::FrameExtents(xt::WindowId(*MainWin())).empty(); }));
    ASSERT_TRUE(xt::PumpUntilStill([] { return stx::qt::ViewOf(*MainWin()); }));
  }
  void TearDown() override { apptest::LeaveProgramFolder(dir_); }

  std::string dir_;
};

// ---------------------------------------------------------------------------------------------------- settings page

TEST_P(SmallScreenXvfb, TheSettingsPageShowsItsDialogWholeInTheWorkArea) {
  SplMainF& main = *MainWin();
  ASSERT_TRUE(ui::input::Click(main.lblMenu[5]));
  SplPrmF* dlg = nullptr;
  ASSERT_TRUE(xt::PumpUntil([&] { return (dlg = Shown<SplPrmF>()) && Shown<OvTabF>(); }));
  ASSERT_TRUE(xt::PumpUntilStill([&] { return stx::qt::ViewOf(*dlg); }));
  QScrollArea* area = WorkArea();
  ASSERT_NE(area, nullptr);
  xt::Pump(300ms);
  if (auto screen = xt::SettledScreen()) ui::SavePng(*screen, Shot(std::string("settings_page.") + GetParam().name));

  // In the main window's terms: inside its work area, which needs no bar to show the dialog's width. A main window at
  // its design size (fresh settings) has an area lower than the dialog: the dialog then opens at the area's top, its
  // tab strip and first rows shown, the rest scrolled to.
  const std::string place = std::to_string(dlg->Left()) + "," + std::to_string(dlg->Top()) + " " +
                            std::to_string(dlg->Width()) + "x" + std::to_string(dlg->Height()) + " twips in an area of " +
                            std::to_string(main.ScaleWidth()) + "x" + std::to_string(main.ScaleHeight());
  const bool fits = dlg->Height() <= main.ScaleHeight();
  EXPECT_GE(dlg->Left(), 0) << place;
  EXPECT_GE(dlg->Top(), 0) << place;
  EXPECT_LE(dlg->Left() + dlg->Width(), main.ScaleWidth() + 1) << place;
  if (fits) {
    EXPECT_LE(dlg->Top() + dlg->Height(), main.ScaleHeight() + 1) << place;
  } else {
    EXPECT_EQ(dlg->Top(), 0) << place;
  }
  // On the screen: no bar under the area's lower edge, and the dialog inside what the area shows.
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "the work area shows a horizontal bar; " << place;
  QWidget* port = area->viewport();
  const QRect shown(port->mapToGlobal(QPoint(0, 0)), port->size());
  const QRect d = xt::XOnScreen(*dlg);
  const QRect needed = fits ? d : QRect(d.x(), d.y(), d.width(), shown.bottom() - d.y() + 1);
  EXPECT_TRUE(shown.contains(needed)) << "the dialog at " << Text(d) << " in an area showing " << Text(shown);
  EXPECT_TRUE(QRect(0, 0, STX_SCREEN_WIDTH, STX_SCREEN_HEIGHT).contains(needed)) << Text(d);

  // Clear of the view "Подключения" wherever the area leaves the dialog's designed width beside or below it.
  OvTabF* view = Shown<OvTabF>();
  ASSERT_NE(view, nullptr);
  const QRect v = xt::XOnScreen(*view).intersected(shown), dShown = d.intersected(shown);
  if (dShown.intersects(v)) {
    constexpr int kDesigned = 6000 / 15;  // the dialog's designed width, in pixels
    bool clearLeft = false;
    for (int x = shown.left(); x + kDesigned - 1 <= shown.right() && !clearLeft; x += 4)
      for (int y = shown.top(); y == shown.top() || y + d.height() - 1 <= shown.bottom(); y += 4) {
        const QRect at = QRect(x, y, kDesigned, d.height()).intersected(shown);
        if (!at.intersects(v)) {
          clearLeft = true;
          break;
        }
      }
    EXPECT_FALSE(clearLeft) << "the dialog at " << Text(d) << " covers the view at " << Text(v)
                            << " where a place clear of it was left";
  }
  // Its values read whole on the display where the dialog is as wide as they are: none runs under the area's bar or
  // beyond the label the model gave it.
  if (dlg->PrgParam.Width() >= dlg->PrgParam.ContentWidth()) {
    for (ui::Control* c : dlg->PrgParam.AllControls()) {
      auto* l = dynamic_cast<ui::Label*>(c);
      if (!l || !l->Visible() || l->Caption().empty() || l->Name() != "lblValue") continue;
      EXPECT_LE(ui::MeasureTextWidth(l->GetFont(), l->Caption()), l->Width()) << "\"" << l->Caption() << "\" is cut";
      const QRect r = xt::XOnScreen(*l);
      EXPECT_LE(r.right(), shown.right())
          << "\"" << l->Caption() << "\" at " << Text(r) << " runs under the bar of " << Text(shown);
    }
  }
}

void PrintTo(const Start& s, std::ostream* out) { *out << s.name; }

INSTANTIATE_TEST_SUITE_P(Starts, SmallScreenXvfb, ::testing::ValuesIn(kStarts),
                         [](const ::testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

}  // namespace
