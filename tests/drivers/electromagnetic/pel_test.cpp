// The driver of the meter with the conductivity test, against a ModBus slave on a pseudo-terminal.
#include "em_fixture.h"

namespace emtest {
namespace {

// These tests run the meter driver against a simulated slave and compare two things: the requests
// the slave recorded and the state left in the counter row. A test seeds slave registers, the
// driver's register image or the row, calls one driver method and then checks the function codes
// and start registers in the order sent. Message boxes are scripted before the call that opens
// them. The derived fixture further down adds the operating mode that the standard settings depend
// on.
class PelTest : public EmLineTest {
 protected:
  // Range I only: bounds a complete table accepts, so no box is due.
  void OneRange() { slave.SetHoldings(0x4017, {0, 10000, 10000, 10000, 10000, 10000}); }
  void Coefficients(std::initializer_list<float> values) {
    uint16_t reg = 0xC0D2;
    for (float f : values) {
      SetFloat(reg, f);
      reg = static_cast<uint16_t>(reg + 2);
    }
  }
  // Keeps the order of the writes but drops the reads, so a test can pin what was changed without
  // depending on what the driver read first.
  std::vector<Req> Writes() const {
    std::vector<Req> w;
    for (const auto& r : Reqs(slave.Requests()))
      if (r.fn == 16) w.push_back(r);
    return w;
  }
};

TEST_F(PelTest, ReadRSVOfAReverseMeterTakesTheReversePairOfRangeI) {
  struct Case {
    int16_t input48;
    int16_t direction;
    float k, p;
  };
  // Input 48 decides the direction by its sign: 2 gives -1 and the third and fourth coefficients,
  // while -3 and 0 give 1 and the first two.
  for (const Case c : {Case{2, -1, 0.97f, 0.03f}, Case{-3, 1, 1.01f, -0.01f}, Case{0, 1, 1.01f, -0.01f}}) {
    SCOPED_TRACE(c.input48);
    // -3 goes over the line as 0xFFFD. Taken as unsigned it would be 65533, a positive number, and
    // would select the reverse pair.
    slave.SetInput(48, static_cast<uint16_t>(c.input48));
    OneRange();
    Coefficients({1.01f, -0.01f, 0.97f, 0.03f});
    // Cleared on each pass, so a direction left by the previous case cannot satisfy the check.
    snr.Direction(0);
    ASSERT_TRUE(pel.ReadRSV(snr, false, false));
    EXPECT_EQ(snr.Direction(), c.direction);
    EXPECT_FLOAT_EQ(snr.KVal(), c.k);
    EXPECT_FLOAT_EQ(snr.PVal(), c.p);
    EXPECT_EQ(snr.UseRangeDev(), 0) << "one range";
  }
  EXPECT_EQ(Reqs(slave.Requests()).back(), (Req{3, 0xC0D2}));
}

TEST_F(PelTest, ReadRSVReportsBoundsOfNoCompleteTableAndGoesOn) {
  // Bounds are in hundredths of a percent: this table runs from 0.5 to 99 instead of from 0 to
  // 100, which is what makes it incomplete.
  slave.SetHoldings(0x4017, {50, 1000, 1000, 4000, 4000, 9900});
  Coefficients({1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0});
  ui->ExpectMsgBox(ui::Exactly("Из прибора прочитаны недопустимые\r\nзначения границ диапазонов!"), ui::vbOK)
      .WithTitle(ui::Exactly("Чтение настроек диапазонов"));
  EXPECT_TRUE(pel.ReadRSV(snr, false, false));
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbCritical | ui::vbSystemModal);
  EXPECT_EQ(snr.UseRangeDev(), 0) << "several ranges with the same coefficients";
  // The raw bounds 1000 and 4000 come first, not percentages, then the twelve coefficients and the
  // feature value.
  EXPECT_EQ(snr.OverPrm(), "1000|4000|1.|0.|1.|0.|1.|0.|1.|0.|1.|0.|1.|0.|" + std::to_string(snr.Feature()));
}

// The state word 0x0006 adds 0x0300 to the error word, so 0x0003 becomes 0x0303; 0xFF01 adds
// nothing. It is a sum and not an OR: 0xFFFF + 0x0300 is 0x102FF, kept as 0x02FF.
TEST_F(PelTest, ReadForViewJoinsTheStateFlagsToTheErrorWord) {
  struct Case {
    uint16_t in46, in47, out46;
  };
  // The top case overflowed a 16-bit sum; only its low 16 bits are the word.
  for (const Case c : {Case{0x0003, 0x0006, 0x0303}, Case{0x0003, 0xFF01, 0x0003}, Case{0xFFFF, 0x0006, 0x02FF}}) {
    SCOPED_TRACE(c.in46);
    slave.SetInput(46, c.in46);
    slave.SetInput(47, c.in47);
    SetInputFloat(0xC034, 6.0f);
    SetFloat(0xC0EC, 400.0f);
    ASSERT_TRUE(pel.ReadForView(&snr));
    EXPECT_EQ(static_cast<uint16_t>(pel.MRegRChr(46)), c.out46);
    EXPECT_EQ(static_cast<uint16_t>(pel.MRegRChr(47)), c.in47);
  }
  // Element 118 is register 0xC0EC: 236 registers past 0xC000, at two registers a float.
  EXPECT_FLOAT_EQ(pel.MRegWSng(118), 400.0f);
  // The 6 seeded at 0xC034 is in cubic metres per hour; 6 * 1000 / 60 gives 100 litres per minute.
  EXPECT_NEAR(snr.MaxQ(), 100.0, 1e-9);
  // The pulse weight is one float at 49388, read into its own element.
  const auto frames = slave.Requests();
  EXPECT_NE(std::find(frames.begin(), frames.end(), Hex("01 03 C0 EC 00 02 39 FE")), frames.end());
  EXPECT_EQ(frames.size(), 3 * 14u) << "fourteen reads a pass";
}

TEST_F(PelTest, ReadForViewStopsAtTheFirstFailedRead) {
  slave.SetLimit(0xC000);
  EXPECT_FALSE(pel.ReadForView(&snr));
  EXPECT_EQ(Reqs(slave.Requests()).back(), (Req{3, 0xC0EC}));
}

TEST_F(PelTest, SwitchingTheConductivityTestOffWritesTheSwitchTwiceAroundTheFilter) {
  pel.MRegWChr(184, 1);
  pel.MRegWChr(146, 10);
  // Differs from the 10 in the driver's image, so the last write shows that the filter is restored
  // from the image and not from the meter.
  slave.SetHolding(146, 33);
  const auto t0 = Clock::now();
  ASSERT_TRUE(pel.WriteFromView(&snr, 0x00A0));
  EXPECT_GE(MsSince(t0), 250);
  std::vector<std::pair<uint16_t, uint16_t>> writes;
  // Bytes 2 and 3 hold the start register and byte 8 the low byte of the first value, enough for
  // values under 256. Only a write frame reaches that far; a read request ends at byte 7.
  for (const auto& f : slave.Requests()) writes.push_back({static_cast<uint16_t>(f[2] << 8 | f[3]), f[8]});
  EXPECT_EQ(writes, (std::vector<std::pair<uint16_t, uint16_t>>{{184, 1}, {146, 0}, {184, 1}, {146, 10}}));
  // The temporary 0 must not stay in the image, or a later write would send it as the operator's
  // filter.
  EXPECT_EQ(pel.MRegWChr(146), 10);
}

TEST_F(PelTest, WriteFromViewGroupsAndTheirAfterEffects) {
  pel.MRegWChr(0, 5);
  // Long element 4 is register 0x8008, that is 0x8000 + 2 * 4.
  pel.MRegWLng(4, 765432);
  pel.MRegWSng(118, 250.0f);
  slave.SetAddress(1);
  ASSERT_TRUE(pel.WriteFromView(&snr, 0x2000 | 0x0400 | 0x0004));
  // The constant is read back after its write: the row counts with what the meter took.
  EXPECT_EQ(Reqs(slave.Requests()), (std::vector<Req>{{16, 138}, {16, 0x8008}, {16, 0xC0EC}, {3, 0xC0EC}}));
  EXPECT_EQ(snr.DevNum()->Text(), "765432");
  EXPECT_FLOAT_EQ(snr.ImpulseWOutVal(), 250.0f);
  // An empty mask succeeds without any traffic, so the request count stays at four.
  EXPECT_TRUE(pel.WriteFromView(&snr, 0));
  EXPECT_EQ(slave.RequestCount(), 4u);
  // The driver follows the meter to its new address.
  EXPECT_TRUE(pel.WriteFromView(&snr, 0x0001));
  EXPECT_EQ(Reqs(slave.Requests()).back(), (Req{16, 0}));
  EXPECT_EQ(pel.Node(), 5);
  EXPECT_EQ(snr.NetAddr(), 5);
  EXPECT_EQ(slave.Holding(0), 5);
}

TEST_F(PelTest, WriteFromViewStopsAtAWriteWithoutAnswer) {
  slave.SetSilent(-1);
  EXPECT_FALSE(pel.WriteFromView(&snr, 0x0002 | 0x0004 | 0x0008));
  // Three groups were asked for, yet one request is recorded: the silent write is not repeated
  // either.
  EXPECT_EQ(Reqs(slave.Requests()), (std::vector<Req>{{16, 134}})) << "nothing after the first silence";
}

TEST_F(PelTest, WriteNodeSendsOnlyAChange) {
  pel.Node(1);
  EXPECT_TRUE(pel.WriteNode(1));
  EXPECT_EQ(slave.RequestCount(), 0u);
  EXPECT_TRUE(pel.WriteNode(9));
  EXPECT_EQ(pel.Node(), 9);
  EXPECT_EQ(slave.Holding(0), 9);
  slave.SetSilent(-1);
  EXPECT_FALSE(pel.WriteNode(3));
  // The address changes only after the meter has answered; otherwise the driver would lose a meter
  // still listening at 9.
  EXPECT_EQ(pel.Node(), 9);
}

// ---------------------------------------------------------------------------------------------------- WriteRSV
TEST_F(PelTest, WriteRSVOfOneRangeWritesAllThree) {
  OneRange();
  snr.Direction(1);
  snr.KVal(1.02f);
  snr.PVal(0.01f);
  snr.UseRangePrj(0);
  ASSERT_EQ(pel.WriteRSV(snr, false, false), std::optional<bool>(true));
  // The forward pairs of the three ranges lie eight registers apart.
  EXPECT_EQ(Writes(), (std::vector<Req>{{16, 0xC0D2}, {16, 0xC0DA}, {16, 0xC0E2}}));
  for (uint16_t r : {0xC0D2, 0xC0DA, 0xC0E2}) EXPECT_FLOAT_EQ(FloatAt(slave, r), 1.02f);
  EXPECT_EQ(snr.UseRangeDev(), 0);
  slave.ClearFaults();
}

TEST_F(PelTest, WriteRSVOfSeveralRangesWritesRangeIOnly) {
  snr.Direction(-1);
  snr.UseRangePrj(1);
  snr.UseRangeDev(1);
  ASSERT_EQ(pel.WriteRSV(snr, false, false), std::optional<bool>(true));
  // 0xC0D6 is range I's reverse pair, four registers after the forward one, because the direction
  // is -1.
  EXPECT_EQ(Writes(), (std::vector<Req>{{16, 0xC0D6}}));
  EXPECT_EQ(snr.UseRangeDev(), -1) << "to be read again";
}

TEST_F(PelTest, AnUnansweredWriteOfRangeIFailsAndLeavesTheRangeUseUndefined) {
  OneRange();
  // Empty bytes stand for no reply to the write at 0xC0D2; nullopt leaves other requests to the
  // slave's normal handling.
  slave.SetRawHook([](const Bytes& q) -> std::optional<Bytes> {
    if (q[1] == 16 && (q[2] << 8 | q[3]) == 0xC0D2) return Bytes{};
    return std::nullopt;
  });
  bool rangeTold = false;
  em::Range().Loaded = [] { return true; };
  em::Range().CoeffK = [&rangeTold](float) { rangeTold = true; };
  snr.UseRangePrj(0);
  snr.UseRangeDev(0);
  EXPECT_EQ(pel.WriteRSV(snr, false, false), std::optional<bool>(false));
  // The callbacks are shared beyond this test and hold a reference to a local, so they are removed
  // before it goes out of scope.
  em::Range() = {};
  EXPECT_EQ(Writes(), (std::vector<Req>{{16, 0xC0D2}})) << "ranges II and III are skipped";
  EXPECT_EQ(snr.UseRangeDev(), -1);
  EXPECT_FALSE(rangeTold);
}

// Image elements 23 to 28 are the bounds at 0x4017 to 0x401C, since 0x17 is 23.
TEST_F(PelTest, WriteRSVTellsALoadedRangeWindow) {
  // The bounds as the last reading left them in the image: one range.
  for (int32_t i = 0; i < 6; ++i) pel.MRegWInt(23 + i, static_cast<int16_t>(i == 0 ? 0 : 10000));
  snr.Direction(1);
  snr.KVal(1.5f);
  snr.PVal(0.5f);
  snr.UseRangePrj(0);
  std::vector<std::string> told;
  em::Range().Loaded = [] { return true; };
  em::Range().CoeffK = [&told](float v) { told.push_back("K " + std::to_string(v)); };
  em::Range().CoeffP = [&told](float v) { told.push_back("P " + std::to_string(v)); };
  em::Range().RangeDModeUpdate = [&told](int32_t m) { told.push_back("mode " + std::to_string(m)); };
  EXPECT_EQ(pel.WriteRSV(snr, false, false), std::optional<bool>(true));
  em::Range() = {};
  // The window hears K, then P, then the mode, where 1 means one range.
  EXPECT_EQ(told, (std::vector<std::string>{"K 1.500000", "P 0.500000", "mode 1"}));
}

TEST_F(PelTest, WriteRSVWithPulseWeightAndDiameter) {
  snr.ImpulseWOutVal(160.0f);
  snr.DiameterVal(32.5f);
  snr.UseRangePrj(1);
  ASSERT_EQ(pel.WriteRSV(snr, true, true), std::optional<bool>(true));
  EXPECT_EQ(Writes(), (std::vector<Req>{{16, 0xC0EC}, {16, 0x4016}, {16, 0xC0D2}}));
  EXPECT_EQ(slave.Holding(0x4016), 32) << "half to even";
  // With the pulse weight unanswered, the whole call has to report failure.
  slave.SetRawHook([](const Bytes& q) -> std::optional<Bytes> {
    if (q[1] == 16 && (q[2] << 8 | q[3]) == 0xC0EC) return Bytes{};
    return std::nullopt;
  });
  EXPECT_EQ(pel.WriteRSV(snr, true, true), std::optional<bool>(false));
}

// ---------------------------------------------------------------------------------------------------- WriteStd
class PelStdTest : public PelTest {
 protected:
  // Input 38 selects the mode: 0 working, 1 service, 2 set-up. The float is the maximum flow,
  // which the standard settings read on the way.
  void Mode(uint16_t m) {
    slave.SetInput(38, m);
    SetInputFloat(0xC034, 6.0f);
  }
  static constexpr const char* kWorking =
      "Прибор включен в реюиме \"РАБОТА\"!\r\nВ этом режиме большинство параметров прибора не могут быть "
      "изменены\r\nЗапись в прибор стандартных настроек прекращена.";
  static constexpr const char* kService =
      "Не во все регистры удалось записать стандартные значения,\r\nтак как прибор находится в режиме "
      "\"СЕРВИС\".";
  // The eighth order is a read of the maximum flow; the others are writes.
  const std::vector<Req> kOrders1To15{{16, 134},    {16, 135},    {16, 153},    {16, 138},    {16, 169},
                                      {16, 0x401F}, {16, 0x4025}, {4, 0xC034},  {16, 55},     {16, 57},
                                      {16, 0xC026}, {16, 0xC02A}, {16, 0xC0F6}, {16, 0xC0EC}, {16, 0xC0F2}};
};

TEST_F(PelStdTest, WorkingModeWritesNothing) {
  Mode(0);
  ui->ExpectMsgBox(ui::Exactly(kWorking), ui::vbOK).WithTitle(ui::Exactly("Запись стандартных настроек"));
  EXPECT_FALSE(pel.WriteStd(snr));
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbSystemModal);
  EXPECT_EQ(Reqs(slave.Requests()), (std::vector<Req>{{4, 38}}));
}

TEST_F(PelStdTest, ServiceModeWritesTheFirstFifteenAndSaysSo) {
  Mode(1);
  snr.Reverse(false);
  snr.DiameterVal(47);
  ui->ExpectMsgBox(ui::Exactly(kService), ui::vbOK).WithTitle(ui::Exactly("Запись стандартных настроек"));
  EXPECT_FALSE(pel.WriteStd(snr));
  auto reqs = Reqs(slave.Requests());
  // Stops here on an empty list, because front() and erase() below need an element.
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs.front(), (Req{4, 38}));
  reqs.erase(reqs.begin());
  EXPECT_EQ(reqs, kOrders1To15);
}

TEST_F(PelStdTest, SetUpModeWritesTheStandardValues) {
  struct Case {
    bool reverse;
    std::vector<uint16_t> h153;
    size_t requests;
  };
  // Sixteen requests are the mode read plus the fifteen orders. A meter without reverse flow gets
  // three more, which clear its reverse coefficients.
  for (const Case& c : {Case{true, {3, 0, 1, 0}, 16}, Case{false, {3, 0, 3, 1}, 19}}) {
    SCOPED_TRACE(c.reverse);
    slave.ClearFaults();
    Mode(2);
    // Starting from 1 tells the two cases apart: the reverse meter keeps the value, the other must
    // end at 0.
    SetFloat(0xC0D6, 1.0f);
    SetFloat(0xC0E8, 1.0f);
    snr.Reverse(c.reverse);
    snr.DiameterVal(50);
    // The request log runs on across both cases, so each is counted by difference.
    const size_t before = slave.RequestCount();
    EXPECT_TRUE(pel.WriteStd(snr));
    EXPECT_EQ(slave.RequestCount() - before, c.requests);
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(slave.Holding(static_cast<uint16_t>(153 + i)), c.h153[i]);
    EXPECT_EQ(slave.Holding(134), 2);
    EXPECT_EQ(slave.Holding(142), 4);
    EXPECT_EQ(slave.Holding(0x401F), 1750);
    EXPECT_EQ(slave.Holding(0x4026), 2000);
    EXPECT_FLOAT_EQ(FloatAt(slave, 0xC026), 100.0f);
    EXPECT_FLOAT_EQ(FloatAt(slave, 0xC0EC), 65.0f);
    EXPECT_FLOAT_EQ(FloatAt(slave, 0xC0F2), 65.0f);
    EXPECT_FLOAT_EQ(FloatAt(slave, 0xC0D6), c.reverse ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(FloatAt(slave, 0xC0E8), c.reverse ? 1.0f : 0.0f);
  }
}

TEST_F(PelStdTest, AFailedExchangeEndsWithoutABox) {
  Mode(2);
  // Order 6 starts at 0x401F, just under the limit. No box is scripted, so the failure shows only
  // in the result and in the orders that stop there.
  slave.SetLimit(0x4020);  // order 6 answers an exception
  EXPECT_FALSE(pel.WriteStd(snr));
  EXPECT_EQ(Reqs(slave.Requests()).back(), (Req{16, 0x401F}));
}

}  // namespace
}  // namespace emtest
