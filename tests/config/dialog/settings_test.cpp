// The settings dialog: each finished edit takes effect at once (or is refused and the row shows the setting
// again), the port pages serve the two serial lines, the tabs, the layout and the close, and the edited settings
// reach the settings file when it is written.
#include <algorithm>
#include <functional>
#include <stdexcept>

#include "app/core/appwindows.h"
#include "base/lists.h"
#include "base/splmainm.h"
#include "base/water.h"
#include "tests/app/windows/appwin_fixture.h"
#include "config/devrows.h"
#include "config/drives.h"
#include "link/device/dev_globals.h"
#include "rig/rig_settings.h"
#include "sim/counter/counter_unit.h"

namespace appwin {
namespace {

using stx::Variant;

// A part of the row editor, found by name and index among its controls, as the display finds it.
template <class T = ui::Label>
T& Part(ui::Container& editor, std::string_view name, int index = -1) {
  // The cast is unchecked, so the caller must name the type that the control really has. The index
  // tells the members of a control array apart; -1 finds a control that has none.
  for (ui::Control* c : editor.AllControls())
    if (c->Name() == name && c->Index() == index) return static_cast<T&>(*c);
  // Throwing ends the test with the name of the part, where a reference could not express that
  // nothing was found.
  throw std::runtime_error("no part " + std::string(name));
}

// Drives the dialog through clicks and keys as an operator would, so a test covers the row editor,
// the dialog's handling and the setting behind it together. Tests call Open first, then edit by
// row and compare both the setting and the text the row shows afterwards.
class SettingsTest : public ProgramTest {
 protected:
  // The program started on the devices page, then the settings page opened from the menu.
  SplPrmF& Open(std::vector<std::string> keys = {"WINSTATE=0"}) {
    // The settings have to be on disk before Start, which reads them.
    WriteSettings(keys);
    EXPECT_TRUE(Start());
    EXPECT_EQ(WorkType(), 1);
    // The checks here are EXPECT because the ASSERT macros need a function returning void, and
    // this one returns the dialog.
    ui::input::Click(Main().lblMenu[5]);
    EXPECT_EQ(WorkType(), 5);
    EXPECT_NE(AppWindows::Settings(), nullptr);
    return Dialog();
  }
  // Dereferences the window pointer, so it may be used only after Open has created the dialog.
  SplPrmF& Dialog() { return static_cast<SplPrmF&>(*AppWindows::Settings()); }
  // One text box serves all rows: it appears when a value is clicked and hides when the edit ends.
  // It is looked up anew on each call, so no reference is kept between edits.
  ui::TextBox& Box() { return Part<ui::TextBox>(Dialog().PrgParam, "EditVal"); }
  // The operator clicks the row's value, types the text and presses Enter.
  void Edit(int32_t row, const std::string& text) {
    // GeneralRow gives -1 when the general page is not on show; stopping here reports that instead
    // of clicking a label that does not exist.
    ASSERT_GE(row, 0);
    ui::input::Click(Part(Dialog().PrgParam, "lblValue", row));
    ASSERT_TRUE(Box().Visible()) << "row " << row;
    Box().Text(text);
    ui::input::KeyOn(Box(), ui::vbKeyReturn);
    // The box must close for a refused text as well. A refusal shows only in the setting and the
    // row text, which the calling test checks. The ASSERT ends this helper alone, not the test
    // that called it.
    ASSERT_FALSE(Box().Visible()) << "row " << row << " kept its editor open";
  }
  // Translates one of the dialog's row constants into the row's position on the page, so the tests
  // do not depend on the order of the rows. It works on the general page only.
  void EditGeneral(int which, const std::string& text) { Edit(Dialog().GeneralRow(which), text); }
  std::string RowText(int which) { return Dialog().PrgParam.Text(static_cast<int16_t>(Dialog().GeneralRow(which))); }
};

TEST_F(SettingsTest, OpeningThePageKeepsAnIntelligentDiverter) {
  SplPrmF& d = Open({"WINSTATE=0", "GLBVALUE=36,1,56,0,0.13,22,1,300,2,0,0,2,0,-0.2"});
  ASSERT_EQ(d.CurPage(), 0);
  // Kinds 2 and -1 share the same entry text. If merely showing the page wrote the entry back, 2
  // would silently turn into -1.
  EXPECT_EQ(Cfg().DiverterKind, 2) << "no edit, no change";
  EXPECT_EQ(RowText(SplPrmF::kDiverter), "Простой КЕЗП");
  // A text that is neither entry changes nothing; the entries give a simple diverter and none.
  EditGeneral(SplPrmF::kDiverter, "Умное устройство");
  EXPECT_EQ(Cfg().DiverterKind, 2);
  EXPECT_EQ(RowText(SplPrmF::kDiverter), "Простой КЕЗП");
  // Unlike showing the page, a real choice does overwrite the kind. Choosing the simple diverter
  // again gives -1, so the earlier 2 does not come back.
  EditGeneral(SplPrmF::kDiverter, "Перекидное устройство отсутствует");
  EXPECT_EQ(Cfg().DiverterKind, 0);
  EditGeneral(SplPrmF::kDiverter, "Простой КЕЗП");
  EXPECT_EQ(Cfg().DiverterKind, -1);
  // Shown again, the page shows the setting's entry.
  ui::input::Click(d.lblCmd[1]);
  ui::input::Click(d.lblCmd[0]);
  EXPECT_EQ(RowText(SplPrmF::kDiverter), "Простой КЕЗП");
  // Changed behind the dialog's back. The row picks it up when the page is filled again, which
  // takes a detour over another tab, since a click on the current tab does nothing.
  Cfg().DiverterKind = 0;
  ui::input::Click(d.lblCmd[1]);
  ui::input::Click(d.lblCmd[0]);
  EXPECT_EQ(RowText(SplPrmF::kDiverter), "Перекидное устройство отсутствует");
}

// One table of edits run in order on one open dialog. Each case starts from what the previous ones
// left, so moving, adding or removing a case can change the expected values after it.
TEST_F(SettingsTest, EachRowTakesWhatItAllowsAndShowsTheSettingOtherwise) {
  Open();
  CfgGlobals& g = Cfg();
  // A channel other than -1 stands for a configured relay module. Without it the relay channel row
  // would refuse the very first edit.
  g.RelModChannel = 3;
  struct Case {
    int row;
    const char* typed;
    std::string shown;  // the row's text afterwards
    // A function rather than a value, because the setting must be read after the edit. Everything
    // is compared as double, which holds these integers exactly.
    std::function<double()> setting;
    double expected;
  };
  const auto tmWait = [] { return double(TmWaitStop()); };
  const auto rts = [&] { return double(g.RtsDelay); };
  const auto filter = [] { return double(SplPubV::Lists().IndicatorFilter); };
  const auto link2 = [] { return double(CommonLinkCh()[1]); };
  const auto wait = [&] { return double(g.WaitWeight); };
  const auto relMod = [&] { return double(g.RelModChannel); };
  const auto nok2 = [&] { return g.ErrLimitNok2; };
  const auto rows = [] { return double(DevRowCount()); };
  const auto minCh = [] { return double(CounterUnit().MinNumCh()); };
  const auto maxCh = [] { return double(CounterUnit().MaxNumCh()); };
  const auto tick = [&] { return g.TimeCorr; };
  const auto drives = [] { return double(SplPubV::Drives().DriveCount); };
  const auto density = [] { return SplPubV::Water().StdDensity; };
  // Taken before any edit: the refused 20 must leave this value in place, and the row must show it
  // formatted by CStr.
  const double tick0 = g.TimeCorr;
  // Limits are tried on both sides: 9 and 101 are refused for the RTS delay, 10 and 100 taken.
  // Typing 4199 twice shows that a refusal brings back the current setting, first 5000, then 4200,
  // not the default. Some values are adjusted instead: relay channel -7 becomes -1, after which 5
  // is refused, and lowest channel 60 becomes 56. Highest channel 20 pulls the lowest down to 20,
  // so the two cases after it restore 56 and 1. 32768 is one more than a signed 16-bit number
  // holds.
  const Case cases[] = {
      {SplPrmF::kTmWaitStop, "4199", "5000", tmWait, 5000},  // the default stays
      {SplPrmF::kTmWaitStop, "4200", "4200", tmWait, 4200},
      {SplPrmF::kTmWaitStop, "4199", "4200", tmWait, 4200},
      {SplPrmF::kRtsDelay, "9", "20", rts, 20},
      {SplPrmF::kRtsDelay, "101", "20", rts, 20},
      {SplPrmF::kRtsDelay, "10", "10", rts, 10},
      {SplPrmF::kRtsDelay, "100", "100", rts, 100},
      {SplPrmF::kIndicatorFilter, "0", "3", filter, 3},
      {SplPrmF::kIndicatorFilter, "5", "5", filter, 5},
      {SplPrmF::kIndicatorFilter, "16201", "5", filter, 5},  // longer than the longest indicator run
      {SplPrmF::kIndicatorFilter, "16200", "16200", filter, 16200},
      {SplPrmF::kCommonLink2, "128", "0", link2, 0},
      {SplPrmF::kCommonLink2, "-1", "0", link2, 0},
      {SplPrmF::kCommonLink2, "127", "127", link2, 127},
      {SplPrmF::kWaitWeight, "-5", "0", wait, 0},
      {SplPrmF::kWaitWeight, "150", "150", wait, 150},
      {SplPrmF::kRelModChannel, "127", "127", relMod, 127},
      {SplPrmF::kRelModChannel, "128", "127", relMod, 127},
      {SplPrmF::kRelModChannel, "-7", "-1", relMod, -1},
      {SplPrmF::kRelModChannel, "5", "-1", relMod, -1},  // without a relay module nothing is taken
      {SplPrmF::kErrLimitNok2, "-0.5", "-0.5", nok2, -0.5},
      {SplPrmF::kDevRowCount, "0", "36", rows, 36},
      {SplPrmF::kDevRowCount, "36", "36", rows, 36},
      {SplPrmF::kDevRowCount, "40", "40", rows, 40},
      {SplPrmF::kMinNumCh, "60", "56", minCh, 56},
      {SplPrmF::kMaxNumCh, "20", "20", minCh, 20},  // the lowest channel follows the highest down
      {SplPrmF::kMaxNumCh, "56", "56", maxCh, 56},
      {SplPrmF::kMinNumCh, "1", "1", minCh, 1},
      {SplPrmF::kTimeCorr, "20", stx::CStr(tick0), tick, tick0},  // the unit takes only 0.1 to 10 ms
      {SplPrmF::kTimeCorr, "1.5", "1.5", tick, 1.5},
      {SplPrmF::kDriveCount, "2", "2", drives, 2},
      {SplPrmF::kDriveCount, "2000000000", "2", drives, 2},  // more than the pump window's selector lists
      {SplPrmF::kDriveCount, "32768", "2", drives, 2},
      {SplPrmF::kDevRowCount, "32768", "40", rows, 40},
      {SplPrmF::kStdDensity, "0", stx::CStr(SplPubV::kStdDensity), density, SplPubV::kStdDensity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " <- " + c.typed);
    EditGeneral(c.row, c.typed);
    // Both sides are checked because they can differ: a refused edit might leave the setting right
    // and the typed text still on show.
    EXPECT_EQ(RowText(c.row), c.shown);
    EXPECT_DOUBLE_EQ(c.setting(), c.expected);
  }
  // The device rows and the table followed the count.
  EXPECT_EQ(DevRows().size(), 41u);
  EXPECT_EQ(TabViews()[0].Rows.size(), 41u);
  EXPECT_EQ(DevRowSaveStr().size(), 41u);
}

// With the line closed, a lowest channel of 60 is adjusted to 56. With the line open the unit
// takes nothing, and the row must return to 1 rather than show 60 or 56.
TEST_F(SettingsTest, WhileTheCounterLineIsOpenTheUnitKeepsItsChannels) {
  Open();
  // The simulated unit must exist on port 243 before the port names are refreshed, and the line
  // needs its number before ICOpen, which connects to the simulator.
  stx::sim::CounterUnitSim sim(243);
  rigtest::HeldRig held{sim};
  RefreshComPortNames();
  CounterLine().NumPort(243);
  ASSERT_TRUE(CounterUnit().ICOpen());
  EditGeneral(SplPrmF::kMinNumCh, "60");
  EXPECT_EQ(CounterUnit().MinNumCh(), 1);
  EXPECT_EQ(RowText(SplPrmF::kMinNumCh), "1");
  // Closes the line while the simulator still exists; the local objects go away right after this.
  CounterUnit().ICClose();
}

TEST_F(SettingsTest, CaptionAndFolders) {
  Open();
  CfgGlobals& g = Cfg();
  EditGeneral(SplPrmF::kMainCaption, "Стенд №7");
  EXPECT_EQ(g.MainCaption, "Стенд №7");
  // The window title is the setting with the program's release text added; the setting itself
  // stays without it.
  EXPECT_EQ(Main().Caption(), "Стенд №7 (версия 1.3.0)");

  const std::string work = Path("work");
  // The blanks at both ends are dropped before the folder is stored. The work folder also carries
  // five file paths, which must follow it at once, or the program would go on writing into the old
  // folder.
  EditGeneral(SplPrmF::kWorkDir, "  " + work + " ");
  EXPECT_EQ(g.WorkDir, work);
  EXPECT_EQ(g.TestFile, work + "/Watch.txt");
  EXPECT_EQ(g.MonitorFile, work + "/Monitor.txt");
  EXPECT_EQ(g.ProtocolFile, work + "/Protocol.txt");
  EXPECT_EQ(g.MassPrmFile, work + "/MMISavePrm.xls");
  EXPECT_EQ(g.MassTestFile, work + "/MMITestTD.xls");
  EditGeneral(SplPrmF::kTemplateDir, " /srv/tmpl");
  EditGeneral(SplPrmF::kProtocolDir, "/srv/arch ");
  // A tab is not a blank here, so it stays in the stored path, unlike the spaces in the two edits
  // above.
  EditGeneral(SplPrmF::kMonitorDir, "\t/srv/mon");
  EXPECT_EQ(g.TemplateDir, "/srv/tmpl");
  EXPECT_EQ(g.ProtocolDir, "/srv/arch");
  EXPECT_EQ(g.MonitorDir, "\t/srv/mon") << "only blanks are trimmed";

  // The page's command puts the folders back under the program's folder and shows them.
  SplPrmF& d = Dialog();
  ASSERT_EQ(d.PrgParam.CmdCount(), 1);
  EXPECT_EQ(d.PrgParam.CmdCaption(0), "Установить пути к файлам по умолчанию");
  // Calls the command's handler directly. It must set the folders, derive the file paths again and
  // refill the rows, and the checks below look at each of the three.
  d.PrgParam.lblCommand_Click(0);
  EXPECT_EQ(g.WorkDir, dir);
  EXPECT_EQ(g.ProtocolFile, Path("Protocol.txt"));
  EXPECT_EQ(RowText(SplPrmF::kWorkDir), dir);
  EXPECT_EQ(RowText(SplPrmF::kTemplateDir), dir);
  EXPECT_EQ(RowText(SplPrmF::kProtocolDir), Path("Arch"));
  EXPECT_EQ(RowText(SplPrmF::kMonitorDir), Path("MonArch"));
}

// The settings file cuts its text values at ",": a text setting typed with one is refused and the row shows the
// setting again, so that what the dialog shows is what the next start reads (a work folder cut at the comma moved
// the journal into another folder after a restart).
TEST_F(SettingsTest, TextSettingsRefuseAComma) {
  Open();
  CfgGlobals& g = Cfg();
  // Written straight into the setting, so the row does not know it yet. Without the change of tabs
  // below, the row would still show the old text and the comparison with the setting would fail.
  g.RigCodeName = "СТ-1";
  ui::input::Click(Dialog().lblCmd[1]);
  ui::input::Click(Dialog().lblCmd[0]);  // the page shows the code name set above
  // Kept to show that a refused work folder does not touch the paths derived from it either.
  const std::string protocolFile = g.ProtocolFile;
  struct Case {
    int row;
    std::function<std::string()> setting;
  };
  const Case cases[] = {
      {SplPrmF::kRigCodeName, [&] { return g.RigCodeName; }},
      {SplPrmF::kMainCaption, [&] { return g.MainCaption; }},
      {SplPrmF::kWorkDir, [&] { return g.WorkDir; }},
      {SplPrmF::kTemplateDir, [&] { return g.TemplateDir; }},
      {SplPrmF::kProtocolDir, [&] { return g.ProtocolDir; }},
      {SplPrmF::kMonitorDir, [&] { return g.MonitorDir; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // Read for each case just before its edit, so the comparison does not rest on any particular
    // default.
    const std::string before = c.setting();
    // The comma sits inside an otherwise ordinary path, so the whole text must be refused and not
    // cut to the part before it. The lone comma below covers the text that has nothing else in it.
    EditGeneral(c.row, Path("a,b"));
    EXPECT_EQ(c.setting(), before);
    EXPECT_EQ(RowText(c.row), before);
    EditGeneral(c.row, ",");
    EXPECT_EQ(c.setting(), before);
  }
  EXPECT_EQ(g.ProtocolFile, protocolFile);
  EXPECT_EQ(Main().Caption(), g.MainCaption + " (версия 1.3.0)");

  // Saved and read at the next start, the settings are those the dialog shows.
  EditGeneral(SplPrmF::kWorkDir, Path("work; 2"));
  // A semicolon and an inner blank are allowed: only the comma separates values in the file.
  EXPECT_EQ(g.ProtocolFile, Path("work; 2") + "/Protocol.txt");
  ASSERT_TRUE(CfgSaveM::SaveConfig());
  // Emptied so that the folder found after LoadConfig can only have come from the file.
  g.WorkDir.clear();
  ASSERT_TRUE(CfgSaveM::LoadConfig());
  EXPECT_EQ(g.WorkDir, Path("work; 2"));
}

TEST_F(SettingsTest, PortPagesServeTheirLines) {
  SplPrmF& d = Open();
  // With the list emptied beforehand, finding it filled proves that opening the port page looks up
  // the ports.
  ComPortNames().clear();
  ui::input::Click(d.lblCmd[1]);
  ASSERT_EQ(d.CurPage(), 1);
  EXPECT_EQ(d.GeneralRow(SplPrmF::kRigCodeName), -1);
  EXPECT_EQ(ComPortNames(), stx::Split(EnumComM::ComPortList(), ",")) << "the present ports, looked up again";
  // The six rows are port number, rate, parity, data bits, stop bits and time-out, in that order.
  // Both port pages use it, and the row numbers passed to Edit below rely on it.
  ASSERT_EQ(d.PrgParam.ItemCount(), 6);
  RS232C& counter = CounterLine();
  EXPECT_EQ(d.PrgParam.Text(0), std::to_string(counter.NumPort()));
  EXPECT_EQ(d.PrgParam.Text(1), "19200");
  EXPECT_EQ(d.PrgParam.Text(2), "None");
  EXPECT_EQ(d.PrgParam.Text(3), "8");
  EXPECT_EQ(d.PrgParam.Text(4), "1");
  EXPECT_EQ(d.PrgParam.Text(5), "300");

  Edit(1, "9600");
  EXPECT_EQ(counter.BaudRate(), 9600);
  // A text that is no number never reaches the line, and the row goes back to the rate in force.
  Edit(1, "быстро");
  EXPECT_EQ(counter.BaudRate(), 9600);
  EXPECT_EQ(d.PrgParam.Text(1), "9600");
  // Here the number does reach the line, which keeps its 8 data bits. The row is not read back
  // after that, so it goes on showing 4, unlike the refusals made by the dialog.
  Edit(3, "4");
  EXPECT_EQ(counter.DataBits(), 8) << "the line judges the value";
  EXPECT_EQ(d.PrgParam.Text(3), "4") << "until the page is shown again";
  // Any port number may be typed, listed or not, so a port can be set up before its device is
  // plugged in. The name COM3 is no number and is refused.
  Edit(0, "77");
  EXPECT_EQ(counter.NumPort(), 77) << "a port the list lacks";
  EXPECT_EQ(d.PrgParam.Text(0), "77");
  Edit(0, "COM3");
  EXPECT_EQ(counter.NumPort(), 77);
  EXPECT_EQ(d.PrgParam.Text(0), "77");
  // A zero time-out is refused and the row shows 300 again.
  Edit(5, "0");
  EXPECT_EQ(counter.TimeOut(), 300);
  EXPECT_EQ(d.PrgParam.Text(5), "300");
  Edit(5, "500");
  EXPECT_EQ(counter.TimeOut(), 500);

  ui::input::Click(d.lblCmd[2]);
  ASSERT_EQ(d.CurPage(), 2);
  RS232QRN& line = DevLine();
  // 78 differs from the 77 given to the counter line, so the last check of this test can tell
  // whether an edit on this page reached the wrong line.
  Edit(0, "78");
  EXPECT_EQ(line.NumPort(), 78);
  Edit(2, "Even");
  EXPECT_EQ(line.Parity(), "Even");
  // Stop bits are the one port value with a fraction; reading them as an integer would turn 1.5
  // into 1.
  Edit(4, "1.5");
  EXPECT_DOUBLE_EQ(line.StopBits(), 1.5);
  Edit(4, "полтора");
  EXPECT_DOUBLE_EQ(line.StopBits(), 1.5);
  EXPECT_EQ(d.PrgParam.Text(4), "1.5");
  EXPECT_EQ(counter.NumPort(), 77) << "the counter line is another line";
}

TEST_F(SettingsTest, TabsLayoutAndClose) {
  SplPrmF& d = Open();
  // Three pages and the close command share one control array, so index 3 is a command and not a
  // page.
  ASSERT_EQ(d.lblCmd.Count(), 4);
  EXPECT_EQ(d.lblCmd[0].Caption(), "Общие");
  EXPECT_EQ(d.lblCmd[1].Caption(), "RS счетчика");
  EXPECT_EQ(d.lblCmd[2].Caption(), "RS приборов");
  EXPECT_EQ(d.lblCmd[3].Caption(), "Закрыть");
  EXPECT_EQ(d.lblCmd[0].BackStyle(), ui::vbOpaque) << "the tab of the page shown";
  EXPECT_EQ(d.lblCmd[1].BackStyle(), ui::vbTransparent);
  EXPECT_EQ(d.PrgParam.ItemCount(), SplPrmF::kGeneralRows);
  EXPECT_EQ(d.PrgParam.ItemCaption(15), "Время реакции");
  EXPECT_TRUE(d.PrgParam.CanEditValue());
  EXPECT_EQ(d.PrgParam.ColorBack(), 0xC0E0FFu);

  // The tabs share the editor's width; the window is as high as its content.
  d.Width(9000);
  const double w = d.PrgParam.Width();
  // The form's outer width exceeds the editor by a margin of 120 on each side plus the window
  // frame, which is the difference between Width and ScaleWidth.
  EXPECT_DOUBLE_EQ(d.Width() - w, 2 * 120 + d.Width() - d.ScaleWidth());
  // The four tabs fill the editor's width without gaps: tab i starts at the margin plus i
  // quarters, so tab 2 begins at 120 + w / 2.
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(d.lblCmd[i].Width(), w / 4);
    EXPECT_DOUBLE_EQ(d.lblCmd[i].Left(), 120 + i * w / 4);
  }
  // The same sum for the height: frame, top of the editor, its height and a margin of 120 below
  // must add up to the window's height exactly.
  EXPECT_DOUBLE_EQ(d.Height() - d.ScaleHeight() + d.PrgParam.Top() + 120 + d.PrgParam.Height(), d.Height());

  // The page shown: a click on its tab does nothing, not even empty the editor.
  d.PrgParam.Text(0, "не сохранено");
  // The marker text was put into the row without an edit, so it survives only if the click does
  // not fill the page again.
  ui::input::Click(d.lblCmd[0]);
  EXPECT_EQ(d.PrgParam.Text(0), "не сохранено");

  // Dragging the background moves the window.
  const double left = d.Left(), top = d.Top();
  // The press at 60, 60 is the grip point. Moving to 160, 90 shifts the window by 100 and 30, and
  // the release at the same point must add nothing to that.
  ui::input::MouseDown(d, ui::vbLeftButton, 0, 60, 60);
  EXPECT_EQ(d.MousePointer(), ui::vbSizeAll);
  ui::input::MouseMove(d, ui::vbLeftButton, 0, 160, 90);
  ui::input::MouseUp(d, ui::vbLeftButton, 0, 160, 90);
  EXPECT_DOUBLE_EQ(d.Left(), left + 100);
  EXPECT_DOUBLE_EQ(d.Top(), top + 30);
  EXPECT_EQ(d.MousePointer(), ui::vbDefault);

  // "Закрыть" stores the place and closes every child window; the same window opens again on its last page.
  ui::input::Click(d.lblCmd[2]);
  // Page 2 was chosen just before closing, so that opening on the last page can be told from
  // opening on the first.
  ui::input::Click(d.lblCmd[3]);
  EXPECT_FALSE(d.IsLoaded());
  // Places are stored as float, so the double position is narrowed before the comparison.
  EXPECT_FLOAT_EQ(WinPos()[SplPrmF::kSlot].Left, static_cast<float>(left + 100));
  EXPECT_FLOAT_EQ(WinPos()[SplPrmF::kSlot].Width, 9000);
  EXPECT_FALSE(Tab().IsLoaded());
  EXPECT_EQ(WorkType(), -1);
  // The reference d is still good here because closing unloads the window but keeps its object,
  // along with the page number. The place comes back as it was at the close.
  ui::input::Click(Main().lblMenu[5]);
  ASSERT_TRUE(d.IsLoaded());
  EXPECT_EQ(d.CurPage(), 2);
  EXPECT_DOUBLE_EQ(d.Left(), left + 100);
  EXPECT_DOUBLE_EQ(d.Width(), 9000);
  EXPECT_EQ(d.lblCmd[2].BackStyle(), ui::vbOpaque);
}

// A round trip in four steps: edit each row and check the setting at once, save, put other values
// over the settings, then load and compare again. A setting that the dialog changes but the file
// does not carry fails in the last step.
TEST_F(SettingsTest, EditedSettingsReachTheSettingsFile) {
  SplPrmF& d = Open();
  CfgGlobals& g = Cfg();
  SplPubV::WaterState& water = SplPubV::Water();
  // The relay channel row takes an edit only while a module is configured; with -1 here the typed
  // 5 would be refused.
  g.RelModChannel = 2;  // a relay module is configured
  using S = std::string;
  // Ties an edit to the setting behind it. perturb writes past the dialog, and now and expected
  // are texts, so that numbers and strings fit in one table. expected may differ from typed: the
  // diverter is chosen by its entry and stored as -1.
  struct Setting {
    int row;
    S typed;
    std::function<void()> perturb;  // another value, so that reading the file must bring the edited one back
    std::function<S()> now;
    S expected;
  };
  const std::vector<Setting> general = {
      {SplPrmF::kRigCodeName, "ПУ-7", [&] { g.RigCodeName = "x"; }, [&] { return g.RigCodeName; }, "ПУ-7"},
      {SplPrmF::kDevRowCount, "38", [] { SplMainM::SetRowsCount(36); }, [] { return S(stx::CStr(DevRowCount())); },
       "38"},
      {SplPrmF::kMinNumCh, "2", [] { CounterUnit().MinNumCh(1); }, [] { return stx::CStr(CounterUnit().MinNumCh()); },
       "2"},
      {SplPrmF::kMaxNumCh, "48", [] { CounterUnit().MaxNumCh(56); },
       [] { return stx::CStr(CounterUnit().MaxNumCh()); }, "48"},
      {SplPrmF::kCommonLink1, "9", [] { CommonLinkCh()[0] = 0; }, [] { return stx::CStr(CommonLinkCh()[0]); }, "9"},
      {SplPrmF::kCommonLink3, "17", [] { CommonLinkCh()[2] = 0; }, [] { return stx::CStr(CommonLinkCh()[2]); },
       "17"},
      {SplPrmF::kErrLimitNok1, "0.25", [&] { g.ErrLimitNok1 = 0; }, [&] { return stx::CStr(g.ErrLimitNok1); }, "0.25"},
      {SplPrmF::kErrLimitNok2, "-0.3", [&] { g.ErrLimitNok2 = 0; }, [&] { return stx::CStr(g.ErrLimitNok2); }, "-0.3"},
      {SplPrmF::kWaterPressure, "0.2", [&] { water.WaterPressureSet = 0; },
       [&] { return stx::CStr(water.WaterPressureSet); }, "0.2"},
      {SplPrmF::kWaterTemp, "18", [&] { water.WaterTempSet = 0; }, [&] { return stx::CStr(water.WaterTempSet); },
       "18"},
      {SplPrmF::kStdDensity, "999.5", [] { SplPubV::SetStdDensity(0); }, [&] { return stx::CStr(water.StdDensity); },
       "999.5"},
      {SplPrmF::kWaitWeight, "120", [&] { g.WaitWeight = 0; }, [&] { return stx::CStr(g.WaitWeight); }, "120"},
      {SplPrmF::kDiverter, "Простой КЕЗП", [&] { g.DiverterKind = 0; }, [&] { return stx::CStr(g.DiverterKind); },
       "-1"},
      {SplPrmF::kRtsDelay, "55", [&] { g.RtsDelay = 20; }, [&] { return stx::CStr(int(g.RtsDelay)); }, "55"},
      {SplPrmF::kTmWaitStop, "4300", [] { TmWaitStop() = 9999; }, [] { return stx::CStr(TmWaitStop()); }, "4300"},
      {SplPrmF::kRelModChannel, "5", [&] { g.RelModChannel = 2; }, [&] { return stx::CStr(g.RelModChannel); }, "5"},
      {SplPrmF::kDriveCount, "2", [] { SplPubV::CreateDrives(0); },
       [] { return stx::CStr(SplPubV::Drives().DriveCount); }, "2"},
      {SplPrmF::kIndicatorFilter, "6", [] { SplPubV::Lists().IndicatorFilter = 3; },
       [] { return stx::CStr(SplPubV::Lists().IndicatorFilter); }, "6"},
      {SplPrmF::kTimeCorr, "1.25", [&] { g.TimeCorr = 1; }, [&] { return stx::CStr(g.TimeCorr); }, "1.25"},
      {SplPrmF::kMainCaption, "Стенд 3", [&] { g.MainCaption = "x"; }, [&] { return g.MainCaption; }, "Стенд 3"},
      {SplPrmF::kWorkDir, "/srv/work", [&] { g.WorkDir = "x"; }, [&] { return g.WorkDir; }, "/srv/work"},
      {SplPrmF::kTemplateDir, "/srv/tmpl", [&] { g.TemplateDir = "x"; }, [&] { return g.TemplateDir; }, "/srv/tmpl"},
      {SplPrmF::kProtocolDir, "/srv/arch", [&] { g.ProtocolDir = "x"; }, [&] { return g.ProtocolDir; }, "/srv/arch"},
      {SplPrmF::kMonitorDir, "/srv/mon", [&] { g.MonitorDir = "x"; }, [&] { return g.MonitorDir; }, "/srv/mon"},
  };
  // All rows are edited before anything is saved. The second common link channel has no row in
  // this table, so it keeps its 0, and the file line checked below reads 9,0,17.
  for (const Setting& s : general) {
    EditGeneral(s.row, s.typed);
    EXPECT_EQ(s.now(), s.expected) << "at once: row " << s.row;
  }
  // The port rows of both lines: port, rate, parity, data bits, stop bits, time-out.
  const std::vector<std::string> counterPort{"5", "9600", "Even", "7", "2", "450"};
  const std::vector<std::string> devicePort{"6", "4800", "Odd", "8", "1.5", "700"};
  // Takes either line type and gives its settings as texts in row order, comparable with the lists
  // that were typed.
  auto portNow = [](auto& line) {
    return std::vector<std::string>{stx::CStr(line.NumPort()), stx::CStr(line.BaudRate()), std::string(line.Parity()),
                                    stx::CStr(line.DataBits()), stx::CStr(line.StopBits()), stx::CStr(line.TimeOut())};
  };
  ui::input::Click(d.lblCmd[1]);
  for (int i = 0; i < 6; ++i) Edit(i, counterPort[static_cast<size_t>(i)]);
  ui::input::Click(d.lblCmd[2]);
  for (int i = 0; i < 6; ++i) Edit(i, devicePort[static_cast<size_t>(i)]);
  // Compared only after both pages have been edited, so an edit on the second page that reached
  // the counter line would be noticed too.
  EXPECT_EQ(portNow(CounterLine()), counterPort);
  EXPECT_EQ(portNow(DevLine()), devicePort);

  ASSERT_TRUE(CfgSaveM::SaveConfig());
  // The file is in code page 1251, so it is converted before its Cyrillic values are compared with
  // the literals here.
  const auto text = stx::files::ReadText1251(Path("DevTab.cfg"));
  ASSERT_TRUE(text.has_value());
  const std::vector<std::string> lines = stx::files::SplitLines(*text);
  // Whole lines are compared, key and value. This catches a wrong key or number format, which the
  // round trip alone would miss if saving and loading shared the mistake.
  for (const char* line : {"CODECR=ПУ-7", "TMWAITSTOP=4300", "RTSDELAY=55", "LENSAVE=6", "COMMONCONCH=9,0,17",
                           "WAITWEIGHT=120", "TIMECVT=1.25", "MAINCAPTION=Стенд 3", "PROTOCOLARCH=/srv/arch"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

  // Read back over other values, the file gives the dialog's values again.
  for (const Setting& s : general) s.perturb();
  // For the lines a few values moved away from the edited ones are enough to show that loading
  // reaches both of them; the rest must simply stay equal to the lists.
  CounterLine().BaudRate(19200);
  DevLine().BaudRate(19200);
  DevLine().TimeOut(300);
  CounterLine().Parity("None");
  ASSERT_TRUE(CfgSaveM::LoadConfig());
  // The same functions and expected texts as after the edits, now answered from what LoadConfig
  // brought back.
  for (const Setting& s : general) EXPECT_EQ(s.now(), s.expected) << "read back: row " << s.row;
  EXPECT_EQ(portNow(CounterLine()), counterPort);
  EXPECT_EQ(portNow(DevLine()), devicePort);
}

}  // namespace
}  // namespace appwin
