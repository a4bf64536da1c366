// Reading the LIM meter's service window ("Читать": the channel's names block and the 28 register groups of the
// window, then the rows shown) on the simulated rig with the meter's line paced as a real one at 19200 Bd: the meter
// sits behind the simulated counter unit's channel switch, takes ten bits a byte to hear a request, waits its reply
// delay and sends the reply byte by byte. The floor of a reading is the wire time of its exchanges (each request the
// meter logged and the reply it gives to it) and the meter's reply delay for each. Counters:
//   ratio          time of a reading over that floor; up to 1.1 the program adds no waits of its own
//   over_ms        what a reading spends beyond the floor, per exchange
//   floor_ms, exchanges, bytes   per reading
//   ratio_silence  time of a reading over the floor plus, per register read, the line's read interval (the silence
//                  that ends a reply the register primitives wait for without its length; the block read knows
//                  the length of its reply and ends on its last byte); up to 1.1 nothing else waits
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/service_read_state.h"
#include "drivers/bitbus_mass/lim/ovlimc.h"
#include "drivers/bitbus_mass/lim/viewflim.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "link/device/devconm.h"
#include "link/device/devicedriver.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"
#include "sim/counter/counter_unit.h"
#include "sim/meters/bitbus_mass/lim_sim.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCounterCom = 249;
constexpr int kDevCom = 250;
constexpr int kChannel = 6;
constexpr uint8_t kAddr = 9;
constexpr int kBaud = 19200;
// The meter's pause before each reply, as its "Задержка ответа" setting makes a real one pause.
constexpr int kReplyDelayMs = 2;

double WireSeconds(size_t n) { return static_cast<double>(n) * 10.0 / kBaud; }

void BM_LimServiceWindowRead(benchmark::State& state) {
  ServiceReadState program{ViewFLIM::kSlot};
  stx::sim::CounterUnitSim unit{kCounterCom, kDevCom};
  unit.SetDriven();
  stx::sim::LimSim meter(0, kAddr);
  if (!unit.Ok() || !unit.AttachDevice(kChannel, meter.SlavePath())) {
    state.SkipWithError("the simulated rig did not start");
    return;
  }
  const BenchRow<OvLIMC> row =
      BindBenchRow<OvLIMC>(kCounterCom, kDevCom, kChannel, kAddr, kBaud, "ЛИМ");
  const std::shared_ptr<OvLIMC>& driver = row.driver;
  const std::shared_ptr<OvSensor>& snr = row.snr;
  snr->Link(1);

  ViewFLIM window(*driver);
  MeasureServiceReads(
      state, program, meter, window, row, kBaud, kReplyDelayMs, [&] { return window.ReadOk(); },
      [&](WireTally& tally) {
        // Only the register reads end on the line's read interval, not the block read (0x44).
        return tally.AddReads(
            meter.Requests(), [&](const stx::sim::Bytes& q) { return meter.Process(q).size(); }, WireSeconds,
            kReplyDelayMs / 1000.0, [](uint8_t fn) { return fn == 3 || fn == 4 || fn == 0x44; },
            [](const stx::sim::Bytes& q) { return q[1] != 0x44; });
      });
}
BENCHMARK(BM_LimServiceWindowRead)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
