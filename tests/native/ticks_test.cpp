// Sorting, the window region and the time-stamp timing of OrvantCF.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "native/bind/nativebind.h"
#include "tests/native/support/native_hooks.h"

namespace nb = stx::native;
using stx::native::testing::FakeMachine;
using stx::native::testing::Machine;
using stx::native::testing::UseFakeMachine;

// ---- the user interface's window region, as the program's UI layer exports it ----

namespace {
// Checks three groups of native calls: sorting, an elliptic window region, and timing in ticks of
// 1024 cycles. The sort tests pass their own comparison routines and inspect the array afterwards.
// For the regions, two C functions stand in for the UI layer, with window 42 as the one they
// accept, and log what they are asked for. The timing tests install a fake machine, script or
// advance its cycle counter, and then read ticks, waits and port bytes back. SetRate installs a
// new machine, so ticks, steps and port rights must be set after it.
struct RegionCall {
  int64_t window;
  int32_t left, top, right, bottom, redraw;
};
// Lives as long as the process, so a region test clears it before counting calls.
std::vector<RegionCall> g_regionCalls;
// The answer given for window 42. It outlives a test, so one that expects success sets it to 1
// first.
int32_t g_regionResult = 1;
}  // namespace

extern "C" int32_t stx_ui_SetWindowRgnEllipse(int64_t window, int32_t left, int32_t top, int32_t right,
                                              int32_t bottom, int32_t redraw) {
  // Logged before the window is checked, so a call for an unknown window still counts even though
  // it returns 0.
  g_regionCalls.push_back({window, left, top, right, bottom, redraw});
  return window == 42 ? g_regionResult : 0;
}

extern "C" int32_t stx_ui_GetClientRect(int64_t window, int32_t* rect) {
  // An unknown window leaves rect unwritten; the caller has only the 0 to go by.
  if (window != 42) return 0;
  const int32_t client[4] = {0, 0, 300, 200};
  std::memcpy(rect, client, sizeof client);
  return 1;
}

namespace {

// ---- sorting ----

int g_compares = 0;

// Compares by < and > instead of subtracting, because the random values span all 32 bits and a
// difference could overflow. The count lets a test prove that no comparison took place.
int32_t CompareInt(const void* a, const void* b) {
  ++g_compares;
  int32_t x, y;
  // Copied out byte by byte, so the element needs no particular alignment or declared type;
  // CompareRecord relies on this to pass whole records.
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return x < y ? -1 : x > y ? 1 : 0;
}

// The fixed seed makes the sequence repeatable, but the tests share the generator, so the values
// one test gets depend on which tests ran before it.
std::mt19937 g_rng(3);

// The remainder 0, 1 or 2 less 1 gives -1, 0 or 1, whatever the elements are, so the same pair may
// compare differently each time.
int32_t CompareAtRandom(const void*, const void*) { return static_cast<int32_t>(g_rng() % 3) - 1; }
int32_t CompareAlwaysBefore(const void*, const void*) { return -1; }

// Record indexes sorted by a key elsewhere, the way the journal's index is sorted.
std::vector<double> g_keys;
// The elements are positions in g_keys, so g_keys must be filled first and must cover every index
// being sorted.
int32_t CompareByKey(const void* a, const void* b) {
  int32_t i, j;
  std::memcpy(&i, a, 4);
  std::memcpy(&j, b, 4);
  return g_keys[i] < g_keys[j] ? -1 : g_keys[i] > g_keys[j] ? 1 : 0;
}

// N is the whole size in bytes: 4 for the key, the rest payload. It has to be a multiple of 4, or
// padding would make the record larger than N.
template <size_t N>
struct Record {
  int32_t key;
  std::array<uint8_t, N - 4> payload;
};

template <size_t N>
int32_t CompareRecord(const void* a, const void* b) {
  return CompareInt(a, b);  // the key leads the record
}

TEST(OrvantSortTest, NoneOrOneElementIsLeftWithoutComparing) {
  int32_t one[1] = {5};
  g_compares = 0;
  nb::SortPtr(0, one, CompareInt);
  nb::SortPtr(1, one, CompareInt);
  nb::SortArr(1, one, 4, CompareInt);
  // A negative count is treated like an empty array.
  nb::SortPtr(-3, one, CompareInt);
  EXPECT_EQ(g_compares, 0);
  EXPECT_EQ(one[0], 5);
}

TEST(OrvantSortTest, FourByteElementsInEveryOrder) {
  struct Row {
    const char* what;
    std::vector<int32_t> values;
  };
  // The lists cover random, ordered and heavily repeated input; two is the smallest array that
  // needs a swap.
  std::vector<int32_t> random(1000), sorted(500), reversed(500), equal(300, 7), fewKeys(1000), two = {2, 1};
  for (auto& v : random) v = static_cast<int32_t>(g_rng());
  std::iota(sorted.begin(), sorted.end(), -250);
  // Filling through reverse iterators puts 0 in the last place and 499 in the first, so the values
  // descend.
  std::iota(reversed.rbegin(), reversed.rend(), 0);
  for (auto& v : fewKeys) v = static_cast<int32_t>(g_rng() % 3);
  const Row rows[] = {{"random", random},        {"sorted", sorted}, {"reversed", reversed},
                      {"all equal", equal},      {"three keys", fewKeys}, {"two", two},
                      {"thirteen", {5, 3, 9, 1, 1, 0, -4, 12, 8, 8, 2, 7, 6}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<int32_t> v = r.values;
    nb::SortPtr(static_cast<int32_t>(v.size()), v.data(), CompareInt);
    // std::sort serves as the reference. Equal integers can't be told apart, so the order in which
    // ties end up doesn't matter.
    std::vector<int32_t> expected = r.values;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(v, expected);
  }
}

TEST(OrvantSortTest, IndexesByKeysHeldElsewhere) {
  g_keys = {3.5, -1, 2, 2, 10, 0.5};
  std::vector<int32_t> index = {0, 1, 2, 3, 4, 5};
  nb::SortPtr(6, index.data(), CompareByKey);
  // Indexes 2 and 3 share the key 2 and may come out in either order, so the keys are checked
  // instead of the exact indexes. Only the ends are unique: index 1 holds -1 and index 4 holds 10.
  std::vector<double> keys;
  for (int32_t i : index) keys.push_back(g_keys[i]);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(index.front(), 1);
  EXPECT_EQ(index.back(), 4);
}

template <size_t N>
void SortRecordsOfSize() {
  std::vector<Record<N>> v(200);
  for (auto& r : v) {
    // 200 records over 50 possible keys are bound to repeat keys, and a key below 50 fits in one
    // payload byte.
    r.key = static_cast<int32_t>(g_rng() % 50);
    r.payload.fill(static_cast<uint8_t>(r.key));  // the payload travels with its key
  }
  nb::SortArr(static_cast<int32_t>(v.size()), v.data(), static_cast<int32_t>(sizeof(Record<N>)), CompareRecord<N>);
  for (size_t i = 0; i < v.size(); ++i) {
    if (i > 0) {
      EXPECT_LE(v[i - 1].key, v[i].key);
    }
    // A record moved only in part would show payload bytes that no longer match its key.
    for (uint8_t b : v[i].payload) ASSERT_EQ(b, static_cast<uint8_t>(v[i].key));
  }
}

TEST(OrvantSortTest, ElementsOfAnySize) {
  static_assert(sizeof(Record<12>) == 12 && sizeof(Record<100>) == 100 && sizeof(Record<200>) == 200);
  SortRecordsOfSize<12>();
  SortRecordsOfSize<100>();  // larger than the swap buffer
  SortRecordsOfSize<200>();
  uint8_t bytes[7] = {9, 3, 7, 1, 8, 2, 5};
  // Both bytes are widened to int before the subtraction, so the result lies between -255 and 255
  // and can't overflow.
  nb::SortArr(7, bytes, 1, [](const void* a, const void* b) -> int32_t {
    return *static_cast<const uint8_t*>(a) - *static_cast<const uint8_t*>(b);
  });
  EXPECT_TRUE(std::is_sorted(bytes, bytes + 7));
  int32_t keep[2] = {2, 1};
  // With an element size of 0 or less the call returns with the first element still in place.
  nb::SortArr(2, keep, 0, CompareInt);
  nb::SortArr(2, keep, -4, CompareInt);
  EXPECT_EQ(keep[0], 2);
}

// A routine that contradicts itself leaves the elements unsorted but all there, and nothing outside is touched.
TEST(OrvantSortTest, InconsistentRoutineStaysInsideTheArray) {
  for (auto* compare : {CompareAtRandom, CompareAlwaysBefore}) {
    for (int32_t n : {2, 13, 100, 1000}) {
      // One extra element at each end acts as a guard. For n = 2 the array is -7, 1, 2, -9, and
      // only the middle two are handed to the sort.
      std::vector<int32_t> v(static_cast<size_t>(n) + 2);
      std::iota(v.begin(), v.end(), 0);
      v.front() = -7;
      v.back() = -9;
      nb::SortPtr(n, v.data() + 1, compare);
      EXPECT_EQ(v.front(), -7);
      EXPECT_EQ(v.back(), -9);
      // The order is unpredictable here, so the copy is sorted properly and must then read 1 to n:
      // nothing lost, nothing doubled.
      std::vector<int32_t> inner(v.begin() + 1, v.end() - 1);
      std::sort(inner.begin(), inner.end());
      for (int32_t i = 0; i < n; ++i) ASSERT_EQ(inner[i], i + 1);
    }
  }
}

// ---- window region ----

TEST(OrvantOvalRgnTest, ClientAreaOrGivenRectangleWithoutRedraw) {
  g_regionCalls.clear();
  g_regionResult = 1;
  // Given only the window, the call takes its rectangle from the client area, hence 300 by 200
  // below.
  EXPECT_EQ(nb::SetOvalRgn(42), 1);
  ASSERT_EQ(g_regionCalls.size(), 1u);
  EXPECT_EQ(g_regionCalls[0].window, 42);
  EXPECT_EQ(g_regionCalls[0].left, 0);
  EXPECT_EQ(g_regionCalls[0].top, 0);
  EXPECT_EQ(g_regionCalls[0].right, 300);
  EXPECT_EQ(g_regionCalls[0].bottom, 200);
  EXPECT_EQ(g_regionCalls[0].redraw, 0);

  // In the order left, top, right, bottom; these are edges, not a width and height.
  const int32_t rect[4] = {10, 20, 110, 220};
  EXPECT_EQ(nb::SetOvalRgnM(42, rect), 1);
  ASSERT_EQ(g_regionCalls.size(), 2u);
  EXPECT_EQ(g_regionCalls[1].left, 10);
  EXPECT_EQ(g_regionCalls[1].top, 20);
  EXPECT_EQ(g_regionCalls[1].right, 110);
  EXPECT_EQ(g_regionCalls[1].bottom, 220);

  g_regionResult = 0;  // the system refused the region
  EXPECT_EQ(nb::SetOvalRgnM(42, rect), 0);
}

TEST(OrvantOvalRgnTest, UnknownWindowOrNoRectangle) {
  g_regionCalls.clear();
  EXPECT_EQ(nb::SetOvalRgn(7), 0);
  EXPECT_TRUE(g_regionCalls.empty());  // no client area: no region asked for
  const int32_t rect[4] = {0, 0, 10, 10};
  EXPECT_EQ(nb::SetOvalRgnM(7, rect), 0);
  EXPECT_EQ(nb::SetOvalRgnM(42, nullptr), 0);
  // The one logged call is the one for window 7 with a rectangle; the null rectangle was turned
  // away before any region was requested.
  EXPECT_EQ(g_regionCalls.size(), 1u);
}

// ---- time-stamp timing, on a fake machine ----

constexpr uint64_t kCyclesPerTick = 1024;

// Sets the rate of the waits to ticksPerMs through TestFrqP, on scripted counter readings: one second of a
// 10 000 counts per second performance counter, ticksPerMs x 1000 ticks.
void SetRate(uint32_t ticksPerMs) {
  // 10 000 counts at 10 000 per second make 1000 ms. For ticksPerMs = 3000 the counter moves 3 000
  // 000 ticks in that time, and 3 000 000 / 1000 gives 3000 again.
  FakeMachine m;
  m.counterScript = {5'000, 15'000};
  m.tscScript = {0, uint64_t{ticksPerMs} * 1000 * kCyclesPerTick};
  UseFakeMachine(m);
  ASSERT_EQ(nb::orvantcf::TestFrqP(1), static_cast<int32_t>(ticksPerMs));
}

void SetTick(uint64_t tick) { Machine().tsc = tick * kCyclesPerTick; }
void AddTicks(uint64_t ticks) { Machine().tsc += ticks * kCyclesPerTick; }

TEST(OrvantTickRateTest, MeasuredRateIsRoundedToTheNearest) {
  struct Row {
    int64_t counts;   // performance counts between the readings (10 000 per second)
    uint64_t ticks;   // time-stamp ticks between them
    uint32_t n;
    int32_t rate;
  };
  const Row rows[] = {
      {10'000, 3'000'000, 1, 3000},
      {100'000, 25'000, 5, 3},     // 2.5 ticks per millisecond: rounded up
      {100'000, 24'999, 5, 2},
      {10'000, 3'000'000, 0, 3000},  // n = 0 measures as n = 1
  };
  for (const Row& r : rows) {
    FakeMachine m;
    m.counterScript = {1'000, 1'000 + r.counts};
    // Both scripts start above zero, so that only differences give the right rate. Using the end
    // reading alone, the third row would see 25 006 ticks in place of 24 999 and round to 3.
    m.tscScript = {7 * kCyclesPerTick, (7 + r.ticks) * kCyclesPerTick};
    UseFakeMachine(m);
    EXPECT_EQ(nb::orvantcf::TestFrqP(r.n), r.rate) << r.counts << " " << r.ticks;
  }
}

TEST(OrvantTickRateTest, WithoutPerformanceCounterTheRateStaysZero) {
  FakeMachine m;
  m.frequency = 0;
  UseFakeMachine(m);
  EXPECT_EQ(nb::orvantcf::TestFrqP(1), 0);
  SetTick(1000);
  nb::TmWaitSet(100);
  EXPECT_EQ(nb::TmWaitGet(), 0);  // a wait of length 0 is over at once
}

TEST(OrvantTickRateTest, RealMachineRateMatchesTheTimeStampCounter) {
  // Both measurements need the real counters; the fake machine is put back at the end for the
  // tests that follow.
  stx::native::testing::UseRealCounters();
  int32_t rate = nb::orvantcf::TestFrqP(2);
  int32_t perMs = nb::chronet::TestFrqP(2);
  ASSERT_GT(rate, 0);
  ASSERT_GT(perMs, 0);
  // The second rate is in cycles per millisecond, so it is divided by 1024 to get ticks. The 25 %
  // margin allows for two separate measurements on a busy machine.
  EXPECT_NEAR(rate, perMs / 1024.0, perMs / 1024.0 * 0.25);
  UseFakeMachine();
}

TEST(OrvantTmWaitTest, WaitCountsDownInTicks) {
  SetRate(3000);
  SetTick(50'000);
  // Returns the tick at which the wait began; 100 ms at 3000 ticks per millisecond make it 300 000
  // ticks long.
  EXPECT_EQ(nb::TmWaitSet(100), 50'000);
  EXPECT_EQ(nb::TmWaitGet(), 300'000);
  AddTicks(1'000);
  EXPECT_EQ(nb::TmWaitGet(), 299'000);
  AddTicks(298'999);
  EXPECT_EQ(nb::TmWaitGet(), 1);
  AddTicks(1);
  EXPECT_EQ(nb::TmWaitGet(), 0);
  SetTick(40'000);  // even a tick that seems to lie before the start: the wait stays over
  EXPECT_EQ(nb::TmWaitGet(), 0);
  // Once the wait is over there is nothing to extend, so the answer is 0 and not the current tick
  // of 40 000.
  EXPECT_EQ(nb::TmWaitAdd(10), 0);
}

TEST(OrvantTmWaitTest, AddingWithoutAWaitStartsNone) {
  SetRate(3000);
  // A tick other than 0 lets the 0 below mean "no wait" and not the current time.
  SetTick(10);
  EXPECT_EQ(nb::TmWaitAdd(1000), 0);
  EXPECT_EQ(nb::TmWaitGet(), 0);
}

TEST(OrvantTmWaitTest, AddingNeverGoesBeyondOneFullLengthFromNow) {
  struct Row {
    const char* what;
    uint64_t start;
    uint64_t elapsed;  // ticks before TmWaitAdd
    int32_t add;       // ms
    int32_t remaining;
  };
  // What remains is the smaller of 300 000 and 300 000 - elapsed + add x 3000. Second row: 300 000
  // - 200 000 + 60 000 = 160 000. Last row: 300 000 - 500 + 30 000 = 329 500, cut to 300 000.
  const Row rows[] = {
      {"added right away", 50'000, 0, 1000, 300'000},
      {"part of the elapsed time given back", 50'000, 200'000, 20, 160'000},
      {"all of it given back", 50'000, 200'000, 500, 300'000},
      {"across the wrap of the tick", 0xFFFFFFFFull - 999, 100'000, 10, 230'000},
      {"new start just past the wrap, after now", 0xFFFFFFFFull - 999, 500, 10, 300'000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    SetRate(3000);
    SetTick(r.start);
    nb::TmWaitSet(100);
    AddTicks(r.elapsed);
    // Ticks are compared in 32 bits. In the fourth row the start is 1000 below the wrap, so 100
    // 000 ticks later now is 99 000.
    uint32_t now = static_cast<uint32_t>(r.start + r.elapsed);
    EXPECT_EQ(static_cast<uint32_t>(nb::TmWaitAdd(r.add)), now);
    EXPECT_EQ(nb::TmWaitGet(), r.remaining);
  }
}

// Each call returns the whole ticks since the call before. After 1100 cycles 76 are left over, and
// they stay below a tick when ten full ticks are added.
TEST(OrvantTickCounterTest, GetHpcCarriesCyclesBelowATick) {
  FakeMachine m;
  m.tsc = 5 * kCyclesPerTick + 100;
  UseFakeMachine(m);
  EXPECT_EQ(nb::GetHPC(), 5);  // the first call counts from the counter's zero
  Machine().tsc += 900;
  EXPECT_EQ(nb::GetHPC(), 0);  // 1000 cycles: carried
  Machine().tsc += 100;
  EXPECT_EQ(nb::GetHPC(), 1);  // 1100 cycles
  Machine().tsc += 10 * kCyclesPerTick;
  EXPECT_EQ(nb::GetHPC(), 10);
  Machine().tsc += (uint64_t{1} << 50);
  EXPECT_EQ(nb::GetHPC(), int64_t{1} << 40);  // 64 bits wide
}

TEST(OrvantTickCounterTest, RdTscIsTheLow32BitsOfTheTick) {
  FakeMachine m;
  // The 1023 extra cycles are one short of the next tick and must drop out, not round up.
  m.tsc = (uint64_t{0x123456789} << 10) + 1023;
  UseFakeMachine(m);
  EXPECT_EQ(static_cast<uint32_t>(nb::RdTSC()), 0x23456789u);
}

// One run of the generator: its arguments, the bytes expected at the port, and whether the port
// was requested at all.
struct GeneratorRow {
  const char* what;
  int32_t periods, f, value, mask;
  std::vector<uint8_t> bytes;
  bool acquired;
};

TEST(OrvantGeneratorTest, TogglesEveryHalfPeriodOfTicks) {
  const GeneratorRow rows[] = {
      {"square wave", 3, 1000, 0, 1, {0, 1, 0, 1, 0, 1, 0}, true},
      {"mask 0: a period at every half period", 4, 1000, 0x33, 0, {0x33, 0x33, 0x33, 0x33, 0x33}, true},
      {"periods 0: only the start value", 0, 1000, 0x21, 1, {0x21}, true},
      {"frequency 0 refused", 3, 0, 0, 1, {}, false},
      {"negative frequency refused", 3, -10, 0, 1, {}, false},
  };
  for (const GeneratorRow& r : rows) {
    SCOPED_TRACE(r.what);
    SetRate(3000);  // half period of 1 kHz: 1500 ticks
    // The clock advances with each reading, which lets the wait loop end; a half period of 1500
    // ticks passes in three readings.
    Machine().tscStep = 500 * kCyclesPerTick;
    EXPECT_EQ(nb::orvantcf::Generator(0x3BC, r.periods, r.f, r.value, r.mask), 0);
    EXPECT_EQ(Machine().PortBytes(), r.bytes);
    // Generator returns 0 for a refused frequency as well, so only the port requests and bytes
    // tell a refusal from a run.
    EXPECT_EQ(Machine().portRequests.size(), r.acquired ? 1u : 0u);
  }
}

TEST(OrvantGeneratorTest, HalfPeriodFollowsTheRate) {
  SetRate(3000);
  Machine().tscStep = 100 * kCyclesPerTick;  // 100 ticks per reading
  uint64_t before = Machine().tsc;
  nb::orvantcf::Generator(0x3BC, 2, 1000, 0, 1);  // 4 half periods of 1500 ticks
  uint64_t ticks = (Machine().tsc - before) / kCyclesPerTick;
  EXPECT_GE(ticks, 6000u);
  // The margin of 300 ticks leaves room for three readings beyond the four half periods.
  EXPECT_LE(ticks, 6300u);
}

TEST(OrvantGeneratorTest, WithoutRateItTogglesEveryTurn) {
  UseFakeMachine();  // TestFrqP never ran: rate 0
  EXPECT_EQ(nb::orvantcf::Generator(0x3BC, 3, 50, 0, 1), 0);
  EXPECT_EQ(Machine().PortBytes(), (std::vector<uint8_t>{0, 1, 0, 1, 0, 1, 0}));
}

TEST(OrvantGeneratorTest, WithoutPortAccessNothingIsWritten) {
  SetRate(3000);
  // Set after SetRate, which would otherwise replace the machine and lose it.
  Machine().portGranted = false;
  EXPECT_EQ(nb::orvantcf::Generator(0x3BC, 3, 1000, 0, 1), 0);
  EXPECT_TRUE(Machine().portWrites.empty());
}

}  // namespace
