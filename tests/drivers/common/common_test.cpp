// The frames of the meters' register primitives and the unpacking of their replies, from tables: no line, only
// bytes; and the register image, value helpers and clock rule the families share.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drivers/common/clock.h"
#include "drivers/common/frames.h"
#include "drivers/common/modbus.h"
#include "drivers/common/register_image.h"
#include "drivers/common/values.h"
#include "tests/drivers/common/frame_bytes.h"

namespace drvtest {
namespace {

namespace proto = drv::proto;
using drv::RegImage;

TEST(Frames, RequestsAreByteExact) {
  struct Case {
    const char* what;
    Bytes frame;
    const char* hex;
  };
  const int32_t serial[] = {1234};
  const Case cases[] = {
      {"status", proto::StatusRequest(1), "01 07 41 E2"},
      {"four floats from 0xC002", proto::ReadRequest(1, 3, 0xC002, 8), "01 03 C0 02 00 08 D9 CC"},
      {"one float at 49388", proto::ReadRequest(1, 3, 49388, 2), "01 03 C0 EC 00 02 39 FE"},
      {"coil 3 on", proto::CoilRequest(1, 3, 1), "01 05 00 03 FF 00 7C 3A"},
      {"coil 3 off", proto::CoilRequest(1, 3, 0), "01 05 00 03 00 00 3D CA"},
      {"any non-zero switches on", proto::CoilRequest(1, 3, -7), "01 05 00 03 FF 00 7C 3A"},
      {"serial 1234 at 0x8008", proto::WriteRequest(1, 0x8008, std::span<const int32_t>(serial)),
       "01 10 80 08 00 02 04 00 00 04 D2 11 52"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.frame, Hex(c.hex));
  }
}

TEST(Frames, AddressesAndValuesGoOutHighByteFirst) {
  const int32_t million[] = {1000000};
  const float one[] = {1.0f};
  const int16_t minus[] = {-2};
  const auto l = proto::WriteRequest(7, 0x8000, std::span<const int32_t>(million));
  const auto f = proto::WriteRequest(7, 0xC000, std::span<const float>(one));
  const auto i = proto::WriteRequest(7, -1, std::span<const int16_t>(minus));
  EXPECT_EQ(Bytes(l.begin(), l.begin() + 11), Hex("07 10 80 00 00 02 04 00 0F 42 40"));
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 11), Hex("07 10 C0 00 00 02 04 3F 80 00 00"));
  // A negative index of the first-generation meter falls into 16 bits as FF FF.
  EXPECT_EQ(Bytes(i.begin(), i.begin() + 9), Hex("07 10 FF FF 00 01 02 FF FE"));
  for (const auto* q : {&l, &f, &i}) EXPECT_TRUE(stx::sim::CrcOk(*q));
  // Coil and bit reads carry start and count in one byte each.
  EXPECT_EQ(proto::BitsRequest(1, 1, 0x102, 0x1FF), WithCrc({1, 1, 0, 2, 0, 0xFF}));
}

TEST(Replies, RegisterRunsTakeOnlyWhatWasAsked) {
  struct Case {
    const char* what;
    Bytes reply;
    int32_t result;
    std::array<int16_t, 3> run;  // two asked for, a third element after them as a guard
  };
  const Case cases[] = {
      {"two values", WithCrc({1, 3, 4, 0x12, 0x34, 0xFF, 0xFE}), 2, {0x1234, -2, 7}},
      {"one value: the second is left", WithCrc({1, 3, 2, 0x00, 0x05}), 1, {5, 7, 7}},
      {"three values for two asked", WithCrc({1, 3, 6, 0, 1, 0, 2, 0, 3}), -1, {7, 7, 7}},
      {"byte count beyond the reply", Bytes{1, 3, 40, 0, 1, 0, 2}, -1, {7, 7, 7}},
      {"exception", WithCrc({1, 0x83, 2}), -1, {7, 7, 7}},
      {"shorter than 6 bytes", Bytes{1, 3, 2, 0}, -1, {7, 7, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<int16_t, 3> run{7, 7, 7};
    EXPECT_EQ(proto::UnpackRegs(c.reply, static_cast<int32_t>(c.reply.size()), std::span<int16_t>(run).first(2)),
              c.result);
    EXPECT_EQ(run, c.run);
  }
}

TEST(Replies, FloatsAndLongsComeHighRegisterFirst) {
  std::array<float, 1> f{};
  std::array<int32_t, 1> l{};
  EXPECT_EQ(proto::UnpackRegs(WithCrc({1, 3, 4, 0x3F, 0x80, 0, 0}), 9, std::span<float>(f)), 1);
  EXPECT_EQ(proto::UnpackRegs(WithCrc({1, 3, 4, 0x00, 0x0F, 0x42, 0x40}), 9, std::span<int32_t>(l)), 1);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(l[0], 1000000);
}

TEST(Replies, BitsStoreOnlyWhatTheReplyCarries) {
  struct Case {
    const char* what;
    Bytes reply;
    int32_t start, count;
    int32_t result;
    std::array<uint8_t, 12> bits;
  };
  constexpr uint8_t G = 9;  // untouched
  const Case cases[] = {
      {"data 0x02 from 2", WithCrc({1, 1, 1, 0x02}), 2, 2, 1, {G, G, 0, 1, G, G, G, G, G, G, G, G}},
      {"ten asked, one data byte", WithCrc({1, 1, 1, 0xFF}), 0, 10, 1, {1, 1, 1, 1, 1, 1, 1, 1, G, G, G, G}},
      {"a count that claims more bytes",
       Bytes{1, 1, 5, 0x01, 0xAA, 0xBB},
       0,
       10,
       5,
       {1, 0, 0, 0, 0, 0, 0, 0, G, G, G, G}},
      {"past the bank's end", WithCrc({1, 1, 1, 0xFF}), 10, 8, 1, {G, G, G, G, G, G, G, G, G, G, 1, 1}},
      {"shorter than 6 bytes", Bytes{1, 1, 1, 0xFF}, 0, 8, -1, {G, G, G, G, G, G, G, G, G, G, G, G}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<uint8_t, 12> bits;
    bits.fill(G);
    EXPECT_EQ(proto::UnpackBits(c.reply, static_cast<int32_t>(c.reply.size()), c.start, c.count, bits), c.result);
    EXPECT_EQ(bits, c.bits);
  }
}

TEST(Image, OutsideTheBankReadsZeroAndTakesNothing) {
  RegImage<int16_t> img(10);
  img.Set(10, 5);
  img.Set(11, 6);
  img.Set(-1, 6);
  EXPECT_EQ(img(10), 5);
  EXPECT_EQ(img(11), 0);
  EXPECT_EQ(img(-1), 0);
  EXPECT_EQ(img.From(10).size(), 1u);
  EXPECT_TRUE(img.From(11).empty());
  EXPECT_TRUE(img.From(-3).empty());
}

TEST(Values, DiameterRoundsHalfToEven) {
  EXPECT_EQ(drv::RoundInt16(46.5), 46);
  EXPECT_EQ(drv::RoundInt16(47.5), 48);
  EXPECT_EQ(drv::RoundInt16(1e9), 32767);
  EXPECT_EQ(drv::RoundInt16(-1e9), -32768);
}

TEST(Waits, WaitSleepsThroughTheReplaceableSleeper) {
  std::vector<uint32_t> slept;
  drv::WaitSleeper([&](uint32_t ms) { slept.push_back(ms); });
  drv::Wait(1200, false);
  drv::Wait(0, false);  // nothing to sleep
  drv::Wait(16, false);
  drv::WaitSleeper(nullptr);
  drv::Wait(1, false);  // the default sleeper again: not recorded
  EXPECT_EQ(slept, (std::vector<uint32_t>{1200, 16}));
}

// The clock row of every service window: the meter's clock against the computer's time, each a whole second, at
// every second of a day from a fixed one. Most of those seconds are no exact day fraction, so a comparison taken as
// dates, or in seconds not rounded, falls short of an edge at some of them: a clock a quarter hour ahead shows half
// an hour (halves upwards), one a quarter hour behind shows none; 8 hours ahead and 16 behind are the last shown.
TEST(Clock, TheShownShiftAtEachEdgeAtEverySecondOfADay) {
  struct Case {
    int32_t ahead;  // seconds
    std::optional<double> shown;
  };
  const Case cases[] = {{899, 0},      {900, 0.5},
                        {901, 0.5},    {-899, 0},
                        {-900, 0},     {-901, -0.5},
                        {2700, 1},     {-2700, -0.5},
                        {28800, 8},    {28801, std::nullopt},
                        {-57600, -16}, {-57601, std::nullopt}};
  constexpr int64_t kFirst = 1'797'249'600;  // 14.12.2026 12:00:00 as the meters count it
  for (int64_t local = kFirst; local < kFirst + 86400; ++local) {
    const double now = drv::kEpochDate + static_cast<double>(local) / 86400.0;
    for (const Case& c : cases) {
      const std::optional<double> shown =
          drv::ShownShiftHours(drv::ClockDiffHalfHours(static_cast<double>(local + c.ahead), now));
      if (shown != c.shown) {
        ADD_FAILURE() << "at " << local << " s, a clock " << c.ahead << " s ahead shows "
                      << (shown ? std::to_string(*shown) : std::string("none"));
        return;
      }
    }
  }
}

}  // namespace
}  // namespace drvtest
