#pragma once
// A ModBus RTU slave on a pseudo-terminal: holding and input registers, coils and discrete inputs, functions 1 to 6
// and 16, a raw hook for any other function (7, 17, vendor functions), hooks for a device built on the engine,
// exception replies, and the faults a real line shows on request: a reply delay, silence, a corrupted CRC,
// truncated and glued replies, a lone zero byte.
#include <atomic>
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

  uint8_t Address() const { return address_.load(); }
  // Answers requests to this address from now on.
  void SetAddress(uint8_t address) { address_.store(address); }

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
  // The writable banks whole, as the registers and coils that hold anything but 0 (an unset one reads 0): what a
  // test compares before and after a command that must leave the device as it was.
  std::map<uint16_t, uint16_t> Holdings() const;
  std::map<uint16_t, bool> Coils() const;
  void SetDiscreteInput(uint16_t input, bool on);
  bool DiscreteInput(uint16_t input) const;
  void SetLimit(uint32_t limit);

  // Consulted first for every request addressed to this slave: gets the request without its CRC, returns the
  // reply without CRC, an empty reply for none, or nullopt to let the usual handling answer.
  using RawHook = std::function<std::optional<Bytes>(const Bytes& request)>;
  void SetRawHook(RawHook hook);
  // The hook in place, so that a test can put its own before a meter's and give the meter's back afterwards.
  RawHook TheRawHook() const;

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
  void ClearRequests();

  // The reply due to a request frame (CRC included), before any fault; empty when none is due.
  Bytes Process(const Bytes& frame);

 protected:
  void OnBytes(const Bytes& chunk) override;
  void OnQuiet() override;

  // Hooks of a simulated device built on the engine, called with the slave's lock held for each request of
  // functions 1 to 6 and 16 that is well formed: BeforeRequest first, then Check (0 to go on, else the exception
  // code answered, nothing changed), then after a write AfterWrite with the function, first address and count.
  virtual void BeforeRequest() {}
  virtual uint8_t Check(uint8_t /*fn*/, uint16_t /*start*/, uint16_t /*count*/) { return 0; }
  virtual void AfterWrite(uint8_t /*fn*/, uint16_t /*start*/, uint16_t /*count*/) {}
  // The lock of the register maps, and access to them for a holder of it.
  std::mutex& SlaveMutex() const { return mutex_; }
  uint16_t HoldingAt(uint16_t reg) const;
  void PutHolding(uint16_t reg, uint16_t value) { holding_[reg] = value; }
  uint16_t InputAt(uint16_t reg) const;
  void PutInput(uint16_t reg, uint16_t value) { input_[reg] = value; }
  bool CoilAt(uint16_t coil) const;
  void PutCoil(uint16_t coil, bool on) { coils_[coil] = on; }
  bool DiscreteAt(uint16_t input) const;
  void PutDiscrete(uint16_t input, bool on) { discrete_[input] = on; }

 private:
  void Handle(const Bytes& frame);
  // The reply to a request without its CRC, the lock held; self is the address the slave answers from.
  Bytes Serve(const Bytes& request, uint8_t self);
  static bool Take(int& counter);
  Bytes Exception(uint8_t fn, uint8_t code) const;

  std::atomic<uint8_t> address_;
  mutable std::mutex mutex_;
  std::map<uint16_t, uint16_t> holding_, input_;
  std::map<uint16_t, bool> coils_, discrete_;
  uint32_t limit_ = 65536;
  RawHook hook_;
  int delayMs_ = 0, silent_ = 0, corrupt_ = 0, truncate_ = 0, glue_ = 0, loneZero_ = 0;
  size_t truncateKeep_ = 0;
  std::vector<Bytes> requests_;
  Bytes pending_;  // bytes of a request still arriving (peer thread only)
};

}  // namespace stx::sim
