// The converter object on its own: the saved line and its rules, the protocol choice, the consistency check of
// SetConnection, the link's failures, the frequency's limits and steps, and the converters in the settings file.
#include <cmath>
#include <sstream>

#include "drive_fixture.h"
#include "sim/pty_pair.h"
#include "tests/config/config_fixture.h"

namespace drivetest {
namespace {

// Eighteen fields in saved order: name, protocol, the two connection kinds, port, network address,
// baud rate, data bits, stop bits, inter-byte delay, fmin, fmax, tolerance, Beta, Gamma,
// compensation, reply time-out and repeat count. The case lines below follow this order, so a
// field added in the middle shifts them all.
constexpr const char* kDefaults = "No name|0|1|1|1|1|4800|7|1|20|18|50|0.01|3.7|0.027|0|150|1";

TEST_F(DriveTest, ANewConverterWritesTheDefaultLine) {
  DriveC d;
  EXPECT_EQ(d.ObjStr("|"), kDefaults);
  // The run mode reads -1 only until one is first given, because its setter clamps -1 to 0. The
  // page number goes back to -1 whenever no page is shown.
  EXPECT_EQ(d.RunState(), -1);
  EXPECT_EQ(d.FlowSts(), -1);
  EXPECT_EQ(d.TabType(), -1);
  EXPECT_EQ(d.COMportSts(), 0);
  EXPECT_EQ(d.CommDev()->name(), "RS232 насоса");
  EXPECT_EQ(d.CommDev()->BaudRate(), 4800);
  EXPECT_EQ(d.CommDev()->DataBits(), 7);
  EXPECT_EQ(d.CommDev()->TimeOut(), 150);
  EXPECT_TRUE(d.CommDev()->UseRTS());
  EXPECT_EQ(d.ObjStr(";"), "No name;0;1;1;1;1;4800;7;1;20;18;50;0.01;3.7;0.027;0;150;1");
}

TEST_F(DriveTest, TheSavedLineTakesEachFieldByItsRule) {
  struct Case {
    const char* line;
    const char* saved;  // what the converter writes afterwards
  };
  // Fields missing at the end of a line keep their defaults, except that the protocol brings its
  // own data bits. A data bits field in the line wins over those: "А" asks for protocol 1, which
  // brings 7, and still ends with 8. An out-of-range protocol is clamped, so 9 becomes 3.
  const Case cases[] = {
      {"Насос", "Насос|0|1|1|1|1|4800|7|1|20|18|50|0.01|3.7|0.027|0|150|1"},
      {"Насос|2", "Насос|2|1|1|1|1|4800|8|1|20|18|50|0.01|3.7|0.027|0|150|1"},  // ABB: 8 data bits
      {"А|1|0|0|4|0|9600|8|2|-5|12|45|0.02|3|0.03|2|10|7",
       "А|1|0|0|4|1|9600|8|2|20|12|45|0.02|3|0.03|2|150|1"},  // address 0 -> 1, -5 -> 20, 10 and 7 ignored
      {"Б|3|5|-1|0|x|5000|9|1.5|0|-1|0|0|-3.7|0|3|20|5",
       "Б|3|1|1|1|1|4800|7|1.5|20|18|50|0.01|3.7|0.027|0|20|5"},  // refused values keep the setting; the line
                                                                  // keeps 7 data bits and the setting reads them
      {"В|9", "В|3|1|1|1|1|4800|8|1|20|18|50|0.01|3.7|0.027|0|150|1"},
      {"Г|-2", "Г|0|1|1|1|1|4800|7|1|20|18|50|0.01|3.7|0.027|0|150|1"},
      {"Д|1|1|1|7|3|19200|5|2|50|10.5|60.25|0.005|2.5|0.01|1|500|3",
       "Д|1|1|1|7|3|19200|5|2|50|10.5|60.25|0.005|2.5|0.01|1|500|3"},
  };
  for (const Case& c : cases) {
    DriveC d;
    d.ObjStr("|", c.line);
    EXPECT_EQ(d.ObjStr("|"), c.saved) << c.line;
    // The line device holds its own baud rate and stop bits, so loading a saved line has to pass
    // them on as well as store them in the settings.
    EXPECT_EQ(d.CommDev()->BaudRate(), d.Setup().Baud) << c.line;
    EXPECT_EQ(d.CommDev()->StopBits(), d.Setup().StopBits) << c.line;
  }
  DriveC d;
  d.ObjStr("|", "Д|1|1|1|7|3|19200|5|2|50|10.5|60.25|0.005|2.5|0.01|1|500|3");
  EXPECT_EQ(d.CommDev()->TimeOut(), 500);
  EXPECT_EQ(d.CommDev()->DataBits(), 5);
  const std::string before = d.ObjStr("|");
  // Both calls must leave the object untouched: the first has a usable text but no delimiter, the
  // second a delimiter but no text.
  d.ObjStr("", "Е|2");
  d.ObjStr("|", "");
  EXPECT_EQ(d.ObjStr("|"), before) << "an empty delimiter or text changes nothing";
}

TEST_F(DriveTest, ProtocolChoiceAndTheDataBitsItBrings) {
  DriveC d;
  // One object goes through all the pairs, so order matters. -2 is asked while 3 is set and gives
  // 0, which shows clamping rather than refusal. The last pair leaves protocol 3, whose 8 data
  // bits are checked next.
  const std::pair<int32_t, int32_t> cases[] = {{9, 3}, {-2, 0}, {2, 2}, {1, 1}, {3, 3}};
  for (auto [asked, kept] : cases) {
    d.DriveModeDrv(asked);
    EXPECT_EQ(d.DriveModeDrv(), kept) << asked;
  }
  EXPECT_EQ(d.DataBits(), 8);
  d.DriveModeDrv(1);
  EXPECT_EQ(d.DataBits(), 7);
  EXPECT_EQ(d.CommDev()->DataBits(), 7) << "the line follows only when the page or a saved line gives it";
  d.DriveModeDrv(0);
  EXPECT_EQ(d.DataBits(), 7) << "no protocol changes nothing else";
  // Too many repeats are cut to 5, but 0 is ignored and leaves the 5 in place. The settings row
  // differs here: a 0 typed there becomes 1.
  d.RepeatCount(9);
  EXPECT_EQ(d.RepeatCount(), 5);
  d.RepeatCount(0);
  EXPECT_EQ(d.RepeatCount(), 5);
  d.NumPort(-4);
  EXPECT_EQ(d.NumPort(), 1);
}

// The settings file splits its line at "," and a converter's fields at "|": such a name is written as ";".
TEST_F(DriveTest, ANameWithTheFileDelimitersIsWrittenWithSemicolons) {
  // The replacement happens only while the line is written. A raw "|" in the name would split it
  // in two and shift every later field by one when the line is read back.
  DriveC d;
  d.ObjStr("|", "x|2|0|0|5");
  d.DrvName("Насос, нижний|левый");
  const std::string line = d.ObjStr("|");
  EXPECT_EQ(line, "Насос; нижний;левый|2|0|0|5|1|4800|8|1|20|18|50|0.01|3.7|0.027|0|150|1");
  DriveC back;
  back.ObjStr("|", line);
  EXPECT_EQ(back.ObjStr("|"), line);
  EXPECT_EQ(back.DrvName(), "Насос; нижний;левый");
  EXPECT_EQ(d.DrvName(), "Насос, нижний|левый") << "the converter keeps its name as given";
}

// SetConnection requires fmin < fmax and Beta < Sqrt(fmin), both strictly. It returns -1 before
// touching the channel or the port.
TEST_F(DriveTest, InconsistentSettingsAreRefusedBeforeAnythingOpens) {
  struct Case {
    const char* line;
    std::string text;
  };
  const std::string head = "Несогласованные значения параметров управления насосом:";
  // The box text is compared whole by ui::Exactly, so these strings must match the converter's
  // messages letter for letter, spelling and line breaks included.
  const std::string fmaxText =
      "\r\n\r\nМаксимадьная частота должна быть строго больше минимальной частоты.\r\nВ данном случае это требование "
      "не выполняется: ";
  const std::string betaText =
      "\r\n\r\nКоэффициента Beta должен быть меньше корня квадратого из минимальной частоты.\r\nВ данном случае это "
      "требование не выполняется: ";
  // The second and third cases pin equality as a refusal: Beta 4 against Sqrt(16), and fmin 50
  // against fmax 50. In the last, both rules fail and one box reports both, frequencies first: 60
  // > 45, then 9 > 7.746.
  const Case cases[] = {
      {"a|1|1|1|6|1|4800|7|1|20|12|50|0.01|3.7", head + betaText + "3.7 > 3.464 = Sqrt(12)"},
      {"a|1|1|1|6|1|4800|7|1|20|16|50|0.01|4", head + betaText + "4 = 4. = Sqrt(16)"},
      {"a|1|1|1|6|1|4800|7|1|20|50|50|0.01|3.7", head + fmaxText + "50 = 50"},
      {"a|1|1|1|6|1|4800|7|1|20|60|45|0.01|9", head + fmaxText + "60 > 45" + betaText + "9 > 7.746 = Sqrt(60)"},
  };
  for (const Case& c : cases) {
    Make(c.line);
    ui->ExpectMsgBox(ui::Exactly(c.text), ui::vbOK).WithTitle(ui::Exactly("Управление насосом"));
    EXPECT_EQ(drive->SetConnection(), -1) << c.line;
    EXPECT_EQ(drive->COMportSts(), 0);
    EXPECT_EQ(OpenChannel(), -1) << "no channel was switched";
    ASSERT_FALSE(ui->Boxes().empty());
    EXPECT_EQ(ui->Boxes().back().buttons, ui::vbCritical | ui::vbSystemModal);
  }
}

// The pseudo-terminal makes the port exist, so the refusal can only come from protocol 0. The
// table is lent first because the settings page needs one to be built on.
TEST_F(DriveTest, WithoutAProtocolNothingConnectsAndTheSettingsPageOpens) {
  stx::sim::PtyPair pty(kDriveCom);
  RefreshComPortNames();
  Make(DirectLine(0));
  Lend(*drive);
  EXPECT_EQ(drive->SetConnection(), -1);
  EXPECT_EQ(drive->COMportSts(), 0);
  EXPECT_EQ(drive->TabType(), 1);
  EXPECT_EQ(Titles().front(), "Тип част. пр.");
  EXPECT_TRUE(pty.Read(50).empty()) << "nothing was sent";
}

TEST_F(DriveTest, LinkFailuresAreToldAndLeaveTheLinkClosed) {
  stx::sim::PtyPair pty(kDriveCom);
  const stx::sim::MissingPort absent(250);
  RefreshComPortNames();
  // A port the computer does not have: the line's own reason.
  Make("a|1|0|0|250");
  ui->ExpectMsgBox(ui::Containing("250"), ui::vbOK).WithTitle(ui::Exactly("Управление насосом - Let COMportSts"));
  drive->COMportSts(1);
  EXPECT_EQ(drive->COMportSts(), 0);
  // An ordinary link failure shows an exclamation box; the two internal errors below show a
  // critical one.
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbSystemModal);

  // The line open behind the object's back: an internal error.
  Make(DirectLine(1));
  // Opening the device directly bypasses COMportSts, which stays 0 while the port is really open.
  // That mismatch is what the setter detects.
  drive->CommDev()->NumPort(kDriveCom);
  ASSERT_TRUE(drive->CommDev()->DevStart());
  ui->ExpectMsgBox(ui::Exactly("СОМ-порт открыт, а mCOMportSts=0\r\nЗАПОМНИТЕ, ПОЖАЛУЙСТА, КАК ЭТО СЛУЧИЛОСЬ,\r\n И "
                               "СООБЩИТЕ, ПОЖАЛУЙСТА, РАЗРАБОТЧИКУ!\r\n"),
                   ui::vbOK)
      .WithTitle(ui::Exactly("Управление насосом - Let COMportSts"));
  drive->COMportSts(1);
  EXPECT_EQ(drive->COMportSts(), 0);
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbCritical | ui::vbSystemModal);
  drive->CommDev()->DevStop();

  // Released, the object has no line any more.
  drive->Release();
  ui->ExpectMsgBox(ui::Exactly("Обращение к mCommDev, который не существует.\r\nЗАПОМНИТЕ, ПОЖАЛУЙСТА, КАК ЭТО "
                               "СЛУЧИЛОСЬ,\r\n И СООБЩЗИТЕ, ПОЖАЛУЙСТА, РАЗРАБОТЧИКУ!\r\n"),
                   ui::vbOK)
      .WithTitle(ui::Exactly("Управление насосом - Let COMportSts"));
  drive->COMportSts(1);
  EXPECT_EQ(drive->COMportSts(), 0);
}

TEST_F(DriveTest, FrequencyLimitsAndProtocolSteps) {
  struct Case {
    int kind;
    double fmax, asked, requested;
  };
  // Requests are first limited to 18..fmax, then rounded to the protocol's step: none for 0, 0.01
  // Hz for 1, fmax/20000 for 2, fmax/16384 for 3. With kind 3, 33.333333 * 16384 / 50 = 10922.67,
  // so 10923 steps. With fmax 40000 the step is 2 Hz and 201 is 100.5 steps; rounding half to even
  // would give 200.
  const Case cases[] = {
      {0, 50, 100, 50},
      {0, 50, 5, 18},
      {0, 50, 33.333333, 33.333333},
      {1, 50, 37.456, 37.46},
      {1, 50, 37.454, 37.45},
      {2, 50, 100, 50},
      {2, 50, 33.333333, 13333 * 50.0 / 20000},
      {2, 40000, 201, 202},  // half a step (2 Hz here) goes up to the next one
      {3, 50, 33.333333, 10923 * 50.0 / 16384},
  };
  for (const Case& c : cases) {
    std::ostringstream line;
    line << "a|" << c.kind << "|1|1|1|1|4800|7|1|20|18|" << c.fmax;
    Make(line.str());
    // The run mode must be set before FrequencyLet, which then only stores the rounded value and
    // raises the pending flag.
    drive->FlowSts(2);  // a run: nothing is sent, the frequency waits
    EXPECT_TRUE(drive->FrequencyLet(c.asked));
    EXPECT_NEAR(drive->RequestedFrequency(), c.requested, 1e-9) << c.kind << " " << c.asked;
    if (c.kind == 2) {
      const double steps = drive->RequestedFrequency() * 20000 / c.fmax;
      EXPECT_NEAR(steps, std::round(steps), 1e-6) << "a whole multiple of fmax/20000";
    }
    // The flag lives in the shared drive data, not in the converter, so each case has to end with
    // it cleared for the next one to prove anything.
    EXPECT_TRUE(SplPubV::Drives().DriveFreqPending);
    // Not running: the send is done without sending, and nothing waits any more.
    EXPECT_TRUE(drive->FrequencyWrt());
    EXPECT_FALSE(SplPubV::Drives().DriveFreqPending);
  }
}

// ---------------------------------------------------------------------------------------------------- settings file

class DriveSettingsFile : public cfgtest::ConfigTest {
 protected:
  // The drives are registered before the lists are initialised, and the restart further down
  // repeats the same order before loading.
  void SetUp() override {
    ConfigTest::SetUp();
    RegisterDrives();
    SplPubV::InitLists();
  }
  // Gives null when the entry is not a DriveC, hence the ASSERT before first use. The index itself
  // is not checked.
  static std::shared_ptr<DriveC> At(int i) {
    return std::dynamic_pointer_cast<DriveC>(SplPubV::Drives().Drives[static_cast<size_t>(i)]);
  }
};

TEST_F(DriveSettingsFile, EachConverterWritesItsPresentLineWhichComesBackWhole) {
  SplPubV::CreateDrives(2);
  ASSERT_TRUE(At(0) && At(1));
  EXPECT_EQ(At(1)->DrvName(), "Част. пр. №2");
  At(0)->ObjStr("|", "Насос, верхний|2|0|0|5|3|9600|8|1|25|15|55|0.02|3.5|0.03|1|200|2");
  At(1)->ObjStr("|", "Нижний|1");
  // Changed after the texts were taken: the file gets what the converters hold now.
  At(1)->DriveModeDrv(3);
  // Taken after the protocol change, so line1 carries protocol 3 and is the reference for both the
  // saved text and the reloaded converter.
  const std::string line0 = At(0)->ObjStr("|"), line1 = At(1)->ObjStr("|");
  EXPECT_EQ(line0, "Насос; верхний|2|0|0|5|3|9600|8|1|25|15|55|0.02|3.5|0.03|1|200|2");
  ASSERT_TRUE(CfgSaveM::SaveConfig());
  EXPECT_EQ(SplPubV::Drives().DriveStr[1], line1) << "kept as the converter's text as well";

  Restart();
  RegisterDrives();
  SplPubV::InitLists();
  EXPECT_TRUE(CfgSaveM::LoadConfig());
  ASSERT_EQ(SplPubV::Drives().DriveCount, 2);
  EXPECT_EQ(At(0)->ObjStr("|"), line0);
  EXPECT_EQ(At(1)->ObjStr("|"), line1);
  EXPECT_EQ(At(1)->DriveModeDrv(), 3);
  // The comma was replaced on writing, so the reloaded name differs from the one first given.
  EXPECT_EQ(SplPubV::Drives().DriveNames[0], "Насос; верхний");
}

TEST_F(DriveSettingsFile, AReleasedConverterLeavesItsLineForTheFile) {
  SplPubV::CreateDrives(1);
  At(0)->ObjStr("|", "Насос|1|1|1|6");
  // Stopped (never connected): the release asks nothing.
  SplPubV::ReleaseDrives();
  EXPECT_TRUE(SplPubV::Drives().Drives.empty());
  // The release stores the full line, with defaults filled in after the port, so saving still
  // works once the object is gone.
  EXPECT_EQ(SplPubV::Drives().DriveStr[0], "Насос|1|1|1|6|1|4800|7|1|20|18|50|0.01|3.7|0.027|0|150|1");
  ASSERT_TRUE(CfgSaveM::SaveConfig());
  EXPECT_EQ(KeyLine("DRIVEM"), "DRIVEM=0,Насос|1|1|1|6|1|4800|7|1|20|18|50|0.01|3.7|0.027|0|150|1");
}

}  // namespace
}  // namespace drivetest
