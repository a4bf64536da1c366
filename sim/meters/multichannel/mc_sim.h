#pragma once
// Simulated multi-channel ultrasonic meters of the three series (5xx, 1xx, 7xx) on the ModBus meter engine, each on
// its own pseudo-terminal, usually behind a channel of the simulated counter unit. They are written from the
// series' register maps alone, so a mistake in the program's map is not copied here; the tests are where the two
// meet.
//
// What a meter does besides plain register storage:
//  - function 17 answers the identification text;
//  - the meter answers at the network address in holding register 0, so writing it moves the meter;
//  - a request that reaches an address the series' map does not have answers exception 2 and changes nothing;
//  - one quantity kept under two addresses (a per-channel table and the channel's block) keeps one value: a write
//    to either shows at both (the median filter's table holds the index whose length 2·index + 1 the block holds);
//  - a written circumference sets the outer diameter to circumference / π, a written outer diameter the
//    circumference to π · outer; after either, or a written wall or coating, the inner diameter becomes
//    outer − 2 · (wall + coating) (1xx: no coating);
//  - the n-th request from now can be made to fail with an exception, besides the engine's line faults.
// Floats and 32-bit integers take two registers, high-order register first.
//
// On the water loop (LoopMeter) a channel's sensor sees the velocity of the true flow with the meter's own error in
// the pipe it sits on, raw being that velocity over the bore of the inner diameter the meter holds (the true flow
// while it holds the pipe's: the pipe is the inner diameter the meter was given by the test's setters, never by a
// write over the line, so a written diameter x0.5 reads a quarter), and the meter
// indicates Q = K · (raw − P · G) in m3/h with K and P of the channel, G = D · 3.180862562 · cs (D the channel's
// inner diameter in mm, cs 0.86 for the chord scheme, else 1): the rule by which the program fits K and P for these
// meters. A 5xx or 1xx channel in the U-elbow scheme (code 5) indicates Q = raw · (К1 + К2 · (R / raw)^К3) instead,
// its K3 rule with К1..К3 of the channel (5xx 49298 + 96c, 1xx 179 + 2c, 183 + 2c, 187 + 2c; К1 1 at the start)
// and R the viscous scale of its pipe, D² · ν / (4000 / π) with ν of water at 20 °C; its K and dT0 play no part
// there. With K 1 and P 0 it reads with its own error. The pulse output gives the output's pulse weight (pulses per
// cubic metre) for every cubic metre indicated; nothing while Q is not above 0. The meter shows each channel's
// indicated flow (5xx/7xx input 49576 + 2c, 1xx 12 + 2c, m3/h) and flow velocity (49552 + 2c, 1xx 36 + 2c, m/s) at
// the loop's flow: every beam of the 7xx, the loop's channel of the 5xx and 1xx (a meter never told a flow keeps
// what its registers were given).
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sim/meters/device_clock.h"
#include "sim/meters/loop_meter.h"
#include "sim/meters/meters.h"

namespace stx::sim {

class McMeterSim : public ModbusMeter, public LoopMeter {
 public:
  enum class Series { S5xx, S1xx, S7xx };

  // A meter of the series with `channels` channels (beams) and configuration code `config` at the address.
  McMeterSim(Series series, int com = 0, uint8_t node = 1, int channels = 2, int config = 0);
  ~McMeterSim() override;

  Series Kind() const { return series_; }
  // The device type code the program binds the series to (9, 14, 19).
  int TypeCode() const;

  // Two-register values at an absolute holding or input address (aliases and geometry follow the holding ones).
  float HoldingFloat(uint16_t reg) const;
  void SetHoldingFloat(uint16_t reg, float value);
  int32_t HoldingLong(uint16_t reg) const;
  void SetHoldingLong(uint16_t reg, int32_t value);
  void SetHolding16(uint16_t reg, int16_t value);
  void SetInputFloat(uint16_t reg, float value);

  // Where the series keeps a channel's quantities (absolute holding addresses).
  uint16_t KReg(int channel) const;
  uint16_t PReg(int channel) const;
  uint16_t InnerReg(int channel) const;
  uint16_t WeightReg(int output) const;
  uint16_t SchemeReg(int channel) const;
  uint16_t SerialReg() const;
  uint16_t K1Reg(int channel) const;  // К1..К3 of the U-elbow scheme (5xx and 1xx)
  uint16_t K2Reg(int channel) const;
  uint16_t K3Reg(int channel) const;
  uint16_t FlowReg(int channel) const;  // input: the indicated flow, m3/h

  // The operating mode the meter reports (input 31, 1xx 210): 0 "РАБОТА", 1 "СЕРВИС" (at the start), 2 "НАСТРОЙКА",
  // 3 "ТЕСТ".
  void SetOperatingMode(int mode);
  // The error word of every channel (ErrorReg).
  void SetErrorWords(uint16_t word);

  // The serial number.
  void SetSerial(int32_t serial);
  // The channel count and configuration code the meter reports.
  void SetConfiguration(int channels, int config);

  // The request n (1: the next one) of functions 1-6 and 16 answers exception `code`; 0 clears it.
  void FailRequest(int n, uint8_t code = 4);
  // An input register answered besides the map (the firmware checksum the program's list names).
  void AllowInput(uint16_t reg, uint16_t value);

  // ---- the calibration commands ----
  // A 1 written into a channel's frequency-search register (5xx/7xx 113 + 32c, 1xx 416 + c) reads 1 for `polls`
  // reads, then 0 with the probe frequency `index` (5xx/7xx 119 + 32c) set. A 1 then a 0 written into a channel's
  // delay (268 + c; 1xx 422 + c) or zero-offset (264 + c; 1xx 420 + c) measurement register puts `delay` or `dt0`
  // into the channel's additional delay or zero offset. Error words and velocities are plain input registers.
  void SetSearch(int polls, int16_t index);
  void SetCalibrationResults(int channel, float delay, float dt0);
  uint16_t SearchReg(int channel) const;
  uint16_t DelayReg(int channel) const;
  uint16_t Dt0Reg(int channel) const;
  uint16_t ErrorReg(int channel) const;
  uint16_t VelocityReg(int channel) const;
  uint16_t SwitchReg(int channel) const;
  // How many reads the search register of the channel answered since the last search started.
  int SearchReads(int channel) const;

  // ---- on the water loop ----
  // The channel whose pulse output and output the loop follows (default 0, output as the series serves it).
  void SetLoopChannel(int channel, int output);
  void SetTransferListener(TransferListener listener) override;
  void SetTrueFlow(double lpm) override;
  void SetSensorError(double relative, double offsetLpm) override;
  // The flow the meter indicates (l/min) at a true flow.
  double IndicatedFlow(double lpm) const;
  Transfer PulseTransfer() const;

 protected:
  void BeforeRequest() override;
  uint8_t Check(uint8_t fn, uint16_t start, uint16_t count) override;
  void AfterWrite(uint8_t fn, uint16_t start, uint16_t count) override;

 private:
  struct Range {
    uint16_t from, to;  // inclusive
  };
  bool InMap(bool holding, uint16_t reg) const;
  // The lock held: the alias of every register written in [start, start + count) and the geometry.
  void Follow(uint16_t start, uint16_t count);
  float FloatAt(uint16_t reg) const;
  void PutFloat(uint16_t reg, float v);
  Transfer TransferLocked() const;
  // The rule by which a channel indicates (m3/h) at a raw flow (m3/h), as its registers stand.
  struct Rule {
    bool elbow = false;
    double k = 1, p = 0, e = 0, g = 0, r = 0;
    double bore = 1;  // (held inner / pipe)²
    // At a flow (m3/h) through the pipe.
    double Indicated(double flow) const;
  };
  // The lock held: the pipe of every channel is its inner diameter as it now stands.
  void SeatLocked();
  Rule RuleLocked(int c) const;
  void PutInputFloatLocked(uint16_t reg, float value);
  void Retell();

  // The calibration commands, the lock held.
  void CalibrationWrite(uint16_t start, uint16_t count);
  void CalibrationRead(uint16_t start, uint16_t count);

  Series series_;
  std::vector<Range> holding_, input_;
  int searchPolls_ = 2;
  int16_t searchIndex_ = 20;
  int searchLeft_[4] = {-1, -1, -1, -1};
  int searchReads_[4] = {0, 0, 0, 0};
  bool delayRun_[4] = {}, dt0Run_[4] = {};
  float delayResult_[4] = {11.5f, 11.5f, 11.5f, 11.5f}, dt0Result_[4] = {0.001f, 0.001f, 0.001f, 0.001f};
  std::vector<uint16_t> extraInputs_;
  int failIn_ = 0;
  uint8_t failCode_ = 4;
  int loopChannel_ = 0, loopOutput_ = 0;
  double relative_ = 0, offsetLpm_ = 0, trueFlow_ = 0;
  bool onLoop_ = false;  // told a flow: it shows the loop's
  double pipe_[4] = {};  // the inner diameter (mm) of the pipe each channel sits on; 0 none
  TransferListener listener_;
};

}  // namespace stx::sim
