#include "link/windows/editprmf.h"

#include <algorithm>

#include "config/settings.h"
#include "platform/basic/variant.h"
#include "platform/ui/propbag.h"
#include "platform/ui/system.h"

namespace ui = stx::ui;

namespace {

ui::Font MakeFont(const char* name, bool bold, bool italic) {
  ui::Font f;
  f.name = name;
  f.size = 9.75;
  f.bold = bold;
  f.italic = italic;
  f.charset = 204;
  return f;
}

bool SlotStored(const stx::ui::Form& f, int32_t slot) {
  return SavedPlace(slot, f, PlaceKept::LeftTopWidth) != nullptr;
}

}  // namespace

EditPrmF::EditPrmF() : Form("EditPrmF") {
  OnLoad = [this] { FormLoad(); };
  OnResize = [this] { FormResize(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  OnUnload = [this](int&) {
    drag_.Stop();
  };
  drag_.Attach();
}

EditPrmF::~EditPrmF() = default;

void EditPrmF::Design() {
  ui::DesignCaptionlessChild(*this);
  BackColor(kBackColor);
  Move(0, 0, kDesignWidth, kDesignHeight);

  // The editor as the window stores it: only what differs from the control's defaults.
  ui::PropertyBag bag;
  bag.PutFont("FontCaption", MakeFont("Arial", true, true));
  bag.PutFont("FontCommand", MakeFont("Arial Narrow", false, false));
  bag.PutFont("FontTitle", MakeFont("Arial Narrow", false, false));
  bag.PutFont("FontValue", MakeFont("Arial", true, false));
  EditPrm.Move(120, 120, 3495, 240);
  EditPrm.ReadProperties(bag);
}

void EditPrmF::FrmObjNum(int32_t NewValue) {
  frmObjNum_ = NewValue;
  if (WindowState() == ui::vbMinimized || !SlotStored(*this, NewValue)) return;
  const WinPosRec& p = WinPos()[NewValue];
  Move(p.Left, p.Top, p.Width);
}

void EditPrmF::FitToEditor() {
  // The caption the driver gave the window may have given it a caption bar: the height follows at once.
  FormResize();
  if (SlotStored(*this, frmObjNum_) || WindowState() != ui::vbNormal) return;
  const double width = std::min<double>(EditPrm.ContentWidth() + marginX_, ui::ScreenWidth());
  if (width > Width()) Width(width);
}

void EditPrmF::MeasureMargins() {
  // From the frame's pixels, not from the inner size, which a window moved to no height has lost.
  marginX_ = 2 * EditPrm.Left() + 2.0 * BorderPixels() * ui::TwipsPerPixelX();
  marginY_ = 2 * EditPrm.Top() + (2.0 * BorderPixels() + CaptionPixels()) * ui::TwipsPerPixelY();
}

void EditPrmF::FormLoad() {
  if (const ui::MDIForm* main = ui::TheMDIForm()) Icon(main->Icon());
  if (SlotStored(*this, frmObjNum_)) Width(WinPos()[frmObjNum_].Width);
  EditPrm.RePaint();
  MeasureMargins();
}

void EditPrmF::FormResize() {
  if (inResize_ || WindowState() != ui::vbNormal) return;
  inResize_ = true;
  // A caption given or taken changes the frame.
  if (IsLoaded()) MeasureMargins();
  const double w = std::max(0.0, Width() - marginX_);
  if (EditPrm.Width() != w) EditPrm.Width(w);
  const double h = EditPrm.Height() + marginY_;
  if (Height() != h) Height(h);
  inResize_ = false;
}

void EditPrmF::FormQueryUnload() {
  // A minimised window's place says nothing of where the operator wants it.
  if (WindowState() == ui::vbNormal && frmObjNum_ >= 0 && frmObjNum_ < kWinPosSlots) {
    StorePlace(frmObjNum_, *this);
  }
  // A value half typed when the window goes is not the operator's decision: it is dropped.
  EditPrm.EndEdit(false);
}

