#pragma once
// Simulated BitBus meters: the two-channel meter (NOK), the single-channel meter with pulse output (FB) and the
// simplest one (ZD), each on its own pseudo-terminal, usually behind a channel of the simulated counter unit. They
// are written from the BitBus command set alone, so a mistake in the program's frames is not copied here.
//
// What the meters do:
//  - every model answers the commands of its own table, each with its own frame layout (which requests carry a
//    channel byte, a fixed byte, a value byte or a text); a frame whose layout the model's table does not give,
//    and a written text that is no number, go unanswered, so a driver that strays from the table is caught;
//  - the two-channel meter keeps its values per channel byte (1 channel 1, 0 channel 2); the single-channel meters
//    take the fixed byte 1 where the table has it;
//  - a written K, P or pulse weight is answered with its text, a written diameter with its value;
//  - after "T" (its calibration) the FB leaves "P" unanswered for a settable time;
//  - the settings of the service windows (units, operating mode, calibration period, cut-offs in tenths, display
//    flags, smoothing, pulse-output mode) are kept as the meter answers them and taken from the writes;
//  - every well-formed request is logged (Requests() of the responder).
// On the water loop (LoopMeter) a meter indicates Q = K · raw + P (l/min) with K and P of the direction its
// reverse flag gives (the rule by which the program fits coefficients of calculation type 0), raw being the true
// flow with the meter's own error over the bore of the diameter it holds against its pipe's (the one it held when
// the line first wrote one); its pulse output gives the pulse weight (pulses per litre) for every litre
// indicated; the two-channel meter's pulses follow its measuring channel 1.
#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "sim/meters/loop_meter.h"
#include "sim/meters/meters.h"

namespace stx::sim {

class BitBusMassSim : public BitBusMeter, public LoopMeter {
 public:
  enum class Model { Nok, Fb, Zd };
  BitBusMassSim(Model model, int com = 0);
  ~BitBusMassSim() override;

  Model ModelKind() const { return model_; }
  // The model text answered to "F" and the name answered to "O".
  static std::string ModelText(Model model);

  // Values of a measuring channel (1 or 2 on the NOK, 1 on the others).
  struct Channel {
    std::string k = "1", p = "0", kRev = "1", pRev = "0";  // as the meter answers them
    std::string weight = "10";                             // pulses per litre
    int diameter = 50;
    std::string reverse = "0";  // the reverse-flow flag as answered to "x"
    double flowLpm = 0;
  };
  Channel Values(int channel) const;
  void SetValues(int channel, const Channel& values);

  // The settings the service windows read and write, as the meter answers them. The two units are those of the
  // NOK's channels 1 and 2 (the single-channel meters use the first); a written operating mode code takes the text
  // of that mode, an unknown code the text "?".
  struct Settings {
    std::string unit1 = "0", unit2 = "0";
    std::string mode = "(6) Стендикс обоих каналов";
    int modeCode = 6;
    int period = 60;
    int displayCut = 0, cutDown = 0, cutUp = 0;  // tenths
    int flags = 1;                               // bit 0 flow, bit 1 volume, bit 2 time
    int smoothing = 20;
    std::string pulseMode = "0";
    // Replies given in place of the kept values, for replies that are no number ("" none).
    std::string flagsReply, pulseModeReply, periodReply;
  };
  Settings Service() const;
  void SetService(const Settings& s);

  // The electronic number as the meter answers "P" (digits, possibly with leading zeros, or anything).
  std::string Serial() const;
  void SetSerial(const std::string& text);
  // The reply to "o": "0" writable, "1" protected.
  void SetProtection(const std::string& text);
  // How long "P" stays unanswered after "T" (FB); 0 not at all.
  void SetCalibrationMs(int ms);
  // Nothing is answered at all from now on (a meter that went silent), or again.
  void SetSilentAll(bool on);
  // These commands go unanswered from now on (a meter that stops answering part way), until cleared.
  void SetUnanswered(std::set<uint8_t> commands);

  void SetTransferListener(TransferListener listener) override;
  void SetTrueFlow(double lpm) override;
  void SetSensorError(double relative, double offsetLpm) override;
  Transfer PulseTransfer() const;

 private:
  using Clock = std::chrono::steady_clock;
  std::optional<Bytes> Answer(const Bytes& frame);
  Channel* ChannelOf(uint8_t byte);
  Transfer TransferLocked() const;
  void TellTransfer();
  // The lock held: a diameter written over the line into channel c.
  void SetDiameter(Channel& c, int diameter);

  const Model model_;
  mutable std::mutex m_;
  std::array<Channel, 2> ch_{};
  std::string serial_ = "100001";
  std::string protect_ = "0";
  Settings set_;
  int calibrationMs_ = 0;
  Clock::time_point calibratedUntil_{};
  bool silent_ = false;
  std::set<uint8_t> unanswered_;
  double relative_ = 0, offset_ = 0;
  // The diameter (mm) of the pipe each channel sits on: the one it held at the first write of one; 0 none yet.
  std::array<int, 2> pipe_{};
  TransferListener listener_;
};

}  // namespace stx::sim
