/*
 * Plays the meter's side of the line: bytes arriving through OnBytes gather in pending_, are cut
 * into frames by their length byte, and go through Process, which checks a frame, records it and
 * picks the answer that OnBytes then sends. A hook is asked before the table filled by SetAnswer
 * and SetRawAnswer. The mutex guards the table, hook, delay and records, while pending_ is touched
 * by OnBytes and OnQuiet without it.
 */
#include "sim/bitbus_responder.h"

namespace stx::sim {

// The negation is modulo 256, so the exclusive-or and the check byte add up to 0: for 04 41 01 the
// exclusive-or is 0x44 and the check byte 0xBC.
uint8_t BitBusCheck(const uint8_t* p, size_t n) {
  uint8_t x = 0;
  for (size_t i = 0; i < n; ++i) x ^= p[i];
  return static_cast<uint8_t>(-x);
}

Bytes ToCp866(const std::string& utf8) {
  Bytes out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<uint8_t>(utf8[i]);
    uint32_t cp;
    size_t len;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) { cp = (c & 0x1Fu) << 6 | (utf8[i + 1] & 0x3F); len = 2; }
    else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
      cp = (c & 0x0Fu) << 12 | (utf8[i + 1] & 0x3Fu) << 6 | (utf8[i + 2] & 0x3F);
      len = 3;
    } else { cp = '?'; len = 1; }
    i += len;
    if (cp < 0x80) out.push_back(static_cast<uint8_t>(cp));
    else if (cp >= 0x410 && cp <= 0x42F) out.push_back(static_cast<uint8_t>(0x80 + (cp - 0x410)));  // А..Я
    else if (cp >= 0x430 && cp <= 0x43F) out.push_back(static_cast<uint8_t>(0xA0 + (cp - 0x430)));  // а..п
    else if (cp >= 0x440 && cp <= 0x44F) out.push_back(static_cast<uint8_t>(0xE0 + (cp - 0x440)));  // р..я
    else if (cp == 0x401) out.push_back(0xF0);  // Ё
    else if (cp == 0x451) out.push_back(0xF1);  // ё
    else out.push_back('?');
  }
  return out;
}

BitBusResponder::BitBusResponder(int com) : Peer(com) { Start(); }

BitBusResponder::~BitBusResponder() { Stop(); }

void BitBusResponder::SetAnswer(uint8_t command, const std::string& text) {
  Bytes a{0};
  const Bytes t = ToCp866(text);
  a.insert(a.end(), t.begin(), t.end());
  a.push_back(0);
  SetRawAnswer(command, a);
}

void BitBusResponder::SetRawAnswer(uint8_t command, const Bytes& answer) {
  std::lock_guard lock(mutex_);
  answers_[command] = answer;
}

void BitBusResponder::SetHook(Hook hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

void BitBusResponder::SetReplyDelay(int ms) {
  std::lock_guard lock(mutex_);
  delayMs_ = ms;
}

std::vector<Bytes> BitBusResponder::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t BitBusResponder::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

size_t BitBusResponder::BadFrames() const {
  std::lock_guard lock(mutex_);
  return bad_;
}

Bytes BitBusResponder::Process(const Bytes& frame) {
  std::unique_lock lock(mutex_);
  // The length byte counts itself and the check byte, so the shortest frame is 3, command, check.
  if (frame.size() < 3 || frame[0] != frame.size() || BitBusCheck(frame.data(), frame.size() - 1) != frame.back()) {
    ++bad_;
    return {};
  }
  requests_.push_back(frame);
  // The hook is copied and called with the mutex released, so it may itself call SetAnswer or
  // Requests without a deadlock. The table is read after locking again and so shows what the hook
  // has just set.
  if (auto hook = hook_) {
    lock.unlock();
    if (auto a = hook(frame)) return *a;
    lock.lock();
  }
  const auto it = answers_.find(frame[1]);
  return it == answers_.end() ? Bytes{} : it->second;
}

void BitBusResponder::OnBytes(const Bytes& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  for (;;) {
    size_t skip = 0;  // the wake-up zeros
    while (skip < pending_.size() && pending_[skip] == 0) ++skip;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(skip));
    // The first byte is now a non-zero length; a frame that is still incomplete stays in pending_
    // for the next chunk. A length of 1 or 2 is cut out too and then counted as bad by Process.
    if (pending_.empty() || pending_.size() < pending_[0]) return;
    const size_t len = pending_[0];
    const Bytes frame(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(len));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(len));
    const Bytes answer = Process(frame);
    if (answer.empty()) continue;
    int delay;
    {
      std::lock_guard lock(mutex_);
      delay = delayMs_;
    }
    SleepMs(delay);
    Send(answer);
  }
}

// Dropping the unfinished frame lets the next request begin at its own length byte instead of
// being swallowed as the rest of this one.
void BitBusResponder::OnQuiet() {
  if (pending_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    ++bad_;  // a frame shorter than its length byte says
  }
  pending_.clear();
}

}  // namespace stx::sim
