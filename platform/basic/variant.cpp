/*
 * Implements the conversions, comparison and text forms of a value whose kind is known only at run
 * time. Whole numbers, Booleans, Currency and Decimal can travel as an exact Decimal through
 * ExactValue, while Single, Double and Date travel as a double through NumberValue. CInt, CLng,
 * CByte and CSng fall back on CDbl and then on the range checks of numeric.h, and ChangeType picks
 * among the conversions by type code. Failure is handed up as nullopt, and no state is kept
 * between calls.
 */
#include "platform/basic/variant.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace stx {
namespace {

using u128 = unsigned __int128;

// Joins the three 32-bit parts into one 96-bit whole number, hi on top: mid 1 and lo 0 give
// 4294967296. Sign and scale are left out, so callers must take them from the Decimal themselves.
u128 MagnitudeOf(const Decimal& d) {
  return (static_cast<u128>(d.hi) << 64) | (static_cast<u128>(d.mid) << 32) | d.lo;
}

// Inverse of MagnitudeOf. The casts keep only the low 96 bits, so m must stay below 2^96; a
// Currency magnitude is at most 2^63.
Decimal DecimalOfMagnitude(u128 m, int scale, bool negative) {
  return Decimal::FromParts(static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(m >> 32),
                            static_cast<std::uint32_t>(m >> 64), scale, negative);
}

// Brings d to a whole number of ten-thousandths: 1.5 held as 15 at scale 1 takes three passes of
// the loop and becomes 15000. Gives nullopt when the result does not fit the signed 64 bits of a
// Currency.
std::optional<Currency> CurrencyFromDecimal(const Decimal& d) {
  const Decimal r = d.Rounded(4);
  u128 m = MagnitudeOf(r);
  for (int s = r.scale; s < 4; ++s) {
    m *= 10;
    // Past 2^64 the value already exceeds either limit below, and further passes only make it
    // larger.
    if (m > (static_cast<u128>(1) << 64)) return std::nullopt;
  }
  // The negative side reaches one step further: magnitude 9223372036854775808 is accepted with a
  // minus sign and refused without one.
  const u128 limit = r.negative ? static_cast<u128>(INT64_MAX) + 1 : static_cast<u128>(INT64_MAX);
  if (m > limit) return std::nullopt;
  Currency c;
  // INT64_MIN has no positive counterpart in 64 bits, so it is set directly instead of by cast and
  // negation.
  if (r.negative)
    c.scaled = m == static_cast<u128>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<std::int64_t>(m);
  else
    c.scaled = static_cast<std::int64_t>(m);
  return c;
}

Decimal DecimalOfCurrency(Currency c) {
  const bool neg = c.scaled < 0;
  // Negating INT64_MIN would overflow, so 1 is added before the negation and again after it in 128
  // bits: -5 goes to -4, 4, then 5.
  const u128 m = neg ? static_cast<u128>(-(c.scaled + 1)) + 1 : static_cast<u128>(c.scaled);
  return DecimalOfMagnitude(m, 4, neg);
}

// Kinds that ExactValue turns into a Decimal without passing through floating point; Empty belongs
// here because it counts as 0. A kind added here needs its own case in ExactValue, or it would
// silently become 0.
bool IsExactKind(Variant::Kind k) {
  switch (k) {
    case Variant::Kind::Integer: case Variant::Kind::Long: case Variant::Kind::Byte: case Variant::Kind::Boolean:
    case Variant::Kind::Currency: case Variant::Kind::Decimal: case Variant::Kind::Empty:
      return true;
    default: return false;
  }
}

// Value of a number kind (or Empty) as a Decimal; only for exact kinds.
Decimal ExactValue(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Integer: return Decimal::FromInt(v.AsInteger());
    case Variant::Kind::Long: return Decimal::FromInt(v.AsLong());
    case Variant::Kind::Byte: return Decimal::FromInt(v.AsByte());
    case Variant::Kind::Boolean: return Decimal::FromInt(v.AsBoolean() ? -1 : 0);
    case Variant::Kind::Currency: return DecimalOfCurrency(v.AsCurrency());
    case Variant::Kind::Decimal: return v.AsDecimal();
    default: return Decimal{};
  }
}

// Value of a number kind (or Empty) as a double.
double NumberValue(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Integer: return v.AsInteger();
    case Variant::Kind::Long: return v.AsLong();
    case Variant::Kind::Byte: return v.AsByte();
    case Variant::Kind::Boolean: return v.AsBoolean() ? -1.0 : 0.0;
    case Variant::Kind::Single: return static_cast<double>(v.AsSingle());
    case Variant::Kind::Double: return v.AsDouble();
    case Variant::Kind::Date: return v.AsDate();
    case Variant::Kind::Currency: return v.AsCurrency().ToDouble();
    case Variant::Kind::Decimal: return v.AsDecimal().ToDouble();
    // Right for Empty, but Null, texts and objects would land here too, so callers must sort those
    // out first.
    default: return 0.0;
  }
}

// Equality is tested on its own rather than assumed when neither side is smaller, since a NaN
// fails all three tests and must not pass as equal.
template <class T>
VarCmp Order(T a, T b) {
  if (a < b) return VarCmp::Lt;
  if (b < a) return VarCmp::Gt;
  if (a == b) return VarCmp::Eq;
  return VarCmp::Mismatch;  // NaN
}

VarCmp CompareNumbers(const Variant& a, const Variant& b) {
  const auto ka = a.kind(), kb = b.kind();
  if (IsExactKind(ka) && IsExactKind(kb)) {
    const auto o = ExactValue(a) <=> ExactValue(b);
    return o < 0 ? VarCmp::Lt : (o > 0 ? VarCmp::Gt : VarCmp::Eq);
  }
  // a Double meeting a Single is first rounded to Single precision
  if (ka == Variant::Kind::Single && kb == Variant::Kind::Double)
    return Order(a.AsSingle(), static_cast<float>(b.AsDouble()));
  if (ka == Variant::Kind::Double && kb == Variant::Kind::Single)
    return Order(static_cast<float>(a.AsDouble()), b.AsSingle());
  // A Single against an exact kind also ends here: Single 0.1 widens to about 0.10000000149 and so
  // ranks above Decimal 0.1.
  return Order(NumberValue(a), NumberValue(b));
}

// The kind ParseNumber found is dropped, but its effect on the value stays: &HFFFF arrives as -1
// and &H10000 as 65536.
std::optional<double> TextToDouble(const std::string& s) {
  auto n = ParseNumber(s);
  if (!n) return std::nullopt;
  return n->value;
}

// Folds A to Z by adding 32; other bytes, such as those of UTF-8 sequences, must match exactly.
// The length check comes first and keeps b[i] within bounds.
bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The upper bound is excluded, so 2958465.75 still passes. A NaN fails the comparisons and counts
// as out of range.
bool InDateRange(double d) { return d >= kMinDate && d < 2958466.0; }

}  // namespace

Object::~Object() = default;

// ---- Currency ----

std::optional<Currency> Currency::FromDouble(double v) {
  auto d = Decimal::FromDouble(v);
  if (!d) return std::nullopt;
  return CurrencyFromDecimal(*d);
}

std::string Currency::ToString() const { return DecimalOfCurrency(*this).ToString(); }

// ---- Variant ----

Variant Variant::Null() noexcept {
  Variant v;
  v.v_.emplace<NullTag>();
  return v;
}

// The DateTag is what tells a date from a Double. No public constructor stores one, so a date must
// be built here.
Variant Variant::FromDate(Date d) noexcept {
  Variant v;
  v.v_.emplace<DateTag>(DateTag{d});
  return v;
}

Variant Variant::Error(std::int32_t code) noexcept {
  Variant v;
  v.v_.emplace<ErrorTag>(ErrorTag{code});
  return v;
}

int Variant::VarType() const noexcept {
  switch (kind()) {
    case Kind::Empty: return vbEmpty;
    case Kind::Null: return vbNull;
    case Kind::Integer: return vbInteger;
    case Kind::Long: return vbLong;
    case Kind::Single: return vbSingle;
    case Kind::Double: return vbDouble;
    case Kind::Currency: return vbCurrency;
    case Kind::Date: return vbDate;
    case Kind::String: return vbString;
    case Kind::Object: return vbObject;
    case Kind::Error: return vbError;
    case Kind::Boolean: return vbBoolean;
    case Kind::Decimal: return vbDecimal;
    case Kind::Byte: return vbByte;
    case Kind::Array: return vbArray + vbVariant;
  }
  // Reached only when no case matches, as for a std::variant left valueless by an exception, whose
  // index is none of the kinds.
  return vbEmpty;
}

std::string_view Variant::TypeName() const noexcept {
  switch (kind()) {
    case Kind::Empty: return "Empty";
    case Kind::Null: return "Null";
    case Kind::Integer: return "Integer";
    case Kind::Long: return "Long";
    case Kind::Single: return "Single";
    case Kind::Double: return "Double";
    case Kind::Currency: return "Currency";
    case Kind::Date: return "Date";
    case Kind::String: return "String";
    // An empty reference still has the VarType vbObject; only the name sets it apart.
    case Kind::Object: return std::get<ObjectRef>(v_) ? "Object" : "Nothing";
    case Kind::Error: return "Error";
    case Kind::Boolean: return "Boolean";
    case Kind::Decimal: return "Decimal";
    case Kind::Byte: return "Byte";
    case Kind::Array: return "Variant()";
  }
  return "Empty";
}

// Takes in Date and leaves out Empty, the reverse of IsNumeric for these two kinds.
bool Variant::IsNumberKind() const noexcept {
  switch (kind()) {
    case Kind::Integer: case Kind::Long: case Kind::Single: case Kind::Double: case Kind::Currency:
    case Kind::Date: case Kind::Boolean: case Kind::Decimal: case Kind::Byte:
      return true;
    default: return false;
  }
}

// Where assert is compiled out, a wrong kind makes std::get throw std::bad_variant_access, here
// and in the accessors below, so check kind() first.
std::int16_t Variant::AsInteger() const { assert(kind() == Kind::Integer); return std::get<std::int16_t>(v_); }
std::int32_t Variant::AsLong() const { assert(kind() == Kind::Long); return std::get<std::int32_t>(v_); }
float Variant::AsSingle() const { assert(kind() == Kind::Single); return std::get<float>(v_); }
double Variant::AsDouble() const { assert(kind() == Kind::Double); return std::get<double>(v_); }
Currency Variant::AsCurrency() const { assert(kind() == Kind::Currency); return std::get<Currency>(v_); }
Date Variant::AsDate() const { assert(kind() == Kind::Date); return std::get<DateTag>(v_).v; }
// The reference points into this Variant and must not be used after the Variant is given another
// value or destroyed.
const std::string& Variant::AsString() const { assert(kind() == Kind::String); return std::get<std::string>(v_); }
const ObjectRef& Variant::AsObject() const { assert(kind() == Kind::Object); return std::get<ObjectRef>(v_); }
std::int32_t Variant::AsError() const { assert(kind() == Kind::Error); return std::get<ErrorTag>(v_).code; }
bool Variant::AsBoolean() const { assert(kind() == Kind::Boolean); return std::get<bool>(v_); }
const Decimal& Variant::AsDecimal() const { assert(kind() == Kind::Decimal); return std::get<Decimal>(v_); }
std::uint8_t Variant::AsByte() const { assert(kind() == Kind::Byte); return std::get<std::uint8_t>(v_); }
const Variant::Array& Variant::AsArray() const { assert(kind() == Kind::Array); return std::get<Array>(v_); }
Variant::Array& Variant::AsArray() { assert(kind() == Kind::Array); return std::get<Array>(v_); }

bool Variant::Same(const Variant& o) const {
  if (kind() != o.kind()) return false;
  switch (kind()) {
    case Kind::Empty: case Kind::Null: return true;
    case Kind::Integer: return AsInteger() == o.AsInteger();
    case Kind::Long: return AsLong() == o.AsLong();
    case Kind::Single: {
      const float a = AsSingle(), b = o.AsSingle();
      // Equal bits make a NaN the same as itself, which == would deny; == in turn matches 0.0 and
      // -0.0, whose bits differ.
      return std::memcmp(&a, &b, sizeof a) == 0 || a == b;
    }
    case Kind::Double: {
      const double a = AsDouble(), b = o.AsDouble();
      return std::memcmp(&a, &b, sizeof a) == 0 || a == b;
    }
    case Kind::Date: {
      const double a = AsDate(), b = o.AsDate();
      return std::memcmp(&a, &b, sizeof a) == 0 || a == b;
    }
    case Kind::Currency: return AsCurrency() == o.AsCurrency();
    case Kind::String: return AsString() == o.AsString();
    case Kind::Object: return AsObject() == o.AsObject();
    case Kind::Error: return AsError() == o.AsError();
    case Kind::Boolean: return AsBoolean() == o.AsBoolean();
    case Kind::Decimal: {
      const Decimal& a = AsDecimal();
      const Decimal& b = o.AsDecimal();
      // Compares the representation, not the value: 15 at scale 1 and 150 at scale 2 differ here
      // although both are 1.5.
      return a.lo == b.lo && a.mid == b.mid && a.hi == b.hi && a.scale == b.scale && a.negative == b.negative;
    }
    case Kind::Byte: return AsByte() == o.AsByte();
    case Kind::Array: {
      const Array& a = AsArray();
      const Array& b = o.AsArray();
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!a[i].Same(b[i])) return false;
      return true;
    }
  }
  return false;
}

// ---- inspection ----

bool IsNumeric(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Empty: case Variant::Kind::Integer: case Variant::Kind::Long: case Variant::Kind::Single:
    case Variant::Kind::Double: case Variant::Kind::Currency: case Variant::Kind::Boolean:
    case Variant::Kind::Decimal: case Variant::Kind::Byte:
      return true;
    case Variant::Kind::String: return IsNumeric(std::string_view(v.AsString()));
    default: return false;
  }
}

// A number gives false here even though CDate accepts it as a serial, so this does not predict
// whether CDate succeeds.
bool IsDate(const Variant& v) {
  if (v.kind() == Variant::Kind::Date) return true;
  if (v.kind() == Variant::Kind::String) return ParseDate(v.AsString()).has_value();
  return false;
}

// ---- conversions ----

std::optional<double> CDbl(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Empty: return 0.0;
    case Variant::Kind::String: return TextToDouble(v.AsString());
    default:
      // The check guards NumberValue, whose default of 0 would otherwise turn Null, an object, an
      // array or an Error into a valid number.
      if (v.IsNumberKind()) return NumberValue(v);
      return std::nullopt;
  }
}

// Currency and Decimal go through ToInt64 and never become a double. Other kinds go through CDbl:
// a Long 40000 becomes 40000.0 and then fails the 16-bit range.
std::optional<std::int16_t> CInt(const Variant& v) {
  if (v.kind() == Variant::Kind::Currency || v.kind() == Variant::Kind::Decimal) {
    auto i = ExactValue(v).ToInt64();
    if (!i || *i < -32768 || *i > 32767) return std::nullopt;
    return static_cast<std::int16_t>(*i);
  }
  auto d = CDbl(v);
  if (!d) return std::nullopt;
  // *d is a double, so the numeric.h overload matches exactly and is chosen over this function,
  // which would need an implicit Variant.
  return CInt(*d);
}

std::optional<std::int32_t> CLng(const Variant& v) {
  if (v.kind() == Variant::Kind::Currency || v.kind() == Variant::Kind::Decimal) {
    auto i = ExactValue(v).ToInt64();
    if (!i || *i < INT32_MIN || *i > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(*i);
  }
  auto d = CDbl(v);
  if (!d) return std::nullopt;
  return CLng(*d);
}

std::optional<std::uint8_t> CByte(const Variant& v) {
  if (v.kind() == Variant::Kind::Currency || v.kind() == Variant::Kind::Decimal) {
    auto i = ExactValue(v).ToInt64();
    if (!i || *i < 0 || *i > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*i);
  }
  // A Boolean True is -1 by now and is refused as out of range for a Byte, while False gives 0.
  auto d = CDbl(v);
  if (!d) return std::nullopt;
  return CByte(*d);
}

std::optional<float> CSng(const Variant& v) {
  if (v.kind() == Variant::Kind::Single) return v.AsSingle();
  auto d = CDbl(v);
  if (!d) return std::nullopt;
  return CSng(*d);
}

std::optional<Currency> CCur(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Currency: return v.AsCurrency();
    case Variant::Kind::Decimal: return CurrencyFromDecimal(v.AsDecimal());
    // Text goes straight to Decimal, because a double holds about 15 to 17 significant digits and
    // a Currency can need 19.
    case Variant::Kind::String: {
      auto d = Decimal::FromString(v.AsString());
      if (!d) return std::nullopt;
      return CurrencyFromDecimal(*d);
    }
    case Variant::Kind::Single: {
      auto d = Decimal::FromSingle(v.AsSingle());
      if (!d) return std::nullopt;
      return CurrencyFromDecimal(*d);
    }
    default: {
      // Integer, Long, Byte, Boolean and Empty leave here. Double and Date go on to FromDouble,
      // and the kinds without a number stop at the nullopt of CDbl.
      if (IsExactKind(v.kind())) return CurrencyFromDecimal(ExactValue(v));
      auto d = CDbl(v);
      if (!d) return std::nullopt;
      return Currency::FromDouble(*d);
    }
  }
}

std::optional<Decimal> CDec(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::String: return Decimal::FromString(v.AsString());
    case Variant::Kind::Single: return Decimal::FromSingle(v.AsSingle());
    case Variant::Kind::Double: return Decimal::FromDouble(v.AsDouble());
    case Variant::Kind::Date: return Decimal::FromDouble(v.AsDate());
    default:
      // Empty passes as 0; Null, objects, arrays and Errors are not exact kinds and fail.
      if (IsExactKind(v.kind())) return ExactValue(v);
      return std::nullopt;
  }
}

std::optional<Date> CDate(const Variant& v) {
  double d;
  switch (v.kind()) {
    case Variant::Kind::Date: return v.AsDate();
    case Variant::Kind::String: {
      // The date reading comes first, so a text that ParseDate takes is not tried as a serial. It
      // returns at once; only serials go on to the range check below.
      if (auto pd = ParseDate(v.AsString())) return pd;
      auto n = TextToDouble(v.AsString());
      if (!n) return std::nullopt;
      d = *n;
      break;
    }
    default: {
      auto n = CDbl(v);
      if (!n) return std::nullopt;
      d = *n;
    }
  }
  if (!InDateRange(d)) return std::nullopt;
  return d;
}

std::optional<bool> CBool(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Boolean: return v.AsBoolean();
    case Variant::Kind::String: {
      const std::string t = Trim(v.AsString());
      // The words are tried before the number parser, which would refuse them. Among numeric
      // texts, 0.0 gives False and -3 gives True.
      if (EqualsIgnoreCaseAscii(t, "True") || EqualsIgnoreCaseAscii(t, "#TRUE#")) return true;
      if (EqualsIgnoreCaseAscii(t, "False") || EqualsIgnoreCaseAscii(t, "#FALSE#")) return false;
      auto n = TextToDouble(t);
      if (!n) return std::nullopt;
      return *n != 0;
    }
    case Variant::Kind::Currency: case Variant::Kind::Decimal: return !ExactValue(v).IsZero();
    default: {
      auto n = CDbl(v);
      if (!n) return std::nullopt;
      return *n != 0;
    }
  }
}

std::optional<std::string> TryCStr(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Empty: return std::string();
    case Variant::Kind::Null: case Variant::Kind::Object: case Variant::Kind::Array: return std::nullopt;
    case Variant::Kind::Integer: return std::to_string(v.AsInteger());
    case Variant::Kind::Long: return std::to_string(v.AsLong());
    case Variant::Kind::Byte: return std::to_string(v.AsByte());
    case Variant::Kind::Single: return CStr(v.AsSingle());
    case Variant::Kind::Double: return CStr(v.AsDouble());
    case Variant::Kind::Currency: return v.AsCurrency().ToString();
    case Variant::Kind::Decimal: return v.AsDecimal().ToString();
    case Variant::Kind::Date: return DateToString(v.AsDate());
    case Variant::Kind::String: return v.AsString();
    case Variant::Kind::Boolean: return std::string(v.AsBoolean() ? "True" : "False");
    case Variant::Kind::Error: return "Error " + std::to_string(v.AsError());
  }
  return std::nullopt;
}

// Null, objects and arrays give the same empty text as Empty; call TryCStr where the difference
// matters.
std::string CStr(const Variant& v) {
  auto s = TryCStr(v);
  return s ? std::move(*s) : std::string();
}

std::optional<Variant> ChangeType(const Variant& v, int vbType) {
  // The kind of the result follows from the type inside the optional, through the constructors of
  // Variant: an int16_t makes an Integer, a bool a Boolean.
  auto wrap = [](auto opt) -> std::optional<Variant> {
    if (!opt) return std::nullopt;
    return Variant(*opt);
  };
  switch (vbType) {
    // This target and the next ignore v, so they succeed whatever it holds.
    case vbEmpty: return Variant();
    case vbNull: return Variant::Null();
    case vbInteger: return wrap(CInt(v));
    case vbLong: {
      auto l = CLng(v);
      if (!l) return std::nullopt;
      return Variant::FromLong(*l);
    }
    case vbSingle: return wrap(CSng(v));
    case vbDouble: return wrap(CDbl(v));
    case vbCurrency: return wrap(CCur(v));
    case vbDate: {
      auto d = CDate(v);
      if (!d) return std::nullopt;
      return Variant::FromDate(*d);
    }
    case vbString: return wrap(TryCStr(v));
    case vbBoolean: return wrap(CBool(v));
    case vbDecimal: return wrap(CDec(v));
    case vbByte: return wrap(CByte(v));
    // Nothing is converted into an Error; one that is already there passes through.
    case vbError:
      if (v.IsError()) return v;
      return std::nullopt;
    default: return std::nullopt;
  }
}

// ---- comparison ----

VarCmp VarCompare(const Variant& a, const Variant& b, CompareMode mode) {
  using K = Variant::Kind;
  const K ka = a.kind(), kb = b.kind();
  // Tested before the rest, so Null against an object or an array gives Null and not Mismatch.
  if (ka == K::Null || kb == K::Null) return VarCmp::Null;
  if (ka == K::Object || kb == K::Object) {
    // Equality is that of the pointers, so two empty references are equal as well.
    if (ka == K::Object && kb == K::Object && a.AsObject() == b.AsObject()) return VarCmp::Eq;
    return VarCmp::Mismatch;
  }
  // Even an array or an Error compared with itself gives Mismatch; Same is the test for those.
  if (ka == K::Array || kb == K::Array || ka == K::Error || kb == K::Error) return VarCmp::Mismatch;
  if (ka == K::Empty && kb == K::Empty) return VarCmp::Eq;
  const bool sa = ka == K::String, sb = kb == K::String;
  if (sa || sb) {
    // The cast holds only as long as StrComp returns exactly -1, 0 or 1, the codes of Lt, Eq and
    // Gt.
    if (sa && sb) return static_cast<VarCmp>(StrComp(a.AsString(), b.AsString(), mode));
    if (ka == K::Empty) return static_cast<VarCmp>(StrComp("", b.AsString(), mode));
    if (kb == K::Empty) return static_cast<VarCmp>(StrComp(a.AsString(), "", mode));
    // a number and a text: the number is the smaller
    return sa ? VarCmp::Gt : VarCmp::Lt;
  }
  // Only number kinds and at most one Empty get this far. Empty counts as 0 and so equals False or
  // a Currency of 0.
  return CompareNumbers(a, b);
}

// False also covers Null and Mismatch, so it does not prove that the two values can be ordered.
bool VarEqual(const Variant& a, const Variant& b, CompareMode mode) { return VarCompare(a, b, mode) == VarCmp::Eq; }

}  // namespace stx
