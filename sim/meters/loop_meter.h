#pragma once
// A meter as the simulated water loop sees it: a pipe section that is told the flow through it and answers with its
// pulse output as a function of that flow. The function is a snapshot of the meter's own settings (its pulse
// weight, its calibration coefficients, its distortion), so the loop can evaluate it on any thread without asking
// the meter again; the meter hands over a new snapshot whenever its settings change, for instance when the
// program writes new coefficients into it. Kept apart from the loop so that a meter simulator needs nothing of the
// loop to stand on it.
#include <functional>

namespace stx::sim {

class LoopMeter {
 public:
  // Pulses per second of the meter's output at a flow through it in litres per minute (forward positive).
  using Transfer = std::function<double(double lpm)>;
  // Hears the transfer at once and after every change. It may be called with the meter's lock held (while the
  // meter serves a write), so it must not call the meter; nullptr removes it.
  using TransferListener = std::function<void(const Transfer&)>;

  virtual ~LoopMeter() = default;

  virtual void SetTransferListener(TransferListener listener) = 0;
  // The flow through the meter now, for what the meter shows besides its pulses (a flow register); the pulses
  // themselves follow the transfer.
  virtual void SetTrueFlow(double lpm) = 0;
  // The meter's own distortion, before its calibration applies: its sensor sees lpm × (1 + relative) + offsetLpm.
  // A meter that reads 1.8 % high with K 1 and P 0 has relative 0.018.
  virtual void SetSensorError(double relative, double offsetLpm) = 0;
};

}  // namespace stx::sim
