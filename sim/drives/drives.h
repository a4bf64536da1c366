#pragma once
// Simulated pump frequency converters, each on a pseudo-terminal of its own (register it under a COM number, or
// put its terminal behind a channel of the simulated counter unit with CounterUnitSim::AttachDevice):
//  - pDrive: ASCII frames STX, address (2 decimal digits), command (2 digits), text, XOR check (2 hex digits), CR.
//    Command 6 reads a parameter ("A001", "A002": 15 bytes, byte 11 "3" unless under local control; "F001": the
//    set frequency in 0.01 Hz as 8 digits at bytes 4 to 11), 3 the status (110 bytes: output frequency in 0.01 Hz
//    at bytes 3 to 10, run digit at byte 26, local-control digit at byte 34), 0 start ("1") or stop ("0"),
//    1 the set frequency (six digits, 0.01 Hz). Acknowledgements are 7 bytes with ACK at byte 3; a frame whose
//    check is wrong is answered with NAK (9 bytes, NAK at byte 3); a refused start or stop answers 8 bytes.
//  - ABB: a ModBus RTU slave (the engine of modbus_slave.h) with the control word at holding register 0 (the drive
//    runs while its low byte masked with &H6F is &H6F), the speed reference at 1 (20000 is fmax) and the actual
//    frequency in 0.1 Hz at 102.
//  - VLT 6000: ASCII telegrams ">", address (hex, two digits at least), text, additive check (2 hex digits), CR.
//    "F" answers "A1061..."; "110303" the output frequency, "150C02" fmax, "130003" the speed reference (16384 is
//    fmax), each as "A", the address, the 8 hex digits of a single, the check and CR; "7204040" + "1"/"0" starts
//    or stops, "720300" + hex bits writes the reference (answered "A", address, check, CR). A refusal begins "N".
//
// Behind each converter a pump: while it runs, the output frequency is the set one (plus an offset a test may give
// to make it miss), and the flow is c(sqrt(f) - Beta) for f above Beta squared, else nothing. A listener hears every
// change of output and flow (from the simulator's thread), so that a simulated rig can drive pulse rates with it.
//
// Faults of the ASCII converters: a count of the next answers they touch, -1 for all of them: silence, NAK (an
// answer of refusal instead of the answer), wrong length (the answer one byte short), bad check (the answer's check
// digits spoilt). The ABB converter has the engine's faults (silence, corrupt CRC, truncation) and exception replies.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/modbus_slave.h"
#include "sim/peer.h"

namespace stx::sim {

// The pump behind a converter: run state, set and output frequency, flow.
class PumpMotor {
 public:
  using Listener = std::function<void(double outputHz, double flow)>;

  void SetFlowModel(double c, double beta);
  // The output frequency misses the set one by this many Hz while running (0: it reaches it).
  void SetOutputOffset(double hz);
  void SetRunning(bool on);
  void SetFrequency(double hz);
  // A listener of output and flow, called at once and at each change; nullptr removes it.
  void SetListener(Listener listener);

  bool Running() const;
  double SetHz() const;
  double OutputHz() const;
  double Flow() const;
  // The flow law on its own: c(sqrt(f) - Beta), 0 below Beta squared.
  static double FlowAt(double hz, double c, double beta);

 private:
  void Notify();

  mutable std::mutex mutex_;
  bool running_ = false;
  double setHz_ = 0, offset_ = 0, c_ = 10, beta_ = 3.7;
  Listener listener_;
};

// Fault counters shared by the ASCII converters.
struct AsciiFaults {
  std::atomic<int> silent{0}, nak{0}, wrongLength{0}, badCheck{0};
  static bool Take(std::atomic<int>& counter);
  void Clear() { silent = nak = wrongLength = badCheck = 0; }
};

class PDriveSim : public Peer {
 public:
  explicit PDriveSim(int com = 0, int address = 1);
  ~PDriveSim() override;

  PumpMotor& Motor() { return motor_; }
  // Local control: which of the three places report it (A001, A002, status).
  void SetLocal(bool a001, bool a002, bool status);
  // The next n start or stop commands are refused (8-byte answer).
  void SetRefuseSwitch(int n);
  // The next n frequencies written are refused (NAK) and the pump keeps the one it has (-1: all of them).
  void SetRefuseFrequency(int n);
  void SetSilent(int n) { faults_.silent = n; }
  void SetNak(int n) { faults_.nak = n; }
  void SetWrongLength(int n) { faults_.wrongLength = n; }
  void SetBadCheck(int n) { faults_.badCheck = n; }
  void ClearFaults();

  // The frames received whole, each without STX and CR ("01001" + check for a start at address 1).
  std::vector<std::string> Frames() const;
  void ClearFrames();

 protected:
  void OnBytes(const Bytes& chunk) override;

 private:
  void Handle(const std::string& frame);
  Bytes Answer(const std::string& frame);
  void Reply(Bytes answer);

  int address_;
  PumpMotor motor_;
  AsciiFaults faults_;
  std::atomic<bool> localA001_{false}, localA002_{false}, localStatus_{false};
  std::atomic<int> refuseSwitch_{0};
  std::atomic<int> refuseFrequency_{0};
  mutable std::mutex framesMutex_;
  std::vector<std::string> frames_;
  std::string pending_;
};

class AbbSim : public ModbusSlave {
 public:
  static constexpr uint16_t kControlWord = 0, kReference = 1, kActualFreq = 102;

  explicit AbbSim(int com = 0, uint8_t address = 1, double fmax = 50);
  ~AbbSim() override;

  PumpMotor& Motor() { return motor_; }
  double Fmax() const;
  // The state a test starts from: a control word and a reference.
  void SetState(uint16_t controlWord, uint16_t reference);
  // The next n requests get exception 4 (slave device failure) instead of their reply.
  void SetExceptions(int n);

  // Every value written to a register, in order, with the time it arrived.
  struct Write {
    SimClock::time_point at;
    uint16_t reg;
    uint16_t value;
  };
  std::vector<Write> Writes() const;
  void ClearWrites();

 private:
  std::optional<Bytes> Hook(const Bytes& request);
  void Apply(uint16_t reg, uint16_t value);
  void Refresh();

  PumpMotor motor_;
  double fmax_;
  std::atomic<int> exceptions_{0};
  mutable std::mutex writesMutex_;
  std::vector<Write> writes_;
  uint16_t control_ = 0, reference_ = 0;
};

class VltSim : public Peer {
 public:
  explicit VltSim(int com = 0, int address = 1, float fmax = 50);
  ~VltSim() override;

  PumpMotor& Motor() { return motor_; }
  void SetFmax(float fmax);
  // Answer the identification with another model text ("A1061" and more is the converter the program wants).
  void SetIdentification(const std::string& answer);
  void SetSilent(int n) { faults_.silent = n; }
  void SetNak(int n) { faults_.nak = n; }
  void SetWrongLength(int n) { faults_.wrongLength = n; }
  void SetBadCheck(int n) { faults_.badCheck = n; }
  // The next n reads of the output frequency ("110303") are refused.
  void SetRefuseFrequencyRead(int n);
  // The next n references written are refused and the pump keeps the one it has (-1: all of them).
  void SetRefuseReference(int n);
  void ClearFaults();

  // The telegrams received whole, each without ">" and CR.
  std::vector<std::string> Telegrams() const;
  void ClearTelegrams();

 protected:
  void OnBytes(const Bytes& chunk) override;

 private:
  void Handle(const std::string& telegram);
  std::string Answer(const std::string& text);
  std::string Framed(char first, const std::string& data) const;
  std::string AddressText() const;
  std::string Refusal() const;

  int address_;
  PumpMotor motor_;
  AsciiFaults faults_;
  std::atomic<int> refuseRead_{0};
  std::atomic<int> refuseReference_{0};
  mutable std::mutex mutex_;
  float fmax_;
  float reference_ = 0;
  std::string ident_ = "A1061VLT6000";
  std::vector<std::string> telegrams_;
  std::string pending_;
};

}  // namespace stx::sim
