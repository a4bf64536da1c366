// The workbooks the documents window shows, in an office on a display of the test's own (Xvfb), closed and saved by
// the operator's keys (xdotool): the report preview under its caption closes without a question and its office
// ends; the register journal refuses Ctrl+S, and its close asks to save it, which the answer Yes does. A PNG of the
// screen is kept beside the test for each (documents_preview.png, documents_journal.png). There is no window manager
// on the display, so the workbook is closed with its own close command (Ctrl+W).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "config/cfgsavem.h"
#include "config/settings.h"
#include "documents/prtdocf.h"
#include "platform/text/codepage.h"
#include "platform/ui/testing/xclient.h"
#include "tests/platform/office/office_fixture.h"

namespace {

namespace ui = stx::ui;
namespace office = stx::office;
using namespace std::chrono_literals;
using stx::Variant;

std::string Record(const std::string& name, const std::string& num, double ref, double dev) {
  std::vector<std::string> v(30);
  v[0] = "14.12.2026";
  v[2] = name;
  v[3] = num;
  v[5] = "1";
  v[10] = "60";
  v[11] = stx::CStr(Variant(ref));
  v[12] = stx::CStr(Variant(dev));
  std::string line;
  for (const auto& s : v) line += s + ",";
  return line + "\r\n";
}

class ShownDocuments : public stx::uitest::RealTimeUiTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
      if (!officetest::OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    display_ = officetest::StartXvfb(300, 11, 137, xvfb_);
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    setenv("DISPLAY", display_.c_str(), 1);
    x_ = std::make_unique<stx::uitest::XClient>(display_);

    dir = std::filesystem::temp_directory_path() / ("stx-docs-xvfb-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/tmpl");
    Cfg() = CfgGlobals{};
    CfgSaveM::SetAppFolder(dir);
    CfgSaveM::SetAppPaths();
    Cfg().TemplateDir = dir + "/tmpl";
    for (const char* t : {"WBReport.ots", "wbSpill.ots", "wbTune.ots"})
      std::filesystem::copy_file(std::string(STX_TEMPLATES) + "/" + t, dir + "/tmpl/" + t);
    std::ofstream(dir + "/Protocol.txt", std::ios::binary)
        << stx::Utf8ToCp1251(Record("ЭМ-100", "1001", 100, 100.2) + Record("ЭМ-200", "2002", 100, 101.5));
    PrtDocF::SetShell({.MainEnabled = {},
                       .MainBarEnabled = {},
                       .PdfPrinterName = {},
                       .StartOffice = [this]() -> office::Result<std::shared_ptr<office::Application>> {
                         auto app = office::lo::Start();
                         if (app) started = app.value();
                         return app;
                       },
                       .PrintSheetsToPdf = {},
                       .PrintToFile = {}});
    w = std::make_shared<PrtDocF>();
    w->Show();
    VerifierName() = "Иванов";
  }
  void TearDown() override {
    if (w) w->Unload();
    w.reset();
    if (started) started->Quit();
    started.reset();
    PrtDocF::SetShell({});
    x_.reset();
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
    unsetenv("DISPLAY");
    EXPECT_FALSE(officetest::OfficeOfOursRunning());
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  std::string Sh(const std::string& cmd) { return officetest::Output("DISPLAY=" + display_ + " " + cmd + " 2>/dev/null"); }
  // The window of that caption once it shows (as "xdotool search --onlyvisible --name" finds it first).
  std::string WindowOf(const std::string& caption) {
    std::vector<std::string> ids;
    stx::uitest::PumpUntil(
        [&] {
          ids = x_->VisibleWindows(caption);
          return !ids.empty();
        },
        60000);
    return ids.empty() ? std::string() : ids.front();
  }
  void Keys(const std::string& window, const std::string& keys) {
    Sh("xdotool windowfocus --sync " + window + " key --clearmodifiers " + keys);
  }
  std::optional<ui::Picture> Screen() { return x_->Picture("root"); }
  // The screen once the office has drawn its window (text in many colours, not one plain face), as a PNG.
  void Png(const std::string& name) {
    std::optional<ui::Picture> pic;
    Until([&] {
      pic = Screen();
      if (!pic) return false;
      std::set<uint32_t> colours;
      for (int y = 0; y < pic->height; y += 7)
        for (int x = 0; x < pic->width; x += 7) colours.insert(pic->At(x, y));
      return colours.size() > 20;
    });
    std::this_thread::sleep_for(1s);
    pic = Screen();
    ASSERT_TRUE(pic);
    EXPECT_TRUE(ui::SavePng(*pic, name));
  }
  static bool Until(const std::function<bool()>& pred) { return stx::uitest::PumpUntil(pred, 60000); }

  std::string dir;
  std::shared_ptr<PrtDocF> w;
  std::shared_ptr<office::Application> started;

 private:
  pid_t xvfb_ = -1;
  std::string display_;
  std::unique_ptr<stx::uitest::XClient> x_;  // the test's own connection to its display
};

TEST_F(ShownDocuments, PreviewAndJournalClosedByTheOperator) {
  // The preview: shown under its caption; Ctrl+W closes it without a question and the office ends.
  w->PrintReport(2);
  ASSERT_TRUE(w->ExcWB());
  const std::string preview = WindowOf("Контрольные проливки");
  ASSERT_FALSE(preview.empty()) << "the preview did not show";
  Png("documents_preview.png");
  Keys(preview, "ctrl+w");
  ASSERT_TRUE(Until([&] { return !w->ExcWB(); })) << "no close";
  EXPECT_TRUE(Until([&] { return !started->Alive(); }));
  started.reset();

  // The journal: Ctrl+S refused; Ctrl+W asks, and Yes saves it.
  const std::string journal = dir + "/journal.xls";
  {
    auto app = office::lo::Start({.headless = true}).value();
    auto wb = app->Add().value();
    ASSERT_TRUE(wb->Sheet(1).value()->Cells(1, 1).value()->Value(Variant("Дата")));
    ASSERT_TRUE(wb->SaveAs(journal, office::xlExcel8));
    app->Quit();
  }
  Cfg().JournalFile = journal;
  const auto modified = std::filesystem::last_write_time(journal);
  w->RunProtocolMacro(3);
  ASSERT_TRUE(w->ExcWB());
  const std::string window = WindowOf("Журнал учета");
  ASSERT_FALSE(window.empty()) << "the journal did not show";
  Png("documents_journal.png");
  Keys(window, "ctrl+s");
  std::this_thread::sleep_for(1s);
  ui::DoEvents();
  EXPECT_EQ(std::filesystem::last_write_time(journal), modified);
  EXPECT_FALSE(w->ExcWB()->Saved());
  ui->ExpectMsgBox(ui::Exactly("Сохранить изменения в journal.xls?"), ui::vbYes);
  Keys(window, "ctrl+w");
  ASSERT_TRUE(Until([&] { return !w->ExcWB(); })) << "no close";
  EXPECT_TRUE(Until([&] { return !started->Alive(); }));
  EXPECT_NE(std::filesystem::last_write_time(journal), modified);
  EXPECT_THAT(officetest::Output("/usr/bin/python3 -c \"import xlrd; s = xlrd.open_workbook('" + journal +
                                 "').sheet_by_index(0); print(s.cell(2, 1).value)\""),
              ::testing::HasSubstr("ЭМ-200"));
}

}  // namespace
