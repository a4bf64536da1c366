#pragma once
// The water loop of the simulated rig: one flow behind every simulated peer. The pump converter's output frequency
// sets the flow through a pump curve; every meter on the loop sits in series and sees that flow; each gives its
// pulses to its counter channel through its own transfer (its pulse weight, coefficients and distortion, see
// loop_meter.h); the diverter sends the flow into the weighing tank while the counter unit counts, so the tank
// holds the density of the water times the volume that went in, which the scales show as a balance in air does;
// the counter unit's analogue inputs read the loop's temperature and pressure through their transducers.
//
// The loop runs on the counter unit's clock (real time with its speed factor, or driven by AdvanceTicks in tests):
// it is the unit's source of counts for the meters' channels and keeps, for the running cycle, the moments at
// which anything changed (the pump's frequency, a meter's coefficients written by the program, the temperature),
// so the counts and the tank's weight are exact integrals of the flow over the unit's time, whatever thread made
// the change. Outside a cycle the loop stands still: the tank neither fills nor empties by itself.
//
// The unit counts each edge of a meter's pulse, two counts per pulse (kCountsPerPulse): a count divided by twice
// the pulse weight is the volume in litres.
//
// Locks: a meter hands over its transfer with its own lock held, the loop then takes the unit's lock and last its
// own; the loop never calls a meter or the unit while it holds its own lock.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/counter/counter_unit.h"
#include "sim/meters/loop_meter.h"

namespace stx::sim {

class PumpMotor;
class ScalesWeight;

// A meter of fixed pulse weight, without registers: the rig's reference meter (reading true), or a meter the
// program only identifies, given a distortion of its own.
class PulseMeter : public LoopMeter {
 public:
  explicit PulseMeter(double pulsesPerLitre = 100);

  double PulseWeight() const;
  void SetPulseWeight(double pulsesPerLitre);

  void SetTransferListener(TransferListener listener) override;
  void SetTrueFlow(double lpm) override;
  void SetSensorError(double relative, double offsetLpm) override;
  double TrueFlow() const;

 private:
  void Tell();  // the lock held

  mutable std::mutex mutex_;
  TransferListener listener_;
  double weight_;
  double relative_ = 0, offset_ = 0, flow_ = 0;
};

class WaterLoop : private CounterUnitSim::Source {
 public:
  static constexpr int kCountsPerPulse = 2;

  // A flow in litres per minute at a pump output frequency in Hz.
  using PumpCurve = std::function<double(double hz)>;
  // The centrifugal pump's curve c × (sqrt(f) - beta) in m3/h, no flow below beta squared Hz.
  static PumpCurve RootCurve(double c, double beta);

  // What a transducer of an analogue input gives: the values at its two currents (mA), and the input's frequency
  // at 0 mA and its rise from 0 to 20 mA; the unit reports ten times the frequency.
  struct Transducer {
    double value1 = 0, value2 = 100;
    double current1 = 4, current2 = 20;
    double f0 = 800, dF = 5280;
    // The raw reading of a value (0 to 65535).
    uint16_t Raw(double value) const;
  };

  // The loop feeds the unit's channels from now on; the unit must outlive the loop.
  explicit WaterLoop(CounterUnitSim& unit);
  ~WaterLoop() override;
  WaterLoop(const WaterLoop&) = delete;
  WaterLoop& operator=(const WaterLoop&) = delete;

  // ---- pump ----
  // Default: RootCurve(10, 3.7), some 34 m3/h at 50 Hz.
  void SetPumpCurve(PumpCurve curve);
  // The pump behind a simulated converter drives the loop from now on (its output frequency); the motor must
  // outlive the loop or be detached with nullptr.
  void AttachPump(PumpMotor* motor);
  // Sets the pump's output frequency directly (no converter).
  void SetPumpHz(double hz);
  double PumpHz() const;
  // The flow through the loop, litres per minute.
  double Flow() const;

  // ---- meters ----
  // A meter in the loop, counted on the channel (1..56); a second meter on the channel replaces the first. The
  // meter must outlive the loop or be removed first.
  void AddMeter(int channel, LoopMeter& meter);
  void RemoveMeter(int channel);
  // Counts per second the channel gets now (0 for a channel without a meter).
  double CountRate(int channel) const;
  // Pulses per second the meter on the channel would give at a flow through it (l/min), by the transfer it last
  // handed over: what the runs would count from it at that flow; 0 for a channel without a meter.
  double PulseRateAt(int channel, double lpm) const;

  // ---- water ----
  // Temperature °C and gauge pressure MPa; the analogue inputs follow (temperature on input 1, pressure on input 2).
  void SetWater(double tempC, double gaugeMpa);
  double Temperature() const;
  double Pressure() const;
  // Density in kg/m3 at the loop's temperature and pressure.
  double Density() const;
  // The transducers: by default 0..100 °C and 0..0.16 MPa on 4..20 mA.
  void SetTransducers(const Transducer& temperature, const Transducer& pressure);

  // ---- diverter, tank and scales ----
  // Whether the diverter sends the flow into the tank while the unit counts (default); otherwise the tank stays
  // as it is.
  void SetDiverterToTank(bool on);
  // The scales weigh the tank from now on (nullptr: they keep their own weight again), showing what a balance in
  // air shows for the water's mass (BalanceReading of water.h). They must outlive the loop or be detached first.
  void AttachScales(ScalesWeight* weight);
  // The water in the tank, kg, now (during a cycle: up to the unit's present moment).
  double TankMass() const;
  // Empties the tank or fills it to a mass.
  void SetTankMass(double kg);
  // Litres that passed the meters in the running or the last cycle, and its length in unit seconds.
  double CycleVolume() const;
  double CycleSeconds() const;

 private:
  struct Rates {
    double flow = 0;               // litres per second
    double tank = 0;               // kg per second into the tank
    std::map<int, double> counts;  // per channel, counts per second
  };
  struct Segment {
    double from;  // unit seconds
    Rates rates;
  };

  // Makes a change under the unit's and the loop's locks, and starts a new segment of the running cycle with it.
  void Change(const std::function<void()>& change);
  Rates RatesLocked() const;
  double IntegralLocked(double seconds, const std::function<double(const Rates&)>& rate) const;
  void ShowWater();
  void TellMeters(double lpm);

  // Source
  void CycleStarted() override;
  void CycleEnded(double seconds) override;
  bool Feeds(int channel) const override;
  double CountsAt(int channel, double seconds) const override;

  CounterUnitSim& unit_;
  mutable std::mutex mutex_;
  PumpCurve curve_;
  double hz_ = 0;
  double temp_ = 20, pressure_ = 0.13;
  Transducer tempIn_, pressIn_;
  bool divert_ = true;
  std::map<int, LoopMeter*> meters_;
  std::map<int, LoopMeter::Transfer> transfers_;
  double tank_ = 0;  // kg, outside a cycle and at its start
  bool running_ = false;
  double cycleSeconds_ = 0;
  std::vector<Segment> segments_;
  PumpMotor* motor_ = nullptr;
  ScalesWeight* scales_ = nullptr;
  // The pump and the scales call their listener and source outside their own locks, so one of them may still be
  // on its way in when the loop lets go of them: it comes in through this guard, which the loop closes as it goes.
  struct Guard {
    explicit Guard(WaterLoop* l) : loop(l) {}
    std::mutex mutex;
    WaterLoop* loop;
  };
  std::shared_ptr<Guard> guard_;
};

}  // namespace stx::sim
