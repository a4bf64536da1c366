#include "rig/windows/iinpf.h"

#include <algorithm>
#include <optional>

#include "base/water.h"
#include "config/settings.h"
#include "platform/basic/numeric.h"
#include "platform/basic/variant.h"
#include "rig/windows/splmainm_curin.h"

namespace ui = stx::ui;

namespace {

constexpr const char* kTitles[] = {"Ток мин., (mA)", "Ток макс., (mA)", "Расход мин., (л/мин)",
                                   "Расход макс., (л/мин)"};
constexpr double kInpMargin = 60;  // between the window's edge and its panel (twips)

}  // namespace

IinpF::IinpF() : CurrentInputWin("IinpF") {
  OnLoad = [this] { FormLoad(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  OnUnload = [this](int&) {
    drag_.Stop();
  };
  drag_.Attach();
  // The panel fills the window but for a thin margin: its caption is the face the operator drags.
  drag_.Attach(EPIinp.lblCaption);
  drag_.ShowPointerOn(EPIinp.lblCaption);
  EPIinp.OnChange = [this](int16_t Index, bool& Ok) { PanelChange(Index, Ok); };
  EPIinp.OnEditFinished = [this](int16_t Index) { PanelEditFinished(Index); };
}

IinpF::~IinpF() = default;

void IinpF::Design() {
  BorderStyle(ui::vbBSNone);
  ControlBox(false);
  MinButton(false);
  MaxButton(false);
  ShowInTaskbar(false);
  Caption("Токовые входы");
  Move(0, 0, 3960, 1500);
  EPIinp.Move(kInpMargin, kInpMargin, 3840, 1380);
  EPIinp.Caption("Токовые входы");
}

void IinpF::FormLoad() {
  const SplPubV::InputsState& in = SplPubV::Inputs();
  const double values[] = {in.CurImin, in.CurImax, in.CurQmin, in.CurQmax};
  EPIinp.Clear();
  for (int i = 0; i < 4; ++i) EPIinp.AddPrm(kTitles[i], stx::Variant(values[i]), OvEditPr::kRowDouble);
  EPIinp.RePaint();
  ClientSize(EPIinp.Width() + 2 * EPIinp.Left(), EPIinp.Height() + 2 * EPIinp.Top());

  // A place stored on a larger screen, or a window grown since, must not leave the window out of reach.
  if (const WinPosRec* saved = SavedPlace(kSlot, *this, PlaceKept::LeftTop)) {
    Move(saved->Left, saved->Top);
  } else {
    // The first time it opens beside the shown windows (the device table it serves): at its design place, the
    // screen's corner, it would stay on top of the main window's menu.
    ui::PlaceClearOfWindows(*this);
    WinPosRec& p = WinPos()[kSlot];
    p.Left = static_cast<float>(Left());
    p.Top = static_cast<float>(Top());
  }
  Topmost(true);
}

void IinpF::UpDatePrm() {
  const SplPubV::InputsState& in = SplPubV::Inputs();
  const double values[] = {in.CurImin, in.CurImax, in.CurQmin, in.CurQmax};
  for (int16_t i = 0; i < 4; ++i) EPIinp.Value(i, stx::Variant(values[i]));
}

void IinpF::FormQueryUnload() {
  if (WindowState() != ui::vbNormal) return;
  StorePlace(kSlot, *this);
}

void IinpF::PanelChange(int16_t Index, bool& Ok) {
  const double v = stx::Val(EPIinp.Text(Index));
  bool good = v >= 0;
  if (good && (Index == kRowImax || Index == kRowQmax))
    good = v > stx::CDbl(EPIinp.Value(static_cast<int16_t>(Index - 1))).value_or(0);
  if (!good) Ok = false;
}

void IinpF::PanelEditFinished(int16_t Index) {
  const double v = stx::CDbl(EPIinp.Value(Index)).value_or(stx::Val(EPIinp.Text(Index)));
  switch (Index) {
    case kRowImin:
      SplMainM::SetImin(v);
      break;
    case kRowImax:
      SplMainM::SetImax(v);
      break;
    case kRowQmin:
      SplMainM::SetQminForI(v);
      break;
    case kRowQmax:
      SplMainM::SetQmaxForI(v);
      break;
    default:
      break;
  }
  EPIinp.MarkClear();
}

