// The single-channel driver: its rules from tables, and its frames byte by byte on a line to a plain ModBus slave.
#include <array>
#include <string>
#include <vector>

#include "drivers/ultrasonic/alpo311/alpo311_protocol.h"
#include "platform/text/vbstring.h"
#include "us_fixture.h"

namespace ustest {
namespace {

// ---------------------------------------------------------------------------------------------------- rules
TEST(Alpo311Rules, VariantOfTheIdentificationText) {
  struct Case {
    const char* text;
    int32_t variant;
    const char* model;
  };
  const Case cases[] = {
      {"Ультразвук-1 78.00.00.01", 0, "ЛОРК"},     {"Ультразвук-1 78.00.00.05", 1, "ЛОРК"},
      {"Ультразвук-1 78.00.01.17", 1, "ЛОРК"},     {"Ультразвук-1 78.00.20.03", 3, "GIR-S"},
      {"Ультразвук-1 78.00.30.00", 4, "АЛПО-011"}, {"Ультразвук-1 78.00.40.00", 0, "ЛОРК"},
      {"torvex kel 76.02.01.02", 2, "КEL"},        {"Ультразвук 68.00.01.00", 5, "НОК-К"},
      {"Ультразвук 76.02.01.02", 0, "ЛОРК"},       {"", 0, "ЛОРК"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string name = c.text;
    EXPECT_EQ(alpo311::VariantOf(name), c.variant);
    EXPECT_EQ(alpo311::ModelText(c.variant), c.model);
  }
}

TEST(Alpo311Rules, TheTopTwoBitsChooseTheBank) {
  using W = alpo311::Width;
  // The top bits 00, 01, 10 and 11 select Chr, Int, Lng and Sng. The rest is the index, halved for
  // Lng and Sng because each of their values fills two registers: 0xC0F0 leaves 0xF0 = 240, which
  // is element 120.
  EXPECT_EQ(alpo311::PlaceOf(0x0013), (alpo311::Place{W::Chr, 19}));
  EXPECT_EQ(alpo311::PlaceOf(0x4066), (alpo311::Place{W::Int, 0x66}));
  EXPECT_EQ(alpo311::PlaceOf(0x800A), (alpo311::Place{W::Lng, 5}));
  EXPECT_EQ(alpo311::PlaceOf(0xC0F0), (alpo311::Place{W::Sng, 120}));
  EXPECT_EQ(alpo311::PlaceOf(0xC144), (alpo311::Place{W::Sng, 162}));
}

TEST(Alpo311Rules, ClockOffsetsToTheNearestHalfHour) {
  const double now = 46000.5;  // a noon
  const int32_t base = drv::ClockSeconds(now, 0);
  struct Case {
    int32_t ahead;
    double hours;
  };
  // Ties go upwards, not away from zero: 2700 s is 1.5 half hours and becomes 2, or 1 hour, while
  // -2700 s is -1.5 and becomes -1, or -0.5 hours.
  for (const Case c :
       {Case{3600, 1}, Case{2700, 1}, Case{900, 0.5}, Case{-1000, -0.5}, Case{0, 0}, Case{-2700, -0.5}}) {
    SCOPED_TRACE(c.ahead);
    EXPECT_EQ(drv::TimeShiftHours(base + c.ahead, now), c.hours);
  }
  // A shift of 6 half hours sets the clock three hours ahead.
  EXPECT_EQ(drv::ClockSeconds(now, 6), base + 3 * 3600);
}

TEST(Alpo311Rules, StandardSettingsByVariantAndSize) {
  EXPECT_EQ(alpo311::StdPulsePeriod(4), 50);
  EXPECT_EQ(alpo311::StdPulsePeriod(1), 100);
  EXPECT_EQ(alpo311::StdConstant(4, 0.4), 1000);
  EXPECT_EQ(alpo311::StdConstant(1, 2.5), 400);
  EXPECT_EQ(alpo311::StdConstant(1, 0.001), 200000);
  // Small sizes have values of their own. The square rule used for 50 mm would give 400 ×
  // 0.000028274375 = 0.0113 here, not 0.012. The factor of that rule also depends on the variant.
  EXPECT_EQ(alpo311::StdCutOff(4, 20), 0.012);
  EXPECT_EQ(alpo311::StdCutOff(5, 15), 0.008);
  EXPECT_EQ(alpo311::StdCutOff(4, 50), 2500 * 0.000028274375);
  EXPECT_EQ(alpo311::StdCutOff(1, 50), 2500 * 0.0000226195);
  EXPECT_EQ(alpo311::StdUpperLimit(12.7f), 13.0f);
  // The limit is the next whole number strictly above the input, so 13.0 moves on to 14 instead of
  // staying.
  EXPECT_EQ(alpo311::StdUpperLimit(13.0f), 14.0f);
}

TEST(Alpo311Rules, TheCoefficientTextHasSevenElements) {
  const std::string t = alpo311::KPText(1.0125f, -0.25f, 1.0125f, -0.25f, 0.5f, 2.0f);
  const auto parts = stx::Split(t, "|");
  ASSERT_EQ(parts.size(), 7u);
  EXPECT_EQ(parts[0], "КАЛКО=1.0125");
  EXPECT_EQ(parts[4], "Зав.№ ИУ");
  EXPECT_EQ(parts[5], "dT0 0.5");
  EXPECT_EQ(parts[6], "Доп. " + SplPubV::FormatSignif(2.0, 7));
}

TEST(Alpo311Rules, TheViewReadsFollowTheLayout) {
  const auto early = alpo311::ViewReadsFirst(1);
  const auto late = alpo311::ViewReadsFirst(4);
  // Matches address and count together, because a block may start at the same address in both
  // layouts and differ in length, as 0xC0C8 does with 2 and 4.
  const auto has = [](const std::vector<us::Group>& g, int32_t a, int32_t n) {
    for (const auto& x : g)
      if (x.address == a && x.count == n) return true;
    return false;
  };
  EXPECT_TRUE(has(early, 6, 6));
  EXPECT_TRUE(has(early, 0x4002, 1));
  EXPECT_TRUE(has(early, 0xC0C8, 2));
  EXPECT_FALSE(has(early, 50, 4));
  EXPECT_TRUE(has(late, 50, 4));
  EXPECT_TRUE(has(late, 17, 1));
  EXPECT_TRUE(has(late, 0xC0C8, 4));
  EXPECT_FALSE(has(late, 14, 1));
  // The address is always written last.
  for (int32_t v : {0, 4}) EXPECT_EQ(alpo311::ViewWrites(v).back().bit, 17);
}

// ---------------------------------------------------------------------------------------------------- primitives
using Alpo311Line = UsLineTest;

TEST_F(Alpo311Line, ReadsOfSinglesStoreFromTheElementOfTheirAddress) {
  PutFloat(0xC0F0, 1.0f);
  // Six registers after 0xC0F0 are three singles, so this value must land in element 120 + 3 =
  // 123.
  PutFloat(0xC0F6, -2.5f);
  EXPECT_EQ(d311.ReadAt(true, 0xC0F0, 4), 4);
  // Four singles are asked for as eight registers, while the call returns the number of values.
  EXPECT_EQ(slave.Requests().back(), Hex("01 03 C0 F0 00 08 78 3F"));
  EXPECT_EQ(d311.MRegWSng(120), 1.0f);
  EXPECT_EQ(d311.MRegWSng(123), -2.5f);

  // The line reads no more than the 22 bytes asked: a reply sent twice in one piece fails its check.
  slave.SetGlue(-1);
  // A marker that differs from the meter's 1.0, to show that the failed read leaves the image
  // alone.
  d311.MRegWSng(120, 7.0f);
  EXPECT_EQ(d311.ReadWSng(0xC0F0, 4, d311.WSng.From(120)), -1);
  EXPECT_EQ(d311.MRegWSng(120), 7.0f);
}

TEST_F(Alpo311Line, AnExceptionStoresNothing) {
  slave.SetInput(5, 3);
  EXPECT_EQ(d311.ReadRInt(5, 1, d311.RChr.From(5)), 1);
  EXPECT_EQ(slave.Requests().back(), Hex("01 04 00 05 00 01 21 CB"));
  EXPECT_EQ(d311.MRegRChr(5), 3);
  // The register changes to 0 so that a stored 3 can only be the value of the earlier, successful
  // read.
  slave.SetInput(5, 0);
  ExceptionsFromNow();
  EXPECT_EQ(d311.ReadRInt(5, 1, d311.RChr.From(5)), -1);
  EXPECT_EQ(d311.MRegRChr(5), 3);
}

TEST_F(Alpo311Line, WriteResultsTellEchoSilenceBadCheckAndException) {
  const std::array<int32_t, 1> v{1234};
  // A good write returns 8, the length of the ModBus acknowledgement: address, function, two bytes
  // each for start and count, and two for the check.
  EXPECT_EQ(d311.WriteWLng(0x8000, 1, std::span<const int32_t>(v)), 8);
  // 1234 is 0x04D2 and travels as 00 00 04 D2, high word first.
  EXPECT_EQ(slave.Requests().back(), Hex("01 10 80 00 00 02 04 00 00 04 D2 10 F4"));
  slave.SetSilent(1);
  // Callers can tell the failures apart: 0 for silence, -1 for a bad check and -2 for an
  // exception. Only a result above zero means that the meter accepted the write.
  EXPECT_EQ(d311.WriteWLng(0x8000, 1, std::span<const int32_t>(v)), 0);
  slave.SetCorruptCrc(1);
  EXPECT_EQ(d311.WriteWLng(0x8000, 1, std::span<const int32_t>(v)), -1);
  ExceptionsFromNow();
  EXPECT_EQ(d311.WriteWLng(0x8000, 1, std::span<const int32_t>(v)), -2);
}

TEST_F(Alpo311Line, CoilsAreWrittenAndReadBitByBit) {
  EXPECT_GT(d311.WriteWByte(201, -1), 0);
  // ModBus function 5 knows just two values, so -1 is sent as FF 00 and 0 as 00 00.
  EXPECT_EQ(slave.Requests().back(), Hex("01 05 00 C9 FF 00 5C 04"));
  EXPECT_TRUE(slave.Coil(201));
  EXPECT_GT(d311.WriteWByte(201, 0), 0);
  EXPECT_EQ(slave.Requests().back(), Hex("01 05 00 C9 00 00 1D F4"));

  for (int c : {200, 203, 208}) slave.SetCoil(static_cast<uint16_t>(c), true);
  // Filled with 7, which no coil can yield, so that writes outside the requested span become
  // visible.
  std::vector<uint8_t> bits(256, 7);
  // The result is the count of data bytes, two for ten coils. The bits are stored at the coil's
  // own address, not from the start of the buffer, so the buffer must reach past coil 209.
  EXPECT_EQ(d311.ReadWByte(200, 10, bits), 2);
  const std::vector<uint8_t> want{1, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  EXPECT_EQ(std::vector<uint8_t>(bits.begin() + 200, bits.begin() + 210), want);
  EXPECT_EQ(bits[199], 7);
  EXPECT_EQ(bits[210], 7);
}

TEST_F(Alpo311Line, TheImageEndsWhereTheMapEnds) {
  EXPECT_EQ(d311.MRegWSng(142), 0.0f);
  // A write outside the image is dropped without an error, and a read there gives 0, for a
  // negative index too.
  d311.MRegWSng(142, 1.0f);
  EXPECT_EQ(d311.MRegWSng(142), 0.0f);
  EXPECT_EQ(d311.MRegRInt(4), 0);
  EXPECT_EQ(d311.MRegWSng(-1), 0.0f);
}

// ---------------------------------------------------------------------------------------------------- the row
class Alpo311Row : public UsLineTest {
 protected:
  // Prepares a meter of variant 4 with both ranges equal. The clock is fixed because the meter's
  // time is set relative to it.
  void SetUp() override {
    UsLineTest::SetUp();
    drv::SetClock([] { return kNow; });
    snr->DevVer(4);
    PutFloat(0xC0CE, 20.0f);
    // The meter's constant is a thousand times the row's pulse weight, so the row shows 400.
    PutFloat(0xC0D8, 400000.0f);
    // 2700 s ahead is 1.5 half hours, which the shift rule rounds up to 1 hour.
    PutLong(0x800A, drv::ClockSeconds(kNow, 0) + 2700);
    PutFloat(0xC0F0, 1.0125f);
    PutFloat(0xC0F2, -0.25f);
    PutFloat(0xC0F4, 1.0125f);
    PutFloat(0xC0F6, -0.25f);
    PutFloat(0xC0C8, 0.5f);
    PutFloat(0xC0D4, 2.0f);
  }
  static constexpr double kNow = 46000.5;
};

TEST_F(Alpo311Row, ReadRSVSendsItsSevenReadsAndFillsTheRow) {
  slave.SetInput(5, 3);
  snr->Direction(1);
  snr->DMode("АЛПО-011");
  // The text is read back because the later check applies only if the row really kept what was
  // set.
  const std::string dmodeBefore = snr->DMode();
  ASSERT_TRUE(d311.ReadRSV(*snr, true, true));
  // The order is fixed: input 5, diameter, pulse constant, clock, the four coefficients in one
  // block, then the two additional values. A changed order or a merged read breaks this
  // comparison.
  const std::vector<Bytes> want{Hex("01 04 00 05 00 01 21 CB"), Hex("01 03 C0 CE 00 02 99 F4"),
                                Hex("01 03 C0 D8 00 02 78 30"), Hex("01 03 80 0A 00 02 CD C9"),
                                Hex("01 03 C0 F0 00 08 78 3F"), Hex("01 03 C0 C8 00 02 79 F5"),
                                Hex("01 03 C0 D4 00 02 B8 33")};
  EXPECT_EQ(slave.Requests(), want);
  EXPECT_EQ(snr->DrtRealVal(), -1);
  EXPECT_EQ(snr->Direction(), 1);
  EXPECT_FLOAT_EQ(snr->DiameterVal(), 20);
  EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), 400);
  EXPECT_EQ(snr->TimeShift(), 1.0f);
  EXPECT_EQ(snr->UseRangeDev(), 0);
  EXPECT_EQ(snr->CalcMode(), 3);
  EXPECT_FLOAT_EQ(snr->KVal(), 1.0125f);
  EXPECT_EQ(snr->MainK(), snr->KTxt());
  const auto parts = stx::Split(snr->OverPrm(), "|");
  ASSERT_EQ(parts.size(), 7u);
  EXPECT_EQ(parts[4], "Зав.№ ИУ");
  if (dmodeBefore == "АЛПО-011") {
    // The diameter just read is appended to the model text.
    EXPECT_EQ(snr->DMode(), "АЛПО-011-20");
  }
}

TEST_F(Alpo311Row, WithoutFlagAllNeitherDiameterNorWeightIsRead) {
  snr->DMode("АЛПО-011");
  const std::string dmode = snr->DMode();
  ASSERT_TRUE(d311.ReadRSV(*snr, false, true));
  // The two reads dropped from the seven are 0xC0CE and 0xC0D8. With no diameter read, the model
  // text gets no size appended.
  EXPECT_EQ(slave.RequestCount(), 5u);
  EXPECT_EQ(snr->DMode(), dmode);
}

TEST_F(Alpo311Row, TwoRangesGiveTheMainTextsOfRangeTwo) {
  // Only the first coefficient of range two differs now; that alone makes the driver report two
  // ranges.
  PutFloat(0xC0F4, 1.03f);
  ASSERT_TRUE(d311.ReadRSV(*snr, false, false));
  EXPECT_EQ(snr->UseRangeDev(), 1);
  EXPECT_EQ(snr->MainK(), "1.03");
  // A failed coefficient read leaves the range state undefined.
  ExceptionsFromNow();
  EXPECT_FALSE(d311.ReadRSV(*snr, false, false));
}

TEST_F(Alpo311Row, WriteRSVWritesTwoValuesWithRangesAndFourWithout) {
  snr->KVal(1.02f);
  snr->PVal(0.1f);
  snr->UseRangePrj(1);
  ASSERT_EQ(d311.WriteRSV(*snr, false, false), true);
  // A frame has nine bytes around its data: address, function, start, count, byte count and check.
  // Two singles add 8 to make 17, and four add 16 to make 25.
  EXPECT_EQ(slave.Requests().back().size(), 17u);  // two singles
  EXPECT_EQ(Float(0xC0F0), 1.02f);
  // With ranges in use, the second range keeps the meter's own value; without them, the row's pair
  // is copied into it.
  EXPECT_EQ(Float(0xC0F4), 1.0125f);
  snr->UseRangePrj(0);
  ASSERT_EQ(d311.WriteRSV(*snr, false, false), true);
  EXPECT_EQ(slave.Requests().back().size(), 25u);  // four singles
  EXPECT_EQ(Float(0xC0F4), 1.02f);
  EXPECT_EQ(Float(0xC0F6), 0.1f);
  EXPECT_EQ(snr->UseRangeDev(), 0);
  slave.SetSilent(-1);
  EXPECT_EQ(d311.WriteRSV(*snr, false, false), false);
  // After a failed write the range state is unknown, so the earlier 0 must not remain.
  EXPECT_EQ(snr->UseRangeDev(), -1);
}

TEST_F(Alpo311Row, StandardSettingsOfVariantFourAtDn20) {
  snr->DiameterVal(20);
  // Already the standard period of variant 4, so the driver has to read it and leave it.
  slave.SetHolding(0x4066, 50);
  // Variant 4 takes its upper limit from this holding value, whereas the variant 1 test supplies
  // it as an input at 0xC000. Both give 12.7, which becomes 13.
  PutFloat(0xC144, 12.7f);
  ASSERT_TRUE(d311.WriteStd(*snr));
  EXPECT_EQ(slave.Holding(7), 10);
  EXPECT_EQ(slave.Holding(19), 2);
  EXPECT_EQ(Float(0xC0D8), 1000.0f);
  EXPECT_EQ(Float(0xC0D6), 0.012f);
  EXPECT_EQ(Float(0xC0DE), 13.0f);
  // The period already held is not written again.
  for (const Bytes& f : slave.Requests()) EXPECT_FALSE(f[1] == 16 && f[2] == 0x40 && f[3] == 0x66);
}

TEST_F(Alpo311Row, StandardSettingsOfVariantOneAtDn50) {
  snr->DevVer(1);
  snr->DiameterVal(50);
  PutInputFloat(0xC000, 12.7f);
  ASSERT_TRUE(d311.WriteStd(*snr));
  bool sent = false;
  // 43 C8 00 00 is the single 400.0, the standard constant for this size.
  for (const Bytes& f : slave.Requests()) sent = sent || f == Hex("01 10 C0 D8 00 02 04 43 C8 00 00 3B 2A");
  EXPECT_TRUE(sent);
  // 50 squared times the factor of variant 1, about 0.0565. The cast is needed because the meter
  // holds a single.
  EXPECT_EQ(Float(0xC0D6), static_cast<float>(2500 * 0.0000226195));
  EXPECT_EQ(slave.Holding(0x4066), 100);
  EXPECT_EQ(Float(0xC0DE), 13.0f);
}

TEST_F(Alpo311Row, CheckConnectBySerialNumber) {
  PutLong(0x8000, 1234);
  // The number at the end of the text is compared with the serial number in 0x8000: 0 means the
  // same meter, 1 another one, and -1 no answer.
  EXPECT_EQ(d311.CheckConnect(*snr, "Ультразвук-1 1234"), 0);
  EXPECT_EQ(d311.CheckConnect(*snr, "Ультразвук-1 1235"), 1);
  slave.SetSilent(-1);
  EXPECT_EQ(d311.CheckConnect(*snr, "Ультразвук-1 1234"), -1);
}

TEST_F(Alpo311Row, WriteStatusFromTheOperatingMode) {
  slave.SetInput(102, 0);
  // The sense is inverted: mode 0 gives 1 and mode 1 gives 0. Silence gives -1, so the result must
  // not be used as a plain bool.
  EXPECT_EQ(d311.WrtSts(), 1);
  slave.SetInput(102, 1);
  EXPECT_EQ(d311.WrtSts(), 0);
  slave.SetSilent(-1);
  EXPECT_EQ(d311.WrtSts(), -1);
}

TEST_F(Alpo311Row, TimeOutsOnTheOpenLineAndOnAClosedOne) {
  ASSERT_EQ(d311.InterDelay(*snr), true);
  EXPECT_EQ(snr->TotalTM(), 500);
  EXPECT_EQ(snr->InterTM(), 60);
  line->DevStop();
  auto other = std::make_shared<OvSensor>();
  // On a closed line the time-outs are still filled in and the call succeeds, but it must not open
  // the line, which the -1 below confirms.
  ASSERT_EQ(d311.InterDelay(*other), true);
  EXPECT_EQ(other->TotalTM(), 500);
  EXPECT_EQ(line->CommId(), -1);
}

TEST_F(Alpo311Row, TestVerReadsThePowerSupplyFromVariantOne) {
  // TestVer is not handed the row, yet this input is expected in snr as Feature 1.
  slave.SetInput(104, 1);
  int32_t lv = 0, ur = -1;
  bool rv = false, rw = false;
  // A filler text that must be replaced by the model name of the variant set in the fixture.
  std::string cm = "whatever";
  ASSERT_TRUE(d311.TestVer(lv, rv, rw, ur, cm));
  EXPECT_EQ(cm, "АЛПО-011");
  EXPECT_EQ(lv, 1);
  EXPECT_TRUE(rv);
  EXPECT_EQ(ur, 0);
  EXPECT_EQ(snr->Feature(), 1);
}

}  // namespace
}  // namespace ustest
