#pragma once
// A simulated LIM ultrasonic meter on the ModBus slave engine, written from its register map alone:
//  - function 17 answers its identification text (version group "23.##.##.##");
//  - holding register 127 selects one of ten channel register sets: the registers of a measuring channel (128 to
//    224, 3100 to 3115, 3250, 3251 and the live input registers) are the selected channel's, the others the
//    device's;
//  - functions 0x44 and 0x45 read and write the block memory, 61 words (122 bytes) per channel; the block-write
//    counter lies in holding registers 2998-2999 (the meter leaves it to the program);
//  - the meter answers at the address in holding register 0 once it is written;
//  - holding registers 3250 and 3251 run the meter's own measurement of the additional delay and of the zero offset:
//    1 starts it, 0 ends it, and 2 after those puts its result (settable per channel) into 203 or 201;
//  - strict: a request that reaches any address outside the map answers exception 2 and changes nothing;
//  - its clock (holding 5..6) is the computer's local time plus an offset that a write of the clock sets;
//  - on the loop (once told a flow) its loop channel shows its indicated flow (input 719, m3/h) and the flow velocity
//    in its pipe (721).
// On the water loop (LoopMeter) the loop channel indicates Q = raw · √(K² − c²) / √(K0² − c²), K being the phase
// velocity of its frequency variant, K0 the one it left the factory with and c the speed of sound in the water (the
// rule by which the program fits calculation type 9): with K = K0 it reads with its own error. Its pulse output
// gives the conversion constant (register 3102, pulses per m3) for every m3 indicated. It measures the velocity and
// makes it a flow over the bore of the inner diameter it holds (181) against its pipe's (the one the test gave it, 50
// mm at the start): a diameter written x0.5 reads a quarter. A written circumference (175), outer diameter (177) or
// wall (169) sets the inner diameter to outer − 2 · wall, but in the U-bend scheme (162 = 5).
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/meters/device_clock.h"
#include "sim/meters/loop_meter.h"
#include "sim/meters/meters.h"

namespace stx::sim {

class LimSim : public ModbusSlave, public LoopMeter {
 public:
  static constexpr int kChannels = 10;
  static constexpr int kBlockWords = 61;
  explicit LimSim(int com = 0, uint8_t node = 1);
  ~LimSim() override;

  static std::string IdentificationText();

  // Register values of channel c (0..9), whichever is selected.
  uint16_t ChannelHolding(int c, uint16_t reg) const;
  void SetChannelHolding(int c, uint16_t reg, uint16_t value);
  float ChannelFloat(int c, uint16_t reg) const;
  void SetChannelFloat(int c, uint16_t reg, float value);
  // Input registers of channel c (the status word at 304, the velocity at 721, ...), whichever is selected.
  uint16_t ChannelInput(int c, uint16_t reg) const;
  void SetChannelInput(int c, uint16_t reg, uint16_t value);
  void SetChannelInputFloat(int c, uint16_t reg, float value);
  // What channel c's measurements of the additional delay (3250) and of the zero offset (3251) find.
  void SetCalibrationResults(int c, float delay, float dt0);
  // Device-wide values (the serial number at 14, the counter at 2998; the clock at 5, which then reads the value
  // set: the computer's time it runs by stands until HoldLocalTime(nullopt)).
  int32_t HoldingLong(uint16_t reg) const;
  void SetHoldingLong(uint16_t reg, int32_t value);
  int Selected() const;
  // The block memory, 1220 bytes.
  std::vector<uint8_t> Block(int wordAddress, int bytes) const;
  void SetBlock(int wordAddress, const std::vector<uint8_t>& bytes);
  size_t BlockWrites() const;
  // Faults: requests that reach these holding registers answer exception 2; block reads answer only this many
  // data bytes (with the byte count saying so), below 0 all of them.
  void SetRefused(std::set<uint16_t> regs);
  void SetBlockReplyCut(int bytes);

  // The channel whose flow drives the pulse output (0..9), and the speed of sound in the water, km/s.
  void SetLoopChannel(int c);
  void SetSoundSpeed(double kms);

  // The device clock less the computer's, seconds; the computer's local time held at a whole second (nullopt: it
  // runs), as the single-channel ultrasonic meter's.
  void SetClockOffset(int32_t seconds);
  int32_t ClockOffset() const;
  void HoldLocalTime(std::optional<int64_t> seconds);

  void SetTransferListener(TransferListener listener) override;
  void SetTrueFlow(double lpm) override;
  void SetSensorError(double relative, double offsetLpm) override;
  Transfer PulseTransfer() const;

 protected:
  void BeforeRequest() override;
  uint8_t Check(uint8_t fn, uint16_t start, uint16_t count) override;
  void AfterWrite(uint8_t fn, uint16_t start, uint16_t count) override;

 private:
  std::optional<Bytes> Raw(const Bytes& request);
  static bool ChannelBound(bool holding, uint16_t reg);
  // The selected channel's set to and from the engine's registers (lock held).
  void Save(int c);
  void Load(int c);
  Transfer TransferLocked() const;
  // The ratio of the loop channel's indicated flow to its sensor's, by its phase velocity.
  double FactorLocked() const;
  void PutChannelInputLocked(int c, uint16_t reg, uint16_t value);
  void PutChannelInputFloatLocked(int c, uint16_t reg, float value);
  void TellTransfer();
  uint16_t HoldAtLocked(int c, uint16_t reg) const;
  float FloatAtLocked(int c, uint16_t reg) const;

  std::array<std::map<uint16_t, uint16_t>, kChannels> hold_{}, in_{};
  int selected_ = 0;
  mutable std::mutex blockMutex_;
  std::vector<uint8_t> block_;
  size_t blockWrites_ = 0;
  int blockCut_ = -1;
  std::set<uint16_t> refused_;
  // Per channel and measurement (0 delay, 1 zero offset): how far the 1, 0, 2 sequence has come, and the result.
  std::array<std::array<int, 2>, kChannels> calStep_{};
  std::array<std::array<float, 2>, kChannels> calResult_{};
  int loopChannel_ = 0;
  double soundSpeed_ = 1.4823;
  std::array<float, kChannels> k0_{};
  std::array<float, kChannels> pipe_{};  // the inner diameter (mm) of each channel's pipe
  double relative_ = 0, offset_ = 0, trueFlow_ = 0;
  bool onLoop_ = false;  // told a flow: it shows the loop's
  DeviceClock clock_;
  TransferListener listener_;
};

}  // namespace stx::sim
