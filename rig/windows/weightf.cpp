/*
 * Takes a weighing from a click or a call to the row's texts. WghtSet must come first: it loads
 * the channel, line speed, factor and correction from the reference row and empties the cells.
 * Weigh then frees the port, switches the channel, hands these settings to the shared scales
 * object, reads it, and fills the row's numbers and texts; an after weighing also gives the
 * differences. The window part keeps the height fixed and lays the cells out again on each change
 * of size.
 */
#include "rig/windows/weightf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/splpubv.h"
#include "base/water.h"
#include "config/settings.h"
#include "link/device/ovsensor.h"
#include "platform/basic/format.h"
#include "platform/text/vbstring.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"
#include "rig/weightc.h"

namespace ui = stx::ui;

namespace {

constexpr const char* kTitle = "Весы";
constexpr const char* kRowTitles[3] = {"До", "После", "Разница"};

// Geometry (twips).
constexpr double kMargin = 60;
constexpr double kCapHeight = 285;
constexpr double kRowHeight = 255;
constexpr double kTitleWidth = 780;

// Row -1 is the line of column titles, at 60 + 285 = 345; row 0 starts at 600. Row 3 is the lower
// edge of the last row, 1365, which makes the client height 1455.
constexpr double RowTop(int row) { return kMargin + kCapHeight + (row + 1) * kRowHeight; }
constexpr double ClientHeight() { return RowTop(3) + kMargin + 30; }

// One link serves all panels. It is built on first use, so it can be registered at any time.
WeighPumpLink& PumpLink() {
  static WeighPumpLink link;
  return link;
}

// The run manager tells a weighing that failed from one that gave a value by these texts.
bool HoldsNumber(const std::string& text) {
  const std::string t = stx::Trim(text);
  // strtod would also stop at the end of an empty text, so that case is refused first. After it,
  // "12.5" passes and "12.5 x" does not.
  if (t.empty()) return false;
  char* end = nullptr;
  std::strtod(t.c_str(), &end);
  return end && *end == '\0';
}

}  // namespace

void SetWeighPumpLink(WeighPumpLink link) { PumpLink() = std::move(link); }

bool ClosePumpLink() { return PumpLink().Close && PumpLink().Close(); }

void ReopenPumpLink(bool closed) {
  if (closed && PumpLink().Reopen) PumpLink().Reopen();
}

WeightF::WeightF() : Form("WeightF") {
  OnLoad = [this] { FormLoad(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  OnUnload = [this](int&) {
    drag_.Stop();
  };
  OnResize = [this] { FormResize(); };
  drag_.Attach();
  // The labels cover the panel's face: its caption and the column titles take the drag as its background does.
  drag_.Attach(lblCap);
  drag_.ShowPointerOn(lblCap);
  lblNC.On(&ui::Widget::OnMouseDown, [this](int, int button, int, float x, float y) { drag_.Down(button, x, y); });
  lblNC.On(&ui::Widget::OnMouseMove, [this](int, int, int, float x, float y) { drag_.Move(x, y); });
  lblNC.On(&ui::Widget::OnMouseUp, [this](int, int button, int, float, float) { drag_.Up(button); });
  // The control's index is the row. Row 2 is hooked as well, but Weigh refuses it.
  for (auto* cells : {&lblVal, &lblValUp, &lblVOl, &lblTtl})
    cells->On(&ui::Widget::OnClick, [this](int i) { Weigh(i); });
  lblCap.OnClick = [this] { CaptionClick(); };
}

WeightF::~WeightF() = default;

void WeightF::Design() {
  ui::DesignCaptionlessChild(*this);
  BackColor(kBackColor);
  // The 120 is a provisional allowance for the border; FormLoad works out the height from the real
  // one.
  Move(kDesignLeft, kDesignTop, kDesignWidth, ClientHeight() + 120);
  ShpBrd.ShapeKind(ui::vbShapeRectangle);
  ShpBrd.BorderWidth(2);
  ShpBrd.BorderColor(0x808080);
  ui::Font bold;
  bold.name = "Arial";
  bold.size = 9;
  bold.bold = true;
  bold.charset = 204;
  lblCap.SetFont(bold);
  lblCap.BackStyle(ui::vbTransparent);
  lblCap.Alignment(ui::vbCenter);
  lblCap.Caption(kTitle);
  for (int i = 0; i < 3; ++i) {
    lblTtl[i].Caption(kRowTitles[i]);
    lblTtl[i].BackStyle(ui::vbTransparent);
    lblNC[i].BackStyle(ui::vbTransparent);
    lblNC[i].Alignment(ui::vbRightJustify);
    for (auto* cells : {&lblVal, &lblValUp, &lblVOl}) {
      ui::Label& c = (*cells)[i];
      c.Caption("");
      c.Alignment(ui::vbRightJustify);
      // The mark colour stays unseen while the cell is transparent; Weigh shows it by making the
      // cell opaque.
      c.BackColor(kMarkColor);
      c.BackStyle(ui::vbTransparent);
    }
  }
  lblNC[0].Caption("RAW, кг ");
  lblNC[1].Caption("Масса, кг ");
  for (int i = 0; i < 2; ++i) LineBrd[i].BorderColor(0x808080);
}

// ---------------------------------------------------------------------------------------------------- settings

void WeightF::BdRate(int32_t v) {
  if (v >= 120) bdRate_ = v;
}

void WeightF::CvtToKg(double v) {
  // Zero and NaN fail this test too, and the factor already held stays.
  if (v > 0.0005) cvtToKg_ = v;
}

void WeightF::WghtSet(OvSensor& snr) {
  lblCap.Caption(std::string(kTitle) + " " + snr.EntryName());
  ConChannel(snr.ConChannel());
  BdRate(snr.BdRate());
  CvtToKg(snr.ImpulseWOutVal());
  wait_ = snr.Direction() >= 0;
  const std::string kind = stx::Trim(snr.DMode());
  wghtType_ = kind == "1" ? 1 : kind == "2" ? 2 : 0;
  // The reference row lends its meter fields to the scales' correction: diameter is a2, K is a1, P
  // is a0.
  a_[2] = snr.DiameterVal();
  a_[1] = snr.KVal();
  a_[0] = snr.PVal();
  // Neither the correction form (a0 near 1000) nor the plain polynomial (a1 near 1000): the row's coefficients
  // would turn a reading into nonsense, so the plain reading stands instead, for the row's next runs too.
  if (std::abs(a_[0] - 1000) > 10 && std::abs(a_[1] - 1000) > 10) {
    // For example, a0 = 0 with a1 = 1 is off by 1000 and 999 and is reset; a0 = 1005, or a1 =
    // 1000, is kept.
    a_[0] = 1000;
    a_[1] = 0;
    a_[2] = 0;
    snr.PVal(1000);
    snr.KVal(0);
    snr.DiameterVal(0);
  }
  for (int row = 0; row < 3; ++row) ClearRow(row);
  for (int i = 0; i < 2; ++i) raw_[i] = mass_[i] = vol_[i] = 0;
}

// ---------------------------------------------------------------------------------------------------- weighing

void WeightF::lblVal_Click(int Index) { Weigh(Index); }

void WeightF::ClearRow(int row) {
  lblVal[row].Caption("");
  lblValUp[row].Caption("");
  lblVOl[row].Caption("");
}

void WeightF::VolumeTitle() { lblNC[2].Caption(std::string("Объем, ") + (Cfg().FlowVolDiv == 1 ? "л " : "м3")); }

void WeightF::Weigh(int index) {
  // busy_ is set before anything that can let another click in, and no return lies between here
  // and its clearing at the end.
  if (busy_ || index < 0 || index > 1) return;
  busy_ = true;
  VolumeTitle();
  lblVal[index].BackStyle(ui::vbOpaque);
  lblVal[index].Refresh();
  ClearRow(2);
  // A new before weighing starts a new pair, so the former after row no longer belongs to it.
  if (index == 0) ClearRow(1);

  bool pumpClosed = false;
  // Stays false without a channel, without a scales object or when the operator cancels the retry;
  // each of these ends with an emptied row.
  bool got = false;
  bool switched = true;
  double val = 0;
  if (conChannel_ > 0) {
    pumpClosed = ClosePumpLink();
    CounterUnit().ChOpen(conChannel_, ChannelSwitch::kModeRS232);
    if (OpenChannel() < 1) {
      switched = false;
      ui::MsgBox("Канал не открывается!", ui::vbSystemModal | ui::vbExclamation, kTitle);
    } else {
      // The local pointer keeps the scales object alive for the whole reading, including the retry
      // prompts.
      std::shared_ptr<WeightC> scale = WeighScalePtr();
      if (scale) {
        // The object is shared between panels, so it gets this panel's settings before every
        // weighing.
        scale->BdRate(bdRate_);
        scale->CvtToKg(cvtToKg_);
        scale->WaitBnd(wait_);
        scale->WghtType(wghtType_);
        scale->a0(a_[0]);
        scale->a1(a_[1]);
        scale->a2(a_[2]);
        for (;;) {
          val = 0;
          if (scale->Value(val)) {
            got = true;
            break;
          }
          const std::string prompt = scale->ErrMsg() + ui::vbCrLf + "Повторить взвешивание?";
          if (ui::MsgBox(prompt, ui::vbSystemModal | ui::vbRetryCancel, kTitle) != ui::vbRetry) break;
        }
      }
      // Switched back before the pump link is reopened below, since both use the same port.
      CounterUnit().ChOpen(conChannel_, 0);
    }
  }

  // The operator may have closed the panel during the reading: touching it would load it again.
  if (switched && IsLoaded()) {
    if (!got) {
      ClearRow(index);
      ClearRow(2);
    } else {
      // With a density of 0.998, a reading of 100 gives a mass of 100.106 and, at a FlowVolDiv of
      // 1, a volume of about 100.307.
      const double divisor = Cfg().FlowVolDiv * SplPubV::Water().WaterDensity;
      raw_[index] = val;
      mass_[index] = val * kBuoyancy;
      vol_[index] = divisor != 0 ? mass_[index] / divisor : 0;
      lblVal[index].Caption(stx::Format(raw_[index], "0.0###"));
      lblValUp[index].Caption(stx::Format(mass_[index], "0.0###"));
      lblVOl[index].Caption(SplPubV::FormatSignif(vol_[index], 7));
      // An emptied before row gives no difference. The differences come from the stored numbers,
      // not the rounded texts: 12.5 before and 112.5 after show 100.0 raw.
      if (index == 1 && HoldsNumber(lblVal[0].Caption())) {
        lblVal[2].Caption(stx::Format(raw_[1] - raw_[0], "0.0###"));
        lblValUp[2].Caption(stx::Format(mass_[1] - mass_[0], "0.0###"));
        lblVOl[2].Caption(SplPubV::FormatSignif(vol_[1] - vol_[0], 7));
      }
    }
    lblVal[index].BackStyle(ui::vbTransparent);
  }
  // Outside the IsLoaded test, so the link comes back even when the panel was closed meanwhile.
  ReopenPumpLink(pumpClosed);
  busy_ = false;
}

void WeightF::CaptionClick() {
  // A panel waiting for a stable reading has the scales' silence limit; the others end a pending reading here.
  std::shared_ptr<WeightC> scale = WeighScalePtr();
  if (scale && scale->FlagOn() > 0 && !wait_) scale->FlagOn(1);
}

// ---------------------------------------------------------------------------------------------------- window

void WeightF::FormLoad() {
  if (const WinPosRec* saved = SavedPlace(kSlot, *this, PlaceKept::LeftTopWidth)) {
    Move(saved->Left, saved->Top, saved->Width, Height());
  } else {
    // Without a kept place, the design place goes into the slot at once.
    WinPosRec& p = WinPos()[kSlot];
    p.Left = static_cast<float>(Left());
    p.Top = static_cast<float>(Top());
    p.Width = static_cast<float>(Width());
  }
  height_ = ClientHeight() + (Height() - ScaleHeight());
  // Setting the height can raise OnResize; the flag keeps FormResize out until the explicit call
  // below.
  inResize_ = true;
  Height(height_);
  inResize_ = false;
  VolumeTitle();
  FormResize();
}

void WeightF::FormQueryUnload() {
  // A minimized or maximized window's bounds would overwrite the place the operator chose.
  if (WindowState() != ui::vbNormal) return;
  StorePlace(kSlot, *this);
}

void WeightF::FormResize() {
  if (inResize_) return;
  if (WindowState() == ui::vbNormal) {
    inResize_ = true;
    if (height_ > 0 && Height() != height_) Height(height_);
    if (ScaleWidth() < kMinInner) Width(kNarrowWidth);
    inResize_ = false;
  }
  // Nested resize events return early, so this one call lays the cells out for the final size.
  Arrange();
}

void WeightF::Arrange() {
  const double w = ScaleWidth();
  ShpBrd.Move(0, 0, w, ScaleHeight());
  lblCap.Move(kMargin, kMargin, std::max(0.0, w - 2 * kMargin), kCapHeight);
  // At an inner width of 4200 each column gets (4200 - 120 - 780) / 3 = 1100. The floor of 0
  // prevents negative widths in a very narrow window.
  const double colWidth = std::max(0.0, (w - 2 * kMargin - kTitleWidth) / 3);
  for (int c = 0; c < 3; ++c) lblNC[c].Move(kMargin + kTitleWidth + c * colWidth, RowTop(-1), colWidth, kRowHeight);
  for (int row = 0; row < 3; ++row) {
    lblTtl[row].Move(kMargin, RowTop(row), kTitleWidth, kRowHeight);
    lblVal[row].Move(kMargin + kTitleWidth, RowTop(row), colWidth, kRowHeight);
    lblValUp[row].Move(kMargin + kTitleWidth + colWidth, RowTop(row), colWidth, kRowHeight);
    lblVOl[row].Move(kMargin + kTitleWidth + 2 * colWidth, RowTop(row), colWidth, kRowHeight);
  }
  // The two lines lie on the top edges of rows 1 and 2, at 855 and 1110.
  for (int i = 0; i < 2; ++i) LineBrd[i].SetEnds(kMargin, RowTop(i + 1), w - kMargin, RowTop(i + 1));
}

