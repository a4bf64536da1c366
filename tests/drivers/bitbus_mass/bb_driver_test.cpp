// The three BitBus drivers against their simulated meters: the frames of the command table, the replies read into
// the row, and the faults of a meter that answers what it should not or nothing at all.
#include "bb_fixture.h"

namespace bbtest {
namespace {

using NokTest = BbLineTest;
using FbTest = BbLineTest;
using ZdTest = BbLineTest;

// Link 1 puts 01 and link 2 puts 00 in each of the three requests. The row is forward, so x is
// followed by M and N, the forward K and P.
TEST_F(NokTest, EveryPerChannelRequestCarriesTheRowsChannelByte) {
  Use(Model::Nok);
  auto c2 = Ch(2);
  c2.k = "0.995";
  c2.p = "-0.25";
  SetCh(2, c2);
  struct Case {
    int link;
    std::vector<const char*> frames;
    float k;
  } cases[] = {{1, {"04 78 01 83", "04 4D 01 B8", "04 4E 01 B5"}, 1.0f},
               {2, {"04 78 00 84", "04 4D 00 B7", "04 4E 00 B6"}, 0.995f}};
  for (const auto& c : cases) {
    // A new meter starts with an empty request log, so the exact comparison below covers one link
    // alone. It also starts with its own values, hence the second SetCh.
    Use(Model::Nok);
    SetCh(2, c2);
    snr.Link(c.link);
    snr.Direction(1);
    ASSERT_TRUE(nok.ReadRSV(snr, false, false));
    std::vector<Bytes> want;
    for (const char* f : c.frames) want.push_back(Hex(f));
    EXPECT_EQ(meter->Requests(), want) << "link " << c.link;
    EXPECT_FLOAT_EQ(snr.KVal(), c.k);
    EXPECT_EQ(snr.MainK(), snr.KTxt());
  }
}

// CheckConnect compares the serial in the given name with the meter's: 0 for the same, 1 for
// another, -1 when no answer comes.
TEST_F(NokTest, SerialNumberAndConnection) {
  Use(Model::Nok);
  meter->SetSerial("00123");
  OvLbMod::PrmValue dnum;
  EXPECT_GT(nok.GetDevNum(dnum), 0);
  EXPECT_EQ(dnum.Txt, "123");
  EXPECT_EQ(stx::CLng(dnum.val).value_or(0), 123);
  EXPECT_EQ(meter->Requests().back(), Hex("04 50 00 AC"));
  EXPECT_EQ(nok.CheckConnect(snr, "JX-200 НОК123"), 0);
  EXPECT_EQ(nok.CheckConnect(snr, "JX-200 НОК124"), 1);

  // A serial with a letter still counts as an answer: GetDevNum returns more than 0, but it shows
  // the message, sets the value to -1 and keeps the raw text.
  meter->SetSerial("12a");
  ui->ExpectMsgBox(ui::Exactly("В приборе записан плохой электронный номер"), ui::vbOK);
  EXPECT_GT(nok.GetDevNum(dnum), 0);
  EXPECT_EQ(stx::CLng(dnum.val).value_or(0), -1);
  EXPECT_EQ(dnum.Txt, "12a");

  meter->SetSilentAll(true);
  EXPECT_EQ(nok.GetDevNum(dnum), 0);
  EXPECT_EQ(nok.CheckConnect(snr, "JX-200 НОК123"), -1);
}

TEST_F(NokTest, DirectionOfARowNotSetComesFromTheMeter) {
  Use(Model::Nok);
  auto c1 = Ch(1);
  c1.reverse = "1";
  c1.kRev = "0.98";
  c1.pRev = "0.5";
  SetCh(1, c1);
  snr.Link(1);
  snr.CanReverse(true);
  // Direction 0 means not yet set. The meter's flag 1 turns it into -1, and K and P then come from
  // u and w, the reverse pair, which gives 0.98.
  snr.Direction(0);
  ASSERT_TRUE(nok.ReadRSV(snr, false, false));
  EXPECT_EQ(snr.Direction(), -1);
  EXPECT_EQ(snr.DrtRealVal(), -1);
  EXPECT_EQ(Commands(), "xuw");
  EXPECT_FLOAT_EQ(snr.KVal(), 0.98f);

  // A row already set to forward keeps it and is read forward; the caller reports the mismatch.
  Use(Model::Nok);
  SetCh(1, c1);
  // The first read left -1 in the row, so forward has to be set again. DrtRealVal still takes what
  // the meter says, so the two can be compared.
  snr.Direction(1);
  ASSERT_TRUE(nok.ReadRSV(snr, false, false));
  EXPECT_EQ(snr.Direction(), 1);
  EXPECT_EQ(snr.DrtRealVal(), -1);
  EXPECT_EQ(Commands(), "xMN");
}

TEST_F(NokTest, AReverseFlagThatIsNoNumberFailsTheRead) {
  Use(Model::Nok);
  auto c1 = Ch(1);
  c1.reverse = "?";
  SetCh(1, c1);
  snr.Link(1);
  snr.Direction(0);
  // K is noted beforehand because a failed read must leave it as it was; the read stops at x,
  // before K or P is asked for.
  const float k = snr.KVal();
  EXPECT_FALSE(nok.ReadRSV(snr, false, false));
  EXPECT_EQ(Commands(), "x");
  EXPECT_EQ(snr.Direction(), 0);
  EXPECT_FLOAT_EQ(snr.KVal(), k);
}

TEST_F(NokTest, PulseWeightFromTheDiameterAndValueTexts) {
  Use(Model::Nok);
  auto c1 = Ch(1);
  c1.diameter = 50;
  c1.k = "1.23456789";
  c1.p = "abc";
  SetCh(1, c1);
  snr.Link(1);
  snr.Direction(1);
  // With this off, no s request goes out and the pulse weight is taken from the diameter: 50 gives
  // 50.
  snr.CanRdWOut(false);
  ASSERT_TRUE(nok.ReadRSV(snr, true, true));
  EXPECT_EQ(Commands(), "\x81xMN");
  EXPECT_FLOAT_EQ(snr.DiameterVal(), 50);
  EXPECT_FLOAT_EQ(snr.ImpulseWOutVal(), 50);
  EXPECT_EQ(snr.ImpulseWOutTxt(), "50");
  // The value keeps float precision while the text is rounded to seven significant digits. A text
  // that is no number, such as abc, gives 0 and stays as received.
  EXPECT_FLOAT_EQ(snr.KVal(), 1.2345679f);
  EXPECT_EQ(snr.KTxt(), "1.234568");
  EXPECT_FLOAT_EQ(snr.PVal(), 0);
  EXPECT_EQ(snr.PTxt(), "abc");
}

TEST_F(NokTest, SilenceAfterThePulseWeightKeepsWhatWasRead) {
  Use(Model::Nok);
  auto c1 = Ch(1);
  c1.diameter = 80;
  c1.weight = "25";
  SetCh(1, c1);
  meter->SetUnanswered({'x', 'M', 'N', 'u', 'w'});
  snr.Link(1);
  snr.Direction(1);
  snr.CanRdWOut(true);
  EXPECT_FALSE(nok.ReadRSV(snr, true, true));
  EXPECT_EQ(Commands(), "\x81sx");
  // The row is filled step by step and not rolled back: 80 and 25 stay although the read failed at
  // x.
  EXPECT_FLOAT_EQ(snr.DiameterVal(), 80);
  EXPECT_FLOAT_EQ(snr.ImpulseWOutVal(), 25);
}

TEST_F(NokTest, DiameterWriteFrameAndTheMetersPause) {
  Use(Model::Nok);
  EXPECT_TRUE(nok.WriteDmr(50, 1));
  // The diameter takes two bytes, high byte first: 50 is 00 32, and 300 below is 01 2C. The second
  // argument is the channel byte itself, so 0 reaches channel 2.
  EXPECT_EQ(meter->Requests().back(), Hex("07 80 01 00 32 00 4C"));
  EXPECT_EQ(Ch(1).diameter, 50);
  EXPECT_TRUE(nok.WriteDmr(300, 0));
  EXPECT_EQ(Ch(2).diameter, 300);
}

TEST_F(NokTest, ADiameterTheFamilyDoesNotOfferAsksAndNoWritesNothing) {
  Use(Model::Nok);
  snr.Link(1);
  snr.Direction(1);
  ASSERT_TRUE(nok.ReadRSV(snr, true, true));
  snr.ChgDmrLst(57);  // a firmware that offers no diameter
  snr.DiameterVal(65);
  ASSERT_TRUE(snr.Diameter()->NotUpdated());
  const size_t before = meter->RequestCount();
  ui->ExpectMsgBox(ui::Exactly(" Недопустимое значение диаметра! \r\n Попытаться его записать? "), ui::vbNo);
  // The result is an optional, so an empty one would fail here too. The unchanged request count
  // shows that No also holds back K, P and the weight.
  EXPECT_EQ(nok.WriteRSV(snr, true, true), std::optional<bool>(false));
  EXPECT_EQ(meter->RequestCount(), before);
  // Yes writes the row's diameter as it stands.
  ui->ExpectMsgBox(ui::Exactly(" Недопустимое значение диаметра! \r\n Попытаться его записать? "), ui::vbYes);
  EXPECT_EQ(nok.WriteRSV(snr, true, true), std::optional<bool>(true));
  EXPECT_EQ(Ch(1).diameter, 65);
}

TEST_F(NokTest, WriteSendsKAndPOfTheRowsDirectionAndChannel) {
  Use(Model::Nok);
  snr.Link(2);
  snr.Direction(1);
  ASSERT_TRUE(nok.ReadRSV(snr, true, true));
  snr.KVal(0.9875f);
  snr.PVal(0.125f);
  snr.ImpulseWOutVal(12.5f);
  EXPECT_EQ(nok.WriteRSV(snr, true, true), std::optional<bool>(true));
  EXPECT_EQ(Ch(2).k, "0.9875");
  EXPECT_EQ(Ch(2).p, "0.125");
  EXPECT_EQ(Ch(2).weight, "12.5");
  EXPECT_EQ(Ch(1).k, "1");
  // Bytes 0 and 1 of a frame are length and command, so index 2 is the channel byte, 0 for channel
  // 2.
  EXPECT_EQ(meter->Requests().back()[2], 0);
}

TEST_F(NokTest, WriteProtectionAndCapabilities) {
  Use(Model::Nok);
  struct Case {
    const char* reply;
    int32_t sts;
  } cases[] = {{"0", 0}, {"1", 1}, {"?", 0}};
  // The reply ? counts as not protected; -1 is kept for no answer at all, as the silent meter
  // below shows.
  for (const auto& c : cases) {
    meter->SetProtection(c.reply);
    EXPECT_EQ(nok.WrtSts(), c.sts) << c.reply;
  }
  EXPECT_EQ(meter->Requests().back(), Hex("04 6F 00 95"));
  int32_t lv = 0, ur = 0;
  bool rv = false, rw = false;
  std::string cm = "JX-200";
  EXPECT_TRUE(nok.TestVer(lv, rv, rw, ur, cm));
  EXPECT_EQ(lv, 3);
  EXPECT_TRUE(rv);
  EXPECT_TRUE(rw);
  EXPECT_EQ(ur, -1);
  EXPECT_EQ(cm, "НОК*");
  meter->SetSilentAll(true);
  EXPECT_EQ(nok.WrtSts(), -1);
  EXPECT_FALSE(nok.TestVer(lv, rv, rw, ur, cm));
}

TEST_F(FbTest, FixedBytesOfTheSingleChannelMeter) {
  Use(Model::Fb);
  snr.Link(2);  // plays no part
  snr.Direction(1);
  snr.CanReverse(true);
  ASSERT_TRUE(fb.ReadRSV(snr, true, true));
  // The diameter and weight requests have no channel byte; x, M and N carry 01 although the row is
  // on link 2.
  const std::vector<Bytes> want = {Hex("03 81 7E"), Hex("03 83 80"), Hex("04 78 01 83"), Hex("04 4D 01 B8"),
                                   Hex("04 4E 01 B5")};
  EXPECT_EQ(meter->Requests(), want);
  EXPECT_FLOAT_EQ(snr.DiameterVal(), 50);
  EXPECT_FLOAT_EQ(snr.ImpulseWOutVal(), 10);
  EXPECT_EQ(snr.CalcMode(), 0);
}

TEST_F(FbTest, ForwardKAndPGoWithoutChannelByteReverseWithByteOne) {
  Use(Model::Fb);
  snr.Direction(1);
  ASSERT_TRUE(fb.ReadRSV(snr, false, false));
  snr.KTxt("1.0123");
  snr.PTxt("0.5");
  EXPECT_EQ(fb.WriteRSV(snr, false, false), std::optional<bool>(true));
  const auto reqs = meter->Requests();
  // Guards the index below: with fewer than two requests the unsigned size() - 2 would wrap round.
  ASSERT_GE(reqs.size(), 2u);
  // The write ends with K and then P, so K is second to last. Its text starts right after the
  // command 47 and closes with 00.
  EXPECT_EQ(reqs[reqs.size() - 2], Hex("0A 47 31 2E 30 31 32 33 00 AE"));
  EXPECT_EQ(Ch().k, "1.0123");
  EXPECT_EQ(Ch().p, "0.5");

  auto c = Ch();
  c.reverse = "1";
  SetCh(1, c);
  snr.Direction(-1);
  snr.KTxt("0.97");
  snr.PTxt("-1");
  EXPECT_EQ(fb.WriteRSV(snr, false, false), std::optional<bool>(true));
  EXPECT_EQ(meter->Requests().back()[1], 'v');
  EXPECT_EQ(meter->Requests().back()[2], 1);
  EXPECT_EQ(Ch().kRev, "0.97");
  EXPECT_EQ(Ch().pRev, "-1");
}

TEST_F(FbTest, ADiameterAboveOneByteIsNotSent) {
  for (Model m : {Model::Fb, Model::Zd}) {
    Use(m);
    bb::BitBusDriver& d = m == Model::Fb ? static_cast<bb::BitBusDriver&>(fb) : zd;
    EXPECT_TRUE(d.WriteDmr(50, 1));
    EXPECT_EQ(meter->Requests().back(), Hex("05 80 32 00 49"));
    snr.Direction(1);
    ASSERT_TRUE(d.ReadRSV(snr, true, true));
    snr.ChgDmrLst(-1);  // the family's code is the diameter itself
    // One byte holds at most 255. The driver refuses before its first request, so the 50 written
    // above stays in the meter.
    snr.DiameterVal(300);
    const size_t before = meter->RequestCount();
    EXPECT_EQ(d.WriteRSV(snr, true, true), std::optional<bool>(false));
    EXPECT_EQ(meter->RequestCount(), before) << "nothing goes out";
    EXPECT_EQ(Ch().diameter, 50);
  }
}

TEST_F(FbTest, AReverseFlagThatIsNoNumberFailsTheRead) {
  Use(Model::Fb);
  auto c = Ch();
  c.reverse = "no";
  SetCh(1, c);
  snr.CanReverse(true);
  snr.Direction(0);
  EXPECT_FALSE(fb.ReadRSV(snr, false, false));
  EXPECT_EQ(Commands(), "x");
}

TEST_F(FbTest, CapabilitiesAndWriteStatusWithoutAsking) {
  Use(Model::Fb);
  int32_t lv = 0, ur = 0;
  bool rv = false, rw = false;
  std::string cm = "FB-400";
  EXPECT_TRUE(fb.TestVer(lv, rv, rw, ur, cm));
  EXPECT_EQ(lv, 1);
  EXPECT_TRUE(rv);
  EXPECT_TRUE(rw);
  EXPECT_EQ(cm, "");
  meter->SetSilentAll(true);
  const size_t before = meter->RequestCount();
  // Both return 0 from a silent meter and the count stays the same: no request stands behind this
  // status, unlike NOK's 6F.
  EXPECT_EQ(fb.WrtSts(), 0);
  EXPECT_EQ(zd.WrtSts(), 0);
  EXPECT_EQ(meter->RequestCount(), before);
  EXPECT_FALSE(fb.TestVer(lv, rv, rw, ur, cm));
  EXPECT_FALSE(rv);
}

TEST_F(FbTest, AfterItsCalibrationTheMeterLeavesTheSerialUnanswered) {
  Use(Model::Fb);
  // The calibration request itself is answered; the serial asked during the 60000 ms after it is
  // not. A new calibration with the time at 0 brings the answers back.
  meter->SetCalibrationMs(60000);
  EXPECT_GT(fb.Ask(bb::Frame(bb::cmd::kCalibrate, 0)), 0);
  OvLbMod::PrmValue dnum;
  EXPECT_EQ(fb.GetDevNum(dnum), 0);
  meter->SetCalibrationMs(0);
  EXPECT_GT(fb.Ask(bb::Frame(bb::cmd::kCalibrate, 0)), 0);
  EXPECT_GT(fb.GetDevNum(dnum), 0);
}

TEST_F(ZdTest, ForwardOnlyWithoutAsking) {
  Use(Model::Zd);
  int32_t lv = 0, ur = 0;
  bool rv = true, rw = false;
  std::string cm = "ZD";
  EXPECT_TRUE(zd.TestVer(lv, rv, rw, ur, cm));
  EXPECT_EQ(meter->RequestCount(), 0u);
  EXPECT_FALSE(rv);
  snr.CanReverse(rv);
  snr.Direction(0);
  ASSERT_TRUE(zd.ReadRSV(snr, true, false));
  // The weight is read with 83 and the diameter is left out, as its flag is false. No x goes out,
  // yet the unset direction becomes 1.
  EXPECT_EQ(Commands(), "\x83MN");
  EXPECT_EQ(snr.DrtRealVal(), 1);
  EXPECT_EQ(snr.Direction(), 1);
  // The meter has no "x": asking it would go unanswered.
  EXPECT_EQ(zd.Ask(bb::Frame(bb::cmd::kReverse, 1)), 0);
}

TEST_F(ZdTest, TimeOutsOfEachModelAtBinding) {
  Use(Model::Zd);
  struct Case {
    bb::BitBusDriver* d;
    int32_t total;
  } cases[] = {{&nok, 100}, {&fb, 100}, {&zd, 300}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.d->InterDelay(snr), std::optional<bool>(true));
    EXPECT_EQ(snr.TotalTM(), c.total);
    EXPECT_EQ(snr.InterTM(), 20);
  }
  // New objects are asked because SetUp has put the fixture's own drivers at one attempt.
  EXPECT_EQ(OvZDC().RepeatCount(), 20);
  EXPECT_EQ(OvFBC().RepeatCount(), 5);
  EXPECT_EQ(OvNOKC().RepeatCount(), 5);
}

}  // namespace
}  // namespace bbtest
