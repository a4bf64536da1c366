#pragma once
// A clock a test moves, for the waits of the program's line and of the simulated devices on the other end of it.
// While a TestClock lives, MonotonicMs, timeGetTime, GetTickCount, Sleep and the serial port's read time-outs run on
// it: a wait moves the clock on to its end at once, unless a party to the clock (a simulated device, which registers
// itself) is busy, that is, has bytes to read, is answering, or has bytes on their way through the terminal; the
// wait then lets the party finish in real time first, with the clock standing still. A party's next event (a late
// answer due, the quiet after a request) stops the clock on its way, so that the event happens at its own time
// before the wait goes on. A time-out or a late answer then costs no real time, and whether an answer lands before
// or after a time-out is decided by the two times, not by how the machine's scheduler ran the threads.
//
// Off by default: the program and every test that installs no TestClock run on real time.
#include <chrono>
#include <cstdint>
#include <functional>

namespace stx {

// The steady clock as the program's waits see it: the real one, or the test clock's time while one lives.
using SteadyClock = std::chrono::steady_clock;
SteadyClock::time_point SteadyNow();
// The same for MonotonicMs, which never goes back: after a test clock ended ahead of the real one, the real one
// moved on by what it lagged.
SteadyClock::time_point MonotonicNow();

// Installs the test clock for the process while it lives; its time starts where the real clock stands. Only one
// lives at a time.
class TestClock {
 public:
  TestClock();
  ~TestClock();
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;
};
bool TestClockOn();

// A party to the test clock: something that runs on its own threads on the clock's time.
struct ClockParty {
  // Whether it has work to do at the clock's present time; the clock does not move while it has.
  std::function<bool()> busy;
  // The clock's time of its next event, SteadyClock::time_point::max() when none.
  std::function<SteadyClock::time_point()> next;
  // Told after the clock moved (from the thread that moved it).
  std::function<void()> moved;
  // Whether it turns busy only by bytes put on a line (NoteLineBytes) or by its next event coming due: a party that
  // works on a schedule of its own it does not tell as its next event is asked at every step.
  bool busyOnlyByBytes = false;
};
// Joins a party for good until LeaveClock with the number returned; the functions are called under the clock's own
// lock, so they must not wait for the thread that steps the clock.
int JoinClock(ClockParty party);
// After it returns, none of the party's functions runs any more.
void LeaveClock(int id);

// Told of bytes put on a line (by the program's port, or by a simulated device to its terminal): until bytes are put
// on a line or an event comes due, a party that turns busy only by these (ClockParty::busyOnlyByBytes) and that a
// step found idle is idle still, and the next steps need not look at its terminals again.
void NoteLineBytes();

// One step of a wait under the test clock toward until: while a party is busy, waits a little real time (for fd to
// become readable, when fd >= 0), the clock standing still; else moves the clock to the earliest of until and the
// parties' next events. True when there was nothing to do: every party idle and the clock at until or past it. A
// party busy without end (beyond a bound of real time) is taken as idle, so that a wait ends.
bool StepTestClock(SteadyClock::time_point until, int fd = -1);

}  // namespace stx
