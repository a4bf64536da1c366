#pragma once
// Bit strings of the order code: fields packed most significant bit first, written as upper-case hexadecimal
// digits, four bits per digit. These three routines belong to the shared module SplPubV; the order object is their
// only user.
#include <cstdint>
#include <string>
#include <string_view>

namespace SplPubV {

// The low `bits` bits of value as "0"/"1" characters, most significant first ("0101" for 5 in 4 bits, "101" for
// 13 in 3 bits). Only the low bits are taken, so -1 gives all ones; bits of 0 or less gives "".
std::string BinText(int32_t value, int32_t bits);

// Reads text in groups of four characters from the left ("1" is a one bit, anything else a zero bit, the first
// character of a group the most significant) and appends one upper-case hexadecimal digit per group. Callers give
// a multiple of four characters; a shorter last group is read as if filled with "0" on the right.
std::string BinToHex(std::string_view text);

// The unsigned value of the count-bit field that begins at bit `first` (1-based) of the hexadecimal digits of
// text (UTF-8, one character per digit, upper or lower case). -1 when first <= 0, count <= 0, the field does not
// lie inside 4 x Len(text) bits, a digit the field touches is no hexadecimal digit, or count is above 31 (the
// value would not fit a non-negative Long).
int32_t HexBits(std::string_view text, int32_t first, int32_t count);

}  // namespace SplPubV
