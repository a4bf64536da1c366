#pragma once
// Simulated single-channel and two-channel ultrasonic meters on the ModBus meter engine, each on its own
// pseudo-terminal behind a channel of the simulated counter unit. Written from the meters' register maps alone, so
// a mistake in the program's map is not copied here; the tests are where the two meet.
//
// Single-channel meter: its firmware variant is told from the text it answers to function 17 (early layout for
// variants 0 to 2, late for 3 to 5); only the registers of its variant's layout answer, every other address answers
// exception 2 (the maximum flow in holding 0xC144 only on variants 4 and 5, input 0xC000 only on 0 to 3); coils 200
// and 201; input registers 5 (direction), 102 (operating mode), 103 (errors), 104 (power supply); a settable
// firmware checksum register; its clock (holding 0x800A) is the computer's local time plus an offset that a write
// of the clock sets; a write of holding register 0 moves it to the new address; on the loop (once told a flow) it
// shows its indicated flow (input 0xC0D6, m3/h) and the flow velocity in its pipe of DN (holding 0xC0CE) (input
// 0xC0D4, m/s). Floats and 32-bit integers take two
// registers, high-order register first.
//
// Two-channel meter: the registers of its map, both channels, the change journal count (input 324) and the
// operating mode (input 210); on the loop each channel shows its indicated flow (input 12 + 2c, m3/h) and the flow
// velocity in its pipe (input 36 + 2c, m/s). It answers on its own pseudo-terminal and on a second one (SecondPort), so
// that it can sit behind two channels of the counter unit, one per measuring channel.
//
// On the water loop each measuring channel indicates Q = K · raw + P in m3/h (raw the true flow with the meter's own
// error, over the bore of the diameter the meter holds against its pipe's: DN 0xC0CE of the single-channel meter, the
// inner diameter 155 + 2c of the two-channel one) with the pair of its range: K1 and P1 below the transition, a raw
// flow, K2 and P2 from it on (single-channel: holding 0xC0F0..0xC0F7; two-channel: 557, 561, 565, 569 + 2c); the
// two-channel meter's Q is then multiplied by its linear coefficient Кл (holding 573), a factor of both channels. Each
// reports its transition as it stands before its pairs, as a velocity in the pipe of the diameter it holds and as a
// flow (single-channel: input 0xC002 and 0xC004; two-channel: input 334 + 2c and 338 + 2c); it takes no write of it.
// It gives its pulse constant in pulses per m3 of Q; nothing while Q is not above 0. With both pairs K 1 and P 0 it
// reads with its own error.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/meters/device_clock.h"
#include "sim/meters/loop_meter.h"
#include "sim/meters/meters.h"
#include "sim/peer.h"

namespace stx::sim {

// What both meters keep: floats and longs over register pairs, the map that answers, a failure on request.
struct Ranges;

class UsMeterBase : public ModbusMeter {
 public:
  UsMeterBase(int com, uint8_t node);
  float HoldingFloat(uint16_t reg) const;
  void SetHoldingFloat(uint16_t reg, float value);
  int32_t HoldingLong(uint16_t reg) const;
  void SetHoldingLong(uint16_t reg, int32_t value);
  void SetInputFloat(uint16_t reg, float value);
  // An input register answered besides the map (the firmware checksum the program's list names).
  void AllowInput(uint16_t reg, uint16_t value);
  // The meter answers nothing at all (both ports) while deaf.
  void SetDeaf(bool deaf);

 protected:
  struct Range {
    uint32_t from, to;  // inclusive
  };
  uint8_t Check(uint8_t fn, uint16_t start, uint16_t count) override;
  void AfterWrite(uint8_t fn, uint16_t start, uint16_t count) override;
  float FloatAt(uint16_t reg) const;
  // An input float put the lock held.
  void PutInputFloat(uint16_t reg, float value);
  // The lock held: a write has landed; the loop hears of it.
  virtual void Written(uint16_t start, uint16_t count) = 0;
  // The lock held: the ratio of the bore of the diameter the meter holds at reg to the pipe's, squared. The pipe is
  // the diameter the test's setter gave reg (the meter set up on it); a diameter written over the line changes what
  // the meter makes of the velocity it measures: x0.5 reads a quarter. 1 for a register never given one.
  double BoreLocked(uint16_t reg) const;
  std::vector<Range> holding_, input_, coils_;
  // The raw flow (m3/h) of the transition between the ranges a new meter holds: within a 50 mm meter's range.
  static constexpr double kTransition = 12;

 private:
  std::vector<std::pair<uint16_t, float>> pipes_;  // the floats the test's setter gave, by register
};

class Alpo311Sim : public UsMeterBase, public LoopMeter {
 public:
  // A meter of firmware variant 0..5 at the address, with K 1, P 0, DN 50 and 1000 pulses per m3.
  explicit Alpo311Sim(int variant, int com = 0, uint8_t node = 1);
  ~Alpo311Sim() override;
  int Variant() const { return variant_; }
  // The identification text of a variant.
  static std::string TextOf(int variant);
  // The device clock less the computer's, seconds.
  void SetClockOffset(int32_t seconds);
  int32_t ClockOffset() const;
  // Holds the computer's local time as the meter reads it at a whole second (seconds since 1970), so that a test
  // may hold the computer's clock at the same second; nullopt lets it run again.
  void HoldLocalTime(std::optional<int64_t> seconds);

  void SetTransferListener(TransferListener listener) override;
  void SetTrueFlow(double lpm) override;
  void SetSensorError(double relative, double offsetLpm) override;
  // The flow the meter indicates (l/min) at a true flow.
  double IndicatedFlow(double lpm) const;
  // The raw flow (m3/h) at which range 2 takes over; 12 (200 l/min) unless set.
  void SetTransition(double m3h);

  // ---- the calibration on standing water ----
  // The signal of the two paths: amplitudes a1, a2 in comparator steps and the frequency f in MHz. The comparator at
  // level x = holding 14 - 128 cuts each path after the half-wave length y of x = A cos(π f y), which inputs 0xC0D8
  // and 0xC0DA answer (0 for a level the amplitude does not reach, or without a signal: A or f 0); the correction
  // coefficient (input 0xC0DE) becomes f / 1.106.
  void SetSignal(double a1, double a2, double f);
  // Coil 201 on the late firmware: after it is switched on it reads on for polls reads, then off (-1: never off).
  // On the early firmware switching it on fixes the reference half-wave (holding 0xC0E4) at half-wave 1 (1 µs
  // when that is 0) and the coil reads off again.
  void SetTuningPolls(int polls);
  // Coil 200: after it is switched on it reads on for polls reads (-1: never off); when it goes off the zero offset
  // dT0 lands in holding 0xC0C8.
  void SetZeroCalibration(int polls, float dt0);
  // A write of the reference speed (holding 0xC0D2) makes the meter measure its additional delay into 0xC0D4.
  void SetDelayResult(float delay);

 protected:
  void BeforeRequest() override;
  uint8_t Check(uint8_t fn, uint16_t start, uint16_t count) override;
  void AfterWrite(uint8_t fn, uint16_t start, uint16_t count) override;
  void Written(uint16_t start, uint16_t count) override;

 private:
  Transfer TransferLocked() const;
  Ranges RangesLocked() const;
  void ShowTransition();
  int variant_;
  double transition_ = kTransition;
  DeviceClock clock_;
  double trueFlow_ = 0;
  bool onLoop_ = false;  // told a flow: it shows the loop's
  double amp_[2] = {0, 0}, freq_ = 0;
  bool signal_ = false;
  int tuningPolls_ = 0, tuningLeft_ = 0, zeroPolls_ = 0, zeroLeft_ = 0;
  float dt0_ = 0, delay_ = 0;
  double relative_ = 0, offsetLpm_ = 0;
  TransferListener listener_;
};

class Alpo222Sim : public UsMeterBase {
 public:
  // A meter at the address with a second port, K 1, P 0, Кл 1, 49 mm inner diameters, 1000 pulses per m3 per channel.
  explicit Alpo222Sim(int com = 0, uint8_t node = 1);
  ~Alpo222Sim() override;
  static std::string Text();
  // The second port: the same meter on another pseudo-terminal.
  Peer& SecondPort();
  // The measuring channel c (0 or 1) as the loop sees it.
  LoopMeter& Channel(int c);
  double IndicatedFlow(int c, double lpm) const;
  // The raw flow (m3/h) at which range 2 takes over, both channels; 12 (200 l/min) unless set.
  void SetTransition(double m3h);

  // The calibration commands of channel c: after a write of 1 to holding 416 + c, that register reads 1 for the
  // given number of reads, then 0 (the frequency search done). Holding 422 + c (420 + c) written 1 and then 0 puts
  // the delay (the zero offset) into holding 215 + 2c (211 + 2c).
  void SetSearchPolls(int polls);
  void SetCalibrationResults(int c, float delay, float dt0);

 protected:
  void BeforeRequest() override;
  uint8_t Check(uint8_t fn, uint16_t start, uint16_t count) override;
  void Written(uint16_t start, uint16_t count) override;

 private:
  class Port;
  class Meter;
  std::unique_ptr<Port> port_;
  std::unique_ptr<Meter> channels_[2];
  double transition_ = kTransition;
  int searchPolls_ = 0;
  int pollsLeft_[2] = {0, 0};
  bool delayArmed_[2] = {false, false}, dt0Armed_[2] = {false, false};
  float delay_[2] = {0, 0}, dt0_[2] = {0, 0};
};

}  // namespace stx::sim
