// The journal's record line: its parts read by their kinds, the values of a line whose texts hold a "," placed, the
// texts converted, and the line this program's writer forms.
#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

#include "base/splpubv.h"
#include "config/prtclfun.h"
#include "config/prtclfun_internal.h"
#include "link/device/mbusdevname.h"
#include "platform/basic/format.h"
#include "platform/basic/numeric.h"
#include "platform/text/codepage.h"
#include "platform/text/utf8.h"
#include "platform/text/vbstring.h"

namespace PrtclFun {

namespace {

// ---- reading parts ----

// The number test of the conversions. The writer's own forms (an optional minus, digits, at most one point) are
// read directly, and the general parser takes anything else. Up to 15 significant digits and 18 decimals the value
// is the whole number of the digits divided by a power of ten, both exact, so the one rounding of the division
// gives the nearest double, as the general parser does.
// Any other form, through the general parser (out of line: the journal's own forms seldom need it).
[[gnu::noinline]] std::optional<double> GeneralNumber(std::string_view text) {
  auto p = stx::ParseNumber(text);
  if (!p || !std::isfinite(p->value)) return std::nullopt;
  return p->value;
}

// Inlined at every part it reads: a dozen numbers a line make the call itself count. kFenced: the text is followed
// in memory by a byte that is neither a digit nor a point (the "," or "|" after a value of a whole record), so the
// loops over its digits stop there without a test of the text's end at each digit.
template <bool kFenced = false>
[[gnu::always_inline]] inline std::optional<double> Number(std::string_view text) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                      1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  const std::size_t n = text.size();
  // Up to 19 characters there are at most 19 digits, whose whole number cannot overflow; longer forms go to the
  // general parser.
  if (n - 1 < 19) {
    const char* p = text.data();
    const char* const end = p + n;
    const bool minus = *p == '-';
    if (minus) ++p;
    const char* const first = p;
    uint64_t mantissa = 0;
    unsigned digit = 0;
    auto more = [&p, end] { return kFenced || p < end; };
    // the whole part, then a point and the decimals
    while (more() && (digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0') < 10) {
      mantissa = mantissa * 10 + digit;
      ++p;
    }
    std::size_t decimals = 0;
    bool point = false;
    if (more() && *p == '.') {
      point = true;
      const char* const fraction = ++p;
      while (more() && (digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0') < 10) {
        mantissa = mantissa * 10 + digit;
        ++p;
      }
      decimals = static_cast<std::size_t>(p - fraction);
    }
    // At least one digit (more than the point's character), and a whole number below 10^15 has at most 15
    // significant digits (leading zeros add nothing to it).
    if (p == end && p - first > (point ? 1 : 0) && mantissa < 1000000000000000ULL) {
      double v = static_cast<double>(static_cast<int64_t>(mantissa));  // below 10^15: the signed conversion is exact
      v /= kPow10[decimals];  // exact for a whole number (by one), and no branch on the form
      return minus ? -v : v;
    }
  }
  return GeneralNumber(text);
}

// Whether two parts hold the same bytes: K and P, a few bytes each, compared without a call of the library.
// readable: the end of the bytes that may be read past either part (the line's end); parts of up to eight bytes with
// eight to read from each are compared in one load each.
[[gnu::always_inline]] inline bool SameText(std::string_view a, std::string_view b, const char* readable) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  if (n - 1 < 8 && readable - a.data() >= 8 && readable - b.data() >= 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data(), 8);
    std::memcpy(&y, b.data(), 8);
    static_assert(std::endian::native == std::endian::little);  // the first byte lowest
    return ((x ^ y) & (~uint64_t{0} >> (64 - 8 * n))) == 0;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// A number as a real32 part: one beyond the range of a real32 is no value of the part (narrowing it would be
// undefined), so the field keeps its zero as for a text that is no number.
std::optional<float> Real32(double x) {
  if (!(std::fabs(x) <= std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(x);
}

int Digits2(std::string_view s, std::size_t at) {
  char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

// "dd.mm.yyyy" as the writer forms it, a valid day; nothing for any other text.
std::optional<stx::Date> WriterDate(std::string_view s) {
  if (s.size() != 10 || s[2] != '.' || s[5] != '.') return std::nullopt;
  const int d = Digits2(s, 0), m = Digits2(s, 3), y1 = Digits2(s, 6), y2 = Digits2(s, 8);
  if (d < 1 || m < 1 || m > 12 || y1 < 1 || y2 < 0) return std::nullopt;
  const int y = y1 * 100 + y2;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
  using namespace std::chrono;
  const sys_days day{year{y} / month{static_cast<unsigned>(m)} / std::chrono::day{static_cast<unsigned>(d)}};
  constexpr sys_days kEpoch{year{1899} / December / 30};  // day 0 of the dates
  return static_cast<double>((day - kEpoch).count());
}

// "hh:nn:ss" as the writer forms it, a valid time of day; nothing for any other text.
std::optional<stx::Date> WriterTime(std::string_view s) {
  if (s.size() != 8 || s[2] != ':' || s[5] != ':') return std::nullopt;
  const int h = Digits2(s, 0), n = Digits2(s, 3), c = Digits2(s, 6);
  if (h < 0 || h >= 24 || n < 0 || n >= 60 || c < 0 || c >= 60) return std::nullopt;
  return (h * 3600 + n * 60 + c) / 86400.0;
}

// The writer's forms without the general parser; anything else goes to the general parser.
std::optional<stx::Date> ParseRunDate(std::string_view s) {
  // The records of a day follow one another: its date is worked out once.
  thread_local char lastText[10] = {};
  thread_local stx::Date lastDate = 0;
  if (s.size() == 10 && std::memcmp(s.data(), lastText, 10) == 0) return lastDate;
  if (auto d = WriterDate(s)) {
    std::memcpy(lastText, s.data(), 10);
    lastDate = *d;
    return d;
  }
  return stx::ParseDate(s);
}

std::optional<stx::Date> ParseRunTime(std::string_view s) {
  if (auto t = WriterTime(s)) return t;
  return stx::ParseDate(s);
}

// Whether a line holds, after its own start, the date and time of another record in the writer's forms: what a
// record run on from one whose line end was lost carries (the first cut anywhere, the second whole from its date
// on), and what no text of a record holds, since no part holds a ",". Its count of parts tells nothing: the texts of
// the older writer carry their "," as they are, and a record run on from a short cut one has no more parts than one.
bool HoldsAnotherRecord(std::string_view line) {
  constexpr std::size_t kColon = 13;  // where the first ":" of "dd.mm.yyyy,hh:nn:ss" stands
  const char* const data = line.data();
  const std::size_t size = line.size();
  // A date at the line's start is its own.
  for (std::size_t from = kColon + 1; from < size;) {
    const void* hit = std::memchr(data + from, ':', size - from);
    if (!hit) return false;
    const auto colon = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    const std::size_t at = colon - kColon;
    if (at + 19 <= size && data[at + 10] == ',' && (at + 19 == size || data[at + 19] == ',') &&
        WriterDate(line.substr(at, 10)) && WriterTime(line.substr(at + 11, 8)))
      return true;
    from = colon + 1;
  }
  return false;
}

}  // namespace

std::string JournalText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == ',') {
      c = ';';
    } else if (static_cast<unsigned char>(c) < 32 || c == 127) {
      c = ' ';  // a line break, or a control character no text of a record holds (a Delete typed into a name)
    }
  }
  return out;
}

namespace {

// UTF-8 of each code-page 1251 byte (an ASCII byte stands for itself): at most three bytes, in the low bytes of an
// entry (the first lowest), and their count in its top byte, so that one load gives both.
struct Cp1251Table {
  uint32_t entry[256] = {};
  Cp1251Table() {
    static_assert(std::endian::native == std::endian::little);
    for (int b = 0; b < 256; ++b) {
      const std::string u =
          b < 0x80 ? std::string(1, static_cast<char>(b))
                   : stx::EncodeUtf8(stx::CodePageToUnicode(stx::CodePage::Cp1251, static_cast<uint8_t>(b)));
      uint32_t e = static_cast<uint32_t>(std::min<std::size_t>(u.size(), 3)) << 24;
      for (std::size_t k = 0; k < u.size() && k < 3; ++k)
        e |= static_cast<uint32_t>(static_cast<uint8_t>(u[k])) << (8 * k);
      entry[b] = e;
    }
    // A "," inside a text (one the older writer put in as it was, read over the parts it spans) becomes ";", as
    // this program writes it (JournalText): a device's records then compare alike whichever writer left them.
    entry[static_cast<uint8_t>(',')] = (1u << 24) | static_cast<uint8_t>(';');
  }
};

// The places of a record's values when its texts hold a ",": a text is put into the line as it is, so each "," of
// it adds a part and moves every later value one place on. The texts that can hold one stand in five runs (names,
// operator to reference, the air values, the bar codes, the rig code); the values between them are numbers, flags
// and the "#PP" mark, which a text seldom reads as. Each placing of the extra parts puts the values somewhere: the
// line is read only when exactly one placing puts every value on a part of its kind.
struct Placing {
  std::size_t names = 0, conditions = 0, air = 0, codes = 0;  // extra parts up to the end of each run of texts
  bool found = false;
};

// The kinds of the single values between the runs of texts.
bool WaterKind(std::string_view p) {
  const std::size_t bar = p.find('|');
  if (!Number(p.substr(0, bar))) return false;
  return bar == std::string_view::npos || Number(p.substr(bar + 1)).has_value();
}

bool ReverseKind(std::string_view p) {
  while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
  while (!p.empty() && p.back() == ' ') p.remove_suffix(1);
  return p.empty() || p == "+";
}

bool MarkKind(std::string_view p) { return p.starts_with("#PP"); }

bool LongKind(std::string_view p) {
  if (auto x = Number(p)) return stx::CLng(*x).has_value();
  return false;
}

bool Real32Kind(std::string_view p) {
  if (auto x = Number(p)) return Real32(*x).has_value();
  return false;
}

bool RunsCanShare(const std::string_view* parts, std::size_t names, std::size_t conditions, std::size_t air,
                  std::size_t codes);

// The one placing of `extra` parts among the runs of texts that puts parts 5..12, 16, 20..21 and 24..28 on parts of
// their kinds, and leaves each run of texts parts it can share among its texts (values: the line's parts, 30 + extra
// of them); found false when none or more than one does.
Placing PlaceExtraParts(const std::string_view* values, std::size_t extra) {
  constexpr std::size_t kMost = 16;
  bool pair[kMost + 1], water[kMost + 1], flags[kMost + 1], tail[kMost + 1];
  Placing placing;
  if (extra > kMost) return placing;
  // The writer puts no blank before a number, and a text's part after a "," typed with one ("ПП-1, 2") is no value.
  auto unblank = [](std::string_view p) { return !p.starts_with(' '); };
  for (std::size_t s = 0; s <= extra; ++s) {
    const std::string_view* v = values + s;
    pair[s] = unblank(v[5]) && LongKind(v[5]) && unblank(v[6]) && Number(v[6]) && unblank(v[7]) && LongKind(v[7]) &&
              unblank(v[8]) && Real32Kind(v[8]) && unblank(v[9]) && Real32Kind(v[9]) && unblank(v[10]) &&
              Number(v[10]) && unblank(v[11]) && Number(v[11]) && unblank(v[12]) && Number(v[12]);
    // The water as the writer forms it, temperature and pressure: a temperature alone (an older, shorter record's)
    // could be an air value typed as text.
    water[s] = unblank(v[16]) && v[16].find('|') != std::string_view::npos && WaterKind(v[16]);
    // (the range mode as the writer gives it: -1, 0 or 1)
    flags[s] = ReverseKind(v[20]) && (v[21] == "-1" || v[21] == "0" || v[21] == "1");
    tail[s] = unblank(v[24]) && Real32Kind(v[24]) && unblank(v[25]) && Real32Kind(v[25]) && unblank(v[26]) &&
              Number(v[26]) && MarkKind(v[27]) && unblank(v[28]) && Number(v[28]);
  }
  int placings = 0;
  for (std::size_t a = 0; a <= extra; ++a) {
    if (!pair[a]) continue;
    for (std::size_t b = a; b <= extra; ++b) {
      if (!water[b]) continue;
      for (std::size_t c = b; c <= extra; ++c) {
        if (!flags[c]) continue;
        for (std::size_t d = c; d <= extra; ++d) {
          if (!tail[d] || !RunsCanShare(values, a, b, c, d)) continue;
          if (++placings > 1) return Placing{};
          placing = Placing{a, b, c, d, true};
        }
      }
    }
  }
  return placing;
}

// What a text of a run may be, where a "," in it adds parts: the sharing of a run's parts among its texts is read
// only where exactly one sharing gives each text a form it can have. No text begins with a blank (a "," typed in
// a text is followed by one: "Петров, смена 2"), so a part that begins with one goes on the text before it. The air
// values are numbers in the forms "0.0" (temperature, pressure) and "0" (humidity): a "," in them is a decimal
// comma before one digit. A bar code pair is empty or holds its "|".
enum class TextForm : uint8_t { Any, Decimal, Whole, BarCodes };

bool Digits(std::string_view p) {
  if (p.empty()) return false;
  for (char c : p)
    if (c < '0' || c > '9') return false;
  return true;
}

// Whether the parts first..last (a text's parts, "," between them) are a text of the form.
bool FitsForm(const std::string_view* parts, std::size_t first, std::size_t last, TextForm form) {
  switch (form) {
    case TextForm::Any:
      return true;
    case TextForm::Decimal:
      if (first == last) return true;
      return last == first + 1 && Digits(parts[first].starts_with('-') ? parts[first].substr(1) : parts[first]) &&
             parts[last].size() == 1 && Digits(parts[last]);
    case TextForm::Whole:
      return first == last;
    case TextForm::BarCodes:
      if (first == last && parts[first].empty()) return true;
      for (std::size_t i = first; i <= last; ++i)
        if (parts[i].find('|') != std::string_view::npos) return true;
      return false;
  }
  return false;
}

// The sharings of the parts from..to among `count` texts (2 or 3) that give each text a form it can have: none (0),
// one (1, where each text starts in out) or more than one (2).
int CountSharings(const std::string_view* parts, std::size_t from, std::size_t to, std::size_t count,
                  const TextForm* forms, std::size_t* out) {
  auto opens = [parts](std::size_t i) { return !parts[i].starts_with(' '); };
  int found = 0;
  auto take = [&](std::size_t s1, std::size_t s2) {
    if (++found == 1) {
      out[0] = from;
      out[1] = s1;
      if (count == 3) out[2] = s2;
    }
  };
  if (count == 2) {
    for (std::size_t s1 = from + 1; s1 <= to && found < 2; ++s1)
      if (opens(s1) && FitsForm(parts, from, s1 - 1, forms[0]) && FitsForm(parts, s1, to, forms[1])) take(s1, 0);
    return found;
  }
  for (std::size_t s1 = from + 1; s1 < to && found < 2; ++s1) {
    if (!opens(s1) || !FitsForm(parts, from, s1 - 1, forms[0])) continue;
    for (std::size_t s2 = s1 + 1; s2 <= to && found < 2; ++s2)
      if (opens(s2) && FitsForm(parts, s1, s2 - 1, forms[1]) && FitsForm(parts, s2, to, forms[2])) take(s1, s2);
  }
  return found;
}

// Whether each run of texts that a placing gives extra parts has a sharing of them among its texts.
bool RunsCanShare(const std::string_view* parts, std::size_t names, std::size_t conditions, std::size_t air,
                  std::size_t codes) {
  static constexpr TextForm kAny[] = {TextForm::Any, TextForm::Any, TextForm::Any},
                            kAirForms[] = {TextForm::Decimal, TextForm::Whole, TextForm::Decimal},
                            kCodeForms[] = {TextForm::Any, TextForm::BarCodes};
  std::size_t starts[3];
  // A run without extra parts has its texts each in its own part, none of which begins with a blank.
  auto run = [parts, &starts](std::size_t from, std::size_t to, std::size_t count, const TextForm* forms) {
    if (to + 1 - from == count) {
      for (std::size_t i = from; i <= to; ++i)
        if (parts[i].starts_with(' ')) return false;
      return true;
    }
    return !parts[from].starts_with(' ') && CountSharings(parts, from, to, count, forms, starts) > 0;
  };
  return run(2, 4 + names, 3, kAny) && run(13 + names, 15 + conditions, 3, kAny) &&
         run(17 + conditions, 19 + air, 3, kAirForms) && run(22 + air, 23 + codes, 2, kCodeForms);
}

// The one sharing of the parts from..to among `count` texts of the forms: where each text starts (out), or false
// when no sharing or more than one gives each text a form it can have.
bool ShareRun(const std::string_view* parts, std::size_t from, std::size_t to, std::size_t count, const TextForm* forms,
              std::size_t* out) {
  return CountSharings(parts, from, to, count, forms, out) == 1;
}

// The kind of each single value between the runs of texts, for a part as the line holds it.
bool ValueKind(std::size_t field, std::string_view p) {
  switch (field) {
    case 5:
    case 7:
      return LongKind(p);
    case 8:
    case 9:
    case 24:
    case 25:
      return Real32Kind(p);
    case 16:
      return p.find('|') != std::string_view::npos && WaterKind(p);
    case 20:
      return ReverseKind(p);
    case 27:
      return MarkKind(p);
    default:
      return Number(p).has_value();
  }
}

// Whether two parts may be the pieces of one number value that a decimal comma cut in two: both of a number's
// characters, and read as the value's kind once joined by a point.
bool CutNumber(std::size_t field, std::string_view a, std::string_view b) {
  // (the whole numbers, the reverse mark and the "#PP" mark have no decimals to cut)
  if (field == 5 || field == 7 || field == 20 || field == 21 || field == 27) return false;
  auto numberChars = [](std::string_view p) {
    if (p.empty()) return false;
    for (char c : p)
      if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '|')) return false;
    return true;
  };
  if (!numberChars(a) || !numberChars(b)) return false;
  std::string joined;
  joined.reserve(a.size() + b.size() + 1);
  joined.append(a).append(1, '.').append(b);
  return ValueKind(field, joined);
}

// Whether the extra parts a run of texts took may instead be a number value cut in two by a ",": one of the values
// after the run (`after`, from the first on, each read one part before where the placing puts it) or before it
// (`before`, from the last on, each read one part after). The pieces then say nothing of which: the line is a
// doubt, as a K text "1,0023" is.
bool NumberCutBeside(const std::string_view* parts, const std::size_t* before, std::size_t beforeShift,
                     std::size_t beforeCount, const std::size_t* after, std::size_t afterShift,
                     std::size_t afterCount) {
  // (the writer puts no blank before a number: a part that begins with one is no value of these)
  auto valueAt = [parts](std::size_t f, std::size_t at) {
    return !parts[at].starts_with(' ') && ValueKind(f, parts[at]);
  };
  for (std::size_t k = 0; k < afterCount; ++k) {
    const std::size_t f = after[k], at = f + afterShift - 1;
    if (CutNumber(f, parts[at], parts[at + 1])) return true;
    if (!valueAt(f, at)) break;
  }
  for (std::size_t k = beforeCount; k-- > 0;) {
    const std::size_t f = before[k], at = f + beforeShift;
    if (CutNumber(f, parts[at], parts[at + 1])) return true;
    if (!valueAt(f, at + 1)) break;
  }
  return false;
}

// Where the texts of a placed line start: the first part of each text of the conditions (operator, modification,
// reference), the air values and the two codes (extra parameters, bar codes); found false when a run's parts have
// no one sharing, or the parts a run took may be a number cut in two.
struct Sharing {
  std::size_t names[3] = {}, conditions[3] = {}, air[3] = {}, codes[2] = {};
  bool found = false;
};

Sharing ShareTexts(const std::string_view* parts, const Placing& p, std::size_t extra) {
  static constexpr std::size_t kPair[] = {5, 6, 7, 8, 9, 10, 11, 12}, kWater[] = {16}, kFlags[] = {20, 21},
                               kTail[] = {24, 25, 26, 27, 28};
  static constexpr TextForm kTexts3[] = {TextForm::Any, TextForm::Any, TextForm::Any},
                            kAir[] = {TextForm::Decimal, TextForm::Whole, TextForm::Decimal},
                            kCodes[] = {TextForm::Any, TextForm::BarCodes};
  const TextForm* const kConditions = kTexts3;
  Sharing s;
  // The names (model, serial, transducer serial) as the meter tells them or the operator types them: "Модель, вар.1",
  // "ПП-1, 2". A K or P text with a decimal comma moves the values after it one place on as well; that reading needs
  // the names without one of their parts to be names still, and the K's pieces where the placing puts the channel and
  // the size, which the writer's forms of numbers tell apart where a piece begins with a blank.
  if (p.names > 0) {
    if (!ShareRun(parts, 2, 4 + p.names, 3, kTexts3, s.names)) return s;
    if (NumberCutBeside(parts, nullptr, 0, 0, kPair, p.names, 8)) {
      std::size_t ignored[3];
      for (std::size_t fewer = 1; fewer <= p.names; ++fewer)
        if (CountSharings(parts, 2, 4 + p.names - fewer, 3, kTexts3, ignored) > 0) return s;
    }
  }
  if (p.conditions > p.names && (!ShareRun(parts, 13 + p.names, 15 + p.conditions, 3, kConditions, s.conditions) ||
                                 NumberCutBeside(parts, kPair, p.names, 8, kWater, p.conditions, 1)))
    return s;
  if (p.air > p.conditions && (!ShareRun(parts, 17 + p.conditions, 19 + p.air, 3, kAir, s.air) ||
                               NumberCutBeside(parts, kWater, p.conditions, 1, kFlags, p.air, 2)))
    return s;
  if (p.codes > p.air && (!ShareRun(parts, 22 + p.air, 23 + p.codes, 2, kCodes, s.codes) ||
                          NumberCutBeside(parts, kFlags, p.air, 2, kTail, p.codes, 5)))
    return s;
  if (extra > p.codes && NumberCutBeside(parts, kTail, p.codes, 5, nullptr, 0, 0)) return s;
  s.found = true;
  return s;
}

// The parts i..j as the line holds them, their "," between them.
std::string_view Span(const std::string_view* parts, std::size_t i, std::size_t j) {
  return std::string_view(parts[i].data(),
                          static_cast<std::size_t>(parts[j].data() + parts[j].size() - parts[i].data()));
}

// Whether a modification code is the LIM meter's: its fit takes the water's temperature from each record.
bool LimCode(std::string_view dmode, bool cp1251) {
  return dmode.starts_with(cp1251 ? std::string_view("\xCB\xC8\xCC") : std::string_view("ЛИМ"));
}

// Whether a model name is the LIM meter's, as its identification names it ("Ультразвук-Л 23.01.00.09"): a record
// cut before its modification still names its meter so.
bool LimName(std::string_view name, bool cp1251) {
  if (name.find('.') == std::string_view::npos) return false;
  if (!cp1251) return DevIdent::CodeOfVersion(name) == 16;
  return DevIdent::CodeOfVersion(stx::Cp1251ToUtf8(name)) == 16;
}

}  // namespace

namespace detail {

bool ParseInto(std::string_view line, ProtRecord& r, bool cp1251, bool ended, TextBlocks* blocks) {
  constexpr int kTexts = static_cast<int>(ProtText::Count);
  constexpr std::size_t kKept = 48;  // a whole record and 16 extra parts, and its "GID:" part
  // Left unset beyond the parts the line has (every read below is of one of them): 48 of them cleared for each of
  // a hundred thousand lines are work for nothing. Room for a block's 64 more after the kept ones, so that the parts
  // of a block begun with fewer than kKept are set without a test of the count at each of them.
  alignas(std::string_view) std::byte partStore[sizeof(std::string_view) * (kKept + 64)];
  auto* const parts = reinterpret_cast<std::string_view*>(partStore);
  std::size_t count = 0;  // every part, kept or not
  std::string_view lastPart;
  bool colons = false;  // a ":" after the line's own time, where another record's time would stand
  {
    const char* const data = line.data();
    const std::size_t size = line.size();
    // Each part is set as its "," is found (the first kKept of them), in the one pass over the line; begin: where
    // the part after the last "," found starts.
    std::size_t commas = 0, begin = 0;
    auto hit = [&](std::size_t pos) {
      if (commas < kKept) parts[commas] = std::string_view(data + begin, pos - begin);
      begin = pos + 1;
      ++commas;
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixty-four bytes a turn, one bit of `hits` for each "," (the first byte lowest): the loop over the bits ends once
    // a turn, and each end is a guess the processor loses. The last bytes as the end of the line's last sixteen.
    const __m128i kComma = _mm_set1_epi8(',');
    auto commasAt = [&](std::size_t from) {
      return static_cast<uint64_t>(static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from)), kComma))));
    };
    auto block = [&](std::size_t from, uint64_t hits) {
      if (commas >= kKept) {
        while (hits) {
          hit(from + static_cast<std::size_t>(std::countr_zero(hits)));
          hits &= hits - 1;
        }
        return;
      }
      while (hits) {
        const std::size_t pos = from + static_cast<unsigned>(std::countr_zero(hits));
        parts[commas] = std::string_view(data + begin, pos - begin);
        begin = pos + 1;
        ++commas;
        hits &= hits - 1;
      }
    };
    for (; i + 64 <= size; i += 64)
      block(i, commasAt(i) | commasAt(i + 16) << 16 | commasAt(i + 32) << 32 | commasAt(i + 48) << 48);
    if (i < size && size >= 16) {
      uint64_t hits = 0;
      std::size_t j = i;
      for (; j + 16 <= size; j += 16) hits |= commasAt(j) << (j - i);
      if (j < size) {
        const std::size_t from = size - 16;
        hits |= (commasAt(from) >> (j - from)) << (j - i);
      }
      block(i, hits);
      i = size;
    }
#endif
    for (; i < size; ++i)
      if (data[i] == ',') hit(i);
    // (the time's own ":" stand at bytes 13 and 16 of "dd.mm.yyyy,hh:nn:ss"); one search of the library, which takes
    // far less than a compare in each block
    constexpr std::size_t kAfterTime = 17;
    colons = size > kAfterTime && std::memchr(data + kAfterTime, ':', size - kAfterTime) != nullptr;
    count = commas + 1;
    // The last part: after the last ",", wherever it stands.
    lastPart = std::string_view(data + begin, size - begin);
    if (count <= kKept) parts[count - 1] = lastPart;
  }
  std::string_view texts[kTexts];
  auto setText = [&texts](ProtText t, std::string_view v) { texts[static_cast<int>(t)] = v; };
  bool joined = false;  // a text holds the "," of parts it spans
  auto finish = [&] {
    if (!cp1251) {
      if (!joined) {
        r.SetTexts(texts);
        return;
      }
      // As this program writes a text: a "," becomes ";" (JournalText), so that a device's records compare alike
      // whichever writer left them.
      thread_local std::string spanned;
      spanned.clear();
      std::size_t ends[kTexts];
      for (int k = 0; k < kTexts; ++k) {
        for (char c : texts[k]) spanned += c == ',' ? ';' : c;
        ends[k] = spanned.size();
      }
      std::string_view out[kTexts];
      for (int k = 0, begin = 0; k < kTexts; begin = static_cast<int>(ends[k]), ++k)
        out[k] = std::string_view(spanned.data() + begin, ends[k] - static_cast<std::size_t>(begin));
      r.SetTexts(out);
      return;
    }
    static const Cp1251Table table;
    thread_local std::string scratch;
    // at most three bytes per character of the texts, which stand apart in the line, and room for a whole table entry
    // or eight bytes; grown only, as a resize fills what it adds
    const std::size_t room = line.size() * 3 + 8;
    if (!blocks && scratch.size() < room) scratch.resize(room);
    char* const start = blocks ? blocks->Room(room) : scratch.data();
    char* out = start;
    uint32_t ends[kTexts];
    for (int k = 0; k < kTexts; ++k) {
      // Every byte through the table, ASCII too: the texts mix Latin and Cyrillic letters, and a branch on the
      // kind of each byte would be mispredicted at every change.
      // The whole entry is stored: its top byte lands where the next character goes, or in the spare room.
      // Eight bytes of ASCII at a time as they stand (digits, points, Latin letters: half of a record's texts); the
      // rest through the table.
      const char* c = texts[k].data();
      const char* const end = c + texts[k].size();
      if (!joined) {
        for (; end - c >= 8; c += 8) {
          uint64_t word;
          std::memcpy(&word, c, 8);
          if (word & 0x8080808080808080ULL) break;
          std::memcpy(out, &word, 8);
          out += 8;
        }
      }
      for (; c < end; ++c) {
        const uint32_t e = table.entry[static_cast<uint8_t>(*c)];
        std::memcpy(out, &e, 4);
        out += e >> 24;
      }
      ends[k] = static_cast<uint32_t>(out - start);
    }
    if (blocks) {
      r.SetTexts(blocks->Take(ends[kTexts - 1]), ends);
      return;
    }
    std::string_view converted[kTexts];
    for (int k = 0, begin = 0; k < kTexts; begin = static_cast<int>(ends[k]), ++k)
      converted[k] = std::string_view(scratch.data() + begin, ends[k] - static_cast<std::size_t>(begin));
    r.SetTexts(converted);
  };
  const bool gid = lastPart.substr(0, 4) == "GID:";
  if (gid) setText(ProtText::Gid, lastPart);
  // The parts before a "GID:" part. The writer ends every value with a ",": a record's values are followed by the
  // empty part after the last one (which a "GID:" part takes the place of). All 30 values and more parts than that
  // are a record whose texts held a ","; fewer are an older, shorter record, read where each value stands.
  const std::size_t valueParts = count - (gid ? 1 : 0);
  const std::size_t whole = gid ? 30 : 31;
  std::size_t extra = valueParts > whole ? valueParts - whole : 0;
  // n: the last part number of the values (part 30 of a whole record without a "GID:" part; the empty part after
  // a shorter record's last value is none of its values).
  std::size_t n = valueParts - 1;
  if (!gid && valueParts < 31 && lastPart.empty() && n > 0) --n;
  if (valueParts == 0) {
    finish();
    return false;
  }
  // A last value without its "," was cut off, unless all 30 stand before it (part 30, then, the part after them). The
  // file's last line without its line end is where a crash or a copy cut short leaves a record: every writer ended
  // each record with one, so such a line is a record only with all its values (an older, shorter record has its
  // line end).
  // After extra parts only the writer's last "," shows where the rig code ends: their last part is no part 30.
  const bool terminated = gid || lastPart.empty() || valueParts == 31;
  const bool finished = ended || gid || valueParts >= 31;
  Placing placing;
  Sharing sharing;
  if (extra > 0) {
    if (count <= kKept) placing = PlaceExtraParts(parts, extra);
    if (placing.found) {
      sharing = ShareTexts(parts, placing, extra);
      if (!sharing.found) placing = Placing{};
    }
  }
  // A line that cannot be placed is read where its parts stand, and is no record.
  const bool placed = extra == 0 || placing.found;
  if (placing.found) {
    n = 30;  // the values, as they stand once placed
  } else {
    extra = 0;
  }
  // The part each value stands in.
  const std::size_t aPair = placing.names, aWater = placing.conditions, aFlags = placing.air, aTail = placing.codes;
  // The values, read twice over by the same words: for a whole record of this program's writer (every part where
  // its number says, nothing to place), and for any other line. The first is nearly every line of a journal, and
  // knowing its parts stand takes a test and a shift from each of its thirty values.
  bool essential = false, kinds = true;
  auto readValues = [&](auto wholeTag) {
    constexpr bool kWhole = decltype(wholeTag)::value;
    auto has = [&](std::size_t i) { return kWhole || (i <= n && i < kKept); };
    auto at = [&](std::size_t field) -> std::string_view {
      if constexpr (kWhole) return parts[field];
      std::size_t shift = field >= 24 ? aTail : field >= 20 ? aFlags : field >= 16 ? aWater : field >= 5 ? aPair : 0;
      return parts[field + shift];
    };
    auto text = [&](std::size_t i, ProtText t) {
      if (has(i)) setText(t, at(i));
    };
    // Three texts from part `first` on: shared among the parts their extra ones add (from the shift before them,
    // `before`, to the one after, `after`) where a "," in them added any, each from its own part otherwise.
    auto threeTexts = [&](std::size_t first, std::size_t before, std::size_t after, const std::size_t* starts,
                          ProtText a, ProtText b, ProtText c) {
      if (!kWhole && after > before) {
        const std::size_t last = first + 2 + after;
        setText(a, Span(parts, starts[0], starts[1] - 1));
        setText(b, Span(parts, starts[1], starts[2] - 1));
        setText(c, Span(parts, starts[2], last));
        joined = true;
      } else {
        text(first, a);
        text(first + 1, b);
        text(first + 2, c);
      }
    };
    // Each conversion says whether it took its part.
    auto long32 = [&](std::size_t i, int32_t & out) __attribute__((always_inline)) {
      if (!has(i)) return false;
      if (auto x = Number<kWhole>(at(i))) {
        // within the range the conversion truncates, so a whole number is the one it gives back unchanged
        if (std::fabs(*x) <= 2147483647.0 && static_cast<double>(static_cast<int32_t>(*x)) == *x) {
          out = static_cast<int32_t>(*x);
          return true;
        }
        if (auto v = stx::CLng(*x)) {
          out = *v;
          return true;
        }
      }
      return false;
    };
    auto real64 = [&](std::size_t i, double& out) __attribute__((always_inline)) {
      if (!has(i)) return false;
      if (auto x = Number<kWhole>(at(i))) {
        out = *x;
        return true;
      }
      return false;
    };
    auto real32 = [&](std::size_t i, float& out) __attribute__((always_inline)) {
      if (!has(i)) return false;
      if (auto x = Number<kWhole>(at(i))) {
        if (auto v = Real32(*x)) {
          out = *v;
          return true;
        }
      }
      return false;
    };
    // What a record cannot do without, parts 0 to 12: its date and time, the device's names and channel, its size
    // and direction, the pair it ran with, the run's time and both volumes. A line without them (cut before them, or a
    // date without its time) would be listed and fitted as a run of zeros.
    essential = has(12);
    if (auto d = has(0) ? ParseRunDate(parts[0]) : std::nullopt)
      r.RunDate = *d;
    else
      essential = false;
    if (auto t = has(1) ? ParseRunTime(parts[1]) : std::nullopt)
      r.RunTime = *t;
    else
      essential = false;
    if (!kWhole && aPair > 0) {
      setText(ProtText::DevName, Span(parts, sharing.names[0], sharing.names[1] - 1));
      setText(ProtText::DevNum, Span(parts, sharing.names[1], sharing.names[2] - 1));
      setText(ProtText::SnrNum, Span(parts, sharing.names[2], 4 + aPair));
      joined = true;
    } else {
      text(2, ProtText::DevName);
      text(3, ProtText::DevNum);
      text(4, ProtText::SnrNum);
    }
    essential &= long32(5, r.Link);
    essential &= real64(6, r.Diameter);
    essential &= long32(7, r.Direction);
    essential &= real32(8, r.MainK);
    if (has(8)) r.KVal = r.MainK;
    essential &= real32(9, r.MainP);
    if (has(9)) r.PVal = r.MainP;
    essential &= real64(10, r.WorkTime);
    essential &= real64(11, r.TmlVolume);
    essential &= real64(12, r.Volume);
    // The writer puts no blank before a number: a part of these that begins with one is a text's piece where a part
    // was lost before it ("ПП-1, 2" of a transducer serial read as the channel).
    for (std::size_t i = 5; i <= 12 && essential; ++i) essential = at(i).empty() || at(i).front() != ' ';
    // The direction is one of the writer's three: another is a value moved on by a part lost before it (a name's
    // piece after its "," read as a serial, the serial as the channel).
    essential &= r.Direction >= -1 && r.Direction <= 1;
    // Every later value that stands is of its kind too: one that is not is a value read from another's part, where a
    // text of an older, shorter record held a ",". An empty part is a value not written (a record made by hand, an
    // older writer's), which the field's zero stands for as before.
    threeTexts(13, aPair, aWater, sharing.conditions, ProtText::Operator, ProtText::DMode, ProtText::TmlName);
    bool water = false;
    if (has(16)) {
      std::string_view p = at(16);
      std::size_t bar = p.find('|');
      if (auto x = Number<kWhole>(p.substr(0, bar))) {
        r.WaterTemp = *x;
        water = true;
      }
      if (bar != std::string_view::npos) {
        if (auto x = Number<kWhole>(p.substr(bar + 1)))
          r.WaterPress = *x;
        else
          water = false;
      }
      kinds &= water || p.empty();
      // A temperature alone is an older, shorter record's; in a line of all 30 values, or where the reference's part
      // holds a water in the writer's form, it is the air temperature moved on by a part lost before it.
      if (water && bar == std::string_view::npos && (has(29) || ValueKind(16, at(15)))) kinds = false;
    }
    // The LIM meter's fit takes the water's temperature from each of its records: one without it is no record of it.
    if (!water && ((has(14) && LimCode(texts[static_cast<int>(ProtText::DMode)], cp1251)) ||
                   (has(2) && LimName(texts[static_cast<int>(ProtText::DevName)], cp1251))))
      kinds = false;
    threeTexts(17, aWater, aFlags, sharing.air, ProtText::AirTemp, ProtText::AirHumidity, ProtText::AirPressure);
    if (has(20)) {
      std::string_view p = at(20);
      kinds &= ReverseKind(p);
      while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
      r.Reverse = !p.empty() && p.front() == '+';
    }
    r.RangeMode = -1;
    if (has(21)) {
      if (auto x = Number<kWhole>(at(21))) {
        // the writer's three modes as they stand, whole; any other number rounded as the conversion rounds it
        if (*x == -1 || *x == 0 || *x == 1)
          r.RangeMode = static_cast<int32_t>(*x);
        else if (auto v = stx::CLng(*x); v && *v >= -1 && *v <= 1)
          r.RangeMode = *v;
      } else if (!at(21).empty()) {
        kinds = false;
      }
    }
    if (!kWhole && aTail > aFlags) {
      setText(ProtText::OverPrm, Span(parts, sharing.codes[0], sharing.codes[1] - 1));
      setText(ProtText::BarCode, Span(parts, sharing.codes[1], 23 + aTail));
      joined = true;
    } else {
      text(22, ProtText::OverPrm);
      text(23, ProtText::BarCode);
    }
    // K and P are written twice, as the operator's text (parts 8, 9) and as the device's value (24, 25), mostly in the
    // same words: a part equal to its twin has the value the twin gave.
    if (has(24) && !at(24).empty() && !SameText(at(24), at(8), line.data() + line.size())) kinds &= real32(24, r.KVal);
    if (has(25) && !at(25).empty() && !SameText(at(25), at(9), line.data() + line.size())) kinds &= real32(25, r.PVal);
    if (has(26)) {
      if (auto x = Number<kWhole>(at(26))) {
        if (auto v = Real32(std::floor(2 * *x + 0.5) / 2)) r.TimeShift = *v;
      } else if (!at(26).empty()) {
        kinds = false;
      }
    }
    if (has(27) && !at(27).empty()) kinds &= MarkKind(at(27));
    if (has(28) && !at(28).empty()) kinds &= real64(28, r.MaxQ);
    if (!kWhole && placing.found) {
      const std::size_t from = 29 + aTail, to = 29 + extra;
      if (to > from) joined = true;
      setText(ProtText::RigCode,
              std::string_view(parts[from].data(),
                               static_cast<std::size_t>(parts[to].data() + parts[to].size() - parts[from].data())));
      if (!gid) setText(ProtText::Extra, parts[30 + extra]);
    } else {
      text(29, ProtText::RigCode);
      text(30, ProtText::Extra);
    }
  };
  if (extra == 0 && n == 30 && count <= kKept)
    readValues(std::true_type{});
  else
    readValues(std::false_type{});
  finish();
  // A ":" after the time tells whether another record's date and time may stand in the line; a line whose date and
  // time are not in the writer's forms is searched whole.
  const bool ownTime = parts[0].size() == 10 && count > 1 && parts[1].size() == 8;
  return placed && terminated && finished && essential && kinds && !((colons || !ownTime) && HoldsAnotherRecord(line));
}

}  // namespace detail

ProtRecord ParseRecordLine(std::string_view line) {
  ProtRecord r;
  detail::ParseInto(line, r, false, true);
  return r;
}

bool RecordLineWhole(std::string_view line, bool ended) {
  ProtRecord r;
  return detail::ParseInto(line, r, false, ended);
}

std::string ReferenceName(std::string_view devName, std::string_view devNumTxt, std::string_view entryName,
                          std::string_view diameterTxt, std::string_view dmode, int32_t signalMode) {
  std::string name(devName);
  if (!devNumTxt.empty()) name.append(" №").append(devNumTxt);
  if (stx::Trim(name).empty()) name.assign(entryName);
  if (!diameterTxt.empty() && signalMode != 2) name.append(" ДУ").append(diameterTxt);
  if (signalMode == 2) {
    name.append(" КТ=0.05%");
  } else if (!dmode.empty()) {
    name.append(" ").append(dmode);
  }
  return name;
}

std::string RecordLine(const ProtSource& dev, const ProtRun& run) {
  std::string line;
  line.reserve(256);
  auto put = [&line](std::string_view part) {
    line += part;
    line += ',';
  };
  put(stx::Format(run.Now, "dd.mm.yyyy"));
  put(stx::Format(run.Now, "Hh:Nn:Ss"));
  put(JournalText(dev.DevName));
  put(JournalText(dev.DevNumTxt));
  put(JournalText(dev.SnrNum));
  put(stx::CStr(dev.Link));
  put(stx::CStr(dev.DiameterVal));
  put(stx::CStr(dev.Direction));
  put(JournalText(dev.MainK));
  put(JournalText(dev.MainP));
  put(stx::CStr(run.WorkTime));
  put(stx::CStr(run.TmlVolume));
  put(stx::CStr(run.FlowVolDiv * dev.Volume));
  put(run.Operator == "*" ? std::string() : JournalText(run.Operator));
  put(JournalText(dev.DMode));
  put(JournalText(run.TmlName));
  put(run.WaterPart);
  put(JournalText(run.AirTemp));
  put(JournalText(run.AirHumidity));
  put(JournalText(run.AirPressure));
  put(dev.Reverse ? "+" : "");
  int32_t range = dev.UseRangeDev;
  if (range == 0 && dev.UseRangePrj == -1) range = -1;
  put(stx::CStr(range));
  put(JournalText(dev.OverPrm));
  put(dev.BarCode2.empty() ? std::string() : JournalText(dev.BarCode1 + "|" + dev.BarCode2));
  put(SplPubV::FormatSignif(dev.KVal, 7));
  put(SplPubV::FormatSignif(dev.PVal, 7));
  put(SplPubV::FormatSignif(dev.TimeShift, 1));
  put(dev.LblFLK ? "#PP01" : "#PP00");
  put(stx::CStr(dev.MaxQ));
  put(JournalText(run.RigCode));
  return line;
}

}  // namespace PrtclFun
