/*
 * Lets the operator open and close one channel of the counter unit by hand, with the chosen
 * channel and link kind kept in the shared settings (Cfg) rather than in the window. Loading
 * brings the channel into the unit's range, paints the state found there and hands ChannelSwitch
 * two callbacks that hold this window's pointer, so they must be withdrawn before it is destroyed.
 * Clicks and drags first finish a pending number edit, so what is opened is what was typed.
 * Unloading closes a channel shown as open and stores the position.
 */
#include "app/windows/channelf.h"

#include "app/core/appwindows.h"
#include "app/core/dialogs.h"
#include "app/core/orvantgf.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "native/bind/nativebind.h"
#include "platform/basic/numeric.h"
#include "platform/text/vbstring.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"

namespace ui = stx::ui;

namespace {

ui::Font Arial(double size) { return OrvantGf::MakeFont("Arial", size, true); }

// Takes the configured name when the list has one at that index; otherwise 1 gives RS485 and any
// other value RS232.
std::string LinkKindName(int32_t kind) {
  const auto& names = Cfg().LinkKindNames;
  if (kind >= 0 && kind < static_cast<int32_t>(names.size())) return names[static_cast<size_t>(kind)];
  return kind == 1 ? "RS485" : "RS232";
}

// Any kind other than 1 uses the first mode, so an odd value in the settings cannot index outside
// the table.
int32_t ModeOfLinkKind(int32_t kind) {
  const auto& modes = ChModeByLink();
  return modes[kind == 1 ? 1 : 0];
}

// The window the counter unit tells about closed channels, while one is linked.
ChannelF*& LinkedWindow() {
  static ChannelF* window = nullptr;
  return window;
}

// Only the window linked at present withdraws the callbacks: one destroyed after another has
// loaded must not cut off the newer one. A second call for the same window does nothing.
void Unlink(const ChannelF* w) {
  if (LinkedWindow() != w) return;
  LinkedWindow() = nullptr;
  ChannelSwitch::SetChannelWindow({});
}

}  // namespace

ChannelF::ChannelF() : Form("ChannelF") {
  OnLoad = [this] { FormLoad(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  OnUnload = [this](int&) { FormUnload(); };
  OnDblClick = [this] { FormDblClick(); };
  OnMouseDown = [this](int button, int, float x, float y) { FormMouseDown(button, x, y); };
  OnMouseMove = [this](int, int, float x, float y) { FormMouseMove(x, y); };
  OnMouseUp = [this](int button, int, float, float) { FormMouseUp(button); };
  txtChannel.OnClick = [this] { StartEdit(); };
  txtChannel.OnDblClick = [this] { StartEdit(); };
  txtRS.OnClick = [this] {
    EndEdit(true);
    CfgGlobals& g = Cfg();
    g.ExtLinkKind = g.ExtLinkKind == 1 ? 0 : 1;
    txtRS.Caption(LinkKindName(g.ExtLinkKind));
  };
  txtEdit.OnKeyDown = [this](int& key, int) {
    if (key == ui::vbKeyReturn || key == ui::vbKeyEscape) {
      EndEdit(key == ui::vbKeyReturn);
      // The key is consumed here, so it goes no further once the edit has ended.
      key = 0;
    }
  };
  txtEdit.OnLostFocus = [this] { EndEdit(true); };
}

// A window unloaded without its events (the program's end) is still linked: it lets go when it is destroyed.
ChannelF::~ChannelF() { Unlink(this); }

void ChannelF::Register() {
  AppWindows::SetChannelFactory([] { return std::make_shared<ChannelF>(); });
}

void ChannelF::Design() {
  BorderStyle(ui::vbBSNone);
  ControlBox(false);
  MinButton(false);
  MaxButton(false);
  ShowInTaskbar(false);
  AutoRedraw(true);
  BackColor(kClosedColor);
  Move(0, 0, kDesignWidth, kDesignHeight);

  txtChannel.SetFont(Arial(24));
  txtChannel.ForeColor(0xFFFFFF);
  txtChannel.BackStyle(ui::vbTransparent);
  txtChannel.Alignment(ui::vbCenter);
  txtChannel.Move(255, 300, 1200, 600);
  txtChannel.Caption("1");

  txtRS.SetFont(Arial(14.25));
  txtRS.ForeColor(0xFFFFFF);
  txtRS.BackStyle(ui::vbTransparent);
  txtRS.Alignment(ui::vbCenter);
  txtRS.Move(255, 960, 1200, 360);
  txtRS.Caption("RS232");

  txtEdit.SetFont(Arial(14.25));
  txtEdit.BorderStyle(0);
  txtEdit.Alignment(ui::vbCenter);
  txtEdit.Visible(false);

  Shape1.ShapeKind(ui::vbShapeOval);
  Shape1.BorderColor(kRingColor);
  Shape1.BorderWidth(3);
  Shape1.BorderStyle(ui::vbBSInsideSolid);
}

// Only shows the state and sends nothing to the counter unit; callers that switch the channel do
// so through ChOpen.
void ChannelF::ChIsOpen(bool NewValue) {
  chIsOpen_ = NewValue;
  BackColor(NewValue ? kOpenColor : kClosedColor);
  txtChannel.Enabled(!NewValue);
  txtRS.Enabled(!NewValue);
}

void ChannelF::FormLoad() {
  // The mean of the two design sides, (1710 + 1695) / 2 = 1702.5, makes the window square so that
  // its oval region is a circle.
  const double size = (kDesignWidth + kDesignHeight) / 2;
  // A place saved off the screen's edge comes back inside, being out of reach otherwise for a window without a
  // caption bar; the window opens there as a circle.
  const WinPosRec given = WinPos()[kSlot];
  if (SavedPlace(kSlot, *this, PlaceKept::LeftTop)) {
    const WinPosRec at = FitToScreen(given, size, size);
    Move(at.Left, at.Top, size, size);
  } else {
    // The first time it opens beside the shown windows: at the screen's corner it would lie on top, and stay there,
    // over the main window's menu.
    ui::PlaceClearOfWindows(*this);
  }
  // The region, the ring and the label positions follow the final size, so they come after the
  // placing above. At a width of 1702.5 a label 1200 wide starts at 251.25.
  stx::native::SetOvalRgn(hWnd());
  const double w = Width(), h = Height();
  Shape1.Move(0, 0, w - 2 * ui::TwipsPerPixelX(), h - 2 * ui::TwipsPerPixelY());
  txtChannel.Left((w - txtChannel.Width()) / 2);
  txtRS.Left((w - txtRS.Width()) / 2);

  ImpCntC& unit = CounterUnit();
  minCh_ = unit.MinNumCh();
  maxCh_ = unit.MaxNumCh();
  CfgGlobals& g = Cfg();
  // The clamped number goes back into the settings: with a range of 1 to 56, a stored 60 becomes
  // 56.
  if (g.ExtChannel < minCh_) g.ExtChannel = minCh_;
  if (g.ExtChannel > maxCh_) g.ExtChannel = maxCh_;
  ShowChannel();
  txtRS.Caption(LinkKindName(g.ExtLinkKind));
  ChIsOpen(OpenChannel() > 0);
  LinkedWindow() = this;
  ChannelSwitch::SetChannelWindow({[this] { return IsLoaded() && chIsOpen_; },
                                   [this](bool v) {
                                     if (IsLoaded()) ChIsOpen(v);
                                   }});

  Topmost(true);
  Refresh();
}

// The position is stored here, while the window still has it. The cancel argument is left alone,
// so this window never refuses to close.
void ChannelF::FormQueryUnload() {
  EndEdit(true);
  if (chIsOpen_) CounterUnit().ChOpen(Cfg().ExtChannel, 0);
  StoreWinPos(*this, kSlot);
}

void ChannelF::FormUnload() {
  Unlink(this);
  dragging_ = false;
}

void ChannelF::FormDblClick() {
  EndEdit(true);
  const CfgGlobals& g = Cfg();
  ImpCntC& unit = CounterUnit();
  if (OpenChannel() <= 0) {
    unit.ChOpen(g.ExtChannel, ModeOfLinkKind(g.ExtLinkKind));
  } else {
    unit.ChOpen(g.ExtChannel, 0);
  }
  // The state is read back from OpenChannel instead of assumed, so an open that did not succeed
  // leaves the window in its closed colour.
  ChIsOpen(OpenChannel() > 0);
}

void ChannelF::FormMouseDown(int button, float x, float y) {
  if (button != ui::vbLeftButton) return;
  EndEdit(true);
  MousePointer(ui::vbSizeAll);
  grabX_ = x;
  grabY_ = y;
  dragging_ = true;
}

void ChannelF::FormMouseMove(float x, float y) {
  if (!dragging_ || inMove_) return;
  inMove_ = true;
  // The mouse position is relative to the window, so the window shifts by the distance from the
  // grab point: grabbed at 400 with the pointer now at 460, it moves 60 to the right. inMove_
  // ignores mouse moves raised while the move itself runs.
  Move(Left() + x - grabX_, Top() + y - grabY_);
  inMove_ = false;
}

void ChannelF::FormMouseUp(int button) {
  if (button != ui::vbLeftButton) return;
  dragging_ = false;
  MousePointer(ui::vbDefault);
}

void ChannelF::StartEdit() {
  txtEdit.Move(txtChannel.Left(), txtChannel.Top(), txtChannel.Width(), txtChannel.Height());
  txtEdit.Text(txtChannel.Caption());
  txtEdit.Visible(true);
  txtEdit.SetFocus();
  // The whole number selected, as every value editor opens: a number typed replaces it rather than joining it.
  txtEdit.SelStart(0);
  txtEdit.SelLength(static_cast<int>(stx::Len(txtEdit.Text())));
}

void ChannelF::EndEdit(bool enter) {
  if (!txtEdit.Visible()) return;
  // Hidden before anything else: a lost focus that follows finds the box invisible and returns at
  // once, so Escape does not end in entering the text after all.
  txtEdit.Visible(false);
  if (enter) {
    if (auto n = stx::ParseNumber(txtEdit.Text()); n && stx::IsNumeric(txtEdit.Text())) {
      double v = n->value;
      // The limits are applied before the conversion to a whole number, so a huge entry becomes
      // the highest channel instead of overflowing.
      if (v < minCh_) v = minCh_;
      if (v > maxCh_) v = maxCh_;
      if (auto ch = stx::CLng(v)) Cfg().ExtChannel = *ch;
    }
  }
  // The label is rewritten from the settings in every case, so a cancelled or non-numeric entry
  // brings back the former number.
  ShowChannel();
}

void ChannelF::ShowChannel() { txtChannel.Caption(std::to_string(Cfg().ExtChannel)); }
