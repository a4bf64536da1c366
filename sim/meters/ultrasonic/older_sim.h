#pragma once
// The older ultrasonic meters, simulated on the ModBus slave engine from their register maps alone:
//  - the W010 answers function 17 with "12.34", a zero byte and its name in code page 866 (and a zero byte), and
//    reads its singles (two registers, high word first) by function 3; it takes no write (exception 4);
//  - the W020 keeps its serial number (8-9), its coefficient mode (17), its pulse-output mode (21) and the singles
//    of both channels, and takes writes of its singles;
//  - strict: any other address answers exception 2.
// On the water loop the W010 reads with its own error, as nothing changes what it measures; the W020 measures by its
// channel 1 as the program fits calculation type 1: Q = K · (raw − P · G) in m3/h, G = D · 3.180862562 with D the
// channel's diameter in mm, raw being the true flow with the meter's own error over the bore of that diameter against
// the pipe's (the diameter the test's setter gave it: a diameter written over the line x0.5 reads a quarter). Both
// give 100 pulses per litre.
#include <cstdint>
#include <span>
#include <string>

#include "sim/meters/loop_meter.h"
#include "sim/meters/meters.h"

namespace stx::sim {

class OlderUsSim : public ModbusMeter, public LoopMeter {
 public:
  enum class Model { W010, W020 };
  OlderUsSim(Model model, int com = 0, uint8_t node = 1);
  ~OlderUsSim() override;

  float Float(uint16_t reg) const;
  void SetFloat(uint16_t reg, float value);
  void SetLong(uint16_t reg, int32_t value);
  // Registers that answer exception 2 from now on (a meter that fails part way).
  void SetRefused(uint16_t first, uint16_t last);

  void SetTransferListener(TransferListener listener) override;
  void SetTrueFlow(double lpm) override;
  void SetSensorError(double relative, double offsetLpm) override;
  Transfer PulseTransfer() const;

 protected:
  uint8_t Check(uint8_t fn, uint16_t start, uint16_t count) override;
  void AfterWrite(uint8_t fn, uint16_t start, uint16_t count) override;

 private:
  bool Known(uint16_t reg) const;
  float FloatLocked(uint16_t reg) const;
  Transfer TransferLocked() const;

  const Model model_;
  uint16_t refusedFirst_ = 1, refusedLast_ = 0;
  double relative_ = 0, offset_ = 0;
  float pipe40_ = 0, pipe70_ = 0;  // the pipe's inner diameter (mm) under each coefficient mode's diameter; 0 none
  TransferListener listener_;
};

}  // namespace stx::sim
