#pragma once
// One typed device parameter: an identifier, a value type, four flags and four value snapshots (current, previous,
// saved and the value last read from the device), each a value with its display text.
//
// Bad input to the value setters (Text, Value) is never an error: a failed check changes nothing, a failed
// conversion keeps the current value. The few members that can fail (SetFrom without a source, a comparison with a
// Null value) report it through their result and leave the reason in ErrNumber / ErrMsg; nothing throws.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/basic/variant.h"

namespace OvLbMod {

// A value snapshot: the value and its display text.
struct PrmValue {
  stx::Variant val;
  std::string Txt;
};

// Declared by the library for its callers; no member uses it.
struct DevicePrm {
  std::int16_t prmid = 0;
  std::int16_t src = 0;
  PrmValue PrmVal;
};

// Value type codes (the variant type numbers of those kinds of value).
enum PrmType : std::int16_t {
  ptNone = -1,
  ptInteger = 2,   // 16-bit integer
  ptLong = 3,      // 32-bit integer
  ptSingle = 4,
  ptDouble = 5,
  ptDate = 7,
  ptText = 8,
  ptObject = 9,    // accepted as a type; no value of it is converted
  ptBoolean = 11,
  ptByte = 17,
  ptCoded = 36,    // an integer with its own text: "12 word"
};
bool IsPrmType(int code);

// Run-time errors a member can report (the numbers the callers' error handlers know).
enum PrmError : std::int32_t {
  errNone = 0,
  errInvalidArgument = 5,   // "Invalid procedure call or argument"
  errOverflow = 6,          // "Overflow"
  errObjectNotSet = 91,     // "Object variable or With block variable not set"
  errInvalidNull = 94,      // "Invalid use of Null"
  errTypeMismatch = 13,     // "Type mismatch"
};

class ParamC : public stx::Object {
 public:
  ParamC();
  ~ParamC() override;

  bool Readable() const { return mReadable; }
  void SetReadable(bool v) { mReadable = v; }
  bool Writable() const { return mWritable; }
  void SetWritable(bool v) { mWritable = v; }

  // current := previous (previous keeps its value).
  void SetPrev();
  // previous := current; current := saved.
  void Restore();

  std::int32_t Id() const { return mId; }
  void SetId(std::int32_t v) { mId = v; }
  std::int32_t Key() const { return mKey; }
  void SetKey(std::int32_t v) { mKey = v; }
  bool CanEdit() const { return mCanEdit; }
  void SetCanEdit(bool v) { mCanEdit = v; }

  std::int16_t VType() const { return mVType; }
  // Stores only the codes 2, 3, 4, 5, 7, 8, 9, 11, 17 and 36; any other code keeps the old one.
  void SetVType(std::int16_t code);

  // The current text and value.
  const std::string& Text() const { return mCur.Txt; }
  void SetText(std::string_view s);
  const stx::Variant& Value() const { return mCur.val; }
  void SetValue(const stx::Variant& v);

  const PrmValue& ValueCur() const { return mCur; }
  // previous := current; current := the record as given, untested.
  void SetValueCur(const PrmValue& v);
  const PrmValue& ValuePrev() const { return mPrev; }
  const PrmValue& ValueSave() const { return mSave; }
  void SetValueSave(const PrmValue& v) { mSave = v; }
  const PrmValue& ValueDev() const { return mDev; }
  void SetValueDev(const PrmValue& v) { mDev = v; }

  // Saved value <> current value (texts not compared). With a Null on either side the answer is true and
  // ErrNumber is errInvalidNull.
  bool NotSaved() const;
  // Device value <> current value, or the current value is empty. Null as in NotSaved.
  bool NotUpdated() const;
  // true: clears the device snapshot. false: takes a device value that was read (not empty) into the current
  // snapshot without touching the previous one.
  void SetNotUpdated(bool v);

  // Copies identifier, key, flags, value type and the current value and text of src; the other snapshots stay.
  // Without a source: false, errObjectNotSet.
  bool SetFrom(const ParamC* src);

  // The last error of NotSaved, NotUpdated or SetFrom (0 / "" after a call that succeeded).
  std::int32_t ErrNumber() const { return mErrNumber; }
  const std::string& ErrMsg() const { return mErrMsg; }

 private:
  void ClearCurrent();
  bool Differs(const stx::Variant& a, const stx::Variant& b) const;
  void SetError(std::int32_t number) const;
  void ClearError() const;

  std::int32_t mId = -1;
  std::int32_t mKey = -1;
  bool mCanEdit = true;
  std::int16_t mVType = ptNone;
  PrmValue mCur, mPrev, mSave, mDev;
  bool mWritable = true;
  bool mReadable = true;
  mutable std::int32_t mErrNumber = 0;
  mutable std::string mErrMsg;
};

}  // namespace OvLbMod
