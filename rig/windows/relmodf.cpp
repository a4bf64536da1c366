/*
 * Shows relay bits as lamps with names and runs module commands from three labels. The bits live
 * in CtrlRelModM, not in the window: a name click changes a bit there, a command runs an exchange
 * there, and both then repaint from it. Loading creates the control rows, fixes the height, lays
 * everything out and only then runs the first command, because that needs the labels to exist. One
 * flag keeps commands from overlapping, and another keeps the window's own height changes from
 * re-entering the resize handler.
 */
#include "rig/windows/relmodf.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "config/settings.h"
#include "link/rs232qrn.h"
#include "rig/channel_switch.h"
#include "rig/ctrlrelmodm.h"
#include "rig/impcntc.h"
#include "rig/windows/weightf.h"

namespace ui = stx::ui;

namespace {

// The position here is the index RunCommand passes to RelCommand, so reordering the captions would
// put them on the wrong commands.
constexpr const char* kCmdCaptions[RelModF::kCommands] = {"Читать", "Установить", "Сброс"};
constexpr const char* kRelayNames[CtrlRelModM::kRelays] = {"Раз", "Два", "Три", "Четыре", "Пять", "Шесть"};

// Geometry (twips).
constexpr double kRelMargin = 90;
constexpr double kRelGap = 60;
constexpr double kTitleHeight = 300;
constexpr double kRelRowHeight = 255;
constexpr double kLampSize = 165;
constexpr double kLampGap = 90;
constexpr double kRelCmdHeight = 300;

// Row 0 starts at 90 + 300 + 60 = 450 and row 5 at 1725. With six relays the commands start at
// 1980 + 60 = 2040, and the client height is 2430.
constexpr double RelRowTop(int i) { return kRelMargin + kTitleHeight + kRelGap + i * kRelRowHeight; }
constexpr double RelCmdTop() { return RelRowTop(CtrlRelModM::kRelays) + kRelGap; }
constexpr double RelClientHeight() { return RelCmdTop() + kRelCmdHeight + kRelMargin; }

ui::Font Arial(double size, bool bold) {
  ui::Font f;
  f.name = "Arial";
  f.size = size;
  f.bold = bold;
  // 204 is the Windows Russian character set, needed for the Cyrillic captions.
  f.charset = 204;
  return f;
}

}  // namespace

RelModF::RelModF() : Form("RelModF") {
  OnLoad = [this] { FormLoad(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  OnUnload = [this](int&) {
    drag_.Stop();
  };
  OnResize = [this] { FormResize(); };
  drag_.Attach();
  drag_.Attach(lblTitle);
  drag_.ShowPointerOn(lblTitle);
  lblCmd.On(&ui::Widget::OnClick, [this](int i) { RunCommand(i); });
  lblName.On(&ui::Widget::OnClick, [this](int i) { NameClick(i); });
}

RelModF::~RelModF() = default;

void RelModF::Design() {
  ui::DesignCaptionlessChild(*this);
  BackColor(kBackColor);
  Move(kDesignLeft, kDesignTop, kDesignWidth, 2800);

  ShpBrd.ShapeKind(ui::vbShapeRectangle);
  ShpBrd.BorderColor(kBorderColor);
  ShpBrd.BorderWidth(2);
  ShpBrd.BorderStyle(ui::vbBSInsideSolid);

  lblTitle.SetFont(Arial(9.75, true));
  lblTitle.ForeColor(kNameOnColor);
  lblTitle.BackStyle(ui::vbTransparent);
  lblTitle.Caption(" Релейный модуль");

  // FormLoad gives the loaded elements only captions and visibility, so the look of every row and
  // command is set here, on element 0.
  ui::Shape& lamp = Lamp[0];
  lamp.ShapeKind(ui::vbShapeOval);
  lamp.FillStyle(ui::vbFSSolid);
  lamp.FillColor(kLampOffColor);
  lamp.BorderColor(0x202020);

  ui::Label& name = lblName[0];
  name.SetFont(Arial(9, true));
  name.ForeColor(kNameOffColor);
  name.BackStyle(ui::vbTransparent);

  ui::Label& cmd = lblCmd[0];
  cmd.SetFont(Arial(8.25, true));
  cmd.ForeColor(kNameOnColor);
  cmd.BackColor(kCmdColor);
  cmd.BackStyle(ui::vbOpaque);
  cmd.Alignment(ui::vbCenter);
}

void RelModF::FormLoad() {
  // Clears the bits first, so the lamps start dark until the read at the end of loading.
  CtrlRelModM::SetRelState(0);
  if (const WinPosRec* p = SavedPlace(kSlot, *this, PlaceKept::LeftTopWidth)) Move(p->Left, p->Top, p->Width, Height());

  for (int i = 0; i < CtrlRelModM::kRelays; ++i) {
    ui::Shape& lamp = Lamp.Load(i);
    ui::Label& name = lblName.Load(i);
    name.Caption(std::string(kRelayNames[i]) + "     ");
    lamp.Visible(true);
    name.Visible(true);
  }
  for (int i = 0; i < kCommands; ++i) {
    ui::Label& cmd = lblCmd.Load(i);
    cmd.Caption(kCmdCaptions[i]);
    cmd.Visible(true);
  }
  // The rows need a fixed client height, so the top and bottom borders are added to get the outer
  // height.
  height_ = RelClientHeight() + 2.0 * BorderPixels() * ui::TwipsPerPixelY();
  inResize_ = true;
  Height(height_);
  inResize_ = false;
  Arrange();
  DspIndicator();
  RunCommand(0);
}

void RelModF::FormQueryUnload() {
  // A minimised or maximised window has no place worth restoring, so the stored one is left alone.
  if (WindowState() == ui::vbNormal) {
    StorePlace(kSlot, *this);
  }
  // Starts at 1 because element 0 belongs to the design and is not loaded at run time.
  for (int i = 1; i < CtrlRelModM::kRelays; ++i) {
    Lamp.Unload(i);
    lblName.Unload(i);
  }
  for (int i = 1; i < kCommands; ++i) lblCmd.Unload(i);
}

void RelModF::FormResize() {
  // Until FormLoad has computed the height there is nothing to hold the window to.
  if (inResize_ || WindowState() != ui::vbNormal || height_ <= 0) return;
  inResize_ = true;
  if (Height() != height_) Height(height_);
  inResize_ = false;
  Arrange();
}

void RelModF::Arrange() {
  const double w = ScaleWidth();
  ShpBrd.Move(0, 0, w, ScaleHeight());
  const double textLeft = kRelMargin + kLampSize + kLampGap;
  const double textWidth = std::max(0.0, w - 2 * kRelMargin - kLampSize - kLampGap);
  lblTitle.Move(textLeft, kRelMargin, textWidth, kTitleHeight);
  for (int i = 0; i < CtrlRelModM::kRelays; ++i) {
    if (!Lamp.Exists(i) || !lblName.Exists(i)) continue;
    Lamp[i].Move(kRelMargin, RelRowTop(i) + (kRelRowHeight - kLampSize) / 2, kLampSize, kLampSize);
    lblName[i].Move(textLeft, RelRowTop(i), textWidth, kRelRowHeight);
  }
  // Whole pixels each, the last one taking what is left.
  const int tpp = ui::TwipsPerPixelX();
  // At 15 twips per pixel, a width of 3630 leaves 3450 / 15 = 230 pixels: 76, 76 and 78.
  const int inner = std::max(0, static_cast<int>(std::floor((w - 2 * kRelMargin) / tpp)));
  const int each = inner / kCommands;
  for (int i = 0; i < kCommands; ++i) {
    if (!lblCmd.Exists(i)) continue;
    const int px = i == kCommands - 1 ? inner - each * (kCommands - 1) : each;
    lblCmd[i].Move(kRelMargin + double(i) * each * tpp, RelCmdTop(), double(px) * tpp, kRelCmdHeight);
  }
}

void RelModF::DspIndicator() {
  for (int i = 0; i < CtrlRelModM::kRelays; ++i) ShowRelay(i);
}

void RelModF::ShowRelay(int index) {
  if (!Lamp.Exists(index) || !lblName.Exists(index)) return;
  const bool on = CtrlRelModM::GetRelBit(index) != 0;
  Lamp[index].FillColor(on ? kLampOnColor : kLampOffColor);
  lblName[index].ForeColor(on ? kNameOnColor : kNameOffColor);
}

void RelModF::RunCommand(int index) {
  // The exchange can let clicks through while it waits, so a second command could otherwise start
  // inside the first.
  if (running_ || !lblCmd.Exists(index)) return;
  running_ = true;
  lblCmd[index].BackColor(kCmdRunColor);
  // Paints the running colour now, before the exchange occupies the thread.
  lblCmd[index].Refresh();
  // A line held by another operation stays with it: the command does nothing then, and closing a channel would
  // take the line and the channel from under that operation.
  const bool lineHeld = DevLine().IsOpen();
  // A pump converter reached through a counter-unit channel holds the device line's port on its own line while its
  // link is open: the exchange would switch the pump's channel away and find the port taken. The link makes way,
  // as it does for a weighing.
  const bool pumpClosed = !lineHeld && Cfg().RelModChannel > 0 && ClosePumpLink();
  CtrlRelModM::RelCommand(index);
  // The channel is released before the pump link is reopened, since that link may need the counter
  // unit's channel for itself.
  if (!lineHeld) CounterUnit().ChOpen(Cfg().RelModChannel, 0);
  ReopenPumpLink(pumpClosed);
  // Cleared before the early return, or a window closed during the exchange would refuse commands
  // when loaded again.
  running_ = false;
  // The operator may have closed the window during the exchange's waits; touching it would load it again.
  if (!IsLoaded()) return;
  DspIndicator();
  if (lblCmd.Exists(index)) lblCmd[index].BackColor(kCmdColor);
}

void RelModF::NameClick(int index) {
  // Relies on the bit being 0 or 1: 1 - 0 turns it on, 1 - 1 turns it off.
  CtrlRelModM::SetRelBit(index, 1 - CtrlRelModM::GetRelBit(index));
  ShowRelay(index);
}

