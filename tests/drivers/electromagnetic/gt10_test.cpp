// The first-generation meter's driver and the primitives and common members it shares with the later models,
// against a ModBus slave on a pseudo-terminal.
#include "em_fixture.h"

namespace emtest {
namespace {

using Gt10Test = EmLineTest;

TEST_F(Gt10Test, ReadRSVWithoutFlagsSendsStatusAndOneReadOfFourFloats) {
  // Bit 3 is clear in this status, so the driver takes direction 1 and the row gets the pair at
  // 0xC002 and 0xC004; with 0x08 it would get the pair at 0xC006 and 0xC008.
  Status(0x00);
  SetFloat(0xC002, 1.25f);
  SetFloat(0xC004, -0.5f);
  ASSERT_TRUE(gt10.ReadRSV(snr, false, false));
  // Eight registers from 0xC002 hold four floats, both direction pairs, so a single request serves
  // either direction. Comparing whole frames also pins the CRC bytes.
  EXPECT_EQ(slave.Requests(), (std::vector<Bytes>{Hex("01 07 41 E2"), Hex("01 03 C0 02 00 08 D9 CC")}));
  EXPECT_EQ(snr.DrtRealVal(), 1);
  EXPECT_EQ(snr.Direction(), 1);
  EXPECT_FLOAT_EQ(snr.KVal(), 1.25f);
  EXPECT_FLOAT_EQ(snr.PVal(), -0.5f);
  // The text joins both pairs, forward first, and a whole number keeps its dot, so an unset
  // coefficient shows as "0." and not "0".
  EXPECT_EQ(snr.OverPrm(), "1.25|-0.5|0.|0.");
  EXPECT_EQ(snr.MainK(), snr.KTxt());
}

TEST_F(Gt10Test, ReverseStatusTakesTheReversePair) {
  Status(0x08);
  SetFloat(0xC006, 0.98f);
  SetFloat(0xC008, 0.125f);
  ASSERT_TRUE(gt10.ReadRSV(snr, true, false));
  EXPECT_EQ(snr.DrtRealVal(), -1);
  EXPECT_EQ(snr.Direction(), -1);
  EXPECT_FLOAT_EQ(snr.KVal(), 0.98f);
  EXPECT_FLOAT_EQ(snr.PVal(), 0.125f);
  // KPSet counts from 1: 1 and 2 are the forward K and P, 3 and 4 the reverse ones.
  EXPECT_FLOAT_EQ(gt10.KPSet(3), 0.98f);
  // FlagDmr False: the diameter register is not read.
  EXPECT_EQ(Reqs(slave.Requests()), (std::vector<Req>{{7, 0}, {3, 0xC000}, {3, 0xC002}}));
}

TEST_F(Gt10Test, ReadRSVWithDiameterAndPulseWeight) {
  Status(0x00);
  // The diameter is a plain integer in one register, while the pulse weight is a float spread over
  // 0xC000 and 0xC001.
  slave.SetHolding(0x4000, 50);
  SetFloat(0xC000, 62.5f);
  ASSERT_TRUE(gt10.ReadRSV(snr, true, true));
  EXPECT_EQ(Reqs(slave.Requests()), (std::vector<Req>{{7, 0}, {3, 0x4000}, {3, 0xC000}, {3, 0xC002}}));
  EXPECT_FLOAT_EQ(snr.DiameterVal(), 50);
  EXPECT_FLOAT_EQ(snr.ImpulseWOutVal(), 62.5f);
}

TEST_F(Gt10Test, ExceptionsAndSilenceGiveTheirResults) {
  SetFloat(0xC002, 3.0f);
  slave.SetLimit(0xC000);  // every Sng register answers exception 2
  gt10.MRegWSng(1, 9.0f);
  // Index 1 of the float image stands for address 0xC002, two registers per element, so the
  // request falls into the refused area. An exception gives -1 on a read but -2 on a write.
  EXPECT_EQ(gt10.ReadWSng(1, 4, gt10.WSng.From(1)), -1);
  EXPECT_FLOAT_EQ(gt10.MRegWSng(1), 9.0f) << "the image is kept";
  EXPECT_EQ(gt10.WriteWSng(1, 1, gt10.WSng.From(1)), -2);
  // The limit now lies past the highest 16-bit address, so the results below come from silence
  // alone: 0 for a write, -1 for a read.
  slave.SetLimit(65536);
  slave.SetSilent(-1);
  EXPECT_EQ(gt10.WriteWSng(1, 1, gt10.WSng.From(1)), 0);
  EXPECT_EQ(gt10.ReadWSng(1, 1, gt10.WSng.From(1)), -1);
  EXPECT_EQ(gt10.WriteWByte(0, 1), 0);
  // 77 is a marker: it must still be there after the failed call, which shows that the output is
  // left alone when no status arrives.
  int32_t stat = 77;
  EXPECT_EQ(gt10.gtEStat(stat), -1);
  EXPECT_EQ(stat, 77);
}

TEST_F(Gt10Test, ANegativeIndexReadsNothingAndWritesFFFF) {
  EXPECT_EQ(gt10.ReadWChr(-1, 2, gt10.WChr.From(0)), -1);
  EXPECT_EQ(gt10.ReadWByte(-1, 2, gt10.WByte.All()), -1);
  EXPECT_EQ(slave.RequestCount(), 0u);
  // Unlike the reads above, the write is not stopped: index -1 becomes address 0xFFFF in the
  // 16-bit field and the frame goes out.
  gt10.WriteWChr(-1, 1, gt10.WChr.From(0));
  // This has to be an ASSERT, because front() on an empty vector in the next check would be
  // undefined.
  ASSERT_EQ(slave.Requests().size(), 1u);
  EXPECT_EQ(Reqs(slave.Requests()).front(), (Req{16, 0xFFFF}));
}

TEST_F(Gt10Test, CoilsFramesAndBits) {
  EXPECT_GT(gt10.WriteWByte(3, 1), 0);
  EXPECT_GT(gt10.WriteWByte(3, 0), 0);
  // Function 5 carries FF 00 for on and 00 00 for off, with the coil's index used directly as its
  // address.
  EXPECT_EQ(slave.Requests(), (std::vector<Bytes>{Hex("01 05 00 03 FF 00 7C 3A"), Hex("01 05 00 03 00 00 3D CA")}));
  slave.SetCoil(3, true);
  // Image element 2 starts at 1 while its coil is off, so the 0 expected below can only come from
  // the reply.
  gt10.MRegWByte(2, 1);
  EXPECT_EQ(gt10.ReadWByte(2, 2, gt10.WByte.All()), 1);
  EXPECT_EQ(gt10.MRegWByte(2), 0);
  EXPECT_EQ(gt10.MRegWByte(3), 1);
}

TEST_F(Gt10Test, ARepliedRunLongerThanAskedIsRefused) {
  // A meter (or line noise with a good CRC) answering more registers than were asked for.
  slave.SetRawHook([](const Bytes& q) -> std::optional<Bytes> {
    // The reply carries eight data bytes, the floats 1.0 and 2.0, where one float of four bytes
    // was asked for.
    if (q[1] == 3) return Bytes{q[0], 3, 8, 0x3F, 0x80, 0, 0, 0x40, 0, 0, 0};
    return std::nullopt;
  });
  for (int32_t i = 0; i <= 11; ++i) gt10.MRegWSng(i, 5.0f);
  // Element 11 is the last of this image, so a second float stored from here would land past its
  // end; from element 0 it would silently overwrite element 1. The whole reply is dropped,
  // including the float that was asked for.
  EXPECT_EQ(gt10.ReadWSng(11, 1, gt10.WSng.From(11)), -1);
  EXPECT_EQ(gt10.ReadWSng(0, 1, gt10.WSng.From(0)), -1);
  for (int32_t i = 0; i <= 11; ++i) EXPECT_FLOAT_EQ(gt10.MRegWSng(i), 5.0f) << i;
  // A run that cannot take what is asked is refused before anything goes out.
  const auto sent = slave.RequestCount();
  EXPECT_EQ(gt10.ReadWSng(11, 2, gt10.WSng.From(11)), -1);
  EXPECT_EQ(gt10.WriteWSng(11, 2, gt10.WSng.From(11)), -1);
  EXPECT_EQ(slave.RequestCount(), sent);
}

TEST_F(Gt10Test, AShortCoilReplyStoresOnlyItsBits) {
  slave.SetRawHook([](const Bytes& q) -> std::optional<Bytes> {
    // Twelve coils need two data bytes, but this reply brings one, which covers coils 0 to 7 only.
    if (q[1] == 1) return Bytes{q[0], 1, 1, 0xFF};
    return std::nullopt;
  });
  // A coil reads as 0 or 1, so a 7 that remains marks an element the reply did not touch.
  for (int32_t i = 0; i <= 20; ++i) gt10.MRegWByte(i, 7);
  EXPECT_EQ(gt10.ReadWByte(0, 12, gt10.WByte.All()), 1);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(gt10.MRegWByte(i), 1) << i;
  for (int32_t i = 8; i <= 20; ++i) EXPECT_EQ(gt10.MRegWByte(i), 7) << i;
}

TEST_F(Gt10Test, CheckConnectComparesTheSerialWithTheRowsCode) {
  slave.SetHoldings(0x8000, Regs(int32_t{123456}));
  struct Case {
    const char* dis;
    int16_t result;
  };
  // 0 means the same serial, 1 another one. "3456" is part of 123456 and still gives 1, so a
  // partial match does not count.
  for (const Case c : {Case{"ГТ-10 123456", 0}, Case{"ГТ-10 123457", 1}, Case{"3456", 1}}) {
    SCOPED_TRACE(c.dis);
    EXPECT_EQ(gt10.CheckConnect(snr, c.dis), c.result);
  }
  EXPECT_EQ(gt10.MRegWLng(0), 123456);
  slave.SetSilent(-1);
  EXPECT_EQ(gt10.CheckConnect(snr, "ГТ-10 123456"), -1);
}

TEST_F(Gt10Test, WrtStsReadsBit4OfTheStatus) {
  struct Case {
    uint8_t stat;
    int32_t result;
  };
  // The mask is 0x10: 0x13 has it among other bits and gives 1, while 0xEF has all the bits except
  // that one and gives 0.
  for (const Case c : {Case{0x10, 1}, Case{0x13, 1}, Case{0x00, 0}, Case{0xEF, 0}}) {
    SCOPED_TRACE(int{c.stat});
    Status(c.stat);
    EXPECT_EQ(gt10.WrtSts(), c.result);
    EXPECT_EQ(pel.WrtSts(), c.result);
  }
  slave.SetSilent(-1);
  EXPECT_EQ(gt10.WrtSts(), -1);
}

TEST_F(Gt10Test, InterDelayOnAClosedLineOnlySetsTheRow) {
  line->DevStop();
  struct Case {
    em::EmDriver* drv;
    int32_t total, inter;
  };
  for (const Case c : {Case{&gt10, 300, 20}, Case{&pel, 2000, 20}}) {
    EXPECT_EQ(c.drv->InterDelay(snr), std::optional<bool>(true));
    EXPECT_EQ(snr.TotalTM(), c.total);
    EXPECT_EQ(snr.InterTM(), c.inter);
  }
  EXPECT_FALSE(line->IsOpen());
}

TEST_F(Gt10Test, TestVerAndRepeatCount) {
  // These start with values other than the expected ones, so the first call must really set each
  // output.
  int32_t lv = 0, ur = 5;
  bool rv = false, rw = false;
  std::string cm = "x";
  EXPECT_TRUE(gt10.TestVer(lv, rv, rw, ur, cm));
  EXPECT_EQ(lv, 1);
  EXPECT_TRUE(rv);
  EXPECT_TRUE(rw);
  EXPECT_EQ(ur, -1);
  EXPECT_EQ(cm, "");
  EXPECT_TRUE(pel.TestVer(lv, rv, rw, ur, cm));
  EXPECT_EQ(ur, 0);
  // The count is held within 1 to 30: 0 is raised to 1 and 45 is cut to 30.
  gt10.RepeatCount(0);
  EXPECT_EQ(gt10.RepeatCount(), 1);
  gt10.RepeatCount(45);
  EXPECT_EQ(gt10.RepeatCount(), 30);
}

// ---------------------------------------------------------------------------------------------------- writes
TEST_F(Gt10Test, WriteRSVWritesThePairOfTheRowsDirection) {
  snr.Direction(-1);
  snr.KVal(1.5f);
  snr.PVal(0.25f);
  ASSERT_EQ(gt10.WriteRSV(snr, false, false), std::optional<bool>(true));
  EXPECT_EQ(Reqs(slave.Requests()), (std::vector<Req>{{16, 0xC006}}));
  EXPECT_FLOAT_EQ(FloatAt(slave, 0xC006), 1.5f);
  EXPECT_FLOAT_EQ(FloatAt(slave, 0xC008), 0.25f);
  EXPECT_FLOAT_EQ(gt10.KPSet(3), 1.5f);
  EXPECT_FLOAT_EQ(gt10.KPSet(4), 0.25f);
  // The forward half stays at zero because only the reverse pair was written, and the text is
  // built from both.
  EXPECT_EQ(snr.OverPrm(), "0.|0.|1.5|0.25");
}

// A write the meter never answered may not have landed: the row must not report it done nor claim its values.
TEST_F(Gt10Test, AnUnansweredWriteFails) {
  struct Case {
    const char* what;
    uint16_t silentAt;  // the address whose write is not answered
    bool all;
  };
  for (const Case c :
       {Case{"coefficients", 0xC002, false}, Case{"pulse weight", 0xC000, true}, Case{"diameter", 0x4000, true}}) {
    SCOPED_TRACE(c.what);
    // The case is captured by value because the hook stays installed after the loop pass that set
    // it. An empty reply means silence, while nullopt leaves the request to the slave's normal
    // handling.
    slave.SetRawHook([c](const Bytes& q) -> std::optional<Bytes> {
      if (q[1] == 16 && (q[2] << 8 | q[3]) == c.silentAt) return Bytes{};
      return std::nullopt;
    });
    snr.Direction(1);
    snr.KVal(2.0f);
    snr.PVal(3.0f);
    snr.ImpulseWOutVal(10.0f);
    snr.DiameterVal(50);
    snr.OverPrm("kept");
    EXPECT_EQ(gt10.WriteRSV(snr, c.all, true), std::optional<bool>(false));
    EXPECT_EQ(snr.OverPrm(), "kept");
    EXPECT_FLOAT_EQ(gt10.KPSet(1), 0.0f);
    EXPECT_FLOAT_EQ(gt10.KPSet(2), 0.0f);
  }
  slave.SetRawHook({});
  slave.SetSilent(-1);
  EXPECT_FALSE(gt10.PutRef());
}

TEST_F(Gt10Test, WriteStdOfAForwardMeter) {
  // Registers 0 to 2 and 7 hold values that are not part of the standard settings. The driver
  // reads all eight, changes 3 to 6 and writes the block back, so those four must survive.
  slave.SetHoldings(0, {11, 12, 13, 0, 0, 0, 0, 17});
  SetFloat(0xC006, 1.0f);
  SetFloat(0xC00E, 1.0f);
  snr.Reverse(false);
  snr.DiameterVal(47);
  ASSERT_TRUE(gt10.WriteStd(snr));
  EXPECT_EQ(Reqs(slave.Requests()),
            (std::vector<Req>{{16, 0xC006}, {16, 0xC00E}, {3, 0}, {16, 0}, {16, 0xC000}, {5, 1}}));
  EXPECT_FLOAT_EQ(FloatAt(slave, 0xC006), 0.0f);
  EXPECT_FLOAT_EQ(FloatAt(slave, 0xC010), 0.0f);
  const std::vector<uint16_t> want{11, 12, 13, 2, 2, 171, 5, 17};
  for (uint16_t r = 0; r < 8; ++r) EXPECT_EQ(slave.Holding(r), want[r]) << r;
  EXPECT_FLOAT_EQ(FloatAt(slave, 0xC000), 62.5f) << "the pulse weight of DN 50, nearest to 47";
  EXPECT_TRUE(slave.Coil(1));
}

TEST_F(Gt10Test, WriteStdOfAReversibleMeterStartsWithTheSettingsAndStopsAtSilence) {
  snr.Reverse(true);
  snr.DiameterVal(50);
  slave.SetRawHook([](const Bytes& q) -> std::optional<Bytes> {
    if (q[1] == 16 && (q[2] << 8 | q[3]) == 0xC000) return Bytes{};
    return std::nullopt;
  });
  EXPECT_FALSE(gt10.WriteStd(snr)) << "an unanswered pulse weight is not written";
  // A reversible meter keeps its reverse coefficients, so the zeroing writes at 0xC006 and 0xC00E
  // are absent. Coil 1 comes last in the sequence and is never reached here.
  EXPECT_EQ(Reqs(slave.Requests()), (std::vector<Req>{{3, 0}, {16, 0}, {16, 0xC000}}));
  EXPECT_FALSE(slave.Coil(1));
}

TEST_F(Gt10Test, StandartSetFollowsTheStarOfTheModification) {
  snr.DMode("4150*");
  EXPECT_TRUE(gt10.StandartSet(snr, true));
  snr.DMode("4150");
  EXPECT_FALSE(gt10.StandartSet(snr, true));
  EXPECT_TRUE(pel.StandartSet(snr, true));
}

TEST_F(Gt10Test, PutDevNumWritesTheSerialRegister) {
  EXPECT_GT(pel.PutDevNum(1234), 0);
  EXPECT_GT(gt10.PutDevNum(77), 0);
  // The address 0x8008 is 0x8000 plus two registers for each of the four serial-image elements
  // before it, and 1234 is 0x04D2 in the low register.
  EXPECT_EQ(slave.Requests().front(), Hex("01 10 80 08 00 02 04 00 00 04 D2 11 52"));
  EXPECT_EQ(pel.MRegWLng(4), 1234);
  EXPECT_EQ(Reqs(slave.Requests()).back(), (Req{16, 0x8000}));
  OvLbMod::PrmValue dnum;
  EXPECT_GT(pel.GetDevNum(dnum), 0);
  EXPECT_EQ(dnum.Txt, "1234");
}

TEST_F(Gt10Test, ViewDevShowsTheRegisteredWindowAndForgetsIt) {
  struct Window : em::ViewWindow {
    std::vector<std::string>* log;
    explicit Window(std::vector<std::string>* l) : log(l) {}
    ~Window() override { log->push_back("closed"); }
    void CreateView(OvSensor&) override { log->push_back("create"); }
    void ShowModal() override { log->push_back("modal"); }
  };
  // Another case of this program may have registered the family's real windows (the rig cases register the whole
  // family, as the program does): start from none, whatever ran before.
  em::RegisterView(OvGT10C::kTypeCode, {});
  em::RegisterView(OvPELC::kTypeCode, {});
  std::vector<std::string> log;
  gt10.ViewDev(snr);  // none registered: nothing happens
  EXPECT_TRUE(log.empty());
  em::RegisterView(OvGT10C::kTypeCode, [&log](DeviceDriver&) { return std::make_unique<Window>(&log); });
  gt10.ViewDev(snr);
  gt10.ViewDev(snr);
  pel.ViewDev(snr);
  // The factory refers to the local log, so it must be unregistered before the test returns;
  // otherwise a later ViewDev would write to a vector that is gone.
  em::RegisterView(OvGT10C::kTypeCode, {});
  EXPECT_EQ(log, (std::vector<std::string>{"create", "modal", "closed", "create", "modal", "closed"}));
}

}  // namespace
}  // namespace emtest
