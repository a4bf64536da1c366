// The bit-string routines under the order code.
#include <gtest/gtest.h>

#include <string>

#include "base/splpubv_bits.h"

namespace {

struct BinTextCase {
  int32_t value;
  int32_t bits;
  std::string expected;
};

TEST(BinText, TakesTheLowBitsMostSignificantFirst) {
  const BinTextCase cases[] = {
      {5, 4, "0101"},
      {13, 3, "101"},  // only the low three bits
      {-1, 5, "11111"},
      {-1, 40, std::string(40, '1')},  // beyond 32 bits the sign repeats
      {0x7FFFFFFF, 33, "00" + std::string(31, '1')},
      {36, 11, "00000100100"},
      {582, 11, "01001000110"},
      {0, 0, ""},
      {7, -3, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SplPubV::BinText(c.value, c.bits), c.expected) << c.value << "/" << c.bits;
}

TEST(BinToHex, OneUpperCaseDigitPerGroupOfFour) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"0000", "0"},
      {"00010010", "12"},
      {"1010101111001101", "ABCD"},
      {"1111", "F"},
      {"1", "8"},      // a short last group counts as filled with zeros on the right
      {"0001xx10", "12"},  // only "1" is a one bit
  };
  for (const auto& [text, hex] : cases) EXPECT_EQ(SplPubV::BinToHex(text), hex) << text;
}

struct HexBitsCase {
  const char* text;
  int32_t first;
  int32_t count;
  int32_t expected;
};

TEST(HexBits, ReadsAFieldOrRefusesIt) {
  const HexBitsCase cases[] = {
      {"12", 5, 4, 2},
      {"12", 1, 8, 18},
      {"12", 1, 4, 1},
      {"12", 4, 2, 2},    // the last bit of "1" and the first of "2"
      {"12", 3, 4, 4},    // bits 3-6: 0 1 | 0 0
      {"12", 8, 1, 0},
      {"12", 8, 2, -1},   // runs past the last bit
      {"12", 9, 1, -1},   // begins past the last bit
      {"12", 0, 1, -1},
      {"12", -3, 1, -1},
      {"12", 1, 0, -1},
      {"12", 1, -1, -1},
      {"", 1, 1, -1},
      {"ab", 1, 8, 171},  // lower case reads as upper case
      {"AB", 1, 8, 171},
      {"FFFFFFFF", 1, 31, 0x7FFFFFFF},
      {"FFFFFFFF", 2, 31, 0x7FFFFFFF},
      {"FFFFFFFF", 1, 32, -1},  // would not fit a non-negative Long
      {"1G", 1, 4, 1},    // only the digits the field touches are read
      {"1G", 5, 4, -1},   // a touched digit that is no hexadecimal digit
      {"1G", 4, 2, -1},
      {"Ж1", 5, 4, 1},    // positions count characters, not bytes
      {"Ж1", 1, 4, -1},
      {"1Ж", 9, 1, -1},   // two characters: eight bits only
      {"000120000000", 11, 11, 36},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplPubV::HexBits(c.text, c.first, c.count), c.expected)
        << c.text << " first " << c.first << " count " << c.count;
}

TEST(HexBits, ReadsBackWhatBinTextAndBinToHexWrote) {
  // Every width up to 31 at every offset within a digit.
  for (int32_t count = 1; count <= 31; ++count)
    for (int32_t lead = 0; lead < 4; ++lead) {
      const int32_t value = static_cast<int32_t>((0x5A5A5A5Au >> (31 - count)) & ((1u << count) - 1));
      std::string bits = std::string(static_cast<size_t>(lead), '1') + SplPubV::BinText(value, count);
      while (bits.size() % 4) bits += '1';
      EXPECT_EQ(SplPubV::HexBits(SplPubV::BinToHex(bits), lead + 1, count), value) << count << "/" << lead;
    }
}

}  // namespace
