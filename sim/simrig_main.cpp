// stx-simrig: a small simulated rig for running the program by hand without one: the pulse-counter unit on one
// pseudo-terminal and the device line on another, with ModBus meters behind counter channels 1 to 4 (network
// addresses 1 to 4, as the default device rows expect) and 10 to 12 (addresses 10 to 12) giving a steady flow of
// pulses, polled scales on channel 5, a pDrive pump converter (address 1) on channel 6 whose pump sets the pulse
// rates of channels 1 to 4 while it runs, the relay module (address 85) on channel 7, and analogue inputs that read
// 20 degrees and 0.13 MPa at the default scaling of the settings that scripts/run.sh seeds. It prints the two paths
// as
//   COM1=/dev/pts/N      (the counter line, port 1 of the defaults)
//   COM2=/dev/pts/M      (the device line, port 2 of the defaults)
// then "READY", and runs until SIGTERM or SIGINT. Built from the simulators alone; nothing of the program's code.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "sim/counter/counter_unit.h"
#include "sim/drives/drives.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "sim/meters/meters.h"
#include "sim/relay/relay_module.h"
#include "sim/scales/scales.h"

namespace {

volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

}  // namespace

int main() {
  stx::sim::CounterUnitSim unit(1, 2);
  if (!unit.Ok()) {
    std::fprintf(stderr, "stx-simrig: no pseudo-terminal for the counter unit\n");
    return 1;
  }
  // The meters, each at the network address of its channel: the electromagnetic ones on 1 (first generation), 3
  // (the later one in firmware variant 7) and 4 (with the conductivity test), an ultrasonic one that only tells
  // what it is on 2, and the later electromagnetic one in variants 2, 4 and 5 on 10 to 12.
  std::vector<std::pair<int, std::unique_ptr<stx::sim::ModbusSlave>>> meters;
  meters.emplace_back(1, std::make_unique<stx::sim::Gt10Sim>(0, 1));
  auto ultrasonic = std::make_unique<stx::sim::ModbusMeter>(0, 2);
  ultrasonic->SetIdentification(stx::sim::IdentificationText(9));
  meters.emplace_back(2, std::move(ultrasonic));
  meters.emplace_back(3, std::make_unique<stx::sim::Gt77Sim>(7, 0, 3));
  meters.emplace_back(4, std::make_unique<stx::sim::PelSim>(0, 4));
  for (const int variant : {2, 4, 5}) {
    const int ch = variant == 2 ? 10 : variant == 4 ? 11 : 12;
    meters.emplace_back(ch, std::make_unique<stx::sim::Gt77Sim>(variant, 0, static_cast<uint8_t>(ch)));
  }
  for (const auto& [ch, meter] : meters) {
    if (!unit.AttachDevice(ch, meter->SlavePath())) {
      std::fprintf(stderr, "stx-simrig: channel %d cannot take a meter\n", ch);
      return 1;
    }
    unit.SetPulseRate(ch, 50.0 * ch);
  }
  // Without a running pump the meters keep their steady rates, so the monitor shows pulses from the first start.
  stx::sim::PolledScales scales;
  stx::sim::PDriveSim pump(0, 1);
  stx::sim::RelayModuleSim relay;
  pump.Motor().SetFlowModel(10, 3.7);
  pump.Motor().SetListener([&unit](double, double flow) {
    for (int ch = 1; ch <= 4; ++ch) unit.SetPulseRate(ch, flow > 0 ? flow * 10.0 * ch : 50.0 * ch);
  });
  const struct {
    int channel;
    const stx::sim::Peer* peer;
  } rig[] = {{5, &scales}, {6, &pump}, {7, &relay}};
  for (const auto& r : rig) {
    if (!unit.AttachDevice(r.channel, r.peer->SlavePath())) {
      std::fprintf(stderr, "stx-simrig: channel %d cannot take its instrument\n", r.channel);
      return 1;
    }
  }
  // Raw readings of 20 degrees on 0..100 and 0.13 MPa on 0..0.16 with 4..20 mA inputs.
  unit.SetAnalogInputs(27008, 52880);
  std::printf("COM1=%s\nCOM2=%s\nREADY\n", unit.CounterPath().c_str(), unit.DeviceLinePath().c_str());
  std::fflush(stdout);
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  while (!gStop) pause();
  return 0;
}
