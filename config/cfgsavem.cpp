// CfgSaveM: defaults and global objects, paths, views and flow unit.
#include "config/cfgsavem.h"

#include "base/handlewb.h"
#include "base/lists.h"
#include "base/unittables.h"
#include "base/water.h"
#include "config/devrows.h"
#include "config/drives.h"
#include "config/registration.h"
#include "config/settings.h"
#include "config/skiavec.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "link/device/devicedriver.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/files/files.h"
#include "platform/text/vbstring.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"
#include "rig/rig_settings.h"
#include "runs/run_globals.h"

namespace CfgSaveM {

namespace {

std::string& AppFolderSlot() {
  static std::string folder;
  return folder;
}

std::shared_ptr<DeviceTableWindow>& DevTabSlot() {
  static std::shared_ptr<DeviceTableWindow> window;
  return window;
}

// The stored codes of the 15 model drivers in the order in which the defaults bind them to the device line
// (DrvNok, DrvFb, DrvZd, DrvGt10, DrvGt77, DrvPel, DrvW010, DrvW020, DrvDk5xx, DrvAlpo311, DrvAlpo222, DrvDk1xx,
// DrvLim, DrvMass, DrvDk7xx).
constexpr int32_t kDriverCodes[15] = {2, 1, 4, 3, 10, 12, 5, 6, 9, 13, 15, 14, 16, 17, 19};

void NumberColumns() {
  Cfg().LastColId = -1;
  ColumnIds& c = Columns();
  int16_t* ids[] = {&c.ColIndex,      &c.ColEntryName,  &c.ColEntryNum,   &c.ColConChannel, &c.ColNetAddr,
                    &c.ColDevName,    &c.ColDevNum,     &c.ColSnrNum,     &c.ColDiameter,   &c.ColImpulseWOut,
                    &c.ColKprm,       &c.ColPprm,       &c.ColLink,       &c.ColDirection,  &c.ColGrNum,
                    &c.ColTmlNum,     &c.ColErrSet,     &c.ColErrCur,     &c.ColVolume,     &c.ColSpend,
                    &c.ColSpendAve,   &c.ColSpendVar,   &c.ColSpendS2,    &c.ColSpendSgm,   &c.ColSpendMin,
                    &c.ColSpendMax,   &c.ColDrtReal,    &c.ColBdRate,     &c.ColSignalMode, &c.ColGrpDflt,
                    &c.ColErrPrev,    &c.ColCalcMode,   &c.ColVFlow,      &c.ColConChIndex, &c.ColUnOutN,
                    &c.ColFrqCur,     &c.ColDMode,      &c.ColReverse,    &c.ColNetAddr0,   &c.ColLblFLK,
                    &c.ColImpulseCnt};
  for (int16_t* id : ids) *id = NextColId();
}

void DefineViews() {
  const ColumnIds& c = Columns();
  auto& v = TabViews();
  auto set = [&v](int i, const char* caption, int32_t slot, std::vector<int16_t> cols) {
    v[i].Caption = caption;
    v[i].Slot = slot;
    v[i].Cols = std::move(cols);
  };
  set(0, "Подключения", 1, {c.ColIndex, c.ColNetAddr0, c.ColEntryName, c.ColEntryNum, c.ColGrpDflt, c.ColConChIndex});
  set(1, "Таблица устройств", 2, {});
  set(2, "Стендикс", 3,
      {c.ColEntryName, c.ColDevNum, c.ColDMode, c.ColVolume, c.ColImpulseCnt, c.ColSpend, c.ColErrCur, c.ColErrPrev});
  set(3, "Монитор", 8,
      {c.ColEntryName, c.ColDevNum, c.ColSpend, c.ColVFlow, c.ColSpendAve, c.ColSpendMin, c.ColSpendMax,
       c.ColSpendVar, c.ColErrCur});
  set(4, "Таблица настройки приборов", 4,
      {c.ColEntryName, c.ColDevName, c.ColDevNum, c.ColLink, c.ColCalcMode, c.ColDMode, c.ColKprm, c.ColPprm});
  set(5, "Тестирование", 29, {c.ColEntryName, c.ColDevNum, c.ColVolume, c.ColSpend});
}

// What the device link reads of the configuration module's state.
void RegisterDeviceHooks() {
  DevCore().CurTabView = [] { return Cfg().CurTabView; };
  DevCore().TableUpdateRow = [](OvSensor&, int32_t n) {
    if (auto& table = DevTablePtr()) table->UpdateRow(n);
  };
}

}  // namespace

const std::string& AppFolder() {
  if (AppFolderSlot().empty()) AppFolderSlot() = stx::files::ProgramFolder();
  return AppFolderSlot();
}

void SetAppFolder(std::string folder) { AppFolderSlot() = std::move(folder); }

int16_t NextColId() {
  Cfg().LastColId += 1;
  return static_cast<int16_t>(Cfg().LastColId);
}

void SetAppPaths() {
  using stx::files::JoinPath;
  CfgGlobals& g = Cfg();
  const std::string& p = AppFolder();
  g.WorkDir = p;
  g.TemplateDir = p;
  g.ProtocolDir = JoinPath(p, "Arch");
  g.MonitorDir = JoinPath(p, "MonArch");
  g.ProtocolFile = JoinPath(g.WorkDir, "Protocol.txt");
  g.MonitorFile = JoinPath(g.WorkDir, "Monitor.txt");
  g.TestFile = JoinPath(g.WorkDir, "Watch.txt");
  g.MassPrmFile = JoinPath(g.WorkDir, "MMISavePrm.xls");
  g.MassTestFile = JoinPath(g.WorkDir, "MMITestTD.xls");
}

std::shared_ptr<ImpCntC> Counter() { return CounterUnitPtr(); }

std::shared_ptr<DeviceTableWindow> DevTab() {
  if (!DevTabSlot()) DevTabSlot() = CfgLinks::MakeDeviceTableWindow();
  return DevTabSlot();
}

void ReleaseCounter() { ReleaseCounterUnit(); }

void ReleaseDevTab() { DevTabSlot().reset(); }

void SetFlowUnit(int16_t mode) {
  CfgGlobals& g = Cfg();
  switch (mode) {
    case 1: g.FlowUnit = 1; g.FlowVolDiv = 1000; g.FlowTimeMul = 3600; break;
    case 2: g.FlowUnit = 2; g.FlowVolDiv = 1000; g.FlowTimeMul = 1; break;
    case 3: g.FlowUnit = 3; g.FlowVolDiv = 1; g.FlowTimeMul = 1; break;
    default: g.FlowUnit = 0; g.FlowVolDiv = 1; g.FlowTimeMul = 60; break;
  }
}

void SaveTabViewPos() {
  CfgGlobals& g = Cfg();
  if (g.CurTabView < 0 || g.CurTabView >= kTabViewCount) return;
  auto window = DevTabSlot();
  if (!window) return;
  const int32_t slot = TabViews()[g.CurTabView].Slot;
  if (slot < 0 || slot >= kWinPosSlots) return;
  WinPosRec& pos = WinPos()[slot];
  pos.Left = static_cast<float>(window->Left());
  pos.Top = static_cast<float>(window->Top());
  pos.Width = static_cast<float>(window->Width());
  const double height = window->Height();
  if (!(window->TabFool() && height < pos.Height)) pos.Height = static_cast<float>(height);
}

void ShowTabView(int32_t view) {
  SaveTabViewPos();
  CfgGlobals& g = Cfg();
  g.CurTabView = view;
  auto window = DevTab();
  if (view < 0 || view >= kTabViewCount || !window) {
    g.CurTabView = -1;
    return;
  }
  const TabView& v = TabViews()[view];
  if (!window->ShowTab(v.Rows, v.Cols)) {
    g.CurTabView = -1;
    return;
  }
  window->Caption(v.Caption);
  if (v.Slot < 0) return;
  if (const WinPosRec* pos = SavedPlaceInFrame(v.Slot, window->FrameWidth(), window->FrameHeight()))
    window->Move(pos->Left, pos->Top, pos->Width, pos->Height);
  else
    window->PlaceClear();
  window->Show();
  // The pump window is where the operator types the frequency while the runs go on: a table shown over it would
  // hide it and take the keys meant for the pump, and it over the table the runs' results.
  SplPubV::PlaceDriveWindow();
  if (SplPubV::DriveWindowCovered(nullptr)) SplPubV::FrontDriveWindow();
}

bool SetDefaults() {
  CfgGlobals& g = Cfg();
  SplPubV::AmbientState& air = SplPubV::Ambient();
  SplPubV::InputsState& in = SplPubV::Inputs();
  SplPubV::WaterState& water = SplPubV::Water();

  // 1. rig code, ambient conditions
  g.RigCodeName.clear();
  air.AirTemp = 20;
  air.AirHumidity = 60;
  air.AirPressure = 101.325;
  SplPubV::FormAirTexts();

  // 2. printing, empty-pipe diagnostics, pipe template, mass-meter test, sensor models, per-diameter texts
  g.DuplexCtrl = 0;
  g.PspPrinter = g.StickerPrinter = g.InsertPrinter = -1;
  g.StickerMode = 0;
  g.DiagEmptyPipe = {0, 1, 1, 1};
  g.TmplGroup.clear();
  g.TmplSubgroup.clear();
  g.TmplCircumference = {0, 0};
  g.TmplWall = {0, 0};
  g.TmplMaterial = {-1, -1};
  g.TmplRoughness = {0, 0};
  g.TmplAxialBase = {0, 0};
  g.MassTestInterval = 10;
  g.MassTestCount = 3;
  g.MassTestErrT = 0.1;
  g.MassTestErrDens = 0.0005;
  SplPubV::SensorModelText() = SplPubV::kDefaultSensorModels;
  SplPubV::SetDefaultDnTabTexts();

  // 3. fixed lists and presets
  SignalModeNames() = stx::Split("Имп,Ток,Весы,Ручн,Имп+М,Ток+М", ",");
  g.LinkKindNames = stx::Split("RS232,RS485", ",");
  ChModeByLink() = {11, 15};
  g.InpDefaultA = 100;
  g.InpDefaultB = 10;
  g.ConChShowFlag = 0;

  // 4. shared lists, the relay module's defaults
  SplPubV::InitLists();
  Relay().InitDefaults();

  // 5. column identifiers
  NumberColumns();

  // 6. main window state, paths, workbook keeper, captions and lists
  g.MainWinState = 0;
  SetAppPaths();
  WorkbookWrapper() = std::make_shared<HandleWB>();
  g.JournalFile.clear();
  g.MainCaption = "Обслуживание поверочной установки";
  g.TmplShow = 0;
  g.OperatorList.clear();
  g.CheckerList.clear();
  g.OperatorIndex = -1;
  g.CheckerIndex = -1;

  // 7. flow unit: litres per minute
  SetFlowUnit(0);

  // 8. run settings and run state, converters, current-output range
  g.RunCount = 1;
  g.MainInterval = 300;
  g.AuxInterval = 2;
  g.MaxVolume = 0;
  g.DiverterKind = 0;
  g.WaitWeight = 100;
  g.StartWait = 0;
  g.RtsDelay = 20;
  TmWaitStop() = 5000;
  g.StartMode = 0;
  RunStartMode() = 0;
  g.CurTabView = -1;
  g.LastGroupNum = 1;
  IdentTries() = 0;
  SplPubV::InitDriveState();
  in.CurImin = 4;
  in.CurImax = 20;
  in.CurQmin = 0;
  in.CurQmax = 1000;

  // 9. the device table
  if (!DevTablePtr()) DevTablePtr() = CfgLinks::MakeDeviceTable();

  // 10. the device line
  auto devLine = DevLinePtr();
  devLine->NumPort(2);
  devLine->StopBits(2);
  devLine->UseRTS(true);
  devLine->TimeOut(500);

  // 11. common link channels, relay channel
  CommonLinkCh() = {0, 0, 0};
  g.RelModChannel = -1;

  // 12. the counter line
  auto counterLine = CounterLinePtr();
  counterLine->NumPort(1);
  counterLine->CommP().SetInBufferSize(16384);

  // 13. the counter unit, its tick, the current-input calibration over its channels
  auto unit = Counter();
  if (!unit->RS232()) unit->RS232(counterLine);
  g.TimeCorr = unit->TimeCvt();
  in.CurInLow = unit->MinNumCh();
  const std::size_t channels = static_cast<std::size_t>(unit->MaxNumCh() - unit->MinNumCh() + 1);
  in.CurInOffset.assign(channels, 1600);
  in.CurInScale.assign(channels, 10560);

  // 14. analogue inputs
  in.UseTempInput = in.UsePressInput = in.UseAnyInput = 0;
  g.PrpWShowFlag = 0;
  in.InputRanges[0] = SplPubV::InputRange{};
  in.InputRanges[1] = SplPubV::InputRange{};
  in.InputNames = stx::Split("Датчик температуры,Датчик давления", ",");
  in.PressInScale = SplPubV::ScaleRec{0, 0, 4, 0, 20, 0.16, 0, 0, 0};
  in.TempInScale = SplPubV::ScaleRec{0, 0, 4, 0, 20, 100, 0, 0, 0};

  // 15. water conditions and the water state at 22 °C
  water.WaterTempSet = 22;
  water.WaterPressureSet = 0.13;
  water.WaterTemp = 22;
  water.WaterPressure = 0.13;
  water.StdDensity = SplPubV::kStdDensity;
  water.StdDensityRatio = 1;
  SplPubV::ComputeWaterState();

  // 16. the scales
  CfgLinks::SetupScales();

  // 17. the model drivers on the device line
  DevBinding::CreateDrivers();
  for (int32_t code : kDriverCodes) {
    if (auto driver = DevBinding::Driver(code); driver && !driver->CommDev()) driver->CommDev(devLine);
  }

  // 18. external channel, channel switch
  g.ExtChannel = 1;
  g.ExtLinkKind = 0;
  OpenChannel() = -1;

  // 19. the main window, loaded and hidden
  RegisterDeviceHooks();
  CfgLinks::LoadMainWindow();

  // 20. 36 device rows
  SplMainM::SetRowsCount(36);

  // 21. error limits, comparator limits of the ultrasonic drivers
  g.ErrLimitNok1 = 0;
  g.ErrLimitNok2 = -0.2;
  g.MaxDeltaHalfLenCh = {0.02, 0.02};
  g.MinDeltaHalfLenLev = {0.07, 0.07};
  g.MinLevelCmp = {145, 140};
  g.MaxLevelCmp = {210, 170};
  g.NullLevelCmp = 128;
  g.CoefficientA = 0.7;

  // 22.-25. the table, its captions and rows, the views
  bool made = true;
  if (auto& table = DevTablePtr()) made = table->CreateTab(g.LastColId, DevRowCount());
  if (made) {
    if (auto& table = DevTablePtr()) {
      for (int32_t col = 0; col <= g.LastColId; ++col) {
        if (col != Columns().ColDrtReal) table->Item(0, col, ColumnCaption(col));
      }
      for (int32_t row = 1; row <= DevRowCount(); ++row) table->UpdateRow(row);
    }
    DefineViews();
  }

  // 26. the indicator flag and a new run average
  g.IndicatorOn = -1;
  RunAverage() = std::make_shared<SkiAveC>();
  return made;
}

}  // namespace CfgSaveM
