#pragma once
// The string functions of VB on UTF-8 text, counting characters (code points), never bytes. Positions are 1-based
// as in VB. Where VB raises "Invalid procedure call" on a bad argument these functions take the nearest sound meaning
// instead (stated per function), because no error may cross a component.
//
// Case mapping is our own and independent of the locale: ASCII, Latin-1, Latin Extended-A and Cyrillic
// (U+0400..U+04FF, with Ё/ё). Every mapping is one character to one character, so positions found in a
// case-folded text are positions in the original.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stx {

inline constexpr const char* vbCr = "\r";
inline constexpr const char* vbLf = "\n";
inline constexpr const char* vbCrLf = "\r\n";
inline constexpr const char* vbTab = "\t";
inline constexpr const char* vbNullString = "";

// Option Compare: Binary compares characters exactly; Text ignores the case (per the mapping above).
enum class CompareMode { Binary = 0, Text = 1 };

// ---- length, pieces ----
std::size_t Len(std::string_view s);                               // characters
// Mid(s, start[, length]): start < 1 counts as 1; length < 0 (the default) means "to the end".
std::string Mid(std::string_view s, long long start, long long length = -1);
std::string Left(std::string_view s, long long n);                 // n <= 0 gives ""
std::string Right(std::string_view s, long long n);                // n <= 0 gives ""
// Mid statement: replaces characters of target from start with those of repl (at most `length`, never growing
// target). start < 1 or beyond the text changes nothing.
void MidAssign(std::string& target, long long start, std::string_view repl, long long length = -1);

// ---- search ----
// InStr([start,] s, find): 1-based position of the first occurrence at or after start, 0 when none. An empty find
// gives start (when start <= Len(s) + 1); an empty s gives 0. start < 1 counts as 1.
std::size_t InStr(std::string_view s, std::string_view find, CompareMode mode = CompareMode::Binary);
std::size_t InStr(long long start, std::string_view s, std::string_view find,
                  CompareMode mode = CompareMode::Binary);
// InStrRev(s, find[, start]): last occurrence lying wholly within the first `start` characters (-1 = the whole
// text), 0 when none or when start is beyond the text. An empty find gives start.
std::size_t InStrRev(std::string_view s, std::string_view find, long long start = -1,
                     CompareMode mode = CompareMode::Binary);
// StrComp: -1, 0 or 1. Binary order is code-point order.
int StrComp(std::string_view a, std::string_view b, CompareMode mode = CompareMode::Binary);
// VB's Like operator with Option Compare Binary (or Text): '?' one character, '*' any run, '#' one digit 0-9,
// [list] / [!list] with ranges a-z; any other character matches itself. A malformed list (no ']') never matches.
bool Like(std::string_view s, std::string_view pattern, CompareMode mode = CompareMode::Binary);

// ---- trimming, case ----
std::string Trim(std::string_view s);   // spaces (U+0020) only, as VB
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);
std::string UCase(std::string_view s);
std::string LCase(std::string_view s);
char32_t UpperChar(char32_t c);
char32_t LowerChar(char32_t c);

// ---- building ----
std::string Space(long long n);                                   // n <= 0 gives ""
// String(n, ch): n copies of the first character of ch ("" when ch is empty or n <= 0).
std::string String(long long n, std::string_view ch);
// String(n, code): code is a code-page 1251 byte (0..255) as VB's ANSI String/Chr take it.
std::string String(long long n, int ansiCode);
std::string StrReverse(std::string_view s);
// Replace(expr, find, repl, start, count): as VB, the result begins at character `start` (the part before it is
// dropped); count -1 replaces all. An empty find returns the text from start unchanged.
std::string Replace(std::string_view expr, std::string_view find, std::string_view repl, long long start = 1,
                    long long count = -1, CompareMode mode = CompareMode::Binary);
// Split(s, delim, limit): Split("", ...) gives no element (UBound -1); an empty delim gives the whole text as one
// element; limit -1 = all, otherwise the last element holds the rest.
std::vector<std::string> Split(std::string_view s, std::string_view delim = " ", long long limit = -1,
                               CompareMode mode = CompareMode::Binary);
std::string Join(const std::vector<std::string>& parts, std::string_view delim = " ");

// ---- characters ----
// Chr(code): a code-page 1251 byte (0..255) as its character; "" for a code outside 0..255.
std::string Chr(int ansiCode);
// ChrW(code): a Unicode character; negative 16-bit codes are taken as their unsigned value (ChrW(-1) = U+FFFF), as VB.
// Codes outside 0..0x10FFFF and surrogates give "".
std::string ChrW(long code);
// Asc(s): code-page 1251 byte of the first character ('?' = 63 when the code page lacks it); -1 for an empty text.
int Asc(std::string_view s);
// AscW(s): code point of the first character; -1 for an empty text.
long AscW(std::string_view s);

// ---- padding / fixed fields in characters ----
std::string PadRight(std::string_view s, std::size_t width, char32_t fill = U' ');  // never truncates
std::string PadLeft(std::string_view s, std::size_t width, char32_t fill = U' ');   // never truncates
// LSet/RSet of a fixed-length field of `width` characters: left- or right-aligned with spaces; a longer text is
// cut to its first `width` characters in both cases (as VB does).
std::string LSet(std::string_view s, std::size_t width);
std::string RSet(std::string_view s, std::size_t width);

}  // namespace stx
