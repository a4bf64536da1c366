/*
 * Draws one value in large digits with its unit beneath, scaled to the window. FormStart sets the
 * unit and runs FormResize, which picks the digit size, prints hint and unit, and stores the
 * vertical band that Indicate clears and redraws for each value. Indicate therefore needs a
 * finished layout first. The keys, a double click and an outside close all end in Finita, which
 * calls OnFinita.
 */
#include "runs/tablof.h"

#include <algorithm>
#include <cmath>

#include "base/splpubv.h"
#include "config/settings.h"

namespace ui = stx::ui;

TabloF::TabloF() : Form("TabloF") {
  OnLoad = [this] { FormLoad(); };
  OnActivate = [this] { FormActivate(); };
  OnResize = [this] { FormResize(); };
  OnQueryUnload = [this](int&, int mode) { FormQueryUnload(mode); };
  OnKeyUp = [this](int& key, int) {
    if (key == ui::vbKeyReturn || key == ui::vbKeyEscape) Finita();
  };
  OnDblClick = [this] { Finita(); };
}

TabloF::~TabloF() = default;

void TabloF::Design() {
  MDIChild(true);
  MinButton(false);
  KeyPreview(true);
  AutoRedraw(true);
  BackColor(kBackColor);
  ForeColor(kForeColor);
  SetFont(ui::MakeFont("Arial", kDesignFontSize, true));
  Caption("");
  Move(0, 0, 9600, 6000);
}

void TabloF::FormStart(const std::string& um) {
  unit_ = um + " ";
  Show();
  FormResize();
}

void TabloF::FontAt(double size) { FontSize(size); }

void TabloF::FormLoad() {
  if (const WinPosRec* p = SavedPlace(kSlot, *this)) Move(p->Left, p->Top, p->Width, p->Height);
}

void TabloF::FormActivate() {
  if (WinPos()[kSlot].Width <= 0 && WindowState() != ui::vbMaximized) WindowState(ui::vbMaximized);
}

void TabloF::FormResize() {
  if (!IsLoaded() || WindowState() == ui::vbMinimized) return;
  const double sw = ScaleWidth(), sh = ScaleHeight();
  // The digits take the largest size at which six wide characters fit the width and two lines the height.
  FontAt(digitSize_);
  const double w = TextWidth("ЖЖЖЖЖ."), h = TextHeight("Hg");
  double d = digitSize_;
  // Text is measured at the current size and scaled in proportion: at 48 points, with room for 2.5
  // times the width but 1.8 times the height, floor(86.4) gives 86.
  if (w > 0 && h > 0) d = std::floor(digitSize_ * std::min(sw / w, sh / (2 * h)));
  digitSize_ = std::max(d, kMinDigitSize);

  Cls();
  FontAt(12);
  CurrentX(100);
  CurrentY(100);
  Print(kHint);
  const double y1 = CurrentY();

  FontAt(0.3 * digitSize_);
  const double uw = TextWidth(unit_), uh = TextHeight(unit_);
  const double unitTop = std::max(0.0, sh - uh - 100);
  CurrentX(std::max(0.0, (sw - uw) / 2));
  CurrentY(unitTop);
  Print(unit_);

  FontAt(digitSize_);
  const double h3 = TextHeight("123");
  // Centres the digits between hint and unit: y1 400, unitTop 4000 and h3 2000 give top 1200 and
  // bottom 3200, with 800 free on each side.
  digitsTop_ = (unitTop + y1 - h3) / 2;
  digitsBottom_ = digitsTop_ + h3;
}

void TabloF::Indicate(double val) {
  const std::string text = SplPubV::FormatSignif(val, 3);
  const double sw = ScaleWidth();
  // From the top edge: the first value also clears the hint.
  Line(0, 0, sw, digitsBottom_, BackColor(), true, true);
  FontAt(digitSize_);
  CurrentX((sw - TextWidth(text)) / 2);
  CurrentY(digitsTop_);
  Print(text);
}

void TabloF::Finita() {
  if (inFinita_) return;
  inFinita_ = true;
  if (OnFinita) OnFinita();
  inFinita_ = false;
}

void TabloF::FormQueryUnload(int mode) {
  if (inClose_) return;
  // Keeps a close requested from within OnFinita from storing the place and ending the indicator a
  // second time.
  inClose_ = true;
  if (WindowState() == ui::vbNormal) {
    StorePlace(kSlot, *this);
  } else if (WindowState() == ui::vbMaximized) {
    // Zero width is the mark by which FormActivate maximizes the board again.
    WinPos()[kSlot].Width = 0;
  }
  // The run manager unloads the board itself when the indicator ends; only the operator's close ends it here.
  if (mode != ui::vbFormCode) Finita();
  inClose_ = false;
}
