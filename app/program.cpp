#include "app/program.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include "app/core/appwindows.h"
#include "app/core/dialogs.h"
#include "app/core/orvantgf.h"
#include "app/core/ovtabf.h"
#include "app/core/programicon.h"
#include "app/core/splmain_app.h"
#include "app/core/splmainf.h"
#include "app/windows/calctype.h"
#include "app/windows/channelf.h"
#include "app/windows/devcmdm.h"
#include "app/windows/drivepanel.h"
#include "barcode/inpstripf.h"
#include "base/handlewb.h"
#include "config/cfgsavem.h"
#include "config/dialog/splprmf.h"
#include "config/prtclfun.h"
#include "config/registration.h"
#include "config/settings.h"
#include "documents/pdf_route.h"
#include "documents/prtdocf.h"
#include "drivers/common/hooks.h"
#include "drivers/drivers.h"
#include "drivers/electromagnetic/common/viewf_frame.h"
#include "drivers/electromagnetic/gt10/viewfgt10.h"
#include "link/windows/rangef.h"
#include "platform/office/lo/lo.h"
#include "platform/ui/ui.h"
#include "rig/ctrlrelmodm.h"
#include "rig/drive/drivec.h"
#include "rig/rulm.h"
#include "rig/weightc.h"
#include "rig/windows/calibrf.h"
#include "rig/windows/iinpf.h"
#include "rig/windows/proprwtf.h"
#include "rig/windows/relmodf.h"
#include "rig/windows/weightf.h"
#include "runs/inpdatf.h"
#include "runs/mnlinpm.h"
#include "runs/mnlinpm_excel.h"
#include "runs/run_globals.h"
#include "runs/splistf.h"
#include "runs/splmngf.h"

namespace {

// The selected pump converter, when there is one.
DriveC* CurrentDriveC() {
  const SplPubV::DriveState& d = SplPubV::Drives();
  if (d.DriveSel < 0 || d.DriveSel >= static_cast<int32_t>(d.Drives.size())) return nullptr;
  return dynamic_cast<DriveC*>(d.Drives[static_cast<size_t>(d.DriveSel)].get());
}

// The range window while it is open.
RangeF* LoadedRangeWin() {
  auto* w = dynamic_cast<RangeF*>(AppWindows::Range().get());
  return w && w->IsLoaded() ? w : nullptr;
}

// The windows and commands of the upper layers make themselves known to the shell; the shell never includes them.
void RegisterWindows() {
  // The relay module and its window lie below the configuration and the shell, so they are registered from here.
  SetRelayModule({.InitDefaults = CtrlRelModM::InitDefaults,
                  .GetRelAddr = CtrlRelModM::GetRelAddr,
                  .SetRelAddr = CtrlRelModM::SetRelAddr,
                  .GetRelTime = CtrlRelModM::GetRelTime,
                  .SetRelTime = CtrlRelModM::SetRelTime});
  AppWindows::SetRelayFactory([] { return std::make_shared<RelModF>(); });
  AppWindows::SetWaterFactory([] { return std::make_shared<ProprWtF>(); });
  // The scales and a pump converter reached through a counter-unit channel share the device line's port.
  SetWeighPumpLink({.Close =
                        [] {
                          DriveC* drive = CurrentDriveC();
                          if (!drive || drive->COMportSts() != 1) return false;
                          drive->COMportSts(0);
                          return true;
                        },
                    .Reopen =
                        [] {
                          if (DriveC* drive = CurrentDriveC()) drive->COMportSts(1);
                        }});
  AppWindows::SetCurrentInputFactory([] { return std::make_shared<IinpF>(); });
  AppWindows::SetCalibrationFactory([] { return std::make_shared<CalibrF>(); });
  CalibrF::SetSaveConfig([] { CfgSaveM::SaveConfig(); });
  RegisterDrivePanel();
  RangeF::SetPrintHook([](stx::ui::Form& f) { OrvantGf::PrintFormImage(f, 1); });
  InpStripF::SetPrintHook([](stx::ui::Form& f) { OrvantGf::PrintFormImage(f, 1); });
  ViewFGT10::SetPrintHook([](stx::ui::Form& f) { OrvantGf::PrintFormImage(f, 1); });
  // A driver writing K and P into a meter keeps the open range window's table in step with what it wrote.
  drv::Range() = {.Loaded = [] { return LoadedRangeWin() != nullptr; },
                 .CoeffK = [](float v) { if (RangeF* w = LoadedRangeWin()) w->CoeffK(v); },
                 .CoeffP = [](float v) { if (RangeF* w = LoadedRangeWin()) w->CoeffP(v); },
                 .RangeDModeUpdate = [](int32_t rdm) { if (RangeF* w = LoadedRangeWin()) w->RangeDModeUpdate(rdm); }};
  ChannelF::Register();
  DevCmdM::Register();
  CalcTypeM::Register();
  SplPrmF::Register();
  RegisterDrives();
  // The hand-entry dialog lives in the shell's slot, which closes and releases it with the other windows.
  InpDatF::Register([]() -> std::shared_ptr<stx::ui::Form>& { return AppWindows::InpDat(); });
  // The run manager: its window, the groups the main window resets, and the main window's steps it takes.
  AppWindows::SetRunManagerFactory([] { return std::make_shared<SplMngF>(); });
  // The results window of the processing page, and what it reaches of the windows above it.
  AppWindows::SetResultsFactory([] { return std::make_shared<SplListF>(); });
  SplListF::SetShell({.RangeWin = [] { return LoadedRangeWin(); },
                      .InputValues = InpMdl::InputValues,
                      .ErrSet = [] { return CurErrSet(); },
                      .FocusTable =
                          [] {
                            auto& main = MainWin();
                            OvTabF* t = main ? main->FrmDevTab() : nullptr;
                            if (!t || !t->IsLoaded() || !t->Visible()) return;
                            t->InputActivate();
                            t->Grid.SetFocus();
                          },
                      .Print = [](stx::ui::Form& f) { OrvantGf::PrintFormImage(f, 1); }});
  AppWindows::Steps().ResetRunGroups = [] { RefGroups().clear(); };
  AppWindows::Steps().EraseRunGroups = [] {
    RefGroups().clear();
    RefGroupSel().clear();
  };
  // The manual-run worksheet lives in an office of the program's own, shown to the operator; it lets the office
  // application go at the shutdown, and the office with the operator's workbook outlives the program.
  MnlInpM::SetSheet(std::make_shared<MnlInpM::ExcelSheet>([] { return stx::office::lo::Start({.outlives = true}); }));
  AppWindows::Steps().ReleaseExcel = MnlInpM::ReleaseExcel;
  // The mass meter's workbooks (saved parameters, test protocols) open in an office of their own.
  SplPubV::SetOfficeStarter([] { return stx::office::lo::Start(); });
  // The documents page: its window, the main window's steps it takes and the office its commands start, one
  // process per office application.
  AppWindows::SetDocumentsFactory([] { return std::make_shared<PrtDocF>(); });
  PrtDocF::SetShell({.MainEnabled =
                         [](bool on) {
                           if (auto& w = MainWin()) w->Enabled(on);
                         },
                     .MainBarEnabled =
                         [](bool on) {
                           if (auto& w = MainWin()) w->MainBar.Enabled(on);
                         },
                     .PdfPrinterName = [] { return Cfg().PdfPrinterName; },
                     .StartOffice = [] { return stx::office::lo::Start(); },
                     .PrintSheetsToPdf = PdfRoute::PrintSheetsToPdf,
                     .PrintToFile = {}});
  SplMngF::SetShell({.MainEnabled =
                         [](bool on) {
                           if (auto& w = MainWin()) w->Enabled(on);
                         },
                     .MainColor =
                         [](int32_t color) {
                           if (auto& w = MainWin()) w->BackColor(color);
                         },
                     .MainBarEnabled =
                         [](bool on) {
                           if (auto& w = MainWin()) w->MainBar.Enabled(on);
                         },
                     .MainBarVisible =
                         [](bool on) {
                           if (auto& w = MainWin()) w->MainBar.Visible(on);
                         },
                     .WaterEditing =
                         [](bool on) {
                           if (auto* w = dynamic_cast<ProprWtF*>(AppWindows::Water().get()); w && w->IsLoaded())
                             w->mTabTrm.Enabled(on);
                         },
                     .WaterUpdate =
                         [] {
                           auto& w = AppWindows::Water();
                           if (!w || !w->IsLoaded()) return false;
                           w->UpdateTab();
                           return true;
                         }});
}

// The scales lie below the configuration and the shell as well: the start-up defaults create them through the
// configuration's set-up point, the shutdown releases them through the shell's step.
void RegisterScales() {
  SetScalesSetup(SetupWeighScale);
  AppWindows::Steps().ReleaseScales = ReleaseWeighScale;
}

}  // namespace

void RegisterProgram() {
  // Before the login, the first window the operator sees.
  stx::ui::ApplicationIcon(ProgramIcon());
  RulM::Register();  // the defaults compute the water state with these formulas
  RegisterWindows();
  Drivers::Register();  // before the defaults create the driver objects
  RegisterScales();
  PrtclFun::RegisterRigFlows();  // the rig's runs of a size, which every door judges a pair over
}

// ---------------------------------------------------------------------------------------------------- end signals

namespace {

// The signal handler's two wakings: the event loop's watch (the session's end) and the watchdog's thread (the bound).
int gSignalPipe[2] = {-1, -1};
int gWatchdogPipe[2] = {-1, -1};
std::atomic<int> gEndSignal{0};
std::atomic<bool> gLeftLoop{false};

void OnEndSignal(int sig) {
  const int saved = errno;
  int none = 0;
  gEndSignal.compare_exchange_strong(none, sig);
  const char c = 1;
  [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
  n = ::write(gWatchdogPipe[1], &c, 1);
  errno = saved;
}

// Waits for the first signal, then for the bound: the process ends there unless its event loop was left. Started
// before any signal, so that it counts even while the one thread is held where no event is taken.
void Watchdog() {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, nullptr);  // the signals go to the program's thread
  char c = 0;
  while (::read(gWatchdogPipe[0], &c, 1) < 0 && errno == EINTR) {
  }
  std::this_thread::sleep_for(std::chrono::seconds(kEndSignalBoundSeconds));
  if (!gLeftLoop.load()) ::_exit(128 + gEndSignal.load());
}

}  // namespace

void WatchEndSignals(std::function<void()> endLoops) {
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  if (::pipe2(gWatchdogPipe, O_CLOEXEC) != 0) return;
  ::fcntl(gWatchdogPipe[1], F_SETFL, O_NONBLOCK);  // a handler never waits on a full pipe
  std::thread(Watchdog).detach();
  struct sigaction sa {};
  sa.sa_handler = OnEndSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &sa, nullptr);
  stx::ui::WatchFd(gSignalPipe[0], [endLoops = std::move(endLoops)] {
    char buf[16];
    while (::read(gSignalPipe[0], buf, sizeof buf) > 0) {
    }
    static bool ended = false;
    if (ended) return;
    ended = true;
    SplMainM::EndSession();
    if (endLoops) endLoops();
  });
}

void LeftEventLoop() { gLeftLoop = true; }
