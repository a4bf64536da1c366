// Reading the single-channel ultrasonic meter's service window ("Читать": the whole ReadForView of the layout and the
// rows shown) on a line paced as a real one at 19200 Bd: the meter sits behind the simulated counter unit's channel
// switch, takes ten bits a byte to hear a request, waits its reply delay and sends the reply byte by byte. The floor
// of a reading is the wire time of its exchanges (each request the meter logged and the reply it gives to it) and
// the meter's reply delay for each; the window's read makes no pause of its own. The register reads ask one byte
// more than a regular reply holds, so each of them ends on the line's read interval: ratio_silence is the measure.
// Counters:
//   ratio          time of a reading over that floor
//   over_ms        what a reading spends beyond the floor, per exchange
//   floor_ms, exchanges, bytes   per reading
//   ratio_silence  time of a reading over the floor plus, per exchange, the line's read interval (the silence that
//                  ends a reply); up to 1.1 nothing else waits
// One benchmark per layout: the early (variant 1) and the late (variant 4).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/service_read_state.h"
#include "drivers/ultrasonic/alpo311/ovalpo311c.h"
#include "drivers/ultrasonic/alpo311/viewfalpo311.h"
#include "link/device/devconm.h"
#include "link/device/ovsensor.h"
#include "rig/impcntc.h"
#include "sim/counter/counter_unit.h"
#include "sim/meters/ultrasonic/us_sim.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCounterCom = 253;
constexpr int kDevCom = 254;
constexpr int kChannel = 5;
constexpr uint8_t kAddr = 7;
constexpr int kBaud = 19200;
// The meter's pause before each reply, as its "Задержка ответа" setting makes a real one pause.
constexpr int kReplyDelayMs = 2;

double WireSeconds(size_t n) { return static_cast<double>(n) * 10.0 / kBaud; }

void ServiceRead(benchmark::State& state, int variant) {
  ServiceReadState program{ViewFALPO311::kSlot};
  stx::sim::CounterUnitSim unit{kCounterCom, kDevCom};
  unit.SetDriven();
  stx::sim::Alpo311Sim meter(variant, 0, kAddr);
  meter.SetInput(102, 2);
  if (!unit.Ok() || !unit.AttachDevice(kChannel, meter.SlavePath())) {
    state.SkipWithError("the simulated rig did not start");
    return;
  }
  const BenchRow<OvALPO311C> row =
      BindBenchRow<OvALPO311C>(kCounterCom, kDevCom, kChannel, kAddr, kBaud, stx::sim::Alpo311Sim::TextOf(variant));
  const std::shared_ptr<OvALPO311C>& driver = row.driver;
  const std::shared_ptr<OvSensor>& snr = row.snr;
  snr->DevVer(variant);
  snr->Link(1);

  ViewFALPO311 window(*driver);
  MeasureServiceReads(
      state, program, meter, window, row, kBaud, kReplyDelayMs, [&] { return window.ParamDev.CmdEnabled(window.mCmdWrite); },
      [&](WireTally& tally) {
        return tally.AddReads(
            meter.Requests(), [&](const stx::sim::Bytes& q) { return meter.Process(q).size(); }, WireSeconds,
            kReplyDelayMs / 1000.0);
      });
}

void BM_Us311EarlyServiceWindowRead(benchmark::State& state) { ServiceRead(state, 1); }
void BM_Us311LateServiceWindowRead(benchmark::State& state) { ServiceRead(state, 4); }
BENCHMARK(BM_Us311EarlyServiceWindowRead)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Us311LateServiceWindowRead)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
