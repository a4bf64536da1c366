#pragma once
// Simulated electromagnetic flowmeters on the ModBus slave engine: the first-generation meter (GT10), the later
// meter in its firmware variants 0 to 7 (GT77) and the meter with the conductivity test (PEL), each on its own
// pseudo-terminal, usually behind a channel of the simulated counter unit. They are written from the meters'
// register maps alone, so a mistake in the program's map is not copied here; the tests are where the two meet.
//
// What every meter does besides plain register storage:
//  - function 17 answers the identification text (model code and firmware version), function 7 the status byte
//    (bit 4: write protection; the first-generation meter also bit 3 for reverse flow and bit 1 for an external
//    address);
//  - a write-protected meter refuses every write with exception 4 and changes nothing;
//  - the meter answers at the address in holding register 0, so writing it moves the meter; while an external
//    address is present (input register 0) the meter answers there instead;
//  - command registers and coils written non-zero are cleared by the meter after a settable delay, or never;
//  - in strict mode (the default) a request that reaches an address the model and variant do not have answers
//    exception 2 and changes nothing, so a driver that strays from the map is caught;
//  - every well-formed request addressed to the meter is logged (Requests() of the slave engine).
// Floats and 32-bit integers take two registers, most significant word first, each high byte first. The mode
// register is reported only: the meters do not refuse settings by mode.
//
// On the water loop (LoopMeter) a meter measures the way its registers say, so that coefficients written by the
// program change what it measures as they would in a real meter. How the registers act, derived from what the
// program does with them:
//  - the program fits new coefficients from its runs by taking the meter's raw flow as X = (Q - P) / K, where Q is
//    the flow the meter indicated in litres per minute (60 × its counted volume over the run time) and K, P the
//    coefficients it held during the run, and by fitting the reference flow as Y = K' X + P'. So the meter turns
//    the raw flow of its sensor into the indicated flow as Q = K × raw + P, with P in litres per minute; the
//    fitted K', P' written back make Q the reference flow (times the set error factor);
//  - the sensor's raw flow is the true flow distorted by the meter's own error: raw = q × (1 + relative) + offset;
//    with K 1 and P 0 a meter with relative 0.018 reads 1.8 % high, and the fit gives K' = 1 / 1.018;
//  - the pulse output gives the pulse weight (pulses per litre: the first-generation meter holds it at 0xC000, the
//    later meter at 0xC02E, its pulse output's conversion constant, the conductivity meter at 0xC0EC) for every
//    litre indicated: pulses per second = weight × Q / 60; no pulses while Q is not above 0. A value written there
//    changes the pulses from that moment on, whoever wrote it;
//  - the later and the conductivity meters keep three ranges with a K and P pair per range and direction; a range
//    whose lower bound is below its upper bound is in use, and the meter takes, in the order I, II, III, the first
//    range in use whose bounds (hundredths of a percent of Qmax) hold the raw flow's share of Qmax, the last range
//    in use above them all and the first below them; with bounds that are not valid (each bound not below the one
//    before it, within 0 to 100 %) or no range in use it takes range I for every flow. The first-generation meter
//    has one pair per direction;
//  - the pair of the direction the meter reports (reverse: the status bit, or the direction input) applies;
//  - below the cut-off by rising flow (tenths of a percent of Qmax) the meter indicates nothing;
//  - the flow register shows Q in m3/h (the conductivity meter in its unit of flow, holding register 138).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/meters/loop_meter.h"
#include "sim/modbus_slave.h"

namespace stx::sim {

class EmMeterSim : public ModbusSlave, public LoopMeter {
 public:
  enum class Bank { Coil, Discrete, Holding, Input };

  ~EmMeterSim() override;

  // The time the meter runs by: the steady clock unless a test drives it. Command clearing and the clock
  // register of the later meter's variant 7 follow it. It is called with the meter's lock held, so it must not
  // call the meter; what was pending keeps the time it had left when the source changes.
  using TimeSource = std::function<SimClock::time_point()>;
  void SetTimeSource(TimeSource source);

  // The network address the meter answers now, and the one in holding register 0.
  uint8_t Node() const { return Address(); }
  void SetNode(uint8_t node);

  // The electronic serial number (a 32-bit holding register; where is the model's).
  uint32_t Serial() const;
  void SetSerial(uint32_t serial);

  // Write protection: status bit 4; every write is refused with exception 4.
  bool Protected() const;
  void SetProtected(bool on);

  // Milliseconds after which the meter clears a command it was given; 0 at the next request, negative never.
  // Default 300: longer than one exchange, as a meter that is busy with the command for a while.
  int CommandClearMs() const;
  void SetCommandClearMs(int ms);
  // Brings the command registers and the clock up to the time source's present (every request does it first).
  void Tick();
  // Clears every pending command now, whatever the delay.
  void FinishCommands();
  // How many times a command register (or coil, with coil set) was given a non-zero value.
  int CommandCount(uint16_t reg, bool coil = false) const;

  // Strict: an address outside the model's map answers exception 2. Default on.
  bool Strict() const;
  void SetStrict(bool on);

  // The identification text of function 17 (UTF-8 here, code page 1251 with its zero byte on the wire).
  std::string Identification() const;
  void SetIdentification(const std::string& text);

  // The status byte function 7 answers, as it is now.
  uint8_t Status() const;

  // The firmware checksum: one input register at a settable address (the program's checksum list names it),
  // answered also in strict mode. Default: input register 99.
  void SetChecksum(uint16_t reg, uint16_t value);
  uint16_t ChecksumRegister() const;

  // Maximum flow (m3/h) and current flow (l/min on the GT77 and the PEL) as the meter reports them in its input
  // registers.
  void SetQmax(float m3h);
  float Qmax() const;
  void SetFlow(float flow);
  float Flow() const;

  // Two-register values at an absolute address of the holding or the input bank.
  float HoldingFloat(uint16_t reg) const;
  void SetHoldingFloat(uint16_t reg, float value);
  float InputFloat(uint16_t reg) const;
  void SetInputFloat(uint16_t reg, float value);
  int32_t HoldingLong(uint16_t reg) const;
  void SetHoldingLong(uint16_t reg, int32_t value);
  int32_t InputLong(uint16_t reg) const;
  void SetInputLong(uint16_t reg, int32_t value);

  // ---- on the water loop ----
  void SetTransferListener(TransferListener listener) override;
  // Also puts the flow the meter indicates into its flow register from now on (until then it holds what was set).
  void SetTrueFlow(double lpm) override;
  void SetSensorError(double relative, double offsetLpm) override;
  // The pulse output as the registers and the distortion give it now.
  Transfer PulseTransfer() const;
  // The flow the meter indicates (litres per minute) at a true flow, as the registers give it now.
  double IndicatedFlow(double lpm) const;
  // The share of its maximum flow (per cent) that its sensor's raw flow is at a true flow: what its range bounds
  // are compared with.
  double RawShare(double lpm) const;
  // Tells the listener after registers were changed through the engine's own setters (SetHolding, SetHoldings,
  // SetInput), which do not tell the meter; its own setters and every write over the line do.
  void RetellTransfer();

 protected:
  EmMeterSim(int com, uint8_t node);

  // Where the model keeps what its pulse output follows, all addresses absolute: the pulse weight (a float), K+ of
  // range I (each range's K+, P+, K-, P- follow one another), the six range bounds from bounds (0: one range), or
  // with boundariesOnly only the two boundaries between the ranges at bounds and bounds + 2, and the cut-off by
  // rising flow; and the nominal diameter (a 16-bit holding register, mm): the meter measures the velocity and makes
  // it a flow over the bore of the diameter it holds, so a diameter written over the line other than the pipe's (the
  // one it held when the line first wrote it) moves the reading by the ratio of the bores.
  struct OutputMap {
    uint16_t weight = 0xC000;
    uint16_t coefficients = 0xC002;
    uint16_t bounds = 0;
    bool boundariesOnly = false;
    uint16_t cutOff = 4;
    uint16_t diameter = 0x4000;
  };
  virtual OutputMap Output() const { return {}; }
  // Whether the meter measures reverse flow now, so that the reverse pair applies (the lock is held).
  virtual bool ReverseNow() const { return false; }
  // From litres per minute to the unit of the flow register (the lock is held). The later models report their
  // current flow in litres per minute, whatever unit of flow their display shows.
  virtual double FlowRegisterFactor() const { return 0.06; }
  // For a holder of the lock: hands the listener the transfer when it changed (always when forced), and brings the
  // flow register up to date.
  void TellTransfer(bool forced = false);

  // The hooks below run with the slave's lock held: they use the slave's unlocked accessors.
  // Whether the model and variant have this address in this bank.
  virtual bool Known(Bank bank, uint16_t reg) const = 0;
  // Holding registers (coils when coil is set) the meter clears by itself after a command.
  virtual bool IsCommand(bool coil, uint16_t reg) const = 0;
  // What the meter has done when it clears a command that held value.
  virtual void CommandDone(bool /*coil*/, uint16_t /*reg*/, uint16_t /*value*/) {}
  // Model status bits besides the protection bit.
  virtual uint8_t ModelStatus() const { return 0; }
  // The external address in force (0 none).
  virtual uint16_t ExternalAddressNow() const { return 0; }
  // Brings time-dependent registers up to date before a request is served.
  virtual void Refresh(SimClock::time_point) {}
  // The time source changed: what was due at t is due at t + shift now.
  virtual void Shift(SimClock::duration /*shift*/) {}
  // A write reached these holding registers (after the engine stored them).
  virtual void Written(uint16_t /*start*/, uint16_t /*count*/) {}
  virtual uint16_t SerialRegister() const { return 0x8000; }
  virtual uint16_t QmaxRegister() const { return 0xC000; }
  virtual uint16_t FlowRegister() const { return 0xC008; }

  uint8_t Check(uint8_t fn, uint16_t start, uint16_t count) override;
  void AfterWrite(uint8_t fn, uint16_t start, uint16_t count) override;
  void BeforeRequest() override;

  SimClock::time_point NowLocked() const;
  // Answers the address from holding register 0 and the external address; the lock is held.
  void FollowAddress();
  // Two-register values for a holder of the lock.
  void PutLong(bool holding, uint16_t reg, uint32_t value);
  uint32_t LongAt(bool holding, uint16_t reg) const;

 private:
  std::optional<Bytes> Answer(const Bytes& request);
  void ClearDue(SimClock::time_point now, bool all);

  TimeSource time_;
  bool protected_ = false;
  bool strict_ = true;
  int clearMs_ = 300;
  std::string ident_;
  uint16_t checksumReg_ = 99;
  struct Command {
    bool coil;
    uint16_t reg;
    SimClock::time_point due;
  };
  std::vector<Command> pending_;
  std::map<uint32_t, int> commandCount_;

  // What the pulse output follows, frozen; the transfer handed to the loop holds a copy.
  struct Response {
    struct Range {
      double low = 0, high = 100, k = 1, p = 0;  // bounds in percent of Qmax
      bool operator==(const Range&) const = default;
    };
    double weight = 0;  // pulses per litre
    double qmax = 0;    // litres per minute
    double bore = 1;    // the bore of the diameter held over the pipe's
    double cutOff = 0;  // percent of Qmax
    double relative = 0, offset = 0;
    int count = 1;
    Range ranges[3];
    double Raw(double lpm) const { return (lpm * (1 + relative) + offset) * bore; }
    double Indicated(double lpm) const;
    double Pulses(double lpm) const;
    bool operator==(const Response&) const = default;
  };
  Response ResponseLocked() const;
  void ShowFlow();

  TransferListener listener_;
  double pipe_ = 0;  // the diameter (mm) of the pipe the meter sits on: the one it held at the first write of one
  double relative_ = 0, offset_ = 0;
  bool onLoop_ = false;
  double trueFlow_ = 0;
  bool told_ = false;
  Response last_;
};

// The first-generation meter: K and P of both directions and the pulse weight as floats from 0xC000, the
// diameter at 0x4000, the settings block in holding registers 0 to 7, reference storing on coil 0 and the end of
// the standard settings on coil 1 (both cleared by the meter).
class Gt10Sim : public EmMeterSim {
 public:
  explicit Gt10Sim(int com = 0, uint8_t node = 1);
  ~Gt10Sim() override;

  static std::string IdentificationText();

  // Status bit 3: the meter measures reverse flow.
  bool Reverse() const;
  void SetReverse(bool on);
  // An external address (status bit 1, its value in input register 0); 0 removes it.
  uint16_t ExternalAddress() const;
  void SetExternalAddress(uint16_t addr);

 protected:
  bool Known(Bank bank, uint16_t reg) const override;
  bool IsCommand(bool coil, uint16_t reg) const override;
  uint8_t ModelStatus() const override;
  uint16_t ExternalAddressNow() const override;
  bool ReverseNow() const override { return reverse_; }

 private:
  bool reverse_ = false;
};

// The later meter in one firmware variant (0 to 7; 0 holds only what every variant shares). Its mode is input
// register 7 (0 working, 1 service, 2 set-up; 2 at the start); the variant-7 clock at 0x800A runs with the time
// source from the computer's local time at the start. When the meter ends a command: storing the references (H 13
// = 16) takes the supports' present levels as their references; the detector calibration (H 52 in variants 3, 6
// and 7) takes the measured value as the reference (input 0x4007, 80 until then); the calibration by coil 3
// (variant 2) sets state 1 in bits 4 and 5 of input register 14.
class Gt77Sim : public EmMeterSim {
 public:
  explicit Gt77Sim(int variant, int com = 0, uint8_t node = 1);
  ~Gt77Sim() override;

  int Variant() const { return variant_; }
  // The identification text a meter of the variant reports ("... 41.85.16.00" for variant 6).
  static std::string IdentificationText(int variant);

  int Mode() const;
  void SetMode(int mode);
  // Input register 0: an external network address (0 none).
  uint16_t ExternalAddress() const;
  void SetExternalAddress(uint16_t addr);
  // Input register 3: the direction the meter measures.
  void SetReverse(bool on);
  // The clock of variant 7 (seconds since 1 January 1970) as it reads now.
  int64_t ClockSeconds() const;
  void SetClockSeconds(int64_t seconds);

 protected:
  bool Known(Bank bank, uint16_t reg) const override;
  bool IsCommand(bool coil, uint16_t reg) const override;
  void CommandDone(bool coil, uint16_t reg, uint16_t value) override;
  uint16_t ExternalAddressNow() const override;
  void Refresh(SimClock::time_point now) override;
  void Shift(SimClock::duration shift) override;
  void Written(uint16_t start, uint16_t count) override;
  OutputMap Output() const override;
  bool ReverseNow() const override { return InputAt(3) != 0; }
  double FlowRegisterFactor() const override { return 1.0; }

 private:
  const int variant_;
  // The clock reads clockBase_ plus the whole seconds since clockAt_; a write of the register restarts it.
  int64_t clockBase_ = 0;
  SimClock::time_point clockAt_{};
};

// The meter with the conductivity test: its mode is input register 38 (2 at the start), its serial number at
// 0x8008, the command register (store the references) at holding 159.
class PelSim : public EmMeterSim {
 public:
  explicit PelSim(int com = 0, uint8_t node = 1);
  ~PelSim() override;

  static std::string IdentificationText();

  int Mode() const;
  void SetMode(int mode);
  // Input register 48: the direction the meter measures (1 or more reverse).
  void SetReverse(bool on);

 protected:
  bool Known(Bank bank, uint16_t reg) const override;
  bool IsCommand(bool coil, uint16_t reg) const override;
  uint16_t SerialRegister() const override { return 0x8008; }
  uint16_t QmaxRegister() const override { return 0xC034; }
  uint16_t FlowRegister() const override { return 0xC04C; }
  OutputMap Output() const override { return {0xC0EC, 0xC0D2, 0x4017, false, 135, 0x4016}; }
  bool ReverseNow() const override { return static_cast<int16_t>(InputAt(48)) >= 1; }
  // Holding register 138: 0 litres per minute, otherwise m3/h.
  double FlowRegisterFactor() const override { return 1.0; }
};

}  // namespace stx::sim
