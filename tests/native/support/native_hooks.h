#pragma once
// A machine the native libraries can be run on in tests: counters the test drives and an I/O port that only
// records. Linked into every native test executable (exported with -rdynamic), so those tests never reach a real
// port, whatever they call.
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace stx::native::testing {

struct FakeMachine {
  int64_t frequency = 10'000;  // performance counts per second; 0 = the machine has no performance counter
  int64_t counter = 1'000;     // performance counter
  int64_t counterStep = 0;     // added after each reading
  std::deque<int64_t> counterScript;  // readings handed out before `counter`
  uint64_t tscPerCount = 0;    // not 0: the time-stamp counter reads counter x tscPerCount
  uint64_t tsc = 0;            // otherwise it reads this...
  uint64_t tscStep = 0;        // ...advanced by this after each reading
  std::deque<uint64_t> tscScript;     // readings handed out first
  int64_t counterReads = 0;

  bool portGranted = true;
  std::vector<uint32_t> portRequests;
  std::vector<std::pair<uint32_t, uint8_t>> portWrites;
  std::vector<uint8_t> PortBytes() const;
};

// The machine the libraries see while fake counters are in use.
FakeMachine& Machine();

// From the libraries' next call on: the fake counters of `m`, and their process state as just after loading.
void UseFakeMachine(FakeMachine m = {});
// The machine's own counters (the port still only records), process state as just after loading.
void UseRealCounters();

}  // namespace stx::native::testing
