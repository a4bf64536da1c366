#pragma once
// Text helpers of the window model: lines of a text, characters of UTF-8, access-key marks, word wrap.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace stx::ui {

// Lines of a text broken at CR LF, CR or LF (a trailing break ends the last line; it adds no empty line after it,
// except that "" and a text of breaks only still count as lines: "a\r\n" is {"a"}, "\r\n" is {""} and "" is {""}).
std::vector<std::string> SplitLines(std::string_view text);

// The characters (code points) of UTF-8 text; invalid bytes count as one character each.
size_t CharCount(std::string_view text);
std::u32string ToU32(std::string_view text);
std::string ToUtf8(std::u32string_view text);
std::string ToUtf8(char32_t c);

// The text as shown with access keys on: a single "&" marks the next character and is not shown, "&&" shows "&".
std::string StripMnemonics(std::string_view text);
// The character marked with "&" (0 when none), and its position among the shown characters.
char32_t MnemonicChar(std::string_view text);

// Word wrap as labels do it: breaks at blanks so that each line's width stays within width; a word wider than
// width is broken between characters. Explicit line breaks are kept.
std::vector<std::string> WrapText(std::string_view text, double width,
                                  const std::function<double(std::string_view)>& measure);
// Word wrap as a message box does it: as WrapText, but a line spaced out for emphasis ("П А Р А М Е Т Р О В   Н Е
// В О З М О Ж Н О !") is broken only at its wider gaps between words, never between two letters of a word.
std::vector<std::string> WrapForReader(std::string_view text, double width,
                                       const std::function<double(std::string_view)>& measure);

// Case-insensitive comparison for list sorting and searching (Latin and Cyrillic letters folded).
int CompareNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace stx::ui
