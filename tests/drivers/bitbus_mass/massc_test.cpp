// The mass transmitter's driver against the simulated transmitter: the frames of its primitives, the four byte
// orders of its floats, the row it reads, the window's register set and the restore of a saved set.
#include <cmath>

#include "drivers/bitbus_mass/mass/mass_protocol.h"
#include "tests/drivers/bitbus_mass/mass_fixture.h"

namespace masstest {
namespace {

namespace ui = stx::ui;

using MassC_ = MassLineTest;

TEST_F(MassC_, FramesOfTheContractAndThePrimitives) {
  OvLbMod::PrmValue n;
  int32_t v[1] = {0};
  // The result counts values, not registers: one long is asked for as two registers, as the first
  // frame below shows.
  EXPECT_EQ(mass.ReadWLng(126, 1, v), 1);
  EXPECT_EQ(v[0], 14123456);
  EXPECT_EQ(mass.GetDevNum(n), 1);
  EXPECT_EQ(n.Txt, "3112233");
  // The device number comes from input register 47 and is also kept in slot 0 of the read-only
  // longs.
  EXPECT_EQ(mass.MRegRLng(0), 3112233);
  int32_t lv = 0, ur = 0;
  bool rv = false, rw = false;
  std::string cm = "x";
  // This is more than a query: it writes 20 to register 521, and the preset arguments are
  // overwritten, the comment text with an empty one.
  EXPECT_TRUE(mass.TestVer(lv, rv, rw, ur, cm));
  EXPECT_EQ(sim.Reg(521), 20);
  EXPECT_EQ(lv, 1);
  EXPECT_TRUE(rv && rw);
  EXPECT_EQ(ur, -1);
  EXPECT_EQ(cm, "");
  std::string model;
  EXPECT_GT(line->MBReadStr(model, 1, 424, 8, 1), 0);
  // Eight registers carry 16 bytes, yet just the seven characters of the model come back.
  EXPECT_EQ(model, "CMF050M");
  const auto q = sim.Requests();
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[0], Hex("01 03 00 7E 00 02 A4 13"));
  EXPECT_EQ(q[1], Hex("01 04 00 2F 00 02 40 02"));
  EXPECT_EQ(q[2], Hex("01 10 02 09 00 01 02 00 14 85 06"));
  EXPECT_EQ(q[3], Hex("01 03 01 A8 00 08 C4 10"));
}

TEST_F(MassC_, FloatsTravelInTheOrderOfRegister520) {
  // 250 is 43 7A 00 00. Order 1 swaps the two words, order 2 the bytes within each word, and order
  // 3 does both, which reverses the four bytes.
  const char* data[] = {"43 7A 00 00", "00 00 43 7A", "7A 43 00 00", "00 00 7A 43"};
  for (int order = 0; order < 4; ++order) {
    // Both ends are set to the same order by hand, because the primitives use the driver's current
    // order and do not ask the transmitter for it.
    sim.SetByteOrder(order);
    mass.FloatOrder(static_cast<int16_t>(order));
    sim.ClearRequests();
    const float k = 250.0f;
    EXPECT_GT(mass.WriteWSng(1100, 1, std::span<const float>(&k, 1)), 0) << order;
    ASSERT_EQ(sim.RequestCount(), 1u);
    const Bytes sent = sim.Requests()[0];
    // The data start at byte 7, after the address, the function, two bytes of start, two of count
    // and the byte count.
    EXPECT_EQ(Bytes(sent.begin() + 7, sent.begin() + 11), Hex(data[order])) << order;
    EXPECT_EQ(sim.K(), 250.0f) << "the transmitter took it in its order " << order;
    float back = 0;
    EXPECT_EQ(mass.ReadWSng(1100, 1, std::span<float>(&back, 1)), 1);
    EXPECT_EQ(back, 250.0f) << order;
  }
  sim.SetByteOrder(0);
  sim.ClearRequests();
  mass.FloatOrder(0);
  const float k = 250.0f;
  mass.WriteWSng(1100, 1, std::span<const float>(&k, 1));
  // The whole frame is compared once, checksum included; the loop looked at the data bytes alone.
  EXPECT_EQ(sim.Requests()[0], Hex("01 10 04 4C 00 02 04 43 7A 00 00 F1 57"));
}

TEST_F(MassC_, AReadThatWouldOverrunIsRefusedAndAShortRunSendsNothing) {
  std::vector<int16_t> one(1, 7);
  sim.SetRawHook([](const Bytes& q) -> std::optional<Bytes> {
    if (q.size() >= 2 && q[1] == 3) return Bytes{q[0], 3, 4, 0, 1, 0, 2};  // two values for one asked
    return std::nullopt;
  });
  EXPECT_EQ(mass.ReadWInt(13, 1, one), -1);
  // The reply is refused before anything is copied: not even the first of its two values reaches
  // the buffer.
  EXPECT_EQ(one[0], 7);
  sim.ClearRequests();
  // Four values are asked of a buffer with room for one. Both directions check the size before
  // sending, so the request log stays empty.
  EXPECT_EQ(mass.ReadWInt(38, 4, one), -1);
  EXPECT_EQ(mass.WriteWInt(38, 4, one), -1);
  EXPECT_EQ(sim.RequestCount(), 0u);
}

TEST_F(MassC_, AnAddressOutsideTheMapIsAnException) {
  std::vector<int16_t> v(1);
  // The same missing register gives -1 when read and -2 when written, so a caller must not expect
  // one code for both.
  EXPECT_EQ(mass.ReadWInt(14, 1, v), -1);
  EXPECT_EQ(mass.WriteWInt(14, 1, v), -2);
  EXPECT_EQ(line->ErrMsg(), "Ошибка передачи данных.");
}

TEST_F(MassC_, ContractWithoutExchanges) {
  // These calls answer without the line, which the request count below proves. The driver reports
  // that its writing is done in the view, and the table's standard write succeeds without sending
  // anything.
  EXPECT_EQ(mass.WrtSts(), DeviceDriver::kWrittenInView);
  EXPECT_TRUE(mass.WriteStd(*snr));
  EXPECT_FALSE(mass.StandartSet(*snr, true));
  std::string d;
  EXPECT_EQ(mass.DevVer(d), 0);
  EXPECT_EQ(sim.RequestCount(), 0u);
  // The number of attempts is held between 1 and 30: 0 becomes 1 and 45 becomes 30.
  mass.RepeatCount(0);
  EXPECT_EQ(mass.RepeatCount(), 1);
  mass.RepeatCount(45);
  EXPECT_EQ(mass.RepeatCount(), 30);
  // Only as many trailing characters as the serial number has count.
  sim.SetSerial(2345);
  // The serial number 2345 has four digits, so the last four of the name are compared: 2345
  // matches whatever stands before it, 2346 does not.
  EXPECT_EQ(mass.CheckConnect(*snr, "Массомер 12345"), 0);
  EXPECT_EQ(mass.CheckConnect(*snr, "Массомер 12346"), 1);
}

// ---------------------------------------------------------------------------------------------------- ReadRSV
TEST_F(MassC_, ReadRSVTakesDiameterAndMaximumFlowFromTheModel) {
  struct Case {
    const char* model;
    double maxQBefore;
    const char* dn;  // "" unchanged
    double maxQ;
  };
  // The default flow fills in a zero and leaves a maximum already set: 99 stays 99 for the same
  // model that gives 136. A diameter without a default leaves 0, and a model without digits
  // changes neither field.
  const Case cases[] = {
      {"CMF050M", 0, "12", 136}, {"CMF300M", 0, "75", 4533.3335f}, {"CMF008M", 0, "2", 0},
      {"CMF050M", 99, "12", 99}, {"CMFSPECIAL", 0, "", 0},         {"CMFSPECIAL", 7, "", 7},
  };
  for (const auto& c : cases) {
    // The row is shared by the cases, so the diameter is emptied; otherwise the last case's text
    // could pass for a new one.
    snr->DiameterTxt("");
    snr->MaxQ(c.maxQBefore);
    sim.SetModel(c.model);
    sim.ClearRequests();
    EXPECT_TRUE(mass.ReadRSV(*snr, true, true)) << c.model;
    EXPECT_EQ(snr->DiameterTxt(), c.dn) << c.model;
    EXPECT_EQ(snr->MaxQ(), c.maxQ) << c.model;
    const auto reqs = Reqs(sim.Requests());
    ASSERT_GE(reqs.size(), 3u);
    // The third exchange is the same in all cases, so a model text that gives no diameter does not
    // end the read.
    EXPECT_EQ(reqs[2], (Req{3, 520})) << "the read goes on with the byte order";
  }
}

// One reply lost at any exchange of the read, the model text's among them: the exchange is asked again and the read
// gives what a read without the loss gives.
TEST_F(MassC_, ReadRSVReadsThroughOneLostReplyAtEveryExchange) {
  // The fixture allows one attempt, with which a single lost reply would fail the read.
  mass.RepeatCount(3);
  sim.SetModel("CMF050M");
  sim.ClearRequests();
  ASSERT_TRUE(mass.ReadRSV(*snr, true, true));
  // The saved text of the row serves as the reference, so a field that a repeated exchange spoils
  // is caught without being named here.
  const std::string healthy = snr->SaveStr();
  // The number of exchanges is measured, not written down, so the loop still covers the read if it
  // gains or loses one.
  const size_t exchanges = sim.Requests().size();
  ASSERT_GE(exchanges, 3u);
  for (size_t lost = 0; lost < exchanges; ++lost) {
    SCOPED_TRACE("the reply of exchange " + std::to_string(lost) + " lost");
    // Emptied so that the diameter has to come from this read and not from the one before.
    snr->DiameterTxt("");
    // The first number is the index of the reply to lose and the second how many are lost.
    sim.SetDropAnswers(static_cast<int>(lost), 1);
    EXPECT_TRUE(mass.ReadRSV(*snr, true, true)) << line->ErrMsg();
    EXPECT_EQ(snr->SaveStr(), healthy);
    sim.SetDropAnswers(0, 0);
  }
}

TEST_F(MassC_, ReadRSVFollowsTheRecordedProcess) {
  struct Case {
    int16_t process;
    int32_t modeBefore, modeAfter;
    const char* dmode;
    uint16_t unitRegister;
  };
  // Process 0 reads the mass unit at 38 and process 5 the volume unit at 41. The signal mode moves
  // between matching pairs, 0 with 4 and 1 with 5; modes 2 and 3 belong to neither pair and stay.
  const Case cases[] = {{0, 0, 4, "ММIМ", 38}, {0, 1, 5, "ММIМ", 38}, {0, 2, 2, "ММIМ", 38},
                        {5, 4, 0, "ММIV", 41}, {5, 5, 1, "ММIV", 41}, {5, 3, 3, "ММIV", 41}};
  for (const auto& c : cases) {
    sim.SetHolding(13, static_cast<uint16_t>(c.process));
    snr->SignalMode(c.modeBefore);
    sim.ClearRequests();
    ASSERT_TRUE(mass.ReadRSV(*snr, false, false));
    EXPECT_EQ(snr->SignalMode(), c.modeAfter) << c.process << " " << c.modeBefore;
    EXPECT_EQ(snr->DMode(), c.dmode);
    const auto reqs = Reqs(sim.Requests());
    ASSERT_EQ(reqs.size(), 6u);
    // The unit is the fifth of six exchanges and comes after the process, whose value chooses the
    // register.
    EXPECT_EQ(reqs[4], (Req{3, c.unitRegister}));
  }
}

TEST_F(MassC_, ReadRSVPulseWeightFromKAndTheUnit) {
  struct Case {
    int16_t process;
    uint16_t unit;
    float k;
    const char* text;
  };
  // The text is the six significant digits' format, its point kept as the pattern writes it.
  const Case cases[] = {{0, 75, 1234.5678f, "1234.57"},  // per kg
                        {0, 70, 1.5f, "1500."},          // per g: 1000 g a kilogram
                        {5, 138, 3600.0f, "3600."},      // per litre
                        {5, 19, 2.0f, "0.002"},          // per m3
                        {0, 253, 10.0f, "0."}};          // a special unit: no factor
  for (const auto& c : cases) {
    sim.SetHolding(13, static_cast<uint16_t>(c.process));
    // The unit must go into the register that the process makes the driver read; in the other one
    // it would have no effect.
    sim.SetHolding(c.process == 0 ? 38 : 41, c.unit);
    sim.SetK(c.k);
    ASSERT_TRUE(mass.ReadRSV(*snr, false, false));
    EXPECT_EQ(snr->ImpulseWOutTxt(), c.text) << c.unit;
  }
}

TEST_F(MassC_, ReadRSVWithoutTheSensorSerialKeepsTheRow) {
  snr->SnrNum("kept");
  // One request stays unanswered. With the fixture's single attempt that fails the first read, and
  // the next one succeeds without the fault being cleared.
  sim.SetSilent(1);
  EXPECT_FALSE(mass.ReadRSV(*snr, false, false));
  EXPECT_EQ(snr->SnrNum(), "kept");
  EXPECT_TRUE(mass.ReadRSV(*snr, false, false));
  EXPECT_EQ(snr->SnrNum(), "14123456");
}

// ---------------------------------------------------------------------------------------------------- the window's set
TEST_F(MassC_, ReadForViewFailingAtRegister16KeepsTheOrderReadBefore) {
  // Three different orders are in play at the failing read: 2 in the slot, 3 in the transmitter
  // and 0 in the driver. The 2 found afterwards can therefore have come from the slot alone.
  sim.SetByteOrder(2);
  ASSERT_TRUE(mass.ReadForView(snr.get()));
  EXPECT_EQ(mass.FloatOrder(), 2);
  EXPECT_EQ(mass.MRegWInt(MassC::kByteOrder), 2);
  sim.SetByteOrder(3);
  sim.SetRawHook([](const Bytes& q) -> std::optional<Bytes> {
    // 83 is function 3 with the error bit set, followed by exception code 2. The test above it
    // looks at the low address byte alone, which is enough to stop at register 16.
    if (q.size() >= 4 && q[1] == 3 && q[3] == 16) return Bytes{q[0], 0x83, 2};
    return std::nullopt;
  });
  mass.FloatOrder(0);
  sim.ClearRequests();
  EXPECT_FALSE(mass.ReadForView(snr.get()));
  EXPECT_EQ(mass.FloatOrder(), 2) << "slot 51 as the last complete read left it";
  // Register 16 is the last request: the read ends at the first group that fails.
  EXPECT_EQ(Reqs(sim.Requests()).back(), (Req{3, 16}));
}

TEST_F(MassC_, ReadForViewFillsTheSlots) {
  sim.SetStatus(0x8001);
  // The transmitter sends its floats in order 1 and the test does not tell the driver, so the
  // right values below show that the order was learned before the floats were decoded.
  sim.SetByteOrder(1);
  sim.SetHolding(521, 7);
  sim.SetK(250);
  sim.SetPulseWeight(0.004f);
  sim.SetReadings(1.0f, 0.9979f, 22.1f, 2.0f);
  ASSERT_TRUE(mass.ReadForView(snr.get()));
  // The top status bit makes the slot negative, so the expected value is cast to the same signed
  // type.
  EXPECT_EQ(mass.MRegRInt(0), static_cast<int16_t>(0x8001));
  EXPECT_EQ(mass.MRegWInt(MassC::kMassUnit), 75);
  EXPECT_EQ(mass.MRegWInt(MassC::kVolUnit), 138);
  EXPECT_EQ(mass.MRegWInt(MassC::kAddress), 1);
  EXPECT_EQ(mass.MRegWInt(MassC::kDelay), 7);
  EXPECT_EQ(mass.MRegWSng(MassC::kK), 250.0f);
  EXPECT_EQ(mass.MRegWSng(MassC::kPulse), 0.004f);
  EXPECT_EQ(mass.MRegRSng(16), 1.0f);
  EXPECT_EQ(mass.MRegRSng(17), 0.9979f);
  EXPECT_EQ(mass.MRegRSng(18), 22.1f);
  EXPECT_EQ(mass.MRegRSng(19), 2.0f);
}

TEST_F(MassC_, AFailedGroupStillMovesTheAddressButFailsTheWrite) {
  ASSERT_TRUE(mass.ReadForView(snr.get()));
  // Registers 13 and 11 both refuse: the process group fails.
  sim.RefuseProcess(5, true);
  sim.SetRawHook([](const Bytes& q) -> std::optional<Bytes> {
    if (q.size() >= 4 && q[1] == 17) return Bytes{};
    if (q.size() >= 4 && q[1] == 16 && q[3] == 11) return Bytes{q[0], 0x90, 4};
    if (q.size() >= 4 && q[1] == 16 && q[3] == 13) return Bytes{q[0], 0x90, 3};
    return std::nullopt;
  });
  snr->NetAddr(1);
  mass.MRegWInt(MassC::kProcess, 5);
  mass.MRegWInt(MassC::kAddress, 9);
  mass.MRegWInt(MassC::kByteOrder, 1);
  mass.MRegWSng(MassC::kK, 250);
  sim.ClearRequests();
  EXPECT_FALSE(mass.WriteFromView(
      snr.get(), MassC::kGrpProcess | MassC::kGrpDirection | MassC::kGrpAddress | MassC::kGrpOrder | MassC::kGrpK));
  // After the process has failed in both registers, the direction, the order and K are not sent,
  // but the address at 312 still is.
  EXPECT_EQ(Reqs(sim.Requests()), (std::vector<Req>{{16, 13}, {16, 11}, {16, 312}}));
  EXPECT_EQ(sim.Address(), 9);
  // The row and the driver follow the new address although the whole write reports failure;
  // otherwise the transmitter could no longer be reached.
  EXPECT_EQ(snr->NetAddr(), 9);
  EXPECT_EQ(mass.Node(), 9);
  EXPECT_EQ(mass.FloatOrder(), 1) << "the order follows the slot whatever was written";
}

TEST_F(MassC_, WriteFromViewGroupsAndTheProcessInRegister11) {
  ASSERT_TRUE(mass.ReadForView(snr.get()));
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int32_t flagw;
    std::vector<Req> sent;
    bool ok;
  };
  // The cases run in this order on one transmitter and one set of slots, so a case starts from
  // what the one before it left. Moving or removing one can change what the later ones send.
  const std::vector<Case> cases = {
      {"K alone, per kilogram in kg/h", [&] { mass.MRegWSng(MassC::kK, 250); }, MassC::kGrpK, {{16, 1100}}, true},
      {"process taken", [&] { mass.MRegWInt(MassC::kProcess, 5); }, MassC::kGrpProcess, {{16, 13}, {3, 13}}, true},
      {"process kept by register 13: register 11 takes it",
       [&] {
         // The case before left 5 in register 13. Without the zero the check read would find the
         // wanted value and register 11 would not be tried.
         sim.SetHolding(13, 0);
         sim.RefuseProcess(5, false);
         mass.MRegWInt(MassC::kProcess, 5);
       },
       MassC::kGrpProcess,
       {{16, 13}, {3, 13}, {16, 11}},
       true},
      {"units and direction", [] {}, MassC::kGrpUnits | MassC::kGrpDirection, {{16, 16}, {16, 38}}, true},
      {"a special unit gives no factor for K",
       [&] {
         // K needs the factor of the unit the process points to. Unit 253 has none, so the write
         // fails before anything is sent.
         mass.MRegWInt(MassC::kProcess, 0);
         mass.MRegWInt(MassC::kMassUnit, 253);
       },
       MassC::kGrpK,
       {},
       false},
  };
  for (const auto& c : cases) {
    c.arrange();
    // Cleared after the arrangement, so that the log holds the requests of this write alone.
    sim.ClearRequests();
    EXPECT_EQ(mass.WriteFromView(snr.get(), c.flagw), c.ok) << c.what;
    EXPECT_EQ(Reqs(sim.Requests()), c.sent) << c.what;
  }
  // The 5 comes from the third case, where register 13 kept its old value.
  EXPECT_EQ(sim.Reg(11), 5);
}

TEST_F(MassC_, WriteRSVConvertsThePulseWeightOrShowsItsBox) {
  snr->ImpulseWOutVal(500.0f);
  // The reverse of the read's conversion: 500 pulses per kilogram are 500 / 1000 = 0.5 per gram.
  sim.SetHolding(38, 70);  // g/h: 1000 g a kilogram
  EXPECT_TRUE(mass.WriteRSV(*snr, true, true).value_or(false));
  EXPECT_EQ(sim.K(), 0.5f);
  sim.SetHolding(38, 253);
  sim.ClearRequests();
  ui->ExpectMsgBox(ui::Containing("            mvf=0, cum=253"), ui::vbOK);
  // Without a factor the box is shown and the call still reports success, so true does not prove
  // that K was written; the three requests below are reads.
  EXPECT_TRUE(mass.WriteRSV(*snr, true, true).value_or(false));
  EXPECT_EQ(Reqs(sim.Requests()), (std::vector<Req>{{3, 520}, {3, 13}, {3, 38}}));
}

// ---------------------------------------------------------------------------------------------------- restore
stx::office::Block Saved(std::vector<std::pair<std::string, double>> rows) {
  // The block counts rows and columns from one, hence the + 1 below. Its columns are the
  // register's name, the value and a title.
  stx::office::Block b(static_cast<int>(rows.size()), 3);
  for (size_t i = 0; i < rows.size(); ++i) {
    b(static_cast<int>(i) + 1, 1) = stx::Variant(rows[i].first);
    b(static_cast<int>(i) + 1, 2) = stx::Variant(rows[i].second);
    b(static_cast<int>(i) + 1, 3) = stx::Variant("title");
  }
  return b;
}
std::vector<std::pair<std::string, double>> AsRead() {
  return {{"I13", 0},   {"I16", 0},  {"I38", 75},     {"I39", 91}, {"I40", 32},
          {"I41", 138}, {"I520", 0}, {"S1100", 1000}, {"I312", 1}};
}

TEST_F(MassC_, RestoreWritesOnlyWhatDiffers) {
  ASSERT_TRUE(mass.ReadForView(snr.get()));
  sim.ClearRequests();
  EXPECT_EQ(mass.PrmRestory(snr.get(), Saved(AsRead())), 0);
  EXPECT_EQ(sim.RequestCount(), 0u);

  auto rows = AsRead();
  rows[6].second = 3;       // byte order
  rows[7].second = 1234.5;  // K
  EXPECT_EQ(mass.PrmRestory(snr.get(), Saved(rows)), 0);
  const auto q = sim.Requests();
  ASSERT_EQ(q.size(), 2u);
  // The byte order goes out before K, because K must already be encoded in the order the
  // transmitter has just been given.
  EXPECT_EQ(Reqs(q), (std::vector<Req>{{16, 520}, {16, 1100}}));
  const float k = 1234.5f;
  const auto u = std::bit_cast<uint32_t>(k);
  // Order 3 sends the lowest byte first, so the expected bytes are taken from the bottom of the
  // float's pattern upwards.
  EXPECT_EQ(Bytes(q[1].begin() + 7, q[1].begin() + 11),
            (Bytes{static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                   static_cast<uint8_t>(u >> 24)}))
      << "K in the order just written";
  EXPECT_EQ(sim.K(), 1234.5f);
}

TEST_F(MassC_, RestoreStopsAtABrokenRow) {
  ASSERT_TRUE(mass.ReadForView(snr.get()));
  auto rows = AsRead();
  rows[0].second = 5;
  rows[1].second = 2;
  rows[2].second = 70;
  rows[3].second = 92;
  // The unknown name stands in the middle of the units, registers 38 to 41.
  rows[4].first = "I99";
  sim.ClearRequests();
  EXPECT_EQ(mass.PrmRestory(snr.get(), Saved(rows)), -2);
  // The process and register 16 were sent as their rows were reached. The units go out together
  // once their rows are complete, so the changed 38 and 39 stay in the slots. A failed restore can
  // thus leave the transmitter partly changed.
  EXPECT_EQ(Reqs(sim.Requests()), (std::vector<Req>{{16, 13}, {3, 13}, {16, 16}}));
  EXPECT_EQ(mass.MRegWInt(MassC::kMassUnit), 70) << "staged only";
  EXPECT_EQ(mass.MRegWInt(MassC::kDensUnit), 92);
  EXPECT_EQ(sim.Reg(38), 75);

  struct Bad {
    int row;
    stx::Variant value;
  };
  // Rows are counted from one here, so row 9 is the address, where both 0 and 247 are refused.
  // 40000 is beyond a 16-bit signed integer, 1e39 beyond a float, and a text or an empty value is
  // no number.
  const Bad bad[] = {{1, stx::Variant(40000.0)}, {9, stx::Variant(0.0)},  {9, stx::Variant(247.0)},
                     {2, stx::Variant("abc")},   {8, stx::Variant(1e39)}, {5, stx::Variant()}};
  for (const auto& b : bad) {
    // Read again for each case, because a refused restore may have left staged values in the
    // slots.
    ASSERT_TRUE(mass.ReadForView(snr.get()));
    auto block = Saved(AsRead());
    block(b.row, 2) = b.value;
    EXPECT_EQ(mass.PrmRestory(snr.get(), block), -2) << "row " << b.row;
  }
  // A block without rows counts as broken too, not as a restore with nothing to do.
  EXPECT_EQ(mass.PrmRestory(snr.get(), stx::office::Block()), -2);
}

TEST_F(MassC_, RestoreOfTheAddressAsksFirst) {
  ASSERT_TRUE(mass.ReadForView(snr.get()));
  auto rows = AsRead();
  rows[8].second = 23;
  ui->ExpectMsgBox(ui::Exactly("Нужно ли восстановить значение сетевого адреса?"), ui::vbNo);
  sim.ClearRequests();
  // A refused address change gives 1, and the other rows match, so nothing is sent. An accepted
  // one gives 2, which tells the caller that the address has moved.
  EXPECT_EQ(mass.PrmRestory(snr.get(), Saved(rows)), 1);
  EXPECT_EQ(sim.RequestCount(), 0u);
  ui->ExpectMsgBox(ui::Exactly("Нужно ли восстановить значение сетевого адреса?"), ui::vbYes);
  EXPECT_EQ(mass.PrmRestory(snr.get(), Saved(rows)), 2);
  EXPECT_EQ(sim.Address(), 23);
  EXPECT_EQ(snr->NetAddr(), 23);
  EXPECT_EQ(mass.Node(), 23);
}

TEST_F(MassC_, RestoreOfARefusedProcessGoesToRegister11) {
  ASSERT_TRUE(mass.ReadForView(snr.get()));
  auto rows = AsRead();
  rows[0].second = 5;
  // The transmitter can refuse the process openly with an exception or accept the write and keep
  // its old value; both must lead to register 11.
  for (bool exception : {true, false}) {
    sim.SetHolding(13, 0);
    sim.SetHolding(11, 0);
    // The restore compares with this slot. Left at 5 from the first pass, it would show no
    // difference and the second pass would write nothing.
    mass.MRegWInt(MassC::kProcess, 0);
    sim.RefuseProcess(5, exception);
    EXPECT_EQ(mass.PrmRestory(snr.get(), Saved(rows)), 0) << exception;
    EXPECT_EQ(sim.Reg(11), 5) << exception;
    EXPECT_EQ(sim.Reg(13), 0) << exception;
  }
  sim.SetSilent(-1);
  mass.MRegWInt(MassC::kProcess, 0);
  // A dead link gives -1, apart from the -2 of a broken block.
  EXPECT_EQ(mass.PrmRestory(snr.get(), Saved(rows)), -1);
  sim.ClearFaults();
}

}  // namespace
}  // namespace masstest
