#include "runs/splmngf.h"

#include <algorithm>
#include <utility>

#include "base/appstate.h"
#include "base/splmainm.h"
#include "base/waterwin.h"
#include "config/cfgsavem.h"
#include "config/drives.h"
#include "config/prtclfun.h"
#include "config/registration.h"
#include "config/settings.h"
#include "link/pause.h"
#include "platform/ui/services.h"
#include "runs/run_globals.h"
#include "runs/splmngf_internal.h"
#include "runs/startwaitf.h"
#include "runs/tablof.h"
#include "runs/virtdevc.h"

namespace ui = stx::ui;

namespace {

// Clears a re-entry guard when its handler ends, unless a nested wait has released the window meanwhile.
struct ReentryGuard {
  bool& flag;
  std::shared_ptr<bool> alive;
  ~ReentryGuard() {
    if (*alive) flag = false;
  }
};

constexpr double kCmdWidth = 1900;
constexpr double kCmdHeight = 330;
constexpr double kPanelLeft = 60;
constexpr double kPanelTop = 60;
constexpr double kDesignWidth = 7000;

SplMngF::Shell& ShellSteps() {
  static SplMngF::Shell shell;
  return shell;
}

const char* const kCommandCaptions[] = {" Настройка", " Монитор", " Индикатор",   " Стендикс",
                                        " Тест",      " Насос",   "Очистить файл"};

}  // namespace

namespace splmngf {

void MainEnabled(bool enabled) {
  if (ShellSteps().MainEnabled) ShellSteps().MainEnabled(enabled);
}
void MainColor(int32_t color) {
  if (ShellSteps().MainColor) ShellSteps().MainColor(color);
}
void MainBarEnabled(bool enabled) {
  if (ShellSteps().MainBarEnabled) ShellSteps().MainBarEnabled(enabled);
}
void MainBarVisible(bool visible) {
  if (ShellSteps().MainBarVisible) ShellSteps().MainBarVisible(visible);
}
void WaterEditing(bool enabled) {
  if (ShellSteps().WaterEditing) ShellSteps().WaterEditing(enabled);
}
bool WaterUpdate() { return ShellSteps().WaterUpdate && ShellSteps().WaterUpdate(); }

SplPubV::DriveObject* SelectedDrive() {
  SplPubV::DriveState& d = SplPubV::Drives();
  if (d.DriveSel < 0 || d.DriveSel >= static_cast<int32_t>(d.Drives.size())) return nullptr;
  return d.Drives[static_cast<size_t>(d.DriveSel)].get();
}

std::shared_ptr<DeviceTableWindow> TableWindow() { return CfgSaveM::DevTab(); }

}  // namespace splmngf

void SplMngF::SetShell(Shell shell) { ShellSteps() = std::move(shell); }

// ---------------------------------------------------------------------------------------------------- window

SplMngF::SplMngF()
    : RunManagerWin("SplMngF"), monFile_([] { return Cfg().MonitorFile; }), testFile_([] { return Cfg().TestFile; }) {
  OnLoad = [this] { FormLoad(); };
  OnResize = [this] { FormResize(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  SplCommand.On(&ui::Widget::OnClick, [this](int i) { SplCommand_Click(i); });
  ImMon.On(&ui::Widget::OnClick, [this](int i) { ImMon_Click(i); });
  SplParam.OnEditFinished = [this](int16_t i) { SplParam_EditFinished(i); };
  TakeCounter();
}

SplMngF::~SplMngF() {
  *alive_ = false;
  if (mImpCounter && advised_) mImpCounter->Unadvise(this);
  ClearVirtDevs();
}

void SplMngF::Design() {
  MDIChild(true);
  BorderStyle(ui::vbFixedSingle);
  Caption("Управление проливкой");
  BackColor(kBackColor);
  // Under the device table of its page, which takes the corner.
  Move(0, 3000, kDesignWidth, 4000);
  SplParam.Move(kPanelLeft, kPanelTop, kDesignWidth - kCmdWidth - 3 * kPanelLeft, 2000);
  SplParam.Caption("Параметры проливки");
  for (int i = 0; i < 7; ++i) {
    ui::Label& l = SplCommand[i];
    l.Caption(kCommandCaptions[i]);
    l.Move(kDesignWidth - kCmdWidth - kPanelLeft, kPanelTop, kCmdWidth, kCmdHeight);
    l.BackColor(kCmdIdle);
    l.ForeColor(0x000000);
    l.BackStyle(0);
    l.SetFont(ui::MakeFont("Arial", 10, true));
  }
  for (int i = 0; i < 2; ++i) {
    ImMon[i].Move(0, 0, kCmdHeight, kCmdHeight);
    ImMon[i].BackColor(i == 0 ? 0x808080 : 0x00C000);
    ImMon[i].Visible(i == 0);
  }
  lblTimer.Caption("");
  lblTimer.BackColor(0x000000);
  lblTimer.ForeColor(0x00FFFF);
  lblTimer.SetFont(ui::MakeFont("Arial", 12, true));
}

void SplMngF::TakeCounter() {
  if (!mImpCounter) {
    mImpCounter = CounterUnitPtr();
    if (mImpCounter) {
      mImpCounter->Advise(this);
      advised_ = true;
    }
  }
  if (!mImpCounter) return;
  lbCounts_ = mImpCounter->MinNumCh();
  const int32_t size = mImpCounter->MaxNumCh() + 128 - lbCounts_ + 1;
  if (static_cast<int32_t>(countsA_.size()) != size) countsA_.assign(static_cast<size_t>(std::max(size, 0)), 0);
  if (flows_.size() < DevRowsSize()) flows_.resize(DevRowsSize(), 0);
}

void SplMngF::FormLoad() {
  if (WindowState() != ui::vbMinimized)
    if (const WinPosRec* p = SavedPlace(kSlot, *this)) Move(p->Left, p->Top, p->Width, p->Height);
  CloseMonFile();
  lblTimer.Caption("");
  TakeCounter();
  RegisterJournalSource();
  if (!tablo_) {
    tablo_ = std::make_shared<TabloF>();
    // The board's keys, double click and close end the indicator through the mode switch, whose stop of the unit
    // brings the cycle end that unloads the board.
    tablo_->OnFinita = [this, alive = alive_] {
      if (!*alive) return;
      RestartOff();
      if (IsLoaded() && Visible()) CurCmdType(kSetup);
    };
  }

  timerOn_ = false;
  if (!mTimer) {
    mTimer = std::make_unique<ui::Timer>(this, "mTimer");
    mTimer->Enabled(false);
    mTimer->Interval(kTickMs);
    mTimer->OnTimer = [this] { Tick(); };
  }
  if (!markerWatch_) {
    markerWatch_ = std::make_unique<ui::Timer>(this, "markerWatch");
    markerWatch_->Enabled(false);
    markerWatch_->Interval(1000);
    markerWatch_->OnTimer = [this] { WatchMarkers(); };
  }

  double y = SplCommand[0].Top();
  const double h = SplCommand[0].Height();
  for (int i = 0; i < 7; ++i) {
    if (i == kClearFile) y += h / 5;
    SplCommand[i].Top(y);
    y += h;
  }
  ImMon[0].Move(SplCommand[0].Left(), SplCommand[kClearFile].Top(), h, h);
  ImMon[1].Move(SplCommand[0].Left(), SplCommand[kClearFile].Top(), h, h);

  maxVolumeShown_ = Cfg().MaxVolume / Cfg().FlowVolDiv;
  BuildPanel();

  const double bottom = std::max(SplCommand[kClearFile].Top() + h, SplParam.Top() + SplParam.Height());
  lblTimer.Move(kPanelLeft, bottom + kPanelTop, kDesignWidth - 2 * kPanelLeft, 360);
  height_ = lblTimer.Top() + lblTimer.Height() + kPanelTop + (Height() - ScaleHeight());
  inResize_ = true;
  Height(height_);
  inResize_ = false;

  if (auto t = splmngf::TableWindow()) t->Locked(true);
  SplCommand[kTest].Visible(SplMainM::TestMode());
  SplCommand[kPump].Visible(SplPubV::Drives().DriveCount > 0);
  logOn_ = true;
  ImMon_Click(0);
  mode_ = kLoading;
  FormResize();
}

void SplMngF::FormResize() {
  if (inResize_ || WindowState() == ui::vbMinimized || !Visible()) return;
  inResize_ = true;
  const double w = ScaleWidth();
  const double x = std::max(0.0, w - SplCommand[0].Width() - SplParam.Left());
  for (int i = 0; i < 7; ++i) SplCommand[i].Left(x);
  ImMon[0].Left(x);
  ImMon[1].Left(x);
  SplCommand[kClearFile].Left(ImMon[0].Left() + ImMon[0].Width() + 15);
  SplCommand[kClearFile].Width(std::max(0.0, SplCommand[0].Width() - ImMon[0].Width() - 15));
  lblTimer.Width(std::max(0.0, w - 2 * SplParam.Left()));
  SplParam.Width(std::max(0.0, x - 2 * SplParam.Left()));
  if (height_ > 0 && Height() != height_) Height(height_);
  inResize_ = false;
}

void SplMngF::FormQueryUnload() {
  TimerOn(false);
  UnloadWeighWins(true);
  if (mImpCounter) {
    if (mImpCounter->Status() != 0) mImpCounter->ICClose();
    if (advised_) mImpCounter->Unadvise(this);
    advised_ = false;
    mImpCounter.reset();
  }
  CloseMonFile();
  BoardOff();
  tablo_.reset();
  if (WindowState() == ui::vbNormal) StorePlace(kSlot, *this);
  countsA_.clear();
  flows_.clear();
  if (auto t = splmngf::TableWindow()) {
    t->Locked(false);
    t->Unload();
  }
  CfgSaveM::ReleaseDevTab();
  if (mTimer) {
    mTimer->Enabled(false);
    mTimer.reset();
  }
  if (markerWatch_) {
    markerWatch_->Enabled(false);
    markerWatch_.reset();
  }
  ClearVirtDevs();
  manual_ = ManualTable{};
  PrtclFun::SetRunGroupsSource({});
}

// ---------------------------------------------------------------------------------------------------- commands

void SplMngF::TimerOn(bool on) {
  timerOn_ = on;
  if (mTimer) mTimer->Enabled(on);
}

void SplMngF::MarkCommand(int32_t index, bool on) {
  if (index < 0 || index > 6) return;
  SplCommand[index].BackStyle(on ? 1 : 0);
  SplCommand[index].Refresh();
}

void SplMngF::SplCommand_Click(int Index) {
  if (inCommand_) return;
  inCommand_ = true;
  const std::shared_ptr<bool> alive = alive_;
  const ReentryGuard guard{inCommand_, alive};
  SplPubV::DriveState& drives = SplPubV::Drives();
  if (Index == kPump && drives.DriveShow > 0 && SplPubV::DriveWindowCovered(this)) {
    // A panel the device table or another window lies over is one the operator cannot see: he asks for it, so it
    // comes to the front and takes his keys. Taken away it would need a second press, and the frequency he then
    // typed went into the window over it.
    SplPubV::FrontDriveWindow();
  } else if (Index == kPump) {
    // The panel's coming and going opens or closes the pump's link, and a pump behind the counter unit has its
    // channel switched for it, which takes the unit's receiver over: inside a counting monitor cycle the unit's
    // markers and cycle end were lost with it, and the monitor stood still without a word. The cycle that counts is
    // put aside (its counts dropped, the statistics so far kept) and the next one starts once the panel is done.
    const bool holdCycle = mode_ == kMonitor && autoRestart_ && mImpCounter && mImpCounter->Status() > 1;
    if (holdCycle) {
      mImpCounter->GenEvents(false);
      mImpCounter->ICStop();
      if (!StillHere(alive)) return;
    }
    SplPubV::ShowDrive(1 - drives.DriveShow);
    if (!StillHere(alive)) return;
    if (holdCycle && mode_ == kMonitor) {
      RunWorkTime() = 0;
      autoRestart_ = StartCounter();
      if (!StillHere(alive)) return;
      // A unit that does not start again ends the monitor where the operator sees it (its box said why).
      if (!autoRestart_) CurCmdType(kSetup);
    }
    // A panel shown now is told the mode at once, not only at the next command: until it knows the run manager is
    // in set-up, the frequency the operator types in it is kept for a run and never reaches the pump.
    DriveMode();
    if (drives.DriveShow > 0)
      if (SplPubV::DriveObject* d = splmngf::SelectedDrive()) d->DrvCtrlStatus();
  } else if (Index == kClearFile) {
    MarkCommand(kClearFile, true);
    CloseMonFile();
    PrtclFun::ArchiveMonitor();
    SrvTmOut::Pause(50);
    if (!StillHere(alive)) return;
    MarkCommand(kClearFile, false);
  } else if (Index >= 0 && Index <= kTest) {
    // A value still in its editor is taken first; one the panel refuses ("abc" for a time) keeps the manager
    // where it is, with the editor open for correction, rather than running on the old value.
    if (!SplParam.EndEdit()) return;
    auto eventsOff = [this] {
      if (autoRestart_ && mImpCounter) mImpCounter->GenEvents(false);
      autoRestart_ = false;
    };
    eventsOff();
    bool go = true;
    const int32_t status = mImpCounter ? mImpCounter->Status() : 0;
    if ((Index == kRun || Index == kTest) && (mode_ != Index || status <= 1) && Cfg().StartWait > 0) {
      splmngf::MainEnabled(false);
      splmngf::MainColor(0x404040);
      CurCmdType(kMonitor);
      if (!StillHere(alive)) return;
      go = mode_ == kMonitor && StartWaitF::ShowMe(Cfg().StartWait, "До запуска проливки осталось", 3);
      if (!*alive) return;
      splmngf::MainColor(0xC00000);
      splmngf::MainEnabled(true);
      if (!IsLoaded()) return;
      eventsOff();
    }
    CurCmdType(go ? Index : kSetup);
  }
}

void SplMngF::ImMon_Click(int) {
  logOn_ = !logOn_;
  ImMon[0].Visible(!logOn_);
  ImMon[1].Visible(logOn_);
  if (!logOn_) CloseMonFile();
}

void SplMngF::SetPanelEnabled() {
  const bool setup = mode_ == kSetup;
  SplParam.Enabled(setup);
  SplParam.BackColor(setup ? kPanelOn : kPanelOff);
  if (auto t = splmngf::TableWindow()) t->Locked(!setup);
  splmngf::WaterEditing(setup);
}

void SplMngF::DriveMode() {
  if (SplPubV::Drives().DriveShow > 0)
    if (SplPubV::DriveObject* d = splmngf::SelectedDrive()) d->FlowSts(mode_);
}

void SplMngF::CurCmdType(int32_t Index) {
  if (inSwitch_) return;
  inSwitch_ = true;
  const std::shared_ptr<bool> alive = alive_;
  const ReentryGuard guard{inSwitch_, alive};
  Enabled(false);
  if (mode_ != kRun) savedLinkState_ = -1;
  if (mode_ >= 0) MarkCommand(mode_, false);
  MarkCommand(Index, true);

  counterFault_ = false;
  measRequested_ = 1;
  bool ok = true;
  // What counted before the stop decides whether the command starts anew: a stop of a counting run or test ends
  // it, and the stop's own cycle end has evaluated it by then.
  const int32_t before = mImpCounter ? mImpCounter->Status() : 0;
  const bool runCounting = mode_ == kRun && before > 1;
  const bool testCounting = mode_ == kTest && before > 1;
  if (mImpCounter && before > 1) ok = mImpCounter->ICStop();
  if (!StillHere(alive)) return;
  CloseMonFile();
  SplCommand[kClearFile].Enabled(true);

  if (!counterFault_) {
    if (Index <= 0) {
      if (mImpCounter) mImpCounter->ICClose();
    } else if (RunRowCount() > 0) {
      ok = mImpCounter && mImpCounter->ICOpen();
      stx::ui::Wait(100);
    } else {
      ui::MsgBox("Надо что-то подключить", ui::vbSystemModal | ui::vbExclamation, "Запуск");
      ok = false;
    }
  }
  if (!StillHere(alive)) return;

  if (ok && !counterFault_) {
    if (Index != mode_ && mImpCounter) mImpCounter->PrmUp(true);
    switch (Index) {
      case kMonitor:
        RunStartMode() = 0;
        ok = StartMon();
        break;
      case kIndicator:
        RunStartMode() = 0;
        ok = StartInd(0);
        break;
      case kRun:
        if (!runCounting) {
          TellUnnamedRows();
          if (!StillHere(alive)) return;
          RunActiveFlag() = true;
          measRequested_ = std::max(Cfg().RunCount, 1);
          measDone_ = 0;
          RunStartMode() = static_cast<int16_t>(Cfg().StartMode);
          ok = StartSpl();
        }
        break;
      case kTest:
        if (!testCounting) {
          RunActiveFlag() = true;
          RunStartMode() = 0;
          ok = StartWatch();
        }
        break;
      default:
        break;
    }
  }
  if (!StillHere(alive)) return;

  if (ok && !counterFault_) {
    mode_ = Index;
  } else {
    counterFault_ = false;
    mode_ = kSetup;
  }
  // However the indicator ended (its cycle end, a refused start, a counter error), its board goes with it.
  if (mode_ != kIndicator) BoardOff();
  // Nor does a command keep saying that it counts once nothing counts: a run or test cut off by a lost or failed
  // unit has had no evaluation to set its command back, and the pump command disabled for it comes back too.
  const bool counting = mImpCounter && mImpCounter->Status() > 1;
  const bool runCountsNow = mode_ == kRun && counting, testCountsNow = mode_ == kTest && counting;
  if (!runCountsNow) RunCommandLook(false);
  if (!testCountsNow) TestCommandLook(false);
  if (!runCountsNow && !testCountsNow && SplPubV::Drives().DriveShow >= 0) SplCommand[kPump].Enabled(true);
  SetPanelEnabled();
  if (mode_ != Index) {
    MarkCommand(Index, false);
    MarkCommand(mode_, true);
  }
  DriveMode();
  Enabled(true);
}

bool SplMngF::StartCounter() {
  if (!mImpCounter) return false;
  mImpCounter->ClearCnt();
  mImpCounter->GenEvents(true);
  const bool ok = mImpCounter->ICStart();
  if (!ok && mImpCounter) mImpCounter->ICClose();
  return ok;
}

// ---------------------------------------------------------------------------------------------------- timer and unit

void SplMngF::Tick() {
  if (mTimer) mTimer->Enabled(false);
  if (!timerOn_) return;
  if (mode_ == kIndicator) ReviewInd();
  if (mode_ == kRun) SplTick();
  if (mode_ == kTest) ReviewWatch();
}

void SplMngF::ICGetImp() {
  if (mode_ == kMonitor) {
    const int32_t ms = static_cast<int32_t>(ui::NowMs()) - monStartTick_;
    lblTimer.Caption(std::to_string(ms / 1000) + " сек., N=" + std::to_string(monCycles_));
    return;
  }
  TimerOn(true);
}

void SplMngF::WatchMarkersFrom() {
  if (!markerWatch_ || !mImpCounter) return;
  lastMarkers_ = mImpCounter->Markers();
  lastMarkerMs_ = ui::NowMs();
  markerWatch_->Enabled(false);
  markerWatch_->Enabled(true);
}

// A unit that stops marking its cycle (frozen, or its line dead without a word) would leave the run counting for
// ever: after kMarkerLostMs without a marker of either bank it is taken for lost, which tells of it in the box of a
// counter error and ends the cycle as failed.
void SplMngF::WatchMarkers() {
  if (mode_ != kRun || !mImpCounter || mImpCounter->Status() <= ImpCntC::StsWait) {
    if (markerWatch_) markerWatch_->Enabled(false);
    return;
  }
  const int64_t now = ui::NowMs();
  if (mImpCounter->Markers() != lastMarkers_) {
    lastMarkers_ = mImpCounter->Markers();
    lastMarkerMs_ = now;
    return;
  }
  if (now - lastMarkerMs_ < kMarkerLostMs) return;
  if (markerWatch_) markerWatch_->Enabled(false);
  mImpCounter->Lost("ЗЛМ не присылает метки времени");
}

void SplMngF::ICError(int16_t, std::string& ErrDsc) {
  // The session's end signalled waits for nobody: the unit's fault that its last poll found is not asked about then.
  if (!SplMainM::SessionEnding())
    ui::MsgBox(std::string("Ошибка счетчика импульсов") + ui::vbCrLf + ErrDsc + ui::vbCrLf +
                   "Выключите и снова включите ЗЛМ!",
               ui::vbSystemModal | ui::vbCritical, "Сбой оборудования");
  counterFault_ = true;
  if (SplPubV::DriveObject* d = splmngf::SelectedDrive()) d->FlowSts(0);
}

// The end is taken inside the event that brings it, whether the unit ended the cycle by itself (its receive event)
// or a stop made here did: nothing the operator does can come between the two, such as a close of this window
// that would drop the measurement before its journal question. The exchanges the end needs on the counter line
// (the analogue inputs, the channel switch of the scales, the next start) take their bytes inside that receive
// event (rig/impcntc.h).
void SplMngF::ICStopped(bool FStatus) {
  timerOn_ = false;
  splmngf::MainBarEnabled(false);
  const std::shared_ptr<bool> alive = alive_;
  if (!FStatus) {
    // An end that no counter error has told of is one whose check byte was wrong: its counts and work time cannot
    // be trusted, and the measurement is not evaluated; the operator hears why it is gone.
    if (!counterFault_) {
      std::string dsc = "Ошибка контрольной суммы в конце цикла";
      ICError(1, dsc);
      if (!*alive) return;
    }
    CurCmdType(kSetup);
  } else {
    if (mImpCounter) RunWorkTime() += mImpCounter->GetWorkTime();
    switch (mode_) {
      case kMonitor:
        monCycles_ += 1;
        if (SplPubV::Drives().DriveFreqPending)
          if (SplPubV::DriveObject* d = splmngf::SelectedDrive(); d && !d->FrequencyWrt()) {
            ui::MsgBox("Сбой связи с насосом при попытке изменения частоты вращения",
                       ui::vbSystemModal | ui::vbExclamation, "FrequencyWrt");
            d->COMportSts(0);
          }
        if (*alive && IsLoaded()) {
          const bool busy = SplMainM::GetBusy();
          ReviewMon();
          SplMainM::SetBusy(busy);
        }
        break;
      case kIndicator:
        StopInd();
        break;
      case kRun:
        EndOfMeasurement();
        break;
      case kTest:
        StopWatch();
        break;
      default:
        break;
    }
  }
  splmngf::MainBarEnabled(true);
}
