// A timed flow run of 60 s on driven time: the program started headless with the run manager registered as the
// program registers it, its counter line on the simulated counter unit, whose channels the water loop feeds: the
// reference meter on channel 8 and four meters, each with an error of its own, in series on the loop with the pump
// running. The unit's clock moves a marker at a time and the window clock the run's tick after each, so the run's
// minute passes as fast as the program takes the unit's reports. Time per run; counters:
//   ms_per_s        wall milliseconds per second of unit time the run counted
//   loop_ms_per_s   the same for the loop alone: a second unit and loop of the same make, started by hand with the
//                   measuring time the program set, moved on in the same marker steps and its reports read off the
//                   line and dropped
//   ratio           ms_per_s over loop_ms_per_s: what the program costs beside the simulated rig it runs on
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/appwindows.h"
#include "app/program.h"
#include "app/core/dialogs.h"
#include "app/core/orvantgf.h"
#include "app/core/splmain_app.h"
#include "app/core/splmainf.h"
#include "base/splmainm.h"
#include "config/cfgsavem.h"
#include "config/devrows.h"
#include "config/registration.h"
#include "config/settings.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/files/files.h"
#include "platform/ui/headless.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"
#include "runs/inpdatf.h"
#include "runs/run_globals.h"
#include "runs/splmngf.h"
#include "sim/counter/counter_unit.h"
#include "sim/loop/water_loop.h"

namespace {

namespace ui = stx::ui;
namespace input = stx::ui::input;
using Clock = std::chrono::steady_clock;

constexpr int kCounterCom = 243;
constexpr int kDevCom = 244;
constexpr int kMarkerTicks = 1000;
constexpr int kRunSeconds = 60;
constexpr double kPumpHz = 30;  // some 300 l/min on the default pump curve
constexpr int kReferenceChannel = 8;

// The meters on the loop: their channel, pulse weight and error (percent); the reference reads true.
struct MeterSpec {
  int channel;
  double weight;
  double errorPercent;
};
constexpr std::array<MeterSpec, 4> kMeters{{{1, 100, 1.8}, {2, 100, -0.7}, {3, 50, -1.2}, {4, 200, 0.9}}};

// The counter unit with the water loop feeding its channels, the pump running.
struct LoopRig {
  explicit LoopRig(int counterCom, int deviceCom = 0) : unit(counterCom, deviceCom), loop(unit) {
    unit.SetDriven();
    unit.SetMarkerTicks(kMarkerTicks);
    loop.SetPumpHz(kPumpHz);
    loop.AddMeter(kReferenceChannel, reference);
    for (size_t i = 0; i < kMeters.size(); ++i) {
      meters[i].SetPulseWeight(kMeters[i].weight);
      meters[i].SetSensorError(kMeters[i].errorPercent / 100, 0);
      loop.AddMeter(kMeters[i].channel, meters[i]);
    }
  }
  ~LoopRig() {
    loop.RemoveMeter(kReferenceChannel);
    for (const MeterSpec& m : kMeters) loop.RemoveMeter(m.channel);
  }
  LoopRig(const LoopRig&) = delete;
  LoopRig& operator=(const LoopRig&) = delete;

  stx::sim::CounterUnitSim unit;
  stx::sim::PulseMeter reference{100};
  std::array<stx::sim::PulseMeter, kMeters.size()> meters;
  stx::sim::WaterLoop loop;
};

// The program started headless in a folder of its own, with the run manager registered; gone again at the end.
class Program {
 public:
  Program() : backend_(ui::UseHeadless(ui::HeadlessBackend::Clock::Driven)) {
    backend_.SetFailureHandler([this](const std::string& message) {
      if (failure.empty()) failure = message;
    });
    std::string tmpl = (std::filesystem::temp_directory_path() / "stx-bench-run-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) dir_ = tmpl;
  }
  ~Program() {
    SplMngF::SetShell({});
    InpDatF::Register(nullptr);
    SplMainM::ResetProgramState();
    OrvantGf::SetDecimalSeparatorSource({});
    CfgSaveM::SetAppFolder({});
    ui::ResetUi();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Starts the program through the login and the ambient conditions, on the counter line and device line given.
  bool Start() {
    if (dir_.empty()) return false;
    CfgSaveM::SetAppFolder(dir_);
    OrvantGf::SetDecimalSeparatorSource([] { return "."; });
    backend_.SetPrinters({}, -1);
    ResetCounterLine();
    ResetDevLine();
    ResetCounterUnit();
    OpenChannel() = -1;
    // The windows and the main window's steps as the program registers them.
    RegisterProgram();
    const std::vector<std::string> lines{"[PRMSETTINGS]", "WINSTATE=0", "", "[SNRSETTINGS]"};
    if (!stx::files::WriteFileAtomic(stx::files::JoinPath(dir_, "DevTab.cfg"), stx::files::JoinLinesCrLf1251(lines)))
      return false;
    backend_.ExpectModal("ExecutorF", [](ui::Form& f) {
      auto& login = static_cast<ExecutorF&>(f);
      login.InpExecutor.Text("Иванов");
      input::KeyOn(login.InpExecutor, ui::vbKeyReturn);
    });
    backend_.ExpectModal("InpPrmF", [](ui::Form& f) { static_cast<InpPrmF&>(f).EdBox.lblCommand_Click(0); });
    if (!SplMainM::Main("") || !MainWin()) return false;
    RefreshComPortNames();
    CounterLine().NumPort(static_cast<int16_t>(kCounterCom));
    DevLine().NumPort(static_cast<int16_t>(kDevCom));
    return failure.empty();
  }

  ui::HeadlessBackend& Ui() { return backend_; }
  std::string failure;

 private:
  ui::HeadlessBackend& backend_;
  std::string dir_;
};

// One device row: its channel, group, reference group and pulse weight.
void SetRow(int row, const std::string& name, int channel, int grNum, int tmlNum, double weight) {
  OvSensor& r = *DevRows()[static_cast<size_t>(row)];
  r.EntryName(name);
  r.EntryNum(channel);
  r.SignalMode(0);
  r.GrNum(grNum);
  r.TmlNum(tmlNum);
  r.ImpulseWOutVal(static_cast<float>(weight));
  r.DevName({});
  if (auto& t = DevTablePtr()) t->UpdateRow(row);
}

// Lets the event loop take what the unit has sent, the window clock standing still; false after realMs. It rests
// only while the bytes are still crossing the pseudo-terminal, a few times a run at most.
bool PumpUntil(const std::function<bool()>& done, int realMs = 5000) {
  const auto end = Clock::now() + std::chrono::milliseconds(realMs);
  while (!done()) {
    if (Clock::now() > end) return false;
    ui::DoEvents();
    if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

// The loop alone for a cycle of measuringTicks: the start commands written on the counter line, the clock moved on
// in marker steps until the cycle ends, every report read and dropped. Unit seconds counted, or -1.
double LoopAlone(int64_t measuringTicks, double& wallSeconds) {
  LoopRig rig(0);
  const int fd = ::open(rig.unit.CounterPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  uint8_t buf[4096];
  auto drain = [&] {
    while (::read(fd, buf, sizeof buf) > 0) {}
  };
  const auto t = static_cast<uint32_t>(measuringTicks);
  const uint8_t measuring[] = {0x40, static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 8),
                               static_cast<uint8_t>(t >> 16)};
  const uint8_t start[] = {0x10};
  const auto t0 = Clock::now();
  bool ok = ::write(fd, measuring, sizeof measuring) == sizeof measuring && rig.unit.WaitCommand(0x40, 2000) &&
            ::write(fd, start, sizeof start) == sizeof start && rig.unit.WaitCommand(0x10, 2000);
  for (int i = 0; ok && rig.unit.Running(); ++i) {
    rig.unit.AdvanceTicks(kMarkerTicks);
    drain();
    ok = i < 20000;
  }
  drain();
  wallSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double seconds = static_cast<double>(rig.unit.ElapsedTicks()) * rig.unit.TickSec();
  ::close(fd);
  return ok ? seconds : -1;
}

void BM_FlowRun60s(benchmark::State& state) {
  Program program;
  LoopRig rig(kCounterCom, kDevCom);
  if (!rig.unit.Ok() || !program.Start()) {
    state.SkipWithError(program.failure.empty() ? "the program did not start" : program.failure.c_str());
    return;
  }
  if (DevRows().size() <= kMeters.size() + 1) {
    state.SkipWithError("too few device rows");
    return;
  }
  Cfg().MainInterval = kRunSeconds;
  Cfg().RunCount = 1;
  // No other row takes part: only these five are in a group.
  for (auto& r : DevRows())
    if (r) {
      r->GrNum(0);
      r->TmlNum(0);
    }
  SetRow(1, "Эталон", kReferenceChannel, 0, 1, 100);
  for (size_t i = 0; i < kMeters.size(); ++i)
    SetRow(static_cast<int>(i + 2), "Прибор " + std::to_string(i + 2), kMeters[i].channel, 1, 0, kMeters[i].weight);

  double wallSeconds = 0, unitSeconds = 0, loopWall = 0, loopSeconds = 0;
  for (auto _ : state) {
    if (!input::Click(MainWin()->lblMenu[2]) || !AppWindows::SpillMng()) {
      state.SkipWithError("the run manager did not open");
      break;
    }
    auto& m = *dynamic_cast<SplMngF*>(AppWindows::SpillMng().get());
    auto counting = [&] { return m.Counter() && m.Counter()->Status() > 1; };
    auto armed = [&] { return m.mTimer && m.mTimer->Enabled(); };
    program.Ui().ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);

    const auto t0 = Clock::now();
    const int done = m.MeasDone();
    bool ok = input::Click(m.SplCommand[SplMngF::kRun]) && counting();
    // A marker of the unit, then the run's tick after it, until the measurement has been evaluated.
    for (int i = 0; ok && m.MeasDone() == done; ++i) {
      rig.unit.AdvanceTicks(kMarkerTicks);
      ok = PumpUntil([&] { return armed() || m.MeasDone() != done || !counting(); }) && i < 20000;
      program.Ui().RunFor(SplMngF::kTickMs);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(wall);
    if (!ok || !program.failure.empty()) {
      state.SkipWithError(program.failure.empty() ? "the run did not end" : program.failure.c_str());
      break;
    }
    // A run that did not count what the loop fed would measure nothing: each meter's volume over the reference's
    // is its own error.
    const double reference = DevRows()[1]->Volume();
    for (size_t i = 0; i < kMeters.size() && ok; ++i)
      ok = reference > 0 &&
           std::abs(DevRows()[i + 2]->Volume() / reference - 1 - kMeters[i].errorPercent / 100) < 0.0005;
    if (!ok) {
      state.SkipWithError("the run did not count the meters as the loop fed them");
      break;
    }
    wallSeconds += wall;
    unitSeconds += RunWorkTime();
    // The loop alone after each run, so that both see the machine as loaded as it is; before the first, once
    // untimed to warm it up.
    double loopRunWall = 0;
    if (loopSeconds <= 0) LoopAlone(rig.unit.MeasuringTicks(), loopRunWall);
    const double seconds = LoopAlone(rig.unit.MeasuringTicks(), loopRunWall);
    if (seconds <= 0) {
      state.SkipWithError("the loop alone did not run its cycle");
      break;
    }
    loopWall += loopRunWall;
    loopSeconds += seconds;
    if (!m.Unload()) {
      state.SkipWithError("the run manager did not close");
      break;
    }
    AppWindows::Drop(AppWindows::SpillMng());
  }
  if (state.error_occurred() || unitSeconds <= 0 || loopSeconds <= 0) return;

  const double ours = 1000 * wallSeconds / unitSeconds, loop = 1000 * loopWall / loopSeconds;
  state.counters["ms_per_s"] = ours;
  state.counters["loop_ms_per_s"] = loop;
  state.counters["ratio"] = ours / loop;
}
BENCHMARK(BM_FlowRun60s)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
