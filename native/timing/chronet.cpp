// Chronet: everything counts on the performance counter; milliseconds are derived from counter differences.
#include "native/timing/chronet.h"

#include <cmath>
#include <numbers>

#include "native/support/machine.h"

namespace sup = stx::nativesupport;

namespace {

constexpr int kSlots = 128;
constexpr int32_t kEndOfList = -1;
constexpr int32_t kInUse = -2;

struct State {
  int64_t frequency = 0;      // counts per second; 0 while the clock is not started
  int64_t base = 0;           // counter reading TmNow counts from
  int64_t intervalStart = 0;  // stamped by TmBegin
  int64_t restartMark = 0;    // moved by a restarting TmElapsed
  int64_t deadline[kSlots] = {};  // 0 = slot not armed
  int32_t next[kSlots] = {};      // next free slot, kEndOfList, or kInUse
  int32_t head = kEndOfList;
  uint32_t resetsSeen = 0;
};

State g;

void Enter() { sup::ResetWhenRequested(g); }

void ResetSlots() {
  for (int i = 0; i < kSlots; ++i) {
    g.deadline[i] = 0;
    g.next[i] = i + 1;
  }
  g.next[kSlots - 1] = kEndOfList;
  g.head = 0;
}

enum class Clock { Missing, JustStarted, Running };

// Starting the clock rebuilds the slot list; no timeout is lost by it, because TmOutSet arms a
// slot only once the clock runs.
Clock EnsureClock() {
  if (g.frequency != 0) return Clock::Running;
  int64_t f = sup::PerfFrequency();
  if (f <= 0) return Clock::Missing;  // asked again at the next call
  g.frequency = f;
  ResetSlots();
  g.base = sup::PerfCounter();
  return Clock::JustStarted;
}

// Whole milliseconds of a counter difference, truncated toward zero, as the low 32 bits.
int64_t WholeMs(int64_t counts) { return counts * 1000 / g.frequency; }
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

void Release(int32_t slot) {
  // Only a slot marked in use goes back. Linking a free slot in a second time would make the list
  // loop and hand one slot to two callers.
  if (g.next[slot] != kInUse) return;
  g.next[slot] = g.head;
  g.head = slot;
}

}  // namespace

extern "C" {

int32_t TmNow(void) {
  Enter();
  switch (EnsureClock()) {
    case Clock::Missing: return -1;
    case Clock::JustStarted: return 0;
    case Clock::Running: break;
  }
  return Low32(WholeMs(sup::PerfCounter() - g.base));
}

void TmOutInit(void) {
  Enter();
  // Armed timeouts are dropped too. A handle still held by a caller then reads as 0 until TmOutSet
  // gives out the same slot number again.
  ResetSlots();
}

int32_t TmBegin(void) {
  Enter();
  if (EnsureClock() == Clock::Missing) return -1;
  g.intervalStart = sup::PerfCounter();
  // Both marks share one reading, so plain and restarting TmElapsed calls first count from the
  // same instant.
  g.restartMark = g.intervalStart;
  return 0;
}

int32_t TmElapsed(int32_t restart) {
  Enter();
  switch (EnsureClock()) {
    case Clock::Missing: return 0;
    case Clock::JustStarted:
      g.intervalStart = g.base;
      g.restartMark = g.base;
      return 0;
    case Clock::Running: break;
  }
  int64_t now = sup::PerfCounter();
  if (restart == 0) return Low32(WholeMs(now - g.intervalStart));
  int64_t since = now - g.restartMark;
  g.restartMark = now;
  return Low32(WholeMs(since));
}

int32_t TmOutSet(uint32_t ms) {
  Enter();
  if (EnsureClock() == Clock::Missing) return -1;
  int32_t slot = g.head;
  if (slot < 0) return -1;
  g.head = g.next[slot];
  g.next[slot] = kInUse;
  // Rounded to the nearest count: 3 ms at 10,000,000 counts per second is 30,000 counts. For 0 ms
  // the deadline is the present reading, so the next TmOutGet finds it over.
  g.deadline[slot] = sup::PerfCounter() + (static_cast<int64_t>(ms) * g.frequency + 500) / 1000;
  return slot;
}

int32_t TmOutGet(int32_t* handle) {
  Enter();
  if (EnsureClock() == Clock::Missing || !handle) return 0;
  int32_t slot = *handle;
  if (slot < 0 || slot >= kSlots || g.deadline[slot] == 0) return 0;
  int64_t remaining = g.deadline[slot] - sup::PerfCounter();
  int64_t ms = remaining > 0 ? WholeMs(remaining) : 0;
  // Less than a whole millisecond left already counts as over: 9,999 counts at 10 MHz truncate to
  // 0. The slot is freed here, and the handle is set to -1 so that it cannot reach the slot's next
  // user.
  if (ms == 0) {
    g.deadline[slot] = 0;
    Release(slot);
    *handle = -1;
    return 0;
  }
  return Low32(ms);
}

void TmOutClear(int32_t* handle) {
  Enter();
  if (!handle) return;
  int32_t slot = *handle;
  if (slot < 0 || slot >= kSlots) return;
  g.deadline[slot] = 0;
  Release(slot);
  *handle = -1;
}

int32_t TestFrqP(uint32_t ms) {
  Enter();
  if (ms == 0) ms = 1;
  if (ms > 5000) ms = 5000;
  int64_t f = sup::PerfFrequency();
  if (f <= 0) return 0;
  int64_t target = (static_cast<int64_t>(ms) * f + 500) / 1000;
  uint64_t t0 = sup::TimeStamp();
  int64_t c0 = sup::PerfCounter();
  while (sup::PerfCounter() - c0 <= target) {
  }
  uint64_t t1 = sup::TimeStamp();
  int64_t c2 = sup::PerfCounter();
  int64_t dc = c2 - c0;
  if (dc <= 0) return 0;
  int64_t dt = static_cast<int64_t>(t1 - t0);
  // Cycles per millisecond, rounded by adding half the divisor: 3,000,000 cycles over 10,000
  // counts at 10 MHz give 3,000,000. Dividing by the measured dc rather than the target allows for
  // the loop's overrun.
  return Low32((dt * f + dc * 500) / (dc * 1000));
}

int32_t Generator(int32_t port, uint32_t periods, double f, int32_t value, int32_t mask, int32_t interval,
                  ChronetProgress* progress) {
  Enter();
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(f > 0.0001 && f <= 10000.0)) return 0;
  int64_t frequency = sup::PerfFrequency();
  if (frequency <= 0) return 0;
  if (!sup::PortAcquire(port)) return 0;

  sup::PortWrite(port, static_cast<uint8_t>(value));
  int64_t scaled = static_cast<int64_t>(f * 10000.0);  // at least 1 for f above 0.0001
  // Scaling by 10,000 keeps four decimals of f in integer arithmetic. For 50 Hz at 10 MHz, scaled
  // is 500,000, the period 200,000 counts and the half period 100,000, which is 10 ms.
  int64_t halfPeriod = (frequency * 10000 / scaled) / 2;
  int64_t progressStep = (static_cast<int64_t>(interval) * frequency + 500) / 1000;
  int64_t lastToggle = sup::PerfCounter();
  int64_t lastProgress = lastToggle;
  // With 0 periods the count is so large that in practice a progress routine returning 0 ends the
  // wave.
  uint32_t remaining = periods == 0 ? 0xFFFFFFFFu : periods;
  uint32_t generated = 0;
  int32_t current = value;

  // A late turn lengthens the period rather than being caught up: the toggle time is the turn's reading.
  while (remaining > 0) {
    int64_t now = sup::PerfCounter();
    if (now - lastToggle >= halfPeriod) {
      current ^= mask;
      sup::PortWrite(port, static_cast<uint8_t>(current));
      lastToggle = now;
      // Back at the starting value means two toggles, hence one full period.
      if (current == value) {
        --remaining;
        ++generated;
      }
    }
    if (now - lastProgress >= progressStep) {
      // Leaving by break rather than return still reaches PortRelease.
      if (progress && progress(static_cast<int32_t>(generated)) == 0) break;
      lastProgress = now;
    }
  }
  sup::PortRelease(port);
  return static_cast<int32_t>(generated);
}

int32_t DgrSector(double x, double y) {
  constexpr double pi = std::numbers::pi;
  // The added pi / 8 centres each sector on its direction: (1, 0) gives 0.5 and so sector 0, (0,
  // 1) gives 2.5 and so sector 2.
  double a = std::atan2(y, x) + pi / 8;
  if (std::isnan(a)) return 0;  // no direction
  if (a < 0) a += 2 * pi;
  double octant = std::floor(a * 4 / pi);
  // A tiny negative angle plus 2 pi can round to 2 pi itself, which would give 8; it belongs to
  // the last sector.
  return octant >= 8 ? 7 : static_cast<int32_t>(octant);
}

}  // extern "C"
