// The counter unit's receiver and its cycle commands, with the test itself as the unit: the bytes the unit would
// send are written to the far end of the counter line's pseudo-terminal.
#include <cstdint>
#include <span>

#include "counter_fixture.h"
#include "native/timing/tmdiff.h"
#include "rig/impcntc_receiver.h"
#include "sim/pty_pair.h"

namespace countertest {
namespace {

using stx::sim::PtyPair;
namespace ui = stx::ui;

class ReceiverTest : public CounterTest {
 protected:
  // Starts a timed cycle without the preliminary commands: the only byte sent is the start byte.
  void StartCycle(uint8_t startByte = 0x81) {
    unit->PrmUp(false);
    ASSERT_TRUE(unit->ICStart());
    sentStart = far.Read(500);
    if (startByte == 0) return;
    Send({startByte});
    ASSERT_TRUE(PumpUntil([&] { return unit->Status() == ImpCntC::StsWork; }, 2000));
  }
  void Send(const Bytes& b) { ASSERT_TRUE(far.Write(b)); }
  // Sends the bytes and lets the program take them.
  void Feed(const Bytes& b, int ms = 60) {
    Send(b);
    Pump(ms);
  }
  PtyPair far{kCounterCom};
  Bytes sentStart;  // what the start put on the line
};

TEST_F(ReceiverTest, CountPacketsAddUpPerChannel) {
  StartCycle();
  EXPECT_EQ(sentStart, Bytes{0x10}) << "the timed start alone";
  Feed(Concat({Packet(5, 100), Packet(5, 16383), Packet(6, 1)}));
  EXPECT_EQ(unit->GetCntOne(5), 16483);
  EXPECT_EQ(unit->GetCntOne(6), 1);
  // Only the low seven bits of L and H count.
  Feed({7, 0x81, 0x80, 7 ^ 0x81 ^ 0x80});
  EXPECT_EQ(unit->GetCntOne(7), 1);
}

TEST_F(ReceiverTest, PacketsThatFailTheirChecksChangeNothing) {
  unit->MaxNumCh(40);
  StartCycle();
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"bad check byte", Packet(5, 100, true)},
      {"channel 57", Packet(57, 100)},
      {"channel above MaxNumCh", Packet(41, 100)},
      {"bytes that begin no packet", {0x00, 57, 0x7F, 0x83, 0x89, 0x8C, 0xFF}},
  };
  for (const Case& c : cases) {
    unit->ClearCnt();
    rec.events.clear();
    // A good packet after the bad bytes is read again from its first byte.
    Feed(Concat({c.bytes, Packet(5, 3)}));
    EXPECT_EQ(unit->GetCntOne(5), 3) << c.what;
    EXPECT_EQ(unit->GetCntOne(41), 0) << c.what;
    EXPECT_TRUE(rec.events.empty()) << c.what;
    EXPECT_EQ(unit->Status(), ImpCntC::StsWork) << c.what;
  }
}

TEST_F(ReceiverTest, StartByte0x82SendsCountsToBank2) {
  StartCycle(0x82);
  Feed(Packet(5, 100));
  EXPECT_EQ(unit->GetCntOne(133), 100);
  EXPECT_EQ(unit->GetCntOne(5), 0);
  EXPECT_EQ(unit->GetCntOne(100), 0);
  // A 0x81 marker selects bank 1 again.
  Feed(Concat({{0x81}, Packet(5, 7)}));
  EXPECT_EQ(unit->GetCntOne(5), 7);
  EXPECT_EQ(unit->GetCntOne(133), 100);
}

TEST_F(ReceiverTest, OnlyMarker0x81RaisesICGetImpOncePerChunk) {
  StartCycle(0x81);
  EXPECT_EQ(rec.events, std::vector<std::string>{"ICGetImp"});
  rec.events.clear();
  Feed(Concat({{0x81}, Packet(1, 10), Packet(2, 20)}));
  EXPECT_EQ(rec.events, std::vector<std::string>{"ICGetImp"});
  rec.events.clear();
  Feed(Concat({{0x82}, Packet(1, 10)}));
  Feed({0x82});
  EXPECT_TRUE(rec.events.empty());
  // A 0x82 marker after a 0x81 one in the same chunk clears the pending mark.
  Feed({0x81, 0x82});
  EXPECT_TRUE(rec.events.empty());
  Feed({0x81});
  EXPECT_EQ(rec.events, std::vector<std::string>{"ICGetImp"});
}

TEST_F(ReceiverTest, AlarmsRaiseErrorThenStoppedAndCloseTheLine) {
  struct Case {
    uint8_t alarm;
    const char* text;
  };
  for (const Case& c : {Case{0x8A, "Неправильное положение перекидного устройства"},
                        Case{0x8B, "Переполнение мерного бака"}}) {
    rec.events.clear();
    colors.clear();
    RunActiveFlag() = true;
    StartCycle();
    rec.events.clear();
    Feed(Concat({Packet(3, 5), {c.alarm}, Packet(3, 5)}));
    EXPECT_EQ(rec.events, (std::vector<std::string>{std::string("ICError 1 ") + c.text, "ICStopped False"}));
    EXPECT_EQ(unit->Status(), ImpCntC::StsOff);
    EXPECT_FALSE(CounterLine().IsOpen());
    EXPECT_EQ(unit->GetCntOne(3), 5) << "bytes after the alarm are dropped";
    // Tinted at the start, back to normal at the alarm.
    EXPECT_EQ(colors, (std::vector<int32_t>{SplMainM::kMainColorCounting, SplMainM::kMainColorIdle}));
    EXPECT_FALSE(RunActiveFlag());
    unit->ClearCnt();
  }
}

TEST_F(ReceiverTest, AlarmWithEventsOffLeavesTheLineOpen) {
  StartCycle();
  unit->GenEvents(false);
  rec.events.clear();
  Feed({0x8B});
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(unit->Status(), ImpCntC::StsWait);
  EXPECT_TRUE(CounterLine().IsOpen());
}

TEST_F(ReceiverTest, CycleEndGivesTheWorkTime) {
  struct Case {
    Bytes w;
    bool goodCheck;
    double seconds;
    const char* event;
  };
  const Case cases[] = {
      {{0x74, 0xEB, 0x00}, true, 60275 * kTick, "ICStopped True"},
      {{0x74, 0xEB, 0x00}, false, 60275 * kTick, "ICStopped False"},
      {{0, 0, 0}, true, -kTick, "ICStopped True"},
  };
  for (const Case& c : cases) {
    StartCycle();
    rec.events.clear();
    const uint8_t x = 0x80 ^ c.w[0] ^ c.w[1] ^ c.w[2] ^ (c.goodCheck ? 0 : 0x10);
    Feed(Concat({Packet(9, 4), {0x80}, c.w, {x}}));
    EXPECT_EQ(rec.events, std::vector<std::string>{c.event});
    EXPECT_NEAR(unit->GetWorkTime(), c.seconds, 1e-9);
    EXPECT_EQ(unit->Status(), ImpCntC::StsWait);
    EXPECT_TRUE(CounterLine().IsOpen());
  }
}

TEST_F(ReceiverTest, StopWithoutAnyMarkerClosesTheLineWithoutAStopByte) {
  StartCycle(0);
  ASSERT_EQ(unit->Status(), ImpCntC::StsStart);
  EXPECT_TRUE(unit->ICStop());
  EXPECT_EQ(unit->Status(), ImpCntC::StsOff);
  EXPECT_FALSE(CounterLine().IsOpen());
  EXPECT_TRUE(far.Read(100).empty());
  EXPECT_TRUE(rec.events.empty());
}

TEST_F(ReceiverTest, UnansweredStopEndsInAnError) {
  RunStartMode() = 1;
  TmWaitStop() = 300;
  StartCycle();
  ASSERT_EQ(sentStart, Bytes{0x03}) << "the tank start byte";
  rec.events.clear();
  const auto marker = Clock::now();
  EXPECT_FALSE(unit->ICStop());
  const long long took = MsSince(marker);
  EXPECT_EQ(far.Read(100), Bytes{0x04});
  // The stop goes out 250 ms after the marker at the earliest, then the unit is given TmWaitStop.
  EXPECT_GE(took, 500);
  EXPECT_LT(took, 10000);
  EXPECT_EQ(rec.events, std::vector<std::string>{"ICError 1 ICStop: - ЗЛМ не отвечает!"});
  EXPECT_EQ(unit->Status(), ImpCntC::StsOff);
  EXPECT_FALSE(CounterLine().IsOpen());
}

TEST_F(ReceiverTest, RestartAfterAnOverdueStopOpensTheLineAgain) {
  StartCycle(0);
  // The internal stop finds no marker and closes the line; the new start byte goes out on a line opened again.
  EXPECT_TRUE(unit->ICStart());
  EXPECT_EQ(far.Read(300), Bytes{0x10});
  EXPECT_EQ(unit->Status(), ImpCntC::StsStart);
  EXPECT_TRUE(CounterLine().IsOpen());
  EXPECT_TRUE(rec.events.empty());
}

TEST_F(ReceiverTest, CountArraysAreCopiedWithinTheirBounds) {
  StartCycle(0x81);
  Feed(Concat({Packet(1, 11), Packet(5, 55), Packet(56, 560), {0x82}, Packet(5, 1055), Packet(12, 1012)}));
  // The run manager's array: MinNumCh .. MaxNumCh + 128, both banks.
  std::vector<int32_t> all(184, -7);
  unit->GetCntArr(all, 1, -1, -1);
  EXPECT_EQ(all[1 - 1], 11);
  EXPECT_EQ(all[5 - 1], 55);
  EXPECT_EQ(all[56 - 1], 560);
  EXPECT_EQ(all[133 - 1], 1055);
  EXPECT_EQ(all[140 - 1], 1012);
  EXPECT_EQ(all[100 - 1], -7) << "indexes between the banks are not written";
  // The calibration window's array over current-input channels 5..12 plus 128: bank 2 only.
  std::vector<int32_t> cal(8, -7);
  unit->GetCntArr(cal, 133, -1, -1);
  EXPECT_EQ(cal, (std::vector<int32_t>{1055, 0, 0, 0, 0, 0, 0, 1012}));
  // An array shorter than the range asked for gets only the indexes it holds.
  std::vector<int32_t> small(3, -7);
  unit->GetCntArr(small, 4, 1, 184);
  EXPECT_EQ(small, (std::vector<int32_t>{0, 55, 0}));
  std::vector<int32_t> none(2, -7);
  unit->GetCntArr(none, 300, -1, -1);
  EXPECT_EQ(none, (std::vector<int32_t>{-7, -7}));
  // Single counters: only channels in range, in either bank.
  for (int32_t index : {-123, 0, 57, 100, 128, 185, 261, 389})
    EXPECT_EQ(unit->GetCntOne(index), 0) << index;
  EXPECT_EQ(unit->GetCntOne(184), 0);
  EXPECT_EQ(unit->GetCntOne(140), 1012);
  unit->ClearCnt();
  EXPECT_EQ(unit->GetCntOne(140), 0);
  EXPECT_EQ(unit->GetCntOne(5), 0);
}

// ---- the receiver alone ----

// The unit clock hands out the low 32 bits of a millisecond count, so it wraps (after 24.8 days past its top): a
// marker seen just before that is due just after it.
TEST(ImpCntReceiver, TheNextMarkerIsDueAcrossTheClocksWrap) {
  ImpCntReceiver rx;
  rx.mStatus = ImpCntReceiver::StsStart;
  bool runEnded = false;
  const uint8_t start[] = {0x81};
  const uint8_t marker[] = {0x82};
  struct Case {
    std::span<const uint8_t> bytes;
    int32_t now;
  };
  for (const Case& c : {Case{start, INT32_MAX - 100}, Case{marker, INT32_MAX}, Case{marker, -1}}) {
    EXPECT_EQ(rx.ParseInput(c.bytes, c.now, runEnded), 0) << c.now;
    EXPECT_EQ(rx.mStatus, ImpCntReceiver::StsWork) << c.now;
    EXPECT_EQ(TmDiff(rx.mNextMarker, c.now), ImpCntReceiver::kMarkerPeriodMs) << c.now;
  }
  EXPECT_FALSE(runEnded);
}

// ---- properties without a line ----

TEST(ImpCntCProperties, MeasuringTimeTickAndChannelRange) {
  ImpCntC u;
  struct TimeCase {
    double set, stored;
  };
  for (const TimeCase& c : {TimeCase{200, 200}, TimeCase{200.5, 200.5}, TimeCase{0, 16200}, TimeCase{-5, 16200},
                            TimeCase{20000, 16200}, TimeCase{16200, 16200}})
  {
    u.TimeLng(c.set);
    EXPECT_EQ(u.TimeLng(), c.stored) << c.set;
  }
  EXPECT_DOUBLE_EQ(u.TimeCvt(), 1.001245);
  u.TimeCvt(10);
  u.TimeCvt(0.1);
  EXPECT_DOUBLE_EQ(u.TimeCvt(), 1.001245);
  u.TimeCvt(2);
  EXPECT_DOUBLE_EQ(u.TimeCvt(), 2);

  u.MaxNumCh(40);
  u.MinNumCh(60);
  EXPECT_EQ(u.MinNumCh(), 56);
  EXPECT_EQ(u.MaxNumCh(), 56);
  u.MinNumCh(-3);
  EXPECT_EQ(u.MinNumCh(), 1);
  u.MaxNumCh(0);
  EXPECT_EQ(u.MinNumCh(), 1);
  EXPECT_EQ(u.MaxNumCh(), 1);
  EXPECT_EQ(u.Status(), ImpCntC::StsOff);
  EXPECT_TRUE(u.ReceiveBuff().empty());
}

// ---- opening ----

TEST_F(CounterTest, AnAbsentPortShowsTheOpenBoxAndTheStartBox) {
  CounterLine().NumPort(kAbsentCom);
  ui->ExpectMsgBox(ui::Exactly("Проблема связи с ЗЛМ!\r\n\r\nНа компьютере не найден СОМ250"), ui::vbOK)
      .WithTitle(ui::Exactly("Связь с ЗЛМ"))
      .Times(2);
  ui->ExpectMsgBox(ui::Exactly("Счетчик не отвечает"), ui::vbOK).WithTitle(ui::Exactly("Старт счетчика"));
  EXPECT_FALSE(unit->ICOpen());
  EXPECT_FALSE(unit->ICStart());
  EXPECT_EQ(unit->Status(), ImpCntC::StsOff);
  ASSERT_EQ(ui->Boxes().size(), 3u);
  EXPECT_EQ(ui->Boxes()[0].buttons, ui::vbExclamation | ui::vbSystemModal);
  EXPECT_EQ(ui->Boxes()[2].buttons, ui::vbExclamation | ui::vbSystemModal);
}

class LineOpen : public CounterTest {
 protected:
  PtyPair far{kCounterCom};
};

TEST_F(LineOpen, OpenAndCloseFollowTheLine) {
  EXPECT_TRUE(unit->ICOpen());
  EXPECT_EQ(unit->Status(), ImpCntC::StsWait);
  EXPECT_TRUE(CounterLine().IsOpen());
  EXPECT_EQ(CounterLine().CommP().RThreshold(), 1);
  EXPECT_TRUE(unit->ICClose());
  EXPECT_EQ(unit->Status(), ImpCntC::StsOff);
  EXPECT_FALSE(CounterLine().IsOpen());
  // A line closed behind the unit's back is opened again rather than written to.
  EXPECT_TRUE(unit->ICOpen());
  CounterLine().DevStop();
  EXPECT_TRUE(unit->ICOpen());
  EXPECT_TRUE(CounterLine().IsOpen());
  // Taking a new line closes it and counts the unit as closed.
  unit->RS232(CounterLinePtr());
  EXPECT_FALSE(CounterLine().IsOpen());
  EXPECT_EQ(unit->Status(), ImpCntC::StsOff);
}

}  // namespace
}  // namespace countertest
