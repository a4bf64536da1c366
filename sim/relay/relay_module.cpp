/*
 * Acts as a relay module that answers framed requests on the peer's thread. OnBytes gathers bytes
 * and cuts whole frames from them, Handle checks each one, applies it and sends the answer, and
 * OnQuiet discards an unfinished rest. The test's thread sets faults and reads results through the
 * other methods, so mutex_ guards that shared state, while pending_ stays with the peer's thread.
 */
#include "sim/relay/relay_module.h"

namespace stx::sim {

namespace {
constexpr uint8_t kRelayMask = 0x3F;
}  // namespace

RelayModuleSim::RelayModuleSim(int com, uint8_t address) : Peer(com), address_(address) { Start(); }

// The thread must end while this object is whole, because it calls OnBytes, which Peer leaves
// pure.
RelayModuleSim::~RelayModuleSim() { Stop(); }

uint8_t RelayModuleSim::Address() const {
  std::lock_guard lock(mutex_);
  return address_;
}

void RelayModuleSim::SetAddress(uint8_t address) {
  std::lock_guard lock(mutex_);
  address_ = address;
}

uint8_t RelayModuleSim::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void RelayModuleSim::SetState(uint8_t state) {
  std::lock_guard lock(mutex_);
  state_ = state & kRelayMask;
}

bool RelayModuleSim::Relay(int n) const {
  if (n < 1 || n > kRelays) return false;
  return (State() >> (n - 1)) & 1;
}

void RelayModuleSim::SetSilent(int count) {
  std::lock_guard lock(mutex_);
  silent_ = count;
}

void RelayModuleSim::SetAnswerLength(size_t n, int count) {
  std::lock_guard lock(mutex_);
  lengthKeep_ = n;
  length_ = count;
}

void RelayModuleSim::SetBadCheck(int count) {
  std::lock_guard lock(mutex_);
  badCheck_ = count;
}

void RelayModuleSim::SetReplyDelay(int ms) {
  std::lock_guard lock(mutex_);
  delayMs_ = ms < 0 ? 0 : ms;
}

void RelayModuleSim::ClearFaults() {
  std::lock_guard lock(mutex_);
  silent_ = length_ = badCheck_ = 0;
  lengthKeep_ = 0;
  delayMs_ = 0;
}

std::vector<Bytes> RelayModuleSim::Frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

int RelayModuleSim::Writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

int RelayModuleSim::Reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

std::vector<uint8_t> RelayModuleSim::Written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

void RelayModuleSim::ClearFrames() {
  std::lock_guard lock(mutex_);
  frames_.clear();
  written_.clear();
  writes_ = reads_ = 0;
}

// Called with mutex_ held. A counter of 2 gives true twice, then false; a negative one is left
// alone and stays true.
bool RelayModuleSim::Take(int& counter) {
  if (counter == 0) return false;
  if (counter > 0) --counter;
  return true;
}

size_t RelayModuleSim::FrameLength() const {
  if (pending_.size() < 2) return 0;
  if (pending_[1] == kWrite) return 4;
  if (pending_[1] == kRead) return 3;
  return 0;
}

void RelayModuleSim::OnBytes(const Bytes& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  for (;;) {
    const size_t need = FrameLength();
    if (need == 0 || pending_.size() < need) return;  // an unknown kind waits for the silence that ends it
    Bytes frame(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(need));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(need));
    Handle(frame);
  }
}

void RelayModuleSim::OnQuiet() { pending_.clear(); }

void RelayModuleSim::Handle(const Bytes& frame) {
  uint8_t check = 0;
  for (uint8_t b : frame) check ^= b;
  Bytes answer;
  int delay = 0;
  {
    std::lock_guard lock(mutex_);
    // The check byte is the XOR of those before it, so a whole frame XORs to 0: 55 1F 05 4F passes
    // at address 0x55, and its answer is 55 05 50.
    if (check != 0 || frame[0] != address_) return;
    frames_.push_back(frame);
    if (frame[1] == kWrite) {
      ++writes_;
      written_.push_back(frame[2]);
      state_ = frame[2] & kRelayMask;
    } else {
      ++reads_;
    }
    // The request has taken effect by now, even if its answer is withheld, and a silent answer
    // uses up no other fault count.
    if (Take(silent_)) return;
    answer = {address_, state_, static_cast<uint8_t>(address_ ^ state_)};
    if (Take(badCheck_)) answer[2] ^= 0xFF;
    if (Take(length_)) answer.resize(lengthKeep_, 0);
    delay = delayMs_;
  }
  // Sleeps without the lock, so the test can still read the state or set faults meanwhile.
  SleepMs(delay);
  if (!answer.empty()) Send(answer);
}

}  // namespace stx::sim
