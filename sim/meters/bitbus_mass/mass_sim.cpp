/*
 * Plays a mass flow transmitter on Modbus whose readings, constant and pulse weight live in
 * members, not in registers. BeforeRequest writes them into the registers in the byte order and
 * density unit then set, and AfterWrite takes a written constant or pulse weight back into the
 * members. Hook and Check turn requests down before that. A change to the process variable, the
 * units, the constant or the sensor error gives the loop's listener a new function from true flow
 * to pulse rate. The members are guarded by SlaveMutex.
 */
#include "sim/meters/bitbus_mass/mass_sim.h"

#include <bit>
#include <cmath>
#include <mutex>

namespace stx::sim {

namespace {

// Both ends belong to the span.
struct Span {
  uint16_t first, last;
};
// The transmitter's map: input and holding registers.
constexpr Span kInput[] = {{0, 0}, {47, 48}, {246, 253}};
// Holding 248 to 251 repeat the density and temperature of the input registers with the same
// numbers.
constexpr Span kHolding[] = {{11, 11},   {13, 13},   {16, 16},   {38, 41},   {95, 102},   {126, 127},
                             {248, 251}, {312, 312}, {424, 431}, {520, 521}, {1100, 1103}};

// The quantity of a HART flow unit per litre (volume) or per kilogram (mass); 0 for another code.
double QuantityPer(bool volume, int code) {
  // Volume and mass codes are separate ranges, so the caller has to say which kind it holds. An
  // unknown code gives 0, and with it a pulse output that stands still.
  if (volume) {
    switch (code) {
      case 15:
      case 26:
      case 27:
      case 130:
        return 0.035314667;
      case 16:
      case 22:
      case 23:
      case 136:
      case 235:
        return 0.264172053;
      case 17:
      case 24:
      case 25:
      case 138:
        return 1;
      case 18:
      case 30:
      case 31:
      case 137:
        return 0.219969157;
      case 19:
      case 28:
      case 29:
      case 131:
        return 0.001;
      case 132:
      case 133:
      case 134:
      case 135:
        return 0.00629;
      default:
        return 0;
    }
  }
  if (code >= 70 && code <= 72) return 1000;
  if (code >= 73 && code <= 76) return 1;
  if (code >= 77 && code <= 79) return 0.001;
  if (code >= 80 && code <= 83) return 2.204622622;
  if (code >= 84 && code <= 86) return 0.001102311;
  if (code == 87 || code == 88) return 0.000984207;
  return 0;
}

// The other side of a constant or a pulse weight just set: its reciprocal (0 for 0: a transmitter not set up gives
// no pulses), kept as it is when it already is the reciprocal to the float's precision.
float Reciprocal(float v, float other) {
  // Setting 4 gives 0.25. The partner is kept when the product is within a millionth of 1: a
  // master that writes back the rounded reciprocal it has read does not shift the other value by a
  // last digit.
  if (v == 0) return 0.0f;
  return std::fabs(static_cast<double>(v) * other - 1) < 1e-6 ? other : 1.0f / v;
}

// The density units by their codes (register 39): kg/l in one unit; degrees API (104) go by their own formula, an
// unknown code takes the value as it is.
double KgPerLitreIn(int16_t code) {
  // A value in the unit times this factor is kg/l: 998 under code 92 is 0.998.
  switch (code) {
    case 92:
    case 97:
      return 0.001;  // kg/m3, g/l
    case 93:
      return 0.119826427;  // lb/US gal
    case 94:
      return 0.016018463;  // lb/ft3
    case 98:
      return 27.67990471;  // lb/in3
    case 99:
      return 1.186552843;  // short tons/yd3
    default:
      return 1;  // SGU, g/cm3, g/ml, kg/l
  }
}
constexpr int16_t kApi = 104;
constexpr double kWaterAt60F = 0.999016;  // kg/l: the specific gravity's reference

// A density in kg/l as the transmitter sends it in the unit of code, and back.
float InDensityUnit(double kgPerLitre, int16_t code) {
  // At the reference density of 0.999016 kg/l the quotient is 1, which gives 141.5 - 131.5 = 10
  // degrees. A density of 0 or less has no such value and is sent as 0.
  if (code == kApi) return kgPerLitre > 0 ? static_cast<float>(141.5 / (kgPerLitre / kWaterAt60F) - 131.5) : 0.0f;
  return static_cast<float>(kgPerLitre / KgPerLitreIn(code));
}
// The inverse of InDensityUnit: 10 degrees gives 141.5 / 141.5 · 0.999016 kg/l. At -131.5 the
// divisor would be 0, so from there down the density is 0.
double FromDensityUnit(float value, int16_t code) {
  if (code == kApi) return value > -131.5f ? 141.5 / (value + 131.5) * kWaterAt60F : 0.0;
  return value * KgPerLitreIn(code);
}

}  // namespace

MassSim::MassSim(int com, uint8_t node) : ModbusMeter(com, node) {
  SetRawHook([this](const Bytes& q) { return Hook(q); });
  // The 16 characters of the text fill the eight registers 95 to 102.
  SetTextRegisters(95, IdentificationText(), 8);
  SetModel("CMF050M");
  SetSerial(3112233);
  SetSensorSerial(14123456);
  std::lock_guard lock(SlaveMutex());
  PutHolding(13, 0);
  PutHolding(16, 0);
  PutHolding(38, 75);   // kg/h
  PutHolding(39, 91);   // g/cm3
  PutHolding(40, 32);   // °C
  PutHolding(41, 138);  // l/h
  PutHolding(312, node);
  PutHolding(520, 0);
  PutHolding(521, 0);
}

// Stops while this class's members still exist, since the hook and the overrides use them.
MassSim::~MassSim() { Stop(); }

std::string MassSim::IdentificationText() { return "MASS TRANSMITTER"; }

void MassSim::SetModel(const std::string& model) { SetTextRegisters(424, model, 8); }

uint32_t MassSim::Serial() const { return uint32_t{Input(47)} << 16 | Input(48); }
void MassSim::SetSerial(uint32_t serial) {
  // High word first: 3112233 is 47 · 65536 + 32041, so 47 goes into register 47 and 32041 into 48.
  // The byte order in 520 concerns the floats and does not apply here.
  SetInput(47, static_cast<uint16_t>(serial >> 16));
  SetInput(48, static_cast<uint16_t>(serial & 0xFFFF));
}
uint32_t MassSim::SensorSerial() const { return uint32_t{Holding(126)} << 16 | Holding(127); }
void MassSim::SetSensorSerial(uint32_t serial) {
  SetHolding(126, static_cast<uint16_t>(serial >> 16));
  SetHolding(127, static_cast<uint16_t>(serial & 0xFFFF));
}

int MassSim::ByteOrder() const { return static_cast<int16_t>(Holding(520)); }
void MassSim::SetByteOrder(int order) { SetHolding(520, static_cast<uint16_t>(order)); }

float MassSim::K() const {
  std::lock_guard lock(SlaveMutex());
  return k_;
}
// Keeps the pulse weight the reciprocal of the constant, as SetPulseWeight does from the other
// side. The registers follow at the next request.
void MassSim::SetK(float k) {
  std::lock_guard lock(SlaveMutex());
  k_ = k;
  pulse_ = Reciprocal(k, pulse_);
  TellLocked();
}
float MassSim::PulseWeight() const {
  std::lock_guard lock(SlaveMutex());
  return pulse_;
}
void MassSim::SetPulseWeight(float w) {
  std::lock_guard lock(SlaveMutex());
  pulse_ = w;
  k_ = Reciprocal(w, k_);
  TellLocked();
}
// The density is given in the unit register 39 holds at this moment and is kept in kg/l, so a
// later change of unit alters how it is sent and not the density itself.
void MassSim::SetReadings(float massFlow, float density, float temperature, float volumeFlow) {
  std::lock_guard lock(SlaveMutex());
  mass_ = massFlow;
  dens_ = FromDensityUnit(density, static_cast<int16_t>(HoldingAt(39)));
  temp_ = temperature;
  vol_ = volumeFlow;
}
// In kg/l, whatever unit register 39 names.
float MassSim::Density() const {
  std::lock_guard lock(SlaveMutex());
  return static_cast<float>(dens_);
}
float MassSim::Temperature() const {
  std::lock_guard lock(SlaveMutex());
  return temp_;
}
void MassSim::SetStatus(uint16_t status) { SetInput(0, status); }

// With exception true, Hook answers a function 16 write of this value with exception 3. With false
// the write is acknowledged, but AfterWrite puts the former value back, so only reading register
// 13 again shows the refusal. Function 6 does not pass Hook's test and gets the second treatment
// either way.
void MassSim::RefuseProcess(int16_t value, bool exception) {
  std::lock_guard lock(SlaveMutex());
  refused_[value] = exception;
}

bool MassSim::Known(bool holding, uint16_t reg) const {
  if (holding) {
    for (const Span& s : kHolding)
      if (reg >= s.first && reg <= s.last) return true;
    return false;
  }
  for (const Span& s : kInput)
    if (reg >= s.first && reg <= s.last) return true;
  return false;
}

// Gives 0 to accept, 1 for a function it does not have, 3 for an empty request and 2 for an
// address outside the map or one that may only be read.
uint8_t MassSim::Check(uint8_t fn, uint16_t start, uint16_t count) {
  if (fn != 3 && fn != 4 && fn != 6 && fn != 16) return 1;
  if (count == 0) return 3;
  // One unmapped address fails the whole request: 38 to 41 passes, 38 to 42 does not.
  for (uint32_t r = start; r < uint32_t{start} + count; ++r)
    if (r > 0xFFFF || !Known(fn != 4, static_cast<uint16_t>(r))) return 2;
  // The texts and serial numbers are the factory's: not written over the line.
  if (fn == 16 || fn == 6)
    for (uint32_t r = start; r < uint32_t{start} + count; ++r)
      if ((r >= 95 && r <= 102) || (r >= 424 && r <= 431) || r == 126 || r == 127 || (r >= 248 && r <= 251)) return 2;
  return 0;
}

std::optional<Bytes> MassSim::Hook(const Bytes& q) {
  if (q.size() >= 2 && q[1] == 17) return Bytes{};  // no answer to the identification request
  // Nine bytes are the shortest write of one register: address, function, start, count, byte count
  // and one value.
  if (q.size() >= 9 && q[1] == 16) {
    const uint16_t start = static_cast<uint16_t>(q[2] << 8 | q[3]), count = static_cast<uint16_t>(q[4] << 8 | q[5]);
    if (start <= 13 && 13 < start + count) {
      // The values begin at byte 7, two bytes each, so register 13 in a write that starts at 11
      // lies at byte 11. The check below covers a frame shorter than its count claims.
      const size_t at = 7 + 2 * static_cast<size_t>(13 - start);
      if (at + 1 < q.size()) {
        const auto v = static_cast<int16_t>(q[at] << 8 | q[at + 1]);
        std::lock_guard lock(SlaveMutex());
        if (auto it = refused_.find(v); it != refused_.end() && it->second)
          return Bytes{q[0], static_cast<uint8_t>(16 | 0x80), 3};
      }
    }
  }
  return std::nullopt;
}

// Sends 1.0, the bytes 3F 80 00 00, as the words 3F80 0000 in order 0, 0000 3F80 in order 1, 803F
// 0000 in order 2 and 0000 803F in order 3. Any other value of register 520 counts as order 0.
void MassSim::PutFloat(bool holding, uint16_t reg, float v) {
  const uint32_t u = std::bit_cast<uint32_t>(v);
  uint8_t b[4] = {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
                  static_cast<uint8_t>(u)};
  uint8_t w[4];
  switch (static_cast<int16_t>(HoldingAt(520))) {
    case 1:
      w[0] = b[2], w[1] = b[3], w[2] = b[0], w[3] = b[1];
      break;
    case 2:
      w[0] = b[1], w[1] = b[0], w[2] = b[3], w[3] = b[2];
      break;
    case 3:
      w[0] = b[3], w[1] = b[2], w[2] = b[1], w[3] = b[0];
      break;
    default:
      w[0] = b[0], w[1] = b[1], w[2] = b[2], w[3] = b[3];
      break;
  }
  const auto r0 = static_cast<uint16_t>(w[0] << 8 | w[1]), r1 = static_cast<uint16_t>(w[2] << 8 | w[3]);
  if (holding) {
    PutHolding(reg, r0);
    PutHolding(static_cast<uint16_t>(reg + 1), r1);
  } else {
    PutInput(reg, r0);
    PutInput(static_cast<uint16_t>(reg + 1), r1);
  }
}

// Undoes PutFloat. Each order is its own inverse, so the cases match those above with w and b
// exchanged; the two switches have to be changed together.
float MassSim::FloatAt(bool holding, uint16_t reg) const {
  const uint16_t r0 = holding ? HoldingAt(reg) : InputAt(reg);
  const uint16_t r1 = holding ? HoldingAt(static_cast<uint16_t>(reg + 1)) : InputAt(static_cast<uint16_t>(reg + 1));
  const uint8_t w[4] = {static_cast<uint8_t>(r0 >> 8), static_cast<uint8_t>(r0), static_cast<uint8_t>(r1 >> 8),
                        static_cast<uint8_t>(r1)};
  uint8_t b[4];
  switch (static_cast<int16_t>(HoldingAt(520))) {
    case 1:
      b[0] = w[2], b[1] = w[3], b[2] = w[0], b[3] = w[1];
      break;
    case 2:
      b[0] = w[1], b[1] = w[0], b[2] = w[3], b[3] = w[2];
      break;
    case 3:
      b[0] = w[3], b[1] = w[2], b[2] = w[1], b[3] = w[0];
      break;
    default:
      b[0] = w[0], b[1] = w[1], b[2] = w[2], b[3] = w[3];
      break;
  }
  return std::bit_cast<float>(uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]);
}

// Refreshing at every request lets a byte order or density unit written by one request show in the
// next read. It also fills 1100 to 1103, so a write of just one word of a float meets the right
// other half in AfterWrite.
void MassSim::BeforeRequest() {
  PutFloat(false, 246, mass_);
  const float density = InDensityUnit(dens_, static_cast<int16_t>(HoldingAt(39)));
  PutFloat(false, 248, density);
  PutFloat(false, 250, temp_);
  PutFloat(false, 252, vol_);
  PutFloat(true, 248, density);
  PutFloat(true, 250, temp_);
  PutFloat(true, 1100, k_);
  PutFloat(true, 1102, pulse_);
  // Remembers the process variable from before the write; AfterWrite needs it to undo a refused
  // value.
  process_ = static_cast<int16_t>(HoldingAt(13));
}

void MassSim::AfterWrite(uint8_t /*fn*/, uint16_t start, uint16_t count) {
  // True when the written registers overlap a to b: a write of 1101 alone hits 1100 to 1101.
  auto hit = [&](uint16_t a, uint16_t b) { return start <= b && a < start + count; };
  if (hit(13, 13)) {
    const auto v = static_cast<int16_t>(HoldingAt(13));
    if (refused_.count(v) != 0) PutHolding(13, static_cast<uint16_t>(process_));
  }
  // The constant and the pulse weight are one setting seen from either side: pulses per unit and units per pulse.
  if (hit(1100, 1101)) {
    // When one write covers both floats the constant wins, and the written pulse weight is
    // replaced by its reciprocal.
    k_ = FloatAt(true, 1100);
    pulse_ = Reciprocal(k_, pulse_);
  } else if (hit(1102, 1103)) {
    pulse_ = FloatAt(true, 1102);
    k_ = Reciprocal(pulse_, k_);
  }
  if (hit(312, 312)) {
    // The answer still goes out from the old address; the next request finds it at the new one.
    const uint16_t a = HoldingAt(312);
    if (a >= 1 && a <= 247) SetAddress(static_cast<uint8_t>(a));
  }
  // These registers enter the pulse calculation. The byte order and the address do not, so a write
  // of those leaves the listener alone.
  if (hit(13, 13) || hit(38, 41) || hit(1100, 1103)) TellLocked();
}

// ---------------------------------------------------------------------------------------------------- on the loop
MassSim::Transfer MassSim::PulseTransfer() const {
  std::lock_guard lock(SlaveMutex());
  // Register 13 at 0 makes the pulses follow mass in the unit of register 38, any other value
  // volume in the unit of 41.
  const bool volume = static_cast<int16_t>(HoldingAt(13)) != 0;
  const double q = QuantityPer(volume, static_cast<int16_t>(HoldingAt(volume ? 41 : 38)));
  // Pulses per litre. Mass needs the density to get from litres to kilograms: a constant of 10 per
  // kg at 0.998 kg/l is 9.98 per litre, so 60 l/min gives 9.98 pulses per second.
  const double perLitre = static_cast<double>(k_) * q * (volume ? 1.0 : static_cast<double>(dens_));
  const double rel = relative_, off = offset_;
  return [perLitre, rel, off](double lpm) {
    const double seen = lpm * (1 + rel) + off;
    return seen > 0 ? perLitre * seen / 60 : 0.0;
  };
}

// Works out the same function as PulseTransfer, which cannot be called here because it takes the
// lock the caller already holds. A change to the formula has to be made in both.
void MassSim::TellLocked() {
  if (!listener_) return;
  const bool volume = static_cast<int16_t>(HoldingAt(13)) != 0;
  const double q = QuantityPer(volume, static_cast<int16_t>(HoldingAt(volume ? 41 : 38)));
  const double perLitre = static_cast<double>(k_) * q * (volume ? 1.0 : static_cast<double>(dens_));
  const double rel = relative_, off = offset_;
  // The numbers are captured by value, so the function does not depend on this object or its lock
  // afterwards.
  listener_([perLitre, rel, off](double lpm) {
    const double seen = lpm * (1 + rel) + off;
    return seen > 0 ? perLitre * seen / 60 : 0.0;
  });
}

// A new listener is told at once; an empty one ends the notices, as TellLocked then returns early.
void MassSim::SetTransferListener(TransferListener listener) {
  std::lock_guard lock(SlaveMutex());
  listener_ = std::move(listener);
  onLoop_ = listener_ != nullptr;
  TellLocked();
}

void MassSim::SetTrueFlow(double lpm) {
  std::lock_guard lock(SlaveMutex());
  trueFlow_ = lpm;
  // 10 l/min with no error at 0.998 kg/l shows 598.8 kg/h and 600 l/h. The density and sensor
  // error are those of this moment; a later change shows in the readings after the next call.
  // Reverse flow stays negative here, while the pulse function gives 0 for it.
  const double seen = lpm * (1 + relative_) + offset_;
  // Readings in kg/h and l/h, the units a transmitter leaves the factory with.
  mass_ = static_cast<float>(seen * 60 * static_cast<double>(dens_));
  vol_ = static_cast<float>(seen * 60);
}

// The pulse output follows at once, the readings when SetTrueFlow is next called.
void MassSim::SetSensorError(double relative, double offsetLpm) {
  std::lock_guard lock(SlaveMutex());
  relative_ = relative;
  offset_ = offsetLpm;
  TellLocked();
}

}  // namespace stx::sim
