// The two-channel driver's service-window reads and writes against the simulated meter, which answers only the
// registers of its map and moves to a new address once it is written.
#include "sim/meters/ultrasonic/us_sim.h"
#include "us_fixture.h"

namespace ustest {
namespace {

class Alpo222ViewTest : public stx::uitest::RealTimeUiTest {
 protected:
  static constexpr int kCom = 248;
  void SetUp() override {
    RefreshComPortNames();
    line->NumPort(kCom);
    ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
    d222.CommDev(line);
    d222.RepeatCount(1);
    snr->Link(2);
    drv::WaitSleeper([](uint32_t) {});
  }
  void TearDown() override {
    drv::WaitSleeper(nullptr);
    d222.CommDev(nullptr);
    line->DevStop();
  }
  bool Wrote(uint16_t reg) const {
    for (const Bytes& f : meter.Requests())
      if (f[1] == 16 && (f[2] << 8 | f[3]) == reg) return true;
    return false;
  }
  stx::sim::Alpo222Sim meter{kCom, 1};
  std::shared_ptr<RS232QRN> line = std::make_shared<RS232QRN>();
  Open222 d222;
  std::shared_ptr<OvSensor> snr = std::make_shared<OvSensor>();
};

TEST_F(Alpo222ViewTest, TheWholeMapIsReadAndWritten) {
  meter.SetHoldingFloat(157, 96.0f);
  ASSERT_TRUE(d222.ReadForView(snr.get()));
  EXPECT_EQ(d222.MRegWSng(29), 96.0f);
  EXPECT_EQ(d222.MRegRChr(14), 1);
  // Every group but the configuration and the address, from what was read.
  int32_t all = 0;
  for (int bit : {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}) all |= 1 << bit;
  d222.MRegWSng(1, 2500.0f);
  d222.MRegWSng(29, 97.0f);
  ASSERT_TRUE(d222.WriteFromView(snr.get(), all));
  EXPECT_EQ(meter.HoldingFloat(57), 2500.0f);
  EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), 2.5f);
  EXPECT_FLOAT_EQ(snr->DiameterVal(), 97.0f);
  for (uint16_t r : {79, 365, 87, 357}) EXPECT_TRUE(Wrote(r)) << r;
}

TEST_F(Alpo222ViewTest, AFlowBoundWhoseFirstBlockFailsSkipsItsCopyAndTheRest) {
  ASSERT_TRUE(d222.ReadForView(snr.get()));
  snr->ImpulseWOutVal(7.0f);
  meter.ClearRequests();
  meter.SetRawHook([](const Bytes& q) -> std::optional<Bytes> {
    if (q[1] == 16 && (q[2] << 8 | q[3]) == 79) return Bytes{q[0], 0x90, 4};
    return std::nullopt;
  });
  EXPECT_FALSE(d222.WriteFromView(snr.get(), 1 << 12 | 1 << 14 | 1 << 16));
  EXPECT_TRUE(Wrote(55));
  EXPECT_FALSE(Wrote(365));
  EXPECT_FALSE(Wrote(155));
  // The constant written is not read back after the failure: the row keeps its weight.
  EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), 7.0f);
}

TEST_F(Alpo222ViewTest, TheNewAddressIsWrittenToTheOldOneAndTheRestGoesToTheNew) {
  ASSERT_TRUE(d222.ReadForView(snr.get()));
  meter.ClearRequests();
  d222.MRegWChr(0, 12);
  d222.MRegWChr(2, 30);
  ASSERT_TRUE(d222.WriteFromView(snr.get(), 1 << 0 | 1 << 1));
  const auto frames = meter.Requests();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0][0], 1);
  EXPECT_EQ(frames[1][0], 12);
  EXPECT_EQ(frames[2][0], 12);
  EXPECT_EQ(meter.Address(), 12);
  EXPECT_EQ(meter.Holding(2), 30);
  EXPECT_EQ(snr->NetAddr(), 12);
}

}  // namespace
}  // namespace ustest
