#pragma once
// The rig's relay module, simulated on a pseudo-terminal (usually put behind a channel of the simulated counter
// unit): six relays on the device bus under a network address. What it understands, as the module's protocol
// gives it:
//   A 0x1F S X   write the relays: bit i of S is relay i + 1; X = A XOR 0x1F XOR S
//   A 0x2F X     read the relays; X = A XOR 0x2F
// Frames for another address, with a wrong check byte or of another kind are ignored. Either frame is answered
// with the module's address, the relay state and the XOR of the two (the relay state being the answer's second
// byte). Bits 6 and 7 of a written state name no relay and are dropped.
//
// Faults on request, each for a count of the next answers (-1: every answer): silence, an answer of another
// length (cut short, or with zero bytes after it), a wrong check byte, and a delay before answering.
#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/peer.h"

namespace stx::sim {

class RelayModuleSim : public Peer {
 public:
  static constexpr int kRelays = 6;
  static constexpr uint8_t kWrite = 0x1F;
  static constexpr uint8_t kRead = 0x2F;

  // A module at the address (default 85) on a new pseudo-terminal registered under COM number com (0: none).
  explicit RelayModuleSim(int com = 0, uint8_t address = 85);
  ~RelayModuleSim() override;

  uint8_t Address() const;
  void SetAddress(uint8_t address);
  // The relays: bit i is relay i + 1.
  uint8_t State() const;
  void SetState(uint8_t state);
  // Relay n (1..6) is on; false outside 1..6.
  bool Relay(int n) const;

  // ---- faults ----
  void SetSilent(int count);
  // The answer is cut to n bytes, or filled with zero bytes up to n.
  void SetAnswerLength(size_t n, int count);
  void SetBadCheck(int count);
  void SetReplyDelay(int ms);
  void ClearFaults();

  // ---- what happened ----
  // The frames the module took (well-formed and for its address), in order; writes and reads counted apart.
  std::vector<Bytes> Frames() const;
  int Writes() const;
  int Reads() const;
  // The relay states the write frames carried, in order.
  std::vector<uint8_t> Written() const;
  void ClearFrames();

 protected:
  void OnBytes(const Bytes& chunk) override;
  void OnQuiet() override;

 private:
  // The length of the frame pending_ begins with; 0 when its kind is unknown or not yet seen.
  size_t FrameLength() const;
  void Handle(const Bytes& frame);
  static bool Take(int& counter);

  mutable std::mutex mutex_;
  uint8_t address_;
  uint8_t state_ = 0;
  int silent_ = 0, length_ = 0, badCheck_ = 0;
  size_t lengthKeep_ = 0;
  int delayMs_ = 0;
  std::vector<Bytes> frames_;
  std::vector<uint8_t> written_;
  int writes_ = 0, reads_ = 0;
  Bytes pending_;  // bytes of a frame still arriving (peer thread only)
};

}  // namespace stx::sim
