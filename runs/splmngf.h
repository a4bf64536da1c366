#pragma once
// SplMngF: the run manager, the child window of the main window from which the operator runs the rig with the
// devices under test. It owns one counting cycle of the pulse-counter unit at a time and runs it in one of its
// modes (set-up, monitor, indicator, flow run, pulse test); the unit's markers pace it through a one-shot timer,
// and the unit's cycle end is evaluated by the mode that was counting. Before anything counts it holds the run
// parameters in its panel, the reference groups, the run table (the row lists of the device-table views 2, 3 and
// 5) and the per-row coefficients that turn counts into flows.
//
// The main window drives it through RunManagerWin (base/runwins.h); app/main.cpp registers the factory and
// the few steps of the main window it needs (SplMngF::SetShell).
// Members are defined in splmngf.cpp (window, commands, modes, timer, counter events, closing), splmngf_table.cpp
// (panel, groups, run table, coefficients, flows), splmngf_run.cpp (the flow run), splmngf_mon.cpp (the monitor
// and its file), splmngf_ind.cpp (the indicator and its board) and splmngf_watch.cpp (the pulse test and its file).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/runwins.h"
#include "controls/panel/editprm.h"
#include "platform/ui/ui.h"
#include "rig/impcntc.h"
#include "runs/mnlinpm.h"
#include "runs/runfiles.h"

class OvSensor;
class TabloF;
class VirtDevC;
class WeightF;

class SplMngF : public RunManagerWin, private ImpCntEvents {
 public:
  static constexpr int kSlot = 5;
  static constexpr int kTickMs = 320;
  enum Mode : int32_t { kLoading = -1, kSetup = 0, kMonitor = 1, kIndicator = 2, kRun = 3, kTest = 4 };
  enum Command : int32_t { kPump = 5, kClearFile = 6 };
  static constexpr stx::ui::Color kBackColor = 0x404000;
  static constexpr stx::ui::Color kPanelOn = 0xC0E0FF, kPanelOff = 0x80A0BF;
  static constexpr stx::ui::Color kCmdIdle = 0xC0C000, kCmdCounting = 0xD0;

  // The steps of the main window the run manager takes (each skipped while unset).
  struct Shell {
    std::function<void(bool enabled)> MainEnabled;
    std::function<void(int32_t color)> MainColor;
    std::function<void(bool enabled)> MainBarEnabled;
    // The main window's menu bar shown or hidden (hidden while the indicator board shows).
    std::function<void(bool visible)> MainBarVisible;
    // The water-properties window: its editing table enabled or not (nothing while it is closed), and its refresh
    // from the inputs (False while it is closed).
    std::function<void(bool enabled)> WaterEditing;
    std::function<bool()> WaterUpdate;
  };
  static void SetShell(Shell shell);

  SplMngF();
  ~SplMngF() override;

  OvEditPr::EditPrm SplParam{this, "SplParam"};
  stx::ui::ControlArray<stx::ui::Label> SplCommand{this, "SplCommand", 7};
  stx::ui::ControlArray<stx::ui::PictureBox> ImMon{this, "ImMon", 2};
  stx::ui::Label lblTimer{this, "lblTimer"};
  // Created when the window loads: the one-shot tick of the running modes.
  std::unique_ptr<stx::ui::Timer> mTimer;
  // Created when the window loads: the watch on the unit's markers while a run counts.
  std::unique_ptr<stx::ui::Timer> markerWatch_;
  // A run whose unit has sent no marker for this long has lost its unit.
  static constexpr int64_t kMarkerLostMs = 5000;

  // ---- RunManagerWin
  // Rebuilds the virtual devices and the reference groups; returns the group count.
  int32_t SetTmlList() override;
  // CoeffVa and CoeffVb of every device row, in the flow unit per second of counting; the hand-read rows.
  void SetCoeffV() override;
  // Rebuilds the run table; n when it has n > 0 rows, else the group count.
  int32_t SetSplTab() override;
  void SplParam_EditFinished(int32_t Index) override;
  void CurCmdType(int32_t Index) override;
  // Stores the flag and enables the timer to it (a pending tick is dropped by False).
  void TimerOn(bool on) override;

  int32_t CurCmdType() const { return mode_; }
  bool TimerOn() const { return timerOn_; }
  void RestartOff() { autoRestart_ = false; }
  // The command labels as a click gives them (guarded against re-entry).
  void SplCommand_Click(int Index);
  void ImMon_Click(int Index);

  // Monitor start (True when the counter unit started); closes the monitor and test files.
  bool StartMon();
  // Closes the monitor and test files; a file reported as unwritable is reported again at its next failure.
  void CloseMonFile();
  // The indicator with measuring time t (0: the unit's longest): shows the board and starts the unit; True when it
  // started, else the board is gone again. ReviewInd is one tick, StopInd its end (the board unloaded, mode 0).
  bool StartInd(double t);
  void ReviewInd();
  void StopInd();
  // The pulse test over MainInterval: True when the unit started (the test file's header written when logging is
  // on). ReviewWatch is one tick (the counts of every listed channel), StopWatch the unit's end of the test.
  bool StartWatch();
  void ReviewWatch();
  void StopWatch();
  // One measurement of a flow run; True when the counter unit started.
  bool StartSpl();
  // The hand-read rows (signal "Ручн") and their worksheet: the table's first columns for the listed rows; before
  // the counter starts the sheet and the operator's confirmation (True when the run may start); at the end the
  // volumes read back into the flow entries (True when values were read; a row without a number has none).
  void CrtMnlInpData();
  bool MnlStart();
  bool MnlGetData();

  // Counts (index MinNumCh .. MaxNumCh + 128) over t seconds into flows per device row, then the virtual devices.
  // flows grows to the device rows; a count outside the array reads 0.
  void CalcFlows(const std::vector<int32_t>& counts, std::vector<double>& flows, double t) const;

  // ---- state, for the other parts and the tests
  int32_t MainRefRow() const { return mainRefRow_; }
  const std::string& MainRefName() const { return mainRefName_; }
  int32_t RunRowCount() const { return static_cast<int32_t>(runTable_.size()) - 1; }
  // The rows of the reference groups that name no meter (no model, no serial number), by entry name: they run, but
  // no journal record is made of them.
  std::vector<std::string> UnnamedRows() const;
  // The run table: entry 0 is 0, then the device rows in display order.
  const std::vector<int16_t>& RunTable() const { return runTable_; }
  double MaxVolumeShown() const { return maxVolumeShown_; }
  double RefVolume() const { return refVolume_; }
  double StartVolume() const { return startVolume_; }
  double MeasTime() const { return measTime_; }
  int32_t MeasRequested() const { return measRequested_; }
  int32_t MeasDone() const { return measDone_; }
  int32_t MonCycles() const { return monCycles_; }
  int32_t TestTicks() const { return testTicks_; }
  bool MonFileOpen() const { return monFile_.IsOpen(); }
  bool TestFileOpen() const { return testFile_.IsOpen(); }
  double RunSeconds() const { return runSeconds_; }
  bool LogOn() const { return logOn_; }
  bool AutoRestart() const { return autoRestart_; }
  bool CounterFault() const { return counterFault_; }
  const std::vector<double>& Flows() const { return flows_; }
  const std::vector<int32_t>& CountsA() const { return countsA_; }
  int32_t SavedLinkState() const { return savedLinkState_; }
  const std::vector<int32_t>& ManualRows() const { return manual_.Rows(); }
  const std::vector<ManualRow>& ManualData() const { return manual_.Data(); }
  const std::vector<std::shared_ptr<VirtDevC>>& VirtDevs() const { return virtDevs_; }
  // The counter unit while held.
  ImpCntC* Counter() const { return mImpCounter.get(); }
  // The indicator board, made when the window loads (nullptr before and after).
  TabloF* Board() const { return tablo_.get(); }
  // Panel rows: "Кол. измерений" is row RefGroups().size() + 1, the others follow it.
  int16_t PanelRow(int32_t offset) const;
  // While it lives, every box asked stands clear of the window's commands. The questions of a run's end (weigh again,
  // journal the run, the scales' and the pump's troubles) come when the operator's hand is on the commands for the
  // next run, where a click meant for " Стендикс" would answer one: the run's end holds it throughout. The window must
  // outlive it.
  stx::ui::BoxesClearOf CommandsKeptClear() const;
  // "Занести результаты в протокол?" at the end of a single measurement, clear of the commands: true when the
  // operator answers "Да".
  bool AskToJournal();
  // "Показания весов считаны. Повторить взвешивание?" once the scales have been read, clear of the commands: true when
  // the operator answers "Да".
  bool AskToWeighAgain();

 protected:
  void Design() override;

 private:
  // ---- window (splmngf.cpp)
  void FormLoad();
  void FormResize();
  void FormQueryUnload();
  void TakeCounter();
  void Tick();
  void SetPanelEnabled();
  void MarkCommand(int32_t index, bool on);
  void DriveMode();
  bool StartCounter();
  // The indicator board unloaded and the menu bar back, when the board was shown.
  void BoardOff();
  // A nested wait may have closed the window: False when its state is gone (the object itself included).
  bool StillHere(const std::shared_ptr<bool>& alive) const { return *alive && IsLoaded(); }

  // ImpCntEvents
  void ICError(int16_t ErrLevel, std::string& ErrDsc) override;
  void ICGetImp() override;
  void ICStopped(bool FStatus) override;
  // The watch's look at the markers; WatchMarkersFrom starts it for a run that has just started.
  void WatchMarkers();
  void WatchMarkersFrom();

  // ---- panel, groups and table (splmngf_table.cpp)
  void BuildPanel();
  void CreateVirtDevs();
  void ClearVirtDevs();
  void UnloadWeighWins(bool erase);
  void RegisterJournalSource();

  // ---- flow run (splmngf_run.cpp)
  void ReviewSpl();
  void SplTick();
  bool FinishSpl();
  void EndOfMeasurement();
  void ClearResults();
  void RunCommandLook(bool counting);
  // The reference volume of a weighed group after the settling wait; gone is set when the window went meanwhile.
  double WeighReference(WeightF& panel, double v, const std::shared_ptr<bool>& alive, bool& gone);
  // The count at a channel index (a channel, or a channel + 128); 0 outside the counts.
  int32_t CountAt(int32_t index) const;

  // ---- monitor (splmngf_mon.cpp)
  void ReviewMon();

  // ---- pulse test (splmngf_watch.cpp)
  // The counter index a row's counts are read at (its channel, + 128 on a current input); -1 outside the unit.
  int32_t TestBank(const OvSensor& r) const;
  void TestCommandLook(bool counting);
  void WriteTestHeads();

  std::shared_ptr<ImpCntC> mImpCounter;
  bool advised_ = false;
  int32_t mode_ = kLoading;
  bool timerOn_ = false;
  bool inResize_ = false, inCommand_ = false, inSwitch_ = false;
  double height_ = 0;

  int32_t mainRefRow_ = -1;
  std::string mainRefName_;
  std::vector<int16_t> runTable_{0};
  // The start of a series tells which rows of it name no meter (UnnamedRows).
  void TellUnnamedRows();
  double maxVolumeShown_ = 0;
  double refVolume_ = 0, startVolume_ = 0;
  double measTime_ = 0;
  int32_t measRequested_ = 1, measDone_ = 0;
  int32_t monCycles_ = 0;
  int32_t testTicks_ = 0;
  RunFiles::TestHeads testHeads_;
  double runSeconds_ = 0;
  int32_t monStartTick_ = 0;
  bool logOn_ = false;
  bool autoRestart_ = false;
  bool counterFault_ = false;
  uint32_t lastMarkers_ = 0;
  int64_t lastMarkerMs_ = 0;
  int16_t lbCounts_ = 1;  // the index of countsA_[0]: the unit's MinNumCh
  std::vector<int32_t> countsA_;
  std::vector<int32_t> countsB_;  // the totals of this tick (indicator, pulse test)
  std::vector<double> flows_;
  // The monitor file and the test file at the paths the settings give them.
  RunFiles::LogFile monFile_, testFile_;
  int32_t compFailures_ = 0;
  int32_t savedLinkState_ = -1;
  ManualTable manual_;
  std::vector<std::shared_ptr<VirtDevC>> virtDevs_;
  std::shared_ptr<TabloF> tablo_;
  bool boardShown_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
