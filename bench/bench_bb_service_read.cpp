// Reading each BitBus meter's service window ("Читать": every request of its read) on the simulated rig with the
// meter's line paced as a real one at 9600 Bd: the meter sits behind the simulated counter unit's channel switch,
// takes ten bits a byte to hear the wake-up and the request, waits its reply delay and sends the reply byte by byte.
// The floor of a reading is, per exchange, the wire time of the wake-up (four zero bytes), the request and the reply,
// the 15 ms the line waits between the two halves of the wake-up, the meter's reply delay and the line's read
// interval, the silence by which the line knows a reply of unknown length has ended. Counters:
//   ratio          time of a reading over that floor; up to 1.1 the window adds no waits of its own
//   over_ms        what a reading spends beyond the floor, per exchange
//   floor_ms, exchanges, bytes   per reading
// One benchmark per model.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/service_read_state.h"
#include "drivers/bitbus_mass/fb/ovfbc.h"
#include "drivers/bitbus_mass/fb/viewffb.h"
#include "drivers/bitbus_mass/nok/ovnokc.h"
#include "drivers/bitbus_mass/nok/viewfnok.h"
#include "drivers/bitbus_mass/zd/ovzdc.h"
#include "drivers/bitbus_mass/zd/viewfzd.h"
#include "link/device/dev_globals.h"
#include "link/device/devconm.h"
#include "link/device/ovsensor.h"
#include "rig/impcntc.h"
#include "sim/counter/counter_unit.h"
#include "sim/meters/bitbus_mass/bb_sim.h"

namespace {

using Clock = std::chrono::steady_clock;
using Model = stx::sim::BitBusMassSim::Model;

constexpr int kCounterCom = 209;
constexpr int kDevCom = 210;
constexpr int kChannel = 5;
constexpr int kBaud = 9600;
constexpr int kReplyDelayMs = 2;
constexpr size_t kWakeBytes = 4;
constexpr double kWakeSleepSeconds = 0.015;

double WireSeconds(size_t n) { return static_cast<double>(n) * 10.0 / kBaud; }

template <typename W, typename D>
void ServiceRead(benchmark::State& state, Model model, uint8_t lastCommand, int32_t totalTM) {
  ServiceReadState program{W::kSlot};
  stx::sim::CounterUnitSim unit{kCounterCom, kDevCom};
  unit.SetDriven();
  stx::sim::BitBusMassSim meter(model, 0);
  if (!unit.Ok() || !unit.AttachDevice(kChannel, meter.SlavePath())) {
    state.SkipWithError("the simulated rig did not start");
    return;
  }
  RefreshComPortNames();
  ResetCounterLine();
  CounterLine().NumPort(kCounterCom);
  const std::shared_ptr<ImpCntC> counter = ResetCounterUnit();
  DevLine().NumPort(kDevCom);
  auto driver = std::make_shared<D>();
  driver->CommDev(DevLinePtr());
  DevBinding::SetDriver(D::kTypeCode, driver);
  auto snr = std::make_shared<OvSensor>();
  snr->EntryNum(kChannel);
  snr->ConChannel(kChannel);
  snr->ConChIndex(1);
  snr->BdRate(kBaud);
  snr->RSmode(ChModeByLink()[0]);
  snr->Connected(D::kTypeCode);
  snr->Link(1);
  snr->TotalTM(totalTM);
  snr->InterTM(20);
  CurDev() = snr;

  double wallSeconds = 0, floorSeconds = 0;
  size_t exchanges = 0, bytes = 0;
  bool complete = false;
  W window;
  const auto lastIs = [&](uint8_t code) {
    const auto q = meter.Requests();
    return !q.empty() && q.back().size() > 1 && q.back()[1] == code;
  };
  const DevConM::BracketResult bracket = DevConM::WithDevice(*snr, [&] {
    // The window opens unpaced: only the readings below are measured.
    window.CreateView(*snr);
    if (!program.failure.empty() || !lastIs(lastCommand)) return;
    meter.SetWirePacing(kBaud, kReplyDelayMs);
    const double interval = DevLine().InterTM() / 1000.0;
    for (auto _ : state) {
      const size_t from = meter.RequestCount();
      const auto t0 = Clock::now();
      window.Param.OnCmdPress(bb::BbView::kCmdRead);
      const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
      state.SetIterationTime(wall);
      if (!program.failure.empty() || !lastIs(lastCommand)) {
        state.SkipWithError(program.failure.empty() ? "the reading stopped" : program.failure.c_str());
        return;
      }
      const auto all = meter.Requests();
      for (size_t i = from; i < all.size(); ++i) {
        const size_t reply = meter.Process(all[i]).size();
        floorSeconds +=
            WireSeconds(kWakeBytes + all[i].size() + reply) + kWakeSleepSeconds + kReplyDelayMs / 1000.0 + interval;
        bytes += kWakeBytes + all[i].size() + reply;
        ++exchanges;
      }
      wallSeconds += wall;
    }
    complete = true;
    meter.SetWirePacing(0);
  });
  if (window.IsLoaded()) window.Unload();
  counter->RS232(nullptr);
  if (bracket != DevConM::BracketResult::Done) {
    state.SkipWithError("the channel or the device line did not open");
    return;
  }
  if (state.error_occurred()) return;
  if (!complete) {
    state.SkipWithError(program.failure.empty() ? "the window did not read" : program.failure.c_str());
    return;
  }
  if (state.iterations() == 0 || exchanges == 0 || floorSeconds <= 0) return;
  const auto n = static_cast<double>(state.iterations());
  state.counters["ratio"] = wallSeconds / floorSeconds;
  state.counters["floor_ms"] = 1000 * floorSeconds / n;
  state.counters["exchanges"] = static_cast<double>(exchanges) / n;
  state.counters["bytes"] = static_cast<double>(bytes) / n;
  state.counters["over_ms"] = 1000 * (wallSeconds - floorSeconds) / static_cast<double>(exchanges);
}

void BM_NokServiceWindowRead(benchmark::State& state) { ServiceRead<ViewFNOK, OvNOKC>(state, Model::Nok, 0x8D, 100); }
void BM_FbServiceWindowRead(benchmark::State& state) { ServiceRead<ViewFFB, OvFBC>(state, Model::Fb, 0x02, 100); }
void BM_ZdServiceWindowRead(benchmark::State& state) { ServiceRead<ViewFZD, OvZDC>(state, Model::Zd, 0x99, 300); }
BENCHMARK(BM_NokServiceWindowRead)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FbServiceWindowRead)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZdServiceWindowRead)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
