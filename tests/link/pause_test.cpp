// The pause: its length, the event processing while it waits, and the close request that ends it.
#include <gtest/gtest.h>

#include <chrono>

#include "link/pause.h"
#include "platform/timing/timing.h"
#include "platform/ui/testing/ui_testing.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

class PauseTest : public stx::uitest::RealTimeUiTest {
 protected:
  void SetUp() override { stx::ResetTimerPeriods(); }
};

TEST_F(PauseTest, ZeroAndNegativeTouchNothing) {
  for (int ms : {0, -5}) {
    const auto t0 = Clock::now();
    SrvTmOut::Pause(ms);
    EXPECT_LT(MsSince(t0), 5000) << "no pause (nor a length read as a huge one)";
    EXPECT_EQ(TmPeriod(), 0);
    EXPECT_EQ(stx::TimerPeriodRequests(), 0u);
  }
}

TEST_F(PauseTest, ShortPauseRunsNoEvents) {
  bool ran = false;
  ui->Post([&] { ran = true; });
  const auto t0 = Clock::now();
  SrvTmOut::Pause(5);
  EXPECT_GE(MsSince(t0), 5);
  EXPECT_FALSE(ran);
  EXPECT_EQ(TmPeriod(), 0);
  EXPECT_EQ(stx::TimerPeriodRequests(), 0u);
}

TEST_F(PauseTest, LongPauseWaitsAndRunsEvents) {
  bool ran = false;
  int periodSeen = 0;
  ui->Post([&] {
    ran = true;
    periodSeen = static_cast<int>(stx::CurrentTimerPeriod());
  });
  const auto t0 = Clock::now();
  SrvTmOut::Pause(120);
  const auto ms = MsSince(t0);
  EXPECT_GE(ms, 119);  // the clock counts whole milliseconds
  EXPECT_LT(ms, 10000);
  EXPECT_TRUE(ran);
  EXPECT_EQ(periodSeen, 3);
  EXPECT_EQ(TmPeriod(), 0);
  EXPECT_EQ(stx::TimerPeriodRequests(), 0u);
}

TEST_F(PauseTest, CloseRequestEndsThePauseAndRestoresThePeriod) {
  EXPECT_FALSE(SrvTmOut::EndPauseOnClose());  // no pause: the close may go on
  bool refused = false;
  Clock::time_point closedAt;
  // The clock starts before the timer: the close cannot come sooner after it than the timer's interval.
  const auto t0 = Clock::now();
  const int timer = ui->StartTimer(150, [&] {
    if (closedAt == Clock::time_point{}) {
      closedAt = Clock::now();
      refused = SrvTmOut::EndPauseOnClose();
    }
  });
  SrvTmOut::Pause(30000);
  const auto end = Clock::now();
  ui->StopTimer(timer);
  ASSERT_NE(closedAt, Clock::time_point{});
  EXPECT_TRUE(refused);
  EXPECT_GE(end - t0, std::chrono::milliseconds(149));  // the timer's clock counts whole milliseconds
  // One step (about 30 ms) on an idle machine; a loaded one may take longer, but nowhere near the rest of the
  // pause.
  EXPECT_LT(end - closedAt, std::chrono::milliseconds(10000));
  EXPECT_EQ(TmPeriod(), 0);
  EXPECT_EQ(stx::TimerPeriodRequests(), 0u);
}

}  // namespace
