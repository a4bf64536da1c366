#pragma once
// The counters and the I/O port as the native libraries use them. Each library links its own copy.
#include <cstdint>

namespace stx::nativesupport {

// Counts per second of the performance counter; 0 when the machine has none.
int64_t PerfFrequency();
// Current reading of the performance counter.
int64_t PerfCounter();
// Current reading of the processor's time-stamp counter.
uint64_t TimeStamp();

// Asks for the right to write to an I/O port; false when the machine or the process does not allow it.
bool PortAcquire(int64_t port);
// Writes one byte to a port acquired before.
void PortWrite(int64_t port, uint8_t value);
// Gives the right back.
void PortRelease(int64_t port);

// True once each time a test has asked for the process state to be put back as after loading; `seen` is the
// library's own record of the requests it has served.
bool ResetRequested(uint32_t& seen);

// Puts a library's state back as after loading when a test has asked for it since the last call. The state is a
// struct whose member resetsSeen is the record ResetRequested keeps; every export calls this on entry.
template <class State>
void ResetWhenRequested(State& state) {
  uint32_t seen = state.resetsSeen;
  if (ResetRequested(seen)) {
    state = State{};
    state.resetsSeen = seen;
  }
}

// a * b / c with a wide intermediate, rounded to the nearest (halves away from zero); -1 when c is 0 or the
// result does not fit 32 bits.
int32_t MulDiv(int64_t a, int64_t b, int64_t c);

}  // namespace stx::nativesupport
