// Sorting with the caller's comparison, the elliptic window region, and timing in ticks of the time-stamp
// counter (1024 cycles each).
#include <dlfcn.h>

#include <cstddef>
#include <cstring>

#include "native/commonfn/orvantcf.h"
#include "native/support/machine.h"

namespace sup = stx::nativesupport;

namespace {

// ---- sorting ----

// Quicksort over raw elements. Every index stays inside the array whatever the routine answers, so an
// inconsistent comparison can only give an unsorted result, never a stray access.
class Sorter {
 public:
  Sorter(uint8_t* base, size_t size, OrvantCompare* compare) : base_(base), size_(size), compare_(compare) {}

  void Sort(size_t first, size_t count) {
    while (count > 12) {
      size_t mid = first + count / 2, last = first + count - 1;
      // Median of three to the front, as the pivot.
      if (Less(mid, first)) Swap(mid, first);
      if (Less(last, first)) Swap(last, first);
      if (Less(last, mid)) Swap(last, mid);
      Swap(first, mid);
      size_t i = first + 1, j = last;
      for (;;) {
        while (i <= j && Cmp(i, first) < 0) ++i;
        while (i <= j && Cmp(j, first) > 0) --j;
        if (i >= j) break;
        Swap(i, j);
        ++i;
        --j;
      }
      Swap(first, j);  // pivot to its place; [first, j) before it, (j, last] after it
      size_t left = j - first, right = last - j;
      if (left < right) {
        Sort(first, left);
        first = j + 1;
        count = right;
      } else {
        Sort(j + 1, right);
        count = left;
      }
    }
    for (size_t i = first + 1; i < first + count; ++i) {
      for (size_t j = i; j > first && Cmp(j - 1, j) > 0; --j) Swap(j - 1, j);
    }
  }

 private:
  uint8_t* At(size_t i) const { return base_ + i * size_; }
  int32_t Cmp(size_t a, size_t b) const { return compare_(At(a), At(b)); }
  bool Less(size_t a, size_t b) const { return Cmp(a, b) < 0; }
  void Swap(size_t a, size_t b) {
    if (a == b) return;
    uint8_t* p = At(a);
    uint8_t* q = At(b);
    uint8_t tmp[64];
    for (size_t done = 0; done < size_;) {
      size_t part = size_ - done < sizeof tmp ? size_ - done : sizeof tmp;
      std::memcpy(tmp, p + done, part);
      std::memcpy(p + done, q + done, part);
      std::memcpy(q + done, tmp, part);
      done += part;
    }
  }

  uint8_t* base_;
  size_t size_;
  OrvantCompare* compare_;
};

void SortElements(int32_t n, void* base, int32_t size, OrvantCompare* compare) {
  if (n <= 1 || size <= 0 || !base || !compare) return;
  Sorter(static_cast<uint8_t*>(base), static_cast<size_t>(size), compare).Sort(0, static_cast<size_t>(n));
}

// ---- window region ----

using SetRegionFn = int32_t(int64_t, int32_t, int32_t, int32_t, int32_t, int32_t);
using ClientRectFn = int32_t(int64_t, int32_t*);

int32_t SetEllipse(int64_t window, const int32_t* rect) {
  auto* set = reinterpret_cast<SetRegionFn*>(dlsym(RTLD_DEFAULT, ORVANTCF_UI_REGION_SYMBOL));
  if (!set) return 0;
  return set(window, rect[0], rect[1], rect[2], rect[3], /*redraw=*/0);
}

// ---- ticks ----

struct State {
  uint32_t rate = 0;         // ticks per millisecond, from TestFrqP
  uint32_t waitStart = 0;    // tick the current wait counts from
  uint32_t waitLength = 0;   // ticks; 0 = no wait
  uint64_t lastReading = 0;  // time-stamp counter at the previous GetHPC
  uint64_t carry = 0;        // cycles below a tick left over by the previous GetHPC
  uint32_t resetsSeen = 0;
};

State g;

void Enter() { sup::ResetWhenRequested(g); }

uint32_t Tick() { return static_cast<uint32_t>(sup::TimeStamp() >> 10); }

}  // namespace

extern "C" {

void SortPtr(int32_t n, void* base, OrvantCompare* compare) { SortElements(n, base, 4, compare); }

void SortArr(int32_t n, void* base, int32_t size, OrvantCompare* compare) { SortElements(n, base, size, compare); }

int32_t SetOvalRgn(int64_t window) {
  auto* client = reinterpret_cast<ClientRectFn*>(dlsym(RTLD_DEFAULT, ORVANTCF_UI_CLIENT_RECT_SYMBOL));
  int32_t rect[4] = {0, 0, 0, 0};
  if (!client || client(window, rect) == 0) return 0;
  return SetEllipse(window, rect);
}

int32_t SetOvalRgnM(int64_t window, const int32_t* rect) {
  if (!rect) return 0;
  return SetEllipse(window, rect);
}

int32_t TestFrqP(uint32_t n) {
  Enter();
  g.rate = 0;
  int64_t f = sup::PerfFrequency();
  if (f <= 0) return 0;
  if (n == 0) n = 1;  // no loop would leave no time to measure
  uint64_t turns = n <= 100 ? uint64_t{n} * 1'000'000 : 100'000'000;
  int64_t c0 = sup::PerfCounter();
  uint32_t t0 = Tick();
  volatile uint64_t left = turns;  // the loop must really run
  while (left > 0) left = left - 1;
  uint32_t t1 = Tick();
  int64_t c1 = sup::PerfCounter();
  if (c1 <= c0) return 0;
  int32_t rate = sup::MulDiv(static_cast<uint32_t>(t1 - t0), f, (c1 - c0) * 1000);
  g.rate = rate > 0 ? static_cast<uint32_t>(rate) : 0;
  return static_cast<int32_t>(g.rate);
}

int32_t TmWaitSet(int32_t ms) {
  Enter();
  g.waitStart = Tick();
  g.waitLength = g.rate * static_cast<uint32_t>(ms);
  return static_cast<int32_t>(g.waitStart);
}

int32_t TmWaitAdd(int32_t ms) {
  Enter();
  if (g.waitLength == 0) return 0;
  uint32_t now = Tick();
  // Elapsed ticks before and after moving the start on, taken as differences so that the counter's wrap
  // (every 2^32 ticks) does not matter.
  int64_t elapsed = static_cast<uint32_t>(now - g.waitStart);
  int64_t add = static_cast<int64_t>(g.rate) * static_cast<uint32_t>(ms);
  if (elapsed - add < 0) {
    // The start would lie after now: the wait is at most one full length from now.
    g.waitStart = Tick();
    return static_cast<int32_t>(g.waitStart);
  }
  g.waitStart += static_cast<uint32_t>(add);
  return static_cast<int32_t>(now);
}

int32_t TmWaitGet(void) {
  Enter();
  uint32_t elapsed = Tick() - g.waitStart;
  if (g.waitLength > elapsed) return static_cast<int32_t>(g.waitLength - elapsed);
  g.waitLength = 0;
  return 0;
}

int32_t Generator(int32_t port, int32_t periods, int32_t f, int32_t value, int32_t mask) {
  Enter();
  if (f < 1) return 0;  // a frequency of 0 or below has no period: refused, nothing written
  if (!sup::PortAcquire(port)) return 0;
  sup::PortWrite(port, static_cast<uint8_t>(value));
  int32_t half = sup::MulDiv(g.rate, 500, f);
  uint32_t halfPeriod = half > 0 ? static_cast<uint32_t>(half) : 0;
  uint32_t start = Tick();
  uint32_t remaining = static_cast<uint32_t>(periods);
  int32_t current = value;
  while (remaining > 0) {
    uint32_t now = Tick();
    if (now - start >= halfPeriod) {
      current ^= mask;
      sup::PortWrite(port, static_cast<uint8_t>(current));
      if (current == value) --remaining;
      start = now;
    }
  }
  sup::PortRelease(port);
  return 0;
}

int64_t GetHPC(void) {
  Enter();
  uint64_t reading = sup::TimeStamp();
  uint64_t d = reading - g.lastReading + g.carry;
  g.carry = d & 1023;
  g.lastReading = reading;
  return static_cast<int64_t>(d >> 10);
}

int32_t RdTSC(void) {
  Enter();
  return static_cast<int32_t>(Tick());
}

}  // extern "C"
