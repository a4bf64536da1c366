/*
 * Converts between the computer's day-based dates and the meters' second-based clocks, working in
 * half hours. The time source sits in one replaceable function, while the conversions take the
 * time as an argument and keep no state.
 */
#include "drivers/common/clock.h"

#include <cmath>

#include "platform/basic/datetime.h"

namespace drv {

namespace {
ClockSource& Source() {
  static ClockSource source;
  return source;
}
}  // namespace

double Now() {
  if (const ClockSource& s = Source()) return s();
  return stx::Now();
}

void SetClock(ClockSource source) { Source() = std::move(source); }

int32_t ClockSeconds(double now, int32_t shiftHalfHours) {
  const double r = std::nearbyint(((now - kEpochDate) * 48 + shiftHalfHours) * 1800);  // halves to even
  // Written as a negated range test so that NaN also gives 0 instead of reaching the cast.
  if (!(r > -2147483648.0 && r < 2147483647.0)) return 0;
  return static_cast<int32_t>(r);
}

double ClockDiffHalfHours(double deviceSeconds, double now) {
  return std::nearbyint((deviceSeconds - (now - kEpochDate) * 86400) * 1000) / 1000 / 1800;
}

double TimeShiftHours(int32_t deviceSeconds, double now) {
  // A difference of 2.5 half hours gives floor(3.0) / 2 = 1.5 hours, and -2.5 gives floor(-2.0) /
  // 2 = -1.
  return std::floor(ClockDiffHalfHours(deviceSeconds, now) + 0.5) / 2;
}

std::optional<double> ShownShiftHours(double s) {
  if (s < -32 || s > 16) return std::nullopt;
  return std::floor(s + 0.5) / 2;
}

int32_t DayNumber(double now) {
  const double d = std::floor(now);
  if (!(d > -2147483648.0 && d < 2147483647.0)) return 0;
  return static_cast<int32_t>(d);
}

}  // namespace drv
