// The names of the meters' block memory: packing into fixed fields and back.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/splpubv_names.h"
#include "platform/text/utf8.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pack(const std::string& text, size_t bufSize, int32_t start, int32_t count) {
  Bytes b(bufSize, 0xEE);
  int32_t c = count;
  SplPubV::TextToUtf8(text, b, start, c);
  EXPECT_EQ(c, start + count);
  return b;
}

TEST(TextToUtf8, PacksOneAndTwoByteCharactersAndClearsTheRest) {
  struct Case {
    const char* text;
    int32_t count;
    Bytes field;
  } cases[] = {
      {"Объект 1", 16, {0xD0, 0x9E, 0xD0, 0xB1, 0xD1, 0x8A, 0xD0, 0xB5, 0xD0, 0xBA, 0xD1, 0x82, 0x20, 0x31, 0, 0}},
      {"", 3, {0, 0, 0}},
      {"abc", 2, {'a', 'b'}},
      {"aЖ", 2, {'a', 0}},  // the two-byte character does not fit: it ends the packing
      {"Жa", 1, {0}},
      {"\xC2\x80", 2, {0xC2, 0x80}},        // U+0080, the first two-byte character
      {"\xDF\xBF", 2, {0xDF, 0xBF}},        // U+07FF, the last one
      {"\xE0\xA0\x80x", 3, {'?', 'x', 0}},  // U+0800 has no form here
      {"€", 2, {'?', 0}},
      {"\xFF"
       "a",
       3,
       {'?', 'a', 0}},  // a byte that is no character of the text
  };
  for (const auto& c : cases) {
    const Bytes b = Pack(c.text, static_cast<size_t>(c.count) + 4, 2, c.count);
    EXPECT_EQ(Bytes(b.begin() + 2, b.begin() + 2 + c.count), c.field) << c.text;
    EXPECT_EQ(b[0], 0xEE) << c.text << ": nothing before the field";
    EXPECT_EQ(b[1], 0xEE);
    EXPECT_EQ(b[static_cast<size_t>(c.count) + 2], 0xEE) << c.text << ": nothing after the field";
  }
}

TEST(TextToUtf8, FortyCyrillicCharactersFillTheFieldWithTheFirstTwenty) {
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "Я";
  const Bytes b = Pack(forty, 40, 0, 40);
  for (size_t i = 0; i < 40; i += 2) {
    EXPECT_EQ(b[i], 0xD0);
    EXPECT_EQ(b[i + 1], 0xAF);
  }
  int32_t count = 40;
  EXPECT_EQ(SplPubV::Utf8ToText(b, 0, count), forty.substr(0, 40));
  const Bytes c = Pack(std::string(39, 'x') + "Я", 40, 0, 40);
  EXPECT_EQ(c[38], 'x');
  EXPECT_EQ(c[39], 0);
}

TEST(TextToUtf8, NeverWritesOutsideTheBuffer) {
  Bytes b(5, 0xEE);
  int32_t count = 40;  // a field reaching past the buffer
  SplPubV::TextToUtf8("ЖЖЖЖ", b, 1, count);
  EXPECT_EQ(count, 41);
  EXPECT_EQ(b, (Bytes{0xEE, 0xD0, 0x96, 0xD0, 0x96}));
  count = 3;
  SplPubV::TextToUtf8("ab", b, -1, count);  // a start before the buffer
  EXPECT_EQ(count, 2);
  EXPECT_EQ(b, (Bytes{'b', 0, 0x96, 0xD0, 0x96}));
}

TEST(Utf8ToText, UnpacksUpToTheZeroOrTheEnd) {
  struct Case {
    Bytes bytes;
    int32_t start, count;
    const char* text;
  } cases[] = {
      {{0xD0, 0x9E, 0xD0, 0xB1, 0xD1, 0x8A, 0xD0, 0xB5, 0xD0, 0xBA, 0xD1, 0x82, 0x20, 0x31, 0, 0}, 0, 16, "Объект 1"},
      {{'a', 'b', 0, 'c'}, 0, 4, "ab"},
      {{'a', 'b', 'c', 'd'}, 1, 2, "bc"},
      {{0, 'a'}, 0, 2, ""},
      {{0xC3, 0x00}, 0, 2, "\xC3\x80"},  // any byte after a lead byte, its low six bits
      {{0x41 | 0x80, 0x41}, 0, 2, "A"},  // one character of the two low six-bit groups, here below 0x80
      // The byte after a lead byte at the field's last index is taken from beyond the field...
      {{'a', 0xD0, 0x96, 'x'}, 0, 2, "aЖ"},
      // ...but past the buffer's end it counts as 0.
      {{'a', 0xD0}, 0, 2, "aЀ"},
      {{0xD0}, 0, 40, "Ѐ"},
      {{'a'}, 0, 40, "a"},
      {{'a', 'b'}, 5, 3, ""},
      {{'a', 'b'}, -3, 5, ""},  // a byte before the buffer reads as 0: the name ends there
  };
  for (const auto& c : cases) {
    int32_t count = c.count;
    EXPECT_EQ(SplPubV::Utf8ToText(c.bytes, c.start, count), c.text) << c.start << "+" << c.count;
    EXPECT_EQ(count, c.start + c.count);
  }
}

// Every text of characters U+0001..U+07FF that fits the field comes back as it went in.
TEST(Utf8ToText, RoundTripOfTextsThatFit) {
  std::mt19937 gen(36);
  std::uniform_int_distribution<int> len(0, 30);
  std::uniform_int_distribution<int> kind(0, 2);
  std::uniform_int_distribution<uint32_t> ascii(1, 0x7F), two(0x80, 0x7FF);
  for (int round = 0; round < 5000; ++round) {
    std::u32string cps;
    size_t bytes = 0;
    const int n = len(gen);
    for (int i = 0; i < n; ++i) {
      const char32_t cp = kind(gen) == 0 ? ascii(gen) : two(gen);
      cps.push_back(cp);
      bytes += cp < 0x80 ? 1 : 2;
    }
    const std::string text = stx::EncodeUtf8(cps);
    const int32_t field = 40;
    Bytes b(122, 0x55);
    int32_t count = field;
    SplPubV::TextToUtf8(text, b, 40, count);
    count = field;
    const std::string back = SplPubV::Utf8ToText(b, 40, count);
    if (bytes <= static_cast<size_t>(field)) {
      ASSERT_EQ(back, text) << "round " << round;
    } else {
      // Too long: what comes back is the text's beginning.
      ASSERT_EQ(text.compare(0, back.size(), back), 0) << "round " << round;
    }
  }
}

}  // namespace
