// Reading the two-channel ultrasonic meter's service window ("Читать": the whole ReadForView and the lists shown) on
// the simulated rig with the meter's line paced as a real one at 19200 Bd: the meter sits behind the simulated
// counter unit's channel switch, takes ten bits a byte to hear a request, waits its reply delay and sends the reply
// byte by byte. The floor of a reading is the wire time of its exchanges (each request the meter logged and the reply
// it gives to it) and the meter's reply delay for each; the window's reading makes no pause of its own. Counters:
//   ratio          time of a reading over that floor; up to 1.1 the program adds no waits of its own
//   over_ms        what a reading spends beyond the floor, per exchange
//   floor_ms, exchanges, bytes   per reading
//   ratio_silence  time of a reading over the floor plus, per exchange, the line's read interval (the silence that
//                  ends a reply); up to 1.1 nothing else waits
// One benchmark per channel shown.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "bench/service_read_state.h"
#include "config/settings.h"
#include "drivers/ultrasonic/alpo222/ovalpo222c.h"
#include "drivers/ultrasonic/alpo222/viewfalpo222.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "link/device/devconm.h"
#include "link/device/devicedriver.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/ui/headless.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"
#include "sim/counter/counter_unit.h"
#include "sim/meters/ultrasonic/us_sim.h"

namespace {

namespace ui = stx::ui;
using Clock = std::chrono::steady_clock;

constexpr int kCounterCom = 226;
constexpr int kDevCom = 229;
constexpr int kChannel = 5;
constexpr uint8_t kAddr = 7;
constexpr int kBaud = 19200;
// The meter's pause before each reply, as its "Задержка ответа" setting makes a real one pause.
constexpr int kReplyDelayMs = 2;

double WireSeconds(size_t n) { return static_cast<double>(n) * 10.0 / kBaud; }

void ServiceRead(benchmark::State& state, int link) {
  using W = ViewFALPO222;
  using D = OvALPO222C;
  ServiceReadState program{W::kSlot};
  stx::sim::CounterUnitSim unit{kCounterCom, kDevCom};
  unit.SetDriven();
  stx::sim::Alpo222Sim meter(0, kAddr);
  meter.SetInput(210, 2);
  if (!unit.Ok() || !unit.AttachDevice(kChannel, meter.SlavePath())) {
    state.SkipWithError("the simulated rig did not start");
    return;
  }
  const BenchRow<D> row =
      BindBenchRow<D>(kCounterCom, kDevCom, kChannel, kAddr, kBaud, "Ультразвуковой расходомер");
  const std::shared_ptr<D>& driver = row.driver;
  const std::shared_ptr<OvSensor>& snr = row.snr;
  snr->Link(link);

  W window(*driver);
  MeasureServiceReads(
      state, program, meter, window, row, kBaud, kReplyDelayMs, [&] { return window.ReadOk(); },
      [&](WireTally& tally) {
        return tally.AddReads(
            meter.Requests(), [&](const stx::sim::Bytes& q) { return meter.Process(q).size(); }, WireSeconds,
            kReplyDelayMs / 1000.0);
      });
}

void BM_Us222ServiceWindowReadChannel1(benchmark::State& state) { ServiceRead(state, 1); }
void BM_Us222ServiceWindowReadChannel2(benchmark::State& state) { ServiceRead(state, 2); }
BENCHMARK(BM_Us222ServiceWindowReadChannel1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Us222ServiceWindowReadChannel2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
