// The end of the session while a run counts (a termination or hang-up signal, the window system's shutdown): the
// program closes as a confirmed "Выход" does, with nobody there to answer. The pump is stopped, the settings file
// and the journal are written, and no box or countdown is left waiting.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/splmain_app.h"
#include "base/appstate.h"
#include "config/drives.h"
#include "platform/serial/serial.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 253;
constexpr int kDevCom = 254;
constexpr int kRefRow = 8;
constexpr int kMeterRow = 1;  // the GT10

class SessionEnd : public RigProgram {
 protected:
  SessionEnd() : RigProgram(kCounterCom, kDevCom) {}

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    PrepareTimedRun(kRefRow, {kMeterRow}, drive);
  }

  std::string SettingsText() { return stx::files::ReadText1251(Path("DevTab.cfg")).value_or(""); }

  void ExpectEndedAsAConfirmedExit() {
    EXPECT_TRUE(ui->VerifyScript()) << "no box was shown";
    EXPECT_EQ(MainWin(), nullptr);
    EXPECT_TRUE(ui::Forms().empty());
    EXPECT_TRUE(PumpUntil([&] { return !rig->Pump()->Running(); })) << "the pump was stopped";
    const std::string text = SettingsText();
    EXPECT_NE(text.find("DRIVEM=0,"), std::string::npos) << "the settings file was written";
    EXPECT_NE(text.find("EXECUTOR="), std::string::npos);
  }

  DriveC* drive = nullptr;
};

// A signal in the middle of a run.
TEST_F(SessionEnd, ASignalInARunStopsThePumpAndWritesTheSettingsWithNoBoxWaiting) {
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  for (int s = 0; s < 5; ++s) Marker();
  ASSERT_TRUE(rig->Pump()->Running());
  std::filesystem::remove(Path("DevTab.cfg"));
  SplMainM::EndSession();
  ExpectEndedAsAConfirmedExit();
}

// The pump started from the run manager's pump window in this session, then the run manager opened again while
// another program held the device line (one box: the converter's state is unknown since), the line left free or
// still held, and the session ends.
class PumpStartedHere : public RigProgram {
 protected:
  PumpStartedHere() : RigProgram(kCounterCom, kDevCom) {}
  void WriteStartSettings() override { WriteSettingsFile(StarterLines()); }

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    for (int row : {1, 3, 4}) {
      SelectDevice(row);
      Tool(DevCmdM::kConnect);
      ASSERT_NE(Row(row).Connected(), 0) << "row " << row;
    }
    StartPumpFromItsPanel(drive);
    if (HasFatalFailure()) return;
    Menu(1);
    ASSERT_TRUE(other.OpenPath(rig->Unit().DeviceLinePath()) == stx::serial::OpenResult::Ok);
    ui->ClearBoxes();
    ui->ExpectMsgBox(ui::Containing("используется другой программой"), ui::vbOK);
    Menu(2);
    ASSERT_TRUE(ui->VerifyScript());
    ASSERT_EQ(ui->Boxes().size(), 1u) << "one box on the held line: " << ui->Boxes().back().prompt;
    ASSERT_NE(AppWindows::SpillMng(), nullptr);
    ASSERT_TRUE(rig->Pump()->Running());
  }
  void TearDown() override {
    other.Close();
    RigProgram::TearDown();
  }

  DriveC* drive = nullptr;
  stx::serial::Port other;
};

// The holder gone, the end of the session takes the converter's link up again and stops the pump.
TEST_F(PumpStartedHere, TheSessionsEndStopsItOnceTheLineIsFree) {
  other.Close();
  ui->ClearBoxes();
  SplMainM::EndSession();
  EXPECT_TRUE(ui->VerifyScript()) << "no box was shown";
  EXPECT_TRUE(ui::Forms().empty());
  EXPECT_TRUE(PumpUntil([&] { return !rig->Pump()->Running(); })) << "the pump was stopped";
  EXPECT_FALSE(stx::files::FileExists(SplPubV::NotStoppedPath()));
}

// The line still held at the end: the pump cannot be reached, nobody can be told then, and the next start tells it
// in one box; the start after that says nothing.
TEST_F(PumpStartedHere, ThePumpTheEndCouldNotReachIsToldAtTheNextStart) {
  ui->ClearBoxes();
  SplMainM::EndSession();
  EXPECT_TRUE(ui->VerifyScript()) << "no box was shown";
  EXPECT_TRUE(ui::Forms().empty());
  EXPECT_TRUE(rig->Pump()->Running());
  EXPECT_TRUE(stx::files::FileExists(SplPubV::NotStoppedPath()));
  other.Close();

  SplMainM::ResetProgramState();
  UnregisterAll();
  RegisterLikeTheProgram();
  ui->ExpectMsgBox(ui::Exactly("При завершении прошлого сеанса работы программы не удалось остановить:\r\n   Насос"
                               "\r\nНасос может продолжать работать. Проверьте его и при необходимости остановите."),
                   ui::vbOK);
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ui->VerifyScript());
  ASSERT_FALSE(ui->Boxes().empty());
  EXPECT_EQ(ui->Boxes().front().title, "Управление насосом");
  EXPECT_FALSE(stx::files::FileExists(SplPubV::NotStoppedPath()));
}

// The pump started in this session, then the counter unit gone (switched off: its line closed), and the session
// ends: at "Выход" answered "Да" to the stop, or signalled. The stop cannot reach the converter through the unit; the
// pump is in the note before any box of the end comes (a box that waits, or the process killed meanwhile, loses
// nothing), the operator at "Выход" reads that the pump may run on, the signalled end shows nothing, and the next
// start tells it. Before, "Выход" wrote no note, and the signalled end waited on the unit's box until its bound.
struct GoneUnitEnd {
  const char* what;
  bool attended;
  bool signalAtTheQuestion;  // the signal comes while "Остановить Насос ?" waits, and takes it away unanswered
};

void PrintTo(const GoneUnitEnd& end, std::ostream* os) { *os << end.what; }

class UnitGoneAfterThePumpStarted : public RigProgram, public ::testing::WithParamInterface<GoneUnitEnd> {
 protected:
  UnitGoneAfterThePumpStarted() : RigProgram(kCounterCom, kDevCom) {}
  void WriteStartSettings() override { WriteSettingsFile(StarterLines()); }

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    DriveC* drive = nullptr;
    StartPumpFromItsPanel(drive);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ui->VerifyScript());
    ui->ClearBoxes();
    rig->Unit().HangUp();
  }
};

TEST_P(UnitGoneAfterThePumpStarted, ThePumpIsNotedFirstAndToldAtTheNextStart) {
  const std::string note = SplPubV::NotStoppedPath();
  // The prompt of each box of the stop that came while the pump was not yet noted.
  std::vector<std::string> notedAtBox;
  bool stopping = false;
  auto noted = [&] {
    if (stopping && !stx::files::FileExists(note))
      notedAtBox.push_back(ui->Boxes().empty() ? "" : ui->Boxes().back().prompt);
  };
  if (GetParam().attended) {
    // The unit's own reports of its line (the pump window's close switches its channel off through it, the stop
    // tries to switch it on).
    ui->ExpectMsgBox(ui::Containing("ЗЛМ"), ui::vbOK).Repeatedly().Then(noted);
    if (GetParam().signalAtTheQuestion) {
      // The box taken away gives no "Да".
      ui->ExpectMsgBox(ui::Exactly("Остановить Насос ?"), ui::vbNo).Then([&] {
        SplMainM::EndSession();
        stopping = true;
      });
    } else {
      ui->ExpectMsgBox(ui::Exactly("Остановить Насос ?"), ui::vbYes).Then([&] { stopping = true; });
      ui->ExpectMsgBox(ui::Exactly("Ошибка связи с насосом!\r\nНасос может продолжать работать. Проверьте его и "
                                   "при необходимости остановите."),
                       ui::vbOK)
          .WithTitle(ui::Exactly("Управление насосом - DriveOn"))
          .Then(noted);
    }
    Menu(0);
  } else {
    SplMainM::EndSession();
  }
  EXPECT_TRUE(ui->VerifyScript());
  if (!GetParam().attended) {
    EXPECT_TRUE(ui->Boxes().empty()) << ui->Boxes().front().prompt;
  }
  EXPECT_TRUE(notedAtBox.empty()) << "a box came before the note: " << notedAtBox.front();
  EXPECT_EQ(MainWin(), nullptr);
  EXPECT_TRUE(ui::Forms().empty());
  EXPECT_TRUE(rig->Pump()->Running());
  EXPECT_EQ(stx::files::ReadText1251(note).value_or(""), "Насос\r\n");

  SplMainM::ResetProgramState();
  UnregisterAll();
  RegisterLikeTheProgram();
  ui->ClearBoxes();
  ui->ExpectMsgBox(ui::Exactly("При завершении прошлого сеанса работы программы не удалось остановить:\r\n   Насос"
                               "\r\nНасос может продолжать работать. Проверьте его и при необходимости остановите."),
                   ui::vbOK)
      .WithTitle(ui::Exactly("Управление насосом"));
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_FALSE(stx::files::FileExists(note));
}

INSTANTIATE_TEST_SUITE_P(Ends, UnitGoneAfterThePumpStarted,
                         ::testing::Values(GoneUnitEnd{"Выход", true, false}, GoneUnitEnd{"signalled", false, false},
                                           GoneUnitEnd{"signalled at the stop's question", true, true}),
                         [](const auto& info) {
                           return std::string(info.param.signalAtTheQuestion ? "SignalAtTheQuestion"
                                              : info.param.attended          ? "Exit"
                                                                             : "Signal");
                         });

}  // namespace
}  // namespace e2e
