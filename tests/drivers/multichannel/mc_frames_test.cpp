// The requests of the multi-channel drivers on the wire, byte for byte, and what a failed exchange leaves: the
// simulated meter logs every frame it receives.
#include <array>

#include "drivers/multichannel/common/mc_protocol.h"
#include "mc_fixture.h"

namespace mctest {
namespace {

TEST_F(McLineTest, RequestsAreByteExact) {
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* frame;
  };
  std::array<int16_t, 3> three{1, 2, 3};
  const Case cases[] = {
      {"two floats from 0xC000", [&] { EXPECT_EQ(dk5.ReadWSng(0xC000, 2, dk5.WSng.From(0)), 2); },
       "01 03 C0 00 00 04 78 09"},
      {"serial number",
       [&] {
         OvLbMod::PrmValue v;
         EXPECT_EQ(dk5.GetDevNum(v), 1);
       },
       "01 03 80 06 00 02 0D CA"},
      {"operating mode", [&] { EXPECT_EQ(dk5.WrtSts(), 0); }, "01 04 00 1F 00 01 00 0C"},
      {"identification",
       [&] {
         std::string t;
         EXPECT_GT(dk5.ReadIdent(t, -1), 0);
       },
       "01 11 C0 2C"},
      {"three 16-bit values", [&] { EXPECT_GT(dk5.WriteWInt(9, 3, std::span<const int16_t>(three)), 0); },
       "01 10 00 09 00 03 06 00 01 00 02 00 03 EA AE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    meter.ClearRequests();
    c.act();
    const auto frames = meter.Requests();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], Hex(c.frame));
  }
  EXPECT_EQ(meter.Requests()[0].size(), 15u);
}

TEST_F(McLineTest, ExceptionAndSilenceLeaveTheImage) {
  dk5.MRegWSng(0, 7.5f);
  meter.FailRequest(1, 2);
  EXPECT_EQ(dk5.ReadWSng(0xC000, 1, dk5.WSng.From(0)), -1);
  EXPECT_FLOAT_EQ(dk5.MRegWSng(0), 7.5f);
  meter.FailRequest(1, 2);
  EXPECT_EQ(dk5.WriteWSng(0xC000, 1, dk5.WSng.From(0)), -2);
  // An address outside the map is the meter's own exception.
  EXPECT_EQ(dk5.ReadWSng(0xC500, 1, dk5.WSng.From(0)), -1);
  EXPECT_EQ(meter.Requests().back(), WithCrc({1, 3, 0xC5, 0x00, 0, 2}));
  meter.SetSilent(-1);
  EXPECT_EQ(dk5.ReadWSng(0xC000, 1, dk5.WSng.From(0)), -1);
  EXPECT_FLOAT_EQ(dk5.MRegWSng(0), 7.5f);
  EXPECT_EQ(dk5.WriteWSng(0xC000, 1, dk5.WSng.From(0)), 0);
  OvLbMod::PrmValue v;
  EXPECT_EQ(dk5.GetDevNum(v), -1);
  EXPECT_EQ(dk5.CheckConnect(*snr, "ДК520 12345"), -1);
  EXPECT_EQ(dk5.WrtSts(), -1);
  std::string t = "x";
  EXPECT_EQ(dk5.ReadIdent(t, -1), -1);
  EXPECT_EQ(t, "");
}

TEST_F(McLineTest, AGroupBeyondItsBankIsRefusedUnsent) {
  // Two values into the bank's last element: nothing is sent, nothing is written past the bank.
  EXPECT_EQ(dk5.ReadWInt(0, 2, dk5.WChr.From(249)), -1);
  EXPECT_EQ(dk5.WriteWSng(0xC000, 2, dk5.WSng.From(336)), -1);
  EXPECT_EQ(dk5.ReadRInt(26, 1, dk5.RChr.From(54)), -1);
  EXPECT_TRUE(meter.Requests().empty());
  // A reply with more values than asked is refused with the image untouched.
  meter.SetRawHook([](const Bytes& q) -> std::optional<Bytes> {
    if (q.size() > 1 && q[1] == 3) return Bytes{q[0], 3, 4, 0, 5, 0, 6};
    return std::nullopt;
  });
  dk5.MRegWChr(248, 9);
  dk5.MRegWChr(249, 9);
  EXPECT_EQ(dk5.ReadWInt(0, 1, dk5.WChr.From(248)), -1);
  EXPECT_EQ(dk5.MRegWChr(248), 9);
  EXPECT_EQ(dk5.MRegWChr(249), 9);
  // Fewer values than asked are refused too: such a reply answers a shorter read (the one before it, come late),
  // and its values are not the ones asked for.
  meter.SetRawHook([](const Bytes& q) -> std::optional<Bytes> {
    if (q.size() > 1 && q[1] == 3) return Bytes{q[0], 3, 2, 0, 5};
    return std::nullopt;
  });
  EXPECT_EQ(dk5.ReadWInt(0, 2, dk5.WChr.From(248)), -1);
  EXPECT_EQ(dk5.MRegWChr(248), 9);
  EXPECT_EQ(dk5.MRegWChr(249), 9);
}

TEST(McFrames, IdentificationReplies) {
  struct Case {
    const char* what;
    Bytes reply;
    int32_t result;
    const char* text;
  };
  const Case cases[] = {
      {"text up to its zero", WithCrc({1, 17, 5, 'A', 'B', 0, 'C', 'D'}), 2, "AB"},
      {"code page 1251", WithCrc({1, 17, 3, 0xC4, 0xCA, '5'}), 3, "ДК5"},
      {"five bytes", WithCrc({1, 17, 0}), -1, ""},
      {"nothing", Bytes{}, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string t = "old";
    EXPECT_EQ(mc::proto::IdentText(c.reply, static_cast<int32_t>(c.reply.size()), t), c.result);
    EXPECT_EQ(t, c.text);
  }
  EXPECT_EQ(mc::proto::IdentRequest(1), Hex("01 11 C0 2C"));
}

}  // namespace
}  // namespace mctest
