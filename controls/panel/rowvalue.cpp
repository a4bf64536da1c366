/*
 * Turns an entry into two results at once, a Variant to keep and a string to display, by switching
 * on a numeric type code. FromText starts from a string and runs the numeric codes through
 * NumberOf before narrowing; FromValue starts from a Variant and tests its kind before converting.
 * In both, a refusal returns false before v or shown is written, so the caller's old pair
 * survives.
 */
#include "controls/panel/rowvalue.h"

#include <cmath>

#include "platform/basic/datetime.h"
#include "platform/basic/numeric.h"
#include "platform/text/vbstring.h"

namespace OvEditPr::rows {

std::string ByteText(std::uint8_t b) { return "&H" + stx::Hex(b); }

namespace {

// The number a numeric text stands for; nullopt for a text the number parser refuses or an infinite value.
std::optional<double> NumberOf(std::string_view s) {
  const auto n = stx::ParseNumber(s);
  if (!n || !std::isfinite(n->value)) return std::nullopt;
  return n->value;
}

}  // namespace

bool FromText(int16_t code, std::string_view s, stx::Variant& v, std::string& shown) {
  switch (code) {
    case 2: {
      const auto x = NumberOf(s);
      if (!x) return false;
      const auto n = stx::CInt(*x);
      if (!n) return false;
      v = stx::Variant(*n);
      // Built from the converted number, not from the typed text, so the row displays the integer
      // that is kept.
      shown = stx::CStr(int(*n));
      return true;
    }
    case 3: {
      const auto x = NumberOf(s);
      if (!x) return false;
      const auto n = stx::CLng(*x);
      if (!n) return false;
      v = stx::Variant::FromLong(*n);
      shown = stx::CStr(int(*n));
      return true;
    }
    case 4: {
      const auto x = NumberOf(s);
      if (!x) return false;
      const auto f = stx::CSng(*x);
      if (!f) return false;
      v = stx::Variant(*f);
      // The typed spelling stays, apart from the trim: an entry of 1.50 still shows 1.50 although
      // v holds just the number 1.5.
      shown = stx::Trim(s);
      return true;
    }
    case 5: {
      const auto x = NumberOf(s);
      if (!x) return false;
      v = stx::Variant(*x);
      shown = stx::Trim(s);
      return true;
    }
    case 7: {
      const auto d = stx::ParseDate(s);
      if (!d) return false;
      v = stx::Variant::FromDate(*d);
      shown = stx::Trim(s);
      return true;
    }
    case 17: {
      const auto x = NumberOf(s);
      if (!x) return false;
      const auto n = stx::CLng(*x);
      if (!n) return false;
      // Only the low eight bits are kept, so a larger or negative number wraps instead of being
      // refused: 300 is &H12C and gives &H2C, -1 gives &HFF.
      const auto b = static_cast<std::uint8_t>(*n & 0xFF);
      v = stx::Variant(b);
      shown = ByteText(b);
      return true;
    }
    default:  // 8 text, 12 free text and any other code: the text as it is
      v = stx::Variant(std::string(s));
      shown = std::string(s);
      return true;
  }
}

bool FromValue(int16_t code, const stx::Variant& pv, stx::Variant& v, std::string& shown) {
  switch (code) {
    case 2: case 3: case 4: case 5: case 17:
      // The second switch converts the codes let through here. Dates and texts are finished in
      // this one and other codes are refused, which is why the later default can stand for 17
      // alone.
      if (!stx::IsNumeric(pv)) return false;
      break;
    case 7: {
      if (!stx::IsDate(pv)) return false;
      const auto d = stx::CDate(pv);
      if (!d) return false;
      // v keeps the caller's subtype, while FromText stores a date Variant; the conversion serves
      // the check and the shown text.
      v = pv;  // kept as given
      shown = stx::DateToString(*d);
      return true;
    }
    case 8: {
      auto t = stx::TryCStr(pv);
      if (!t) return false;
      shown = *t;
      v = stx::Variant(std::move(*t));
      return true;
    }
    default:
      return false;
  }
  switch (code) {
    case 2: {
      const auto n = stx::CInt(pv);
      if (!n) return false;
      v = stx::Variant(*n);
      shown = stx::CStr(int(*n));
      return true;
    }
    case 3: {
      const auto n = stx::CLng(pv);
      if (!n) return false;
      v = stx::Variant::FromLong(*n);
      shown = stx::CStr(int(*n));
      return true;
    }
    case 4: {
      const auto f = stx::CSng(pv);
      if (!f) return false;
      v = stx::Variant(*f);
      shown = stx::CStr(*f);
      return true;
    }
    case 5: {
      const auto d = stx::CDbl(pv);
      if (!d || !std::isfinite(*d)) return false;
      v = stx::Variant(*d);
      shown = stx::CStr(*d);
      return true;
    }
    default: {  // 17
      const auto n = stx::CLng(pv);
      if (!n) return false;
      const auto b = static_cast<std::uint8_t>(*n & 0xFF);
      v = stx::Variant(b);
      shown = ByteText(b);
      return true;
    }
  }
}

}  // namespace OvEditPr::rows
