/*
 * Plays a ten-channel ultrasonic flow meter on a Modbus slave. The engine's registers hold the
 * selected channel's values while the other channels' sets wait in maps, and a write of the
 * selector swaps them. BeforeRequest refreshes the clock and the indicated flow, Check judges the
 * addresses, AfterWrite works out what follows from a write, and Raw answers the functions that
 * are not register access. Methods ending in Locked expect SlaveMutex to be held; the block memory
 * has a mutex of its own. Changes to the flow calculation reach the pulse output through
 * TellTransfer.
 */
#include "sim/meters/bitbus_mass/lim_sim.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "platform/text/codepage.h"

namespace stx::sim {

namespace {

// Both ends belong to the range.
struct Range {
  uint16_t first, last;
};
// Besides judging requests, this table decides what Save copies, so a channel register added to
// the meter must be entered here to survive a change of channel.
constexpr Range kHolding[] = {{0, 3},     {5, 6},       {14, 15},     {126, 130},   {135, 136},  {139, 141},
                              {144, 147}, {150, 152},   {161, 164},   {169, 170},   {173, 192},  {197, 206},
                              {219, 225}, {2998, 2999}, {3100, 3103}, {3106, 3115}, {3250, 3251}};
constexpr Range kInput[] = {{7, 7}, {99, 99}, {136, 137}, {183, 184}, {195, 196}, {304, 304}, {719, 722}, {724, 725}};

// True when every address asked for lies in some range. Start 3 with count 3 fails at 4, which
// lies between {0, 3} and {5, 6}. The counter has 32 bits so that a request near 65535 runs past
// the end and fails instead of wrapping round to 0.
template <size_t N>
bool InMap(const Range (&map)[N], uint16_t start, uint16_t count) {
  for (uint32_t a = start; a < uint32_t{start} + count; ++a) {
    bool found = false;
    for (const Range& r : map) found = found || (a >= r.first && a <= r.last);
    if (!found) return false;
  }
  // An empty request never enters the loop, so it is turned down here.
  return count > 0;
}

constexpr uint8_t kReportSlaveId = 17;
constexpr uint8_t kBlockRead = 0x44;
constexpr uint8_t kBlockWrite = 0x45;
constexpr uint16_t kChannelReg = 127;
constexpr uint16_t kClockReg = 5;

}  // namespace

// The block memory is 10 · 61 · 2 = 1220 bytes, zeroed.
LimSim::LimSim(int com, uint8_t node) : ModbusSlave(com, node), block_(kChannels * kBlockWords * 2, 0) {
  SetRawHook([this](const Bytes& request) { return Raw(request); });
  std::lock_guard lock(SlaveMutex());
  PutHolding(0, node);
  PutHolding(2, 5);
  PutHolding(3, 10);
  PutHolding(14, 0);
  PutHolding(15, 23001);
  // Every channel as it leaves the factory: measuring, low frequency variant, a Z-scheme on a 50 mm pipe with a
  // 3.5 mm wall, phase velocity 2.7 km/s, one pulse per litre.
  for (int c = kChannels - 1; c >= 0; --c) {
    // The loop runs downwards so that channel 0 comes last: channels 9 to 1 are saved to their
    // maps, and channel 0's values stay in the engine as those of the selected channel.
    selected_ = c;
    PutHolding(126, 1);
    PutHolding(139, 0);
    PutHolding(162, 1);
    // Floats lie high word first: 50.0 is 0x42480000, so 181 takes 0x4248 and 182 takes 0.
    auto putF = [this](uint16_t reg, float f) {
      const auto u = std::bit_cast<uint32_t>(f);
      PutHolding(reg, static_cast<uint16_t>(u >> 16));
      PutHolding(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(u & 0xFFFF));
    };
    putF(140, 2.7f);
    putF(146, 2.7f);
    putF(169, 3.5f);
    // Outer 57 less twice the 3.5 wall gives the inner 50 put next, the same rule AfterWrite
    // applies.
    putF(177, 57.0f);
    putF(181, 50.0f);
    putF(203, 0.0f);
    putF(3102, 1000.0f);
    PutHolding(3100, 2);
    PutHolding(3114, 1);
    // K0 and the pipe's bore are the references FactorLocked compares against. They start equal to
    // the registers, so the factor starts at 1.
    k0_[static_cast<size_t>(c)] = 2.7f;
    pipe_[static_cast<size_t>(c)] = 50.0f;
    if (c > 0) Save(c);
  }
  selected_ = 0;
  PutHolding(kChannelReg, 0);
}

// Stops here and not in the base class, because the raw hook and the overrides use members that
// are gone once this destructor ends.
LimSim::~LimSim() { Stop(); }

std::string LimSim::IdentificationText() { return stx::sim::IdentificationText(16); }

// Tells which registers are swapped with the channel. The others, such as the address, the clock,
// the selector and input registers 7 and 99, exist once for the whole device. Save, Load and the
// per-channel accessors must agree on this split, so it is decided in this one place.
bool LimSim::ChannelBound(bool holding, uint16_t reg) {
  if (holding) return (reg >= 128 && reg <= 224 + 1) || (reg >= 3100 && reg <= 3115) || reg == 3250 || reg == 3251;
  return reg >= 136;
}

// Rebuilds channel c's maps from the engine's registers. These are the selected channel's, so c
// has to be the channel whose values are in the engine at that moment.
void LimSim::Save(int c) {
  auto& h = hold_[static_cast<size_t>(c)];
  auto& i = in_[static_cast<size_t>(c)];
  h.clear();
  i.clear();
  for (const Range& r : kHolding)
    for (uint32_t a = r.first; a <= r.last; ++a)
      if (ChannelBound(true, static_cast<uint16_t>(a)))
        h[static_cast<uint16_t>(a)] = HoldingAt(static_cast<uint16_t>(a));
  for (const Range& r : kInput)
    for (uint32_t a = r.first; a <= r.last; ++a)
      if (ChannelBound(false, static_cast<uint16_t>(a)))
        i[static_cast<uint16_t>(a)] = InputAt(static_cast<uint16_t>(a));
}

// Overwrites the engine's channel registers with c's set. Whatever was there is lost unless Save
// ran first.
void LimSim::Load(int c) {
  for (const auto& [a, v] : hold_[static_cast<size_t>(c)]) PutHolding(a, v);
  for (const auto& [a, v] : in_[static_cast<size_t>(c)]) PutInput(a, v);
}

// Gives 0 to accept or the exception code. The refused registers are holding registers, so a read
// of input registers (function 4) passes them by even when the numbers coincide.
uint8_t LimSim::Check(uint8_t fn, uint16_t start, uint16_t count) {
  if (fn != 4)
    for (uint32_t a = start; a < uint32_t{start} + count; ++a)
      if (refused_.count(static_cast<uint16_t>(a))) return 2;
  if (fn == 3 || fn == 6 || fn == 16) return InMap(kHolding, start, count) ? 0 : 2;
  if (fn == 4) return InMap(kInput, start, count) ? 0 : 2;
  return 2;
}

// Everything up to the selector acts on the channel that was selected when the request came; the
// selector is handled last. A write that covers 127 and 128 therefore leaves its value for 128
// with the old channel, which is then saved.
void LimSim::AfterWrite(uint8_t, uint16_t start, uint16_t count) {
  // The measurements: 1 starts, 0 ends a started one, 2 after an ended one gives the result; anything else (or a
  // step out of order) starts the sequence afresh.
  for (int m = 0; m < 2; ++m) {
    const auto run = static_cast<uint16_t>(3250 + m);
    if (run < start || run >= uint32_t{start} + count) continue;
    // The step is 0 at rest, 1 when started and 2 when ended. It is kept per channel, so a change
    // of channel in between does not lose it.
    int& step = calStep_[static_cast<size_t>(selected_)][static_cast<size_t>(m)];
    const uint16_t v = HoldingAt(run);
    if (v == 1) {
      step = 1;
    } else if (v == 0 && step == 1) {
      step = 2;
    } else if (v == 2 && step == 2) {
      step = 0;
      // Measurement 0 is the delay and goes to 203, measurement 1 the zero offset and goes to 201.
      // Writing 1, 0, 2 ends here; writing 1, 2 skips the end and falls to the reset below with no
      // result put.
      const auto u = std::bit_cast<uint32_t>(calResult_[static_cast<size_t>(selected_)][static_cast<size_t>(m)]);
      const auto reg = static_cast<uint16_t>(m == 0 ? 203 : 201);
      PutHolding(reg, static_cast<uint16_t>(u >> 16));
      PutHolding(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(u & 0xFFFF));
    } else {
      step = 0;
    }
  }
  // The pipe's geometry: a circumference gives the outer diameter (/ π) and an outer diameter its circumference;
  // after either, or a wall, the inner diameter is the outer one less twice the wall, but in the U-bend scheme,
  // where it is set as it is.
  const auto touched = [&](uint32_t reg) { return reg + 2 > start && reg < uint32_t{start} + count; };
  const auto floatAt = [this](uint16_t reg) {
    return std::bit_cast<float>(uint32_t{HoldingAt(reg)} << 16 | HoldingAt(static_cast<uint16_t>(reg + 1)));
  };
  const auto putFloat = [this](uint16_t reg, float f) {
    const auto u = std::bit_cast<uint32_t>(f);
    PutHolding(reg, static_cast<uint16_t>(u >> 16));
    PutHolding(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(u & 0xFFFF));
  };
  // A float fills two registers and touching either counts: a write of 176 alone gives 175 + 2 >
  // 176 and 175 < 177, so the circumference is taken as written.
  const bool byCirc = touched(175), byOuter = touched(177), byWall = touched(169);
  // The outer diameter wins when one write covers both. The order matters, as the inner diameter
  // below is worked out from the 177 just put: a circumference of 314.159 gives outer 100, and
  // with a wall of 3.5 inner 93. The reference in pipe_ stays, so the indicated flow changes with
  // the new bore.
  if (byCirc && !byOuter) putFloat(177, static_cast<float>(floatAt(175) / std::numbers::pi));
  if (byOuter) putFloat(175, static_cast<float>(floatAt(177) * std::numbers::pi));
  if ((byCirc || byOuter || byWall) && static_cast<int16_t>(HoldingAt(162)) != 5)
    putFloat(181, floatAt(177) - 2 * floatAt(169));
  // A written clock runs on from the value written.
  if (start <= kClockReg + 1 && uint32_t{start} + count > kClockReg)
    clock_.Set(uint32_t{HoldingAt(kClockReg)} << 16 | HoldingAt(kClockReg + 1));
  // The meter answers at the address in register 0 from the next request on.
  if (start == 0 && HoldingAt(0) >= 1 && HoldingAt(0) <= 247) SetAddress(static_cast<uint8_t>(HoldingAt(0)));
  // The selector is read as signed, so 0xFFFF is -1 and is refused like 10 or above.
  if (start <= kChannelReg && kChannelReg < uint32_t{start} + count) {
    const int want = static_cast<int16_t>(HoldingAt(kChannelReg));
    if (want < 0 || want >= kChannels) {
      PutHolding(kChannelReg, static_cast<uint16_t>(selected_));  // no such channel: the selector stays
    } else if (want != selected_) {
      // Save has to come before selected_ changes and Load after: the engine still holds the old
      // channel's values here.
      Save(selected_);
      selected_ = want;
      Load(selected_);
    }
  }
  TellTransfer();
}

// Answers function 17 and the two block functions; nullopt leaves a request to the engine. A block
// request is the address, the function, the word address (high byte first), the fixed byte 0x80,
// the number of words and, for a write, the data.
std::optional<Bytes> LimSim::Raw(const Bytes& q) {
  if (q.size() < 2) return std::nullopt;
  if (q[1] == kReportSlaveId) {
    const std::string text = Utf8ToCp1251(IdentificationText());
    // The closing zero byte is counted in the length, hence size + 1.
    Bytes reply{q[0], kReportSlaveId, static_cast<uint8_t>(text.size() + 1)};
    reply.insert(reply.end(), text.begin(), text.end());
    reply.push_back(0);
    return reply;
  }
  if (q[1] != kBlockRead && q[1] != kBlockWrite) return std::nullopt;
  auto exception = [&](uint8_t code) { return Bytes{q[0], static_cast<uint8_t>(q[1] | 0x80), code}; };
  if (q.size() < 6 || q[4] != 0x80) return exception(3);
  const size_t word = static_cast<size_t>(q[2] << 8 | q[3]);
  const size_t words = q[5];
  std::lock_guard lock(blockMutex_);
  if (q[1] == kBlockRead) {
    // The last word is 609: word 600 with 10 words ends exactly at byte 1220 and is answered,
    // while word 601 with 10 words gives exception 2.
    if (q.size() != 6 || words == 0 || (word + words) * 2 > block_.size()) return exception(2);
    // A cut shortens the data only when it is below what was asked: with a cut of 5 a read of 4
    // words gives 5 bytes, and a read of 2 words its full 4.
    const size_t n =
        blockCut_ >= 0 && static_cast<size_t>(blockCut_) < words * 2 ? static_cast<size_t>(blockCut_) : words * 2;
    Bytes reply{q[0], kBlockRead, static_cast<uint8_t>(n)};
    reply.insert(reply.end(), block_.begin() + static_cast<std::ptrdiff_t>(word * 2),
                 block_.begin() + static_cast<std::ptrdiff_t>(word * 2 + n));
    return reply;
  }
  // The length is checked before the range, so a frame whose data does not match its word count
  // gives exception 3 wherever it points. Nothing is copied or counted until both checks have
  // passed.
  if (q.size() != 6 + words * 2 || words == 0) return exception(3);
  if ((word + words) * 2 > block_.size()) return exception(2);
  std::copy(q.begin() + 6, q.end(), block_.begin() + static_cast<std::ptrdiff_t>(word * 2));
  ++blockWrites_;
  // The reply repeats the first six bytes without the data.
  return Bytes(q.begin(), q.begin() + 6);
}

uint16_t LimSim::ChannelHolding(int c, uint16_t reg) const {
  std::lock_guard lock(SlaveMutex());
  return HoldAtLocked(c, reg);
}

// Puts the value where channel c's registers are at present, the engine or the map. The rules of
// AfterWrite do not run: a wall set here leaves the inner diameter as it was.
void LimSim::SetChannelHolding(int c, uint16_t reg, uint16_t value) {
  {
    std::lock_guard lock(SlaveMutex());
    if (c == selected_ || !ChannelBound(true, reg))
      PutHolding(reg, value);
    else
      hold_[static_cast<size_t>(c)][reg] = value;
    TellTransfer();
  }
}

// Reads the engine for the selected channel and for device registers, otherwise c's map. A
// register missing from the map reads 0 and is not added to it.
uint16_t LimSim::HoldAtLocked(int c, uint16_t reg) const {
  if (c == selected_ || !ChannelBound(true, reg)) return HoldingAt(reg);
  const auto& h = hold_[static_cast<size_t>(c)];
  const auto it = h.find(reg);
  return it == h.end() ? uint16_t{0} : it->second;
}

float LimSim::FloatAtLocked(int c, uint16_t reg) const {
  return std::bit_cast<float>(uint32_t{HoldAtLocked(c, reg)} << 16 | HoldAtLocked(c, static_cast<uint16_t>(reg + 1)));
}

float LimSim::ChannelFloat(int c, uint16_t reg) const {
  std::lock_guard lock(SlaveMutex());
  return FloatAtLocked(c, reg);
}

void LimSim::SetChannelFloat(int c, uint16_t reg, float value) {
  const auto u = std::bit_cast<uint32_t>(value);
  // A diameter given here moves the reference too, so the meter reads true with it. One written
  // over the line changes the register alone and shifts the reading. The lock is let go before
  // SetChannelHolding takes it.
  if (reg == 181 && c >= 0 && c < kChannels) {
    // An inner diameter the test gives is the pipe's the channel sits on.
    std::lock_guard lock(SlaveMutex());
    pipe_[static_cast<size_t>(c)] = value;
  }
  SetChannelHolding(c, reg, static_cast<uint16_t>(u >> 16));
  SetChannelHolding(c, static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(u & 0xFFFF));
}

uint16_t LimSim::ChannelInput(int c, uint16_t reg) const {
  std::lock_guard lock(SlaveMutex());
  if (c == selected_ || !ChannelBound(false, reg)) return InputAt(reg);
  const auto& i = in_[static_cast<size_t>(c)];
  const auto it = i.find(reg);
  return it == i.end() ? uint16_t{0} : it->second;
}

void LimSim::SetChannelInput(int c, uint16_t reg, uint16_t value) {
  std::lock_guard lock(SlaveMutex());
  PutChannelInputLocked(c, reg, value);
}

// The counterpart of HoldAtLocked for writing input registers: the caller holds the lock.
void LimSim::PutChannelInputLocked(int c, uint16_t reg, uint16_t value) {
  if (c == selected_ || !ChannelBound(false, reg))
    PutInput(reg, value);
  else
    in_[static_cast<size_t>(c)][reg] = value;
}

void LimSim::PutChannelInputFloatLocked(int c, uint16_t reg, float value) {
  const auto u = std::bit_cast<uint32_t>(value);
  PutChannelInputLocked(c, reg, static_cast<uint16_t>(u >> 16));
  PutChannelInputLocked(c, static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(u & 0xFFFF));
}

void LimSim::SetChannelInputFloat(int c, uint16_t reg, float value) {
  std::lock_guard lock(SlaveMutex());
  PutChannelInputFloatLocked(c, reg, value);
}

void LimSim::SetCalibrationResults(int c, float delay, float dt0) {
  std::lock_guard lock(SlaveMutex());
  if (c < 0 || c >= kChannels) return;
  // The order of the pair is the measurement index AfterWrite uses.
  calResult_[static_cast<size_t>(c)] = {delay, dt0};
}

// The clock is asked directly, since its registers are brought up to date only when a request
// comes in. Other values are joined from two registers, high word first.
int32_t LimSim::HoldingLong(uint16_t reg) const {
  if (reg == kClockReg) {
    std::lock_guard lock(SlaveMutex());
    return static_cast<int32_t>(clock_.Value());
  }
  return static_cast<int32_t>(uint32_t{Holding(reg)} << 16 | Holding(static_cast<uint16_t>(reg + 1)));
}

void LimSim::SetHoldingLong(uint16_t reg, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  if (reg == kClockReg) {
    // A clock set by hand reads the value set: the computer's time as the meter sees it stands still until
    // HoldLocalTime lets it run.
    std::lock_guard lock(SlaveMutex());
    clock_.Hold(DeviceClock::LocalSeconds());
    clock_.Set(u);
    return;
  }
  SetHoldings(reg, {static_cast<uint16_t>(u >> 16), static_cast<uint16_t>(u & 0xFFFF)});
}

int LimSim::Selected() const {
  std::lock_guard lock(SlaveMutex());
  return selected_;
}

// Word addresses count pairs of bytes: word 61 is byte 122, where the second channel's block
// begins. A request outside the memory gives an empty vector.
std::vector<uint8_t> LimSim::Block(int wordAddress, int bytes) const {
  std::lock_guard lock(blockMutex_);
  const auto from = static_cast<size_t>(wordAddress) * 2;
  if (wordAddress < 0 || bytes < 0 || from + static_cast<size_t>(bytes) > block_.size()) return {};
  return std::vector<uint8_t>(block_.begin() + static_cast<std::ptrdiff_t>(from),
                              block_.begin() + static_cast<std::ptrdiff_t>(from + static_cast<size_t>(bytes)));
}

// Data that would not fit is dropped whole. Block writes made here are not counted in
// blockWrites_.
void LimSim::SetBlock(int wordAddress, const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(blockMutex_);
  const auto from = static_cast<size_t>(wordAddress) * 2;
  if (wordAddress < 0 || from + bytes.size() > block_.size()) return;
  std::copy(bytes.begin(), bytes.end(), block_.begin() + static_cast<std::ptrdiff_t>(from));
}

// Replaces the whole set; an empty one ends the refusals.
void LimSim::SetRefused(std::set<uint16_t> regs) {
  std::lock_guard lock(SlaveMutex());
  refused_ = std::move(regs);
}

void LimSim::SetBlockReplyCut(int bytes) {
  std::lock_guard lock(blockMutex_);
  blockCut_ = bytes;
}

size_t LimSim::BlockWrites() const {
  std::lock_guard lock(blockMutex_);
  return blockWrites_;
}

void LimSim::SetLoopChannel(int c) {
  std::lock_guard lock(SlaveMutex());
  if (c >= 0 && c < kChannels) loopChannel_ = c;
  TellTransfer();
}

void LimSim::SetSoundSpeed(double kms) {
  std::lock_guard lock(SlaveMutex());
  soundSpeed_ = kms;
  TellTransfer();
}

// With the sound speed at 1.4823 and K0 at 2.7, writing K = 3.0 gives √(6.803 / 5.093), about
// 1.156. An inner diameter of 40 held on a 50 mm pipe gives a bore factor of 0.64, and both
// together about 0.74.
double LimSim::FactorLocked() const {
  const int c = loopChannel_;
  // Variant 1 takes its phase velocity from 146, any other value from 140.
  const auto v = static_cast<int16_t>(HoldAtLocked(c, 139));
  const double k = FloatAtLocked(c, static_cast<uint16_t>(v == 1 ? 146 : 140));
  const double k0 = k0_[static_cast<size_t>(c)];
  const double cs = soundSpeed_;
  // The flow the meter indicates grows with the root of K² − c², which a K at or below c does not have.
  const double base = k0 * k0 - cs * cs, now = k * k - cs * cs;
  // The meter makes the velocity it measures a flow over the bore it holds.
  const double d = FloatAtLocked(c, 181), pipe = pipe_[static_cast<size_t>(c)];
  // A bore of 0 or less is no pipe: the meter reads nothing through it.
  const double bore = pipe > 0 ? (d > 0 ? (d / pipe) * (d / pipe) : 0.0) : 1.0;
  return base <= 0 || now <= 0 ? 0.0 : std::sqrt(now / base) * bore;
}

// The function gives pulses per second for a true flow in l/min. It carries copies of its numbers,
// so it stays usable without the lock, but it does not follow later changes: TellTransfer has to
// hand out a new one.
LoopMeter::Transfer LimSim::TransferLocked() const {
  const double factor = FactorLocked();
  const double perM3 = FloatAtLocked(loopChannel_, 3102);
  const double rel = relative_, off = offset_;
  return [factor, perM3, rel, off](double lpm) {
    const double q = (lpm * (1 + rel) + off) * factor;
    // Pulses per m3 become pulses per litre, and minutes become seconds: 1000 per m3 at 60 l/min
    // is 1 pulse per second. Zero or reverse flow gives none.
    return q > 0 ? perM3 / 1000.0 * q / 60.0 : 0.0;
  };
}

// The listener is called while the caller holds SlaveMutex.
void LimSim::TellTransfer() {
  if (listener_) listener_(TransferLocked());
}

LoopMeter::Transfer LimSim::PulseTransfer() const {
  std::lock_guard lock(SlaveMutex());
  return TransferLocked();
}

// A new listener hears the present function at once, without waiting for the next change.
void LimSim::SetTransferListener(TransferListener listener) {
  std::lock_guard lock(SlaveMutex());
  listener_ = std::move(listener);
  TellTransfer();
}

// The listener is not told, because the flow is the argument of the function it already has. From
// the first call on, BeforeRequest keeps the flow registers up to date.
void LimSim::SetTrueFlow(double lpm) {
  std::lock_guard lock(SlaveMutex());
  trueFlow_ = lpm;
  onLoop_ = true;
}

void LimSim::SetClockOffset(int32_t seconds) {
  std::lock_guard lock(SlaveMutex());
  clock_.SetOffset(seconds);
}

int32_t LimSim::ClockOffset() const {
  std::lock_guard lock(SlaveMutex());
  return clock_.Offset();
}

void LimSim::HoldLocalTime(std::optional<int64_t> seconds) {
  std::lock_guard lock(SlaveMutex());
  clock_.Hold(seconds);
}

// Fills the registers before the request is answered, so a read sees the present time and flow.
void LimSim::BeforeRequest() {
  const uint32_t u = clock_.Value();
  PutHolding(kClockReg, static_cast<uint16_t>(u >> 16));
  PutHolding(kClockReg + 1, static_cast<uint16_t>(u & 0xFFFF));
  // The loop's channel shows its indicated flow (m3/h) and the velocity in its pipe (inner diameter, holding 181);
  // off a loop the registers keep what they were given.
  if (!onLoop_) return;
  const int c = loopChannel_;
  // 0.06 turns l/min into m3/h: 100 l/min is 6. A true flow of exactly 0 shows 0, without the
  // sensor's offset.
  const double q = trueFlow_ != 0 ? (trueFlow_ * (1 + relative_) + offset_) * FactorLocked() * 0.06 : 0.0;
  PutChannelInputFloatLocked(c, 719, static_cast<float>(q));
  PutChannelInputFloatLocked(c, 721, static_cast<float>(VelocityOf(q, FloatAtLocked(c, 181))));
}

// The relative error applies first: 0.02 and 0.5 make 102.5 of a true 100 l/min.
void LimSim::SetSensorError(double relative, double offsetLpm) {
  std::lock_guard lock(SlaveMutex());
  relative_ = relative;
  offset_ = offsetLpm;
  TellTransfer();
}

}  // namespace stx::sim
