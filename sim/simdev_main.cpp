// stx-simdev: a simulated device on a new pseudo-terminal, for running the program by hand without a rig.
//   stx-simdev modbus [--addr N] [--hold REG=VALUE]... [--text REG=TEXT]... [--input REG=VALUE]...
//   stx-simdev bitbus [--answer CMD=TEXT]...
// Prints the slave side's path; point the program's port at it (STX_COM<N>=path) and stop with Ctrl+C.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "sim/bitbus_responder.h"
#include "sim/modbus_slave.h"

namespace {

// The type a signal handler may write; volatile makes the waiting loop in main read it again each
// time.
volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

// Splits at the first "=", so "0x10=a=b" gives key 16 and value "a=b". Base 0 takes decimal, 0x
// hexadecimal and leading-zero octal keys. The number must end right at the "=", which turns away
// "12a=5"; the value may be empty.
bool Split(const char* arg, long& key, std::string& value) {
  const char* eq = std::strchr(arg, '=');
  if (!eq) return false;
  char* end = nullptr;
  key = std::strtol(arg, &end, 0);
  if (end != eq) return false;
  value = eq + 1;
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: stx-simdev modbus [--addr N] [--hold REG=VALUE] [--text REG=TEXT] [--input REG=VALUE]\n"
               "       stx-simdev bitbus [--answer CMD=TEXT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string kind = argv[1];
  std::unique_ptr<stx::sim::Peer> peer;
  if (kind == "modbus") {
    int addr = 1;
    // The address is looked for in a pass of its own because the slave's constructor needs it,
    // wherever --addr stands among the options. The last one given wins.
    for (int i = 2; i + 1 < argc; i += 2)
      if (std::strcmp(argv[i], "--addr") == 0) addr = std::atoi(argv[i + 1]);
    auto slave = std::make_unique<stx::sim::ModbusSlave>(0, static_cast<uint8_t>(addr));
    for (int i = 2; i + 1 < argc; i += 2) {
      long reg;
      std::string value;
      // Skipped before Split, which would refuse the address for having no "=".
      if (std::strcmp(argv[i], "--addr") == 0) continue;
      if (!Split(argv[i + 1], reg, value)) return Usage();
      if (std::strcmp(argv[i], "--hold") == 0)
        slave->SetHolding(static_cast<uint16_t>(reg), static_cast<uint16_t>(std::strtol(value.c_str(), nullptr, 0)));
      else if (std::strcmp(argv[i], "--input") == 0)
        slave->SetInput(static_cast<uint16_t>(reg), static_cast<uint16_t>(std::strtol(value.c_str(), nullptr, 0)));
      else if (std::strcmp(argv[i], "--text") == 0)
        slave->SetHoldingBytes(static_cast<uint16_t>(reg), value);
      else
        return Usage();
    }
    // Handed over only now, since the register setters were called on the concrete slave; from
    // here on both kinds are handled as a plain Peer.
    peer = std::move(slave);
  } else if (kind == "bitbus") {
    auto dev = std::make_unique<stx::sim::BitBusResponder>(0);
    for (int i = 2; i + 1 < argc; i += 2) {
      long cmd;
      std::string text;
      if (std::strcmp(argv[i], "--answer") != 0 || !Split(argv[i + 1], cmd, text)) return Usage();
      // Only the low eight bits of the command number are kept, so 0x101 sets the answer of
      // command 1.
      dev->SetAnswer(static_cast<uint8_t>(cmd), text);
    }
    peer = std::move(dev);
  } else {
    return Usage();
  }
  if (!peer->Pty().Ok()) {
    std::perror("stx-simdev: no pseudo-terminal");
    return 1;
  }
  std::printf("%s\n", peer->SlavePath().c_str());
  // Output to a pipe is buffered in full, so without the flush a script would not see the path
  // while the process sleeps in pause.
  std::fflush(stdout);
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  while (!gStop) pause();
  // Reached because the handler only sets a flag; the return then destroys the peer in the normal
  // way.
  return 0;
}
