// The channel switch of the device line against the simulated counter unit, with simulated devices behind its
// channels answering on the device line only while their channel is switched to it.
#include "counter_fixture.h"
#include "sim/counter/counter_unit.h"
#include "sim/modbus_slave.h"
#include "tests/rig/held_unit_clock.h"

namespace countertest {
namespace {

using stx::sim::CounterUnitSim;
using stx::sim::ModbusSlave;
namespace ui = stx::ui;

const char* const kNoAnswer = "Проблема связи с ЗЛМ:\r\nЗЛМ не отвечает.";

class SwitchTest : public CounterTest {
 protected:
  void SetUp() override {
    CounterTest::SetUp();
    sim.SetDriven();
    DevLine().NumPort(kDevCom);
  }
  // The commands the unit received, each once however many tries it took: an acknowledgement that misses its
  // 45 ms on a loaded machine has the command sent again, five tries at most.
  std::vector<Bytes> Sent() const {
    std::vector<Bytes> once;
    int tries = 0;
    for (const Bytes& c : sim.Commands()) {
      if (!once.empty() && c == once.back()) {
        EXPECT_LT(++tries, 5) << "more than five tries";
        continue;
      }
      once.push_back(c);
      tries = 0;
    }
    return once;
  }
  // Every try as it went out.
  std::vector<Bytes> Tries() const { return sim.Commands(); }
  CounterUnitSim sim{kCounterCom, kDevCom};
  // A starved simulated unit does not miss the windows: the tries counted here are the ones the unit's answers
  // (or its silence) called for.
  rigtest::HeldRig held{sim};
};

TEST_F(SwitchTest, OpeningAnotherChannelClosesTheOpenOneFirst) {
  unit->ChOpen(3, ChannelSwitch::kModeRS232);
  EXPECT_EQ(OpenChannel(), 11 * 256 + 3);
  sim.ClearReceived();
  unit->ChOpen(7, ChannelSwitch::kModeRS485);
  EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x50, 0x03}, {0x60, 0x07, 0x0F}}));
  EXPECT_EQ(OpenChannel(), 3847);
  EXPECT_EQ(sim.SwitchedChannel(), 7);
  EXPECT_EQ(sim.SwitchedMode(), 15);
  // The unit was closed before the switch: it is closed again after it.
  EXPECT_EQ(unit->Status(), ImpCntC::StsOff);
  EXPECT_FALSE(CounterLine().IsOpen());
}

TEST_F(SwitchTest, RepeatedAndChangedRequests) {
  unit->ChOpen(7, 11);
  ASSERT_EQ(OpenChannel(), 11 * 256 + 7);
  ASSERT_TRUE(DevLine().DevStart(250, 30));
  sim.ClearReceived();
  // The same channel in the same mode: nothing is sent and the device line stays as it was.
  unit->ChOpen(7, 11);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(DevLine().IsOpen());
  // The same channel in the other mode: closed, then opened in the new mode; the device line is opened again
  // with its time-outs.
  unit->ChOpen(7, 15);
  EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x50, 0x07}, {0x60, 0x07, 0x0F}}));
  EXPECT_EQ(OpenChannel(), 3847);
  EXPECT_TRUE(DevLine().IsOpen());
  EXPECT_EQ(DevLine().TotalTM(), 250);
  EXPECT_EQ(DevLine().InterTM(), 30);
  // A close (any mode but 11 and 15) through the open code itself never reopens the device line.
  sim.ClearReceived();
  unit->ChOpen(OpenChannel(), 3);
  EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x50, 0x07}}));
  EXPECT_EQ(OpenChannel(), 0);
  EXPECT_FALSE(DevLine().IsOpen());
  // An open while the device line is closed leaves it closed.
  unit->ChOpen(9, 11);
  EXPECT_EQ(OpenChannel(), 11 * 256 + 9);
  EXPECT_FALSE(DevLine().IsOpen());
}

TEST_F(SwitchTest, ClosingAChannelThatIsNotOpenStillSendsTheClose) {
  unit->ChOpen(9, 0);
  EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x50, 0x09}}));
  EXPECT_EQ(OpenChannel(), 0);
}

TEST_F(SwitchTest, ChannelsOutsideTheRangeAreRefusedSilently) {
  bool mark = true;
  ChannelSwitch::SetChannelWindow({[&] { return mark; }, [&](bool v) { mark = v; }});
  unit->MaxNumCh(40);
  unit->ChOpen(41, 11);
  unit->ChOpen(57, 15);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(OpenChannel(), -1);
  EXPECT_FALSE(mark) << "no channel is connected: the window's mark goes";
  // The low byte of the code is the channel.
  unit->ChOpen(15 * 256 + 7, 15);
  EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x60, 0x07, 0x0F}}));
  mark = true;
  unit->ChOpen(OpenChannel(), 15);
  EXPECT_TRUE(mark) << "the early return for the open channel leaves the window alone";
}

TEST_F(SwitchTest, UnansweredSwitchIsTriedFiveTimesThenWarns) {
  sim.SetSilentAcks(-1);
  ui->ExpectMsgBox(ui::Exactly(kNoAnswer), ui::vbOK).WithTitle(ui::Exactly("ChOpen"));
  const auto start = Clock::now();
  unit->ChOpen(7, 15);
  const long long took = MsSince(start);
  EXPECT_EQ(OpenChannel(), -1);
  ASSERT_TRUE(sim.WaitReceived(15, 2000)) << "the last try reaches the unit";
  EXPECT_EQ(Tries(), std::vector<Bytes>(5, Bytes{0x60, 0x07, 0x0F}));
  EXPECT_GE(took, 5 * 45);
  EXPECT_LT(took, 15000);
  ASSERT_EQ(ui->Boxes().size(), 1u);
  EXPECT_EQ(ui->Boxes()[0].buttons, ui::vbExclamation | ui::vbSystemModal);
  // -1 counts as no channel: the next open sends no close first.
  sim.SetSilentAcks(0);
  sim.ClearReceived();
  unit->ChOpen(7, 15);
  EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x60, 0x07, 0x0F}}));
  EXPECT_EQ(OpenChannel(), 3847);
}

TEST_F(SwitchTest, AFailedCloseOfThePreviousChannelStopsTheOpen) {
  unit->ChOpen(3, 11);
  sim.ClearReceived();
  sim.SetSilentAcks(-1);
  ui->ExpectMsgBox(ui::Exactly(kNoAnswer), ui::vbOK).WithTitle(ui::Exactly("ChOpen"));
  unit->ChOpen(7, 15);
  ASSERT_TRUE(sim.WaitReceived(10, 2000)) << "the last try reaches the unit";
  EXPECT_EQ(Tries(), std::vector<Bytes>(5, Bytes{0x50, 0x03}));
  EXPECT_EQ(OpenChannel(), -1);
}

TEST_F(SwitchTest, AWrongAcknowledgementFailsItsTry) {
  sim.SetWrongSwitchAcks(1);
  unit->ChOpen(7, 15);
  // The wrong pair fails the first try; the second is answered rightly, unless a loaded machine lets its answer
  // miss the window, which costs a further try of the five.
  const std::vector<Bytes> tries = Tries();
  EXPECT_GE(tries.size(), 2u);
  EXPECT_LE(tries.size(), 5u);
  EXPECT_EQ(tries, std::vector<Bytes>(tries.size(), Bytes{0x60, 0x07, 0x0F}));
  EXPECT_EQ(OpenChannel(), 3847);
}

TEST_F(SwitchTest, ADeviceLineThatCannotReopenClosesTheChannelAgain) {
  ASSERT_TRUE(DevLine().DevStart(300, 20));
  ComPortNames().clear();
  ComPortNames().push_back(std::to_string(kCounterCom));
  ui->ExpectMsgBox(ui::Exactly("На компьютере не найден СОМ212"), ui::vbOK).WithTitle(ui::Exactly("ChOpen"));
  unit->ChOpen(7, 15);
  EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x60, 0x07, 0x0F}, {0x50, 0x07}}));
  EXPECT_EQ(OpenChannel(), -1);
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_EQ(sim.SwitchedChannel(), 0);
}

TEST_F(SwitchTest, AnUnopenableUnitShowsOnlyItsOwnBox) {
  ASSERT_TRUE(DevLine().DevStart(300, 20));
  CounterLine().NumPort(kAbsentCom);
  ui->ExpectMsgBox(ui::Containing("Проблема связи с ЗЛМ!"), ui::vbOK).WithTitle(ui::Exactly("Связь с ЗЛМ"));
  unit->ChOpen(7, 15);
  EXPECT_EQ(OpenChannel(), -1);
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SwitchTest, AnOpenUnitStaysOpen) {
  ASSERT_TRUE(unit->ICOpen());
  unit->ChOpen(7, 15);
  EXPECT_EQ(OpenChannel(), 3847);
  EXPECT_EQ(unit->Status(), ImpCntC::StsWait);
  EXPECT_TRUE(CounterLine().IsOpen());
}

// A device answers a ModBus read on the device line only while its channel is switched to it.
TEST_F(SwitchTest, ADeviceBehindItsChannelAnswersOnlyWhileSwitched) {
  ModbusSlave dev7{0, 1}, dev9{0, 1};
  dev7.SetHoldings(10, {0x0707});
  dev9.SetHoldings(10, {0x0909});
  ASSERT_TRUE(sim.AttachDevice(7, dev7.SlavePath()));
  ASSERT_TRUE(sim.AttachDevice(9, dev9.SlavePath()));
  Bytes read{1, 3, 0, 10, 0, 1};
  stx::sim::AppendCrc(read);
  auto ask = [&] {
    // The bracket of a device operation: the line opens after the switch and closes before the close.
    Bytes ans;
    if (!DevLine().DevStart(stx::sim::kReplyBoundMs, 20)) return Bytes{0xEE};
    const int16_t n = DevLine().AskModBus(read, ans, 1, true, 0);
    DevLine().DevStop();
    return n > 0 ? ans : Bytes{};
  };
  auto value = [](const Bytes& ans) { return ans.size() >= 5 ? ans[3] * 256 + ans[4] : -1; };

  EXPECT_TRUE(ask().empty()) << "no channel switched";
  unit->ChOpen(7, 15);
  ASSERT_EQ(OpenChannel(), 3847);
  EXPECT_EQ(value(ask()), 0x0707);
  unit->ChOpen(9, 15);
  ASSERT_EQ(OpenChannel(), 15 * 256 + 9);
  EXPECT_EQ(value(ask()), 0x0909);
  unit->ChOpen(OpenChannel(), 0);
  ASSERT_EQ(OpenChannel(), 0);
  EXPECT_TRUE(ask().empty()) << "channel closed again";
  EXPECT_EQ(dev7.RequestCount(), 1u);
  EXPECT_EQ(dev9.RequestCount(), 1u);
}

// A device wired to one link of its channel is reached only when the switch connects that link; a device wired to
// any link (scales, converters) in either mode.
TEST_F(SwitchTest, ADeviceWiredToALinkAnswersOnlyInThatLinksMode) {
  struct Case {
    CounterUnitSim::Link link;
    bool rs232, rs485;
  } cases[] = {{CounterUnitSim::Link::RS232, true, false},
               {CounterUnitSim::Link::RS485, false, true},
               {CounterUnitSim::Link::Any, true, true}};
  Bytes read{1, 3, 0, 10, 0, 1};
  stx::sim::AppendCrc(read);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.link));
    ModbusSlave dev{0, 1};
    dev.SetHoldings(10, {0x1616});
    ASSERT_TRUE(sim.AttachDevice(16, dev.SlavePath(), c.link));
    auto answers = [&](int mode) {
      unit->ChOpen(16, mode);
      if (OpenChannel() != mode * 256 + 16) return false;
      Bytes ans;
      if (!DevLine().DevStart(stx::sim::kReplyBoundMs, 20)) return false;
      const int16_t n = DevLine().AskModBus(read, ans, 1, true, 0);
      DevLine().DevStop();
      return n > 0 && ans.size() >= 5 && ans[3] == 0x16;
    };
    EXPECT_EQ(answers(ChannelSwitch::kModeRS485), c.rs485);
    EXPECT_EQ(answers(ChannelSwitch::kModeRS232), c.rs232);
    EXPECT_EQ(answers(ChannelSwitch::kModeRS485), c.rs485) << "the RS-232 answer did not wire it for good";
    unit->ChOpen(OpenChannel(), 0);
  }
}

}  // namespace
}  // namespace countertest
