#include "platform/timing/test_clock.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace stx {
namespace {

using Ns = std::chrono::nanoseconds;

// A party busy for longer than this is taken as idle: a device that never finishes must not hold a wait for ever.
constexpr auto kBusyBound = std::chrono::seconds(10);
// How long one step waits for a busy party before it looks again.
constexpr int kBusyLookMs = 1;

struct ClockState {
  std::atomic<bool> on{false};
  std::atomic<int64_t> now{0};   // the test clock's time, as the steady clock's count
  std::atomic<int64_t> skew{0};  // how far a test clock left the time ahead of the real clock
  std::mutex mutex;
  std::map<int, ClockParty> parties;
  int nextId = 1;
  SteadyClock::time_point busySince{};  // real time
  std::atomic<uint64_t> lineBytes{0};  // NoteLineBytes' count
  // The count at the last step that found every party idle, with no step since that found one busy; none when
  // there is no such step.
  std::optional<uint64_t> idleAt;
};
ClockState& State() {
  static ClockState s;
  return s;
}

SteadyClock::time_point At(int64_t count) { return SteadyClock::time_point(Ns(count)); }
int64_t Count(SteadyClock::time_point t) { return std::chrono::duration_cast<Ns>(t.time_since_epoch()).count(); }

}  // namespace

SteadyClock::time_point SteadyNow() {
  ClockState& s = State();
  if (s.on.load(std::memory_order_acquire)) return At(s.now.load(std::memory_order_acquire));
  return SteadyClock::now();
}

SteadyClock::time_point MonotonicNow() {
  ClockState& s = State();
  if (s.on.load(std::memory_order_acquire)) return At(s.now.load(std::memory_order_acquire));
  return SteadyClock::now() + Ns(s.skew.load(std::memory_order_relaxed));
}

TestClock::TestClock() {
  ClockState& s = State();
  s.now = Count(MonotonicNow());
  s.on = true;
}

TestClock::~TestClock() {
  ClockState& s = State();
  // MonotonicMs never goes back: the time the test clock reached stays the least it gives from now on.
  const int64_t ahead = s.now.load() - Count(SteadyClock::now());
  s.on = false;
  if (ahead > s.skew.load()) s.skew = ahead;
}

bool TestClockOn() { return State().on.load(std::memory_order_acquire); }

int JoinClock(ClockParty party) {
  ClockState& s = State();
  std::lock_guard lock(s.mutex);
  const int id = s.nextId++;
  s.parties.emplace(id, std::move(party));
  s.idleAt.reset();
  return id;
}

void LeaveClock(int id) {
  ClockState& s = State();
  std::lock_guard lock(s.mutex);
  s.parties.erase(id);
}

void NoteLineBytes() { State().lineBytes.fetch_add(1, std::memory_order_acq_rel); }

bool StepTestClock(SteadyClock::time_point until, int fd) {
  ClockState& s = State();
  std::unique_lock lock(s.mutex);
  const auto now = At(s.now.load());
  auto next = SteadyClock::time_point::max();
  for (auto& [id, party] : s.parties)
    if (party.next) next = std::min(next, party.next());
  // An event whose time has come is the party's work now, whether or not it says so yet.
  bool busy = next <= now;
  if (busy) {
    s.idleAt.reset();
  } else {
    // A loop that sleeps a millisecond at a time steps the clock thousands of times a wait: looking at every
    // party's terminals at each step was most of what the tests on the clock cost. The count is read before the
    // parties are asked, so that bytes put on a line while they are asked make the next step ask again.
    const uint64_t bytes = s.lineBytes.load(std::memory_order_acquire);
    const bool stillIdle = s.idleAt == bytes;
    // The first busy party decides the step.
    for (auto& [id, party] : s.parties) {
      if (stillIdle && party.busyOnlyByBytes) continue;
      if (party.busy && party.busy()) {
        busy = true;
        break;
      }
    }
    if (busy)
      s.idleAt.reset();
    else
      s.idleAt = bytes;
  }
  const auto real = SteadyClock::now();
  if (busy) {
    if (s.busySince == SteadyClock::time_point{}) s.busySince = real;
    if (real - s.busySince < kBusyBound) {
      lock.unlock();
      if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, kBusyLookMs);
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      return false;
    }
    next = SteadyClock::time_point::max();  // beyond the bound: the wait goes on as if the party were idle
  } else {
    s.busySince = {};
  }
  if (now >= until) return true;
  const auto to = std::min(until, next > now ? next : until);
  s.now = Count(to);
  for (auto& [id, party] : s.parties)
    if (party.moved) party.moved();
  return false;
}

}  // namespace stx
