/*
 * String functions in the manner of VB over UTF-8 text, with positions counted in code points from
 * 1. Most of them turn character positions into byte offsets with Utf8Offset and work on bytes;
 * the InStr functions turn a found offset back with CharIndexAt. Text-mode searches run on
 * upper-cased copies, while Replace and Split cut their results from the originals at the same
 * offsets. Like works on decoded code points instead, matching a tokenized pattern with
 * back-tracking.
 */
#include "platform/text/vbstring.h"

#include <algorithm>

#include "platform/text/codepage.h"
#include "platform/text/utf8.h"

namespace stx {
namespace {

// Every case pair below has both members of the same UTF-8 length, so a case-folded copy of a text keeps every
// byte offset of the original; the Text-mode searches rely on that.
char32_t MapUpper(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') ? c - 0x20 : c;
  if (c < 0x100) {
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    // The capital of U+00FF lies outside this block; both take two bytes, so offsets hold.
    if (c == 0xFF) return 0x178;
    return c;
  }
  if (c < 0x180) {
    // In these ranges the capital is the even code, so 0x101 becomes 0x100; in the ranges of the
    // next test it is the odd one, so 0x13A becomes 0x139. Codes between them, such as 0x130,
    // 0x131 and 0x138, stay unchanged.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
      return (c & 1) ? c - 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    return c;
  }
  if (c >= 0x400 && c < 0x500) {
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    // 0x451 becomes 0x401: this row lies 0x50 above its capitals, not 0x20.
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF))
      return (c & 1) ? c - 1 : c;
    if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? c : c - 1;
    if (c == 0x4CF) return 0x4C0;
  }
  return c;
}

// Mirror of MapUpper over the same ranges; a pair added to one needs its partner in the other.
char32_t MapLower(char32_t c) {
  if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 0x20 : c;
  if (c < 0x100) return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? c + 0x20 : c;
  if (c < 0x180) {
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
      return (c & 1) ? c : c + 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    if (c == 0x178) return 0xFF;
    return c;
  }
  if (c >= 0x400 && c < 0x500) {
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF))
      return (c & 1) ? c : c + 1;
    if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? c + 1 : c;
    if (c == 0x4C0) return 0x4CF;
  }
  return c;
}

// ASCII goes past the decoder and its mapped value is stored as one byte, so map must turn ASCII
// into ASCII.
template <class Map>
std::string MapText(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  std::size_t len;
  for (std::size_t pos = 0; pos < s.size(); pos += len) {
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(map(b)));
      len = 1;
      continue;
    }
    const char32_t c = DecodeUtf8At(s, pos, &len);
    if (len == 1)  // a malformed byte stays as it is
      out.push_back(s[pos]);
    else
      AppendUtf8(out, map(c));
  }
  return out;
}

// Folding to upper case also decides the order in StrComp: "a" becomes 0x41 and sorts before "_"
// (0x5F).
std::string Fold(std::string_view s) { return MapText(s, MapUpper); }

// Character index (0-based) of byte offset `off`; npos when off is not at a character boundary.
std::size_t CharIndexAt(std::string_view s, std::size_t off) {
  std::size_t pos = 0, n = 0;
  while (pos < off) {
    pos += Utf8CharLen(s, pos);
    ++n;
  }
  // The walk can step over off: with a two-byte character at 0 and off 1 it goes from 0 to 2,
  // which gives npos.
  return pos == off ? n : std::string_view::npos;
}

// Byte offset of the first occurrence of `find` in `s` at or after byte `from` that starts on a character
// boundary; npos when none. `s` and `find` are already folded for Text mode.
std::size_t FindAligned(std::string_view s, std::string_view find, std::size_t from) {
  while (true) {
    const std::size_t at = s.find(find, from);
    if (at == std::string_view::npos) return at;
    // A needle that begins with a stray continuation byte can hit the middle of a character: 0x96
    // is found at offset 1 of D0 96. Such a hit is passed over and the search goes on one byte
    // later.
    if (CharIndexAt(s, at) != std::string_view::npos) return at;
    from = at + 1;
  }
}

// Character boundaries of a text, walked once from its start for offsets asked in increasing order: a place is a
// boundary exactly when CharIndexAt finds one there, without walking the text again from its start for each place
// (a line of many separators would otherwise be walked once per separator).
class BoundaryWalk {
 public:
  explicit BoundaryWalk(std::string_view s) : s_(s) {}
  bool At(std::size_t off) {
    while (pos_ < off) pos_ += Utf8CharLen(s_, pos_);
    return pos_ == off;
  }

 private:
  std::string_view s_;
  // Always a boundary, and it only moves forward: asking for an offset smaller than an earlier one
  // may give false even for a real boundary.
  std::size_t pos_ = 0;
};

// FindAligned for places sought in increasing order, through one walk of the text's boundaries.
std::size_t FindAligned(std::string_view s, std::string_view find, std::size_t from, BoundaryWalk& walk) {
  while (true) {
    const std::size_t at = s.find(find, from);
    if (at == std::string_view::npos) return at;
    if (walk.At(at)) return at;
    from = at + 1;
  }
}

// A text and the text sought in it as a comparison in `mode` sees them: both folded for a text comparison (places
// found in the folded copies are the same places in the originals), as they are otherwise.
class Searched {
 public:
  // For a text comparison the views point into this object's own folded strings; otherwise into
  // the caller's texts, which must outlive it.
  Searched(std::string_view haystack, std::string_view needle, CompareMode mode) : text(haystack), sought(needle) {
    if (mode != CompareMode::Text) return;
    foldedText_ = Fold(haystack);
    foldedSought_ = Fold(needle);
    text = foldedText_;
    sought = foldedSought_;
  }
  // A copy's views would still point into the strings of the object copied from.
  Searched(const Searched&) = delete;
  Searched& operator=(const Searched&) = delete;

  std::string_view text, sought;

 private:
  std::string foldedText_, foldedSought_;
};

long long Clamp0(long long v) { return v < 0 ? 0 : v; }

// One step of a Like pattern; every type but Star takes exactly one character. The brace
// initialisers in Tokenize depend on type and ch coming first, in this order.
struct LikeToken {
  enum Type { Literal, Any, Digit, Star, Class } type;
  char32_t ch = 0;
  bool negate = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;
};

// Returns false for a pattern with an unclosed bracket or a descending range, and Like then
// matches nothing.
bool Tokenize(const std::u32string& p, std::vector<LikeToken>& out) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    if (c == U'*') {
      if (out.empty() || out.back().type != LikeToken::Star) out.push_back({LikeToken::Star});
    } else if (c == U'?') {
      out.push_back({LikeToken::Any});
    } else if (c == U'#') {
      out.push_back({LikeToken::Digit});
    } else if (c == U'[') {
      const std::size_t close = p.find(U']', i + 1);
      if (close == std::u32string::npos) return false;
      LikeToken t{LikeToken::Class};
      std::size_t j = i + 1;
      if (j < close && p[j] == U'!') {
        t.negate = true;
        ++j;
      }
      if (j == close && !t.negate) {  // "[]" matches the empty text: no token at all
        i = close;
        continue;
      }
      while (j < close) {
        char32_t lo = p[j], hi = lo;
        // A hyphen makes a range only with a character on both sides inside the brackets: [a-c]
        // gives a..c, while [a-] gives a and the hyphen.
        if (j + 2 < close && p[j + 1] == U'-') {
          hi = p[j + 2];
          j += 3;
          if (hi < lo) return false;  // VB rejects a descending range
        } else {
          ++j;
        }
        t.ranges.emplace_back(lo, hi);
      }
      out.push_back(std::move(t));
      i = close;
    } else {
      out.push_back({LikeToken::Literal, c});
    }
  }
  return true;
}

bool TokenMatches(const LikeToken& t, char32_t c) {
  switch (t.type) {
    case LikeToken::Literal: return t.ch == c;
    case LikeToken::Any: return true;
    case LikeToken::Digit: return c >= U'0' && c <= U'9';
    case LikeToken::Class: {
      bool in = false;
      for (const auto& [lo, hi] : t.ranges)
        if (c >= lo && c <= hi) {
          in = true;
          break;
        }
      return in != t.negate;
    }
    case LikeToken::Star: return false;
  }
  return false;
}

}  // namespace

char32_t UpperChar(char32_t c) { return MapUpper(c); }
char32_t LowerChar(char32_t c) { return MapLower(c); }

std::size_t Len(std::string_view s) { return Utf8Length(s); }

std::string Mid(std::string_view s, long long start, long long length) {
  if (start < 1) start = 1;
  // A start past the end makes Utf8Offset give s.size(), and substr there is empty instead of
  // throwing. A negative length means up to the end.
  const std::size_t b = Utf8Offset(s, static_cast<std::size_t>(start - 1));
  if (length < 0) return std::string(s.substr(b));
  const std::string_view rest = s.substr(b);
  return std::string(rest.substr(0, Utf8Offset(rest, static_cast<std::size_t>(length))));
}

std::string Left(std::string_view s, long long n) {
  if (n <= 0) return {};
  return std::string(s.substr(0, Utf8Offset(s, static_cast<std::size_t>(n))));
}

std::string Right(std::string_view s, long long n) {
  if (n <= 0) return {};
  const std::size_t len = Utf8Length(s);
  // Must precede the subtraction below, which would wrap for n greater than len.
  if (static_cast<std::size_t>(n) >= len) return std::string(s);
  return std::string(s.substr(Utf8Offset(s, len - static_cast<std::size_t>(n))));
}

// Overwrites characters in place, as many as the smallest of the replacement, the length asked for
// and what is left of the target. With "abcd", start 3 and "XYZ" only two fit, giving "abXY".
void MidAssign(std::string& target, long long start, std::string_view repl, long long length) {
  if (start < 1) return;
  const std::size_t tlen = Utf8Length(target);
  if (static_cast<std::size_t>(start) > tlen) return;
  std::size_t n = Utf8Length(repl);
  if (length >= 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(length));
  n = std::min<std::size_t>(n, tlen - static_cast<std::size_t>(start - 1));
  if (n == 0) return;
  const std::size_t b = Utf8Offset(target, static_cast<std::size_t>(start - 1));
  const std::size_t e = b + Utf8Offset(std::string_view(target).substr(b), n);
  const std::size_t rb = Utf8Offset(repl, n);
  target.replace(b, e - b, repl.substr(0, rb));
}

std::size_t InStr(std::string_view s, std::string_view find, CompareMode mode) { return InStr(1, s, find, mode); }

std::size_t InStr(long long start, std::string_view s, std::string_view find, CompareMode mode) {
  if (start < 1) start = 1;
  if (s.empty()) return 0;
  const std::size_t len = Utf8Length(s);
  // An empty find may also start just past the last character: for "abc" a start of 4 gives 4.
  if (static_cast<std::size_t>(start) > len + (find.empty() ? 1 : 0)) return 0;
  if (find.empty()) return static_cast<std::size_t>(start);
  // Taken from the original but used in the folded copy, where the offsets are the same.
  const std::size_t from = Utf8Offset(s, static_cast<std::size_t>(start - 1));
  const Searched in(s, find, mode);
  const std::size_t at = FindAligned(in.text, in.sought, from);
  if (at == std::string_view::npos) return 0;
  return CharIndexAt(s, at) + 1;
}

std::size_t InStrRev(std::string_view s, std::string_view find, long long start, CompareMode mode) {
  const std::size_t len = Utf8Length(s);
  if (start == -1) start = static_cast<long long>(len);
  if (start < 1 || static_cast<std::size_t>(start) > len) return 0;
  if (find.empty()) return static_cast<std::size_t>(start);
  const Searched in(s, find, mode);
  // only matches lying wholly within the first `start` characters count
  const std::string_view hay = in.text.substr(0, Utf8Offset(s, static_cast<std::size_t>(start)));
  // With "abcabc", "bc" and start 5 the part searched is "abcab", so the match at 5 is out and the
  // result is 2.
  std::size_t from = hay.size();
  while (true) {
    const std::size_t at = hay.rfind(in.sought, from);
    if (at == std::string_view::npos) return 0;
    const std::size_t idx = CharIndexAt(s, at);
    if (idx != std::string_view::npos) return idx + 1;
    // Stops at - 1 from wrapping to npos, which would restart the search from the end.
    if (at == 0) return 0;
    from = at - 1;
  }
}

int StrComp(std::string_view a, std::string_view b, CompareMode mode) {
  // UTF-8 byte order is code-point order
  int r;
  if (mode == CompareMode::Text)
    r = Fold(a).compare(Fold(b));
  else
    r = a.compare(b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool Like(std::string_view s, std::string_view pattern, CompareMode mode) {
  // The folded temporary lives only until the end of the full expression, so DecodeUtf8 must be
  // called within it. Decoding turns malformed bytes into U+FFFD, so two different ones count as
  // equal here.
  std::u32string text = DecodeUtf8(mode == CompareMode::Text ? std::string_view(Fold(s)) : s);
  std::u32string pat = DecodeUtf8(mode == CompareMode::Text ? std::string_view(Fold(pattern)) : pattern);
  std::vector<LikeToken> tokens;
  if (!Tokenize(pat, tokens)) return false;
  // Greedy match with back-tracking to the last star: every other token takes exactly one character.
  std::size_t ti = 0, si = 0;
  // starTok is the last star seen, starText the place where the text after it is being tried. With
  // "aXbYb" and "a*b" the b at offset 2 matches but Y is left over, so the star takes more until
  // the b at 4 ends the match.
  std::size_t starTok = std::string::npos, starText = 0;
  while (si < text.size()) {
    if (ti < tokens.size() && tokens[ti].type == LikeToken::Star) {
      starTok = ti++;
      starText = si;
    } else if (ti < tokens.size() && TokenMatches(tokens[ti], text[si])) {
      ++ti;
      ++si;
    } else if (starTok != std::string::npos) {
      ti = starTok + 1;
      si = ++starText;
    } else {
      return false;
    }
  }
  while (ti < tokens.size() && tokens[ti].type == LikeToken::Star) ++ti;
  return ti == tokens.size();
}

std::string Trim(std::string_view s) {
  // Only spaces are stripped; tabs and line ends stay. A byte search is enough, as 0x20 never
  // occurs inside a multi-byte character.
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  const std::size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

std::string LTrim(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string RTrim(std::string_view s) {
  const std::size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string UCase(std::string_view s) { return MapText(s, MapUpper); }
std::string LCase(std::string_view s) { return MapText(s, MapLower); }

std::string Space(long long n) { return std::string(static_cast<std::size_t>(Clamp0(n)), ' '); }

std::string String(long long n, std::string_view ch) {
  if (n <= 0 || ch.empty()) return {};
  const std::string_view one = ch.substr(0, Utf8CharLen(ch, 0));
  std::string out;
  out.reserve(one.size() * static_cast<std::size_t>(n));
  for (long long i = 0; i < n; ++i) out.append(one);
  return out;
}

std::string String(long long n, int ansiCode) { return String(n, Chr(ansiCode)); }

std::string StrReverse(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Byte ranges are collected first so that characters change places while the bytes within each
  // keep their order.
  std::vector<std::pair<std::size_t, std::size_t>> chars;
  for (std::size_t p = 0; p < s.size();) {
    const std::size_t l = Utf8CharLen(s, p);
    chars.emplace_back(p, l);
    p += l;
  }
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) out.append(s.substr(it->first, it->second));
  return out;
}

std::string Replace(std::string_view expr, std::string_view find, std::string_view repl, long long start,
                    long long count, CompareMode mode) {
  if (start < 1) start = 1;
  // The result begins at start and the characters before it are dropped: "abcabc" from 3 with "b"
  // replaced by "X" gives "caXc".
  const std::string_view src = std::string_view(expr).substr(Utf8Offset(expr, static_cast<std::size_t>(start - 1)));
  if (find.empty() || count == 0) return std::string(src);
  const Searched in(src, find, mode);
  std::string out;
  out.reserve(src.size());
  std::size_t from = 0;
  long long done = 0;
  BoundaryWalk walk(in.text);
  while (count < 0 || done < count) {
    const std::size_t at = FindAligned(in.text, in.sought, from, walk);
    if (at == std::string_view::npos) break;
    out.append(src.substr(from, at - from));
    out.append(repl);
    // Continues after the match in the source, so inserted text is not searched again.
    from = at + in.sought.size();
    ++done;
  }
  out.append(src.substr(from));
  return out;
}

std::vector<std::string> Split(std::string_view s, std::string_view delim, long long limit, CompareMode mode) {
  std::vector<std::string> parts;
  if (s.empty() || limit == 0) return parts;
  if (delim.empty() || limit == 1) {
    parts.emplace_back(s);
    return parts;
  }
  const Searched in(s, delim, mode);
  std::size_t from = 0;
  BoundaryWalk walk(in.text);
  // One part is kept back for the remainder: "a,b,c" with limit 2 gives "a" and "b,c". A negative
  // limit cuts at every delimiter.
  while (limit < 0 || static_cast<long long>(parts.size()) < limit - 1) {
    const std::size_t at = FindAligned(in.text, in.sought, from, walk);
    if (at == std::string_view::npos) break;
    parts.emplace_back(s.substr(from, at - from));
    from = at + in.sought.size();
  }
  // Runs even when nothing remains, so "a," gives "a" and an empty part.
  parts.emplace_back(s.substr(from));
  return parts;
}

std::string Join(const std::vector<std::string>& parts, std::string_view delim) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(delim);
    out.append(parts[i]);
  }
  return out;
}

std::string Chr(int ansiCode) {
  if (ansiCode < 0 || ansiCode > 255) return {};
  // Codes go through code page 1251, so 192 (0xC0) gives U+0410.
  return EncodeUtf8(CodePageToUnicode(CodePage::Cp1251, static_cast<std::uint8_t>(ansiCode)));
}

std::string ChrW(long code) {
  if (code < 0) {
    if (code < -32768) return {};
    // Negative codes are 16-bit values read as signed: -4096 becomes 0xF000. The mask comes before
    // the surrogate check, so -10240 (0xD800) gives an empty text as well.
    code &= 0xFFFF;
  }
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return EncodeUtf8(static_cast<char32_t>(code));
}

int Asc(std::string_view s) {
  if (s.empty()) return -1;
  std::size_t len;
  const char32_t c = DecodeUtf8At(s, 0, &len);
  std::uint8_t b;
  if (len == 1 && c == kReplacementChar) return '?';
  return UnicodeToCodePage(CodePage::Cp1251, c, &b) ? b : '?';
}

long AscW(std::string_view s) {
  if (s.empty()) return -1;
  std::size_t len;
  // A malformed byte gives 65533 (0xFFFD), and codes above 32767 come back as positive numbers.
  return static_cast<long>(DecodeUtf8At(s, 0, &len));
}

std::string PadRight(std::string_view s, std::size_t width, char32_t fill) {
  std::string out(s);
  for (std::size_t n = Utf8Length(s); n < width; ++n) AppendUtf8(out, fill);
  return out;
}

std::string PadLeft(std::string_view s, std::size_t width, char32_t fill) {
  std::string out;
  for (std::size_t n = Utf8Length(s); n < width; ++n) AppendUtf8(out, fill);
  out.append(s);
  return out;
}

std::string LSet(std::string_view s, std::size_t width) {
  return PadRight(Left(s, static_cast<long long>(width)), width);
}

// Too long a text loses its end, not its beginning: "abcdef" in width 4 gives "abcd". Only shorter
// texts are moved to the right edge.
std::string RSet(std::string_view s, std::size_t width) {
  return PadLeft(Left(s, static_cast<long long>(width)), width);
}

}  // namespace stx
