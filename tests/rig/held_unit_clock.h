#pragma once
// The program's clock of the counter unit for tests on the simulated unit: real time, except while the simulated
// unit has not yet read and answered what the program sent it, or its answer has not yet reached the program. The
// program's acknowledgement windows (25 ms for a start, 45 ms for a channel switch) and the windows of the analogue
// inputs' reply (350 ms for its first byte, 200 ms after each further one) measure how long a unit takes to
// answer; a loaded machine may leave the simulated unit's thread, or the system's moving of the bytes between the
// terminal's ends, without the processor for longer than a window, and the program would then send its command
// again or give up, as it should with a unit that late. A hold ends after a bound of real time, so that a unit that
// never reads still leaves the windows to close.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/serial/serial.h"
#include "platform/timing/test_clock.h"
#include "rig/impcntc.h"
#include "sim/counter/counter_unit.h"
#include "sim/peer.h"
#include "tests/sim/held_peer.h"

namespace rigtest {

inline void HoldUnitClockWhileTheUnitReads(const stx::sim::CounterUnitSim& sim) {
  using Clock = std::chrono::steady_clock;
  // Bytes on their way through the terminal hold the clock too: the system moves them from one end to the other a
  // while after the write, and on a loaded machine that while may outlast a window.
  const std::string path = sim.CounterPath();
  stx::serial::TapTraffic(path, true);
  // On a test clock its time is the unit's (which stands still while the unit is busy), so that the program's waits
  // for the unit, which sleep on it, pass the unit's windows by its times.
  ImpCntC::SetClock([&sim, last = stx::SteadyNow(), heldSince = Clock::time_point{}, wasHeld = false, unitMs = 0LL,
                     underWay = simtest::UnderWay(
                         path, [&sim] { return sim.ReadTotal(); }, [&sim] { return sim.SentTotal(); })]() mutable {
    const auto now = stx::SteadyNow();
    const auto step = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
    if (!sim.Unread()) {
      heldSince = {};
    } else if (heldSince == Clock::time_point{}) {
      heldSince = now;
    }
    const bool unread = heldSince != Clock::time_point{} && now - heldSince < std::chrono::seconds(10);
    const bool held = underWay() || unread;
    // A step that began held is held: the unit may have answered only a moment ago, after the whole step starved.
    if (!held && !wasHeld) unitMs += step;
    wasHeld = held;
    last = now;
    return static_cast<int32_t>(unitMs);
  });
}

// The program's own clock of the unit again, the count of the counter line's bytes ended.
inline void ReleaseUnitClock(const std::string& counterPath) {
  ImpCntC::SetClock(nullptr);
  stx::serial::TapTraffic(counterPath, false);
}

// The same for the device line's read time-outs: they do not run while bytes wait to pass the unit's switch either
// way, or are on their way through the terminal between the program and the unit (counted as for the counter line),
// or while the device on the switched channel has not yet read and answered what it was sent (deviceHeld, which may
// be empty: no device holds). A silent device reads and stays silent, so its time-outs run out as they should.
inline void HoldDeviceLineWhileTheUnitPasses(const stx::sim::CounterUnitSim& sim,
                                             std::function<bool(int channel)> deviceHeld) {
  const std::string path = sim.DeviceLinePath();
  if (path.empty()) return;
  stx::serial::TapTraffic(path, true);
  stx::serial::SetReadHold(
      path, [&sim, deviceHeld = std::move(deviceHeld),
             underWay = simtest::UnderWay(
                 path, [&sim] { return sim.DeviceLineRead(); }, [&sim] { return sim.DeviceLineSent(); })]() mutable {
        if (sim.DeviceUnread()) return true;
        return (deviceHeld && deviceHeld(sim.SwitchedChannel())) || underWay();
      });
}

// Whether bytes are on their way between the unit and the device behind a channel, either way: the unit has passed a
// request on that the device does not yet see, or the device has sent an answer the unit does not yet see.
inline simtest::UnderWay ChannelUnderWay(const stx::sim::CounterUnitSim& sim, int channel, const stx::sim::Peer& peer) {
  return simtest::UnderWay([&sim, &peer, channel] {
    return simtest::UnderWay::Counts{static_cast<int64_t>(sim.ChannelPassed(channel)),
                                     static_cast<int64_t>(sim.ChannelTaken(channel)),
                                     static_cast<int64_t>(peer.ReadTotal()), static_cast<int64_t>(peer.SentTotal())};
  });
}

// The same hold for a rig whose device behind each channel peerOn finds (nullptr: none there): the device's unanswered
// request holds the reads, and so do the bytes between the unit and the device either way (counted per channel and
// device, as HeldRig counts them).
inline void HoldDeviceLineForTheRigsDevices(const stx::sim::CounterUnitSim& sim,
                                            std::function<const stx::sim::Peer*(int channel)> peerOn) {
  struct Seen {
    std::mutex mutex;
    std::map<std::pair<int, const stx::sim::Peer*>, simtest::UnderWay> underWay;
  };
  auto seen = std::make_shared<Seen>();
  HoldDeviceLineWhileTheUnitPasses(sim, [&sim, seen, peerOn = std::move(peerOn)](int channel) {
    const stx::sim::Peer* peer = peerOn ? peerOn(channel) : nullptr;
    if (!peer) return false;
    if (peer->Pending()) return true;
    std::optional<simtest::UnderWay> underWay;
    {
      std::lock_guard lock(seen->mutex);
      auto it = seen->underWay.find({channel, peer});
      if (it == seen->underWay.end())
        it = seen->underWay.emplace(std::make_pair(channel, peer), ChannelUnderWay(sim, channel, *peer)).first;
      underWay = it->second;
    }
    return (*underWay)();
  });
}

// The device line's own read time-outs again, the count of its bytes ended.
inline void ReleaseDeviceLine(const std::string& deviceLinePath) {
  if (deviceLinePath.empty()) return;
  stx::serial::SetReadHold(deviceLinePath, {});
  stx::serial::TapTraffic(deviceLinePath, false);
}

// Both holds for the life of a fixture's simulated unit, for tests whose point is not the unit's timing: declared
// after the unit, it takes them back before the unit goes.
class HeldRig {
 public:
  explicit HeldRig(const stx::sim::CounterUnitSim& sim)
      : sim_(sim), path_(sim.DeviceLinePath()), counterPath_(sim.CounterPath()) {
    HoldUnitClockWhileTheUnitReads(sim);
    HoldDeviceLineWhileTheUnitPasses(sim, [this](int channel) { return DeviceHeld(channel); });
  }
  ~HeldRig() {
    ReleaseUnitClock(counterPath_);
    ReleaseDeviceLine(path_);
  }
  HeldRig(const HeldRig&) = delete;
  HeldRig& operator=(const HeldRig&) = delete;

  // The device behind a channel, whose unanswered request holds the device line's reads (nullptr: none). The bytes
  // between the unit and the device hold them too: the unit has passed the request on, and the device does not yet
  // see it, or the device has sent its answer and the unit does not yet see that; a loaded machine may leave them so
  // for longer than the line's time-out, which then asks the device again (a command carried out twice).
  void Behind(int channel, const stx::sim::Peer* peer) {
    std::lock_guard lock(mutex_);
    peers_.erase(channel);
    if (!peer) return;
    const stx::sim::CounterUnitSim& sim = sim_;
    peers_.emplace(channel, Device{peer, ChannelUnderWay(sim, channel, *peer)});
  }

 private:
  struct Device {
    const stx::sim::Peer* peer;
    simtest::UnderWay underWay;
  };
  bool DeviceHeld(int channel) {
    std::optional<Device> d;
    {
      std::lock_guard lock(mutex_);
      const auto it = peers_.find(channel);
      if (it == peers_.end()) return false;
      d = it->second;
    }
    return d->peer->Pending() || d->underWay();
  }

  const stx::sim::CounterUnitSim& sim_;
  std::string path_, counterPath_;
  std::mutex mutex_;
  std::map<int, Device> peers_;
};

}  // namespace rigtest
