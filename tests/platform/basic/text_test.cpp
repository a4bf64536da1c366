// VB string functions on UTF-8: positions and lengths count characters, case mapping ignores the locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "platform/text/utf8.h"
#include "platform/text/vbstring.h"

namespace stx {
namespace {

// Positions start at 1. Counts reaching past the end are cut to what is there, and a negative
// count gives an empty text, so callers need no bounds checks of their own.
TEST(Text, LengthAndPiecesCountCharacters) {
  const std::string s = "привет ёж";  // 9 characters, 17 bytes
  EXPECT_EQ(Len(s), 9u);
  EXPECT_EQ(Len(""), 0u);
  EXPECT_EQ(Mid(s, 3, 2), "ив");
  EXPECT_EQ(Mid(s, 8), "ёж");
  EXPECT_EQ(Mid(s, 0), s);       // a start below 1 counts as 1
  EXPECT_EQ(Mid(s, 10), "");
  EXPECT_EQ(Mid(s, 9, 5), "ж");
  EXPECT_EQ(Mid(s, 2, 0), "");
  EXPECT_EQ(Left(s, 2), "пр");
  EXPECT_EQ(Left(s, 100), s);
  EXPECT_EQ(Left(s, -1), "");
  EXPECT_EQ(Right(s, 2), "ёж");
  EXPECT_EQ(Right(s, 100), s);
  EXPECT_EQ(Right(s, 0), "");
}

// The bytes of a broken sequence pass through unchanged instead of becoming a replacement
// character, so cutting or case mapping loses nothing. Here the four characters are a, the byte
// FF, я and the lone lead byte D0.
TEST(Text, MalformedBytesCountAsOneCharacterAndSurvive) {
  const std::string bad = std::string("a\xFF") + "я" + "\xD0";  // stray byte, Cyrillic, truncated sequence
  EXPECT_EQ(Len(bad), 4u);
  EXPECT_EQ(Mid(bad, 2, 1), "\xFF");
  EXPECT_EQ(Right(bad, 1), "\xD0");
  EXPECT_EQ(UCase(bad), std::string("A\xFF") + "Я" + "\xD0");
  EXPECT_FALSE(IsValidUtf8(bad));
  // These last bytes encode U+FFFD itself, which is valid text. A check that decodes and then
  // looks for the replacement character would wrongly refuse it.
  EXPECT_TRUE(IsValidUtf8("привет \xEF\xBF\xBD"));
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));        // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));    // surrogate
}

// Replacement goes character by character, not byte by byte. From position 2 of a six-character
// text there are five places, so five of the eight letters are used.
TEST(Text, MidStatementReplacesInPlace) {
  std::string t = "привет";
  MidAssign(t, 2, "ЖЖЖЖЖЖЖЖ");
  EXPECT_EQ(t, "пЖЖЖЖЖ");  // never grows
  t = "abcdef";
  // The last argument limits how many characters are taken: XY lands on positions 3 and 4, and Z
  // is left out. A start past the end, as below, changes nothing.
  MidAssign(t, 3, "XYZ", 2);
  EXPECT_EQ(t, "abXYef");
  MidAssign(t, 10, "Q");
  EXPECT_EQ(t, "abXYef");
}

TEST(Text, CaseMappingIsLocaleIndependent) {
  // In the "C" locale the C library's case functions leave Cyrillic alone, so a mapping that
  // leaned on them would fail below.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(UCase("привет ёж"), "ПРИВЕТ ЁЖ");
  EXPECT_EQ(LCase("ПРИВЕТ ЁЖ"), "привет ёж");
  EXPECT_EQ(UCase("Hello, мир! 123"), "HELLO, МИР! 123");
  // ß stays as it is, because SS would be two characters. The signs × and ÷ are 32 code points
  // apart like the Latin-1 letter pairs around them, so a plain range shift would wrongly turn one
  // into the other.
  EXPECT_EQ(UCase("straße äöü ÿ ÷"), "STRAßE ÄÖÜ Ÿ ÷");
  EXPECT_EQ(LCase("ÀÉÎÕÜ Ÿ ×"), "àéîõü ÿ ×");
  EXPECT_EQ(UCase("ђѓєѕіїјљњћќўџ ґ"), "ЂЃЄЅІЇЈЉЊЋЌЎЏ Ґ");
  EXPECT_EQ(LCase("ĀĄŁŃŽ"), "āąłńž");
}

TEST(Text, CaseMappingKeepsUtf8LengthOfEveryCharacter) {
  // Text-mode searches rely on a folded copy keeping byte offsets
  for (char32_t c = 1; c < 0x3000; ++c) {
    // Surrogates are not characters and have no valid UTF-8 form, so their lengths mean nothing
    // here.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    ASSERT_EQ(EncodeUtf8(UpperChar(c)).size(), EncodeUtf8(c).size()) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(EncodeUtf8(LowerChar(c)).size(), EncodeUtf8(c).size()) << std::hex << static_cast<unsigned>(c);
  }
  // the pairs map back
  for (char32_t c : {U'Я', U'Ё', U'Ґ', U'Ѣ', U'Ӏ', U'Ӂ', U'Ā', U'Ł', U'Ÿ', U'À'}) {
    EXPECT_EQ(UpperChar(LowerChar(c)), c);
    // Without this check, a mapping that leaves the letter alone would pass the round trip above.
    EXPECT_NE(LowerChar(c), c);
  }
}

// InStr answers with a character position counted from 1, or 0 for no match. A start below 1
// counts as 1 and does not shift the result: from -3, z in "xyz" is still at 3.
TEST(Text, Search) {
  struct Case {
    long long start;
    std::string s, find;
    CompareMode mode;
    std::size_t want;
  };
  // An empty search text is found at the start position, but in an empty text nothing is found,
  // not even the empty one. Text mode ignores case, so "вет" is found in "ПРИВЕТ" at character 4,
  // though it begins at byte 7.
  const std::vector<Case> cases = {
      {1, "привет мир", "мир", CompareMode::Binary, 8},
      {1, "abcabc", "abc", CompareMode::Binary, 1},
      {2, "abcabc", "abc", CompareMode::Binary, 4},
      {5, "abcabc", "abc", CompareMode::Binary, 0},
      {1, "abc", "", CompareMode::Binary, 1},
      {3, "abc", "", CompareMode::Binary, 3},
      {1, "", "", CompareMode::Binary, 0},
      {1, "", "a", CompareMode::Binary, 0},
      {1, "ПРИВЕТ", "вет", CompareMode::Binary, 0},
      {1, "ПРИВЕТ", "вет", CompareMode::Text, 4},
      {1, "ёЁ", "Ё", CompareMode::Binary, 2},
      {1, "ёЁ", "Ё", CompareMode::Text, 1},
      {-3, "xyz", "z", CompareMode::Binary, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InStr(c.start, c.s, c.find, c.mode), c.want) << c.s << " / " << c.find << " from " << c.start;
  EXPECT_EQ(InStr("я-я", "-"), 2u);

  // The search runs from the end, yet the position is still counted from the front. A start beyond
  // the text's length finds nothing, as with 7 in "abc", while -1 means the whole text.
  EXPECT_EQ(InStrRev("abcabc", "abc"), 4u);
  EXPECT_EQ(InStrRev("abcabc", "bc", 5), 2u);   // the match must end within the first 5 characters
  EXPECT_EQ(InStrRev("abcabc", "bc", 6), 5u);
  EXPECT_EQ(InStrRev("abcabc", "x"), 0u);
  EXPECT_EQ(InStrRev("abc", "", 2), 2u);
  EXPECT_EQ(InStrRev("abc", "a", 7), 0u);
  EXPECT_EQ(InStrRev("путь\\к\\файлу.txt", "\\"), 7u);
  EXPECT_EQ(InStrRev("ЁЖИК ёжик", "ЁЖ", -1, CompareMode::Text), 6u);
}

// Binary mode orders by character code, which puts "abc" after "ABC". The result is exactly -1, 0
// or 1, so it can be compared for equality.
TEST(Text, CompareAndLike) {
  EXPECT_EQ(StrComp("abc", "abd"), -1);
  EXPECT_EQ(StrComp("abc", "ABC"), 1);
  EXPECT_EQ(StrComp("abc", "ABC", CompareMode::Text), 0);
  EXPECT_EQ(StrComp("я", "а"), 1);
  EXPECT_EQ(StrComp("", ""), 0);

  struct Case {
    const char* s;
    const char* pattern;
    bool want;
  };
  // In a pattern # stands for one digit, ? for one character, * for a run that may be empty, and
  // [!...] for one character outside the set. So "517Л" fails against a pattern ending in [!+]*,
  // which needs one more character. An unclosed [ matches nothing, and the mississippi cases need
  // * to try again after a false start.
  const Case cases[] = {
      {"ДК520Ж", "ДК5#0Ж*", true},           {"ДК520Жабв", "ДК5#0Ж*", true},
      {"ДК5А0Ж", "ДК5#0Ж*", false},          {"517Л-x", "[45][1457]#[ЛФ][!+]*", true},
      {"517Л+x", "[45][1457]#[ЛФ][!+]*", false}, {"517Л", "[45][1457]#[ЛФ][!+]*", false},
      {"617Ф1", "[45][1457]#[ЛФ][!+]*", false},  {"GID:12,3", "GID:*", true},
      {"gid:1", "GID:*", false},             {"x 78.00.01.05 y", "*78.00.0[01].##*", true},
      {"x 78.00.02.05 y", "*78.00.0[01].##*", false}, {"TORVEX KEL 76.02.11.22 a", "TORVEX KEL 76.02.##.##*", true},
      {"abc", "a?c", true},                  {"ac", "a?c", false},
      {"", "*", true},                       {"", "", true},
      {"a", "", false},                      {"abc", "*b*", true},
      {"aXb", "a[!a-z]b", true},             {"axb", "a[!a-z]b", false},
      {"a*b", "a[*]b", true},                {"a", "[a", false},
      {"mississippi", "*sip*", true},        {"mississippi", "m*iss*ppi", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Like(c.s, c.pattern), c.want) << c.s << " Like " << c.pattern;
  EXPECT_TRUE(Like("gid:1", "GID:*", CompareMode::Text));
  EXPECT_TRUE(Like("ёж", "ЁЖ", CompareMode::Text));
}

// Tabs stay, although the number parser accepts them around a number.
TEST(Text, TrimOnlySpaces) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(LTrim("  a "), "a ");
  EXPECT_EQ(RTrim("  a "), "  a");
  EXPECT_EQ(Trim("\ta\t"), "\ta\t");
  EXPECT_EQ(Trim("    "), "");
  EXPECT_EQ(Trim(" ёж "), "ёж");
}

TEST(Text, Building) {
  EXPECT_EQ(Space(3), "   ");
  EXPECT_EQ(Space(-1), "");
  // Just the first character of the text is repeated. A number instead of a text is a code page
  // 1251 code, so 200 gives И, as Chr(200) does.
  EXPECT_EQ(String(3, "ёж"), "ёёё");
  EXPECT_EQ(String(2, 200), "ИИ");
  EXPECT_EQ(String(0, "x"), "");
  EXPECT_EQ(String(2, ""), "");
  EXPECT_EQ(StrReverse("абв"), "вба");
  EXPECT_EQ(PadLeft("ёж", 4), "  ёж");
  EXPECT_EQ(PadRight("ёж", 4, U'.'), "ёж..");
  // The Pad functions never shorten, whereas LSet and RSet force the exact width. When RSet has to
  // cut, it too keeps the beginning, not the end.
  EXPECT_EQ(PadRight("привет", 3), "привет");
  EXPECT_EQ(LSet("привет", 3), "при");
  EXPECT_EQ(LSet("ab", 4), "ab  ");
  EXPECT_EQ(RSet("ab", 4), "  ab");
  EXPECT_EQ(RSet("привет", 3), "при");
}

TEST(Text, ReplaceSplitJoin) {
  EXPECT_EQ(Replace("a.b.c", ".", ","), "a,b,c");
  EXPECT_EQ(Replace("abcabc", "b", "X", 3), "caXc");  // VB drops the part before start
  EXPECT_EQ(Replace("abcabc", "b", "X", 1, 1), "aXcabc");
  EXPECT_EQ(Replace("abc", "", "X"), "abc");
  EXPECT_EQ(Replace("aaa", "a", ""), "");
  // Matches are taken from the left and do not overlap, so the first two letters become b and the
  // third stays.
  EXPECT_EQ(Replace("aaa", "aa", "b"), "ba");
  EXPECT_EQ(Replace("ЁЖ ёж Ёж", "ёж", "x", 1, -1, CompareMode::Text), "x x x");
  EXPECT_EQ(Replace("привет", "и", "ИИ", 2), "рИИвет");

  using V = std::vector<std::string>;
  EXPECT_EQ(Split("a,b,,c", ","), (V{"a", "b", "", "c"}));
  // An empty text gives no pieces at all, not one empty piece, so code that reads the first
  // element must check the size. An empty separator gives the whole text as one piece.
  EXPECT_EQ(Split("", ","), V{});
  EXPECT_EQ(Split("a b", ""), V{"a b"});
  // The limit counts pieces, not cuts, and the last piece keeps its separators. A limit of 0 gives
  // none.
  EXPECT_EQ(Split("a,b,c", ",", 2), (V{"a", "b,c"}));
  EXPECT_EQ(Split("a,b,c", ",", 0), V{});
  EXPECT_EQ(Split(",", ","), (V{"", ""}));
  EXPECT_EQ(Split("aXbxc", "x", -1, CompareMode::Text), (V{"a", "b", "c"}));
  EXPECT_EQ(Split("Имп,Ток,Весы,Ручн,Имп+М,Ток+М", ",").size(), 6u);
  EXPECT_EQ(Split("1 2  3"), (V{"1", "2", "", "3"}));
  EXPECT_EQ(Join(V{"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(Join(V{}, ","), "");
  EXPECT_EQ(Join(Split("x|y|z", "|"), "|"), "x|y|z");
}

// Split and Replace take a separator only where a character starts: one found inside a character (the tail bytes of
// a malformed or cut sequence may look like any byte) is passed over, wherever it lies in a long text. Each case
// is held to the separators found by walking the characters from the text's start for every place found.
TEST(Text, SplitAndReplaceTakeSeparatorsOnlyWhereACharacterStarts) {
  // Steps over whole characters until it reaches or passes the offset; landing exactly on it means
  // a character starts there.
  auto starts = [](std::string_view s, std::size_t off) {
    std::size_t pos = 0;
    while (pos < off) pos += Utf8CharLen(s, pos);
    return pos == off;
  };
  auto reference = [&](std::string_view s, std::string_view d) {
    std::vector<std::string> parts;
    if (s.empty()) return parts;
    std::size_t from = 0;
    // Advancing by one byte offers each occurrence, overlapping ones too. Those lying inside a
    // separator already taken, or inside a character, are dropped by the next line.
    for (std::size_t at = s.find(d); at != std::string_view::npos; at = s.find(d, at + 1)) {
      if (at < from || !starts(s, at)) continue;
      parts.emplace_back(s.substr(from, at - from));
      from = at + d.size();
    }
    parts.emplace_back(s.substr(from));
    return parts;
  };
  std::string longLine;
  // Every seventh item has a lone three-byte lead before its comma instead of a whole ж, spread
  // over some 1,600 bytes, so errors that appear only far into a text show up.
  for (int i = 0; i < 300; ++i) longLine += (i % 7 == 0 ? "\xE0," : "ж,") + std::to_string(i);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a,b,,c", ","},
      {"\xE0,\x80,b", ","},          // a lead byte whose tail is the separator
      {"\xF0,,\x80\x80,x,", ","},    // a four-byte lead, then separators it takes in
      {"\xD0\x96,\xD0,\x96", ","},   // a whole "ж" and a cut one
      {"\xD0\x96\xD0\x96", "\x96"},   // a separator that is a tail byte
      {"ж\x96ж\x96", "\x96"},
      {"\x96\x96,\x96", "\x96"},     // a lone tail byte is a character of its own
      {"aa,,bb,,", ",,"},
      {longLine, ","},
  };
  for (const auto& [text, delim] : cases) {
    const std::vector<std::string> want = reference(text, delim);
    EXPECT_EQ(Split(text, delim), want) << text;
    std::string replaced;
    // The expected replacement is built from the same pieces, so Split and Replace are held to one
    // choice of separators.
    for (std::size_t i = 0; i < want.size(); ++i) replaced += (i ? "|" : "") + want[i];
    EXPECT_EQ(Replace(text, delim, "|"), replaced) << text;
  }
}

TEST(Text, CharactersThroughCodePage1251) {
  EXPECT_EQ(Chr(65), "A");
  EXPECT_EQ(Chr(200), "И");
  EXPECT_EQ(Chr(168), "Ё");
  EXPECT_EQ(Chr(185), "№");
  EXPECT_EQ(Chr(256), "");
  EXPECT_EQ(Chr(-1), "");
  // Asc looks at the first character only. One that code page 1251 lacks gives 63, the question
  // mark, and so does a malformed byte: "\xFF" is not taken for code 255. An empty text gives -1,
  // which no character can.
  EXPECT_EQ(Asc("И"), 200);
  EXPECT_EQ(Asc("€uro"), 136);
  EXPECT_EQ(Asc("中"), 63);
  EXPECT_EQ(Asc(""), -1);
  EXPECT_EQ(Asc("\xFF"), 63);
  EXPECT_EQ(AscW("я"), 1103);
  EXPECT_EQ(AscW("A"), 65);
  EXPECT_EQ(AscW(""), -1);
  EXPECT_EQ(ChrW(1103), "я");
  EXPECT_EQ(ChrW(-1), "\xEF\xBF\xBF");  // U+FFFF, as VB takes negative Integer codes
  EXPECT_EQ(ChrW(0xD800), "");
  EXPECT_EQ(ChrW(0x110000), "");
  // Code 0 has to yield a one-byte text, since an empty one would come back as -1. Code 152, which
  // the code page leaves unassigned, must survive the trip too.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(Asc(Chr(b)), b) << b;
}

}  // namespace
}  // namespace stx
