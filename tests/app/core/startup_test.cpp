// Start-up and shutdown of the program through the headless window model: the workstation checks, the modes of
// the command line and of a second copy, the login, the main window in its saved state, and the close request.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/core/tabprmc.h"
#include "base/appstate.h"
#include "base/water.h"
#include "app_fixture.h"
#include "config/devrows.h"
#include "config/registration.h"
#include "link/device/dev_globals.h"
#include "link/pause.h"
#include "platform/basic/datetime.h"

namespace apptest {
namespace {

using StartupTest = ProgramTest;

const ui::TextMatch kPrinterWarning = ui::Containing("НЕПРАВИЛЬНО НАЗНАЧЕН ПРИНТЕР ПО УМОЛЧАНИЮ!");
const ui::TextMatch kPrinterQuestion = ui::Exactly("Загрузить программу с неправильно назначенным принтером?");

TEST_F(StartupTest, ANarrowPrinterIsWarnedThreeTimesThenNoEndsTheProgram) {
  ui->SetPrinters({{"Узкий", 199.9, 297, false}}, 0);
  ui->ExpectMsgBox(kPrinterWarning, ui::vbOK).Times(3);
  ui->ExpectMsgBox(kPrinterQuestion, ui::vbNo);
  EXPECT_FALSE(SplMainM::Main(""));
  EXPECT_TRUE(ui::Forms().empty());
  EXPECT_EQ(MainWin(), nullptr);
  // The warning is the system's four lines, joined by CR LF.
  EXPECT_EQ(ui->Boxes().front().prompt,
            "В Н И М А Н И Е !\r\n\r\nНЕПРАВИЛЬНО НАЗНАЧЕН ПРИНТЕР ПО УМОЛЧАНИЮ!\r\n\r\n"
            "Исправьте ошибку через панель управления принтерами.");
  EXPECT_TRUE(ui->Boxes().front().buttons & ui::vbSystemModal);
}

TEST_F(StartupTest, PrinterChecks) {
  struct Case {
    const char* what;
    double widthMm;
    bool duplex;
    bool warned;
  };
  const Case cases[] = {
      {"200 mm one-sided passes", 200, false, false},
      {"200 mm two-sided is warned", 200, true, true},
      {"a wide printer passes", 297, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui->SetPrinters({{"P", c.widthMm, 297, c.duplex}}, 0);
    if (c.warned) {
      ui->ExpectMsgBox(kPrinterWarning, ui::vbOK).Times(3);
      ui->ExpectMsgBox(kPrinterQuestion, ui::vbYes);  // starts with the wrong printer
    }
    EXPECT_TRUE(Start());
    EXPECT_TRUE(ui->VerifyScript());
    SplMainM::ResetProgramState();
  }
  // No printer installed: no check at all.
  ui->SetPrinters({}, -1);
  EXPECT_TRUE(Start());
}

TEST_F(StartupTest, ACommaSeparatorEndsTheProgramAfterItsBox) {
  separator = ",";
  ui->ExpectMsgBox(ui::Containing("в системе должен быть назначен символ <ТОЧКА>!"), ui::vbOK)
      .WithTitle(ui::Exactly("Настройка системы"));
  EXPECT_FALSE(SplMainM::Main(""));
  EXPECT_TRUE(ui::Forms().empty());
  EXPECT_EQ(ui->Boxes().front().prompt,
            "В качестве разделителя целой и дробной части числа\r\nв системе должен быть назначен символ "
            "<ТОЧКА>!\r\nС установками, действующими на этом компьютере,\r\nпрограмма работать не будет!");
}

TEST_F(StartupTest, TheSystemSeparatorIsTheUsersNumericLocale) {
  OrvantGf::SetDecimalSeparatorSource({});
  ::setenv("LC_ALL", "C", 1);
  EXPECT_EQ(OrvantGf::SystemDecimalSeparator(), ".");
  EXPECT_FALSE(OrvantGf::BadDecimalSep());
  ::unsetenv("LC_ALL");
  OrvantGf::SetDecimalSeparatorSource([] { return ","; });
  EXPECT_TRUE(OrvantGf::BadDecimalSep());
}

TEST_F(StartupTest, TheFirstLetterOfTheCommandLineChoosesTheMode) {
  struct Case {
    const char* line;
    bool test, viewOnly;
  };
  const Case cases[] = {{" test", true, false}, {"t", true, false}, {"T5", true, false}, {"v", false, true},
                        {"x", false, false},    {"", false, false},  {"  ", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("command line \"") + c.line + "\"");
    EXPECT_TRUE(Start(c.line, !c.viewOnly));
    EXPECT_EQ(SplMainM::TestMode(), c.test);
    EXPECT_EQ(SplMainM::ViewOnlyMode(), c.viewOnly);
    EXPECT_TRUE(ui->VerifyScript());
    SplMainM::ResetProgramState();
  }
}

TEST_F(StartupTest, ViewOnlyModeLooksAndActsReadOnly) {
  WriteSettings({"WINSTATE=0"});
  ASSERT_TRUE(Start("v", false));  // no ambient conditions asked
  SplMainF& w = Main();
  EXPECT_TRUE(w.Visible());
  EXPECT_EQ(w.BackColor(), 0xE0E0E0);
  EXPECT_EQ(w.Caption(), "Обслуживание поверочной установки  (только просмотр) (версия 1.3.0)");
  EXPECT_EQ(WorkType(), 4);  // the documents page
  EXPECT_EQ(w.lblMenu[7].Caption(), "Обновить");
  for (int i : {5, 6, 8, 9}) EXPECT_FALSE(w.lblMenu[i].Enabled()) << i;
  EXPECT_TRUE(w.lblMenu[3].Enabled());
  EXPECT_FALSE(SplMainM::TestMode());
  // Nothing is saved: the settings file stays as it was.
  const auto before = stx::files::ReadFileBytes(Path("DevTab.cfg"));
  EXPECT_TRUE(ui::input::Close(w));
  EXPECT_EQ(stx::files::ReadFileBytes(Path("DevTab.cfg")), before);
  EXPECT_TRUE(ui::Forms().empty());
}

TEST_F(StartupTest, WithoutASettingsFileTheSettingsPageOpens) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(WorkType(), 5);
  EXPECT_EQ(Cfg().CurTabView, 0);  // the view "Подключения"
  SplMainM::ResetProgramState();
  ASSERT_TRUE(Start("v", false));
  EXPECT_EQ(WorkType(), 5);
}

TEST_F(StartupTest, ASettingsFileOpensTheDevicesPageWithItsTable) {
  WriteSettings({"WINSTATE=0"});
  ASSERT_TRUE(Start());
  EXPECT_EQ(WorkType(), 1);
  EXPECT_EQ(Cfg().CurTabView, 1);
  OvTabF* tab = Main().FrmDevTab();
  ASSERT_NE(tab, nullptr);
  EXPECT_TRUE(tab->Visible());
  EXPECT_EQ(tab->Caption(), "Таблица устройств");
  EXPECT_EQ(tab->RowsCount(), 37);  // the caption row and 36 default rows
  EXPECT_EQ(tab->Grid.Cols(), 20);
  EXPECT_EQ(CurRow(), 1);
  EXPECT_EQ(CurDev(), DevRows()[1]);
  EXPECT_TRUE(Main().WorkBar.Visible());
  EXPECT_EQ(Main().Caption(), "Обслуживание поверочной установки (версия 1.3.0)");
  EXPECT_EQ(Main().BackColor(), SplMainF::kBackColor);
}

// ---------------------------------------------------------------------------------------------------- damaged file

class DamagedSettings : public StartupTest {
 protected:
  // A whole file as the program writes it at "Выход".
  void SetUp() override {
    StartupTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Start());
    ui::input::Click(Main().lblMenu[0]);
    ASSERT_EQ(MainWin(), nullptr);
    whole = stx::files::ReadFileBytes(Path("DevTab.cfg")).value_or("");
    ASSERT_NE(whole.find("\r\n[SNRSETTINGS]\r\n"), std::string::npos);
    ASSERT_NE(whole.find("\r\nIMPIN="), std::string::npos);
    SplMainM::ResetProgramState();
  }
  // The copies of the settings file beside it.
  std::vector<std::string> Copies() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name != "DevTab.cfg" && name.starts_with("DevTab") && !name.ends_with(".tmp")) out.push_back(e.path());
    }
    return out;
  }
  void Damage(const std::string& bytes) {
    for (const std::string& copy : Copies()) std::filesystem::remove(copy);
    ASSERT_TRUE(stx::files::WriteFileAtomic(Path("DevTab.cfg"), bytes));
  }
  // The names a copy made between two readings of the clock may have: the file's name with the date and time of
  // one of the seconds between them appended ("_yyyymmdd_hhnnss", the time read to the nearest second), and the
  // suffix that tells copies of one second apart.
  std::vector<std::string> CopyNames(stx::Date from, stx::Date to, const std::string& suffix = "") const {
    std::vector<std::string> out;
    for (stx::Date d = from; d <= to + 1.0 / 86400; d += 1.0 / 86400) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "DevTab_%04d%02d%02d_%02d%02d%02d", stx::Year(d), stx::Month(d), stx::Day(d),
                    stx::Hour(d), stx::Minute(d), stx::Second(d));
      out.push_back(Path(buf + suffix + ".cfg"));
    }
    return out;
  }
  // A settings line of the given length: a key of another edition with its value.
  static std::string LongKeyLine(size_t bytes) {
    std::string line = "NEWKEY=";
    line.resize(bytes, '7');
    return line;
  }
  // The writer's file with a line put in after the section line.
  std::string WithLine(const std::string& line) const {
    std::string out = whole;
    out.insert(whole.find("\r\n") + 2, line + "\r\n");
    return out;
  }

  std::string whole;
};

// A settings file of other bytes, or cut inside a line before its rows, is said once at the start, naming the file,
// and kept as it was under its name with the date and time appended; "Выход" then writes the settings over the
// file and leaves the copy alone. In view-only mode, which writes nothing, the file itself stays and no copy is
// made. Before, the program started on the default rows without a word and wrote them over the file at "Выход".
TEST_F(DamagedSettings, IsSaidAtTheStartAndKeptWholeUnderItsNewName) {
  std::mt19937 rng(63);
  std::string random(4096, '\0');
  for (char& c : random) c = static_cast<char>(rng() & 0xFF);
  const std::size_t glb = whole.find("GLBVALUE=");
  ASSERT_NE(glb, std::string::npos);
  const std::string cut = whole.substr(0, glb + 12);
  struct Case {
    const char* what;
    std::string bytes;
    bool viewOnly;
  };
  for (const Case& c : {Case{"4096 random bytes", random, false}, Case{"cut inside a key line", cut, false},
                        Case{"cut, in view-only mode", cut, true},
                        Case{"whole lines of text without a section", "Список приборов\r\nГТ-10 №4711\r\n", false},
                        Case{"a line one byte over the bound", WithLine(LongKeyLine(65537)), false}}) {
    SCOPED_TRACE(c.what);
    Damage(c.bytes);
    ui->ClearBoxes();
    ui->ExpectMsgBox(ui::Containing("Файл настроек поврежден и прочитан не полностью:\r\n" + Path("DevTab.cfg")),
                     ui::vbOK);
    const stx::Date before = stx::Now();
    ASSERT_TRUE(Start(c.viewOnly ? "v" : "", !c.viewOnly));
    const std::vector<std::string> names = CopyNames(before, stx::Now());
    EXPECT_TRUE(ui->VerifyScript());
    const std::vector<std::string> copies = Copies();
    if (c.viewOnly) {
      EXPECT_TRUE(copies.empty());
    } else {
      ASSERT_EQ(copies.size(), 1u);
      EXPECT_NE(std::find(names.begin(), names.end(), copies[0]), names.end())
          << copies[0] << ": the file's name with the date and time of the start";
      EXPECT_EQ(stx::files::ReadFileBytes(copies[0]).value_or(""), c.bytes) << "the copy is the file as it was";
      ASSERT_FALSE(ui->Boxes().empty());
      EXPECT_NE(ui->Boxes()[0].prompt.find(copies[0]), std::string::npos) << ui->Boxes()[0].prompt;
    }
    ui::input::Click(Main().lblMenu[0]);
    ASSERT_EQ(MainWin(), nullptr);
    EXPECT_EQ(Copies(), copies);
    for (const std::string& copy : copies) EXPECT_EQ(stx::files::ReadFileBytes(copy).value_or(""), c.bytes);
    const std::string now = stx::files::ReadFileBytes(Path("DevTab.cfg")).value_or("");
    if (c.viewOnly) {
      EXPECT_EQ(now, c.bytes) << "view-only mode writes nothing";
    } else {
      EXPECT_NE(now.find("[SNRSETTINGS]"), std::string::npos) << "the settings written at the end";
    }
    SplMainM::ResetProgramState();
  }
}

// A damaged file whose copy cannot be made (the disk is full at the start): what ends the session writes over it
// only on the operator's yes. "Нет" at "Выход" leaves the damaged file byte for byte, as does the end of the session,
// which asks nobody; "Да" writes the settings. "Сохранить" asks the same; its "Нет" answers that save only, so
// "Выход" asks again (the session's settings are lost unless written, the file's unread lines if written over: the
// operator decides at the end too), and its "Да" leaves nothing to ask. Before, "Выход" wrote the defaults over the
// one file that held the lines it could not read.
TEST_F(DamagedSettings, AFileThatCouldNotBeKeptIsWrittenOverOnlyOnTheOperatorsYes) {
  const std::size_t glb = whole.find("GLBVALUE=");
  ASSERT_NE(glb, std::string::npos);
  const std::string cut = whole.substr(0, glb + 12);
  const std::string question = "Файл настроек прочитан не полностью, и его копию сохранить не удалось:\r\n" +
                               Path("DevTab.cfg") + "\r\nЗаписать текущие настройки поверх этого файла?";
  struct Case {
    const char* what;
    int answer;  // at "Выход"; 0: the session ends, nobody asked; -1: "Выход" with nothing to ask
    int save;    // "Сохранить" first, with this answer (0: none)
  };
  for (const Case& c :
       {Case{"Выход, Нет", ui::vbNo, 0}, Case{"Сохранить and Выход, Нет", ui::vbNo, ui::vbNo},
        Case{"Сохранить, Нет; Выход, Да", ui::vbYes, ui::vbNo}, Case{"Выход, Да", ui::vbYes, 0},
        Case{"Сохранить, Да; Выход asks nothing", -1, ui::vbYes}, Case{"the end of the session", 0, 0}}) {
    SCOPED_TRACE(c.what);
    Damage(cut);
    ui->ClearBoxes();
    ui->ExpectMsgBox(ui::Containing("Сохранить копию файла не удалось:"), ui::vbOK);
    stx::files::LimitDiskSpace(0);
    const bool started = Start();
    stx::files::LimitDiskSpace(std::nullopt);
    ASSERT_TRUE(started);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_TRUE(Copies().empty());
    if (c.save != 0) {
      ui->ExpectMsgBox(ui::Exactly(question), c.save);
      ui::input::Click(Main().lblMenu[6]);
      ASSERT_TRUE(ui->VerifyScript());
      ASSERT_FALSE(ui->Boxes().empty());
      EXPECT_EQ(ui->Boxes().back().buttons, ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2);
      if (c.save == ui::vbNo) {
        EXPECT_EQ(stx::files::ReadFileBytes(Path("DevTab.cfg")).value_or(""), cut);
      }
    }
    if (c.answer > 0) {
      ui->ExpectMsgBox(ui::Exactly(question), c.answer);
      ui::input::Click(Main().lblMenu[0]);
    } else if (c.answer < 0) {
      ui->ClearBoxes();
      ui::input::Click(Main().lblMenu[0]);
      EXPECT_TRUE(ui->Boxes().empty()) << "asked again after the yes: " << ui->Boxes().front().prompt;
    } else {
      SplMainM::EndSession();
    }
    ASSERT_TRUE(ui->VerifyScript());
    ASSERT_EQ(MainWin(), nullptr);
    const std::string now = stx::files::ReadFileBytes(Path("DevTab.cfg")).value_or("");
    if (c.answer == ui::vbYes || c.save == ui::vbYes) {
      EXPECT_NE(now.find("[SNRSETTINGS]"), std::string::npos) << "the settings written on the yes";
    } else {
      EXPECT_EQ(now, cut) << "the damaged file left as it was";
    }
    SplMainM::ResetProgramState();
  }
}

// A file with more device rows than the program has (40 from a larger rig, or added by hand, where the rows are 36):
// the rows beyond are not read and the next save writes 36. The start says so, naming the rows, and keeps the file
// byte for byte under its name with the date and time appended before anything is written over it; "Выход" writes
// the 36 rows and leaves the copy alone. Before, rows 37-40 were gone from the file at the session's end, without
// a word and without a copy.
TEST_F(DamagedSettings, RowsBeyondTheProgramsAreSaidAtTheStartAndTheFileKept) {
  const std::size_t rows = whole.find("\r\n[SNRSETTINGS]\r\n") + 17;
  ASSERT_TRUE(whole.ends_with("\r\n"));
  const std::vector<std::string> rowLines = stx::files::SplitLines(whole.substr(rows));
  ASSERT_EQ(rowLines.size(), 36u);
  std::string forty = whole;
  for (int k = 0; k < 4; ++k) forty += rowLines[static_cast<std::size_t>(k)] + "\r\n";
  Damage(forty);
  ui->ClearBoxes();
  const std::string head = "В файле настроек строк приборов больше, чем приборов в таблице (36):\r\n" +
                           Path("DevTab.cfg") + "\r\nСтроки приборов 37-40 не прочитаны.\r\n" +
                           "Файл в прежнем виде сохранен как\r\n";
  ui->ExpectMsgBox(ui::Containing(head), ui::vbOK);
  const stx::Date before = stx::Now();
  ASSERT_TRUE(Start());
  const std::vector<std::string> names = CopyNames(before, stx::Now());
  ASSERT_TRUE(ui->VerifyScript());
  std::vector<std::string> boxes;
  for (const auto& box : ui->Boxes())
    if (box.prompt.find("файле настроек") != std::string::npos) boxes.push_back(box.prompt);
  ASSERT_EQ(boxes.size(), 1u) << "said once";
  const std::vector<std::string> copies = Copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(std::find(names.begin(), names.end(), copies[0]), names.end()) << copies[0];
  EXPECT_EQ(boxes[0], head + copies[0]);
  EXPECT_EQ(stx::files::ReadFileBytes(copies[0]).value_or(""), forty) << "the copy is the file byte for byte";
  EXPECT_EQ(DevRowCount(), 36);
  ui::input::Click(Main().lblMenu[0]);
  ASSERT_EQ(MainWin(), nullptr);
  const std::string now = stx::files::ReadFileBytes(Path("DevTab.cfg")).value_or("");
  EXPECT_EQ(stx::files::SplitLines(now.substr(now.find("\r\n[SNRSETTINGS]\r\n") + 17)).size(), 36u);
  EXPECT_EQ(stx::files::ReadFileBytes(copies[0]).value_or(""), forty) << "the copy left alone";
}

// A damaged file whose copy fails for a full disk: the box names the copy that could not be made, not the temporary
// file it was written through, and says why in the program's words rather than in the system's English.
TEST_F(DamagedSettings, AFailedCopyIsNamedWithTheReasonInTheProgramsWords) {
  const std::size_t glb = whole.find("GLBVALUE=");
  ASSERT_NE(glb, std::string::npos);
  Damage(whole.substr(0, glb + 12));
  ui->ClearBoxes();
  ui->ExpectMsgBox(ui::Containing("Сохранить копию файла не удалось:\r\n"), ui::vbOK);
  const stx::Date before = stx::Now();
  stx::files::LimitDiskSpace(0);
  const bool started = Start();
  stx::files::LimitDiskSpace(std::nullopt);
  const std::vector<std::string> names = CopyNames(before, stx::Now());
  ASSERT_TRUE(started);
  ASSERT_TRUE(ui->VerifyScript());
  std::string text;
  for (const auto& box : ui->Boxes())
    if (box.prompt.find("Сохранить копию") != std::string::npos) text = box.prompt;
  const std::string head = "Сохранить копию файла не удалось:\r\n";
  const std::size_t at = text.find(head);
  ASSERT_NE(at, std::string::npos);
  const std::string named = text.substr(at + head.size(), text.find("\r\n", at + head.size()) - at - head.size());
  EXPECT_NE(std::find(names.begin(), names.end(), named), names.end()) << named;
  EXPECT_NE(text.find(named + "\r\nНа диске нет свободного места.\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(".tmp"), std::string::npos) << text;
  EXPECT_EQ(text.find("No space"), std::string::npos) << text;
  SplMainM::EndSession();
  SplMainM::ResetProgramState();
}

// The program killed while it writes the copy of a damaged file: nothing of the copy stays beside the settings once
// the program has started again (before, its temporary file, the whole original, stayed for ever; the start also
// clears one an earlier edition left under a copy's name), and the next start keeps the file whole.
TEST_F(DamagedSettings, AKillInTheCopyLeavesNoTemporaryFile) {
  const std::string cut = whole.substr(0, whole.find("GLBVALUE=") + 12);
  Damage(cut);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    stx::files::HookWrites([](const std::string& path, std::string_view) {
      if (path.find("DevTab_") != std::string::npos) ::kill(::getpid(), SIGKILL);
    });
    ui->ExpectMsgBox(ui::Containing("Файл настроек поврежден"), ui::vbOK);
    Start();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed in the copy's write";
  EXPECT_TRUE(Copies().empty()) << "no copy under a copy's name";
  // The next start comes in another second, so its copy has another name than the killed one's.
  const std::time_t killedAt = std::time(nullptr);
  while (std::time(nullptr) == killedAt) std::this_thread::sleep_for(std::chrono::milliseconds(20));

  // What an earlier edition's killed copy left: a temporary of the copy's own name; beside it, a file of the
  // operator's that only looks like one.
  const std::string earlier = Path("DevTab_20240501_093000_2.cfg.0badf00d.tmp");
  const std::string others = Path("DevTab_notes.cfg.0badf00d.tmp");
  for (const std::string& path : {earlier, others}) ASSERT_TRUE(stx::files::WriteFileAtomic(path, cut));
  ui->ExpectMsgBox(ui::Containing("Файл в прежнем виде сохранен как"), ui::vbOK);
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ui->VerifyScript());
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().ends_with(".tmp")) left.push_back(e.path().string());
  EXPECT_EQ(left, std::vector<std::string>{others});
  const std::vector<std::string> copies = Copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(stx::files::ReadFileBytes(copies[0]).value_or(""), cut);
}

// What reads whole says nothing and makes no copy: the writer's own file, one whose IMPIN line holds junk within the
// line (read around), one with a key of another edition, one with a line of blanks, an empty file.
TEST_F(DamagedSettings, AFileReadWholeSaysNothing) {
  const std::size_t impin = whole.find("\r\nIMPIN=") + 8;
  std::string junk = whole;
  junk.insert(impin, "\x01\xFF\x7F=,,[x]\x80\x9A");
  std::string other = whole;
  other.insert(whole.find("\r\n") + 2, "NEWKEY=1,2\r\n   \r\n");
  struct Case {
    const char* what;
    std::string bytes;
  };
  for (const Case& c : {Case{"the writer's file", whole}, Case{"junk inside an IMPIN line", junk},
                        Case{"another edition's key and a line of blanks", other}, Case{"an empty file", ""},
                        Case{"a line at the bound", WithLine(LongKeyLine(65536))}}) {
    SCOPED_TRACE(c.what);
    Damage(c.bytes);
    ASSERT_TRUE(Start());
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_TRUE(Copies().empty());
    EXPECT_EQ(DevRowCount(), 36);
    SplMainM::ResetProgramState();
  }
}

// A second damaged start within the second of an earlier one finds that second's copy beside the file: it keeps its
// own under the next number and leaves the earlier copy as it was. Copies of earlier starts are put under every
// second the start may take, so that the start meets one whenever it comes.
TEST_F(DamagedSettings, AnEarlierCopyOfTheSameSecondIsKept) {
  const std::string cut = whole.substr(0, whole.find("GLBVALUE=") + 12);
  Damage(cut);
  const stx::Date before = stx::Now();
  const std::vector<std::string> earlier = CopyNames(before, before + 120.0 / 86400);
  for (const std::string& e : earlier) ASSERT_TRUE(stx::files::WriteFileAtomic(e, "earlier " + e));
  ui->ClearBoxes();
  ui->ExpectMsgBox(ui::Containing("Файл настроек поврежден и прочитан не полностью:\r\n" + Path("DevTab.cfg")),
                   ui::vbOK);
  ASSERT_TRUE(Start());
  const std::vector<std::string> names = CopyNames(before, stx::Now(), "_2");
  ASSERT_TRUE(ui->VerifyScript());
  for (const std::string& e : earlier) EXPECT_EQ(stx::files::ReadFileBytes(e).value_or(""), "earlier " + e);
  std::vector<std::string> kept;
  for (const std::string& copy : Copies())
    if (std::find(earlier.begin(), earlier.end(), copy) == earlier.end()) kept.push_back(copy);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(std::find(names.begin(), names.end(), kept[0]), names.end()) << kept[0];
  EXPECT_EQ(stx::files::ReadFileBytes(kept[0]).value_or(""), cut);
  EXPECT_NE(ui->Boxes()[0].prompt.find(kept[0]), std::string::npos) << ui->Boxes()[0].prompt;
}

TEST_F(StartupTest, TheLoginAndTheConditions) {
  WriteSettings({"EXECUTOR=Петров,,Сидоров"});
  ui->ExpectModal("ExecutorF", [](ui::Form& f) {
    auto& login = static_cast<ExecutorF&>(f);
    EXPECT_EQ(login.LblCaption[2].Caption(), "(версия 1.3.0)");
    EXPECT_TRUE(login.Topmost());
    EXPECT_EQ(login.InpExecutor.ListCount(), 3);  // empty entries included
    login.InpExecutor.Text("сидоров");
    ui::input::KeyOn(login.InpExecutor, ui::vbKeyReturn);
  });
  ExpectAmbient(0, {"18.26", "45", "99.04"});
  ASSERT_TRUE(SplMainM::Main(""));
  EXPECT_EQ(Cfg().Operator, "сидоров");
  EXPECT_EQ(Cfg().OperatorList, (std::vector<std::string>{"Петров", "сидоров"}));
  EXPECT_EQ(Cfg().OperatorIndex, 1);
  const SplPubV::AmbientState& air = SplPubV::Ambient();
  EXPECT_DOUBLE_EQ(air.AirTemp, 18.26);
  EXPECT_EQ(air.AirTempText, "18.3");
  EXPECT_EQ(air.AirHumidityText, "45");
  EXPECT_EQ(air.AirPressureText, "99.0");
  // The menu's "Условия" asks again; a cancel keeps values and texts.
  ExpectAmbient(1, {"1"});
  Main().MenuClick(10);
  EXPECT_EQ(air.AirTempText, "18.3");
  EXPECT_EQ(WorkType(), 1);
}

TEST_F(StartupTest, AnEmptyOperatorNameEndsTheProgramThroughTheCloseRequest) {
  ExpectLogin("");
  EXPECT_FALSE(SplMainM::Main(""));
  EXPECT_TRUE(ui::Forms().empty());
  EXPECT_EQ(MainWin(), nullptr);
  EXPECT_FALSE(SettingsExist()) << "a start that ends at the login creates no settings file";
}

// A start that ends at the login is no session of the operator's: the settings file stays byte for byte what it
// was, saved window places and odd spellings included, however the login was left.
TEST_F(StartupTest, AStartEndedAtTheLoginLeavesTheSettingsFileAsItWas) {
  struct Case {
    const char* what;
    std::function<void(ExecutorF&)> leave;
  };
  const Case cases[] = {
      {"Esc", [](ExecutorF& f) { ui::input::KeyOn(f.InpExecutor, ui::vbKeyEscape); }},
      {"an empty name, then the window closed",
       [](ExecutorF& f) {
         f.InpExecutor.Text("");
         ui::input::KeyOn(f.InpExecutor, ui::vbKeyReturn);  // refused: the window stays
         EXPECT_TRUE(f.Visible());
         EXPECT_TRUE(ui::input::Close(f));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings({"WINSTATE=0", "WINPOS=0,1200,900,9000,4000", "WINPOS=7,300,300,9000,2000",
                   "EXECUTOR=Петров,Сидоров", "RTSDELAY=33", "MAINCAPTION=Стенд   №2"});
    const auto before = stx::files::ReadFileBytes(Path("DevTab.cfg"));
    ASSERT_TRUE(before.has_value() && !before->empty());
    ui->ExpectModal("ExecutorF", [&](ui::Form& f) { c.leave(static_cast<ExecutorF&>(f)); });
    EXPECT_FALSE(SplMainM::Main(""));
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_EQ(MainWin(), nullptr);
    EXPECT_EQ(stx::files::ReadFileBytes(Path("DevTab.cfg")), before);
    SplMainM::ResetProgramState();
  }
}

// The session ended by a signal before the main window was shown, at the login or at the conditions: the settings
// file keeps the main window's place and state as the operator left them (before, the hidden window's design size
// and normal state were written over them, and the next start opened the window small); the operator who logged in
// is kept all the same. The conditions dialog's own slot keeps what it held: nothing on the first start (before,
// its design corner "WINPOS=30,0,0,5040,0" was written, and it opened in the screen's corner from then on), or the
// place it was given.
TEST_F(StartupTest, ASessionEndedBeforeTheMainWindowWasShownKeepsItsPlace) {
  struct Case {
    const char* what;
    bool atConditions;
    const char* operatorLine;  // the file's operator line after the end
    const char* dialogPlace;   // the conditions dialog's slot in the file before and after, nullptr none
  };
  for (const Case& c :
       {Case{"at the login", false, "EXECUTOR=Петров", nullptr},
        Case{"at the conditions, first start", true, "EXECUTOR=Петров,Иванов", nullptr},
        Case{"at the conditions, its place saved", true, "EXECUTOR=Петров,Иванов", "WINPOS=30,2400,1800,6000,0"}}) {
    SCOPED_TRACE(c.what);
    WinPos() = {};  // as a new process has it: the slots come from the file alone
    std::vector<std::string> start{"WINSTATE=2", "WINPOS=0,1200,900,9000,4000", "EXECUTOR=Петров"};
    if (c.dialogPlace) start.push_back(c.dialogPlace);
    WriteSettings(start);
    if (c.atConditions) {
      ExpectLogin("Иванов");
      ui->ExpectModal("InpPrmF", [](ui::Form&) { SplMainM::EndSession(); });
    } else {
      ui->ExpectModal("ExecutorF", [](ui::Form&) { SplMainM::EndSession(); });
    }
    EXPECT_FALSE(SplMainM::Main(""));
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_EQ(MainWin(), nullptr);
    const std::vector<std::string> lines =
        stx::files::SplitLines(stx::files::ReadText1251(Path("DevTab.cfg")).value_or(""));
    auto has = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("WINSTATE=2"));
    EXPECT_TRUE(has("WINPOS=0,1200,900,9000,4000"));
    EXPECT_TRUE(has(c.operatorLine)) << "the settings were written";
    const auto slot30 =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("WINPOS=30,"); });
    if (c.dialogPlace) {
      EXPECT_TRUE(has(c.dialogPlace));
    } else {
      EXPECT_TRUE(slot30 == lines.end()) << *slot30;
    }
    SplMainM::ResetProgramState();
  }
}

TEST_F(StartupTest, ASecondCopyIsOfferedOnlyTheViewOnlyMode) {
  const int other = ::open(SplMainM::InstanceLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_SH), 0);  // another running copy
  const ui::TextMatch question = ui::Exactly("Один экземпляр программы уже работает!\r\n   Запустить ее в режиме просмотра?");
  ui->ExpectMsgBox(question, ui::vbNo).WithTitle(ui::Exactly("Запуск программы стендикс"));
  EXPECT_FALSE(SplMainM::Main(""));
  EXPECT_TRUE(ui::Forms().empty());

  ui->ExpectMsgBox(question, ui::vbYes);
  ASSERT_TRUE(Start("t", false));
  EXPECT_TRUE(SplMainM::ViewOnlyMode());
  EXPECT_FALSE(SplMainM::TestMode());
  EXPECT_EQ(Main().BackColor(), 0xE0E0E0);
  SplMainM::ResetProgramState();

  // A view-only start is not asked.
  EXPECT_TRUE(Start("V", false));
  SplMainM::ResetProgramState();
  ::close(other);
  // The only copy: nothing asked, and its own lock keeps a later copy out.
  ASSERT_TRUE(Start());
  EXPECT_TRUE(SplMainM::OtherCopyRunning() == false);
  const int probe = ::open(SplMainM::InstanceLockPath().c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
  ::close(probe);
}

// Copies of the program in child processes, each asking OtherCopyRunning once the test lets them go and running
// on (holding its lock) until the test ends it. Answers: '1' another copy runs, '0' the copy is alone.
class Copies {
 public:
  explicit Copies(int n) {
    if (::pipe(go_) != 0 || ::pipe(answers_) != 0) return;
    for (int i = 0; i < n; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) Child();
      if (pid > 0) pids_.push_back(pid);
    }
    ::close(go_[0]);
    ::close(answers_[1]);
  }
  ~Copies() {
    End();
    if (go_[1] >= 0) ::close(go_[1]);
    ::close(answers_[0]);
  }
  // Lets every copy ask at the same moment; the answers in the order they came.
  std::string Go() {
    ::close(go_[1]);
    go_[1] = -1;
    std::string answers;
    char c = 0;
    while (answers.size() < pids_.size() && ::read(answers_[0], &c, 1) == 1) answers += c;
    return answers;
  }
  // Ends every copy; its lock goes with it.
  void End() {
    for (pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    pids_.clear();
  }
  std::size_t Count() const { return pids_.size(); }

 private:
  [[noreturn]] void Child() {
    ::close(go_[1]);
    ::close(answers_[0]);
    char c = 0;
    while (::read(go_[0], &c, 1) > 0) {}
    const char answer = SplMainM::OtherCopyRunning() ? '1' : '0';
    if (::write(answers_[1], &answer, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  int go_[2] = {-1, -1}, answers_[2] = {-1, -1};
  std::vector<pid_t> pids_;
};

// Copies started at the same moment: one of them, and only one, runs as the only copy; all others are offered
// the view-only mode.
TEST_F(StartupTest, OfCopiesStartedTogetherExactlyOneIsAlone) {
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Copies copies(4);
    ASSERT_EQ(copies.Count(), 4u);
    const std::string answers = copies.Go();
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(std::count(answers.begin(), answers.end(), '0'), 1) << answers;
  }
}

// A copy running for viewing counts as a running copy: when the first copy ends before it, the next copy is still
// not alone; only when no copy runs is the next one alone.
TEST_F(StartupTest, EveryRunningCopyCountsAlsoOneThatOnlyViews) {
  Copies first(1);
  ASSERT_EQ(first.Go(), "0");
  Copies second(1);
  ASSERT_EQ(second.Go(), "1");
  first.End();
  Copies third(1);
  EXPECT_EQ(third.Go(), "1") << "the second copy still runs";
  third.End();
  second.End();
  Copies fourth(1);
  EXPECT_EQ(fourth.Go(), "0");
  fourth.End();
  EXPECT_FALSE(SplMainM::OtherCopyRunning());
}

TEST_F(StartupTest, ASavedRectangleIsMovedBackOntoTheScreen) {
  ui->SetScreen(1280, 1024, 15);  // 19200 x 15360 twips
  WriteSettings({"WINPOS=0,5000,14000,40000,3000"});
  ASSERT_TRUE(Start());
  EXPECT_EQ(Main().Left(), 0);
  EXPECT_EQ(Main().Width(), 19200);
  EXPECT_EQ(Main().Top(), 15360 - 3000);
  EXPECT_EQ(Main().Height(), 3000);
  EXPECT_EQ(WinPos()[0].Width, 19200);
  EXPECT_EQ(WinPos()[0].Top, 15360 - 3000);
}

TEST_F(StartupTest, AMaximisedWindowKeepsItsStateAndNotItsRectangle) {
  WriteSettings({"WINSTATE=2", "WINPOS=0,100,100,40000,3000"});
  ASSERT_TRUE(Start());
  EXPECT_EQ(Main().WindowState(), ui::vbMaximized);
  EXPECT_EQ(WinPos()[0].Width, 40000);
}

TEST_F(StartupTest, ACloseDuringAPauseIsRefusedButTheSessionsEndIsNot) {
  WriteSettings({});
  ASSERT_TRUE(Start());
  bool closed = true;
  ui::Post([&] { closed = ui::input::Close(Main()); });
  // The pause would last a minute; ended by the close it returns at once. Half a minute leaves a loaded machine
  // all the time it may take.
  const auto t0 = std::chrono::steady_clock::now();
  SrvTmOut::Pause(60000);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
  EXPECT_FALSE(closed) << "the close came while the pause ran, and was refused";
  EXPECT_EQ(TmPeriod(), 0);
  ASSERT_NE(MainWin(), nullptr);
  EXPECT_TRUE(Main().IsLoaded());

  for (int mode : {ui::vbAppWindows}) {
    ui::Post([&, mode] { closed = Main().Unload(mode); });
    const auto t1 = std::chrono::steady_clock::now();
    SrvTmOut::Pause(60000);
    EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::seconds(30));
    EXPECT_TRUE(closed);
  }
  EXPECT_EQ(MainWin(), nullptr);
  EXPECT_TRUE(ui::Forms().empty());
}

TEST_F(StartupTest, ShutdownSavesTheSettingsAndReleasesEverything) {
  WriteSettings({"WINSTATE=0"});
  ASSERT_TRUE(Start());
  Cfg().RtsDelay = 33;
  Main().Move(600, 700, 12000, 6000);
  EXPECT_TRUE(ui::input::Close(Main()));
  EXPECT_EQ(MainWin(), nullptr);
  EXPECT_TRUE(ui::Forms().empty());
  EXPECT_EQ(DevTablePtr(), nullptr);
  EXPECT_EQ(DevRowCount(), 0);
  EXPECT_EQ(CurDev(), nullptr);
  // The file loads again with what was set.
  Cfg().RtsDelay = 20;
  ASSERT_TRUE(CfgSaveM::LoadConfig());
  EXPECT_EQ(Cfg().RtsDelay, 33);
  EXPECT_EQ(WinPos()[0].Left, 600);
  EXPECT_EQ(WinPos()[0].Width, 12000);
  // The next copy may start.
  EXPECT_FALSE(SplMainM::OtherCopyRunning());
}

TEST_F(StartupTest, TheBusyFlagDisablesTheMainWindow) {
  ASSERT_TRUE(Start());
  SplMainM::SetBusy(true);
  SplMainM::SetBusy(true);
  EXPECT_FALSE(Main().Enabled());
  SplMainM::SetBusy(false);
  EXPECT_TRUE(Main().Enabled());
  SplMainM::SetMainColor(true);
  EXPECT_EQ(Main().BackColor(), 0xC0C040);
  SplMainM::SetMainColor(false);
  EXPECT_EQ(Main().BackColor(), 0xC00000);
}

}  // namespace
}  // namespace apptest
