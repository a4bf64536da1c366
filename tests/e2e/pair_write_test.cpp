// A pair fitted in the results window and written over the line into a meter of the first generation, on the whole
// simulated rig: the meter is run at the rig's slow flow and near the top of its range, the pair is fitted through
// both runs and written with "З а п и с а т ь   в   п р и б о р". One write asks one question, about the pair the
// meter will get as the row's cells round it, and "Да" writes that pair; a pair the runs prove, fitted to a meter with
// a real offset, is written without a word: neither the window nor the row's write under it judges the flows the
// runs were made at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/device/kpguard.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 209;
constexpr int kDevCom = 210;
constexpr int kGT10 = 1;
constexpr int kRefRow = 8;
constexpr uint16_t kGT10K = 0xC002, kGT10P = 0xC004;
// The rig's slow run, a little under 50 l/min on the built-in pump curve (10 (sqrt(f) - 3.7) m3/h), and one near the
// top of the rig's flows, about 300 l/min.
constexpr double kSlowHz = 15.95, kFastHz = 30;

// The GT10 of the built-in rig, with an error and an offset of the test's.
class PairWrite : public RigProgram {
 protected:
  PairWrite(double errorPercent, double offsetLpm)
      : RigProgram(kCounterCom, kDevCom), error_(errorPercent), offset_(offsetLpm) {}

  stx::sim::RigDescription Description() const override {
    stx::sim::RigDescription rig = stx::sim::DefaultRig();
    for (stx::sim::MeterEntry& m : rig.meters) {
      if (m.channel != kGT10) continue;
      m.errorPercent = error_;
      m.offsetLpm = offset_;
    }
    return rig;
  }
  // The pump converter may run as slow as 15 Hz, as the starter settings let it: the rig's slow run needs 16 Hz.
  void WriteStartSettings() override {
    std::vector<std::string> lines = RigKeyLines();
    for (std::string& line : lines)
      if (line.rfind("DRIVEM=", 0) == 0) line.replace(line.find("|20|18|50|"), 10, "|20|15|50|");
    WriteSettings(lines);
  }
  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    Cfg().MainInterval = 60;
    Cfg().RunCount = 1;
    ReferenceRow(kRefRow);
  }

  // The GT10 connected and run once at each flow into the journal; then the processing page, on the GT10's row.
  void RunAtBothFlowsAndProcess() {
    SelectDevice(kGT10);
    Tool(DevCmdM::kConnect);
    ASSERT_NE(Row(kGT10).Connected(), 0);
    ASSERT_EQ(Row(kGT10).UseRangePrj(), -1) << "the GT10 is written over the line";
    DriveC* drive = nullptr;
    ConnectPump(drive);
    if (HasFatalFailure()) return;
    OpenRunManager();
    if (HasFatalFailure()) return;
    for (double hz : {kSlowHz, kFastHz}) {
      SetFlow(hz);
      if (HasFatalFailure()) return;
      RunIntoJournal();
      if (HasFatalFailure()) return;
    }
    Menu(3);
    SelectDevice(kGT10);
    ASSERT_NE(Results(), nullptr);
    ASSERT_GE(Results()->Result(), 0);
  }
  SplListF* Results() { return dynamic_cast<SplListF*>(AppWindows::Results().get()); }
  float MeterK() { return rig->EmMeter(kGT10)->HoldingFloat(kGT10K); }
  float MeterP() { return rig->EmMeter(kGT10)->HoldingFloat(kGT10P); }
  // The pair as the row's cells show it once it is put there: the text of a single, seven digits.
  static float AsRowShows(double v) {
    OvSensor row;
    row.KVal(static_cast<float>(v));
    return static_cast<float>(KPGuard::ShownValue(row.KTxt()));
  }

 private:
  double error_, offset_;
};

// A GT10 reading 7 % low: the pair that corrects it changes the meter's reading by more than the rule lets pass, at
// the flows above the runs too, and is asked about once, with the window's first line; "Да" writes it as the row's
// cells round it, and the meter holds it.
class PairWriteFarOff : public PairWrite {
 protected:
  PairWriteFarOff() : PairWrite(-7, 0.3) {}
};

TEST_F(PairWriteFarOff, OneWriteAsksOnceAboutThePairTheMeterGets) {
  RunAtBothFlowsAndProcess();
  if (HasFatalFailure()) return;
  SplListF& w = *Results();
  const double k = w.Kc(), p = w.Pc();
  // The case this is about: the row's text of the fitted pair is not the fitted pair's single.
  ASSERT_TRUE(AsRowShows(k) != static_cast<float>(k) || AsRowShows(p) != static_cast<float>(p))
      << "the fitted pair's seven digits are its single: K " << k << ", P " << p;
  const size_t boxes = ui->Boxes().size();
  ui->ExpectMsgBox(ui::Containing("Все равно записать в прибор?"), ui::vbYes).WithTitle(ui::Exactly("Запись в прибор"));
  ASSERT_TRUE(input::Click(w.lblTtl[SplListF::kWrite]));
  ASSERT_TRUE(ui->VerifyScript());
  ASSERT_EQ(ui->Boxes().size(), boxes + 1) << "one write, one question";
  const std::string& asked = ui->Boxes().back().prompt;
  EXPECT_EQ(asked.rfind("Расчетные коэффициенты определены при расходах ", 0), 0u) << asked;
  // The meter holds the pair agreed to, as the row rounds it, and the row reads it back.
  EXPECT_EQ(MeterK(), AsRowShows(k));
  EXPECT_EQ(MeterP(), AsRowShows(p));
  EXPECT_NE(asked.find("(K " + SplPubV::FormatSignif(MeterK(), 7) + ", P " + SplPubV::FormatSignif(MeterP(), 7) + ")"),
            std::string::npos)
      << "the question was about another pair than the meter got: " << asked;
  EXPECT_EQ(Row(kGT10).KVal(), MeterK());
  EXPECT_EQ(Row(kGT10).PVal(), MeterP());
}

// A GT10 with a real offset, 4 l/min low, and half a per cent high: the pair fitted through both runs reads them true,
// 8 % more than the meter's pair at the slow run, and changes the reading by under 2 % beyond them. Nothing is asked,
// by the window or by the row's write under it, and the meter takes the pair.
class PairWriteOffset : public PairWrite {
 protected:
  PairWriteOffset() : PairWrite(0.5, -4) {}
};

TEST_F(PairWriteOffset, APairTheRunsProveIsWrittenWithoutAQuestion) {
  RunAtBothFlowsAndProcess();
  if (HasFatalFailure()) return;
  SplListF& w = *Results();
  ASSERT_TRUE(AsRowShows(w.Kc()) != static_cast<float>(w.Kc()) || AsRowShows(w.Pc()) != static_cast<float>(w.Pc()))
      << "the fitted pair's seven digits are its single: K " << w.Kc() << ", P " << w.Pc();
  const size_t boxes = ui->Boxes().size();
  ASSERT_TRUE(input::Click(w.lblTtl[SplListF::kWrite]));
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(ui->Boxes().size(), boxes) << ui->Boxes().back().prompt;
  EXPECT_EQ(MeterK(), AsRowShows(w.Kc()));
  EXPECT_EQ(MeterP(), AsRowShows(w.Pc()));
  EXPECT_NEAR(MeterP(), 4 / 1.005, 0.1) << "the offset is corrected";
}

}  // namespace
}  // namespace e2e
