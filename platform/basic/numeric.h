#pragma once
// Numbers as VB reads and writes them, always with "." as the decimal separator and never through the C locale.
//
// Two parsers, as VB has two:
//  - the number parser of the conversions (CDbl, CInt, IsNumeric, ...): blanks around the number, an optional
//    leading sign, digits with at most one ".", an optional exponent E/e/D/d with optional sign, or "&H" hex /
//    "&O" (or "&" alone) octal, up to 32 bits; a value that fits in 16 bits is a 16-bit Integer, so "&HFFFF" is -1
//    and "&H10000" is 65536. Nothing else may follow or precede. No thousands separators are taken (a "," makes the text not numeric).
//  - Val: reads as much of a number as it can from the start, skipping blanks, tabs and line feeds anywhere, and
//    gives 0 for nothing readable.
//
// Rounding: the conversions to whole numbers (CInt, CLng, CByte) round half to even ("banker's rounding"),
// Format rounds half away from zero on the decimal digits shown (see format.h).
// Failures (not a number, overflow) come back as std::nullopt; nothing throws.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace stx {

// ---- parsing ----

// What the conversion parser found in a text.
struct ParsedNumber {
  enum class Kind : std::uint8_t { Integer16, Long32, Real } kind = Kind::Real;
  double value = 0;          // the value (for Integer16/Long32 the whole number)
};
// The conversion parser; nullopt when the text is not numeric.
std::optional<ParsedNumber> ParseNumber(std::string_view text);
// IsNumeric on a text: ParseNumber succeeds (and the value is finite). The exact overloads keep a call with a
// std::string or a literal unambiguous where variant.h adds IsNumeric(const Variant&).
bool IsNumeric(std::string_view text);
inline bool IsNumeric(const std::string& text) { return IsNumeric(std::string_view(text)); }
inline bool IsNumeric(const char* text) { return IsNumeric(std::string_view(text ? text : "")); }
// VB's Val. Where VB would raise Overflow ("&H" beyond 32 bits, a decimal beyond the range of a Double) it gives 0.
double Val(std::string_view text);

// ---- rounding and whole numbers ----

// Nearest whole number, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double RoundHalfEven(double x);
// Nearest whole number, a half going away from zero (2.5 -> 3, -2.5 -> -3).
double RoundHalfAway(double x);
// VB's Round(x, decimals): half to even on the decimal value (Round(2.5) = 2, Round(0.125, 2) = 0.12).
// decimals < 0 counts as 0.
double Round(double x, int decimals = 0);
// Fix: toward zero; Int: down (Int(-2.5) = -3).
double Fix(double x);
double Int(double x);

// CInt / CLng / CByte of a number: half to even, nullopt on overflow or NaN.
std::optional<std::int16_t> CInt(double x);
std::optional<std::int32_t> CLng(double x);
std::optional<std::uint8_t> CByte(double x);
// CSng of a number: nullopt when beyond the range of a Single.
std::optional<float> CSng(double x);
// A bool is VB's Boolean: True is -1 (CInt(true) = -1, CByte(true) overflows). Templates so that no pointer or
// number is taken for a bool.
template <class B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
std::optional<std::int16_t> CInt(B b) { return static_cast<std::int16_t>(b ? -1 : 0); }
template <class B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
std::optional<std::int32_t> CLng(B b) { return b ? -1 : 0; }
template <class B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
std::optional<float> CSng(B b) { return b ? -1.0f : 0.0f; }
template <class B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
std::optional<std::uint8_t> CByte(B b) {
  if (b) return std::nullopt;
  return std::uint8_t{0};
}

// ---- number to text ----

// CStr of a Double: up to 15 significant digits, trailing zeros dropped, exponent form "1E+16", "1.5E-05" when the
// exponent is >= 15 or < -4; "-" for negatives; -0 gives "0". NaN and infinities give "NaN", "Inf", "-Inf".
std::string CStr(double x);
// CStr of a Single: the same with 7 significant digits and the exponent form from 1E+07 up.
std::string CStr(float x);
std::string CStr(int x);
std::string CStr(long x);
std::string CStr(long long x);
std::string CStr(unsigned int x);
std::string CStr(unsigned long x);
std::string CStr(unsigned long long x);
std::string CStr(bool b);                      // "True" / "False"
inline std::string CStr(const char* s) { return s ? std::string(s) : std::string(); }  // keeps texts from bool

// Str$: a leading blank for a value that is not negative; as VB, no zero before the point of a fraction
// (Str(0.5) = " .5", Str(-0.25) = "-.25").
std::string Str(double x);
std::string Str(float x);
std::string Str(long long x);
inline std::string Str(int x) { return Str(static_cast<long long>(x)); }
inline std::string Str(long x) { return Str(static_cast<long long>(x)); }

// Hex$ / Oct$ by the width of the argument, as VB: a Byte or an Integer (16 bits) gives at most 4 hex digits
// (Hex(CInt(-1)) = "FFFF"), a Long 8 (Hex(-1&) = "FFFFFFFF"). Upper case, no leading zeros.
std::string Hex(std::uint8_t v);
std::string Hex(std::int16_t v);
std::string Hex(std::int32_t v);
std::string Oct(std::uint8_t v);
std::string Oct(std::int16_t v);
std::string Oct(std::int32_t v);

// The decimal digits of a number as VB's conversion to text sees it: rounded to `significant` digits (15 for a
// Double, 7 for a Single), trailing zeros dropped. The value is d1.d2d3... * 10^exponent.
struct DecimalDigits {
  bool negative = false;
  std::string digits = std::string(1, '0');  // never empty; "0" for zero
  int exponent = 0;     // power of ten of the first digit
};
DecimalDigits ToDecimalDigits(double x, int significant);

}  // namespace stx
