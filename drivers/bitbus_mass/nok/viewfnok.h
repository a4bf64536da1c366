#pragma once
// ViewFNOK: the service window of the two-channel BitBus meter. Six label pairs show the zero and non-zero
// references and the flow of both channels; the panel ParamNOK holds the electronic number, the flow unit, the
// operating mode and the calibration period; the label lblInit starts the meter's initialisation.
#include "drivers/bitbus_mass/common/bb_view.h"

class ViewFNOK : public bb::BbView {
 public:
  static constexpr int kSlot = 9;
  enum Row : int16_t { kRowNum = 0, kRowUnit = 1, kRowMode = 2, kRowPeriod = 3 };

  // The factory the family registers for the meter's device type code.
  static void Register();

  ViewFNOK();
  ~ViewFNOK() override;

  bool ReadDevice() override;
  void WriteDevice() override;

 protected:
  void FillPanel() override;
  void InitClick() override;
  double PanelWidth() const override { return 5895; }
};
