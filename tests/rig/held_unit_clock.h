#pragma once
// The program's clock of the counter unit for tests on the simulated unit: real time, except while the simulated
// unit has not yet read and answered what the program sent it. The program's acknowledgement windows (25 ms for a
// start, 45 ms for a channel switch) measure how long a unit takes to answer; a loaded machine may leave the
// simulated unit's thread without the processor for longer than a window, and the program would then send its
// command again or give up, as it should with a unit that late. A hold ends after a bound of real time, so that a
// unit that never reads still leaves the windows to close.
#include <chrono>
#include <cstdint>

#include "rig/impcntc.h"
#include "sim/counter/counter_unit.h"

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

}  // namespace rigtest
