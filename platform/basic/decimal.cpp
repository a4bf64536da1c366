/*
 * Converts 96-bit decimal values to and from integers, floating-point numbers and text, and rounds
 * and compares them. Floating-point input and plain decimal text are first reduced to a digit
 * string with a power of ten, which one helper rounds into 96 bits and a scale of 0 to 28;
 * integers go straight to the magnitude. Arithmetic runs on a 128-bit integer joining the three
 * stored words, which leaves headroom for intermediate results. Text or floating-point input that
 * is no number or out of range gives nullopt, and a zero is built without a minus sign.
 */
#include "platform/basic/decimal.h"

#include <charconv>
#include <cmath>

#include "platform/basic/numeric.h"

namespace stx {
namespace {

using u128 = unsigned __int128;

constexpr u128 kMax96 = (static_cast<u128>(1) << 96) - 1;

u128 Pow10(int n) {
  u128 v = 1;
  for (int i = 0; i < n; ++i) v *= 10;
  return v;
}

u128 Magnitude(const Decimal& d) {
  return (static_cast<u128>(d.hi) << 64) | (static_cast<u128>(d.mid) << 32) | d.lo;
}

// m must not exceed kMax96, since bits above the 96th are dropped without notice, and scale must
// already be 0..28. The sign is cleared for a zero, so rounding -0.4 to whole numbers gives plain
// 0.
Decimal Make(u128 m, int scale, bool negative) {
  Decimal d;
  d.lo = static_cast<std::uint32_t>(m);
  d.mid = static_cast<std::uint32_t>(m >> 32);
  d.hi = static_cast<std::uint32_t>(m >> 64);
  d.scale = static_cast<std::uint8_t>(scale);
  d.negative = negative && m != 0;
  return d;
}

// digits (no sign, no leading zeros needed) times 10^exp10 -> Decimal; rounds half to even where the scale or the
// 96 bits force digits off; nullopt on overflow.
std::optional<Decimal> FromDigits(std::string digits, long exp10, bool negative) {
  std::size_t nz = digits.find_first_not_of('0');
  if (nz == std::string::npos) return Decimal{};
  digits.erase(0, nz);
  if (exp10 > 0) {
    // The largest magnitude has 29 digits, so a longer whole number cannot fit. Checking before
    // the zeros are appended also keeps a huge exponent from building a huge string.
    if (static_cast<long>(digits.size()) + exp10 > 29) return std::nullopt;
    digits.append(static_cast<std::size_t>(exp10), '0');
    exp10 = 0;
  }
  long scale = -exp10;
  // digits to drop: enough for the scale limit, then more while the value does not fit
  long drop = scale > Decimal::kMaxScale ? scale - Decimal::kMaxScale : 0;
  while (true) {
    // More digits to drop than there are means the value is below a tenth of the last place, so it
    // rounds to zero.
    if (drop > static_cast<long>(digits.size())) return Decimal::FromInt(0);
    const std::size_t keepLen = digits.size() - static_cast<std::size_t>(drop);
    // 30 digits fit easily in 128 bits; the limit keeps the loop below from overflowing on very
    // long texts.
    if (keepLen > 30) {
      if (scale - drop <= 0) return std::nullopt;
      ++drop;
      continue;
    }
    u128 m = 0;
    // Each round starts again from the original digits, so a value is rounded once however many
    // digits go, and not rounded from an already rounded one.
    for (std::size_t i = 0; i < keepLen; ++i) m = m * 10 + static_cast<unsigned>(digits[i] - '0');
    if (drop > 0) {
      const char first = digits[keepLen];
      bool up;
      if (first > '5')
        up = true;
      else if (first < '5')
        up = false;
      else if (digits.find_first_not_of('0', keepLen + 1) != std::string::npos)
        up = true;
      else
        up = (m & 1) != 0;
      if (up) ++m;
    }
    if (m <= kMax96) return Make(m, static_cast<int>(scale - drop), negative);
    // No decimals are left to give up. 79228162514264337593543950335.5 ends here: with one digit
    // dropped the tie goes up to the even neighbour, which is one more than kMax96.
    if (scale - drop <= 0) return std::nullopt;
    ++drop;
  }
}

std::string MagnitudeDigits(u128 m) {
  if (m == 0) return "0";
  char buf[48];
  char* e = buf + sizeof buf;
  char* p = e;
  while (m) {
    *--p = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  }
  return std::string(p, e);
}

// Moves the point from behind the first digit to behind the last: 1.25 comes as "125" with
// exponent 0 and goes on as 125 times 10^-2.
std::optional<Decimal> FromDecimalDigits(const DecimalDigits& d) {
  return FromDigits(d.digits, d.exponent - static_cast<long>(d.digits.size()) + 1, d.negative);
}

}  // namespace

Decimal Decimal::FromInt(long long v) {
  const bool neg = v < 0;
  // Negating v + 1 and adding the one back afterwards avoids the overflow that -v has for the
  // smallest long long.
  const u128 m = neg ? static_cast<u128>(-(v + 1)) + 1 : static_cast<u128>(v);
  return Make(m, 0, neg);
}

std::optional<Decimal> Decimal::FromDouble(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return FromDecimalDigits(ToDecimalDigits(v, 15));
}

std::optional<Decimal> Decimal::FromSingle(float v) {
  if (!std::isfinite(v)) return std::nullopt;
  return FromDecimalDigits(ToDecimalDigits(static_cast<double>(v), 7));
}

std::optional<Decimal> Decimal::FromString(std::string_view text) {
  std::size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (i < text.size() && blank(text[i])) ++i;
  std::size_t j = text.size();
  while (j > i && blank(text[j - 1])) --j;
  const std::string_view s = text.substr(i, j - i);
  if (s.find('&') != std::string_view::npos) {
    auto n = ParseNumber(s);
    if (!n) return std::nullopt;
    return FromInt(static_cast<long long>(n->value));
  }
  std::size_t p = 0;
  bool neg = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) neg = s[p++] == '-';
  std::string digits;
  long exp10 = 0;
  bool any = false;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
    digits.push_back(s[p++]);
    any = true;
  }
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      digits.push_back(s[p++]);
      --exp10;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E' || s[p] == 'd' || s[p] == 'D')) {
    ++p;
    long e = 0;
    bool eneg = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) eneg = s[p++] == '-';
    bool ed = false;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      // Stops growing at six digits, so a long exponent cannot overflow; what is kept is already
      // far beyond the range and still leads to nullopt or zero.
      if (e < 100000) e = e * 10 + (s[p] - '0');
      ++p;
      ed = true;
    }
    if (!ed) return std::nullopt;
    exp10 += eneg ? -e : e;
  }
  if (p != s.size()) return std::nullopt;
  return FromDigits(digits, exp10, neg);
}

Decimal Decimal::FromParts(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi, int scale, bool negative) {
  if (scale < 0) scale = 0;
  if (scale > kMaxScale) scale = kMaxScale;
  Decimal d;
  d.lo = lo;
  d.mid = mid;
  d.hi = hi;
  d.scale = static_cast<std::uint8_t>(scale);
  d.negative = negative && !d.IsZero();
  return d;
}

double Decimal::ToDouble() const {
  // Going through the text lets from_chars round once to a double, where dividing the magnitude by
  // a power of ten could round several times.
  const std::string s = ToString();
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

std::string Decimal::ToString() const {
  std::string digits = MagnitudeDigits(Magnitude(*this));
  if (digits == "0") return "0";
  std::string out;
  if (negative) out.push_back('-');
  if (scale == 0) return out + digits;
  // Pads so that one whole digit remains in front of the decimals: magnitude 5 with scale 3
  // becomes "0005" and then "0.005".
  if (digits.size() <= scale) digits.insert(0, scale - digits.size() + 1, '0');
  std::string intPart = digits.substr(0, digits.size() - scale);
  std::string frac = digits.substr(digits.size() - scale);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  out += intPart;
  if (!frac.empty()) out += "." + frac;
  return out;
}

Decimal Decimal::Rounded(int decimals) const {
  if (decimals < 0) decimals = 0;
  if (decimals >= scale) return *this;
  const int cut = scale - decimals;
  const u128 m = Magnitude(*this);
  const u128 div = Pow10(cut);
  u128 q = m / div;
  const u128 r = m % div;
  const u128 half = div / 2;
  // A tie goes to the even quotient: 2.5 gives 2 and 3.5 gives 4. div is a power of ten of at
  // least 10, so its half is exact.
  if (r > half || (r == half && (q & 1))) ++q;
  return Make(q, decimals, negative);
}

std::optional<long long> Decimal::ToInt64() const {
  const Decimal r = Rounded(0);
  const u128 m = Magnitude(r);
  if (r.negative) {
    if (m > static_cast<u128>(9223372036854775807LL) + 1) return std::nullopt;
    // The smallest long long has no positive counterpart, so it is written out instead of being
    // negated.
    return m == static_cast<u128>(9223372036854775807LL) + 1 ? (-9223372036854775807LL - 1)
                                                              : -static_cast<long long>(m);
  }
  if (m > static_cast<u128>(9223372036854775807LL)) return std::nullopt;
  return static_cast<long long>(m);
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  const bool az = a.IsZero(), bz = b.IsZero();
  const int sa = az ? 0 : (a.negative ? -1 : 1);
  const int sb = bz ? 0 : (b.negative ? -1 : 1);
  if (sa != sb) return sa <=> sb;
  if (sa == 0) return std::strong_ordering::equal;
  // same sign: compare magnitudes as whole part then fraction scaled to 28 places
  const u128 ma = Magnitude(a), mb = Magnitude(b);
  const u128 pa = Pow10(a.scale), pb = Pow10(b.scale);
  const u128 ia = ma / pa, ib = mb / pb;
  std::strong_ordering mag = std::strong_ordering::equal;
  if (ia != ib) {
    mag = ia < ib ? std::strong_ordering::less : std::strong_ordering::greater;
  } else {
    // Both fractions are brought to 28 places and stay below 10^28. Scaling the full magnitudes
    // instead could exceed 128 bits, which is why the whole parts are compared first. 1.50 and 1.5
    // both give 5 times 10^27 here.
    const u128 fa = (ma % pa) * Pow10(Decimal::kMaxScale - a.scale);
    const u128 fb = (mb % pb) * Pow10(Decimal::kMaxScale - b.scale);
    if (fa != fb) mag = fa < fb ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  if (sa < 0) {
    if (mag == std::strong_ordering::less) return std::strong_ordering::greater;
    if (mag == std::strong_ordering::greater) return std::strong_ordering::less;
  }
  return mag;
}

}  // namespace stx
