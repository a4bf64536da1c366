// stx-simrig: a small simulated rig for running the program by hand without one: the pulse-counter unit on one
// pseudo-terminal and the device line on another, with four ModBus meters behind counter channels 1 to 4 (network
// addresses 1 to 4, as the default device rows expect) giving a steady flow of pulses. It prints the two paths as
//   COM1=/dev/pts/N      (the counter line, port 1 of the defaults)
//   COM2=/dev/pts/M      (the device line, port 2 of the defaults)
// then "READY", and runs until SIGTERM or SIGINT. Built from the simulators alone; nothing of the program's code.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "sim/counter/counter_unit.h"
#include "sim/meters/meters.h"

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
  std::printf("COM1=%s\nCOM2=%s\nREADY\n", unit.CounterPath().c_str(), unit.DeviceLinePath().c_str());
  std::fflush(stdout);
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  while (!gStop) pause();
  return 0;
}
