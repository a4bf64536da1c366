#pragma once
// The value of one row of the row editor: a type code, a value, the text shown for it and, for list rows, the list
// of allowed texts. The one place where a row turns a typed text into a value and a value into a text.
//
// Type codes (2..17 and 8200 are the variant type numbers of those kinds of value):
//   2 Integer, 3 Long, 4 Single, 5 Double, 14 Decimal        numbers
//   17 byte, 38 16-bit word, 39 32-bit word                  shown as "&H" + upper-case hex digits
//   11 Yes/No ("Да" / "Нет")                                  7 date and time, 46 date, 47 time of day
//   8 text, 2047 text edited by the host                     8200 closed list, 8236 open list (value: index, -1)
// Nothing leaves the item as an error: a text or value it cannot take is refused (false) and changes nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/basic/variant.h"

class QRNItemC : public stx::Object {
 public:
  enum Code : std::int32_t {
    kNone = -1,
    kInteger = 2,
    kLong = 3,
    kSingle = 4,
    kDouble = 5,
    kDateTime = 7,
    kText = 8,
    kYesNo = 11,
    kDecimal = 14,
    kByteHex = 17,
    kWordHex = 38,
    kLongHex = 39,
    kDate = 46,
    kTime = 47,
    kHostText = 2047,
    kList = 8200,
    kOpenList = 8236,
  };

  QRNItemC();
  ~QRNItemC() override;

  std::int32_t VarDsc() const { return mVarDsc; }
  // Sets the row kind and clears the row (value, Text, FloatFormat); a code outside the table leaves the item
  // untyped (-1). Switching between the two list kinds keeps the list; switching to a list kind from another
  // kind empties it.
  void SetVarDsc(std::int32_t code);

  // Stores v and s without any check.
  void SetVar(const stx::Variant& v, std::string_view s);
  // s differs from Text (exactly) or v differs from the value (variant comparison).
  bool IsNewVal(const stx::Variant& v, std::string_view s) const;
  // A list row at -1; any other row without a value.
  bool ValIsEmpty() const;

  std::int32_t FloatFormat() const { return mFloatFormat; }
  // Clamped to -1..12 (-1: general number text, else significant digits).
  void SetFloatFormat(std::int32_t digits);

  const std::string& Text() const { return mText; }
  // Parses the text for this row (TextValid); false when refused, and then nothing changes.
  bool SetText(std::string_view s);
  const stx::Variant& Value() const { return mValue; }
  // Checks the value for this row and builds its text (ValueValid); false when refused.
  bool SetValue(const stx::Variant& v);

  // The list of a list row, from index 0.
  const std::vector<std::string>& ListVal() const { return mList; }
  // An array becomes the list (each element's text); anything else, or an array without elements, empties it.
  void SetListVal(const stx::Variant& list);
  void SetListVal(std::vector<std::string> list) { mList = std::move(list); }

  // Parses a text for this row. Accepted: v is the converted value and s the text to show. Refused: both as given.
  bool TextValid(std::string& s, stx::Variant& v) const;
  // Checks a value for this row. Accepted: v is the converted value and s its text. Refused: both as given.
  bool ValueValid(stx::Variant& v, std::string& s) const;

  static bool IsListCode(std::int32_t code) { return code == kList || code == kOpenList; }

 private:
  bool NumberFromText(std::string_view s, stx::Variant& v, std::string& text) const;
  bool NumberFromValue(const stx::Variant& given, stx::Variant& v, std::string& text) const;
  bool DateFromValue(const stx::Variant& given, stx::Variant& v, std::string& text) const;

  std::int32_t mVarDsc = kNone;
  stx::Variant mValue;
  std::string mText;
  std::vector<std::string> mList;
  std::int32_t mFloatFormat = -1;
};
