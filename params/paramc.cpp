/*
 * Converts a text or a variant to the value type of a parameter and keeps the result beside its
 * display text. SetText, SetValue and SetValueCur copy the current snapshot to the previous one
 * before they write, so that SetPrev can bring it back; input that fails a check returns before
 * that copy. The saved and device snapshots are filled by the caller, and NotSaved and NotUpdated
 * compare them with the current value. These comparisons are const yet still record an error,
 * through mutable fields.
 */
#include "params/paramc.h"

#include <optional>

#include "platform/basic/format.h"
#include "platform/text/vbstring.h"

namespace OvLbMod {
namespace {

const char* ErrorText(std::int32_t number) {
  switch (number) {
    case errInvalidArgument: return "Invalid procedure call or argument";
    case errOverflow: return "Overflow";
    case errTypeMismatch: return "Type mismatch";
    case errObjectNotSet: return "Object variable or With block variable not set";
    case errInvalidNull: return "Invalid use of Null";
    default: return "";
  }
}

// The number pattern of single and double parameters: at least one integer digit, up to 8 decimals.
constexpr std::string_view kRealPattern = "0.########";

// Byte offset of the first space of a trimmed coded text ("12 word") when it stands at character 2 or later;
// npos otherwise. Spaces are single bytes, so the byte offset splits the text on a character boundary.
std::size_t CodedSpace(std::string_view s) {
  const std::size_t p = s.find(' ');
  return (p == std::string_view::npos || p == 0) ? std::string_view::npos : p;
}

}  // namespace

bool IsPrmType(int code) {
  switch (code) {
    case ptInteger: case ptLong: case ptSingle: case ptDouble: case ptDate: case ptText: case ptObject:
    case ptBoolean: case ptByte: case ptCoded:
      return true;
    default:
      return false;
  }
}

ParamC::ParamC() = default;
ParamC::~ParamC() = default;

void ParamC::SetError(std::int32_t number) const {
  mErrNumber = number;
  mErrMsg = ErrorText(number);
}

void ParamC::ClearError() const {
  mErrNumber = errNone;
  mErrMsg.clear();
}

void ParamC::ClearCurrent() {
  mCur.val = stx::Variant();
  mCur.Txt.clear();
}

// Goes back one step only: previous is kept, so a second call in a row changes nothing more.
void ParamC::SetPrev() { mCur = mPrev; }

void ParamC::Restore() {
  // Must come first, or the current snapshot would be overwritten before it is kept.
  mPrev = mCur;
  mCur = mSave;
}

void ParamC::SetVType(std::int16_t code) {
  // ptNone is not in the allowed set, so a type once given cannot be taken back here. The
  // snapshots stay as they are: a value already held is not converted to the new type.
  if (IsPrmType(code)) mVType = code;
}

void ParamC::SetValueCur(const PrmValue& v) {
  mPrev = mCur;
  mCur = v;
}

void ParamC::SetText(std::string_view text) {
  const std::string s = stx::Trim(text);
  if (s.empty()) {
    mPrev = mCur;
    ClearCurrent();
    return;
  }
  std::size_t space = std::string_view::npos;
  // Only dates and coded texts are checked before the snapshots move; a text refused here leaves
  // both previous and current alone.
  if (mVType == ptDate && !stx::IsDate(std::string_view(s))) return;
  if (mVType == ptCoded) {
    space = CodedSpace(s);
    if (space == std::string_view::npos) return;
  }
  mPrev = mCur;

  std::optional<stx::Variant> value;
  const stx::Variant sv(s);
  switch (mVType) {
    case ptInteger:
      if (auto n = stx::CInt(sv)) value = stx::Variant(*n);
      break;
    case ptLong:
      if (auto n = stx::CLng(sv)) value = stx::Variant::FromLong(*n);
      break;
    case ptSingle:
      if (auto n = stx::CSng(sv)) value = stx::Variant(*n);
      break;
    case ptDouble:
      if (auto n = stx::CDbl(sv)) value = stx::Variant(*n);
      break;
    case ptDate:
      if (auto d = stx::CDate(sv)) value = stx::Variant::FromDate(*d);
      break;
    case ptText:
      value = sv;
      break;
    case ptBoolean:
      if (auto b = stx::CBool(sv)) value = stx::Variant(*b);
      break;
    case ptByte:
      // Only the low 8 bits are kept, so 300 becomes 300 & 0xFF = 44.
      if (auto n = stx::CInt(sv)) value = stx::Variant(static_cast<std::uint8_t>(*n & 0xFF));
      break;
    case ptCoded:
      // For "12 word" space is 2: the first three characters, "12 ", give the value 12, and the
      // part from the space on is trimmed to "word" for the display text.
      if (auto n = stx::CInt(stx::Variant(std::string_view(s).substr(0, space + 1)))) value = stx::Variant(*n);
      break;
    default:  // an object type or no type converts nothing
      return;
  }
  if (value) mCur.val = std::move(*value);
  mCur.Txt = (mVType == ptCoded) ? stx::Trim(std::string_view(s).substr(space)) : s;
}

// Goes through the type twice: the first switch only tests and may return, the second converts.
// Value and text are written together inside the success branch, so a failed conversion leaves the
// current snapshot as it was.
void ParamC::SetValue(const stx::Variant& given) {
  if (given.IsEmpty()) {
    mPrev = mCur;
    ClearCurrent();
    return;
  }
  // Checks before any change.
  std::string coded;          // the trimmed text of a coded value
  std::size_t space = std::string_view::npos;
  switch (mVType) {
    case ptText:
      break;
    case ptDate:
      if (!stx::IsDate(given)) return;
      break;
    case ptCoded:
      if (!given.IsString()) return;
      coded = stx::Trim(given.AsString());
      space = CodedSpace(coded);
      if (space == std::string_view::npos || !stx::IsNumeric(std::string_view(coded).substr(0, space + 1))) return;
      break;
    default:
      if (!stx::IsNumeric(given)) return;
      break;
  }
  mPrev = mCur;

  switch (mVType) {
    case ptInteger:
      if (auto n = stx::CInt(given)) {
        mCur.val = stx::Variant(*n);
        mCur.Txt = stx::CStr(static_cast<int>(*n));
      }
      break;
    case ptLong:
      if (auto n = stx::CLng(given)) {
        mCur.val = stx::Variant::FromLong(*n);
        mCur.Txt = stx::CStr(static_cast<int>(*n));
      }
      break;
    case ptSingle:
      if (auto n = stx::CSng(given)) {
        mCur.val = stx::Variant(*n);
        mCur.Txt = stx::Format(*n, kRealPattern);
      }
      break;
    case ptDouble:
      if (auto n = stx::CDbl(given)) {
        mCur.val = stx::Variant(*n);
        mCur.Txt = stx::Format(*n, kRealPattern);
      }
      break;
    case ptDate:
      if (auto d = stx::CDate(given)) {
        mCur.val = stx::Variant::FromDate(*d);
        mCur.Txt = stx::DateToString(*d);
      }
      break;
    case ptText:
      // Null, an object or an array has no text form: the snapshot keeps its old content.
      if (auto t = stx::TryCStr(given)) {
        // The copy into Txt has to come before the move below, which gives the string away.
        mCur.Txt = *t;
        mCur.val = stx::Variant(std::move(*t));
      }
      break;
    case ptBoolean:
      if (auto b = stx::CBool(given)) {
        mCur.val = stx::Variant(*b);
        mCur.Txt = *b ? "True" : "False";
      }
      break;
    case ptByte:
      // Read as a 32-bit number, so that a value beyond 16 bits still yields its low byte: 40000 &
      // 0xFF = 64.
      if (auto n = stx::CLng(given)) {
        const auto b = static_cast<std::uint8_t>(*n & 0xFF);
        mCur.val = stx::Variant(b);
        mCur.Txt = stx::CStr(static_cast<int>(b));
      }
      break;
    case ptCoded:
      if (auto n = stx::CInt(stx::Variant(std::string_view(coded).substr(0, space + 1)))) {
        mCur.val = stx::Variant(*n);
        mCur.Txt = stx::Trim(std::string_view(coded).substr(space));
      }
      break;
    default:  // an object type or no type converts nothing
      break;
  }
}

// Anything but equality counts as a difference, even a comparison that could not be made. The
// caller tells the two apart by ErrNumber, which every path here either sets or clears.
bool ParamC::Differs(const stx::Variant& a, const stx::Variant& b) const {
  switch (stx::VarCompare(a, b)) {
    case stx::VarCmp::Eq:
      ClearError();
      return false;
    case stx::VarCmp::Null:
      SetError(errInvalidNull);
      return true;
    case stx::VarCmp::Mismatch:
      SetError(errTypeMismatch);
      return true;
    default:
      ClearError();
      return true;
  }
}

bool ParamC::NotSaved() const { return Differs(mSave.val, mCur.val); }

bool ParamC::NotUpdated() const {
  // Runs before the test for an empty value, so that the error fields are refreshed even when
  // emptiness alone would decide the answer.
  const bool differs = Differs(mDev.val, mCur.val);
  return differs || mCur.val.IsEmpty();
}

void ParamC::SetNotUpdated(bool v) {
  if (v) {
    mDev = PrmValue{};
  } else if (!mDev.val.IsEmpty()) {
    mCur = mDev;
  }
}

bool ParamC::SetFrom(const ParamC* src) {
  if (!src) {
    SetError(errObjectNotSet);
    return false;
  }
  ClearError();
  if (src == this) return true;
  mId = src->mId;
  mKey = src->mKey;
  mCanEdit = src->mCanEdit;
  mWritable = src->mWritable;
  mReadable = src->mReadable;
  // Copied without going through SetVType: the source's code has already passed that test, and
  // ptNone, which SetVType would refuse, must carry over as well.
  mVType = src->mVType;
  mCur = src->mCur;
  return true;
}

}  // namespace OvLbMod
