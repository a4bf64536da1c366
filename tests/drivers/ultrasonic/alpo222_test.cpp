// The two-channel driver: its rules from tables, and its frames on a line to a plain ModBus slave.
#include <string>
#include <vector>

#include "drivers/common/modbus.h"
#include "drivers/ultrasonic/alpo222/alpo222_protocol.h"
#include "us_fixture.h"

namespace ustest {
namespace {

// Checks the bench-setting and channel rules as plain functions, then runs the driver over a line
// to a simulated slave and judges it by the slave's registers and recorded requests. The row
// fixture gives both channels known values; a test then changes the row, the registers or the
// driver's image, calls a read or write and compares the outcome. Requests pile up across calls,
// so a test clears them before it counts or searches the frames of a later call. Tests that
// replace the wait hook set it back to null afterwards.
TEST(Alpo222Rules, BenchSettingsInTheMetersSinglePrecision) {
  const auto v100 = alpo222::StdFor(100, 12.6f, 3000);
  ASSERT_TRUE(v100.valid);
  EXPECT_FLOAT_EQ(v100.s, 0.007853982f);
  EXPECT_FLOAT_EQ(v100.cutOff, 0.9896017f);
  // qmax is s × 12.6 × 3600 = 356.2566, and cutOff is that divided by 360. The constant starts as
  // 3000 × 3600 / 356.2566 = 30315.22 and is then shortened to 30300.
  EXPECT_FLOAT_EQ(v100.qmax, 356.2566f);
  EXPECT_EQ(v100.constant, 30300.0f);
  EXPECT_EQ(alpo222::StdFor(300, 12.6f, 3000).constant, 3360.0f);
  EXPECT_EQ(alpo222::StdFor(15, 12.6f, 3000).constant, 999900.0f);
  EXPECT_FALSE(alpo222::StdFor(0, 12.6f, 3000).valid);
  // The area for this diameter is about 7.9e53 square metres, beyond the largest single of about
  // 3.4e38, so the result has to come back invalid.
  EXPECT_FALSE(alpo222::StdFor(1e30f, 12.6f, 3000).valid);
  struct Step {
    double n;
    float r;
  };
  // Digits are cut, not rounded: 3368.359 gives 3360 and 7.77 gives 7.7. The last value is what a
  // 15 mm bore yields, and it is capped at 999900.
  for (const Step s :
       {Step{30315.22, 30300}, Step{3368.359, 3360}, Step{512.7, 512}, Step{7.77, 7.7f}, Step{1347343, 999900}}) {
    SCOPED_TRACE(s.n);
    EXPECT_FLOAT_EQ(alpo222::ReadableConstant(s.n), s.r);
  }
}

TEST(Alpo222Rules, ARowOutsideTheTwoChannelsIsChannelOne) {
  EXPECT_EQ(alpo222::Channel(1), 0);
  EXPECT_EQ(alpo222::Channel(2), 1);
  EXPECT_EQ(alpo222::Channel(0), 0);
  EXPECT_EQ(alpo222::Channel(3), 0);
}

using Alpo222Line = UsLineTest;

TEST_F(Alpo222Line, FixedModelAnswersAndRepeatCount) {
  // Each output starts with a value other than the expected one, so the checks fail if TestVer
  // leaves one unset.
  int32_t lv = 0, ur = -1;
  bool rv = true, rw = false;
  std::string cm;
  ASSERT_TRUE(d222.TestVer(lv, rv, rw, ur, cm));
  EXPECT_EQ(lv, 3);
  EXPECT_FALSE(rv);
  EXPECT_TRUE(rw);
  EXPECT_EQ(ur, 0);
  EXPECT_EQ(cm, "ЕХ-222");
  d222.RepeatCount(10);
  EXPECT_EQ(d222.RepeatCount(), 3);
  d222.RepeatCount(0);
  EXPECT_EQ(d222.RepeatCount(), 3);
  ASSERT_EQ(d222.InterDelay(*snr), true);
  EXPECT_EQ(snr->TotalTM(), 300);
  EXPECT_EQ(snr->InterTM(), 20);
}

// Both channels get the same diameter and pulse constant but different coefficients, so a
// coefficient taken from the wrong channel shows at once.
class Alpo222Row : public UsLineTest {
 protected:
  void SetUp() override {
    UsLineTest::SetUp();
    for (int c = 0; c < 2; ++c) {
      // A single fills two registers, which is why channel two sits two registers after channel
      // one.
      PutFloat(static_cast<uint16_t>(155 + 2 * c), 49.0f);
      PutFloat(static_cast<uint16_t>(55 + 2 * c), 30000.0f);
      PutFloat(static_cast<uint16_t>(557 + 2 * c), c ? 1.02f : 1.01f);
      PutFloat(static_cast<uint16_t>(561 + 2 * c), c ? 0.2f : 0.1f);
      // The second range repeats the first (565 as 557, 569 as 561), so a read reports UseRangeDev
      // as 0.
      PutFloat(static_cast<uint16_t>(565 + 2 * c), c ? 1.02f : 1.01f);
      PutFloat(static_cast<uint16_t>(569 + 2 * c), c ? 0.2f : 0.1f);
    }
    slave.SetInput(324, 12);
  }
  // Compares only the start register of a function 16 frame, high byte first: 538 arrives as 02
  // 1A. A register inside a longer block is not found, and a write counts as sent even if it was
  // refused.
  bool SentWrite(uint16_t reg) const {
    for (const Bytes& f : slave.Requests())
      if (f[1] == 16 && (f[2] << 8 | f[3]) == reg) return true;
    return false;
  }
};

TEST_F(Alpo222Row, ReadRSVOfChannelTwo) {
  snr->Link(2);
  ASSERT_TRUE(d222.ReadRSV(*snr, true, true));
  EXPECT_FLOAT_EQ(snr->DiameterVal(), 49);
  // The meter's constant of 30000 appears in the row divided by 1000.
  EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), 30);
  EXPECT_FLOAT_EQ(snr->KVal(), 1.02f);
  EXPECT_EQ(snr->OverPrm().rfind("КАЛКО=1.02|", 0), 0u);
  EXPECT_EQ(snr->UseRangeDev(), 0);
  EXPECT_EQ(snr->CalcMode(), 3);
  EXPECT_EQ(snr->MainK(), snr->KTxt());
}

TEST_F(Alpo222Row, ARowOutsideTheChannelsLeavesItsRangeState) {
  snr->Link(3);
  // Preset to 1 because the two ranges are equal and a row on a real channel would get 0; a
  // surviving 1 proves that the state was not touched.
  snr->UseRangeDev(1);
  ASSERT_TRUE(d222.ReadRSV(*snr, false, false));
  EXPECT_FLOAT_EQ(snr->KVal(), 1.01f);
  EXPECT_EQ(snr->UseRangeDev(), 1);
}

TEST_F(Alpo222Row, TheChangeJournalGuardsTheWrite) {
  snr->KVal(1.05f);
  snr->PVal(0.3f);
  snr->UseRangePrj(0);
  slave.SetInput(324, 540);
  ASSERT_EQ(d222.WriteRSV(*snr, false, false), true);
  // With UseRangePrj at 0 the coefficient goes to both ranges of channel one, 557 and 565, while
  // 559 of channel two keeps its value.
  EXPECT_EQ(Float(557), 1.05f);
  EXPECT_EQ(Float(565), 1.05f);
  EXPECT_EQ(Float(559), 1.02f);

  slave.SetInput(324, 541);
  slave.ClearRequests();
  ui->ExpectMsgBox(
      ui::Exactly("В ПРИБОРЕ ПЕРЕПОЛНИЛСЯ ЖУРНАЛ ИЗМЕНЕНИЙ.\r\n\r\nНИЧЕГО ЗАПИСАТЬ В НЕГО НЕ ПОЛУЧИТСЯ!\r\n\r\n"
                  "ПРИБОР НЕСЕМ В РЕМОНТ!!!"),
      ui::vbOK);
  // At 540 the write still passed; at 541 it is refused with the message. The call returns true
  // all the same, so only the request count shows that no coefficients were sent.
  ASSERT_EQ(d222.WriteRSV(*snr, false, false), true);
  EXPECT_EQ(slave.RequestCount(), 1u);
}

TEST_F(Alpo222Row, ConfigurationOneWritesChannelOneIntoBoth) {
  slave.SetHolding(393, 1);
  snr->Link(2);
  snr->KVal(1.05f);
  snr->PVal(0.3f);
  snr->UseRangePrj(0);
  ASSERT_EQ(d222.WriteRSV(*snr, false, false), true);
  for (uint16_t r : {557, 559, 565, 567}) EXPECT_EQ(Float(r), 1.05f) << r;
  for (uint16_t r : {561, 563, 569, 571}) EXPECT_EQ(Float(r), 0.3f) << r;
}

TEST_F(Alpo222Row, AnUnansweredWriteFailsTheWrite) {
  snr->KVal(1.05f);
  snr->UseRangePrj(0);
  int n = 0;
  // Reads answered, the coefficient write not at all.
  slave.SetRawHook([&n](const Bytes& q) -> std::optional<Bytes> {
    // An empty reply means silence, while nullopt lets the slave answer as usual.
    if (q[1] == 16 && (q[2] << 8 | q[3]) == 557) return Bytes{};
    ++n;
    return std::nullopt;
  });
  EXPECT_EQ(d222.WriteRSV(*snr, false, false), false);
  EXPECT_EQ(snr->UseRangeDev(), -1);
}

TEST_F(Alpo222Row, BenchSettingsAt100mm) {
  PutFloat(155, 100.0f);
  drv::SetClock([] { return 46000.75; });
  ASSERT_TRUE(d222.WriteStd(*snr));
  EXPECT_EQ(slave.Holding(393), 1);
  EXPECT_EQ(slave.Holding(35), 3);
  EXPECT_FLOAT_EQ(Float(207), 0.9896017f);
  EXPECT_FLOAT_EQ(Float(209), 0.9896017f);
  EXPECT_EQ(Float(71), 3000.0f);
  EXPECT_EQ(Float(203), 12.6f);
  EXPECT_FLOAT_EQ(Float(79), 356.2566f);
  EXPECT_FLOAT_EQ(Float(367), 356.2566f);
  EXPECT_EQ(Float(55), 30300.0f);
  EXPECT_EQ(Float(57), 30300.0f);
  // The date is stored as whole days, high word first, so the .75 of the clock is dropped. All
  // four registers 538 to 541 go out in one write.
  EXPECT_EQ(slave.Holding(538) << 16 | slave.Holding(539), 46000);
  EXPECT_EQ(slave.Holding(540) << 16 | slave.Holding(541), 46000);

  // A meter that holds the bench values already gets the dates only.
  slave.ClearRequests();
  ASSERT_TRUE(d222.WriteStd(*snr));
  int writes = 0;
  for (const Bytes& f : slave.Requests()) writes += f[1] == 16;
  EXPECT_EQ(writes, 1);
  EXPECT_TRUE(SentWrite(538));

  // With the configuration and the output link changed on the meter since, those are written as well.
  slave.SetHolding(393, 0);
  slave.SetHolding(35, 1);
  slave.ClearRequests();
  ASSERT_TRUE(d222.WriteStd(*snr));
  std::vector<int> regs;
  for (const Bytes& f : slave.Requests())
    if (f[1] == 16) regs.push_back(f[2] << 8 | f[3]);
  // The order matters as well: configuration, output link, and the dates last.
  EXPECT_EQ(regs, (std::vector<int>{393, 35, 538}));
}

TEST_F(Alpo222Row, ADiameterOfZeroWritesNothingDerived) {
  PutFloat(155, 0.0f);
  EXPECT_FALSE(d222.WriteStd(*snr));
  EXPECT_TRUE(SentWrite(393));  // the configuration of the first step stays written
  for (uint16_t r : {35, 207, 71, 203, 87, 357, 79, 365, 55, 538}) EXPECT_FALSE(SentWrite(r)) << r;
}

TEST_F(Alpo222Row, TheConfigurationForcesTheOutputLinksAfterItsWait) {
  std::vector<uint32_t> waits;
  drv::WaitSleeper([&waits](uint32_t ms) { waits.push_back(ms); });
  d222.MRegWChr(62, 0);
  d222.MRegWChr(15, 1);
  ASSERT_TRUE(d222.WriteFromView(snr.get(), 1 << 7));
  // The hook holds a reference to the local vector, so it must be removed before the test returns.
  drv::WaitSleeper(nullptr);
  EXPECT_EQ(waits, std::vector<uint32_t>{1200});
  ASSERT_EQ(slave.RequestCount(), 2u);
  // Register 35 gets 3 and register 36 gets 6. Below, only image cell 62 changes to 1, and
  // register 36 becomes 0 while 35 stays 3.
  EXPECT_EQ(slave.Requests()[1], Hex("01 10 00 23 00 02 04 00 03 00 06 C1 A0"));
  slave.ClearRequests();
  drv::WaitSleeper([](uint32_t) {});
  d222.MRegWChr(62, 1);
  ASSERT_TRUE(d222.WriteFromView(snr.get(), 1 << 7));
  drv::WaitSleeper(nullptr);
  EXPECT_EQ(slave.Requests()[1], Hex("01 10 00 23 00 02 04 00 03 00 00 41 A2"));
}

TEST_F(Alpo222Row, AFailedConfigurationStaysAFailure) {
  drv::WaitSleeper([](uint32_t) {});
  slave.SetRawHook([](const Bytes& q) -> std::optional<Bytes> {
    if (q[1] == 16 && (q[2] << 8 | q[3]) == 393) return Bytes{q[0], 0x90, 4};
    return std::nullopt;
  });
  // The new address is the meter's own, so the address group succeeds.
  snr->NetAddr(5);
  d222.MRegWChr(0, 1);
  EXPECT_FALSE(d222.WriteFromView(snr.get(), 1 << 7 | 1 << 0 | 1 << 1));
  drv::WaitSleeper(nullptr);
  EXPECT_EQ(snr->NetAddr(), 1);  // the address group ran ...
  EXPECT_TRUE(SentWrite(2));
  EXPECT_FALSE(SentWrite(31));  // ... and nothing after it
  EXPECT_FALSE(SentWrite(35));
}

TEST_F(Alpo222Row, AnAddressOutsideTheRangeIsNotSent) {
  snr->NetAddr(1);
  for (int16_t a : {0, 247}) {
    d222.MRegWChr(0, a);
    EXPECT_FALSE(d222.WriteFromView(snr.get(), 1 << 0));
    EXPECT_EQ(d222.Node(), 1);
    EXPECT_EQ(snr->NetAddr(), 1);
  }
  EXPECT_EQ(slave.RequestCount(), 0u);
  // No group belongs to bit 30, so nothing is sent and the call succeeds.
  EXPECT_TRUE(d222.WriteFromView(snr.get(), 1 << 30));
  EXPECT_EQ(slave.RequestCount(), 0u);
}

TEST_F(Alpo222Row, AViewReadEndsAtItsFirstSilence) {
  slave.SetSilent(-1);
  // The view read accepts a null row; the values then land in the driver's image, where cell 28
  // holds register 155.
  EXPECT_FALSE(d222.ReadForView(nullptr));
  EXPECT_EQ(slave.RequestCount(), 1u);
  slave.ClearFaults();
  EXPECT_TRUE(d222.ReadForView(nullptr));
  EXPECT_EQ(slave.RequestCount(), 29u);
  EXPECT_FLOAT_EQ(d222.MRegWSng(28), 49.0f);
}

}  // namespace
}  // namespace ustest
