// The later meters' standard set-up ("Установить" of their service windows) on the built-in simulated rig: it gives
// the GT77 and the PEL the standard pulse constant of their diameter. Afterwards the row's "имп/л", the meter's
// register and the pulses the meter gives agree, and the next run counts each of them as true as the GT10 beside
// it, within what the pulse counting allows: a row left at 100 while the meter pulses at 31.83 shows it 214 % off.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drivers/electromagnetic/common/viewf_frame.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 226;
constexpr int kDevCom = 227;
// The starter settings' rows (their counter channels alike): the GT10 left as it is, the GT77 and the PEL set up.
constexpr int kGT10Row = 1, kGT77Row = 3, kPelRow = 4;
// About 296 l/min on the built-in pump curve: the longest run of the rig, the finest count.
constexpr double kHz = 30;
constexpr double kRunSeconds = 60;

struct SetUpMeter {
  int row;
  const char* window;  // the service window's form
  uint16_t reg;        // the register the meter pulses by
  bool asksK;          // the standard K of its range table is asked about: the operator agrees
};
const SetUpMeter kSetUp[] = {{kGT77Row, "ViewFGT77", 0xC02E, false}, {kPelRow, "ViewFPEL", 0xC0EC, true}};

class StandardSetup : public RigProgram {
 protected:
  StandardSetup() : RigProgram(kCounterCom, kDevCom) {}
  void WriteStartSettings() override { WriteSettingsFile(StarterLines()); }
  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    Cfg().MainInterval = static_cast<int32_t>(kRunSeconds);
    Cfg().RunCount = 1;
  }
  void Connect(int row) {
    SelectDevice(row);
    if (HasFatalFailure()) return;
    Tool(DevCmdM::kConnect);
    ASSERT_NE(Row(row).Connected(), 0) << "row " << row << " does not connect";
    Row(row).GrNum(1);
    DevTablePtr()->UpdateRow(row);
  }
  // "Установить" in the row's service window, opened from the tool bar.
  void StandardSettings(const SetUpMeter& m) {
    SelectDevice(m.row);
    if (HasFatalFailure()) return;
    bool shown = false;
    ui->ExpectModal(m.window, [&](ui::Form& f) {
      shown = true;
      auto& w = dynamic_cast<em::ViewFrame&>(f);
      if (m.asksK)
        ui->ExpectMsgBox(ui::Containing("Все равно записать в прибор?"), ui::vbYes).WithTitle(ui::Exactly("Установить"));
      w.CommandTable().lblCommand_Click(w.CmdSet());
      input::Close(f);
    });
    Tool(DevCmdM::kService);
    ASSERT_TRUE(ui->VerifyScript());
    ASSERT_TRUE(shown);
  }
};

TEST_F(StandardSetup, TheRowTheMeterAndItsPulsesAgreeAndTheNextRunCountsItTrue) {
  for (int row : {kGT10Row, kGT77Row, kPelRow}) {
    Connect(row);
    if (HasFatalFailure()) return;
  }
  for (const SetUpMeter& m : kSetUp) {
    SCOPED_TRACE(m.window);
    StandardSettings(m);
    if (HasFatalFailure()) return;
    stx::sim::EmMeterSim* meter = rig->EmMeter(Row(m.row).EntryNum());
    ASSERT_NE(meter, nullptr);
    const float held = meter->HoldingFloat(m.reg);
    EXPECT_NE(held, 100.0f) << "the standard constant of the row's diameter is not the starter's 100";
    EXPECT_FLOAT_EQ(Row(m.row).ImpulseWOutVal(), held) << "the row counts with what the meter holds";
    // The meter pulses by that register: at 60 l/min as many pulses a second as it holds, for each litre it shows.
    const double shown = meter->IndicatedFlow(60.0);
    EXPECT_NEAR(meter->PulseTransfer()(60.0), held * shown / 60, 1e-3 * held);
  }

  rig->Pump()->SetRunning(true);
  OpenRunManager();
  if (HasFatalFailure()) return;
  SetFlow(kHz);
  if (HasFatalFailure()) return;
  const double lpm = rig->Loop().Flow();
  const double litres = lpm * kRunSeconds / 60;
  Command(SplMngF::kRun);
  // The scales are the reference of the second group, which runs with the first: the tank is weighed too.
  ui->ExpectMsgBox(ui::Exactly("Показания весов считаны.\r\nПовторить взвешивание?"), ui::vbNo);
  ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
  ASSERT_TRUE(ToTheEnd()) << "the run never ended";
  ASSERT_TRUE(ui->VerifyScript());

  // Each meter's error is the one its own indication gives, within half a pulse of its own and of the reference's
  // (100 a litre) at both ends of the run, and the journal's hundredths of a litre.
  for (int row : {kGT10Row, kGT77Row, kPelRow}) {
    const double w = Row(row).ImpulseWOutVal();
    const double bound = 100 * 2 * (1 / (2 * w) + 1 / (2 * 100.0) + 0.005) / litres;
    const double shown = rig->EmMeter(Row(row).EntryNum())->IndicatedFlow(lpm);
    EXPECT_NEAR(Row(row).ErrCur(), (shown / lpm - 1) * 100, bound)
        << "row " << row << " counted at " << w << " pulses a litre";
  }
}

// The PEL's standard K declined: nothing of the set-up goes, and the operator is told so; the meter keeps its pulse
// constant and the row the meter's.
TEST_F(StandardSetup, APelSetUpDeclinedSaysSo) {
  Connect(kPelRow);
  if (HasFatalFailure()) return;
  stx::sim::EmMeterSim* meter = rig->EmMeter(Row(kPelRow).EntryNum());
  ASSERT_NE(meter, nullptr);
  const float held = meter->HoldingFloat(0xC0EC);
  const float row = Row(kPelRow).ImpulseWOutVal();
  SelectDevice(kPelRow);
  bool shown = false;
  ui->ExpectModal("ViewFPEL", [&](ui::Form& f) {
    shown = true;
    auto& w = dynamic_cast<em::ViewFrame&>(f);
    ui->ExpectMsgBox(ui::Containing("Все равно записать в прибор?"), ui::vbNo).WithTitle(ui::Exactly("Установить"));
    ui->ExpectMsgBox(ui::Exactly("Значения параметров по умолчанию не установлены."), ui::vbOK)
        .WithTitle(ui::Exactly("Установить"));
    w.CommandTable().lblCommand_Click(w.CmdSet());
    input::Close(f);
  });
  Tool(DevCmdM::kService);
  ASSERT_TRUE(ui->VerifyScript());
  ASSERT_TRUE(shown);
  EXPECT_EQ(meter->HoldingFloat(0xC0EC), held);
  EXPECT_EQ(Row(kPelRow).ImpulseWOutVal(), row);
}

}  // namespace
}  // namespace e2e
