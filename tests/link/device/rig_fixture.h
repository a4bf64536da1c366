#pragma once
// The rig around a device row: the program's counter unit talks to the simulated counter unit, whose channel
// switch puts simulated meters (or silent peers) on the device line.
#include <optional>

#include "device_fixture.h"
#include "link/device/devconm.h"
#include "platform/timing/test_clock.h"
#include "sim/counter/counter_unit.h"
#include "sim/meters/meters.h"
#include "sim/peer.h"
#include "tests/rig/held_unit_clock.h"

namespace devtest {

using stx::sim::BitBusMeter;
using stx::sim::CounterUnitSim;
using stx::sim::FuncPeer;
using stx::sim::ModbusMeter;

constexpr int kCounterCom = 221;
constexpr int kDevCom = 222;
constexpr int kOwnChannel = 5;     // the row's channel: BitBus and ModBus on RS-232
constexpr int kCommonChannel = 9;  // the common RS-485 link channel 1
constexpr uint8_t kAddr = 7;

inline const char* const kSilent = "Соединение не установлено - нет никакой реакции на запросы.\r\n";

// On the test clock unless a fixture says otherwise: the line's time-outs and the waits between the identification's
// tries cost no real time, and the simulated unit and devices take their time on it.
class RigTest : public RealTimeDeviceTest {
 protected:
  void SetUp() override {
    if (OnTestClock()) clock.emplace();
    sim.SetDriven();
    RefreshComPortNames();
    ResetCounterLine();
    CounterLine().NumPort(kCounterCom);
    unit = ResetCounterUnit();
    DevLine().NumPort(kDevCom);
    CommonLinkCh() = {kCommonChannel, 0, 0};
    snr = std::make_shared<OvSensor>();
    snr->EntryNum(kOwnChannel);  // Clear(True) takes the channel from the input
    snr->ConChannel(kOwnChannel);
    snr->ConChIndex(1);
    snr->NetAddr(kAddr);
  }
  void TearDown() override {
    DevConM::SetConnectSleeper(nullptr);
    unit->RS232(nullptr);
    DevLine().DevStop();
    ResetCounterLine();
  }
  // Puts a peer behind a channel of the simulated unit.
  void Attach(int channel, stx::sim::Peer& peer) {
    held.Behind(channel, &peer);
    ASSERT_TRUE(sim.AttachDevice(channel, peer.SlavePath()));
  }
  static FuncPeer::Handler Quiet() {
    return [](FuncPeer&, const Bytes&) {};
  }
  // After a successful identification the caller closes the line and the channel.
  void CloseAfterSuccess() {
    EXPECT_TRUE(DevLine().IsOpen());
    EXPECT_GT(OpenChannel(), 0);
    DevLine().DevStop();
    DevConM::CloseChannel();
  }

  virtual bool OnTestClock() const { return true; }

  std::optional<stx::TestClock> clock;
  CounterUnitSim sim{kCounterCom, kDevCom};
  // The acknowledgement windows and the device line's time-outs are not what these tests check: a starved
  // simulated unit or device does not close them.
  rigtest::HeldRig held{sim};
  std::shared_ptr<ImpCntC> unit;
  std::shared_ptr<OvSensor> snr;
};

inline Bytes Open(int ch, int mode) { return {0x60, static_cast<uint8_t>(ch), static_cast<uint8_t>(mode)}; }
inline Bytes Close(int ch) { return {0x50, static_cast<uint8_t>(ch)}; }

// The switch sends its command again when the unit's acknowledgement misses its window, up to its five tries
// (ImpCntC::TrySwitch): on a loaded machine a command may reach the unit more than once in a row. The commands as
// the program gave them, each run of repeats counted once; a run longer than the tries fails the test.
inline constexpr size_t kSwitchTries = 5;
inline std::vector<Bytes> Switches(const std::vector<Bytes>& received) {
  std::vector<Bytes> out;
  size_t run = 1;
  for (const Bytes& c : received) {
    if (!out.empty() && c == out.back()) {
      ++run;
      EXPECT_LE(run, kSwitchTries) << "a command came more often than the switch tries it";
      continue;
    }
    out.push_back(c);
    run = 1;
  }
  return out;
}

inline long long MsBetween(stx::sim::SimClock::time_point a, stx::sim::SimClock::time_point b) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

}  // namespace devtest
