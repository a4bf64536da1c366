/*
 * Converts between text and numbers by Visual Basic's rules, and rounds and narrows numbers the
 * same way. Text goes through a scanner that copies a decimal number into a normalised string, or
 * through a separate reader for "&" hex and octal, and the strict parser and the lenient Val share
 * both. In the other direction a Double is first cut to a limited count of decimal digits plus an
 * exponent, and both the text output and rounding to decimals work on those digits rather than on
 * the binary value. There is no shared state; failures come back as nullopt, false or 0.
 */
#include "platform/basic/numeric.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace stx {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Serves octal as well: the caller compares the result with its radix, so "8" or "F" ends an octal
// number just as a non-digit (-1) does.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "&H..." / "&O..." / "&..." (octal) starting at s[pos] == '&'. Reads the digits that follow; *end gets the
// position after them. nullopt when there is no digit or the value needs more than 32 bits.
std::optional<ParsedNumber> ParseRadix(std::string_view s, std::size_t pos, std::size_t* end) {
  std::size_t i = pos + 1;
  int radix = 8;
  if (i < s.size() && (s[i] == 'H' || s[i] == 'h')) {
    radix = 16;
    ++i;
  } else if (i < s.size() && (s[i] == 'O' || s[i] == 'o')) {
    ++i;
  }
  std::uint64_t v = 0;
  std::size_t digits = 0;
  bool overflow = false;
  for (; i < s.size(); ++i) {
    const int d = HexValue(s[i]);
    if (d < 0 || d >= radix) break;
    v = v * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    // The flag stays set once raised. Until then v fits in 32 bits, so the 64-bit multiplication
    // cannot wrap before the excess is noticed, and later wrapping does no harm.
    if (v > 0xFFFFFFFFull) overflow = true;
    ++digits;
  }
  *end = i;
  if (digits == 0 || overflow) return std::nullopt;
  ParsedNumber n;
  // The value, not the count of digits typed, picks the width, and the top bit of that width is
  // the sign: &HFFFF is -1 and &H8000 is -32768, while &H10000 is a Long of 65536.
  if (v <= 0xFFFF) {
    n.kind = ParsedNumber::Kind::Integer16;
    n.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
  } else {
    n.kind = ParsedNumber::Kind::Long32;
    n.value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  }
  return n;
}

// Decimal number (sign, digits, point, exponent) at s[pos]; returns the length read, 0 when there is no digit.
// The text of the number (with "e" for the exponent) is appended to `norm`. When `strictExponent` is set an "e"
// without digits makes the whole number invalid (returns 0); otherwise the number ends before the "e".
std::size_t ScanDecimal(std::string_view s, std::size_t pos, std::string& norm, bool strictExponent) {
  std::size_t i = pos;
  // A "+" is read but not copied, because std::from_chars rejects a leading plus. The sign is
  // already in norm when a later check returns 0, so the caller must discard norm on 0.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') norm.push_back('-');
    ++i;
  }
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) {
    norm.push_back(s[i++]);
    ++digits;
  }
  if (i < s.size() && s[i] == '.') {
    norm.push_back('.');
    ++i;
    while (i < s.size() && IsDigit(s[i])) {
      norm.push_back(s[i++]);
      ++digits;
    }
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, "." and "-" do not.
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    std::size_t j = i + 1;
    // The exponent is collected apart from norm, so that a lenient scan of "12e+" can still end
    // after "12" with norm untouched. "d" is accepted like "e" and written as "e".
    std::string exp = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp.push_back(s[j++]);
    std::size_t ed = 0;
    while (j < s.size() && IsDigit(s[j])) {
      exp.push_back(s[j++]);
      ++ed;
    }
    if (ed > 0) {
      norm += exp;
      i = j;
    } else if (strictExponent) {
      return 0;
    }
  }
  return i - pos;
}

// Expects the text ScanDecimal built. Returns false when the number is too large for a Double; one
// too small succeeds as a zero that keeps its sign.
bool ToDouble(const std::string& norm, double* out) {
  const char* b = norm.data();
  const char* e = b + norm.size();
  auto [p, ec] = std::from_chars(b, e, *out, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports underflow as out of range too: a tiny value is 0, a huge one an overflow.
    // Decimal magnitude of the text: digits before the point (or minus the zeros after it) plus the exponent.
    const std::size_t epos = norm.find('e');
    const std::string_view mant = std::string_view(norm).substr(0, epos);
    long exp10 = 0;
    if (epos != std::string::npos) {
      const char* xb = norm.data() + epos + 1;
      if (*xb == '+') ++xb;
      // An exponent beyond a long is as far out as the longest: only its sign tells tiny from huge.
      if (std::from_chars(xb, e, exp10).ec == std::errc::result_out_of_range)
        exp10 = *xb == '-' ? std::numeric_limits<long>::min() : std::numeric_limits<long>::max();
    }
    // mag places the first significant digit relative to the point: 3 for "123.4", -2 for "0.004".
    // For "1e-400" mag is 1 and -400 < -1, so the result is 0; for "1e999" the test fails and the
    // overflow is reported.
    long mag = 0;
    bool seen = false;
    bool afterPoint = false;
    for (char c : mant) {
      if (c == '.') {
        afterPoint = true;
      } else if (IsDigit(c)) {
        if (c != '0') seen = true;
        if (!afterPoint && seen) ++mag;
        if (afterPoint && !seen) --mag;
        if (seen && afterPoint) break;
      }
    }
    // mag is bounded by the text's length, so its negation cannot overflow where the sum could.
    if (!seen || exp10 < -mag) {
      *out = norm[0] == '-' ? -0.0 : 0.0;
      return true;
    }
    return false;
  }
  return ec == std::errc() && p == e && std::isfinite(*out);
}

// Text of a Double/Single as CStr shows it; `sig` significant digits, exponent form from 10^`sig` up and below
// 10^-4.
std::string GeneralText(double x, int sig) {
  // These tests must come first, since ToDecimalDigits turns NaN and infinities into the digit
  // "0".
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Inf" : "Inf";
  const DecimalDigits d = ToDecimalDigits(x, sig);
  std::string out;
  if (d.negative && d.digits != "0") out.push_back('-');
  if (d.digits == "0") return "0";
  const int e = d.exponent;
  const std::string& g = d.digits;
  // With sig 15, 1E+15 has e = 15 and takes the exponent form, while 0.0001 has e = -4 and is
  // still written out with -e - 1 = 3 zeros after the point. 0.00001 becomes "1E-05", the exponent
  // padded to two digits.
  if (e >= sig || e < -4) {
    out.push_back(g[0]);
    if (g.size() > 1) {
      out.push_back('.');
      out.append(g, 1);
    }
    out.push_back('E');
    out.push_back(e < 0 ? '-' : '+');
    const int ae = e < 0 ? -e : e;
    if (ae < 10) out.push_back('0');
    out += std::to_string(ae);
  } else if (e < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-e - 1), '0');
    out += g;
  } else {
    const auto intLen = static_cast<std::size_t>(e + 1);
    // The digits carry no trailing zeros, so they may have to be put back: 1200 is "12" with e =
    // 3, needs four integer digits and gets two zeros. 12.5 is "125" with e = 1 and is split after
    // two digits.
    if (g.size() <= intLen) {
      out += g;
      out.append(intLen - g.size(), '0');
    } else {
      out.append(g, 0, intLen);
      out.push_back('.');
      out.append(g, intLen);
    }
  }
  return out;
}

std::string StrFromGeneral(const std::string& general) {
  // Str$: blank for non-negatives, no "0" before the point of a fraction
  std::string s = general;
  bool neg = !s.empty() && s[0] == '-';
  if (neg) s.erase(0, 1);
  // "0.5" becomes " .5" and "-0.5" becomes "-.5"; a plain "0" keeps its digit because a point must
  // follow.
  if (s.size() > 1 && s[0] == '0' && s[1] == '.') s.erase(0, 1);
  return (neg ? "-" : " ") + s;
}

std::string RadixText(std::uint32_t v, unsigned radix) {
  if (v == 0) return "0";
  // Filled from the end backwards, as the lowest digit comes out first. The longest case, 32 bits
  // in octal, takes 11 characters.
  char buf[16];
  char* e = buf + sizeof buf;
  char* p = e;
  while (v) {
    *--p = "0123456789ABCDEF"[v % radix];
    v /= radix;
  }
  return std::string(p, e);
}

}  // namespace

// The result reads as d.ddd times 10^exponent: digits has no point and no trailing zeros, and
// exponent belongs to its first digit, so 1500 gives "15" and 3. Zero gives "0" with its sign
// still in negative, and so do NaN and infinities, which callers have to sort out beforehand.
DecimalDigits ToDecimalDigits(double x, int significant) {
  DecimalDigits d;
  if (significant < 1) significant = 1;
  if (significant > 17) significant = 17;
  d.negative = std::signbit(x);
  if (x == 0 || !std::isfinite(x)) {
    d.digits.assign(1, '0');
    d.exponent = 0;
    return d;
  }
  // A whole number of no more digits than asked for is its own digits: nothing to round, no exponent form to read.
  if (const double a = std::fabs(x); a < 1e15 && a == std::floor(a)) {
    char whole[24];
    char* last = std::to_chars(whole, whole + sizeof whole, static_cast<long long>(a)).ptr;
    if (last - whole <= significant) {
      // The exponent has to be taken before the trailing zeros are dropped, since it counts them.
      d.exponent = static_cast<int>(last - whole) - 1;
      while (last - 1 > whole && last[-1] == '0') --last;
      d.digits.assign(whole, last);
      return d;
    }
  }
  char buf[64];
  // One digit stands before the point, hence significant - 1. At 15 digits this also removes
  // binary noise: 2.675, stored slightly low, comes out as "2675".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, significant - 1);
  (void)ec;
  // d.ddddde[+-]xx
  std::string_view s(buf, static_cast<std::size_t>(end - buf));
  const std::size_t epos = s.find('e');
  std::string digits;
  for (char c : s.substr(0, epos))
    if (c != '.') digits.push_back(c);
  int exp = 0;
  // std::from_chars takes a "-" but no "+", so a plus is stepped over.
  std::from_chars(s.data() + epos + (s[epos + 1] == '+' ? 2 : 1), s.data() + s.size(), exp);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  d.digits = std::move(digits);
  d.exponent = exp;
  return d;
}

std::optional<ParsedNumber> ParseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  std::size_t j = text.size();
  while (j > i && IsBlank(text[j - 1])) --j;
  const std::string_view s = text.substr(i, j - i);
  if (s.empty()) return std::nullopt;
  std::size_t pos = 0;
  bool neg = false;
  if (s[0] == '&' || ((s[0] == '-' || s[0] == '+') && s.size() > 1 && s[1] == '&')) {
    if (s[0] != '&') {
      neg = s[0] == '-';
      pos = 1;
    }
    std::size_t end;
    auto n = ParseRadix(s, pos, &end);
    // Leftover characters make the whole text invalid here, whereas Val ignores them.
    if (!n || end != s.size()) return std::nullopt;
    if (neg) {
      n->value = -n->value;
      // Negating the lowest value of a width leaves that width: -&H8000 is 32768 and becomes a
      // Long, -&H80000000 is 2147483648 and becomes a Real.
      if (n->kind == ParsedNumber::Kind::Integer16 && n->value > 32767) n->kind = ParsedNumber::Kind::Long32;
      if (n->kind == ParsedNumber::Kind::Long32 && n->value > 2147483647.0) n->kind = ParsedNumber::Kind::Real;
    }
    return n;
  }
  std::string norm;
  const std::size_t len = ScanDecimal(s, 0, norm, true);
  if (len == 0 || len != s.size()) return std::nullopt;
  ParsedNumber n;
  n.kind = ParsedNumber::Kind::Real;
  if (!ToDouble(norm, &n.value)) return std::nullopt;
  return n;
}

bool IsNumeric(std::string_view text) { return ParseNumber(text).has_value(); }

double Val(std::string_view text) {
  // VB's Val drops blanks, tabs and line feeds wherever they stand
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') s.push_back(c);
  if (s.empty()) return 0;
  // A radix prefix counts only as the first character left, so "-&H10" goes to the decimal scan,
  // finds no digit and gives 0. Failures, overflow included, also give 0.
  if (s[0] == '&') {
    std::size_t end;
    auto n = ParseRadix(s, 0, &end);
    return n ? n->value : 0.0;
  }
  std::string norm;
  if (ScanDecimal(s, 0, norm, false) == 0) return 0;
  double v = 0;
  if (!ToDouble(norm, &v)) return 0;
  return v;
}

double RoundHalfEven(double x) {
  if (!std::isfinite(x)) return x;
  const double f = std::floor(x);
  const double diff = x - f;
  if (diff > 0.5) return f + 1;
  if (diff < 0.5) return f;
  // An exact half goes to the even neighbour: 2.5 to 2, 3.5 to 4, and -2.5 (floor -3, odd) to -2.
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

double RoundHalfAway(double x) {
  if (!std::isfinite(x)) return x;
  return std::round(x);
}

double Round(double x, int decimals) {
  if (!std::isfinite(x) || x == 0) return x;
  if (decimals < 0) decimals = 0;
  if (decimals == 0) return RoundHalfEven(x);
  // Round(2.675, 2): digits "2675", have 3, keep 3, so "267" is kept and "5" dropped. That is an
  // exact half after an odd digit, so it goes up to "268", rebuilt from "268e-2" as 2.68.
  // Round(2.665, 2) stays at 2.66.
  DecimalDigits d = ToDecimalDigits(x, 15);
  // digits after the point that the value has: (digits - 1 - exponent)
  const int have = static_cast<int>(d.digits.size()) - 1 - d.exponent;
  // Nothing to round within 15 digits, so x itself is returned, bit for bit.
  if (have <= decimals) return x;
  const int keep = static_cast<int>(d.digits.size()) - (have - decimals);  // significant digits kept
  // keep < 0 means at least one zero lies between the last kept place and the first digit, so the
  // value is under half a unit. keep == 0 goes on: Round(0.06, 1) has nothing kept, rounds up and
  // becomes 0.1.
  if (keep < 0) return d.negative ? -0.0 : 0.0;
  std::string kept = d.digits.substr(0, static_cast<std::size_t>(keep));
  const std::string dropped = d.digits.substr(static_cast<std::size_t>(keep));
  bool up;
  if (dropped[0] > '5') {
    up = true;
  } else if (dropped[0] < '5') {
    up = false;
  } else if (dropped.find_first_not_of('0', 1) != std::string::npos) {
    up = true;
  } else {
    // With nothing kept the digit before the half is a 0, which is even, so Round(0.05, 1) gives
    // 0.
    up = !kept.empty() && ((kept.back() - '0') % 2 == 1);
  }
  int exponent = d.exponent;
  if (up) {
    // Carries through nines: 9.996 to two places keeps "999", which turns into "1000" with the
    // exponent raised by one, giving 10.
    int k = static_cast<int>(kept.size()) - 1;
    while (k >= 0 && kept[static_cast<std::size_t>(k)] == '9') kept[static_cast<std::size_t>(k--)] = '0';
    if (k < 0) {
      kept.insert(kept.begin(), '1');
      ++exponent;
    } else {
      ++kept[static_cast<std::size_t>(k)];
    }
  }
  if (kept.empty()) return d.negative ? -0.0 : 0.0;
  std::string norm = (d.negative ? "-" : "") + kept + "e" +
                     std::to_string(exponent - static_cast<int>(kept.size()) + 1);
  double v = 0;
  std::from_chars(norm.data(), norm.data() + norm.size(), v);
  return v;
}

// The two differ for negative fractions: Fix(-2.5) is -2, Int(-2.5) is -3.
double Fix(double x) { return std::trunc(x); }
double Int(double x) { return std::floor(x); }

std::optional<std::int16_t> CInt(double x) {
  // NaN would pass both range comparisons below and reach the cast; infinities are caught by the
  // range test.
  if (std::isnan(x)) return std::nullopt;
  const double r = RoundHalfEven(x);
  // The range is tested after rounding: 32767.4 fits, 32767.5 rounds to 32768 and is refused, and
  // -32768.5 rounds to the even -32768 and fits.
  if (r < -32768.0 || r > 32767.0) return std::nullopt;
  return static_cast<std::int16_t>(r);
}

std::optional<std::int32_t> CLng(double x) {
  if (std::isnan(x)) return std::nullopt;
  const double r = RoundHalfEven(x);
  if (r < -2147483648.0 || r > 2147483647.0) return std::nullopt;
  return static_cast<std::int32_t>(r);
}

std::optional<std::uint8_t> CByte(double x) {
  if (std::isnan(x)) return std::nullopt;
  const double r = RoundHalfEven(x);
  // Slightly negative input can still pass: -0.5 rounds to 0.
  if (r < 0.0 || r > 255.0) return std::nullopt;
  return static_cast<std::uint8_t>(r);
}

std::optional<float> CSng(double x) {
  if (std::isnan(x)) return std::nullopt;
  if (std::isinf(x)) return std::nullopt;
  const auto f = static_cast<float>(x);
  // A finite Double too large for a Single, such as 1e39, is refused here; one too small passes as
  // 0.
  if (std::isinf(f)) return std::nullopt;
  return f;
}

std::string CStr(double x) { return GeneralText(x, 15); }
// Seven digits hide the widening: 0.1f is about 0.10000000149 as a Double and still prints "0.1".
std::string CStr(float x) { return GeneralText(static_cast<double>(x), 7); }
std::string CStr(int x) { return std::to_string(x); }
std::string CStr(long x) { return std::to_string(x); }
std::string CStr(long long x) { return std::to_string(x); }
std::string CStr(unsigned int x) { return std::to_string(x); }
std::string CStr(unsigned long x) { return std::to_string(x); }
std::string CStr(unsigned long long x) { return std::to_string(x); }
std::string CStr(bool b) { return b ? "True" : "False"; }

std::string Str(double x) { return StrFromGeneral(CStr(x)); }
std::string Str(float x) { return StrFromGeneral(CStr(x)); }
std::string Str(long long x) {
  std::string s(1, ' ');
  s += std::to_string(x);
  return x < 0 ? s.substr(1) : s;
}

std::string Hex(std::uint8_t v) { return RadixText(v, 16); }
// Going through the unsigned type of the same width keeps negatives at that width: a 16-bit -1 is
// "FFFF", a 32-bit -1 "FFFFFFFF".
std::string Hex(std::int16_t v) { return RadixText(static_cast<std::uint16_t>(v), 16); }
std::string Hex(std::int32_t v) { return RadixText(static_cast<std::uint32_t>(v), 16); }
std::string Oct(std::uint8_t v) { return RadixText(v, 8); }
std::string Oct(std::int16_t v) { return RadixText(static_cast<std::uint16_t>(v), 8); }
std::string Oct(std::int32_t v) { return RadixText(static_cast<std::uint32_t>(v), 8); }

}  // namespace stx
