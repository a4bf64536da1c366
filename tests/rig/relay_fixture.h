#pragma once
// The relay module on the simulated rig: the program's counter unit talks to the simulated counter unit, whose
// channel switch puts the simulated relay module on the device line. The device line starts at 9600 baud, so that
// the borrowed 19200 and its return show.
#include <chrono>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "rig/ctrlrelmodm.h"
#include "sim/counter/counter_unit.h"
#include "sim/relay/relay_module.h"
#include "tests/rig/counter_fixture.h"
#include "tests/rig/held_unit_clock.h"

namespace relaytest {

using countertest::Bytes;
using stx::sim::CounterUnitSim;
using stx::sim::RelayModuleSim;

constexpr int kRelayChannel = 7;
constexpr int kLineBaud = 9600;

// The counter unit's commands that connect the module's channel on the RS-485 bus and disconnect it.
inline Bytes OpenRelay() { return {0x60, kRelayChannel, 0x0F}; }
inline Bytes CloseRelay() { return {0x50, kRelayChannel}; }

// Collects the device line's rate as the port has it, each time the event loop runs while the line is open (the
// exchange lets it run before each frame).
class BaudProbe {
 public:
  BaudProbe()
      : id_(stx::ui::StartTimer(1, [this] {
          stx::serial::Dcb dcb;
          if (DevLine().IsOpen() && DevLine().SerialPort().GetState(dcb)) seen.push_back(dcb.BaudRate);
        })) {}
  ~BaudProbe() { stx::ui::StopTimer(id_); }
  BaudProbe(const BaudProbe&) = delete;
  BaudProbe& operator=(const BaudProbe&) = delete;
  std::vector<uint32_t> seen;

 private:
  stx::ui::TimerId id_;
};

class RelayTest : public countertest::CounterTest {
 protected:
  void SetUp() override {
    CounterTest::SetUp();
    sim.SetDriven();
    held.Behind(kRelayChannel, &relay);
    ASSERT_TRUE(sim.AttachDevice(kRelayChannel, relay.SlavePath()));
    DevLine().NumPort(countertest::kDevCom);
    DevLine().BaudRate(kLineBaud);
    Cfg().RelModChannel = kRelayChannel;
    CtrlRelModM::InitDefaults();
    CtrlRelModM::SetRelState(0);
  }
  void TearDown() override {
    Cfg().RelModChannel = -1;
    CtrlRelModM::InitDefaults();
    CtrlRelModM::SetRelState(0);
    CounterTest::TearDown();
  }
  // Lets the simulated unit read what the program has sent: a switch command the program repeated because the
  // acknowledgement came late may still be on its way when the program is done.
  void Settle() const {
    size_t n = sim.Received().size();
    for (int quiet = 0, i = 0; quiet < 10 && i < 300; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const size_t now = sim.Received().size();
      quiet = now == n ? quiet + 1 : 0;
      n = now;
    }
  }
  // Forgets what the unit and the module received so far.
  void Forget() {
    Settle();
    sim.ClearReceived();
    relay.ClearFrames();
    relay.ClearReceived();
  }
  // The unit's commands as the program meant them: repeats of a switch command (the tries the protocol allows
  // while an acknowledgement is late) count once.
  std::vector<Bytes> Switches() const {
    Settle();
    std::vector<Bytes> folded;
    for (const Bytes& c : sim.Commands())
      if (folded.empty() || folded.back() != c) folded.push_back(c);
    return folded;
  }
  int Closes() const {
    Settle();
    int n = 0;
    for (const Bytes& c : sim.Commands()) n += c == CloseRelay();
    return n;
  }
  // After every exchange: the line is closed at its own rate again and no channel is connected.
  void ExpectLineGivenBack() const {
    EXPECT_FALSE(DevLine().IsOpen());
    EXPECT_EQ(DevLine().BaudRate(), kLineBaud);
    EXPECT_EQ(OpenChannel(), 0);
    EXPECT_EQ(sim.SwitchedChannel(), 0);
  }

  CounterUnitSim sim{countertest::kCounterCom, countertest::kDevCom};
  RelayModuleSim relay{0, 85};
  // The unit's acknowledgement windows and the line's time-outs are not what these tests check (a late module is
  // one that answers late, not one whose thread starved).
  rigtest::HeldRig held{sim};
};

}  // namespace relaytest
