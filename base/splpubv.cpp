/*
 * Rounds, formats, searches and parses the small values and lists that reach the program as text,
 * bytes or doubles. The routines keep no state: results go back by value or in a list the caller
 * passes. The index searches count from 0 and give -1 when there is nothing to return, and the
 * list parsers give the last index filled, -1 for none. Virtual names are normalised by parsing
 * them to row numbers and joining these again.
 */
#include "base/splpubv.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "platform/basic/format.h"
#include "platform/basic/numeric.h"
#include "platform/text/utf8.h"
#include "platform/text/vbstring.h"

namespace SplPubV {

// Takes the first step whose upper bound holds the rate, so the steps must stay ascending. Zero
// and negative rates give 110.
int32_t NearestBaud(int32_t rate) {
  struct Step {
    int32_t upTo, baud;
  };
  // Each bound is the midpoint between its baud and the next one: (9600 + 14400) / 2 = 12000, so
  // 12000 gives 9600 and 12001 gives 14400.
  static constexpr Step kSteps[] = {
      {205, 110},     {450, 300},     {900, 600},     {1800, 1200},    {3600, 2400},    {7200, 4800},
      {12000, 9600},  {16800, 14400}, {24000, 19200}, {33600, 28800},  {47200, 38400},  {56800, 56000},
      {86400, 57600}, {121600, 115200}, {192000, 128000},
  };
  for (const auto& s : kSteps)
    if (rate <= s.upTo) return s.baud;
  return 256000;
}

}  // namespace SplPubV

// ---- numeric and list routines ----

namespace {

// Spaces cut from both ends, as VB's Trim, without a copy.
std::string_view TrimView(std::string_view s) {
  const auto b = s.find_first_not_of(' ');
  // A text of blanks only must end here, because substr would throw on npos.
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A whole number of a 32-bit list, rounded half to even; nullopt beyond the 32-bit range.
std::optional<int32_t> WholeNumber(double x) { return stx::CLng(x); }

}  // namespace

namespace SplPubV {

// Removes the digits that widening a single to a double brings in, by way of the single's short
// text: 0.100000001490116 comes back as 0.1.
double SingleReading(double x) {
  // Converting a double beyond the single's range is undefined, so such values, infinities and NaN
  // return unchanged.
  if (!std::isfinite(x) || std::fabs(x) > std::numeric_limits<float>::max()) return x;
  const auto n = stx::ParseNumber(stx::CStr(static_cast<float>(x)));
  return n ? n->value : x;
}

// Turns a count of significant digits into a count of decimals. With 3 digits, 0.05 takes 4
// decimals; with 4 digits, 123.4 takes one. The pattern uses #, so trailing zeros are not written.
std::string FormatSignif(double x, int32_t digits) {
  // Widened first, so that the lowest 32-bit digits value does not overflow on the subtraction.
  long long n = std::max<long long>(static_cast<long long>(digits) - 1, 0);
  double a = std::fabs(x);
  if (a < 1) {
    // one more decimal per factor of ten below 1, at most 11 (zero runs to the limit)
    for (;;) {
      ++n;
      if (n > 10) break;
      a *= 10;
      if (a >= 1) break;
    }
  } else if (a >= 1) {
    // one fewer per factor of ten above 10 (10 itself belongs to the lower decade), down to none
    while (a > 10 && n > 0) {
      a /= 10;
      --n;
    }
  }
  // Without decimals the pattern built below would end in a bare point.
  if (n <= 0) return stx::Format(x, "0");
  std::string pattern;
  pattern.reserve(static_cast<std::size_t>(n) + 2);
  pattern = "0.";
  pattern.append(static_cast<std::size_t>(n), '#');
  return stx::Format(x, pattern);
}

// Finds the first entry at or past x, then compares it with the one before. In {10, 15, 20}, 12
// stops at 15 and gives index 0, as 10 is nearer; 12.5 is a tie and gives the later index, 1.
int32_t NearestIndex(double x, std::span<const double> list, double dir) {
  if (list.empty()) return -1;
  // A negative dir means a descending list: changing the sign of both sides lets one comparison
  // serve both orders.
  const double s = dir >= 0 ? 1.0 : -1.0;
  const auto last = static_cast<int32_t>(list.size() - 1);
  int32_t i = 0;
  while (i <= last && !(list[static_cast<std::size_t>(i)] * s >= x * s)) ++i;
  if (i > last) return last;   // no entry at or past x: the last one
  if (i == 0) return 0;        // the first entry already was
  const double before = std::fabs(list[static_cast<std::size_t>(i - 1)] - x);
  const double at = std::fabs(list[static_cast<std::size_t>(i)] - x);
  return before < at ? i - 1 : i;
}

int32_t FindLong(int32_t value, std::span<const int32_t> list) {
  const auto it = std::find(list.begin(), list.end(), value);
  return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

// The least-squares factor k that brings k * a[i] / b[i] closest to 1 over all usable pairs: for a
// = {2, 4} and b = {1, 2} both ratios are 2, so k = 4 / 8 = 0.5. A usable result is positive,
// which keeps it apart from the codes -1 (an empty list) and -2 (no usable pair).
double RatioScale(std::span<const double> a, std::span<const double> b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n == 0) return -1;
  double sr = 0, sr2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!(a[i] > 0 && b[i] > 0)) continue;
    const double r = a[i] / b[i];
    sr += r;
    sr2 += r * r;
  }
  return sr2 > 0 ? sr / sr2 : -2;
}

// Val reads the number at p and stops at the next plus sign, so "1 + 3" yields 1, then 3 from "+
// 3". Order and duplicates are kept, and a maxRow of 0 or less sets no upper limit.
int32_t ParsePlusList(std::string_view text, std::vector<int32_t>& list, int32_t maxRow) {
  list.clear();
  std::size_t p = 0;
  while (p < text.size()) {
    // A number beyond the 32-bit range names no row and is skipped.
    if (const auto n = WholeNumber(stx::Val(text.substr(p))); n && *n > 0 && (maxRow <= 0 || *n <= maxRow))
      list.push_back(*n);
    // Starts one past p, because p may stand on the plus sign of the number just read.
    p = text.find('+', p + 1);
    if (p == std::string_view::npos) break;
  }
  return static_cast<int32_t>(list.size()) - 1;
}

std::string JoinPlusList(std::span<const int32_t> list) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += " + ";
    out += stx::CStr(static_cast<int>(list[i]));
  }
  return out;
}

// With maxRow 10, "=1+3+99" becomes "= 1 + 3". Text without a leading "=" returns untrimmed, and
// one that names no valid row gets the error prefix.
std::string VirtualNameText(std::string_view text, int32_t maxRow) {
  const std::string_view s = TrimView(text);
  if (s.empty() || s.front() != '=') return std::string(text);
  std::vector<int32_t> rows;
  if (ParsePlusList(s.substr(1), rows, maxRow) < 0) return "Ошибка: " + std::string(text);
  return "= " + JoinPlusList(rows);
}

namespace {

// Packs the accepted parts to the front: "1;x;3" split at ";" leaves {1, 3, 0} and returns 1. Read
// the list up to the returned index, not up to its size.
template <class T, class Convert>
int32_t ParseList(std::string_view text, std::vector<T>& list, std::string_view delim, Convert convert) {
  const std::vector<std::string> parts = stx::Split(text, delim);
  if (!parts.empty()) list.assign(parts.size(), T{});
  int32_t last = -1;
  for (const auto& part : parts) {
    const auto n = stx::ParseNumber(part);
    if (!n) continue;
    const std::optional<T> v = convert(n->value);
    if (!v) continue;
    list[static_cast<std::size_t>(++last)] = *v;
  }
  if (last < 0) list.clear();
  return last;
}

}  // namespace

int32_t ParseDoubleList(std::string_view text, std::vector<double>& list, std::string_view delim) {
  return ParseList(text, list, delim, [](double x) { return std::optional<double>(x); });
}

int32_t ParseLongList(std::string_view text, std::vector<int32_t>& list, std::string_view delim) {
  // A part beyond the 32-bit range is skipped like a part that is no number.
  return ParseList(text, list, delim, [](double x) { return WholeNumber(x); });
}

// Reads ASCII digits, so the bytes 49, 50 give 12. A count of 0 or less gives 0 whatever start is.
std::optional<int32_t> DigitsVal(std::span<const uint8_t> bytes, int32_t start, int32_t count) {
  if (count <= 0) return 0;
  if (start < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(count) > bytes.size())
    return std::nullopt;
  long long value = 0;
  for (int32_t i = 0; i < count; ++i) {
    value = value * 10 + (static_cast<int>(bytes[static_cast<std::size_t>(start + i)]) - 48);
    // Tested after every digit, so the 64-bit sum cannot overflow itself. The lower bound matters
    // too: a byte below 48 subtracts, a blank by 16.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
      return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

std::string RangeText(int32_t mode, bool longForm) {
  switch (mode) {
    case 1: return longForm ? "Один диапазон" : "Один";
    case 2: return longForm ? "Много диапазонов" : "Много";
    default: return "ОШИБКА";
  }
}

// Trims and upper-cases the text, then swaps the letters that look the same in both alphabets;
// characters without a pair stay, upper-cased.
std::string LatinLookAlike(std::string_view text, bool toLatin) {
  // Paired by index with kLatin: a letter added to one array needs its partner at the same place
  // in the other.
  static constexpr char32_t kCyrillic[] = {U'А', U'В', U'Е', U'К', U'М', U'Н', U'О', U'Р', U'С', U'Т', U'Х'};
  static constexpr char32_t kLatin[] = {U'A', U'B', U'E', U'K', U'M', U'H', U'O', U'P', U'C', U'T', U'X'};
  const std::string upper = stx::UCase(TrimView(text));
  const char32_t* from = toLatin ? kCyrillic : kLatin;
  const char32_t* to = toLatin ? kLatin : kCyrillic;
  std::string out;
  // A Latin letter of one byte can become a Cyrillic one of two.
  out.reserve(upper.size() * 2);
  for (std::size_t i = 0; i < upper.size();) {
    std::size_t len;
    char32_t c = stx::DecodeUtf8At(upper, i, &len);
    if (c == stx::kReplacementChar) {
      out.append(upper, i, len);  // a malformed byte goes through as it stands
      i += len;
      continue;
    }
    for (std::size_t k = 0; k < std::size(kCyrillic); ++k) {
      if (c == from[k]) {
        c = to[k];
        break;
      }
    }
    stx::AppendUtf8(out, c);
    i += len;
  }
  return out;
}

}  // namespace SplPubV

namespace OrvantGf {

int16_t FindInVarList(std::string_view text, const stx::Variant& list) {
  if (!list.IsArray()) return -1;
  const auto& a = list.AsArray();
  const stx::Variant empty{std::string()};
  const stx::Variant wanted{text};
  // At most 32768 entries are searched, so the largest index, 32767, still fits the 16-bit result.
  const std::size_t n = std::min<std::size_t>(a.size(), std::numeric_limits<int16_t>::max() + 1u);
  for (std::size_t i = 0; i < n; ++i) {
    // An empty entry ends the list: nothing behind it is found, and an empty text gives -1.
    if (stx::VarCompare(a[i], empty) == stx::VarCmp::Eq) break;
    if (stx::VarCompare(a[i], wanted, stx::CompareMode::Text) == stx::VarCmp::Eq) return static_cast<int16_t>(i);
  }
  return -1;
}

// Dropping the empty entries first can shift indexes handed out earlier. A match that differs only
// in case takes the new spelling. name must not view a string of this list, since the removal may
// move them.
int32_t FindOrAddName(std::string_view name, std::vector<std::string>& list) {
  std::erase_if(list, [](const std::string& e) { return e.empty(); });
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (stx::StrComp(list[i], name, stx::CompareMode::Text) == 0) {
      list[i].assign(name);
      return static_cast<int32_t>(i);
    }
  }
  list.emplace_back(name);
  return static_cast<int32_t>(list.size() - 1);
}

// Searches once round the list: with 4 entries and start 2 the order is 2, 3, 0, 1. Passing the
// last hit plus 1 continues a search, as a start past the end becomes 0.
int32_t FindInList(std::string_view text, std::span<const std::string> list, int32_t start) {
  if (list.empty()) return -1;
  const auto size = static_cast<int32_t>(list.size());
  if (start < 0 || start >= size) start = 0;
  const std::string_view wanted = TrimView(text);
  int32_t i = start;
  do {
    if (stx::StrComp(TrimView(list[static_cast<std::size_t>(i)]), wanted, stx::CompareMode::Text) == 0) return i;
    if (++i >= size) i = 0;
  } while (i != start);
  return -1;
}

std::string SngToHex(float value) { return stx::Hex(std::bit_cast<int32_t>(value)); }

// Reverses SngToHex: "3F800000" gives 1.0. Text that does not parse as a hexadecimal number gives
// nullopt.
std::optional<float> HexToSng(std::string_view text) {
  std::string literal = "&H";
  literal.append(text);
  const auto n = stx::ParseNumber(literal);
  if (!n) return std::nullopt;
  // The digits are the bit pattern: four digits or fewer are not sign-extended (SngToHex writes no leading zeros,
  // so "8000" must come back as 0x00008000).
  const uint32_t bits = n->kind == stx::ParsedNumber::Kind::Integer16
                            ? static_cast<uint16_t>(static_cast<int16_t>(n->value))
                            : static_cast<uint32_t>(static_cast<int32_t>(n->value));
  return std::bit_cast<float>(bits);
}

}  // namespace OrvantGf
