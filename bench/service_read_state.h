#pragma once
// The program's state for one device row on a fresh device line and counter line, and what it leaves behind, for
// the benchmarks that read a service window against a simulated meter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "config/settings.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "link/device/devconm.h"
#include "link/device/devicedriver.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/ui/headless.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"
#include "sim/peer.h"

class ServiceReadState {
 public:
  // slots: the window places the benchmark's windows store, cleared again at the end.
  explicit ServiceReadState(std::initializer_list<int32_t> slots)
      : slots_(slots), backend_(stx::ui::UseHeadless(stx::ui::HeadlessBackend::Clock::RealTime)) {
    // A box during a reading is a failed reading: it ends the benchmark with its text.
    backend_.SetFailureHandler([this](const std::string& message) { failure = message; });
    ResetDeviceGlobals();
    DevBinding::ResetBinding();
    ResetDevLine();
    OpenChannel() = -1;
    SplMainM::SetBusy(false);
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
  }
  ~ServiceReadState() {
    CurDev().reset();
    Crc16List().clear();
    for (int32_t s : slots_) WinPos()[static_cast<size_t>(s)] = {};
    ResetDeviceGlobals();
    DevBinding::ResetBinding();
    DevLine().DevStop();
    ResetDevLine();
    ResetCounterLine();
    stx::ui::ResetUi();
  }
  ServiceReadState(const ServiceReadState&) = delete;
  ServiceReadState& operator=(const ServiceReadState&) = delete;

  std::string failure;

 private:
  std::vector<int32_t> slots_;
  stx::ui::HeadlessBackend& backend_;
};

// What the wire-paced readings of a service window took, against the floor the wire and the meter alone need.
struct WireTally {
  double wallSeconds = 0, floorSeconds = 0;
  size_t exchanges = 0, silences = 0, bytes = 0;

  // Adds one reading's ModBus requests: each request and its reply on the wire, plus the meter's reply delay.
  // isRead tells a meter's read functions (ModBus 1 to 4 when empty), endsOnSilence which replies end on the
  // line's read interval (all of them when empty). A request other than a read gives the failure's text, as a
  // service window's reading writes nothing.
  std::string AddReads(const std::vector<stx::sim::Bytes>& requests,
                       const std::function<size_t(const stx::sim::Bytes&)>& replySize,
                       const std::function<double(size_t)>& wireSeconds, double replyDelaySeconds,
                       const std::function<bool(uint8_t)>& isRead = {},
                       const std::function<bool(const stx::sim::Bytes&)>& endsOnSilence = {}) {
    for (const stx::sim::Bytes& q : requests) {
      if (q.size() < 2 || (isRead ? !isRead(q[1]) : q[1] < 1 || q[1] > 4))
        return "a request other than a read: function " + std::to_string(q.size() > 1 ? q[1] : 0);
      const size_t reply = replySize(q);
      floorSeconds += wireSeconds(q.size() + reply) + replyDelaySeconds;
      bytes += q.size() + reply;
      ++exchanges;
      if (!endsOnSilence || endsOnSilence(q)) ++silences;
    }
    return {};
  }

  // The counters of the timed readings; intervalSeconds: the line's read interval.
  void Report(benchmark::State& state, double intervalSeconds) const {
    if (state.iterations() == 0 || exchanges == 0 || floorSeconds <= 0) return;
    const auto n = static_cast<double>(state.iterations());
    state.counters["ratio"] = wallSeconds / floorSeconds;
    state.counters["ratio_silence"] = wallSeconds / (floorSeconds + static_cast<double>(silences) * intervalSeconds);
    state.counters["floor_ms"] = 1000 * floorSeconds / n;
    state.counters["exchanges"] = static_cast<double>(exchanges) / n;
    state.counters["bytes"] = static_cast<double>(bytes) / n;
    state.counters["over_ms"] = 1000 * (wallSeconds - floorSeconds) / static_cast<double>(exchanges);
  }
};

// A fresh counter unit on its line, and a driver of type D for a meter behind one of its channels, bound to a
// device row that is connected and current: the row of a meter at addr, mode 11, baud, named name.
template <class D>
struct BenchRow {
  std::shared_ptr<ImpCntC> counter;
  std::shared_ptr<D> driver;
  std::shared_ptr<OvSensor> snr;
};
template <class D>
BenchRow<D> BindBenchRow(int32_t counterCom, int32_t devCom, int32_t channel, int32_t addr, int32_t baud,
                         const std::string& name) {
  RefreshComPortNames();
  ResetCounterLine();
  CounterLine().NumPort(counterCom);
  BenchRow<D> row{ResetCounterUnit(), std::make_shared<D>(), std::make_shared<OvSensor>()};
  DevLine().NumPort(devCom);
  row.driver->CommDev(DevLinePtr());
  row.driver->Node(addr);
  DevBinding::SetDriver(D::kTypeCode, row.driver);
  row.snr->EntryNum(channel);
  row.snr->ConChannel(channel);
  row.snr->ConChIndex(1);
  row.snr->NetAddr(addr);
  row.snr->RSmode(11);
  row.snr->BdRate(baud);
  row.snr->DevName(name);
  row.snr->Connected(D::kTypeCode);
  CurDev() = row.snr;
  return row;
}

// The benchmark's course: the window opens on its row unpaced (beforeOpen first, when given), then each iteration
// times one "Читать" of the window on the wire-paced line. readOk tells whether the window's last reading succeeded;
// addReads adds an iteration's requests to the tally and gives a failure's text. The counters are reported at the
// end, or the benchmark ends with the reason it could not measure.
template <class W, class D, class Meter>
void MeasureServiceReads(benchmark::State& state, ServiceReadState& program, Meter& meter, W& window,
                         const BenchRow<D>& row, int baud, int replyDelayMs, const std::function<bool()>& readOk,
                         const std::function<std::string(WireTally&)>& addReads,
                         const std::function<void()>& beforeOpen = {}) {
  using Clock = std::chrono::steady_clock;
  double intervalSeconds = 0;
  WireTally tally;
  // The last reading's verdict, taken while the window is open (an unloaded window reads as never read).
  bool read = false;
  const DevConM::BracketResult bracket = DevConM::WithDevice(*row.snr, [&] {
    if (beforeOpen) beforeOpen();
    window.CreateView(*row.snr);
    read = readOk();
    if (!program.failure.empty() || !read) return;
    meter.SetWirePacing(baud, replyDelayMs);
    intervalSeconds = DevLine().InterTM() / 1000.0;
    for (auto _ : state) {
      meter.ClearRequests();
      const auto t0 = Clock::now();
      window.ParamDev.OnCmdPress(window.mCmdRead);
      const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
      state.SetIterationTime(wall);
      read = readOk();
      if (!program.failure.empty() || !read) {
        state.SkipWithError(program.failure.empty() ? "the reading failed" : program.failure.c_str());
        break;
      }
      program.failure = addReads(tally);
      if (!program.failure.empty()) {
        state.SkipWithError(program.failure.c_str());
        break;
      }
      tally.wallSeconds += wall;
    }
    meter.SetWirePacing(0);
  });
  if (window.IsLoaded()) window.Unload();
  row.counter->RS232(nullptr);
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
