/*
 * Puts a row table into a small draggable window and keeps it lent to whichever pump converter is
 * current. Loading lends the table; query-unload takes it back, tells the holder and stores the
 * place. An edit of row 0 selects another converter, lends it the table again and reopens a page.
 * All calls to the converters go through one set of links shared by the program, so SetLinks has
 * to run before the window loads, or the table is lent to nobody.
 */
#include "rig/windows/drivef.h"

#include <utility>

#include "config/settings.h"
#include "platform/basic/variant.h"

namespace ui = stx::ui;

namespace {

DriveF::Links& TheLinks() {
  static DriveF::Links links;
  return links;
}

int32_t DriveCount() { return TheLinks().DriveCount ? TheLinks().DriveCount() : 0; }
bool HasCurrent() { return TheLinks().HasCurrent && TheLinks().HasCurrent(); }
// Passing nullptr takes the table back. Without a current converter the call does nothing.
void LendTable(std::shared_ptr<RowPad::EditCtl> table) {
  if (HasCurrent() && TheLinks().TabCtrl) TheLinks().TabCtrl(std::move(table));
}


}  // namespace

void DriveF::SetLinks(Links links) { TheLinks() = std::move(links); }

DriveF::DriveF() : Form("DriveF"), pDrvCtrl(std::make_shared<RowPad::EditCtl>(this, "pDrvCtrl")) {
  OnLoad = [this] { FormLoad(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  OnUnload = [this](int&) {
    drag_.Stop();
  };
  OnResize = [this] { FormResize(); };
  OnDblClick = [this] { FormDblClick(); };
  drag_.Attach();
  // The table fills the window but for a thin margin: its caption is the face the operator drags.
  drag_.Attach(pDrvCtrl->CaptionLabel());
  drag_.ShowPointerOn(pDrvCtrl->CaptionLabel());
  pDrvCtrl->OnEditFinished = [this](int16_t Index) { TableEditFinished(Index); };
}

// The member is itself one owner, so a count above 1 means someone else still shares the table.
DriveF::~DriveF() {
  // A converter still holding the table would hold a control whose window is gone.
  if (pDrvCtrl.use_count() > 1) LendTable(nullptr);
}

void DriveF::Design() {
  ui::DesignCaptionlessChild(*this);
  BackColor(kBackColor);
  Move(kDesignLeft, kDesignTop, kDesignWidth, kDesignHeight);

  RowPad::EditCtl& t = *pDrvCtrl;
  t.Move(60, 60, 4935, 1965);
  t.InitProperties();
  t.FontCaption(ui::MakeFont("Arial Narrow", 12, true, true));
  t.FontCommand(ui::MakeFont("Arial Narrow", 9.75, false));
  t.FontTitle(ui::MakeFont("Arial Narrow", 12, true));
  t.FontValue(ui::MakeFont("Arial", 12, true));
  t.ColorBorder(32896);
  t.ColorBack(16777152);
  t.ColorBkSlt(16777088);
  t.ColorCaption(8421504);
  t.ColorCmdFr(8388608);
  t.ColorCmdBk(12648384);
  t.ColorTitle(8421504);
  t.ColorValue(4194368);
  t.ColorValueLock(ui::vbButtonText);
  t.BorderWidth(2);
  t.Caption("Управление насосом");
  t.CanEditValue(true);
}

// The margins are the frame plus twice the table's offset. With the table at 60 and no frame, a
// window 5025 wide leaves the table 4905.
void DriveF::FormLoad() {
  marginX_ = 2 * pDrvCtrl->Left() + (Width() - ScaleWidth());
  marginY_ = 2 * pDrvCtrl->Top() + (Height() - ScaleHeight());
  LendTable(pDrvCtrl);
}

void DriveF::FrmObjNum(int32_t NewValue) {
  frmObjNum_ = NewValue;
  if (WindowState() == ui::vbMinimized || NewValue < 1 || NewValue >= kWinPosSlots) return;
  if (const WinPosRec* p = SavedPlace(NewValue, *this, PlaceKept::LeftTopWidth))
    Move(p->Left, p->Top, p->Width, Height());
}

void DriveF::FormResize() {
  if (inResize_ || WindowState() == ui::vbMinimized) return;
  // Setting the height can raise another resize; the flag stops that recursion.
  inResize_ = true;
  pDrvCtrl->Width(std::max(0.0, Width() - marginX_));
  Height(pDrvCtrl->Height() + marginY_);
  inResize_ = false;
}

void DriveF::FitToTable() {
  // Before loading, the margins are still 0 and would give a wrong height.
  if (IsLoaded()) FormResize();
}

void DriveF::FormDblClick() {
  if (!pDrvCtrl->Enabled() || !HasCurrent()) return;
  // A run drives the pump from the run manager: the table is then no picture of what happens.
  if (!TheLinks().FlowSts || TheLinks().FlowSts() != 0) return;
  if (TheLinks().PrintFormImage) TheLinks().PrintFormImage(*this);
}

void DriveF::TableEditFinished(int16_t Index) {
  if (DriveCount() < 2 || Index > 0) return;
  // Read before the switch: afterwards the link answers for the newly chosen converter.
  const int32_t page = HasCurrent() && TheLinks().TabType ? TheLinks().TabType() : -1;
  const int32_t chosen = stx::CLng(pDrvCtrl->Value(0)).value_or(-1);
  if (chosen < 0) return;
  if (TheLinks().SelectDrive) TheLinks().SelectDrive(chosen);
  LendTable(pDrvCtrl);
  if (!HasCurrent()) return;
  // A table that showed the settings page stays on it; otherwise connecting chooses the page.
  if (page == 1) {
    if (TheLinks().SetTabType) TheLinks().SetTabType(1);
  } else if (TheLinks().SetConnection) {
    TheLinks().SetConnection();
  }
}

void DriveF::FormQueryUnload() {
  LendTable(nullptr);
  if (TheLinks().Released) TheLinks().Released(*this);
  // A minimised window's place is not stored, nor is one without a valid slot (-1 until FrmObjNum
  // is called).
  if (WindowState() == ui::vbNormal && frmObjNum_ > 0 && frmObjNum_ < kWinPosSlots) {
    StorePlace(frmObjNum_, *this);
  }
}

