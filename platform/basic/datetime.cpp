/*
 * Turns calendar dates, times of day and their texts into one number and back. The whole part of a
 * Date counts days from 30.12.1899 and the fraction is the time of day; before that day the
 * fraction still counts by its size, so -1.25 is 29.12.1899 06:00. ParseDate, DateSerial and Now
 * reach the number through SerialDay, while SplitDate undoes it for the field functions and
 * DateToString. Failure shows as an empty optional, 0 or an empty string, depending on the return
 * type.
 */
#include "platform/basic/datetime.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace stx {
namespace {

// Days from 01.01.1970 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // January and February count to the year before, so that a leap day falls at the end of the
  // counted year. 01.01.1970 thus has y 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 *
  // 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int* y, int* m, int* d) {
  z += 719468;
  // Subtracting 146096 first makes the division round down for a negative z, so doe stays within
  // 0..146096.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned dd = doy - (153 * mp + 2) / 5 + 1;
  const unsigned mm = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (mm <= 2));
  *m = static_cast<int>(mm);
  *d = static_cast<int>(dd);
}

// This is -25569, so 01.01.1970 has the serial 25569.
const long long kEpochOffset = DaysFromCivil(1899, 12, 30);  // serial 0 in days from 1970

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2) return ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 29 : 28;
  return kDays[m - 1];
}

int WindowYear(int y) {
  if (y >= 0 && y <= 29) return 2000 + y;
  if (y >= 30 && y <= 99) return 1900 + y;
  return y;
}

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
bool IsDateDigit(char c) { return c >= '0' && c <= '9'; }

struct Cursor {
  std::string_view s;
  std::size_t i = 0;
  void SkipBlanks() {
    while (i < s.size() && IsSpaceOrTab(s[i])) ++i;
  }
  bool AtEnd() const { return i >= s.size(); }
  // up to 4 digits; returns digit count (0 when none)
  int Number(int* v) {
    int n = 0;
    *v = 0;
    // Stopping after nine digits keeps the value within an int; the callers refuse overlong
    // numbers by the returned count.
    while (i < s.size() && IsDateDigit(s[i]) && n < 9) {
      *v = *v * 10 + (s[i] - '0');
      ++i;
      ++n;
    }
    return n;
  }
};

// Parses "d.m[.y]" / "yyyy-mm-dd" at the cursor. Leaves the cursor after the date on success.
bool ParseDatePart(Cursor& c, int* year, int* month, int* day, int thisYear) {
  // Every failure puts this copy back, so that the caller can try another form from the same
  // place.
  Cursor save = c;
  int a, b, y = 0;
  const int na = c.Number(&a);
  if (na == 0 || c.AtEnd()) return (c = save), false;
  const char sep = c.s[c.i];
  if (sep != '.' && sep != '/' && sep != '-') return (c = save), false;
  ++c.i;
  const int nb = c.Number(&b);
  if (nb == 0 || nb > 2) return (c = save), false;
  int ny = 0;
  if (!c.AtEnd() && (c.s[c.i] == '.' || c.s[c.i] == '/' || c.s[c.i] == '-')) {
    const std::size_t at = c.i;
    ++c.i;
    ny = c.Number(&y);
    if (ny == 0) {
      // "12.5." : a trailing separator without a year
      if (c.s[at] != '.') return (c = save), false;
    }
  }
  int dd, mm, yy;
  if (na == 4 || na == 3) {  // yyyy-mm-dd
    if (ny == 0 || ny > 2) return (c = save), false;
    yy = a;
    mm = b;
    dd = y;
  } else {
    if (na > 2 || ny > 4) return (c = save), false;
    dd = a;
    mm = b;
    // "12.5.20" is windowed to 2020, but "12.5.0020" has four digits, stays year 20 and is refused
    // below.
    yy = ny == 0 ? thisYear : (ny <= 2 ? WindowYear(y) : y);
  }
  // The month is tested before DaysInMonth is called, because that function uses it as a table
  // index.
  if (yy < 100 || yy > 9999 || mm < 1 || mm > 12 || dd < 1 || dd > DaysInMonth(yy, mm))
    return (c = save), false;
  *year = yy;
  *month = mm;
  *day = dd;
  return true;
}

bool MatchWord(Cursor& c, std::string_view w) {
  if (c.s.size() - c.i < w.size()) return false;
  for (std::size_t k = 0; k < w.size(); ++k) {
    char ch = c.s[c.i + k];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    if (ch != w[k]) return false;
  }
  c.i += w.size();
  return true;
}

// Parses "h:n[:s]" with an optional AM/PM, at the cursor.
bool ParseTimePart(Cursor& c, int* seconds) {
  Cursor save = c;
  int h, n, s = 0;
  const int nh = c.Number(&h);
  if (nh == 0 || nh > 2 || c.AtEnd() || c.s[c.i] != ':') return (c = save), false;
  ++c.i;
  const int nn = c.Number(&n);
  if (nn == 0 || nn > 2) return (c = save), false;
  if (!c.AtEnd() && c.s[c.i] == ':') {
    ++c.i;
    const int ns = c.Number(&s);
    if (ns == 0 || ns > 2) return (c = save), false;
  }
  // Looks past blanks for AM or PM on a copy, so that without either the cursor stays right behind
  // the digits.
  Cursor probe = c;
  probe.SkipBlanks();
  bool pm = false, ampm = false;
  if (MatchWord(probe, "AM")) {
    ampm = true;
  } else if (MatchWord(probe, "PM")) {
    ampm = pm = true;
  }
  if (ampm) {
    if (h < 1 || h > 12) return (c = save), false;
    // 12 AM gives 12 % 12 = 0, and 12 PM gives 0 + 12 = 12.
    h = h % 12 + (pm ? 12 : 0);
    c = probe;
  }
  if (h > 23 || n > 59 || s > 59) return (c = save), false;
  *seconds = h * 3600 + n * 60 + s;
  return true;
}

long long SerialDay(int y, int m, int d) { return DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) - kEpochOffset; }

void TwoDigits(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

std::optional<Date> DateSerial(int year, int month, int day) {
  // The window applies before months carry over, so year 29 with month 13 is January 2030.
  long long y = WindowYear(year);
  long long m = month;
  // carry months into years
  long long m0 = m - 1;
  // Rounds down for months below 1: month 0 has m0 = -1 and carry -1, which gives December of the
  // year before. Month 14 has m0 = 13, carries 1 and gives February.
  long long carry = m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12);
  y += carry;
  m = m0 - carry * 12 + 1;
  if (y < 100 || y > 9999) return std::nullopt;
  // The day is an offset from the first of the month, so day 0 is the last day of the month
  // before. A large offset can leave the allowed years, hence the second range test.
  const long long serial = SerialDay(static_cast<int>(y), static_cast<int>(m), 1) + (static_cast<long long>(day) - 1);
  if (serial < kMinDate || serial > 2958465) return std::nullopt;
  return static_cast<Date>(serial);
}

Date TimeSerial(int hour, int minute, int second) {
  // Hours past 23 are not wrapped: 36 hours give 1.5. The sum is taken in long long so that large
  // arguments do not overflow.
  const long long total = static_cast<long long>(hour) * 3600 + static_cast<long long>(minute) * 60 + second;
  return static_cast<double>(total) / 86400.0;
}

std::optional<DateParts> SplitDate(Date d) {
  // NaN needs its own test, because both comparisons are false for it and casting it to an integer
  // is undefined. The limits are one day wide of the mark here; the exact test follows once
  // rounding has settled the day.
  if (std::isnan(d) || d < kMinDate - 1 || d > 2958466.0) return std::nullopt;
  long long day = static_cast<long long>(std::trunc(d));
  const double frac = std::fabs(d - static_cast<double>(day));
  long long secs = static_cast<long long>(std::floor(frac * 86400.0 + 0.5));
  // Rounding to the nearest second can reach 24:00:00, which is midnight of the next day.
  if (secs >= 86400) {
    secs -= 86400;
    ++day;
  }
  if (day < kMinDate || day > 2958465) return std::nullopt;
  DateParts p;
  CivilFromDays(day + kEpochOffset, &p.year, &p.month, &p.day);
  p.hour = static_cast<int>(secs / 3600);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  const long long w = ((day % 7) + 7) % 7;  // 0 for day 0, a Saturday
  // Sunday is 1 and Saturday 7: day 0 gives (0 + 6) % 7 + 1 = 7.
  p.weekday = static_cast<int>((w + 6) % 7 + 1);
  return p;
}

int Year(Date d) { auto p = SplitDate(d); return p ? p->year : 0; }
int Month(Date d) { auto p = SplitDate(d); return p ? p->month : 0; }
int Day(Date d) { auto p = SplitDate(d); return p ? p->day : 0; }
int Hour(Date d) { auto p = SplitDate(d); return p ? p->hour : 0; }
int Minute(Date d) { auto p = SplitDate(d); return p ? p->minute : 0; }
int Second(Date d) { auto p = SplitDate(d); return p ? p->second : 0; }

int Weekday(Date d, int firstDay) {
  auto p = SplitDate(d);
  if (!p) return 0;
  if (firstDay < vbSunday || firstDay > vbSaturday) firstDay = vbMonday;
  // With firstDay 2 a Sunday, weekday 1, gives (1 - 2 + 7) % 7 + 1 = 7, the last day of the week.
  return (p->weekday - firstDay + 7) % 7 + 1;
}

Date DatePart(Date d) { return std::trunc(d); }
Date TimePart(Date d) { return std::fabs(d - std::trunc(d)); }

namespace {
struct LocalNow {
  std::tm tm{};
  long long micros = 0;  // within the second
};
LocalNow GetLocalNow() {
  const auto now = std::chrono::system_clock::now();
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  std::time_t t = static_cast<std::time_t>(us / 1000000);
  LocalNow r;
  r.micros = us % 1000000;
  // Before 1970 the division truncates toward zero, so -250000 microseconds must become second -1
  // plus 750000.
  if (r.micros < 0) {
    r.micros += 1000000;
    --t;
  }
  localtime_r(&t, &r.tm);
  return r;
}
}  // namespace

Date Now() {
  // One clock reading serves both date and time, so midnight cannot fall between them.
  const LocalNow n = GetLocalNow();
  const long long day = SerialDay(n.tm.tm_year + 1900, n.tm.tm_mon + 1, n.tm.tm_mday);
  return static_cast<double>(day) + (n.tm.tm_hour * 3600 + n.tm.tm_min * 60 + n.tm.tm_sec) / 86400.0;
}

Date Today() { return std::trunc(Now()); }

Date TimeNow() {
  const LocalNow n = GetLocalNow();
  return (n.tm.tm_hour * 3600 + n.tm.tm_min * 60 + n.tm.tm_sec) / 86400.0;
}

double Timer() {
  const LocalNow n = GetLocalNow();
  return n.tm.tm_hour * 3600.0 + n.tm.tm_min * 60.0 + n.tm.tm_sec + static_cast<double>(n.micros) / 1e6;
}

std::optional<Date> ParseDate(std::string_view text) {
  Cursor c{text};
  c.SkipBlanks();
  std::size_t end = text.size();
  while (end > c.i && IsSpaceOrTab(text[end - 1])) --end;
  c.s = text.substr(0, end);
  if (c.AtEnd()) return std::nullopt;
  int y = 0, m = 0, d = 0, secs = 0;
  bool haveDate = false, haveTime = false;
  const int thisYear = Year(Now());
  // a time first ("10:30" or "10:30 12.05.2020") or a date first
  if (ParseTimePart(c, &secs)) {
    haveTime = true;
    c.SkipBlanks();
    if (!c.AtEnd()) {
      if (!ParseDatePart(c, &y, &m, &d, thisYear)) return std::nullopt;
      haveDate = true;
    }
  } else if (ParseDatePart(c, &y, &m, &d, thisYear)) {
    haveDate = true;
    c.SkipBlanks();
    if (!c.AtEnd()) {
      if (!ParseTimePart(c, &secs)) return std::nullopt;
      haveTime = true;
    }
  } else {
    return std::nullopt;
  }
  c.SkipBlanks();
  if (!c.AtEnd()) return std::nullopt;
  double serial = haveDate ? static_cast<double>(SerialDay(y, m, d)) : 0.0;
  if (haveTime) {
    const double t = secs / 86400.0;
    // Below serial 0 the time is subtracted: 29.12.1899 06:00 is -1 - 0.25 = -1.25, the form
    // SplitDate reads back.
    serial = serial < 0 ? serial - t : serial + t;
  }
  return serial;
}

bool IsDate(std::string_view text) { return ParseDate(text).has_value(); }

std::string DateToString(Date d) {
  auto p = SplitDate(d);
  if (!p) return {};
  std::string out;
  // A value on day 0 is shown as a time only, so 0.5 gives "12:00:00"; any other day at midnight
  // is shown without its time.
  const bool dayZero = p->year == 1899 && p->month == 12 && p->day == 30;
  const bool timeZero = p->hour == 0 && p->minute == 0 && p->second == 0;
  if (!dayZero) {
    TwoDigits(out, p->day);
    out.push_back('.');
    TwoDigits(out, p->month);
    out.push_back('.');
    const std::string year = std::to_string(p->year);
    out.append(4 - year.size(), '0');
    out += year;
  }
  if (dayZero || !timeZero) {
    if (!out.empty()) out.push_back(' ');
    TwoDigits(out, p->hour);
    out.push_back(':');
    TwoDigits(out, p->minute);
    out.push_back(':');
    TwoDigits(out, p->second);
  }
  return out;
}

}  // namespace stx
