// The workbook events of a shown office, caused by the operator's keyboard and mouse (xdotool) on a display of the
// test's own (Xvfb): each arrives on the UI thread, and a handler's cancel stops the office. A PNG of the screen is
// kept beside the test for each (office_save.png, office_close.png, office_dblclick.png). There is no window
// manager on the display, so the document is closed with its own close command (Ctrl+W) rather than a title bar's
// button; both reach the office as the same close of the window. The operator's end of the whole office (Ctrl+Q)
// closes its workbooks through their BeforeClose, and the program starts a new office for its next workbook.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/ui/testing/xclient.h"
#include "platform/ui/testing/xwd.h"
#include "tests/platform/office/office_fixture.h"

namespace {

using namespace stx::office;
using namespace std::chrono_literals;

class VisibleOffice : public stx::uitest::RealTimeUiTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
      if (!officetest::OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    display_ = officetest::StartXvfb(200, 7, 131, xvfb_);
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    setenv("DISPLAY", display_.c_str(), 1);
    x_ = std::make_unique<stx::uitest::XClient>(display_);
    auto started = lo::Start();
    ASSERT_TRUE(started) << started.error().description;
    app = started.value();
    auto added = app->Add();
    ASSERT_TRUE(added);
    wb = added.value();
    sheet = wb->Sheet(1).value();
    ASSERT_TRUE(wb->Caption("StxVisibleBook"));
    ASSERT_TRUE(app->Visible(true));
    ASSERT_TRUE(stx::uitest::PumpUntil([&] { return BookShows(); }, 60000)) << "the workbook's window did not show";
    window_ = x_->VisibleWindows("StxVisibleBook").front();
  }
  void TearDown() override {
    if (app) app->Quit();
    app.reset();
    wb.reset();
    sheet.reset();
    x_.reset();
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
    unsetenv("DISPLAY");
    EXPECT_FALSE(officetest::OfficeOfOursRunning());
  }
  std::string Sh(const std::string& cmd) {
    return officetest::Output("DISPLAY=" + display_ + " " + cmd + " 2>/dev/null");
  }
  void Keys(const std::string& keys) { Sh("xdotool windowfocus --sync " + window_ + " key --clearmodifiers " + keys); }
  // Whether the workbook's window shows ("xdotool search --onlyvisible --name StxVisibleBook" finds it).
  bool BookShows() { return !x_->VisibleWindows("StxVisibleBook").empty(); }
  // The screen as xwd dumps it: a window of another depth (the office's tips) black, as in each look, so that what
  // changes is the sheet's own drawing.
  std::optional<stx::ui::Picture> Screen() {
    const std::string xwd =
        std::filesystem::temp_directory_path() / ("stx-office-" + std::to_string(getpid()) + ".xwd");
    Sh("xwd -silent -root -out " + xwd);
    auto pic = stx::uitest::ReadXwd(xwd);
    std::remove(xwd.c_str());
    return pic;
  }
  // The screen once the office has finished drawing: two captures half a second apart that are the same. On a
  // loaded machine the office is still painting its new window well after it shows, and a capture taken then
  // differs from the next one in more places than the change a test looks for. A screen that never settles (a
  // blinking part) gives the last capture after the wait.
  std::optional<stx::ui::Picture> SettledScreen() {
    std::optional<stx::ui::Picture> last = Screen();
    Until([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      auto now = Screen();
      const bool same = now && last && now->pixels == last->pixels;
      last = std::move(now);
      return same;
    });
    return last;
  }
  void Png(const std::string& name) {
    if (auto pic = Screen()) {
      EXPECT_TRUE(stx::ui::SavePng(*pic, name));
    }
  }
  // Waits (pumping the UI loop) until pred holds; generous, for a loaded machine.
  static bool Until(const std::function<bool()>& pred) { return stx::uitest::PumpUntil(pred, 60000); }

  std::shared_ptr<Application> app;
  std::shared_ptr<Workbook> wb;
  std::shared_ptr<Worksheet> sheet;

 private:
  pid_t xvfb_ = -1;
  std::string display_, window_;
  std::unique_ptr<stx::uitest::XClient> x_;  // the test's own connection to its display
};

TEST_F(VisibleOffice, CtrlSRaisesBeforeSaveAndCancelKeepsItUnsaved) {
  const std::string path = std::filesystem::temp_directory_path() / ("stx-office-" + std::to_string(getpid()) + ".ods");
  ASSERT_TRUE(wb->SaveAs(path));
  ASSERT_TRUE(sheet->Cells(1, 1).value()->Value(stx::Variant("changed")));
  ASSERT_FALSE(wb->Saved());
  std::vector<bool> seen;
  wb->ConnectBeforeSave([&](bool saveAsUI, bool& cancel) {
    seen.push_back(saveAsUI);
    cancel = true;
  });
  Keys("ctrl+s");
  ASSERT_TRUE(Until([&] { return !seen.empty(); })) << "no BeforeSave";
  EXPECT_EQ(seen, std::vector<bool>{false});
  std::this_thread::sleep_for(500ms);
  stx::ui::DoEvents();
  EXPECT_FALSE(wb->Saved());
  Png("office_save.png");
  std::filesystem::remove(path);
}

TEST_F(VisibleOffice, ClosingTheWindowRaisesBeforeCloseFirst) {
  bool windowThere = false;
  int raised = 0;
  wb->ConnectBeforeClose([&](bool& cancel) {
    ++raised;
    windowThere = BookShows();
    cancel = raised == 1;  // the first close is refused, the second goes on
  });
  Keys("ctrl+w");
  ASSERT_TRUE(Until([&] { return raised == 1; }));
  EXPECT_TRUE(windowThere);
  Png("office_close.png");
  EXPECT_TRUE(wb->IsOpen());
  Keys("ctrl+w");
  ASSERT_TRUE(Until([&] { return raised == 2; }));
  EXPECT_TRUE(windowThere);
  EXPECT_TRUE(Until([&] { return !wb->IsOpen(); }));
  EXPECT_EQ(app->WorkbooksCount(), 0);
}

TEST_F(VisibleOffice, TheOperatorsQuitEndsTheOfficeAndTheNextApplicationIsANewOne) {
  int raised = 0;
  wb->ConnectBeforeClose([&](bool&) { ++raised; });
  Keys("ctrl+q");
  ASSERT_TRUE(Until([&] { return !app->Alive(); })) << "the office still answers";
  EXPECT_EQ(raised, 1);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(app->Workbooks(1).error().number, kNotAvailable);
  auto cell = sheet->Cells(1, 1);
  EXPECT_FALSE(cell && cell.value()->Value(stx::Variant("late")));
  EXPECT_FALSE(wb->IsOpen());
  EXPECT_FALSE(app->Add());
  EXPECT_LT(std::chrono::steady_clock::now() - before, 20s);
  EXPECT_TRUE(Until([] { return !officetest::OfficeOfOursRunning(); })) << "the office process stays";

  auto next = lo::Start();
  ASSERT_TRUE(next) << next.error().description;
  EXPECT_TRUE(next.value()->Add());
  EXPECT_TRUE(next.value()->Alive());
  next.value()->Quit();
}

// Where B3's text is on the screen: the pixels that change when it is written, below the toolbars (whose undo
// button changes too) and above the status bar.
std::optional<std::pair<int, int>> Changed(const stx::ui::Picture& before, const stx::ui::Picture& after) {
  int top = -1;
  for (int y = after.height * 15 / 100; y < after.height * 85 / 100 && top < 0; ++y)
    for (int x = 0; x < after.width; ++x)
      if (before.At(x, y) != after.At(x, y)) {
        top = y;
        break;
      }
  if (top < 0) return std::nullopt;
  int x0 = after.width, x1 = -1, y1 = top;
  for (int y = top; y < std::min(after.height, top + 30); ++y)
    for (int x = 0; x < after.width; ++x)
      if (before.At(x, y) != after.At(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y1 = std::max(y1, y);
  return std::make_pair((x0 + x1) / 2, (top + y1) / 2);
}

TEST_F(VisibleOffice, DoubleClickGivesTheCellAndCancelKeepsItOutOfEditMode) {
  auto before = SettledScreen();
  ASSERT_TRUE(before);
  auto b3 = sheet->Cells(3, 2).value();
  ASSERT_TRUE(b3->Value(stx::Variant("WWWWWWWW")));
  // The cell is where the screen changed once the office has finished drawing the change: a look taken while it
  // still paints may find a part of the row that changes on the way.
  ASSERT_TRUE(Until([&] {
    auto after = Screen();
    return after && Changed(*before, *after).has_value();
  }));
  const std::optional<stx::ui::Picture> after = SettledScreen();
  ASSERT_TRUE(after);
  const std::optional<std::pair<int, int>> at = Changed(*before, *after);
  ASSERT_TRUE(at);
  std::vector<std::pair<int, int>> clicks;
  wb->ConnectSheetBeforeDoubleClick([&](Worksheet& sh, Range& target, bool& cancel) {
    EXPECT_EQ(sh.Name().value_or(""), "Sheet1");
    clicks.emplace_back(target.Row(), target.Column());
    cancel = true;
  });
  const std::string move = "xdotool mousemove --sync " + std::to_string(at->first) + " " + std::to_string(at->second);
  // The two clicks are a double click only when the office sees them within its double-click time: xdotool starved
  // between them on a loaded machine gives two single clicks, and the double click is made again.
  bool got = false;
  for (int attempt = 0; attempt < 3 && !got; ++attempt) {
    Sh(move + " click --repeat 2 --delay 80 1");
    got = stx::uitest::PumpUntil([&] { return !clicks.empty(); }, 20000);
  }
  Png("office_dblclick.png");
  ASSERT_TRUE(got) << "no double click at " << at->first << "," << at->second;
  EXPECT_EQ(clicks.front(), std::make_pair(3, 2));
  // Out of edit mode, Delete clears the cell; in it, Delete at the text's end and Escape leave the text.
  Keys("Delete Escape");
  EXPECT_TRUE(Until([&] { return b3->CellValue().value_or(stx::Variant("x")).IsEmpty(); }));

  // With the office's own action allowed, the double click starts editing: the same keys leave the text.
  ASSERT_TRUE(b3->Value(stx::Variant("WWWWWWWW")));
  wb->DoubleClickCancels(false);
  clicks.clear();
  Sh(move + " click --repeat 2 --delay 80 1");
  ASSERT_TRUE(Until([&] { return !clicks.empty(); }));
  Keys("Delete Escape");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(stx::CStr(b3->CellValue().value_or(stx::Variant())), "WWWWWWWW");
}

// A data workbook whose load event is bound to a macro of its own, as a file from anywhere may bind them (the office
// keeps the binding in the document's content). A shown office runs it when it loads the file the way every file was
// loaded before, with the macro mode of the program's own templates; loaded as the data file it is, it runs none. (A
// hidden document, as a headless office loads every one, gets no load event at all, whatever the macro mode: hence
// the display.)
TEST_F(VisibleOffice, LoadEventsOfADataWorkbookRunNoMacro) {
  auto made = app->Add(STX_TEST_TEMPLATE);
  ASSERT_TRUE(made) << made.error().description;
  const std::string dir = std::filesystem::temp_directory_path() / ("stx-office-data-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string data = dir + "/data.ods", own = dir + "/own.ods";
  ASSERT_TRUE(made.value()->SaveAs(data));
  ASSERT_TRUE(made.value()->Close());
  const std::string bind = R"(python3 - ')" + data + R"(' <<'EOF'
import sys, zipfile
path = sys.argv[1]
with zipfile.ZipFile(path) as z:
    items = [(i, z.read(i.filename)) for i in z.infolist()]
href = 'vnd.sun.star.script:Standard.Module1.%s?language=Basic&amp;location=document'
scripts = ('<office:scripts><office:event-listeners>'
           '<script:event-listener script:language="ooo:script" script:event-name="dom:load" '
           'xlink:type="simple" xlink:href="' + href % 'MarkLoaded' + '"/>'
           '</office:event-listeners></office:scripts>')
with zipfile.ZipFile(path, 'w') as z:
    for info, content in items:
        if info.filename == 'content.xml':
            text = content.decode()
            assert '<office:scripts/>' in text
            content = text.replace('<office:scripts/>', scripts, 1).encode()
        z.writestr(info, content)
EOF)";
  ASSERT_EQ(std::system(bind.c_str()), 0);
  std::filesystem::copy_file(data, own);
  const auto ran = [](const std::string& file) { return std::filesystem::exists(file + ".load"); };

  auto before = app->Open(own, true, true);
  ASSERT_TRUE(before) << before.error().description;
  EXPECT_TRUE(Until([&] { return ran(own); })) << "the load event's macro did not run";
  ASSERT_TRUE(before.value()->Close());
  std::filesystem::remove(own + ".load");

  // The data file, then the same file with macros allowed: the office's events come in order, so once the second's
  // macro has run, the first's load event is over too.
  auto opened = app->Open(data, true);
  ASSERT_TRUE(opened) << opened.error().description;
  auto after = app->Open(own, true, true);
  ASSERT_TRUE(after) << after.error().description;
  EXPECT_TRUE(Until([&] { return ran(own); }));
  EXPECT_FALSE(ran(data)) << "the data workbook ran its load event's macro";
  ASSERT_TRUE(opened.value()->Close());
  ASSERT_TRUE(after.value()->Close());

  std::filesystem::remove_all(dir);
}

}  // namespace
