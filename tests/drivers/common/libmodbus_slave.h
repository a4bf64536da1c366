#pragma once
// libmodbus serving a register map as a ModBus RTU slave on the master side of a pseudo-terminal pair, so that a
// driver's frames are answered by an independent peer and no code of ours. The pair's slave side is COM number com.
#include <gtest/gtest.h>
#include <modbus.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <thread>

#include "sim/peer.h"
#include "sim/pty_pair.h"

namespace drvtest {

class LibModbusSlave {
 public:
  // A map of `regs` holding and `regs` input registers (and `bits` coils and discrete inputs) at slave address.
  LibModbusSlave(int com, int slave, int regs, int bits = 0) : pty_(com) {
    if (!pty_.Ok()) return;
    map = modbus_mapping_new(bits, bits, regs, regs);
    ctx_ = modbus_new_rtu("/dev/null", 19200, 'N', 8, 1);  // never opened: it talks on the pair's master side
    if (!map || !ctx_) return;
    modbus_set_slave(ctx_, slave);
    modbus_set_socket(ctx_, pty_.MasterFd());
    modbus_set_indication_timeout(ctx_, 0, 50000);
    server_ = std::thread([this] {
      uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
      while (running_) {
        const int rc = modbus_receive(ctx_, query);
        if (rc > 0) modbus_reply(ctx_, query, rc, map);
      }
    });
  }
  ~LibModbusSlave() {
    running_ = false;
    if (server_.joinable()) server_.join();
    if (ctx_) modbus_free(ctx_);
    if (map) modbus_mapping_free(map);
  }
  LibModbusSlave(const LibModbusSlave&) = delete;
  LibModbusSlave& operator=(const LibModbusSlave&) = delete;

  bool Ok() const { return map && ctx_ && server_.joinable(); }

  // Floats as the meters keep them, high register first. Set by hand: the library's own float helpers put the
  // bytes of a register in another order in some of its versions.
  static void PutFloat(uint16_t* regs, int reg, float f) {
    const auto u = std::bit_cast<uint32_t>(f);
    regs[reg] = static_cast<uint16_t>(u >> 16);
    regs[reg + 1] = static_cast<uint16_t>(u & 0xFFFF);
  }
  float Holding(int reg) const {
    return std::bit_cast<float>(uint32_t{map->tab_registers[reg]} << 16 | map->tab_registers[reg + 1]);
  }

  modbus_mapping_t* map = nullptr;

 private:
  stx::sim::PtyPair pty_;
  modbus_t* ctx_ = nullptr;
  std::atomic<bool> running_{true};
  std::thread server_;
};

}  // namespace drvtest
