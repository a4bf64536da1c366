#pragma once
// How a scalar row of the parameter panel takes a typed text or a value: the check by its type code, the value
// kept and the text shown.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/basic/variant.h"

namespace OvEditPr::rows {

// "&H" and the upper-case hex digits of a byte, without leading zeros.
std::string ByteText(std::uint8_t b);

// An operator's entry or a Text assignment. Accepted: v is the value to keep and shown the text to show.
bool FromText(int16_t code, std::string_view s, stx::Variant& v, std::string& shown);

// A Value assignment. Accepted: v and shown as above. Codes that take no values (12 and the unknown ones) refuse.
bool FromValue(int16_t code, const stx::Variant& pv, stx::Variant& v, std::string& shown);

}  // namespace OvEditPr::rows
