#include "app/core/splmain_app.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/core/appwindows.h"
#include "app/core/dialogs.h"
#include "app/core/orvantgf.h"
#include "app/core/ovtabf.h"
#include "app/core/splmainf.h"
#include "app/core/tabprmc.h"
#include "barcode/catalogue.h"
#include "base/appstate.h"
#include "base/handlewb.h"
#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/water.h"
#include "config/cfgsavem.h"
#include "config/devrows.h"
#include "config/drives.h"
#include "config/prtclfun.h"
#include "config/registration.h"
#include "config/settings.h"
#include "config/skiavec.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "link/device/devicedriver.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "native/bind/nativebind.h"
#include "platform/files/files.h"
#include "platform/text/vbstring.h"
#include "platform/ui/system.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"
#include "runs/run_globals.h"

namespace ui = stx::ui;

namespace SplMainM {

namespace {

constexpr double kMinPaperMm = 200;
constexpr int kMaxPrinterWarnings = 3;
constexpr ui::Color kViewOnlyBack = 0xE0E0E0;

int& LockFd() {
  static int fd = -1;
  return fd;
}

std::shared_ptr<SplMainF>& RetiredMain() {
  static std::shared_ptr<SplMainF> win;
  return win;
}

bool& ExitGuard() {
  static bool guard = false;
  return guard;
}

std::string Lines(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) {
    if (!s.empty()) s += ui::vbCrLf;
    s += l;
  }
  return s;
}

// Step 1: the default printer, while it is narrower than 200 mm or prints on both sides. False: the operator does
// not want to start with it.
bool PrinterAccepted() {
  if (ui::Printers().empty()) return true;
  const std::string warning = Lines({"В Н И М А Н И Е !", "", "НЕПРАВИЛЬНО НАЗНАЧЕН ПРИНТЕР ПО УМОЛЧАНИЮ!", "",
                                     "Исправьте ошибку через панель управления принтерами."});
  int count = 0;
  for (;;) {
    const auto printer = ui::DefaultPrinter();
    const bool bad = printer && (printer->pageWidthMm < kMinPaperMm || printer->duplex);
    if (!bad) break;
    ++count;
    ui::MsgBox(warning, ui::vbOKOnly | ui::vbSystemModal);
    if (count >= kMaxPrinterWarnings) break;
  }
  if (count < kMaxPrinterWarnings) return true;
  return ui::MsgBox("Загрузить программу с неправильно назначенным принтером?",
                    ui::vbYesNo | ui::vbQuestion | ui::vbSystemModal) == ui::vbYes;
}

// Step 19: the saved rectangle of the main window cut to the screen and moved inside it, by the rule every window
// that keeps its place shares; the slot keeps the corrected rectangle.
void PlaceMainWindow(SplMainF& w) {
  if (Cfg().MainWinState != ui::vbNormal) return;
  // Below its minimum width or the height of its bars the menu and the tool bar would lie over each other.
  if (const WinPosRec* p = SavedPlace(0, w, PlaceKept::All, w.MinWidth(), w.BarsHeight()))
    w.Move(p->Left, p->Top, p->Width, p->Height);
}

void EndEarly() { ReleaseInstanceLock(); }

}  // namespace

// ---------------------------------------------------------------------------------------------------- instance lock

std::string InstanceLockPath() { return stx::files::JoinPath(CfgSaveM::AppFolder(), "StendixR.lck"); }
std::string InstanceGatePath() { return stx::files::JoinPath(CfgSaveM::AppFolder(), "StendixR.gate"); }

namespace {

// The gate is held for the few system calls of one decision; a copy stopped while it holds it (a debugger) must
// not keep the next one from starting for ever.
constexpr int kGateTries = 2500;
constexpr useconds_t kGatePauseUs = 2000;

int TakeGate() {
  const int gate = ::open(InstanceGatePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (gate < 0) return -1;
  for (int i = 0; i < kGateTries; ++i) {
    if (::flock(gate, LOCK_EX | LOCK_NB) == 0) return gate;
    ::usleep(kGatePauseUs);
  }
  ::close(gate);
  return -2;
}

}  // namespace

bool OtherCopyRunning() {
  int& fd = LockFd();
  if (fd < 0) fd = ::open(InstanceLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // A folder the program cannot write to cannot hold a second copy's settings either: nothing to guard then.
  if (fd < 0) return false;
  // Turning the exclusive lock of the test into the shared lock that the copy keeps is two steps for the system
  // (the exclusive lock goes, then the shared one is set), and a copy testing in between would find the file free
  // as well. So every copy decides while it holds the gate: no other copy takes or tests the lock file meanwhile.
  const int gate = TakeGate();
  if (gate == -2) {
    // Another copy has held the gate for seconds: it is running, whatever it is doing.
    ::flock(fd, LOCK_SH | LOCK_NB);
    return true;
  }
  const bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  // Shared either way (a refused conversion may have dropped a shared lock this copy held), so that a later copy
  // sees this one too, also when it runs only for viewing. Outside the gate nobody holds the file exclusively.
  ::flock(fd, LOCK_SH | LOCK_NB);
  if (gate >= 0) ::close(gate);
  return !alone;
}

void ReleaseInstanceLock() {
  int& fd = LockFd();
  if (fd < 0) return;
  ::flock(fd, LOCK_UN);
  ::close(fd);
  fd = -1;
}

// ---------------------------------------------------------------------------------------------------- registration

void RegisterCore() {
  ui::SetAppTitle("StendixR");
  RegisterDeviceTable();
  SetMainWindowLoader([] {
    if (!MainWin()) MainWin() = std::make_shared<SplMainF>();
    MainWin()->Load();
  });
  SetMainEnabler([](bool enabled) {
    if (auto& w = MainWin()) w->Enabled(enabled);
  });
  SetMainColorer([](int32_t color) {
    if (auto& w = MainWin()) w->BackColor(color);
  });
  PrtclFun::SetMenuEnabler([](int32_t entry, bool enabled) {
    if (auto& w = MainWin(); w && w->lblMenu.Exists(entry)) w->lblMenu[entry].Enabled(enabled);
  });
  DevCoreHooks& hooks = DevCore();
  hooks.ShowMsg = [](const std::string& text) { SplPubV::ShowMsg(text, 0, 0); };
  hooks.MarkLabel = [](int32_t label, int32_t backStyle) {
    if (auto& w = MainWin(); w && w->lblTools.Exists(label)) SplPubV::MarkLabel(&w->lblTools[label], backStyle);
  };
  hooks.WorkType = [] { return static_cast<int32_t>(WorkType()); };
  hooks.ResultsWinExists = [] { return AppWindows::Results() != nullptr; };
  hooks.ResultsCalcFlagTrue = [] {
    if (auto& w = AppWindows::Results()) w->CalcFlag(true);
  };
  hooks.TabWinUpdateRow = [](int32_t grow) {
    if (auto& w = MainWin())
      if (OvTabF* t = w->FrmDevTab(); t && !t->Unloading()) t->UpdateRow(grow);
  };
  hooks.TabWinRowsCount = [] {
    auto& w = MainWin();
    OvTabF* t = w ? w->FrmDevTab() : nullptr;
    return t ? t->RowsCount() : 0;
  };
  hooks.TabWinDRow = [](int32_t grow) {
    auto& w = MainWin();
    OvTabF* t = w ? w->FrmDevTab() : nullptr;
    return t ? t->DRow(grow) : -1;
  };
  hooks.MainBarEnabled = [](bool enabled) {
    if (auto& w = MainWin()) w->MainBar.Enabled(enabled);
  };
  hooks.PrintForm = [](ui::Form& form) { OrvantGf::PrintFormImage(form, 1); };
  hooks.ReadWaterInputs = [] {
    const auto counter = CfgSaveM::Counter();
    return counter && counter->GetFRTrmr();
  };
}

// ---------------------------------------------------------------------------------------------------- start

void AskAmbient() {
  SplPubV::AmbientState& air = SplPubV::Ambient();
  std::vector<stx::Variant> values{stx::Variant(air.AirTemp), stx::Variant(air.AirHumidity),
                                   stx::Variant(air.AirPressure)};
  if (!InpMdl::InputValues("Температура воздуха, °C|Влажность воздуха, %|Атмосферное давление, кПа", values)) return;
  air.AirTemp = values[0].AsDouble();
  air.AirHumidity = values[1].AsDouble();
  air.AirPressure = values[2].AsDouble();
  SplPubV::FormAirTexts();
}

bool Main(std::string_view commandLine) {
  ReleaseRetiredWindows();
  // 1. the default printer
  if (!PrinterAccepted()) return false;
  // 2. the decimal separator
  if (OrvantGf::BadDecimalSep()) {
    ui::MsgBox(Lines({"В качестве разделителя целой и дробной части числа", "в системе должен быть назначен символ <ТОЧКА>!",
                      "С установками, действующими на этом компьютере,", "программа работать не будет!"}),
               ui::vbCritical | ui::vbSystemModal, "Настройка системы");
    return false;
  }
  // 3. the mode letter
  const std::string mode = stx::UCase(stx::Left(stx::Trim(commandLine), 1));
  TestMode() = mode == "T";
  ViewOnlyMode() = mode == "V";
  // 4. a second copy
  if (OtherCopyRunning() && !ViewOnlyMode()) {
    const std::string question = std::string("Один экземпляр программы уже работает!") + ui::vbCrLf +
                                 "   Запустить ее в режиме просмотра?";
    if (ui::MsgBox(question, ui::vbYesNo | ui::vbQuestion | ui::vbSystemModal, "Запуск программы стендикс") !=
        ui::vbYes) {
      EndEarly();
      return false;
    }
    ViewOnlyMode() = true;
  }
  // 5.-7.
  if (ViewOnlyMode()) TestMode() = false;
  stx::native::TmNow();
  SetBusy(false);
  // 8. defaults and global objects
  RegisterCore();
  if (!CfgSaveM::SetDefaults()) {
    ui::MsgBox("Не удалось создать таблицу устройств. Программа будет закрыта.", ui::vbCritical | ui::vbSystemModal);
    ExitProgram();
    return false;
  }
  // 9. the settings file
  const bool loaded = CfgSaveM::LoadConfig();
  // A pump the last session started and could not stop at its end may still run.
  SplPubV::TellNotStopped();
  const int16_t page = !loaded ? 5 : (ViewOnlyMode() ? 4 : 1);
  // 10.-12. the operator
  {
    ExecutorF login;
    login.LblCaption[2].Caption(std::string("(версия ") + kProgramVersion + ")");
    login.Show(ui::vbModal);
    if (login.IsLoaded()) login.Unload();
  }
  CfgGlobals& g = Cfg();
  if (g.Operator.empty()) {
    if (auto& w = MainWin()) w->DiscardOnClose();
    ExitProgram();
    return false;
  }
  g.OperatorIndex = OrvantGf::FindOrAddName(g.Operator, g.OperatorList);
  // 13.-14.
  if (!ViewOnlyMode()) AskAmbient();
  PrtclFun::LoadProtocol();
  // 15.-22. the main window
  std::shared_ptr<SplMainF> w = MainWin();
  if (!w) {
    ExitProgram();
    return false;
  }
  w->WindowState(g.MainWinState);
  // The saved place before the page opens: the page's windows show the main window, and a window that the window
  // system has framed at its design size is no longer fitted, with that frame, inside the screen.
  PlaceMainWindow(*w);
  w->WorkTypeSet(page);
  if (ViewOnlyMode()) {
    g.MainCaption += "  (только просмотр)";
    w->BackColor(kViewOnlyBack);
  }
  w->Caption(g.MainCaption + " (версия " + kProgramVersion + ")");
  w->Show();
  for (int i : {5, 6, 8, 9}) w->lblMenu[i].Enabled(!ViewOnlyMode());
  w->lblMenu[3].Enabled(true);
  if (ViewOnlyMode()) w->lblMenu[7].Caption("Обновить");
  // 23. the pump converters from their saved texts
  SplPubV::DriveState& d = SplPubV::Drives();
  if (d.DriveCount < 0) SplPubV::CreateDrives(0);
  for (int32_t i = 0; i < d.DriveCount; ++i) {
    if (i >= static_cast<int32_t>(d.DriveStr.size()) || d.DriveStr[i].empty()) continue;
    if (i < static_cast<int32_t>(d.Drives.size()) && d.Drives[i]) d.Drives[i]->ObjStr("|", d.DriveStr[i]);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------- end

void ExitProgram() {
  bool& guard = ExitGuard();
  if (guard) return;
  guard = true;
  // 2. The window object stays alive until its own close handling (which may be what called) has returned.
  if (auto w = MainWin()) {
    RetiredMain() = w;
    w->Unload(ui::vbFormCode);
    MainWin().reset();
  }
  // 3.-7.
  if (auto& release = AppWindows::Steps().ReleaseExcel) release();
  if (auto& release = AppWindows::Steps().ReleaseScales) release();
  CurDev().reset();
  DevTablePtr().reset();
  DevBinding::ReleaseDrivers();
  ResetDevLine();
  ResetCounterLine();
  CfgSaveM::ReleaseDevTab();
  CfgSaveM::ReleaseCounter();
  // 8.-10.
  for (auto& row : DevRows()) row.reset();
  BarCodeM::EraseOptionLists();
  DevRowSaveStr().assign(1, std::string());
  if (auto& erase = AppWindows::Steps().EraseRunGroups) erase();
  DevRows().resize(1);
  RunAverage().reset();
  // The program ends here: no window of it stays open, and the next start may run.
  for (ui::Form* f : ui::Forms())
    if (f != RetiredMain().get()) f->UnloadSilently();
  if (auto& msg = MsgWin()) msg.reset();
  ReleaseInstanceLock();
  guard = false;
}

void ReleaseRetiredWindows() {
  AppWindows::ReleaseRetired();
  if (auto& w = RetiredMain()) {
    if (w->IsLoaded()) w->UnloadSilently();
    w.reset();
  }
}

// ---------------------------------------------------------------------------------------------------- toggles

void PrpWShow(int32_t mode) {
  CfgGlobals& g = Cfg();
  if (mode != -1) g.PrpWShowFlag = mode != 0 ? 1 : 0;
  auto& w = AppWindows::Water();
  if (g.PrpWShowFlag != 0) {
    if (!w) {
      if (AppWindows::MakeWater()) w->Load();
    } else {
      w->UpdateTab();
    }
    if (w) w->Show();
  } else if (w) {
    AppWindows::UnloadIf(w.get());
    AppWindows::Drop(w);
  }
}

void ConChShow(int32_t mode) {
  CfgGlobals& g = Cfg();
  if (mode != -1) g.ConChShowFlag = mode != 0 ? 1 : 0;
  auto& w = AppWindows::Channel();
  if (g.ConChShowFlag != 0) {
    if (!w && AppWindows::MakeChannel()) w->Load();
    if (w) w->Show();
  } else if (w) {
    AppWindows::UnloadIf(w.get());
    AppWindows::Drop(w);
  }
}

void UnloadWeightForms(bool eraseArray) {
  auto& wins = AppWindows::WeighWins();
  if (wins.empty()) return;
  for (size_t i = wins.size(); i-- > 0;) {
    if (wins[i]) AppWindows::UnloadIf(wins[i].get());
    AppWindows::Drop(wins[i]);
  }
  if (eraseArray) wins.clear();
}

// ---------------------------------------------------------------------------------------------------- tests

void EndSession() {
  SessionEnding() = true;
  if (auto w = MainWin(); w && w->IsLoaded()) w->Unload(ui::vbAppWindows);
  // What the close left (a countdown or a box that was open when the signal came) waits for nobody either.
  for (ui::Form* f : ui::Forms()) f->UnloadSilently();
}

void ResetProgramState() {
  for (ui::Form* f : ui::Forms()) f->UnloadSilently();
  ReleaseRetiredWindows();
  MainWin().reset();
  MsgWin().reset();
  AppWindows::ResetAppWindows();
  CfgSaveM::ReleaseDevTab();
  CfgLinks::ResetLinks();
  DevBinding::ResetBinding();
  ResetDeviceGlobals();
  ResetRunGlobals();
  PrtclFun::ClearProtocol();
  ReleaseInstanceLock();
  SetMainEnabler({});
  SetMainColorer({});
  SetBusy(false);
  WorkType() = -1;
  CurRow() = 0;
  ViewOnlyMode() = false;
  TestMode() = false;
  SessionEnding() = false;
  SetToolCommand({});
  ExitGuard() = false;
}

}  // namespace SplMainM
