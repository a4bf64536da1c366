// The device commands of the main window's tool bar in the running program, on the simulated rig: the program's
// counter unit switches the simulated counter unit's channels, behind which simulated meters answer the device
// line. Models are served by the tests' own driver until the real drivers exist.
#include <algorithm>
#include <functional>
#include <memory>

#include "app/core/appwindows.h"
#include "app/core/tabprmc.h"
#include "appwin_fixture.h"
#include "base/lists.h"
#include "config/devrows.h"
#include "link/device/dev_globals.h"
#include "link/device/devicedriver.h"
#include "link/device/ovsensor.h"
#include "sim/counter/counter_unit.h"
#include "sim/meters/meters.h"
#include "sim/peer.h"
#include "tests/link/device/device_fixture.h"

namespace appwin {
namespace {

using devtest::TestDriver;

constexpr int kCounterCom = 251;
constexpr int kDevCom = 252;

// A driver whose read also reports the device's range use and its P coefficient, as the real drivers read them.
class ReadingDriver : public TestDriver {
 public:
  using TestDriver::TestDriver;
  int32_t useRangeDev = -1;
  float p = 0;
  bool ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override {
    snr.UseRangeDev(useRangeDev);
    snr.PVal(p);
    return TestDriver::ReadRSV(snr, FlagAll, FlagDmr);
  }
};

class DevCmdTest : public SimulatedRigTest {
 protected:
  DevCmdTest() : SimulatedRigTest(kCounterCom, kDevCom) {}
  void SetUp() override {
    SimulatedRigTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(WorkType(), 1);
    IdentTries() = 0;
  }
  void TearDown() override {
    DevLine().DevStop();
    CounterUnit().ICClose();
    SimulatedRigTest::TearDown();
  }

  // A ModBus meter of type code 10 on counter channel 1, served by a driver offering links 1 and 2.
  void ModbusMeterOnChannel1() {
    meter = std::make_unique<stx::sim::ModbusMeter>(0, 1);
    meter->SetIdentification(stx::sim::IdentificationText(10));
    ASSERT_TRUE(sim.AttachDevice(1, meter->SlavePath()));
    drv = std::make_shared<ReadingDriver>(300, 30);
    drv->lv = 3;
    DevBinding::SetDriver(10, drv);
  }
  // Rows that reach the same device as row 1 (its channel and address).
  static void SameDeviceAsRow1(int row) {
    DevRows()[row]->ConChannel(1);
    DevRows()[row]->NetAddr(1);
  }
  // The operator selects grid rows first..last (the devices view shows device row k in grid row k).
  void Select(int first, int last = -1) {
    Tab().Grid.Row(first);
    Tab().Grid.RowSel(last < 0 ? first : last);
    ASSERT_EQ(CurRow(), first);
  }
  void Tool(int index) { ui::input::Click(Main().lblTools[index]); }
  OvSensor& Row(int r) { return *DevRows()[r]; }
  std::string Cell(int r, int16_t col) { return DevTable()->Item(r, col); }

  std::unique_ptr<stx::sim::ModbusMeter> meter;
  std::shared_ptr<ReadingDriver> drv;
};

TEST_F(DevCmdTest, ConnectIdentifiesBindsAndFillsTheRow) {
  ModbusMeterOnChannel1();
  drv->useRangeDev = 1;
  drv->ur = 0;
  drv->p = 0.3f;
  Select(1);
  EXPECT_FALSE(Main().lblTools[3].Enabled());
  sim.ClearReceived();
  Tool(DevCmdM::kConnect);
  OvSensor& r = Row(1);
  EXPECT_EQ(r.Connected(), 10);
  EXPECT_EQ(r.DevName(), stx::sim::IdentificationText(10));
  EXPECT_EQ(r.DevNumTxt(), "123456");
  EXPECT_EQ(r.Link(), 1);
  EXPECT_EQ(r.RSmode(), 15) << "found on the RS-485 try";
  EXPECT_EQ(r.ErrSet(), 0);
  EXPECT_EQ(r.GrNum(), 1) << "the last group given, 1 at start";
  EXPECT_EQ(r.UseRangePrj(), 1) << "the device uses its ranges";
  EXPECT_EQ(r.CoeffP0(), 0.3) << "P as the Single gives it, without its binary noise";
  EXPECT_EQ(drv->Count("ReadRSV TT"), 1);
  // The row's cells, in the matrix and in the grid.
  const ColumnIds& c = Columns();
  EXPECT_EQ(Cell(1, c.ColDevName), "Расходомер-ЭМ 41.77.02.01");
  EXPECT_EQ(Cell(1, c.ColLink), "1 ");
  for (int b = 0; b < Tab().Grid.Cols(); ++b)
    EXPECT_EQ(Tab().Grid.TextMatrix(1, b), Cell(1, Tab().Grid.ColData(b))) << b;
  // The channel bracket: the channel in the device's mode, closed again with the line.
  EXPECT_EQ(sim.Commands().front(), Open(1, 15));
  EXPECT_EQ(sim.Commands().back(), Close(1));
  EXPECT_EQ(OpenChannel(), 0);
  EXPECT_FALSE(DevLine().IsOpen());
  for (int t : {3, 2, 7}) EXPECT_TRUE(Main().lblTools[t].Enabled()) << t;
  EXPECT_EQ(Main().lblTools[0].BackStyle(), ui::vbTransparent);
  EXPECT_TRUE(Tab().Grid.HasFocus());

  // Read, write and the service window go through the driver, each in the bracket.
  drv->calls.clear();
  sim.ClearReceived();
  Tool(DevCmdM::kRead);
  EXPECT_EQ(drv->calls, (std::vector<std::string>{"CheckConnect", "ReadRSV TT"}));
  EXPECT_EQ(sim.Commands(), (std::vector<Bytes>{Open(1, 15), Close(1)}));
  drv->calls.clear();
  // The row's pair, as a meter's read would have left it.
  r.KTxt("1.02");
  r.PTxt("0.3");
  Tool(DevCmdM::kWrite);
  EXPECT_EQ(drv->calls,
            (std::vector<std::string>{"CheckConnect", "WrtSts", "WriteRSV", "StandartSet", "ReadRSV TT"}));
  EXPECT_EQ(Main().lblTools[2].BackStyle(), ui::vbTransparent);
  EXPECT_EQ(Main().lblTools[3].BackStyle(), ui::vbTransparent) << "the read-back's highlight is cleared too";
  drv->calls.clear();
  Tool(DevCmdM::kService);
  EXPECT_EQ(drv->calls, (std::vector<std::string>{"CheckConnect", "ViewDev"}));
  EXPECT_EQ(OpenChannel(), 0);
  EXPECT_FALSE(DevLine().IsOpen());

  // Another row, not connected: the device tools are off.
  Select(2);
  for (int t : {3, 2, 7}) EXPECT_FALSE(Main().lblTools[t].Enabled()) << t;
}

TEST_F(DevCmdTest, ADeviceOfferingTwoLinksTakesOneLinkPerRow) {
  ModbusMeterOnChannel1();
  SameDeviceAsRow1(2);
  SameDeviceAsRow1(3);
  Row(1).GrpDflt(3);
  Select(1);
  Tool(DevCmdM::kConnect);
  EXPECT_EQ(Row(1).Link(), 1);
  EXPECT_EQ(Row(1).GrNum(), 3);
  EXPECT_EQ(Cfg().LastGroupNum, 3);
  Select(2);
  Tool(DevCmdM::kConnect);
  EXPECT_EQ(Row(2).Connected(), 10);
  EXPECT_EQ(Row(2).Link(), 2);
  EXPECT_EQ(Row(2).ErrSet(), 0) << "only the two-link BitBus model has an error set";
  EXPECT_EQ(Row(2).GrNum(), 3) << "the group given last";
  Select(3);
  ui->ExpectMsgBox(ui::Exactly("Ошибочное подключение"), ui::vbOK);
  Tool(DevCmdM::kConnect);
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbSystemModal);
  EXPECT_EQ(Row(3).Connected(), 0);
  EXPECT_EQ(Row(3).DevName(), "");
  EXPECT_EQ(Cell(3, Columns().ColDevName), "");
  EXPECT_EQ(OpenChannel(), 0);
  EXPECT_FALSE(DevLine().IsOpen());
}

TEST_F(DevCmdTest, ALinkSetByHandIsKeptWhileItIsFree) {
  ModbusMeterOnChannel1();
  SameDeviceAsRow1(2);
  Row(1).Link(2);
  Select(1);
  Tool(DevCmdM::kConnect);
  EXPECT_EQ(Row(1).Link(), 2);
  Row(2).Link(2);
  Select(2);
  ui->ExpectMsgBox(ui::Exactly("Ошибочное подключение"), ui::vbOK);
  Tool(DevCmdM::kConnect);
  EXPECT_EQ(Row(2).Connected(), 0);
  EXPECT_EQ(Row(2).Link(), 2) << "the row keeps its link settings";
}

TEST_F(DevCmdTest, OtherRowsOfTheSameDeviceWithBadLinksAreReported) {
  ModbusMeterOnChannel1();
  struct Case {
    int32_t link5, link6;
  };
  // Row 5 without a link; a link the device does not offer; the same link on two rows; a link out of range.
  for (const Case c : {Case{0, -1}, Case{4, -1}, Case{1, 1}, Case{33, -1}}) {
    SCOPED_TRACE(std::to_string(c.link5) + "/" + std::to_string(c.link6));
    for (int r : {5, 6}) {
      Row(r).DevName(stx::sim::IdentificationText(10));
      Row(r).DevNumTxt(c.link6 < 0 && r == 6 ? "другой" : "123456");
    }
    Row(5).Link(c.link5);
    Row(6).Link(c.link6);
    Select(1);
    ui->ExpectMsgBox(ui::Exactly("Обнаружены ошибки в предыдущих подключениях"), ui::vbOK);
    Tool(DevCmdM::kConnect);
    EXPECT_EQ(ui->Boxes().back().buttons, ui::vbSystemModal);
    EXPECT_EQ(Row(1).Connected(), 0);
    EXPECT_EQ(OpenChannel(), 0);
  }
}

TEST_F(DevCmdTest, TheTwoLinkBitBusModelGetsTheErrorSetOfItsLink) {
  stx::sim::BitBusMeter bitbus;
  bitbus.SetModel("JX-200 v2", std::string("Прибор JX"));
  ASSERT_TRUE(sim.AttachDevice(1, bitbus.SlavePath()));
  auto nok = devtest::PutDriver(2, 100, 20);
  nok->lv = 3;
  SameDeviceAsRow1(2);
  Cfg().ErrLimitNok1 = 0.1;
  IdentTries() = 1;  // BitBus first
  Select(1);
  Tool(DevCmdM::kConnect);
  ASSERT_EQ(Row(1).Connected(), 2);
  EXPECT_EQ(Row(1).Link(), 1);
  EXPECT_DOUBLE_EQ(Row(1).ErrSet(), 0.1);
  Select(2);
  Tool(DevCmdM::kConnect);
  ASSERT_EQ(Row(2).Connected(), 2);
  EXPECT_EQ(Row(2).Link(), 2);
  EXPECT_DOUBLE_EQ(Row(2).ErrSet(), -0.2);
  EXPECT_EQ(Cell(2, Columns().ColErrSet), "-0.20 ");
}

TEST_F(DevCmdTest, ConnectWithoutAnAnswerLeavesTheRowCleared) {
  stx::sim::FuncPeer silent(0, [](stx::sim::FuncPeer&, const Bytes&) {});
  ASSERT_TRUE(sim.AttachDevice(1, silent.SlavePath()));
  Row(1).DevName("Старое имя");
  Row(1).Link(1);
  IdentTries() = 3;  // RS-232, then BitBus, then the box
  Select(1);
  ui->ExpectMsgBox(ui::Containing("нет никакой реакции"), ui::vbOK);
  Tool(DevCmdM::kConnect);
  EXPECT_EQ(Row(1).DevName(), "");
  EXPECT_EQ(Row(1).Link(), 1);
  EXPECT_EQ(Cell(1, Columns().ColDevName), "");
  EXPECT_EQ(OpenChannel(), 0);
}

// However the connect of a row that was on ends short of a read row, it is told and the row leaves the runs with no
// pulse weight: a run would otherwise take it at the cleared weight of 1 and record a wrong error.
TEST_F(DevCmdTest, EveryConnectThatFailsLeavesTheRowOff) {
  ModbusMeterOnChannel1();
  auto sameDevice = [](int row, int32_t link) {
    SameDeviceAsRow1(row);
    DevRows()[row]->DevName(stx::sim::IdentificationText(10));
    DevRows()[row]->DevNumTxt("123456");
    DevRows()[row]->Link(link);
  };
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* box;
  };
  const Case cases[] = {
      {"no answer", [&] { meter->SetSilent(-1); }, "Соединение не установлено - нет никакой реакции на запросы."},
      {"another row of the device without a link", [&] { sameDevice(5, 0); },
       "Обнаружены ошибки в предыдущих подключениях"},
      {"the row's link held by another row", [&] {
         Row(1).Link(2);
         sameDevice(5, 2);
       },
       "Ошибочное подключение"},
      {"the first reading failed", [&] { drv->readRSV = false; }, "Ошибка связи при чтении прибора"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool connectedBefore : {false, true}) {
      Row(1).GrNum(2);
      Row(1).ImpulseWOutVal(100);
      Select(1);
      if (connectedBefore) {
        Tool(DevCmdM::kConnect);
        ASSERT_NE(Row(1).Connected(), 0);
        ASSERT_EQ(Row(1).GrNum(), 2);
      }
      c.arrange();
      ui->ExpectMsgBox(ui::Containing(c.box), ui::vbOK);
      Tool(DevCmdM::kConnect);
      ASSERT_TRUE(ui->VerifyScript());
      EXPECT_EQ(Row(1).GrNum(), 0) << "out of the runs";
      EXPECT_EQ(Row(1).ImpulseWOutTxt(), "") << "no pulse weight it never read";
      EXPECT_EQ(Cell(1, Columns().ColGrNum), "0 ");
      EXPECT_EQ(Cell(1, Columns().ColImpulseWOut), "");
      EXPECT_EQ(OpenChannel(), 0);
      EXPECT_FALSE(DevLine().IsOpen());
      // Mended, the row connects and joins the runs again.
      meter->SetSilent(0);
      drv->readRSV = true;
      Row(5).Clear(true);
      Row(1).Link(0);
      Tool(DevCmdM::kConnect);
      ASSERT_TRUE(ui->VerifyScript());
      EXPECT_GT(Row(1).GrNum(), 0);
      EXPECT_NE(Row(1).ImpulseWOutTxt(), "");
    }
  }
}

TEST_F(DevCmdTest, RtsWritesTheStandardDelayOnTheRS485Channel) {
  ModbusMeterOnChannel1();
  Cfg().RtsDelay = 20;
  Select(1);
  ui->ExpectMsgBox(ui::Exactly("В регистр \"Задержка ответа\"\r\nбудет записано стандартное значение (20мс).\r\n"
                               "Записать?"),
                   ui::vbNo)
      .WithTitle(ui::Exactly("Запись параметра \"Задержка ответа\""));
  sim.ClearReceived();
  Tool(DevCmdM::kRts);
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbYesNo | ui::vbSystemModal);
  EXPECT_TRUE(sim.Commands().empty());

  // A row on a common link channel uses that channel, in the RS-485 mode whatever its own link kind.
  CommonLinkCh() = {0, 1, 0};
  Row(1).ConChannel(9);
  Row(1).ConChIndex(2);
  Row(1).RSmode(11);
  meter->ClearReceived();
  ui->ExpectMsgBox(ui::Containing("(20мс)"), ui::vbYes);
  Tool(DevCmdM::kRts);
  EXPECT_EQ(sim.Commands(), (std::vector<Bytes>{Open(1, 15), Close(1)}));
  const Bytes frame{0x00, 0x10, 0x00, 0x02, 0x00, 0x01, 0x02, 0x00, 0x14, 0xAA, 0x2D};
  Bytes twice = frame;
  twice.insert(twice.end(), frame.begin(), frame.end());
  ASSERT_TRUE(meter->WaitReceived(twice.size(), stx::sim::kArrivalBoundMs));
  EXPECT_EQ(meter->ReceivedBytes(), twice);
  EXPECT_EQ(OpenChannel(), 0);
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_EQ(Main().lblTools[12].BackStyle(), ui::vbTransparent);

  // The device line does not open: its reason, titled with the tool, and the channel closes again.
  ComPortNames().erase(std::remove(ComPortNames().begin(), ComPortNames().end(), std::to_string(kDevCom)),
                       ComPortNames().end());
  sim.ClearReceived();
  ui->ExpectMsgBox(ui::Containing("(20мс)"), ui::vbYes);
  ui->ExpectMsgBox(ui::Exactly("На компьютере не найден СОМ252"), ui::vbOK).WithTitle(ui::Exactly("RTS"));
  Tool(DevCmdM::kRts);
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbSystemModal);
  EXPECT_EQ(sim.Commands(), (std::vector<Bytes>{Open(1, 15), Close(1)}));
}

// ---- rows ----

class RowCmdTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    WriteSettings({"WINSTATE=0"});
    ASSERT_TRUE(Start());
    ASSERT_EQ(WorkType(), 1);
  }
  void Select(int first, int last = -1) {
    Tab().Grid.Row(first);
    Tab().Grid.RowSel(last < 0 ? first : last);
  }
  void Tool(int index) { ui::input::Click(Main().lblTools[index]); }
  OvSensor& Row(int r) { return *DevRows()[r]; }
  std::string Cell(int r, int16_t col) { return DevTable()->Item(r, col); }
  // The grid's text of device row r in column identifier col.
  std::string GridText(int r, int16_t col) {
    for (int b = 0; b < Tab().Grid.Cols(); ++b)
      if (Tab().Grid.ColData(b) == col) return Tab().Grid.TextMatrix(r, b);
    return "?";
  }
  void Fill(int r, const char* dn, const char* w, const char* k, const char* p, int mode) {
    const ColumnIds& c = Columns();
    Row(r).Text(c.ColDiameter, dn);
    Row(r).Text(c.ColImpulseWOut, w);
    Row(r).Text(c.ColKprm, k);
    Row(r).Text(c.ColPprm, p);
    Row(r).SignalMode(mode);
    Row(r).Imin(4);
    Row(r).Imax(20);
    Row(r).QminForI(0.5);
    Row(r).QmaxForI(100);
    DevTable()->UpdateRow(Row(r), r);
    Tab().UpdateTab();
  }
};

TEST_F(RowCmdTest, PasteOverASelectionSkipsRowsWithoutAnEntry) {
  const ColumnIds& c = Columns();
  Fill(1, "50", "10", "1.02", "0.5", 1);
  Fill(4, "25", "1", "1", "0", 0);
  const std::string untouched = Row(4).Text(c.ColDiameter);
  Select(1);
  Tool(DevCmdM::kCopy);
  EXPECT_EQ(DevCmdM::Buffer().SignalMode, 1);
  Row(4).EntryNum(-1);  // taken out of the runs since the view was shown
  Select(2, 5);
  Tool(DevCmdM::kPaste);
  for (int r : {2, 3, 5}) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Row(r).DiameterTxt(), Row(1).DiameterTxt());
    EXPECT_EQ(Row(r).ImpulseWOutTxt(), Row(1).ImpulseWOutTxt());
    EXPECT_EQ(Row(r).KTxt(), Row(1).KTxt());
    EXPECT_EQ(Row(r).PTxt(), Row(1).PTxt());
    EXPECT_EQ(Row(r).SignalMode(), 1);
    EXPECT_DOUBLE_EQ(Row(r).Imin(), 4);
    EXPECT_DOUBLE_EQ(Row(r).QmaxForI(), 100);
    EXPECT_EQ(Cell(r, c.ColKprm), "1.02");
    EXPECT_EQ(Cell(r, c.ColSignalMode), "Ток");
    EXPECT_EQ(GridText(r, c.ColKprm), "1.02");
    EXPECT_EQ(GridText(r, c.ColSignalMode), "Ток");
  }
  EXPECT_EQ(Row(4).Text(c.ColDiameter), untouched);
  EXPECT_EQ(Row(4).SignalMode(), 0);
  EXPECT_EQ(Row(6).SignalMode(), 0) << "outside the selection";
  // The selection the other way round is the same block.
  Fill(1, "80", "10", "1.02", "0.5", 5);
  Select(1);
  Tool(DevCmdM::kCopy);
  Tab().Grid.Row(3);
  Tab().Grid.RowSel(2);
  Tool(DevCmdM::kPaste);
  EXPECT_EQ(Row(2).SignalMode(), 5);
  EXPECT_EQ(Row(3).SignalMode(), 5);
  EXPECT_EQ(Row(5).SignalMode(), 1);
}

TEST_F(RowCmdTest, PasteBeforeAnyCopyWritesEmptyTextsAndThePulseMode) {
  const ColumnIds& c = Columns();
  Fill(2, "50", "10", "1.02", "0.5", 3);
  Select(2);
  Tool(DevCmdM::kPaste);
  EXPECT_EQ(Cell(2, c.ColDiameter), "");
  EXPECT_EQ(Cell(2, c.ColKprm), "");
  EXPECT_EQ(Cell(2, c.ColSignalMode), "Имп");
  EXPECT_EQ(Row(2).SignalMode(), 0);
  EXPECT_DOUBLE_EQ(Row(2).QmaxForI(), 0);
}

TEST_F(RowCmdTest, RestoreTakesBackTheSavedRecordAndClearForgetsTheRow) {
  const ColumnIds& c = Columns();
  Select(3);
  const std::string saved = DevRowSaveStr()[3];
  Row(3).DevName("ЭМ-77");
  Row(3).Link(2);
  Row(3).GrNum(4);
  DevTable()->UpdateRow(Row(3), 3);
  Tool(DevCmdM::kRestore);
  EXPECT_EQ(Row(3).SaveStr(), saved);
  EXPECT_EQ(Row(3).DevName(), "");
  EXPECT_EQ(Cell(3, c.ColLink), "0 ");
  EXPECT_EQ(GridText(3, c.ColLink), "0 ");
  EXPECT_EQ(GridText(3, c.ColGrNum), "0 ");
  EXPECT_EQ(Main().lblTools[6].BackStyle(), ui::vbTransparent);

  Row(3).DevName("ЭМ-77");
  Row(3).Link(2);
  Tool(DevCmdM::kClear);
  EXPECT_EQ(Row(3).DevName(), "");
  EXPECT_EQ(Row(3).Link(), 0) << "the clear also resets the link";
  EXPECT_EQ(Cell(3, c.ColLink), "0 ");
  EXPECT_EQ(GridText(3, c.ColLink), "0 ");
}

TEST_F(RowCmdTest, WithoutACurrentRowRestoreAndPasteDoNothing) {
  const ColumnIds& c = Columns();
  Fill(1, "50", "10", "1.02", "0.5", 1);
  Select(1);
  Tool(DevCmdM::kCopy);
  Fill(2, "25", "1", "1", "0", 0);
  Select(2);
  const std::string diameter = Row(2).Text(c.ColDiameter);
  Row(2).DevName("не сохранено");
  // The table reports that no row is current (a view without device rows does so).
  Main().DevTab_ChangeRow(-1);
  ASSERT_EQ(CurDev(), nullptr);
  for (int t : {DevCmdM::kRestore, DevCmdM::kPaste, DevCmdM::kCopy, DevCmdM::kClear, DevCmdM::kConnect,
                DevCmdM::kRts}) {
    SCOPED_TRACE(t);
    Tool(t);
    EXPECT_EQ(Row(2).DevName(), "не сохранено");
    EXPECT_EQ(Row(2).Text(c.ColDiameter), diameter);
    EXPECT_EQ(Row(2).SignalMode(), 0);
  }
  EXPECT_EQ(DevCmdM::Buffer().DiameterTxt, Row(1).DiameterTxt());
}

}  // namespace
}  // namespace appwin
