/*
 * Gives the native libraries counter readings, port access and a rounded a * b / c. The counter
 * and port functions first consult the table that Hooks finds by symbol name. A null counter entry
 * falls through to the machine, whereas a null port entry refuses or drops the request. A port is
 * acquired, then written, then released.
 */
#include "native/support/machine.h"

#include <dlfcn.h>
#include <time.h>

#include "native/support/testhooks.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#include <x86intrin.h>
#define STX_PORT_IO 1
#else
#define STX_PORT_IO 0
#endif

namespace stx::nativesupport {
namespace {

// The performance counter counts tenths of a microsecond, so that a counter difference times the frequency times
// a few thousand stays well inside 64 bits for the longest measures the libraries make.
constexpr int64_t kFrequency = 10'000'000;

const StxNativeTestHooks* Hooks() {
  // The static runs the lookup once and keeps even a null answer for the life of the process; the
  // fields are read at each use.
  static const auto* hooks = static_cast<const StxNativeTestHooks*>(dlsym(RTLD_DEFAULT, STX_TEST_NATIVE_HOOKS_SYMBOL));
  return hooks;
}

int64_t MonotonicNs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

int64_t PerfFrequency() {
  const auto* h = Hooks();
  if (h && h->perf_frequency) return h->perf_frequency();
  return kFrequency;
}

int64_t PerfCounter() {
  const auto* h = Hooks();
  if (h && h->perf_counter) return h->perf_counter();
  // One count is 100 ns, so a clock reading of 1,234 ns gives 12.
  return MonotonicNs(CLOCK_MONOTONIC) / (1'000'000'000 / kFrequency);
}

uint64_t TimeStamp() {
  const auto* h = Hooks();
  if (h && h->time_stamp) return h->time_stamp();
#if STX_PORT_IO
  return __rdtsc();
#else
  return static_cast<uint64_t>(MonotonicNs(CLOCK_MONOTONIC_RAW));
#endif
}

bool PortAcquire(int64_t port) {
  if (port < 0 || port > 0xFFFF) return false;
  if (const auto* h = Hooks()) return h->port_acquire && h->port_acquire(static_cast<uint32_t>(port)) != 0;
#if STX_PORT_IO
  // ioperm reaches the first 1024 ports; above them only the I/O privilege level opens a port.
  if (port < 0x400) return ioperm(static_cast<unsigned long>(port), 1, 1) == 0;
  return iopl(3) == 0;
#else
  return false;
#endif
}

void PortWrite(int64_t port, uint8_t value) {
  if (const auto* h = Hooks()) {
    if (h->port_write) h->port_write(static_cast<uint32_t>(port), value);
    return;
  }
#if STX_PORT_IO
  outb(value, static_cast<unsigned short>(port));
#endif
}

void PortRelease(int64_t port) {
  if (Hooks()) return;
#if STX_PORT_IO
  if (port < 0x400) {
    ioperm(static_cast<unsigned long>(port), 1, 0);
  } else {
    iopl(0);
  }
#else
  (void)port;
#endif
}

bool ResetRequested(uint32_t& seen) {
  const auto* h = Hooks();
  // Unequal rather than greater: several raises between two calls are served by one reset.
  if (!h || h->reset_count == seen) return false;
  seen = h->reset_count;
  return true;
}

int32_t MulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return -1;
  __int128 p = static_cast<__int128>(a) * b;
  bool negative = (p < 0) != (c < 0);
  __int128 ap = p < 0 ? -p : p;
  __int128 ac = c < 0 ? -static_cast<__int128>(c) : c;
  // Half the divisor is added to the magnitude before truncating: 7 * 1 / 2 gives (7 + 1) / 2 = 4,
  // and -7 gives -4 once the sign is back.
  __int128 q = (ap + ac / 2) / ac;
  if (q > INT32_MAX) return -1;
  return static_cast<int32_t>(negative ? -q : q);
}

}  // namespace stx::nativesupport
