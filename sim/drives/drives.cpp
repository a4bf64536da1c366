/*
 * Plays the drive end of three serial protocols, each in front of a simulated pump. The two ASCII
 * converters gather chunks in pending_, cut whole frames out of them, and check and carry out each
 * one; fault counters may then replace, spoil or drop the answer. The Modbus converter looks at a
 * request in a hook before the engine handles it, keeps its own copy of control word and
 * reference, and refreshes the actual-frequency register. Commands end in PumpMotor, which works
 * out output and flow from its settings and tells its listener. The mutexes are not recursive, so
 * calls that lock again must come after the lock is released.
 */
#include "sim/drives/drives.h"

#include <bit>
#include <cmath>
#include <cstdio>

namespace stx::sim {

namespace {

constexpr uint8_t kSTX = 2, kACK = 6, kNAK = 21, kCR = 13;

// The mask keeps the low byte, which makes this the modulo 256 of an additive check: 0x1F3 gives
// "F3".
std::string Hex2(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFFu);
  return buf;
}

std::string Hex8(uint32_t v) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(v));
  return buf;
}

// Pads with zeros up to width but never cuts: 2550 at width 8 gives "00002550", a longer number
// stays longer.
std::string Dec(long long v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", width, v);
  return buf;
}

// False for an empty string too, so text that passes has at least one digit and std::stoi will not
// throw for want of a number.
bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// ---------------------------------------------------------------------------------------------------- pump

double PumpMotor::FlowAt(double hz, double c, double beta) {
  // Written as a negation so that NaN is caught along with zero and negative frequencies, before
  // the square root.
  if (!(hz > 0)) return 0;
  // With the default c = 10 and beta = 3.7, 25 Hz gives 10 * (5 - 3.7) = 13, and nothing flows up
  // to 13.69 Hz.
  const double d = std::sqrt(hz) - beta;
  return d > 0 ? c * d : 0;
}

void PumpMotor::SetFlowModel(double c, double beta) {
  {
    std::lock_guard lock(mutex_);
    c_ = c;
    beta_ = beta;
  }
  // Called after the block has released mutex_, since Notify locks it again; inside the block it
  // would deadlock. The other setters keep the same order.
  Notify();
}

void PumpMotor::SetOutputOffset(double hz) {
  {
    std::lock_guard lock(mutex_);
    offset_ = hz;
  }
  Notify();
}

void PumpMotor::SetRunning(bool on) {
  {
    std::lock_guard lock(mutex_);
    // A repeated command returns here, so the listener is not called when nothing changed.
    if (running_ == on) return;
    running_ = on;
  }
  Notify();
}

void PumpMotor::SetFrequency(double hz) {
  {
    std::lock_guard lock(mutex_);
    if (setHz_ == hz) return;
    setHz_ = hz;
  }
  Notify();
}

void PumpMotor::SetListener(Listener listener) {
  {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
  }
  Notify();
}

bool PumpMotor::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

// A getter despite its name: the set frequency without the offset, also while the pump stands
// still.
double PumpMotor::SetHz() const {
  std::lock_guard lock(mutex_);
  return setHz_;
}

double PumpMotor::OutputHz() const {
  std::lock_guard lock(mutex_);
  return running_ ? setHz_ + offset_ : 0;
}

double PumpMotor::Flow() const {
  std::lock_guard lock(mutex_);
  return running_ ? FlowAt(setHz_ + offset_, c_, beta_) : 0;
}

// Takes the listener and both values under one lock, so they belong together, then calls the copy
// unlocked. A listener may therefore call the getters or replace itself without deadlocking.
void PumpMotor::Notify() {
  Listener listener;
  double out, flow;
  {
    std::lock_guard lock(mutex_);
    listener = listener_;
    out = running_ ? setHz_ + offset_ : 0;
    flow = running_ ? FlowAt(out, c_, beta_) : 0;
  }
  if (listener) listener(out, flow);
}

namespace {

// The frames that begin with `start` and end with CR, each without its two ends, taken out of what has arrived: bytes
// before a start are line noise and dropped, an unfinished frame waits for the rest.
std::vector<std::string> TakeFrames(std::string& pending, char start) {
  std::vector<std::string> frames;
  for (;;) {
    const size_t begin = pending.find(start);
    if (begin == std::string::npos) {
      pending.clear();
      return frames;
    }
    // The search runs from the first start byte, so a second start before the CR stays inside the
    // frame and does not begin a new one.
    const size_t end = pending.find(static_cast<char>(kCR), begin);
    if (end == std::string::npos) {
      pending.erase(0, begin);
      return frames;
    }
    frames.push_back(pending.substr(begin + 1, end - begin - 1));
    pending.erase(0, end + 1);
  }
}

}  // namespace

// Decides whether a fault hits this time. Zero means no, a negative count means yes and is not
// used up, a positive one is lowered by one: 2 yields true, true, false. A failed exchange reloads
// v, so a count set meanwhile from another thread is respected rather than overwritten.
bool AsciiFaults::Take(std::atomic<int>& counter) {
  int v = counter.load();
  while (v != 0) {
    if (v < 0) return true;
    if (counter.compare_exchange_weak(v, v - 1)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------- pDrive

PDriveSim::PDriveSim(int com, int address) : Peer(com), address_(address) { Start(); }

// Stop is called here, while the members and the OnBytes override still exist; by the time the
// base destructor runs they are gone.
PDriveSim::~PDriveSim() { Stop(); }

void PDriveSim::SetLocal(bool a001, bool a002, bool status) {
  localA001_ = a001;
  localA002_ = a002;
  localStatus_ = status;
}

void PDriveSim::SetRefuseSwitch(int n) { refuseSwitch_ = n; }

void PDriveSim::SetRefuseFrequency(int n) { refuseFrequency_ = n; }

void PDriveSim::ClearFaults() {
  faults_.Clear();
  refuseSwitch_ = 0;
  refuseFrequency_ = 0;
}

std::vector<std::string> PDriveSim::Frames() const {
  std::lock_guard lock(framesMutex_);
  return frames_;
}

void PDriveSim::ClearFrames() {
  std::lock_guard lock(framesMutex_);
  frames_.clear();
}

void PDriveSim::OnBytes(const Bytes& chunk) {
  pending_.append(chunk.begin(), chunk.end());
  for (const std::string& frame : TakeFrames(pending_, static_cast<char>(kSTX))) Handle(frame);
}

void PDriveSim::Handle(const std::string& frame) {
  {
    std::lock_guard lock(framesMutex_);
    // Recorded before any check, so the list also holds frames for other addresses and frames with
    // a wrong check.
    frames_.push_back(frame);
  }
  Bytes answer = Answer(frame);
  // An empty answer means the frame was for another address; it skips Reply and so uses up no
  // fault count.
  if (!answer.empty()) Reply(std::move(answer));
}

namespace {

// STX, the body, its XOR check in two hex digits, CR.
Bytes PDriveFramed(const std::string& body) {
  uint8_t x = 0;
  for (char c : body) x ^= static_cast<uint8_t>(c);
  Bytes out{kSTX};
  for (char c : body) out.push_back(static_cast<uint8_t>(c));
  for (char c : Hex2(x)) out.push_back(static_cast<uint8_t>(c));
  out.push_back(kCR);
  return out;
}

}  // namespace

Bytes PDriveSim::Answer(const std::string& frame) {
  const std::string addr = Dec(address_, 2);
  auto ack = [&] { return PDriveFramed(addr + static_cast<char>(kACK)); };
  auto nak = [&] { return PDriveFramed(addr + static_cast<char>(kNAK) + "00"); };
  // The shortest frame is address, two command digits and two check digits. The substr calls below
  // rely on this length.
  if (frame.size() < addr.size() + 4 || frame.compare(0, addr.size(), addr) != 0) return {};  // another address
  const std::string body = frame.substr(0, frame.size() - 2);
  // The check covers the address as well: a start at address 1 has the body "01001", whose XOR is
  // 0x30, so the frame is "0100130".
  uint8_t x = 0;
  for (char c : body) x ^= static_cast<uint8_t>(c);
  if (frame.substr(frame.size() - 2) != Hex2(x)) return nak();
  const std::string n = body.substr(addr.size(), 2);
  const std::string t = body.substr(addr.size() + 2);
  if (!AllDigits(n)) return nak();
  switch (std::stoi(n)) {
    case 6: {
      // Follows STX, two address digits and ACK, so data[7] is byte 11 of the answer, counted from
      // 0.
      std::string data = "00000000";
      if (t == "A001")
        data[7] = localA001_ ? '1' : '3';
      else if (t == "A002")
        data[7] = localA002_ ? '1' : '3';
      else if (t == "F001")
        data = Dec(std::llround(motor_.SetHz() * 100), 8);
      else
        return nak();
      return PDriveFramed(addr + static_cast<char>(kACK) + data);
    }
    case 3: {
      // The fill begins at byte 11, after STX, address and eight frequency digits, hence the
      // subtraction in the indices. With check and CR the answer comes to 1 + 2 + 8 + 96 + 2 + 1 =
      // 110 bytes.
      std::string fill(96, '0');
      fill[26 - 11] = motor_.Running() ? '1' : '0';
      fill[34 - 11] = localStatus_ ? '1' : '0';
      return PDriveFramed(addr + Dec(std::llround(motor_.OutputHz() * 100), 8) + fill);
    }
    case 0: {
      if (t != "1" && t != "0") return nak();
      // Comes after the text check, so a malformed command does not use up a planned refusal.
      if (AsciiFaults::Take(refuseSwitch_)) return PDriveFramed(addr + "E1");
      motor_.SetRunning(t == "1");
      return ack();
    }
    case 1: {
      // Take stands last in the condition for its side effect: only a well-formed frequency counts
      // as refused. "002550" sets 25.5 Hz.
      if (t.size() != 6 || !AllDigits(t) || AsciiFaults::Take(refuseFrequency_)) return nak();
      motor_.SetFrequency(std::stoi(t) / 100.0);
      return ack();
    }
    default:
      return nak();
  }
}

// Runs after Answer has carried out the command, so a silenced or spoilt start still starts the
// pump. Silence is tested first and leaves the other counters untouched.
void PDriveSim::Reply(Bytes answer) {
  if (AsciiFaults::Take(faults_.silent)) return;
  if (AsciiFaults::Take(faults_.nak)) answer = PDriveFramed(Dec(address_, 2) + static_cast<char>(kNAK) + "00");
  if (AsciiFaults::Take(faults_.wrongLength) && !answer.empty()) answer.pop_back();
  // In a whole answer the third byte from the end is the first check digit; "G" is no hex digit,
  // so it cannot match by chance.
  if (AsciiFaults::Take(faults_.badCheck) && answer.size() >= 3) answer[answer.size() - 3] = 'G';
  Send(answer);
}

// ---------------------------------------------------------------------------------------------------- ABB

AbbSim::AbbSim(int com, uint8_t address, double fmax) : ModbusSlave(com, address), fmax_(fmax) {
  SetRawHook([this](const Bytes& request) { return Hook(request); });
  Refresh();
}

AbbSim::~AbbSim() { Stop(); }

double AbbSim::Fmax() const { return fmax_; }

void AbbSim::SetState(uint16_t controlWord, uint16_t reference) {
  // One call fills both registers because the reference follows directly on the control word. The
  // copies set below are what Refresh reads, so both must be changed together.
  SetHoldings(kControlWord, {controlWord, reference});
  {
    std::lock_guard lock(writesMutex_);
    control_ = controlWord;
    reference_ = reference;
  }
  Refresh();
}

void AbbSim::SetExceptions(int n) { exceptions_ = n; }

std::vector<AbbSim::Write> AbbSim::Writes() const {
  std::lock_guard lock(writesMutex_);
  return writes_;
}

void AbbSim::ClearWrites() {
  std::lock_guard lock(writesMutex_);
  writes_.clear();
}

std::optional<Bytes> AbbSim::Hook(const Bytes& request) {
  if (request.size() < 2) return std::nullopt;
  const uint8_t fn = request[1];
  {
    int v = exceptions_.load();
    while (v != 0) {
      // Counts as AsciiFaults::Take does. Returning here leaves the request unapplied and
      // unrecorded; the reply repeats the function code with its top bit set, so 6 becomes 0x86.
      if (v < 0 || exceptions_.compare_exchange_weak(v, v - 1))
        return Bytes{request[0], static_cast<uint8_t>(fn | 0x80), 4};
    }
  }
  // Registers travel high byte first.
  auto word = [&](size_t i) { return static_cast<uint16_t>(request[i] << 8 | request[i + 1]); };
  const auto now = SimClock::now();
  if (fn == 6 && request.size() == 6) {
    // Apply locks writesMutex_ itself, so it has to finish before the lock on the next line.
    Apply(word(2), word(4));
    std::lock_guard lock(writesMutex_);
    writes_.push_back({now, word(2), word(4)});
  } else if (fn == 16 && request.size() >= 7) {
    const uint16_t start = word(2), count = word(4);
    // Values start at byte 7, after address, function, start, count and a byte count. Two
    // registers need exactly 11 bytes; any other length is neither applied nor recorded here.
    if (request.size() == 7u + 2u * count) {
      for (uint16_t i = 0; i < count; ++i) {
        const uint16_t value = word(7 + 2 * i);
        Apply(static_cast<uint16_t>(start + i), value);
        std::lock_guard lock(writesMutex_);
        writes_.push_back({now, static_cast<uint16_t>(start + i), value});
      }
    }
  }
  // Done for reads as well, so an offset given to the motor since the last request is in the
  // register before the engine answers.
  Refresh();
  return std::nullopt;  // the engine answers and stores the registers
}

void AbbSim::Apply(uint16_t reg, uint16_t value) {
  std::lock_guard lock(writesMutex_);
  if (reg == kControlWord) control_ = value;
  if (reg == kReference) reference_ = value;
}

void AbbSim::Refresh() {
  uint16_t control, reference;
  {
    std::lock_guard lock(writesMutex_);
    control = control_;
    reference = reference_;
  }
  // Bits 4 and 7 and the high byte are ignored: 0x047F runs the drive, 0x047E stops it.
  motor_.SetRunning((control & 0x6F) == 0x6F);
  // The reference is signed: with fmax 50, 10000 gives 25 Hz and register value 250, while -10000
  // gives -25 Hz, stored as 0xFF06, and no flow.
  motor_.SetFrequency(static_cast<int16_t>(reference) * fmax_ / 20000);
  SetHolding(kActualFreq, static_cast<uint16_t>(std::lround(motor_.OutputHz() * 10)));
}

// ---------------------------------------------------------------------------------------------------- VLT 6000

VltSim::VltSim(int com, int address, float fmax) : Peer(com), address_(address), fmax_(fmax) { Start(); }

VltSim::~VltSim() { Stop(); }

// Leaves the motor as it is; the new maximum scales only references written afterwards.
void VltSim::SetFmax(float fmax) {
  std::lock_guard lock(mutex_);
  fmax_ = fmax;
}

void VltSim::SetIdentification(const std::string& answer) {
  std::lock_guard lock(mutex_);
  ident_ = answer;
}

void VltSim::SetRefuseFrequencyRead(int n) { refuseRead_ = n; }

void VltSim::SetRefuseReference(int n) { refuseReference_ = n; }

void VltSim::ClearFaults() {
  faults_.Clear();
  refuseRead_ = 0;
  refuseReference_ = 0;
}

std::vector<std::string> VltSim::Telegrams() const {
  std::lock_guard lock(mutex_);
  return telegrams_;
}

void VltSim::ClearTelegrams() {
  std::lock_guard lock(mutex_);
  telegrams_.clear();
}

void VltSim::OnBytes(const Bytes& chunk) {
  pending_.append(chunk.begin(), chunk.end());
  for (const std::string& telegram : TakeFrames(pending_, '>')) Handle(telegram);
}

std::string VltSim::AddressText() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(address_));
  return buf;
}

// The sum covers the address and data but not the first character: an acknowledgement from address
// 1 sums to 0x30 + 0x31 and reads "A0161" before the CR.
std::string VltSim::Framed(char first, const std::string& data) const {
  const std::string body = AddressText() + data;
  unsigned sum = 0;
  for (char c : body) sum += static_cast<uint8_t>(c);
  return first + body + Hex2(sum) + static_cast<char>(kCR);
}

// Carries no check digits: address 1 refuses with "N01" and CR.
std::string VltSim::Refusal() const {
  std::string out(1, 'N');
  out.append(AddressText());
  out.push_back(static_cast<char>(kCR));
  return out;
}

void VltSim::Handle(const std::string& telegram) {
  {
    std::lock_guard lock(mutex_);
    telegrams_.push_back(telegram);
  }
  std::string answer = Answer(telegram);
  if (answer.empty()) return;
  // The telegram has already taken effect by now, so these faults touch the answer alone.
  if (AsciiFaults::Take(faults_.silent)) return;
  if (AsciiFaults::Take(faults_.nak)) answer = Refusal();
  if (AsciiFaults::Take(faults_.wrongLength)) answer.pop_back();
  if (AsciiFaults::Take(faults_.badCheck) && answer.size() >= 3) answer[answer.size() - 3] = 'G';
  Send(ToBytes(answer));
}

std::string VltSim::Answer(const std::string& text) {
  const std::string addr = AddressText();
  if (text.size() < addr.size() + 2 || text.compare(0, addr.size(), addr) != 0) return {};  // another address
  const std::string body = text.substr(0, text.size() - 2);
  unsigned sum = 0;
  for (char c : body) sum += static_cast<uint8_t>(c);
  const std::string refuse = Refusal();
  if (text.substr(text.size() - 2) != Hex2(sum)) return refuse;
  const std::string t = body.substr(addr.size());
  // Sends the bit pattern of the single, not its decimal value: 50 becomes "42480000".
  auto value = [&](float v) { return Framed('A', Hex8(std::bit_cast<uint32_t>(v))); };
  // Copied under a short lock that ends before the branches below, one of which locks mutex_
  // again.
  float fmax;
  {
    std::lock_guard lock(mutex_);
    fmax = fmax_;
    // The identification goes out without address or check, just the text and CR.
    if (t == "F") return ident_ + static_cast<char>(kCR);
  }
  if (t == "110303") {
    if (AsciiFaults::Take(refuseRead_)) return refuse;
    return value(static_cast<float>(motor_.OutputHz()));
  }
  if (t == "150C02") return value(fmax);
  if (t == "130003") {
    std::lock_guard lock(mutex_);
    return value(reference_);
  }
  if (t == "72040401" || t == "72040400") {
    motor_.SetRunning(t.back() == '1');
    return Framed('A', "");
  }
  // Allows one to eight digits after the prefix, so the bits fit in 32; fewer digits count as the
  // low end of the word.
  if (t.size() > 6 && t.size() <= 14 && t.compare(0, 6, "720300") == 0) {
    const std::string hex = t.substr(6);
    uint32_t bits = 0;
    for (char c : hex) {
      // Lower-case hex digits are refused.
      const int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0) return refuse;
      bits = bits << 4 | static_cast<uint32_t>(d);
    }
    const float reference = std::bit_cast<float>(bits);
    // Tested once the digits have proved valid, and before anything is stored, so a refusal keeps
    // both the old reference and the old frequency.
    if (AsciiFaults::Take(refuseReference_)) return refuse;
    {
      std::lock_guard lock(mutex_);
      reference_ = reference;
    }
    // With fmax 50, the bits 46000000 are 8192, half of 16384, and set 25 Hz.
    motor_.SetFrequency(reference * fmax / 16384);
    return Framed('A', "");
  }
  return refuse;
}

}  // namespace stx::sim
