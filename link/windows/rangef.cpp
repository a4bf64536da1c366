#include "link/windows/rangef.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/splmainm.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "link/device/devconm.h"
#include "link/device/devicedriver.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"

namespace ui = stx::ui;

namespace {

constexpr const char* kReadMsg = " Ждем завершения операции чтения из прибора ";
constexpr const char* kWriteMsg = " Ждем завершения операции записи в прибор ";


// The current device and its driver, or nothing: a driver that is missing answers like one without ranges.
std::shared_ptr<DeviceDriver> CurDriver() {
  const std::shared_ptr<OvSensor>& dev = CurDev();
  return dev ? dev->Device() : nullptr;
}

void ShowWait(const char* text) { DevCoreCall::ShowMsg(std::string(stx::vbCrLf) + text + stx::vbCrLf); }

std::function<void(ui::Form&)>& PrintHookSlot() {
  static std::function<void(ui::Form&)> hook;
  return hook;
}

}  // namespace

void RangeF::SetPrintHook(std::function<void(ui::Form&)> print) { PrintHookSlot() = std::move(print); }

RangeF::RangeF() : Form("RangeF") {
  OnInitialize = [this] { drag_.Stop(); };
  OnLoad = [this] { FormLoad(); };
  OnResize = [this] { Form_Resize(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  OnUnload = [this](int&) {
    drag_.Stop();
  };
  OnDblClick = [this] {
    if (PrintHookSlot()) PrintHookSlot()(*this);
  };
  drag_.Attach();
  RangePrm.OnCmdPress = [this](int16_t index) {
    // The coefficient rule's boxes of the operator's own write carry the command's caption; a write the results
    // window makes through this window carries the results window's.
    const KPGuard::Command command(index == cmdWrite_ ? "Записать" : "Читать");
    RunCommand(index == cmdRead_ ? Command::Read : index == cmdWrite_ ? Command::Write : Command::Other);
  };
  RangePrm.OnChange = [this](int16_t index, stx::Variant& v, std::string& s, bool& Ok) {
    int16_t Index = index;
    std::shared_ptr<DeviceDriver> drv = CurDriver();
    if (drv) drv->RangePrmChange(RangePrm, Index, v, s, Ok);
  };
}

RangeF::~RangeF() = default;

void RangeF::Design() {
  ui::DesignCaptionlessChild(*this);
  BackColor(kBackColor);
  Move(0, 0, kDesignWidth, kDesignHeight);

  RangePrm.Move(60, 60, 4875, 240);
  RangePrm.FontCaption(ui::MakeFont("Times New Roman", 14.25, false, true));
  RangePrm.FontCommand(ui::MakeFont("Courier New", 9.75, false, false));
  RangePrm.FontTitle(ui::MakeFont("Arial", 12, true, false));
  RangePrm.FontValue(ui::MakeFont("Arial", 12, true, false));
  RangePrm.ColorBack(8421376);
  RangePrm.ColorBkSlt(12632064);
  RangePrm.ColorCaption(12648447);
  RangePrm.ColorCmdBk(4210688);
  RangePrm.ColorTitle(16776960);
  RangePrm.ColorValue(16777215);
  RangePrm.ColorValueLock(14737632);
  RangePrm.MaxTtlWidth(4200);
}

void RangeF::FormLoad() {
  const WinPosRec* saved = SavedPlace(kSlot, *this, PlaceKept::LeftTopWidth);
  const bool placed = saved != nullptr;
  if (placed) Move(saved->Left, saved->Top, saved->Width, Height());
  marginX_ = 2 * RangePrm.Left() + (Width() - ScaleWidth());
  marginY_ = 2 * RangePrm.Top() + (Height() - ScaleHeight());
  RangePrmUpdate();
  Form_Resize();
  if (!placed) {
    // Opened from a device row, it must leave the results list and the device table readable beside it.
    stx::ui::PlaceClearOfChildren(*this);
    WinPosRec& p = WinPos()[kSlot];
    p.Left = static_cast<float>(Left());
    p.Top = static_cast<float>(Top());
    p.Width = static_cast<float>(Width());
  }
  // The bottom edge is checked with the height the rows give, not the designed one.
  if (placed) Top(FitToScreen({static_cast<float>(Left()), static_cast<float>(Top())}, Width(), Height()).Top);
}

void RangeF::Form_Resize() {
  if (inResize_ || WindowState() != ui::vbNormal) return;
  inResize_ = true;
  // The values are the meter's settings, read whole or not at all: "Один диапазон" cut to "Один" reads as another
  // mode. The window is never narrower than its editor needs for its longest title, value and list entry, nor wider
  // than the screen.
  const double least = std::min<double>(RangePrm.ContentWidth() + marginX_, ui::ScreenWidth());
  if (Width() < least) Width(least);
  const double w = std::max(0.0, Width() - marginX_);
  if (RangePrm.Width() != w) RangePrm.Width(w);
  const double h = RangePrm.Height() + marginY_;
  if (Height() != h) Height(h);
  inResize_ = false;
}

void RangeF::FormQueryUnload() {
  // The edit in progress is dropped: a half-typed range value must not reach the driver as the window goes.
  RangePrm.EndEdit(false);
  if (WindowState() == ui::vbNormal) {
    StorePlace(kSlot, *this);
  }
}

bool RangeF::RangePrmUpdate() {
  const std::shared_ptr<OvSensor>& dev = CurDev();
  if (!dev) return false;
  std::shared_ptr<DeviceDriver> drv = dev->Device();
  const bool filled = drv && drv->MakeRangePrm(RangePrm, true);
  if (!filled) {
    // Rows of a previous device must not stay under commands that would reach this one.
    RangePrm.Clear();
    cmdRead_ = cmdWrite_ = -1;
    RangePrm.RePaint();
    return false;
  }
  cmdRead_ = static_cast<int16_t>(RangePrm.AddCmd("Читать"));
  cmdWrite_ = static_cast<int16_t>(RangePrm.AddCmd("Записать"));
  RangePrm.RePaint();
  return true;
}

bool RangeF::ReadPrm() { return RunCommand(Command::Read); }
bool RangeF::WritePrm() { return RunCommand(Command::Write); }

bool RangeF::WriteAllKP(double& cK, double& cP, double& cDiv) {
  bool written = false;
  Bracket([&](DeviceDriver& drv) {
    ShowWait(kWriteMsg);
    written = drv.WriteAllKP(cK, cP, cDiv).value_or(false);
    ShowWait(kReadMsg);
    // A refused write leaves the device as it was: reading it back would only hide the failure.
    if (written) drv.ReadRange(RangePrm, true);
    DevCoreCall::ShowMsg("");
  });
  return written;
}

bool RangeF::RunCommand(Command cmd) {
  bool done = false;
  const bool tried = Bracket([&](DeviceDriver& drv) {
    if (cmd == Command::Read) {
      ShowWait(kReadMsg);
      done = drv.ReadRange(RangePrm, true).value_or(false);
    } else if (cmd == Command::Write) {
      ShowWait(kWriteMsg);
      done = drv.WriteRange(RangePrm, true).value_or(false);
    } else {
      return;
    }
    DevCoreCall::ShowMsg("");
  });
  // A read that never reached the table's read (the meter silent at the check of its identity, the line not
  // opening, another device answering) is a failed read too: the values the last good read left must not look
  // read now.
  if (cmd == Command::Read && tried && !reached_ && cmdRead_ >= 0 && IsLoaded())
    if (std::shared_ptr<DeviceDriver> drv = CurDriver()) drv->RangeUnread(RangePrm);
  return done;
}

bool RangeF::Bracket(const std::function<void(DeviceDriver&)>& op) {
  const std::shared_ptr<OvSensor> dev = CurDev();
  reached_ = false;
  if (!dev || running_) return false;
  running_ = true;
  Enabled(false);
  const ui::Color back = RangePrm.ColorBack();
  RangePrm.ColorBack(kBusyColor);
  DevLine().BaudRate(dev->BdRate());
  const bool tried = dev->RSmode() != 0 && dev->Connected() != 0;
  if (tried) {
    const DevConM::BracketResult r = DevConM::WithDevice(*dev, [&] {
      const int16_t c = dev->CheckConnect(true);
      if (c > 0) ui::MsgBox("Ошибочное подключение", ui::vbOKOnly | ui::vbSystemModal);
      if (c != 0) return;
      std::shared_ptr<DeviceDriver> drv = dev->Device();
      if (!drv) return;
      SplMainM::BusyScope busy;
      reached_ = true;
      op(*drv);
    });
    if (r == DevConM::BracketResult::NoLine) DevLine().TellStartFailure();
  }
  running_ = false;
  // Closed by the program during the exchange's waits: touching the window would load it again.
  if (!IsLoaded()) return tried;
  RangePrm.ColorBack(back);
  Enabled(true);
  // A value read may be longer than the one shown before.
  Form_Resize();
  return tried;
}

float RangeF::CoefficientK(int32_t Index) {
  std::shared_ptr<DeviceDriver> drv = CurDriver();
  return drv ? drv->CoefficientK(RangePrm, Index).value_or(0.0F) : 0.0F;
}

float RangeF::CoefficientP(int32_t Index) {
  std::shared_ptr<DeviceDriver> drv = CurDriver();
  return drv ? drv->CoefficientP(RangePrm, Index).value_or(0.0F) : 0.0F;
}

void RangeF::CoeffK(float NewValue) {
  if (std::shared_ptr<DeviceDriver> drv = CurDriver()) drv->ChgCoeffK(RangePrm, NewValue);
}

void RangeF::CoeffP(float NewValue) {
  if (std::shared_ptr<DeviceDriver> drv = CurDriver()) drv->ChgCoeffP(RangePrm, NewValue);
}

void RangeF::RangeDModeUpdate(int32_t rdm) {
  if (std::shared_ptr<DeviceDriver> drv = CurDriver()) drv->RangeDModeUpdate(RangePrm, rdm);
}

