// One ModBus read of 8 holding registers over a pseudo-terminal pair from the simulated slave: the device line's
// AskModBus against libmodbus's modbus_read_registers on the same pair, in the same run. The line waits for
// exactly the reply's length, so the exchange ends with its last byte, as libmodbus's does. The counter
// "ratio_to_libmodbus" of the libmodbus run is our time per exchange divided by libmodbus's.
#include <benchmark/benchmark.h>
#include <modbus.h>

#include <chrono>
#include <memory>

#include "base/splmainm.h"
#include "link/rs232qrn.h"
#include "sim/modbus_slave.h"

namespace {

constexpr int kCom = 240;

stx::sim::ModbusSlave& Slave() {
  static auto* slave = [] {
    auto* s = new stx::sim::ModbusSlave(kCom, 1);
    s->SetHoldingBytes(95, "GT77-2 rev.4    ");
    return s;
  }();
  return *slave;
}

double gOursNsPerExchange = 0;

void BM_AskModBus(benchmark::State& state) {
  Slave();
  RefreshComPortNames();
  RS232QRN line;
  line.NumPort(kCom);
  if (!line.DevStart(500, 50)) {
    state.SkipWithError(line.ErrMsg().c_str());
    return;
  }
  const std::vector<uint8_t> qs{0x01, 0x03, 0x00, 0x5F, 0x00, 0x08, 0x74, 0x1E};
  std::vector<uint8_t> ans;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (line.AskModBus(qs, ans, 1, true, 21) != 21) {
      state.SkipWithError("no reply");
      break;
    }
  }
  const auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  if (state.iterations() > 0) gOursNsPerExchange = ns / static_cast<double>(state.iterations());
  line.DevStop();
}
BENCHMARK(BM_AskModBus)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_LibModbusReadRegisters(benchmark::State& state) {
  Slave();
  modbus_t* ctx = modbus_new_rtu(Slave().SlavePath().c_str(), 19200, 'N', 8, 1);
  modbus_set_slave(ctx, 1);
  modbus_set_response_timeout(ctx, 0, 500000);
  if (modbus_connect(ctx) != 0) {
    state.SkipWithError(modbus_strerror(errno));
    modbus_free(ctx);
    return;
  }
  uint16_t regs[8];
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (modbus_read_registers(ctx, 95, 8, regs) != 8) {
      state.SkipWithError(modbus_strerror(errno));
      break;
    }
  }
  const auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  if (state.iterations() > 0 && gOursNsPerExchange > 0)
    state.counters["ratio_to_libmodbus"] = gOursNsPerExchange / (ns / static_cast<double>(state.iterations()));
  modbus_close(ctx);
  modbus_free(ctx);
}
BENCHMARK(BM_LibModbusReadRegisters)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
