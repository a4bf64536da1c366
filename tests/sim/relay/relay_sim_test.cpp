// The simulated relay module through a plain serial port: the frames it takes, the ones it ignores (another
// address, a wrong check byte, an unknown kind, a frame cut short), and its faults on request.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/serial/serial.h"
#include "sim/relay/relay_module.h"
#include "tests/sim/raw_line.h"

namespace {

using stx::sim::Bytes;
using namespace stx::serial;

class RelaySimTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(line.Open(relay)); }
  Bytes Ask(const Bytes& req) { return line.Ask(req, 64); }
  stx::sim::RelayModuleSim relay{0, 0x55};
  simtest::RawLine line;
};

TEST_F(RelaySimTest, WritesAndReadsAreAnsweredWithTheState) {
  EXPECT_EQ(Ask({0x55, 0x1F, 0x05, 0x4F}), (Bytes{0x55, 0x05, 0x50}));
  EXPECT_TRUE(relay.Relay(1));
  EXPECT_FALSE(relay.Relay(2));
  EXPECT_TRUE(relay.Relay(3));
  EXPECT_EQ(Ask({0x55, 0x2F, 0x7A}), (Bytes{0x55, 0x05, 0x50}));
  // Bits 6 and 7 name no relay.
  EXPECT_EQ(Ask({0x55, 0x1F, 0xE1, 0xAB}), (Bytes{0x55, 0x21, 0x74}));
  EXPECT_EQ(relay.Written(), (std::vector<uint8_t>{0x05, 0xE1}));
  EXPECT_EQ(relay.Writes(), 2);
  EXPECT_EQ(relay.Reads(), 1);
}

TEST_F(RelaySimTest, FramesItIgnores) {
  relay.SetState(0x12);
  const Bytes ignored[] = {
      {0x54, 0x2F, 0x7B},        // another address
      {0x55, 0x2F, 0x7B},        // a wrong check byte
      {0x55, 0x1F, 0x05, 0x4E},  // the same for a write
      {0x55, 0x3F, 0x6A},        // no frame the module knows
      {0x55},                    // cut short
  };
  for (const Bytes& f : ignored) EXPECT_TRUE(Ask(f).empty());
  EXPECT_EQ(relay.State(), 0x12);
  EXPECT_TRUE(relay.Frames().empty());
  EXPECT_EQ(Ask({0x55, 0x2F, 0x7A}), (Bytes{0x55, 0x12, 0x47}));
}

TEST_F(RelaySimTest, FaultsOnRequest) {
  relay.SetState(0x12);
  const Bytes read = {0x55, 0x2F, 0x7A}, good = {0x55, 0x12, 0x47};
  relay.SetSilent(1);
  EXPECT_TRUE(Ask(read).empty());
  EXPECT_EQ(Ask(read), good);
  relay.SetAnswerLength(1, 1);
  EXPECT_EQ(Ask(read), (Bytes{0x55}));
  relay.SetAnswerLength(5, 1);
  EXPECT_EQ(Ask(read), (Bytes{0x55, 0x12, 0x47, 0, 0}));
  relay.SetBadCheck(1);
  EXPECT_EQ(Ask(read), (Bytes{0x55, 0x12, 0xB8}));
  relay.SetReplyDelay(100);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Ask(read), good);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
  relay.ClearFaults();
  relay.SetSilent(-1);
  EXPECT_TRUE(Ask(read).empty());
  EXPECT_TRUE(Ask({0x55, 0x1F, 0x00, 0x4A}).empty());
  EXPECT_EQ(relay.State(), 0) << "a silent module still switches";
}

}  // namespace
