// Dates as serial days from 30.12.1899 and the texts the program writes and reads back.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/basic/datetime.h"
#include "platform/basic/format.h"

namespace stx {
namespace {

// Checks the conversions between calendar fields, serial day numbers and text against fixed
// tables. Conversions that can fail return an optional, so the cases assert it or compare the
// optionals themselves. Later tests build their expected values with DateSerial and TimeSerial, so
// a fault there also shows up in the parsing and formatting tests. Whole days are compared
// exactly, parsed times within 1e-9 of a day, which is under a tenth of a millisecond.
TEST(Date, SerialDays) {
  struct Case {
    int y, m, d;
    double serial;
  };
  // The rows sit on both sides of day 0 and at the ends of the range, years 100 and 9999. 1900 is
  // no leap year in this count: 1 January is 2, so 1 March is 2 + 31 + 28 = 61.
  const Case cases[] = {
      {1899, 12, 30, 0},    {1899, 12, 31, 1},    {1900, 1, 1, 2},      {1900, 3, 1, 61},
      {2000, 1, 1, 36526},  {2023, 3, 15, 45000}, {1899, 12, 29, -1},   {100, 1, 1, -657434},
      {9999, 12, 31, 2958465}, {2024, 2, 29, 45351},
  };
  for (const Case& c : cases) {
    auto s = DateSerial(c.y, c.m, c.d);
    ASSERT_TRUE(s) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(*s, c.serial) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(Year(*s), c.y);
    EXPECT_EQ(Month(*s), c.m);
    EXPECT_EQ(Day(*s), c.d);
  }
}

TEST(Date, DateSerialCarriesOver) {
  EXPECT_EQ(DateSerial(2020, 13, 1), DateSerial(2021, 1, 1));
  EXPECT_EQ(DateSerial(2020, 3, 0), DateSerial(2020, 2, 29));
  EXPECT_EQ(DateSerial(2020, 0, 1), DateSerial(2019, 12, 1));
  EXPECT_EQ(DateSerial(2020, -1, 1), DateSerial(2019, 11, 1));
  EXPECT_EQ(DateSerial(2020, 1, 32), DateSerial(2020, 2, 1));
  // Day 1 is 1 January and day 0 is 31 December, so day -1 is 30 December.
  EXPECT_EQ(DateSerial(2020, 1, -1), DateSerial(2019, 12, 30));
  EXPECT_EQ(DateSerial(24, 1, 1), DateSerial(2024, 1, 1));   // two-digit years: 0..29 -> 2000s
  EXPECT_EQ(DateSerial(99, 1, 1), DateSerial(1999, 1, 1));
  // The two-digit year is widened before the month carries over: 99 becomes 1999, then month 13
  // moves it to January 2000. Carrying first would give year 100.
  EXPECT_EQ(DateSerial(99, 13, 1), DateSerial(2000, 1, 1));
  EXPECT_FALSE(DateSerial(10000, 1, 1));
  // The range is checked on the carried result, here January 10000.
  EXPECT_FALSE(DateSerial(9999, 13, 1));
  EXPECT_FALSE(DateSerial(-5, 1, 1));
}

TEST(Date, TimeParts) {
  EXPECT_EQ(TimeSerial(12, 0, 0), 0.5);
  EXPECT_DOUBLE_EQ(TimeSerial(0, 0, 3600), 1.0 / 24);
  EXPECT_DOUBLE_EQ(TimeSerial(25, 0, 0), 25.0 / 24);
  EXPECT_LT(TimeSerial(-1, 0, 0), 0);
  const Date d = 45000 + TimeSerial(13, 14, 15);
  EXPECT_EQ(Hour(d), 13);
  EXPECT_EQ(Minute(d), 14);
  EXPECT_EQ(Second(d), 15);
  // parts are read to the nearest second
  EXPECT_EQ(Second(45000 + (15.4 / 86400)), 15);
  EXPECT_EQ(Second(45000 + (15.6 / 86400)), 16);
  // 86399.6 seconds round up to a full 86400, and the carry must reach the date as well: day 15
  // becomes 16 at hour 0.
  const Date almostMidnight = 45000 + 86399.6 / 86400;
  EXPECT_EQ(Day(almostMidnight), 16);
  EXPECT_EQ(Hour(almostMidnight), 0);
  // a negative date keeps its time as the absolute fraction
  EXPECT_EQ(Day(-1.25), 29);
  // The whole part is cut towards zero to -1, which is 29.12.1899, and the fraction 0.25 is read
  // without its sign as six hours. Rounding down to -2 would give the wrong day.
  EXPECT_EQ(Hour(-1.25), 6);
  EXPECT_EQ(DatePart(-1.25), -1);
  EXPECT_EQ(TimePart(-1.25), 0.25);
  EXPECT_EQ(DatePart(45000.75), 45000);
  EXPECT_EQ(TimePart(45000.75), 0.75);
  EXPECT_FALSE(SplitDate(std::nan("")));
  EXPECT_FALSE(SplitDate(3e6));
}

TEST(Date, Weekday) {
  EXPECT_EQ(Weekday(0), vbSaturday);
  EXPECT_EQ(Weekday(1), vbSunday);
  const Date tuesday = *DateSerial(2024, 3, 5);
  EXPECT_EQ(Weekday(tuesday), 3);
  EXPECT_EQ(Weekday(tuesday, vbMonday), 2);
  EXPECT_EQ(Weekday(tuesday, vbUseSystemDayOfWeek), 2);
  EXPECT_EQ(Weekday(tuesday, vbTuesday), 1);
  // A serial below zero must still land in 1..7, though % in C++ gives a negative remainder for
  // it.
  EXPECT_EQ(Weekday(-1), vbFriday);
}

TEST(Date, ParseTheProgramsForms) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  const double d = *DateSerial(2020, 5, 1);
  const Case cases[] = {
      {"01.05.2020", d},
      {"1.5.2020", d},
      {" 1.5.20 ", d},
      {"01/05/2020", d},
      {"2020-05-01", d},
      {"01.05.2020 10:30:15", d + TimeSerial(10, 30, 15)},
      {"01.05.2020 10:30", d + TimeSerial(10, 30, 0)},
      {"10:30:15", TimeSerial(10, 30, 15)},
      {"00:00:00", 0.0},
      {"23:59:59", TimeSerial(23, 59, 59)},
      {"10:30 PM", TimeSerial(22, 30, 0)},
      {"12:05 am", TimeSerial(0, 5, 0)},
      {"29.02.2020", *DateSerial(2020, 2, 29)},
      {"29.02.2021", std::nullopt},
      {"31.04.2020", std::nullopt},
      {"32.01.2020", std::nullopt},
      {"01.13.2020", std::nullopt},
      {"25:00", std::nullopt},
      {"10:60", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"12", std::nullopt},
      {"1.5.2020 x", std::nullopt},
      {"13:00 PM", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = ParseDate(c.text);
    // Both sides must agree on having a value, so the check on got below also covers reading
    // c.want.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << '"' << c.text << '"';
    if (got) {
      EXPECT_NEAR(*got, *c.want, 1e-9) << '"' << c.text << '"';
    }
  }
  // day and month alone: this year
  EXPECT_EQ(ParseDate("12.5"), DateSerial(Year(Now()), 5, 12));
  EXPECT_TRUE(IsDate("15.03.2023"));
  EXPECT_FALSE(IsDate("15.03x"));
}

TEST(Date, FormatAndParseRoundTrip) {
  for (double day : {-657434.0, -1.0, 0.0, 1.0, 2.0, 60.0, 61.0, 36526.0, 45000.0, 45351.0, 2958465.0}) {
    const std::string text = Format(day, "dd.mm.yyyy");
    auto back = ParseDate(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, day) << text;
  }
  // The step of 997 seconds is 16 minutes 37 seconds, so hours, minutes and seconds all vary from
  // one round to the next.
  for (int s = 0; s < 86400; s += 997) {
    const Date t = s / 86400.0;
    const std::string text = Format(t, "Hh:Nn:Ss");
    auto back = ParseDate(text);
    ASSERT_TRUE(back) << text;
    EXPECT_NEAR(*back, t, 1e-9) << text;
  }
  const Date both = *DateSerial(2031, 7, 14) + TimeSerial(8, 9, 10);
  EXPECT_NEAR(*ParseDate(DateToString(both)), both, 1e-9);
}

// A zero time is left out of the text, and so is day 0. When both are zero the time is written, so
// the text is not empty; empty text is the answer to a serial out of range.
TEST(Date, GeneralText) {
  EXPECT_EQ(DateToString(0), "00:00:00");
  EXPECT_EQ(DateToString(0.75), "18:00:00");
  EXPECT_EQ(DateToString(45000), "15.03.2023");
  EXPECT_EQ(DateToString(45000.5), "15.03.2023 12:00:00");
  EXPECT_EQ(DateToString(-657434), "01.01.0100");
  EXPECT_EQ(DateToString(1e9), "");
}

TEST(Date, NowIsWholeSecondsOfToday) {
  const Date now = Now();
  EXPECT_GT(now, 45000);
  EXPECT_NEAR(std::round(now * 86400) / 86400, now, 1e-9);
  EXPECT_EQ(Today(), std::trunc(Today()));
  EXPECT_GE(Timer(), 0);
  EXPECT_LT(Timer(), 86400);
  EXPECT_GE(TimeNow(), 0);
  EXPECT_LT(TimeNow(), 1);
}

}  // namespace
}  // namespace stx
