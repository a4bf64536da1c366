// The BitBus command set and the LIM meter's block memory as pure functions: frames from tables, replies read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/bitbus_mass/common/bitbus_protocol.h"
#include "drivers/bitbus_mass/lim/lim_protocol.h"
#include "tests/drivers/common/frame_bytes.h"

namespace {

using drvtest::Hex;
using drvtest::WithCrc;

// A frame is its length, the command, the payload and a check byte, the negated XOR of the bytes
// before it: in hex, 04^4D^01 is 48, and 100 - 48 gives B8. The length counts the whole frame, 0A
// for the ten bytes around 1.0123. A channel argument of -1 leaves the channel byte out, while 0
// is sent and means channel 2.
TEST(BitBusFrames, LayoutsOfTheCommandTable) {
  struct Case {
    const char* what;
    bb::Bytes frame;
    const char* hex;
  } cases[] = {
      {"M channel 1", bb::Frame(bb::cmd::kReadK, bb::ChannelByte(1)), "04 4D 01 B8"},
      {"M channel 2", bb::Frame(bb::cmd::kReadK, bb::ChannelByte(2)), "04 4D 00 B7"},
      {"F", bb::Frame(bb::cmd::kName, 0), "04 46 00 BE"},
      {"0x81 single-channel", bb::Frame(bb::cmd::kReadDmr), "03 81 7E"},
      {"NOK diameter 50 channel 1", bb::NokDmrFrame(50, 1), "07 80 01 00 32 00 4C"},
      {"NOK diameter 300 channel 2", bb::NokDmrFrame(300, 0), "07 80 00 01 2C 00 56"},
      {"FB diameter 50", *bb::SingleDmrFrame(50), "05 80 32 00 49"},
      {"FB forward K", bb::TextFrame(bb::cmd::kWriteK, -1, "1.0123"), "0A 47 31 2E 30 31 32 33 00 AE"},
      {"NOK K channel 2", bb::TextFrame(bb::cmd::kWriteK, 0, "1"), "06 47 00 31 00 90"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.frame, Hex(c.hex)) << c.what;
}

// The builders refuse differently: an empty optional for a diameter outside 0 to 255, an empty
// frame for a text too long for the one-byte length.
TEST(BitBusFrames, WhatDoesNotFitIsNotBuilt) {
  EXPECT_FALSE(bb::SingleDmrFrame(256));
  EXPECT_FALSE(bb::SingleDmrFrame(-1));
  EXPECT_TRUE(bb::SingleDmrFrame(255));
  EXPECT_TRUE(bb::TextFrame(bb::cmd::kWriteK, 1, std::string(300, '1')).empty());
  // A text goes out in code page 1251.
  EXPECT_EQ(bb::TextFrame(0x51, -1, "Я"), Hex("05 51 DF 00 75"));
}

TEST(BitBusReplies, NumbersSerialsDirectionsProtection) {
  const auto s = bb::SerialNumber("00123");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->val, 123);
  EXPECT_EQ(s->txt, "123");
  // Nothing is salvaged from a bad serial: a letter, a number too large for 32 bits and an empty
  // reply each give no value.
  EXPECT_FALSE(bb::SerialNumber("12a"));
  EXPECT_FALSE(bb::SerialNumber("99999999999"));
  EXPECT_FALSE(bb::SerialNumber(""));

  struct V {
    const char* reply;
    float val;
    const char* txt;
  } values[] = {{"1.0123", 1.0123f, "1.0123"},
                {"1.23456789", 1.23456789f, "1.234568"},
                {"abc", 0, "abc"},
                {"1,5", 0, "1,5"},
                {"1e39", 0, "1e39"}};
  // What does not read as a number gives 0 with its text unchanged. That includes 1,5, whose comma
  // is no decimal point, and 1e39, above the float limit of about 3.4e38.
  for (const auto& v : values) {
    const auto r = bb::NumberValue(v.reply, true);
    EXPECT_FLOAT_EQ(r.val, v.val) << v.reply;
    EXPECT_EQ(r.txt, v.txt) << v.reply;
  }
  EXPECT_EQ(bb::Direction("0"), 1);
  EXPECT_EQ(bb::Direction("1"), -1);
  EXPECT_FALSE(bb::Direction("x"));
  EXPECT_FALSE(bb::Direction("2"));
  EXPECT_EQ(bb::Protection("1"), 1);
  EXPECT_EQ(bb::Protection("0"), 0);
  // An unreadable protection reply counts as unprotected, while an unreadable direction gives no
  // value.
  EXPECT_EQ(bb::Protection("?"), 0);
  EXPECT_EQ(bb::Whole("50", -32768, 32767), 50);
  EXPECT_FALSE(bb::Whole("40000", -32768, 32767));
}

TEST(LimBlockFrames, ReadAndWriteOfANamesBlock) {
  // Address and length count two-byte words: 122 bytes are 61, hex 3D. The answer adds three bytes
  // in front and two of CRC, 127 in all; the write request adds six and two, 130.
  EXPECT_EQ(lim::BlockReadRequest(1, lim::NamesAddress(2), 122), Hex("01 44 00 3D 80 3D C0 18"));
  EXPECT_EQ(lim::BlockReadAnswerLength(122), 127);
  const std::vector<uint8_t> data(122, 0x11);
  const auto q = lim::BlockWriteRequest(1, 0, data);
  ASSERT_EQ(q.size(), 130u);
  EXPECT_EQ(lim::Bytes(q.begin(), q.begin() + 6), Hex("01 45 00 00 80 3D"));
  EXPECT_EQ(q, WithCrc(lim::Bytes(q.begin(), q.end() - 2)));
}

TEST(LimBlockFrames, ReplyOfTheWrongFormIsRefused) {
  std::vector<uint8_t> out(4, 0xEE);
  lim::Bytes good = WithCrc(Hex("01 44 04 0A 0B 0C 0D"));
  EXPECT_EQ(lim::BlockReadReply(good, 9, out), 9);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x0A, 0x0B, 0x0C, 0x0D}));
  std::vector<uint8_t> kept(4, 0xEE);
  // This frame is complete and its CRC fits, but it carries two bytes where the output takes four,
  // so it is refused. The EE filling shows that a refusal leaves the output untouched.
  const lim::Bytes shortCount = WithCrc(Hex("01 44 02 0A 0B"));
  EXPECT_EQ(lim::BlockReadReply(shortCount, 7, kept), -1);
  EXPECT_EQ(lim::BlockReadReply(good, 8, kept), -1);  // shorter than its count says
  EXPECT_EQ(lim::BlockReadReply(good, 5, kept), -1);
  EXPECT_EQ(lim::BlockReadReply(good, 40, kept), -1);  // more than the buffer holds
  EXPECT_EQ(kept, std::vector<uint8_t>(4, 0xEE));
}

TEST(LimNamesBlock, PackedNamesReadBackAndABadBlockIsEmpty) {
  const lim::Names names{"Объект 1", "Подгруппа", "Имя"};
  const auto block = lim::PackNames(names);
  ASSERT_EQ(block.size(), 122u);
  EXPECT_EQ(lim::Bytes(block.begin(), block.begin() + 14), Hex("D0 9E D0 B1 D1 8A D0 B5 D0 BA D1 82 20 31"));
  EXPECT_EQ(lim::UnpackNames(block), names);
  EXPECT_EQ(lim::PackNames({"", "", ""}), lim::Bytes(122, 0));
  EXPECT_EQ(lim::UnpackNames(lim::Bytes(122, 0)), (lim::Names{"", "", ""}));
  // One flipped bit or a short block empties all three names. An all-zero block reads the same, so
  // the result does not tell a bad block from an empty one.
  auto bad = block;
  bad[121] ^= 1;
  EXPECT_EQ(lim::UnpackNames(bad), (lim::Names{"", "", ""}));
  EXPECT_EQ(lim::UnpackNames(lim::Bytes(block.begin(), block.begin() + 100)), (lim::Names{"", "", ""}));
}

}  // namespace
