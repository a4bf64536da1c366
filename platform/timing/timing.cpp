/*
 * Keeps the process's time and a record of its port output behind free functions. The millisecond
 * clocks all derive from MonotonicMs, which measures MonotonicNow against a fixed origin, so they
 * and Sleep follow a test clock while one lives; the performance counter and time-stamp counter
 * stay on real time. Timer-period requests and port bytes sit in two function-local singletons,
 * each guarded by its own mutex.
 */
#include "platform/timing/timing.h"

#include "platform/timing/test_clock.h"

#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace stx {
namespace {

using Clock = std::chrono::steady_clock;

// The clocks count from the first use in the process, so that 32-bit values start small.
const Clock::time_point& Origin() {
  static const Clock::time_point origin = Clock::now();
  return origin;
}
// Forces the origin to be taken during static initialisation; otherwise the first clock call,
// however late, would read 0.
[[maybe_unused]] const bool kOriginTaken = (Origin(), true);

struct PeriodState {
  std::mutex mu;
  std::map<std::uint32_t, std::uint32_t> requests;  // period -> outstanding count
  std::uint32_t total = 0;
};
PeriodState& Periods() {
  static PeriodState s;
  return s;
}

struct PortState {
  std::mutex mu;
  PortSink sink;
  // One slot for each 16-bit port number, so indexing by port needs no range check; a port not yet
  // written reads 0.
  std::array<std::uint8_t, 65536> last{};
  std::uint64_t count = 0;
};
PortState& Ports() {
  static PortState s;
  return s;
}

}  // namespace

std::uint64_t MonotonicMs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(MonotonicNow() - Origin()).count());
}

// The cast keeps the low 32 bits, so unsigned differences survive a wrap: from 4294967290 to 4 is
// 10 ms.
std::uint32_t timeGetTime() { return static_cast<std::uint32_t>(MonotonicMs()); }
std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(MonotonicMs()); }

void Sleep(std::uint32_t ms) {
  if (TestClockOn()) {
    // A yield lets a millisecond pass on the test clock, so that a loop that yields until the clock reaches a time
    // ends as it does on real time.
    const auto until = SteadyNow() + std::chrono::milliseconds(ms == 0 ? 1 : ms);
    // False means only part of the wait is done: a busy party got some real time, or the clock
    // moved, perhaps just to a party's event.
    while (!StepTestClock(until)) {}
    return;
  }
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  // sleep_for may wake early on a signal: sleep until the deadline
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) std::this_thread::sleep_until(until);
}

std::uint32_t timeBeginPeriod(std::uint32_t periodMs) {
  if (periodMs < kTimerPeriodMin || periodMs > kTimerPeriodMax) return TIMERR_NOCANDO;
  PeriodState& s = Periods();
  std::lock_guard lock(s.mu);
  ++s.requests[periodMs];
  ++s.total;
  return TIMERR_NOERROR;
}

std::uint32_t timeEndPeriod(std::uint32_t periodMs) {
  PeriodState& s = Periods();
  std::lock_guard lock(s.mu);
  auto it = s.requests.find(periodMs);
  if (it == s.requests.end()) return TIMERR_NOCANDO;
  // A period whose count reaches 0 must leave the map, because CurrentTimerPeriod takes the first
  // key as the smallest outstanding request. After Begin(1), Begin(5), End(1) the period is 5.
  if (--it->second == 0) s.requests.erase(it);
  --s.total;
  return TIMERR_NOERROR;
}

std::uint32_t CurrentTimerPeriod() {
  PeriodState& s = Periods();
  std::lock_guard lock(s.mu);
  return s.requests.empty() ? kDefaultTimerPeriod : std::min(s.requests.begin()->first, kDefaultTimerPeriod);
}

std::uint32_t TimerPeriodRequests() {
  PeriodState& s = Periods();
  std::lock_guard lock(s.mu);
  return s.total;
}

void ResetTimerPeriods() {
  PeriodState& s = Periods();
  std::lock_guard lock(s.mu);
  s.requests.clear();
  s.total = 0;
}

std::int64_t PerformanceCounter() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

bool QueryPerformanceCounter(std::int64_t* count) {
  if (count) *count = PerformanceCounter();
  return count != nullptr;
}

bool QueryPerformanceFrequency(std::int64_t* frequency) {
  if (frequency) *frequency = kPerformanceFrequency;
  return frequency != nullptr;
}

std::uint64_t ReadTimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return static_cast<std::uint64_t>(PerformanceCounter());
#endif
}

bool HasHardwareTimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
  return true;
#else
  return false;
#endif
}

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) return -1;
  std::int64_t num = static_cast<std::int64_t>(a) * b;
  std::int64_t den = c;
  // Moving the sign to the numerator keeps half positive for the rounding below.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // round half away from zero
  const std::int64_t half = den / 2;
  // Division truncates toward zero, so half is added away from zero: 7/2 gives (7+1)/2 = 4, and
  // -7/2 gives (-7-1)/2 = -4.
  const std::int64_t r = num >= 0 ? (num + half) / den : (num - half) / den;
  if (r > INT32_MAX || r < -INT32_MAX) return -1;
  return static_cast<std::int32_t>(r);
}

void SetPortSink(PortSink sink) {
  PortState& s = Ports();
  std::lock_guard lock(s.mu);
  s.sink = std::move(sink);
}

void OutPortByte(std::uint16_t port, std::uint8_t value) {
  PortState& s = Ports();
  PortSink sink;
  {
    std::lock_guard lock(s.mu);
    s.last[port] = value;
    ++s.count;
    // The sink is copied under the lock but called after its release, so it can itself call
    // LastPortByte or SetPortSink without deadlock.
    sink = s.sink;
  }
  if (sink) sink(port, value);
}

std::uint8_t LastPortByte(std::uint16_t port) {
  PortState& s = Ports();
  std::lock_guard lock(s.mu);
  return s.last[port];
}

std::uint64_t PortWriteCount() {
  PortState& s = Ports();
  std::lock_guard lock(s.mu);
  return s.count;
}

}  // namespace stx
