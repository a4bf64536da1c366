// The starter settings that scripts/run.sh gives a newcomer's first run on the simulated rig
// (scripts/simrig-settings.cfg, turned into code page 1251 with CR LF line ends as run.sh does): they are what the
// program's own writer writes for them, and with them alone the built-in rig's meters connect, a flow runs and K
// and P are fitted and written, and a meter runs against the scales, without configuring anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/cfgsavem.h"
#include "rig/windows/relmodf.h"
#include "rig/windows/rulf.h"
#include "rig/windows/weightf.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 197;
constexpr int kDevCom = 198;
// The reference meter's row and the scales' row: the reference meter's group comes first, so that the run's flow,
// its display line and the pump's flow regulation follow the reference meter, not the scales.
constexpr int kRefRow = 8;
constexpr int kScalesRow = 25;

class Starter : public RigProgram {
 protected:
  Starter() : RigProgram(kCounterCom, kDevCom) {}
  void WriteStartSettings() override {
    starter = StarterLines();
    WriteSettingsFile(starter);
  }
  // The lines of the device rows of a settings file, from the one after the section's title.
  static std::vector<std::string> Rows(const std::vector<std::string>& lines) {
    auto it = std::find(lines.begin(), lines.end(), "[SNRSETTINGS]");
    return it == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, lines.end());
  }

  std::vector<std::string> starter;
};

TEST_F(Starter, TheFileIsWhatTheProgramsWriterWritesForIt) {
  ASSERT_TRUE(CfgSaveM::SaveConfig());
  const std::optional<std::string> text = stx::files::ReadText1251(Path("DevTab.cfg"));
  ASSERT_TRUE(text);
  const std::vector<std::string> saved = stx::files::SplitLines(*text);
  for (const std::string& line : starter) {
    if (line.empty() || line == "[SNRSETTINGS]") break;
    EXPECT_NE(std::find(saved.begin(), saved.end(), line), saved.end()) << line;
  }
  const std::vector<std::string> rows = Rows(starter), savedRows = Rows(saved);
  ASSERT_GE(savedRows.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(savedRows[i], rows[i]) << "row " << i + 1;
}

// The rows that are on are the meters the newcomer connects, each with the simulated meter's 100 pulses a litre;
// the other meters of the rig are off until the operator turns them on: every run gives one record per connected
// meter, each with the meter's own error (a row left on at 1 pulse a litre read near 10000 % and wrote a record
// without a device name).
TEST_F(Starter, ANewcomersFirstRunConnectsRunsAndFitsWithoutConfiguring) {
  EXPECT_EQ(Row(1).EntryName(), "GT10");
  EXPECT_EQ(Row(kRefRow).TmlNum(), 1) << "the reference meter";
  const std::vector<int> meters{1, 3, 4};
  for (int row = 1; row < static_cast<int>(DevRows().size()); ++row) {
    if (!DevRows()[static_cast<size_t>(row)]) continue;
    const bool on = std::find(meters.begin(), meters.end(), row) != meters.end();
    if (row != kScalesRow && row != kRefRow) {
      EXPECT_EQ(Row(row).GrNum(), on ? 1 : 0) << "row " << row;
    }
    if (Row(row).GrNum() != 0) {
      EXPECT_EQ(Row(row).ImpulseWOutVal(), 100) << "row " << row;
    }
  }
  Cfg().MainInterval = 60;
  Cfg().RunCount = 1;
  for (int row : meters) {
    SelectDevice(row);
    Tool(DevCmdM::kConnect);
    ASSERT_NE(Row(row).Connected(), 0) << "row " << row;
  }
  EXPECT_EQ(Cfg().WaitWeight, 5) << "the simulated scales settle at once";
  rig->Pump()->SetRunning(true);
  OpenPumpPanel();
  if (HasFatalFailure()) return;
  size_t records = 0;
  for (double hz : {20.0, 45.0}) {
    TypeFrequency(hz);
    if (HasFatalFailure()) return;
    Command(SplMngF::kRun);
    // The scales row is the reference of group 2, which runs with the others: its tank is weighed too.
    ui->ExpectMsgBox(ui::Exactly("Показания весов считаны.\r\nПовторить взвешивание?"), ui::vbNo);
    ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
    ASSERT_TRUE(ToTheEnd());
    for (int row : meters)
      EXPECT_NEAR(Row(row).ErrCur(), InjectedErrorPercent(row, rig->Loop().Flow()), 0.05) << hz << " Hz, row " << row;
    records += meters.size();
    EXPECT_EQ(Journal().size(), records) << "one record per connected meter";
    Command(SplMngF::kSetup);
  }
  Menu(3);
  SelectDevice(1);
  auto* results = dynamic_cast<SplListF*>(AppWindows::Results().get());
  ASSERT_NE(results, nullptr);
  ASSERT_TRUE(input::Click(results->lblTtl[SplListF::kWrite]));
  EXPECT_NEAR(rig->EmMeter(1)->HoldingFloat(0xC002), 1 / 1.018, 1e-3) << "K written into the GT10";
}

// The flow of a run and of the monitor is the reference meter's: the run manager's display line shows it as "Q" while
// the run counts, and the pump's regulation, which follows the first row of the run table, brings the flow to the
// flow asked for (with the scales' row first, the line showed the scales' 0 and the regulation ended in "Нет
// расхода." while the flow was there).
TEST_F(Starter, TheRunLineAndTheRegulationFollowTheReferenceMetersFlow) {
  Cfg().MainInterval = 30;
  Cfg().RunCount = 1;
  rig->Pump()->SetRunning(true);
  OpenPumpPanel();
  if (HasFatalFailure()) return;
  EXPECT_EQ(Mng().MainRefRow(), kRefRow) << "the reference meter's group comes first";
  TypeFrequency(22);
  if (HasFatalFailure()) return;
  const double lpm = rig->Loop().Flow();
  ASSERT_GT(lpm, 100);
  // The starter's meters are on and not yet connected: the run names them and records none of them.
  ui->ExpectMsgBox(ui::Containing("\r\nGT10, GT77, PEL\r\n"), ui::vbOK).WithTitle(ui::Exactly("Запуск"));
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  // The flow the line shows; a second's counts taken a tick late on a loaded machine make it a quarter too high in
  // the run's first seconds, never 0.
  const auto shownQ = [this] {
    const std::string line = Mng().lblTimer.Caption();
    const size_t at = line.find("Q = ");
    EXPECT_NE(at, std::string::npos) << line;
    return at == std::string::npos ? 0.0 : stx::Val(line.substr(at + 4));
  };
  for (int s = 0; s < 5; ++s) Marker();
  EXPECT_NEAR(shownQ(), lpm, lpm * 0.3) << Mng().lblTimer.Caption();
  EXPECT_NEAR(SelectedDrive()->RealOutlay(), lpm, lpm * 0.3) << "the pump is told the reference's flow";
  ui->ExpectMsgBox(ui::Exactly("Показания весов считаны.\r\nПовторить взвешивание?"), ui::vbNo);
  // No row of the run names a meter: the end says that nothing is recorded, and asks nothing.
  ui->ExpectMsgBox(ui::Exactly("Результаты в протокол не заносятся: ни одна строка проливки не указывает прибор с "
                               "результатом измерения."),
                   ui::vbOK)
      .WithTitle(ui::Exactly("Протокол проливок"));
  ASSERT_TRUE(ToTheEnd());
  // At the end, the flow over the run's whole work time.
  EXPECT_NEAR(shownQ(), lpm, lpm * 0.01) << Mng().lblTimer.Caption();

  // The monitor shows the flow; the regulation asked for another one brings the pump to it.
  const int starts = rig->Unit().StartCount();
  Command(SplMngF::kMonitor);
  ASSERT_TRUE(PumpUntil([&] { return rig->Unit().StartCount() > starts; })) << "the monitor did not start the unit";
  ui->ClearBoxes();
  constexpr double kWanted = 200;
  TypeIntoPump("Заданный расход", kWanted);
  if (HasFatalFailure()) return;
  PressPump("Установить");
  if (HasFatalFailure()) return;
  DriveC* drive = SelectedDrive();
  ASSERT_NE(drive->OutlayFlag(), 0) << "the regulation did not start";
  // A monitor cycle to its end and the next one started: the converter is told the cycle's flow.
  const auto cycle = [this] {
    const int next = Mng().MonCycles() + 1, started = rig->Unit().StartCount();
    rig->Unit().AdvanceTicks(rig->Unit().MeasuringTicks() + 10);
    return PumpUntil([&] { return Mng().MonCycles() == next && rig->Unit().StartCount() > started; });
  };
  for (int s = 0; s < 100 && drive->OutlayFlag() != 0; ++s) ASSERT_TRUE(cycle()) << "cycle " << s;
  EXPECT_EQ(drive->OutlayFlag(), 0) << "the regulation never ended";
  for (const ui::BoxRecord& box : ui->Boxes()) ADD_FAILURE() << "a box: " << box.prompt;
  EXPECT_NEAR(rig->Loop().Flow(), kWanted, kWanted * 0.02) << "the flow asked for";
  EXPECT_GT(rig->Pump()->SetHz(), 22) << "the converter was set anew";
  Command(SplMngF::kSetup);
}

// "Насос" pressed while the monitor counts, in the middle of a cycle, takes the pump window away and a second press
// brings it back, and the monitor counts on through both, cycle after cycle, with the scales panel where it was;
// the regulation asked for then ends at a cycle end. The pump's link, switched on the counter unit's channel inside
// the counting cycle, took the unit's receiver over: the monitor's line stood still, and "Установить" waited for
// ever under "Ожидаем конца цикла измерения".
TEST_F(Starter, TheMonitorCountsOnThroughThePumpCommandPressedTwice) {
  rig->Pump()->SetRunning(true);
  OpenPumpPanel();
  if (HasFatalFailure()) return;
  TypeFrequency(22);
  if (HasFatalFailure()) return;
  const int starts = rig->Unit().StartCount();
  Command(SplMngF::kMonitor);
  ASSERT_TRUE(PumpUntil([&] { return rig->Unit().StartCount() > starts; })) << "the monitor did not start the unit";
  const auto loadedScales = [] {
    int n = 0;
    for (const auto& w : AppWindows::WeighWins()) n += w && w->IsLoaded() ? 1 : 0;
    return n;
  };
  const int scales = loadedScales();
  // A monitor cycle to its end and the next one started.
  const auto cycle = [this] {
    const int next = Mng().MonCycles() + 1, started = rig->Unit().StartCount();
    rig->Unit().AdvanceTicks(rig->Unit().MeasuringTicks() + 10);
    return PumpUntil([&] { return Mng().MonCycles() == next && rig->Unit().StartCount() > started; });
  };
  ASSERT_TRUE(cycle());
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "the panel shown again" : "the panel taken away");
    // Two markers into the cycle.
    const uint32_t markers = Mng().Counter()->Markers();
    rig->Unit().AdvanceTicks(2 * kMarkerTicks);
    ASSERT_TRUE(PumpUntil([&] { return Mng().Counter()->Markers() >= markers + 2; }));
    ASSERT_GT(rig->Unit().MeasuringTicks(), 2 * kMarkerTicks + 10) << "the press comes inside the cycle";
    Command(SplMngF::kPump);
    ASSERT_TRUE(PumpUntil([&] { return rig->Unit().Running(); })) << "the unit counts";
    EXPECT_EQ(SplPubV::Drives().DriveShow, shown ? 1 : 0);
    EXPECT_EQ(PumpTable() != nullptr, shown) << "the pump window";
    EXPECT_EQ(Mng().CurCmdType(), SplMngF::kMonitor);
    ASSERT_TRUE(Counting()) << "the monitor counts";
    for (int c = 0; c < 3; ++c) ASSERT_TRUE(cycle()) << "cycle " << c;
    // The monitor's line goes on with the cycles at the next marker.
    rig->Unit().AdvanceTicks(kMarkerTicks);
    EXPECT_TRUE(PumpUntil([&] {
      return Mng().lblTimer.Caption().ends_with(" сек., N=" + std::to_string(Mng().MonCycles()));
    })) << Mng().lblTimer.Caption();
    EXPECT_EQ(loadedScales(), scales) << "the scales panel";
  }
  ui->ClearBoxes();
  TypeIntoPump("Заданный расход", 200);
  if (HasFatalFailure()) return;
  PressPump("Установить");
  if (HasFatalFailure()) return;
  DriveC* drive = SelectedDrive();
  ASSERT_NE(drive->OutlayFlag(), 0) << "the regulation did not start";
  for (int s = 0; s < 100 && drive->OutlayFlag() != 0; ++s) ASSERT_TRUE(cycle()) << "cycle " << s;
  EXPECT_EQ(drive->OutlayFlag(), 0) << "the regulation never ended";
  for (const ui::BoxRecord& box : ui->Boxes()) ADD_FAILURE() << "a box: " << box.prompt;
  EXPECT_NEAR(rig->Loop().Flow(), 200, 200 * 0.02) << "the flow asked for";
  Command(SplMngF::kSetup);
}

// "Насос" pressed while the monitor counts, and the counter unit, its cycle put aside, does not start again: the
// operator is told, and the monitor ends in set-up, where a monitor that counts nothing would stand without a word.
TEST_F(Starter, AUnitThatDoesNotStartAgainAfterThePumpCommandEndsTheMonitor) {
  rig->Pump()->SetRunning(true);
  ASSERT_NO_FATAL_FAILURE(OpenPumpPanel());
  const int starts = rig->Unit().StartCount();
  Command(SplMngF::kMonitor);
  ASSERT_TRUE(PumpUntil([&] { return rig->Unit().StartCount() > starts; })) << "the monitor did not start the unit";
  const uint32_t markers = Mng().Counter()->Markers();
  rig->Unit().AdvanceTicks(2 * kMarkerTicks);
  ASSERT_TRUE(PumpUntil([&] { return Mng().Counter()->Markers() >= markers + 2; }));
  ASSERT_TRUE(Counting());
  // The unit is switched off: the line's failure is told as the cycle is put aside and the pump's channel switched,
  // and the start after them finds no unit.
  rig->Unit().HangUp();
  ASSERT_EQ(Mng().CurCmdType(), SplMngF::kMonitor);
  ui->ExpectMsgBox(ui::Containing("Ошибка счетчика импульсов"), ui::vbOK)
      .WithTitle(ui::Exactly("Сбой оборудования"))
      .Repeatedly();
  ui->ExpectMsgBox(ui::Containing("Проблема связи с ЗЛМ!"), ui::vbOK)
      .WithTitle(ui::Exactly("Связь с ЗЛМ"))
      .Repeatedly();
  ui->ExpectMsgBox(ui::Exactly("Счетчик не отвечает"), ui::vbOK).WithTitle(ui::Exactly("Старт счетчика"));
  Command(SplMngF::kPump);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(Mng().CurCmdType(), SplMngF::kSetup) << "the monitor ended";
  EXPECT_FALSE(Counting());
}

// The program starts (again) while the converter keeps the frequency a former session left it at: the pump window
// shows that frequency, running or standing, and the converter keeps it.
class StarterRestart : public Starter, public ::testing::WithParamInterface<bool> {};

TEST_P(StarterRestart, ThePumpWindowShowsTheConvertersFrequency) {
  rig->Pump()->SetFrequency(30);
  rig->Pump()->SetRunning(GetParam());
  OpenPumpPanel();
  if (HasFatalFailure()) return;
  EXPECT_EQ(PumpText("Частота вращения "), "30.");
  EXPECT_DOUBLE_EQ(SelectedDrive()->SetFrequency(), 30);
  EXPECT_DOUBLE_EQ(rig->Pump()->SetHz(), 30);
  EXPECT_EQ(rig->Pump()->Running(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(ConverterRunningOrStanding, StarterRestart, ::testing::Bool());

// The starter file has the scales row (the polled scales on channel 5, reference 2): a meter the operator puts in
// group 2 ("Вкл" 2) runs against the scales with nothing else configured, while the other meters run against the
// reference meter; the weighed meter's error is its own.
TEST_F(Starter, AWeighedRunNeedsOnlyTheMetersGroup) {
  constexpr int kMeterRow = 1;
  EXPECT_EQ(Row(kScalesRow).SignalMode(), 2) << "the scales";
  EXPECT_EQ(Row(kScalesRow).TmlNum(), 2);
  Cfg().MainInterval = 60;
  Cfg().RunCount = 1;
  Row(kMeterRow).GrNum(2);
  DevTablePtr()->UpdateRow(kMeterRow);
  SelectDevice(kMeterRow);
  Tool(DevCmdM::kConnect);
  ASSERT_NE(Row(kMeterRow).Connected(), 0);
  DriveC* drive = nullptr;
  ConnectPump(drive);
  if (HasFatalFailure()) return;
  OpenPumpPanel();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(drive->FrequencyLet(45));
  rig->Loop().SetTankMass(0);
  // The starter's other meters are on and not connected: the run names them and records none of them.
  ui->ExpectMsgBox(ui::Containing("\r\nGT77, PEL\r\n"), ui::vbOK).WithTitle(ui::Exactly("Запуск"));
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  ui->ExpectMsgBox(ui::Exactly("Показания весов считаны.\r\nПовторить взвешивание?"), ui::vbNo)
      .WithTitle(ui::Exactly("Весы"))
      .Then([&] {
        // The scales' row is read only now: no error against the volume the run counted meanwhile.
        EXPECT_EQ(ShownError(kScalesRow), "0.00") << "the scales' row during the weighing question";
      });
  ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
  ASSERT_TRUE(ToTheEnd());
  const double litres = rig->Loop().CycleVolume(), kg = rig->Loop().TankMass();
  ASSERT_GT(litres, 400);
  EXPECT_NEAR(Row(kScalesRow).Volume(), litres, litres * 2e-4) << "the weighed volume";
  const double bound = 100 * (1 / (2 * 100.0) / litres + 0.005 / kg + 2e-4);
  EXPECT_NEAR(Row(kMeterRow).ErrCur(), InjectedErrorPercent(kMeterRow, rig->Loop().Flow()), bound);
  EXPECT_FALSE(Journal().empty());
}

// Two rectangles of one MDI client area (twips) that share some of it.
bool Overlap(const ui::Form& a, const ui::Form& b) {
  return a.Left() < b.Left() + b.Width() && b.Left() < a.Left() + a.Width() && a.Top() < b.Top() + b.Height() &&
         b.Top() < a.Top() + a.Height();
}

std::string Rect(const ui::Form& f) {
  return std::to_string(f.Left()) + "," + std::to_string(f.Top()) + " " + std::to_string(f.Width()) + "x" +
         std::to_string(f.Height());
}

// With no place of their own kept, the rig's small windows first open beside the windows their page shows: the
// water-properties window that the run manager's page opens with itself leaves the relay module's window (and its
// "Читать") uncovered, and the K3-rule window of the processing page, named on its bar, covers neither the results
// list nor the device table's "Таблица настройки приборов".
TEST_F(Starter, TheRigsSmallWindowsFirstOpenBesideTheWindowsOfTheirPage) {
  ASSERT_GT(Cfg().RelModChannel, 0) << "the starter settings name the relay module";
  // The starter settings keep no place for either window; one kept by an earlier test of this process goes too.
  WinPos()[ProprWtF::kSlot] = {};
  WinPos()[RulF::kSlot] = {};
  WinPos()[WeightF::kSlot] = {};
  WinPos()[RelModF::kSlot] = {};
  // More of the rig's meters in group 1, as a newcomer puts them there: the run page's table grows by their rows,
  // down under the places the scales' and the relay module's windows are designed to open at.
  for (int row : {9, 10, 11, 12}) {
    Row(row).GrNum(1);
    DevTablePtr()->UpdateRow(row);
  }
  Menu(2);
  ASSERT_NE(AppWindows::SpillMng(), nullptr);
  const auto& relay = AppWindows::RelMod();
  const auto& water = AppWindows::Water();
  ASSERT_TRUE(relay && relay->Visible());
  ASSERT_TRUE(water && water->Visible());
  const auto& read = static_cast<RelModF&>(*relay).lblCmd[0];
  EXPECT_EQ(read.Caption(), "Читать");
  EXPECT_FALSE(Overlap(*water, *relay)) << "water " << Rect(*water) << ", relay module " << Rect(*relay);
  for (const ui::Form* f : Main().MDIChildren())
    if (f != water.get() && f->Visible()) {
      EXPECT_FALSE(Overlap(*water, *f)) << "water " << Rect(*water) << " over " << f->Name() << " " << Rect(*f);
    }
  // The scales' window of the weighed group, the relay module's window and the pump window, which the operator
  // watches through the runs, stand clear of the device table the page shows and of one another, when the page
  // opens and after its " Настройка".
  const auto expectClearOfTheTable = [&](const char* when) {
    SCOPED_TRACE(when);
    ASSERT_TRUE(Tab().Visible());
    std::vector<const ui::Form*> rig{relay.get()};
    for (const auto& w : AppWindows::WeighWins())
      if (w && w->IsLoaded() && w->Visible()) rig.push_back(w.get());
    if (const auto& pump = AppWindows::Drive(); pump && pump->IsLoaded() && pump->Visible()) rig.push_back(pump.get());
    ASSERT_GE(rig.size(), 2u) << "the scales' window did not open with the page";
    for (size_t i = 0; i < rig.size(); ++i) {
      EXPECT_FALSE(Overlap(*rig[i], Tab())) << rig[i]->Name() << " " << Rect(*rig[i]) << " over the device table "
                                            << Rect(Tab());
      for (size_t j = i + 1; j < rig.size(); ++j)
        EXPECT_FALSE(Overlap(*rig[i], *rig[j]))
            << rig[i]->Name() << " " << Rect(*rig[i]) << " over " << rig[j]->Name() << " " << Rect(*rig[j]);
    }
  };
  expectClearOfTheTable("the run page opened");
  Command(SplMngF::kSetup);
  expectClearOfTheTable("after \" Настройка\"");

  // A journal record of the GT10's row, whose identity the operator typed, opens the processing page.
  OvSensor& gt10 = Row(1);
  gt10.DevName("GT10");
  gt10.DevNumTxt("501");
  gt10.Link(1);
  std::vector<std::string> record(31);
  record[0] = "04.03.2024";
  record[1] = "12:00:00";
  record[2] = "GT10";
  record[3] = "501";
  record[5] = "1";
  record[6] = "50";
  record[7] = "1";
  record[8] = record[24] = "1";
  record[10] = "60";
  record[11] = "10";
  record[12] = "10.05";
  record[9] = record[25] = "0";
  record[21] = "0";
  std::string line;
  for (size_t i = 0; i < 30; ++i) line += record[i] + ",";
  ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, stx::files::JoinLinesCrLf1251({line})));
  PrtclFun::LoadProtocol();
  ASSERT_EQ(PrtclFun::ProtLast(), 0);
  Menu(3);
  ASSERT_EQ(Cfg().CurTabView, 4);
  const auto& results = AppWindows::Results();
  ASSERT_TRUE(results && results->Visible());
  ASSERT_TRUE(Tab().Visible());
  EXPECT_EQ(Tab().Caption(), "Таблица настройки приборов");
  gt10.CalcMode(2);  // the K3 rule, as the operator chooses it in the row's cell
  SelectDevice(1);
  const auto& rule = AppWindows::Rule();
  ASSERT_TRUE(rule && rule->Visible());
  EXPECT_EQ(rule->Caption(), RulF::kCaption);
  EXPECT_FALSE(Overlap(*rule, Tab())) << "rule " << Rect(*rule) << ", device table " << Rect(Tab());
  EXPECT_FALSE(Overlap(*rule, *results)) << "rule " << Rect(*rule) << ", results " << Rect(*results);
}

}  // namespace
}  // namespace e2e
