#pragma once
// Numbers as the operator types them into the program's editors, apart from the conversion rules of the runtime
// (numeric.h), which the program's files and devices rely on unchanged.
#include <string>
#include <string_view>

namespace stx {

// One comma and no point stands for the decimal point (the decimal key of many keyboards gives a comma): the text
// with a point in its place. Any other text comes back as it is. The program's files never pass through here:
// their values are separated by commas.
std::string TypedDecimal(std::string_view text);

}  // namespace stx
