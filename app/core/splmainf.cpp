/*
 * Builds the program's main window with its menu bar and tool bar, and opens one working page at a
 * time. A menu click runs through MenuClick, which closes the open page's windows, builds the
 * chosen page and then marks its label; WorkType holds the page number, -1 for none. The device
 * table reports its row and cell events back here, where they set the current device, CurDev,
 * which the tool buttons and side windows follow. Flags such as inMenu_ and inClose_ stop handlers
 * from running inside themselves. The close request saves the settings and then hands over to
 * ExitProgram, so nothing here may rely on the shared objects afterwards.
 */
#include "app/core/splmainf.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/appwindows.h"
#include "app/core/dialogs.h"
#include "app/core/orvantgf.h"
#include "app/core/ovtabf.h"
#include "app/core/programicon.h"
#include "app/core/splmain_app.h"
#include "app/core/tabprmc.h"
#include "base/appstate.h"
#include "base/handlewb.h"
#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/water.h"
#include "config/cfgsavem.h"
#include "config/drives.h"
#include "config/prtclfun.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "link/device/devconm.h"
#include "link/device/ovsensor.h"
#include "link/pause.h"
#include "link/rs232qrn.h"
#include "native/bind/nativebind.h"
#include "platform/text/vbstring.h"
#include "platform/ui/system.h"
#include "rig/impcntc.h"

namespace ui = stx::ui;

// Page number, equal to the index of its menu label; -1 means that no page is open. SetWorkType
// keeps the label marks in step with it, so a direct assignment changes the number alone.
int16_t& WorkType() {
  static int16_t type = -1;
  return type;
}

// Row last selected in the device table. It is stored even when the row has no device, so CurDev,
// not this number, tells whether there is one.
int32_t& CurRow() {
  static int32_t row = 0;
  return row;
}

double& CurErrSet() {
  static double err = 0;
  return err;
}

// Returned by reference, because the loader fills this slot and ExitProgram empties it; callers
// test it for null before use.
std::shared_ptr<SplMainF>& MainWin() {
  static std::shared_ptr<SplMainF> win;
  return win;
}

namespace {

// An empty slot is allowed: ToolClick then marks and unmarks the label without running a command.
std::function<void(int32_t&)>& ToolCommandSlot() {
  static std::function<void(int32_t&)> command;
  return command;
}

// The position in this table is the menu index that MenuClick switches on and that WorkType
// stores, so a changed order changes what each entry does.
constexpr const char* kMenuCaptions[SplMainF::kMenuCount] = {
    " Выход ",  " Приборы ", " Стендикс ",  " Обработка ", " Документы ", " Настройка ",
    "Сохранить", "Восстановить", " Очистить", " Калибровка", " Условия",   " О программе"};

// Indexed by tool number, the same number that ToolClick receives: 0 is "Подключить", 3 is
// "Читать", 12 is "RTS".
constexpr const char* kToolCaptionTable[SplMainF::kToolCount] = {
    "Подключить",    "Вставить", "Записать",   "Читать",      "Копировать", "Очистить", "Восстановить",
    "Дополнительно", "Св. воды", "Каналы св.", "Стандартные", "Наклейка",   "RTS",      "GID"};

// Tool numbers to load for the devices page. Each must be below kToolCount, since DspCmdLabel
// skips the others.
const std::vector<int32_t> kDeviceTools{0, 4, 1, 2, 3, 6, 5, 7, 8, 9, 12};
// Without tool 0 in the list, the permanent first label stays hidden on the processing page.
const std::vector<int32_t> kProcessingTools{3, 2, 6, 9};

ui::Font Arial975() { return OrvantGf::MakeFont("Arial", 9.75); }

}  // namespace

// The command takes the index by reference and may change it; ToolClick uses the value left there
// to choose the label it unmarks. An empty function removes the command.
void SetToolCommand(std::function<void(int32_t& Index)> command) { ToolCommandSlot() = std::move(command); }

// The label arrays get one handler each for all their elements, so tool labels loaded later need
// no wiring of their own.
SplMainF::SplMainF() : MDIForm("SplMainF") {
  OnLoad = [this] { FormLoad(); };
  OnResize = [this] { FormResize(); };
  OnMouseUp = [this](int button, int shift, float, float) { FormMouseUp(button, shift); };
  OnQueryUnload = [this](int& cancel, int mode) { QueryUnload(cancel, mode); };
  lblMenu.On(&ui::Widget::OnClick, [this](int i) { MenuClick(i); });
  lblTools.On(&ui::Widget::OnClick, [this](int i) { ToolClick(i); });
}

SplMainF::~SplMainF() = default;

void SplMainF::Design() {
  Caption("Стенд");
  // Its own, which the service windows take when they load.
  Icon(ProgramIcon());
  BackColor(kBackColor);
  Move(0, 0, 15165, 5955);
  MainBar.Align(ui::vbAlignTop);
  MainBar.BackColor(0x800000);
  MainBar.BorderStyle(0);
  MainBar.Height(300);
  for (int i = 0; i < kMenuCount; ++i) {
    ui::Label& l = lblMenu[i];
    l.BackStyle(ui::vbTransparent);
    l.BackColor(0xFF0000);
    l.ForeColor(0xFFFF);
    l.SetFont(Arial975());
    l.AutoSize(true);
    l.Caption(kMenuCaptions[i]);
    // "Сохранить" and "Восстановить" bring no space of their own and would run together: a caption without a
    // trailing space keeps a space's width after its text.
    if (const std::string_view c = kMenuCaptions[i]; !c.empty() && c.back() != ' ') {
      l.AutoSize(false);
      l.Width(l.Width() + ui::MeasureTextWidth(l.GetFont(), " "));
    }
  }
  WorkBar.Align(ui::vbAlignBottom);
  WorkBar.BackColor(0x800000);
  WorkBar.BorderStyle(0);
  WorkBar.SetFont(Arial975());
  WorkBar.Height(300);
  WorkBar.Visible(false);
  // Tool label 0 is the one made here; the others are loaded and unloaded as pages change.
  ui::Label& t = lblTools[0];
  t.Caption(" Подключить");
  t.Alignment(ui::vbCenter);
  t.BackStyle(ui::vbTransparent);
  t.BackColor(0xFF0000);
  t.ForeColor(0xA0FFA0);
  t.SetFont(Arial975());
  t.Move(0, 0, 1155, 240);
}

// ---------------------------------------------------------------------------------------------------- load, resize

void SplMainF::FormLoad() {
  WorkBar.Visible(false);
  if (auto& reset = AppWindows::Steps().ResetRunGroups) reset();
  lblMenu[11].Visible(true);
  for (int i = 0; i < kToolCount; ++i) toolCaptions_[i] = kToolCaptionTable[i];
  // Assigned directly, as no label is to be unmarked at load.
  WorkType() = -1;
  double widest = 0;
  for (ui::Label& l : lblMenu) widest = std::max(widest, l.Width());
  for (ui::Label& l : lblTools) widest = std::max(widest, l.Width());
  // The widest label plus twice the frame's width, so that a label always fits on a row of its
  // own. With a widest label of 1200 and a frame of 120 this gives 1200 + 240 = 1440.
  minWidth_ = static_cast<float>(widest + 2 * (Width() - Form::ScaleWidth()));
  if (!mFrmDevTab) HoldDevTab();
  if (!mImpCounter) mImpCounter = CfgSaveM::Counter();
}

void SplMainF::HoldDevTab() {
  // The table window may be replaced during a session. The handlers are attached once to each new
  // object, and a call with the object already held changes nothing.
  std::shared_ptr<DeviceTableWindow> now = CfgSaveM::DevTab();
  if (now == mFrmDevTab) return;
  mFrmDevTab = std::move(now);
  if (OvTabF* w = FrmDevTab()) {
    w->FrmUnload = [this](bool flag) { DevTab_FrmUnload(flag); };
    w->ChangeRow = [this](int32_t r) { DevTab_ChangeRow(r); };
    w->QueryEdit = [this](std::string& v, int32_t r, int32_t c, bool& ok) { DevTab_QueryEdit(v, r, c, ok); };
    w->ChangeValue = [this](std::string& v, int32_t r, int32_t c, bool& ok) { DevTab_ChangeValue(v, r, c, ok); };
  }
}

// The held reference serves as the condition: once DropReferences has run this gives null, even if
// the table window still exists elsewhere.
OvTabF* SplMainF::FrmDevTab() const { return mFrmDevTab ? DevTabWin() : nullptr; }

// Called in the close request before ExitProgram, so that this window does not keep the counter
// and the table alive past their release there.
void SplMainF::DropReferences() {
  mImpCounter.reset();
  mFrmDevTab.reset();
}

// Lays the visible labels out in rows no wider than pw and returns the height they take. With pw
// 1000, height 240 and widths 400, 400, 300, the third would end at 1100, so it goes to (0, 240);
// the result is 480 plus two pixels. Hidden labels take no room. The array must hold at least one
// label, whose height counts for all.
float SplMainF::PlaceLbl(ui::ControlArray<ui::Label>& Albl, float pw) {
  const double h = Albl[Albl.LBound()].Height();
  double x = 0, y = 0;
  for (ui::Label& l : Albl) {
    if (!l.Visible()) continue;
    const double w = l.Width();
    if (x + w > pw) {
      y += h;
      x = 0;
    }
    l.Move(x, y);
    x += w;
  }
  return static_cast<float>(y + h + 2 * ui::TwipsPerPixelY());
}

void SplMainF::FormResize() {
  // Setting Width or Height below can raise another resize; the flag makes that one return at
  // once. A minimized window has no useful size to lay out.
  if (inResize_ || WindowState() == ui::vbMinimized) return;
  inResize_ = true;
  double pw = Width();
  if (pw < minWidth_) {
    Width(minWidth_);
    pw = minWidth_;
  }
  // The width must be final before this point, because it decides how many rows each bar needs and
  // so the least height.
  const float toolH = PlaceLbl(lblTools, static_cast<float>(pw));
  const float menuH = PlaceLbl(lblMenu, static_cast<float>(pw));
  const double needed = 2 * (Height() - Form::ScaleHeight()) + menuH + toolH;
  // The height is raised when the bars need it but not lowered, so a taller window keeps the
  // operator's size.
  if (Height() < needed) Height(needed);
  MainBar.Height(menuH);
  WorkBar.Height(toolH);
  inResize_ = false;
}

double SplMainF::BarsHeight() const {
  // A hidden tool bar counts as nothing. PlaceMainWindow uses the result as the least height for
  // the saved rectangle.
  return 2 * (Height() - Form::ScaleHeight()) + MainBar.Height() + (WorkBar.Visible() ? WorkBar.Height() : 0.0);
}

// ---------------------------------------------------------------------------------------------------- menu and tools

void SplMainF::SetWorkType(int16_t NewValue) {
  // Moves the mark from the old page's label to the new one: going from 3 to 1 unmarks label 3 and
  // marks label 1. A value of -1 has no label, so it only removes the mark.
  if (NewValue == WorkType()) return;
  const int16_t old = WorkType();
  if (old >= 0 && lblMenu.Exists(old)) SplPubV::MarkLabel(&lblMenu[old], 0);
  WorkType() = NewValue;
  if (NewValue >= 0 && lblMenu.Exists(NewValue)) SplPubV::MarkLabel(&lblMenu[NewValue], 1);
}

// Goes the same way as a click, and like one it is ignored while another menu action is running.
void SplMainF::WorkTypeSet(int16_t nw) { MenuClick(nw); }

void SplMainF::ClrCmdLabel() {
  // Label 0 belongs to the window and is only hidden; the labels loaded for a page are unloaded,
  // so that the next page can load the same numbers again.
  lblTools.ForEach([](ui::Label& l) { l.Visible(false); });
  for (int i : lblTools.Indexes())
    if (i != 0) lblTools.Unload(i);
}

void SplMainF::DspCmdLabel(const std::vector<int32_t>& lst) {
  ClrCmdLabel();
  if (lst.empty()) return;
  for (int32_t a : lst) {
    if (a < 0 || a >= kToolCount) continue;
    // Label 0 already exists and must not be loaded a second time.
    ui::Label& l = a != 0 ? lblTools.Load(a) : lblTools[0];
    l.Caption(toolCaptions_[a]);
    // Measured with the bar's font, which Design sets to the same Arial 9.75 as the label; the
    // three spaces make the gap between neighbours.
    l.Width(WorkBar.TextWidth(toolCaptions_[a] + "   "));
    l.Visible(true);
    l.Enabled(true);
  }
  WorkBar.Visible(true);
  // The new set of labels may need another number of rows, so both bars are laid out again.
  FormResize();
}

// Reading, writing and the additional functions need a connected device. The processing page has
// no label 7, hence the test for each.
void SplMainF::EnableDeviceTools(bool connected) {
  for (int i : {3, 2, 7})
    if (lblTools.Exists(i)) lblTools[i].Enabled(connected);
}

void SplMainF::ApplyDriveTexts() {
  SplPubV::DriveState& d = SplPubV::Drives();
  // A negative count means that the converters have not been created yet.
  if (d.DriveCount < 0) SplPubV::CreateDrives(0);
  for (int32_t i = 0; i < d.DriveCount; ++i) {
    // The text list and the converter list may each be shorter than the count, so both are
    // checked; a converter without a saved text keeps its present settings.
    if (i >= static_cast<int32_t>(d.DriveStr.size()) || d.DriveStr[i].empty()) continue;
    if (i < static_cast<int32_t>(d.Drives.size()) && d.Drives[i]) d.Drives[i]->ObjStr("|", d.DriveStr[i]);
  }
}

void SplMainF::ShowDevicesPage() {
  const ColumnIds& c = Columns();
  TabView& v = TabViews()[1];
  v.Cols = {c.ColEntryName, c.ColConChannel, c.ColNetAddr, c.ColSignalMode, c.ColDevName, c.ColDMode,
            c.ColReverse,   c.ColDevNum,     c.ColSnrNum,  c.ColDiameter,   c.ColImpulseWOut, c.ColKprm,
            c.ColPprm,      c.ColLink,       c.ColDirection, c.ColGrNum,    c.ColTmlNum,  c.ColErrSet,
            c.ColBdRate,    c.ColIndex};
  // Row 0 stands first in the view and is no device; the devices start at 1.
  v.Rows = {0};
  auto table = DevTable();
  for (int32_t r = 1; r <= DevRowCount(); ++r) {
    const std::string entry = table ? table->Item(r, c.ColEntryNum) : std::string();
    // A negative entry number keeps the row out of this page, though it stays in the table.
    if (stx::Val(entry) >= 0) v.Rows.push_back(static_cast<int16_t>(r));
  }
  CfgSaveM::ShowTabView(1);
}

bool SplMainF::ShowSpillMng() {
  // The start reads device after device, the scales and the relay module, each through the device line's port: a
  // port another program holds is told once, not at every read.
  RS232QRN::InUseToldOnce inUseOnce;
  // Stays 0 when the run manager cannot be made, so that case and a table without devices end in
  // the same message and the same refusal.
  int32_t n = 0;
  if (AppWindows::MakeSpillMng()) {
    RunManagerWin& m = *AppWindows::SpillMng();
    m.SetTmlList();
    m.SetCoeffV();
    n = m.SetSplTab();
  }
  if (n <= 0) {
    if (auto& m = AppWindows::SpillMng()) {
      AppWindows::UnloadIf(m.get());
      AppWindows::Drop(m);
    }
    ui::MsgBox("Нет подключенных приборов", ui::vbSystemModal);
    return false;
  }
  RunManagerWin& m = *AppWindows::SpillMng();
  m.Show();
  m.SplParam_EditFinished(1);
  DevConM::ReadUndefRange();
  if (SplPubV::Drives().DriveShow == 1) {
    // Set to 0 first, so that ShowDrive(1) starts from "hidden" and not from the flag left by the
    // last session or page.
    SplPubV::Drives().DriveShow = 0;
    SplPubV::ShowDrive(1);
  }
  if (Cfg().RelModChannel > 0 && AppWindows::MakeRelMod()) {
    AppWindows::RelMod()->Show();
    // Beside the run page's table, as the pump window and the scales' windows are, not over its rows.
    SplPubV::PlaceDriveWindow();
  }
  if (auto& w = AppWindows::Water()) {
    w->UpdateTab();
    w->Show();
  } else if (AppWindows::MakeWater()) {
    AppWindows::Water()->Load();
    AppWindows::Water()->Show();
  }
  m.CurCmdType(0);
  return true;
}

bool SplMainF::ShowProcessingPage() {
  using namespace PrtclFun;
  // ProtLast is the index of the last record, not the count: -1 means an empty journal, and 9
  // means ten records to sort.
  if (ProtLast() < 0) {
    ui::MsgBox("Нет данных о проливках!", ui::vbSystemModal);
    return false;
  }
  auto& index = ProtIndex();
  auto& records = ProtRecords();
  // Only the index is sorted; the records stay where they are. This order must come before
  // FindRecordRange, which returns one device's records as a single run from first to last.
  stx::native::orvantcf::SortPtr(ProtLast() + 1, index.data(), CmpByNamePtr);
  AppWindows::MakeResults();
  TabView& v4 = TabViews()[4];
  v4.Rows = {0};
  auto& rows = DevRows();
  for (int32_t i = 1; i <= DevRowCount() && i < static_cast<int32_t>(rows.size()); ++i) {
    OvSensor* row = rows[i].get();
    if (!row || row->GrNum() <= 0) continue;
    int32_t first = -1, last = -1;
    if (!FindRecordRange(MakeDeviceKey(row->DevName(), row->DevNumTxt(), row->Link()), first, last)) continue;
    // Sorting inside the device's own range leaves the ranges of the other devices valid.
    stx::native::orvantcf::SortPtr(last - first + 1, &index[first], CmpByValuesPtr);
    // DevTab_ChangeRow later passes these two positions to the results window, so the index must
    // not be sorted anew while the page is open.
    row->PtrBeg(first);
    row->PtrEnd(last);
    const float k0 = records[index[first]].KVal, p0 = records[index[first]].PVal;
    // Once a record differs from the first in KVal or PVal, it and all after it stay out of the
    // calculation. With equal PVal, RangeMode 0 and KVal 10, 10, 12, 10, InCalc becomes -1, -1, 0,
    // 0. A positive RangeMode leaves out just its own record.
    bool matching = true;
    for (int32_t p = first; p <= last; ++p) {
      ProtRecord& rec = records[index[p]];
      if (rec.KVal != k0 || rec.PVal != p0) matching = false;
      rec.InCalc = (matching && rec.RangeMode <= 0) ? -1 : 0;
    }
    v4.Rows.push_back(static_cast<int16_t>(i));
  }
  // Row 0 is always in the list, so a size of 1 means that no connected device has records.
  if (v4.Rows.size() > 1) {
    if (auto& w = AppWindows::Results()) w->Show();
    CfgSaveM::ShowTabView(4);
    return true;
  }
  ui::MsgBox("Нет данных о проливках для подключенных приборов", ui::vbSystemModal);
  return false;
}

void SplMainF::ClearDevArr() {
  auto& rows = DevRows();
  auto table = DevTable();
  for (int32_t i = 1; i <= DevRowCount() && i < static_cast<int32_t>(rows.size()); ++i) {
    if (!rows[i]) continue;
    // A row with a nonzero TmlNum keeps its values, but its table row is still written again
    // below.
    if (rows[i]->TmlNum() == 0) rows[i]->Clear(true);
    if (table) table->UpdateRow(*rows[i], i);
  }
  if (OvTabF* w = FrmDevTab()) w->UpdateTab();
  PrtclFun::CheckMassFiles();
  PrtclFun::ArchiveMonitor();
}

void SplMainF::MenuClick(int Index) {
  if (inMenu_) return;
  inMenu_ = true;
  // Taken before the page is closed, because CloseAllForm sets WorkType to -1.
  const int16_t old = WorkType();
  if (auto& m = AppWindows::SpillMng()) m->TimerOn(false);
  // A page that fails opens the page that was open; should that be the failing page itself, no page is opened.
  std::vector<int> failed;
  // From page 1 a failing page 3 gives Index 1, and page 1 is built again. From page 2, if 3 fails
  // and then 2 fails as well, both are in the list, Index becomes -1 and the loop ends. With -1 as
  // argument nothing counts as failed, and the old page is simply rebuilt.
  auto reopen = [&](int failing) {
    if (failing >= 0) failed.push_back(failing);
    Index = std::find(failed.begin(), failed.end(), old) != failed.end() ? -1 : old;
  };
  for (bool again = true; again;) {
    again = false;
    if (Index < 0 || Index >= kMenuCount) break;
    switch (Index) {
      case 0: case 6: case 7: case 8: case 10: case 11:
        SetWorkType(static_cast<int16_t>(Index));
        if (Index == 0) {
          // A refused close leaves the window loaded, and the mark goes back to the open page.
          // After a successful one the labels must not be touched.
          if (!Unload(ui::vbFormCode) && IsLoaded()) SetWorkType(old);
          inMenu_ = false;
          return;
        }
        if (Index == 7) {
          // The converters take their texts from the settings just read, so the order matters; the
          // page is then rebuilt to show the new data.
          CfgSaveM::LoadConfig();
          ApplyDriveTexts();
          PrtclFun::LoadProtocol();
          reopen(-1);
          again = true;
          break;
        }
        if (Index == 8) {
          // One click would wipe every meter's row and move the journal away: the operator confirms it, and an
          // Enter given by habit keeps everything ("Нет" is the default).
          if (ui::MsgBox(kClearQuestion, ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2 | ui::vbSystemModal,
                         "Очистить") == ui::vbYes)
            ClearDevArr();
          reopen(-1);
          again = true;
          break;
        }
        if (Index == 6) {
          CfgSaveM::SaveConfig();
          SrvTmOut::Pause(100);
        } else if (Index == 10) {
          SplMainM::AskAmbient();
        } else {
          AboutF about;
          about.Show(ui::vbModal);
          about.Unload();
        }
        // The session may have ended while the action waited (its pause, the box): the window is gone, and touched
        // again it would be loaded anew, unseen, keeping the program from its end.
        if (!IsLoaded()) {
          inMenu_ = false;
          return;
        }
        // The action is over and its page is still open: the mark returns there, and with Index
        // equal to WorkType the code after the loop only sets the menu entries.
        SetWorkType(old);
        Index = WorkType();
        break;
      default:
        if (!CloseAllForm()) {
          // A window that refused to close keeps its page.
          Index = old;
          break;
        }
        // The run manager lets the device-table window go as it closes; the page shows the one made anew.
        if (mFrmDevTab) HoldDevTab();
        if (Index == 1) {
          DspCmdLabel(kDeviceTools);
          ShowDevicesPage();
          // CloseAllForm has taken the side windows away; -1 brings back those whose stored flag
          // is set, without changing the flag.
          SplMainM::PrpWShow(-1);
          if (lblTools.Exists(8)) SplPubV::MarkLabel(&lblTools[8], Cfg().PrpWShowFlag == 1 ? 1 : 0);
          SplMainM::ConChShow(-1);
          if (lblTools.Exists(9)) SplPubV::MarkLabel(&lblTools[9], Cfg().ConChShowFlag == 1 ? 1 : 0);
        } else if (Index == 2) {
          if (!ShowSpillMng()) {
            reopen(2);
            again = true;
          }
        } else if (Index == 3) {
          DspCmdLabel(kProcessingTools);
          if (!ShowProcessingPage()) {
            reopen(3);
            again = true;
          } else {
            SplMainM::ConChShow(-1);
            if (lblTools.Exists(9)) SplPubV::MarkLabel(&lblTools[9], Cfg().ConChShowFlag == 1 ? 1 : 0);
          }
        } else if (Index == 4) {
          if (AppWindows::MakeDocWin()) AppWindows::DocWin()->Show();
        } else if (Index == 5) {
          CfgSaveM::ShowTabView(0);
          if (AppWindows::MakeSettings()) AppWindows::Settings()->Show();
        } else if (Index == 9) {
          bool made = false;
          if (AppWindows::MakeCalibr()) {
            auto calibr = AppWindows::Calibr();
            // Closing the calibration window also ends its page. The local copy above keeps the
            // object alive when this handler empties the slot during a call on it.
            calibr->FrmUnload = [this] {
              AppWindows::Drop(AppWindows::Calibr());
              if (WorkType() >= 0) SetWorkType(-1);
            };
            made = calibr->CreateTab();
            if (!made) AppWindows::UnloadIf(calibr.get());
          }
          if (!made) Index = -1;
        }
        break;
    }
  }
  // While a page is being built WorkType is still -1, so table events raised meanwhile do not take
  // it for an open page. The number and the mark are set here, once the page stands.
  if (WorkType() != Index) SetWorkType(static_cast<int16_t>(Index));
  const bool viewOnly = SplMainM::ViewOnlyMode();
  if (Index == 1 || Index == 5) {
    lblMenu[6].Enabled(!viewOnly);
    lblMenu[8].Enabled(!viewOnly);
    lblMenu[7].Enabled(true);
  } else if (Index == 2 || Index == 3 || Index == 9) {
    // Of these three pages only processing allows saving and restoring; clearing is off on all of
    // them. Page 4 and no page leave the entries as they were.
    const bool p = Index == 3;
    lblMenu[6].Enabled(p && !viewOnly);
    lblMenu[7].Enabled(p);
    lblMenu[8].Enabled(false);
  }
  // DspCmdLabel enables every label it loads, so the device's connection state has to be applied
  // after it.
  if (auto& dev = CurDev()) EnableDeviceTools(dev->Connected() != 0);
  inMenu_ = false;
}

void SplMainF::ToolClick(int Index) {
  if (inTool_) return;
  inTool_ = true;
  CfgGlobals& g = Cfg();
  // These two only show or hide a window, so they come before the view-only test and work in that
  // mode too.
  if (Index == 8 || Index == 9) {
    if (Index == 8) {
      // Flips the flag: 1 - 0 shows the window, 1 - 1 hides it. PrpWShow stores the new value,
      // which is read again below for the mark.
      SplMainM::PrpWShow(1 - g.PrpWShowFlag);
    } else {
      SplMainM::ConChShow(1 - g.ConChShowFlag);
    }
    const int flag = Index == 8 ? g.PrpWShowFlag : g.ConChShowFlag;
    if (lblTools.Exists(Index)) SplPubV::MarkLabel(&lblTools[Index], flag == 1 ? 1 : 0);
    inTool_ = false;
    return;
  }
  if (SplMainM::ViewOnlyMode()) {
    inTool_ = false;
    return;
  }
  if (lblTools.Exists(Index)) SplPubV::MarkLabel(&lblTools[Index], 1);
  int32_t index = Index;
  switch (Index) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 12:
      if (ToolCommandSlot()) ToolCommandSlot()(index);
      break;
    default:
      ui::MsgBox("Не знаю, чего это вы хотите", ui::vbSystemModal);
      break;
  }
  if (auto& dev = CurDev()) EnableDeviceTools(dev->Connected() != 0);
  // The command may have changed the index or the set of tool labels, so the label's existence is
  // tested again.
  if (lblTools.Exists(index)) {
    SplPubV::MarkLabel(&lblTools[index], 0);
    lblTools[index].Refresh();
  }
  inTool_ = false;
}

bool SplMainF::CloseAllForm() {
  // A window closing here can raise an event that asks for the same again; the inner call reports
  // success and leaves the work to the outer one.
  if (inCloseAll_) return true;
  inCloseAll_ = true;
  using namespace AppWindows;
  // The current-input calibration refuses to go while it holds points: then nothing else goes either, and the page
  // stays as it is (its box said why, once).
  if (ui::Form* calibr = Calibr().get(); calibr && calibr->IsLoaded()) {
    calibr->Unload();
    if (calibr->IsLoaded()) {
      inCloseAll_ = false;
      return false;
    }
  }
  SplMainM::UnloadWeightForms(true);
  // Set before the windows go: the unload handlers of the table and the calibration act only on an
  // open page, and with -1 they start no second close.
  SetWorkType(-1);
  // Windows passed through this are destroyed and made anew when needed; those merely unloaded
  // keep their object until the close request drops it.
  auto unloadDrop = [](auto& slot) {
    if (slot) {
      UnloadIf(slot.get());
      Drop(slot);
    }
  };
  unloadDrop(Range());
  UnloadIf(Drive().get());
  UnloadIf(InpDat().get());
  unloadDrop(Water());
  UnloadIf(CurIn().get());
  if (OvTabF* w = FrmDevTab()) UnloadIf(w);
  UnloadIf(SpillMng().get());
  UnloadIf(Results().get());
  UnloadIf(DocWin().get());
  UnloadIf(RelMod().get());
  UnloadIf(Channel().get());
  UnloadIf(CurIn().get());
  UnloadIf(Calibr().get());
  for (ui::Form* child : MDIChildren())
    if (child->IsLoaded() && child->Visible()) child->Unload();
  ClrCmdLabel();
  WorkBar.Visible(false);
  inCloseAll_ = false;
  return true;
}

void SplMainF::CloseLineHolders() {
  // A model's service window holds the device line and its channel for as long as it is open, and is shown
  // modally: the close that reaches it (the session's end) runs under its command. It goes, with the line, before
  // the converters are released: a pump behind the counter unit shares the line's port and channel switch, and
  // its stop at the release found both held ("used by another program"), leaving the pump running.
  if (!DevLine().IsOpen()) return;
  std::vector<ui::Form*> modal;
  for (ui::Form* f : ui::Forms())
    if (f != this && f->IsLoaded() && f->IsModal()) modal.push_back(f);
  for (ui::Form* f : modal) {
    // Closing one window may destroy another in the list, so each pointer is looked up among the
    // existing forms before it is used.
    const std::vector<ui::Form*> now = ui::Forms();
    if (std::find(now.begin(), now.end(), f) == now.end() || !f->IsLoaded()) continue;
    f->Unload();
    // A window that refuses the normal close is unloaded without its events, since the line has to
    // be free before ReleaseLine.
    if (f->IsLoaded()) f->UnloadSilently();
  }
  DevConM::ReleaseLine();
}

void SplMainF::FormMouseUp(int button, int shift) {
  // The mask must match exactly: Shift with the right button, and no Ctrl or Alt.
  if (button != ui::vbRightButton || shift != ui::vbShiftMask) return;
  bool& test = SplMainM::TestMode();
  const char* prompt = test ? "Выключить тестовый режим?" : "Включить тестовый режим?";
  if (ui::MsgBox(prompt, ui::vbYesNo | ui::vbQuestion | ui::vbSystemModal, "Тестовый режим") == ui::vbYes)
    test = !test;
}

// ---------------------------------------------------------------------------------------------------- table events

void SplMainF::DevTab_FrmUnload(bool flag) {
  if (inTabUnload_) return;
  inTabUnload_ = true;
  Cfg().CurTabView = -1;
  // When the table is closed on its own, the rest of the page goes with it. CloseAllForm unloads
  // the table again, which the flag above turns into nothing.
  if (WorkType() >= 0 && flag) CloseAllForm();
  inTabUnload_ = false;
}

void SplMainF::DevTab_ChangeRow(int32_t NewRow) {
  // Cleared first, so that a row out of range or without a device leaves no current device and the
  // device tools disabled.
  CurDev().reset();
  EnableDeviceTools(false);
  CurRow() = NewRow;
  auto& rows = DevRows();
  if (NewRow < 1 || NewRow >= static_cast<int32_t>(rows.size()) || !rows[NewRow]) return;
  CurDev() = rows[NewRow];
  OvSensor& dev = *CurDev();
  EnableDeviceTools(dev.Connected() != 0);
  const int32_t view = Cfg().CurTabView;
  if (view == 4) {
    DevCoreCall::SetCalcType(dev.CalcMode());
    CurErrSet() = dev.ErrSet();
    // Entry "A", device "B", number 12, link 1 and a direction of 0 or more give "A: B №12(1)+"; a
    // negative direction ends in "-".
    const std::string title = dev.EntryName() + ": " + dev.DevName() + " №" + dev.DevNumTxt() + "(" +
                              std::to_string(dev.Link()) + ")" + (dev.Direction() < 0 ? "-" : "+");
    if (auto& w = AppWindows::Results()) {
      w->SetKPhand();
      w->FormTitle(title);
      w->DspProtocol(dev.PtrBeg(), dev.PtrEnd());
      w->CoeffShow();
    }
  } else if (view == 1) {
    const int32_t mode = dev.SignalMode();
    if (mode == 1 || mode == 5) {
      // The limits are copied from the device before the window is made or refreshed;
      // DevTab_ChangeValue takes them back from here.
      SplPubV::InputsState& in = SplPubV::Inputs();
      in.CurImin = dev.Imin();
      in.CurImax = dev.Imax();
      in.CurQmin = dev.QminForI();
      in.CurQmax = dev.QmaxForI();
      if (!AppWindows::CurIn()) {
        if (AppWindows::MakeCurIn()) AppWindows::CurIn()->Show();
      } else {
        AppWindows::CurIn()->UpDatePrm();
        AppWindows::CurIn()->Visible(true);
      }
    } else if (auto& w = AppWindows::CurIn()) {
      // Hidden rather than unloaded, so that the next row in mode 1 or 5 only has to refresh it.
      w->Visible(false);
    }
  }
}

void SplMainF::DevTab_QueryEdit(std::string& PrevValue, int32_t row, int32_t Col, bool& Ok) {
  auto table = DevTable();
  OvTabF* win = FrmDevTab();
  // Without a table there is nothing to protect, and the cell counts as editable.
  Ok = !(table && (table->ProtectedCol(Col) || table->ProtectedRow(row)));
  if (!win) return;
  const ColumnIds& c = Columns();
  if (!Ok) {
    // Each way through sets the list, here to an empty one, so that choices of a cell edited
    // earlier do not stay.
    win->SetListVal(stx::Variant());
    return;
  }
  if (Col == c.ColDevName) {
    // The device name is locked while the device is connected.
    if (CurDev() && CurDev()->Connected() != 0) Ok = false;
    win->SetListVal(stx::Variant());
  } else if (Col == c.ColSignalMode) {
    stx::Variant::Array names;
    for (const std::string& n : SignalModeNames()) names.emplace_back(n);
    const stx::Variant list(names);
    win->SetListVal(list);
    win->IndexVal(OrvantGf::FindInVarList(PrevValue, list));
  } else if (Col >= c.ColErrCur && Col <= c.ColSpendMax) {
    // Every column number from ColErrCur to ColSpendMax is read-only, so an editable column must
    // not be numbered between them.
    Ok = false;
    win->SetListVal(stx::Variant());
  } else {
    win->SetListVal(stx::Variant());
  }
}

void SplMainF::DevTab_ChangeValue(std::string& NewValue, int32_t row, int32_t Col, bool& Ok) {
  auto dev = CurDev();
  if (!dev) return;
  dev->Text(static_cast<int16_t>(Col), NewValue);
  // The cell shows what the device made of the text, not what was typed, and the device decides
  // whether it was acceptable.
  NewValue = dev->Text(static_cast<int16_t>(Col));
  Ok = dev->Ok();
  const ColumnIds& c = Columns();
  if (Col == c.ColSignalMode) {
    // The limits must reach the device before DevTab_ChangeRow, which copies the device's limits
    // over the shared ones. That call also shows or hides the window for the new mode. The local
    // pointer keeps the device while CurDev is reset there.
    const SplPubV::InputsState& in = SplPubV::Inputs();
    dev->Imin(in.CurImin);
    dev->Imax(in.CurImax);
    dev->QminForI(in.CurQmin);
    dev->QmaxForI(in.CurQmax);
    DevTab_ChangeRow(row);
  } else if (Col == c.ColCalcMode) {
    if (Ok && WorkType() == 3) {
      if (auto& w = AppWindows::Results()) w->CalcFlag(true);
    }
  } else if (Col == c.ColReverse || Col == c.ColLblFLK) {
    if (auto table = DevTable()) table->UpdateRow(*dev, row);
    if (OvTabF* w = FrmDevTab()) w->UpdateRow(-1);
  }
}

// ---------------------------------------------------------------------------------------------------- close request

void SplMainF::QueryUnload(int& cancel, int unloadMode) {
  // ExitProgram, called at the end, unloads this window again; that inner request returns here
  // without cancelling.
  if (inClose_) return;
  if (auto& msg = MsgWin()) {
    msg->Unload();
    msg.reset();
  }
  bool closing = false;
  if (SrvTmOut::EndPauseOnClose()) closing = true;
  // An ordinary close that has just ended a pause is cancelled, so the code that was waiting can
  // return first; a system shutdown or the task manager goes on.
  if (closing && unloadMode != ui::vbAppWindows && unloadMode != ui::vbAppTaskManager) {
    cancel = 1;
    return;
  }
  inClose_ = true;
  CfgGlobals& g = Cfg();
  // Main asks for the discard when nobody logged in; the settings file then stays as it was.
  const bool keep = !discardOnClose_;
  // A session that ends before the window was shown (a signal at the login or at the conditions) would keep the
  // hidden window's design size and normal state over the place the operator gave it.
  const bool keepPlace = keep && ShownSinceLoad();
  // A minimized window leaves the earlier state in place, and the rectangle is stored only in the
  // normal state, so a maximized size does not replace it.
  if (keepPlace && WindowState() != ui::vbMinimized) g.MainWinState = static_cast<int16_t>(WindowState());
  if (keepPlace && WindowState() == ui::vbNormal) {
    StorePlace(0, *this);
  }
  WorkbookWrapper().reset();
  CloseAllForm();
  CloseLineHolders();
  SplPubV::DriveState& d = SplPubV::Drives();
  SplPubV::ReleaseDrives();  // each converter's release leaves its settings text for the file
  if (keep) CfgSaveM::SaveConfig();
  // Cleared only after the save, which writes the texts that ReleaseDrives has just left here.
  d.DriveStr.clear();
  using namespace AppWindows;
  Drop(InpDat());
  Drop(Water());
  Drop(CurIn());
  DropReferences();
  Drop(SpillMng());
  Drop(Results());
  Drop(DocWin());
  UnloadIf(RelMod().get());
  Drop(Channel());
  Drop(Calibr());
  SplMainM::ExitProgram();
  inClose_ = false;
}
