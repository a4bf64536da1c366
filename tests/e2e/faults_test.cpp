// Faults met on the way of a calibration on the simulated rig, through the program's own windows: a meter that goes
// silent in the middle of a run, a converter that refuses a frequency, the counter unit raising an alarm. Each is
// told in the program's own words, and no record of the run is lost.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/peer.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 195;
constexpr int kDevCom = 196;
constexpr int kRefRow = 8;
const int kMeterRows[] = {1, 3};  // the GT10 (+1.8 %, +0.3 l/min) and the GT77 (-1.2 %, -0.25 l/min)

class Faults : public RigProgram {
 protected:
  Faults() : RigProgram(kCounterCom, kDevCom) {}

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    PrepareTimedRun(kRefRow, {std::begin(kMeterRows), std::end(kMeterRows)}, drive);
  }
  stx::sim::PDriveSim& Converter() { return *dynamic_cast<stx::sim::PDriveSim*>(rig->PeerOn(6)); }

  DriveC* drive = nullptr;
};

// The meter's pulses stop half-way through the run and it answers nothing more: its volume is what it counted
// until then, its error says so, and the run goes into the journal with the others.
TEST_F(Faults, AMeterThatGoesSilentInARunReadsWhatItCountedAndTheRunIsKept) {
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  for (int s = 0; s < 30; ++s) Marker();
  stx::sim::EmMeterSim& gt10 = *rig->EmMeter(1);
  gt10.SetSensorError(-1, 0);  // its sensor sees no flow: no pulses
  ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
  ASSERT_TRUE(ToTheEnd());
  const double ref = Row(kRefRow).Volume();
  ASSERT_GT(ref, 250);
  EXPECT_NEAR(Row(1).ErrCur(), -50, 2) << "half the run counted";
  EXPECT_NEAR(Row(3).ErrCur(), InjectedErrorPercent(3, rig->Loop().Flow()), 0.02) << "the other meter is not touched";
  // The table shows it as it shows every error, in hundredths.
  EXPECT_NEAR(stx::Val(Row(1).Text(Columns().ColErrCur)), Row(1).ErrCur(), 0.006);
  const auto journal = Journal();
  ASSERT_EQ(journal.size(), 2u) << "both meters' records";
}

// A converter that refuses the frequency typed into the pump window: the program says so and the pump keeps its
// frequency; the next frequency typed goes through.
TEST_F(Faults, AConverterThatRefusesAFrequencySaysSoAndThePumpKeepsItsOwn) {
  ASSERT_DOUBLE_EQ(rig->Pump()->SetHz(), 30);
  Converter().SetRefuseFrequency(-1);
  ui->ExpectMsgBox(ui::Exactly("Ошибка связи с насосом!"), ui::vbOK)
      .WithTitle(ui::Exactly("Управление насосом - FrequencyLet"));
  TypeFrequency(40);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_DOUBLE_EQ(rig->Pump()->SetHz(), 30);
  Converter().SetRefuseFrequency(0);
  TypeFrequency(45);
  EXPECT_DOUBLE_EQ(rig->Pump()->SetHz(), 45);
}

// The counter unit raises the tank-overflow alarm in the middle of a run: the program says so in the unit's words,
// drops the measurement it cut off and goes back to set-up; the runs before stay in the journal and the next run
// goes in after them.
TEST_F(Faults, TheCounterUnitsAlarmEndsTheRunWithItsTextAndTheJournalKeepsEveryRun) {
  auto run = [&] {
    Command(SplMngF::kRun);
    ASSERT_TRUE(Counting());
    ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
    ASSERT_TRUE(ToTheEnd());
    Command(SplMngF::kSetup);
  };
  run();
  if (HasFatalFailure()) return;
  const auto before = Journal();
  ASSERT_EQ(before.size(), 2u);

  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  for (int s = 0; s < 20; ++s) Marker();
  ui->ExpectMsgBox(
        ui::Exactly("Ошибка счетчика импульсов\r\nПереполнение мерного бака\r\nВыключите и снова включите ЗЛМ!"),
        ui::vbOK)
      .WithTitle(ui::Exactly("Сбой оборудования"));
  rig->Unit().SendAlarm(stx::sim::CounterUnitSim::kTankOverflow);
  ASSERT_TRUE(PumpUntil([&] { return Mng().CurCmdType() == SplMngF::kSetup; }));
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(Journal(), before) << "nothing of the measurement cut off";

  run();
  EXPECT_EQ(Journal().size(), 4u);
}


// The counter unit is lost in the middle of a run (switched off, its cable pulled): the program says so once, and
// the run manager is left as set-up shows it, with nothing of the run still pretending to count. The program opens
// no port by itself afterwards; the operator's next start tries the unit once and says that it failed, also when
// the port's name now leads to something that is no counter unit.
TEST_F(Faults, ALostCounterUnitLeavesSetUpAndTheNextStartSaysItFailed) {
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  for (int s = 0; s < 5; ++s) Marker();
  ui->ExpectMsgBox(ui::Containing("Ошибка счетчика импульсов\r\n"), ui::vbOK).WithTitle(ui::Exactly("Сбой оборудования"));
  rig->Unit().HangUp();
  ASSERT_TRUE(PumpUntil([&] { return Mng().CurCmdType() == SplMngF::kSetup; }));
  ui->RunFor(2 * SplMngF::kTickMs);
  ASSERT_TRUE(ui->VerifyScript());

  auto expectSetUp = [&](const char* when) {
    EXPECT_EQ(Mng().CurCmdType(), SplMngF::kSetup) << when;
    EXPECT_EQ(Mng().SplCommand[SplMngF::kRun].Caption(), " Стендикс") << when;
    EXPECT_EQ(Mng().SplCommand[SplMngF::kRun].BackColor(), SplMngF::kCmdIdle) << when;
    EXPECT_TRUE(Mng().SplCommand[SplMngF::kPump].Enabled()) << when;
    EXPECT_TRUE(Mng().SplParam.Enabled()) << when;
    EXPECT_EQ(drive->FlowSts(), 0) << when;
    ASSERT_NE(PumpTable(), nullptr) << when;
    EXPECT_TRUE(PumpTable()->Enabled()) << when << ": the pump window is in set-up too";
    EXPECT_FALSE(CounterLine().IsOpen()) << when;
  };
  expectSetUp("after the loss");
  // Time passes and the operator works elsewhere: no port is opened meanwhile.
  for (int s = 0; s < 10; ++s) ui->RunFor(1000);
  EXPECT_FALSE(CounterLine().IsOpen());

  // The port's name now belongs to a program that answers nothing: the start tries the unit once and fails.
  stx::sim::FuncPeer stranger(kCounterCom, [](stx::sim::FuncPeer&, const stx::sim::Bytes&) {});
  stranger.Start();
  ui->ExpectMsgBox(ui::Exactly("Счетчик не отвечает"), ui::vbOK).WithTitle(ui::Exactly("Старт счетчика"));
  Command(SplMngF::kRun);
  ASSERT_TRUE(ui->VerifyScript());
  expectSetUp("after a start on a stranger's port");
  EXPECT_FALSE(stranger.ReceivedBytes().empty()) << "the start did try";
  EXPECT_EQ(Journal().size(), 0u);
}

// A measurement the unit spoils: a cycle end whose check byte is wrong, or a unit that stops sending markers in the
// middle of a run. Neither is evaluated, and neither goes without a word: the counter-fault box says what happened
// and the run manager is back in set-up; the runs before stay in the journal and the next run goes in after them.
TEST_F(Faults, AMeasurementTheUnitSpoilsEndsWithTheCounterFaultBoxAndTheJournalKeepsEveryRun) {
  struct Case {
    const char* what;
    const char* text;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"a wrong check byte at the cycle end", "Ошибка контрольной суммы в конце цикла",
       [&] {
         rig->Unit().SetBadEndCheck(true);
         for (int s = 0; s < 100 && Counting(); ++s) Marker();
       }},
      // Last: the unit that froze is still counting its cycle afterwards.
      {"no marker for five seconds", "ЗЛМ не присылает метки времени",
       [&] {
         for (int s = 0; s < 5; ++s) Marker();
         ui->RunFor(4 * 1000);
         ASSERT_TRUE(Counting()) << "four seconds without a marker are not yet a fault";
         ui->RunFor(2 * 1000);
       }},
  };
  size_t records = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Command(SplMngF::kRun);
    ASSERT_TRUE(Counting());
    ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
    ASSERT_TRUE(ToTheEnd());
    records += 2;
    ASSERT_EQ(Journal().size(), records);

    Command(SplMngF::kRun);
    ASSERT_TRUE(Counting());
    ui->ExpectMsgBox(ui::Exactly(std::string("Ошибка счетчика импульсов\r\n") + c.text +
                                 "\r\nВыключите и снова включите ЗЛМ!"),
                     ui::vbOK)
        .WithTitle(ui::Exactly("Сбой оборудования"));
    c.spoil();
    ASSERT_TRUE(PumpUntil([&] { return Mng().CurCmdType() == SplMngF::kSetup; }));
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(Mng().SplCommand[SplMngF::kRun].Caption(), " Стендикс");
    EXPECT_EQ(Journal().size(), records) << "nothing of the spoilt measurement";
  }
}

}  // namespace
}  // namespace e2e
