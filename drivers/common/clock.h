#pragma once
// The computer's clock as the meter drivers read it, replaceable so that the clock offsets, the clock writes and the
// date stamps are checked at exact instants (a half-hour boundary, a day's end), and the arithmetic between a meter's
// clock and the computer's as pure functions of the time.
//
// Times are local dates as the program counts them: days since 30.12.1899 00:00, the fraction the time of day. The
// meters' clocks count seconds since 01.01.1970 00:00 of the same local time, with no time zone applied.
#include <cstdint>
#include <functional>
#include <optional>

namespace drv {

// 01.01.1970 as a local date.
inline constexpr double kEpochDate = 25569;

// The local date and time now: the computer's clock unless replaced.
double Now();
// What Now reads; an empty source restores the computer's clock.
using ClockSource = std::function<double()>;
void SetClock(ClockSource source);

// The meter clock's value for the local date `now` moved by shiftHalfHours half hours: seconds since the epoch,
// rounded half to even; 0 for a date the 32-bit clock cannot hold.
int32_t ClockSeconds(double now, int32_t shiftHalfHours);
// The meter clock less the computer's at `now`, in hours to the nearest half hour, halves upwards.
double TimeShiftHours(int32_t deviceSeconds, double now);
// The meter clock (seconds since the epoch) less the computer's at `now`, in half hours, not rounded. The
// difference is taken in seconds to the millisecond: a date's day fraction cannot hold a whole second exactly, and a
// clock exactly a quarter of an hour ahead must not fall below the half-hour edge by that error.
double ClockDiffHalfHours(double deviceSeconds, double now);
// The shift of a service window's clock row for a difference of s half hours, in hours to the half hour, halves
// upwards; nullopt when the clock is more than 16 hours behind or 8 ahead (a clock that was never set).
std::optional<double> ShownShiftHours(double s);

// The whole day number of a local date (days since 30.12.1899), as the meters stamp their settings.
int32_t DayNumber(double now);

}  // namespace drv
