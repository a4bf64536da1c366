/*
 * Answers Modbus RTU requests from register and coil maps held in memory. Arriving bytes gather in
 * pending_ and are cut into frames by their known length or, failing that, by the silence after
 * them. Each frame goes through Handle to Process, which checks it, logs it, offers it to the hook
 * and otherwise lets Serve build the reply; Handle then applies the requested faults and sends.
 * The maps, hook, log and fault counters share mutex_, which is not recursive, so code already
 * holding it must use the unlocked accessors.
 */
#include "sim/modbus_slave.h"

namespace stx::sim {

uint16_t ModbusCrc(const uint8_t* p, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // The low bit leaves first, and the polynomial is folded in only when that bit was 1. With n =
    // 0 the result stays at the start value 0xFFFF.
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : (crc >> 1);
  }
  return crc;
}

void AppendCrc(Bytes& frame) {
  const uint16_t crc = ModbusCrc(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
}

bool CrcOk(const Bytes& frame) {
  // At least one byte must precede the two CRC bytes; the test also keeps the subtraction below
  // from wrapping on a short frame.
  if (frame.size() < 3) return false;
  const size_t n = frame.size() - 2;
  const uint16_t crc = ModbusCrc(frame.data(), n);
  return frame[n] == (crc & 0xFF) && frame[n + 1] == (crc >> 8);
}

namespace {
// What the slave holds at an address: what was set there, else zero (or off).
template <class Map>
typename Map::mapped_type ValueAt(const Map& map, typename Map::key_type key) {
  // A lookup with find leaves the map as it is, where operator[] would insert an entry on each
  // read.
  const auto it = map.find(key);
  return it == map.end() ? typename Map::mapped_type{} : it->second;
}
}  // namespace

// The thread starts here and not in Peer's constructor, because it calls OnBytes and OnQuiet,
// which reach this class only once the Peer part is built.
ModbusSlave::ModbusSlave(int com, uint8_t address) : Peer(com), address_(address) { Start(); }

// Joins the thread while the maps and the mutex it uses still exist. Peer's destructor calls Stop
// again, which then does nothing.
ModbusSlave::~ModbusSlave() { Stop(); }

void ModbusSlave::SetHolding(uint16_t reg, uint16_t value) {
  std::lock_guard lock(mutex_);
  holding_[reg] = value;
}

void ModbusSlave::SetHoldings(uint16_t reg, const std::vector<uint16_t>& values) {
  std::lock_guard lock(mutex_);
  // The address wraps at 16 bits: two values from 65535 on land in 65535 and 0.
  for (size_t i = 0; i < values.size(); ++i) holding_[static_cast<uint16_t>(reg + i)] = values[i];
}

void ModbusSlave::SetHoldingBytes(uint16_t reg, const std::string& bytes) {
  std::vector<uint16_t> values;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    // Without the cast to uint8_t a char above 0x7F could be negative and spoil the high byte.
    // "ABC" becomes 0x4142 and 0x4300.
    const uint8_t hi = static_cast<uint8_t>(bytes[i]);
    const uint8_t lo = i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) : 0;
    values.push_back(static_cast<uint16_t>(hi << 8 | lo));
  }
  SetHoldings(reg, values);
}

uint16_t ModbusSlave::Holding(uint16_t reg) const {
  std::lock_guard lock(mutex_);
  return ValueAt(holding_, reg);
}

void ModbusSlave::SetInput(uint16_t reg, uint16_t value) {
  std::lock_guard lock(mutex_);
  input_[reg] = value;
}

uint16_t ModbusSlave::Input(uint16_t reg) const {
  std::lock_guard lock(mutex_);
  return ValueAt(input_, reg);
}

void ModbusSlave::SetCoil(uint16_t coil, bool on) {
  std::lock_guard lock(mutex_);
  coils_[coil] = on;
}

bool ModbusSlave::Coil(uint16_t coil) const {
  std::lock_guard lock(mutex_);
  return ValueAt(coils_, coil);
}

std::map<uint16_t, uint16_t> ModbusSlave::Holdings() const {
  std::lock_guard lock(mutex_);
  std::map<uint16_t, uint16_t> out;
  // Zeros are left out so that a register set to 0 compares equal to one never set.
  for (const auto& [reg, value] : holding_)
    if (value != 0) out.emplace(reg, value);
  return out;
}

std::map<uint16_t, bool> ModbusSlave::Coils() const {
  std::lock_guard lock(mutex_);
  std::map<uint16_t, bool> out;
  for (const auto& [coil, on] : coils_)
    if (on) out.emplace(coil, on);
  return out;
}

void ModbusSlave::SetDiscreteInput(uint16_t input, bool on) {
  std::lock_guard lock(mutex_);
  discrete_[input] = on;
}

bool ModbusSlave::DiscreteInput(uint16_t input) const {
  std::lock_guard lock(mutex_);
  return ValueAt(discrete_, input);
}

// These four take no lock: they are for callers that hold it already, such as the Check and
// AfterWrite hooks, where Holding or Coil would deadlock.
uint16_t ModbusSlave::HoldingAt(uint16_t reg) const { return ValueAt(holding_, reg); }
uint16_t ModbusSlave::InputAt(uint16_t reg) const { return ValueAt(input_, reg); }
bool ModbusSlave::CoilAt(uint16_t coil) const { return ValueAt(coils_, coil); }
bool ModbusSlave::DiscreteAt(uint16_t input) const { return ValueAt(discrete_, input); }

void ModbusSlave::SetLimit(uint32_t limit) {
  std::lock_guard lock(mutex_);
  limit_ = limit;
}

void ModbusSlave::SetRawHook(RawHook hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

ModbusSlave::RawHook ModbusSlave::TheRawHook() const {
  std::lock_guard lock(mutex_);
  return hook_;
}

void ModbusSlave::SetReplyDelay(int ms) { std::lock_guard lock(mutex_); delayMs_ = ms; }
void ModbusSlave::SetSilent(int count) { std::lock_guard lock(mutex_); silent_ = count; }
void ModbusSlave::SetCorruptCrc(int count) { std::lock_guard lock(mutex_); corrupt_ = count; }
void ModbusSlave::SetTruncate(size_t keep, int count) {
  std::lock_guard lock(mutex_);
  truncateKeep_ = keep;
  truncate_ = count;
}
void ModbusSlave::SetGlue(int count) { std::lock_guard lock(mutex_); glue_ = count; }
void ModbusSlave::SetLoneZero(int count) { std::lock_guard lock(mutex_); loneZero_ = count; }
void ModbusSlave::ClearFaults() {
  std::lock_guard lock(mutex_);
  // truncateKeep_ may keep its old value, as it has no effect while truncate_ is 0.
  delayMs_ = silent_ = corrupt_ = truncate_ = glue_ = loneZero_ = 0;
}

std::vector<Bytes> ModbusSlave::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t ModbusSlave::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void ModbusSlave::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// Tells whether a fault applies to this reply and uses up one count: 0 is off, 2 gives true twice,
// and a negative count never runs down. The caller holds mutex_.
bool ModbusSlave::Take(int& counter) {
  if (counter == 0) return false;
  if (counter > 0) --counter;
  return true;
}

Bytes ModbusSlave::Exception(uint8_t fn, uint8_t code) const {
  // The high bit marks the refusal: function 3 is answered as 0x83, followed by the code.
  Bytes r{Address(), static_cast<uint8_t>(fn | 0x80), code};
  AppendCrc(r);
  return r;
}

Bytes ModbusSlave::Process(const Bytes& frame) {
  // Address, function and CRC make four bytes, so Serve can read request[1] without a check of its
  // own.
  if (frame.size() < 4 || !CrcOk(frame)) return {};
  const uint8_t addr = frame[0];
  const uint8_t self = Address();
  if (addr != self && addr != 0) return {};
  const Bytes request(frame.begin(), frame.end() - 2);
  std::unique_lock lock(mutex_);
  requests_.push_back(frame);
  if (hook_) {
    // The hook runs from a copy with the lock released, so it may call locking methods such as
    // SetHolding, or even replace itself. The maps can therefore change before Serve runs.
    auto hook = hook_;
    lock.unlock();
    if (auto reply = hook(request)) {
      if (reply->empty() || addr == 0) return {};
      AppendCrc(*reply);
      return *reply;
    }
    lock.lock();
  }
  Bytes reply = Serve(request, self);
  if (addr == 0) return {};  // broadcast: carried out, never answered (not even with an exception)
  return reply;
}

Bytes ModbusSlave::Serve(const Bytes& request, uint8_t self) {
  const uint8_t fn = request[1];
  auto word = [&](size_t i) { return static_cast<uint16_t>(request[i] << 8 | request[i + 1]); };
  Bytes reply{self, fn};
  // What a device built on the engine refuses, before anything is touched: start and count of the request.
  if (fn >= 1 && fn <= 6 && request.size() == 6) {
    BeforeRequest();
    // Functions 5 and 6 carry a value in the second word, not a count. Check runs ahead of the
    // range tests below, so for the others it can be given a count of 0 or one that is too large.
    const uint16_t count = fn == 5 || fn == 6 ? 1 : word(4);
    if (const uint8_t code = Check(fn, word(2), count)) return Exception(fn, code);
  } else if (fn == 16 && request.size() >= 7) {
    BeforeRequest();
    if (const uint8_t code = Check(fn, word(2), word(4))) return Exception(fn, code);
  }
  switch (fn) {
    case 1:
    case 2: {
      if (request.size() != 6) return Exception(fn, 3);
      // In 32 bits the sum cannot wrap: start 65535 with count 2 gives 65537, which is above the
      // default limit of 65536.
      const uint32_t start = word(2), count = word(4);
      if (count < 1 || count > 2000) return Exception(fn, 3);
      if (start + count > limit_) return Exception(fn, 2);
      const auto& map = fn == 1 ? coils_ : discrete_;
      // Bits packed from the first address on, least significant bit first; unused high bits stay 0.
      reply.push_back(static_cast<uint8_t>((count + 7) / 8));
      for (uint32_t k = 0; k < count; ++k) {
        // Ten coils take two bytes; k = 9 sets bit 1 of the second.
        if (k % 8 == 0) reply.push_back(0);
        if (ValueAt(map, static_cast<uint16_t>(start + k))) reply.back() |= static_cast<uint8_t>(1u << (k % 8));
      }
      break;
    }
    case 3:
    case 4: {
      if (request.size() != 6) return Exception(fn, 3);
      const uint32_t start = word(2), count = word(4);
      if (count < 1 || count > 125) return Exception(fn, 3);
      if (start + count > limit_) return Exception(fn, 2);
      const auto& map = fn == 3 ? holding_ : input_;
      reply.push_back(static_cast<uint8_t>(2 * count));
      for (uint32_t r = start; r < start + count; ++r) {
        const uint16_t v = ValueAt(map, static_cast<uint16_t>(r));
        reply.push_back(static_cast<uint8_t>(v >> 8));
        reply.push_back(static_cast<uint8_t>(v & 0xFF));
      }
      break;
    }
    case 5: {
      if (request.size() != 6) return Exception(fn, 3);
      const uint16_t coil = word(2), value = word(4);
      if (value != 0xFF00 && value != 0x0000) return Exception(fn, 3);
      if (coil >= limit_) return Exception(fn, 2);
      coils_[coil] = value == 0xFF00;
      AfterWrite(fn, coil, 1);
      reply = request;
      break;
    }
    case 6: {
      if (request.size() != 6) return Exception(fn, 3);
      if (word(2) >= limit_) return Exception(fn, 2);
      holding_[word(2)] = word(4);
      // Called after the store, so the hook sees the new value. Whatever it changes, the reply
      // still echoes the request.
      AfterWrite(fn, word(2), 1);
      reply = request;
      break;
    }
    case 16: {
      if (request.size() < 7) return Exception(fn, 3);
      const uint32_t start = word(2), count = word(4);
      // Two registers need a byte count of 4 and 11 bytes in all. Every test comes before the
      // first store, so a refused request writes nothing.
      if (count < 1 || count > 123 || request[6] != 2 * count || request.size() != 7 + 2 * count)
        return Exception(fn, 3);
      if (start + count > limit_) return Exception(fn, 2);
      for (uint32_t i = 0; i < count; ++i) holding_[static_cast<uint16_t>(start + i)] = word(7 + 2 * i);
      AfterWrite(fn, static_cast<uint16_t>(start), static_cast<uint16_t>(count));
      // Echoes the start address and count, not the values.
      reply.insert(reply.end(), request.begin() + 2, request.begin() + 6);
      break;
    }
    default:
      return Exception(fn, 1);
  }
  AppendCrc(reply);
  return reply;
}

void ModbusSlave::Handle(const Bytes& frame) {
  Bytes reply = Process(frame);
  if (reply.empty()) return;
  int delay;
  bool silent, corrupt, truncate, glue, loneZero;
  size_t keep;
  {
    // The counters are read together under the lock, which is released before the sleep and Send
    // so that other threads are not held up. A silent reply spares the loneZero_ count but still
    // uses one of each other active fault.
    std::lock_guard lock(mutex_);
    delay = delayMs_;
    silent = Take(silent_);
    loneZero = !silent && Take(loneZero_);
    corrupt = Take(corrupt_);
    truncate = Take(truncate_);
    keep = truncateKeep_;
    glue = Take(glue_);
  }
  if (silent) return;
  if (loneZero) reply = Bytes{0};
  // The faults build on each other in this order: a lone zero is too short to corrupt, and glue
  // doubles whatever the earlier faults left.
  if (corrupt && reply.size() >= 3) reply.back() ^= 0x5A;
  if (truncate && keep < reply.size()) reply.resize(keep);
  if (glue) {
    // A vector must not insert a range of its own elements, hence the copy.
    const Bytes copy = reply;
    reply.insert(reply.end(), copy.begin(), copy.end());
  }
  SleepMs(delay);
  Send(reply);
}

namespace {

// Length of a request frame of a known function, 0 when not yet known (or never: framed by silence then).
size_t RequestLength(const Bytes& b) {
  if (b.size() < 2) return 0;
  switch (b[1]) {
    case 1: case 2: case 3: case 4: case 5: case 6: return 8;
    case 7: case 11: case 12: case 17: return 4;
    // Seven bytes up to and including the byte count, the data, then two of CRC: a byte count of 4
    // makes 13.
    case 15: case 16: return b.size() >= 7 ? 9 + size_t{b[6]} : 0;
    default: return 0;
  }
}

}  // namespace

void ModbusSlave::OnBytes(const Bytes& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  // One chunk may hold several requests, or only part of one, which then waits in pending_.
  for (;;) {
    const size_t need = RequestLength(pending_);
    if (need == 0 || pending_.size() < need) return;
    Bytes frame(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(need));
    if (!CrcOk(frame)) return;  // garbage or an unknown layout: the silence after it ends the frame
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(need));
    Handle(frame);
  }
}

// Takes all that is left as one frame, which is how functions of unknown length reach the hook.
// Process drops it if the CRC fails, and the next request starts with an empty buffer.
void ModbusSlave::OnQuiet() {
  if (pending_.empty()) return;
  Bytes frame;
  frame.swap(pending_);
  Handle(frame);
}

}  // namespace stx::sim
