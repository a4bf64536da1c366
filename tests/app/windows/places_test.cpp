// Saved window places as the program meets them: a settings file written, the program started, each window that
// keeps a slot opened through the program. A place no window can be opened at counts as not saved, whichever window
// reads it, and the exit does not write it again; a place beyond the screen's edge comes back inside it; children
// opened together on the settings page do not cover each other exactly.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/appwindows.h"
#include "base/splmainm.h"
#include "appwin_fixture.h"
#include "platform/basic/numeric.h"
#include "platform/text/vbstring.h"

namespace appwin {
namespace {

struct Place {
  double left = 0, top = 0, width = 0, height = 0;
};

class SavedPlaceTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ui->SetScreen(1600, 1000, 15);  // 24000 x 15000 twips
  }

  // The program ended; the next start is a new process: nothing kept in memory, the windows registered anew.
  void EndProgram() {
    SplMainM::ResetProgramState();
    WinPos() = {};
    ChannelF::Register();
    SplPrmF::Register();
    DevCmdM::Register();
  }

  SplPrmF& Dialog() { return static_cast<SplPrmF&>(*AppWindows::Settings()); }

  // The WINPOS line of a slot in the settings file as the exit wrote it (nullopt: none).
  std::optional<std::vector<std::string>> SavedLine(int slot) {
    const auto bytes = stx::files::ReadFileBytes(Path("DevTab.cfg"));
    if (!bytes) return std::nullopt;
    const std::string head = "WINPOS=" + std::to_string(slot) + ",";
    for (std::string line : stx::Split(*bytes, "\n")) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind(head, 0) == 0) return stx::Split(line.substr(7), ",");
    }
    return std::nullopt;
  }
};

// A window that keeps its place in a slot, opened the way the operator opens it; its place once open.
struct Reader {
  const char* what;
  int slot;
  bool takesWidth;   // a kept place brings its width too
  bool keepsHeight;  // the window needs the slot's height: it takes it, or stores its whole rectangle
  std::function<Place()> open;
};

Place Of(const ui::Form& f) { return {f.Left(), f.Top(), f.Width(), f.Height()}; }

TEST_F(SavedPlaceTest, AnUnusablePlaceOpensTheWindowAtItsDesignPlaceAndIsNotSavedAgain) {
  std::optional<Place> login;
  const auto start = [&] {
    ui->ExpectModal("ExecutorF", [&](ui::Form& f) {
      login = Of(f);
      auto& l = static_cast<ExecutorF&>(f);
      l.InpExecutor.Text("Иванов");
      ui::input::KeyOn(l.InpExecutor, ui::vbKeyReturn);
    });
    ExpectAmbient();
    EXPECT_TRUE(SplMainM::Main(""));
  };
  const auto settingsPage = [&] {
    start();
    ui::input::Click(Main().lblMenu[5]);
    EXPECT_NE(AppWindows::Settings(), nullptr);
  };
  const Reader readers[] = {
      {"main window", 0, true, true,
       [&] {
         start();
         return Of(Main());
       }},
      {"device table", 2, false, true,
       [&] {
         start();
         return Of(Tab());
       }},
      {"view Подключения", 1, false, true,
       [&] {
         settingsPage();
         return Of(Tab());
       }},
      {"settings dialog", SplPrmF::kSlot, true, false,
       [&] {
         settingsPage();
         return Of(Dialog());
       }},
      {"login", ExecutorF::kSlot, false, true,
       [&] {
         start();
         return *login;
       }},
      {"channel window", ChannelF::kSlot, false, true,
       [&] {
         start();
         SplMainM::ConChShow(1);
         return Of(*AppWindows::Channel());
       }},
  };
  struct Saved {
    const char* what;
    std::string values;   // after "WINPOS=<slot>,"
    bool height = false;  // only the height is wrong: a window that keeps none opens there all the same
  };
  const Saved unusable[] = {
      {"width 0", "1200,900,0,4000"},
      {"negative height", "1200,900,9000,-4000", true},
      {"1 px", "1200,900,15,15"},
      {"8 px high", "1200,900,9000,120", true},
      {"line cut after the width", "1200,900,9000", true},
      {"line cut inside the width", "1200,900,13"},
  };
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.what);
    const std::string slot = "WINPOS=" + std::to_string(r.slot) + ",";
    WriteSettings({"WINSTATE=0"});
    const Place design = r.open();
    // The main window's own bars: a place narrower than its menu and tools.
    const std::string narrow = "1200,900," + std::to_string(static_cast<int>(Main().MinWidth()) - 15) + ",4000";
    EndProgram();

    std::vector<Saved> cases(std::begin(unusable), std::end(unusable));
    if (r.slot == 0) cases.push_back({"narrower than the menu", narrow});
    for (const Saved& c : cases) {
      SCOPED_TRACE(c.what);
      WriteSettings({"WINSTATE=0", slot + c.values});
      const Place at = r.open();
      if (c.height && !r.keepsHeight) {
        EXPECT_DOUBLE_EQ(at.left, 1200);
        EXPECT_DOUBLE_EQ(at.top, 900);
        EXPECT_TRUE(ui::input::Close(Main()));
        EndProgram();
        continue;
      }
      EXPECT_DOUBLE_EQ(at.left, design.left);
      EXPECT_DOUBLE_EQ(at.top, design.top);
      EXPECT_DOUBLE_EQ(at.width, design.width);
      EXPECT_TRUE(ui->VerifyScript());
      // The exit stores the place the window has now, never the unusable one it was given.
      EXPECT_TRUE(ui::input::Close(Main()));
      const auto line = SavedLine(r.slot);
      if (line) {
        ASSERT_GE(line->size(), 5u);
        EXPECT_NE(line->at(1) + "," + line->at(2) + "," + line->at(3) + "," + line->at(4), c.values);
        EXPECT_DOUBLE_EQ(stx::Val(line->at(1)), design.left);
        EXPECT_DOUBLE_EQ(stx::Val(line->at(2)), design.top);
      }
      EndProgram();
    }

    // A place beyond an edge, even wholly, comes back inside the screen at that edge.
    struct Beyond {
      const char* what;
      std::string values;
      std::function<void(const Place&)> check;
    };
    const Beyond beyond[] = {
        {"off the screen to the left", "-9000,900,9000,4000", [](const Place& at) { EXPECT_DOUBLE_EQ(at.left, 0); }},
        // A window that sizes itself after it took its place need not end at the edge.
        {"off the screen to the right", "24000,900,9000,4000", [](const Place& at) { EXPECT_GT(at.left, 0); }},
        {"off the screen above", "1200,-4000,9000,4000", [](const Place& at) { EXPECT_DOUBLE_EQ(at.top, 0); }},
        {"off the screen below", "1200,15000,9000,4000", [](const Place& at) { EXPECT_GT(at.top, 0); }},
    };
    for (const Beyond& b : beyond) {
      SCOPED_TRACE(b.what);
      WriteSettings({"WINSTATE=0", slot + b.values});
      const Place at = r.open();
      b.check(at);
      EXPECT_GE(at.left, 0);
      EXPECT_GE(at.top, 0);
      EXPECT_LE(at.left + at.width, 24000);
      // A window whose height follows its contents grows after it took its place.
      if (r.keepsHeight) {
        EXPECT_LE(at.top + at.height, 15000);
      }
      EXPECT_TRUE(ui::input::Close(Main()));
      EndProgram();
    }

    // A good place is kept, also when it reaches partly beyond an edge.
    WriteSettings({"WINSTATE=0", slot + "1200,900,9000,4000"});
    const Place kept = r.open();
    EXPECT_DOUBLE_EQ(kept.left, 1200);
    EXPECT_DOUBLE_EQ(kept.top, 900);
    if (r.takesWidth) {
      EXPECT_DOUBLE_EQ(kept.width, 9000);
    }
    EndProgram();
  }
}

// The settings page opens the view "Подключения" (slot 1) and the settings dialog (slot 7) together. Without a saved
// place the dialog opens as wide as its values read whole, within what the work area shows, and beside the view
// covering none of it where room is left; where its work folders make it wider than the room beside the view, it
// covers no more of the view than any place in the area would; it is never narrower than designed, and clear of the
// view it stands at the highest place that is (just below the view, where the room beside it is too narrow). With
// saved places each takes its own. The table runs
// over folder depths and screen sizes; the folders are named in the settings, the same whatever folder the test runs
// in (a dialog widened by the test's own temporary folder stood over the view only where that folder was deep).
TEST_F(SavedPlaceTest, TheSettingsPageNeverStacksItsTwoWindowsExactly) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    Place table, dialog;  // a dialog of width 0: placed clear of the table, or over the least of it
  };
  const Case cases[] = {
      {"first start: nothing saved", {"WINSTATE=0"}, {0, 0, 0}, {0, 0, 0}},
      {"both saved apart",
       {"WINSTATE=0", "WINPOS=1,600,300,9000,4000", "WINPOS=7,3000,2400,9000,2000"},
       {600, 300, 0},
       {3000, 2400, 9000}},
      {"only the table saved, away from the corner", {"WINSTATE=0", "WINPOS=1,600,300,9000,4000"}, {600, 300, 0}, {}},
      {"only the table saved, at the corner", {"WINSTATE=0", "WINPOS=1,0,0,9000,4000"}, {0, 0, 0}, {}},
      // Too little room on either side of it for the dialog's designed width.
      {"only the table saved, in the middle", {"WINSTATE=0", "WINPOS=1,5500,0,9000,4000"}, {5500, 0, 0}, {}},
      {"a tall main window, the table saved short",
       {"WINSTATE=0", "WINPOS=0,0,0,18000,14000", "WINPOS=1,0,0,9000,3000"},
       {0, 0, 0},
       {}},
  };
  struct Screen {
    int width, height;
  };
  const Screen screens[] = {{1600, 1000}, {1366, 768}, {1280, 800}};
  constexpr double kDesignedWidth = 6000;  // the dialog's width as designed, the least it opens with
  // A folder of that many characters, named the same on every machine; none of them needs to exist.
  const auto folder = [](std::size_t length) {
    const std::string head = "/home/operator/";
    if (length <= head.size()) return "/" + std::string(length - 1, 'w');
    return head + std::string(length - head.size(), 'w');
  };
  // (folders of 4 characters: values narrower than the dialog's design)
  for (const std::size_t depth :
       {std::size_t{4}, std::size_t{20}, std::size_t{40}, std::size_t{60}, std::size_t{121}}) {
    const std::string work = folder(depth);
    for (const Screen& screen : screens) {
      ui->SetScreen(screen.width, screen.height, 15);
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", folders of " + std::to_string(depth) + " characters, a screen of " +
                     std::to_string(screen.width) + "x" + std::to_string(screen.height));
        std::vector<std::string> keys = c.keys;
        for (const char* key : {"WORKPATH=", "TEMPLATEPATH=", "PROTOCOLARCH=", "MONITORARCH="})
          keys.push_back(key + work);
        WriteSettings(keys);
        ASSERT_TRUE(Start());
        ui::input::Click(Main().lblMenu[5]);
        ASSERT_NE(AppWindows::Settings(), nullptr);
        const SplPrmF& d = Dialog();
        ASSERT_TRUE(d.Visible());
        ASSERT_TRUE(Tab().Visible());
        EXPECT_EQ(Tab().Caption(), "Подключения");
        EXPECT_DOUBLE_EQ(Tab().Left(), c.table.left);
        EXPECT_DOUBLE_EQ(Tab().Top(), c.table.top);
        const std::string at = "the dialog at " + std::to_string(d.Left()) + "," + std::to_string(d.Top()) + " " +
                               std::to_string(d.Width()) + "x" + std::to_string(d.Height()) + ", the view at " +
                               std::to_string(Tab().Left()) + "," + std::to_string(Tab().Top()) + " " +
                               std::to_string(Tab().Width()) + "x" + std::to_string(Tab().Height());
        if (c.dialog.width > 0) {
          EXPECT_DOUBLE_EQ(d.Left(), c.dialog.left);
          EXPECT_DOUBLE_EQ(d.Top(), c.dialog.top);
          EXPECT_DOUBLE_EQ(d.Width(), c.dialog.width);
        } else {
          // What the work area shows: its width, less its vertical bar where a window reaches below it.
          const double areaW = Main().ScaleWidth(), areaH = Main().ScaleHeight();
          bool below = false;
          for (const ui::Form* f : Main().MDIChildren())
            if (f->Visible() && f->Top() + f->Height() > areaH) below = true;
          const double shown = areaW - (below ? ui::VScrollWidth() : 0);
          EXPECT_GE(d.Left(), 0) << at;
          EXPECT_LE(d.Left() + d.Width(), shown) << at;
          EXPECT_GE(d.Top(), 0) << at;
          if (d.Height() <= areaH) {
            EXPECT_LE(d.Top() + d.Height(), areaH) << at;
          } else {
            EXPECT_EQ(d.Top(), 0) << at;
          }
          const auto covered = [&](double left, double top, double width) {
            const double dx =
                std::min({left + width, Tab().Left() + Tab().Width(), areaW}) - std::max(left, Tab().Left());
            const double dy =
                std::min({top + d.Height(), Tab().Top() + Tab().Height(), areaH}) - std::max(top, Tab().Top());
            return dx > 0 && dy > 0 ? dx * dy : 0.0;
          };
          // Each place in the area, for a dialog as high and that wide: what the dialog would cover at the place
          // that covers the least.
          const auto least = [&](double width) {
            double out = covered(d.Left(), d.Top(), width);
            for (double left = 0; left + width <= shown; left += 15)
              for (double top = 0; top == 0 || top + d.Height() <= areaH; top += 15)
                out = std::min(out, covered(left, top, width));
            return out;
          };
          const double frame = d.Width() - d.PrgParam.Width();
          // Never narrower than designed: the area is wider than that on every screen here.
          EXPECT_GE(d.Width(), kDesignedWidth) << at;
          if (covered(d.Left(), d.Top(), d.Width()) == 0) {
            // Clear of the view: its values read whole wherever the room to its right is wide enough for them.
            EXPECT_GE(d.PrgParam.Width(), std::min(d.PrgParam.ContentWidth(), shown - d.Left() - frame) - 1) << at;
            // And at the highest place clear of it (just below the view, where the room beside it is too narrow),
            // not lower.
            bool higher = false;
            for (double top = 0; top < d.Top() && !higher; top += 15)
              for (double left = 0; left + d.Width() <= shown && !higher; left += 15)
                higher = covered(left, top, d.Width()) == 0;
            EXPECT_FALSE(higher) << at << ": a higher place clear of the view was left";
          } else {
            // Over the view only where not even its designed width stands clear of it, and then over the least.
            EXPECT_GT(least(kDesignedWidth), 0) << at << ": a place clear of the view was left";
            EXPECT_LE(covered(d.Left(), d.Top(), d.Width()), least(d.Width())) << at;
            EXPECT_GE(d.PrgParam.Width(), std::min(d.PrgParam.ContentWidth(), shown - frame) - 1) << at;
          }
        }
        EXPECT_FALSE(d.Left() == Tab().Left() && d.Top() == Tab().Top()) << at;
        EndProgram();
      }
    }
  }
}

// The settings dialog on a value wider than the work area (a deep work folder) reaches as far as the area shows it:
// clear of the area's vertical bar where a window reaches below the area (the dialog's right edge, the ends of its
// paths and of its command lay under the bar), to the area's right edge where none does. A place of its own that
// reaches under the bar is narrowed to clear it as well, never below the designed width (it moves left instead).
TEST_F(SavedPlaceTest, TheSettingsDialogWiderThanTheWorkAreaStandsClearOfItsBar) {
  const std::string work = "/home/operator/" + std::string(200, 'w');
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    bool barShown;  // a window reaches below the work area
  };
  const Case cases[] = {
      {"the main window at its design size", {"WINSTATE=0", "WORKPATH=" + work}, true},
      {"a main window taller than the page, the view short above the dialog",
       {"WINSTATE=0", "WORKPATH=" + work, "WINPOS=0,0,0,12000,14000", "WINPOS=1,0,0,3000,1500"},
       false},
      {"a place of its own reaching under the bar",
       {"WINSTATE=0", "WORKPATH=" + work, "WINPOS=7,3900,0,11145,0"},
       true},
      // Narrowed by the bar it would be narrower than designed: it keeps that width and moves left instead.
      {"a place of its own of the designed width at the area's right edge",
       {"WINSTATE=0", "WORKPATH=" + work, "WINPOS=7,9045,0,6000,0"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings(c.keys);
    ASSERT_TRUE(Start());
    ui::input::Click(Main().lblMenu[5]);
    ASSERT_NE(AppWindows::Settings(), nullptr);
    const SplPrmF& d = Dialog();
    ASSERT_TRUE(d.Visible());
    ASSERT_GT(d.PrgParam.ContentWidth(), Main().ScaleWidth()) << "the work folder's path is not wide enough";
    bool below = false;
    for (const ui::Form* f : Main().MDIChildren())
      if (f->Visible() && f->Top() + f->Height() > Main().ScaleHeight()) below = true;
    ASSERT_EQ(below, c.barShown);
    EXPECT_GE(d.Left(), 0);
    EXPECT_DOUBLE_EQ(d.Left() + d.Width(), Main().ScaleWidth() - (c.barShown ? ui::VScrollWidth() : 0));
    EXPECT_GE(d.Width(), 6000) << "narrower than designed";
    EndProgram();
  }
}

}  // namespace
}  // namespace appwin
