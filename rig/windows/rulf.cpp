#include "rig/windows/rulf.h"

#include <algorithm>
#include <optional>

#include "base/water.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "rig/rulm.h"

namespace ui = stx::ui;

namespace {

constexpr double kPanelLeft = 60;
constexpr double kPanelTop = 60;

// The processing page of the main menu, where the results window shows the coefficients the rule gives.
constexpr int32_t kProcessingPage = 3;

}  // namespace

RulF::RulF() : Form("RulF") {
  OnLoad = [this] { FormLoad(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  OnUnload = [this](int&) {
    drag_.Stop();
  };
  OnResize = [this] { FormResize(); };
  drag_.Attach();
  EditItem.OnEditFinished = [this](int16_t i) { EditFinished(i); };
}

RulF::~RulF() = default;

void RulF::Design() {
  MDIChild(true);
  BorderStyle(ui::vbSizableToolWindow);
  // Named on its bar: it opens beside the results list and the device table, and the operator tells it from them.
  Caption(kCaption);
  BackColor(kBackColor);
  Move(kDesignLeft, kDesignTop, kDesignWidth, 1400);
  EditItem.Move(kPanelLeft, kPanelTop, kDesignWidth - 2 * kPanelLeft, 1000);
  EditItem.Caption("");
}

void RulF::FormLoad() {
  marginX_ = Width() - ScaleWidth() + 2 * EditItem.Left();
  marginY_ = Height() - ScaleHeight() + 2 * EditItem.Top();
  bool placed = false;
  if (WindowState() != ui::vbMinimized)
    if (const WinPosRec* p = SavedPlace(kSlot, *this, PlaceKept::LeftTopWidth)) {
      Move(p->Left, p->Top, p->Width, Height());
      placed = true;
    }

  SplPubV::WaterState& water = SplPubV::Water();
  if (const auto& dev = CurDev()) {
    water.CurK3Exponent = dev->CoeffK3();
    // A device that never had an exponent takes the one of its nominal diameter, and keeps it from now on.
    if (water.CurK3Exponent == 0) {
      water.CurK3Exponent = RulM::K3Exponent(dev->DiameterVal());
      dev->CoeffK3(water.CurK3Exponent);
    }
  }

  EditItem.Clear();
  EditItem.AddPrm("Температура", stx::Variant(water.WaterTemp), OvEditPr::kRowDouble);
  EditItem.AddPrm("Кинематическая вязкость", stx::Variant(water.WaterViscosity), OvEditPr::kRowDouble);
  EditItem.AddPrm("Коэф. К3", stx::Variant(water.CurK3Exponent), OvEditPr::kRowDouble);
  EditItem.RePaint();
  height_ = EditItem.Height() + marginY_;
  inResize_ = true;
  Height(height_);
  inResize_ = false;
  FormResize();
  // Opened on the processing page, it leaves the results list and the device table readable beside it (at the
  // height its rows give).
  if (!placed) ui::PlaceClearOfChildren(*this);
}

void RulF::ShowExponent() { EditItem.Value(kExponent, stx::Variant(SplPubV::Water().CurK3Exponent)); }

void RulF::FormQueryUnload() {
  if (WindowState() == ui::vbMinimized) return;
  StorePlace(kSlot, *this);
}

void RulF::FormResize() {
  if (inResize_ || WindowState() == ui::vbMinimized) return;
  inResize_ = true;
  EditItem.Width(std::max(0.0, Width() - marginX_));
  if (height_ > 0 && Height() != height_) Height(height_);
  inResize_ = false;
}

void RulF::EditFinished(int16_t index) {
  const std::optional<double> v = stx::CDbl(EditItem.Value(index));
  SplPubV::WaterState& water = SplPubV::Water();
  if (v) {
    switch (index) {
      case kTemp:
        if (SplPubV::Inputs().TempInput() != 0) {
          // The input's reading stands for the water; a typed temperature holds only until the next reading.
          water.WaterTemp = *v;
          water.WaterDensity =
              RulM::WaterDensity(*v, SplPubV::Ambient().AirPressure / 1000 + water.WaterPressure) / 1000;
          water.WaterSoundSpeed = RulM::WaterSoundSpeed(*v);
          water.WaterViscosity = RulM::WaterKinVisc(*v);
        } else {
          SplPubV::SetWaterTemp(*v);
        }
        // A reading the refresh takes replaces the typed temperature: the rows show what is in effect.
        if (WaterUpdate) WaterUpdate();
        if (!IsLoaded()) return;
        EditItem.Value(kTemp, stx::Variant(water.WaterTemp));
        EditItem.Value(kViscosity, stx::Variant(water.WaterViscosity));
        break;
      case kViscosity:
        // Only the rule's input: the temperature's next change computes the viscosity again.
        water.WaterViscosity = *v;
        break;
      case kExponent:
        water.CurK3Exponent = *v;
        if (const auto& dev = CurDev()) dev->CoeffK3(*v);
        break;
      default:
        break;
    }
  }
  // The refresh above may have let the operator close the window.
  if (!IsLoaded()) return;
  EditItem.MarkClear();
  if (DevCoreCall::WorkType() == kProcessingPage && DevCoreCall::ResultsWinExists()) DevCoreCall::ResultsCalcFlagTrue();
}

