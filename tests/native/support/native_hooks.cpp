/*
 * Backs the hook table through which native code reads its counters and reaches the I/O port, with
 * one shared FakeMachine behind it. The port functions are in the table from static
 * initialisation, while the counter functions are installed and removed by the two Use functions.
 * Each switch replaces the machine's state first and raises reset_count last. There is no locking,
 * so switch machines while no other thread is using the hooks.
 */
#include "tests/native/support/native_hooks.h"

#include "native/support/testhooks.h"

namespace stx::native::testing {
namespace {

FakeMachine g_machine;

int64_t Frequency() { return g_machine.frequency; }

int64_t Counter() {
  // Scripted readings are counted as well, and they leave `counter` where it was.
  ++g_machine.counterReads;
  if (!g_machine.counterScript.empty()) {
    int64_t v = g_machine.counterScript.front();
    g_machine.counterScript.pop_front();
    return v;
  }
  int64_t v = g_machine.counter;
  g_machine.counter += g_machine.counterStep;
  return v;
}

uint64_t TimeStamp() {
  if (!g_machine.tscScript.empty()) {
    uint64_t v = g_machine.tscScript.front();
    g_machine.tscScript.pop_front();
    return v;
  }
  // Derived from the current `counter` without advancing it or counting a read: counter 1000 with
  // tscPerCount 3 gives 3000. A script takes precedence over this.
  if (g_machine.tscPerCount) return static_cast<uint64_t>(g_machine.counter) * g_machine.tscPerCount;
  uint64_t v = g_machine.tsc;
  g_machine.tsc += g_machine.tscStep;
  return v;
}

int32_t PortAcquire(uint32_t port) {
  g_machine.portRequests.push_back(port);
  return g_machine.portGranted ? 1 : 0;
}

void PortWrite(uint32_t port, uint8_t value) { g_machine.portWrites.emplace_back(port, value); }

}  // namespace

std::vector<uint8_t> FakeMachine::PortBytes() const {
  std::vector<uint8_t> bytes;
  for (const auto& w : portWrites) bytes.push_back(w.second);
  return bytes;
}

FakeMachine& Machine() { return g_machine; }

}  // namespace stx::native::testing

extern "C" {
// Default visibility and `used` keep the symbol present and exportable although nothing in this
// executable may refer to it.
__attribute__((visibility("default"), used)) StxNativeTestHooks stx_test_native_hooks = {
    0, nullptr, nullptr, nullptr, &stx::native::testing::PortAcquire, &stx::native::testing::PortWrite};
}

namespace stx::native::testing {

void UseFakeMachine(FakeMachine m) {
  g_machine = std::move(m);
  stx_test_native_hooks.perf_frequency = &Frequency;
  stx_test_native_hooks.perf_counter = &Counter;
  stx_test_native_hooks.time_stamp = &TimeStamp;
  ++stx_test_native_hooks.reset_count;
}

void UseRealCounters() {
  // This also discards the recorded port requests and writes, so inspect them before switching.
  g_machine = FakeMachine{};
  stx_test_native_hooks.perf_frequency = nullptr;
  stx_test_native_hooks.perf_counter = nullptr;
  stx_test_native_hooks.time_stamp = nullptr;
  ++stx_test_native_hooks.reset_count;
}

}  // namespace stx::native::testing
