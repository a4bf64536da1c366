#pragma once
// VB's Decimal: a 96-bit unsigned integer with a sign and a power-of-ten scale 0..28. Plain value type, no heap.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stx {

struct Decimal {
  std::uint32_t lo = 0, mid = 0, hi = 0;  // the 96-bit magnitude, least significant word first
  std::uint8_t scale = 0;                 // value = magnitude / 10^scale
  bool negative = false;

  static constexpr int kMaxScale = 28;

  // Whole numbers never fail.
  static Decimal FromInt(long long v);
  // As VB's CDec of a Double: the value taken with 15 significant digits; nullopt for NaN, infinities and
  // magnitudes beyond 79228162514264337593543950335.
  static std::optional<Decimal> FromDouble(double v);
  // As CDec of a Single: 7 significant digits.
  static std::optional<Decimal> FromSingle(float v);
  // Decimal text with "." (optional blanks, sign, exponent): digits beyond scale 28 are rounded half to even;
  // nullopt when not a number or out of range. Hex/octal forms ("&H") are accepted too.
  static std::optional<Decimal> FromString(std::string_view text);
  // From magnitude words; scale is clamped to 0..28.
  static Decimal FromParts(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi, int scale, bool negative);

  bool IsZero() const { return lo == 0 && mid == 0 && hi == 0; }
  double ToDouble() const;
  // Text as VB's CStr gives it: "." separator, no exponent, no trailing zero decimals, "-" only when not zero.
  std::string ToString() const;
  // Rounded to `decimals` (0..28) places, half to even (as VB's Round); nothing changes when already shorter.
  Decimal Rounded(int decimals) const;
  // Whole-number conversions after rounding half to even; nullopt on overflow.
  std::optional<long long> ToInt64() const;

  // Numeric comparison (1.50 == 1.5; -0 == 0).
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
  friend bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }
};

}  // namespace stx
