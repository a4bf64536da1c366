#pragma once
// The clocks and waits of the Windows multimedia timer and kernel as the program uses them, on std::chrono and
// the OS. All functions are safe to call from any thread (the program uses one; test fixtures may use more).
#include <cstdint>
#include <functional>

namespace stx {

// ---- millisecond clocks ----
// Milliseconds of a steady clock (never goes back, unaffected by clock changes); starts near 0 at process start.
std::uint64_t MonotonicMs();
// timeGetTime / GetTickCount: the same clock in 32 bits, wrapping after 49.7 days.
std::uint32_t timeGetTime();
std::uint32_t GetTickCount();

// Sleep(ms): suspends the calling thread at least ms milliseconds; Sleep(0) only yields the processor.
void Sleep(std::uint32_t ms);

// ---- timer resolution (timeBeginPeriod / timeEndPeriod) ----
// Kept as state with Windows' rules: each Begin(n) must be matched by an End(n) with the same n; the period in force
// is the smallest one requested. Linux sleeps are fine-grained anyway, so nothing else changes.
inline constexpr std::uint32_t TIMERR_NOERROR = 0;
inline constexpr std::uint32_t TIMERR_NOCANDO = 97;
inline constexpr std::uint32_t kTimerPeriodMin = 1;
inline constexpr std::uint32_t kTimerPeriodMax = 1000000;
inline constexpr std::uint32_t kDefaultTimerPeriod = 16;  // what Windows gives without requests (15.6 ms)
// TIMERR_NOCANDO for a period outside kTimerPeriodMin..kTimerPeriodMax.
std::uint32_t timeBeginPeriod(std::uint32_t periodMs);
// TIMERR_NOCANDO when no Begin with this period is outstanding.
std::uint32_t timeEndPeriod(std::uint32_t periodMs);
// The period in force: the smallest outstanding request (never above kDefaultTimerPeriod, as Windows never
// coarsens its timer), or kDefaultTimerPeriod when none.
std::uint32_t CurrentTimerPeriod();
// Number of outstanding Begin requests (for tests and diagnostics).
std::uint32_t TimerPeriodRequests();
// Drops every outstanding request (test set-up).
void ResetTimerPeriods();

// ---- high-resolution counters ----
// QueryPerformanceCounter / Frequency: a steady nanosecond counter; the frequency is 1e9. Both always succeed.
bool QueryPerformanceCounter(std::int64_t* count);
bool QueryPerformanceFrequency(std::int64_t* frequency);
std::int64_t PerformanceCounter();
inline constexpr std::int64_t kPerformanceFrequency = 1000000000;

// The processor's time-stamp counter (rdtsc on x86-64); elsewhere the steady clock in nanoseconds.
std::uint64_t ReadTimeStampCounter();
// True when ReadTimeStampCounter reads the real processor counter.
bool HasHardwareTimeStampCounter();

// ---- arithmetic ----
// MulDiv as Windows: a * b / c with a 64-bit intermediate, rounded to the nearest whole number (a half away from
// zero); -1 when c is 0 or the result does not fit in 32 bits.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// ---- processor I/O port output ----
// Writing to an I/O port needs privileges a normal process lacks; the byte goes to a sink that the program or a
// test installs (e.g. one that drives a GPIO line or records the bytes). Without a sink the byte is only remembered.
using PortSink = std::function<void(std::uint16_t port, std::uint8_t value)>;
void SetPortSink(PortSink sink);              // an empty function removes the sink
void OutPortByte(std::uint16_t port, std::uint8_t value);
// The last byte written to a port through OutPortByte, and how many bytes were written in all (for tests).
std::uint8_t LastPortByte(std::uint16_t port);
std::uint64_t PortWriteCount();

}  // namespace stx
