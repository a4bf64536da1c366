#pragma once
// The one Variant of the system: VB's variant value with VB's conversions and comparisons, without a locale.
//
// Kinds and their VarType codes: Empty 0, Null 1, Integer 2 (16-bit), Long 3 (32-bit), Single 4, Double 5,
// Currency 6 (64-bit, 4 decimals), Date 7, String 8 (UTF-8), Object 9 (shared reference to stx::Object), Error 10,
// Boolean 11, Decimal 14, Byte 17; an array (a vector of Variant) has VarType vbArray + vbVariant = 8204.
// Numbers live inline (no heap); texts use std::string (short ones stay inline).
//
// Conversions (CInt, CLng, CSng, CDbl, CCur, CDec, CDate, CBool, CByte) return std::nullopt where VB raises an
// error: Null, an object or an array, a text that is not a number (or date / Boolean word), overflow. Texts become
// numbers by the "." rule of numeric.h. Booleans are -1 / 0 as numbers and "True" / "False" as text. Empty is 0,
// "" and False.
//
// Comparison (VarCompare): Empty equals Empty, 0 and ""; numbers of every kind (Integer, Long, Single, Double,
// Currency, Decimal, Date, Boolean, Byte) compare by value, a Double being rounded to Single precision first when
// it meets a Single; texts compare exactly (case-sensitive, in code-point order) or case-insensitively in Text
// mode; a number and a text are unequal (the number is the smaller); Null against anything gives VarCmp::Null;
// objects, arrays and Error values give VarCmp::Mismatch except that an object equals the same object.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/basic/datetime.h"
#include "platform/basic/decimal.h"
#include "platform/basic/numeric.h"
#include "platform/text/vbstring.h"

namespace stx {

// Base of everything a Variant can reference (VB's Object).
class Object {
 public:
  virtual ~Object();
};
using ObjectRef = std::shared_ptr<Object>;

enum VbVarType : int {
  vbEmpty = 0, vbNull = 1, vbInteger = 2, vbLong = 3, vbSingle = 4, vbDouble = 5, vbCurrency = 6, vbDate = 7,
  vbString = 8, vbObject = 9, vbError = 10, vbBoolean = 11, vbVariant = 12, vbDataObject = 13, vbDecimal = 14,
  vbByte = 17, vbArray = 8192
};

// Currency: the value times 10000.
struct Currency {
  std::int64_t scaled = 0;
  static constexpr std::int64_t kScale = 10000;
  double ToDouble() const { return static_cast<double>(scaled) / kScale; }
  // Rounded half to even to 4 decimals; nullopt outside +-922337203685477.5807 or for NaN.
  static std::optional<Currency> FromDouble(double v);
  std::string ToString() const;  // as CStr: up to 4 decimals, trailing zeros dropped
  friend bool operator==(Currency a, Currency b) { return a.scaled == b.scaled; }
};

class Variant {
 public:
  enum class Kind : std::uint8_t {
    Empty, Null, Integer, Long, Single, Double, Currency, Date, String, Object, Error, Boolean, Decimal, Byte, Array
  };
  using Array = std::vector<Variant>;

  Variant() noexcept = default;  // Empty
  Variant(std::int16_t v) noexcept : v_(v) {}
  Variant(int v) noexcept : v_(static_cast<std::int32_t>(v)) {}   // Long (int is 32-bit here)
  Variant(float v) noexcept : v_(v) {}
  Variant(double v) noexcept : v_(v) {}
  Variant(bool v) noexcept : v_(v) {}
  Variant(std::uint8_t v) noexcept : v_(v) {}
  Variant(Currency v) noexcept : v_(v) {}
  Variant(Decimal v) noexcept : v_(v) {}
  Variant(const char* s) : v_(std::string(s ? s : "")) {}
  Variant(std::string s) noexcept : v_(std::move(s)) {}
  Variant(std::string_view s) : v_(std::string(s)) {}
  Variant(Array a) : v_(std::move(a)) {}
  Variant(ObjectRef o) noexcept : v_(std::move(o)) {}
  template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T> && !std::is_same_v<T, Object>>>
  Variant(std::shared_ptr<T> o) noexcept : v_(ObjectRef(std::move(o))) {}

  static Variant Null() noexcept;
  static Variant FromDate(Date d) noexcept;
  static Variant Error(std::int32_t code) noexcept;   // VB's CVErr
  static Variant FromLong(std::int32_t v) noexcept { return Variant(static_cast<int>(v)); }

  Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
  // VB's VarType code (8204 for an array).
  int VarType() const noexcept;
  // VB's TypeName: "Empty", "Null", "Integer", "Long", "Single", "Double", "Currency", "Date", "String", "Object",
  // "Nothing" (an empty object reference), "Error", "Boolean", "Decimal", "Byte", "Variant()".
  std::string_view TypeName() const noexcept;

  bool IsEmpty() const noexcept { return kind() == Kind::Empty; }
  bool IsNull() const noexcept { return kind() == Kind::Null; }
  bool IsString() const noexcept { return kind() == Kind::String; }
  bool IsObject() const noexcept { return kind() == Kind::Object; }
  bool IsArray() const noexcept { return kind() == Kind::Array; }
  bool IsError() const noexcept { return kind() == Kind::Error; }
  // A number kind: Integer, Long, Single, Double, Currency, Decimal, Date, Boolean or Byte.
  bool IsNumberKind() const noexcept;

  // Direct access; each requires the matching kind (checked by assert in debug builds).
  std::int16_t AsInteger() const;
  std::int32_t AsLong() const;
  float AsSingle() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  Date AsDate() const;
  const std::string& AsString() const;
  const ObjectRef& AsObject() const;
  std::int32_t AsError() const;
  bool AsBoolean() const;
  const Decimal& AsDecimal() const;
  std::uint8_t AsByte() const;
  const Array& AsArray() const;
  Array& AsArray();
  // The object cast to T, or nullptr when not an object of that class.
  template <class T>
  std::shared_ptr<T> ObjectAs() const {
    if (kind() != Kind::Object) return nullptr;
    return std::dynamic_pointer_cast<T>(std::get<ObjectRef>(v_));
  }

  // Same kind and same stored value (1 Integer and 1 Long differ; two NaN Doubles are the same). For tests and
  // containers; VB's "=" is VarCompare.
  bool Same(const Variant& other) const;

 private:
  struct NullTag { bool operator==(const NullTag&) const = default; };
  struct DateTag { double v; };
  struct ErrorTag { std::int32_t code; };
  // Order matches Kind.
  std::variant<std::monostate, NullTag, std::int16_t, std::int32_t, float, double, Currency, DateTag, std::string,
               ObjectRef, ErrorTag, bool, Decimal, std::uint8_t, Array>
      v_;
};

// ---- VB's inspection functions ----
inline bool IsEmpty(const Variant& v) { return v.IsEmpty(); }
inline bool IsNull(const Variant& v) { return v.IsNull(); }
inline bool IsObject(const Variant& v) { return v.IsObject(); }
inline bool IsArray(const Variant& v) { return v.IsArray(); }
inline int VarType(const Variant& v) { return v.VarType(); }
inline std::string_view TypeName(const Variant& v) { return v.TypeName(); }
// IsNumeric: numbers, Booleans and Empty; texts the number parser accepts. A Date is not numeric (as VB).
bool IsNumeric(const Variant& v);
// IsDate: a Date, or a text ParseDate accepts.
bool IsDate(const Variant& v);

// ---- conversions ----
std::optional<std::int16_t> CInt(const Variant& v);
std::optional<std::int32_t> CLng(const Variant& v);
std::optional<float> CSng(const Variant& v);
std::optional<double> CDbl(const Variant& v);
std::optional<Currency> CCur(const Variant& v);
std::optional<Decimal> CDec(const Variant& v);
// CDate: a Date as is; a number as its serial (in the valid range); a text as a date/time (ParseDate) or else as a
// number; Empty is 0.
std::optional<Date> CDate(const Variant& v);
// CBool: a number is True when not 0; a text "True"/"False" (any case, blanks around) or a numeric text.
std::optional<bool> CBool(const Variant& v);
std::optional<std::uint8_t> CByte(const Variant& v);
// CStr: the text of each kind as VB gives it (Single 7 digits, Double 15, Date by DateToString, Boolean
// "True"/"False", Empty ""). Null, objects and arrays have no text: "" here, nullopt from TryCStr.
std::string CStr(const Variant& v);
std::optional<std::string> TryCStr(const Variant& v);
// CVar-style changes of kind (VariantChangeType): nullopt when the conversion fails. Target is a VbVarType code
// of a scalar kind (vbEmpty .. vbByte, not vbObject / vbVariant / vbArray).
std::optional<Variant> ChangeType(const Variant& v, int vbType);

// ---- comparison ----
enum class VarCmp : std::int8_t { Lt = -1, Eq = 0, Gt = 1, Null = 2, Mismatch = 3 };
VarCmp VarCompare(const Variant& a, const Variant& b, CompareMode mode = CompareMode::Binary);
// True only for VarCmp::Eq (so Null equals nothing).
bool VarEqual(const Variant& a, const Variant& b, CompareMode mode = CompareMode::Binary);

}  // namespace stx
