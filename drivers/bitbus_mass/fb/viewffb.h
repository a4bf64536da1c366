#pragma once
// ViewFFB: the service window of the single-channel BitBus meter with pulse output. Three label pairs show the
// references and the flow; the panel ParamFB holds the electronic number, the three cut-offs, the flow unit, what
// the display shows, the calibration period, the smoothing factor and the pulse-output mode, with "Читать",
// "Записать" and "Установить"; the label lblInit starts the meter's calibration and waits until the meter answers
// again, at most the poll limit of the drivers' waits.
#include "drivers/bitbus_mass/common/bb_view.h"

class ViewFFB : public bb::BbView {
 public:
  static constexpr int kSlot = 10;
  static constexpr int32_t kPollStepMs = 500;
  enum Row : int16_t {
    kRowNum = 0,
    kRowUnit = 4,
    kRowShowFlow = 5,
    kRowShowVolume = 6,
    kRowShowTime = 7,
    kRowPeriod = 8,
    kRowSmoothing = 9,
    kRowPulse = 10
  };

  static void Register();

  ViewFFB();
  ~ViewFFB() override;

  bool ReadDevice() override;
  void WriteDevice() override;
  // Cut-offs 0, unit "л/мин", only the flow shown, continuous pulses; then the write.
  void SetDefaults() override;

  // Whether the last read got a number for the pulse-output mode (the write leaves the mode alone without one).
  bool PulseModeRead() const { return mPulseRead; }

 protected:
  void FillPanel() override;
  void InitClick() override;
  bool FitsToPanel() const override { return true; }

 private:
  bool mPulseRead = false;
  bool mCalibrating = false;
};
