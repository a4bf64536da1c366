#pragma once
// A ModBus RTU slave on a pseudo-terminal: holding and input registers and coils, functions 3, 4, 5, 6 and 16,
// a raw hook for any other function (7, 17, vendor functions), exception replies, and the faults a real line
// shows on request: a reply delay, silence, a corrupted CRC, truncated and glued replies, a lone zero byte.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/peer.h"

namespace stx::sim {

// The ModBus RTU CRC-16 of n bytes.
uint16_t ModbusCrc(const uint8_t* p, size_t n);
// Appends the CRC of the bytes, low byte first.
void AppendCrc(Bytes& frame);
bool CrcOk(const Bytes& frame);

class ModbusSlave : public Peer {
 public:
  explicit ModbusSlave(int com = 0, uint8_t address = 1);
  ~ModbusSlave() override;

  uint8_t Address() const { return address_; }

  // The register map. Registers at or above the limit give exception 2 (illegal data address).
  void SetHolding(uint16_t reg, uint16_t value);
  void SetHoldings(uint16_t reg, const std::vector<uint16_t>& values);
  // Bytes two to a register, high byte first (a text as a device stores it); an odd tail is padded with 0.
  void SetHoldingBytes(uint16_t reg, const std::string& bytes);
  uint16_t Holding(uint16_t reg) const;
  void SetInput(uint16_t reg, uint16_t value);
  uint16_t Input(uint16_t reg) const;
  void SetCoil(uint16_t coil, bool on);
  bool Coil(uint16_t coil) const;
  void SetLimit(uint32_t limit);

  // Consulted first for every request addressed to this slave: gets the request without its CRC, returns the
  // reply without CRC, an empty reply for none, or nullopt to let the usual handling answer.
  using RawHook = std::function<std::optional<Bytes>(const Bytes& request)>;
  void SetRawHook(RawHook hook);

  // Faults: a count of the next replies they touch, -1 for all of them.
  void SetReplyDelay(int ms);
  void SetSilent(int count);
  void SetCorruptCrc(int count);
  void SetTruncate(size_t keepBytes, int count);
  void SetGlue(int count);      // the reply is sent twice in one piece
  void SetLoneZero(int count);  // a single 00 byte instead of the reply
  void ClearFaults();

  // Well-formed requests addressed to this slave, in order (with their CRC).
  std::vector<Bytes> Requests() const;
  size_t RequestCount() const;

  // The reply due to a request frame (CRC included), before any fault; empty when none is due.
  Bytes Process(const Bytes& frame);

 protected:
  void OnBytes(const Bytes& chunk) override;
  void OnQuiet() override;

 private:
  void Handle(const Bytes& frame);
  static bool Take(int& counter);
  Bytes Exception(uint8_t fn, uint8_t code) const;

  uint8_t address_;
  mutable std::mutex mutex_;
  std::map<uint16_t, uint16_t> holding_, input_;
  std::map<uint16_t, bool> coils_;
  uint32_t limit_ = 65536;
  RawHook hook_;
  int delayMs_ = 0, silent_ = 0, corrupt_ = 0, truncate_ = 0, glue_ = 0, loneZero_ = 0;
  size_t truncateKeep_ = 0;
  std::vector<Bytes> requests_;
  Bytes pending_;  // bytes of a request still arriving (peer thread only)
};

}  // namespace stx::sim
