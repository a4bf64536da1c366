// The service window's read and write of each series against its simulated meter: which groups go over the line,
// in which order, and what the row takes over.
#include <algorithm>

#include "drivers/common/modbus.h"
#include "mc_fixture.h"
#include "platform/timing/timing.h"

namespace mctest {
namespace {

// The write pauses through the common sleeper: recorded, not slept.
class SleepLog {
 public:
  SleepLog() {
    drv::WaitSleeper([this](uint32_t ms) { slept.push_back(ms); });
  }
  ~SleepLog() { drv::WaitSleeper(nullptr); }
  std::vector<uint32_t> slept;
};

TEST_F(McLineTest, ReadLimitsTheModelAndReadsTheSection) {
  // A meter of four channels in one 4-beam section, named as three independent channels.
  meter.SetConfiguration(4, 3);
  snr->DMode("ДК530Ж");
  snr->Link(3);
  ASSERT_TRUE(dk5.ReadForView(snr.get()));
  EXPECT_EQ(dk5.MRegRChr(26), 3);
  EXPECT_EQ(dk5.MRegRChr(27), 0);
  EXPECT_EQ(dk5.ChBeg(), 2);
  EXPECT_EQ(dk5.ChEnd(), 2);
  EXPECT_TRUE(Sent(meter.Requests(), {4, 114, 1}));
  EXPECT_TRUE(Sent(meter.Requests(), {3, 160, 5}));

  // Channels 2 and 3 of two 2-beam sections: one request for both.
  meter.SetConfiguration(4, 7);
  snr->DMode("ДК542Ж");
  meter.ClearRequests();
  ASSERT_TRUE(dk5.ReadForView(snr.get()));
  EXPECT_TRUE(Sent(meter.Requests(), {4, 114, 2}));
  EXPECT_TRUE(Sent(meter.Requests(), {3, 160, 5}));
  EXPECT_TRUE(Sent(meter.Requests(), {3, 192, 5}));

  // A named count above the meter's keeps the meter's; another name changes nothing.
  meter.SetConfiguration(4, 3);
  for (const char* dm : {"ДК550Ж", "ДК5x0Ж"}) {
    SCOPED_TRACE(dm);
    snr->DMode(dm);
    snr->Link(1);
    ASSERT_TRUE(dk5.ReadForView(snr.get()));
    EXPECT_EQ(dk5.MRegRChr(26), 4);
    EXPECT_EQ(dk5.MRegRChr(27), std::string(dm) == "ДК550Ж" ? 0 : 3);
  }
  // No answer to the count: the model limit still applies, nothing more is asked.
  snr->DMode("ДК520Ж");
  meter.ClearRequests();
  meter.FailRequest(1);
  EXPECT_FALSE(dk5.ReadForView(snr.get()));
  EXPECT_EQ(dk5.MRegRChr(27), 0);
  EXPECT_EQ(dk5.MRegRChr(26), 2);
  EXPECT_EQ(meter.Requests().size(), 1u);
}

TEST_F(McLineTest, WriteOfTheConfiguration) {
  meter.SetConfiguration(2, 1);
  meter.SetHolding16(7, 1);
  snr->Link(1);
  ASSERT_TRUE(dk5.ReadForView(snr.get()));
  ASSERT_EQ(dk5.UnOutMode(), 1);
  dk5.MRegWChr(69, 0);
  dk5.MRegWSng(72, 0.75f);   // dT0 of channel 0
  dk5.MRegWChr(78, 4);       // chord
  dk5.MRegWSng(59, 120.0f);  // device base of channel 0
  SleepLog sleeps;
  meter.ClearRequests();
  ASSERT_TRUE(dk5.WriteFromView(snr.get(), 0x4));
  EXPECT_EQ(sleeps.slept, std::vector<uint32_t>{1200});
  const auto reqs = Reqs(meter.Requests());
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs.front(), (Req{16, 78, 1}));
  // The device bases of both channels, the links of the outputs 1 and 2 to |Q1| and |Q2|, the geometry read back.
  EXPECT_TRUE(Sent(meter.Requests(), {16, 49278, 4}));
  EXPECT_TRUE(Sent(meter.Requests(), {16, 49374, 4}));
  EXPECT_TRUE(Sent(meter.Requests(), {3, 27, 9}));
  EXPECT_TRUE(Sent(meter.Requests(), {16, 27, 9}));
  EXPECT_EQ(meter.Holding(28), 3);
  EXPECT_EQ(meter.Holding(29), 6);
  EXPECT_TRUE(Sent(meter.Requests(), {3, 49264, 6}));
  EXPECT_TRUE(Sent(meter.Requests(), {3, 49372, 6}));
  EXPECT_FALSE(Sent(meter.Requests(), {3, 49276, 2})) << "no diameter bit";
  EXPECT_FLOAT_EQ(snr->PVal(), 0.75f);
  EXPECT_EQ(snr->CalcMode(), 6);
}

TEST_F(McLineTest, WriteOfTheAddress) {
  meter.SetConfiguration(1, 0);
  snr->Link(1);
  ASSERT_TRUE(dk5.ReadForView(snr.get()));
  dk5.MRegWChr(0, 5);
  dk5.MRegWChr(2, 20);
  meter.ClearRequests();
  ASSERT_TRUE(dk5.WriteFromView(snr.get(), 0x1));
  const auto frames = meter.Requests();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0][0], 1);
  EXPECT_EQ(frames[1][0], 5);
  EXPECT_EQ(dk5.Node(), 5);
  EXPECT_EQ(meter.Address(), 5);
  // Outside 1..246 nothing goes out and nothing changes.
  for (int16_t bad : {0, 247, -1}) {
    dk5.MRegWChr(0, bad);
    meter.ClearRequests();
    EXPECT_FALSE(dk5.WriteFromView(snr.get(), 0x1));
    EXPECT_TRUE(meter.Requests().empty());
    EXPECT_EQ(dk5.Node(), 5);
  }
  // A failed configuration write stays a failure: the address still goes, nothing after it.
  dk5.MRegWChr(0, 5);
  SleepLog sleeps;
  meter.FailRequest(1);
  meter.ClearRequests();
  EXPECT_FALSE(dk5.WriteFromView(snr.get(), 0x4 | 0x1 | 0x8));
  EXPECT_EQ(Reqs(meter.Requests()), (std::vector<Req>{{16, 78, 1}, {16, 0, 1}, {16, 2, 1}}));
  // The meter takes the address and refuses the response delay: the write failed, though the row follows the new
  // address the meter now answers at.
  dk5.MRegWChr(0, 6);
  meter.FailRequest(2);
  meter.ClearRequests();
  EXPECT_FALSE(dk5.WriteFromView(snr.get(), 0x1));
  EXPECT_EQ(Reqs(meter.Requests()), (std::vector<Req>{{16, 0, 1}, {16, 2, 1}}));
  EXPECT_EQ(meter.Address(), 6);
  EXPECT_EQ(dk5.Node(), 6);
  EXPECT_EQ(snr->NetAddr(), 6);
}

TEST_F(McLineTest, WriteOfPulseWeightsAndLinks) {
  meter.SetConfiguration(4, 3);
  meter.SetHolding16(7, 1);
  meter.SetHolding16(35, 11);  // output 8's link, outside the range
  snr->Link(1);
  ASSERT_TRUE(dk5.ReadForView(snr.get()));
  ASSERT_EQ(dk5.UnOutBeg(), 1);
  for (int u = 1; u <= 4; ++u) dk5.MRegWSng(u, 1000.0f * u);
  dk5.MRegWChr(27, 2);
  meter.ClearRequests();
  ASSERT_TRUE(dk5.WriteFromView(snr.get(), 0x8000000 | 0x2000000));
  EXPECT_TRUE(Sent(meter.Requests(), {16, 49154, 8}));
  EXPECT_TRUE(Sent(meter.Requests(), {3, 49154, 8}));
  EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), 1.0f);
  EXPECT_EQ(meter.Holding(28), 2);
  EXPECT_EQ(meter.Holding(35), 11) << "the meter's own link outside the range";
  // A failure at the first channel's group leaves everything after it.
  meter.ClearRequests();
  meter.FailRequest(1);
  const float p = snr->PVal();
  dk5.MRegWSng(72, p + 1);
  EXPECT_FALSE(dk5.WriteFromView(snr.get(), 0x40 | 0x800000 | 0x8000000));
  EXPECT_EQ(Reqs(meter.Requests()), (std::vector<Req>{{16, 96, 1}}));
  EXPECT_FLOAT_EQ(snr->PVal(), p);
}

TEST_F(Mc1xxLineTest, ReadAndConfigurationWrite) {
  snr->Link(2);
  ASSERT_TRUE(dk1.ReadForView(snr.get()));
  EXPECT_EQ(dk1.ChBeg(), 1);
  EXPECT_EQ(Reqs(meter.Requests()).front(), (Req{4, 324, 1}));
  SleepLog sleeps;
  struct Case {
    int channels, config;
    int16_t link2;
  };
  for (const Case& c : {Case{2, 0, 6}, Case{1, 0, 0}, Case{2, 1, 0}}) {
    meter.SetConfiguration(c.channels, 0);
    dk1.RChr.Set(15, static_cast<int16_t>(c.channels));
    dk1.MRegWChr(62, static_cast<int16_t>(c.config));
    ASSERT_TRUE(dk1.WriteFromView(snr.get(), 0x200));
    EXPECT_EQ(meter.Holding(35), 3);
    EXPECT_EQ(meter.Holding(36), c.link2);
  }
  EXPECT_EQ(sleeps.slept.size(), 3u);
}

TEST_F(Mc7xxLineTest, PreliminaryStepForcesChords) {
  struct Case {
    std::vector<int16_t> schemes;
    bool selectors;
    bool schemesWritten;
  };
  const Case cases[] = {{{1, 4, 5}, true, true}, {{4, 4, 5}, false, true}, {{4, 4, 4}, false, false}};
  snr->Feature(3);
  meter.SetConfiguration(3, 2);
  for (const auto& c : cases) {
    for (int b = 0; b < 3; ++b) meter.SetHolding16(static_cast<uint16_t>(228 + b), c.schemes[static_cast<size_t>(b)]);
    meter.ClearRequests();
    ASSERT_TRUE(dk7.ReadForView(*snr, OvDK7xxC::kReadAll));
    EXPECT_EQ(Sent(meter.Requests(), {16, 224, 3}), c.selectors);
    EXPECT_EQ(Sent(meter.Requests(), {16, 228, 3}), c.schemesWritten);
    for (int b = 0; b < 3; ++b) {
      EXPECT_EQ(meter.Holding(static_cast<uint16_t>(228 + b)), 4);
      EXPECT_EQ(dk7.MRegWChr(160 + b), 4);
    }
  }
  // Other masks: no preliminary step; 0x1 only the address group beyond the inputs.
  meter.ClearRequests();
  ASSERT_TRUE(dk7.ReadForView(*snr, 0x1));
  auto reqs = Reqs(meter.Requests());
  EXPECT_EQ(std::count_if(reqs.begin(), reqs.end(), [](const Req& r) { return r.fn == 3; }), 1);
  EXPECT_TRUE(Sent(meter.Requests(), {3, 0, 3}));
  meter.ClearRequests();
  ASSERT_TRUE(dk7.ReadForView(*snr, 0));
  reqs = Reqs(meter.Requests());
  EXPECT_EQ(std::count_if(reqs.begin(), reqs.end(), [](const Req& r) { return r.fn == 3; }), 0);
}

TEST_F(Mc7xxLineTest, TheReadHoldsTheFineTimerAndGivesItBack) {
  snr->Feature(4);
  std::vector<uint32_t> periods;
  drv::WaitSleeper([&](uint32_t ms) { periods.push_back(ms == 16 ? stx::CurrentTimerPeriod() : 0); });
  const uint32_t before = stx::TimerPeriodRequests();
  EXPECT_TRUE(dk7.ReadForView(*snr, 0));
  EXPECT_EQ(stx::TimerPeriodRequests(), before);
  // A failure on the way gives it back too.
  meter.FailRequest(2);
  EXPECT_FALSE(dk7.ReadForView(*snr, OvDK7xxC::kReadAll));
  EXPECT_EQ(stx::TimerPeriodRequests(), before);
  snr->Feature(5);
  EXPECT_FALSE(dk7.ReadForView(*snr, 0));
  EXPECT_EQ(stx::TimerPeriodRequests(), before);
  drv::WaitSleeper(nullptr);
  EXPECT_EQ(periods, (std::vector<uint32_t>{1, 1, 1}));
}

TEST_F(Mc7xxLineTest, WriteOfThreeBeams) {
  snr->Feature(3);
  snr->Link(2);
  meter.SetConfiguration(3, 2);
  ASSERT_TRUE(dk7.ReadForView(*snr, OvDK7xxC::kReadAll));
  dk7.MRegWChr(26, 4);
  dk7.MRegWChr(27, 7);
  meter.ClearRequests();
  ASSERT_TRUE(dk7.WriteFromView(snr.get(), 0x40 | 0x2000000 | 0x8000000 | 0x100));
  for (int b = 0; b < 3; ++b) EXPECT_TRUE(Sent(meter.Requests(), {16, static_cast<uint16_t>(96 + 32 * b), 1}));
  EXPECT_FALSE(Sent(meter.Requests(), {16, 192, 1}));
  EXPECT_TRUE(Sent(meter.Requests(), {16, 27, 2}));
  EXPECT_TRUE(Sent(meter.Requests(), {16, 49152, 4}));
  EXPECT_TRUE(Sent(meter.Requests(), {16, 346, 3}));
  EXPECT_EQ(meter.Holding(27), 4);
  EXPECT_EQ(meter.Holding(28), 7);
  EXPECT_EQ(snr->CalcMode(), 6);
}

}  // namespace
}  // namespace mctest
