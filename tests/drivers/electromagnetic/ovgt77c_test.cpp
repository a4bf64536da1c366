// The later meter's driver against the simulated meter of each firmware variant, behind the simulated counter
// unit's channel switch: what each member sends, what it makes of the answers, and what the operator is shown.
#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/splpubv.h"
#include "config/settings.h"
#include "drivers/electromagnetic/common/em_common.h"
#include "drivers/electromagnetic/gt77/gt77_protocol.h"
#include "drivers/electromagnetic/gt77/ovgt77c.h"
#include "drivers/electromagnetic/register.h"
#include "link/device/devconm.h"
#include "platform/timing/test_clock.h"
#include "platform/ui/services.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "tests/link/device/rig_fixture.h"

namespace {

using devtest::Bytes;
using devtest::kAddr;
using devtest::kOwnChannel;
using stx::sim::Gt77Sim;
namespace ui = stx::ui;

// A coefficient as the coefficient text of a row writes it.
std::string K(double v) { return SplPubV::FormatSignif(v, 7); }

// A request as a short text: "R3 0x0000 8" reads, "W 0x0003 0002" writes (register values), "C 3 FF00" coils,
// "R1 2 2" bit reads, "S" the status.
std::string Describe(const Bytes& f) {
  char buf[32];
  if (f.size() < 4) return "?";
  const uint8_t fn = f[1];
  const auto word = [&f](size_t i) { return static_cast<unsigned>(f[i] << 8 | f[i + 1]); };
  if (fn == 7) return "S";
  if (fn == 17) return "ID";
  if (f.size() < 8) return "?";
  if (fn == 3 || fn == 4) {
    std::snprintf(buf, sizeof buf, "R%u 0x%04X %u", fn, word(2), word(4));
    return buf;
  }
  if (fn == 1 || fn == 2) {
    std::snprintf(buf, sizeof buf, "R%u %u %u", fn, word(2), word(4));
    return buf;
  }
  if (fn == 5) {
    std::snprintf(buf, sizeof buf, "C %u %04X", word(2), word(4));
    return buf;
  }
  if (fn == 16 && f.size() >= 9) {
    std::snprintf(buf, sizeof buf, "W 0x%04X", word(2));
    std::string s = buf;
    for (size_t i = 7; i + 1 < f.size() - 2; i += 2) {
      std::snprintf(buf, sizeof buf, " %04X", word(i));
      s += buf;
    }
    return s;
  }
  return "?";
}

class Gt77Test : public devtest::RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    snr->RSmode(11);
    snr->BdRate(19200);
    driver->CommDev(DevLinePtr());
    driver->Node(kAddr);
    DevBinding::SetDriver(OvGT77C::kTypeCode, driver);
    snr->Connected(OvGT77C::kTypeCode);  // binding asks the driver's time-outs; the line is closed yet
    em::PollLimitMs(0);
  }
  void TearDown() override {
    em::PollLimitMs(0);
    em::Range() = {};
    meter.reset();
    RigTest::TearDown();
  }
  // A meter of a variant on the row's channel; the row reports that variant.
  Gt77Sim& Meter(int variant) {
    meter = std::make_unique<Gt77Sim>(variant, 0, kAddr);
    Attach(kOwnChannel, *meter);
    snr->DevVer(variant);
    return *meter;
  }
  // Runs op with the row's channel switched and the line open; the requests the meter got meanwhile.
  template <typename F>
  std::vector<std::string> On(F op) {
    const size_t before = meter->RequestCount();
    EXPECT_EQ(DevConM::WithDevice(*snr, op), DevConM::BracketResult::Done);
    std::vector<std::string> out;
    const auto all = meter->Requests();
    for (size_t i = before; i < all.size(); ++i) out.push_back(Describe(all[i]));
    return out;
  }

  std::shared_ptr<OvGT77C> driver = std::make_shared<OvGT77C>();
  std::unique_ptr<Gt77Sim> meter;
};

// ---------------------------------------------------------------------------------------------------- identity
TEST_F(Gt77Test, TimeoutsVariantAndSerialText) {
  EXPECT_EQ(snr->TotalTM(), 300);
  EXPECT_EQ(snr->InterTM(), 30);
  for (int v = 0; v <= 7; ++v) {
    std::string text = Gt77Sim::IdentificationText(v);
    EXPECT_EQ(driver->DevVer(text), v) << text;
  }

  Meter(3).SetSerial(12345);
  CurDev() = snr;
  struct Case {
    int32_t variant;
    const char* text;
    int16_t check;
  };
  // The row's identity ends with the serial text of its variant.
  const Case cases[] = {{1, "012345", 0}, {3, "0012345", 0}, {0, "012345", 0}};
  for (const Case& c : cases) {
    snr->DevVer(c.variant);
    OvLbMod::PrmValue dnum;
    int16_t check = -9;
    On([&] {
      EXPECT_GT(driver->GetDevNum(dnum), 0);
      check = driver->CheckConnect(*snr, std::string("ЭМ-77 ") + c.text);
    });
    EXPECT_EQ(dnum.Txt, c.text) << c.variant;
    EXPECT_EQ(check, c.check) << c.variant;
  }
  // Ranges are offered to the identification only by the firmwares that keep them.
  for (const auto& [v, ur] : {std::pair{2, -1}, std::pair{3, 0}, std::pair{7, 0}}) {
    snr->DevVer(v);
    int32_t lv = 0, u = 9;
    bool rv = false, rw = false;
    std::string cm = "x";
    EXPECT_TRUE(driver->TestVer(lv, rv, rw, u, cm));
    EXPECT_EQ(u, ur) << v;
  }
  CurDev().reset();
}

// ---------------------------------------------------------------------------------------------------- view reads
TEST_F(Gt77Test, EveryVariantReadsAndTakesStandardsFromTheStrictMeter) {
  // The strict meter answers exception 2 for any address its variant lacks: a run off the map fails the member.
  for (int v = 0; v <= 7; ++v) {
    Gt77Sim& m = Meter(v);
    m.SetCommandClearMs(0);
    snr->DiameterVal(50);
    snr->DMode("4120ЛФ");
    bool read = false, std = false;
    const auto sent = On([&] {
      read = driver->ReadForView(snr.get());
      std = driver->WriteStd(*snr);
    });
    EXPECT_TRUE(read) << "variant " << v;
    EXPECT_TRUE(std) << "variant " << v;
    EXPECT_FLOAT_EQ(static_cast<float>(snr->MaxQ()), 36.0f * 16.6666666666667f) << "variant " << v;
    // Each run of the plan is one request, and nothing strays off the image.
    const auto plan = gt77_protocol::ReadsForView(v);
    ASSERT_GE(sent.size(), plan.runs.size()) << "variant " << v;
    EXPECT_EQ(sent[plan.runs.size()], "R4 0x0007 1") << "variant " << v;  // WriteStd starts with the mode
  }
}

TEST_F(Gt77Test, ReadForViewFillsTheImageAndStopsAtTheFirstFailure) {
  Gt77Sim& m = Meter(0);
  const auto sent = On([&] { EXPECT_TRUE(driver->ReadForView(snr.get())); });
  // Variant 0 has no step 12: the reads end with the supports' references after Qmax.
  ASSERT_EQ(sent.size(), 11u);
  EXPECT_EQ(sent.front(), "R3 0x0000 8");
  EXPECT_EQ(sent[9], "R4 0xC000 6");
  EXPECT_EQ(sent[10], "R3 0xC048 4");
  EXPECT_EQ(driver->MRegWLng(0), 2000002);
  EXPECT_FLOAT_EQ(driver->MRegWSng(23), 100.0f);
  EXPECT_FLOAT_EQ(driver->MRegRSng(0), 36.0f);
  EXPECT_EQ(driver->MRegRChr(7), 2);
  EXPECT_EQ(snr->MaxQ(), 600.0) << "36 m3/h in l/min, without the noise of the Single scaled";

  // A failed read ends the member; what came before stays.
  m.SetFlow(12.5f);
  m.SetHoldingFloat(0xC02E, 77.0f);
  const size_t before = m.RequestCount();
  m.SetRawHook([](const Bytes& r) -> std::optional<Bytes> {
    if (r[1] == 4 && r[2] == 0 && r[3] == 7) return Bytes{r[0], 0x84, 2};
    return std::nullopt;
  });
  On([&] { EXPECT_FALSE(driver->ReadForView(snr.get())); });
  EXPECT_EQ(m.RequestCount() - before, 8u);  // steps 1 to 8, step 8 refused
  EXPECT_FLOAT_EQ(driver->MRegWSng(23), 77.0f);
  EXPECT_FLOAT_EQ(driver->MRegRSng(4), 10.0f);  // step 9 never ran
}

TEST_F(Gt77Test, AReplyWithMoreValuesThanAskedLeavesTheImage) {
  Gt77Sim& m = Meter(1);
  for (int k = 0; k < 10; ++k) driver->MRegWChr(k, static_cast<int16_t>(100 + k));
  // Nine registers where eight were asked for: a reply of another request, or a meter gone astray.
  m.SetRawHook([](const Bytes& r) -> std::optional<Bytes> {
    if (r[1] != 3 || r[2] != 0 || r[3] != 0) return std::nullopt;
    Bytes reply{r[0], 3, 18};
    for (int k = 0; k < 18; ++k) reply.push_back(static_cast<uint8_t>(k));
    return reply;
  });
  On([&] { EXPECT_FALSE(driver->ReadForView(snr.get())); });
  for (int k = 0; k < 10; ++k) EXPECT_EQ(driver->MRegWChr(k), 100 + k) << k;
}

TEST_F(Gt77Test, Variant5MarksTheMissingDetectorRegistersEvenWhenNothingAnswers) {
  Meter(5).SetSilent(-1);
  driver->MRegWChr(51, 7);
  driver->MRegWChr(52, 7);
  driver->MRegWChr(54, 7);
  On([&] { EXPECT_FALSE(driver->ReadForView(snr.get())); });
  EXPECT_EQ(driver->MRegWChr(51), -1);
  EXPECT_EQ(driver->MRegWChr(52), -1);
  EXPECT_EQ(driver->MRegWChr(54), -1);
  EXPECT_EQ(driver->MRegRByte(0), 0);
}

TEST_F(Gt77Test, Variant2ReadsItsStateWordAndDetector) {
  Gt77Sim& m = Meter(2);
  m.SetInput(14, 0x0010);
  m.SetCoil(2, true);
  m.SetCoil(3, false);
  const auto sent = On([&] { EXPECT_TRUE(driver->ReadForView(snr.get())); });
  EXPECT_THAT(sent,
              testing::ElementsAre(testing::_, testing::_, testing::_, testing::_, testing::_, testing::_, testing::_,
                                   testing::_, testing::_, testing::_, testing::_, "R1 2 2", "R2 0 1", "R4 0x000E 1"));
  EXPECT_EQ(driver->MRegRChr(14), 0x0010);
  EXPECT_EQ(driver->MRegWByte(2), 1);
  EXPECT_EQ(driver->MRegWByte(3), 0);
}

// ---------------------------------------------------------------------------------------------------- view writes
TEST_F(Gt77Test, WriteFromViewSendsTheSelectedGroupsInOrder) {
  Meter(3);
  On([&] { ASSERT_TRUE(driver->ReadForView(snr.get())); });
  EXPECT_TRUE(On([&] { EXPECT_TRUE(driver->WriteFromView(snr.get(), 0)); }).empty());

  driver->MRegWChr(3, 4);
  driver->MRegWChr(38, 5);
  driver->MRegWLng(0, 1234);
  driver->MRegWSng(23, 50.0f);
  const auto sent =
      On([&] { EXPECT_TRUE(driver->WriteFromView(snr.get(), 0x0002 | 0x2000 | 0x0010 | 0x0040 | 0x0020)); });
  EXPECT_EQ(sent, (std::vector<std::string>{"W 0x0003 0004", "W 0x0004 0002", "W 0x0005 00AB 0005", "W 0x0007 0003",
                                            "W 0x8000 0000 04D2", "W 0xC02E 4248 0000", "R3 0xC02E 2",
                                            "W 0x0026 0005", "W 0x0032 0001 0014"}));
  EXPECT_EQ(meter->Holding(38), 5);
  EXPECT_EQ(snr->DevNum()->Text(), "0001234");
  EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), 50.0f);

  // A refused write stops the groups after it.
  meter->SetProtected(true);
  const auto refused = On([&] { EXPECT_FALSE(driver->WriteFromView(snr.get(), 0x1000 | 0x0008)); });
  EXPECT_EQ(refused, (std::vector<std::string>{"W 0x0002 0005"}));
}

TEST_F(Gt77Test, NetworkAddressFollowsOnlyWithoutAnExternalOne) {
  // An address set from outside is the one the meter answers at, whatever register 0 says.
  Gt77Sim& m = Meter(1);
  m.SetExternalAddress(9);
  snr->NetAddr(9);
  driver->Node(9);
  On([&] { ASSERT_TRUE(driver->ReadForView(snr.get())); });
  driver->MRegWChr(0, 12);
  On([&] { EXPECT_TRUE(driver->WriteFromView(snr.get(), 0x0001)); });
  EXPECT_EQ(snr->NetAddr(), 9);
  EXPECT_EQ(driver->Node(), 9);
  EXPECT_EQ(m.Node(), 9);

  m.SetExternalAddress(0);
  m.SetNode(kAddr);
  snr->NetAddr(kAddr);
  driver->Node(kAddr);
  On([&] { ASSERT_TRUE(driver->ReadForView(snr.get())); });
  driver->MRegWChr(0, 12);
  On([&] { EXPECT_TRUE(driver->WriteFromView(snr.get(), 0x0001)); });
  EXPECT_EQ(snr->NetAddr(), 12);
  EXPECT_EQ(driver->Node(), 12);
  EXPECT_EQ(m.Node(), 12);
}

TEST_F(Gt77Test, Variant4SwitchesTheDetectorInSteps) {
  Meter(4);
  On([&] { ASSERT_TRUE(driver->ReadForView(snr.get())); });
  driver->MRegWChr(51, 1);
  driver->MRegWChr(52, 5);
  const auto t0 = stx::SteadyNow();
  auto on = On([&] { EXPECT_TRUE(driver->WriteFromView(snr.get(), 0x0040)); });
  EXPECT_GE(stx::SteadyNow() - t0, std::chrono::milliseconds(250));
  EXPECT_EQ(on, (std::vector<std::string>{"W 0x0034 0000", "W 0x0033 0001", "W 0x0034 0005"}));
  EXPECT_EQ(driver->MRegWChr(52), 5);  // the image keeps the constant the zero stood in for

  driver->MRegWChr(51, 0);
  auto off = On([&] { EXPECT_TRUE(driver->WriteFromView(snr.get(), 0x0040)); });
  EXPECT_EQ(off, (std::vector<std::string>{"W 0x0033 0000 0005"}));
}

TEST_F(Gt77Test, Variant7SetsTheClockFromTheShift) {
  Gt77Sim& m = Meter(7);
  driver->MRegWLng(5, 4);  // two hours ahead
  const double before = gt77_protocol::LocalDaysNow();
  On([&] { EXPECT_TRUE(driver->WriteFromView(snr.get(), 0x10000)); });
  const double after = gt77_protocol::LocalDaysNow();
  const int64_t written = m.HoldingLong(0x800A);
  EXPECT_GE(written, static_cast<int64_t>(before * 86400) + 7200 - 1);
  EXPECT_LE(written, static_cast<int64_t>(after * 86400) + 7200 + 1);

  // Read back, the row sees the meter two hours ahead.
  m.SetClockSeconds(static_cast<int64_t>(gt77_protocol::LocalDaysNow() * 86400) + 7200);
  On([&] { EXPECT_TRUE(driver->ReadRSV(*snr, false, false)); });
  EXPECT_FLOAT_EQ(snr->TimeShift(), 2.0f);
}

// ---------------------------------------------------------------------------------------------------- standard
TEST_F(Gt77Test, StandardSettingsRefusedInWorkingAndCutShortInServiceMode) {
  Gt77Sim& m = Meter(1);
  snr->DiameterVal(50);
  m.SetMode(0);
  ui->ExpectMsgBox(ui::Exactly("Прибор включен в реюиме \"РАБОТА\"!\r\nВ этом режиме большинство параметров прибора "
                               "не могут быть изменены\r\nЗапись в прибор стандартных настроек прекращена."),
                   ui::vbOK)
      .WithTitle(ui::Exactly("Запись стандартных настроек"));
  EXPECT_EQ(On([&] { EXPECT_FALSE(driver->WriteStd(*snr)); }), (std::vector<std::string>{"R4 0x0007 1"}));
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal);

  m.SetMode(1);
  ui->ExpectMsgBox(ui::Exactly("Не во все регистры удалось записать стандартные значения,\r\nтак как прибор находится "
                               "в режиме \"СЕРВИС\"."),
                   ui::vbOK)
      .WithTitle(ui::Exactly("Запись стандартных настроек"));
  const auto sent = On([&] { EXPECT_FALSE(driver->WriteStd(*snr)); });
  // Orders 1 to 13 of variant 1 (no units word), nothing after the constants.
  ASSERT_EQ(sent.size(), 13u);
  EXPECT_EQ(sent.back(), "W 0xC02E 4100 0000 427A 0000");  // 8 and 62.5 for DN 50
}

TEST_F(Gt77Test, StandardSettingsOfTheModificationAndTheReverseCoefficients) {
  struct Case {
    int variant;
    const char* dmode;
    int16_t cutOff;
    float kReverse;
  };
  // Variant 3 derives the reverse K from range II's forward K less the set error; the others clear it.
  const Case cases[] = {{3, "4120ЛФ", 2, 1.0f}, {1, "4150ЛФ", 1, 0.0f}, {6, "4150ЛФ", 1, 1.0f}};
  for (const Case& c : cases) {
    Gt77Sim& m = Meter(c.variant);
    m.SetCommandClearMs(0);
    for (uint16_t r : {0xC006, 0xC00E, 0xC016}) m.SetHoldingFloat(r, 5.0f), m.SetHoldingFloat(r + 2, 5.0f);
    m.SetHoldingFloat(0xC00A, 1.02f);
    snr->DMode(c.dmode);
    snr->Reverse(false);
    snr->ErrSet(2);
    snr->DiameterVal(50);
    On([&] { EXPECT_TRUE(driver->WriteStd(*snr)) << c.variant; });
    EXPECT_EQ(m.Holding(3), c.cutOff) << c.variant;
    EXPECT_EQ(m.Holding(4), c.cutOff) << c.variant;
    for (uint16_t r : {0xC006, 0xC00E, 0xC016}) {
      EXPECT_FLOAT_EQ(m.HoldingFloat(r), c.kReverse) << c.variant << " at " << r;
      EXPECT_FLOAT_EQ(m.HoldingFloat(r + 2), 0.0f) << c.variant << " at " << r;
    }
  }
}

TEST_F(Gt77Test, StandardSettingsOfAReversibleMeterKeepItsReverseCoefficients) {
  Gt77Sim& m = Meter(7);
  m.SetCommandClearMs(0);
  m.SetHoldingFloat(0xC006, 1.5f);
  snr->Reverse(true);
  snr->DiameterVal(50);
  Cfg().DiagEmptyPipe = {0, 1, 0, 1};
  const auto sent = On([&] { EXPECT_TRUE(driver->WriteStd(*snr)); });
  EXPECT_FLOAT_EQ(m.HoldingFloat(0xC006), 1.5f);
  EXPECT_EQ(m.Holding(50), 0);  // the detector as the settings have it for these firmwares
  EXPECT_EQ(m.CommandCount(49), 1);
  EXPECT_EQ(sent.back(), "R3 0x0031 1");
  Cfg().DiagEmptyPipe = {0, 1, 1, 1};
}

// ---------------------------------------------------------------------------------------------------- ReadRSV
TEST_F(Gt77Test, ReadRSVTakesTheCoefficientsOfTheDirection) {
  Gt77Sim& m = Meter(3);
  m.SetReverse(true);
  for (uint16_t r : {0xC006, 0xC00E}) m.SetHoldingFloat(r, 1.25f), m.SetHoldingFloat(r + 2, -0.5f);
  // The row's weight is the pulse output's conversion constant, not the stored weight of 0xC000 no pulse follows.
  m.SetHoldingFloat(0xC000, 31.0f);
  m.SetHoldingFloat(0xC02E, 250.0f);
  m.SetHolding(0x4000, 80);
  snr->Direction(0);
  snr->UseRangePrj(-1);
  const auto sent = On([&] { EXPECT_TRUE(driver->ReadRSV(*snr, true, true)); });
  EXPECT_EQ(sent,
            (std::vector<std::string>{"R4 0x0003 1", "R3 0x4000 1", "R3 0xC02E 2", "R3 0x4005 6", "R3 0xC002 24"}));
  EXPECT_EQ(snr->DrtRealVal(), -1);
  EXPECT_EQ(snr->Direction(), -1);
  EXPECT_FLOAT_EQ(snr->KVal(), 1.25f);
  EXPECT_FLOAT_EQ(snr->PVal(), -0.5f);
  EXPECT_FLOAT_EQ(snr->DiameterVal(), 80.0f);
  EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), 250.0f);
  EXPECT_EQ(snr->UseRangeDev(), 0);  // I and II alike in the reverse direction, III of width 0
  EXPECT_EQ(snr->MainK(), snr->KTxt());
  // The coefficient text: bounds of I and II, the twelve floats, the protection class.
  const std::string k1 = K(1), k0 = K(0), kr = K(1.25), pr = K(-0.5);
  EXPECT_EQ(snr->OverPrm(), "286|10000|" + k1 + "|" + k0 + "|" + kr + "|" + pr + "|" + k1 + "|" + k0 + "|" + kr + "|" +
                                pr + "|" + k1 + "|" + k0 + "|" + k1 + "|" + k0 + "|0");
  EXPECT_FLOAT_EQ(driver->KPSet(3), 1.25f);
}

TEST_F(Gt77Test, ReadRSVWarnsOfIncompleteBoundsButGoesOn) {
  Gt77Sim& m = Meter(4);
  m.SetHoldings(0x4005, {50, 1000, 1000, 4000, 4000, 9900});
  m.SetHoldingFloat(0xC00A, 1.1f);  // range II differs
  snr->Direction(1);
  snr->UseRangePrj(1);
  ui->ExpectMsgBox(ui::Exactly("Из прибора прочитаны недопустимые\r\nзначения границ диапазонов!"), ui::vbOK)
      .WithTitle(ui::Exactly("Чтение настроек диапазонов"));
  On([&] { EXPECT_TRUE(driver->ReadRSV(*snr, false, false)); });
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal);
  EXPECT_EQ(snr->UseRangeDev(), 1);
  EXPECT_EQ(snr->MainK(), "1.1");  // several ranges: the runs take range II
  EXPECT_FLOAT_EQ(driver->KPSet(1), 1.1f);
}

TEST_F(Gt77Test, ReadRSVOfVariant5CompletesTheBoundsAndReadsTheHousingOf6) {
  Gt77Sim& m5 = Meter(5);
  m5.SetHolding(0x4006, 0);  // switching point at 0: no valid table
  ui->ExpectMsgBox(ui::Exactly("Неверно заданы границы диапазонов.\r\nВообще-то, данное сообщение появляться не "
                               "должно.\r\nСообщите, пожалуйста, разработчику,\r\nпри каких обстоятельствах было "
                               "получено это сообщение."),
                   ui::vbOK);
  const auto sent = On([&] { EXPECT_TRUE(driver->ReadRSV(*snr, false, false)); });
  EXPECT_EQ(sent, (std::vector<std::string>{"R4 0x0003 1", "R3 0x4006 1", "R3 0x4008 1", "R3 0xC002 24"}));
  EXPECT_EQ(driver->MRegWInt(5), 0);
  EXPECT_EQ(driver->MRegWInt(7), 0);
  EXPECT_EQ(driver->MRegWInt(9), 10000);
  EXPECT_EQ(driver->MRegWInt(10), 10000);
  EXPECT_EQ(snr->UseRangeDev(), -1);

  Gt77Sim& m6 = Meter(6);
  m6.SetHolding(54, 1);
  snr->DMode("415ФА");
  On([&] { EXPECT_TRUE(driver->ReadRSV(*snr, false, false)); });
  EXPECT_EQ(snr->DMode(), "415ЛА");
  EXPECT_EQ(snr->Feature() & 1, 1);
}

// ---------------------------------------------------------------------------------------------------- WriteRSV
TEST_F(Gt77Test, WriteRSVWritesTheRangesTheRowUses) {
  struct Case {
    int32_t useRangePrj;
    std::vector<std::string> sent;
    int32_t useRangeDev;
  };
  const Case cases[] = {
      {1, {"W 0xC002 3F90 0000 BF00 0000"}, -1},
      {0, {"W 0xC002 3F90 0000 BF00 0000", "W 0xC00A 3F90 0000 BF00 0000", "W 0xC012 3F90 0000 BF00 0000"}, 0},
      {-1, {"W 0xC002 3F90 0000 BF00 0000", "W 0xC00A 3F90 0000 BF00 0000", "W 0xC012 3F90 0000 BF00 0000"}, 0},
  };
  for (const Case& c : cases) {
    Meter(2);
    snr->Direction(1);
    snr->KVal(1.125f);
    snr->PVal(-0.5f);
    snr->UseRangePrj(c.useRangePrj);
    snr->UseRangeDev(1);
    std::optional<bool> r;
    EXPECT_EQ(On([&] { r = driver->WriteRSV(*snr, false, false); }), c.sent) << c.useRangePrj;
    EXPECT_EQ(r, true);
    EXPECT_EQ(snr->UseRangeDev(), c.useRangeDev) << c.useRangePrj;
    EXPECT_FLOAT_EQ(driver->KPSet(1), 1.125f);
  }
}

TEST_F(Gt77Test, WriteRSVKeepsTheAlarmThresholdAcrossADiameterChangeAndFailsUnanswered) {
  Gt77Sim& m = Meter(6);
  m.SetHolding(51, 33);
  snr->Direction(-1);
  snr->DiameterVal(80);
  snr->ImpulseWOutVal(20);
  snr->KVal(1.0f);
  snr->PVal(0.0f);
  snr->UseRangePrj(1);
  const auto sent = On([&] { EXPECT_EQ(driver->WriteRSV(*snr, true, true), true); });
  EXPECT_EQ(sent, (std::vector<std::string>{"R3 0x4000 1", "R3 0x0033 1", "W 0x4000 0050", "W 0x0033 0021",
                                            "W 0xC000 41A0 0000", "W 0xC02E 41A0 0000",
                                            "W 0xC006 3F80 0000 0000 0000"}));

  // A write that gets no answer is not taken as done.
  m.SetSilent(-1);
  On([&] { EXPECT_EQ(driver->WriteRSV(*snr, false, false), false); });
}

TEST_F(Gt77Test, WriteRSVTellsTheOpenRangeWindow) {
  Meter(3);
  std::vector<std::string> calls;
  em::Range().Loaded = [] { return true; };
  em::Range().CoeffK = [&](float k) { calls.push_back("K " + std::to_string(k)); };
  em::Range().CoeffP = [&](float p) { calls.push_back("P " + std::to_string(p)); };
  em::Range().RangeDModeUpdate = [&](int32_t m) { calls.push_back("mode " + std::to_string(m)); };
  snr->Direction(1);
  snr->KVal(1.5f);
  snr->PVal(0.25f);
  snr->UseRangePrj(0);
  On([&] {
    EXPECT_TRUE(driver->ReadRSV(*snr, false, false));  // the bounds the range mode is judged on
    snr->KVal(1.5f);
    snr->PVal(0.25f);
    EXPECT_EQ(driver->WriteRSV(*snr, false, false), true);
  });
  EXPECT_EQ(calls, (std::vector<std::string>{"K 1.500000", "P 0.250000", "mode 1"}));
  EXPECT_EQ(snr->UseRangeDev(), 0);
}

// ---------------------------------------------------------------------------------------------------- commands
TEST_F(Gt77Test, CommandsWaitForTheMeterToClearThem) {
  Gt77Sim& m = Meter(3);
  CurDev() = snr;
  m.SetCommandClearMs(60);
  On([&] { EXPECT_TRUE(driver->PutRef()); });
  EXPECT_EQ(m.CommandCount(13), 1);
  EXPECT_EQ(m.Holding(13), 0);

  // The detector: reference 80 (never calibrated) and a usable measured value start the calibration.
  On([&] { ASSERT_TRUE(driver->ReadForView(snr.get())); });
  EXPECT_EQ(driver->MRegRInt(7), 80);
  EXPECT_EQ(driver->MRegRInt(9), 60);
  On([&] { EXPECT_TRUE(driver->CalibrDEP3()); });
  EXPECT_EQ(m.CommandCount(52), 1);
  CurDev().reset();
}

TEST_F(Gt77Test, DetectorCalibrationOnlyWhenItCanWork) {
  struct Case {
    int variant;
    int16_t detector, reference, measured;
    bool sends;
  };
  const Case cases[] =
      {
          {3, 1, 80, 60, true},  {6, 1, 80, 52, true},  {7, 1, 80, 85, true},  {3, 1, 70, 60, false},
          {3, 1, 80, 90, false}, {3, 1, 80, 51, false}, {3, 0, 80, 60, false}, {4, 1, 80, 60, false},
          {3, 1, 51, 60, true},  // a reference outside the bounds is recalibrated
      };
  for (const Case& c : cases) {
    Meter(c.variant).SetCommandClearMs(0);
    CurDev() = snr;
    driver->MRegWChr(50, c.detector);
    driver->MRegWChr(52, 0);
    const uint16_t ref = c.reference, meas = c.measured;
    // The image as the last reading left it.
    if (gt77_protocol::LaterSet(c.variant)) {
      meter->SetInput(0x4007, ref);
      meter->SetInput(0x4009, meas);
    }
    On([&] { ASSERT_TRUE(driver->ReadForView(snr.get())); });
    driver->MRegWChr(50, c.detector);
    const size_t before = meter->RequestCount();
    On([&] { EXPECT_TRUE(driver->CalibrDEP3()); });
    EXPECT_EQ(meter->RequestCount() > before, c.sends) << c.variant << " " << c.reference << " " << c.measured;
  }
  CurDev().reset();
}

TEST_F(Gt77Test, Variant2CalibratesByCoil) {
  Gt77Sim& m = Meter(2);
  CurDev() = snr;
  m.SetCommandClearMs(-1);
  const auto sent = On([&] { EXPECT_TRUE(driver->CalibrDEP2()); });
  EXPECT_EQ(sent, (std::vector<std::string>{"C 3 FF00", "R1 3 1"}));
  m.SetCommandClearMs(0);
  On([&] { EXPECT_FALSE(driver->CalibrDEP2()); });  // cleared at once: not calibrating
  snr->DevVer(3);
  EXPECT_TRUE(On([&] { EXPECT_TRUE(driver->CalibrDEP2()); }).empty());
  CurDev().reset();
}

TEST_F(Gt77Test, CommandPollsEndAfterTheLimit) {
  // A meter that never clears its command: each poll gives up once the limit has passed.
  constexpr int kLimit = 300;
  struct Case {
    const char* name;
    std::function<bool(OvGT77C&, OvSensor&)> run;
  };
  const Case cases[] = {
      {"PutRef", [](OvGT77C& d, OvSensor&) { return d.PutRef(); }},
      {"WriteStd", [](OvGT77C& d, OvSensor& s) { return d.WriteStd(s); }},
      {"CalibrDEP3", [](OvGT77C& d, OvSensor& s) { return d.ReadForView(&s) && d.CalibrDEP3(); }},
  };
  for (const Case& c : cases) {
    Gt77Sim& m = Meter(3);
    m.SetCommandClearMs(-1);
    CurDev() = snr;
    snr->DiameterVal(50);
    em::PollLimitMs(kLimit);
    bool r = true;
    const auto t0 = stx::SteadyNow();
    On([&] { r = c.run(*driver, *snr); });
    EXPECT_FALSE(r) << c.name;
    EXPECT_GE(stx::SteadyNow() - t0, std::chrono::milliseconds(kLimit)) << c.name;
    EXPECT_LT(stx::SteadyNow() - t0, std::chrono::seconds(30)) << c.name;
  }
  CurDev().reset();
}

// ---------------------------------------------------------------------------------------------------- range mode
TEST_F(Gt77Test, RangeModeOfTheImage) {
  snr->DevVer(3);
  snr->Direction(1);
  const int16_t bounds[] = {0, 286, 286, 10000, 10000, 10000};
  for (int k = 0; k < 6; ++k) driver->MRegWInt(5 + k, bounds[k]);
  for (int k = 1; k <= 12; ++k) driver->MRegWSng(k, k % 2 ? 1.0f : 0.0f);
  EXPECT_EQ(driver->RangeDMode(snr.get(), 1), 1);
  EXPECT_EQ(snr->UseRangeDev(), 0);
  driver->MRegWSng(5, 1.01f);
  EXPECT_EQ(driver->RangeDMode(snr.get(), 1), 2);
  EXPECT_EQ(snr->UseRangeDev(), 1);
  // Another direction than the row's: the mode of that direction, the row untouched.
  EXPECT_EQ(driver->RangeDMode(snr.get(), -1), 1);
  EXPECT_EQ(snr->UseRangeDev(), 1);
  EXPECT_FALSE(driver->RangeBadSet());

  const int16_t loose[] = {50, 1000, 1000, 4000, 4000, 9900};
  for (int k = 0; k < 6; ++k) driver->MRegWInt(5 + k, loose[k]);
  EXPECT_GT(driver->RangeDMode(snr.get(), 1), 0);
  EXPECT_TRUE(driver->RangeBadSet());

  // Firmware 5 with its first switching point at 0: mode 0, the warning, and the range use undefined.
  snr->DevVer(5);
  driver->MRegWInt(6, 0);
  ui->ExpectMsgBox(ui::Containing("появляться не должно."), ui::vbOK);
  EXPECT_EQ(driver->RangeDMode(snr.get(), 1), 0);
  EXPECT_EQ(snr->UseRangeDev(), -1);
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal);
}

TEST_F(Gt77Test, CoefficientTextWithoutAKnownVariantIsTheKeptSet) {
  Gt77Sim& m = Meter(0);
  m.SetHoldingFloat(0xC002, 1.5f);
  snr->Direction(1);
  snr->UseRangePrj(-1);
  for (int v : {0, 8}) {
    snr->DevVer(v);
    On([&] { EXPECT_TRUE(driver->ReadRSV(*snr, false, false)); });
    EXPECT_EQ(snr->OverPrm(), K(1.5) + "|" + K(0) + "|" + K(1) + "|" + K(0)) << v;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------- on the rig
namespace {

// The meter found by the identification: the family registers its models, the program binds the driver.
class Gt77RigTest : public devtest::RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    EmDrivers::Register();
    DevBinding::CreateDrivers();
    snr->BdRate(19200);
    IdentTries() = 2;
    Attach(devtest::kCommonChannel, common);
  }
  void TearDown() override {
    meter.reset();
    RigTest::TearDown();
  }
  stx::sim::FuncPeer common{0, Quiet()};
  std::unique_ptr<Gt77Sim> meter;
};

TEST_F(Gt77RigTest, ConnectReadAndWriteEachVariant) {
  for (int v : {1, 2, 3, 4, 5, 6, 7}) {
    SCOPED_TRACE("variant " + std::to_string(v));
    meter = std::make_unique<Gt77Sim>(v, 0, kAddr);
    meter->SetSerial(4711);
    meter->SetHolding(0x4000, 65);
    meter->SetHoldingFloat(0xC02E, 40.0f);  // the weight the pulse output gives and the row counts with
    meter->SetHoldingFloat(0xC002, 1.0125f);
    meter->SetHoldingFloat(0xC004, -0.25f);
    Attach(kOwnChannel, *meter);
    snr->Direction(0);
    CurDev() = snr;  // the serial text follows the variant of the selected row

    ASSERT_TRUE(DevConM::SetConnect(*snr));
    EXPECT_EQ(snr->Connected(), OvGT77C::kTypeCode);
    EXPECT_EQ(snr->DevVer(), v);
    EXPECT_EQ(snr->DevNumTxt(), v < 2 ? "004711" : "0004711");
    EXPECT_EQ(snr->TotalTM(), 300);
    EXPECT_EQ(snr->InterTM(), 30);
    CloseAfterSuccess();

    int32_t cmd = 3;
    DevConM::DevCmd(snr, cmd);
    EXPECT_EQ(snr->Direction(), 1);
    EXPECT_FLOAT_EQ(snr->DiameterVal(), 65);
    EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), 40.0f);
    EXPECT_FLOAT_EQ(snr->KVal(), 1.0125f);
    EXPECT_FLOAT_EQ(snr->PVal(), -0.25f);

    // New coefficients go into the meter, and the re-read that follows shows them.
    snr->KVal(0.995f);
    snr->PVal(0.125f);
    cmd = 2;
    DevConM::DevCmd(snr, cmd);
    EXPECT_EQ(cmd, 3);
    EXPECT_FLOAT_EQ(meter->HoldingFloat(0xC002), 0.995f);
    EXPECT_FLOAT_EQ(meter->HoldingFloat(0xC004), 0.125f);
    EXPECT_FLOAT_EQ(snr->KVal(), 0.995f);
    EXPECT_FLOAT_EQ(snr->PVal(), 0.125f);

    // A protected meter is not written.
    meter->SetProtected(true);
    snr->KVal(2.0f);
    ui->ExpectMsgBox(ui::Exactly("Устройство защищено от записи"), ui::vbOK);
    cmd = 2;
    DevConM::DevCmd(snr, cmd);
    EXPECT_FLOAT_EQ(meter->HoldingFloat(0xC002), 0.995f);
    EXPECT_FALSE(DevLine().IsOpen());
    meter.reset();
  }
  CurDev().reset();
}

}  // namespace
