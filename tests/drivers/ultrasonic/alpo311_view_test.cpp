// The single-channel driver's service-window reads and writes against the simulated meter of each layout, which
// answers only the registers of its own layout: a request outside the layout fails, so the reads and writes show
// that the driver keeps to the map of the variant.
#include "sim/meters/ultrasonic/us_sim.h"
#include "us_fixture.h"

namespace ustest {
namespace {

class Alpo311ViewTest : public stx::uitest::RealTimeUiTest {
 protected:
  static constexpr int kCom = 247;
  void Start(int variant) {
    meter = std::make_unique<stx::sim::Alpo311Sim>(variant, kCom, 1);
    RefreshComPortNames();
    line->NumPort(kCom);
    ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
    d311.CommDev(line);
    d311.RepeatCount(1);
    snr->DevVer(variant);
  }
  void TearDown() override {
    d311.CommDev(nullptr);
    line->DevStop();
  }
  std::unique_ptr<stx::sim::Alpo311Sim> meter;
  std::shared_ptr<RS232QRN> line = std::make_shared<RS232QRN>();
  Open311 d311;
  std::shared_ptr<OvSensor> snr = std::make_shared<OvSensor>();
};

TEST_F(Alpo311ViewTest, EachLayoutIsReadWhole) {
  for (int v : {1, 4}) {
    SCOPED_TRACE(v);
    Start(v);
    if (v == 4) {
      meter->SetHoldingFloat(0xC144, 30.0f);
    } else {
      meter->SetInputFloat(0xC000, 12.0f);
    }
    meter->SetHoldingFloat(0xC0CC, 123.0f);
    d311.MRegWSng(102, -1.0f);
    d311.MRegWSng(103, -1.0f);
    ASSERT_TRUE(d311.ReadForView(snr.get()));
    EXPECT_EQ(snr->MaxQ(), v == 4 ? 500.0 : 200.0) << "the m3/h reading in l/min, without the Single's noise";
    EXPECT_EQ(d311.MRegWSng(102), v == 4 ? 123.0f : -1.0f) << "the axial base is the late layout's";
    EXPECT_EQ(d311.MRegWSng(103), v == 4 ? 50.0f : -1.0f) << "so is the diameter in the block";
    d311.CommDev(nullptr);
    line->DevStop();
    meter.reset();
  }
}

TEST_F(Alpo311ViewTest, WithoutARowTheEarlyLayoutIsReadAndNoRowTouched) {
  Start(0);
  meter->SetInputFloat(0xC000, 7.0f);
  ASSERT_TRUE(d311.ReadForView(nullptr));
  EXPECT_EQ(d311.MRegRSng(0), 7.0f);
}

TEST_F(Alpo311ViewTest, GroupsOutsideTheLayoutSendNothing) {
  Start(1);
  meter->ClearRequests();
  EXPECT_TRUE(d311.WriteFromView(snr.get(), 1 << 13 | 1 << 14 | 1 << 15));
  EXPECT_TRUE(d311.WriteFromView(snr.get(), 0));
  EXPECT_EQ(meter->RequestCount(), 0u);
  d311.CommDev(nullptr);
  line->DevStop();
  meter.reset();
  Start(4);
  meter->ClearRequests();
  EXPECT_TRUE(d311.WriteFromView(snr.get(), 1 << 7));
  EXPECT_EQ(meter->RequestCount(), 0u);
  // A late meter takes its filters and probes.
  d311.MRegWChr(10, 5);
  d311.MRegWChr(17, 8);
  EXPECT_TRUE(d311.WriteFromView(snr.get(), 1 << 13 | 1 << 15));
  EXPECT_EQ(meter->Holding(10), 5);
  EXPECT_EQ(meter->Holding(17), 8);
}

TEST_F(Alpo311ViewTest, TheClockIsSetAheadByTheShift) {
  Start(4);
  d311.MRegWLng(5, 6);  // six half hours
  ASSERT_TRUE(d311.WriteFromView(snr.get(), 1 << 16));
  // The meter takes the computer's time three hours on; the exchange's own time is all that may differ.
  EXPECT_NEAR(meter->ClockOffset(), 3 * 3600, 5);
  d311.MRegWLng(5, 0);
  ASSERT_TRUE(d311.WriteFromView(snr.get(), 1 << 16));
  EXPECT_NEAR(meter->ClockOffset(), 0, 5);
}

TEST_F(Alpo311ViewTest, TheAddressIsWrittenLastAndTheDriverFollows) {
  Start(4);
  snr->NetAddr(1);
  d311.MRegWChr(0, 9);
  d311.MRegWChr(1, 25);
  ASSERT_TRUE(d311.WriteFromView(snr.get(), 1 << 17 | 1 << 0));
  const auto frames = meter->Requests();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0][3], 1);  // the answer delay first
  EXPECT_EQ(frames[1][3], 0);  // the address last
  EXPECT_EQ(d311.Node(), 9);
  EXPECT_EQ(snr->NetAddr(), 9);
  EXPECT_EQ(meter->Address(), 9);
  EXPECT_EQ(meter->Holding(1), 25);
  EXPECT_GT(d311.ReadAt(true, 0, 2), 0) << "the meter answers at its new address";
  // An address outside 1..246 is not sent.
  d311.MRegWChr(0, 0);
  meter->ClearRequests();
  EXPECT_FALSE(d311.WriteFromView(snr.get(), 1 << 17));
  EXPECT_EQ(meter->RequestCount(), 0u);
  EXPECT_EQ(d311.Node(), 9);
}

}  // namespace
}  // namespace ustest
