#pragma once
// The program's clock of the counter unit for tests on the simulated unit: real time, except while the simulated
// unit has not yet read and answered what the program sent it. The program's acknowledgement windows (25 ms for a
// start, 45 ms for a channel switch) measure how long a unit takes to answer; a loaded machine may leave the
// simulated unit's thread without the processor for longer than a window, and the program would then send its
// command again or give up, as it should with a unit that late. A hold ends after a bound of real time, so that a
// unit that never reads still leaves the windows to close.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/serial/serial.h"
#include "rig/impcntc.h"
#include "sim/counter/counter_unit.h"
#include "sim/peer.h"

namespace rigtest {

inline void HoldUnitClockWhileTheUnitReads(const stx::sim::CounterUnitSim& sim) {
  using Clock = std::chrono::steady_clock;
  ImpCntC::SetClock([&sim, last = Clock::now(), heldSince = Clock::time_point{}, wasHeld = false,
                     unitMs = 0LL]() mutable {
    const auto now = Clock::now();
    const auto step = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
    if (!sim.Unread()) {
      heldSince = {};
    } else if (heldSince == Clock::time_point{}) {
      heldSince = now;
    }
    const bool held = heldSince != Clock::time_point{} && now - heldSince < std::chrono::seconds(10);
    // A step that began held is held: the unit may have answered only a moment ago, after the whole step starved.
    if (!held && !wasHeld) unitMs += step;
    wasHeld = held;
    last = now;
    return static_cast<int32_t>(unitMs);
  });
}

// The same for the device line's read time-outs: they do not run while bytes wait to pass the unit's switch either
// way, or while the device on the switched channel (peerOn, which may be empty or give nullptr) has not yet read and
// answered what it was sent. A silent device reads and stays silent, so its time-outs run out as they should.
inline void HoldDeviceLineWhileTheUnitPasses(const stx::sim::CounterUnitSim& sim,
                                             std::function<const stx::sim::Peer*(int channel)> peerOn) {
  if (sim.DeviceLinePath().empty()) return;
  stx::serial::SetReadHold(sim.DeviceLinePath(), [&sim, peerOn = std::move(peerOn)] {
    if (sim.DeviceUnread()) return true;
    const stx::sim::Peer* peer = peerOn ? peerOn(sim.SwitchedChannel()) : nullptr;
    return peer && peer->Pending();
  });
}

// Both holds for the life of a fixture's simulated unit, for tests whose point is not the unit's timing: declared
// after the unit, it takes them back before the unit goes.
class HeldRig {
 public:
  explicit HeldRig(const stx::sim::CounterUnitSim& sim) : path_(sim.DeviceLinePath()) {
    HoldUnitClockWhileTheUnitReads(sim);
    HoldDeviceLineWhileTheUnitPasses(sim, [this](int channel) { return PeerOn(channel); });
  }
  ~HeldRig() {
    ImpCntC::SetClock(nullptr);
    if (!path_.empty()) stx::serial::SetReadHold(path_, {});
  }
  HeldRig(const HeldRig&) = delete;
  HeldRig& operator=(const HeldRig&) = delete;

  // The device behind a channel, whose unanswered request holds the device line's reads (nullptr: none).
  void Behind(int channel, const stx::sim::Peer* peer) {
    std::lock_guard lock(mutex_);
    peers_[channel] = peer;
  }

 private:
  const stx::sim::Peer* PeerOn(int channel) const {
    std::lock_guard lock(mutex_);
    const auto it = peers_.find(channel);
    return it != peers_.end() ? it->second : nullptr;
  }

  std::string path_;
  mutable std::mutex mutex_;
  std::map<int, const stx::sim::Peer*> peers_;
};

}  // namespace rigtest
