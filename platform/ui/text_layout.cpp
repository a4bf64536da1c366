/*
 * Splits, wraps, measures and compares user-visible UTF-8 text. Functions that need whole
 * characters decode with ToU32 and, where text goes back out, encode with ToUtf8, so no cut falls
 * inside a byte sequence. Wrapping first splits at hard line breaks, then WrapOne fits each line
 * by the caller's measure function. No state is kept between calls.
 */
#include "platform/ui/text_layout.h"

namespace stx::ui {

// CR, LF and the CR LF pair each end one line. A final break opens no further line, yet the result
// is never empty: "a\r\n\nb" gives "a", "", "b"; "a\n" gives "a"; empty text gives one empty line.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(cur));
      cur.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  if (!cur.empty() || lines.empty()) lines.push_back(std::move(cur));
  return lines;
}

// Never fails: a byte that starts no complete sequence becomes the code point of its own value,
// and decoding resumes at the next byte. So E9 followed by "a" gives U+00E9, then "a".
std::u32string ToU32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The sequence length from the lead byte's high bits; 0 marks a continuation byte or one that
    // cannot lead.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + size_t(n) > s.size()) {
      out += char32_t(c);
      ++i;
      continue;
    }
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + size_t(k)]);
      if ((d & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      out += char32_t(c);
      ++i;
      continue;
    }
    out += cp;
    i += size_t(n);
  }
  return out;
}

std::string ToUtf8(char32_t c) {
  std::string r;
  if (c < 0x80) {
    r += char(c);
  } else if (c < 0x800) {
    r += char(0xC0 | (c >> 6));
    r += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    r += char(0xE0 | (c >> 12));
    r += char(0x80 | ((c >> 6) & 0x3F));
    r += char(0x80 | (c & 0x3F));
  } else {
    r += char(0xF0 | (c >> 18));
    r += char(0x80 | ((c >> 12) & 0x3F));
    r += char(0x80 | ((c >> 6) & 0x3F));
    r += char(0x80 | (c & 0x3F));
  }
  return r;
}

std::string ToUtf8(std::u32string_view s) {
  std::string r;
  for (char32_t c : s) r += ToUtf8(c);
  return r;
}

// Counts code points, not bytes or drawn glyphs: a combining accent counts separately.
size_t CharCount(std::string_view text) { return ToU32(text).size(); }

// "&File" gives "File" and "A && B" gives "A & B"; a lone "&" at the end is dropped.
std::string StripMnemonics(std::string_view text) {
  std::string r;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        r += '&';
        ++i;
      }
      continue;
    }
    r += text[i];
  }
  return r;
}

// Returns the character as written, without case folding, or 0 if there is none. Doubled
// ampersands are skipped as pairs, so "A && &B" gives B.
char32_t MnemonicChar(std::string_view text) {
  std::u32string t = ToU32(text);
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != U'&') continue;
    if (t[i + 1] == U'&') {
      ++i;
      continue;
    }
    return t[i + 1];
  }
  return 0;
}

namespace {
// Whether the blank at i may end a line. In a line spaced out for emphasis ("Н Е В О З М О Ж Н О   П Р О Ч И Т А
// Т Ь") the words are apart by wider gaps than their letters: a single blank between two lone characters is inside
// a word there, and a reader breaks only at the wider gaps.
bool BreaksAt(const std::u32string& line, size_t i, bool spacedLine) {
  if (line[i] != U' ') return false;
  if (!spacedLine) return true;
  const bool single = i > 0 && i + 1 < line.size() && line[i - 1] != U' ' && line[i + 1] != U' ';
  if (!single) return true;
  // With i < 2 the character before the blank opens the line, so it stands alone.
  const bool loneBefore = i < 2 || line[i - 2] == U' ';
  const bool loneAfter = i + 2 >= line.size() || line[i + 2] == U' ';
  return !(loneBefore && loneAfter);
}

// A line with lone characters apart by single blanks and with a wider gap somewhere: spaced out for emphasis.
bool IsSpacedLine(const std::u32string& line) {
  bool wideGap = false, spacedPair = false;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] == U' ' && line[i + 1] == U' ') wideGap = true;
    if (i > 0 && line[i] == U' ' && !BreaksAt(line, i, true)) spacedPair = true;
  }
  return wideGap && spacedPair;
}

// Appends at least one entry, so empty lines survive wrapping. At width 7, one unit per character,
// "aaa bbb ccc" becomes "aaa", "bbb ccc"; with asReader the blank after "bbb" may overhang, giving
// "aaa bbb", "ccc".
void WrapOne(const std::u32string& line, double width, const std::function<double(std::string_view)>& measure,
             std::vector<std::string>& out, bool asReader = false) {
  const bool spaced = asReader && IsSpacedLine(line);
  if (line.empty()) {
    out.emplace_back();
    return;
  }
  // Most lines fit whole.
  if (measure(ToUtf8(line)) <= width) {
    out.push_back(ToUtf8(line));
    return;
  }
  size_t start = 0;
  while (start < line.size()) {
    // The longest run from start that fits, preferring a break after a blank.
    size_t end = start;
    size_t lastBreak = std::u32string::npos;
    while (end < line.size()) {
      std::string candidate = ToUtf8(std::u32string_view(line).substr(start, end - start + 1));
      // The first character is accepted even if wider than the limit; otherwise the outer loop
      // would not advance.
      if (end > start && measure(candidate) > width) {
        // The blank that ends a full line need not fit itself.
        if (asReader && BreaksAt(line, end, spaced)) lastBreak = end;
        break;
      }
      if (BreaksAt(line, end, spaced)) lastBreak = end;
      ++end;
    }
    if (end >= line.size()) {
      out.push_back(ToUtf8(std::u32string_view(line).substr(start)));
      break;
    }
    // With no usable break the word is cut where it stops fitting.
    size_t cut = end;
    if (lastBreak != std::u32string::npos && lastBreak > start) cut = lastBreak + 1;
    std::u32string piece = line.substr(start, cut - start);
    while (!piece.empty() && piece.back() == U' ') piece.pop_back();
    out.push_back(ToUtf8(piece));
    // Blanks at the cut belong to neither line; if only blanks remain, no further line is added.
    start = cut;
    while (start < line.size() && line[start] == U' ') ++start;
  }
}

// Folds to upper case for ASCII and basic Cyrillic only; other letters stay case-sensitive.
char32_t Fold(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;  // а..я
  if (c >= 0x450 && c <= 0x45F) return c - 80;  // ѐ..џ
  return c;
}
}  // namespace

std::vector<std::string> WrapText(std::string_view text, double width,
                                  const std::function<double(std::string_view)>& measure) {
  std::vector<std::string> out;
  for (const std::string& line : SplitLines(text)) WrapOne(ToU32(line), width, measure, out);
  return out;
}

std::vector<std::string> WrapForReader(std::string_view text, double width,
                                       const std::function<double(std::string_view)>& measure) {
  std::vector<std::string> out;
  for (const std::string& line : SplitLines(text)) WrapOne(ToU32(line), width, measure, out, true);
  return out;
}

// Orders by folded code point, not by alphabet: Ё (U+0401) sorts before А (U+0410). When one text
// begins the other, the shorter comes first.
int CompareNoCase(std::string_view a, std::string_view b) {
  std::u32string x = ToU32(a), y = ToU32(b);
  for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
    char32_t p = Fold(x[i]), q = Fold(y[i]);
    if (p != q) return p < q ? -1 : 1;
  }
  return x.size() == y.size() ? 0 : x.size() < y.size() ? -1 : 1;
}

// An empty prefix matches any text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  std::u32string x = ToU32(text), y = ToU32(prefix);
  if (y.size() > x.size()) return false;
  for (size_t i = 0; i < y.size(); ++i)
    if (Fold(x[i]) != Fold(y[i])) return false;
  return true;
}

}  // namespace stx::ui
