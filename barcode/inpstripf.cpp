#include "barcode/inpstripf.h"

#include <algorithm>
#include <utility>

#include "config/settings.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"

namespace ui = stx::ui;

namespace {

std::function<void(ui::Form&)>& PrintHookSlot() {
  static std::function<void(ui::Form&)> hook;
  return hook;
}

}  // namespace

void InpStripF::SetPrintHook(std::function<void(ui::Form&)> print) { PrintHookSlot() = std::move(print); }

InpStripF::InpStripF() : Form("InpStripF") {
  OnInitialize = [this] { drag_.Stop(); };
  OnLoad = [this] { FormLoad(); };
  OnResize = [this] { Form_Resize(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  OnUnload = [this](int&) { drag_.Stop(); };
  OnDblClick = [this] {
    if (PrintHookSlot()) PrintHookSlot()(*this);
  };
  drag_.Attach();
  // The editor commits a value being typed before it raises the press, so "Закрыть" keeps it.
  EdBox.OnCmdPress = [this](int16_t) { Hide(); };
}

InpStripF::~InpStripF() = default;

void InpStripF::Design() {
  BorderStyle(ui::vbSizable);
  Caption("");
  ControlBox(false);
  MinButton(false);
  MaxButton(false);
  ShowInTaskbar(false);
  BackColor(kBackColor);
  Move(0, 0, kDesignWidth, kDesignHeight);
  // Without a kept place it opens where the login window and the conditions dialog open, in the screen's middle, not
  // at the screen's corner over the main window's menu.
  StartUpPosition(2);

  EdBox.Move(60, 60, 4815, 240);
  EdBox.FontCaption(ui::MakeFont("Arial", 14.25, true, true));
  EdBox.FontCommand(ui::MakeFont("Courier New", 9.75, false, false));
  EdBox.FontTitle(ui::MakeFont("Arial Narrow", 12, false, false));
  EdBox.FontValue(ui::MakeFont("Arial", 12, true, false));
  EdBox.ColorBack(0x808000);
  EdBox.ColorBkSlt(0xC0C000);
  EdBox.ColorCaption(0xC0FFC0);
  EdBox.ColorCmdBk(0x404000);
  EdBox.ColorTitle(0x80FFFF);
  EdBox.ColorValue(0xFFFFFF);
  EdBox.ColorValueLock(0xFFFF80);
  EdBox.MaxTtlWidth(6000);
}

void InpStripF::FormLoad() {
  if (const WinPosRec* saved = SavedPlace(kSlot, *this)) {
    // A place kept on a larger screen comes back inside this one.
    const double width = std::min<double>(saved->Width, ui::ScreenWidth());
    const double left = std::max(0.0, std::min<double>(saved->Left, ui::ScreenWidth() - width));
    const double top = std::max(0.0, std::min<double>(saved->Top, ui::ScreenHeight() - Height()));
    StartUpPosition(0);  // the kept place, not the screen's middle
    Move(left, top, width, Height());
  }
  // Without a kept place the slot stays empty until the shown window closes: its place at load is the designed corner,
  // not the middle it opens at, which a session ended while it is up (a signal, whose end unloads it without its close)
  // would keep, and every later opening would be at the corner.
  marginX_ = 2 * EdBox.Left() + (Width() - ScaleWidth());
  marginY_ = 2 * EdBox.Top() + (Height() - ScaleHeight());
  Topmost(true);
}

void InpStripF::FitToContent() {
  const double width = std::min<double>(EdBox.ContentWidth() + marginX_, ui::ScreenWidth());
  if (width > Width()) Move(std::max(0.0, std::min<double>(Left(), ui::ScreenWidth() - width)), Top(), width, Height());
  // The height of the rows too, also where the designed width holds them: the window is mapped at the size it is
  // shown at. Grown or shrunk by its first resize after, it had the window manager's word on the mapped size come
  // after the program's on the fitted one, and kept the place centred for the designed size.
  Form_Resize();
}

void InpStripF::Form_Resize() {
  if (inResize_) return;
  inResize_ = true;
  const double w = std::max(0.0, Width() - marginX_);
  if (EdBox.Width() != w) EdBox.Width(w);
  const double h = EdBox.Height() + marginY_;
  if (Height() != h) Height(h);
  if (Top() + Height() > ui::ScreenHeight()) Top(ui::ScreenHeight() - Height());
  inResize_ = false;
}

void InpStripF::FormQueryUnload() {
  // A value half typed when the window goes by other means than "Закрыть" is dropped.
  EdBox.EndEdit(false);
  if (WindowState() == ui::vbNormal) StorePlace(kSlot, *this);
}
