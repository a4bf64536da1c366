#pragma once
// WeightF: the scales panel of one weighed reference group of a flow run. It weighs the water before (row 0) and
// after (row 1) the run on the scales (WeighScale, rig/weightc.h) behind the counter-unit channel of its reference
// row, and shows per weighing the raw reading, the mass and the volume, and in row 2 the differences after minus
// before. The run manager creates one panel per group whose reference row's signal mode is "Весы", binds it with
// WghtSet, weighs through lblVal_Click and then reads the texts of lblVal(0) and lblVal(2) and Volume; the
// operator may weigh by clicking a row. The shell unloads the panels (AppWindows::WeighWins).
//
// The scales share the device line's port with a pump converter reached through a counter-unit channel: an open
// converter link is closed for the weighing and opened again after it. The converters lie above the windows, so
// the program gives the panels that step (SetWeighPumpLink).
//
// The operator drags the panel by its background with the left button; all panels share window slot 20.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/ui.h"
#include "platform/ui/formdrag.h"

class OvSensor;

// The pump converter's link around a use of the device line's port (a weighing, the relay module's exchange):
// Close closes the current converter's link when it is open and says whether it did; Reopen opens it again. Unset,
// nothing is closed.
struct WeighPumpLink {
  std::function<bool()> Close;
  std::function<void()> Reopen;
};
void SetWeighPumpLink(WeighPumpLink link);
// The registered steps: True when a link was closed; Reopen does nothing when none was.
bool ClosePumpLink();
void ReopenPumpLink(bool closed);

class WeightF : public stx::ui::Form {
 public:
  static constexpr int kSlot = 20;
  static constexpr stx::ui::Color kBackColor = 0xE0E0E0;
  static constexpr stx::ui::Color kMarkColor = 0x80FFFF;  // the cell being weighed
  // Mass of the water from the scales' reading: the buoyancy of the weights in air.
  static constexpr double kBuoyancy = 1.00106;
  static constexpr double kDesignWidth = 4200;
  // Under the pump window, right of the device table of the flow-run page.
  static constexpr double kDesignLeft = 9120, kDesignTop = 2200;
  // A panel narrower than kMinInner inside takes kNarrowWidth.
  static constexpr double kMinInner = 3500;
  static constexpr double kNarrowWidth = 3200;

  WeightF();
  ~WeightF() override;

  stx::ui::Shape ShpBrd{this, "ShpBrd"};
  stx::ui::ControlArray<stx::ui::LineControl> LineBrd{this, "LineBrd", 2};
  stx::ui::Label lblCap{this, "lblCap"};
  stx::ui::ControlArray<stx::ui::Label> lblTtl{this, "lblTtl", 3};
  stx::ui::ControlArray<stx::ui::Label> lblNC{this, "lblNC", 3};
  stx::ui::ControlArray<stx::ui::Label> lblVal{this, "lblVal", 3};
  stx::ui::ControlArray<stx::ui::Label> lblValUp{this, "lblValUp", 3};
  stx::ui::ControlArray<stx::ui::Label> lblVOl{this, "lblVOl", 3};

  int32_t ConChannel() const { return conChannel_; }
  void ConChannel(int32_t v) { conChannel_ = v; }
  int32_t BdRate() const { return bdRate_; }
  void BdRate(int32_t v);  // below 120: ignored
  double CvtToKg() const { return cvtToKg_; }
  void CvtToKg(double v);  // up to 0.0005: ignored
  int32_t WghtType() const { return wghtType_; }
  void WghtType(int32_t v) { wghtType_ = v; }
  bool WaitStable() const { return wait_; }
  double a0() const { return a_[0]; }
  double a1() const { return a_[1]; }
  double a2() const { return a_[2]; }

  // Binds the panel to the group's reference row; coefficients that fit neither correction form are reset to the
  // plain reading (1000, 0, 0), in the row too. Every cell emptied.
  void WghtSet(OvSensor& snr);
  // Weighs into row Index (0 before, 1 after); row 2 and a click during a weighing do nothing.
  void lblVal_Click(int Index);
  // Volume after minus volume before.
  double Volume() const { return vol_[1] - vol_[0]; }
  bool Dragging() const { return drag_.Dragging(); }

 protected:
  void Design() override;

 private:
  void FormLoad();
  void FormQueryUnload();
  void FormResize();
  void Arrange();
  void Weigh(int index);
  void ClearRow(int row);
  void VolumeTitle();
  void CaptionClick();

  int32_t conChannel_ = 0;
  int32_t bdRate_ = 9600;
  double cvtToKg_ = 1;
  bool wait_ = true;
  int32_t wghtType_ = 0;
  double a_[3] = {1000, 0, 0};
  double raw_[2] = {0, 0}, mass_[2] = {0, 0}, vol_[2] = {0, 0};
  double height_ = 0;
  bool busy_ = false;
  bool inResize_ = false;
  stx::ui::FormDrag drag_{*this, stx::ui::vbSizeAll};
};
