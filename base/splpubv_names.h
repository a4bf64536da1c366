#pragma once
// The packing of short names into the fixed byte fields of a meter's block memory: one byte for a character below
// U+0080, two bytes (the two-byte form of UTF-8) for one up to U+07FF. The fields hold nothing longer, so a
// character above U+07FF is stored as "?". Texts in memory are UTF-8 as everywhere in the program.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace SplPubV {

// Packs text into bytes from index start over count bytes; count comes back as the end index start + count. A
// two-byte character that does not fit before the end ends the packing; every index after the last one written up
// to the end is set to 0. Only indexes inside bytes are ever touched.
void TextToUtf8(std::string_view text, std::span<uint8_t> bytes, int32_t start, int32_t& count);

// Unpacks the name that starts at index start within count bytes; count comes back as start + count. A byte 0 ends
// the name; a byte below 0x80 is that character; a byte of 0x80 or more makes one character of its low six bits and
// the low six bits of the byte after it, which is taken also when it lies past the field but never past the end of
// bytes (there it counts as 0).
std::string Utf8ToText(std::span<const uint8_t> bytes, int32_t start, int32_t& count);

}  // namespace SplPubV
