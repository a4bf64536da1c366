#pragma once
// Public numeric and list routines of the application core that the lower layers use.
// SplPubV spreads over base/ (splpubv_bits.h, lists.h, unittables.h, water.h), app/core (orvantgf.h, dialogs.h)
// and config/drives.h, each part in the lowest layer that can hold it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/basic/variant.h"

namespace SplPubV {

// The standard baud rate nearest to a number: up to 205 gives 110, up to 450 300, 900 600, 1800 1200,
// 3600 2400, 7200 4800, 12000 9600, 16800 14400, 24000 19200, 33600 28800, 47200 38400, 56800 56000,
// 86400 57600, 121600 115200, 192000 128000, and above that 256000.
int32_t NearestBaud(int32_t rate);

}  // namespace SplPubV

// ---- numeric and list routines ----
// Lists are 0-based vectors; an empty vector is a list that was never filled. Failures that a caller must see come
// back as std::nullopt; nothing throws.

namespace SplPubV {

// x with `digits` significant digits: digits - 1 decimals for a magnitude from 1 to 10 inclusive, one fewer per
// further factor of ten (down to none), one more per factor of ten below 1 (up to 11); pattern "0.##..." (the
// point stays when no decimal remains: 10 with 3 digits is "10.") or "0" without decimals; halves away from zero.
std::string FormatSignif(double x, int32_t digits);

// A value taken from a Single reading (scaled or not), as a Double: the number the Single's own text reads as. The
// Single's binary noise, scaled and printed with the 15 digits of a Double, would show digits the reading never had
// (36 m3/h as 600.000000000001 l/min). A value no Single can hold is given back as it is.
double SingleReading(double x);

// Index of the entry nearest to x in a list monotonic in the direction dir (>= 0 ascending, < 0 descending); on a
// tie the entry at or past x wins. -1 for an empty list.
int32_t NearestIndex(double x, std::span<const double> list, double dir);
// Index of the first entry equal to value, -1 when none.
int32_t FindLong(int32_t value, std::span<const int32_t> list);
// The factor k that brings k a closest to b in relative terms (least squares of k a / b - 1) over the indexes both
// lists hold, taking only the pairs where a and b are both above 0. -1 when the lists share no index (one is
// empty), -2 when no pair is positive. The row method of the K and P fitting takes its K from it.
double RatioScale(std::span<const double> a, std::span<const double> b);

// The rows of a virtual device, "3+5+12": each number at the head of the text and after each "+", rounded half to
// even, kept when above 0 and, for maxRow > 0, not above maxRow (a number beyond 32 bits is skipped). list is
// refilled; the result is its last index, -1 when nothing was kept.
int32_t ParsePlusList(std::string_view text, std::vector<int32_t>& list, int32_t maxRow);
// "3 + 5 + 12"; "" for an empty list.
std::string JoinPlusList(std::span<const int32_t> list);
// A device name as shown: "=3+x+5" becomes "= 3 + 5", "=0" becomes "Ошибка: =0"; any other name stays as given.
std::string VirtualNameText(std::string_view text, int32_t maxRow);

// Comma tables: the text split at delim; each part that reads as a number is stored at the next index from 0. The
// list keeps one element per part (unused ones 0); the result is the last index stored, -1 when none (the list is
// then emptied).
int32_t ParseDoubleList(std::string_view text, std::vector<double>& list, std::string_view delim = ",");
int32_t ParseLongList(std::string_view text, std::vector<int32_t>& list, std::string_view delim = ",");

// The decimal value of count ASCII digit bytes from index start (bytes are not validated: each adds its offset from
// "0"). count <= 0 gives 0. nullopt when the bytes lie outside the array or the value leaves the 32-bit range.
std::optional<int32_t> DigitsVal(std::span<const uint8_t> bytes, int32_t start, int32_t count);

// Measuring-range mode: 1 "Один диапазон" / "Один", 2 "Много диапазонов" / "Много", other "ОШИБКА".
std::string RangeText(int32_t mode, bool longForm);

// The text trimmed and upper-cased, with the eleven look-alike capitals (А В Е К М Н О Р С Т Х) turned into their
// Latin twins (toLatin) or the Latin ones into Cyrillic.
std::string LatinLookAlike(std::string_view text, bool toLatin);

}  // namespace SplPubV

namespace OrvantGf {

// Index of the first element of an array value equal to text without regard to case; the walk stops at the first
// empty element. -1 when not found or when the value holds no array.
int16_t FindInVarList(std::string_view text, const stx::Variant& list);
// The operator list: empty entries dropped, then the name found without regard to case (the entry takes the
// name's writing) or appended. Returns its index.
int32_t FindOrAddName(std::string_view name, std::vector<std::string>& list);
// Index of the entry equal to text (both trimmed, case ignored), searched from start round to start; a start
// outside the list counts as 0. -1 when not found or the list is empty.
int32_t FindInList(std::string_view text, std::span<const std::string> list, int32_t start);
using SplPubV::NearestBaud;
// The bits of a single as upper-case hex without leading zeros: 1.0 -> "3F800000", 0.0 -> "0".
std::string SngToHex(float value);
// The inverse of SngToHex: up to 8 hex digits taken as the bits of a single; nullopt for a text that is not
// hexadecimal or needs more than 32 bits.
std::optional<float> HexToSng(std::string_view text);

}  // namespace OrvantGf
