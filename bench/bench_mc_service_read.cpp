// Reading a multi-channel meter's service window ("Читать": the whole ReadForView of the series and the rows shown)
// on the simulated rig with the meter's line paced as a real one at 19200 Bd: the meter sits behind the simulated
// counter unit's channel switch, takes ten bits a byte to hear a request, waits its reply delay and sends the reply
// byte by byte. The floor of a reading is the wire time of its exchanges (each request the meter logged and the reply
// it gives to it), the meter's reply delay for each and the pause the series' read makes before its first request
// (16 ms for the 7xx). Counters:
//   ratio          time of a reading over that floor; up to 1.1 the program adds no waits of its own
//   over_ms        what a reading spends beyond the floor, per exchange
//   floor_ms, exchanges, bytes   per reading
//   ratio_silence  time of a reading over the floor plus, per exchange, the line's read interval (the silence that
//                  ends a reply); up to 1.1 nothing else waits
// One benchmark per series: 5xx with a four-beam section, 1xx with a pair, 7xx with four beams.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "base/splmainm.h"
#include "bench/service_read_state.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "config/settings.h"
#include "drivers/multichannel/dk1xx/ovdk1xxc.h"
#include "drivers/multichannel/dk1xx/viewfdk1xx.h"
#include "drivers/multichannel/dk5xx/ovdk5xxc.h"
#include "drivers/multichannel/dk5xx/viewfdk5xx.h"
#include "drivers/multichannel/dk7xx/ovdk7xxc.h"
#include "drivers/multichannel/dk7xx/viewfdk7xx.h"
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
#include "sim/meters/multichannel/mc_sim.h"

namespace {

namespace ui = stx::ui;
using Clock = std::chrono::steady_clock;
using Series = stx::sim::McMeterSim::Series;

constexpr int kCounterCom = 251;
constexpr int kDevCom = 252;
constexpr int kChannel = 5;
constexpr uint8_t kAddr = 7;
constexpr int kBaud = 19200;
// The meter's pause before each reply, as its "Задержка ответа" setting makes a real one pause.
constexpr int kReplyDelayMs = 2;

double WireSeconds(size_t n) { return static_cast<double>(n) * 10.0 / kBaud; }

template <typename W, typename D>
void ServiceRead(benchmark::State& state, Series s, int channels, int config, int feature, double pauseSeconds) {
  ServiceReadState program{ViewFDK5xx::kSlot, ViewFDK1xx::kSlot, ViewFDK7xx::kSlot};
  stx::sim::CounterUnitSim unit{kCounterCom, kDevCom};
  unit.SetDriven();
  stx::sim::McMeterSim meter(s, 0, kAddr, channels, config);
  meter.SetInput(s == Series::S1xx ? 210 : 31, 2);
  if (!unit.Ok() || !unit.AttachDevice(kChannel, meter.SlavePath())) {
    state.SkipWithError("the simulated rig did not start");
    return;
  }
  const BenchRow<D> row =
      BindBenchRow<D>(kCounterCom, kDevCom, kChannel, kAddr, kBaud, "Ультразвуковой расходомер");
  const std::shared_ptr<D>& driver = row.driver;
  const std::shared_ptr<OvSensor>& snr = row.snr;
  snr->Link(1);
  snr->Feature(feature);

  W window(*driver);
  MeasureServiceReads(
      state, program, meter, window, row, kBaud, kReplyDelayMs, [&] { return window.DevRead(); },
      [&](WireTally& tally) {
        tally.floorSeconds += pauseSeconds;
        return tally.AddReads(
            meter.Requests(), [&](const stx::sim::Bytes& q) { return meter.Process(q).size(); }, WireSeconds,
            kReplyDelayMs / 1000.0);
      },
      [&] {
        if constexpr (!std::is_same_v<D, OvDK7xxC>) driver->DecodeConfig(-1);
      });
}

void BM_Mc5xxServiceWindowRead(benchmark::State& state) {
  ServiceRead<ViewFDK5xx, OvDK5xxC>(state, Series::S5xx, 4, 3, 0, 0);
}
void BM_Mc1xxServiceWindowRead(benchmark::State& state) {
  ServiceRead<ViewFDK1xx, OvDK1xxC>(state, Series::S1xx, 2, 1, 0, 0);
}
void BM_Mc7xxServiceWindowRead(benchmark::State& state) {
  ServiceRead<ViewFDK7xx, OvDK7xxC>(state, Series::S7xx, 4, 3, 4, 0.016);
}
BENCHMARK(BM_Mc5xxServiceWindowRead)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mc1xxServiceWindowRead)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mc7xxServiceWindowRead)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
