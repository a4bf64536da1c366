#pragma once
// A simulated Coriolis mass transmitter on the ModBus slave engine, written from the transmitter's register map
// alone, usually behind a channel of the simulated counter unit.
//  - It does not answer the identification request (function 17); its texts stand in holding registers 95..102
//    (identification) and 424..431 (the sensor's model, whose first three digits give the nominal diameter).
//  - Strict: a request that reaches an address the map lacks answers exception 2 and changes nothing.
//  - Serial numbers: the transmitter's at input 47..48, the sensor's at holding 126..127, both high word first.
//  - Floats (input 246..253 readings, holding 248..251 density and temperature, 1100..1103 K and the pulse weight)
//    travel in the byte order holding register 520 holds (0 "1-2 3-4", 1 "3-4 1-2", 2 "2-1 4-3", 3 "4-3 2-1"); a
//    write of register 520 changes how every float is sent and taken from then on.
//  - Register 13 (the recorded process) may refuse values a test names: with exception 3, or by keeping the value
//    it held; register 11 takes any value.
//  - A write of register 312 moves the transmitter to the new address after its answer from the old one.
//  - The status word is input register 0.
//  - The conversion constant (1100, pulses per flow unit) and the pulse weight (1102, flow units per pulse) are one
//    setting: a write of either sets the other to its reciprocal.
//  - The density (input and holding 248) is sent in the unit its unit code (register 39) names.
// On the water loop it measures the loop's mass flow with its own error; its pulse output gives K pulses per unit of
// the flow unit of the recorded process (register 38 for mass, 41 for volume).
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "sim/meters/loop_meter.h"
#include "sim/meters/meters.h"

namespace stx::sim {

class MassSim : public ModbusMeter, public LoopMeter {
 public:
  explicit MassSim(int com = 0, uint8_t node = 1);
  ~MassSim() override;

  static std::string IdentificationText();
  // The model text as such a transmitter holds it ("CMF050M" by default: DN 12).
  void SetModel(const std::string& model);

  uint32_t Serial() const;
  void SetSerial(uint32_t serial);
  uint32_t SensorSerial() const;
  void SetSensorSerial(uint32_t serial);

  // Holding register 520 as it stands; a value outside 0..3 is kept but the floats travel as order 0.
  int ByteOrder() const;
  void SetByteOrder(int order);
  // Conversion constant K and pulse weight as the transmitter holds them (in its configured flow unit); setting
  // either sets the other to its reciprocal.
  float K() const;
  void SetK(float k);
  float PulseWeight() const;
  void SetPulseWeight(float w);
  // Live readings as the transmitter reports them now: the flows in kg/h and l/h, the density in the unit register
  // 39 holds now (the transmitter keeps the density itself and sends it in whatever unit 39 holds when asked), the
  // temperature in °C.
  void SetReadings(float massFlow, float density, float temperature, float volumeFlow);
  // The density in kg/l.
  float Density() const;
  float Temperature() const;
  void SetStatus(uint16_t status);

  // Register 13 refuses this value: with exception 3 (exception set) or by keeping the value it held.
  void RefuseProcess(int16_t value, bool exception);
  // The 16-bit holding register as it stands.
  int16_t Reg(uint16_t reg) const { return static_cast<int16_t>(Holding(reg)); }

  // ---- on the water loop ----
  void SetTransferListener(TransferListener listener) override;
  void SetTrueFlow(double lpm) override;
  void SetSensorError(double relative, double offsetLpm) override;
  // The pulse output as the registers and the distortion give it now.
  Transfer PulseTransfer() const;

 protected:
  uint8_t Check(uint8_t fn, uint16_t start, uint16_t count) override;
  void AfterWrite(uint8_t fn, uint16_t start, uint16_t count) override;
  void BeforeRequest() override;

 private:
  std::optional<Bytes> Hook(const Bytes& request);
  bool Known(bool holding, uint16_t reg) const;
  // Floats of the map into their registers in the present byte order, and back (the lock held).
  void PutFloat(bool holding, uint16_t reg, float v);
  float FloatAt(bool holding, uint16_t reg) const;
  void TellLocked();

  float k_ = 1000.0f, pulse_ = 0.001f;
  float mass_ = 0, temp_ = 20.0f, vol_ = 0;
  double dens_ = 0.9982f;  // kg/l
  std::map<int16_t, bool> refused_;
  int16_t process_ = 0;
  TransferListener listener_;
  double relative_ = 0, offset_ = 0;
  bool onLoop_ = false;
  double trueFlow_ = 0;
};

}  // namespace stx::sim
