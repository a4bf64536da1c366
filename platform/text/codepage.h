#pragma once
// Code pages 1251 (Windows Cyrillic: the program's own text files) and 866 (DOS Cyrillic: BitBus answers and some
// identification texts) to and from UTF-8, with tables of our own; no locale, no iconv at run time.
//
// Decoding never fails: every one of the 256 bytes has a character. Byte 0x98, which code page 1251 leaves
// undefined, decodes to U+0098 (as the Windows conversion does) so that any byte string survives a round trip.
// Encoding: a character that the code page lacks becomes the replacement byte (by default '?', as the Windows
// conversion without best fit gives); a malformed UTF-8 byte becomes the replacement byte too.
#include <cstdint>
#include <string>
#include <string_view>

namespace stx {

enum class CodePage { Cp1251 = 1251, Cp866 = 866 };

inline constexpr char kCodePageReplacement = '?';

// One byte of the code page to its character (code point).
char32_t CodePageToUnicode(CodePage cp, std::uint8_t byte);

// One character to its byte; false when the code page has no such character (then *byte is left alone).
bool UnicodeToCodePage(CodePage cp, char32_t ch, std::uint8_t* byte);

// Whole texts. `bytes` holds code-page bytes in a std::string (as read from a file or a line).
std::string CodePageToUtf8(CodePage cp, std::string_view bytes);
std::string Utf8ToCodePage(CodePage cp, std::string_view utf8, char replacement = kCodePageReplacement);
// Utf8ToCodePage's bytes appended to `out` (a text made of many pieces is encoded into one string).
void AppendUtf8AsCodePage(std::string& out, CodePage cp, std::string_view utf8,
                          char replacement = kCodePageReplacement);

// Shorthands.
std::string Cp1251ToUtf8(std::string_view bytes);
std::string Utf8ToCp1251(std::string_view utf8, char replacement = kCodePageReplacement);
std::string Cp866ToUtf8(std::string_view bytes);
std::string Utf8ToCp866(std::string_view utf8, char replacement = kCodePageReplacement);

}  // namespace stx
