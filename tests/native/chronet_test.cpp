// Chronet through the binder, on a fake machine whose performance counter runs at 10 000 counts per second
// (0.1 ms per count) unless a test says otherwise, and whose I/O port only records.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "native/bind/nativebind.h"
#include "tests/native/support/native_hooks.h"

namespace nb = stx::native;
using stx::native::testing::Machine;

namespace {

class ChronetTest : public ::testing::Test {
 protected:
  void SetUp() override { stx::native::testing::UseFakeMachine(); }
  void TearDown() override { stx::native::testing::UseFakeMachine(); }
  static void Advance(int64_t counts) { Machine().counter += counts; }
};

TEST_F(ChronetTest, FirstTmNowStartsTheClockAtZero) {
  EXPECT_EQ(nb::TmNow(), 0);
  Advance(12'345);
  EXPECT_EQ(nb::TmNow(), 1234);  // whole milliseconds, cut toward zero
  Advance(5);
  EXPECT_EQ(nb::TmNow(), 1235);
  Advance(int64_t{1} << 35);     // beyond 2^31 ms the reading is the low 32 bits: compare through TmDiff
  int32_t later = nb::TmNow();
  EXPECT_EQ(nb::TmDiff(later, 1235), static_cast<int32_t>(static_cast<uint32_t>((int64_t{1} << 35) / 10)));
}

TEST_F(ChronetTest, WithoutPerformanceCounterEveryClockCallFailsAndAsksAgain) {
  Machine().frequency = 0;
  int32_t handle = 0;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(nb::TmNow(), -1);
  EXPECT_EQ(nb::TmBegin(), -1);
  EXPECT_EQ(nb::TmElapsed(0), 0);
  EXPECT_EQ(nb::TmElapsed(1), 0);
  EXPECT_EQ(nb::TmOutSet(100), -1);
  EXPECT_EQ(nb::TmOutGet(&handle), 0);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(nb::chronet::TestFrqP(1), 0);
  EXPECT_EQ(nb::chronet::Generator(0x378, 1, 100, 0, 1, 10, nullptr), 0);
  EXPECT_TRUE(Machine().portWrites.empty());
  // The counter appears: the next call starts the clock.
  Machine().frequency = 10'000;
  EXPECT_EQ(nb::TmNow(), 0);
  Advance(100);
  EXPECT_EQ(nb::TmNow(), 10);
}

TEST_F(ChronetTest, HundredTwentyEightSlotsThenNone) {
  for (int32_t i = 0; i < 128; ++i) EXPECT_EQ(nb::TmOutSet(1000), i);
  EXPECT_EQ(nb::TmOutSet(1000), -1);
  EXPECT_EQ(nb::TmOutSet(1000), -1);
  int32_t h = 0;
  EXPECT_EQ(nb::TmOutGet(&h), 1000);  // the full slots were left as they were
}

TEST_F(ChronetTest, ReleasedSlotsAreReusedLastInFirstOut) {
  for (int32_t i = 0; i < 128; ++i) ASSERT_EQ(nb::TmOutSet(1000), i);
  int32_t five = 5, seven = 7, nine = 9;
  nb::TmOutClear(&five);
  EXPECT_EQ(five, -1);
  EXPECT_EQ(nb::TmOutSet(10), 5);
  nb::TmOutClear(&seven);
  nb::TmOutClear(&nine);
  EXPECT_EQ(nb::TmOutSet(10), 9);
  EXPECT_EQ(nb::TmOutSet(10), 7);
  EXPECT_EQ(nb::TmOutSet(10), -1);
  // Clearing a slot twice releases it once.
  int32_t again = 9;
  nb::TmOutClear(&again);
  again = 9;
  nb::TmOutClear(&again);
  EXPECT_EQ(nb::TmOutSet(10), 9);
  EXPECT_EQ(nb::TmOutSet(10), -1);
}

TEST_F(ChronetTest, TmOutGetCountsDownAndExpires) {
  struct Row {
    uint32_t ms;
    int64_t advance;  // counts of 0.1 ms
    int32_t result;
    bool expired;
  };
  const Row rows[] = {
      {100, 0, 100, false},   {100, 5, 99, false},    {100, 990, 1, false},
      {100, 991, 0, true},    // 0.9 ms left: less than a whole millisecond
      {1, 6, 0, true},        // 0.4 ms left
      {1, 0, 1, false},       {100, 1000, 0, true},   {100, 5000, 0, true},
      {0, 0, 0, true},        {4294967295u, 0, -1, false},  // 2^32 - 1 ms: the low 32 bits of the remainder
  };
  nb::TmNow();
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.ms << " ms, " << r.advance << " counts later");
    int32_t h = nb::TmOutSet(r.ms);
    ASSERT_GE(h, 0);
    int32_t kept = h;
    Advance(r.advance);
    EXPECT_EQ(nb::TmOutGet(&h), r.result);
    if (r.expired) {
      EXPECT_EQ(h, -1);
      EXPECT_EQ(nb::TmOutSet(1), kept);  // the expired slot was released: it is the head again
      int32_t again = kept;
      nb::TmOutClear(&again);
    } else {
      EXPECT_EQ(h, kept);
      nb::TmOutClear(&h);
    }
  }
}

TEST_F(ChronetTest, TimeOutIsRoundedToTheNearestCount) {
  Machine().frequency = 1'500;  // 1 ms = 1.5 counts
  int32_t h = nb::TmOutSet(1);  // 2 counts
  Advance(1);
  EXPECT_EQ(nb::TmOutGet(&h), 0);  // 1 count = 0.67 ms: less than a whole millisecond
  h = nb::TmOutSet(3);              // 4.5 -> 5 counts
  EXPECT_EQ(nb::TmOutGet(&h), 3);
  Advance(3);
  EXPECT_EQ(nb::TmOutGet(&h), 1);  // 2 counts = 1.33 ms
}

TEST_F(ChronetTest, BadHandlesAreNoErrors) {
  nb::TmNow();
  struct Row {
    int32_t handle;
    int32_t afterClear;
  };
  const Row rows[] = {{-1, -1}, {128, 128}, {1000, 1000}, {-7, -7}, {3, -1}};  // 3: in range, not armed
  for (const Row& r : rows) {
    int32_t h = r.handle;
    EXPECT_EQ(nb::TmOutGet(&h), 0);
    EXPECT_EQ(h, r.handle);
    nb::TmOutClear(&h);
    EXPECT_EQ(h, r.afterClear);
  }
  EXPECT_EQ(nb::TmOutGet(nullptr), 0);
  nb::TmOutClear(nullptr);
  EXPECT_EQ(nb::TmOutSet(1), 0);  // nothing was disturbed
}

TEST_F(ChronetTest, TmOutInitFreesEverySlotAtOnce) {
  int32_t a = nb::TmOutSet(50), b = nb::TmOutSet(50), c = nb::TmOutSet(50);
  ASSERT_EQ(c, 2);
  nb::TmOutInit();
  EXPECT_EQ(nb::TmOutGet(&a), 0);
  EXPECT_EQ(a, 0);  // handles of callers now point at unarmed slots and are left alone
  nb::TmOutClear(&b);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(nb::TmOutSet(50), 0);
  EXPECT_EQ(nb::TmOutSet(50), 1);
  EXPECT_EQ(nb::TmOutSet(50), 2);
  EXPECT_EQ(nb::TmNow(), 0);  // TmOutInit never touches the clock's base: it was started by TmOutSet
}

TEST_F(ChronetTest, ElapsedTimeSinceBeginAndSinceRestartMark) {
  EXPECT_EQ(nb::TmNow(), 0);  // clock started at counter 1000
  Advance(500);
  EXPECT_EQ(nb::TmElapsed(0), 150);  // no TmBegin yet: counts from the counter's zero (1500 counts)
  EXPECT_EQ(nb::TmBegin(), 0);
  Advance(100);
  EXPECT_EQ(nb::TmElapsed(0), 10);
  EXPECT_EQ(nb::TmElapsed(1), 10);  // the restart mark was the begin; now it moves
  Advance(50);
  EXPECT_EQ(nb::TmElapsed(1), 5);
  EXPECT_EQ(nb::TmElapsed(0), 15);
  Advance(7);
  EXPECT_EQ(nb::TmElapsed(7), 0);  // 0.7 ms, and the mark moves
  Advance(7);
  EXPECT_EQ(nb::TmElapsed(-1), 0);
  EXPECT_EQ(nb::TmElapsed(0), 16);
}

TEST_F(ChronetTest, TmElapsedCanStartTheClock) {
  Machine().counter = 40'000;
  EXPECT_EQ(nb::TmElapsed(0), 0);
  Advance(20);
  EXPECT_EQ(nb::TmElapsed(0), 2);  // the interval start is the clock's base
  EXPECT_EQ(nb::TmNow(), 2);
}

TEST_F(ChronetTest, TestFrqPMeasuresWithinOneToFiveThousandMs) {
  struct Row {
    uint32_t ms;
    int64_t target;  // counts to wait
  };
  const Row rows[] = {{0, 10}, {1, 10}, {250, 2'500}, {5000, 50'000}, {9000, 50'000}, {4294967295u, 50'000}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ms);
    stx::native::testing::FakeMachine m;
    m.counterStep = 1;     // each reading moves the counter on
    m.tscPerCount = 300;   // 3 000 000 cycles per second of counter: 3000 per millisecond
    stx::native::testing::UseFakeMachine(m);
    int64_t before = Machine().counter;
    EXPECT_EQ(nb::chronet::TestFrqP(r.ms), 3000);
    int64_t waited = Machine().counter - before;
    EXPECT_GT(waited, r.target);
    EXPECT_LE(waited, r.target + 4);
  }
}

struct GeneratorRow {
  const char* what;
  double f;
  uint32_t periods;
  int32_t value, mask;
  int32_t result;
  std::vector<uint8_t> bytes;
};

TEST_F(ChronetTest, GeneratorTogglesThePortEveryHalfPeriod) {
  const GeneratorRow rows[] = {
      {"square wave", 1000, 3, 0, 1, 3, {0, 1, 0, 1, 0, 1, 0}},
      {"mask 0: a period at every half period", 1000, 4, 0x55, 0, 4, {0x55, 0x55, 0x55, 0x55, 0x55}},
      {"whole byte", 1000, 2, 0x0F, 0xFF, 2, {0x0F, 0xF0, 0x0F, 0xF0, 0x0F}},
      {"low byte of the value", 1000, 1, 0x1AB, 0x100, 1, {0xAB, 0xAB, 0xAB}},
      {"highest frequency", 10000, 2, 0, 1, 2, {0, 1, 0, 1, 0}},
      {"frequency 0", 0, 2, 0, 1, 0, {}},
      {"frequency at the lower bound", 0.0001, 2, 0, 1, 0, {}},
      {"frequency above 10 kHz", 10000.5, 2, 0, 1, 0, {}},
      {"frequency not a number", std::nan(""), 2, 0, 1, 0, {}},
      {"negative frequency", -50, 2, 0, 1, 0, {}},
  };
  for (const GeneratorRow& r : rows) {
    SCOPED_TRACE(r.what);
    stx::native::testing::FakeMachine m;
    m.counterStep = 1;
    stx::native::testing::UseFakeMachine(m);
    int64_t before = Machine().counter;
    EXPECT_EQ(nb::chronet::Generator(0x378, r.periods, r.f, r.value, r.mask, 1000, nullptr), r.result);
    EXPECT_EQ(Machine().PortBytes(), r.bytes);
    for (const auto& w : Machine().portWrites) EXPECT_EQ(w.first, 0x378u);
    if (r.f == 1000 && r.mask == 0) {
      // 4 periods of 5 counts each (half of 1 ms at 10 000 counts per second).
      EXPECT_GE(Machine().counter - before, 20);
      EXPECT_LE(Machine().counter - before, 24);
    }
  }
}

TEST_F(ChronetTest, GeneratorWithoutPortAccessIsRefused) {
  Machine().portGranted = false;
  Machine().counterStep = 1;
  EXPECT_EQ(nb::chronet::Generator(0x378, 3, 1000, 0, 1, 10, nullptr), 0);
  EXPECT_TRUE(Machine().portWrites.empty());
  EXPECT_EQ(Machine().portRequests, std::vector<uint32_t>{0x378});
  EXPECT_EQ(nb::chronet::Generator(0x10000, 3, 1000, 0, 1, 10, nullptr), 0);  // no such port
  EXPECT_EQ(nb::chronet::Generator(-1, 3, 1000, 0, 1, 10, nullptr), 0);
  EXPECT_EQ(Machine().portRequests.size(), 1u);
}

std::vector<int32_t> g_progress;
int32_t g_stopAt = 0;

int32_t RecordProgress(int32_t periods) {
  g_progress.push_back(periods);
  return periods >= g_stopAt ? 0 : 1;
}

TEST_F(ChronetTest, GeneratorReportsProgressAndStopsWhenTold) {
  struct Row {
    const char* what;
    uint32_t periods;
    int32_t interval;
    int32_t stopAt;
    int32_t result;
  };
  const Row rows[] = {
      {"stops at once", 10, 0, 0, 0},
      {"stops after three periods", 10, 1, 3, 3},
      {"periods 0 is 2^32 - 1, not none", 0, 1, 5, 5},
      {"ends by itself first", 2, 1, 100, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    stx::native::testing::FakeMachine m;
    m.counterStep = 1;
    stx::native::testing::UseFakeMachine(m);
    g_progress.clear();
    g_stopAt = r.stopAt;
    EXPECT_EQ(nb::chronet::Generator(0x2F8, r.periods, 1000, 0, 1, r.interval, &RecordProgress), r.result);
    ASSERT_FALSE(g_progress.empty());
    for (size_t i = 1; i < g_progress.size(); ++i) EXPECT_GE(g_progress[i], g_progress[i - 1]);
    if (r.stopAt <= r.result) {
      EXPECT_EQ(g_progress.back(), r.result);
    }
  }
}

TEST_F(ChronetTest, DgrSectorOctants) {
  struct Row {
    double x, y;
    int32_t octant;
  };
  const double below = std::tan(22.4 * M_PI / 180), above = std::tan(22.6 * M_PI / 180);
  const Row rows[] = {
      {1, 0, 0},   {0, 1, 2},        {-1, 0, 4},        {0, -1, 6},     {1, -0.1, 0},  {1, 1, 1},
      {-1, 1, 3},  {-1, -1, 5},      {1, -1, 7},        {1, below, 0},  {1, above, 1}, {1, -below, 0},
      {1, -above, 7}, {-1, -0.0001, 4}, {-1, 0.0001, 4}, {0, 0, 0},      {1e300, 1e-300, 0},
      {std::nan(""), 1, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(nb::DgrSector(r.x, r.y), r.octant) << r.x << ", " << r.y;
}

// On the machine's own counters: the clock runs at least as fast as real time passes.
TEST(ChronetRealClockTest, ClockAndTimeOutFollowRealTime) {
  stx::native::testing::UseRealCounters();
  EXPECT_EQ(nb::TmNow(), 0);
  int32_t running = nb::TmOutSet(600'000);
  int32_t h = nb::TmOutSet(20);
  ASSERT_EQ(running, 0);
  ASSERT_EQ(h, 1);
  int32_t left = nb::TmOutGet(&running);
  EXPECT_GE(left, 1);
  EXPECT_LE(left, 600'000);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_GE(nb::TmDiff(nb::TmNow(), 0), 40);
  EXPECT_EQ(nb::TmOutGet(&h), 0);
  EXPECT_EQ(h, -1);
  EXPECT_LT(nb::TmOutGet(&running), left);
  EXPECT_EQ(running, 0);
  EXPECT_GT(nb::chronet::TestFrqP(1), 0);  // time-stamp counts per millisecond
  stx::native::testing::UseFakeMachine();
}

}  // namespace
