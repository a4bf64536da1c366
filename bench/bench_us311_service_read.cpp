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
  const std::shared_ptr<ImpCntC>& counter = row.counter;
  const std::shared_ptr<OvALPO311C>& driver = row.driver;
  const std::shared_ptr<OvSensor>& snr = row.snr;
  snr->DevVer(variant);
  snr->Link(1);

  double intervalSeconds = 0;
  WireTally tally;
  ViewFALPO311 window(*driver);
  bool read = false;
  const DevConM::BracketResult bracket = DevConM::WithDevice(*snr, [&] {
    // The window opens unpaced: only the readings below are measured.
    window.CreateView(*snr);
    read = window.ParamDev.CmdEnabled(window.mCmdWrite);
    if (!program.failure.empty() || !read) return;
    meter.SetWirePacing(kBaud, kReplyDelayMs);
    intervalSeconds = DevLine().InterTM() / 1000.0;
    for (auto _ : state) {
      meter.ClearRequests();
      const auto t0 = Clock::now();
      window.ParamDev.OnCmdPress(window.mCmdRead);
      const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
      state.SetIterationTime(wall);
      read = window.ParamDev.CmdEnabled(window.mCmdWrite);
      if (!program.failure.empty() || !read) {
        state.SkipWithError(program.failure.empty() ? "the reading failed" : program.failure.c_str());
        break;
      }
      program.failure = tally.AddReads(
          meter.Requests(), [&](const stx::sim::Bytes& q) { return meter.Process(q).size(); }, WireSeconds,
          kReplyDelayMs / 1000.0);
      if (!program.failure.empty()) {
        state.SkipWithError(program.failure.c_str());
        break;
      }
      tally.wallSeconds += wall;
    }
    meter.SetWirePacing(0);
  });
  if (window.IsLoaded()) window.Unload();
  counter->RS232(nullptr);
  if (bracket != DevConM::BracketResult::Done) {
    state.SkipWithError("the channel or the device line did not open");
    return;
  }
  if (state.error_occurred()) return;
  if (!program.failure.empty() || !read) {
    state.SkipWithError(program.failure.empty() ? "the window did not read" : program.failure.c_str());
    return;
  }
  tally.Report(state, intervalSeconds);
}

void BM_Us311EarlyServiceWindowRead(benchmark::State& state) { ServiceRead(state, 1); }
void BM_Us311LateServiceWindowRead(benchmark::State& state) { ServiceRead(state, 4); }
BENCHMARK(BM_Us311EarlyServiceWindowRead)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Us311LateServiceWindowRead)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
