// The range window against a driver with range members and a scripted meter behind a channel of the simulated
// counter unit: reading and writing the table through the channel bracket, what the window and the message window
// show meanwhile, the rows that get no exchange, another device on the channel, the write of K and P for all
// ranges, the members forwarded to the driver, and the window's place, size, drag and close.
#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/ui/input.h"
#include "range_fixture.h"

namespace rangetest {
namespace {

const std::string kReadMsg = "\r\n Ждем завершения операции чтения из прибора \r\n";
const std::string kWriteMsg = "\r\n Ждем завершения операции записи в прибор \r\n";

TEST_F(RangeTest, TheWindowFillsFromTheDriverWithItsTwoCommands) {
  ShowAndForget();
  ASSERT_EQ(w.RangePrm.ItemCount(), 4);
  ASSERT_EQ(w.RangePrm.CmdCount(), 2);
  EXPECT_EQ(w.RangePrm.CmdCaption(w.ReadCmd()), "Читать");
  EXPECT_EQ(w.RangePrm.CmdCaption(w.WriteCmd()), "Записать");
  EXPECT_EQ(w.Caption(), "");
  EXPECT_TRUE(w.MDIChild());
  EXPECT_FALSE(w.ControlBox());
  EXPECT_EQ(w.BackColor(), RangeF::kBackColor);
  EXPECT_EQ(w.RangePrm.ColorBack(), 8421376u);
  EXPECT_TRUE(sim.Commands().empty()) << "loading reads nothing: the caller asks for the read";
  // Refilled for a device with more ranges: the rows are the driver's new ones and the commands come once.
  drv->ranges = 3;
  EXPECT_TRUE(w.RangePrmUpdate());
  EXPECT_EQ(w.RangePrm.ItemCount(), 6);
  EXPECT_EQ(w.RangePrm.CmdCount(), 2);
}

TEST_F(RangeTest, ReadAndWriteRunInTheBracketWithTheWindowGreyedAndTheMainWindowBusy) {
  ShowAndForget();
  const ui::Color back = w.RangePrm.ColorBack();
  DevLine().BaudRate(19200);
  // "Читать" pressed in the editor.
  w.RangePrm.lblCommand_Click(w.ReadCmd());
  EXPECT_EQ(Values(), (std::vector<double>{1.25, 0.5, 0.99, 0}));
  EXPECT_EQ(DevLine().BaudRate(), 9600);
  EXPECT_EQ(drv->calls, (std::vector<std::string>{"CheckConnect", "ReadRange"}));
  ASSERT_EQ(drv->seen.size(), 1u);
  const Seen& read = drv->seen[0];
  EXPECT_TRUE(read.lineOpen);
  EXPECT_TRUE(read.busy);
  EXPECT_FALSE(read.enabled);
  EXPECT_EQ(read.editorBack, RangeF::kBusyColor);
  EXPECT_EQ(read.message, kReadMsg);
  EXPECT_EQ(messages, (std::vector<std::string>{kReadMsg, ""}));
  EXPECT_EQ(Switches(sim.Commands()), (std::vector<Bytes>{Open(kOwnChannel, 11), Close(kOwnChannel)}));
  // Everything given back.
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_EQ(OpenChannel(), 0);
  EXPECT_FALSE(SplMainM::GetBusy());
  EXPECT_TRUE(w.Enabled());
  EXPECT_EQ(w.RangePrm.ColorBack(), back);

  // The operator's values written with "Записать".
  w.RangePrm.Value(0, 2.5);
  w.RangePrm.Value(3, 0.125);
  drv->calls.clear();
  drv->seen.clear();
  messages.clear();
  sim.ClearReceived();
  w.RangePrm.lblCommand_Click(w.WriteCmd());
  EXPECT_EQ(meter.Holding(kRangeReg), 2500);
  EXPECT_EQ(meter.Holding(kRangeReg + 3), 125);
  EXPECT_EQ(drv->calls, (std::vector<std::string>{"CheckConnect", "WriteRange"}));
  ASSERT_EQ(drv->seen.size(), 1u);
  EXPECT_EQ(drv->seen[0].message, kWriteMsg);
  EXPECT_TRUE(drv->seen[0].lineOpen);
  EXPECT_TRUE(drv->seen[0].busy);
  EXPECT_EQ(messages, (std::vector<std::string>{kWriteMsg, ""}));
  EXPECT_EQ(Switches(sim.Commands()), (std::vector<Bytes>{Open(kOwnChannel, 11), Close(kOwnChannel)}));
  EXPECT_TRUE(w.Enabled());
  EXPECT_EQ(w.RangePrm.ColorBack(), back);

  // ReadPrm and WritePrm are the same commands.
  drv->calls.clear();
  w.ReadPrm();
  EXPECT_TRUE(w.WritePrm());
  EXPECT_EQ(drv->calls, (std::vector<std::string>{"CheckConnect", "ReadRange", "CheckConnect", "WriteRange"}));
}

TEST_F(RangeTest, ARowThatIsNotIdentifiedOrHasNoInterfaceGetsNoExchange) {
  ShowAndForget();
  const ui::Color back = w.RangePrm.ColorBack();
  struct Case {
    const char* what;
    std::function<void()> setup;
  };
  const Case cases[] = {
      {"no interface", [&] { snr->RSmode(0); }},
      // Clearing the row unbinds the driver; the window still holds rows and must not reach it.
      {"not identified",
       [&] {
         snr->Clear(false);
         snr->RSmode(11);
         snr->BdRate(9600);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.setup();
    DevLine().BaudRate(19200);
    sim.ClearReceived();
    drv->calls.clear();
    w.ReadPrm();
    EXPECT_FALSE(w.WritePrm());
    EXPECT_EQ(DevLine().BaudRate(), 9600) << "the rate is taken first";
    EXPECT_TRUE(sim.Commands().empty()) << ::testing::PrintToString(sim.Commands());
    EXPECT_TRUE(drv->calls.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(w.RangePrm.ColorBack(), back);
    EXPECT_TRUE(w.Enabled());
  }
}

TEST_F(RangeTest, AnotherDeviceOnTheChannelIsNeitherReadNorWritten) {
  ShowAndForget();
  meter.SetHolding(kSerialReg, kSerial + 1);
  const std::vector<double> before = Values();
  for (bool read : {true, false}) {
    SCOPED_TRACE(read ? "read" : "write");
    ui->ExpectMsgBox(ui::Exactly("Ошибочное подключение"), ui::vbOK);
    drv->calls.clear();
    sim.ClearReceived();
    if (read) {
      w.ReadPrm();
    } else {
      EXPECT_FALSE(w.WritePrm());
    }
    EXPECT_EQ(drv->calls, (std::vector<std::string>{"CheckConnect"}));
    EXPECT_EQ(MeterRequests(3, kRangeReg) + MeterRequests(16, kRangeReg), 0);
    EXPECT_EQ(Switches(sim.Commands()), (std::vector<Bytes>{Open(kOwnChannel, 11), Close(kOwnChannel)}));
    EXPECT_TRUE(ui->VerifyScript());
  }
  ASSERT_FALSE(ui->Boxes().empty());
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbOKOnly | ui::vbSystemModal);
  EXPECT_EQ(Values(), before);
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(SplMainM::GetBusy());
}

TEST_F(RangeTest, ASilentDeviceGetsTheLinkErrorBoxAndNoRead) {
  ShowAndForget();
  meter.SetSilent(-1);
  ui->ExpectMsgBox(ui::Containing("Ошибка связи с прибором"), ui::vbOK).WithTitle(ui::Exactly("CheckConnect"));
  w.ReadPrm();
  EXPECT_EQ(drv->calls, (std::vector<std::string>{"CheckConnect"}));
  EXPECT_TRUE(w.Enabled());
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_EQ(OpenChannel(), 0);
}

TEST_F(RangeTest, ALineThatDoesNotOpenShowsItsReasonAndClosesTheChannel) {
  ShowAndForget();
  // The channel switches, but the device line's port is not there.
  DevLine().NumPort(kDevCom + 40);
  ui->ExpectMsgBox(ui::Containing(""), ui::vbOK);
  w.ReadPrm();
  ASSERT_EQ(ui->Boxes().size(), 1u);
  EXPECT_EQ(ui->Boxes()[0].prompt, DevLine().ErrMsg());
  EXPECT_FALSE(DevLine().ErrMsg().empty());
  EXPECT_EQ(ui->Boxes()[0].buttons, ui::vbExclamation | ui::vbSystemModal);
  EXPECT_TRUE(drv->calls.empty());
  EXPECT_EQ(Switches(sim.Commands()), (std::vector<Bytes>{Open(kOwnChannel, 11), Close(kOwnChannel)}));
  EXPECT_TRUE(w.Enabled());
  EXPECT_FALSE(SplMainM::GetBusy());
}

TEST_F(RangeTest, AWindowClosedDuringTheExchangeStaysClosed) {
  ShowAndForget();
  // The program closes it while the channel is still switched (its close waits for the unit's answer).
  drv->afterRead = [this] { w.Unload(); };
  w.ReadPrm();
  EXPECT_EQ(drv->calls, (std::vector<std::string>{"CheckConnect", "ReadRange"}));
  EXPECT_FALSE(w.IsLoaded());
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_EQ(OpenChannel(), 0);
  EXPECT_FALSE(SplMainM::GetBusy());
}

TEST_F(RangeTest, WriteAllKPReReadsTheTableOnlyAfterAGoodWrite) {
  ShowAndForget();
  double k = 3.0, p = 0.25, div = 2.0;
  EXPECT_TRUE(w.WriteAllKP(k, p, div));
  EXPECT_EQ(drv->calls, (std::vector<std::string>{"CheckConnect", "WriteAllKP", "ReadRange"}));
  EXPECT_EQ(Values(), (std::vector<double>{1.5, 0.25, 1.5, 0.25})) << "the table as read back";
  EXPECT_EQ(messages, (std::vector<std::string>{kWriteMsg, kReadMsg, ""}));
  ASSERT_EQ(drv->seen.size(), 2u);
  EXPECT_EQ(drv->seen[0].message, kWriteMsg);
  EXPECT_TRUE(drv->seen[0].busy);
  EXPECT_FALSE(drv->seen[0].enabled);
  EXPECT_EQ(drv->seen[1].message, kReadMsg);

  // The meter refuses the write: no read follows, the table keeps what it showed.
  meter.SetRawHook([](const Bytes& request) -> std::optional<Bytes> {
    if (request.size() > 1 && request[1] == 16) return Bytes{request[0], 0x90, 4};
    return std::nullopt;
  });
  w.RangePrm.Value(0, 9.0);
  drv->calls.clear();
  messages.clear();
  const int readsBefore = MeterRequests(3, kRangeReg);
  k = 7;
  EXPECT_FALSE(w.WriteAllKP(k, p, div));
  EXPECT_EQ(drv->calls, (std::vector<std::string>{"CheckConnect", "WriteAllKP"}));
  EXPECT_EQ(MeterRequests(3, kRangeReg), readsBefore);
  EXPECT_EQ(Values()[0], 9.0);
  EXPECT_EQ(messages, (std::vector<std::string>{kWriteMsg, kReadMsg, ""}));
  EXPECT_TRUE(w.Enabled());
  EXPECT_FALSE(SplMainM::GetBusy());
  // The table's own write, refused alike, answers so too.
  EXPECT_FALSE(w.WritePrm());
}

TEST_F(RangeTest, MembersForwardToTheDriverAndAnswerDefaultsWithoutOne) {
  ShowAndForget();
  w.ReadPrm();
  drv->calls.clear();
  EXPECT_FLOAT_EQ(w.CoefficientK(0), 1.25F);
  EXPECT_FLOAT_EQ(w.CoefficientP(0), 0.5F);
  EXPECT_FLOAT_EQ(w.CoefficientK(1), 0.99F);
  EXPECT_FLOAT_EQ(w.CoefficientK(5), 0.0F) << "no such range: the driver has no answer";
  w.CoeffK(1.5F);
  w.CoeffP(-0.5F);
  w.RangeDModeUpdate(2);
  EXPECT_EQ(drv->calls, (std::vector<std::string>{"ChgCoeffK 1.500000", "ChgCoeffP -0.500000", "RangeDModeUpdate 2"}));

  // A value typed into the editor goes to the driver, which decides whether it stays.
  struct Edit {
    bool accept;
    int16_t row;
    const char* typed;
    bool closed;  // the edit ends
  };
  for (const Edit e : {Edit{true, 1, "0.75", true}, Edit{false, 2, "0.5", false}}) {
    SCOPED_TRACE(e.typed);
    drv->acceptChange = e.accept;
    drv->changes.clear();
    w.RangePrm.StartEdit(e.row);
    ui::input::Type(w, e.typed);
    EXPECT_EQ(w.RangePrm.EndEdit(true), e.closed);
    EXPECT_EQ(drv->changes, (std::vector<std::string>{std::to_string(e.row) + " " + e.typed}));
  }
  w.RangePrm.EndEdit(false);

  // Without a current device nothing reaches the driver and nothing is switched.
  CurDev().reset();
  messages.clear();
  drv->calls.clear();
  drv->changes.clear();
  sim.ClearReceived();
  EXPECT_FLOAT_EQ(w.CoefficientK(0), 0.0F);
  EXPECT_FLOAT_EQ(w.CoefficientP(0), 0.0F);
  w.CoeffK(2);
  w.CoeffP(2);
  w.RangeDModeUpdate(1);
  w.ReadPrm();
  w.WritePrm();
  double k = 1, p = 0, div = 1;
  w.WriteAllKP(k, p, div);
  EXPECT_FALSE(w.RangePrmUpdate());
  EXPECT_TRUE(drv->calls.empty());
  EXPECT_TRUE(sim.Commands().empty());
  EXPECT_TRUE(messages.empty());
}

TEST_F(RangeTest, ADriverWithoutRangeMembersLeavesAnEmptyEditorAndEndsNothing) {
  // A model without ranges, then a row without any driver.
  auto plain = PutDriver(12);
  snr->Connected(12);
  ShowAndForget();
  EXPECT_EQ(w.RangePrm.ItemCount(), 0);
  EXPECT_EQ(w.RangePrm.CmdCount(), 0);
  EXPECT_FALSE(w.RangePrmUpdate());
  EXPECT_FLOAT_EQ(w.CoefficientK(0), 0.0F);
  w.CoeffK(1);
  w.RangeDModeUpdate(1);
  w.ReadPrm();
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_EQ(OpenChannel(), 0);
  EXPECT_TRUE(w.Enabled());

  // A row of the ranged model read before: its rows and commands go when the next device has no ranges.
  snr->Connected(10);
  EXPECT_TRUE(w.RangePrmUpdate());
  EXPECT_EQ(w.RangePrm.CmdCount(), 2);
  auto bare = std::make_shared<OvSensor>();
  CurDev() = bare;
  EXPECT_FALSE(w.RangePrmUpdate());
  EXPECT_EQ(w.RangePrm.ItemCount(), 0);
  EXPECT_EQ(w.RangePrm.CmdCount(), 0);
  w.ReadPrm();
  EXPECT_FLOAT_EQ(w.CoefficientP(0), 0.0F);
}

TEST_F(RangeTest, TheHeightFollowsTheEditorAndTheEditorTheWidth) {
  ShowAndForget();
  const double marginX = w.Width() - w.RangePrm.Width();
  const double marginY = w.Height() - w.RangePrm.Height();
  EXPECT_DOUBLE_EQ(marginX, 2 * w.RangePrm.Left() + (w.Width() - w.ScaleWidth()));
  EXPECT_DOUBLE_EQ(marginY, 2 * w.RangePrm.Top() + (w.Height() - w.ScaleHeight()));
  for (double width : {5040.0, 3000.0, 7000.0}) {
    SCOPED_TRACE(width);
    w.InputMove(w.Left(), w.Top(), width, 9000);
    EXPECT_DOUBLE_EQ(w.RangePrm.Width(), width - marginX);
    EXPECT_DOUBLE_EQ(w.Height(), w.RangePrm.Height() + marginY);
  }
  // More ranges: the caller refills and fits the window.
  const double before = w.Height();
  const double editorBefore = w.RangePrm.Height();
  drv->ranges = 4;
  w.RangePrmUpdate();
  w.Form_Resize();
  EXPECT_GT(w.RangePrm.Height(), editorBefore);
  EXPECT_DOUBLE_EQ(w.Height() - before, w.RangePrm.Height() - editorBefore);
}

// The values are the meter's settings: "Один диапазон" cut to "Один" reads as another mode. Beside titles as long as
// the range tables' own, every value, a list's entries included, reads whole on one line at the designed width, at
// a width the operator narrowed it to, and after a read that gave a longer value.
TEST_F(RangeTest, EveryValueReadsWholeOnOneLine) {
  drv->moreRows = [](QRNEdit& ed) {
    ed.AddItem("Верхняя граница, %Qmax", 100.0, stx::Variant::FromLong(QRNItemC::kDouble));
    ed.AddItem("Режим прибора", stx::Variant(std::string("Один")), stx::Variant::FromLong(QRNItemC::kText));
    ed.AddItem("Режим записи", stx::Variant::FromLong(0),
               stx::Variant(stx::Variant::Array{stx::Variant("Один диапазон"), stx::Variant("Много диапазонов")}));
  };
  const auto expectWhole = [this](const std::string& when) {
    int values = 0;
    for (ui::Control* c : w.RangePrm.AllControls()) {
      auto* l = dynamic_cast<ui::Label*>(c);
      if (!l || l->Name() != "lblValue" || !l->Visible() || l->Caption().empty()) continue;
      ++values;
      EXPECT_EQ(l->DisplayLines().size(), 1u) << when << ": \"" << l->Caption() << "\" is broken over lines";
      EXPECT_LE(ui::MeasureTextWidth(l->GetFont(), l->Caption()), l->Width())
          << when << ": \"" << l->Caption() << "\" is wider than its label";
    }
    EXPECT_GE(values, 3) << when;
  };
  ShowAndForget();
  expectWhole("designed");
  w.InputMove(w.Left(), w.Top(), 2000, w.Height());
  expectWhole("narrowed");
  // The list's longer entry chosen, and a read that gives the device's row a value longer than any shown before.
  drv->afterRead = [this] {
    w.RangePrm.Value(static_cast<int16_t>(w.RangePrm.ItemCount() - 1), stx::Variant::FromLong(1));
    w.RangePrm.Value(static_cast<int16_t>(w.RangePrm.ItemCount() - 2),
                     stx::Variant(std::string("Много диапазонов, оба направления")));
  };
  w.InputMove(w.Left(), w.Top(), 2000, w.Height());
  ASSERT_TRUE(w.ReadPrm());
  expectWhole("read");
  EXPECT_LE(w.Width(), ui::ScreenWidth());
}

TEST_F(RangeTest, ThePlaceComesFromSlot33InsideTheScreenAndGoesBackOnClose) {
  const double sw = ui::ScreenWidth(), sh = ui::ScreenHeight();
  struct Case {
    const char* what;
    WinPosRec slot;
    double left, top;  // where the window lands (its width is the slot's)
    double width = 5500;
  };
  const Case cases[] = {
      {"inside", {600, 450, 5500, 2000}, 600, 450},
      {"above and left of the screen", {-900, -300, 5500, 2000}, 0, 0},
      {"beyond the right edge", {float(sw - 1000), 300, 5500, 2000}, sw - 5500, 300},
      {"partly below the bottom", {300, float(sh - 500), 5500, 2000}, 300, -1},
      // The window keeps no height of its own: a slot its load wrote holds none.
      {"no height stored", {100, 200, 6000, 0}, 100, 200, 6000},
      {"wider than the screen", {100, 200, float(sw + 3000), 0}, 0, 200, sw},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinPos()[RangeF::kSlot] = c.slot;
    w.Show();
    EXPECT_DOUBLE_EQ(w.Left(), c.left);
    if (c.top >= 0)
      EXPECT_DOUBLE_EQ(w.Top(), c.top);
    else
      EXPECT_DOUBLE_EQ(w.Top() + w.Height(), sh);
    EXPECT_DOUBLE_EQ(w.Width(), c.width);
    EXPECT_DOUBLE_EQ(w.Height(), w.RangePrm.Height() + (w.Height() - w.ScaleHeight()) + 2 * w.RangePrm.Top())
        << "the height is the editor's, not the slot's";
    // Moved by the operator and closed: the slot takes the place.
    w.InputMove(700, 800, 6000, 0);
    const double h = w.Height();
    ASSERT_TRUE(w.InputClose());
    const WinPosRec& p = WinPos()[RangeF::kSlot];
    EXPECT_EQ(p.Left, 700);
    EXPECT_EQ(p.Top, 800);
    EXPECT_EQ(p.Width, 6000);
    EXPECT_DOUBLE_EQ(p.Height, h);
  }
  // A slot never stored records the designed place at load.
  WinPos()[RangeF::kSlot] = {};
  w.Show();
  EXPECT_EQ(WinPos()[RangeF::kSlot].Width, RangeF::kDesignWidth);
  EXPECT_EQ(WinPos()[RangeF::kSlot].Left, w.Left());
  // Minimised, the window keeps the slot it has.
  w.InputMove(1000, 1000, 4000, 0);
  w.WindowState(ui::vbMinimized);
  ASSERT_TRUE(w.InputClose());
  EXPECT_EQ(WinPos()[RangeF::kSlot].Width, RangeF::kDesignWidth);
}

TEST_F(RangeTest, ClosingMidEditDropsTheEdit) {
  ShowAndForget();
  w.ReadPrm();
  // Ended by the operator, the same edit would reach the driver.
  w.RangePrm.StartEdit(0);
  ui::input::Type(w, "7");
  w.RangePrm.EndEdit(true);
  EXPECT_EQ(drv->changes, (std::vector<std::string>{"0 7"}));
  drv->changes.clear();
  w.RangePrm.StartEdit(1);
  ui::input::Type(w, "8");
  ASSERT_TRUE(w.InputClose());
  EXPECT_TRUE(drv->changes.empty()) << "the driver never saw the half-typed value";
}

TEST_F(RangeTest, DraggedByTheBackgroundAndPrintedByADoubleClick) {
  ShowAndForget();
  w.Move(1000, 1000);
  ASSERT_TRUE(ui::input::MouseDown(w, ui::vbLeftButton, 0, 100, 100));
  EXPECT_TRUE(w.Dragging());
  EXPECT_EQ(w.MousePointer(), ui::vbSizePointer);
  ASSERT_TRUE(ui::input::MouseMove(w, ui::vbLeftButton, 0, 400, 250));
  EXPECT_DOUBLE_EQ(w.Left(), 1300);
  EXPECT_DOUBLE_EQ(w.Top(), 1150);
  ASSERT_TRUE(ui::input::MouseUp(w, ui::vbLeftButton, 0, 400, 250));
  EXPECT_FALSE(w.Dragging());
  EXPECT_EQ(w.MousePointer(), ui::vbDefault);
  // The right button drags nothing.
  ASSERT_TRUE(ui::input::MouseDown(w, ui::vbRightButton, 0, 100, 100));
  EXPECT_FALSE(w.Dragging());

  std::vector<std::string> printed;
  RangeF::SetPrintHook([&](ui::Form& f) { printed.push_back(f.Name()); });
  ASSERT_TRUE(ui::input::DblClick(w));
  RangeF::SetPrintHook(nullptr);
  ASSERT_TRUE(ui::input::DblClick(w));
  EXPECT_EQ(printed, (std::vector<std::string>{"RangeF"}));
}

}  // namespace
}  // namespace rangetest
