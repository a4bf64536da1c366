// stx-simrig: a simulated rig for running the program by hand without one: the pulse-counter unit on one
// pseudo-terminal and the device line of its channel switch on another, with the meters, scales, pump converter and
// relay module behind their channels, all on one water loop (sim/rig/sim_rig.h).
//
//   stx-simrig [rig file]   builds the rig the file describes (sim/rig/rig_description.h), else the built-in one
//   stx-simrig --default    prints the built-in description, a start for a file of one's own
//
// The built-in rig keeps the channels the program's default device rows expect: a GT10 on 1, a meter that only
// identifies itself on 2, a GT77 in firmware variant 7 on 3, a PEL on 4, the polled scales on 5, a pDrive pump
// converter (address 1) on 6, the relay module (address 85) on 7, the reference meter on 8 and GT77s in variants
// 2, 4 and 5 on 10 to 12, the meters each at the network address of its channel and each reading with an error of
// its own; the analogue inputs read 20 degrees and 0.13 MPa at the default scaling of the settings that
// scripts/run.sh seeds. The pump converter's frequency sets the flow; with the pump standing nothing flows.
//
// It prints the two paths as
//   COM1=/dev/pts/N      (the counter line, port 1 of the defaults)
//   COM2=/dev/pts/M      (the device line, port 2 of the defaults)
// then "READY", and runs until SIGTERM or SIGINT. A description that cannot be read or used is reported on stderr
// with its line, and the rig does not start (exit status 2). Built from the simulators alone.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/rig/rig_description.h"
#include "sim/rig/sim_rig.h"

namespace {

volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

}  // namespace

int main(int argc, char** argv) {
  stx::sim::RigDescription description = stx::sim::DefaultRig();
  if (argc > 2) {
    std::fprintf(stderr, "usage: stx-simrig [rig file | --default]\n");
    return 2;
  }
  if (argc == 2 && std::strcmp(argv[1], "--default") == 0) {
    std::fputs(stx::sim::DefaultRigText(), stdout);
    return 0;
  }
  if (argc == 2) {
    std::string error;
    if (!stx::sim::LoadRig(argv[1], description, error)) {
      std::fprintf(stderr, "stx-simrig: %s\n", error.c_str());
      return 2;
    }
  }
  stx::sim::SimRig rig(description, 1, 2);
  if (!rig.Ok()) {
    std::fprintf(stderr, "stx-simrig: %s\n", rig.Error().c_str());
    return 1;
  }
  std::printf("COM1=%s\nCOM2=%s\nREADY\n", rig.Unit().CounterPath().c_str(), rig.Unit().DeviceLinePath().c_str());
  std::fflush(stdout);
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  while (!gStop) pause();
  return 0;
}
