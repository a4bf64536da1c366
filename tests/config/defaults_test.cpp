// The defaults and global objects, the views and the flow unit, the device rows, the pump converters and the
// firmware checksum list.
#include "config_fixture.h"

namespace cfgtest {
namespace {

using Defaults = ConfigTest;

// The fixture's Restart has already run SetDefaults with the table factory registered, so this
// reads the state as the defaults leave it. A changed default has to be changed here too.
TEST_F(Defaults, TableColumnsRowsViewsAndSharedState) {
  ASSERT_TRUE(table);
  EXPECT_EQ(table->cols, 40);
  // TextTable::CreateTab allocates one entry more than it is asked for, so 36 device rows give
  // indexes 0 to 36, with row 0 holding the column titles.
  EXPECT_EQ(table->cells.size(), 37u);
  EXPECT_EQ(table->Item(0, 26), "");
  EXPECT_EQ(table->Item(0, 16), table->Item(0, 17));
  EXPECT_EQ(table->Item(0, 4), table->Item(0, 38));
  EXPECT_EQ(table->Item(0, 5), " Тип прибора ");
  EXPECT_EQ(table->Item(36, Columns().ColIndex), "36");
  EXPECT_EQ(Columns().ColImpulseCnt, 40);
  // The last column has number 40, and both the next free number and LastColId stand one past it
  // at 41.
  EXPECT_EQ(CfgSaveM::NextColId(), 41);
  EXPECT_EQ(Cfg().LastColId, 41);

  EXPECT_EQ(TabViews()[0].Caption, "Подключения");
  EXPECT_EQ(TabViews()[0].Rows.size(), 37u);
  EXPECT_EQ(TabViews()[1].Slot, 2);
  EXPECT_TRUE(TabViews()[1].Cols.empty());
  EXPECT_EQ(TabViews()[5].Slot, 29);
  EXPECT_EQ(TabViews()[3].Cols.size(), 9u);
  EXPECT_TRUE(TabViews()[6].Caption.empty());

  EXPECT_EQ(SplPubV::Ambient().AirPressureText, "101.3");
  EXPECT_EQ(SplPubV::Ambient().AirTempText, "20.0");
  EXPECT_EQ(SignalModeNames().size(), 6u);
  EXPECT_EQ(DirectionNames()[0], " (Прямое)");
  auto& in = SplPubV::Inputs();
  EXPECT_EQ(in.CurInOffset.size(), 56u);
  EXPECT_EQ(in.CurInLow, 1);
  EXPECT_EQ(in.CurInScale.back(), 10560);
  EXPECT_EQ(in.TempInput(), 0);
  EXPECT_EQ(in.PressInput(), 0);
  EXPECT_EQ(SplPubV::Drives().DriveCount, -1);
  EXPECT_EQ(Cfg().FlowTimeMul, 60);
  EXPECT_EQ(DevLine().NumPort(), 2);
  EXPECT_EQ(DevLine().TimeOut(), 500);
  EXPECT_EQ(CounterLine().CommP().InBufferSize(), 16384);
  EXPECT_EQ(OpenChannel(), -1);
  ASSERT_TRUE(RunAverage());
  ASSERT_TRUE(WorkbookWrapper());
  // The paths are built from the program folder, which is why Restart calls SetAppFolder before
  // SetDefaults.
  EXPECT_EQ(Cfg().ProtocolFile, dir.File("Protocol.txt"));
  EXPECT_EQ(Cfg().MonitorDir, dir.File("MonArch"));
  EXPECT_EQ(DevRowSaveStr()[36], DevRows()[36]->SaveStr());
}

// Compares identity, not contents: the line and the counter unit must survive a second
// SetDefaults, because other code may hold them, while the workbook wrapper and the average are
// replaced by new objects.
TEST_F(Defaults, SecondRunKeepsObjectsButRenewsKeeperAndAverage) {
  auto line = DevLinePtr();
  auto unit = Counter();
  auto keeper = WorkbookWrapper();
  auto average = RunAverage();
  // Port 5 differs from the default 2, so reading 2 afterwards proves that the kept line was
  // configured again and not merely left alone.
  DevLine().NumPort(5);
  ASSERT_TRUE(CfgSaveM::SetDefaults());
  EXPECT_EQ(DevLinePtr(), line);
  EXPECT_EQ(DevLine().NumPort(), 2) << "configured again";
  EXPECT_EQ(Counter(), unit);
  EXPECT_NE(WorkbookWrapper(), keeper);
  EXPECT_NE(RunAverage(), average);
}

// The shutdown drops the counter unit: no unit is left on the counter line until one is used again (before, the
// release made a new unit at once and bound it to the line).
TEST_F(Defaults, ReleasingTheCounterUnitLeavesNoUnit) {
  const auto line = CounterLinePtr();
  // A weak pointer watches the unit without owning it. A shared pointer here would keep the unit
  // alive and expired() could not become true.
  std::weak_ptr<ImpCntC> unit = Counter();
  ASSERT_TRUE(line->CommP().OnComm) << "the unit takes the line's receive events";
  CfgSaveM::ReleaseCounter();
  EXPECT_TRUE(unit.expired());
  EXPECT_FALSE(line->CommP().OnComm) << "no unit is bound to the line any more";
  // A second release must stay without effect. Had it made a unit in order to release it, OnComm
  // would be bound again on the next check.
  CfgSaveM::ReleaseCounter();  // nothing to release
  EXPECT_FALSE(line->CommP().OnComm);
  // The next use makes a new unit on the same line.
  const auto next = Counter();
  EXPECT_EQ(next->RS232(), line);
  EXPECT_TRUE(line->CommP().OnComm);
}

TEST_F(Defaults, WaterStateFollowsTheRegisteredFormulas) {
  // The lambdas are simple enough to work out by hand: at 22 degrees the density is 1000 - 22 plus
  // a pressure term of 0.231325, which is 978.231325, stored divided by 1000. The viscosity is 22
  // / 10 = 2.2.
  SplPubV::SetWaterFormulas({[](double t, double p) { return 1000 - t + p * SplPubV::Water().StdDensityRatio; },
                             [](double t) { return t / 10; }, [](double t) { return 1.4 + t / 1000; }});
  // SetUp ran the defaults before these formulas were registered, so they have to run again for
  // the water state to be calculated with them.
  ASSERT_TRUE(CfgSaveM::SetDefaults());
  EXPECT_DOUBLE_EQ(SplPubV::Water().WaterDensity, (1000 - 22 + 0.231325) / 1000);
  EXPECT_DOUBLE_EQ(SplPubV::Water().WaterViscosity, 2.2);
  // With an input assigned, SetWaterTemp stores only the set value 30, and the temperature in use
  // stays at 22.
  SplPubV::Inputs().TempInScale.Input = 1;
  SplPubV::SetWaterTemp(30);
  EXPECT_EQ(SplPubV::Water().WaterTempSet, 30);
  EXPECT_EQ(SplPubV::Water().WaterTemp, 22) << "an input feeds the temperature";
  // Zero is no usable density and selects the constant. 998.2 also ends at the constant with a
  // ratio of exactly 1, while 1000 gives a real ratio of 1000 to the constant.
  SplPubV::SetStdDensity(0);
  EXPECT_EQ(SplPubV::Water().StdDensity, SplPubV::kStdDensity);
  SplPubV::SetStdDensity(998.2);
  EXPECT_EQ(SplPubV::Water().StdDensityRatio, 1);
  EXPECT_EQ(SplPubV::Water().StdDensity, SplPubV::kStdDensity);
  SplPubV::SetStdDensity(1000);
  EXPECT_DOUBLE_EQ(SplPubV::Water().StdDensityRatio, 1000 / SplPubV::kStdDensity);
}

TEST_F(Defaults, FlowUnits) {
  // Modes 1 to 3 have factors of their own. Mode 0 and the unknown modes 4 and -1 all end as unit
  // 0 with divisor 1 and multiplier 60.
  struct Case {
    int16_t mode;
    int16_t unit;
    int32_t div, mul;
  } cases[] = {{1, 1, 1000, 3600}, {2, 2, 1000, 1}, {3, 3, 1, 1}, {0, 0, 1, 60}, {4, 0, 1, 60}, {-1, 0, 1, 60}};
  for (auto c : cases) {
    CfgSaveM::SetFlowUnit(c.mode);
    EXPECT_EQ(Cfg().FlowUnit, c.unit) << c.mode;
    EXPECT_EQ(Cfg().FlowVolDiv, c.div) << c.mode;
    EXPECT_EQ(Cfg().FlowTimeMul, c.mul) << c.mode;
  }
  CfgSaveM::SetFlowUnit(1);
  // Traced for mode 1: 120 / 60 = 2, times 3600 is 7200, divided by 1000 is 7.2.
  EXPECT_DOUBLE_EQ(120.0 / 60 * Cfg().FlowTimeMul / Cfg().FlowVolDiv, 7.2);
}

// A table window without a display. The test writes the rectangle fields directly, as if the
// operator had moved the window, and only Move raises the counter, so moves counts the placements
// made by the program. ShowTab records the rows even when showOk makes it report failure.
class FakeWindow : public DeviceTableWindow {
 public:
  bool ShowTab(const std::vector<int16_t>& rows, const std::vector<int16_t>&) override {
    shownRows = rows;
    return showOk;
  }
  void Caption(const std::string& text) override { caption = text; }
  double Left() const override { return l; }
  double Top() const override { return t; }
  double Width() const override { return w; }
  double Height() const override { return h; }
  void Move(double L, double T, double W, double H) override {
    l = L, t = T, w = W, h = H;
    ++moves;
  }
  void Show() override { ++shows; }
  bool TabFool() const override { return fits; }
  double l = 0, t = 0, w = 1000, h = 500;
  bool fits = false, showOk = true;
  int moves = 0, shows = 0;
  std::string caption;
  std::vector<int16_t> shownRows;
};

TEST_F(Defaults, ViewsKeepTheirWindowPlace) {
  auto window = std::make_shared<FakeWindow>();
  SetDeviceTableWindowFactory([window] { return window; });
  EXPECT_EQ(CfgSaveM::DevTab(), window);
  EXPECT_EQ(CfgSaveM::DevTab(), window);

  CfgSaveM::ShowTabView(0);
  EXPECT_EQ(Cfg().CurTabView, 0);
  EXPECT_EQ(window->caption, "Подключения");
  EXPECT_EQ(window->moves, 0) << "slot never stored: the window stays as ShowTab left it";
  EXPECT_EQ(window->shownRows.size(), 37u);

  // The operator's placement is imitated here; it is saved only when the view is left, by the next
  // ShowTabView.
  window->l = 10, window->t = 20, window->w = 3000, window->h = 2000;
  CfgSaveM::ShowTabView(2);  // stores view 0's rectangle into slot 1
  EXPECT_EQ(WinPos()[1].Width, 3000);
  EXPECT_EQ(WinPos()[1].Height, 2000);

  // All rows fit and the window was made lower: the stored height stays.
  window->fits = true;
  window->h = 800;
  // Slot 3 belongs to view 2, which is on show now. Leaving it with a window 800 high would
  // overwrite 2500 if the fitting rows were not taken into account.
  WinPos()[3] = {0, 0, 3000, 2500};
  CfgSaveM::ShowTabView(0);
  EXPECT_EQ(WinPos()[3].Height, 2500);
  EXPECT_EQ(window->moves, 1) << "view 0's stored slot moves the window";

  // A failed ShowTab leaves no current view. The window is still 3000 wide, so if SaveTabViewPos
  // stored into the cleared slot 4, its width would no longer be 0.
  window->showOk = false;
  CfgSaveM::ShowTabView(4);
  EXPECT_EQ(Cfg().CurTabView, -1);
  WinPos()[4] = {};
  CfgSaveM::SaveTabViewPos();
  EXPECT_EQ(WinPos()[4].Width, 0) << "nothing stored without a view";

  // The held window has to be released before DevTab asks the newly set factory for another one.
  CfgSaveM::ReleaseDevTab();
  auto second = std::make_shared<FakeWindow>();
  SetDeviceTableWindowFactory([second] { return second; });
  EXPECT_EQ(CfgSaveM::DevTab(), second);
}

// Row counts from 1 to kMaxDevRowCount are taken; anything else leaves the count as it was. Rows,
// table, view list and save strings must change together, each with an extra entry 0.
TEST_F(Defaults, RowCountChanges) {
  SplMainM::SetRowsCount(36);
  EXPECT_EQ(DevRowCount(), 36);
  SplMainM::SetRowsCount(40);
  ASSERT_EQ(DevRowCount(), 40);
  EXPECT_EQ(DevRows()[37]->EntryNum(), 37);
  EXPECT_EQ(DevRows()[40]->ConChannel(), 40);
  EXPECT_EQ(DevRows()[40]->NetAddr(), 40);
  EXPECT_EQ(table->cells.size(), 41u);
  EXPECT_EQ(TabViews()[0].Rows.back(), 40);
  SplMainM::SetRowsCount(0);
  EXPECT_EQ(DevRowCount(), 40);
  SplMainM::SetRowsCount(kMaxDevRowCount + 1);
  EXPECT_EQ(DevRowCount(), 40);
  // New rows number their counter entries from the lowest channel: row 41 with lowest channel 5
  // gets 41 + 5 - 1 = 45, whereas row 37 above got 37 with lowest channel 1.
  Counter()->MinNumCh(5);
  SplMainM::SetRowsCount(41);
  EXPECT_EQ(DevRows()[41]->EntryNum(), 45);
  SplMainM::SetRowsCount(10);
  EXPECT_EQ(DevRowCount(), 10);
  EXPECT_EQ(DevRowSaveStr().size(), 11u);
}

// Records what the converter code calls, so that selection, detaching and connection can be
// counted for each object.
class FakeDrive : public SplPubV::DriveObject {
 public:
  void DrvIndex(int32_t i) override { index = i; }
  void DrvName(const std::string& n) override { name = n; }
  void DetachTable() override { ++detached; }
  int32_t SetConnection() override { return ++connected; }
  void ObjStr(std::string_view, std::string_view text) override { settings = std::string(text); }
  int32_t index = -1, detached = 0, connected = 0;
  std::string name, settings;
};

TEST_F(Defaults, PumpConverters) {
  // This vector shares ownership of the converters, which keeps them readable after CreateDrives
  // has dropped them.
  std::vector<std::shared_ptr<FakeDrive>> made;
  SplPubV::SetDriveFactory([&made] {
    made.push_back(std::make_shared<FakeDrive>());
    return made.back();
  });
  int unloads = 0;
  SplPubV::SetDrivePanel({[](SplPubV::DriveObject&) {}, [&unloads] { ++unloads; }, {}});
  auto& d = SplPubV::Drives();

  SplPubV::CreateDrives(3);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(d.DriveNames, (std::vector<std::string>{"Част. пр. №1", "Част. пр. №2", "Част. пр. №3"}));
  // Indexes start at 0 and the names at 1, so the converter with index 2 is called №3.
  EXPECT_EQ(made[2]->index, 2);
  EXPECT_EQ(d.DriveSel, 0);
  // 5 is beyond the last index and is limited to 2. The converter selected before, number 0, has
  // its table detached.
  SplPubV::SelectDrive(5);
  EXPECT_EQ(d.DriveSel, 2);
  EXPECT_EQ(made[0]->detached, 1);

  // Going from three converters to one moves the selection from 2 to 0 and detaches the dropped
  // selection. A use count of 1 means that only the test's vector still owns converter 1.
  SplPubV::CreateDrives(1);
  EXPECT_EQ(d.DriveSel, 0);
  EXPECT_EQ(d.DriveCount, 1);
  EXPECT_EQ(made[2]->detached, 1);
  EXPECT_EQ(made[1].use_count(), 1) << "released";

  // ShowDrive counts from 1, with 0 for none shown, so 1 is made[0].
  SplPubV::ShowDrive(1);
  EXPECT_EQ(SplPubV::DriveShown(), 1);
  EXPECT_EQ(made[0]->connected, 1);
  // Removing the last converters also unloads the panel, once, and leaves the selection at -1.
  SplPubV::CreateDrives(0);
  EXPECT_EQ(SplPubV::DriveShown(), 0);
  EXPECT_EQ(unloads, 1);
  EXPECT_EQ(d.DriveSel, -1);
  EXPECT_TRUE(d.Drives.empty());
  SplPubV::ShowDrive(1);
  EXPECT_EQ(SplPubV::DriveShown(), 0) << "no converters";
}

TEST_F(Defaults, FirmwareChecksumList) {
  // Four lines survive: ОВ-ГТ, C, D and H. The capital 0X of B, register 300000 of E, checksum
  // 70000 of F and the register text of G drop their lines. Registers are stored less 300001, so
  // 300010 becomes 9, and 0x493E1 is 300001, thus 0. Checksums are kept as signed 16-bit values:
  // 0xFFFF reads as -1 and 0x8000 as -32768. A fourth field is ignored.
  ASSERT_TRUE(stx::files::WriteFileAtomic(
      CfgSaveM::Crc16Path(),
      stx::Utf8ToCp1251("  ОВ-ГТ  ,0x1A2B,300001\r\nB,0X1A2B,300002\r\nC,0xFFFF,300010,extra\r\nD,0x8000,0x493E1\r\n"
                        "E,5,300000\r\n; comment\r\n\r\nF,70000,300001\r\nG,-1,abc\r\nH,12,300005")));
  CfgSaveM::LoadCrc16List();
  auto& list = Crc16List();
  ASSERT_EQ(Crc16ListLast(), 3);
  EXPECT_EQ(list[0].Name, "ОВ-ГТ");
  EXPECT_EQ(list[0].Checksum, 6699);
  EXPECT_EQ(list[0].Register, 0);
  EXPECT_EQ(list[1].Name, "C");
  EXPECT_EQ(list[1].Checksum, -1);
  EXPECT_EQ(list[1].Register, 9);
  EXPECT_EQ(list[2].Checksum, -32768);
  EXPECT_EQ(list[2].Register, 0);
  EXPECT_EQ(list[3].Name, "H") << "a last line without CR LF";
  // Loading replaces the list; appending would double the rows and move the last index to 7.
  CfgSaveM::LoadCrc16List();
  EXPECT_EQ(Crc16ListLast(), 3) << "read twice: the same table";

  // The register must be a ModBus input register: 365536 is register 65535, one more is none.
  ASSERT_TRUE(stx::files::WriteFileAtomic(CfgSaveM::Crc16Path(),
                                          "A,7,365536\r\nB,8,365537\r\nC,9,0x7FFFFFFF\r\nD,10,2147483648\r\n"));
  // 365536 - 300001 = 65535 is the highest register kept. The last line holds 2147483648, one more
  // than a signed 32-bit integer can take, and must be refused rather than wrap round.
  CfgSaveM::LoadCrc16List();
  ASSERT_EQ(Crc16ListLast(), 0);
  EXPECT_EQ(list[0].Name, "A");
  EXPECT_EQ(list[0].Register, 65535);

  ASSERT_TRUE(stx::files::WriteFileAtomic(CfgSaveM::Crc16Path(), "A,1,300001\nB,2,300002\n"));
  CfgSaveM::LoadCrc16List();
  EXPECT_EQ(Crc16ListLast(), -1) << "LF alone: one line, no row";
  // A missing file also ends with a last index of -1, the mark of an empty list.
  ASSERT_TRUE(stx::files::DeleteFile(CfgSaveM::Crc16Path()));
  CfgSaveM::LoadCrc16List();
  EXPECT_EQ(Crc16ListLast(), -1);
}

}  // namespace
}  // namespace cfgtest
