// The run manager opened from the main menu of the program started headless: the run parameters with their limits,
// the reference groups and the run table, the conversion of counts into flows, the modes that refuse, and closing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/splpubv.h"
#include "base/appstate.h"
#include "config/drives.h"
#include "config/settings.h"
#include "tests/runs/runs_fixture.h"

namespace {

using runstest::RowSpec;
using runstest::RunTest;
namespace ui = stx::ui;
namespace input = stx::ui::input;

// An unconvertible value becomes -12345, which no test here expects, so a failed conversion shows
// up as a mismatch instead of passing as 0.
double Number(const stx::Variant& v) { return stx::CDbl(v).value_or(-12345); }

// ---------------------------------------------------------------------------------------------------- panel

class Panel : public RunTest {
 protected:
  // A fatal assertion in the base SetUp returns from that function alone, so the check stops the
  // rows from being set on a program that never started. Row 1 is the reference of group 1 and row
  // 2 its member, so the run table is not empty when the manager opens.
  void SetUp() override {
    RunTest::SetUp();
    if (HasFatalFailure()) return;
    SetRows({{1, "Эталон", 1, 0, 0, 1, 100}, {2, "Прибор", 2, 0, 1, 0, 100}});
  }
};

TEST_F(Panel, EditedValuesOutsideTheirLimitsAreReplacedAndShown) {
  OpenRunManager();
  SplMngF& m = Mng();
  ASSERT_EQ(m.CurCmdType(), SplMngF::kSetup);
  // Panel row 1 chooses the reference of the first group. The run parameters are therefore
  // addressed through PanelRow(offset) and not by fixed row numbers.
  EXPECT_EQ(m.SplParam.lblTitle[1].Caption(), "Эталон 1");
  struct Case {
    int offset;
    const char* typed;
    double shown;
    // A function and not a value, because the setting has to be read after the text has been
    // typed.
    double (*stored)();
  };
  // The cases pin the limits: a run count of at least 1, a main interval of 5 to 16200, an
  // auxiliary interval of 1 to 20, and a start wait and volume of at least 0. Values inside the
  // limits, such as 3, 60 and 250, must come through unchanged, so that a panel which always
  // writes a limit would fail.
  const Case cases[] = {
      {1, "0", 1, [] { return double(Cfg().RunCount); }}, {1, "3", 3, [] { return double(Cfg().RunCount); }},
      {2, "3", 5, [] { return Cfg().MainInterval; }},     {2, "20000", 16200, [] { return Cfg().MainInterval; }},
      {2, "60", 60, [] { return Cfg().MainInterval; }},   {3, "0.5", 1, [] { return Cfg().AuxInterval; }},
      {3, "25", 20, [] { return Cfg().AuxInterval; }},    {4, "-3", 0, [] { return double(Cfg().StartWait); }},
      {5, "-1", 0, [] { return Cfg().MaxVolume; }},       {5, "250", 250, [] { return Cfg().MaxVolume; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(m.SplParam.lblTitle[m.PanelRow(c.offset)].Caption()) + " <- " + c.typed);
    Type(m.PanelRow(c.offset), c.typed);
    EXPECT_DOUBLE_EQ(Number(m.SplParam.Value(m.PanelRow(c.offset))), c.shown);
    // The shown value and the setting are compared separately: a panel that corrects its display
    // but stores the typed number would pass the check above and fail here.
    EXPECT_DOUBLE_EQ(c.stored(), c.shown);
    EXPECT_FALSE(m.SplParam.Marked()) << "the marks are cleared after an edit";
  }
  EXPECT_EQ(m.SplParam.lblTitle[m.PanelRow(2)].Caption(), "Осн. интервал");
  EXPECT_EQ(m.SplParam.lblTitle[m.PanelRow(5)].Caption(), "Макс. объем");
}

// A run command while a value still stands in its editor: a value the panel takes is taken first; one it refuses
// keeps the run manager in set-up with the editor open, rather than running on the old value.
TEST_F(Panel, ARunDoesNotStartWhileAnEditorHoldsATextThePanelRefuses) {
  OpenRunManager();
  SplMngF& m = Mng();
  ASSERT_EQ(m.CurCmdType(), SplMngF::kSetup);
  const int16_t row = m.PanelRow(2);
  // Both commands are tried because each leaves set-up by itself; the second pass needs the editor
  // of the first one closed and the mode still at set-up.
  for (int command : {SplMngF::kRun, SplMngF::kMonitor}) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(input::Click(m.SplParam.lblValue[row]));
    input::TypeOn(m.SplParam.EditVal, "abc");
    ASSERT_TRUE(input::Click(m.SplCommand[command]));
    EXPECT_EQ(m.CurCmdType(), SplMngF::kSetup);
    EXPECT_EQ(m.SplParam.EditRow(), row) << "the editor stays open for correction";
    EXPECT_EQ(m.SplParam.EditVal.Text(), "abc");
    EXPECT_TRUE(ui->VerifyScript());
    input::KeyOn(m.SplParam.EditVal, ui::vbKeyEscape);
    // Escape may leave the editor open. In that case 300, which lies within 5 to 16200, replaces
    // the text so that EndEdit accepts it and the next command starts from a closed editor.
    if (m.SplParam.EditRow() >= 0) {
      m.SplParam.EditVal.Text("300");
      ASSERT_TRUE(m.SplParam.EndEdit());
    }
  }
}

TEST_F(Panel, TheUnitRowRecomputesTheVolumeLimitInTheNewUnit) {
  Cfg().MaxVolume = 500;
  OpenRunManager();
  SplMngF& m = Mng();
  EXPECT_DOUBLE_EQ(Number(m.SplParam.Value(m.PanelRow(5))), 500);
  // Choice 1 of the unit row is cubic metres per hour. The divisor becomes 1000, so the stored 500
  // litres are shown as 500 / 1000 = 0.5.
  Choose(m.PanelRow(6), 1);
  EXPECT_EQ(m.SplParam.Text(m.PanelRow(6)), "м3/час");
  EXPECT_EQ(Cfg().FlowVolDiv, 1000);
  EXPECT_EQ(Cfg().FlowTimeMul, 3600);
  EXPECT_DOUBLE_EQ(Number(m.SplParam.Value(m.PanelRow(5))), 0.5);
  EXPECT_DOUBLE_EQ(m.MaxVolumeShown(), 0.5);
  EXPECT_DOUBLE_EQ(Cfg().MaxVolume, 500) << "the limit itself stays in litres";
  // The coefficients follow the unit: 100 imp/l is 0.005 l per count, 18 m3/h per count a second.
  EXPECT_DOUBLE_EQ(Row(2).CoeffVa(), 3600 * 0.005 / 1000);
}

TEST_F(Panel, TheStartModeRowExistsOnlyWithADiverter) {
  // Any kind other than 0 counts as a diverter, including the negative one.
  for (int diverter : {0, -1, 2}) {
    SCOPED_TRACE(diverter);
    Cfg().DiverterKind = diverter;
    Cfg().StartMode = 0;
    OpenRunManager();
    SplMngF& m = Mng();
    // Rows are counted from 0, so the row at offset 6 makes PanelRow(6) + 1 rows, and the start
    // mode adds one more behind it.
    const int rows = m.PanelRow(6) + 1 + (diverter != 0 ? 1 : 0);
    EXPECT_EQ(m.SplParam.RowCount(), rows);
    if (diverter != 0) {
      EXPECT_EQ(m.SplParam.lblTitle[m.PanelRow(7)].Caption(), "Режим запуска");
      Choose(m.PanelRow(7), 2);
      EXPECT_EQ(Cfg().StartMode, 2);
    }
    // The window is unloaded and dropped in each pass so that the next opening builds its panel
    // from the new DiverterKind.
    ASSERT_TRUE(Mng().Unload());
    AppWindows::Drop(AppWindows::SpillMng());
  }
}

TEST_F(Panel, StoredValuesBeyondWhatTheUnitTakesAreLimitedWhenShown) {
  // These settings are written directly, past the editor and its limits, and before the opening,
  // since it is the opening that has to correct them: 1 becomes 5, 100 becomes 20 and -5 becomes
  // 0.
  Cfg().MainInterval = 1;
  Cfg().AuxInterval = 100;
  Cfg().StartWait = -5;
  Cfg().RunCount = 0;
  OpenRunManager();
  SplMngF& m = Mng();
  EXPECT_DOUBLE_EQ(Cfg().MainInterval, 5);
  EXPECT_DOUBLE_EQ(Cfg().AuxInterval, 20);
  EXPECT_EQ(Cfg().StartWait, 0);
  EXPECT_EQ(Cfg().RunCount, 0) << "the count is limited only when edited";
  EXPECT_DOUBLE_EQ(Number(m.SplParam.Value(m.PanelRow(2))), 5);
}

TEST_F(Panel, TheTestAndPumpCommandsShowOnlyInTestModeAndWithConverters) {
  struct Case {
    bool testMode;
    int32_t drives;
  };
  // Each condition is switched on alone, so a command that followed the wrong one would be caught.
  for (const Case c : {Case{false, 0}, Case{true, 0}, Case{false, 2}}) {
    SCOPED_TRACE(std::to_string(c.testMode) + " " + std::to_string(c.drives));
    SplMainM::TestMode() = c.testMode;
    SplPubV::Drives().DriveCount = c.drives;
    OpenRunManager();
    SplMngF& m = Mng();
    EXPECT_EQ(m.Caption(), "Управление проливкой");
    EXPECT_EQ(m.SplCommand[SplMngF::kTest].Visible(), c.testMode);
    EXPECT_EQ(m.SplCommand[SplMngF::kPump].Visible(), c.drives > 0);
    EXPECT_EQ(m.SplCommand[SplMngF::kSetup].BackStyle(), 1) << "the mode's command is marked";
    EXPECT_EQ(m.SplCommand[SplMngF::kRun].Caption(), " Стендикс");
    // Logging starts off; the picture shows it, a click turns it on.
    EXPECT_FALSE(m.LogOn());
    EXPECT_TRUE(m.ImMon[0].Visible());
    EXPECT_FALSE(m.ImMon[1].Visible());
    ASSERT_TRUE(input::Click(m.ImMon[0]));
    EXPECT_TRUE(m.LogOn());
    EXPECT_TRUE(m.ImMon[1].Visible());
    ASSERT_TRUE(m.Unload());
    AppWindows::Drop(AppWindows::SpillMng());
  }
  // The test mode and the drives are shared state that outlives the window, so they are put back
  // for the tests that follow.
  SplMainM::TestMode() = false;
  SplPubV::Drives() = SplPubV::DriveState{};
}

// ---------------------------------------------------------------------------------------------------- groups

TEST_F(RunTest, GroupsGatherTheirMembersAndTheChosenReferenceHeadsItsRows) {
  SetRows({{1, "A", 1, 0, 0, 2, 100},
           {2, "B", 2, 0, 0, 3, 100},
           {3, "C", 3, 0, 2, 2, 100},  // a reference of group 2 that also runs in it
           {4, "D", 4, 0, 2, 0, 100},
           {5, "E", 5, 0, 3, 0, 100},
           {6, "F", 6, 0, -1, 0, 100}});
  OpenRunManager();
  SplMngF& m = Mng();
  // Groups are stored by position, not by number: numbers 2 and 3 sit at indexes 0 and 1.
  ASSERT_EQ(RefGroups().size(), 2u);
  EXPECT_EQ(RefGroups()[0].Number, 2);
  EXPECT_EQ(RefGroups()[0].Names, (std::vector<std::string>{"Выкл.", "A", "C"}));
  // Rows runs parallel to Names: the same index gives a reference's name and its device row, with
  // -1 standing for the group switched off.
  EXPECT_EQ(RefGroups()[0].Rows, (std::vector<int32_t>{-1, 1, 3}));
  EXPECT_EQ(RefGroups()[1].Number, 3);
  // The selection is an index into those lists, so 1 means the first real reference, and 0 would
  // mean off.
  EXPECT_EQ(RefGroupSel(), (std::vector<int32_t>{1, 1}));
  // Rows without a reference first, then each group behind its reference.
  EXPECT_EQ(m.RunTable(), (std::vector<int16_t>{0, 6, 1, 3, 4, 2, 5}));
  // FirstGridRow is a position in the run table, whose entry 0 is no device: position 2 holds row
  // 1 and position 5 holds row 2, the two references.
  EXPECT_EQ(RefGroups()[0].FirstGridRow, 2);
  EXPECT_EQ(RefGroups()[1].FirstGridRow, 5);
  EXPECT_EQ(m.MainRefRow(), 6);
  EXPECT_EQ(TabViews()[2].Rows, m.RunTable());
  EXPECT_EQ(TabViews()[3].Rows, m.RunTable());
  EXPECT_EQ(TabViews()[5].Rows, m.RunTable());

  // C as the reference of group 2: it heads the group and is listed again as a member.
  Choose(1, 2);
  // A, row 1, disappears because it was listed solely as the chosen reference and is no member of
  // the group.
  EXPECT_EQ(m.RunTable(), (std::vector<int16_t>{0, 6, 3, 3, 4, 2, 5}));
  // "Выкл." takes the group out with its members.
  Choose(1, 0);
  EXPECT_EQ(m.RunTable(), (std::vector<int16_t>{0, 6, 2, 5}));
  EXPECT_EQ(RefGroups()[0].FirstGridRow, -1);
  // With the three entries of group 2 gone, the reference of group 3 moves from position 5 to
  // position 2.
  EXPECT_EQ(RefGroups()[1].FirstGridRow, 2);
  EXPECT_EQ(Cfg().CurTabView, 3);
}

TEST_F(RunTest, WithEveryGroupOffNothingRunsAndEachRunningModeRefuses) {
  SetRows({{1, "A", 1, 0, 0, 1, 100}, {2, "B", 2, 0, 1, 0, 100}});
  OpenRunManager();
  SplMngF& m = Mng();
  // Both rows belong to group 1, one as reference and one as member, so switching it off leaves no
  // row to run.
  Choose(1, 0);
  ASSERT_EQ(m.RunRowCount(), 0);
  for (int command : {SplMngF::kMonitor, SplMngF::kRun}) {
    SCOPED_TRACE(command);
    ui->ExpectMsgBox(ui::Exactly("Надо что-то подключить"), ui::vbOK).WithTitle(ui::Exactly("Запуск"));
    Command(command);
    EXPECT_EQ(m.CurCmdType(), SplMngF::kSetup);
    // A refusal has to leave the panel usable, or the user could not connect a group again.
    EXPECT_TRUE(m.SplParam.Enabled());
    EXPECT_EQ(m.SplParam.BackColor(), SplMngF::kPanelOn);
  }
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbSystemModal | ui::vbExclamation);
}

TEST_F(RunTest, NoGroupAndNoFreeRowKeepsTheRunManagerClosed) {
  // The row is a member of group 1, but no row is a reference of that group and none is free of
  // groups, so nothing can be listed.
  SetRows({{1, "A", 1, 0, 1, 0, 100}});
  ui->ExpectMsgBox(ui::Exactly("Нет подключенных приборов"), ui::vbOK);
  ASSERT_TRUE(input::Click(Main().lblMenu[2]));
  EXPECT_EQ(AppWindows::SpillMng(), nullptr);
}

// ---------------------------------------------------------------------------------------------------- flows

class Flows : public RunTest {
 protected:
  // Counts over t seconds at the channels given, into flows per row.
  std::vector<double> Calc(const std::vector<std::pair<int, int32_t>>& counts, double t) {
    SplMngF& m = Mng();
    std::vector<int32_t> arr(m.CountsA().size(), 0);
    const int lo = m.Counter()->MinNumCh();
    // The counter array begins at the unit's lowest channel, so a channel number has to be shifted
    // by it. Channels not given keep a count of 0, and one outside the array makes at() throw.
    for (auto [index, n] : counts) arr.at(static_cast<size_t>(index - lo)) = n;
    std::vector<double> flows;
    m.CalcFlows(arr, flows, t);
    return flows;
  }
};

TEST_F(Flows, CountsBecomeFlowsByEachRowsSignal) {
  SplPubV::Inputs().CurInLow = 1;
  SplPubV::Inputs().CurInOffset.assign(56, 0);
  SplPubV::Inputs().CurInScale.assign(56, 20);
  // The density separates the mass rows from the volume rows: dividing by 0.5 doubles 60 to 120
  // for row 5 and 80 to 160 for row 4.
  SplPubV::Water().WaterDensity = 0.5;
  SetRows({{1, "Имп", 1, 0, 0, 1, 100},
           {2, "Ноль", 2, 0, 1, 0, 0},
           {3, "Ток", 3, 1, 1, 0, 0},
           {4, "Ток+М", 4, 5, 1, 0, 0},
           {5, "Имп+М", 5, 4, 1, 0, 100},
           {6, "Весы", 6, 2, 1, 0, 100},
           {7, "Вирт", 0, 0, 1, 0, 2, "=1+5+3"},
           {8, "Вне", 57, 0, 1, 0, 100}});
  for (int i : {3, 4}) {
    Row(i).Imin(4);
    Row(i).Imax(20);
    Row(i).QminForI(0);
    Row(i).QmaxForI(160);
  }
  OpenRunManager();
  // 12000 counts in 60 s are 200 a second; at 0.005 l per count that is 1 l/s, or 60 l/min. For
  // the current rows 720 / 60 = 12, the middle of 4 to 20, which gives half of 160, 80. Current is
  // read at the channel plus 128, so the 99999 on plain channel 3 must have no effect.
  const std::vector<double> f =
      Calc({{1, 12000}, {2, 12000}, {3 + 128, 720}, {3, 99999}, {4 + 128, 720}, {5, 12000}, {6, 12000}, {8, 5}}, 60);
  struct Case {
    int row;
    double flow;
  };
  // Row 2 has a zero impulse weight and must give 0 instead of dividing by it. Row 7 multiplies
  // the sum of its members by its own weight of 2, giving 520. Row 8 sits on channel 57, beyond
  // the 56 calibrated ones.
  for (const Case c : {Case{1, 60}, Case{2, 0}, Case{3, 80}, Case{4, 160}, Case{5, 120}, Case{6, 0},
                       Case{7, 2 * (60 + 120 + 80)}, Case{8, 0}}) {
    SCOPED_TRACE(Row(c.row).EntryName());
    EXPECT_NEAR(f.at(static_cast<size_t>(c.row)), c.flow, 1e-9);
  }
}

TEST_F(Flows, ACurrentRowWithoutARangeOrCalibrationReadsNoFlow) {
  SplPubV::Inputs().CurInLow = 1;
  SplPubV::Inputs().CurInOffset.assign(56, 0);
  SplPubV::Inputs().CurInScale.assign(56, 20);
  SplPubV::Inputs().CurInScale[2] = 0;  // channel 3 never calibrated
  SetRows({{1, "Эталон", 1, 0, 0, 1, 100}, {2, "Imax=Imin", 2, 1, 1, 0, 0}, {3, "Шкала 0", 3, 5, 1, 0, 0}});
  for (int i : {2, 3}) {
    Row(i).Imin(4);
    // Row 2 gets an empty current range and row 3 a proper one, so each row has a single reason to
    // read 0: the range for row 2, the scale for row 3.
    Row(i).Imax(i == 2 ? 4 : 20);
    Row(i).QmaxForI(160);
  }
  OpenRunManager();
  // Both coefficients must be 0, so that no count, however large, can turn into a flow.
  for (int i : {2, 3}) {
    EXPECT_EQ(Row(i).CoeffVa(), 0) << i;
    EXPECT_EQ(Row(i).CoeffVb(), 0) << i;
  }
  const std::vector<double> f = Calc({{2 + 128, 720}, {3 + 128, 720}}, 60);
  EXPECT_EQ(f.at(2), 0);
  EXPECT_EQ(f.at(3), 0);
}

TEST_F(Flows, RowsAddedAfterTheOpeningAndVirtualMembersBeyondTheRowsStayInBounds) {
  SetRows({{1, "Эталон", 1, 0, 0, 1, 100}, {2, "Вирт", 0, 0, 1, 0, 1, "=1+2"}});
  OpenRunManager();
  const int before = DevRowCount();
  SplMainM::SetRowsCount(before + 2);
  ASSERT_EQ(DevRowCount(), before + 2);
  DevRows().back()->EntryNum(1);
  DevRows().back()->ImpulseWOutVal(100);
  // The coefficients are computed again because the last row got its channel and weight after the
  // opening. It shares channel 1 and the weight 100 with the reference, hence the same 60.
  Mng().SetCoeffV();
  std::vector<double> f = Calc({{1, 12000}}, 60);
  ASSERT_EQ(f.size(), DevRows().size()) << "a row added after the opening gets a slot";
  EXPECT_NEAR(f.back(), 60, 1e-9);
  EXPECT_NEAR(f.at(2), 60, 1e-9) << "the member that is the virtual row itself reads 0 in the sum";

  Row(2).DevName("=1+" + std::to_string(before + 2));
  // The order matters: the member list is rebuilt while the added rows still exist, and the rows
  // are cut back afterwards, so the list names a row that is gone when the flows are calculated.
  Mng().SetTmlList();
  SplMainM::SetRowsCount(before);
  f = Calc({{1, 12000}}, 60);
  EXPECT_NEAR(f.at(2), 60, 1e-9) << "a member beyond the rows is skipped";
}

// ---------------------------------------------------------------------------------------------------- closing

TEST_F(RunTest, ClosingReleasesTheCounterUnitAndTheTableWindow) {
  SetRows({{1, "Эталон", 1, 0, 0, 1, 100}, {2, "Прибор", 2, 0, 1, 0, 100}});
  OpenRunManager();
  SplMngF& m = Mng();
  // The monitor is started first so that the close meets a counting unit and not an idle one.
  Command(SplMngF::kMonitor);
  ASSERT_EQ(m.CurCmdType(), SplMngF::kMonitor);
  ASSERT_GT(m.Counter()->Status(), 1);
  // The unit is held here because the window gives up its own pointer on closing, and the status
  // still has to be read afterwards.
  std::shared_ptr<ImpCntC> unit = CounterUnitPtr();
  // Holding the old table window keeps its address in use, so a new window cannot be given the
  // same one and the comparison at the end stays meaningful.
  std::shared_ptr<DeviceTableWindow> table = CfgSaveM::DevTab();
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(m.Unload());
  EXPECT_EQ(unit->Status(), 0) << "the counter line is closed";
  EXPECT_EQ(m.Counter(), nullptr);
  EXPECT_TRUE(m.CountsA().empty());
  EXPECT_NE(CfgSaveM::DevTab(), table) << "the table window was released; the next use makes a new one";
}

}  // namespace
