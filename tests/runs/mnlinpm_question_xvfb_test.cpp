// The hand-read worksheet under the program's questions, on an X display of the test's own (Xvfb, 1600x1000, openbox)
// with the program's main window at the size it opens with and the Qt display's real message boxes: while the
// question before the run ("Зафиксирйте значения объемов ...") and the one at its end wait, the worksheet stays in
// front of the main window, and the box stands in the screen's middle, off the sheet's first rows, so that the operator
// sees the rows he is asked to fill.
// So also through a whole run as the operator meets it, on the second run too: the question before it, the
// thermometer's countdown at its end, whose window gives the activation back to the main window as it closes, and the
// question after it. A screenshot of the screen with the first question up is kept
// (screenshots/manual_sheet_question.<manager>.png in the build folder).
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qt/testing/xvfb_testing.h"
#include "platform/text/vbstring.h"
#include "runs/mnlinpm.h"
#include "runs/mnlinpm_excel.h"
#include "runs/startwaitf.h"
#include "tests/platform/office/office_fixture.h"

namespace {

namespace ui = stx::ui;
namespace xt = stx::xtest;
using namespace std::chrono_literals;

#ifndef STX_SCREENSHOTS
#define STX_SCREENSHOTS "screenshots"
#endif

auto* const kX = xt::UseXDisplay("runs_manual_question_xvfb_test");

// The managed windows from bottom to top.
std::vector<std::string> Stacking() {
  return stx::uitest::StackingFromXprop(xt::PropertyText("root", "_NET_CLIENT_LIST_STACKING"));
}

// The worksheet's window among the managed ones ("" when none shows).
std::string SheetWindow(const std::vector<std::string>& managed) {
  std::istringstream ids(xt::VisibleWindows("LibreOffice Calc"));
  for (std::string id; std::getline(ids, id);)
    if (std::find(managed.begin(), managed.end(), id) != managed.end()) return id;
  return {};
}

// What the screen showed while a question waited, once the window manager was done with its box.
struct Seen {
  std::string question;
  std::vector<std::string> stacking;
  std::string sheet;
  QRect box;
};

class ManualQuestionXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
    ASSERT_TRUE(kX->ready);
    // The main window at the size it has of its own (1003 x 370 pixels), at the screen's corner.
    host_ = std::make_unique<xt::HostF>(0, 0, 1003 * ui::TwipsPerPixelX(), 370 * ui::TwipsPerPixelY());
    host_->Show();
    ASSERT_TRUE(xt::PumpUntil([&] { return !xt::FrameExtents(xt::WindowId(*host_)).empty(); }));
    main_ = xt::WindowId(*host_);
    MnlInpM::SetSheet(sheet_);
  }
  void TearDown() override {
    answer_.stop();
    MnlInpM::SetSheet(nullptr);
    if (sheet_) sheet_->Release();
    sheet_.reset();
    officetest::EndLeftOffices("stx_office_" + std::to_string(getpid()) + "_");
    if (host_) host_->Unload();
    host_.reset();
    ui::DoEvents();
    EXPECT_FALSE(officetest::OfficeOfOursRunning());
  }

  // Answers every question "Да" once the window manager has framed its box and the stacking has stayed the same for
  // a second (a window manager raises what it raises with a box as it maps it), keeping what the screen showed; the
  // question before a run whose screen is not checked (checksFirst_ false) once its box is framed.
  void AnswerQuestions() {
    answer_.setInterval(100);
    QObject::connect(&answer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      const std::vector<std::string> now = Stacking();
      if (std::find(now.begin(), now.end(), std::to_string(box->winId())) == now.end()) return;
      // The question before a run whose screen the test does not check is answered once the box is framed.
      const bool checked = checksFirst_ || !seen_.empty();
      if (checked && (now != settling_ || box != settlingBox_)) {
        settling_ = now;
        settlingBox_ = box;
        since_ = std::chrono::steady_clock::now();
        return;
      }
      if (checked && std::chrono::steady_clock::now() - since_ < 1s) return;
      seen_.push_back(Seen{box->text().toStdString(), now, SheetWindow(now), box->frameGeometry()});
      // The race the load provokes is over once the screen under the question is kept.
      if (load_) load_->Busy(false);
      if (seen_.size() == shotAt_ && !shot_) {
        shot_ = true;
        std::filesystem::create_directories(STX_SCREENSHOTS);
        if (auto screen = xt::SettledScreen()) {
          // The box's own pixels, taken from its window, are put at its place: a dump of the whole screen may leave
          // a window of another depth black.
          const QPoint at = box->mapToGlobal(QPoint(0, 0));
          if (auto pic = xt::WindowPicture(std::to_string(box->winId())))
            for (int y = 0; y < pic->height; ++y)
              for (int x = 0; x < pic->width; ++x)
                if (at.x() + x >= 0 && at.x() + x < screen->width && at.y() + y >= 0 && at.y() + y < screen->height)
                  screen->pixels[size_t(at.y() + y) * size_t(screen->width) + size_t(at.x() + x)] = pic->At(x, y);
          ui::SavePng(*screen, std::string(STX_SCREENSHOTS) + "/" + shotName_ + "." + kX->manager.name + ".png");
        }
      }
      settlingBox_ = nullptr;
      if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
    });
    answer_.start();
  }

  // Whether the worksheet lay above the main window while the question waited.
  bool SheetInFront(const Seen& s) const {
    const auto sheet = std::find(s.stacking.begin(), s.stacking.end(), s.sheet);
    const auto main = std::find(s.stacking.begin(), s.stacking.end(), main_);
    return !s.sheet.empty() && sheet != s.stacking.end() && main != s.stacking.end() && sheet > main;
  }

  // The main window has the operator's attention (and the program knows it).
  void ActivateMain() {
    xt::Sh("xdotool windowactivate --sync " + main_);
    ASSERT_TRUE(xt::PumpUntil([&] { return stx::qt::ViewOf(*host_)->isActiveWindow(); }));
  }
  void ExpectSheetInFront(const Seen& s) {
    std::string stacking;
    for (const std::string& id : s.stacking) stacking += " " + id;
    EXPECT_TRUE(SheetInFront(s)) << "the main window (" << main_ << ") covers the worksheet (" << s.sheet
                                 << ") under \"" << s.question << "\"; from the bottom:" << stacking;
  }

  std::unique_ptr<xt::HostF> host_;
  std::string main_;
  std::shared_ptr<MnlInpM::ExcelSheet> sheet_ =
      std::make_shared<MnlInpM::ExcelSheet>([] { return stx::office::lo::Start({.outlives = true}); });
  QTimer answer_;
  // Whether the test checks what the screen showed under the first question of each run (the one before it).
  bool checksFirst_ = true;
  // A load the answer puts to rest once it has kept what the screen showed (none: no load).
  xt::BusyProcessors* load_ = nullptr;
  std::vector<Seen> seen_;
  bool shot_ = false;
  // Which question's screen is kept (counted from 1 over the test), under which name.
  size_t shotAt_ = 1;
  std::string shotName_ = "manual_sheet_question";
  std::vector<std::string> settling_;
  QMessageBox* settlingBox_ = nullptr;
  std::chrono::steady_clock::time_point since_;
};

TEST_F(ManualQuestionXvfb, TheWorksheetStaysInFrontWhileEachQuestionWaits) {
  AnswerQuestions();
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    seen_.clear();
    // The main window has the operator's attention when he starts the run (and the program knows it).
    xt::Sh("xdotool windowactivate --sync " + main_);
    ASSERT_TRUE(xt::PumpUntil([&] { return stx::qt::ViewOf(*host_)->isActiveWindow(); }));
    ManualTable table;
    table.Rows() = {1};
    table.Create(nullptr);
    ASSERT_TRUE(table.Start()) << "the question before the run";
    ASSERT_TRUE(table.GetData(60, 60, nullptr)) << "the question at the run's end";
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_NE(seen_[0].question.find("Зафиксирйте значения объемов"), std::string::npos) << seen_[0].question;
    EXPECT_NE(seen_[1].question.find("Ведите значения объемов"), std::string::npos) << seen_[1].question;
    for (const Seen& s : seen_) {
      std::string stacking;
      for (const std::string& id : s.stacking) stacking += " " + id;
      EXPECT_TRUE(SheetInFront(s)) << "the main window (" << main_ << ") covers the worksheet (" << s.sheet
                                   << ") under \"" << s.question << "\"; from the bottom:" << stacking;
      // Not over the worksheet's first rows either, where the main window lies beneath: in the screen's middle.
      EXPECT_LE(std::abs(s.box.center().x() - 800), 50) << s.box.x() << "," << s.box.y();
      EXPECT_LE(std::abs(s.box.center().y() - 500), 50) << s.box.x() << "," << s.box.y();
    }
  }
}

// The run's end as the run manager meets it: the thermometer's countdown window, shown over everything, closes and
// the window model activates the main window again; the question asked then must find the worksheet in front, on
// every one of ten runs while other processes keep the test's processors busy (the window manager then activates the
// main window late). The processors are kept busy from the countdown's start until the screen under the end question
// is kept, where that activation and the sheet's raise can cross; the office's start, the sheet's rows and the first
// question come without the load. The screen under the first run's end question is kept
// (screenshots/manual_sheet_end_question.<manager>.png).
TEST_F(ManualQuestionXvfb, TheWorksheetIsInFrontUnderTheEndQuestionAfterTheCountdownOnEveryRun) {
  xt::BusyProcessors load(false);
  load_ = &load;
  checksFirst_ = false;
  shotAt_ = 2;
  shotName_ = "manual_sheet_end_question";
  AnswerQuestions();
  for (int run = 1; run <= 10; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    seen_.clear();
    ActivateMain();
    ManualTable table;
    table.Rows() = {1};
    table.Create(nullptr);
    ASSERT_TRUE(table.Start()) << "the question before the run";
    ASSERT_EQ(seen_.size(), 1u);
    StartWaitF::Window& countdown = StartWaitF::Instance();
    load.Busy(true);
    EXPECT_TRUE(StartWaitF::ShowMe(1, "Ожидаем обновления показаний термометра.\r\n\r\nОсталось", 2));
    EXPECT_FALSE(countdown.IsLoaded());
    ASSERT_TRUE(table.GetData(60, 60, nullptr)) << "the question at the run's end";
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_NE(seen_[1].question.find("Ведите значения объемов"), std::string::npos) << seen_[1].question;
    ExpectSheetInFront(seen_[1]);
  }
}

// The main window's activation at the countdown's end reaches the window manager late: a busy manager carries it out
// after what the program does next, here because the program hands it on only when its event loop next runs. The
// question still finds the worksheet in front: it is brought forward once that activation has landed, not before.
TEST_F(ManualQuestionXvfb, TheWorksheetIsInFrontUnderTheEndQuestionWhenTheMainWindowIsActivatedLate) {
  struct Late {
    Late() { stx::qt::HandActivationsLate(true); }
    ~Late() { stx::qt::HandActivationsLate(false); }
  };
  checksFirst_ = false;
  AnswerQuestions();
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    seen_.clear();
    ActivateMain();
    ManualTable table;
    table.Rows() = {1};
    table.Create(nullptr);
    ASSERT_TRUE(table.Start()) << "the question before the run";
    ASSERT_EQ(seen_.size(), 1u);
    const Late late;
    EXPECT_TRUE(StartWaitF::ShowMe(1, "Ожидаем обновления показаний термометра.\r\n\r\nОсталось", 2));
    ASSERT_TRUE(table.GetData(60, 60, nullptr)) << "the question at the run's end";
    ASSERT_EQ(seen_.size(), 2u);
    ExpectSheetInFront(seen_[1]);
  }
}

}  // namespace
