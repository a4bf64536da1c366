#pragma once
// The program started headless the way the operator starts it, with its windows, drivers, converters and scales
// registered as app/main.cpp registers them, on a whole simulated rig (sim/rig) built in the test's process: the
// counter unit with its channel switch, the meters on their channels, the scales, the pump converter and the water
// loop that joins them. Both clocks are driven: the window clock moves when the test lets it, the unit's (and with
// it the loop's) when the test advances it, so a run of a minute passes at once. What the operator does is done
// through the windows: the tool bar's "Подключить", the main menu's pages, the run manager's commands, the
// results window's commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/appwindows.h"
#include "app/program.h"
#include "app/windows/calctype.h"
#include "app/windows/channelf.h"
#include "app/windows/devcmdm.h"
#include "app/windows/drivepanel.h"
#include "base/devcolumns.h"
#include "base/lists.h"
#include "base/splpubv.h"
#include "base/water.h"
#include "config/devrows.h"
#include "config/drives.h"
#include "config/prtclfun.h"
#include "config/registration.h"
#include "config/settings.h"
#include "controls/rowedit/editctl.h"
#include "drivers/drivers.h"
#include "drivers/electromagnetic/common/em_common.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "link/windows/rangef.h"
#include "platform/basic/numeric.h"
#include "platform/files/files.h"
#include "platform/serial/serial.h"
#include "platform/text/vbstring.h"
#include "platform/timing/test_clock.h"
#include "platform/ui/input.h"
#include "rig/channel_switch.h"
#include "rig/drive/drivec.h"
#include "rig/impcntc.h"
#include "rig/rulm.h"
#include "rig/weightc.h"
#include "rig/windows/proprwtf.h"
#include "rig/windows/weightf.h"
#include "runs/inpdatf.h"
#include "runs/run_globals.h"
#include "runs/splistf.h"
#include "runs/splmngf.h"
#include "sim/drives/drives.h"
#include "sim/peer.h"
#include "sim/rig/sim_rig.h"
#include "tests/app/core/app_fixture.h"
#include "tests/rig/held_unit_clock.h"

namespace e2e {

namespace ui = stx::ui;
namespace input = stx::ui::input;

// Counter-unit ticks between two markers: one second of the unit's clock.
inline constexpr int kMarkerTicks = 1000;

// The settings a rig of the default description needs besides the device rows: the thermometer and the manometer
// on the analogue inputs at their default scaling, and the pDrive converter behind counter channel 6.
inline std::vector<std::string> RigKeyLines() {
  return {"WINSTATE=0",
          "SETTRM=0,100,4,20,1",
          "SETPRS=0,0.16,4,20,2",
          "DRIVECNT=1",
          "DRIVESHOWM=0",
          "DRIVESLT=0",
          "DRIVEM=0,Насос|1|1|1|6|1|9600|7|1|20|18|50|0.01|3.7|0.027|0|150|1"};
}

#ifdef STX_SOURCE_DIR
// The starter settings that scripts/run.sh gives a newcomer's first run on the simulated rig
// (scripts/simrig-settings.cfg), line by line; none when the file cannot be read.
inline std::vector<std::string> StarterLines() {
  const std::optional<std::string> text =
      stx::files::ReadFileBytes(stx::files::JoinPath(STX_SOURCE_DIR, "scripts/simrig-settings.cfg"));
  if (!text) return {};
  std::vector<std::string> lines = stx::Split(*text, "\n");
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}
#endif

inline RangeF* LoadedRangeWin() {
  auto* w = dynamic_cast<RangeF*>(AppWindows::Range().get());
  return w && w->IsLoaded() ? w : nullptr;
}

inline DriveC* SelectedDrive() {
  const SplPubV::DriveState& d = SplPubV::Drives();
  if (d.DriveSel < 0 || d.DriveSel >= static_cast<int32_t>(d.Drives.size())) return nullptr;
  return dynamic_cast<DriveC*>(d.Drives[static_cast<size_t>(d.DriveSel)].get());
}

// What the program registers before its start, as app/main.cpp does.
inline void RegisterLikeTheProgram() { RegisterProgram(); }

inline void UnregisterAll() {
  SplMngF::SetShell({});
  SplListF::SetShell({});
  InpDatF::Register(nullptr);
  em::Range() = {};
  SetWeighPumpLink({});
  SplPubV::Drives() = SplPubV::DriveState{};
}

class RigProgram : public apptest::ProgramStateTest<ui::HeadlessBackend::Clock::Driven> {
 protected:
  RigProgram(int counterCom, int devCom) : counterCom_(counterCom), devCom_(devCom) {}

  // The description of the rig the test runs on; the built-in one unless a test says otherwise.
  virtual stx::sim::RigDescription Description() const { return stx::sim::DefaultRig(); }
  // The settings file the program starts with.
  virtual void WriteStartSettings() { WriteSettings(RigKeyLines()); }

  // Whether the test runs on the test clock: its line's time-outs and the simulated devices' delays then cost no
  // real time. A table that waits on the line's time-outs says so; the others run on real time.
  virtual bool OnTestClock() const { return false; }

  void SetUp() override {
    if (Kept().rig) {
      // The suite's rig and program, as the case before left them.
      rig = std::move(Kept().rig);
      dir = Kept().dir;
      OrvantGf::SetDecimalSeparatorSource([this] { return separator; });
      resumed_ = true;
      return;
    }
    ProgramStateTest::SetUp();
    if (HasFatalFailure()) return;
    if (OnTestClock()) testClock_.emplace();
    ResetCounterLine();
    ResetDevLine();
    ResetCounterUnit();
    OpenChannel() = -1;
    rig = std::make_unique<stx::sim::SimRig>(Description(), counterCom_, devCom_);
    ASSERT_TRUE(rig->Ok()) << rig->Error();
    rig->Unit().SetDriven();
    rig->Unit().SetMarkerTicks(kMarkerTicks);
    // A starved simulated unit must not miss the program's acknowledgement windows (the channel switch's above all).
    rigtest::HoldUnitClockWhileTheUnitReads(rig->Unit());
    // Likewise the device line: its reads do not count the time the switched device has not yet answered.
    rigtest::HoldDeviceLineForTheRigsDevices(rig->Unit(), [r = rig.get()](int channel) { return r->PeerOn(channel); });
    RegisterLikeTheProgram();
    WriteStartSettings();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Start());
    RefreshComPortNames();
    CounterLine().NumPort(static_cast<int16_t>(counterCom_));
    DevLine().NumPort(static_cast<int16_t>(devCom_));
    // The scales made at the start took the device line's port of before: they take this rig's.
    ReleaseWeighScale();
    SetupWeighScale();
  }
  void TearDown() override {
    // A case that failed may have left them otherwise: the next case starts its own. A rig on the test clock is not
    // kept, the clock being the case's own.
    if (Kept().keeping && rig && !testClock_ && !HasFailure()) {
      Kept().rig = std::move(rig);
      Kept().dir = dir;
      return;
    }
    End(rig, dir);
    // The windows of a program ended amid a suite go with it; the suite's window model stays for the next case.
    if (Kept().keeping) stx::ui::ResetUi();
  }

  // The cases of a suite that leave the rig and the program as they found them share one started rig and program:
  // the suite's SetUpTestSuite calls KeepForSuite, its TearDownTestSuite EndSuite, and the suite runs in one process
  // (TOGETHER in stx_add_test). The first case starts them as any case does, each next one finds them as the case
  // before left them (Resumed), and a case that fails ends them, so that the next starts its own.
  static void KeepForSuite() {
    Kept().keeping = true;
    Kept().ui = std::make_unique<apptest::SuiteUi>(ui::HeadlessBackend::Clock::Driven);
  }
  static void EndSuite() {
    if (Kept().rig) End(Kept().rig, Kept().dir);
    Kept().keeping = false;
    Kept().ui.reset();
  }
  // Whether this case took over the rig and the program a case before it started.
  bool Resumed() const { return resumed_; }

  // The settings file written as run.sh writes it: code page 1251, CR LF line ends.
  void WriteSettingsFile(const std::vector<std::string>& lines) {
    ASSERT_FALSE(lines.empty()) << "no settings lines";
    ASSERT_TRUE(stx::files::WriteFileAtomic(Path("DevTab.cfg"), stx::files::JoinLinesCrLf1251(lines)));
  }

  // The meter the rig's description puts on a counter channel.
  stx::sim::MeterEntry MeterOn(int channel) const {
    for (const stx::sim::MeterEntry& m : Description().meters)
      if (m.channel == channel) return m;
    ADD_FAILURE() << "no meter on channel " << channel;
    return {};
  }
  // The error in percent the rig gives the meter on a channel at a true flow in l/min while its K and P are 1 and
  // 0: it reads the flow times (1 + its error) plus its offset.
  double InjectedErrorPercent(int channel, double lpm) const {
    const stx::sim::MeterEntry m = MeterOn(channel);
    return ((lpm * (1 + m.errorPercent / 100) + m.offsetLpm) / lpm - 1) * 100;
  }

  OvSensor& Row(int i) { return *DevRows()[static_cast<size_t>(i)]; }
  // The reference meter's row as the operator fills it in the device table: the reference of the runs, outside the
  // group, 100 pulses a litre.
  void ReferenceRow(int i) {
    OvSensor& ref = Row(i);
    ref.EntryName("Эталон");
    ref.TmlNum(1);
    ref.GrNum(0);
    ref.ImpulseWOutVal(100);
    DevTablePtr()->UpdateRow(i);
  }
  OvTabF& Tab() { return *Main().FrmDevTab(); }
  // The error the device table shows now for device row `row` in the view shown (empty when the view has no such
  // cell): the grid's own text, which a refresh of the row brings, not the row object's value.
  std::string ShownError(int row) {
    OvTabF& t = Tab();
    for (int g = 1; g < t.Grid.Rows(); ++g)
      for (int b = 1; b < t.Grid.Cols(); ++b)
        if (t.Grid.RowData(g) == row && t.Grid.ColData(b) == ColErrCur) {
          std::string text = t.Grid.TextMatrix(g, b);
          while (!text.empty() && text.back() == ' ') text.pop_back();  // the column's right margin
          return text;
        }
    return {};
  }
  void Menu(int index) { ASSERT_TRUE(input::Click(Main().lblMenu[index])); }
  void Tool(int index) { ASSERT_TRUE(input::Click(Main().lblTools[index])); }
  // The operator types text into a device-table cell of row `row` and presses Enter; a cell that may refuse it
  // (`mayRefuse`) is then left with Escape, keeping its own text.
  void TypeIntoCell(int row, int col, const std::string& text, bool mayRefuse = false) {
    SelectDevice(row);
    OvTabF& t = Tab();
    for (int b = 0; b < t.Grid.Cols(); ++b)
      if (t.Grid.ColData(b) == col) t.Grid.Col(b);
    ASSERT_EQ(t.CurColId(), col);
    input::KeyOn(t.Grid, ui::vbKeyReturn);
    ASSERT_TRUE(t.Editing());
    t.CellEdit.Text(text);
    input::KeyOn(t.CellEdit, ui::vbKeyReturn);
    if (mayRefuse && t.Editing()) input::KeyOn(t.CellEdit, ui::vbKeyEscape);
    ASSERT_FALSE(t.Editing());
  }
  // The operator selects the grid row that shows device row `row` in the view shown now.
  void SelectDevice(int row) {
    OvTabF& t = Tab();
    std::string rows;
    for (int g = 1; g < t.Grid.Rows(); ++g) {
      rows += " " + std::to_string(t.Grid.RowData(g));
      if (t.Grid.RowData(g) != row) continue;
      t.Grid.Row(g);
      t.Grid.RowSel(g);
      int cur = -1;
      for (size_t i = 0; i < DevRows().size(); ++i)
        if (DevRows()[i] == CurDev()) cur = static_cast<int>(i);
      ASSERT_EQ(CurDev().get(), DevRows()[static_cast<size_t>(row)].get())
          << "row " << row << " view " << Cfg().CurTabView << " cur " << cur << " currow " << CurRow() << " g " << g
          << " grow " << t.Grid.Row();
      return;
    }
    FAIL() << "device row " << row << " is not in the view (" << rows << " )";
  }

  // ---- the pump window, on the selected converter
  RowPad::EditCtl* PumpTable() {
    DriveC* d = SelectedDrive();
    return d ? d->TabCtrl().get() : nullptr;
  }
  template <class T = ui::Label>
  static T* PartOf(ui::Container& editor, std::string_view name, int index = -1) {
    for (ui::Control* c : editor.AllControls())
      if (c->Name() == name && c->Index() == index) return static_cast<T*>(c);
    return nullptr;
  }
  int16_t PumpRow(const std::string& caption) {
    RowPad::EditCtl* t = PumpTable();
    for (int16_t i = 0; t && i < t->ItemCount(); ++i)
      if (t->ItemCaption(i) == caption) return i;
    return -1;
  }
  // The operator types a value into a row of the pump window and presses Enter.
  void TypeIntoPump(const std::string& caption, double value) {
    RowPad::EditCtl* t = PumpTable();
    ASSERT_NE(t, nullptr) << "the pump window holds no table";
    const int16_t row = PumpRow(caption);
    ASSERT_GE(row, 0) << caption;
    auto* label = PartOf(*t, "lblValue", row);
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(input::Click(*label));
    auto* box = PartOf<ui::TextBox>(*t, "EditVal");
    ASSERT_TRUE(box && box->Visible());
    box->Text(stx::CStr(value));
    input::Key(SplPubV::DriveForm(), ui::vbKeyReturn);
  }
  // The operator types a frequency into the pump window's row and presses Enter.
  void TypeFrequency(double hz) { TypeIntoPump("Частота вращения ", hz); }
  // The operator presses a command of the pump window.
  void PressPump(const std::string& caption) {
    RowPad::EditCtl* t = PumpTable();
    ASSERT_NE(t, nullptr) << "the pump window holds no table";
    int16_t cmd = -1;
    for (int16_t i = 0; i < t->CmdCount(); ++i)
      if (t->CmdCaption(i) == caption) cmd = i;
    ASSERT_GE(cmd, 0) << caption;
    ASSERT_TRUE(t->CmdEnabled(cmd)) << caption << " is disabled";
    auto* label = PartOf(*t, "lblCommand", cmd);
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(input::Click(*label));
  }
  // The text the pump window's row shows.
  std::string PumpText(const std::string& caption) {
    RowPad::EditCtl* t = PumpTable();
    const int16_t row = PumpRow(caption);
    return t && row >= 0 ? t->Text(row) : std::string("<no row ") + caption + ">";
  }

  // ---- the run manager
  SplMngF& Mng() { return *dynamic_cast<SplMngF*>(AppWindows::SpillMng().get()); }
  void Command(int index) { ASSERT_TRUE(input::Click(Mng().SplCommand[index])); }
  // The pump was started at the converter's panel; the program connects to the converter and finds it running.
  void ConnectPump(DriveC*& drive) {
    drive = SelectedDrive();
    ASSERT_NE(drive, nullptr);
    rig->Pump()->SetRunning(true);
    ASSERT_EQ(drive->SetConnection(), 1);
  }
  // The run manager opened from the main menu in set-up, with the pump window beside it.
  void OpenRunManager() {
    Menu(2);
    ASSERT_NE(AppWindows::SpillMng(), nullptr);
    if (SplPubV::Drives().DriveShow <= 0) {
      Command(SplMngF::kPump);
      ASSERT_GT(SplPubV::Drives().DriveShow, 0);
      Command(SplMngF::kSetup);
    }
  }
  // The flow set by typing the frequency into the pump window: the pump runs at it.
  void SetFlow(double hz) {
    TypeFrequency(hz);
    if (HasFatalFailure()) return;
    ASSERT_NEAR(rig->Pump()->SetHz(), hz, 0.01);
  }
  // The run manager opened from the main menu with its pump panel shown, in set-up.
  void OpenPumpPanel() {
    Menu(2);
    ASSERT_NE(AppWindows::SpillMng(), nullptr);
    Command(SplMngF::kPump);
    Command(SplMngF::kSetup);
  }
  // A timed run of a minute against the reference meter on refRow, with the meters on meterRows connected, the pump
  // connected and running at 30 Hz and its panel open in the run manager's set-up.
  void PrepareTimedRun(int refRow, const std::vector<int>& meterRows, DriveC*& drive) {
    Cfg().MainInterval = 60;
    Cfg().RunCount = 1;
    ReferenceRow(refRow);
    for (int row : meterRows) {
      SelectDevice(row);
      Tool(DevCmdM::kConnect);
      ASSERT_NE(Row(row).Connected(), 0);
    }
    ConnectPump(drive);
    if (HasFatalFailure()) return;
    OpenPumpPanel();
    if (HasFatalFailure()) return;
    ASSERT_EQ(drive->FlowSts(), 0);
    ASSERT_TRUE(drive->FrequencyLet(30));
  }
  // The pump, standing at the start, started with "Пуск" in the run manager's pump panel.
  void StartPumpFromItsPanel(DriveC*& drive) {
    drive = SelectedDrive();
    ASSERT_NE(drive, nullptr);
    ASSERT_EQ(drive->SetConnection(), 0) << "the pump stands";
    OpenPumpPanel();
    if (HasFatalFailure()) return;
    PressPump("Пуск");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PumpUntil([&] { return rig->Pump()->Running(); })) << "the pump was started";
  }
  bool Armed() { return Mng().mTimer && Mng().mTimer->Enabled(); }
  bool Counting() { return Mng().Counter() && Mng().Counter()->Status() > 1; }
  // Lets the event loop take what the unit has sent: pred is polled with the window clock standing still.
  bool PumpUntil(const std::function<bool()>& pred, int realMs = 5000) { return stx::uitest::PumpUntil(pred, realMs); }
  // One marker of the unit and the tick 320 ms after it.
  void Marker() {
    const int done = Mng().MeasDone();
    rig->Unit().AdvanceTicks(kMarkerTicks);
    PumpUntil([&] { return Armed() || Mng().MeasDone() != done || !Counting(); });
    ui->RunFor(SplMngF::kTickMs);
  }
  // Markers until the measurement that counts now has been evaluated; false when it never ended.
  bool ToTheEnd(int maxMarkers = 2000) {
    const int done = Mng().MeasDone();
    for (int i = 0; i < maxMarkers && Mng().MeasDone() == done; ++i) Marker();
    return Mng().MeasDone() != done;
  }

  // One run from the set-up page to its end, its records taken into the journal ("Да" to the question), and back to
  // the set-up page; a fatal failure when the run never ends or another box came.
  void RunIntoJournal() {
    Command(SplMngF::kRun);
    ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
    ASSERT_TRUE(ToTheEnd());
    ASSERT_TRUE(ui->VerifyScript());
    Command(SplMngF::kSetup);
  }

  // "Дополнительно" on the row: the meter's service window, which must come up as a W, worked by body and closed
  // afterwards.
  template <class W>
  void InWindow(int row, const char* form, const std::function<void(W&)>& body) {
    SelectDevice(row);
    bool shown = false;
    ui->ExpectModal(form, [&](ui::Form& f) {
      shown = true;
      auto* w = dynamic_cast<W*>(&f);
      ASSERT_NE(w, nullptr);
      body(*w);
      input::Close(f);
    });
    Tool(DevCmdM::kService);
    EXPECT_TRUE(shown) << form;
  }

  // The journal file as the program wrote it, one record of comma-separated fields a line.
  std::vector<std::vector<std::string>> Journal() {
    std::vector<std::vector<std::string>> out;
    const std::optional<std::string> text = stx::files::ReadText1251(Cfg().ProtocolFile);
    if (!text) return out;
    for (const std::string& line : stx::Split(*text, "\r\n"))
      if (!line.empty()) out.push_back(stx::Split(line, ","));
    return out;
  }

  // Declared before the rig, so that it outlives the rig's devices.
  std::optional<stx::TestClock> testClock_;
  std::unique_ptr<stx::sim::SimRig> rig;

 private:
  struct KeptRig {
    bool keeping = false;
    std::unique_ptr<stx::sim::SimRig> rig;
    std::string dir;
    std::unique_ptr<apptest::SuiteUi> ui;
  };
  static KeptRig& Kept() {
    static KeptRig kept;
    return kept;
  }
  static void End(std::unique_ptr<stx::sim::SimRig>& rig, const std::string& folder) {
    DevLine().DevStop();
    CounterUnit().ICClose();
    EndProgramState(folder);
    UnregisterAll();
    if (rig) {
      rigtest::ReleaseUnitClock(rig->Unit().CounterPath());
      rigtest::ReleaseDeviceLine(rig->Unit().DeviceLinePath());
    } else {
      ImpCntC::SetClock(nullptr);
    }
    rig.reset();
  }

  int counterCom_, devCom_;
  bool resumed_ = false;
};

}  // namespace e2e
