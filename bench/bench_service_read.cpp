// Reading a GT77's service window ("Читать", every request of its ReadForView) on the simulated rig with the meter's
// line paced as a real one at 19200 Bd: the meter sits behind the simulated counter unit's channel switch, takes ten
// bits a byte to hear a request, waits its reply delay and sends the reply byte by byte. The line itself sets the
// floor: the wire time of the exchanges, worked out from the bytes they carried (each request the meter logged and
// the reply it gives to it), plus the meter's reply delay for each. Counters:
//   ratio          time of a reading over that floor; up to 1.1 the program adds no waits of its own
//   over_ms        what a reading spends beyond the floor, per exchange
//   line_ratio     the same exchanges sent once more on the device line alone, each read ending with the reply's
//   line_over_ms   last byte: what the simulated rig and the operating system add by themselves
//   floor_ms, exchanges, bytes   per reading
//   ratio_silence  time of a reading over the floor plus, per exchange, the line's read interval: a read reply is
//                  asked one byte longer than it is, so that the read ends on the silence after its last byte and
//                  a trailing byte is never left for the next exchange; up to 1.1 nothing else waits
// A benchmark per firmware variant, since the variants read different register runs, and one with the row's read
// interval (the line's allowed silence between two bytes) cut to 10 ms: where over_ms follows the interval, a
// reading waits out that silence after each reply.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/splmainm.h"
#include "bench/service_read_state.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "config/settings.h"
#include "drivers/electromagnetic/gt77/ovgt77c.h"
#include "drivers/electromagnetic/gt77/viewfgt77.h"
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
#include "sim/meters/electromagnetic/em_sim.h"

namespace {

namespace ui = stx::ui;
using Clock = std::chrono::steady_clock;

constexpr int kCounterCom = 241;
constexpr int kDevCom = 242;
constexpr int kChannel = 5;
constexpr uint8_t kAddr = 7;
constexpr int kBaud = 19200;
// The meter's pause before each reply, as its "Задержка ответа" setting makes a real one pause.
constexpr int kReplyDelayMs = 2;
constexpr uint16_t kCrcReg = 99, kCrc = 0xBEEF;

// The time a frame of n bytes takes on the paced line, in seconds.
double WireSeconds(size_t n) { return static_cast<double>(n) * 10.0 / kBaud; }

void BM_Gt77ServiceWindowRead(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  const int intervalMs = static_cast<int>(state.range(1));
  ServiceReadState program{ViewFGT77::kSlot};
  stx::sim::CounterUnitSim unit{kCounterCom, kDevCom};
  unit.SetDriven();
  stx::sim::Gt77Sim meter(variant, 0, kAddr);
  meter.SetChecksum(kCrcReg, kCrc);
  meter.SetMode(1);
  meter.SetHoldingFloat(0xC048, 5000.0f);
  meter.SetInputFloat(0xC002, 5000.0f);
  if (!unit.Ok() || !unit.AttachDevice(kChannel, meter.SlavePath())) {
    state.SkipWithError("the simulated rig did not start");
    return;
  }

  RefreshComPortNames();
  ResetCounterLine();
  CounterLine().NumPort(kCounterCom);
  const std::shared_ptr<ImpCntC> counter = ResetCounterUnit();
  DevLine().NumPort(kDevCom);
  auto driver = std::make_shared<OvGT77C>();
  driver->CommDev(DevLinePtr());
  driver->Node(kAddr);
  DevBinding::SetDriver(OvGT77C::kTypeCode, driver);
  Crc16List().push_back({"77", kCrc, kCrcReg, 0});
  WinPos()[ViewFGT77::kSlot] = {};
  auto snr = std::make_shared<OvSensor>();
  snr->EntryNum(kChannel);
  snr->ConChannel(kChannel);
  snr->ConChIndex(1);
  snr->NetAddr(kAddr);
  snr->RSmode(11);
  snr->BdRate(kBaud);
  snr->DevName("Расходомер 77");
  snr->Connected(OvGT77C::kTypeCode);
  snr->DevVer(variant);
  snr->CRC16LSTnr(0);
  if (intervalMs > 0) snr->InterTM(intervalMs);

  double wallSeconds = 0, floorSeconds = 0;
  size_t exchanges = 0, bytes = 0;
  // The exchanges of the last reading: each request and the length of its reply.
  std::vector<std::pair<stx::sim::Bytes, size_t>> last;
  double lineSeconds = 0, lineFloorSeconds = 0;
  double intervalSeconds = 0;
  ViewFGT77 window(*driver);
  const DevConM::BracketResult bracket = DevConM::WithDevice(*snr, [&] {
    // The window opens unpaced: only the readings below are measured.
    window.CreateView(*snr);
    if (!program.failure.empty() || !window.LinkOk()) return;
    meter.SetWirePacing(kBaud, kReplyDelayMs);
    intervalSeconds = DevLine().InterTM() / 1000.0;
    for (auto _ : state) {
      meter.ClearRequests();
      const auto t0 = Clock::now();
      window.CommandTable().lblCommand_Click(window.CmdRead());
      const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
      state.SetIterationTime(wall);
      if (!program.failure.empty() || !window.LinkOk()) {
        state.SkipWithError(program.failure.empty() ? "the reading failed" : program.failure.c_str());
        break;
      }
      // The meter logged every request it answered; it gives the same reply to it again, since a reading
      // changes nothing in it. Only reads belong to a reading.
      last.clear();
      for (const stx::sim::Bytes& q : meter.Requests()) {
        if (q.size() < 2 || q[1] < 1 || q[1] > 4) {
          program.failure = "a request other than a read: function " + std::to_string(q.size() > 1 ? q[1] : 0);
          state.SkipWithError(program.failure.c_str());
          break;
        }
        last.emplace_back(q, meter.Process(q).size());
        floorSeconds += WireSeconds(q.size() + last.back().second) + kReplyDelayMs / 1000.0;
        bytes += q.size() + last.back().second;
      }
      if (!program.failure.empty()) break;
      wallSeconds += wall;
      exchanges += last.size();
    }
    // The same exchanges on the line alone, each read ending with the reply's last byte: what the simulated rig and
    // the operating system add to the floor, which the program cannot do without either.
    // A late byte of a loaded machine must not cut a reply short there: the interval is long, and never waited for.
    if (!state.error_occurred() && DevLine().CommTM(DevLine().TotalTM(), 200)) {
      std::vector<uint8_t> ans;
      for (const auto& [q, reply] : last) {
        const auto t0 = Clock::now();
        const int16_t r = DevLine().AskModBus(q, ans, 1, true, static_cast<int32_t>(reply));
        lineSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        lineFloorSeconds += WireSeconds(q.size() + reply) + kReplyDelayMs / 1000.0;
        if (r != static_cast<int16_t>(reply)) {
          program.failure = "the line alone did not get a reply: " + DevLine().ErrMsg();
          state.SkipWithError(program.failure.c_str());
          break;
        }
      }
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
  if (!program.failure.empty() || !window.LinkOk()) {
    state.SkipWithError(program.failure.empty() ? "the window did not open" : program.failure.c_str());
    return;
  }
  if (state.iterations() == 0 || exchanges == 0 || floorSeconds <= 0 || lineFloorSeconds <= 0) return;
  const auto n = static_cast<double>(state.iterations());
  state.counters["ratio"] = wallSeconds / floorSeconds;
  state.counters["ratio_silence"] = wallSeconds / (floorSeconds + static_cast<double>(exchanges) * intervalSeconds);
  state.counters["floor_ms"] = 1000 * floorSeconds / n;
  state.counters["exchanges"] = static_cast<double>(exchanges) / n;
  state.counters["bytes"] = static_cast<double>(bytes) / n;
  // Beyond the floor, per exchange: in the reading, and on the line alone.
  state.counters["over_ms"] = 1000 * (wallSeconds - floorSeconds) / static_cast<double>(exchanges);
  state.counters["line_ratio"] = lineSeconds / lineFloorSeconds;
  state.counters["line_over_ms"] = 1000 * (lineSeconds - lineFloorSeconds) / static_cast<double>(last.size());
}
// The variant without a named firmware, the early one that also reads coils and inputs, and the fullest one (clock and
// units of its own); the fullest once more with the row's read interval cut to 10 ms.
BENCHMARK(BM_Gt77ServiceWindowRead)
    ->ArgNames({"variant", "interval"})
    ->Args({0, 0})
    ->Args({2, 0})
    ->Args({7, 0})
    ->Args({7, 10})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
