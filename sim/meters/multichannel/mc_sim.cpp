/*
 * Keeps a meter's registers consistent with one another and turns a true flow into the flow,
 * velocity and pulse rate those registers would give. A request meets Check, which may refuse it;
 * a write then reaches AfterWrite, where Follow updates aliases and geometry and CalibrationWrite
 * acts on command registers. The flow side reads coefficients, scheme and diameter into a Rule,
 * wraps it with the output's weight in a Transfer and hands that to the listener. This state is
 * shared under SlaveMutex, which Retell takes itself and the Locked helpers, Follow and FloatAt
 * expect to be held.
 */
#include "sim/meters/multichannel/mc_sim.h"

#include <bit>
#include <cmath>
#include <numbers>

namespace stx::sim {

namespace {

using S = McMeterSim::Series;

// A per-channel table register and the channel block's register of the same quantity: table + step·c is the block's
// block + stride·c, for c 0..3; width 1 (16-bit) or 2 (float).
struct Alias {
  uint16_t table, tableStep;
  uint16_t block, blockStride;
  int width;
  bool median;  // the table holds the index, the block the length 2·index + 1
};
// Second row, channel 1: the float at 49696 + 2 = 49698 is the one at 49276 + 96 = 49372, which is
// InnerReg(1).
constexpr Alias kAliases5[] = {
    {228, 1, 97, 32, 1, false},      {49696, 2, 49276, 96, 2, false}, {50234, 2, 49332, 96, 2, false},
    {252, 1, 121, 32, 1, false},     {49808, 2, 49304, 96, 2, false}, {49816, 2, 49306, 96, 2, false},
    {49728, 2, 49284, 96, 2, false}, {49744, 2, 49288, 96, 2, false},
};
constexpr Alias kAliases7[] = {
    {224, 1, 96, 32, 1, false},      {240, 1, 100, 32, 1, true},  {304, 1, 120, 32, 1, false},
    {312, 1, 118, 32, 1, false},     {316, 1, 119, 32, 1, false}, {49688, 2, 49274, 96, 2, false},
    {49704, 2, 49278, 96, 2, false},
};

// The row rule's P factor per mm of diameter.
constexpr double kPPerMm = 3.180862562;
// The U-elbow scheme's code and the kinematic viscosity (mm²/s) of the water the meter's K3 rule reckons with, that
// of water at 20 °C.
constexpr int16_t kUElbow = 5;
constexpr double kViscosity = 1.0034;

}  // namespace

McMeterSim::McMeterSim(Series series, int com, uint8_t node, int channels, int config)
    : ModbusMeter(com, node), series_(series) {
  if (series == S::S1xx) {
    holding_ = {{0, 3},     {31, 38},   {47, 48},   {51, 52},   {55, 58},   {71, 74},   {79, 82},
                {87, 90},   {111, 114}, {131, 134}, {143, 194}, {203, 222}, {259, 264}, {269, 276},
                {295, 299}, {357, 360}, {365, 368}, {389, 390}, {393, 393}, {416, 423}, {538, 541}};
    input_ = {{12, 15}, {36, 43}, {46, 49}, {52, 59}, {210, 210}, {273, 274}, {324, 324}};
  } else {
    holding_ = {{0, 2},         {7, 35},        {78, 78},       {96, 223},      {228, 231},     {252, 255},
                {321, 328},     {346, 353},     {16384, 16384}, {16388, 16396}, {16488, 16491}, {32774, 32775},
                {49152, 49187}, {49238, 49255}, {49264, 49647}, {49696, 49703}, {49728, 49735}, {49744, 49751},
                {49808, 49823}, {50176, 50193}, {50234, 50241}, {264, 271},     {316, 319}};
    input_ = {{26, 27},       {31, 31},       {112, 115},     {16492, 16495},
              {16500, 16503}, {33138, 33145}, {49544, 49559}, {49576, 49583}};
    if (series == S::S7xx) {
      holding_.insert(holding_.end(),
                      {{36, 37}, {224, 227}, {240, 243}, {304, 319}, {49688, 49695}, {49704, 49711}, {49840, 49863}});
      input_.insert(input_.end(), {{2, 3}, {11, 12}});
    }
  }
  SetIdentification(IdentificationText(TypeCode()));
  SetConfiguration(channels, config);
  SetHolding(0, node);
  // A plain meter: K 1, P 0, a Z-scheme (the 7xx measures by chords), a 50 mm pipe, one pulse per litre.
  for (int c = 0; c < 4; ++c) {
    SetHolding16(SchemeReg(c), static_cast<int16_t>(series == S::S7xx ? 4 : 1));
    SetHoldingFloat(KReg(c), 1.0f);
    // Through the setter the diameter also becomes pipe_[c], so held and seated bore start equal
    // and the flow passes unscaled.
    SetHoldingFloat(InnerReg(c), 50.0f);
    // К1 of the U-elbow scheme; the 1xx keeps two channels side by side, so a third's К1 would be another's К2.
    if (series == S::S5xx || (series == S::S1xx && c < 2)) SetHoldingFloat(K1Reg(c), 1.0f);
  }
  for (int u = 0; u < (series == S::S5xx ? 9 : 2); ++u) SetHoldingFloat(WeightReg(u), 1000.0f);
  // In service mode, so that it takes writes.
  SetInput(series == S::S1xx ? 210 : 31, 1);
  // The 7xx links its outputs by their own settings: output 0 pulses the forward volume of beam 0.
  if (series == S::S7xx) {
    SetHolding(9, 2);
    SetHolding(36, 1);
  }
}

// Stop is called before this class's part goes: in the base destructor, virtual calls no longer
// reach the overrides here.
McMeterSim::~McMeterSim() { Stop(); }

int McMeterSim::TypeCode() const { return series_ == S::S5xx ? 9 : series_ == S::S1xx ? 14 : 19; }

uint16_t McMeterSim::KReg(int c) const {
  return static_cast<uint16_t>(series_ == S::S1xx ? 191 + 2 * c : 49296 + 96 * c);
}
// The same quantity as Dt0Reg: for the 1xx the very address, for the others an alias pair (49306 +
// 96c and 49816 + 2c). A zero-offset measurement therefore changes P in the flow rule.
uint16_t McMeterSim::PReg(int c) const {
  return static_cast<uint16_t>(series_ == S::S1xx ? 211 + 2 * c : 49306 + 96 * c);
}
uint16_t McMeterSim::InnerReg(int c) const {
  return static_cast<uint16_t>(series_ == S::S1xx ? 155 + 2 * c : 49276 + 96 * c);
}
uint16_t McMeterSim::WeightReg(int u) const {
  return static_cast<uint16_t>(series_ == S::S1xx ? 55 + 2 * u : 49152 + 2 * u);
}
uint16_t McMeterSim::SchemeReg(int c) const {
  return static_cast<uint16_t>(series_ == S::S1xx ? 113 + c : 97 + 32 * c);
}
uint16_t McMeterSim::SerialReg() const { return series_ == S::S1xx ? 389 : 32774; }
// For the 1xx c may be 0 or 1 only: K1Reg(2) would be 183, which is K2Reg(0).
uint16_t McMeterSim::K1Reg(int c) const {
  return static_cast<uint16_t>(series_ == S::S1xx ? 179 + 2 * c : 49298 + 96 * c);
}
uint16_t McMeterSim::K2Reg(int c) const {
  return static_cast<uint16_t>(series_ == S::S1xx ? 183 + 2 * c : 49300 + 96 * c);
}
uint16_t McMeterSim::K3Reg(int c) const {
  return static_cast<uint16_t>(series_ == S::S1xx ? 187 + 2 * c : 49302 + 96 * c);
}
uint16_t McMeterSim::FlowReg(int c) const {
  return static_cast<uint16_t>(series_ == S::S1xx ? 12 + 2 * c : 49576 + 2 * c);
}

void McMeterSim::SetOperatingMode(int mode) { SetInput(series_ == S::S1xx ? 210 : 31, static_cast<uint16_t>(mode)); }

void McMeterSim::SetErrorWords(uint16_t word) {
  for (int c = 0; c < (series_ == S::S1xx ? 2 : 4); ++c) SetInput(ErrorReg(c), word);
}

void McMeterSim::SetSerial(int32_t serial) { SetHoldingLong(SerialReg(), serial); }

void McMeterSim::SetConfiguration(int channels, int config) {
  const uint16_t at = series_ == S::S1xx ? 273 : 26;
  SetInput(at, static_cast<uint16_t>(channels));
  SetInput(static_cast<uint16_t>(at + 1), static_cast<uint16_t>(config));
}

void McMeterSim::FailRequest(int n, uint8_t code) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  failIn_ = n;
  failCode_ = code;
}

void McMeterSim::AllowInput(uint16_t reg, uint16_t value) {
  {
    std::lock_guard<std::mutex> lock(SlaveMutex());
    extraInputs_.push_back(reg);
  }
  SetInput(reg, value);
}

// ---------------------------------------------------------------------------------------------------- values
float McMeterSim::FloatAt(uint16_t reg) const {
  return std::bit_cast<float>(uint32_t{HoldingAt(reg)} << 16 | HoldingAt(static_cast<uint16_t>(reg + 1)));
}

void McMeterSim::PutFloat(uint16_t reg, float v) {
  const auto u = std::bit_cast<uint32_t>(v);
  PutHolding(reg, static_cast<uint16_t>(u >> 16));
  PutHolding(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(u & 0xFFFF));
}

float McMeterSim::HoldingFloat(uint16_t reg) const {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  return FloatAt(reg);
}

void McMeterSim::SetHoldingFloat(uint16_t reg, float value) {
  {
    std::lock_guard<std::mutex> lock(SlaveMutex());
    PutFloat(reg, value);
    // Follow runs before SeatLocked: a new outer diameter changes the inner one, and the pipe has
    // to take the result.
    Follow(reg, 2);
    SeatLocked();
  }
  // Retell locks SlaveMutex itself, so the block above has to release it first; one thread cannot
  // lock a std::mutex twice.
  Retell();
}

int32_t McMeterSim::HoldingLong(uint16_t reg) const {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  return static_cast<int32_t>(uint32_t{HoldingAt(reg)} << 16 | HoldingAt(static_cast<uint16_t>(reg + 1)));
}

void McMeterSim::SetHoldingLong(uint16_t reg, int32_t value) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  const auto u = static_cast<uint32_t>(value);
  PutHolding(reg, static_cast<uint16_t>(u >> 16));
  PutHolding(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(u & 0xFFFF));
}

void McMeterSim::SetHolding16(uint16_t reg, int16_t value) {
  {
    std::lock_guard<std::mutex> lock(SlaveMutex());
    PutHolding(reg, static_cast<uint16_t>(value));
    Follow(reg, 1);
    SeatLocked();
  }
  Retell();
}

void McMeterSim::SeatLocked() {
  for (int c = 0; c < 4; ++c) pipe_[c] = FloatAt(InnerReg(c));
}

void McMeterSim::SetInputFloat(uint16_t reg, float value) {
  const auto u = std::bit_cast<uint32_t>(value);
  SetInput(reg, static_cast<uint16_t>(u >> 16));
  SetInput(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(u & 0xFFFF));
}

// ---------------------------------------------------------------------------------------------------- the map
bool McMeterSim::InMap(bool holding, uint16_t reg) const {
  for (const Range& r : holding ? holding_ : input_)
    if (reg >= r.from && reg <= r.to) return true;
  if (!holding)
    for (uint16_t x : extraInputs_)
      if (x == reg) return true;
  return false;
}

uint8_t McMeterSim::Check(uint8_t fn, uint16_t start, uint16_t count) {
  // Counts requests down before looking at them: with failIn_ 3, two go on to the checks below,
  // the third gets failCode_, and the count then rests at 0. Requests that are refused below use
  // it up too.
  if (failIn_ > 0 && --failIn_ == 0) return failCode_;
  if (fn != 3 && fn != 4 && fn != 6 && fn != 16) return 2;
  const bool holding = fn != 4;
  // Counted in 32 bits: start 65535 with count 2 reaches 65536 and is refused, where a 16-bit
  // counter would wrap to register 0.
  for (uint32_t r = start; r < uint32_t{start} + count; ++r)
    if (r > 0xFFFF || !InMap(holding, static_cast<uint16_t>(r))) return 2;
  // Only a read whose addresses have all passed advances a search, so a refused one costs no poll.
  if (fn == 3) CalibrationRead(start, count);
  return 0;
}

// ---------------------------------------------------------------------------------------------------- calibration
uint16_t McMeterSim::SearchReg(int c) const {
  return static_cast<uint16_t>(series_ == S::S1xx ? 416 + c : 113 + 32 * c);
}
uint16_t McMeterSim::DelayReg(int c) const {
  return static_cast<uint16_t>(series_ == S::S1xx ? 215 + 2 * c : 49808 + 2 * c);
}
uint16_t McMeterSim::Dt0Reg(int c) const {
  return static_cast<uint16_t>(series_ == S::S1xx ? 211 + 2 * c : 49816 + 2 * c);
}
uint16_t McMeterSim::ErrorReg(int c) const { return static_cast<uint16_t>(series_ == S::S1xx ? 40 + c : 16492 + c); }
uint16_t McMeterSim::VelocityReg(int c) const {
  return static_cast<uint16_t>(series_ == S::S1xx ? 36 + 2 * c : 49552 + 2 * c);
}
uint16_t McMeterSim::SwitchReg(int c) const { return static_cast<uint16_t>(series_ == S::S1xx ? 259 + c : 252 + c); }

void McMeterSim::SetSearch(int polls, int16_t index) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  searchPolls_ = polls;
  searchIndex_ = index;
}

void McMeterSim::SetCalibrationResults(int c, float delay, float dt0) {
  if (c < 0 || c > 3) return;
  std::lock_guard<std::mutex> lock(SlaveMutex());
  delayResult_[c] = delay;
  dt0Result_[c] = dt0;
}

int McMeterSim::SearchReads(int c) const {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  return c >= 0 && c <= 3 ? searchReads_[c] : 0;
}

// Plays the progress of a frequency search, driven by reads and not by time. searchLeft_ is -1
// when idle, else the number of reads still to find a 1. With 2 polls, two reads take it to 0; the
// third finds 0, clears the search register and sets it back to -1.
void McMeterSim::CalibrationRead(uint16_t start, uint16_t count) {
  for (int c = 0; c < (series_ == S::S1xx ? 2 : 4); ++c) {
    const uint16_t r = SearchReg(c);
    if (r < start || r >= uint32_t{start} + count) continue;
    ++searchReads_[c];
    if (searchLeft_[c] < 0) continue;
    if (searchLeft_[c] > 0) {
      --searchLeft_[c];
      continue;
    }
    searchLeft_[c] = -1;
    PutHolding(r, 0);
    if (series_ != S::S1xx) {
      PutHolding(static_cast<uint16_t>(119 + 32 * c), static_cast<uint16_t>(searchIndex_));
      // The index register 119 + 32c has a table copy at 316 + c in the 7xx; for the 5xx this call
      // finds no pair and changes nothing.
      Follow(static_cast<uint16_t>(119 + 32 * c), 1);
    }
  }
}

void McMeterSim::CalibrationWrite(uint16_t start, uint16_t count) {
  const uint32_t end = uint32_t{start} + count;
  auto in = [&](uint16_t r) { return r >= start && r < end; };
  const bool one = series_ == S::S1xx;
  // The 1xx has two channels: its command registers of a third would be another's.
  for (int c = 0; c < (one ? 2 : 4); ++c) {
    if (in(SearchReg(c)) && HoldingAt(SearchReg(c)) == 1) {
      searchLeft_[c] = searchPolls_;
      searchReads_[c] = 0;
    }
    // A measurement needs both steps: 1 sets run, and the next write of another value clears it
    // and stores the result. A 0 with no 1 before it leaves the result register alone.
    auto measure = [&](uint16_t reg, bool& run, uint16_t result, float value) {
      if (!in(reg)) return;
      if (HoldingAt(reg) == 1) {
        run = true;
      } else if (run) {
        run = false;
        PutFloat(result, value);
        Follow(result, 2);
      }
    };
    measure(static_cast<uint16_t>(one ? 422 + c : 268 + c), delayRun_[c], DelayReg(c), delayResult_[c]);
    measure(static_cast<uint16_t>(one ? 420 + c : 264 + c), dt0Run_[c], Dt0Reg(c), dt0Result_[c]);
  }
}

void McMeterSim::AfterWrite(uint8_t, uint16_t start, uint16_t count) {
  // The meter answers at the network address in holding register 0 once it is written.
  if (start == 0) SetAddress(static_cast<uint8_t>(HoldingAt(0) & 0xFF));
  // Derived registers and calibration results are settled before the listener's snapshot is taken,
  // since either can change the diameter or P that the flow rule reads.
  Follow(start, count);
  CalibrationWrite(start, count);
  // The lock is held here: tell the loop through the snapshot, never calling the meter back.
  if (listener_) listener_(TransferLocked());
}

void McMeterSim::Follow(uint16_t start, uint16_t count) {
  const uint32_t end = uint32_t{start} + count;
  // An overlap test: a write of register 49697 alone touches the float at 49696, as 49698 > 49697
  // and 49696 < 49698, and then both its words are copied.
  auto touched = [&](uint32_t reg, int width) { return reg + width > start && reg < end; };
  if (series_ != S::S1xx) {
    auto follow = [&](const Alias& a) {
      for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t t = a.table + a.tableStep * c, b = a.block + a.blockStride * c;
        // The table side is looked at first, so if one range covers both places the table's value
        // wins.
        if (touched(t, a.width)) {
          for (int w = 0; w < a.width; ++w) {
            uint16_t v = HoldingAt(static_cast<uint16_t>(t + w));
            // Index 3 becomes length 7 in the block; the other direction gives (7 - 1) / 2 = 3.
            if (a.median) v = static_cast<uint16_t>(2 * v + 1);
            PutHolding(static_cast<uint16_t>(b + w), v);
          }
        } else if (touched(b, a.width)) {
          for (int w = 0; w < a.width; ++w) {
            uint16_t v = HoldingAt(static_cast<uint16_t>(b + w));
            if (a.median) v = static_cast<uint16_t>((v - 1) / 2);
            PutHolding(static_cast<uint16_t>(t + w), v);
          }
        }
      }
    };
    for (const Alias& a : kAliases5) follow(a);
    if (series_ == S::S7xx)
      for (const Alias& a : kAliases7) follow(a);
  }
  // The geometry of each channel.
  for (uint32_t c = 0; c < (series_ == S::S1xx ? 2u : 4u); ++c) {
    uint32_t circ, wall, coat = 0, outer, inner;
    if (series_ == S::S1xx) {
      circ = 143 + 2 * c, wall = 131 + 2 * c, outer = 147 + 2 * c, inner = 155 + 2 * c;
    } else {
      const uint32_t f = 49264 + 96 * c;
      circ = f, wall = f + 2, coat = f + 4, outer = f + 6, inner = f + 12;
    }
    // The flags come from the written range, before any value is derived. If circumference and
    // outer diameter are both in it, the circumference wins: the outer diameter is computed from
    // it first.
    const bool byCirc = touched(circ, 2), byOuter = touched(outer, 2);
    const bool byWall = touched(wall, 2) || (coat != 0 && touched(coat, 2));
    if (byCirc)
      PutFloat(static_cast<uint16_t>(outer),
               static_cast<float>(FloatAt(static_cast<uint16_t>(circ)) / std::numbers::pi));
    if (byOuter)
      PutFloat(static_cast<uint16_t>(circ),
               static_cast<float>(FloatAt(static_cast<uint16_t>(outer)) * std::numbers::pi));
    // A circumference of 188.4956 mm gives an outer diameter of 60; wall 4 and coating 1 leave 60
    // - 2 · 5 = 50. An inner diameter in the same write is replaced by this result, while one
    // written alone stays.
    if (byCirc || byOuter || byWall) {
      const float coating = coat != 0 ? FloatAt(static_cast<uint16_t>(coat)) : 0.0f;
      PutFloat(static_cast<uint16_t>(inner),
               FloatAt(static_cast<uint16_t>(outer)) - 2 * (FloatAt(static_cast<uint16_t>(wall)) + coating));
      // The alias pass above compared only the written range, so it misses an inner diameter
      // computed afterwards.
      if (series_ != S::S1xx) {
        // The inner diameter's table copy follows its block register.
        const uint16_t t = static_cast<uint16_t>(49696 + 2 * c);
        PutHolding(t, HoldingAt(static_cast<uint16_t>(inner)));
        PutHolding(static_cast<uint16_t>(t + 1), HoldingAt(static_cast<uint16_t>(inner + 1)));
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------- loop
void McMeterSim::SetLoopChannel(int channel, int output) {
  {
    std::lock_guard<std::mutex> lock(SlaveMutex());
    // Used as an index into pipe_, so it has to be 0 to 3; the 1xx shows a flow for 0 and 1 only.
    loopChannel_ = channel;
    loopOutput_ = output;
  }
  Retell();
}

void McMeterSim::SetTransferListener(TransferListener listener) {
  Transfer t;
  {
    std::lock_guard<std::mutex> lock(SlaveMutex());
    listener_ = std::move(listener);
    if (!listener_) return;
    // A new listener hears the present state at once. It is called under SlaveMutex, so it must
    // not call a method that locks it, such as PulseTransfer.
    t = TransferLocked();
    listener_(t);
  }
}

// From the first call on, BeforeRequest writes the flow and velocity inputs afresh, at a flow of 0
// too. The listener is not told, because a Transfer takes the flow as its argument.
void McMeterSim::SetTrueFlow(double lpm) {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  trueFlow_ = lpm;
  onLoop_ = true;
}

void McMeterSim::BeforeRequest() {
  // Off a loop the registers keep what they were given.
  if (!onLoop_) return;
  // What the meter shows of the flow through it: each channel on the loop its indicated flow (m3/h) and the
  // velocity in its pipe. The 7xx's beams all cross the loop's section; of the 5xx and 1xx only the loop's channel.
  for (int c = 0; c < (series_ == S::S1xx ? 2 : 4); ++c) {
    const bool onLoop = series_ == S::S7xx || c == loopChannel_;
    // The factor 0.06 turns l/min into m3/h: 100 l/min with relative error 0.01 and offset 2 is
    // 103, so 6.18. A true flow of exactly 0 bypasses the rule, or the offset and P would show a
    // flow in a still pipe.
    const double q =
        onLoop && trueFlow_ != 0 ? RuleLocked(c).Indicated((trueFlow_ * (1 + relative_) + offsetLpm_) * 0.06) : 0.0;
    PutInputFloatLocked(FlowReg(c), static_cast<float>(q));
    PutInputFloatLocked(VelocityReg(c), static_cast<float>(VelocityOf(q, FloatAt(InnerReg(c)))));
  }
}

void McMeterSim::PutInputFloatLocked(uint16_t reg, float value) {
  const auto u = std::bit_cast<uint32_t>(value);
  PutInput(reg, static_cast<uint16_t>(u >> 16));
  PutInput(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(u & 0xFFFF));
}

// Both rules work on the flow scaled by the bore. The elbow branch needs it above 0, for the
// division and the power, and gives 0 otherwise.
double McMeterSim::Rule::Indicated(double flow) const {
  // The sensor measures the velocity; the meter makes it a flow over the bore it holds.
  const double raw = flow * bore;
  // For D 50 without chords G is 159.04, so with K 1 and P 0.001 a raw 6 m3/h reads 5.841. The
  // result may be below 0, which TransferLocked turns into no pulses.
  if (!elbow) return k * (raw - p * g);
  // The K3 rule: Q = raw · (К1 + К2 · (R / raw)^К3).
  return raw > 0 ? raw * (k + p * std::pow(r / raw, e)) : 0.0;
}

McMeterSim::Rule McMeterSim::RuleLocked(int c) const {
  Rule rule;
  // The 7xx does not take the elbow rule even with code 5. Under that rule k and p carry К1 and
  // К2, so the two branches of Indicated read the same fields with different meanings.
  rule.elbow = series_ != S::S7xx && static_cast<int16_t>(HoldingAt(SchemeReg(c))) == kUElbow;
  rule.k = FloatAt(rule.elbow ? K1Reg(c) : KReg(c));
  rule.p = FloatAt(rule.elbow ? K2Reg(c) : PReg(c));
  rule.e = rule.elbow ? FloatAt(K3Reg(c)) : 0.0;
  const double d = FloatAt(InnerReg(c));
  // The seated diameter, against the held one: 40 held on a 50 mm pipe gives a bore of 0.64. With
  // no pipe seated (0) the division is skipped and bore keeps its default of 1.
  const double pipe = pipe_[c];
  // A bore of 0 or less is no pipe: the meter reads nothing through it.
  if (pipe > 0) rule.bore = d > 0 ? (d / pipe) * (d / pipe) : 0.0;
  const bool chord = static_cast<int16_t>(HoldingAt(SchemeReg(c))) == 4;
  rule.g = d * kPPerMm * (chord ? 0.86 : 1.0);
  // The pipe's viscous scale D² · ν / (4000 / π), litres a second, in m3/h.
  rule.r = d * d * kViscosity / 1273.23954473516 * 3.6;
  return rule;
}

void McMeterSim::SetSensorError(double relative, double offsetLpm) {
  {
    std::lock_guard<std::mutex> lock(SlaveMutex());
    relative_ = relative;
    offsetLpm_ = offsetLpm;
  }
  Retell();
}

McMeterSim::Transfer McMeterSim::TransferLocked() const {
  // A snapshot of the channel's rule, so that the loop may evaluate it on any thread.
  const Rule rule = RuleLocked(loopChannel_);
  const double weight = FloatAt(WeightReg(loopOutput_));  // pulses per cubic metre
  const double rel = relative_, off = offsetLpm_;
  // Captures copies and not this, so it needs no lock but keeps the old values after a register
  // changes; that is why changes call for a fresh Transfer.
  return [=](double lpm) {
    // 60 l/min is 3.6 m3/h; with weight 1000 and no error that gives 1000 · 3.6 / 3600 = 1 pulse a
    // second.
    const double q = rule.Indicated((lpm * (1 + rel) + off) * 0.06);  // m3/h
    return q > 0 ? weight * q / 3600 : 0.0;
  };
}

McMeterSim::Transfer McMeterSim::PulseTransfer() const {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  return TransferLocked();
}

double McMeterSim::IndicatedFlow(double lpm) const {
  const Transfer t = PulseTransfer();
  const double weight = HoldingFloat(WeightReg(loopOutput_));
  // Goes back from pulses to l/min: 1 pulse a second at weight 1000 is 60 l/min. A negative
  // indication has become 0 on the way, and the weight test keeps the division from a 0.
  return weight > 0 ? t(lpm) * 3600 / weight / 0.06 : 0;
}

void McMeterSim::Retell() {
  std::lock_guard<std::mutex> lock(SlaveMutex());
  if (listener_) listener_(TransferLocked());
}

}  // namespace stx::sim
