/*
 * Converts between what a row stores and what it shows, steered by the row's type code. SetText
 * and SetValue copy the item's state, hand the copies to TextValid or ValueValid and store them
 * back once accepted, so value and text change together. Those two sort the code into list, text,
 * number, Yes/No and date rows, and the helpers in the unnamed namespace do the whole-number and
 * date conversions that both directions share. SetVarDsc has to come first: it clears the row, and
 * the checks depend on the code and, for lists, on mList.
 */
#include "controls/rowedit/qrnitemc.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/splpubv.h"
#include "platform/basic/datetime.h"
#include "platform/basic/decimal.h"
#include "platform/basic/format.h"
#include "platform/basic/numeric.h"
#include "platform/basic/typednumber.h"
#include "platform/text/vbstring.h"

namespace {

constexpr const char* kYes = "Да";
constexpr const char* kNo = "Нет";
constexpr double kSecondsPerDay = 86400.0;

// Yes/No is left out because TextValid parses it by its own rules; ValueValid names it beside this
// test.
bool IsNumberCode(std::int32_t c) {
  switch (c) {
    case QRNItemC::kInteger: case QRNItemC::kLong: case QRNItemC::kSingle: case QRNItemC::kDouble:
    case QRNItemC::kDecimal: case QRNItemC::kByteHex: case QRNItemC::kWordHex: case QRNItemC::kLongHex:
      return true;
    default:
      return false;
  }
}

bool IsDateCode(std::int32_t c) { return c == QRNItemC::kDateTime || c == QRNItemC::kDate || c == QRNItemC::kTime; }
bool IsTextCode(std::int32_t c) { return c == QRNItemC::kText || c == QRNItemC::kHostText; }

bool IsKnownCode(std::int32_t c) {
  return IsNumberCode(c) || IsDateCode(c) || IsTextCode(c) || c == QRNItemC::kYesNo || QRNItemC::IsListCode(c);
}

// Spaces cut from both ends without a copy (the rows trim blanks the way VB's Trim does: spaces only).
std::string_view TrimView(std::string_view s) {
  // The result points into s, so the string behind it must outlive the view. For "  5 " b is 2 and
  // the last non-space is also 2, which gives a length of 1.
  const auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string HexText(std::int32_t v) {
  std::string t = "&H";
  t += stx::Hex(v);
  return t;
}

std::string HexText(std::uint8_t v) {
  std::string t = "&H";
  t += stx::Hex(v);
  return t;
}

// The number kinds of the rows, from a number already read (a whole-number row rounds half to even).
// Sets v and text; false on overflow.
bool NumberOfKind(std::int32_t code, double x, stx::Variant& v, std::string& text) {
  switch (code) {
    case QRNItemC::kInteger: {
      auto n = stx::CInt(x);
      if (!n) return false;
      v = stx::Variant(*n);
      text = stx::CStr(static_cast<int>(*n));
      return true;
    }
    case QRNItemC::kLong: {
      auto n = stx::CLng(x);
      if (!n) return false;
      v = stx::Variant::FromLong(*n);
      text = stx::CStr(static_cast<int>(*n));
      return true;
    }
    case QRNItemC::kByteHex: {
      auto n = stx::CLng(x);
      if (!n) return false;
      // Higher bits are dropped, not refused: 300 becomes 44, shown as "&H2C", and -1 becomes 255,
      // "&HFF".
      const auto b = static_cast<std::uint8_t>(*n & 0xFF);
      v = stx::Variant(b);
      text = HexText(b);
      return true;
    }
    case QRNItemC::kWordHex: {
      auto n = stx::CLng(x);
      if (!n) return false;
      // Masked to 0..65535 and kept as a Long, since a signed 16-bit Integer ends at 32767; -1 is
      // stored as 65535 and shown as "&HFFFF".
      const std::int32_t w = *n & 0xFFFF;
      v = stx::Variant::FromLong(w);
      text = HexText(w);
      return true;
    }
    case QRNItemC::kLongHex: {
      auto n = stx::CLng(x);
      if (!n) return false;
      v = stx::Variant::FromLong(*n);
      text = HexText(*n);
      return true;
    }
    default:
      return false;
  }
}

// A date-time for a date row: the value kept and its text by the row kind.
void DateOfKind(std::int32_t code, stx::Date d, stx::Variant& v, std::string& text) {
  switch (code) {
    case QRNItemC::kDate:
      // The time of day is cut from the value as well as from the text, so the two agree.
      d = stx::DatePart(d);
      text = stx::Format(d, "dd.mm.yyyy");
      break;
    case QRNItemC::kTime: {
      // To the nearest second; 23:59:59.5 and later come to a whole day, shown as 00:00:00.
      const double seconds = std::floor(stx::TimePart(d) * kSecondsPerDay + 0.5);
      // Back to a fraction of a day without the date: 12:00:00.4 gives 43200 whole seconds and is
      // kept as 0.5.
      d = seconds / kSecondsPerDay;
      text = stx::Format(d, "Hh:Nn:Ss");
      break;
    }
    default:
      text = stx::DateToString(d);
      break;
  }
  v = stx::Variant::FromDate(d);
}

}  // namespace

QRNItemC::QRNItemC() = default;
QRNItemC::~QRNItemC() = default;

void QRNItemC::SetVarDsc(std::int32_t code) {
  const std::int32_t old = mVarDsc;
  if (!IsKnownCode(code)) {
    mVarDsc = kNone;
    mValue = stx::Variant();
  } else {
    mVarDsc = code;
    if (IsListCode(code)) {
      // A list row's value is an index, so "nothing chosen" is -1 here; ValIsEmpty tests for that
      // same number.
      mValue = stx::Variant::FromLong(-1);
      if (!IsListCode(old)) mList.clear();
    } else if (IsTextCode(code)) {
      mValue = stx::Variant(std::string());
    } else {
      mValue = stx::Variant();
    }
  }
  mText.clear();
  mFloatFormat = -1;
}

void QRNItemC::SetVar(const stx::Variant& v, std::string_view s) {
  mValue = v;
  mText.assign(s);
}

// Text counts on its own: in a Double row "1.50" against "1.5" is new although the numbers are
// equal. A comparison result other than Eq also counts as new.
bool QRNItemC::IsNewVal(const stx::Variant& v, std::string_view s) const {
  if (s != mText) return true;
  return stx::VarCompare(v, mValue) != stx::VarCmp::Eq;
}

bool QRNItemC::ValIsEmpty() const {
  if (IsListCode(mVarDsc)) return stx::VarCompare(mValue, stx::Variant::FromLong(-1)) == stx::VarCmp::Eq;
  return mValue.IsEmpty();
}

void QRNItemC::SetFloatFormat(std::int32_t digits) { mFloatFormat = std::clamp(digits, -1, 12); }

bool QRNItemC::SetText(std::string_view s) {
  std::string text(s);
  // TextValid works on copies, so a refusal leaves both fields as they were.
  stx::Variant v = mValue;
  if (!TextValid(text, v)) return false;
  mValue = std::move(v);
  mText = std::move(text);
  return true;
}

bool QRNItemC::SetValue(const stx::Variant& given) {
  stx::Variant v = given;
  std::string text = mText;
  if (!ValueValid(v, text)) return false;
  mValue = std::move(v);
  mText = std::move(text);
  return true;
}

// Replaces the list alone; value and text are not matched against it again. Set the list before
// the value, because ValueValid checks the index against mList.
void QRNItemC::SetListVal(const stx::Variant& list) {
  mList.clear();
  if (!list.IsArray()) return;
  const auto& a = list.AsArray();
  mList.reserve(a.size());
  for (const auto& e : a) mList.push_back(stx::CStr(e));
}

bool QRNItemC::NumberFromText(std::string_view given, stx::Variant& v, std::string& text) const {
  // A comma stands for the decimal point: a refused "21,5" would leave the operator no way to the value. The text
  // kept is the one with the point, as the editor shows it.
  const std::string own = stx::TypedDecimal(given);
  const std::string_view s = own;
  const auto n = stx::ParseNumber(s);
  if (!n) return false;
  switch (mVarDsc) {
    case kSingle: {
      auto f = stx::CSng(n->value);
      if (!f) return false;
      v = stx::Variant(*f);
      break;
    }
    case kDouble:
      v = stx::Variant(n->value);
      break;
    case kDecimal: {
      // Read from the text and not from n->value, as a double could not hold all the digits of a
      // Decimal.
      auto d = stx::Decimal::FromString(s);
      if (!d) return false;
      v = stx::Variant(*d);
      break;
    }
    default:
      // Whole-number and hex rows rewrite the text from the converted number: "2,5" in an Integer
      // row is stored as 2 and shown as "2", while 40000 overflows and is refused.
      return NumberOfKind(mVarDsc, n->value, v, text);
  }
  // The operator's own writing of a real number stays.
  text.assign(TrimView(s));
  return true;
}

bool QRNItemC::NumberFromValue(const stx::Variant& given, stx::Variant& v, std::string& text) const {
  // Gate for all the kinds below, Yes/No included; a value that does not read as a number is
  // refused before any conversion.
  if (!stx::IsNumeric(given)) return false;
  if (mVarDsc == kYesNo) {
    const auto b = stx::CBool(given);
    if (!b) return false;
    v = stx::Variant(*b);
    text = *b ? kYes : kNo;
    return true;
  }
  double real = 0;
  switch (mVarDsc) {
    case kSingle: {
      auto f = stx::CSng(given);
      if (!f) return false;
      v = stx::Variant(*f);
      // Taken from the narrowed Single, so formatted text shows the number the row really holds.
      real = *f;
      if (mFloatFormat < 0) {
        text = stx::CStr(*f);
        return true;
      }
      break;
    }
    case kDouble: {
      auto d = stx::CDbl(given);
      if (!d) return false;
      v = stx::Variant(*d);
      real = *d;
      if (mFloatFormat < 0) {
        text = stx::CStr(*d);
        return true;
      }
      break;
    }
    case kDecimal: {
      auto d = stx::CDec(given);
      if (!d) return false;
      v = stx::Variant(*d);
      // The double serves only the formatting below; v keeps the exact Decimal.
      real = d->ToDouble();
      if (mFloatFormat < 0) {
        text = d->ToString();
        return true;
      }
      break;
    }
    default: {
      // Whole-number rows take the value as CLng / CInt would: an exact kind keeps its exact value.
      const auto x = stx::CDbl(given);
      if (!x) return false;
      return NumberOfKind(mVarDsc, *x, v, text);
    }
  }
  // Reached by the real kinds with FloatFormat 0 to 12. Only the text is shortened; the value
  // keeps its full precision.
  text = SplPubV::FormatSignif(real, mFloatFormat);
  return true;
}

bool QRNItemC::TextValid(std::string& s, stx::Variant& v) const {
  // An untyped row accepts whatever is typed but keeps none of it: the cleared text falls into the
  // empty case below.
  if (mVarDsc == kNone) s.clear();
  if (s.empty()) {
    v = stx::Variant();
    return true;
  }
  if (IsListCode(mVarDsc)) {
    // The match is exact, case included, and the first of equal entries wins. With the list "Имп",
    // "Ток" the text "Ток" gives 1 and "ток" gives -1; the unmatched text is still accepted and
    // stays in s.
    const auto it = std::find(mList.begin(), mList.end(), s);
    v = stx::Variant::FromLong(it == mList.end() ? -1 : static_cast<std::int32_t>(it - mList.begin()));
    return true;
  }
  if (IsTextCode(mVarDsc)) {
    v = stx::Variant(s);
    return true;
  }
  // Results gather in locals and reach v and s only at the end, which keeps the caller's arguments
  // intact on refusal.
  stx::Variant nv;
  std::string text;
  if (IsNumberCode(mVarDsc)) {
    if (!NumberFromText(s, nv, text)) return false;
  } else if (mVarDsc == kYesNo) {
    bool yes;
    // A number means Yes when it rounds to something other than 0: "5" is Yes, "0.4" is No. Other
    // text is Yes only if it reads "ДА" in either case, and No otherwise, so a non-empty text is
    // never refused here.
    if (const auto n = stx::ParseNumber(s)) {
      const auto l = stx::CLng(n->value);
      yes = l && *l != 0;
    } else {
      yes = stx::StrComp(TrimView(s), "ДА", stx::CompareMode::Text) == 0;
    }
    nv = stx::Variant(yes);
    text = yes ? kYes : kNo;
  } else {  // date rows
    // "*" stands for the present moment, taken as its text (so to the second).
    const std::optional<stx::Date> d = stx::CDate(
        TrimView(s) == "*" ? stx::Variant(stx::DateToString(stx::Now())) : stx::Variant(std::string_view(s)));
    if (!d) return false;
    DateOfKind(mVarDsc, *d, nv, text);
  }
  v = std::move(nv);
  s = std::move(text);
  return true;
}

bool QRNItemC::DateFromValue(const stx::Variant& given, stx::Variant& v, std::string& text) const {
  // Numbers pass as well as dates and count as days with a fraction: in a time row 0.25 becomes
  // 06:00:00.
  if (!stx::IsNumeric(given) && !stx::IsDate(given)) return false;
  const auto d = stx::CDate(given);
  if (!d) return false;
  DateOfKind(mVarDsc, *d, v, text);
  return true;
}

bool QRNItemC::ValueValid(stx::Variant& v, std::string& s) const {
  if (mVarDsc == kNone) v = stx::Variant();
  if (v.IsEmpty()) {
    s.clear();
    return true;
  }
  if (IsListCode(mVarDsc)) {
    if (!stx::IsNumeric(v)) return false;
    const auto n = stx::CLng(v);
    if (!n) return false;
    // An index outside the list is accepted as -1, not refused: with two entries 1 picks the
    // second and 2 gives -1. In that case s stays as the caller passed it.
    if (*n >= 0 && static_cast<std::size_t>(*n) < mList.size()) {
      s = mList[static_cast<std::size_t>(*n)];
      v = stx::Variant::FromLong(*n);
    } else {
      v = stx::Variant::FromLong(-1);
    }
    return true;
  }
  if (IsTextCode(mVarDsc)) {
    auto t = stx::TryCStr(v);
    if (!t) return false;
    // The copy into s must precede the move, which leaves *t without a dependable content.
    s = *t;
    v = stx::Variant(std::move(*t));
    return true;
  }
  stx::Variant nv;
  std::string text;
  // Yes/No joins the numbers here because NumberFromValue handles it as its first case; the codes
  // left over are the date kinds.
  if (IsNumberCode(mVarDsc) || mVarDsc == kYesNo) {
    if (!NumberFromValue(v, nv, text)) return false;
  } else {
    if (!DateFromValue(v, nv, text)) return false;
  }
  v = std::move(nv);
  s = std::move(text);
  return true;
}
