// The flows a pair is judged over take the rig's runs of meters of the meter's size only where the rig returns to a
// flow: runs at several moments, or a run of the meter itself. One run writes a record for every meter on the rig at
// one moment, so a single run of several meters at a flow the rig never comes back to is as stray as a run of one.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/prtclfun.h"
#include "drivers/electromagnetic/register.h"
#include "link/device/devconm.h"
#include "link/device/kpguard.h"
#include "platform/basic/datetime.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "tests/link/device/rig_fixture.h"
#include "tests/runs/results_fixture.h"
#include "tests/runs/write_fixture.h"

namespace {

using namespace resultstest;
using devtest::kAddr;
using devtest::kCommonChannel;

constexpr uint16_t kHeldKReg = 0xC002;
constexpr uint16_t kHeldPReg = 0xC004;

// A record of a meter of the size (50 mm) run at q l/min for a minute, at the moment minute minutes into a day.
void AddRecord(double q, int minute, std::string_view model, std::string_view serial, double diameter = 50) {
  const int32_t at = AddRuns({{60, q, q}});
  ProtRecord& rec = At(at);
  rec.Diameter = diameter;
  rec.RunDate = *stx::DateSerial(2026, 12, 17);
  rec.RunTime = minute / (24.0 * 60);
  std::string_view texts[static_cast<int>(ProtText::Count)] = {};
  texts[static_cast<int>(ProtText::DevName)] = model;
  texts[static_cast<int>(ProtText::DevNum)] = serial;
  rec.SetTexts(texts);
}

class StrayRunTest : public WriteFixture<devtest::RigTest> {};

// The rule's table over a 50 mm FB, serial 77, holding K 1, P 0: a pair K 0.996, P 0.2 corrects an offset of 0.2 l/min
// and changes what the meter reads by well under 5 % down to its slow runs (58.905 l/min), by 9.6 % at 2 l/min. The
// records at 2 l/min make that flow the meter's, and the pair is asked about there, only where the rig returns to it:
// two runs at different moments within a tenth of each other, or the meter's own run (its model and serial both).
// A pair that reads 5.55 % more at the top and corrects 4.5 l/min (5.0 % at 900 l/min, 4.96 % at the full scale of
// 6.5 m/s, 765.763 l/min) is asked about at the rig's fast runs above the full scale, not without them.
TEST_F(StrayRunTest, OnlyAFlowTheRigReturnsToJoinsTheRange) {
  struct Rec {
    double q;
    int minute;
    const char* model;
    const char* serial;
    double diameter = 50;
  };
  struct Case {
    const char* what;
    std::vector<Rec> records;
    const char* rowSerial;  // the meter's own
    double k, p;            // the pair written
    const char* asked;      // the flow named, "" not asked
  };
  const Case cases[] = {
      {"no run", {}, "77", 0.996, 0.2, ""},
      {"one run of three other meters",
       {{2, 10, "FB", "78"}, {2, 10, "FB", "79"}, {2.02, 10, "GT10", "4711"}},
       "77",
       0.996,
       0.2,
       ""},
      {"one run of one other meter", {{2, 10, "FB", "78"}}, "77", 0.996, 0.2, ""},
      {"two runs of another meter", {{2, 10, "FB", "78"}, {2, 50, "FB", "78"}}, "77", 0.996, 0.2, "2.000"},
      {"two runs of two meters each",
       {{2, 10, "FB", "78"}, {2, 10, "FB", "79"}, {2, 50, "FB", "78"}, {2, 50, "FB", "79"}},
       "77",
       0.996,
       0.2,
       "2.000"},
      {"two runs 9 % apart", {{2, 10, "FB", "78"}, {2.18, 50, "FB", "78"}}, "77", 0.996, 0.2, "2.000"},
      {"two runs 12 % apart", {{2, 10, "FB", "78"}, {2.24, 50, "FB", "78"}}, "77", 0.996, 0.2, ""},
      {"two runs of a 25 mm meter", {{2, 10, "FB", "78", 25}, {2, 50, "FB", "78", 25}}, "77", 0.996, 0.2, ""},
      {"one run of the meter itself", {{2, 10, "FB", "77"}}, "77", 0.996, 0.2, "2.000"},
      {"one run of another model of the same serial", {{2, 10, "ZD", "77"}}, "77", 0.996, 0.2, ""},
      {"a meter without a serial, one run of another without one", {{2, 10, "FB", ""}}, "", 0.996, 0.2, ""},
      {"a meter without a serial, two runs", {{2, 10, "FB", ""}, {2, 50, "FB", "78"}}, "", 0.996, 0.2, "2.000"},
      {"fast runs above the full scale", {{900, 10, "FB", "78"}, {900, 50, "FB", "78"}}, "77", 1.0555, -4.5, "900.000"},
      {"no fast runs", {}, "77", 1.0555, -4.5, ""},
      {"one fast run above the full scale", {{900, 10, "FB", "78"}}, "77", 1.0555, -4.5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrtclFun::ProtRecords().clear();
    PrtclFun::ProtIndex().clear();
    snr->DiameterVal(50);
    snr->DevName("FB");
    snr->DevNumTxt(c.rowSerial);
    for (const Rec& r : c.records) AddRecord(r.q, r.minute, r.model, r.serial, r.diameter);
    const KPGuard::Command command("Записать");
    const bool asks = *c.asked != 0;
    if (asks)
      ui->ExpectMsgBox(ui::Containing(std::string("При расходе ") + c.asked + " л/мин новые коэффициенты"), ui::vbNo);
    EXPECT_EQ(KPGuard::LetPair(snr.get(), 1, 0, c.k, c.p), !asks);
    ASSERT_TRUE(ui->VerifyScript());
  }
}

// A GT10 holding K 1.02, P 0.3, fitted at the rig's 128.7, 296.2 and 501.4 l/min where it read 0.3 % high and 0.3 l/min
// over its P: a healthy pair that changes what the meter reads by under 2 % down to its slow runs. Beside one run of
// three other 50 mm meters at 2 l/min it is written without a question; where the rig ran them there twice, 2 l/min
// is a flow of the size, where the pair takes nearly a third off the reading, and the write asks, "Нет" writing
// nothing.
TEST_F(StrayRunTest, AHealthyFitBesideOneStrayRunIsWrittenWithoutAQuestion) {
  stx::sim::Gt10Sim meter(0, kAddr);
  ASSERT_NO_FATAL_FAILURE(ConnectGt10(meter));
  ASSERT_EQ(snr->DiameterVal(), 50.0f);
  const std::string model = snr->DevName(), serial = snr->DevNumTxt();
  ASSERT_FALSE(serial.empty());

  struct Case {
    const char* what;
    std::vector<int> strayMinutes;  // the moments of the stray runs, each of three meters
    bool asks;
  };
  const Case cases[] = {{"no stray run", {}, false},
                        {"one stray run of three meters", {10}, false},
                        {"two stray runs of three meters", {10, 50}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrtclFun::ProtRecords().clear();
    PrtclFun::ProtIndex().clear();
    // The meter holds its old pair again, and the row has read it.
    meter.SetHoldingFloat(kHeldKReg, 1.02f);
    meter.SetHoldingFloat(kHeldPReg, 0.3f);
    int32_t read = 3;
    DevConM::DevCmd(snr, read);
    snr->UseRangePrj(-1);
    ASSERT_FLOAT_EQ(snr->RunP(), 0.3f);
    for (int minute : c.strayMinutes)
      for (const char* other : {"5", "6", "7"}) AddRecord(2, minute, model, other);
    const int32_t beg = static_cast<int32_t>(PrtclFun::ProtIndex().size());
    int minute = 100;
    for (double q : {128.7, 296.2, 501.4}) {
      AddRecord(q, minute += 10, model, serial);
      At(static_cast<int32_t>(PrtclFun::ProtIndex().size()) - 1).Volume = q * 1.003 + 0.6;
    }
    Open(beg, beg + 2);
    ASSERT_GE(w->Result(), 0);
    if (c.asks) ui->ExpectMsgBox(ui::Containing("При расходе 2.000 л/мин новые коэффициенты"), ui::vbNo);
    w->lblTtl_Click(SplListF::kWrite);
    ASSERT_TRUE(ui->VerifyScript());
    if (c.asks) {
      EXPECT_FLOAT_EQ(meter.HoldingFloat(kHeldKReg), 1.02f);
      EXPECT_FLOAT_EQ(meter.HoldingFloat(kHeldPReg), 0.3f);
    } else {
      EXPECT_FLOAT_EQ(meter.HoldingFloat(kHeldKReg), static_cast<float>(w->Kc()));
      EXPECT_FLOAT_EQ(meter.HoldingFloat(kHeldPReg), static_cast<float>(w->Pc()));
      EXPECT_NE(meter.HoldingFloat(kHeldKReg), 1.02f);
    }
    w->UnloadSilently();
  }
}

}  // namespace
