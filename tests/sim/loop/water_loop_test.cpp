// The water loop of the simulated rig on the counter unit's driven clock: the flow the pump curve gives at the
// converter's frequency, the pulses every meter gives for it through its own pulse weight, distortion and
// coefficients (also coefficients written over ModBus by libmodbus, a master we did not write), the tank the
// diverter fills and the scales weigh, the analogue inputs, and changes in the middle of a cycle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <modbus.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/counter/counter_unit.h"
#include "sim/drives/drives.h"
#include "sim/loop/water.h"
#include "sim/loop/water_loop.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "sim/scales/scales.h"

namespace {

using stx::sim::CounterUnitSim;
using stx::sim::Gt10Sim;
using stx::sim::Gt77Sim;
using stx::sim::PelSim;
using stx::sim::PulseMeter;
using stx::sim::WaterLoop;

constexpr int kCounts = WaterLoop::kCountsPerPulse;

// The program's end of the counter line: sends commands and reads away what the unit sends, so that a long driven
// run never waits on a full line.
class CounterEnd {
 public:
  explicit CounterEnd(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    termios t{};
    if (::tcgetattr(fd_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(fd_, TCSANOW, &t);
    }
    reader_ = std::thread([this] {
      uint8_t buf[4096];
      while (!stop_) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
          std::lock_guard lock(mutex_);
          got_.insert(got_.end(), buf, buf + n);
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    });
  }
  ~CounterEnd() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  void Send(std::vector<uint8_t> bytes) { ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  std::vector<uint8_t> Got() {
    std::lock_guard lock(mutex_);
    return got_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    got_.clear();
  }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::mutex mutex_;
  std::vector<uint8_t> got_;
};

bool WaitFor(int ms, const std::function<bool()>& pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class Loop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(unit.Ok());
    ASSERT_TRUE(line.Ok());
    unit.SetDriven();
  }

  // Starts a timed cycle of about the given unit seconds; returns its exact length.
  double Start(double seconds) {
    const auto ticks = static_cast<int64_t>(std::llround(seconds / unit.TickSec()));
    unit.SetMeasuringTicks(ticks);
    const int before = unit.StartCount();
    line.Send({0x10});
    EXPECT_TRUE(WaitFor(10000, [&] { return unit.StartCount() > before; }));
    return double(ticks) * unit.TickSec();
  }
  // Moves the running cycle on by unit seconds.
  void Advance(double seconds) { unit.AdvanceTicks(static_cast<int64_t>(std::llround(seconds / unit.TickSec()))); }
  // A whole timed cycle at once; returns its length in unit seconds.
  double Run(double seconds) {
    const double s = Start(seconds);
    unit.AdvanceTicks(unit.MeasuringTicks());
    EXPECT_FALSE(unit.Running());
    return s;
  }

  // Each test sets up its loop after its meters, scales and converter, so that it lets go of them first.
  CounterUnitSim unit{0};
  CounterEnd line{unit.CounterPath()};
};

// ---------------------------------------------------------------------------------------------------- flow

TEST_F(Loop, TheFlowFollowsThePumpCurveAtTheConvertersFrequency) {
  stx::sim::PDriveSim converter;
  PulseMeter reference(100);
  WaterLoop loop(unit);
  loop.AttachPump(&converter.Motor());
  loop.AddMeter(8, reference);
  struct Case {
    double hz;
    double lpm;  // c (sqrt(f) - beta) m3/h with c 10, beta 3.7
  } cases[] = {
      {0, 0}, {10, 0}, {13.69, 0}, {25, (5 - 3.7) * 10 * 1000 / 60.0}, {50, (std::sqrt(50) - 3.7) * 10000 / 60}};
  for (const Case& c : cases) {
    converter.Motor().SetFrequency(c.hz);
    converter.Motor().SetRunning(c.hz > 0);
    EXPECT_NEAR(loop.Flow(), c.lpm, 1e-9) << c.hz << " Hz";
    EXPECT_NEAR(reference.TrueFlow(), c.lpm, 1e-9) << "every meter hears the flow";
    EXPECT_NEAR(loop.CountRate(8), kCounts * 100 * c.lpm / 60, 1e-9) << c.hz << " Hz";
  }
  // A stopped pump gives no flow whatever frequency is set.
  converter.Motor().SetRunning(false);
  EXPECT_EQ(loop.Flow(), 0);

  // A curve of the rig's own: 3 l/min per Hz.
  loop.SetPumpCurve([](double hz) { return 3 * hz; });
  loop.SetPumpHz(40);
  EXPECT_DOUBLE_EQ(loop.Flow(), 120);
  loop.AttachPump(nullptr);
}

// ---------------------------------------------------------------------------------------------------- pulses

// Each meter counts for the flow it sees, by its pulse weight, distorted by its own error; the reference reads true.
TEST_F(Loop, EveryMeterCountsTheFlowAtItsPulseWeightAndItsOwnError) {
  Gt10Sim gt10;
  Gt77Sim gt77(7);
  PelSim pel;
  PulseMeter reference(250);
  PulseMeter plain(40);
  gt10.SetSensorError(0.018, 0);
  gt77.SetSensorError(-0.012, 0.3);
  pel.SetSensorError(0.006, 0);
  plain.SetSensorError(0.005, 0);
  gt77.SetHoldingFloat(0xC02E, 50.0f);  // the pulse output's constant, which it pulses by
  pel.SetHoldingFloat(0xC0EC, 20.0f);
  WaterLoop loop(unit);
  loop.AddMeter(1, gt10);
  loop.AddMeter(3, gt77);
  loop.AddMeter(4, pel);
  loop.AddMeter(8, reference);
  loop.AddMeter(2, plain);
  loop.SetPumpCurve([](double) { return 300.0; });
  loop.SetPumpHz(40);
  const double s = Run(60);
  const double litres = 300 * s / 60;
  EXPECT_NEAR(loop.CycleVolume(), litres, 1e-9);
  struct Case {
    int channel;
    double weight, relative, offset;
  } cases[] = {{1, 100, 0.018, 0}, {3, 50, -0.012, 0.3}, {4, 20, 0.006, 0}, {8, 250, 0, 0}, {2, 40, 0.005, 0}};
  for (const Case& c : cases) {
    const double expected = kCounts * c.weight * (300 * (1 + c.relative) + c.offset) / 60 * s;
    EXPECT_NEAR(double(unit.Reported(c.channel)), expected, 1.0) << "channel " << c.channel;
    // What a meter would give at a flow is what the run counted from it at that flow.
    EXPECT_NEAR(kCounts * loop.PulseRateAt(c.channel, 300) * s, expected, 1e-6) << "channel " << c.channel;
  }
  // No meter, no counts.
  EXPECT_EQ(unit.Reported(5), 0u);
  EXPECT_EQ(loop.PulseRateAt(5, 300), 0);
}

// The coefficients of the range the raw flow falls into, of the direction the meter measures, make the indicated
// flow: K × raw + P (l/min), nothing below the cut-off; bounds that are not valid leave range I for every flow.
TEST(LoopMeterRanges, TheIndicatedFlowFollowsKAndPOfTheRangeAndDirection) {
  struct Case {
    const char* what;
    int variant;                   // 5: only the two boundaries
    std::vector<uint16_t> bounds;  // hundredths of a percent of Qmax (36 m3/h = 600 l/min)
    bool reverse;
    double lpm;
    double indicated;
  } cases[] = {
      {"range I of the default bounds", 7, {0, 286, 286, 10000, 10000, 10000}, false, 10, 1.01 * 10 + 0.1},
      {"range II of the default bounds", 7, {0, 286, 286, 10000, 10000, 10000}, false, 300, 1.02 * 300 + 0.2},
      {"above every bound: the last range in use", 7, {0, 286, 286, 10000, 10000, 10000}, false, 700, 1.02 * 700 + 0.2},
      {"three ranges, the middle one", 3, {0, 1000, 1000, 5000, 5000, 10000}, false, 200, 1.02 * 200 + 0.2},
      {"three ranges, the last one", 3, {0, 1000, 1000, 5000, 5000, 10000}, false, 400, 1.03 * 400 + 0.3},
      {"overlapping ranges: the first that holds it",
       3,
       {0, 6000, 1000, 10000, 10000, 10000},
       false,
       200,
       1.01 * 200 + 0.1},
      {"reverse pair", 7, {0, 286, 286, 10000, 10000, 10000}, true, 300, 0.98 * 300 - 0.2},
      {"bounds not valid: range I", 7, {0, 5000, 6000, 10000, 10000, 10000}, false, 300, 1.01 * 300 + 0.1},
      {"no range in use: range I", 7, {0, 0, 0, 0, 0, 0}, false, 300, 1.01 * 300 + 0.1},
      {"variant 5 boundaries, range II", 5, {2000, 0, 8000}, false, 300, 1.02 * 300 + 0.2},
      {"variant 5 boundaries, range III", 5, {2000, 0, 8000}, false, 590, 1.03 * 590 + 0.3},
      {"below the cut-off of 0.2 %", 7, {0, 286, 286, 10000, 10000, 10000}, false, 1.1, 0},
      {"no flow", 7, {0, 286, 286, 10000, 10000, 10000}, false, 0, 0},
  };
  for (const Case& c : cases) {
    Gt77Sim meter(c.variant);
    for (int r = 0; r < 3; ++r) {
      const auto at = static_cast<uint16_t>(0xC002 + 8 * r);
      meter.SetHoldingFloat(at, 1.01f + 0.01f * float(r));
      meter.SetHoldingFloat(static_cast<uint16_t>(at + 2), 0.1f * float(r + 1));
      meter.SetHoldingFloat(static_cast<uint16_t>(at + 4), 0.99f - 0.01f * float(r));
      meter.SetHoldingFloat(static_cast<uint16_t>(at + 6), -0.1f * float(r + 1));
    }
    meter.SetHoldings(c.variant == 5 ? 0x4006 : 0x4005, c.bounds);
    meter.SetReverse(c.reverse);
    EXPECT_NEAR(meter.IndicatedFlow(c.lpm), c.indicated, 1e-4) << c.what;
    EXPECT_NEAR(meter.PulseTransfer()(c.lpm), 100 * c.indicated / 60, 1e-4) << c.what;
  }
}

// The other two models: the first-generation meter's one pair per direction and the conductivity meter's ranges,
// pulse weight and flow unit at their own addresses.
TEST(LoopMeterRanges, TheOtherModelsKeepTheirPairsAtTheirOwnAddresses) {
  Gt10Sim gt10;
  gt10.SetHoldingFloat(0xC002, 1.05f);
  gt10.SetHoldingFloat(0xC004, -0.5f);
  gt10.SetHoldingFloat(0xC006, 0.95f);
  gt10.SetHoldingFloat(0xC008, 0.5f);
  EXPECT_NEAR(gt10.IndicatedFlow(100), 104.5, 1e-4);
  gt10.SetReverse(true);
  EXPECT_NEAR(gt10.IndicatedFlow(100), 95.5, 1e-4);

  PelSim pel;
  pel.SetHoldingFloat(0xC0DA, 1.2f);  // K+ of range II
  pel.SetHoldingFloat(0xC0EC, 10.0f);
  EXPECT_NEAR(pel.IndicatedFlow(10), 10, 1e-4) << "range I";
  EXPECT_NEAR(pel.IndicatedFlow(300), 360, 1e-3) << "range II";
  EXPECT_NEAR(pel.PulseTransfer()(300), 10 * 360 / 60.0, 1e-3);
  // The flow register is in l/min whatever unit of flow the display shows (holding register 138: 1 m3/h by
  // default, 0 l/min).
  pel.SetTrueFlow(300);
  EXPECT_NEAR(pel.Flow(), 360, 1e-3);
  pel.SetHolding(138, 0);
  pel.RetellTransfer();
  EXPECT_NEAR(pel.Flow(), 360, 1e-3);
}

// ---------------------------------------------------------------------------------------------------- K over ModBus

// libmodbus as the program: the meter read 1.8 % high; the fit the program makes from one run (raw flow X = (Q - P)
// / K of the indicated flow Q, the reference flow Y = K' X) gives K' = Y / X; written into the meter over the line,
// it makes the next run read true within the pulse quantisation.
TEST_F(Loop, AMeterWhoseKIsRewrittenOverModbusCountsAsDerived) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<stx::sim::EmMeterSim>()> make;
    uint16_t kRegister, weightRegister;
    double lpm;
  } cases[] = {
      {"first-generation meter", [] { return std::make_unique<Gt10Sim>(0, 1); }, 0xC002, 0xC000, 300},
      {"later meter, range II", [] { return std::make_unique<Gt77Sim>(7, 0, 1); }, 0xC00A, 0xC02E, 300},
      {"later meter, range I", [] { return std::make_unique<Gt77Sim>(2, 0, 1); }, 0xC002, 0xC02E, 12},
      {"conductivity meter, range II", [] { return std::make_unique<PelSim>(0, 1); }, 0xC0DA, 0xC0EC, 300},
  };
  PulseMeter reference(100);
  std::vector<std::unique_ptr<stx::sim::EmMeterSim>> meters;
  for (const Case& c : cases) meters.push_back(c.make());
  WaterLoop loop(unit);
  loop.AddMeter(8, reference);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    stx::sim::EmMeterSim* meter = meters[i].get();
    meter->SetSensorError(0.018, 0);
    loop.AddMeter(1, *meter);
    loop.SetPumpCurve([lpm = c.lpm](double) { return lpm; });
    loop.SetPumpHz(30);
    const double weight = meter->HoldingFloat(c.weightRegister);
    const double k = meter->HoldingFloat(c.kRegister), p = meter->HoldingFloat(static_cast<uint16_t>(c.kRegister + 2));

    double s = Run(100);
    const double vd = double(unit.Reported(1)) / kCounts / weight;
    const double vr = double(unit.Reported(8)) / kCounts / 100;
    EXPECT_NEAR(vd / vr - 1, 0.018, 0.0005) << "the injected error";
    const double x = (60 * vd / s - p) / k, y = 60 * vr / s;
    const float fitted = static_cast<float>(y / x);

    modbus_t* ctx = modbus_new_rtu(meter->SlavePath().c_str(), 19200, 'N', 8, 1);
    ASSERT_NE(ctx, nullptr);
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 2, 0);
    ASSERT_EQ(modbus_connect(ctx), 0);
    uint32_t bits;
    std::memcpy(&bits, &fitted, sizeof bits);
    const uint16_t regs[2] = {static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits & 0xFFFF)};
    EXPECT_EQ(modbus_write_registers(ctx, c.kRegister, 2, regs), 2) << modbus_strerror(errno);
    modbus_close(ctx);
    modbus_free(ctx);

    s = Run(100);
    const double counts = double(unit.Reported(1));
    EXPECT_NEAR(counts, kCounts * weight * (fitted * c.lpm * 1.018 + p) / 60 * s, 1.0) << "as derived";
    // Read true within a count on either meter.
    const double bound = 1.0 / counts + 1.0 / double(unit.Reported(8));
    EXPECT_NEAR(counts / kCounts / weight / (double(unit.Reported(8)) / kCounts / 100) - 1, 0, bound + 1e-6);
  }
}

// ---------------------------------------------------------------------------------------------------- tank and water

// The density fit against the water tables at atmospheric pressure.
TEST(LoopWater, DensityMatchesTheWaterTables) {
  struct Case {
    double t, rho;
  } cases[] = {{4, 999.97}, {10, 999.70}, {20, 998.20}, {40, 992.22}, {60, 983.20}, {80, 971.80}};
  for (const Case& c : cases) EXPECT_NEAR(stx::sim::WaterDensity(c.t, stx::sim::kAtmosphereMpa), c.rho, 0.05) << c.t;
  // A higher pressure packs the water a little denser.
  EXPECT_GT(stx::sim::WaterDensity(20, 0.6), stx::sim::WaterDensity(20, 0.1));
}

// While the unit counts, the diverter sends the flow into the tank of density × volume; the scales show it as a
// balance in air shows it and keep it between cycles.
TEST_F(Loop, TheScalesWeighTheDensityAtTheLoopsTemperatureTimesTheVolume) {
  stx::sim::PolledScales scales;
  WaterLoop loop(unit);
  loop.AttachScales(&scales.Weight());
  loop.SetPumpCurve([](double) { return 240.0; });
  loop.SetPumpHz(45);
  EXPECT_EQ(scales.Weight().Get(), 0) << "an empty tank before the first cycle";
  double mass = 0;
  for (const double t : {20.0, 4.0, 60.0}) {
    loop.SetWater(t, 0.13);
    const double s = Run(50);
    mass += stx::sim::WaterDensity(t, stx::sim::kAtmosphereMpa + 0.13) / 1000 * 240 * s / 60;
    const double density = stx::sim::WaterDensity(t, stx::sim::kAtmosphereMpa + 0.13);
    EXPECT_NEAR(scales.Weight().Get(), mass * (1 - 1.2 / density) / (1 - 1.2 / 8000), 1e-9) << t << " °C";
    EXPECT_NEAR(loop.TankMass(), mass, 1e-9);
  }
  // With the diverter off the tank stays as it is; emptying it starts over.
  loop.SetDiverterToTank(false);
  Run(10);
  EXPECT_NEAR(scales.Weight().Get(), stx::sim::BalanceReading(mass, loop.Density()), 1e-9);
  EXPECT_NEAR(loop.TankMass(), mass, 1e-9);
  loop.SetTankMass(0);
  EXPECT_EQ(scales.Weight().Get(), 0);
  loop.AttachScales(nullptr);
  scales.SetWeight(3);
  EXPECT_EQ(scales.Weight().Get(), 3) << "detached scales keep their own weight";
}

// The counter unit's analogue inputs read the loop's temperature and pressure through 4..20 mA transducers.
TEST_F(Loop, TheAnalogueInputsReadTheLoopsWater) {
  struct Case {
    double t, p;
    uint16_t raw1, raw2;
  } cases[] = {{20, 0.13, 27008, 52880}, {0, 0, 18560, 18560}, {100, 0.16, 60800, 60800}};
  WaterLoop loop(unit);
  for (const Case& c : cases) {
    loop.SetWater(c.t, c.p);
    line.Clear();
    line.Send({0x75});
    ASSERT_TRUE(WaitFor(10000, [&] { return line.Got().size() >= 6; }));
    const auto r = line.Got();
    EXPECT_EQ(r[0], 0x90);
    EXPECT_EQ(r[1] | r[2] << 8, c.raw1) << c.t << " °C";
    EXPECT_EQ(r[3] | r[4] << 8, c.raw2) << c.p << " MPa";
  }
}

// ---------------------------------------------------------------------------------------------------- clock

// A run of 300 s on the driven clock at once, with a change of the pump and a coefficient written in its middle:
// counts and weight are the integrals of the two halves, and the markers went out on the way.
TEST_F(Loop, ADrivenRunOf300SecondsGoesAtOnceAndChangesCountFromTheirMoment) {
  Gt10Sim meter;
  PulseMeter reference(100);
  stx::sim::PolledScales scales;
  WaterLoop loop(unit);
  loop.AddMeter(1, meter);
  loop.AddMeter(8, reference);
  loop.AttachScales(&scales.Weight());
  loop.SetPumpHz(50);
  const double q1 = loop.Flow();
  const double s = Start(300);
  Advance(100);
  loop.SetPumpHz(30);
  const double q2 = loop.Flow();
  Advance(100);
  meter.SetHoldingFloat(0xC002, 1.1f);
  unit.AdvanceTicks(unit.MeasuringTicks());
  ASSERT_FALSE(unit.Running());
  const double t1 = double(std::llround(100 / unit.TickSec())) * unit.TickSec();
  const double t3 = s - 2 * t1;
  const double litres = (q1 * t1 + q2 * (t1 + t3)) / 60;
  EXPECT_NEAR(loop.CycleVolume(), litres, 1e-9);
  EXPECT_NEAR(double(unit.Reported(8)), kCounts * 100 * litres, 1.0);
  EXPECT_NEAR(double(unit.Reported(1)), kCounts * 100 * (q1 * t1 + q2 * t1 + 1.1 * q2 * t3) / 60, 1.0);
  EXPECT_NEAR(loop.TankMass(), loop.Density() / 1000 * litres, 1e-9);
  EXPECT_NEAR(scales.Weight().Get(), stx::sim::BalanceReading(loop.TankMass(), loop.Density()), 1e-9);
  // A marker every 1000 ticks went out on the way.
  ASSERT_TRUE(WaitFor(10000, [&] {
    const auto got = line.Got();
    return std::count(got.begin(), got.end(), uint8_t{0x81}) >= 299;
  }));
}

}  // namespace

namespace {

// On the real-time clock (ten unit seconds a second) a change counts from the moment it is made, not from the last
// time the unit looked at its clock: the pump slowed a unit second or more into the cycle leaves at least that
// second at the first flow.
TEST_F(Loop, OnTheRealTimeClockAChangeCountsFromItsMoment) {
  PulseMeter reference(100);
  WaterLoop loop(unit);
  loop.AddMeter(8, reference);
  loop.SetPumpCurve([](double hz) { return 10 * hz; });
  loop.SetPumpHz(50);
  unit.SetSpeed(10);
  unit.SetMarkerTicks(1000000);  // no marker in the cycle: nothing else moves the unit's clock
  const double s = Start(3);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  loop.SetPumpHz(20);
  ASSERT_TRUE(unit.WaitIdle(20000));
  const double volume = loop.CycleVolume();
  EXPECT_GE(volume, (500 * 1.0 + 200 * (s - 1.0)) / 60 - 1e-9);
  EXPECT_LE(volume, 500 * s / 60 + 1e-9);
  EXPECT_NEAR(double(unit.Reported(8)), kCounts * 100 * volume, 1.0);
}

}  // namespace

namespace {

// An alarm of the unit ends the cycle where it stands: the diverter goes back and the tank keeps what came in until
// then; the next cycle fills on from there.
TEST_F(Loop, AnAlarmEndsTheTanksFillingWhereTheCycleStood) {
  stx::sim::PolledScales scales;
  PulseMeter reference(100);
  WaterLoop loop(unit);
  loop.AddMeter(8, reference);
  loop.AttachScales(&scales.Weight());
  loop.SetPumpCurve([](double) { return 120.0; });
  loop.SetPumpHz(30);
  const double kgPerSecond = loop.Density() / 1000 * 2;
  Start(100);
  Advance(40);
  const double t = unit.ElapsedTicks() * unit.TickSec();
  unit.SendAlarm(CounterUnitSim::kTankOverflow);
  EXPECT_FALSE(unit.Running());
  EXPECT_NEAR(loop.TankMass(), kgPerSecond * t, 1e-9);
  EXPECT_NEAR(loop.CycleSeconds(), t, 1e-12);
  const double s = Run(10);
  EXPECT_NEAR(loop.TankMass(), kgPerSecond * (t + s), 1e-9);
  EXPECT_NEAR(scales.Weight().Get(), stx::sim::BalanceReading(kgPerSecond * (t + s), loop.Density()), 1e-9);
  EXPECT_NEAR(double(unit.Reported(8)), kCounts * 100 * 2 * s, 1.0) << "the counts start over with the cycle";
}

}  // namespace
