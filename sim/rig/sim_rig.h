#pragma once
// A whole simulated rig built from its description (rig_description.h): the counter unit with its counter line and
// the device line of its channel switch, the meters, the scales, the pump converter and the relay module each behind
// its channel, and the water loop that joins them: the converter's pump drives the loop, every meter counts on its
// channel, the scales weigh the tank, the analogue inputs read the loop's water. stx-simrig is this and a loop that
// waits for a signal; tests build it in their own process to reach every part.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/counter/counter_unit.h"
#include "sim/loop/water_loop.h"
#include "sim/meters/bitbus_mass/bb_sim.h"
#include "sim/meters/bitbus_mass/lim_sim.h"
#include "sim/meters/bitbus_mass/mass_sim.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "sim/meters/multichannel/mc_sim.h"
#include "sim/meters/ultrasonic/older_sim.h"
#include "sim/meters/ultrasonic/us_sim.h"
#include "sim/rig/rig_description.h"

namespace stx::sim {

class Peer;
class PumpMotor;
class RelayModuleSim;
class ScalesWeight;

class SimRig {
 public:
  // The counter line under COM number counterCom, the device line under deviceCom (both 1..256, or 0 for a
  // counter line that is not registered; the device line needs a number).
  SimRig(const RigDescription& rig, int counterCom, int deviceCom);
  ~SimRig();
  SimRig(const SimRig&) = delete;
  SimRig& operator=(const SimRig&) = delete;

  // False when a part could not be built; Error() says which ("channel 3: ...").
  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  CounterUnitSim& Unit() { return *unit_; }
  WaterLoop& Loop() { return *loop_; }
  // The meter on a channel as the loop sees it, as an electromagnetic meter, as a multichannel meter, as a plain
  // pulse meter (the reference, or the pulse output of a meter that only identifies itself); nullptr when there is
  // none of that kind.
  LoopMeter* Meter(int channel) const;
  EmMeterSim* EmMeter(int channel) const;
  McMeterSim* McMeter(int channel) const;
  MassSim* MassMeter(int channel) const;
  BitBusMassSim* BbMeter(int channel) const;
  LimSim* LimMeter(int channel) const;
  OlderUsSim* UsMeter(int channel) const;
  PulseMeter* Pulses(int channel) const;
  // The single-channel ultrasonic meter on a channel; the two-channel one on either of its two channels.
  Alpo311Sim* Us311(int channel) const;
  Alpo222Sim* Us222(int channel) const;
  // The peer on a channel's end of the switch (a meter, the scales, the converter, the relay module).
  Peer* PeerOn(int channel) const;
  ScalesWeight* Weight() const { return weight_; }
  PumpMotor* Pump() const { return pump_; }
  RelayModuleSim* Relay() const;

 private:
  bool Attach(int channel, Peer& peer, const std::string& what, CounterUnitSim::Link link = CounterUnitSim::Link::Any);

  std::string error_;
  // Destroyed in the reverse order: the loop lets go of everything before the peers and the unit go.
  std::unique_ptr<CounterUnitSim> unit_;
  std::vector<std::unique_ptr<Peer>> peers_;
  std::vector<std::unique_ptr<PulseMeter>> pulseMeters_;
  std::map<int, Peer*> byChannel_;
  std::map<int, LoopMeter*> meters_;
  std::map<int, EmMeterSim*> em_;
  std::map<int, McMeterSim*> mc_;
  std::map<int, MassSim*> mass_;
  std::map<int, BitBusMassSim*> bb_;
  std::map<int, LimSim*> lim_;
  std::map<int, OlderUsSim*> us_;
  std::map<int, PulseMeter*> pulses_;
  std::map<int, Alpo311Sim*> us311_;
  std::map<int, Alpo222Sim*> us222_;
  ScalesWeight* weight_ = nullptr;
  PumpMotor* pump_ = nullptr;
  RelayModuleSim* relay_ = nullptr;
  std::unique_ptr<WaterLoop> loop_;
};

}  // namespace stx::sim
