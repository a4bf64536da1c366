/*
 * Answers register requests for two meter models and turns a true flow into the pulse rate each
 * model would give. Check accepts or refuses a request by model and address, and AfterWrite
 * follows an accepted write. The pulse function is built from the registers, the stored pipe
 * diameters and the sensor error; it holds copies, so a change to any of these has to hand the
 * listener a fresh one. All this state is shared under the slave mutex, which the methods ending
 * in Locked expect to be held already.
 */
#include "sim/meters/ultrasonic/older_sim.h"

#include <bit>
#include <cmath>

namespace stx::sim {

namespace {

struct Range {
  // Inclusive at both ends. A float or long fills two registers, so {40, 41} is one value and {48,
  // 53} is three.
  uint16_t first, last;
};
// The W010's singles: 38 to 67, 76, 92 to 97, 100, 114, 146, 224 (each two registers).
constexpr Range kW010[] = {{38, 67}, {76, 77}, {92, 97}, {100, 101}, {114, 115}, {146, 147}, {224, 225}};
constexpr Range kW020[] = {{8, 9},     {17, 17},   {21, 21},   {40, 41},   {48, 53},   {62, 63},  {70, 71},
                           {109, 110}, {123, 124}, {131, 136}, {145, 146}, {153, 154}, {192, 193}};
constexpr double kPPerMm = 3.180862562;

}  // namespace

OlderUsSim::OlderUsSim(Model model, int com, uint8_t node) : ModbusMeter(com, node), model_(model) {
  if (model == Model::W010) {
    SetIdentification("12.34", "Ультразвук-10", true);
    SetFloat(38, 50.0f);
    SetFloat(40, 157.08f);
    SetFloat(42, 1.48f);
    SetFloat(44, 50.0f);
    SetFloat(52, 3.0f);
    SetFloat(54, 70.0f);
    SetFloat(56, 62.0f);
    SetFloat(58, 0.05f);
    SetFloat(60, 60.0f);
    SetFloat(62, 1.5f);
    SetFloat(64, 3.5f);
    SetFloat(66, 0.1f);
    SetFloat(76, 0.02f);
    SetFloat(92, 1.0f);
    SetFloat(94, 1.0f);
    SetFloat(96, 1.0f);
    SetFloat(100, 0.00001f);  // 100 pulses per litre
    SetFloat(114, 40.0f);
    SetFloat(146, 0.5f);
    SetFloat(224, 0.25f);
  } else {
    SetIdentification("Версия 27 сборка", "Ультразвук-20", false);
    SetLong(8, 20001);
    SetHolding(17, 1);
    SetHolding(21, 0);
    // Channel 2 repeats channel 1's block 83 registers higher: 40 becomes 123, 70 becomes 153 and
    // 109 becomes 192, in step with the ranges in kW020.
    for (const uint16_t base : {uint16_t{0}, uint16_t{83}}) {
      SetFloat(static_cast<uint16_t>(40 + base), 50.0f);
      SetFloat(static_cast<uint16_t>(70 + base), 50.0f);
      SetFloat(static_cast<uint16_t>(48 + base), 1.0f);
      SetFloat(static_cast<uint16_t>(50 + base), 7.5f);
      SetFloat(static_cast<uint16_t>(52 + base), 0.0f);
      SetFloat(static_cast<uint16_t>(109 + base), 100000.0f);  // 100 pulses per litre
      SetFloat(static_cast<uint16_t>(62 + base), 0.00001f);
    }
  }
}

// Stops while the members still exist, because Check and AfterWrite use them.
OlderUsSim::~OlderUsSim() { Stop(); }

// The mutex must be held so that both halves belong to one value. High word first: 0x4248 and
// 0x0000 give 50.0.
float OlderUsSim::FloatLocked(uint16_t reg) const {
  return std::bit_cast<float>(uint32_t{HoldingAt(reg)} << 16 | HoldingAt(static_cast<uint16_t>(reg + 1)));
}

float OlderUsSim::Float(uint16_t reg) const {
  std::lock_guard lock(SlaveMutex());
  return FloatLocked(reg);
}

void OlderUsSim::SetFloat(uint16_t reg, float value) {
  const auto u = std::bit_cast<uint32_t>(value);
  SetHoldings(reg, {static_cast<uint16_t>(u >> 16), static_cast<uint16_t>(u & 0xFFFF)});
  std::lock_guard lock(SlaveMutex());
  // A diameter given by the test is the pipe's the meter sits on.
  if (reg == 40) pipe40_ = value;
  if (reg == 70) pipe70_ = value;
  // The listener runs with the mutex held, so it must not call Float, SetFloat or PulseTransfer,
  // which take the same mutex.
  if (listener_) listener_(TransferLocked());
}

void OlderUsSim::SetLong(uint16_t reg, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  SetHoldings(reg, {static_cast<uint16_t>(u >> 16), static_cast<uint16_t>(u & 0xFFFF)});
}

void OlderUsSim::SetRefused(uint16_t first, uint16_t last) {
  std::lock_guard lock(SlaveMutex());
  refusedFirst_ = first;
  refusedLast_ = last;
}

bool OlderUsSim::Known(uint16_t reg) const {
  // The initial range 1 to 0 is empty, so nothing is refused until SetRefused is called.
  if (reg >= refusedFirst_ && reg <= refusedLast_) return false;
  for (const Range& r : model_ == Model::W010 ? std::span<const Range>(kW010) : std::span<const Range>(kW020))
    if (reg >= r.first && reg <= r.last) return true;
  return false;
}

uint8_t OlderUsSim::Check(uint8_t fn, uint16_t start, uint16_t count) {
  if (fn == 16 && model_ == Model::W010) return 4;
  if (fn != 3 && fn != 16) return 2;
  // One unknown register refuses the whole request: on the W010 a read of 76 to 78 fails because
  // of 78.
  for (uint32_t a = start; a < uint32_t{start} + count; ++a)
    if (!Known(static_cast<uint16_t>(a))) return 2;
  return count ? 0 : 2;
}

void OlderUsSim::AfterWrite(uint8_t, uint16_t, uint16_t) {
  if (listener_) listener_(TransferLocked());
}

LoopMeter::Transfer OlderUsSim::TransferLocked() const {
  const double rel = relative_, off = offset_;
  if (model_ == Model::W010) {
    return [rel, off](double lpm) {
      // The relative error is a fraction and the offset is in l/min, applied in that order. At 60
      // l/min without error this gives 100 pulses per second.
      const double q = lpm * (1 + rel) + off;
      return q > 0 ? 100.0 * q / 60.0 : 0.0;
    };
  }
  // Mode 2 takes the diameter from register 70, any other mode from 40; K and P come from 48 and
  // 52 in both.
  const bool mode2 = static_cast<int16_t>(HoldingAt(17)) == 2;
  const double d = FloatLocked(mode2 ? 70 : 40);
  const double pipe = mode2 ? pipe70_ : pipe40_;
  // The meter measures the velocity and makes it a flow over the bore it holds.
  const double bore = pipe > 0 && d > 0 ? (d / pipe) * (d / pipe) : 1.0;
  const double k = FloatLocked(48), p = FloatLocked(52);
  return [rel, off, d, k, p, bore](double lpm) {
    const double raw = (lpm * (1 + rel) + off) * 0.06 * bore;
    // With K 1, P 0.01, D 50 and 60 l/min, raw is 3.6 and P · G is 1.59, which leaves 2.01 m3/h,
    // or 33.5 l/min and 55.8 pulses per second.
    const double q = k * (raw - p * d * kPPerMm) / 0.06;
    return q > 0 ? 100.0 * q / 60.0 : 0.0;
  };
}

LoopMeter::Transfer OlderUsSim::PulseTransfer() const {
  std::lock_guard lock(SlaveMutex());
  return TransferLocked();
}

void OlderUsSim::SetTransferListener(TransferListener listener) {
  std::lock_guard lock(SlaveMutex());
  listener_ = std::move(listener);
  if (listener_) listener_(TransferLocked());
}

// Neither register map carries a flow or a velocity: the flow through them shows only in their pulses.
void OlderUsSim::SetTrueFlow(double) {}

void OlderUsSim::SetSensorError(double relative, double offsetLpm) {
  std::lock_guard lock(SlaveMutex());
  relative_ = relative;
  offset_ = offsetLpm;
  if (listener_) listener_(TransferLocked());
}

}  // namespace stx::sim
