// The device commands of the tool bar and the re-read of devices with undefined range use, each in the channel
// bracket on the simulated rig.
#include <algorithm>
#include <memory>

#include "link/pause.h"
#include "platform/ui/services.h"
#include "rig_fixture.h"

namespace devtest {
namespace {

// Runs the device commands against a logging driver and a simulated channel switch, and checks the
// order of what happens on both. A command sets the line's rate, switches the device's channel on,
// opens the line with the record's time-outs, checks the device, does its work and closes line and
// channel again; the channel is closed even when the line does not open. The command number is
// passed by reference, so a successful write can turn into a read for the caller. The second
// fixture drives the re-read of rows with undefined range use, one device after another.
class DevCmdTest : public RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    drv = PutDriver(10, 250, 30);
    snr->Connected(10);
    snr->RSmode(11);
    snr->DevName("ЭМ-77");
    snr->DevNumTxt("42");
    snr->BdRate(9600);
    DevCore().MarkLabel = [this](int32_t l, int32_t s) { marks.push_back({l, s}); };
    // What the line looks like while the driver works.
    drv->onViewDev = [this](OvSensor&) {
      lineOpen = DevLine().IsOpen();
      lineTotal = DevLine().TotalTM();
    };
    sim.ClearReceived();
    // Binding in Connected already asked the driver for time-outs and standard settings, so the
    // log is emptied to hold just what the command does.
    drv->calls.clear();
  }
  std::shared_ptr<TestDriver> drv;
  std::vector<std::pair<int32_t, int32_t>> marks;
  bool lineOpen = false;
  int32_t lineTotal = 0;
};

TEST_F(DevCmdTest, RowsWithoutTypeOrInterfaceSwitchNothing) {
  for (auto setup : std::vector<std::function<void()>>{[&] { snr->RSmode(0); },
                                                       [&] {
                                                         snr->RSmode(11);
                                                         snr->Clear(false);
                                                       }}) {
    setup();
    int32_t cmd = 3;
    // The rate is set wrong on each pass so that 9600 proves the command set it before turning
    // back.
    DevLine().BaudRate(19200);
    DevConM::DevCmd(snr, cmd);
    EXPECT_EQ(DevLine().BaudRate(), 9600) << "the rate is set first";
    EXPECT_TRUE(sim.Commands().empty());
    EXPECT_TRUE(drv->calls.empty());
  }
  int32_t cmd = 3;
  // A null record has to be tolerated; the test only needs this call to return.
  DevConM::DevCmd(nullptr, cmd);
}

TEST_F(DevCmdTest, ChannelByInterfaceMode) {
  CommonLinkCh() = {9, 14, 0};
  // The index counts from 1, so 2 picks 14 from the common channels; mode 11 ignores it and uses
  // the record's own channel.
  snr->ConChIndex(2);
  struct Case {
    int32_t mode;
    int channel;
  };
  for (const Case c : {Case{15, 14}, Case{11, kOwnChannel}}) {
    SCOPED_TRACE(c.mode);
    snr->RSmode(c.mode);
    sim.ClearReceived();
    int32_t cmd = 3;
    DevConM::DevCmd(snr, cmd);
    EXPECT_EQ(Switches(sim.Commands()), (std::vector<Bytes>{Open(c.channel, c.mode), Close(c.channel)}));
    EXPECT_FALSE(DevLine().IsOpen());
    EXPECT_EQ(OpenChannel(), 0);
  }
}

TEST_F(DevCmdTest, ReadChecksTheDeviceThenReads) {
  int32_t cmd = 3;
  snr->NetAddr(300);
  snr->NetAddr(12);
  DevConM::DevCmd(snr, cmd);
  EXPECT_EQ(drv->calls, (std::vector<std::string>{"CheckConnect", "ReadRSV TT"}));
  EXPECT_EQ(drv->lastDis, "ЭМ-7742");
  EXPECT_EQ(drv->nodes.front(), 12);
  EXPECT_EQ(cmd, 3);
}

TEST_F(DevCmdTest, WriteOnAProtectedDeviceWritesNothing) {
  drv->wrtSts = 1;
  // The box is scripted before the command, because it is answered while DevCmd is still running.
  ui->ExpectMsgBox(ui::Exactly("Устройство защищено от записи"), ui::vbOK);
  int32_t cmd = 2;
  DevConM::DevCmd(snr, cmd);
  EXPECT_EQ(drv->Count("WriteRSV"), 0);
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbSystemModal);
  // Still 2 and no label marked: command and highlight move to read only after a write that
  // succeeded.
  EXPECT_EQ(cmd, 2);
  EXPECT_TRUE(marks.empty());
}

TEST_F(DevCmdTest, WriteThatSucceedsReadsBackAndHighlightsRead) {
  snr->KTxt("1.02");
  snr->PTxt("0.3");
  int32_t cmd = 2;
  DevConM::DevCmd(snr, cmd);
  // The status is asked first, so protection is known before anything is written; the standard
  // settings follow, and the read-back comes last.
  EXPECT_EQ(drv->calls, (std::vector<std::string>{"CheckConnect", "WrtSts", "WriteRSV", "StandartSet",
                                                  "ReadRSV TT"}));
  EXPECT_EQ(cmd, 3);
  EXPECT_EQ(marks, (std::vector<std::pair<int32_t, int32_t>>{{2, 0}, {3, 1}}));
}

TEST_F(DevCmdTest, WriteWithoutAnAnswerToTheWriteStatus) {
  drv->wrtSts = -1;
  ui->ExpectMsgBox(ui::Exactly("Ошибка связи с прибором"), ui::vbOK);
  int32_t cmd = 2;
  DevConM::DevCmd(snr, cmd);
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbOKOnly);
  EXPECT_EQ(drv->Count("WriteRSV"), 0);
}

TEST_F(DevCmdTest, ServiceWindowOpensAlsoOnAnotherDeviceWithTheLineOpen) {
  // 1 stands for a device other than the expected one; the service window still opens after the
  // box, while -1, no answer, stops commands 2, 3 and 7 alike.
  drv->checkConnect = 1;
  ui->ExpectMsgBox(ui::Exactly("Ошибочное подключение"), ui::vbOK);
  int32_t cmd = 7;
  DevConM::DevCmd(snr, cmd);
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbSystemModal);
  EXPECT_EQ(drv->Count("ViewDev"), 1);
  EXPECT_TRUE(lineOpen);
  EXPECT_EQ(lineTotal, 250) << "the line opened with the record's time-outs";
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_EQ(sim.Commands().back(), Close(kOwnChannel));
}

TEST_F(DevCmdTest, ASilentDeviceGetsOnlyTheCheckBox) {
  drv->checkConnect = -1;
  for (int32_t c : {3, 7, 2}) {
    ui->ExpectMsgBox(ui::Containing("Ошибка связи с прибором\r\nЭМ-77, зав. №42"), ui::vbOK);
    int32_t cmd = c;
    DevConM::DevCmd(snr, cmd);
  }
  EXPECT_EQ(drv->Count("ReadRSV TT"), 0);
  EXPECT_EQ(drv->Count("ViewDev"), 0);
  EXPECT_EQ(drv->Count("WrtSts"), 0);
}

TEST_F(DevCmdTest, ALineThatDoesNotOpenShowsWhyAndClosesTheChannel) {
  // Taking the port out of the name list makes the line fail after the channel was switched on, so
  // the bracket has a channel to close.
  ComPortNames().erase(std::remove(ComPortNames().begin(), ComPortNames().end(), std::to_string(kDevCom)),
                       ComPortNames().end());
  ui->ExpectMsgBox(ui::Exactly("На компьютере не найден СОМ222"), ui::vbOK);
  int32_t cmd = 3;
  DevConM::DevCmd(snr, cmd);
  EXPECT_EQ(Switches(sim.Commands()), (std::vector<Bytes>{Open(kOwnChannel, 11), Close(kOwnChannel)}));
  EXPECT_EQ(drv->Count("CheckConnect"), 0);
}

TEST_F(DevCmdTest, TheShownTableRowIsRefreshed) {
  std::vector<int32_t> rows;
  DevCore().TableUpdateRow = [&](OvSensor&, int32_t n) { rows.push_back(n); };
  // The added 100 tells the two hooks apart in one list: 106 is grid row 6.
  DevCore().TabWinUpdateRow = [&](int32_t g) { rows.push_back(100 + g); };
  snr->DevIndex(4);
  snr->TabRow(6);
  int32_t cmd = 3;
  DevConM::DevCmd(snr, cmd);
  EXPECT_TRUE(rows.empty()) << "no table view is shown";
  DevCore().CurTabView = [] { return 0; };
  DevConM::DevCmd(snr, cmd);
  EXPECT_EQ(rows, (std::vector<int32_t>{4, 106}));
}

TEST_F(DevCmdTest, TheBracketAroundAnyOperation) {
  bool ran = false;
  int32_t total = 0;
  DevLine().BaudRate(19200);
  EXPECT_EQ(DevConM::WithDevice(*snr,
                                [&] {
                                  ran = true;
                                  total = DevLine().IsOpen() ? DevLine().TotalTM() : -1;
                                }),
            DevConM::BracketResult::Done);
  EXPECT_TRUE(ran);
  EXPECT_EQ(total, 250);
  EXPECT_EQ(DevLine().BaudRate(), 9600);
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_EQ(Switches(sim.Commands()), (std::vector<Bytes>{Open(kOwnChannel, 11), Close(kOwnChannel)}));

  ran = false;
  sim.SetSilentAcks(-1);
  ui->ExpectMsgBox(ui::Containing("ЗЛМ не отвечает."), ui::vbOK).WithTitle(ui::Exactly("ChOpen"));
  EXPECT_EQ(DevConM::WithDevice(*snr, [&] { ran = true; }), DevConM::BracketResult::NoChannel);
  EXPECT_FALSE(ran);
}

// ---- the re-read before a run ----

class UndefRangeTest : public RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    // Device rows count from 1, so index 0 stays empty and three devices need four places.
    DevRows().resize(4);
    for (int i = 1; i <= 3; ++i) {
      auto row = std::make_shared<OvSensor>();
      row->EntryNum(i);
      row->ConChannel(i);
      row->NetAddr(i + 10);
      DevRows()[static_cast<size_t>(i)] = row;
    }
    gt77 = PutDriver(10);
    pel = PutDriver(12, 400, 20);
    DevCore().TabWinRowsCount = [] { return 4; };
    // The grid shows the devices in reverse, which tells whether the re-read follows the grid or
    // the device rows: grid row 1 is device 3.
    DevCore().TabWinDRow = [](int32_t g) { return 4 - g; };
    DevCore().ShowMsg = [this](const std::string& t) { shown.push_back({t, Clock::now()}); };
    sim.ClearReceived();
    WatchPauses(paused);
  }
  // A pause keeps the windows responsive: each turn of the event loop notes whether one is running, so that a
  // wait is told from a slow switch without measuring time.
  static void WatchPauses(const std::shared_ptr<bool>& seen) {
    // Posts itself again on each turn, and holds the flag by shared pointer so that a call still
    // queued after the fixture is gone writes to live memory.
    ui::Post([seen] {
      if (TmPeriod() > 0) *seen = true;
      WatchPauses(seen);
    });
  }
  // A row taking part in runs with its range use still to be read.
  static void Undefined(OvSensor& row, int32_t code, const std::string& name, const std::string& serial) {
    row.Connected(code);
    row.RSmode(11);
    // Three values together make a row due for reading: project use 0, group 1 and device use -1.
    // The next test breaks one of them per row.
    row.UseRangePrj(0);
    row.GrNum(1);
    row.UseRangeDev(-1);
    row.DevName(name);
    row.DevNumTxt(serial);
  }
  std::shared_ptr<TestDriver> gt77, pel;
  std::vector<std::pair<std::string, Clock::time_point>> shown;
  std::shared_ptr<bool> paused = std::make_shared<bool>(false);
};

TEST_F(UndefRangeTest, NothingToReadShowsAndSwitchesNothing) {
  Undefined(*DevRows()[1], 10, "А", "1");
  DevRows()[1]->UseRangeDev(0);
  Undefined(*DevRows()[2], 10, "Б", "2");
  DevRows()[2]->GrNum(0);
  Undefined(*DevRows()[3], 10, "В", "3");
  DevRows()[3]->UseRangePrj(-1);
  DevConM::ReadUndefRange();
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(sim.Commands().empty());
  // A count of 1 is the heading alone, so there is no row to look at.
  DevCore().TabWinRowsCount = [] { return 1; };
  DevConM::ReadUndefRange();
  EXPECT_TRUE(shown.empty());
}

TEST_F(UndefRangeTest, ReadsEachDeviceAndWaitsWhenAllAnswered) {
  Undefined(*DevRows()[1], 10, "ЭМ-1", "11");
  Undefined(*DevRows()[3], 12, "П-3", "33");
  // With a single channel the list leaves the channel out, as in the П-3 line below; the other row
  // shows its Link, 2.
  DevRows()[3]->LinkVar(1);
  DevRows()[1]->Link(2);
  DevConM::ReadUndefRange();
  // Grid rows 1..3 show device rows 3, 2, 1; each device's channel is switched in turn, the last one closed.
  EXPECT_EQ(Switches(sim.Commands()), (std::vector<Bytes>{Open(3, 11), Close(3), Open(1, 11), Close(1)}));
  // T and F are the two flags of ReadRSV: the diameter is not asked for here, unlike in the read
  // command.
  EXPECT_EQ(gt77->calls.back(), "ReadRSV TF");
  EXPECT_EQ(gt77->nodes.back(), 11);
  EXPECT_EQ(pel->nodes.back(), 13);
  ASSERT_GE(shown.size(), 5u);
  const std::string header =
      "\r\n Среди подключенных приборов есть такие, у которых  \r\n неопределен режим использования диапазонов. "
      "\r\n Для исправления ситуации программа читает эти приборы. \r\n";
  EXPECT_EQ(shown[0].first, header + "\r\n П-3  №33\r\n");
  // Two texts per device, one naming it before the read and one adding the result, make index 3
  // the state after the second device.
  EXPECT_EQ(shown[3].first, header + "\r\n П-3  №33  O'k!\r\n ЭМ-1  №11  2-й канал  O'k!\r\n");
  EXPECT_EQ(shown.back().first, "");
  // Every device answered: the list stays in view for a pause of at least 100 ms before it is cleared.
  EXPECT_TRUE(*paused);
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(shown.back().second - shown[3].second).count(),
            100);
}

TEST_F(UndefRangeTest, AFailedReadEndsWithTheBoxAndNoWait) {
  Undefined(*DevRows()[1], 10, "ЭМ-1", "11");
  Undefined(*DevRows()[2], 12, "П-2", "22");
  // Device 2 comes before device 1 in the grid, so its failure is followed by a successful read:
  // one failure does not stop the rest.
  pel->readRSV = false;
  ui->ExpectMsgBox(ui::Containing("  Сбой связи!\r\n ЭМ-1  №11  0-й канал  O'k!\r\n\r\n"
                                  " Не все приборы удалось прочитать. \r\n"
                                  " Попробуйте прочитать их на странице \"Приборы\". "),
                   ui::vbOK);
  DevConM::ReadUndefRange();
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbOKOnly);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.back().first, "");
  EXPECT_FALSE(*paused) << "the box follows without the pause";
  EXPECT_EQ(OpenChannel(), 0);
}

}  // namespace
}  // namespace devtest
