/*
 * Turns the flow behind a pump curve into counts and tank mass by keeping a list of segments, each
 * holding the rates that apply from its start on. Setters that affect the rates pass through
 * Change, which edits the members and, while a cycle runs, records a snapshot from RatesLocked;
 * the readers add the segments up with IntegralLocked. CycleStarted begins a fresh list and
 * CycleEnded books the tank's share, so the two must come in pairs. Meters, motor and scales are
 * called only after the loop's own lock is released.
 */
#include "sim/loop/water_loop.h"

#include <algorithm>
#include <cmath>

#include "sim/drives/drives.h"
#include "sim/loop/water.h"
#include "sim/scales/scales.h"

namespace stx::sim {

// ---------------------------------------------------------------------------------------------------- pulse meter

PulseMeter::PulseMeter(double pulsesPerLitre) : weight_(pulsesPerLitre) {}

double PulseMeter::PulseWeight() const {
  std::lock_guard lock(mutex_);
  return weight_;
}

void PulseMeter::SetPulseWeight(double pulsesPerLitre) {
  std::lock_guard lock(mutex_);
  weight_ = pulsesPerLitre;
  Tell();
}

void PulseMeter::SetTransferListener(TransferListener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
  Tell();
}

void PulseMeter::SetTrueFlow(double lpm) {
  std::lock_guard lock(mutex_);
  flow_ = lpm;
}

double PulseMeter::TrueFlow() const {
  std::lock_guard lock(mutex_);
  return flow_;
}

void PulseMeter::SetSensorError(double relative, double offsetLpm) {
  std::lock_guard lock(mutex_);
  relative_ = relative;
  offset_ = offsetLpm;
  Tell();
}

// The transfer carries copies of the numbers, not a pointer to the meter: the loop evaluates it
// under its own lock, and taking the meter's lock there would reverse the lock order. With weight
// 100, a relative error of 0.01 and no offset, 600 l/min become 606 and give 1010 pulses a second.
void PulseMeter::Tell() {
  if (!listener_) return;
  listener_([w = weight_, rel = relative_, off = offset_](double lpm) {
    const double q = lpm * (1 + rel) + off;
    return w > 0 && q > 0 ? w * q / 60 : 0.0;
  });
}

// ---------------------------------------------------------------------------------------------------- loop

WaterLoop::PumpCurve WaterLoop::RootCurve(double c, double beta) {
  return [c, beta](double hz) {
    if (!(hz > 0)) return 0.0;
    // With c = 10 and beta = 3.7, 50 Hz give 10 × (7.071 - 3.7) = 33.7 m3/h, which 1000 / 60 makes
    // 562 l/min.
    const double d = std::sqrt(hz) - beta;
    return d > 0 ? c * d * 1000 / 60 : 0.0;
  };
}

uint16_t WaterLoop::Transducer::Raw(double value) const {
  if (value2 == value1) return 0;
  const double current = current1 + (value - value1) / (value2 - value1) * (current2 - current1);
  // With the default transducer 20 °C draw 7.2 mA, which makes 800 + 5280 × 7.2 / 20 = 2700.8 Hz
  // and a raw 27008.
  const double raw = std::round(10 * (f0 + dF * current / 20));
  // The negated test also catches NaN, which, like a number beyond 65535, must not reach the cast:
  // its conversion to uint16_t is undefined.
  if (!(raw > 0)) return 0;
  return static_cast<uint16_t>(std::min(raw, 65535.0));
}

WaterLoop::WaterLoop(CounterUnitSim& unit)
    : unit_(unit), curve_(RootCurve(10, 3.7)), guard_(std::make_shared<Guard>(this)) {
  pressIn_.value2 = 0.16;
  unit_.SetSource(this);
  ShowWater();
}

WaterLoop::~WaterLoop() {
  AttachPump(nullptr);
  AttachScales(nullptr);
  {
    // Waits for a pump or scales callback already inside; later ones find a null loop. The loop's
    // own lock must be free here, since such a callback needs it to finish.
    std::lock_guard lock(guard_->mutex);
    guard_->loop = nullptr;
  }
  std::map<int, LoopMeter*> meters;
  {
    std::lock_guard lock(mutex_);
    meters = meters_;
  }
  for (const auto& [ch, meter] : meters) meter->SetTransferListener(nullptr);
  unit_.SetSource(nullptr);
}

void WaterLoop::Change(const std::function<void()>& change) {
  unit_.AtNow([&](double seconds) {
    std::lock_guard lock(mutex_);
    change();
    if (!running_ || seconds < 0) return;
    Rates rates = RatesLocked();
    // A change at the moment the last segment began replaces its rates, so the starts keep rising:
    // two changes at 2.5 s leave one segment.
    if (!segments_.empty() && segments_.back().from >= seconds)
      segments_.back().rates = std::move(rates);
    else
      segments_.push_back({seconds, std::move(rates)});
  });
}

WaterLoop::Rates WaterLoop::RatesLocked() const {
  Rates r;
  const double lpm = hz_ > 0 && curve_ ? std::max(curve_(hz_), 0.0) : 0.0;
  r.flow = lpm / 60;
  // Litres per second times kg per litre: 600 l/min at 998 kg/m3 are 10 × 0.998 = 9.98 kg/s.
  r.tank = divert_ ? WaterDensity(temp_, kAtmosphereMpa + pressure_) / 1000 * r.flow : 0;
  for (const auto& [ch, transfer] : transfers_) r.counts[ch] = transfer ? kCountsPerPulse * transfer(lpm) : 0;
  return r;
}

double WaterLoop::IntegralLocked(double seconds, const std::function<double(const Rates&)>& rate) const {
  double sum = 0;
  for (size_t i = 0; i < segments_.size(); ++i) {
    const double from = segments_[i].from;
    // A segment ends where the next begins or at the asked moment, whichever is earlier; segments
    // after that moment add nothing. Rates of 10 from 0 s and 5 from 2 s sum up to 25 at 3 s.
    const double to = i + 1 < segments_.size() ? std::min(seconds, segments_[i + 1].from) : seconds;
    if (to > from) sum += rate(segments_[i].rates) * (to - from);
  }
  return sum;
}

void WaterLoop::SetPumpCurve(PumpCurve curve) {
  Change([&] { curve_ = std::move(curve); });
  TellMeters(Flow());
}

void WaterLoop::AttachPump(PumpMotor* motor) {
  PumpMotor* before;
  {
    std::lock_guard lock(mutex_);
    before = motor_;
    motor_ = motor;
  }
  if (before && before != motor) before->SetListener(nullptr);
  // The listener hears the present output at once.
  if (motor) {
    motor->SetListener([guard = guard_](double outputHz, double) {
      std::lock_guard lock(guard->mutex);
      if (guard->loop) guard->loop->SetPumpHz(outputHz);
    });
  }
}

void WaterLoop::SetPumpHz(double hz) {
  Change([&] { hz_ = hz; });
  TellMeters(Flow());
}

double WaterLoop::PumpHz() const {
  std::lock_guard lock(mutex_);
  return hz_;
}

double WaterLoop::Flow() const {
  std::lock_guard lock(mutex_);
  return RatesLocked().flow * 60;
}

void WaterLoop::TellMeters(double lpm) {
  std::map<int, LoopMeter*> meters;
  {
    std::lock_guard lock(mutex_);
    meters = meters_;
  }
  for (const auto& [ch, meter] : meters) meter->SetTrueFlow(lpm);
}

void WaterLoop::AddMeter(int channel, LoopMeter& meter) {
  if (channel < 1 || channel > CounterUnitSim::kChannels) return;
  // The old meter is let go first, or its listener would go on writing transfers for a channel
  // that now belongs to another meter.
  RemoveMeter(channel);
  {
    std::lock_guard lock(mutex_);
    meters_[channel] = &meter;
  }
  meter.SetTrueFlow(Flow());
  meter.SetTransferListener(
      [this, channel](const LoopMeter::Transfer& transfer) { Change([&] { transfers_[channel] = transfer; }); });
}

void WaterLoop::RemoveMeter(int channel) {
  LoopMeter* meter = nullptr;
  {
    std::lock_guard lock(mutex_);
    const auto it = meters_.find(channel);
    if (it == meters_.end()) return;
    meter = it->second;
    meters_.erase(it);
  }
  // The listener goes before the transfer is erased; in the other order a late hand-over could put
  // the transfer back and the channel would still be fed.
  meter->SetTransferListener(nullptr);
  Change([&] { transfers_.erase(channel); });
}

double WaterLoop::CountRate(int channel) const {
  std::lock_guard lock(mutex_);
  const Rates r = RatesLocked();
  const auto it = r.counts.find(channel);
  return it == r.counts.end() ? 0 : it->second;
}

double WaterLoop::PulseRateAt(int channel, double lpm) const {
  std::lock_guard lock(mutex_);
  const auto it = transfers_.find(channel);
  return it != transfers_.end() && it->second ? it->second(lpm) : 0;
}

void WaterLoop::SetWater(double tempC, double gaugeMpa) {
  Change([&] {
    temp_ = tempC;
    pressure_ = gaugeMpa;
  });
  ShowWater();
}

double WaterLoop::Temperature() const {
  std::lock_guard lock(mutex_);
  return temp_;
}

double WaterLoop::Pressure() const {
  std::lock_guard lock(mutex_);
  return pressure_;
}

double WaterLoop::Density() const {
  std::lock_guard lock(mutex_);
  return WaterDensity(temp_, kAtmosphereMpa + pressure_);
}

void WaterLoop::SetTransducers(const Transducer& temperature, const Transducer& pressure) {
  {
    std::lock_guard lock(mutex_);
    tempIn_ = temperature;
    pressIn_ = pressure;
  }
  ShowWater();
}

void WaterLoop::ShowWater() {
  uint16_t in1, in2;
  {
    std::lock_guard lock(mutex_);
    in1 = tempIn_.Raw(temp_);
    in2 = pressIn_.Raw(pressure_);
  }
  unit_.SetAnalogInputs(in1, in2);
}

void WaterLoop::SetDiverterToTank(bool on) {
  Change([&] { divert_ = on; });
}

void WaterLoop::AttachScales(ScalesWeight* weight) {
  ScalesWeight* before;
  {
    std::lock_guard lock(mutex_);
    before = scales_;
    scales_ = weight;
  }
  if (before && before != weight) before->SetSource(nullptr);
  if (weight) {
    weight->SetSource([guard = guard_] {
      std::lock_guard lock(guard->mutex);
      return guard->loop ? BalanceReading(guard->loop->TankMass(), guard->loop->Density()) : 0.0;
    });
  }
}

double WaterLoop::TankMass() const {
  double kg = 0;
  unit_.AtNow([&](double seconds) {
    std::lock_guard lock(mutex_);
    kg = tank_;
    if (running_ && seconds >= 0) kg += IntegralLocked(seconds, [](const Rates& r) { return r.tank; });
  });
  return kg;
}

void WaterLoop::SetTankMass(double kg) {
  unit_.AtNow([&](double seconds) {
    std::lock_guard lock(mutex_);
    // With 40 kg run in so far and a new mass of 100, tank_ ends up at 60, and TankMass adds the
    // 40 again to show 100.
    tank_ = kg;
    // What the running cycle has put in so far stays on top of the new start.
    if (running_ && seconds >= 0) tank_ -= IntegralLocked(seconds, [](const Rates& r) { return r.tank; });
  });
}

double WaterLoop::CycleVolume() const {
  double litres = 0;
  unit_.AtNow([&](double seconds) {
    std::lock_guard lock(mutex_);
    // The segments outlive their cycle, so after its end the volume is still summed from them, up
    // to cycleSeconds_.
    litres = IntegralLocked(running_ && seconds >= 0 ? seconds : cycleSeconds_, [](const Rates& r) { return r.flow; });
  });
  return litres;
}

double WaterLoop::CycleSeconds() const {
  double s = 0;
  unit_.AtNow([&](double seconds) {
    std::lock_guard lock(mutex_);
    s = running_ && seconds >= 0 ? seconds : cycleSeconds_;
  });
  return s;
}

// ---------------------------------------------------------------------------------------------------- source

void WaterLoop::CycleStarted() {
  std::lock_guard lock(mutex_);
  running_ = true;
  cycleSeconds_ = 0;
  // The first segment starts at 0 with the rates in force, so the integral has no gap before the
  // first change.
  segments_.assign(1, Segment{0, RatesLocked()});
}

void WaterLoop::CycleEnded(double seconds) {
  std::lock_guard lock(mutex_);
  // An end without a start is ignored; otherwise the same segments would be added to the tank
  // twice.
  if (!running_) return;
  tank_ += IntegralLocked(seconds, [](const Rates& r) { return r.tank; });
  cycleSeconds_ = seconds;
  running_ = false;
}

bool WaterLoop::Feeds(int channel) const {
  std::lock_guard lock(mutex_);
  return transfers_.count(channel) != 0;
}

double WaterLoop::CountsAt(int channel, double seconds) const {
  std::lock_guard lock(mutex_);
  return IntegralLocked(seconds, [channel](const Rates& r) {
    const auto it = r.counts.find(channel);
    return it == r.counts.end() ? 0.0 : it->second;
  });
}

}  // namespace stx::sim
