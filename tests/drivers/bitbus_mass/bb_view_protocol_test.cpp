// The service windows' frames and reply readings from tables.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "drivers/bitbus_mass/common/bb_view_protocol.h"
#include "tests/drivers/common/frame_bytes.h"

namespace {

using drvtest::Hex;

TEST(BbViewProtocol, Frames) {
  // The first byte is the frame's length, then come the command and the value, low byte first: 44
  // goes as 2C 00. The last byte is the negated XOR of those before it: 05 ^ 89 ^ 2C ^ 00 = A0,
  // and 100 - A0 = 60 in hex.
  EXPECT_EQ(bb::IntFrame(0x89, 44), Hex("05 89 2C 00 60"));
  EXPECT_EQ(bb::IntFrame(0x89, 0x1234), Hex("05 89 34 12 56"));
  EXPECT_EQ(bb::DisplayCutFrame(15), Hex("06 97 0F FF 00 9F"));
  EXPECT_EQ(bb::DisplayCutFrame(0), Hex("06 97 00 FF 00 92"));
}

TEST(BbViewProtocol, TenthsFitTheByteOrAreRefused) {
  struct Case {
    double value;
    std::optional<int> tenths;
  };
  // The rule is the floor of 0.5 + 10 × value, accepted from 0 to 255. So 25.54 gives 255.9 and
  // passes as 255, 25.55 gives 256 and is refused, -0.05 gives 0, and -0.06 gives -0.1, whose
  // floor is -1.
  const Case cases[] = {{0, 0},
                        {0.04, 0},
                        {0.05, 1},
                        {1.5, 15},
                        {25.5, 255},
                        {25.54, 255},
                        {25.55, std::nullopt},
                        {-0.05, 0},
                        {-0.06, std::nullopt},
                        {1e300, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const auto t = bb::Tenths(c.value);
    ASSERT_EQ(t.has_value(), c.tenths.has_value());
    if (t) {
      EXPECT_EQ(*t, *c.tenths);
    }
  }
}

TEST(BbViewProtocol, RepliesAsShown) {
  struct Case {
    const char* reply;
    const char* number;
    const char* cut;
  };
  // A numeric reply is normalised, and the cut-off is also divided by ten: " 007 " gives "7" and
  // "0.7". Text that is no number passes through unchanged.
  const Case cases[] = {{"15", "15", "1.5"},   {" 007 ", "7", "0.7"}, {"1.250", "1.25", "0.125"},
                        {"abc", "abc", "abc"}, {"-3", "-3", "-0.3"},  {"", "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(bb::ShownNumber(c.reply), c.number);
    EXPECT_EQ(bb::ShownCutOff(c.reply), c.cut);
  }
}

TEST(BbViewProtocol, DisplayFlagsAndUnits) {
  // Bit 0 is the first flag and bit 2 the third, so 5 = 1 + 4 sets the outer two; FlagsByte packs
  // them back.
  EXPECT_EQ(bb::DisplayFlags("5"), (std::array<bool, 3>{true, false, true}));
  EXPECT_EQ(bb::DisplayFlags("2"), (std::array<bool, 3>{false, true, false}));
  EXPECT_EQ(bb::DisplayFlags("x"), std::nullopt);
  EXPECT_EQ(bb::FlagsByte(true, false, true), 5);
  EXPECT_EQ(bb::FlagsByte(false, true, true), 6);
  // The second argument is the number of entries, so with 2 only the whole indexes 0 and 1 are
  // accepted.
  EXPECT_EQ(bb::ListIndex("1", 2), 1);
  EXPECT_EQ(bb::ListIndex("2", 2), std::nullopt);
  EXPECT_EQ(bb::ListIndex("0.5", 2), std::nullopt);
  EXPECT_EQ(bb::ListIndex("-1", 2), std::nullopt);
  EXPECT_EQ(bb::NokUnitText("1", "1"), "м3/ч");
  // Differing channel replies give the mismatch text; equal replies outside the unit table are
  // shown as they came.
  EXPECT_EQ(bb::NokUnitText("0", "2"), "Разнобой в каналах");
  EXPECT_EQ(bb::NokUnitText("7", "7"), "7");
  EXPECT_EQ(bb::NokUnitText("2", "2"), "т/ч");
}

}  // namespace
