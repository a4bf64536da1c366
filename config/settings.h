#pragma once
// The settings globals and the shared state that the configuration module owns: one field per setting of the
// settings file (keys in cfgfile.h), their defaults as the program starts without a settings file, the
// device-table columns and views, the window-position slots and the program's files and folders.
//
// Settings that live with the object or module that uses them are not repeated here: the serial lines' port
// settings (DevLine, CounterLine), the counter unit's channel range and tick (CounterUnit), the reaction time
// TmWaitStop (rig), the hand-set water values, the ambient conditions and the analogue inputs (SplPubV water
// state, base/water.h), the shared lists and bounds (base/lists.h), the sensor models and
// per-diameter texts (base/unittables.h), the pump converters (config/drives.h), the relay module
// (config/registration.h), and what the device link keeps (link/device/dev_globals.h: the device rows, the common link
// channels COMMONCONCH, the channel modes per link, the signal-mode and direction lists, the firmware checksum
// list).
#include <array>
#include <cstdint>
#include <string>
#include <vector>


// ---- device-table columns ----

// The identifiers of the 41 device-table columns, handed out 0..40 by CfgSaveM.NextColId in this order.
struct ColumnIds {
  int16_t ColIndex = 0, ColEntryName = 0, ColEntryNum = 0, ColConChannel = 0, ColNetAddr = 0, ColDevName = 0,
          ColDevNum = 0, ColSnrNum = 0, ColDiameter = 0, ColImpulseWOut = 0, ColKprm = 0, ColPprm = 0, ColLink = 0,
          ColDirection = 0, ColGrNum = 0, ColTmlNum = 0, ColErrSet = 0, ColErrCur = 0, ColVolume = 0, ColSpend = 0,
          ColSpendAve = 0, ColSpendVar = 0, ColSpendS2 = 0, ColSpendSgm = 0, ColSpendMin = 0, ColSpendMax = 0,
          ColDrtReal = 0, ColBdRate = 0, ColSignalMode = 0, ColGrpDflt = 0, ColErrPrev = 0, ColCalcMode = 0,
          ColVFlow = 0, ColConChIndex = 0, ColUnOutN = 0, ColFrqCur = 0, ColDMode = 0, ColReverse = 0,
          ColNetAddr0 = 0, ColLblFLK = 0, ColImpulseCnt = 0;
};
ColumnIds& Columns();
inline constexpr int kColumnCount = 41;
// The caption of column identifier id in row 0 of the device table ("" for ColDrtReal and outside 0..40).
const char* ColumnCaption(int id);

// ---- table views and window slots ----

struct TabView {
  int32_t Slot = 0;             // window slot the device-table window takes while this view is shown
  std::string Caption;          // window caption while this view is shown
  std::vector<int16_t> Cols;    // column identifiers shown, in display order
  std::vector<int16_t> Rows;    // DevTable rows shown, in display order (0 is the caption row)
};
inline constexpr int kTabViewCount = 65;  // elements 0..64, the defaults fill 0..5
std::array<TabView, kTabViewCount>& TabViews();

struct WinPosRec {
  float Left = 0, Top = 0, Width = 0, Height = 0;  // twips; Width 0 or below: not saved
};
inline constexpr int kWinPosSlots = 65;  // slots 0..64, slot 0 is the main window's
std::array<WinPosRec, kWinPosSlots>& WinPos();

namespace stx::ui {
class Form;
}

// Every window that keeps its place in a slot asks these before it opens there, so that one rule decides what
// counts as saved and where a saved place opens. A settings line cut short or a window sized down to nothing would
// otherwise open a window the operator cannot see or reach; a place kept from a larger screen, or from a window
// the window system moved beyond an edge, is cut to the screen and moved inside it, as the main window's is.
//
// The smallest client area (pixels each way) that a saved place must leave inside the window's frame and bars.
inline constexpr int kMinPlaceClientPixels = 16;
// What a window takes back from its slot. Every window takes its left and top; a window whose width or height is
// its own (fixed, or following its contents) takes its own size to the screen. A window that takes its left, top
// and width keeps no height that counts (the slot's height may be 0); one that takes only its left and top stores
// its whole rectangle when it closes, and a slot whose rectangle is not whole was not written by it.
enum class PlaceKept { LeftTop, LeftTopWidth, All };
// The rule for a place on the screen: the width is cut to the screen's and the window moved left until its right
// edge is on the screen, but never beyond the screen's left edge; the same with the height and the top. width and
// height are the window's size (the slot's or the window's own); the corrected place is returned.
WinPosRec FitToScreen(WinPosRec p, double width, double height);
// The place saved in slot that f can open at, or nullptr. The values must be finite, the width above 0 (and the
// height, unless f takes the left, top and width only) and large enough for f's frame and caption bar, minWidth and
// minHeight (the window's own bars, twips) and the smallest client area. A usable place is fitted to the screen
// (FitToScreen, with f's own size where f does not take the slot's) and the slot keeps the fitted values it holds for
// f; a place that fails is cleared from the slot, so that the settings file does not keep it. f itself is untouched.
const WinPosRec* SavedPlace(int slot, const stx::ui::Form& f, PlaceKept kept = PlaceKept::All, double minWidth = 0,
                            double minHeight = 0);
// True when the settings file keeps p: finite values, a width of at least the smallest client area and no
// negative height (a window that keeps no height of its own leaves 0 there).
bool PlaceWorthKeeping(const WinPosRec& p);
// Keeps f's present place in slot (nothing outside the slots), for the next time it opens. A window not shown since
// it was loaded keeps nothing: its place is the design's or the program's, not one the operator saw (a session
// ended before it was shown would store that over the place the operator gave it).
void StorePlace(int slot, const stx::ui::Form& f);
// The same for a window known only by its frame, which takes all four values: what its outer size is wider and
// higher than its client area.
const WinPosRec* SavedPlaceInFrame(int slot, double frameWidth, double frameHeight);

// ---- the settings globals ----

struct CfgGlobals {
  // CODECR, EXECUTOR, CHECKER, CHECKERIND and the login's choice
  std::string RigCodeName;
  std::vector<std::string> OperatorList;
  std::vector<std::string> CheckerList;
  int32_t CheckerIndex = -1;
  int32_t OperatorIndex = -1;
  std::string Operator;  // the operator logged in ("*" writes an empty operator into the journal)

  // GLBVALUE (row count, channel range and hand-set water values live with their owners)
  int32_t RunCount = 1;
  double MainInterval = 300;
  double AuxInterval = 2;
  double MaxVolume = 0;
  int32_t DiverterKind = 0;  // 0 none, -1 simple diverter, above 0 intelligent diverter
  double ErrLimitNok1 = 0;
  double ErrLimitNok2 = -0.2;

  // Flow unit (CfgSaveM.SetFlowUnit): flow = litres / seconds x FlowTimeMul / FlowVolDiv.
  int16_t FlowUnit = 0;
  int32_t FlowVolDiv = 1;
  int32_t FlowTimeMul = 60;

  int32_t WaitWeight = 100;
  int32_t StartWait = 0;
  std::array<double, 2> MaxDeltaHalfLenCh{0.02, 0.02};
  std::array<double, 2> MinDeltaHalfLenLev{0.07, 0.07};
  std::array<int16_t, 2> MinLevelCmp{145, 140};
  std::array<int16_t, 2> MaxLevelCmp{210, 170};
  int16_t NullLevelCmp = 128;
  double CoefficientA = 0.7;
  int16_t RtsDelay = 20;
  int32_t PrpWShowFlag = 0;
  int32_t ConChShowFlag = 0;
  int32_t RelModChannel = -1;
  double TimeCorr = 1.001245;  // ms per counter tick, from the counter unit at the defaults
  int32_t ExtChannel = 1;
  int32_t ExtLinkKind = 0;

  int32_t DuplexCtrl = 0;
  int32_t PspPrinter = -1;
  int32_t StickerPrinter = -1;
  int32_t InsertPrinter = -1;
  int32_t StickerMode = 0;
  std::array<int32_t, 4> DiagEmptyPipe{0, 1, 1, 1};

  std::string MainCaption = "Обслуживание поверочной установки";
  std::string WorkDir, TemplateDir, ProtocolDir, MonitorDir;
  std::string JournalFile;
  // PDFPRINTER: the device name of the printer of the PDF output of reports (empty: none designated).
  std::string PdfPrinterName;

  // Pipe-geometry template (sections 1 and 2)
  int32_t TmplShow = 0;
  std::string TmplGroup, TmplSubgroup;
  std::array<float, 2> TmplCircumference{0, 0};
  std::array<float, 2> TmplWall{0, 0};
  std::array<int16_t, 2> TmplMaterial{-1, -1};
  std::array<float, 2> TmplRoughness{0, 0};
  std::array<float, 2> TmplAxialBase{0, 0};

  // Mass-meter test constants (MMICONST)
  int32_t MassTestInterval = 10;
  int32_t MassTestCount = 3;  // readings, at most kMaxMassTestCount
  double MassTestErrT = 0.1;
  double MassTestErrDens = 0.0005;

  int16_t MainWinState = 0;

  // Files the program makes, in the program's folder (the settings dialog may move them into a new work folder).
  std::string ProtocolFile, MonitorFile, TestFile, MassPrmFile, MassTestFile;

  // Shared state that is not stored in the settings file.
  double InpDefaultA = 100, InpDefaultB = 10;
  int32_t CurTabView = -1;
  int32_t LastGroupNum = 1;
  int32_t StartMode = 0;
  int32_t IndicatorOn = -1;
  int32_t LastColId = -1;

  std::vector<std::string> LinkKindNames;  // "RS232", "RS485"
};

CfgGlobals& Cfg();

// ---- bounds of the counts ----

// The indicator takes one flow a second and runs at most the counter unit's longest measuring time, 16200 s: a
// longer moving average (LENSAVE, IndicatorFilter) could never fill, and its ring is allocated at full length.
inline constexpr int32_t kMaxIndicatorFilter = 16200;
// The mass-meter test writes its N readings into a protocol sheet of N + 20 rows, saved as an Excel 97-2003
// workbook of at most 65536 rows.
inline constexpr int32_t kMaxMassTestCount = 65536 - 20;
