/*
 * Runs what the simulated electromagnetic meters share: command clearing, refusals, the network
 * address, and the way their registers turn a true flow into an indicated flow and pulses. A
 * request first brings time-dependent registers up to date in BeforeRequest, may be refused in
 * Check, and a stored write then takes effect in AfterWrite. The measuring side freezes the
 * registers and the sensor error into a Response, which feeds the flow register and is handed by
 * copy to the water loop. Public methods take the slave's mutex themselves or through the
 * accessors they call, while helpers such as LongAt, ResponseLocked and TellTransfer expect it
 * held.
 */
#include "sim/meters/electromagnetic/em_sim.h"

#include <algorithm>
#include <cstring>

#include "platform/text/codepage.h"
#include "sim/meters/electromagnetic/em_sim_internal.h"

namespace stx::sim {

namespace em {

uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace em

namespace {
constexpr uint8_t kStatus = 7;
constexpr uint8_t kReportSlaveId = 17;
constexpr uint8_t kIllegalAddress = 2;
constexpr uint8_t kDeviceFailure = 4;
constexpr uint8_t kProtectedBit = 0x10;
}  // namespace

// Register 0 starts with the node, so a later FollowAddress finds the address the engine was
// given.
EmMeterSim::EmMeterSim(int com, uint8_t node) : ModbusSlave(com, node) {
  SetHolding(0, node);
  SetRawHook([this](const Bytes& request) { return Answer(request); });
}

// The raw hook holds this, so the engine is stopped before the members the hook reads are
// destroyed.
EmMeterSim::~EmMeterSim() { Stop(); }

SimClock::time_point EmMeterSim::NowLocked() const { return time_ ? time_() : Peer::Now(); }

void EmMeterSim::SetTimeSource(TimeSource source) {
  std::lock_guard lock(SlaveMutex());
  const SimClock::time_point before = NowLocked();
  // The old source must be read before this line: the shift is the difference between both clocks
  // at the changeover. If the old one reads 10 s and the new one 100 s, a command due at 10.2 s
  // becomes due at 100.2 s.
  time_ = std::move(source);
  // What was pending keeps the time it had left, measured by the new source.
  const SimClock::duration shift = NowLocked() - before;
  // A due time of max means never; adding the shift to it would overflow.
  for (Command& c : pending_)
    if (c.due != SimClock::time_point::max()) c.due += shift;
  Shift(shift);
}

void EmMeterSim::SetNode(uint8_t node) {
  std::lock_guard lock(SlaveMutex());
  PutHolding(0, node);
  FollowAddress();
}

// An external address wins over register 0, so while one is present SetNode changes the register
// but not the address answered. The low byte alone is used.
void EmMeterSim::FollowAddress() {
  const uint16_t external = ExternalAddressNow();
  SetAddress(static_cast<uint8_t>((external != 0 ? external : HoldingAt(0)) & 0xFF));
}

void EmMeterSim::PutLong(bool holding, uint16_t reg, uint32_t value) {
  const auto hi = static_cast<uint16_t>(value >> 16), lo = static_cast<uint16_t>(value & 0xFFFF);
  if (holding) {
    PutHolding(reg, hi);
    PutHolding(static_cast<uint16_t>(reg + 1), lo);
  } else {
    PutInput(reg, hi);
    PutInput(static_cast<uint16_t>(reg + 1), lo);
  }
}

uint32_t EmMeterSim::LongAt(bool holding, uint16_t reg) const {
  const auto next = static_cast<uint16_t>(reg + 1);
  const uint32_t hi = holding ? HoldingAt(reg) : InputAt(reg);
  const uint32_t lo = holding ? HoldingAt(next) : InputAt(next);
  return hi << 16 | lo;
}

uint32_t EmMeterSim::Serial() const {
  std::lock_guard lock(SlaveMutex());
  return LongAt(true, SerialRegister());
}

void EmMeterSim::SetSerial(uint32_t serial) {
  std::lock_guard lock(SlaveMutex());
  PutLong(true, SerialRegister(), serial);
}

bool EmMeterSim::Protected() const {
  std::lock_guard lock(SlaveMutex());
  return protected_;
}

void EmMeterSim::SetProtected(bool on) {
  std::lock_guard lock(SlaveMutex());
  protected_ = on;
}

int EmMeterSim::CommandClearMs() const {
  std::lock_guard lock(SlaveMutex());
  return clearMs_;
}

// Applies to commands given from now on; those already pending keep the due time worked out when
// they were given.
void EmMeterSim::SetCommandClearMs(int ms) {
  std::lock_guard lock(SlaveMutex());
  clearMs_ = ms;
}

void EmMeterSim::Tick() {
  std::lock_guard lock(SlaveMutex());
  BeforeRequest();
}

void EmMeterSim::FinishCommands() {
  std::lock_guard lock(SlaveMutex());
  ClearDue(NowLocked(), true);
}

int EmMeterSim::CommandCount(uint16_t reg, bool coil) const {
  std::lock_guard lock(SlaveMutex());
  // The coil flag sits above the 16 address bits, so coil 3 counts under 0x10003 and holding
  // register 3 under 0x00003.
  const auto it = commandCount_.find(static_cast<uint32_t>(coil) << 16 | reg);
  return it == commandCount_.end() ? 0 : it->second;
}

bool EmMeterSim::Strict() const {
  std::lock_guard lock(SlaveMutex());
  return strict_;
}

void EmMeterSim::SetStrict(bool on) {
  std::lock_guard lock(SlaveMutex());
  strict_ = on;
}

std::string EmMeterSim::Identification() const {
  std::lock_guard lock(SlaveMutex());
  return ident_;
}

void EmMeterSim::SetIdentification(const std::string& text) {
  std::lock_guard lock(SlaveMutex());
  ident_ = text;
}

uint8_t EmMeterSim::Status() const {
  std::lock_guard lock(SlaveMutex());
  return static_cast<uint8_t>(ModelStatus() | (protected_ ? kProtectedBit : 0));
}

void EmMeterSim::SetChecksum(uint16_t reg, uint16_t value) {
  std::lock_guard lock(SlaveMutex());
  checksumReg_ = reg;
  PutInput(reg, value);
}

uint16_t EmMeterSim::ChecksumRegister() const {
  std::lock_guard lock(SlaveMutex());
  return checksumReg_;
}

void EmMeterSim::SetQmax(float m3h) { SetInputFloat(QmaxRegister(), m3h); }
float EmMeterSim::Qmax() const { return InputFloat(QmaxRegister()); }
// Once the meter is on the loop the value does not stay: SetInputLong ends in TellTransfer, which
// writes the indicated flow over it.
void EmMeterSim::SetFlow(float flow) { SetInputFloat(FlowRegister(), flow); }
float EmMeterSim::Flow() const { return InputFloat(FlowRegister()); }

float EmMeterSim::HoldingFloat(uint16_t reg) const { return em::BitsFloat(static_cast<uint32_t>(HoldingLong(reg))); }
void EmMeterSim::SetHoldingFloat(uint16_t reg, float value) {
  SetHoldingLong(reg, static_cast<int32_t>(em::FloatBits(value)));
}
float EmMeterSim::InputFloat(uint16_t reg) const { return em::BitsFloat(static_cast<uint32_t>(InputLong(reg))); }
void EmMeterSim::SetInputFloat(uint16_t reg, float value) {
  SetInputLong(reg, static_cast<int32_t>(em::FloatBits(value)));
}

int32_t EmMeterSim::HoldingLong(uint16_t reg) const {
  std::lock_guard lock(SlaveMutex());
  return static_cast<int32_t>(LongAt(true, reg));
}

void EmMeterSim::SetHoldingLong(uint16_t reg, int32_t value) {
  std::lock_guard lock(SlaveMutex());
  PutLong(true, reg, static_cast<uint32_t>(value));
  TellTransfer();
}

int32_t EmMeterSim::InputLong(uint16_t reg) const {
  std::lock_guard lock(SlaveMutex());
  return static_cast<int32_t>(LongAt(false, reg));
}

void EmMeterSim::SetInputLong(uint16_t reg, int32_t value) {
  std::lock_guard lock(SlaveMutex());
  PutLong(false, reg, static_cast<uint32_t>(value));
  // Input registers matter to the transfer too, since Qmax scales the cut-off and the range
  // bounds.
  TellTransfer();
}

// ---------------------------------------------------------------------------------------------------- water loop

double EmMeterSim::Response::Indicated(double lpm) const {
  const double raw = Raw(lpm);
  // Written as a negation so that a raw flow that is not a number also indicates nothing.
  if (!(raw > 0)) return 0;
  const double share = qmax > 0 ? raw / qmax * 100 : 0;
  if (share < cutOff) return 0;
  // Starts with the last range, which stands for a share above all bounds. The loop stops at the
  // first match, so a share on a common boundary, say 30 between 0..30 and 30..70, takes the lower
  // range.
  const Range* r = &ranges[count - 1];
  if (share < ranges[0].low) r = &ranges[0];
  for (int i = 0; i < count; ++i) {
    if (share >= ranges[i].low && share <= ranges[i].high) {
      r = &ranges[i];
      break;
    }
  }
  return r->k * raw + r->p;
}

// The weight is per litre and the flow per minute, hence the 60: 10 pulses per litre at 30 l/min
// give 5 pulses per second.
double EmMeterSim::Response::Pulses(double lpm) const {
  const double q = Indicated(lpm);
  return weight > 0 && q > 0 ? weight * q / 60 : 0;
}

EmMeterSim::Response EmMeterSim::ResponseLocked() const {
  auto floatAt = [&](bool holding, uint16_t reg) { return double(em::BitsFloat(LongAt(holding, reg))); };
  auto bound = [&](uint16_t reg) { return int{static_cast<int16_t>(HoldingAt(reg))}; };
  const OutputMap map = Output();
  const bool reverse = ReverseNow();
  Response r;
  r.weight = floatAt(true, map.weight);
  // Qmax is held in m3/h and compared in litres per minute: 6 m3/h become 100 l/min.
  r.qmax = floatAt(false, QmaxRegister()) * 1000 / 60;
  r.cutOff = HoldingAt(map.cutOff) / 10.0;
  r.relative = relative_;
  r.offset = offset_;
  // Until a diameter is written over the line pipe_ is 0 and the bore ratio stays 1. Afterwards a
  // pipe of 40 mm with 50 held gives (50 / 40)² = 1.5625 times the flow; a held diameter of 0 or
  // less gives no flow.
  if (pipe_ > 0) {
    const double d = static_cast<int16_t>(HoldingAt(map.diameter));
    r.bore = d > 0 ? (d / pipe_) * (d / pipe_) : 0;
  }
  auto pair = [&](int range, Response::Range& out) {
    // Four floats of two registers make 8 registers a range, with the reverse pair 4 after the
    // forward one. Range II in reverse thus starts at coefficients + 12.
    const auto at = static_cast<uint16_t>(map.coefficients + 8 * range + (reverse ? 4 : 0));
    out.k = floatAt(true, at);
    out.p = floatAt(true, static_cast<uint16_t>(at + 2));
  };
  pair(0, r.ranges[0]);
  if (map.bounds == 0) return r;
  int m[6];
  bool valid;
  if (map.boundariesOnly) {
    const int b1 = bound(map.bounds), b3 = bound(static_cast<uint16_t>(map.bounds + 2));
    // Two boundaries make three adjoining ranges: 3000 and 7000 give 0..30, 30..70 and 70..100
    // percent. Equal boundaries leave range II empty, and it is dropped below.
    m[0] = 0, m[1] = m[2] = b1, m[3] = m[4] = b3, m[5] = 10000;
    valid = 0 < b1 && b1 <= b3 && b3 <= 10000;
  } else {
    for (int i = 0; i < 6; ++i) m[i] = bound(static_cast<uint16_t>(map.bounds + i));
    // Neighbouring ranges may overlap, but the next must not start above the end of the one
    // before, so valid bounds leave no gap between ranges.
    valid = m[0] >= 0 && m[1] >= m[0] && m[1] >= m[2] && m[3] >= m[2] && m[3] >= m[4] && m[5] >= m[4] && m[5] <= 10000;
  }
  if (!valid) return r;
  Response::Range used[3];
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    if (m[2 * i] >= m[2 * i + 1]) continue;
    used[n].low = m[2 * i] / 100.0;
    used[n].high = m[2 * i + 1] / 100.0;
    pair(i, used[n]);
    ++n;
  }
  if (n == 0) return r;
  r.count = n;
  for (int i = 0; i < 3; ++i) r.ranges[i] = i < n ? used[i] : Response::Range{};
  return r;
}

void EmMeterSim::ShowFlow() {
  if (!onLoop_) return;
  // The factor turns litres per minute into the register's unit; with the default 0.06, 100 l/min
  // show as 6.
  const double shown = ResponseLocked().Indicated(trueFlow_) * FlowRegisterFactor();
  PutLong(false, FlowRegister(), em::FloatBits(static_cast<float>(shown)));
}

void EmMeterSim::TellTransfer(bool forced) {
  ShowFlow();
  if (!listener_) return;
  const Response r = ResponseLocked();
  // told_ tells a first call from a repeat, as last_ is a default response until then. Unchanged
  // responses are not passed on, so a write of an unrelated register does not disturb the loop.
  if (told_ && !forced && r == last_) return;
  last_ = r;
  told_ = true;
  // The listener runs with the lock held. The function it receives owns a copy of the response, so
  // it can be called later without the lock and keeps its answers when registers change.
  listener_([r](double lpm) { return r.Pulses(lpm); });
}

void EmMeterSim::SetTransferListener(TransferListener listener) {
  std::lock_guard lock(SlaveMutex());
  listener_ = std::move(listener);
  // Forced because a new listener has heard nothing yet, even if the response equals the last one
  // told.
  TellTransfer(true);
}

void EmMeterSim::SetTrueFlow(double lpm) {
  std::lock_guard lock(SlaveMutex());
  onLoop_ = true;
  trueFlow_ = lpm;
  // The listener is not told: the transfer is a function of the true flow and does not change with
  // it.
  ShowFlow();
}

void EmMeterSim::SetSensorError(double relative, double offsetLpm) {
  std::lock_guard lock(SlaveMutex());
  relative_ = relative;
  offset_ = offsetLpm;
  TellTransfer();
}

LoopMeter::Transfer EmMeterSim::PulseTransfer() const {
  std::lock_guard lock(SlaveMutex());
  const Response r = ResponseLocked();
  return [r](double lpm) { return r.Pulses(lpm); };
}

double EmMeterSim::IndicatedFlow(double lpm) const {
  std::lock_guard lock(SlaveMutex());
  return ResponseLocked().Indicated(lpm);
}

// Not limited to 0..100: an offset can make it negative and a flow above Qmax takes it past 100.
// Without a positive Qmax it is 0.
double EmMeterSim::RawShare(double lpm) const {
  std::lock_guard lock(SlaveMutex());
  const Response r = ResponseLocked();
  return r.qmax > 0 ? r.Raw(lpm) / r.qmax * 100 : 0;
}

void EmMeterSim::RetellTransfer() {
  std::lock_guard lock(SlaveMutex());
  TellTransfer();
}

// ---------------------------------------------------------------------------------------------------- requests

std::optional<Bytes> EmMeterSim::Answer(const Bytes& request) {
  // Both functions answered here consist of address and function code alone; a request of another
  // length gets no answer from this hook.
  if (request.size() != 2) return std::nullopt;
  if (request[1] == kStatus) return Bytes{Address(), kStatus, Status()};
  if (request[1] != kReportSlaveId) return std::nullopt;
  const std::string text = Utf8ToCp1251(Identification());
  Bytes reply{Address(), kReportSlaveId, 0};
  reply.insert(reply.end(), text.begin(), text.end());
  reply.push_back(0);
  // The cap keeps the byte count within its single byte, at most 250. The count covers the text
  // and its zero byte: a three-letter text gives 4.
  if (reply.size() > 253) reply.resize(253);
  reply[2] = static_cast<uint8_t>(reply.size() - 3);
  return reply;
}

void EmMeterSim::BeforeRequest() {
  const SimClock::time_point now = NowLocked();
  // Commands end first, since CommandDone may change registers; the flow is shown last, from what
  // the steps before it left.
  ClearDue(now, false);
  Refresh(now);
  ShowFlow();
}

uint8_t EmMeterSim::Check(uint8_t fn, uint16_t start, uint16_t count) {
  const bool write = fn == 5 || fn == 6 || fn == 16;
  if (strict_) {
    Bank bank = Bank::Holding;
    switch (fn) {
      case 1:
      case 5:
        bank = Bank::Coil;
        break;
      case 2:
        bank = Bank::Discrete;
        break;
      case 4:
        bank = Bank::Input;
        break;
      default:
        break;
    }
    // A count the engine refuses anyway is left to it (exception 3).
    if (count >= 1 && count <= 2000) {
      // Counts in 32 bits so that a block running past 0xFFFF is refused instead of wrapping round
      // to register 0.
      for (uint32_t reg = start; reg < uint32_t{start} + count; ++reg) {
        if (reg > 0xFFFF) return kIllegalAddress;
        const auto r = static_cast<uint16_t>(reg);
        if (bank == Bank::Input && r == checksumReg_) continue;
        if (!Known(bank, r)) return kIllegalAddress;
      }
    }
  }
  // Comes after the address check, so in strict mode a write to an unknown address answers
  // exception 2 even on a protected meter.
  if (write && protected_) return kDeviceFailure;
  // The pipe is the diameter the meter held when the line first came to write one.
  if ((fn == 6 || fn == 16) && pipe_ == 0) {
    const uint16_t d = Output().diameter;
    // The engine has not stored the write yet, so the register still holds the old diameter.
    // Standing after the refusals above, this line is not reached by a write they turn down.
    if (start <= d && d < uint32_t{start} + count) pipe_ = static_cast<int16_t>(HoldingAt(d));
  }
  return 0;
}

void EmMeterSim::AfterWrite(uint8_t fn, uint16_t start, uint16_t count) {
  const SimClock::time_point now = NowLocked();
  // A command given anew starts over; one taken back (written 0) is no longer pending and has no effect.
  auto give = [&](bool coil, uint16_t reg, bool on) {
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [&](const Command& c) { return c.coil == coil && c.reg == reg; }),
                   pending_.end());
    if (!on) return;
    ++commandCount_[static_cast<uint32_t>(coil) << 16 | reg];
    // A meter that never finishes still has the command pending: FinishCommands ends it.
    pending_.push_back(
        {coil, reg, clearMs_ < 0 ? SimClock::time_point::max() : now + std::chrono::milliseconds(clearMs_)});
  };
  // A single coil write touches no holding register, so the address and the transfer need no
  // update.
  if (fn == 5) {
    if (IsCommand(true, start)) give(true, start, CoilAt(start));
    return;
  }
  for (uint32_t reg = start; reg < uint32_t{start} + count && reg <= 0xFFFF; ++reg) {
    const auto r = static_cast<uint16_t>(reg);
    if (IsCommand(false, r)) give(false, r, HoldingAt(r) != 0);
  }
  Written(start, count);
  // A block contains register 0 only when it starts there.
  if (start == 0) FollowAddress();
  // New coefficients, pulse weight or ranges change what the meter measures from this moment on.
  TellTransfer();
}

// A command is due at its exact time: with 300 ms it still reads as set at 299 and is cleared at
// 300. With all set, commands that would never end are cleared too.
void EmMeterSim::ClearDue(SimClock::time_point now, bool all) {
  std::vector<Command> done;
  auto due = [&](const Command& c) { return all || now >= c.due; };
  for (const Command& c : pending_)
    if (due(c)) done.push_back(c);
  // Finished commands leave the list before CommandDone runs, so the model's hook no longer finds
  // them pending.
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), due), pending_.end());
  for (const Command& c : done) {
    // Read before clearing, because CommandDone needs the value the command was given.
    const uint16_t value = c.coil ? uint16_t{CoilAt(c.reg)} : HoldingAt(c.reg);
    if (c.coil)
      PutCoil(c.reg, false);
    else
      PutHolding(c.reg, 0);
    CommandDone(c.coil, c.reg, value);
  }
}

}  // namespace stx::sim
