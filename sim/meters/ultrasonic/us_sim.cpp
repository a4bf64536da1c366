/*
 * Simulates two ultrasonic meters over their register tables and turns a true water flow into the
 * pulse rate each would give. BeforeRequest refreshes the registers that follow time or flow,
 * Check admits addresses and moves running commands on, and a write leads through AfterWrite to
 * Written, which updates what depends on it and sends the loop a new transfer. The base class
 * keeps the address maps and the diameters given by setters; the derived classes give the
 * registers their meaning. One non-recursive slave mutex guards it all, and the Put calls and the
 * methods ending in Locked rely on it being held.
 */
#include "sim/meters/ultrasonic/us_sim.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace stx::sim {

// The two ranges' pairs of a channel and the raw flow (m3/h) at which the second takes over from the first.
struct Ranges {
  // RangesLocked of both meters fills these by position, so the order of the fields must stay K1,
  // P1, K2, P2, transition, scale.
  double k1, p1, k2, p2, transition;
  // The two-channel meter's linear coefficient Кл, a factor over both channels' corrected flow; 1 for the
  // single-channel meter, which has none.
  double scale = 1;
  // The indicated flow (m3/h) of a raw flow: K1 · raw + P1 below the transition, K2 · raw + P2 from it on, times the
  // linear coefficient.
  double Indicated(double raw) const { return scale * (raw < transition ? k1 * raw + p1 : k2 * raw + p2); }
};

namespace {

// Pulses per second of a channel indicating by its ranges with its pulse constant (pulses per m3).
LoopMeter::Transfer MakeTransfer(const Ranges& r, double weight, double rel, double off, double bore) {
  // Captures by value, so the function stays usable after the lock is released but does not follow
  // later register changes. With K 1, P 0 and 1000 pulses per m3, 60 l/min becomes 3.6 m3/h and 1
  // pulse per second.
  return [=](double lpm) {
    const double raw = (lpm * (1 + rel) + off) * 0.06 * bore;
    const double q = r.Indicated(raw);
    return q > 0 ? weight * q / 3600 : 0.0;
  };
}

// The velocity (m/s) of a flow (m3/h) in a pipe of d mm, as the meters report their transition: 0 without a pipe.
double TransitionVelocity(double q, double d) {
  // The factor is 3600 · π / 4 / 10^6: it turns mm squared into the m3/h that flow at 1 m/s. For
  // 50 mm f is 7.07, so 12 m3/h reads as 1.70 m/s.
  const double f = d * d * 0.00282743338823081;
  return f > 0 ? q / f : 0.0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------- base
UsMeterBase::UsMeterBase(int com, uint8_t node) : ModbusMeter(com, node) {}

// The caller holds the lock, so the two halves cannot come from different writes.
float UsMeterBase::FloatAt(uint16_t reg) const {
  return std::bit_cast<float>(uint32_t{HoldingAt(reg)} << 16 | HoldingAt(static_cast<uint16_t>(reg + 1)));
}

float UsMeterBase::HoldingFloat(uint16_t reg) const {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  return FloatAt(reg);
}

// Besides storing the float, this remembers it as the pipe's value for the register, which a write
// over the line does not do. That difference is what BoreLocked measures. It ends in the pure
// virtual Written, so it may be called from a derived constructor but not from the base one.
void UsMeterBase::SetHoldingFloat(uint16_t reg, float value) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  const auto u = std::bit_cast<uint32_t>(value);
  PutHolding(reg, static_cast<uint16_t>(u >> 16));
  PutHolding(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(u & 0xFFFF));
  const auto at = std::find_if(pipes_.begin(), pipes_.end(), [&](const auto& g) { return g.first == reg; });
  if (at != pipes_.end())
    at->second = value;
  else
    pipes_.emplace_back(reg, value);
  Written(reg, 2);
}

double UsMeterBase::BoreLocked(uint16_t reg) const {
  const auto at = std::find_if(pipes_.begin(), pipes_.end(), [&](const auto& g) { return g.first == reg; });
  const double d = FloatAt(reg);
  // A missing or non-positive diameter on either side gives 1, which also avoids a division by
  // zero. Otherwise 25 written over a pipe of 50 gives 0.25.
  if (at == pipes_.end() || !(at->second > 0) || !(d > 0)) return 1;
  return (d / at->second) * (d / at->second);
}

int32_t UsMeterBase::HoldingLong(uint16_t reg) const {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  return static_cast<int32_t>(uint32_t{HoldingAt(reg)} << 16 | HoldingAt(static_cast<uint16_t>(reg + 1)));
}

// Does not call Written, so no listener is told and no device clock is set by it.
void UsMeterBase::SetHoldingLong(uint16_t reg, int32_t value) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  const auto u = static_cast<uint32_t>(value);
  PutHolding(reg, static_cast<uint16_t>(u >> 16));
  PutHolding(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(u & 0xFFFF));
}

void UsMeterBase::SetInputFloat(uint16_t reg, float value) {
  const auto u = std::bit_cast<uint32_t>(value);
  SetInput(reg, static_cast<uint16_t>(u >> 16));
  SetInput(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(u & 0xFFFF));
}

void UsMeterBase::PutInputFloat(uint16_t reg, float value) {
  const auto u = std::bit_cast<uint32_t>(value);
  PutInput(reg, static_cast<uint16_t>(u >> 16));
  PutInput(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(u & 0xFFFF));
}

// The inner block releases the lock before SetInput, which this code calls without the lock,
// unlike PutInput. A repeated call adds the same range again, which does not change what Check
// answers.
void UsMeterBase::AllowInput(uint16_t reg, uint16_t value) {
  {
    std::lock_guard<std::mutex> lock(SlaveMutex());
    input_.push_back({reg, reg});
  }
  SetInput(reg, value);
}

void UsMeterBase::SetDeaf(bool deaf) {
  // The hook returns an engaged optional with no bytes, which is a different answer from nullopt;
  // the second port sends nothing when a reply is empty.
  if (deaf)
    SetRawHook([](const Bytes&) { return std::optional<Bytes>(Bytes{}); });
  else
    SetRawHook(nullptr);
}

uint8_t UsMeterBase::Check(uint8_t fn, uint16_t start, uint16_t count) {
  const std::vector<Range>* map = nullptr;
  if (fn == 1 || fn == 5) map = &coils_;
  if (fn == 3 || fn == 6 || fn == 16) map = &holding_;
  if (fn == 4) map = &input_;
  // A function outside the three tables is refused with the same code as an unknown address.
  if (!map) return 2;
  // Functions 5 and 6 concern a single address, so their count is not used.
  const uint32_t n = fn == 5 || fn == 6 ? 1 : count;
  for (uint32_t r = start; r < uint32_t{start} + n; ++r) {
    bool in = false;
    // Registers are tested one by one, so a request may run across adjoining ranges. Four
    // registers from 0xC0CB pass on variant 3, where 0xC0CC is listed, and fail on variant 0.
    for (const Range& x : *map) in = in || (r >= x.from && r <= x.to);
    if (!in) return 2;
  }
  return 0;
}

void UsMeterBase::AfterWrite(uint8_t fn, uint16_t start, uint16_t count) {
  // The meter answers at the network address in holding register 0 once it is written.
  if (fn != 5 && start == 0) SetAddress(static_cast<uint8_t>(HoldingAt(0) & 0xFF));
  Written(start, fn == 6 ? 1 : count);
}

// ---------------------------------------------------------------------------------------------------- 311
std::string Alpo311Sim::TextOf(int variant) {
  switch (variant) {
    case 1:
      return "Ультразвук-1 78.00.01.17";
    case 2:
      return "TORVEX KEL 76.02.01.02";
    case 3:
      return "Ультразвук-1 78.00.20.03";
    case 4:
      return "Ультразвук-1 78.00.30.05";
    case 5:
      return "Ультразвук-1К 68.00.01.00";
    default:
      return "Ультразвук-1 78.00.00.01";
  }
}

Alpo311Sim::Alpo311Sim(int variant, int com, uint8_t node)
    : UsMeterBase(com, node), variant_(variant < 0 || variant > 5 ? 0 : variant) {
  // Variants 3 to 5 are the late layout. Check and AfterWrite repeat this threshold for coil 201,
  // so all three have to change together.
  const bool late = variant_ > 2;
  holding_ = {{0, 1},           {6, 8},           {19, 20},         {0x4064, 0x4067},
              {0x8000, 0x8001}, {0x800A, 0x800B}, {0xC0C8, 0xC0CB}, {0xC0CE, 0xC0CF},
              {0xC0D2, 0xC0D9}, {0xC0DC, 0xC0DF}, {0xC0E4, 0xC0E5}, {0xC0F0, 0xC0F7}};
  if (late) {
    holding_.insert(holding_.end(), {{10, 11}, {17, 17}, {50, 53}, {0xC0CC, 0xC0CD}});
  } else {
    holding_.insert(holding_.end(), {{9, 11}, {14, 14}, {0x4002, 0x4002}});
  }
  if (variant_ == 4 || variant_ == 5) holding_.push_back({0xC144, 0xC145});
  input_ = {{5, 5}, {102, 104}, {0xC002, 0xC005}, {0xC0D0, 0xC0D1}, {0xC0D4, 0xC0DF}};
  if (variant_ <= 3) input_.push_back({0xC000, 0xC001});
  coils_ = {{200, 201}};
  SetIdentification(TextOf(variant_));
  SetHolding(0, node);
  SetHoldingFloat(0xC0F0, 1.0f);
  SetHoldingFloat(0xC0F4, 1.0f);
  // Given through the setter, 50 mm becomes the pipe as well, so the bore ratio is 1 until another
  // diameter is written over the line.
  SetHoldingFloat(0xC0CE, 50.0f);
  // Holding 0xC0D8 is the pulse constant; input 0xC0D8 is a separate register that carries the
  // first path's half-wave.
  SetHoldingFloat(0xC0D8, 1000.0f);
  // In service mode, so that it takes writes.
  SetInput(102, 1);
}

// Stops while this class's members and overrides still exist, because requests use both.
Alpo311Sim::~Alpo311Sim() { Stop(); }

void Alpo311Sim::SetClockOffset(int32_t seconds) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  clock_.SetOffset(seconds);
}

int32_t Alpo311Sim::ClockOffset() const {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  return clock_.Offset();
}

void Alpo311Sim::HoldLocalTime(std::optional<int64_t> seconds) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  clock_.Hold(seconds);
}

// Runs with the lock held. The clock registers are filled by PutHolding and not through Written,
// so refreshing them does not set the clock again.
void Alpo311Sim::BeforeRequest() {
  const uint32_t u = clock_.Value();
  PutHolding(0x800A, static_cast<uint16_t>(u >> 16));
  PutHolding(0x800B, static_cast<uint16_t>(u & 0xFFFF));
  // What the meter shows of the flow through it: its indicated flow (K1 · raw + P1, m3/h) and the velocity that
  // gives in its pipe. Off a loop the registers keep what they were given.
  if (!onLoop_) return;
  const double raw = (trueFlow_ * (1 + relative_) + offsetLpm_) * 0.06 * BoreLocked(0xC0CE);
  // Standing water shows exactly 0, even when P1 or the sensor offset would give a reading: with
  // P1 0.5 the ranges alone would show 0.5 m3/h.
  const double q = trueFlow_ != 0 ? RangesLocked().Indicated(raw) : 0.0;
  PutInputFloat(0xC0D6, static_cast<float>(q));
  PutInputFloat(0xC0D4, static_cast<float>(VelocityOf(q, FloatAt(0xC0CE))));
}

// The caller holds the lock. The velocity depends on the held diameter, so this runs after a new
// transition and after any write.
void Alpo311Sim::ShowTransition() {
  PutInputFloat(0xC002, static_cast<float>(TransitionVelocity(transition_, FloatAt(0xC0CE))));
  PutInputFloat(0xC004, static_cast<float>(transition_));
}

void Alpo311Sim::SetTransition(double m3h) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  transition_ = m3h;
  ShowTransition();
  if (listener_) listener_(TransferLocked());
}

void Alpo311Sim::SetSignal(double a1, double a2, double f) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  amp_[0] = a1;
  amp_[1] = a2;
  freq_ = f;
  signal_ = true;
  // The correction coefficient the meter reports follows its signal: times 1.106 it is the signal's frequency.
  PutInputFloat(0xC0DE, static_cast<float>(f / 1.106));
}

void Alpo311Sim::SetTuningPolls(int polls) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  tuningPolls_ = polls;
}

// Both values only wait here: the poll count is taken when coil 200 is switched on, and dT0 is
// stored when the coil goes off.
void Alpo311Sim::SetZeroCalibration(int polls, float dt0) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  zeroPolls_ = polls;
  dt0_ = dt0;
}

void Alpo311Sim::SetDelayResult(float delay) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  delay_ = delay;
}

uint8_t Alpo311Sim::Check(uint8_t fn, uint16_t start, uint16_t count) {
  const uint8_t code = UsMeterBase::Check(fn, start, count);
  if (code != 0) return code;
  // True when the read touches any of the two floats at 0xC0D8 to 0xC0DB. The half-waves are
  // worked out at the read, not in SetSignal, because the level in holding 14 may have changed
  // since.
  if (fn == 4 && start <= 0xC0DB && uint32_t{start} + count > 0xC0D8 && signal_) {
    const double x = static_cast<int16_t>(HoldingAt(14)) - 128.0;
    for (int k = 0; k < 2; ++k) {
      // A zero amplitude gives 2, which is outside the range of acos, so the half-wave becomes 0.
      // With amplitude 100, level 178 and 1 MHz, x is 50, u is 0.5 and y is 0.333 µs.
      const double u = amp_[k] != 0 ? x / amp_[k] : 2;
      const double y = std::fabs(u) <= 1 && freq_ > 0 ? std::acos(u) / (3.14159265358979 * freq_) : 0;
      PutInputFloat(static_cast<uint16_t>(0xC0D8 + 2 * k), static_cast<float>(y));
    }
  }
  // A coil poll: a running command counts its polls down and ends.
  if (fn == 1) {
    for (uint32_t c = start; c < uint32_t{start} + count; ++c) {
      // The old count is compared before it drops. Set to 2, the coil reads on twice and the third
      // poll finds 0 and switches it off; set to 0, the first poll already reads off. A negative
      // count stops the test early, so the coil stays on.
      if (c == 201 && CoilAt(201) && variant_ > 2 && tuningLeft_ >= 0 && tuningLeft_-- == 0) PutCoil(201, false);
      if (c == 200 && CoilAt(200) && zeroLeft_ >= 0 && zeroLeft_-- == 0) {
        PutCoil(200, false);
        // The zero offset is stored in the same poll that first reads the coil as off, so a
        // program that waits for the coil finds the result ready.
        const auto u = std::bit_cast<uint32_t>(dt0_);
        PutHolding(0xC0C8, static_cast<uint16_t>(u >> 16));
        PutHolding(0xC0C9, static_cast<uint16_t>(u & 0xFFFF));
      }
    }
  }
  return 0;
}

void Alpo311Sim::AfterWrite(uint8_t fn, uint16_t start, uint16_t count) {
  // The base goes first: it applies a new address and calls Written before any command starts.
  UsMeterBase::AfterWrite(fn, start, count);
  if (fn == 5 && start == 201 && CoilAt(201)) {
    if (variant_ > 2) {
      tuningLeft_ = tuningPolls_;
    } else {
      // Takes half-wave 1 as the input registers last held it. A level written since then counts
      // only after the half-waves have been read again.
      const auto h = std::bit_cast<float>(uint32_t{InputAt(0xC0D8)} << 16 | InputAt(0xC0D9));
      const auto u = std::bit_cast<uint32_t>(h != 0 ? h : 1.0f);
      PutHolding(0xC0E4, static_cast<uint16_t>(u >> 16));
      PutHolding(0xC0E5, static_cast<uint16_t>(u & 0xFFFF));
      // The early firmware finishes at once, so the next poll of the coil reads off.
      PutCoil(201, false);
    }
  }
  if (fn == 5 && start == 200 && CoilAt(200)) zeroLeft_ = zeroPolls_;
  // Either half of the reference speed starts the measurement. If the same write also covers
  // 0xC0D4, the measured delay replaces the written value.
  if (fn == 16 && start <= 0xC0D3 && uint32_t{start} + count > 0xC0D2) {
    const auto u = std::bit_cast<uint32_t>(delay_);
    PutHolding(0xC0D4, static_cast<uint16_t>(u >> 16));
    PutHolding(0xC0D5, static_cast<uint16_t>(u & 0xFFFF));
  }
}

void Alpo311Sim::Written(uint16_t start, uint16_t count) {
  // A write of either clock register sets the clock from both. BeforeRequest has filled the pair,
  // so the half that was not written is current.
  if (start <= 0x800B && uint32_t{start} + count > 0x800A)
    clock_.Set(uint32_t{HoldingAt(0x800A)} << 16 | HoldingAt(0x800B));
  // The transition velocity follows the diameter the meter holds.
  ShowTransition();
  // Sent after any write, since the K and P pairs, the pulse constant and the diameter all enter
  // the transfer.
  if (listener_) listener_(TransferLocked());
}

LoopMeter::Transfer Alpo311Sim::TransferLocked() const {
  return MakeTransfer(RangesLocked(), FloatAt(0xC0D8), relative_, offsetLpm_, BoreLocked(0xC0CE));
}

Ranges Alpo311Sim::RangesLocked() const {
  // The scale is left out and keeps its default of 1.
  return {FloatAt(0xC0F0), FloatAt(0xC0F2), FloatAt(0xC0F4), FloatAt(0xC0F6), transition_};
}

void Alpo311Sim::SetTransferListener(TransferListener listener) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  listener_ = std::move(listener);
  // The listener hears the present transfer at once, with the lock held, so it must not call back
  // into methods that take it. An empty listener ends the notices.
  if (listener_) listener_(TransferLocked());
}

// The listener is not told, because the transfer is a function of the flow and does not change
// with it. Once set, onLoop_ stays true.
void Alpo311Sim::SetTrueFlow(double lpm) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  trueFlow_ = lpm;
  onLoop_ = true;
}

void Alpo311Sim::SetSensorError(double relative, double offsetLpm) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  relative_ = relative;
  offsetLpm_ = offsetLpm;
  if (listener_) listener_(TransferLocked());
}

double Alpo311Sim::IndicatedFlow(double lpm) const {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  const double w = FloatAt(0xC0D8);
  // Works back from the pulses so that the ranges are applied in one place: 1 pulse per second at
  // 1000 per m3 is 3.6 m3/h, or 60 l/min. A negative indication comes out as 0.
  return w > 0 ? TransferLocked()(lpm) * 3600 / w / 0.06 : 0;
}

// ---------------------------------------------------------------------------------------------------- 222
// The same meter on a second line: requests go to the meter's engine, its answers come back here.
class Alpo222Sim::Port : public Peer {
 public:
  // Starts in the body, when the owner reference and the buffer are ready for incoming bytes.
  explicit Port(Alpo222Sim& owner) : owner_(owner) { Start(); }
  ~Port() override { Stop(); }

 protected:
  // A request may arrive in pieces, so they are joined until the line falls quiet.
  void OnBytes(const Bytes& chunk) override { pending_.insert(pending_.end(), chunk.begin(), chunk.end()); }
  void OnQuiet() override {
    if (pending_.empty()) return;
    const Bytes reply = owner_.Process(pending_);
    pending_.clear();
    if (!reply.empty()) Send(reply);
  }

 private:
  Alpo222Sim& owner_;
  Bytes pending_;
};

// One measuring channel as the loop sees it. It keeps its own flow, error and listener, while
// registers, transition and lock belong to the owner, which must outlive it.
class Alpo222Sim::Meter : public LoopMeter {
 public:
  Meter(Alpo222Sim& owner, int c) : owner_(owner), c_(c) {}
  void SetTransferListener(TransferListener listener) override {
    std::lock_guard<std::mutex> lock(owner_.SlaveMutex());
    listener_ = std::move(listener);
    Retell();
  }
  void SetTrueFlow(double lpm) override {
    std::lock_guard<std::mutex> lock(owner_.SlaveMutex());
    trueFlow_ = lpm;
    onLoop_ = true;
  }
  void SetSensorError(double relative, double offsetLpm) override {
    std::lock_guard<std::mutex> lock(owner_.SlaveMutex());
    relative_ = relative;
    offsetLpm_ = offsetLpm;
    Retell();
  }
  // The owner's lock held: the channel's indicated flow (K1 · raw + P1, m3/h) and velocity into its input registers
  // (12 + 2c and 36 + 2c); both 0 while no water flows.
  void ShowFlow() const {
    if (!onLoop_) return;  // off a loop the registers keep what they were given
    const auto c = static_cast<uint16_t>(2 * c_);
    const double raw =
        (trueFlow_ * (1 + relative_) + offsetLpm_) * 0.06 * owner_.BoreLocked(static_cast<uint16_t>(155 + c));
    // The same rule as on the single-channel meter: no flow shows 0, whatever P and the offset
    // are.
    const double q = trueFlow_ != 0 ? RangesLocked().Indicated(raw) : 0.0;
    owner_.PutInputFloat(static_cast<uint16_t>(12 + c), static_cast<float>(q));
    owner_.PutInputFloat(static_cast<uint16_t>(36 + c),
                         static_cast<float>(VelocityOf(q, owner_.FloatAt(static_cast<uint16_t>(155 + c)))));
  }
  // The owner's lock held.
  Transfer TransferLocked() const {
    const auto c = static_cast<uint16_t>(2 * c_);
    return MakeTransfer(RangesLocked(), owner_.FloatAt(static_cast<uint16_t>(55 + c)), relative_, offsetLpm_,
                        owner_.BoreLocked(static_cast<uint16_t>(155 + c)));
  }
  // The owner's lock held: the channel's pairs (K1 557 + 2c, P1 561 + 2c, K2 565 + 2c, P2 569 + 2c), its
  // transition, which the meter reports as a velocity (input 334 + 2c) and a flow (input 338 + 2c), and the linear
  // coefficient Кл both channels share (573).
  Ranges RangesLocked() const {
    const auto c = static_cast<uint16_t>(2 * c_);
    // Adds the channel's step of two registers: channel 1 reads K1 at 559, P1 at 563, K2 at 567
    // and P2 at 571. Register 573 is read without the step because both channels share it.
    const auto at = [&](int reg) { return owner_.FloatAt(static_cast<uint16_t>(reg + c)); };
    return {at(557), at(561), at(565), at(569), owner_.transition_, owner_.FloatAt(573)};
  }
  void ShowTransition() const {
    const auto c = static_cast<uint16_t>(2 * c_);
    owner_.PutInputFloat(
        static_cast<uint16_t>(334 + c),
        static_cast<float>(TransitionVelocity(owner_.transition_, owner_.FloatAt(static_cast<uint16_t>(155 + c)))));
    owner_.PutInputFloat(static_cast<uint16_t>(338 + c), static_cast<float>(owner_.transition_));
  }
  // The caller holds the lock, and the listener runs under it.
  void Retell() {
    if (listener_) listener_(TransferLocked());
  }

 private:
  Alpo222Sim& owner_;
  int c_;
  double relative_ = 0, offsetLpm_ = 0, trueFlow_ = 0;
  bool onLoop_ = false;
  TransferListener listener_;
};

Peer& Alpo222Sim::SecondPort() { return *port_; }
// Any number other than 1 means channel 0.
LoopMeter& Alpo222Sim::Channel(int c) { return *channels_[c == 1 ? 1 : 0]; }

std::string Alpo222Sim::Text() { return "Ультразвук-2 37.10.02.00"; }

Alpo222Sim::Alpo222Sim(int com, uint8_t node) : UsMeterBase(com, node) {
  holding_ = {{0, 3},     {31, 38},   {47, 48},   {51, 52},   {55, 58},   {71, 74},   {79, 82},
              {87, 90},   {155, 166}, {203, 222}, {259, 264}, {269, 276}, {295, 299}, {357, 360},
              {365, 368}, {389, 390}, {393, 393}, {416, 417}, {420, 423}, {538, 541}, {557, 574}};
  input_ = {{12, 15}, {36, 43}, {46, 49}, {52, 63}, {210, 210}, {324, 324}, {334, 341}};
  // The channels come before the first SetHoldingFloat, because Written passes through them to
  // show the transition.
  channels_[0] = std::make_unique<Meter>(*this, 0);
  channels_[1] = std::make_unique<Meter>(*this, 1);
  SetIdentification(Text());
  SetHolding(0, node);
  for (uint16_t c = 0; c < 2; ++c) {
    SetHoldingFloat(static_cast<uint16_t>(557 + 2 * c), 1.0f);
    SetHoldingFloat(static_cast<uint16_t>(565 + 2 * c), 1.0f);
    SetHoldingFloat(static_cast<uint16_t>(155 + 2 * c), 49.0f);
    SetHoldingFloat(static_cast<uint16_t>(55 + 2 * c), 1000.0f);
  }
  SetHoldingFloat(573, 1.0f);
  SetInput(210, 1);
  // Made last, because the port starts its line in its own constructor and may pass on a request
  // straight away.
  port_ = std::make_unique<Port>(*this);
}

Alpo222Sim::~Alpo222Sim() {
  // The second port goes first, since it calls Process on this object; then the meter's own line
  // stops, before the channels are destroyed.
  port_.reset();
  Stop();
}

void Alpo222Sim::SetSearchPolls(int polls) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  searchPolls_ = polls;
}

void Alpo222Sim::SetCalibrationResults(int c, float delay, float dt0) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  const int k = c == 1 ? 1 : 0;
  delay_[k] = delay;
  dt0_[k] = dt0;
}

// Both channels are refreshed for every request, whichever port or registers it concerns.
void Alpo222Sim::BeforeRequest() {
  for (const auto& m : channels_)
    if (m) m->ShowFlow();
}

uint8_t Alpo222Sim::Check(uint8_t fn, uint16_t start, uint16_t count) {
  const uint8_t code = UsMeterBase::Check(fn, start, count);
  if (code != 0 || fn != 3) return code;
  // A read of a search command counts down the channel's search.
  for (uint16_t c = 0; c < 2; ++c) {
    const uint16_t reg = static_cast<uint16_t>(416 + c);
    // Only a register that holds 1 is a running search; other values are answered as they stand.
    if (reg < start || reg >= uint32_t{start} + count || HoldingAt(reg) != 1) continue;
    // With 2 polls the register reads 1 twice and 0 at the third read. Zero or a negative number
    // ends the search at the first read.
    if (pollsLeft_[c] > 0) {
      --pollsLeft_[c];
    } else {
      PutHolding(reg, 0);
    }
  }
  return 0;
}

void Alpo222Sim::Written(uint16_t start, uint16_t count) {
  auto in = [&](uint32_t reg) { return reg >= start && reg < uint32_t{start} + count; };
  // Stores through PutHolding so that putting a result does not call Written again or take the
  // lock a second time.
  auto putFloat = [this](uint16_t reg, float f) {
    const auto u = std::bit_cast<uint32_t>(f);
    PutHolding(reg, static_cast<uint16_t>(u >> 16));
    PutHolding(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(u & 0xFFFF));
  };
  for (uint16_t c = 0; c < 2; ++c) {
    // Writing 1 again restarts the countdown with the current number of polls.
    if (in(416u + c) && HoldingAt(static_cast<uint16_t>(416 + c)) == 1) pollsLeft_[c] = searchPolls_;
    if (in(422u + c)) {
      const bool on = HoldingAt(static_cast<uint16_t>(422 + c)) != 0;
      // The result lands only when the command goes from on to off. For channel 1, writing 1 and
      // then 0 to 423 puts the delay into 217; a 0 without a 1 before it changes nothing.
      if (!on && delayArmed_[c]) putFloat(static_cast<uint16_t>(215 + 2 * c), delay_[c]);
      delayArmed_[c] = on;
    }
    if (in(420u + c)) {
      const bool on = HoldingAt(static_cast<uint16_t>(420 + c)) != 0;
      // The same on-then-off rule for the zero offset: 420 fills 211 and 421 fills 213.
      if (!on && dt0Armed_[c]) putFloat(static_cast<uint16_t>(211 + 2 * c), dt0_[c]);
      dt0Armed_[c] = on;
    }
  }
  // Runs after any write, since a new diameter moves the transition velocity and Кл changes both
  // channels' transfers.
  for (const auto& m : channels_)
    if (m) {
      m->ShowTransition();
      m->Retell();
    }
}

// The transition belongs to the whole meter, so both channels show it and tell their listeners.
void Alpo222Sim::SetTransition(double m3h) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  transition_ = m3h;
  for (const auto& m : channels_) {
    m->ShowTransition();
    m->Retell();
  }
}

double Alpo222Sim::IndicatedFlow(int c, double lpm) const {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  const double w = FloatAt(static_cast<uint16_t>(55 + 2 * (c == 1)));
  // The result includes Кл: with Кл 2, K 1 and P 0, a true 60 l/min is indicated as 120. A pulse
  // constant that is not positive gives 0 instead of a division by zero.
  return w > 0 ? channels_[c == 1]->TransferLocked()(lpm) * 3600 / w / 0.06 : 0;
}

}  // namespace stx::sim
