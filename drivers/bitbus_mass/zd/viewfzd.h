#pragma once
// ViewFZD: the service window of the simplest BitBus meter: the flow in one label pair; the panel ParamZD with the
// electronic number, the three cut-offs, the calibration period and the smoothing factor, with "Читать",
// "Записать" and "Установить". The meter has no initialisation the window could start: lblInit only says so.
#include "drivers/bitbus_mass/common/bb_view.h"

class ViewFZD : public bb::BbView {
 public:
  static constexpr int kSlot = 15;
  enum Row : int16_t { kRowNum = 0, kRowPeriod = 4, kRowSmoothing = 5 };

  static void Register();

  ViewFZD();
  ~ViewFZD() override;

  bool ReadDevice() override;
  void WriteDevice() override;
  // Cut-offs 0; then the write.
  void SetDefaults() override;

 protected:
  void FillPanel() override;
};
