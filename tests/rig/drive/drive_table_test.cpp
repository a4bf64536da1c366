// The converter's table on the row editor the pump window lends: the two pages, the refresh of the commands, the
// operator's edits and commands, against a simulated pDrive converter on a pseudo-terminal.
#include "drive_fixture.h"
#include "sim/drives/drives.h"

namespace drivetest {
namespace {

using stx::sim::PDriveSim;

const char* const kLinkFailed = "Ошибка связи с насосом!";
const char* const kTitleFreq = "Управление насосом - FrequencyLet";

class TableTest : public DriveLineTest {
 protected:
  // Connected with the table lent, the control page shown.
  void Connected(bool running, double hz = 40, const std::string& line = DirectLine(1)) {
    sim.Motor().SetFrequency(hz);
    sim.Motor().SetRunning(running);
    Make(line);
    Lend(*drive);
    drive->SetConnection();
    sim.ClearFrames();
  }
  std::vector<std::string> Enabled() const {
    std::vector<std::string> out;
    for (int16_t i = 0; i < table->CmdCount(); ++i)
      if (table->CmdEnabled(i)) out.push_back(table->CmdCaption(i));
    return out;
  }
  // The frames the converter got, without their check characters.
  std::vector<std::string> Bodies() const {
    std::vector<std::string> out;
    for (const auto& f : sim.Frames()) out.push_back(f.substr(0, f.size() - 2));
    return out;
  }
  void Settings() {
    Press("Параметры");
    ASSERT_EQ(drive->TabType(), 1);
  }
  PDriveSim sim{kDriveCom, 1};
  // A starved converter's thread, or bytes late through the terminal, do not run out the line's time-outs.
  simtest::HeldPeer held{sim};
};

TEST_F(TableTest, TheControlPage) {
  Connected(true);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Частота вращения ", "Заданный расход", "Реальный расход"}));
  EXPECT_EQ(Commands(), (std::vector<std::string>{"Стоп", "Установить", "Выше", "Ниже", "Держать", "Параметры"}));
  EXPECT_FALSE(table->CanEdit(Row("Реальный расход")));
  EXPECT_TRUE(table->CanEdit(Row("Заданный расход")));
  EXPECT_EQ(table->Text(Row("Заданный расход")), "");
  EXPECT_TRUE(table->VarDsc(0).IsArray()) << "a list of 20, 30, 40, 50";
}

TEST_F(TableTest, WithTwoConvertersTheSelectorComesFirstAndATypedNameRenames) {
  SplPubV::CreateDrives(2);  // no objects: this one stands for converter 1
  Connected(true);
  drive->DrvIndex(0);
  drive->TabType(1);
  drive->TabType(0);
  ASSERT_EQ(Titles().front(), "Част. преобразователь");
  EXPECT_EQ(table->Text(0), "Насос") << "its own name, from the names of the converters";
  Type(0, "Верхний");
  EXPECT_EQ(drive->DrvName(), "Верхний");
  EXPECT_EQ(SplPubV::Drives().DriveNames, (std::vector<std::string>{"Верхний", "Част. пр. №2"}));
  EXPECT_EQ(table->Text(0), "Верхний");
  // A name from the list is a choice of another converter: the pump window's, not a rename.
  Type(0, "Част. пр. №2");
  EXPECT_EQ(drive->DrvName(), "Верхний");
}

TEST_F(TableTest, TheCommandsFollowTheStateAndTheRunMode) {
  Connected(true);
  struct Case {
    const char* what;
    std::function<void(DriveC&)> set;
    std::vector<std::string> enabled;
    bool tableEnabled;
  };
  const Case cases[] = {
      {"set-up, running", [](DriveC& d) { d.FlowSts(0); }, {"Стоп", "Выше", "Ниже", "Держать", "Параметры"}, true},
      {"monitor, running", [](DriveC& d) { d.FlowSts(1); }, {"Стоп", "Установить", "Выше", "Ниже", "Держать"}, true},
      {"monitor, regulating",
       [](DriveC& d) {
         d.NeedOutlay(10);
         d.SetOutlayFlag(2);
       },
       {"Установить"},
       true},
      // In a run the table is disabled whole; the commands keep the states of the running converter.
      {"a run", [](DriveC& d) { d.FlowSts(2); }, {"Стоп", "Выше", "Ниже", "Держать"}, false},
      {"link closed, set-up",
       [](DriveC& d) {
         d.FlowSts(0);
         d.COMportSts(0);
       },
       {"Стоп", "Параметры"},
       true},
      {"link closed, monitor", [](DriveC& d) { d.FlowSts(1); }, {}, true},
  };
  for (const Case& c : cases) {
    c.set(*drive);
    EXPECT_EQ(Enabled(), c.enabled) << c.what;
    EXPECT_EQ(table->Enabled(), c.tableEnabled) << c.what;
  }
  // A converter the run manager never gave a mode (-1) cannot open its settings.
  drive = std::make_shared<DriveC>();
  drive->ObjStr("|", DirectLine(1));
  Lend(*drive);
  drive->SetConnection();
  EXPECT_EQ(drive->FlowSts(), -1);
  EXPECT_FALSE(table->CmdEnabled(Cmd("Параметры")));
  drive->FlowSts(-1);
  EXPECT_EQ(drive->FlowSts(), 0) << "stored clamped";
  EXPECT_TRUE(table->CmdEnabled(Cmd("Параметры")));
}

TEST_F(TableTest, TheSettingsPageClosesTheLinkAndShowsEverySetting) {
  Connected(true);
  windowSteps.clear();
  Settings();
  EXPECT_EQ(drive->COMportSts(), 0);
  EXPECT_EQ(windowSteps, (std::vector<bool>{false, true}));
  EXPECT_EQ(Titles(),
            (std::vector<std::string>{"Тип част. пр.", "Способ подключения", "Тип связи", "COM-порт", "Сетевой адрес",
                                      "Скорость связи", "Длина слова", "Число стоп-бит", "Ожидание ответа (мс)",
                                      "Межбайтовая задержка", "Повторений запроса", "Мин. частота", "Макс. частота",
                                      "Погрешность (%)", "Коэф. Beta", "Коэф. Gamma", "Компенсация"}));
  EXPECT_EQ(Commands(), (std::vector<std::string>{"Принять", "Закрыть"}));
  const std::vector<std::string> texts = {"pDrive", "Напрямую", "RS-232", std::to_string(kDriveCom),
                                          "1",      "9600",     "8",      "1",
                                          "300",    "20",       "1",      "18",
                                          "50",     "1",        "3.7",    "0.027",
                                          "Квадрат"};
  for (int16_t i = 0; i < static_cast<int16_t>(texts.size()); ++i) EXPECT_EQ(table->Text(i), texts[i]) << i;
  EXPECT_EQ(Enabled(), (std::vector<std::string>{"Принять", "Закрыть"}));
}

TEST_F(TableTest, EachSettingRowTakesWhatItsRuleAllows) {
  Connected(false);
  Settings();
  struct Case {
    const char* row;
    const char* typed;
    const char* shown;  // the row afterwards
    std::function<double()> setting;
    double expected;
  };
  const auto& s = drive->Setup();
  const Case cases[] = {
      {"Тип част. пр.", "ABB", "ABB", [&] { return s.ModeDrv; }, 2},
      {"Тип связи", "RS-485", "RS-485", [&] { return s.LinkKind; }, 1},
      {"Сетевой адрес", "5", "5", [&] { return s.NetAddr; }, 5},
      {"Скорость связи", "5000", "4800", [&] { return s.Baud; }, 4800},
      {"Число стоп-бит", "1.4", "1.5", [&] { return s.StopBits; }, 1.5},
      {"Длина слова", "9", "8", [&] { return s.DataBits; }, 8},
      {"Длина слова", "6", "6", [&] { return s.DataBits; }, 6},
      {"Ожидание ответа (мс)", "10", "20", [&] { return s.ReplyTm; }, 20},
      {"Межбайтовая задержка", "-3", "20", [&] { return s.InterTm; }, 20},
      {"Межбайтовая задержка", "35", "35", [&] { return s.InterTm; }, 35},
      {"Повторений запроса", "9", "5", [&] { return s.RepeatCount; }, 5},
      {"Повторений запроса", "0", "1", [&] { return s.RepeatCount; }, 1},
      {"Мин. частота", "12", "12", [&] { return s.Fmin; }, 12},
      {"Макс. частота", "45.5", "45.5", [&] { return s.Fmax; }, 45.5},
      {"Коэф. Gamma", "0", "0", [&] { return s.Gamma; }, 0},
      {"Коэф. Beta", "-1", "-1", [&] { return s.Beta; }, -1},
      {"Погрешность (%)", "2", "2", [&] { return s.Tolerance; }, 0.01},  // only through "Принять"
      {"Компенсация", "Корень", "Корень", [&] { return s.Comp; }, 2},
  };
  for (const Case& c : cases) {
    Type(Row(c.row), c.typed);
    EXPECT_EQ(table->Text(Row(c.row)), c.shown) << c.row << " " << c.typed;
    EXPECT_DOUBLE_EQ(c.setting(), c.expected) << c.row << " " << c.typed;
  }
  EXPECT_EQ(drive->CommDev()->BaudRate(), 4800);
  EXPECT_EQ(drive->CommDev()->DataBits(), 6);
  EXPECT_EQ(drive->CommDev()->TimeOut(), 20);
  EXPECT_TRUE(drive->Changed());

  // The protocol brings its data bits to the row and the line; without a protocol nothing can be accepted.
  Type(Row("Тип част. пр."), "pDrive");
  EXPECT_EQ(table->Text(Row("Длина слова")), "7");
  EXPECT_EQ(drive->CommDev()->DataBits(), 7);
  Type(Row("Тип част. пр."), "Отсутствует");
  EXPECT_FALSE(table->CmdEnabled(Cmd("Принять")));
  // The connection kind names the port row.
  Type(Row("Способ подключения"), "Через ЗЛМ");
  EXPECT_EQ(s.ConKind, 1);
  EXPECT_GE(Row("Канал связи "), 0);

  // Refused: negative frequencies and tolerance, ports and addresses below 1; the row keeps its value.
  const std::pair<const char*, const char*> refused[] = {
      {"Мин. частота", "-1"}, {"Макс. частота", "-0.5"}, {"Погрешность (%)", "-2"},
      {"Коэф. Gamma", "-1"},  {"Сетевой адрес", "0"},    {"Канал связи ", "0"},
  };
  for (auto [row, typed] : refused) {
    const std::string before = table->Text(Row(row));
    const std::string line = drive->ObjStr("|");
    Type(Row(row), typed);
    EXPECT_TRUE(Part<ui::TextBox>(*table, "EditVal").Visible()) << row << ": the edit stays open";
    table->EndEdit(false);
    EXPECT_EQ(table->Text(Row(row)), before) << row;
    EXPECT_EQ(drive->ObjStr("|"), line) << row;
  }
}

TEST_F(TableTest, CloseAsksWhetherToKeepTheChanges) {
  Connected(false);
  const std::string before = drive->ObjStr("|");
  Settings();
  Press("Закрыть");  // no change: no question
  EXPECT_TRUE(ui->Boxes().empty());

  Connected(false);
  Settings();
  Type(Row("Способ подключения"), "Через ЗЛМ");
  Type(Row("Скорость связи"), "19200");
  Type(Row("Мин. частота"), "10");
  Type(Row("Погрешность (%)"), "3");
  ui->ExpectMsgBox(ui::Exactly("Сохранить изменения настроек?"), ui::vbNo);
  Press("Закрыть");
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbYesNo | ui::vbQuestion);
  EXPECT_EQ(drive->ObjStr("|"), before) << "every setting back, the connection kind too";
  EXPECT_EQ(drive->CommDev()->BaudRate(), 9600);
  // Put back, the settings are no change to save: the next "Насос" connects without a word of one.
  EXPECT_FALSE(drive->Changed());
  Lend(*drive);
  drive->SetConnection();
  EXPECT_EQ(drive->TabType(), 0) << "connected with the settings put back";

  drive->TabType(0);
  Settings();
  Type(Row("Способ подключения"), "Через ЗЛМ");
  Type(Row("Погрешность (%)"), "3");
  ui->ExpectMsgBox(ui::Exactly("Сохранить изменения настроек?"), ui::vbYes);
  Press("Закрыть");
  EXPECT_EQ(drive->Setup().ConKind, 1);
  EXPECT_DOUBLE_EQ(drive->Setup().Tolerance, 0.01) << "the tolerance changes only through \"Принять\"";
}

// With two converters the settings page has the selector too: a name typed there goes back with every other setting
// when "Закрыть" is answered No, in the converters' names as well.
TEST_F(TableTest, CloseAnsweredNoPutsBackTheNameTypedIntoTheSelector) {
  SplPubV::CreateDrives(2);  // no objects: this one stands for converter 1
  Connected(false);
  drive->DrvIndex(0);
  const std::string before = drive->ObjStr("|");
  Settings();
  ASSERT_EQ(Titles().front(), "Част. преобразователь");
  Type(0, "Верхний");
  ASSERT_EQ(drive->DrvName(), "Верхний");
  Type(Row("Скорость связи"), "19200");
  ui->ExpectMsgBox(ui::Exactly("Сохранить изменения настроек?"), ui::vbNo);
  Press("Закрыть");
  EXPECT_EQ(drive->DrvName(), "Насос");
  EXPECT_EQ(SplPubV::Drives().DriveNames, (std::vector<std::string>{"Насос", "Част. пр. №2"}));
  EXPECT_EQ(drive->ObjStr("|"), before);
}

TEST_F(TableTest, AcceptConnectsWithTheNewSettingsAndTellsToSaveThem) {
  Connected(true);
  Settings();
  Type(Row("Погрешность (%)"), "2.5");
  ui->ExpectMsgBox(ui::Exactly("Параметры управления частотным преобразователем были изменены.\r\nЧтобы не потерять "
                               "новые настройки в случае аварийного завершения программы,\r\nперейдите на экран "
                               "\"Приборы\" и сохраните конфигурационный файл."),
                   ui::vbOK);
  Press("Принять");
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbSystemModal);
  EXPECT_EQ(ui->Boxes().back().title.find("Управление насосом"), std::string::npos) << "no title of its own";
  EXPECT_DOUBLE_EQ(drive->Setup().Tolerance, 0.025);
  EXPECT_EQ(drive->TabType(), 0);
  EXPECT_FALSE(drive->Changed());
  // Settings that do not connect: the settings page again, and no word of saving.
  Settings();
  Type(Row("Мин. частота"), "12");
  ui->ExpectMsgBox(ui::Containing("3.7 > 3.464 = Sqrt(12)"), ui::vbOK);
  Press("Принять");
  EXPECT_EQ(drive->TabType(), 1);
}

TEST_F(TableTest, APageOfNoKindIsAnInternalError) {
  Connected(true);
  ui->ExpectMsgBox(ui::Exactly("mTabType = -1\r\nЭтого не может быть никогда!\r\nЗАПОМНИТЕ, ПОЖАЛУЙСТА, КАК ЭТО "
                               "СЛУЧИЛОСЬ,\r\n И ОБРАТИТЕСЬ К РАЗРАБОТЧИКУ!\r\n"),
                   ui::vbOK)
      .WithTitle(ui::Exactly("Управление насосом - Let TabType"));
  drive->TabType(-5);
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbCritical | ui::vbSystemModal);
  EXPECT_EQ(drive->TabCtrl(), nullptr) << "the table is let go";
  EXPECT_EQ(drive->TabType(), -1);
  EXPECT_EQ(drive->FlowSts(), 0);
  EXPECT_EQ(drive->COMportSts(), 0);
  // A page built again needs a table lent again; without one nothing is built.
  drive->TabType(0);
  EXPECT_EQ(drive->TabType(), -1);
}

TEST_F(TableTest, NeededFlow) {
  Connected(true);
  Type(Row("Заданный расход"), "-3");
  EXPECT_DOUBLE_EQ(drive->NeedOutlay(), 0);
  EXPECT_EQ(table->Text(Row("Заданный расход")), "0");
  Type(Row("Заданный расход"), "12.5");
  EXPECT_DOUBLE_EQ(drive->NeedOutlay(), 12.5);
  drive->NeedOutlay(12.345678);
  EXPECT_EQ(table->Text(Row("Заданный расход")), "12.346");
  drive->NeedOutlay(-1);
  EXPECT_EQ(table->Text(Row("Заданный расход")), "");
  EXPECT_DOUBLE_EQ(drive->NeedOutlay(), 0);
}

TEST_F(TableTest, TheFrequencyRowAndHigherLower) {
  Connected(true, 40);
  Type(Row("Частота вращения "), "37.5");
  EXPECT_EQ(Bodies(), (std::vector<std::string>{"0101003750"}));
  EXPECT_EQ(table->Text(Row("Частота вращения ")), "37.5");
  // Not a number: refused without a word.
  sim.ClearFrames();
  Type(Row("Частота вращения "), "abc");
  EXPECT_TRUE(Part<ui::TextBox>(*table, "EditVal").Visible());
  table->EndEdit(false);
  EXPECT_TRUE(sim.Frames().empty());

  // At fmax "Выше" does nothing, just below it gives fmax; at fmin "Ниже" does nothing.
  Type(Row("Частота вращения "), "50");
  sim.ClearFrames();
  Press("Выше");
  EXPECT_TRUE(sim.Frames().empty());
  Type(Row("Частота вращения "), "49.8");
  Press("Выше");
  EXPECT_DOUBLE_EQ(drive->SetFrequency(), 50);
  Press("Ниже");
  EXPECT_DOUBLE_EQ(drive->SetFrequency(), 49.5);
  Type(Row("Частота вращения "), "18");
  sim.ClearFrames();
  Press("Ниже");
  EXPECT_TRUE(sim.Frames().empty());

  // A write that fails is told; the row keeps the set frequency.
  sim.SetSilent(1);
  ui->ExpectMsgBox(ui::Exactly(kLinkFailed), ui::vbOK).WithTitle(ui::Exactly(kTitleFreq));
  Press("Выше");
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbSystemModal);
  sim.SetSilent(1);
  ui->ExpectMsgBox(ui::Exactly(kLinkFailed), ui::vbOK).WithTitle(ui::Exactly(kTitleFreq));
  Type(Row("Частота вращения "), "30");
  table->EndEdit(false);
}

// The operator's keys on the frequency cell: a single click opens its editor with the old text selected, so digits
// typed then replace it and Enter sends them; Enter pressed first closes the editor on the old frequency, and digits
// typed after it reach no editor and send nothing.
TEST_F(TableTest, TheFrequencyCellTakesTheDigitsTypedAfterItsClick) {
  Connected(true, 40);
  const int16_t row = Row("Частота вращения ");
  auto& box = Part<ui::TextBox>(*table, "EditVal");
  ASSERT_TRUE(ui::input::Click(Part(*table, "lblValue", row)));
  ASSERT_TRUE(box.Visible());
  ui::input::Type(host, "35");
  ui::input::Key(host, ui::vbKeyReturn);
  EXPECT_FALSE(box.Visible());
  EXPECT_EQ(Bodies(), (std::vector<std::string>{"0101003500"}));
  EXPECT_DOUBLE_EQ(drive->SetFrequency(), 35);

  sim.ClearFrames();
  ASSERT_TRUE(ui::input::Click(Part(*table, "lblValue", row)));
  ui::input::Key(host, ui::vbKeyReturn);
  EXPECT_FALSE(box.Visible());
  ui::input::Type(host, "25");
  EXPECT_TRUE(sim.Frames().empty());
  EXPECT_DOUBLE_EQ(drive->SetFrequency(), 35);
  EXPECT_EQ(table->Text(row).find("25"), std::string::npos) << table->Text(row);
}

TEST_F(TableTest, HoldAndItsColour) {
  Connected(true);
  Press("Держать");
  EXPECT_TRUE(drive->HoldFlag());
  EXPECT_EQ(table->CmdColorBk(Cmd("Держать")), 0xFF);
  drive->HoldOutlay(7.5);
  EXPECT_DOUBLE_EQ(drive->HoldOutlay(), 7.5);
  Press("Держать");
  EXPECT_FALSE(drive->HoldFlag());
  EXPECT_DOUBLE_EQ(drive->HoldOutlay(), 0) << "each switch clears the flow to hold";
  EXPECT_EQ(table->CmdColorBk(Cmd("Держать")), table->ColorCmdBk());
  drive->HoldOutlay(3);
  EXPECT_DOUBLE_EQ(drive->HoldOutlay(), 0) << "taken only while holding";
  // A page build ends the hold.
  Press("Держать");
  Settings();
  EXPECT_FALSE(drive->HoldFlag());
}

}  // namespace
}  // namespace drivetest
