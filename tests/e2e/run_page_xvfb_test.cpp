// The flow-run page as a window manager shows it, on an X display of the test's own (Xvfb, 1600x1000) under each
// manager CTest names (openbox, metacity, xfwm4), the program started through its login with the starter settings: the
// questions of a run's end, "Показания весов считаны. Повторить взвешивание?" and "Занести результаты в протокол?",
// asked as the run's end asks them, stand clear of the run manager's commands, where a click meant for the next
// " Стендикс" would answer them, and against them, no further off than that needs; the pump window, shown with its
// control page as during a run, stands clear of the run table's columns "№Приб." to "Расход", whose volumes and flows
// it would hide, in a main window of the screen's size and of the sizes of the smaller screens workstations have (1366
// and 1280 pixels wide). Screenshots, one set per manager, are kept in the build's screenshots folder:
// weighing_question.<manager>.png, journal_question.<manager>.png, pump_window_setup<size>.<manager>.png and
// pump_window<size>.<manager>.png (the table's set-up and run views).
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/appwindows.h"
#include "app/core/ovtabf.h"
#include "app/core/splmain_app.h"
#include "app/core/splmainf.h"
#include "app/program.h"
#include "app/windows/drivepanel.h"
#include "config/cfgsavem.h"
#include "config/drives.h"
#include "config/settings.h"
#include "platform/files/files.h"
#include "platform/qt/testing/xvfb_testing.h"
#include "platform/text/vbstring.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "rig/windows/drivef.h"
#include "runs/splmngf.h"
#include "sim/pty_pair.h"
#include "tests/app/core/start_answered.h"

namespace {

namespace ui = stx::ui;
namespace xt = stx::xtest;
using namespace std::chrono_literals;

#ifndef STX_SCREENSHOTS
#define STX_SCREENSHOTS "screenshots"
#endif

auto* const kX = xt::UseXDisplay("e2e_run_page_xvfb_test");
const QRect kScreen(0, 0, 1600, 1000);

std::string Shot(const std::string& name) {
  std::filesystem::create_directories(STX_SCREENSHOTS);
  return std::string(STX_SCREENSHOTS) + "/" + name + "." + kX->manager.name + ".png";
}

std::string Text(const QRect& r) { return xt::RectText(r); }

// A shown control's or MDI child's place on the screen; empty while it is hidden.
QRect OnScreen(const ui::Widget& c) {
  QWidget* v = stx::qt::ViewOf(c);
  return v && v->isVisible() ? xt::XOnScreen(c) : QRect();
}

// A top-level window's frame on the screen once the manager has framed it and it has stayed put; nullopt when it
// never was.
std::optional<QRect> Framed(QWidget* w) {
  if (!w) return std::nullopt;
  const std::string id = std::to_string(w->winId());
  std::vector<int> e;
  if (!xt::PumpUntil([&] { return !(e = xt::FrameExtents(id)).empty(); })) return std::nullopt;
  if (!xt::PumpUntilStill([&] { return w; })) return std::nullopt;
  e = xt::FrameExtents(id);
  return xt::XPlace(id).adjusted(-e[0], -e[2], e[1], e[3]);
}

// Runs open, which starts a modal loop, and body inside that loop once the loop has run a while by itself; whatever
// body leaves open is closed at its end, so that a failed check does not leave the test waiting.
void WhileModal(const std::function<void()>& open, const std::function<void()>& body) {
  QTimer::singleShot(1000, [&] {
    body();
    for (int tries = 0; tries < 100; ++tries) {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) break;
      box->reject();
      xt::Pump(100ms);
    }
  });
  open();
}

class RunPageXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
    ASSERT_TRUE(kX->ready);
    dir_ = apptest::EnterProgramFolder("stx-run-page");
    ASSERT_FALSE(dir_.empty());
    RegisterProgram();
    ASSERT_TRUE(apptest::WriteSettingsFile(dir_, Settings()));
    ASSERT_TRUE(apptest::StartAnswered());
    ASSERT_TRUE(MainWin());
    ASSERT_TRUE(xt::PumpUntil([] { return !xt::OnScreen(MainWin()->MainBar).isEmpty(); }));
    ASSERT_TRUE(xt::PumpUntil([] { return !xt::FrameExtents(xt::WindowId(*MainWin())).empty(); }));
    ASSERT_TRUE(xt::PumpUntilStill([] { return stx::qt::ViewOf(*MainWin()); }));
    // The flow-run page: the run manager over the starter settings' rows, the device table in its run view. A box
    // asked meanwhile is one the page should not ask here: it is named and closed, so that the test goes on to its end.
    QTimer unasked;
    QObject::connect(&unasked, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ADD_FAILURE() << "unexpected box: " << box->text().toStdString();
        box->reject();
      }
    });
    unasked.start(500);
    ASSERT_TRUE(ui::input::Click(MainWin()->lblMenu[2]));
    ASSERT_TRUE(xt::PumpUntil([&] {
      mng_ = dynamic_cast<SplMngF*>(AppWindows::SpillMng().get());
      return mng_ && mng_->Visible() && !OnScreen(mng_->SplCommand[0]).isEmpty();
    })) << "no run manager";
    ASSERT_TRUE(xt::PumpUntil([&] {
      table_ = MainWin()->FrmDevTab();
      return table_ && table_->Visible() && !OnScreen(table_->Grid).isEmpty();
    })) << "no run table";
    ASSERT_TRUE(xt::PumpUntilStill([&] { return stx::qt::ViewOf(*mng_); }));
  }
  void TearDown() override { apptest::LeaveProgramFolder(dir_); }

  // The main window's place, twips (the starter settings': the whole screen), and what its screenshots' names add.
  virtual std::string MainPlace() const { return "WINPOS=0,0,0,24000,15000"; }
  virtual std::string Suffix() const { return ""; }
  // The starter settings' window places, converter and device rows (scripts/simrig-settings.cfg).
  std::vector<std::string> Settings() const {
    const std::optional<std::string> text =
        stx::files::ReadFileBytes(stx::files::JoinPath(STX_SOURCE_DIR, "scripts/simrig-settings.cfg"));
    std::vector<std::string> out{"[PRMSETTINGS]", "WINSTATE=0"};
    if (!text) return out;
    for (std::string line : stx::Split(*text, "\n")) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Nothing the page would read through the counter unit at once: its inputs and the relay module.
      if (line.empty() || line == "[PRMSETTINGS]" || line.rfind("WINSTATE=", 0) == 0 || line.rfind("SETTRM=", 0) == 0 ||
          line.rfind("SETPRS=", 0) == 0 || line.rfind("RELMOD=", 0) == 0)
        continue;
      out.push_back(line.rfind("WINPOS=0,", 0) == 0 ? MainPlace() : line);
    }
    return out;
  }

  // The run manager's commands on the screen, with their captions.
  std::vector<std::pair<std::string, QRect>> Commands() const {
    std::vector<std::pair<std::string, QRect>> out;
    for (int i = 0; i < 7; ++i)
      if (const QRect r = OnScreen(mng_->SplCommand[i]); !r.isEmpty())
        out.emplace_back(mng_->SplCommand[i].Caption(), r);
    for (int i = 0; i < 2; ++i)
      if (const QRect r = OnScreen(mng_->ImMon[i]); !r.isEmpty()) out.emplace_back("ImMon", r);
    return out;
  }

  // The run table's columns "№Приб." to "Расход" on the screen, as far as the grid shows them.
  QRect RunColumns() const {
    const ui::Grid& g = table_->Grid;
    int first = -1, last = -1;
    for (int c = 0; c < g.Cols(); ++c) {
      const std::string head = stx::Trim(g.TextMatrix(0, c));
      if (head == "№Приб." && first < 0) first = c;
      if (head == "Расход") last = c;
    }
    if (first < 0 || last < first) return {};
    const QRect grid = OnScreen(g);
    const int left = grid.left() + int(g.ColPos(first) / ui::TwipsPerPixelX());
    const int right = grid.left() + int((g.ColPos(last) + g.ColWidth(last)) / ui::TwipsPerPixelX());
    return QRect(QPoint(left, grid.top()), QPoint(right, grid.bottom())).intersected(grid);
  }

  // The counter unit's and the device line's ports: none is there, should the page reach for one.
  stx::sim::MissingPort counterPort_{1}, devicePort_{2};
  // The pump window, shown with its control page, clear of the run table's columns "№Приб." to "Расход" and of the run
  // manager's commands, in the table's set-up view and in its run view.
  void ExpectPumpWindowBesideTheTable();

  std::string dir_;
  SplMngF* mng_ = nullptr;
  OvTabF* table_ = nullptr;
};

TEST_F(RunPageXvfb, TheQuestionsOfARunsEndCoverNoCommandOfTheRunManager) {
  // The run manager is the window the operator works in at a run's end: the boxes stand over it.
  mng_->Show();
  ASSERT_TRUE(xt::PumpUntil([&] { return ui::ActiveForm() == mng_; })) << "the run manager is not active";
  const struct {
    const char* shot;
    const char* text;
    std::function<void()> ask;
  } questions[] = {
      {"weighing_question", "Повторить взвешивание?", [&] { mng_->AskToWeighAgain(); }},
      {"journal_question", "Занести результаты в протокол?", [&] { mng_->AskToJournal(); }},
  };
  for (const auto& q : questions) {
    SCOPED_TRACE(q.text);
    bool asked = false;
    // Asked as the run's end asks it, with nothing of the test's own holding the commands clear.
    ASSERT_TRUE(ui::ControlsBoxesKeepClearOf().empty());
    WhileModal(
        q.ask,
        [&] {
          QMessageBox* box = nullptr;
          ASSERT_TRUE(xt::PumpUntil([&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->isVisible();
          }));
          asked = box->text().contains(QString::fromUtf8(q.text));
          const std::optional<QRect> frame = Framed(box);
          ASSERT_TRUE(frame) << "the question was never framed";
          EXPECT_TRUE(kScreen.contains(*frame)) << Text(*frame);
          const std::vector<std::pair<std::string, QRect>> commands = Commands();
          ASSERT_FALSE(commands.empty());
          QRect all;
          for (const auto& [caption, r] : commands) {
            EXPECT_FALSE(frame->intersects(r))
                << "the question at " << Text(*frame) << " covers \"" << caption << "\" at " << Text(r);
            all |= r;
          }
          // Over the middle of the run manager it would cover them: it is moved the least way, to stand against
          // them, not further off, where it would hide more of the page than it must.
          EXPECT_TRUE(frame->right() + 1 == all.left() || frame->left() == all.right() + 1 ||
                      frame->bottom() + 1 == all.top() || frame->top() == all.bottom() + 1)
              << "the question at " << Text(*frame) << " does not stand against the commands at " << Text(all);
          if (std::optional<ui::Picture> screen = xt::SettledScreen()) ui::SavePng(*screen, Shot(q.shot));
        });
    EXPECT_TRUE(asked) << "not asked";
  }
}

// The main window of the size of screens smaller than the test's, which the rigs' workstations have too: the room its
// client area leaves the page's windows is what the pump window's place is found in.
class Screen1366RunPageXvfb : public RunPageXvfb {
 protected:
  std::string MainPlace() const override { return "WINPOS=0,0,0,20490,11520"; }
  std::string Suffix() const override { return "_1366"; }
};
class Screen1280RunPageXvfb : public RunPageXvfb {
 protected:
  std::string MainPlace() const override { return "WINPOS=0,0,0,19200,15000"; }
  std::string Suffix() const override { return "_1280"; }
};

TEST_F(RunPageXvfb, ThePumpWindowCoversNoColumnOfTheRunTableNorACommand) { ExpectPumpWindowBesideTheTable(); }
TEST_F(Screen1366RunPageXvfb, ThePumpWindowCoversNoColumnOfTheRunTableNorACommand) { ExpectPumpWindowBesideTheTable(); }
TEST_F(Screen1280RunPageXvfb, ThePumpWindowCoversNoColumnOfTheRunTableNorACommand) { ExpectPumpWindowBesideTheTable(); }

void RunPageXvfb::ExpectPumpWindowBesideTheTable() {
  SplPubV::DriveObject* drive = nullptr;
  {
    const SplPubV::DriveState& d = SplPubV::Drives();
    ASSERT_GE(d.DriveSel, 0) << "the starter settings name a converter";
    ASSERT_LT(d.DriveSel, static_cast<int32_t>(d.Drives.size()));
    drive = d.Drives[static_cast<size_t>(d.DriveSel)].get();
  }
  ASSERT_NE(drive, nullptr);
  // Its control page, as during a run, without a line to the converter.
  SplPubV::Drives().DriveShow = 1;
  drive->TabCtrl(SplPubV::DriveForm().pDrvCtrl);
  drive->TabType(0);
  DriveF* pump = dynamic_cast<DriveF*>(AppWindows::Drive().get());
  ASSERT_NE(pump, nullptr);
  ASSERT_TRUE(xt::PumpUntil([&] { return !OnScreen(*pump).isEmpty(); })) << "no pump window";
  // The set-up view of the table, then its view of a run, which a run's start shows in the table's other place.
  for (const int view : {3, 2}) {
    SCOPED_TRACE(view == 3 ? "the set-up view" : "the run view");
    if (view == 2) CfgSaveM::ShowTabView(2);
    ASSERT_TRUE(xt::PumpUntilStill([&] { return stx::qt::ViewOf(*table_); }));
    ASSERT_TRUE(xt::PumpUntilStill([&] { return stx::qt::ViewOf(*pump); }));
    const QRect at = OnScreen(*pump);
    const QRect columns = RunColumns();
    ASSERT_FALSE(columns.isEmpty()) << "no columns \"№Приб.\" to \"Расход\"";
    EXPECT_FALSE(at.intersects(columns)) << "the pump window at " << Text(at) << " covers the run table's columns at "
                                         << Text(columns);
    for (const auto& [caption, r] : Commands())
      EXPECT_FALSE(at.intersects(r)) << "the pump window at " << Text(at) << " covers \"" << caption << "\"";
    EXPECT_TRUE(OnScreen(*MainWin()).contains(at)) << "the pump window at " << Text(at) << " is off the main window";
    if (std::optional<ui::Picture> screen = xt::SettledScreen())
      ui::SavePng(*screen, Shot(std::string(view == 3 ? "pump_window_setup" : "pump_window") + Suffix()));
  }
  drive->TabCtrl(nullptr);
  SplPubV::Drives().DriveShow = 0;
}

}  // namespace
