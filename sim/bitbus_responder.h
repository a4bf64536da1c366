#pragma once
// A BitBus meter on a pseudo-terminal. A request is [L, command, channel?, value..., check] where the check byte is
// the negated exclusive-or of the bytes before it; the master wakes the meter with zero bytes first, which the
// meter skips. The answer is a status byte (0 = success) and a text in code page 866, ended by a zero byte.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/peer.h"

namespace stx::sim {

// The check byte of a frame's first n bytes.
uint8_t BitBusCheck(const uint8_t* p, size_t n);
// UTF-8 text to code page 866 (ASCII and the Russian alphabet; anything else becomes '?').
Bytes ToCp866(const std::string& utf8);

class BitBusResponder : public Peer {
 public:
  explicit BitBusResponder(int com = 0);
  ~BitBusResponder() override;

  // The answer to a command letter: status 0 and the text (UTF-8, sent in code page 866) with its zero byte.
  void SetAnswer(uint8_t command, const std::string& text);
  // The exact bytes to answer a command with.
  void SetRawAnswer(uint8_t command, const Bytes& answer);
  // Consulted first with the whole request frame; nullopt lets the table answer, an empty answer is silence.
  using Hook = std::function<std::optional<Bytes>(const Bytes& frame)>;
  void SetHook(Hook hook);
  // Commands without an answer are left unanswered (silence), as is a frame with a wrong check byte.
  void SetReplyDelay(int ms);

  // Well-formed request frames received, in order, without the wake-up bytes.
  std::vector<Bytes> Requests() const;
  size_t RequestCount() const;
  size_t BadFrames() const;

  // The answer due to a request frame; empty for none.
  Bytes Process(const Bytes& frame);

 protected:
  void OnBytes(const Bytes& chunk) override;
  void OnQuiet() override;

 private:
  mutable std::mutex mutex_;
  std::map<uint8_t, Bytes> answers_;
  Hook hook_;
  int delayMs_ = 0;
  std::vector<Bytes> requests_;
  size_t bad_ = 0;
  Bytes pending_;
};

}  // namespace stx::sim
