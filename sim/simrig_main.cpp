// stx-simrig: a small simulated rig for running the program by hand without one: the pulse-counter unit on one
// pseudo-terminal and the device line on another, with four ModBus meters behind counter channels 1 to 4 (network
// addresses 1 to 4, as the default device rows expect) giving a steady flow of pulses, polled scales on channel 5,
// a pDrive pump converter (address 1) on channel 6 whose pump sets the meters' pulse rates while it runs, the relay
// module (address 85) on channel 7, and analogue inputs that read 20 degrees and 0.13 MPa at the default scaling
// of the settings that scripts/run.sh seeds. It prints the two paths as
//   COM1=/dev/pts/N      (the counter line, port 1 of the defaults)
//   COM2=/dev/pts/M      (the device line, port 2 of the defaults)
// then "READY", and runs until SIGTERM or SIGINT. Built from the simulators alone; nothing of the program's code.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "sim/counter/counter_unit.h"
#include "sim/drives/drives.h"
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
  // Model codes whose identification the meters answer with (electromagnetic and ultrasonic families).
  const int models[] = {3, 9, 10, 12};
  std::vector<std::unique_ptr<stx::sim::ModbusMeter>> meters;
  for (int ch = 1; ch <= 4; ++ch) {
    auto meter = std::make_unique<stx::sim::ModbusMeter>(0, static_cast<uint8_t>(ch));
    meter->SetIdentification(stx::sim::IdentificationText(models[ch - 1]));
    if (!unit.AttachDevice(ch, meter->SlavePath())) {
      std::fprintf(stderr, "stx-simrig: channel %d cannot take a meter\n", ch);
      return 1;
    }
    unit.SetPulseRate(ch, 50.0 * ch);
    meters.push_back(std::move(meter));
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
