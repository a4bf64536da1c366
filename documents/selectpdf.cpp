/*
 * Offers the rows of a PDF sheet table as check boxes and keeps the table itself up to date: a
 * click is written to column 3 at once, so closing to print needs no further step. Loading builds
 * one box per row, adds up their heights and stores the window height, the button line and the
 * least width; FormResize later works from these, holding the height and spreading the width.
 * While boxes are built or controls laid out, layingOut_ keeps resize and click events from
 * acting. A load without a valid table unloads at once and leaves the height 0, which stops both
 * layout and place keeping.
 */
#include "documents/selectpdf.h"

#include <algorithm>
#include <cmath>

#include "config/settings.h"
#include "documents/pdf_route.h"
#include "platform/basic/variant.h"
#include "platform/ui/system.h"

namespace ui = stx::ui;
using stx::office::Block;

SelectPDF::SelectPDF() : Form("SelectPDF") {
  OnLoad = [this] { FormLoad(); };
  OnResize = [this] { FormResize(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  CheckLst.On(&ui::CheckBox::OnClick, [this](int index) { CheckClick(index); });
  cmdSelect.On(&ui::CommandButton::OnClick,
               [this](int index) { SelectAll(index == 0 ? ui::vbChecked : ui::vbUnchecked); });
  cmdPrint.OnClick = [this] { Unload(); };
  cmdClose.OnClick = [this] {
    // "Закрыть" clears every row's choice before unloading; a table with fewer than three columns
    // has no place for one and is left as it is.
    Block& list = PdfSheetList();
    for (int i = 1; i <= list.Rows() && list.Cols() >= 3; ++i) list(i, 3) = stx::Variant(0);
    Unload();
  };
}

SelectPDF::~SelectPDF() = default;

void SelectPDF::Design() {
  BorderStyle(ui::vbSizable);
  Caption("Отметььте нужные");
  BackColor(kBackColor);
  ControlBox(false);
  MinButton(false);
  MaxButton(false);
  ShowInTaskbar(false);
  Move(0, 0, 4200, 1500);

  BackSh.ShapeKind(0);
  BackSh.BackStyle(1);
  BackSh.BackColor(ui::vbWindowBackground);
  BackSh.BorderStyle(0);
  BackSh.Move(60, 60, 3960, 540);

  const ui::Font big = ui::MakeFont("Courier New", 14.25, true);
  const ui::Font arial = ui::MakeFont("Arial", 12);
  CheckLst[1].SetFont(big);
  CheckLst[1].BackColor(ui::vbWindowBackground);
  CheckLst[1].Move(kMargin, kMargin, 3720, kRowHeight);
  struct Button {
    ui::CommandButton& b;
    const char* caption;
    double width;
    const ui::Font& font;
  };
  // Each button starts where the one before ends: 120, 600, 1080 and 2100.
  double x = kMargin;
  for (const Button& d :
       {Button{cmdSelect[0], "+", kPlusWidth, big}, Button{cmdSelect[1], "-", kMinusWidth, big},
        Button{cmdPrint, "Печать", kPrintWidth, arial}, Button{cmdClose, "Закрыть", kCloseWidth, arial}}) {
    d.b.Caption(d.caption);
    d.b.SetFont(d.font);
    d.b.Style(1);
    d.b.BackColor(kButtonColor);
    d.b.Move(x, 600, d.width, kButtonHeight);
    x += d.width;
  }
}

// ---------------------------------------------------------------------------------------------------- load

void SelectPDF::FormLoad() {
  height_ = 0;
  if (!PdfSheetListIsTable()) {
    Unload();
    return;
  }
  if (const ui::MDIForm* main = ui::TheMDIForm()) Icon(main->Icon());
  const double frameWidth = Width() - ScaleWidth();
  const double frameHeight = Height() - ScaleHeight();
  minWidth_ = kPlusWidth + kMinusWidth + kPrintWidth + kCloseWidth + 2 * kMargin + frameWidth;

  // The height follows the rows, so only the left, top and width come back from the slot.
  const WinPosRec* saved = SavedPlace(kSlot, *this, PlaceKept::LeftTopWidth);
  if (saved) Move(saved->Left, saved->Top, saved->Width, Height());

  const Block& list = PdfSheetList();
  const double h = CheckLst[1].Height();
  double y = kMargin;
  // Setting a box's Value below may raise its click, and CheckClick would then write into the
  // table while it is being read.
  layingOut_ = true;
  for (int i = 1; i <= list.Rows(); ++i) {
    ui::CheckBox& box = CheckLst.Load(i);
    box.Move(kMargin, y, box.Width(), h);
    // Column 4 is looked at only for a row whose flag is zero, so a ticked box bears no mark; a
    // table without column 3 gets all its boxes ticked.
    const bool zero = list.Cols() >= 3 && PdfFlagIsZero(list(i, 3));
    const bool unassessed = zero && list.Cols() >= 4 && PdfNotAssessed(list(i, 4));
    box.Caption(stx::CStr(list(i, 1)) + (unassessed ? kNotAssessed : zero ? kRejected : ""));
    box.Value(zero ? ui::vbUnchecked : ui::vbChecked);
    box.Visible(true);
    y += h;
  }
  layingOut_ = false;
  // Without a width of the operator's the list opens wide enough for its longest caption, mark included: a box
  // left unticked must show why. The screen's width is the most it takes.
  if (!saved) {
    // The result is never narrower than the present width, even on a smaller screen: with 4200
    // now, 6000 needed and a screen of 5000 the window takes 5000.
    Width(std::min(std::max(Width(), CaptionsWidth() + 2 * kMargin + frameWidth),
                   std::max(Width(), static_cast<double>(ui::ScreenWidth()))));
    WinPosRec& slot = WinPos()[kSlot];
    slot = {static_cast<float>(Left()), static_cast<float>(Top()), static_cast<float>(Width()),
            static_cast<float>(Height())};
  }
  BackSh.Height(y);
  // Three boxes of 420 from a margin of 120 end at 1380, which puts the buttons at 1440.
  buttonsTop_ = std::trunc(y + 60);
  for (ui::CommandButton* b : {&cmdSelect[0], &cmdSelect[1], &cmdPrint, &cmdClose}) b->Top(buttonsTop_);
  height_ = buttonsTop_ + cmdClose.Height() + kMargin + frameHeight;

  // A window taller now than the slot's place allows is moved up onto the screen.
  const WinPosRec fitted = FitToScreen(
      {static_cast<float>(Left()), static_cast<float>(Top()), static_cast<float>(Width()), static_cast<float>(height_)},
      Width(), height_);
  Move(fitted.Left, fitted.Top, Width(), height_);
  FormResize();
}

double SelectPDF::CaptionsWidth() {
  double widest = 0;
  CheckLst.ForEach(
      [&](ui::CheckBox& b) { widest = std::max(widest, ui::MeasureTextWidth(b.GetFont(), b.Caption())); });
  return std::ceil(widest + ui::TwipsX(kCheckGlyphPixels));
}

// ---------------------------------------------------------------------------------------------------- layout

void SelectPDF::FormResize() {
  if (layingOut_ || height_ <= 0 || WindowState() != ui::vbNormal) return;
  layingOut_ = true;
  const double width = std::max(Width(), minWidth_);
  if (width != Width() || height_ != Height()) Move(Left(), Top(), width, height_);
  const double boxWidth = std::max(0.0, std::trunc(ScaleWidth() - 2 * kMargin));
  CheckLst.ForEach([&](ui::CheckBox& b) { b.Width(boxWidth); });
  // The spare width is halved between "Печать" and "Закрыть"; the other two buttons keep theirs.
  const double x0 = std::trunc((2 * kMargin + boxWidth - minWidth_) / 2);
  cmdSelect[0].Move(kMargin, buttonsTop_, kPlusWidth, cmdSelect[0].Height());
  cmdSelect[1].Move(kMargin + kPlusWidth, buttonsTop_, kMinusWidth, cmdSelect[1].Height());
  const double printLeft = kMargin + kPlusWidth + kMinusWidth;
  cmdPrint.Move(printLeft, buttonsTop_, kPrintWidth + x0, cmdPrint.Height());
  cmdClose.Move(printLeft + kPrintWidth + x0, buttonsTop_, kCloseWidth + x0, cmdClose.Height());
  BackSh.Move(60, 60, std::max(0.0, ScaleWidth() - kMargin), BackSh.Height());
  BackSh.ZOrder(ui::vbBringToFront);
  layingOut_ = false;
}

// ---------------------------------------------------------------------------------------------------- operation

void SelectPDF::CheckClick(int index) {
  if (layingOut_) return;
  Block& list = PdfSheetList();
  if (index < 1 || index > list.Rows() || list.Cols() < 3) return;
  list(index, 3) = stx::Variant(CheckLst[index].Value() == ui::vbChecked ? 1 : 0);
}

// A box that changes stores its row through the click it raises; one already at the value is not
// set again and raises none, so its row is written directly.
void SelectPDF::SelectAll(int value) {
  CheckLst.ForEach([&](ui::CheckBox& b) {
    if (b.Value() != value)
      b.Value(value);
    else
      CheckClick(b.Index());
  });
}

// A maximized or minimized window, or one that loaded no table, leaves the kept place alone.
void SelectPDF::FormQueryUnload() {
  if (WindowState() == ui::vbNormal && height_ > 0) StorePlace(kSlot, *this);
}
