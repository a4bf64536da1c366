#pragma once
// Low-level UTF-8 walking. Text is UTF-8 std::string in memory; everything that counts "characters" counts code
// points. A byte that does not start a valid sequence (stray continuation byte, overlong or truncated sequence,
// surrogate) counts as one character of its own and is carried through unchanged by the VB-style routines, so no
// routine ever loses bytes of a malformed text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace stx {

// The code point used for a byte that does not begin a valid sequence when a text is decoded.
inline constexpr char32_t kReplacementChar = U'\uFFFD';

// Decodes the character at s[pos]. Returns its code point (kReplacementChar for an invalid byte) and stores its length
// in bytes (1..4, never 0 while pos < s.size()) in *len. pos must be < s.size().
char32_t DecodeUtf8At(std::string_view s, std::size_t pos, std::size_t* len);

// Length in bytes of the character starting at s[pos] (1 for an invalid byte). pos must be < s.size().
std::size_t Utf8CharLen(std::string_view s, std::size_t pos);

// Appends the UTF-8 form of cp. Code points above 0x10FFFF and surrogates are written as U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);
std::string EncodeUtf8(char32_t cp);

// Number of characters (code points; an invalid byte counts as one).
std::size_t Utf8Length(std::string_view s);

// Byte offset of character number index (0-based); s.size() when index >= the number of characters.
std::size_t Utf8Offset(std::string_view s, std::size_t index);

// Whole text as code points (invalid bytes become kReplacementChar) and back.
std::u32string DecodeUtf8(std::string_view s);
std::string EncodeUtf8(std::u32string_view s);

// True when s is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

}  // namespace stx
