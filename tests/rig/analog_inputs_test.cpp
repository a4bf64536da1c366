// The counter unit's analogue inputs against the simulated unit: the transducers' readings into the water state,
// the faulty replies and the operator's repeat, a transducer reading 0, a running cycle left alone, a line error
// while the reply is collected; the simulated unit's faulty replies on the wire; the reply check from a table.
// The clock is driven: the ten-second wait for a transducer passes without real waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/splmainm.h"
#include "base/water.h"
#include "counter_fixture.h"
#include "link/counter/rs232c.h"
#include "platform/serial/serial.h"
#include "platform/timing/timing.h"
#include "platform/ui/testing/ui_testing.h"
#include "rig/analog_reply.h"
#include "rig/impcntc.h"
#include "rig/rulm.h"
#include "runs/run_globals.h"
#include "sim/counter/counter_unit.h"
#include "sim/peer.h"
#include "tests/rig/held_unit_clock.h"

namespace countertest {
namespace {

using stx::sim::CounterUnitSim;
namespace ui = stx::ui;

// Readings of the rig's water under the default scalings (4..20 mA over 0..100 °C and 0..0.16 MPa, inputs of
// 800 Hz zero and 5280 Hz span): 7.2 mA is 2700.8 Hz, 17 mA is 5288 Hz.
constexpr uint16_t kTempReading = 27008;   // 20 °C
constexpr uint16_t kPressReading = 52880;  // 0.13 MPa
constexpr const char* kTitle = "Измерение температуры";

// The simulated unit's line opened as the tests talk to it: a read ends once the line stays quiet for 30 ms after
// what came.
bool OpenUnitLine(stx::serial::Port& port, CounterUnitSim& unit) {
  if (port.OpenPath(unit.CounterPath()) != stx::serial::OpenResult::Ok) return false;
  stx::serial::Timeouts t;
  t.ReadIntervalTimeout = 30;
  t.ReadTotalTimeoutConstant = stx::sim::kReplyBoundMs;
  port.SetTimeouts(t);
  return true;
}

std::string ErrorBox(const std::string& error) {
  return "Ошибка чтения температуры!" + error + "\r\n\r\nПовторить измерение?";
}
const std::string kWaitBox =
    "Нужно немного подождать (~10 секунд).\r\nПросто нажмите кнопку \"Ok\"\r\n - программа сама в нужный момент "
    "выйдет из режима ожидания.";
const std::string kZeroFaultBox =
    "С измерением температуры что-то не так.\r\nСообщите, пожалуйста, разработчику\r\nо том, что получили это "
    "сообщение.";

// The counter unit on a fresh counter line, the water state at its start values with the formulas registered,
// and the transducers on inputs 1 and 2 with the scalings the settings reader derives from the defaults.
class WaterInputs : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    ResetRunGlobals();
    RefreshComPortNames();
    ResetCounterLine();
    CounterLine().NumPort(kCounterCom);
    unit = ResetCounterUnit();
    unit->Advise(&rec);
    SplPubV::Water() = SplPubV::WaterState{};
    SplPubV::Ambient() = SplPubV::AmbientState{};
    SplPubV::Inputs() = SplPubV::InputsState{};
    RulM::Register();
    SplPubV::ComputeWaterState();
    ConfigureInputs(1, 2);
  }
  void TearDown() override {
    SplMainM::SetMainEnabler(nullptr);
    SplMainM::SetBusy(false);
    unit->Unadvise(&rec);
    unit->RS232(nullptr);
    ResetCounterLine();
    SplPubV::SetWaterFormulas({});
    SplPubV::Inputs() = SplPubV::InputsState{};
  }
  static void ConfigureInputs(int32_t tempInput, int32_t pressInput) {
    SplPubV::InputsState& in = SplPubV::Inputs();
    in.TempInput() = tempInput;
    in.PressInput() = pressInput;
    for (SplPubV::ScaleRec* rec : {&in.TempInScale, &in.PressInScale}) {
      if (rec->Input < 1) continue;
      rec->Zero = in.InputRanges[rec->Input - 1].Zero;
      rec->Span = in.InputRanges[rec->Input - 1].Span;
      SplMainM::CalcLineCoeff(*rec);
    }
  }
  // Lets the event loop run (in real time) until pred holds or ms have passed.
  static bool PumpUntil(const std::function<bool()>& pred, int ms) {
    const auto start = Clock::now();
    while (!pred()) {
      if (MsSince(start) > ms) return false;
      ui::DoEvents();
      stx::Sleep(2);
    }
    return true;
  }
  static void ExpectWaterState(double t, double p) {
    const SplPubV::WaterState& w = SplPubV::Water();
    EXPECT_NEAR(w.WaterTemp, t, 1e-9);
    EXPECT_NEAR(w.WaterPressure, p, 1e-12);
    EXPECT_DOUBLE_EQ(w.WaterSoundSpeed, RulM::WaterSoundSpeed(w.WaterTemp));
    EXPECT_DOUBLE_EQ(w.WaterViscosity, RulM::WaterKinVisc(w.WaterTemp));
    EXPECT_DOUBLE_EQ(w.WaterDensity, RulM::WaterDensity(w.WaterTemp, 0.101325 + w.WaterPressure) / 1000);
  }
  static std::vector<double> WaterValues() {
    const SplPubV::WaterState& w = SplPubV::Water();
    return {w.WaterTemp, w.WaterPressure, w.WaterSoundSpeed, w.WaterViscosity, w.WaterDensity};
  }
  static std::vector<int32_t> Raw() { return {SplPubV::Inputs().InputRaw[0], SplPubV::Inputs().InputRaw[1]}; }

  stx::sim::MissingPort absent{kAbsentCom};  // before SetUp looks at the ports
  std::shared_ptr<ImpCntC> unit;
  Recorder rec;
};

class OnSimulatedUnit : public WaterInputs {
 protected:
  void SetUp() override {
    WaterInputs::SetUp();
    sim.SetDriven();
    sim.SetAnalogInputs(kTempReading, kPressReading);
  }
  // Analogue requests the unit has received (after the bytes have had time to arrive).
  int Requests() {
    PumpUntil([] { return false; }, 30);
    int n = 0;
    for (const Bytes& c : sim.Commands()) n += c == Bytes{0x75};
    return n;
  }
  CounterUnitSim sim{kCounterCom};
  // The acknowledgement windows are not what these tests check.
  rigtest::HeldRig held{sim};
};

TEST_F(OnSimulatedUnit, DefaultScalingReadingsGiveTheRigWater) {
  ASSERT_EQ(unit->Status(), ImpCntC::StsOff);
  EXPECT_TRUE(unit->GetFRTrmr());
  EXPECT_EQ(Raw(), (std::vector<int32_t>{kTempReading, kPressReading}));
  ExpectWaterState(20, 0.13);
  EXPECT_NEAR(SplPubV::Water().WaterDensity, RulM::WaterDensity(20, 0.231325) / 1000, 1e-15);
  EXPECT_EQ(Requests(), 1);
  // The closed counter line was opened for the exchange and closed again.
  EXPECT_EQ(unit->Status(), ImpCntC::StsOff);
  EXPECT_FALSE(CounterLine().IsOpen());
  EXPECT_EQ(unit->ReceiveBuff(), (Bytes{0x90, 0x80, 0x69, 0x90, 0xCE, 0x90 ^ 0x80 ^ 0x69 ^ 0x90 ^ 0xCE}));

  // An open line stays open; the readings follow the transducers.
  ASSERT_TRUE(unit->ICOpen());
  sim.SetAnalogInputs(28064, 29120);  // 22.5 °C (7.6 mA), 0.04 MPa (8 mA)
  EXPECT_TRUE(unit->GetFRTrmr());
  ExpectWaterState(22.5, 0.04);
  EXPECT_EQ(unit->Status(), ImpCntC::StsWait);
  EXPECT_TRUE(CounterLine().IsOpen());
  EXPECT_TRUE(ui->Boxes().empty());
}

TEST_F(OnSimulatedUnit, InputsAreTakenAsConfigured) {
  struct Case {
    const char* what;
    int32_t tempInput, pressInput;
    uint16_t in1, in2;
    double t, p;  // the water afterwards
    bool computed;
  };
  const Case cases[] = {
      {"inputs swapped", 2, 1, kPressReading, kTempReading, 20, 0.13, true},
      {"temperature only: the hand-set pressure stays", 1, 0, kTempReading, kPressReading, 20, 0.13, true},
      {"temperature only, the unused input reads 0", 1, 0, 23840, 0, 12.5, 0.13, true},
      {"pressure only: the hand-set temperature stays", 0, 2, 0, 29120, 22, 0.04, true},
      {"no transducers: only the raw readings", 0, 0, 12345, 0, 22, 0.13, false},
  };
  for (const Case& c : cases) {
    SplPubV::Water() = SplPubV::WaterState{};
    SplPubV::ComputeWaterState();
    const std::vector<double> before = WaterValues();
    ConfigureInputs(c.tempInput, c.pressInput);
    sim.SetAnalogInputs(c.in1, c.in2);
    EXPECT_TRUE(unit->GetFRTrmr()) << c.what;
    EXPECT_EQ(Raw(), (std::vector<int32_t>{c.in1, c.in2})) << c.what;
    if (c.computed) {
      SCOPED_TRACE(c.what);
      ExpectWaterState(c.t, c.p);
    } else {
      EXPECT_EQ(WaterValues(), before) << c.what;
    }
  }
  EXPECT_TRUE(ui->Boxes().empty());
}

TEST_F(OnSimulatedUnit, FaultyRepliesAskWhetherToRepeat) {
  struct Case {
    const char* what;
    unsigned faults;
    std::string error;
  };
  const Case cases[] = {
      {"short reply", CounterUnitSim::kAnalogShort, "\r\nСлишком короткий ответ Len(ReceiveLog)=5"},
      {"four bytes after 0x90", CounterUnitSim::kAnalogLeadByte | CounterUnitSim::kAnalogShort,
       "\r\nНеверная длина: 5-1 <> 5&"},
      {"six bytes after 0x90", CounterUnitSim::kAnalogExtraByte, "\r\nНеверная длина: 6-0 <> 5&"},
      {"bad check byte", CounterUnitSim::kAnalogBadXor, "\r\nОшибка контрольной суммы"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No: nothing of the water state changes.
    SplPubV::Water() = SplPubV::WaterState{};
    SplPubV::ComputeWaterState();
    SplPubV::Inputs().InputRaw[0] = SplPubV::Inputs().InputRaw[1] = 7;
    const std::vector<double> before = WaterValues();
    sim.ClearReceived();
    ui->ClearBoxes();
    sim.SetAnalogFault(c.faults, 1);
    ui->ExpectMsgBox(ui::Exactly(ErrorBox(c.error)), ui::vbNo).WithTitle(ui::Exactly(kTitle));
    EXPECT_FALSE(unit->GetFRTrmr());
    EXPECT_EQ(WaterValues(), before);
    EXPECT_EQ(Raw(), (std::vector<int32_t>{7, 7}));
    EXPECT_EQ(Requests(), 1);
    ASSERT_EQ(ui->Boxes().size(), 1u);
    EXPECT_EQ(ui->Boxes()[0].buttons, ui::vbYesNo | ui::vbSystemModal);
    EXPECT_FALSE(CounterLine().IsOpen());

    // Yes: the request goes out again, and its good reply is taken.
    sim.ClearReceived();
    sim.SetAnalogFault(c.faults, 1);
    ui->ExpectMsgBox(ui::Exactly(ErrorBox(c.error)), ui::vbYes).WithTitle(ui::Exactly(kTitle));
    EXPECT_TRUE(unit->GetFRTrmr());
    EXPECT_EQ(Requests(), 2);
    EXPECT_EQ(Raw(), (std::vector<int32_t>{kTempReading, kPressReading}));
    ExpectWaterState(20, 0.13);
  }
}

TEST_F(OnSimulatedUnit, AZeroReadingIsWaitedOutOnce) {
  std::vector<bool> enabled;
  SplMainM::SetMainEnabler([&](bool e) { enabled.push_back(e); });
  sim.SetAnalogFault(CounterUnitSim::kAnalogZero, 1);
  ui->ExpectMsgBox(ui::Exactly(kWaitBox), ui::vbOK).WithTitle(ui::Exactly(kTitle));
  const int64_t t0 = ui::NowMs();
  EXPECT_TRUE(unit->GetFRTrmr());
  // The next request goes out 10.1 s after the first one (on the driven clock).
  const int64_t waited = ui::NowMs() - t0;
  EXPECT_GE(waited, 10100);
  EXPECT_LE(waited, 10300);
  EXPECT_EQ(Requests(), 2);
  ExpectWaterState(20, 0.13);
  ASSERT_EQ(ui->Boxes().size(), 1u);
  EXPECT_EQ(ui->Boxes()[0].buttons, ui::vbOKOnly) << "neither system-modal nor a question";
  // The main window is disabled while the program waits, and enabled again after.
  EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
  EXPECT_FALSE(SplMainM::GetBusy());
}

TEST_F(OnSimulatedUnit, ASecondZeroReadingIsAFault) {
  SplMainM::SetBusy(true);  // the caller's busy flag is left as it was
  SplPubV::Inputs().InputRaw[0] = 5;
  const std::vector<double> before = WaterValues();
  sim.SetAnalogFault(CounterUnitSim::kAnalogZero, 2);
  ui->ExpectMsgBox(ui::Exactly(kWaitBox), ui::vbOK).WithTitle(ui::Exactly(kTitle));
  ui->ExpectMsgBox(ui::Exactly(kZeroFaultBox), ui::vbOK).WithTitle(ui::Exactly(kTitle));
  EXPECT_FALSE(unit->GetFRTrmr());
  EXPECT_EQ(Requests(), 2);
  EXPECT_EQ(WaterValues(), before);
  EXPECT_EQ(Raw(), (std::vector<int32_t>{0, 0})) << "the raw readings are kept even so";
  ASSERT_EQ(ui->Boxes().size(), 2u);
  EXPECT_EQ(ui->Boxes()[1].buttons, ui::vbExclamation | ui::vbSystemModal);
  EXPECT_TRUE(SplMainM::GetBusy());
  EXPECT_FALSE(CounterLine().IsOpen());
}

TEST_F(OnSimulatedUnit, ARunningCycleIsLeftAlone) {
  unit->TimeLng(1);
  ASSERT_TRUE(unit->ICStart());
  ASSERT_TRUE(PumpUntil([&] { return unit->Status() == ImpCntC::StsWork; }, 2000));
  const std::vector<double> before = WaterValues();
  sim.ClearReceived();
  EXPECT_FALSE(unit->GetFRTrmr());
  EXPECT_EQ(Requests(), 0) << "nothing is sent into the cycle";
  EXPECT_EQ(unit->Status(), ImpCntC::StsWork);
  EXPECT_EQ(WaterValues(), before);
  // The cycle still ends as the unit reports it.
  sim.AdvanceTicks(2000);
  ASSERT_TRUE(PumpUntil([&] { return rec.Count("ICStopped True") == 1; }, 2000));
  EXPECT_EQ(unit->Status(), ImpCntC::StsWait);
  EXPECT_TRUE(unit->GetFRTrmr());
  EXPECT_EQ(Requests(), 1);
}

// The reply's windows are waits of the unit, on the unit's clock as its acknowledgement windows are: a clock that
// has run past the first byte's window gives the unit no more time, however soon it answers in real time. It is that
// clock the tests' holds stop while the simulated unit goes without the processor.
TEST_F(OnSimulatedUnit, TheReplyIsWaitedForOnTheUnitsClock) {
  ImpCntC::SetClock([ms = 0]() mutable { return ms += 1000; });
  const std::vector<double> before = WaterValues();
  ui->ExpectMsgBox(ui::Exactly(ErrorBox("\r\nСлишком короткий ответ Len(ReceiveLog)=0")), ui::vbNo)
      .WithTitle(ui::Exactly(kTitle));
  EXPECT_FALSE(unit->GetFRTrmr());
  EXPECT_EQ(WaterValues(), before);
  EXPECT_EQ(ui->Boxes().size(), 1u);
  EXPECT_FALSE(CounterLine().IsOpen());
}

TEST_F(WaterInputs, AnUnopenableLineFailsTheExchange) {
  CounterLine().NumPort(kAbsentCom);
  ui->ExpectMsgBox(ui::Containing("Проблема связи с ЗЛМ!"), ui::vbOK).WithTitle(ui::Exactly("Связь с ЗЛМ"));
  ui->ExpectMsgBox(ui::Exactly(ErrorBox("\r\nОшибка в SendCmd(qOut)")), ui::vbNo).WithTitle(ui::Exactly(kTitle));
  EXPECT_FALSE(unit->GetFRTrmr());
  EXPECT_EQ(unit->Status(), ImpCntC::StsOff);
}

// A unit that drowns the line in bytes when asked for its inputs: more than the control's input buffer holds.
class OnBabblingUnit : public WaterInputs {
 protected:
  void SetUp() override {
    WaterInputs::SetUp();
    CounterLine().CommP().SetInBufferSize(1);
  }
  stx::sim::FuncPeer babbler{kCounterCom, [](stx::sim::FuncPeer& self, const Bytes& chunk) {
                               for (uint8_t b : chunk)
                                 if (b == 0x75) self.Send(Bytes(400, 0x55));
                             }};
};

TEST_F(OnBabblingUnit, ALineErrorWhileCollectingFailsTheExchange) {
  ui->ExpectMsgBox(ui::Exactly(ErrorBox("\r\nОшибка в SendCmd(qOut)")), ui::vbNo).WithTitle(ui::Exactly(kTitle));
  EXPECT_FALSE(unit->GetFRTrmr());
  EXPECT_EQ(rec.events, std::vector<std::string>{"ICError 1 Счетчик импульсов\r\nmACP: Receive buffer overflow."});
  EXPECT_EQ(unit->Status(), ImpCntC::StsOff);
  EXPECT_FALSE(CounterLine().IsOpen());
  babbler.WaitReceived(2, 200);
  EXPECT_EQ(babbler.ReceivedBytes(), Bytes{0x75});
}

// A unit whose reply reaches the line in two parts, the second a while after the first: within the window each byte
// opens, the reply is waited for whole and its readings taken. The unit's clock is driven by what the program has
// collected: the first part comes 100 ms after the request, the second 150 ms after the first (inside the 200 ms
// that follow a byte, past the 200 ms that follow the request), and the clock stands still while a part is on its way,
// however long a loaded machine takes to pass it.
class OnUnitAnsweringInParts : public WaterInputs {
 protected:
  void TearDown() override {
    ImpCntC::SetClock(nullptr);
    WaterInputs::TearDown();
  }
  static constexpr uint8_t kReply[] = {0x90, 0x80, 0x69, 0x90, 0xCE, 0x90 ^ 0x80 ^ 0x69 ^ 0x90 ^ 0xCE};
  std::atomic<size_t> split = 0;  // the bytes of the first part
  stx::sim::FuncPeer unitInParts{kCounterCom, [this](stx::sim::FuncPeer& self, const Bytes& chunk) {
                                   for (uint8_t b : chunk)
                                     if (b == 0x75) self.Send(Bytes(kReply, kReply + split.load()));
                                 }};
};

TEST_F(OnUnitAnsweringInParts, AReplyInTwoPartsIsWaitedForWhole) {
  using Clock = std::chrono::steady_clock;
  for (size_t first = 1; first < std::size(kReply); ++first) {
    SCOPED_TRACE("the first part " + std::to_string(first) + " bytes");
    split = first;
    SplPubV::Inputs().InputRaw[0] = SplPubV::Inputs().InputRaw[1] = 7;
    int32_t ms = 0;
    bool firstSeen = false, secondSent = false;
    const Clock::time_point start = Clock::now();
    Clock::time_point sentAt;
    ImpCntC::SetClock([&]() -> int32_t {
      const size_t got = unit->ReceiveBuff().size();
      // Until the first part is in, the clock stands too (for a bound of real time, should it never come).
      if (got == 0) return Clock::now() - start < std::chrono::seconds(30) ? ms : ms += 1000;
      if (!firstSeen) {
        firstSeen = true;
        return ms += 100;
      }
      if (!secondSent) {
        secondSent = true;
        sentAt = Clock::now();
        unitInParts.Send(Bytes(kReply + split.load(), std::end(kReply)));
        return ms += 150;
      }
      // On its way, the part holds the clock (for a bound of real time, should it never come).
      if (got < std::size(kReply) && Clock::now() - sentAt < std::chrono::seconds(30)) return ms;
      return ms += 20;
    });
    EXPECT_TRUE(unit->GetFRTrmr());
    ImpCntC::SetClock(nullptr);
    EXPECT_EQ(unit->ReceiveBuff(), Bytes(kReply, std::end(kReply)));
    EXPECT_EQ(Raw(), (std::vector<int32_t>{kTempReading, kPressReading}));
    ExpectWaterState(20, 0.13);
  }
  EXPECT_TRUE(ui->Boxes().empty());
}

// ---------------------------------------------------------------------------------------------------- the reply

TEST(AnalogReplyCheck, RepliesFromATable) {
  struct Case {
    Bytes log;
    std::string error;
    int32_t in1, in2;
  };
  const uint8_t x = 0x90 ^ 0x34 ^ 0x12 ^ 0xEF ^ 0xBE;
  const Case cases[] = {
      {{0x90, 0x34, 0x12, 0xEF, 0xBE, x}, "", 0x1234, 0xBEEF},
      {{0x55, 0x01, 0x90, 0x34, 0x12, 0xEF, 0xBE, x}, "", 0x1234, 0xBEEF},  // stray bytes before the reply
      {{0x90, 0, 0, 0, 0, 0x90}, "", 0, 0},
      {{}, "\r\nСлишком короткий ответ Len(ReceiveLog)=0", -1, -1},
      {{0x90, 0x34, 0x12, 0xEF, 0xBE}, "\r\nСлишком короткий ответ Len(ReceiveLog)=5", -1, -1},
      {{0x90, 0x34, 0x12, 0xEF, 0xBE, x, 0}, "\r\nНеверная длина: 6-0 <> 5&", -1, -1},
      {{0, 0x90, 0x34, 0x12, 0xEF, 0xBE}, "\r\nНеверная длина: 5-1 <> 5&", -1, -1},
      {{1, 2, 3, 4, 5, 6}, "\r\nНеверная длина: 5-6 <> 5&", -1, -1},  // no 0x90: one past the last byte
      // The first 0x90 starts the reply, even where a later one would fit.
      {{0x90, 0x90, 0x34, 0x12, 0xEF, 0xBE, x}, "\r\nНеверная длина: 6-0 <> 5&", -1, -1},
      {{0x90, 0x34, 0x12, 0xEF, 0xBE, x ^ 1}, "\r\nОшибка контрольной суммы", -1, -1},
  };
  for (const Case& c : cases) {
    AnalogReply::Readings r{-1, -1};
    EXPECT_EQ(AnalogReply::Check(c.log, r), c.error) << testing::PrintToString(c.log);
    EXPECT_EQ(r.Input1, c.in1) << testing::PrintToString(c.log);
    EXPECT_EQ(r.Input2, c.in2) << testing::PrintToString(c.log);
  }
}

// The simulated unit alone, through a plain serial port: its faulty replies as they go on the wire.
TEST(CounterUnitSimAnalogue, FaultyRepliesOnTheWire) {
  CounterUnitSim unit(0);
  ASSERT_TRUE(unit.Ok());
  unit.SetAnalogInputs(0x1234, 0xBEEF);
  stx::serial::Port port;
  ASSERT_TRUE(OpenUnitLine(port, unit));
  // Everything that comes back, until the line stays quiet for 30 ms after it (the unit writes a reply at once).
  auto ask = [&] {
    size_t written = 0;
    EXPECT_TRUE(port.Write("\x75", 1, written));
    Bytes a(16);
    size_t got = 0;
    EXPECT_TRUE(port.Read(a.data(), a.size(), got));
    a.resize(got);
    return a;
  };
  const uint8_t x = 0x90 ^ 0x34 ^ 0x12 ^ 0xEF ^ 0xBE;
  const Bytes good{0x90, 0x34, 0x12, 0xEF, 0xBE, x};
  struct Case {
    unsigned faults;
    Bytes reply;
  };
  const Case cases[] = {
      {CounterUnitSim::kAnalogShort, {0x90, 0x34, 0x12, 0xEF, 0xBE}},
      {CounterUnitSim::kAnalogExtraByte, {0x90, 0x34, 0x12, 0xEF, 0xBE, x, 0x00}},
      {CounterUnitSim::kAnalogBadXor, {0x90, 0x34, 0x12, 0xEF, 0xBE, static_cast<uint8_t>(x ^ 0x21)}},
      {CounterUnitSim::kAnalogZero, {0x90, 0, 0, 0, 0, 0x90}},
      {CounterUnitSim::kAnalogLeadByte | CounterUnitSim::kAnalogShort, {0x00, 0x90, 0x34, 0x12, 0xEF, 0xBE}},
  };
  for (const Case& c : cases) {
    unit.SetAnalogFault(c.faults);
    EXPECT_EQ(ask(), c.reply) << c.faults;
    EXPECT_EQ(ask(), good) << c.faults << ": one faulty reply only";
  }
  // A count of faulty replies, and a standing fault until it is ended.
  unit.SetAnalogFault(CounterUnitSim::kAnalogZero, 2);
  EXPECT_EQ(ask(), (Bytes{0x90, 0, 0, 0, 0, 0x90}));
  EXPECT_EQ(ask(), (Bytes{0x90, 0, 0, 0, 0, 0x90}));
  EXPECT_EQ(ask(), good);
  unit.SetAnalogFault(CounterUnitSim::kAnalogShort, -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ask().size(), 5u);
  unit.SetAnalogFault(0);
  EXPECT_EQ(ask(), good);
}

// Ends the test program with `what` when its scope is not left within `bound`: a unit that reports more than its
// inputs count goes on building count packets, or the line on carrying them, for hours, and CTest's time-out names
// nothing.
class Deadline {
 public:
  Deadline(std::chrono::seconds bound, std::string what)
      : watch_([this, bound, what = std::move(what)] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (left_.wait_for(lock, bound, [this] { return done_; })) return;
          std::fprintf(stderr, "%s:%d: Failure\n%s (not done within %lld s)\n", __FILE__, __LINE__, what.c_str(),
                       static_cast<long long>(bound.count()));
          std::fflush(stderr);
          std::_Exit(1);
        }) {}
  ~Deadline() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    left_.notify_all();
    watch_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable left_;
  bool done_ = false;
  std::thread watch_;  // last: started once the members it waits on are made
};

// A meter set to give more pulses than any counter input counts (the ultrasonic meter's K at 1.98E26, or a rate
// beyond every number): the unit reports no more than its inputs count, so that it keeps answering, in bounded
// memory, and the run ends as the unit reports it.
TEST(CounterUnitSimCounts, AnyPulseRateIsCountedAsAnInputCountsIt) {
  for (const double rate : {1.98e26 * 1000, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(rate);
    const Deadline deadline(std::chrono::seconds(60), "CounterUnitSimCounts: the unit counted a rate of " +
                                                          std::to_string(rate) +
                                                          " pulses a second past its inputs' 1 MHz");
    CounterUnitSim unit(0);
    ASSERT_TRUE(unit.Ok());
    unit.SetDriven();
    unit.SetPulseRate(1, rate);
    stx::serial::Port port;
    ASSERT_TRUE(OpenUnitLine(port, unit));
    size_t written = 0;
    ASSERT_TRUE(port.Write("\x03", 1, written));
    Bytes all;
    // Reads on until what the unit owes has come, or the line stays silent for the reply's bound: the reads end at
    // what is awaited, not at a bound waited out each time.
    // Reads no further than a reply at the inputs' bound could run (one packet of four bytes per 16383 pulses, a
    // megahertz for the run's time, and the end message), so that a unit past the bound fails the count below.
    constexpr size_t kMostBytes = 4 * (1'000'000 * 60 / 16383 + 64);
    auto readUntil = [&](const std::function<bool(const Bytes&)>& whole) {
      Bytes a(4096);
      size_t got = 0;
      while (!whole(all) && all.size() < kMostBytes && port.Read(a.data(), a.size(), got) && got > 0)
        all.insert(all.end(), a.begin(), a.begin() + got);
    };
    // No byte of a count packet has its high bit set: one at the fifth byte from the end is the end message's.
    auto ended = [](const Bytes& b) { return b.size() >= 5 && b[b.size() - 5] == 0x80; };
    readUntil([](const Bytes& b) { return !b.empty(); });
    ASSERT_EQ(all, Bytes{0x81}) << "the cycle started";
    all.clear();
    constexpr int64_t kTicks = 5000;
    unit.AdvanceTicks(kTicks);
    ASSERT_TRUE(port.Write("\x04", 1, written));
    readUntil(ended);
    // Count packets of channel 1 after each marker's bank byte, then the end message.
    uint64_t counted = 0;
    for (size_t i = 0; i + 4 <= all.size();) {
      if (all[i] == 1) {
        counted += all[i + 1] | uint64_t{all[i + 2]} << 7;
        i += 4;
      } else {
        ++i;
      }
    }
    const double seconds = double(kTicks) * unit.TickSec();
    EXPECT_LE(counted, static_cast<uint64_t>(1e6 * seconds) + 1) << all.size() << " bytes";
    ASSERT_GE(all.size(), 5u);
    EXPECT_EQ(all[all.size() - 5], 0x80) << "the cycle ended";
    // And the unit still answers.
    unit.SetAnalogInputs(1, 2);
    all.clear();
    ASSERT_TRUE(port.Write("\x75", 1, written));
    readUntil([](const Bytes& b) { return b.size() >= 6; });
    EXPECT_EQ(all.size(), 6u);
  }
}

}  // namespace
}  // namespace countertest
