#pragma once
// VB's Format function, with "." as the decimal separator and "," as the thousands separator whatever the locale.
//
// Number patterns (up to four sections "positive;negative;zero;null"):
//   0  digit, always shown (leading / trailing zeros)      #  digit, shown only when significant
//   .  decimal point (always written when in the pattern: Format(5, "0.##") = "5.")
//   ,  thousands grouping between digit marks; after the last integer digit mark it divides by 1000
//   %  multiplies by 100 and shows "%"                     E+ E- e+ e-  exponent form ("0.00E+00")
//   \c the character c itself                               "text" the text itself
//   any other character (blank, "-", "+", "(", ")", letters that are no date letters) is shown as it stands.
// The value is taken as VB takes it: a Double with 15 significant digits, a Single with 7, and rounded half away
// from zero on those decimal digits (Format(2.675, "0.00") = "2.68", Format(-2.5, "0") = "-3"). A negative value
// with a one-section pattern gets "-" in front, also when it rounds to zero (Format(-0.001, "0.00") = "-0.00").
// A pattern with a second section shows negatives through it without a sign of its own.
//
// Date patterns (letters case-insensitive: "Hh:Nn:Ss" = "hh:nn:ss"; "m"/"mm" right after an hour or right before a
// second means minutes, as VB; "n" is always minutes):
//   d dd (day)  ddd dddd (day name)  ddddd (short date)  dddddd (long date)  w (weekday)  ww (week of year)
//   m mm (month)  mmm mmmm (month name)  q (quarter)  y (day of year)  yy yyyy (year)
//   h hh (hour)  n nn (minute)  s ss (second)  ttttt (long time)  AM/PM am/pm A/P a/p (12-hour clock)
//   c (general date)  / (date separator ".")  : (time separator ":")
// Names of days and months are the Russian ones the program shows.
//
// Named formats: "General Number", "Currency", "Fixed", "Standard", "Percent", "Scientific", "Yes/No",
// "True/False", "On/Off", "General Date", "Long Date", "Medium Date", "Short Date", "Long Time", "Medium Time",
// "Short Time" (case-insensitive).
//
// An empty pattern gives the value's CStr text.
#include <string>
#include <string_view>

namespace stx {

class Variant;

// A Double (also a Date: a pattern with date letters formats the number as a date, as VB does).
std::string Format(double value, std::string_view pattern);
// A Single: its 7-digit value is what gets formatted.
std::string Format(float value, std::string_view pattern);
std::string Format(int value, std::string_view pattern);
std::string Format(long value, std::string_view pattern);
std::string Format(long long value, std::string_view pattern);
// A Variant: numbers by their kind; Boolean as -1/0 (or its word for an empty pattern); a Date by date patterns or
// as its serial number by number patterns; a numeric text as its number, a date text as its date, any other text
// unchanged ("@"/"&" text patterns, "<" and ">" case are applied); Empty as 0 in number patterns and "" for an empty
// pattern; Null gives the fourth section or "".
std::string Format(const Variant& value, std::string_view pattern);

// A number as the operator reads it on the screen: Format's text, except that a negative value the pattern rounds to
// zero shows no "-" (FormatShown(-0.001, "0.00 ") = "0.00 "): a "-0.00" in an error column reads as an error that
// is not there. Files, journals and printed documents keep Format's text, which stored files and their readers
// have always had.
std::string FormatShown(double value, std::string_view pattern);

// True when the pattern would format a number as a date (it has date letters outside quotes and escapes).
bool IsDatePattern(std::string_view pattern);

}  // namespace stx
