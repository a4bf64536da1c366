/*
 * Turns numbers, dates and variants into text by VB-style patterns. A number travels as decimal
 * digits plus a double and its general text, and the pattern is tried in turn as a named format, a
 * text pattern, a date pattern and a number pattern; date values try the date pattern before the
 * text pattern. Number and date sections are read into tokens first and written out in a second
 * pass, because the layout or meaning of a mark can depend on later ones. The tokens hold views
 * into the pattern, which must stay alive during the call, and their vectors are kept per thread
 * and refilled for each section.
 */
#include "platform/basic/format.h"

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/basic/datetime.h"
#include "platform/basic/numeric.h"
#include "platform/basic/variant.h"
#include "platform/text/utf8.h"
#include "platform/text/vbstring.h"

namespace stx {
namespace {

// Changes ASCII letters only, so the bytes of a Cyrillic character pass through and cannot match a
// pattern letter.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Length of the UTF-8 character at p[i] (an escaped character may be Cyrillic).
std::size_t CharAt(std::string_view p, std::size_t i) { return Utf8CharLen(p, i); }

// A literal of a pattern at p[i]: a character escaped by "\" or the text between double quotes (to the end of the
// pattern when the closing quote is missing). Moves i past it and gives its text; nullopt, i unchanged, when p[i]
// starts none (a "\" at the very end escapes nothing).
std::optional<std::string_view> LiteralAt(std::string_view p, std::size_t& i) {
  // p[i] is read unchecked, so i must be below p.size(), which the scanning loops ensure. Callers
  // test whether there is a result, not whether it has text: an empty pair of quotes gives an
  // empty literal and still moves i by two.
  if (p[i] == '\\' && i + 1 < p.size()) {
    const std::size_t l = CharAt(p, i + 1);
    const std::string_view lit = p.substr(i + 1, l);
    i += 1 + l;
    return lit;
  }
  if (p[i] == '"') {
    const std::size_t close = p.find('"', i + 1);
    const std::size_t e = close == std::string_view::npos ? p.size() : close;
    const std::string_view lit = p.substr(i + 1, e - i - 1);
    i = e == p.size() ? e : e + 1;
    return lit;
  }
  return std::nullopt;
}

// Splits a pattern into its sections at ";" outside quotes and escapes.
std::array<std::string_view, 4> SplitSections(std::string_view p, int* count) {
  // Gives one to four sections: an empty pattern is one empty section, and "0;" is two, the second
  // empty. After three cuts a further ";" stays inside the fourth section. The views point into p.
  std::array<std::string_view, 4> out{};
  int n = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < p.size();) {
    if (LiteralAt(p, i)) continue;
    if (p[i] == ';' && n < 3) {
      out[static_cast<std::size_t>(n++)] = p.substr(start, i - start);
      start = i + 1;
    }
    ++i;
  }
  out[static_cast<std::size_t>(n++)] = p.substr(start);
  *count = n;
  return out;
}

// word must be lower case, as only the pattern side is lowered, and i must not exceed p.size(), or
// the unsigned subtraction wraps.
bool MatchesAt(std::string_view p, std::size_t i, std::string_view word) {
  if (p.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (Lower(p[i + k]) != word[k]) return false;
  return true;
}

std::size_t RunLength(std::string_view p, std::size_t i, char lower) {
  std::size_t n = 0;
  while (i + n < p.size() && Lower(p[i + n]) == lower) ++n;
  return n;
}

// ----------------------------------------------------------------------------------------------------
// Text patterns (@ & < > !)

bool HasTextPlaceholders(std::string_view p) {
  // Literals are skipped first, so a quoted or escaped "@" or "&" does not turn a number pattern
  // into a text pattern.
  for (std::size_t i = 0; i < p.size();) {
    if (LiteralAt(p, i)) continue;
    if (p[i] == '@' || p[i] == '&') return true;
    ++i;
  }
  return false;
}

bool IsCaseOnlyPattern(std::string_view p) {
  if (p.empty()) return false;
  for (char c : p)
    if (c != '<' && c != '>' && c != '!') return false;
  return true;
}

std::string ApplyTextPattern(std::string_view text, std::string_view p) {
  // A first pass counts the places, since filling from the right needs their number before the
  // first one is written. The case marks act on the whole text wherever they stand, and the last
  // "<" or ">" wins.
  int caseMode = 0;  // 1 lower, 2 upper
  bool leftToRight = false;
  std::size_t places = 0;
  for (std::size_t i = 0; i < p.size();) {
    if (LiteralAt(p, i)) continue;
    const char c = p[i];
    if (c == '<') caseMode = 1;
    if (c == '>') caseMode = 2;
    if (c == '!') leftToRight = true;
    if (c == '@' || c == '&') ++places;
    ++i;
  }
  std::string cased = caseMode == 1 ? LCase(text) : caseMode == 2 ? UCase(text) : std::string(text);
  // Callers come here only with a placeholder or with nothing but case marks in the pattern, so
  // without places there are no literals to write.
  if (places == 0) return cased;
  // One view per UTF-8 character, so that a place takes a whole Cyrillic letter and not one byte.
  // The views point into cased, which must not change from here on.
  std::vector<std::string_view> chars;
  for (std::size_t i = 0; i < cased.size();) {
    const std::size_t l = Utf8CharLen(cased, i);
    chars.push_back(std::string_view(cased).substr(i, l));
    i += l;
  }
  const std::size_t n = chars.size();
  std::string out;
  std::size_t k = 0;
  for (std::size_t i = 0; i < p.size();) {
    if (auto lit = LiteralAt(p, i)) {
      out.append(*lit);
      continue;
    }
    const char c = p[i];
    if (c == '<' || c == '>' || c == '!') {
      ++i;
      continue;
    }
    if (c == '@' || c == '&') {
      const bool blank = c == '@';
      // With "!" the places fill from the left and the last one also takes the surplus: "abcd" in
      // "!@@" puts "a" in the first place and "bcd" in the second. A place without a character
      // gives a blank for "@" and nothing for "&".
      if (leftToRight) {
        if (k < n)
          out.append(chars[k]);
        else if (blank)
          out.push_back(' ');
        if (k + 1 == places)
          for (std::size_t j = places; j < n; ++j) out.append(chars[j]);
      } else {
        // Without "!" the text is aligned to the right and the first place takes the surplus: for
        // "abcd" in "@@" it writes "abc", and the second place writes "d".
        if (k == 0 && n > places) {
          for (std::size_t j = 0; j <= n - places; ++j) out.append(chars[j]);
        } else {
          // Signed on purpose: the result is negative for places left of a short text. "ab" in
          // "@@@@" gives -2, -1, 0 and 1, so two blanks and then "ab".
          const long long j = static_cast<long long>(k) - static_cast<long long>(places) + static_cast<long long>(n);
          if (j >= 0)
            out.append(chars[static_cast<std::size_t>(j)]);
          else if (blank)
            out.push_back(' ');
        }
      }
      ++k;
      ++i;
      continue;
    }
    const std::size_t l = CharAt(p, i);
    out.append(p.substr(i, l));
    i += l;
  }
  return out;
}

// ----------------------------------------------------------------------------------------------------
// Number patterns

struct NumTok {
  enum Type : std::uint8_t { Zero, Hash, Point, Comma, Percent, Exp, Lit } type;
  std::string_view text;  // Lit: the text; Exp: "E+" etc.
  int expDigits = 0;      // Exp: number of digit marks after the sign
  int expZeros = 0;       // Exp: of which "0" (minimum exponent digits)
};

// Only the first "." becomes the decimal point; later ones are plain text. Digit marks directly
// after "E+" or "E-" go into the exponent token, so "0.00E+00" has one whole place, two decimals
// and an exponent of at least two digits.
void ParseNumberSection(std::string_view p, std::vector<NumTok>& toks) {
  toks.clear();
  bool seenPoint = false;
  for (std::size_t i = 0; i < p.size();) {
    const char c = p[i];
    switch (c) {
      case '0': toks.push_back({NumTok::Zero}); ++i; break;
      case '#': toks.push_back({NumTok::Hash}); ++i; break;
      case '.':
        if (!seenPoint) {
          toks.push_back({NumTok::Point});
          seenPoint = true;
        } else {
          toks.push_back({NumTok::Lit, p.substr(i, 1)});
        }
        ++i;
        break;
      case ',': toks.push_back({NumTok::Comma}); ++i; break;
      case '%': toks.push_back({NumTok::Percent}); ++i; break;
      case 'E':
      case 'e':
        // An "E" with no sign behind it is ordinary text.
        if (i + 1 < p.size() && (p[i + 1] == '+' || p[i + 1] == '-')) {
          NumTok t{NumTok::Exp, p.substr(i, 2)};
          i += 2;
          while (i < p.size() && (p[i] == '0' || p[i] == '#')) {
            ++t.expDigits;
            if (p[i] == '0') ++t.expZeros;
            ++i;
          }
          toks.push_back(t);
        } else {
          toks.push_back({NumTok::Lit, p.substr(i, 1)});
          ++i;
        }
        break;
      case '\\':
      case '"':
        if (auto lit = LiteralAt(p, i)) {
          toks.push_back({NumTok::Lit, *lit});
        } else {
          ++i;  // a "\" at the very end is dropped
        }
        break;
      default: {
        const std::size_t l = CharAt(p, i);
        toks.push_back({NumTok::Lit, p.substr(i, l)});
        i += l;
      }
    }
  }
}

// Adds one to a string of decimal digits; returns true when it grew by a digit ("99" -> "100").
bool IncrementDigits(std::string& s) {
  // Goes from the last digit leftwards, turning 9 into 0 until a digit can take the carry. An
  // empty string becomes "1", which SplitRounded needs to round 0.7 to no decimals.
  for (std::size_t k = s.size(); k-- > 0;) {
    if (s[k] == '9') {
      s[k] = '0';
    } else {
      ++s[k];
      return false;
    }
  }
  s.insert(s.begin(), '1');
  return true;
}

// Splits digits (value = d1.d2.. * 10^exponent) into whole and fractional digits, rounded half away from zero to
// fracCount decimals.
void SplitRounded(const std::string& digits, int pointPos, int fracCount, std::string& intStr, std::string& frac) {
  // pointPos is the number of digits before the point and may lie outside the string: "5" with -1
  // gives the decimals "05", and "12" with 4 gives the whole part "1200". intStr comes back
  // without leading zeros, so empty below 1, and frac may be shorter than fracCount; the callers
  // pad both.
  intStr.clear();
  frac.clear();
  if (digits == "0") return;
  if (pointPos <= 0) {
    frac.assign(static_cast<std::size_t>(-pointPos), '0');
    frac += digits;
  } else if (static_cast<std::size_t>(pointPos) >= digits.size()) {
    intStr = digits;
    intStr.append(static_cast<std::size_t>(pointPos) - digits.size(), '0');
  } else {
    intStr = digits.substr(0, static_cast<std::size_t>(pointPos));
    frac = digits.substr(static_cast<std::size_t>(pointPos));
  }
  if (frac.size() > static_cast<std::size_t>(fracCount)) {
    // The first dropped digit decides alone, because an exact half also goes up.
    const bool up = frac[static_cast<std::size_t>(fracCount)] >= '5';
    frac.resize(static_cast<std::size_t>(fracCount));
    if (up) {
      // Both parts are joined so that a carry can cross the point. 1.995 to two decimals is "1"
      // and "99" here, becomes "200", and is cut again into "2" and "00". The length of frac stays
      // fixed, so an extra digit falls to the whole part.
      std::string all = intStr + frac;
      IncrementDigits(all);
      const std::size_t intLen = all.size() - frac.size();
      intStr = all.substr(0, intLen);
      frac = all.substr(intLen);
    }
  }
  const std::size_t nz = intStr.find_first_not_of('0');
  intStr.erase(0, nz == std::string::npos ? intStr.size() : nz);
}

std::string FormatNumberSection(const DecimalDigits& num, bool showSign, std::string_view section) {
  // Keeps its capacity between calls on a thread. Sharing it is sound as long as nothing called
  // below formats another number section while the tokens are in use.
  thread_local std::vector<NumTok> toks;
  ParseNumberSection(section, toks);

  // layout of the pattern
  int nInt = 0, firstZeroInt = -1, nFrac = 0, lastZeroFrac = -1, shift = 0;
  bool grouping = false;
  int expTok = -1, pointTok = -1;
  // Measures the pattern before a digit is placed. Digit marks behind the exponent token do not
  // count as places, whereas a "%" adds two to the shift wherever it stands.
  for (int k = 0; k < static_cast<int>(toks.size()); ++k) {
    const NumTok& t = toks[static_cast<std::size_t>(k)];
    if (t.type == NumTok::Exp) {
      if (expTok < 0) expTok = k;
      continue;
    }
    if (t.type == NumTok::Point && expTok < 0) pointTok = k;
    if (t.type == NumTok::Percent) shift += 2;
    if (expTok >= 0) continue;
    if (t.type == NumTok::Zero || t.type == NumTok::Hash) {
      if (pointTok < 0) {
        if (t.type == NumTok::Zero && firstZeroInt < 0) firstZeroInt = nInt;
        ++nInt;
      } else {
        if (t.type == NumTok::Zero) lastZeroFrac = nFrac;
        ++nFrac;
      }
    }
  }
  // commas: between integer digit marks they group; after the last integer digit mark each divides by 1000
  {
    int seenInt = 0;
    for (int k = 0; k < static_cast<int>(toks.size()); ++k) {
      const NumTok& t = toks[static_cast<std::size_t>(k)];
      if (t.type == NumTok::Point || t.type == NumTok::Exp) break;
      if (t.type == NumTok::Zero || t.type == NumTok::Hash) ++seenInt;
      // A comma before the first digit mark has no effect. "#,##0," has four marks, so its first
      // comma groups and its last one lowers the shift by 3: 1234567 is then cut after four
      // digits, rounds up and prints as "1,235".
      if (t.type == NumTok::Comma && seenInt > 0) {
        if (seenInt < nInt)
          grouping = true;
        else
          shift -= 3;
      }
    }
  }
  // Every place from the first "0" up to the point must show a digit, and likewise every decimal
  // up to the last "0": "#0#" needs two whole digits, "0.0#0#" three decimals.
  const int minInt = firstZeroInt < 0 ? 0 : nInt - firstZeroInt;
  const int minFrac = lastZeroFrac + 1;

  const bool zero = num.digits == "0";
  std::string intStr, frac;
  std::string expText;
  if (expTok >= 0) {
    const NumTok& et = toks[static_cast<std::size_t>(expTok)];
    int exp10 = 0;
    if (!zero) {
      // The mantissa gets as many whole digits as the pattern has places, and the exponent makes
      // up the difference. 12345 in "0.00E+00" has exponent 4 and one whole place, which gives
      // "1.23E+04".
      exp10 = num.exponent + shift + 1 - nInt;
      SplitRounded(num.digits, nInt, nFrac, intStr, frac);
      if (static_cast<int>(intStr.size()) > std::max(nInt, 1) || (nInt == 0 && !intStr.empty())) {
        // rounding carried into a new digit: 9.99E+00 -> 1.00E+01
        std::string all = intStr + frac;
        ++exp10;
        // The carry leaves a 1 followed by zeros, so stripping the zeros cannot empty the string.
        // 9.999 in "0.00E+00" first splits into "10" and "00"; splitting "1" again restores a
        // single whole digit.
        SplitRounded(all.substr(0, all.find_last_not_of('0') + 1), nInt, nFrac, intStr, frac);
      }
    }
    const bool upper = et.text[0] == 'E';
    expText.push_back(upper ? 'E' : 'e');
    // "E-" in the pattern shows a sign for negative exponents only, "E+" shows one in both cases.
    if (exp10 < 0)
      expText.push_back('-');
    else if (et.text[1] == '+')
      expText.push_back('+');
    std::string ed = std::to_string(exp10 < 0 ? -exp10 : exp10);
    const int minDigits = std::max(et.expZeros, 1);
    if (static_cast<int>(ed.size()) < minDigits) ed.insert(0, static_cast<std::size_t>(minDigits) - ed.size(), '0');
    expText += ed;
  } else if (!zero) {
    SplitRounded(num.digits, num.exponent + 1 + shift, nFrac, intStr, frac);
  }
  // Fills up to all decimal places, then takes zeros away down to the last place marked "0": 1.5
  // in "0.0##" goes from "5" to "500" and back to "5".
  if (frac.size() < static_cast<std::size_t>(nFrac)) frac.append(static_cast<std::size_t>(nFrac) - frac.size(), '0');
  while (frac.size() > static_cast<std::size_t>(minFrac) && frac.back() == '0') frac.pop_back();
  if (intStr.size() < static_cast<std::size_t>(minInt)) intStr.insert(0, static_cast<std::size_t>(minInt) - intStr.size(), '0');

  std::string out;
  out.reserve(section.size() + intStr.size() + 8);
  // The minus is held back until the first digit mark or the point, so literals in front of them
  // come before it: -5 in "(0)" gives "(-5)".
  bool signPending = showSign;
  const int L = static_cast<int>(intStr.size());
  int intK = 0, fracK = 0;
  bool pastPoint = false;
  auto emitIntDigit = [&](int idx) {
    out.push_back(intStr[static_cast<std::size_t>(idx)]);
    // Counts the digits still to come, not the marks, so grouping also holds when one mark writes
    // several digits: "1234567" gets its commas with 6 and 3 digits remaining.
    const int remaining = L - 1 - idx;
    if (grouping && remaining > 0 && remaining % 3 == 0) out.push_back(',');
  };
  for (int k = 0; k < static_cast<int>(toks.size()); ++k) {
    const NumTok& t = toks[static_cast<std::size_t>(k)];
    switch (t.type) {
      case NumTok::Zero:
      case NumTok::Hash:
        if (k > expTok && expTok >= 0) break;  // digit marks of the exponent were consumed by the token
        if (!pastPoint) {
          if (signPending) {
            out.push_back('-');
            signPending = false;
          }
          // With more digits than places the first place writes the surplus too: 12345 in "0-0"
          // gives "1234" there, then the literal and "5".
          if (intK == 0 && L > nInt) {
            for (int j = 0; j <= L - nInt; ++j) emitIntDigit(j);
          } else {
            // With fewer digits than places j is negative for the leading marks, which then write
            // nothing.
            const int j = intK - (nInt - L);
            if (j >= 0) emitIntDigit(j);
          }
          ++intK;
        } else {
          if (fracK < static_cast<int>(frac.size())) out.push_back(frac[static_cast<std::size_t>(fracK)]);
          ++fracK;
        }
        break;
      case NumTok::Point:
        if (signPending) {
          out.push_back('-');
          signPending = false;
        }
        if (nInt == 0)
          for (int j = 0; j < L; ++j) emitIntDigit(j);  // digits with no place of their own go before the point
        out.push_back('.');
        pastPoint = true;
        break;
      case NumTok::Comma: break;
      case NumTok::Percent: out.push_back('%'); break;
      case NumTok::Exp:
        pastPoint = true;
        out += expText;
        break;
      case NumTok::Lit: out.append(t.text); break;
    }
  }
  // A pattern with neither a digit mark nor a point has not placed the sign yet, so it goes in
  // front of the whole text.
  if (signPending) out.insert(out.begin(), '-');
  return out;
}

// The decimals of a pattern of one whole digit and none or more fixed decimals ("0", "0.000"), which the saved
// settings and the reports use for most of their numbers; nothing for any other pattern.
std::optional<int> PlainFixedDecimals(std::string_view p) {
  // "0." is not taken here, because the section reader still writes its point: 5 gives "5.". The
  // result can be a valid 0, so callers test for presence and not for a value.
  if (p.empty() || p[0] != '0') return std::nullopt;
  if (p.size() == 1) return 0;
  if (p[1] != '.' || p.size() < 3 || p.find_first_not_of('0', 2) != std::string_view::npos) return std::nullopt;
  return static_cast<int>(p.size() - 2);
}

// What the section reader gives for such a pattern, without reading it: the digits rounded half away from zero to
// `decimals`, at least one whole digit, every decimal written, and the sign of a value that is not zero before
// rounding.
std::string FormatPlainFixed(const DecimalDigits& num, int decimals) {
  const bool zero = num.digits == "0";
  std::string intStr, frac;
  // This must stay in step with FormatNumberSection, since the choice between the two depends on
  // the pattern alone. 1234.5 with two decimals splits into "1234" and "5", and the padding below
  // completes "1234.50". SplitRounded keeps frac within decimals, so the subtraction there cannot
  // wrap.
  if (!zero) SplitRounded(num.digits, num.exponent + 1, decimals, intStr, frac);
  std::string out;
  out.reserve(intStr.size() + static_cast<std::size_t>(decimals) + 3);
  if (num.negative && !zero) out.push_back('-');
  out += intStr.empty() ? std::string_view("0") : std::string_view(intStr);
  if (decimals > 0) {
    out.push_back('.');
    out += frac;
    out.append(static_cast<std::size_t>(decimals) - frac.size(), '0');
  }
  return out;
}

// The section is chosen by the value before rounding: -0.001 in "0.00;(0.00)" takes the second one
// and gives "(0.00)". A negative section gets no automatic minus and must bring its own mark. An
// empty or absent section falls back to the first, which does show the minus.
std::string FormatDigits(const DecimalDigits& num, std::string_view pattern) {
  int count;
  const auto sections = SplitSections(pattern, &count);
  const bool zero = num.digits == "0";
  const bool negative = num.negative && !zero;
  if (zero && count >= 3 && !sections[2].empty()) return FormatNumberSection(num, false, sections[2]);
  if (negative && count >= 2 && !sections[1].empty()) return FormatNumberSection(num, false, sections[1]);
  return FormatNumberSection(num, negative, sections[0]);
}

// Digits of an exact decimal text such as "-123.4500" (as Decimal::ToString or an integer gives it).
DecimalDigits DigitsOfText(std::string_view s) {
  DecimalDigits d;
  if (!s.empty() && s[0] == '-') {
    d.negative = true;
    s.remove_prefix(1);
  }
  const std::size_t point = s.find('.');
  std::string all;
  int intLen = static_cast<int>(point == std::string_view::npos ? s.size() : point);
  for (char c : s)
    if (c != '.') all.push_back(c);
  const std::size_t nz = all.find_first_not_of('0');
  if (nz == std::string::npos) {
    d.digits.assign(1, '0');
    return d;
  }
  // Counts from the first digit that is not zero: "123.45" has three whole digits and gives
  // exponent 2, "0.05" has one whole digit and two leading zeros and gives -2. Working on the text
  // keeps all digits of values too long for a double.
  d.exponent = intLen - static_cast<int>(nz) - 1;
  all.erase(0, nz);
  while (all.size() > 1 && all.back() == '0') all.pop_back();
  d.digits = std::move(all);
  return d;
}

// ----------------------------------------------------------------------------------------------------
// Date patterns

const char* const kDayNames[] = {"воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"};
// Both day tables start with Sunday, as DateParts::weekday does, and are read at weekday - 1.
const char* const kDayAbbr[] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
const char* const kMonthNames[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                   "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
// The case Russian uses after a day number, needed for the long date; kMonthNames holds the form
// for a month standing alone.
const char* const kMonthGenitive[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                      "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
const char* const kMonthAbbr[] = {"янв", "фев", "мар", "апр", "май", "июн",
                                  "июл", "авг", "сен", "окт", "ноя", "дек"};

struct DateTok {
  enum Type : std::uint8_t {
    Lit, Day, Day2, DayAbbr, DayName, ShortDate, LongDate, Weekday, WeekOfYear, Month, Month2, MonthAbbr, MonthName,
    Quarter, DayOfYear, Year2, Year4, Hour, Hour2, Minute, Minute2, Second, Second2, LongTime, AmPm, General
  } type;
  std::string_view text;  // Lit, AmPm (the marker as written)
};

void ParseDateSection(std::string_view p, std::vector<DateTok>& toks) {
  toks.clear();
  for (std::size_t i = 0; i < p.size();) {
    if (auto lit = LiteralAt(p, i)) {
      toks.push_back({DateTok::Lit, *lit});
      continue;
    }
    const char c = p[i];
    if (c == '\\') {
      ++i;  // a "\" at the very end is dropped
      continue;
    }
    const char l = Lower(c);
    // The markers are taken whole before the single letters are looked at; otherwise the "m" in
    // "am/pm" would be read as a month.
    if (l == 'a' && MatchesAt(p, i, "am/pm")) {
      toks.push_back({DateTok::AmPm, p.substr(i, 5)});
      i += 5;
      continue;
    }
    if (l == 'a' && MatchesAt(p, i, "a/p")) {
      toks.push_back({DateTok::AmPm, p.substr(i, 3)});
      i += 3;
      continue;
    }
    std::size_t n = RunLength(p, i, l);
    switch (l) {
      case 'd': {
        static const DateTok::Type kD[] = {DateTok::Day, DateTok::Day2, DateTok::DayAbbr, DateTok::DayName,
                                           DateTok::ShortDate, DateTok::LongDate};
        // Six or more letters "d" all mean the long date, and the whole run is used up.
        toks.push_back({kD[std::min<std::size_t>(n, 6) - 1]});
        i += n;
        continue;
      }
      case 'm':
        toks.push_back({n == 1 ? DateTok::Month : n == 2 ? DateTok::Month2 : n == 3 ? DateTok::MonthAbbr
                                                                                    : DateTok::MonthName});
        i += n;
        continue;
      case 'y':
        // A run is cut greedily into 4, 2 and 1: "yyy" is a two-digit year followed by the day of
        // the year.
        while (n > 0) {
          if (n >= 4) {
            toks.push_back({DateTok::Year4});
            n -= 4;
            i += 4;
          } else if (n >= 2) {
            toks.push_back({DateTok::Year2});
            n -= 2;
            i += 2;
          } else {
            toks.push_back({DateTok::DayOfYear});
            n -= 1;
            i += 1;
          }
        }
        continue;
      case 'h':
      case 'n':
      case 's':
        while (n > 0) {
          const bool two = n >= 2;
          DateTok::Type t = l == 'h' ? (two ? DateTok::Hour2 : DateTok::Hour)
                            : l == 'n' ? (two ? DateTok::Minute2 : DateTok::Minute)
                                       : (two ? DateTok::Second2 : DateTok::Second);
          toks.push_back({t});
          const std::size_t used = two ? 2 : 1;
          n -= used;
          i += used;
        }
        continue;
      case 'w':
        toks.push_back({n >= 2 ? DateTok::WeekOfYear : DateTok::Weekday});
        i += n;
        continue;
      case 'q':
        for (std::size_t k = 0; k < n; ++k) toks.push_back({DateTok::Quarter});
        i += n;
        continue;
      case 'c':
        for (std::size_t k = 0; k < n; ++k) toks.push_back({DateTok::General});
        i += n;
        continue;
      case 't':
        // Fewer than five "t" have no meaning and are written as plain letters.
        if (n >= 5) {
          toks.push_back({DateTok::LongTime});
          i += 5;
          continue;
        }
        break;
      default: break;
    }
    if (c == '/') {
      // The date separator is fixed to "." so that the output does not depend on the locale.
      toks.push_back({DateTok::Lit, "."});
      ++i;
      continue;
    }
    const std::size_t len = CharAt(p, i);
    toks.push_back({DateTok::Lit, p.substr(i, len)});
    i += len;
  }
  // "m"/"mm" right after an hour or right before a second is the minute
  for (std::size_t k = 0; k < toks.size(); ++k) {
    DateTok& t = toks[k];
    if (t.type != DateTok::Month && t.type != DateTok::Month2) continue;
    // Looks at the nearest token on each side that is no literal. In "dd.mm.yyyy hh:mm" the first
    // "mm" stands between day and year and stays a month, while the second follows an hour and
    // becomes a minute; in "mm:ss" the second behind it decides. Three or more "m" remain a month
    // name.
    bool minute = false;
    for (std::size_t j = k; j-- > 0;) {
      if (toks[j].type == DateTok::Lit) continue;
      minute = toks[j].type == DateTok::Hour || toks[j].type == DateTok::Hour2;
      break;
    }
    if (!minute) {
      for (std::size_t j = k + 1; j < toks.size(); ++j) {
        if (toks[j].type == DateTok::Lit) continue;
        minute = toks[j].type == DateTok::Second || toks[j].type == DateTok::Second2;
        break;
      }
    }
    if (minute) t.type = t.type == DateTok::Month ? DateTok::Minute : DateTok::Minute2;
  }
}

// Writes the last two digits only, so v must not be negative and larger values lose their front.
void Two(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

int DayOfYear(const DateParts& p) {
  // p must come from SplitDate: its year is then at least 100, outside the two-digit years
  // DateSerial remaps, and both results exist. 1 March 2020 lies 60 days after 1 January and gives
  // 61.
  const auto jan1 = DateSerial(p.year, 1, 1);
  const auto day = DateSerial(p.year, p.month, p.day);
  return static_cast<int>(*day - *jan1) + 1;
}

std::string FormatDateSection(Date d, std::string_view section) {
  const auto parts = SplitDate(d);
  // A value outside the date range is given as its plain number.
  if (!parts) return CStr(d);
  const DateParts& p = *parts;
  thread_local std::vector<DateTok> toks;
  ParseDateSection(section, toks);
  // One AM/PM marker anywhere in the section switches all its hour marks to 12-hour counting, even
  // those before it, so it must be known before writing starts. Hours 0 and 12 show as 12, 13 as
  // 1. The long time keeps 24 hours.
  bool twelve = false;
  for (const DateTok& t : toks)
    if (t.type == DateTok::AmPm) twelve = true;
  const int hour = twelve ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
  std::string out;
  for (const DateTok& t : toks) {
    switch (t.type) {
      case DateTok::Lit: out.append(t.text); break;
      case DateTok::Day: out += std::to_string(p.day); break;
      case DateTok::Day2: Two(out, p.day); break;
      case DateTok::DayAbbr: out += kDayAbbr[p.weekday - 1]; break;
      case DateTok::DayName: out += kDayNames[p.weekday - 1]; break;
      case DateTok::ShortDate:
        Two(out, p.day);
        out.push_back('.');
        Two(out, p.month);
        out.push_back('.');
        out += std::to_string(p.year);
        break;
      case DateTok::LongDate:
        out += std::to_string(p.day) + " " + kMonthGenitive[p.month - 1] + " " + std::to_string(p.year) + " г.";
        break;
      case DateTok::Weekday: out += std::to_string(p.weekday); break;
      case DateTok::WeekOfYear: {
        const auto jan1 = DateSerial(p.year, 1, 1);
        // Week 1 is the one holding 1 January, and weeks begin on Sunday. In 2020 that day was a
        // Wednesday, so w1 is 4: 4 January gives (3 + 3) / 7 + 1 = 1 and 5 January gives (4 + 3) /
        // 7 + 1 = 2.
        const int w1 = Weekday(*jan1, vbSunday);
        out += std::to_string((DayOfYear(p) - 1 + (w1 - 1)) / 7 + 1);
        break;
      }
      case DateTok::Month: out += std::to_string(p.month); break;
      case DateTok::Month2: Two(out, p.month); break;
      case DateTok::MonthAbbr: out += kMonthAbbr[p.month - 1]; break;
      case DateTok::MonthName: out += kMonthNames[p.month - 1]; break;
      case DateTok::Quarter: out += std::to_string((p.month - 1) / 3 + 1); break;
      case DateTok::DayOfYear: out += std::to_string(DayOfYear(p)); break;
      case DateTok::Year2: Two(out, p.year % 100); break;
      case DateTok::Year4: {
        const std::string y = std::to_string(p.year);
        // Years 100 to 999 get leading zeros, to keep four digits.
        out.append(y.size() < 4 ? 4 - y.size() : 0, '0');
        out += y;
        break;
      }
      case DateTok::Hour: out += std::to_string(hour); break;
      case DateTok::Hour2: Two(out, hour); break;
      case DateTok::Minute: out += std::to_string(p.minute); break;
      case DateTok::Minute2: Two(out, p.minute); break;
      case DateTok::Second: out += std::to_string(p.second); break;
      case DateTok::Second2: Two(out, p.second); break;
      case DateTok::LongTime:
        Two(out, p.hour);
        out.push_back(':');
        Two(out, p.minute);
        out.push_back(':');
        Two(out, p.second);
        break;
      case DateTok::AmPm: {
        const bool pm = p.hour >= 12;
        const std::string_view m = t.text;
        if (m.size() == 5)  // AM/PM, am/pm: the case of the first letter
          out += (m[0] == 'a') ? (pm ? "pm" : "am") : (pm ? "PM" : "AM");
        else
          out += (m[0] == 'a') ? (pm ? "p" : "a") : (pm ? "P" : "A");
        break;
      }
      case DateTok::General: out += DateToString(d); break;
    }
  }
  return out;
}

// ----------------------------------------------------------------------------------------------------
// Named formats

enum class Named { None, GeneralNumber, YesNo, TrueFalse, OnOff, GeneralDate, Pattern };

// Writes replacement only when a name matches, so it must not be read after None. Only the Pattern
// kind gives a usable pattern there. The names in the table must be lower case for MatchesAt.
Named LookupNamed(std::string_view pattern, std::string_view* replacement) {
  struct Entry {
    std::string_view name;
    Named kind;
    std::string_view pattern;
  };
  static constexpr Entry kNamed[] = {
      {"general number", Named::GeneralNumber, ""}, {"currency", Named::Pattern, "#,##0.00"},
      {"fixed", Named::Pattern, "0.00"},            {"standard", Named::Pattern, "#,##0.00"},
      {"percent", Named::Pattern, "0.00%"},         {"scientific", Named::Pattern, "0.00E+00"},
      {"yes/no", Named::YesNo, ""},                 {"true/false", Named::TrueFalse, ""},
      {"on/off", Named::OnOff, ""},                 {"general date", Named::GeneralDate, ""},
      {"long date", Named::Pattern, "dddddd"},      {"medium date", Named::Pattern, "dd-mmm-yy"},
      {"short date", Named::Pattern, "dd.mm.yyyy"}, {"long time", Named::Pattern, "hh:nn:ss"},
      {"medium time", Named::Pattern, "hh:nn AM/PM"}, {"short time", Named::Pattern, "hh:nn"},
  };
  // The lengths of the shortest and longest names, "fixed" and "general number". A new name
  // outside these lengths needs the bounds widened, or it is not found.
  if (pattern.size() < 5 || pattern.size() > 14) return Named::None;
  for (const Entry& e : kNamed) {
    if (e.name.size() != pattern.size()) continue;
    if (MatchesAt(pattern, 0, e.name)) {
      *replacement = e.pattern;
      return e.kind;
    }
  }
  return Named::None;
}

std::string BoolWord(Named kind, bool value) {
  switch (kind) {
    case Named::YesNo: return value ? "Yes" : "No";
    case Named::OnOff: return value ? "On" : "Off";
    default: return value ? "True" : "False";
  }
}

// A number given as its digits (and as a double for date patterns).
std::string FormatNumberValue(const DecimalDigits& digits, double asDouble, const std::string& generalText,
                              std::string_view pattern) {
  // Names are looked up before the pattern's letters are judged, because many contain date
  // letters: the "d" in "fixed" would otherwise make it a date pattern. The text check comes
  // before the date check, so a number under a pattern with "@" or "&" is treated as text even
  // when it also has date letters.
  if (pattern.empty()) return generalText;
  std::string_view repl;
  switch (LookupNamed(pattern, &repl)) {
    case Named::None: break;
    case Named::GeneralNumber: return generalText;
    case Named::YesNo:
    case Named::TrueFalse:
    case Named::OnOff: return BoolWord(LookupNamed(pattern, &repl), digits.digits != "0");
    case Named::GeneralDate: return DateToString(asDouble);
    case Named::Pattern: pattern = repl; break;
  }
  if (HasTextPlaceholders(pattern) || IsCaseOnlyPattern(pattern)) return ApplyTextPattern(generalText, pattern);
  if (IsDatePattern(pattern)) {
    int count;
    // A date pattern uses its first section only, whatever the sign of the value.
    return FormatDateSection(asDouble, SplitSections(pattern, &count)[0]);
  }
  return FormatDigits(digits, pattern);
}

// Unlike for numbers, date marks win over "@" and "&" here. What is neither a date nor a text
// pattern goes on to the number formatter with the date's day count, so "0.00" shows the serial
// number, and the yes/no names test it against zero.
std::string FormatDateValue(Date d, std::string_view pattern) {
  if (pattern.empty()) return DateToString(d);
  std::string_view repl;
  const Named named = LookupNamed(pattern, &repl);
  if (named == Named::GeneralDate) return DateToString(d);
  if (named == Named::Pattern) pattern = repl;
  if (named == Named::None || named == Named::Pattern) {
    if (IsDatePattern(pattern)) {
      int count;
      return FormatDateSection(d, SplitSections(pattern, &count)[0]);
    }
    if (HasTextPlaceholders(pattern) || IsCaseOnlyPattern(pattern)) return ApplyTextPattern(DateToString(d), pattern);
  }
  return FormatNumberValue(ToDecimalDigits(d, 15), d, CStr(d), pattern);
}

}  // namespace

// One unquoted date letter is enough, in whichever section it stands. A unit in a number pattern
// must therefore be quoted: the "c" in 0 cm makes the whole pattern a date pattern. The "E" of an
// exponent is not among these letters.
bool IsDatePattern(std::string_view p) {
  for (std::size_t i = 0; i < p.size();) {
    if (LiteralAt(p, i)) continue;
    const char c = p[i];
    switch (Lower(c)) {
      case 'd': case 'm': case 'y': case 'h': case 'n': case 's': case 'w': case 'q': case 'c': return true;
      case 't':
        if (RunLength(p, i, 't') >= 5) return true;
        break;
      case 'a':
        if (MatchesAt(p, i, "am/pm") || MatchesAt(p, i, "a/p")) return true;
        break;
      default: break;
    }
    i += CharAt(p, i);
  }
  return false;
}

std::string Format(double value, std::string_view pattern) {
  if (!std::isfinite(value)) return CStr(value);
  // Fifteen significant digits hide the binary error before rounding: 1.005 is stored slightly too
  // low, but its digits read 1005, so "0.00" gives "1.01". Plain "0.00" patterns skip the name
  // lookup and the token reader.
  if (const auto decimals = PlainFixedDecimals(pattern)) return FormatPlainFixed(ToDecimalDigits(value, 15), *decimals);
  return FormatNumberValue(ToDecimalDigits(value, 15), value, CStr(value), pattern);
}

std::string FormatShown(double value, std::string_view pattern) {
  std::string text = Format(value, pattern);
  // Removes the minus from a negative value whose shown digits are all zero: -0.001 in "0.00"
  // comes from Format as "-0.00" and leaves as "0.00". Date patterns are left out, since a "-"
  // there can be a separator.
  if (value < 0 && !IsDatePattern(pattern) && text.find_first_of("123456789") == std::string::npos)
    if (const size_t minus = text.find('-'); minus != std::string::npos) text.erase(minus, 1);
  return text;
}

std::string Format(float value, std::string_view pattern) {
  if (!std::isfinite(value)) return CStr(value);
  // Seven digits are what a float holds reliably; widened to double, 0.1f would show digits such
  // as 0.100000001490116.
  const DecimalDigits d = ToDecimalDigits(static_cast<double>(value), 7);
  if (const auto decimals = PlainFixedDecimals(pattern)) return FormatPlainFixed(d, *decimals);
  return FormatNumberValue(d, static_cast<double>(value), CStr(value), pattern);
}

// Without the int and long overloads such a call would be ambiguous between the floating-point and
// long long versions.
std::string Format(int value, std::string_view pattern) { return Format(static_cast<long long>(value), pattern); }
std::string Format(long value, std::string_view pattern) { return Format(static_cast<long long>(value), pattern); }

std::string Format(long long value, std::string_view pattern) {
  const std::string text = std::to_string(value);
  // The digits come from the text, so a 19-digit integer is formatted exactly; the double serves
  // date patterns only.
  return FormatNumberValue(DigitsOfText(text), static_cast<double>(value), text, pattern);
}

std::string Format(const Variant& v, std::string_view pattern) {
  switch (v.kind()) {
    case Variant::Kind::Empty:
      // Empty is an empty text for text patterns and the number 0 for the others.
      if (pattern.empty() || HasTextPlaceholders(pattern)) return {};
      return Format(0LL, pattern);
    case Variant::Kind::Null: {
      int count;
      const auto sections = SplitSections(pattern, &count);
      // Null shows something only when the pattern has a fourth section, which is then written
      // with a zero value.
      if (count < 4) return {};
      DecimalDigits zero;
      zero.digits.assign(1, '0');
      return FormatNumberSection(zero, false, sections[3]);
    }
    case Variant::Kind::Integer: return Format(static_cast<long long>(v.AsInteger()), pattern);
    case Variant::Kind::Long: return Format(static_cast<long long>(v.AsLong()), pattern);
    case Variant::Kind::Byte: return Format(static_cast<long long>(v.AsByte()), pattern);
    case Variant::Kind::Single: return Format(v.AsSingle(), pattern);
    case Variant::Kind::Double: return Format(v.AsDouble(), pattern);
    case Variant::Kind::Boolean: {
      const bool b = v.AsBoolean();
      if (pattern.empty()) return CStr(b);
      std::string_view repl;
      const Named named = LookupNamed(pattern, &repl);
      if (named == Named::YesNo || named == Named::TrueFalse || named == Named::OnOff) return BoolWord(named, b);
      // Outside the yes/no names True counts as -1, as in VB, so the pattern "0" gives "-1".
      return Format(b ? -1LL : 0LL, pattern);
    }
    case Variant::Kind::Currency: {
      const std::string text = v.AsCurrency().ToString();
      // Exact text gives the digits, so decimals a double could not hold survive; the double is
      // used for date patterns.
      return FormatNumberValue(DigitsOfText(text), v.AsCurrency().ToDouble(), text, pattern);
    }
    case Variant::Kind::Decimal: {
      const std::string text = v.AsDecimal().ToString();
      return FormatNumberValue(DigitsOfText(text), v.AsDecimal().ToDouble(), text, pattern);
    }
    case Variant::Kind::Date: return FormatDateValue(v.AsDate(), pattern);
    case Variant::Kind::String: {
      const std::string& s = v.AsString();
      if (pattern.empty()) return s;
      if (HasTextPlaceholders(pattern) || IsCaseOnlyPattern(pattern)) return ApplyTextPattern(s, pattern);
      if (IsDatePattern(pattern)) {
        // A text that is no date is still tried as a number below, which a date pattern reads as a
        // day count: "5" in "dd.mm.yyyy" gives 04.01.1900.
        if (auto d = ParseDate(s)) return FormatDateValue(*d, pattern);
      }
      if (auto n = ParseNumber(s)) return Format(n->value, pattern);
      // Text that is neither comes back unchanged, and the pattern is ignored.
      return s;
    }
    case Variant::Kind::Error: return "Error " + std::to_string(v.AsError());
    case Variant::Kind::Object:
    case Variant::Kind::Array: return {};
  }
  return {};
}

}  // namespace stx
