#pragma once
// VB dates: a Date is a double counting days from 30.12.1899 00:00, the fraction being the time of day. As VB, a
// negative date keeps its time as the absolute fraction (-1.25 is 29.12.1899 06:00). Valid dates run from
// 01.01.100 (-657434) to 31.12.9999 (2958465). Parts of a date are read to the nearest second.
//
// Texts: the program writes dates "dd.mm.yyyy" and times "hh:nn:ss" and reads them back; those, and the other
// forms the date parser below takes, never depend on the locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stx {

using Date = double;

inline constexpr Date kMinDate = -657434.0;   // 01.01.100
inline constexpr Date kMaxDate = 2958465.99998843;  // 31.12.9999 23:59:59

enum VbDayOfWeek : int {
  vbUseSystemDayOfWeek = 0, vbSunday = 1, vbMonday = 2, vbTuesday = 3, vbWednesday = 4, vbThursday = 5,
  vbFriday = 6, vbSaturday = 7
};

// DateSerial as VB: months and days outside their ranges carry over (DateSerial(2020, 13, 1) = 01.01.2021,
// DateSerial(2020, 3, 0) = 29.02.2020); a year 0..29 means 2000..2029, 30..99 means 1930..1999. nullopt when the
// result lies outside 100..9999.
std::optional<Date> DateSerial(int year, int month, int day);
// TimeSerial: the time as a fraction of a day; values carry over (TimeSerial(0, 0, 3600) = 01:00:00); a negative
// total gives a negative fraction, as VB.
Date TimeSerial(int hour, int minute, int second);

int Year(Date d);
int Month(Date d);
int Day(Date d);
int Hour(Date d);
int Minute(Date d);
int Second(Date d);
// Weekday: 1..7 counted from firstDay (default Sunday = 1). vbUseSystemDayOfWeek counts from Monday, the day the
// program's users start their week on.
int Weekday(Date d, int firstDay = vbSunday);

// The whole days (DateValue of a Date) and the time of day alone (TimeValue of a Date).
Date DatePart(Date d);
Date TimePart(Date d);

// Now, Date and Time of VB (local time of the machine), and Timer (seconds since midnight, with fractions).
Date Now();
Date Today();
Date TimeNow();
double Timer();

// Breaks a date into its parts (nullopt outside the valid range or for NaN). Time rounded to the nearest second.
struct DateParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  int weekday = 7;  // 1 = Sunday .. 7 = Saturday
};
std::optional<DateParts> SplitDate(Date d);

// CDate of a text: a date "d.m.yyyy" / "d.m.yy" / "d.m" (this year), with "." "/" or "-" between the parts, or
// "yyyy-mm-dd"; a time "h:n", "h:n:s" (optionally "AM"/"PM"); or a date followed by a time. Blanks around are
// taken. Day and month must exist (31.02.2020 is refused). nullopt when the text is no date or time.
std::optional<Date> ParseDate(std::string_view text);
// IsDate on a text (exact overloads as for IsNumeric).
bool IsDate(std::string_view text);
inline bool IsDate(const std::string& text) { return IsDate(std::string_view(text)); }
inline bool IsDate(const char* text) { return IsDate(std::string_view(text ? text : "")); }

// The general date text of the system: "dd.mm.yyyy", then " hh:nn:ss" when the time is not 0; only "hh:nn:ss"
// for a date of day 0 (30.12.1899, so 0 gives "00:00:00"). This is CStr of a Date; "" outside the valid range.
std::string DateToString(Date d);

}  // namespace stx
