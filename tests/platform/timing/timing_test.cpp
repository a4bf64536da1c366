// Clocks, sleeps, the timer-resolution state, MulDiv and the port output of the timing layer.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <vector>

#include "platform/timing/test_clock.h"
#include "platform/timing/timing.h"

namespace stx {
namespace {

TEST(Timing, MulDivRoundsAsWindows) {
  struct Case {
    std::int32_t a, b, c, want;
  };
  const Case cases[] = {
      {10, 10, 3, 33},           {20, 10, 3, 67},          {5, 1, 2, 3},           {-5, 1, 2, -3},
      {5, -1, 2, -3},            {-5, -1, 2, 3},           {5, 1, -2, -3},         {-5, 1, -2, 3},
      {1, 1, 0, -1},             {0, 0, 0, -1},            {7, 3, 7, 3},           {0, 5, 3, 0},
      {INT_MAX, 2, 1, -1},       {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {INT_MAX, 2, 2, INT_MAX},
      {65536, 65536, 65536, 65536}, {1000000, 1000000, 1000, 1000000000}, {3, 1, 2, 2},
      {1, 1, 3, 0},              {2, 1, 3, 1},             {-2, 1, 3, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Timing, TimerPeriodRequestsNest) {
  ResetTimerPeriods();
  EXPECT_EQ(CurrentTimerPeriod(), kDefaultTimerPeriod);
  EXPECT_EQ(timeBeginPeriod(3), TIMERR_NOERROR);
  EXPECT_EQ(CurrentTimerPeriod(), 3u);
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(CurrentTimerPeriod(), 1u);
  EXPECT_EQ(timeBeginPeriod(3), TIMERR_NOERROR);
  EXPECT_EQ(TimerPeriodRequests(), 3u);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(CurrentTimerPeriod(), 3u);
  EXPECT_EQ(timeEndPeriod(3), TIMERR_NOERROR);
  EXPECT_EQ(CurrentTimerPeriod(), 3u);  // one Begin(3) is still outstanding
  EXPECT_EQ(timeEndPeriod(3), TIMERR_NOERROR);
  EXPECT_EQ(CurrentTimerPeriod(), kDefaultTimerPeriod);
  EXPECT_EQ(timeEndPeriod(3), TIMERR_NOCANDO);  // nothing left to end
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
  EXPECT_EQ(timeBeginPeriod(50), TIMERR_NOERROR);
  EXPECT_EQ(CurrentTimerPeriod(), kDefaultTimerPeriod);  // a coarser request changes nothing
  EXPECT_EQ(timeEndPeriod(50), TIMERR_NOERROR);
  EXPECT_EQ(TimerPeriodRequests(), 0u);
}

TEST(Timing, SleepWaitsAtLeastTheTimeAsked) {
  for (std::uint32_t ms : {1u, 5u, 20u}) {
    const std::int64_t t0 = PerformanceCounter();
    const std::uint64_t m0 = MonotonicMs();
    Sleep(ms);
    EXPECT_GE(PerformanceCounter() - t0, static_cast<std::int64_t>(ms) * 1000000) << ms;
    EXPECT_GE(MonotonicMs() - m0, ms - 1) << ms;  // whole milliseconds may cut a fraction
  }
  Sleep(0);  // yields only
}

// On the test clock a sleep moves the clock instead of passing real time, and stops on its way at a party's next
// event, so that the party acts at its own time; the clock is off again when the scope ends and MonotonicMs never goes
// back.
TEST(TestClock, SleepsMoveItAndStopAtThePartiesEvents) {
  EXPECT_FALSE(TestClockOn());
  std::uint64_t end = 0;
  {
    TestClock clock;
    ASSERT_TRUE(TestClockOn());
    const std::uint64_t t0 = MonotonicMs();
    const auto event = SteadyNow() + std::chrono::milliseconds(300);
    std::atomic<bool> done{false};
    std::vector<std::uint64_t> seen;  // the clock's readings when the party was told it moved
    const int id = JoinClock({[&] { return SteadyNow() >= event && !done; },
                              [&] { return done ? SteadyClock::time_point::max() : event; },
                              [&] { seen.push_back(MonotonicMs() - t0); }});
    // The party is busy at its event until it acts: the sleep waits for it there.
    std::thread party([&] {
      while (SteadyNow() < event) std::this_thread::sleep_for(std::chrono::microseconds(100));
      done = true;
    });
    Sleep(100000);
    party.join();
    LeaveClock(id);
    EXPECT_EQ(MonotonicMs() - t0, 100000u);
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{300, 100000}));
    // A yield lets a millisecond pass, so that a loop yielding until a time ends.
    Sleep(0);
    EXPECT_EQ(MonotonicMs() - t0, 100001u);
    end = MonotonicMs();
  }
  EXPECT_FALSE(TestClockOn());
  EXPECT_GE(MonotonicMs(), end) << "the clock went back when the test clock ended";
}

TEST(Timing, CountersRunForward) {
  std::int64_t f = 0, c1 = 0, c2 = 0;
  EXPECT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(f, kPerformanceFrequency);
  EXPECT_TRUE(QueryPerformanceCounter(&c1));
  const std::uint64_t tsc1 = ReadTimeStampCounter();
  const std::uint32_t g1 = timeGetTime();
  Sleep(3);
  EXPECT_TRUE(QueryPerformanceCounter(&c2));
  EXPECT_GT(c2, c1);
  EXPECT_GT(ReadTimeStampCounter(), tsc1);
  EXPECT_GE(timeGetTime() - g1, 2u);
  EXPECT_FALSE(QueryPerformanceCounter(nullptr));
  const std::uint32_t g = timeGetTime();
  EXPECT_LE(GetTickCount() - g, 1u);  // the same clock
}

TEST(Timing, PortOutputGoesToTheSink) {
  std::vector<std::pair<std::uint16_t, std::uint8_t>> seen;
  SetPortSink([&](std::uint16_t port, std::uint8_t v) { seen.emplace_back(port, v); });
  const std::uint64_t before = PortWriteCount();
  OutPortByte(0x378, 0x55);
  OutPortByte(0x378, 0xAA);
  OutPortByte(0x3F8, 1);
  SetPortSink({});
  OutPortByte(0x378, 7);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], (std::pair<std::uint16_t, std::uint8_t>{0x378, 0xAA}));
  EXPECT_EQ(LastPortByte(0x378), 7);
  EXPECT_EQ(LastPortByte(0x3F8), 1);
  EXPECT_EQ(PortWriteCount() - before, 4u);
}

}  // namespace
}  // namespace stx
