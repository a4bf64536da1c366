// The transfer of pulse weight, diameter, K and P between a device row and a simulated meter of each series, the
// standard values of the 1xx, and the small members of the contract.
#include <cmath>

#include "mc_fixture.h"

namespace mctest {
namespace {

// InterDelay has to work before the port is opened: the line object here is created but never
// started.
TEST(McContract, TimeOutsOnAClosedLine) {
  struct Case {
    // The cases hold factories rather than drivers, so each pass gets a new driver and nothing set
    // by the previous series carries over.
    std::function<std::unique_ptr<mc::McDriver>()> make;
    int32_t total, inter;
  };
  const Case cases[] = {{[] { return std::make_unique<OvDK5xxC>(); }, 500, 30},
                        {[] { return std::make_unique<OvDK1xxC>(); }, 300, 20},
                        {[] { return std::make_unique<OvDK7xxC>(); }, 5000, 20}};
  for (const auto& c : cases) {
    auto d = c.make();
    auto closed = std::make_shared<RS232QRN>();
    d->CommDev(closed);
    OvSensor s;
    // True on a closed line means the row has received its time-outs, not that a meter answered.
    // The check on IsOpen below holds the other half of the rule: asking for the time-outs must
    // not open the port.
    EXPECT_EQ(d->InterDelay(s), std::optional<bool>(true));
    EXPECT_EQ(s.TotalTM(), c.total);
    EXPECT_EQ(s.InterTM(), c.inter);
    EXPECT_FALSE(closed->IsOpen());
    d->CommDev(nullptr);
  }
}

TEST_F(McLineTest, SerialNumberModeAndIdentity) {
  meter.SetSerial(12345);
  // CheckConnect compares the number in the text with the one the meter reports: 0 is a match, 1 a
  // different meter. The two texts differ in the last digit only, so a comparison of the model or
  // of the leading digits would not pass.
  EXPECT_EQ(dk5.CheckConnect(*snr, "ДК540Ж 12345"), 0);
  EXPECT_EQ(dk5.CheckConnect(*snr, "ДК540Ж 12346"), 1);
  EXPECT_EQ(dk5.MRegWLng(3), 12345);
  // Modes 1 and 3 give 0, the others 1. The value -1 reaches the register as 65535, which is odd
  // like 1 and 3 and still must give 1, so a test of the lowest bit alone would fail here.
  for (const auto& [mode, sts] : std::vector<std::pair<int, int>>{{1, 0}, {3, 0}, {0, 1}, {-1, 1}}) {
    meter.SetInput(31, static_cast<uint16_t>(mode));
    EXPECT_EQ(dk5.WrtSts(), sts) << mode;
  }
}

TEST_F(McLineTest, TestVerNamesTheModel) {
  struct Case {
    int n, code;
    const char* ident;
    bool ok;
    int32_t lv;
    const char* model;
  };
  const Case cases[] = {
      {2, 0, "Ультразвук-4 76.02.00.42", true, 3, "ДК520"},   {2, 0, "Ультразвук-4 76.02.01.05", true, 3, "ДК520Ж"},
      {4, 7, "Ультразвук-4 76.02.01.05", true, 15, "ДК542Ж"}, {1, 0, "Ультразвук-4 76.02.01.05", true, 1, "ДК510Ж"},
      {40, 0, "Ультразвук-4 76.02.01.05", false, 0, ""},      {-2, 0, "Ультразвук-4 76.02.01.05", false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    meter.SetConfiguration(c.n, c.code);
    // Each variable starts with a value that differs from the expected one, so an output that
    // TestVer forgets to set fails the test, also in the refused cases. The string goes both ways:
    // the identification enters in cm and the model name comes back in it.
    int32_t lv = 99, ur = 0;
    bool rv = true, rw = false;
    std::string cm = c.ident;
    EXPECT_EQ(dk5.TestVer(lv, rv, rw, ur, cm), c.ok);
    EXPECT_EQ(lv, c.lv);
    EXPECT_EQ(cm, c.model);
    EXPECT_FALSE(rv);
    EXPECT_TRUE(rw);
    EXPECT_EQ(ur, -1);
  }
}

TEST_F(McLineTest, ReadFindsTheOutputAndTheCoefficients) {
  // Each row gives the board slots (registers 7 and 8), the channel and its scheme, then the
  // output and the calculation mode the read must derive. For channel 2 a board in slot 1 gives
  // output 2 and one in slot 2 gives output 6; without a board channel 1 falls to output 0.
  // Schemes 4 and 5 become modes 6 and 2, while 1 and 3 both become 1.
  struct Case {
    const char* what;
    int n;
    int slot1, slot2;
    int link;
    int scheme;
    int out;
    int mode;
  };
  const Case cases[] = {
      {"one channel", 1, 1, 1, 1, 1, 0, 1},
      {"slot 1", 2, 1, 0, 2, 4, 2, 6},
      {"slot 2", 2, 0, 1, 2, 5, 6, 2},
      {"no output board", 2, 0, 0, 1, 3, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows count channels from 1, registers from 0. Coefficient blocks lie 96 registers apart, so
    // K of channel 2 is at 49296 + 96 = 49392, while the diameters are packed as floats two
    // registers apart.
    const int j = c.link - 1;
    meter.SetConfiguration(c.n, 0);
    meter.SetHolding16(7, static_cast<int16_t>(c.slot1));
    meter.SetHolding16(8, static_cast<int16_t>(c.slot2));
    meter.SetHolding16(static_cast<uint16_t>(228 + j), static_cast<int16_t>(c.scheme));
    // The weight is placed only at the output the case expects, so a read of another output would
    // miss it. For output 6 that is 49152 + 12 = 49164. The meter counts per cubic metre and the
    // row per litre, hence 2500 here and 2.5 below.
    meter.SetHoldingFloat(static_cast<uint16_t>(49152 + 2 * c.out), 2500.0f);
    meter.SetHoldingFloat(static_cast<uint16_t>(49696 + 2 * j), 48.5f);
    meter.SetHoldingFloat(static_cast<uint16_t>(49296 + 96 * j), 1.0125f);
    meter.SetHoldingFloat(static_cast<uint16_t>(49306 + 96 * j), -0.25f);
    meter.SetHoldingFloat(static_cast<uint16_t>(49298 + 96 * j), 0.98f);
    meter.SetHoldingFloat(static_cast<uint16_t>(49300 + 96 * j), 0.5f);
    meter.SetHoldingFloat(static_cast<uint16_t>(49302 + 96 * j), 0.125f);
    snr->Link(c.link);
    // With -1 the output is undefined, so the number checked afterwards can only come from the
    // read.
    snr->UnOutN(-1);
    ASSERT_TRUE(dk5.ReadRSV(*snr, true, true));
    EXPECT_EQ(snr->UnOutN(), c.out);
    EXPECT_EQ(snr->CalcMode(), c.mode);
    EXPECT_EQ(snr->Direction(), 1);
    EXPECT_EQ(stx::CDbl(snr->ImpulseWOut()->ValueDev().val), 2.5);
    EXPECT_EQ(stx::CDbl(snr->Diameter()->ValueDev().val), 48.5);
    // Scheme 5 takes K, P and К3 from 49298, 49300 and 49302 of the channel's block; the other
    // schemes take K and P from 49296 and 49306. Both sets hold different numbers in every case,
    // so a mix-up shows.
    if (c.scheme == 5) {
      EXPECT_FLOAT_EQ(snr->KVal(), 0.98f);
      EXPECT_FLOAT_EQ(snr->PVal(), 0.5f);
      EXPECT_DOUBLE_EQ(snr->CoeffK3(), 0.125);
    } else {
      EXPECT_FLOAT_EQ(snr->KVal(), 1.0125f);
      EXPECT_FLOAT_EQ(snr->PVal(), -0.25f);
    }
    EXPECT_EQ(snr->MainK(), snr->KTxt());
  }
  // Without FlagAll only the scheme and the coefficients go over the line.
  meter.ClearRequests();
  snr->Link(1);
  snr->UnOutN(0);
  // Channel 1 still has scheme 3 from the last case, which is why the expected list names 49296
  // and 49306 and no К3.
  ASSERT_TRUE(dk5.ReadRSV(*snr, false, false));
  EXPECT_EQ(Reqs(meter.Requests()), (std::vector<Req>{{3, 228, 1}, {3, 49296, 2}, {3, 49306, 2}}));
}

TEST_F(McLineTest, WriteSendsWeightDiameterAndCoefficients) {
  meter.SetHoldingFloat(49266, 3.0f);  // wall
  meter.SetHoldingFloat(49268, 0.5f);  // coating
  snr->Link(1);
  snr->UnOutN(0);
  snr->DiameterVal(100);
  snr->ImpulseWOutVal(2.5f);
  snr->KVal(0.995f);
  snr->PVal(0.125f);
  meter.ClearRequests();
  ASSERT_EQ(dk5.WriteRSV(*snr, true, true), std::optional<bool>(true));
  // The pulse weight as pulses per cubic metre: 2500 is 45 1C 40 00.
  EXPECT_TRUE(Sent(meter.Requests(), {16, 49152, 2}));
  bool weight = false;
  for (const Bytes& f : meter.Requests())
    if (f.size() == 13 && f[2] == 0xC0 && f[3] == 0x00)
      weight = Bytes(f.begin() + 7, f.begin() + 11) == Hex("45 1C 40 00");
  EXPECT_TRUE(weight);
  // Outer = D + 2 (wall + coating), and the meter makes the inner diameter of it.
  EXPECT_FLOAT_EQ(meter.HoldingFloat(49270), 107.0f);
  EXPECT_FLOAT_EQ(meter.HoldingFloat(49276), 100.0f);
  EXPECT_FALSE(Sent(meter.Requests(), {16, 49276, 2})) << "the inner diameter only in the U-elbow scheme";
  EXPECT_FLOAT_EQ(meter.HoldingFloat(49296), 0.995f);
  EXPECT_FLOAT_EQ(meter.HoldingFloat(49306), 0.125f);
  // An unchanged diameter writes no geometry.
  meter.ClearRequests();
  ASSERT_EQ(dk5.WriteRSV(*snr, true, true), std::optional<bool>(true));
  EXPECT_FALSE(Sent(meter.Requests(), {16, 49270, 2}));

  // An undefined output: the box, no weight, but K and P.
  snr->UnOutN(-1);
  // K differs from the 0.995 written before, so finding 1.5 in the meter proves that this very
  // call sent it although the weight was left out.
  snr->KVal(1.5f);
  const std::string crlf = ui::vbCrLf;
  ui->ExpectMsgBox(ui::Exactly("Не определен универсальный выход для 1-го канала" + crlf +
                               "Запись КР (имп/л) в прибор в этом случае невозможна." + crlf +
                               "Что бы исправить положение, прочтите прибор, или вручную " + crlf +
                               "назначьте1-му каналу универсальный выход в окне \"Дополнительно\"." + crlf + crlf +
                               "СООБЩИТЕ, ПОЖАЛУЙСТА, О СЛУЧИВШЕМСЯ РАЗРАБОТЧИКУ!"),
                   ui::vbOK);
  meter.ClearRequests();
  ASSERT_EQ(dk5.WriteRSV(*snr, true, true), std::optional<bool>(true));
  EXPECT_FALSE(Sent(meter.Requests(), {16, 49152, 2}));
  EXPECT_FLOAT_EQ(meter.HoldingFloat(49296), 1.5f);
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal);

  // A link failure in the middle leaves the earlier writes and fails.
  snr->UnOutN(0);
  snr->KVal(1.75f);
  snr->ImpulseWOutVal(4.0f);
  // By the third request the weight is already in the meter (4.0 per litre, so 4000), but K is
  // not: it keeps the 1.5 of the previous step instead of 1.75. Nothing is rolled back, so a false
  // result can leave the meter partly written.
  meter.FailRequest(3);
  EXPECT_EQ(dk5.WriteRSV(*snr, true, false), std::optional<bool>(false));
  EXPECT_FLOAT_EQ(meter.HoldingFloat(49152), 4000.0f);
  EXPECT_FLOAT_EQ(meter.HoldingFloat(49296), 1.5f);
}

TEST_F(McLineTest, ARowChannelOutsideTheSeriesIsNotExchanged) {
  // Link counts from 1. A number out of range would otherwise be turned into a register address of
  // something else, so it has to be rejected before the first exchange; the empty request list at
  // the end proves that.
  for (int link : {0, 5, -1}) {
    snr->Link(link);
    EXPECT_FALSE(dk5.ReadRSV(*snr, true, true));
    EXPECT_EQ(dk5.WriteRSV(*snr, true, true), std::optional<bool>(false));
    EXPECT_FALSE(dk7.ReadRSV(*snr, true, true));
    EXPECT_EQ(dk7.WriteRSV(*snr, true, true), std::optional<bool>(false));
  }
  for (int link : {0, 3}) {
    snr->Link(link);
    EXPECT_FALSE(dk1.ReadRSV(*snr, true, true));
    EXPECT_EQ(dk1.WriteRSV(*snr, true, true), std::optional<bool>(false));
    EXPECT_FALSE(dk1.WriteStd(*snr));
  }
  EXPECT_TRUE(meter.Requests().empty());
}

TEST_F(Mc1xxLineTest, StandardValuesFollowTheDiameter) {
  struct Case {
    float dmr;
    float weight;
  };
  // The weight follows from the 3000 in register 71 and the flow in register 79. For 50 mm it is
  // 3000 × 3600 / 74.927 = 144140, held as 144100. For 10 mm the same formula gives about 3.6
  // million, so the limit 999900 applies.
  const Case cases[] = {{50, 144100}, {300, 4000}, {1000, 360}, {10, 999900}};
  snr->Link(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dmr);
    meter.SetHoldingFloat(155, c.dmr);
    meter.ClearRequests();
    ASSERT_TRUE(dk1.WriteStd(*snr));
    EXPECT_FLOAT_EQ(meter.HoldingFloat(55), c.weight);
    EXPECT_FLOAT_EQ(meter.HoldingFloat(71), 3000.0f);
    EXPECT_FLOAT_EQ(meter.HoldingFloat(203), 10.6f);
    EXPECT_FLOAT_EQ(meter.HoldingFloat(87), 0.0f);
    EXPECT_FLOAT_EQ(meter.HoldingFloat(357), 0.0f);
    const int32_t day = mc::DayNumber(stx::Today());
    EXPECT_EQ(meter.HoldingLong(538), day);
    EXPECT_EQ(meter.HoldingLong(540), day);
    if (c.dmr == 50) {
      EXPECT_NEAR(meter.HoldingFloat(207), 0.2474004, 1e-6);
      // 74.927 is the 10.6 of register 203 times the area of a 50 mm circle in square metres
      // (0.0019635) times 3600. Registers 79 and 365 must both hold it.
      EXPECT_NEAR(meter.HoldingFloat(79), 74.927, 1e-3);
      EXPECT_NEAR(meter.HoldingFloat(365), 74.927, 1e-3);
    }
  }
  // Already standard: only the date.
  meter.ClearRequests();
  ASSERT_TRUE(dk1.WriteStd(*snr));
  std::vector<Req> writes;
  for (const Req& r : Reqs(meter.Requests()))
    if (r.fn == 16) writes.push_back(r);
  // The two day numbers at 538 and 540 travel as one write of four registers. Reads are filtered
  // out above, since WriteStd may read whatever it needs to compare.
  EXPECT_EQ(writes, (std::vector<Req>{{16, 538, 4}}));
}

TEST_F(Mc1xxLineTest, StandardValuesNeedACrossSection) {
  snr->Link(2);
  // 1e-30 is positive and finite, but its square is far below the range of a float, so a check for
  // a positive diameter alone is not enough. Channel 2 has its diameter at 157, and the refusal
  // must come before the first write, or the meter would be left half standard.
  for (float d : {0.0f, NAN, INFINITY, -INFINITY, 1e-30f}) {
    SCOPED_TRACE(d);
    meter.SetHoldingFloat(157, d);
    meter.ClearRequests();
    EXPECT_FALSE(dk1.WriteStd(*snr));
    for (const Req& r : Reqs(meter.Requests())) EXPECT_NE(r.fn, 16) << r;
  }
  // The two-beam meter: its box and True, nothing written.
  meter.SetConfiguration(2, 1);
  ui->ExpectMsgBox(ui::Exactly("Для АЛПО-122 запись стандартных значений пока не сделана!"), ui::vbOK);
  meter.ClearRequests();
  EXPECT_TRUE(dk1.WriteStd(*snr));
  // The single request shows that the driver stops as soon as it knows the configuration. True
  // here does not mean that standard values were written.
  EXPECT_EQ(meter.Requests().size(), 1u);
  // The standard step: refused for a starred modification, and by every other series.
  snr->DMode("ДК120Ж*");
  EXPECT_FALSE(dk1.StandartSet(*snr, true));
  snr->DMode("ДК120Ж");
  EXPECT_TRUE(dk1.StandartSet(*snr, true));
  EXPECT_FALSE(dk5.StandartSet(*snr, true));
  EXPECT_FALSE(dk7.StandartSet(*snr, true));
  // A series without the standard step answers false to StandartSet but true to WriteStd, so a
  // caller must ask StandartSet to learn whether the step applies.
  EXPECT_TRUE(dk5.WriteStd(*snr));
}

TEST_F(Mc1xxLineTest, AFullChangeJournalTakesNothing) {
  snr->Link(1);
  snr->UnOutN(0);
  snr->KVal(0.5f);
  const std::string crlf = ui::vbCrLf;
  // The limit lies between the two values used here: at 541 the box appears and K stays 1.0, at
  // 540 the same call writes 0.5. WriteRSV returns true both times, so its result does not tell
  // whether the values arrived.
  meter.SetInput(324, 541);
  ui->ExpectMsgBox(ui::Exactly("В ПРИБОРЕ ПЕРЕПОЛНИЛСЯ ЖУРНАЛ ИЗМЕНЕНИЙ." + crlf + crlf +
                               "НИЧЕГО ЗАПИСАТЬ В НЕГО НЕ ПОЛУЧИТСЯ!" + crlf + crlf + "ПРИБОР НЕСЕМ В РЕМОНТ!!!"),
                   ui::vbOK);
  EXPECT_EQ(dk1.WriteRSV(*snr, true, true), std::optional<bool>(true));
  EXPECT_FLOAT_EQ(meter.HoldingFloat(191), 1.0f);
  meter.SetInput(324, 540);
  EXPECT_EQ(dk1.WriteRSV(*snr, true, true), std::optional<bool>(true));
  EXPECT_FLOAT_EQ(meter.HoldingFloat(191), 0.5f);
  // The read: output = channel, whatever 273 says.
  snr->Link(2);
  snr->UnOutN(-1);
  meter.SetConfiguration(7, 0);
  ASSERT_TRUE(dk1.ReadRSV(*snr, true, true));
  EXPECT_EQ(snr->UnOutN(), 1);
}

// The 1xx keeps one float per channel side by side: each role at its own register of channel 2, in the U-elbow
// scheme (К1 = K, К2 = P, К3) and in another; the outer diameter is D + 2 × wall, and the inner one is sent only
// in the U-elbow scheme.
TEST_F(Mc1xxLineTest, EachSchemesCoefficientsAtTheirOwnRegisters) {
  constexpr int j = 1;
  struct Case {
    int scheme;
    uint16_t kReg, pReg;  // where K and P go
    bool k3, inner;       // К3 written from the row; the inner diameter written
  };
  const Case cases[] = {{5, 179 + 2 * j, 183 + 2 * j, true, true}, {1, 191 + 2 * j, 211 + 2 * j, false, false}};
  // All five registers are filled with 7 before each write, and those that have no role in the
  // scheme must still hold it afterwards. For channel 2 they are 181, 185, 189, 193 and 213.
  const std::vector<uint16_t> coefficientRegs = {179 + 2 * j, 183 + 2 * j, 187 + 2 * j, 191 + 2 * j, 211 + 2 * j};
  snr->Link(j + 1);
  snr->UnOutN(j);
  snr->ImpulseWOutVal(2.5f);
  float d = 80;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    meter.SetHolding16(static_cast<uint16_t>(113 + j), static_cast<int16_t>(c.scheme));
    for (uint16_t reg : coefficientRegs) meter.SetHoldingFloat(reg, 7.0f);
    meter.SetHoldingFloat(131 + 2 * j, 4.5f);  // wall
    meter.SetHoldingFloat(155 + 2 * j, 50.0f);
    meter.SetHoldingFloat(155, 60.0f);  // channel 1's inner diameter, never this row's
    // The diameter becomes 90 and then 100, different from the 50 just put in the meter, so each
    // pass has a change to write. With a wall of 4.5 the outer diameter is 90 + 9 = 99 in the
    // first pass.
    d += 10;
    snr->DiameterVal(d);
    snr->KVal(1.0125f);
    snr->PVal(-0.25f);
    snr->CoeffK3(0.375);
    meter.ClearRequests();
    ASSERT_EQ(dk1.WriteRSV(*snr, true, true), std::optional<bool>(true));
    for (uint16_t reg : coefficientRegs) {
      SCOPED_TRACE(reg);
      const float want = reg == c.kReg ? 1.0125f : reg == c.pReg ? -0.25f : (c.k3 && reg == 187 + 2 * j) ? 0.375f : 7.0f;
      EXPECT_FLOAT_EQ(meter.HoldingFloat(reg), want);
    }
    EXPECT_FLOAT_EQ(meter.HoldingFloat(147 + 2 * j), d + 9.0f) << "D + 2 × wall";
    EXPECT_EQ(Sent(meter.Requests(), {16, 155 + 2 * j, 2}), c.inner);
    // The meter makes the inner diameter of the outer one where it is not written.
    EXPECT_FLOAT_EQ(meter.HoldingFloat(155 + 2 * j), d);
    EXPECT_FLOAT_EQ(meter.HoldingFloat(155), 60.0f);
  }
  // The read takes К1, К2 and К3 each from its own register.
  meter.SetHolding16(static_cast<uint16_t>(113 + j), 5);
  meter.SetHoldingFloat(179 + 2 * j, 0.98f);
  meter.SetHoldingFloat(183 + 2 * j, 0.5f);
  meter.SetHoldingFloat(187 + 2 * j, 0.125f);
  ASSERT_TRUE(dk1.ReadRSV(*snr, false, false));
  EXPECT_FLOAT_EQ(snr->KVal(), 0.98f);
  EXPECT_FLOAT_EQ(snr->PVal(), 0.5f);
  EXPECT_DOUBLE_EQ(snr->CoeffK3(), 0.125);
  EXPECT_EQ(snr->CalcMode(), 2);
}

TEST_F(Mc7xxLineTest, BeamsFromTheConfigurationCheck) {
  snr->Link(2);
  // Feature holds the number of beams, and 0 makes the read ask the meter's configuration for it.
  snr->Feature(0);
  ASSERT_TRUE(dk7.ReadRSV(*snr, false, false));
  EXPECT_EQ(snr->Feature(), 4);
  EXPECT_EQ(snr->CalcMode(), 6);
  int32_t lv = 0, ur = 0;
  bool rv = true, rw = false;
  std::string cm;
  ASSERT_TRUE(dk7.TestVer(lv, rv, rw, ur, cm));
  EXPECT_EQ(lv, 15);
  EXPECT_EQ(cm, "ДК744");
  // n 4 with code 2: the system-modal box and no beams; a Feature above 4 asks again.
  meter.SetConfiguration(4, 2);
  snr->Feature(5);
  const std::string crlf = ui::vbCrLf;
  const std::string box = "        В Н И М А Н И Е ! ! !" + crlf + crlf +
                          "В прибор записана недопустимая конфигурация!" + crlf + crlf +
                          "Прибор следует отправить на производство для перезагрузки ПО!";
  // Two boxes are expected because the configuration is checked twice: once inside ReadRSV, which
  // then fails, and once by the direct call of CheckConfig, which returns 0.
  ui->ExpectMsgBox(ui::Exactly(box), ui::vbOK).Times(2);
  EXPECT_FALSE(dk7.ReadRSV(*snr, false, false));
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal);
  EXPECT_EQ(dk7.CheckConfig(), 0);
}

TEST_F(Mc7xxLineTest, WriteFillsTheBasesOfTheNominalSize) {
  snr->Link(1);
  snr->Feature(4);
  snr->UnOutN(1);
  // 52 mm is nearest to DN 50.
  snr->DiameterVal(52);
  snr->ImpulseWOutVal(2.0f);
  // With 1 in register 78 the outputs keep separate weights: only output 1, at 49154, receives the
  // row's 2000, and output 0 stays at 1000.
  meter.SetHolding16(78, 1);
  ASSERT_EQ(dk7.WriteRSV(*snr, true, true), std::optional<bool>(true));
  for (int b = 0; b < 4; ++b) {
    // The nominal size only selects the two bases, 54.7 and 77.3; the diameter itself is written
    // as entered, 52 and not 50. Every beam has its own float, two registers apart, and all four
    // must be filled.
    EXPECT_FLOAT_EQ(meter.HoldingFloat(static_cast<uint16_t>(49696 + 2 * b)), 52.0f);
    EXPECT_FLOAT_EQ(meter.HoldingFloat(static_cast<uint16_t>(49688 + 2 * b)), 54.7f);
    EXPECT_FLOAT_EQ(meter.HoldingFloat(static_cast<uint16_t>(49704 + 2 * b)), 77.3f);
  }
  EXPECT_FLOAT_EQ(meter.HoldingFloat(49154), 2000.0f);
  EXPECT_FLOAT_EQ(meter.HoldingFloat(49152), 1000.0f);
  // A size without defaults: the diameters and the warning.
  snr->DiameterVal(20);
  const std::string crlf = ui::vbCrLf;
  ui->ExpectMsgBox(ui::Exactly("Для выбранного типоразмера не заданы значения" + crlf +
                               "по умолчанию для осевой базы и базы прибора." + crlf +
                               "Воспользуйтесь, пожалуйста, кнопкой \"Дополнительно\"," + crlf +
                               "чтобы ввести значения этих параметров вручную."),
                   ui::vbOK);
  ASSERT_EQ(dk7.WriteRSV(*snr, true, true), std::optional<bool>(true));
  EXPECT_FLOAT_EQ(meter.HoldingFloat(49696), 20.0f);
  // The base still belongs to the 52 mm pipe of the first write: without defaults the old value
  // stays in the meter and the call still returns true, so the box is the only sign of it.
  EXPECT_FLOAT_EQ(meter.HoldingFloat(49688), 54.7f);
  // Configuration 0: both outputs get the row's weight.
  meter.SetHolding16(78, 0);
  ASSERT_EQ(dk7.WriteRSV(*snr, true, false), std::optional<bool>(true));
  EXPECT_FLOAT_EQ(meter.HoldingFloat(49152), 2000.0f);
}

}  // namespace
}  // namespace mctest
