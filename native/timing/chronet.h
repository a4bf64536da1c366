#ifndef STX_CHRONET_H
#define STX_CHRONET_H
/* Chronet: millisecond clock, interval measure, 128 time-out slots, time-stamp counter rate, software pulse
 * generator on an I/O port, octant of a direction.
 *
 * The program does not link this library: it binds the exports by name at first call (native/bind/nativebind.h).
 * The prototypes below state what each export takes and gives. A file that includes this header together with
 * orvantcf.h defines CHRONET_NO_PROTOTYPES first (TestFrqP and Generator exist in both libraries with other
 * arguments).
 *
 * TmNow wraps: it hands out the low 32 bits of the milliseconds since the clock started, so its readings turn
 * negative after about 24.8 days of running. Compare readings only through their difference, TmDiff below. */
#include <stdint.h>

#include "native/timing/tmdiff.h"

#if defined(CHRONET_BUILD)
#define CHRONET_API __attribute__((visibility("default")))
#else
#define CHRONET_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Progress routine of Generator: receives the periods generated so far; 0 stops the generator. */
typedef int32_t ChronetProgress(int32_t periods);

#ifndef CHRONET_NO_PROTOTYPES

/* Whole milliseconds since the clock was started; the first call starts it and returns 0; -1 when the machine has
 * no performance counter. Wraps after about 24.8 days: compare readings with TmDiff. */
CHRONET_API int32_t TmNow(void);
/* Disarms all 128 time-out slots and rebuilds the free list. */
CHRONET_API void TmOutInit(void);
/* Stamps the interval start and the restart mark; 0, or -1 without a performance counter. */
CHRONET_API int32_t TmBegin(void);
/* Milliseconds since the interval start (restart 0) or since the restart mark (restart not 0, which moves the
 * mark to now); 0 without a performance counter. */
CHRONET_API int32_t TmElapsed(int32_t restart);
/* Arms a free slot for `ms` milliseconds (taken as unsigned): its handle 0..127, or -1 when none is free or there
 * is no performance counter. */
CHRONET_API int32_t TmOutSet(uint32_t ms);
/* Remaining whole milliseconds (at least 1) of the slot *handle; 0 when it has expired (the slot is released and
 * *handle set to -1), when the handle is out of range or its slot not armed. */
CHRONET_API int32_t TmOutGet(int32_t* handle);
/* Disarms and releases the slot of a handle 0..127 and sets *handle to -1. */
CHRONET_API void TmOutClear(int32_t* handle);
/* Time-stamp counts per millisecond, measured over `ms` milliseconds (1..5000; 0 counts as 1), rounded; 0 without
 * a performance counter. Busy-waits for the whole measure. */
CHRONET_API int32_t TestFrqP(uint32_t ms);
/* Square wave on an I/O port: writes the low byte of `value`, then toggles it with `mask` every half period of
 * frequency `f` (0.0001 < f <= 10000 Hz) until `periods` periods are done (0 = 4294967295), calling `progress`
 * every `interval` milliseconds with the periods done so far (0 from it stops). The number of whole periods
 * generated; 0 when refused (frequency out of range, no performance counter, no I/O access to the port). */
CHRONET_API int32_t Generator(int32_t port, uint32_t periods, double f, int32_t value, int32_t mask,
                              int32_t interval, ChronetProgress* progress);
/* Octant 0..7 of the direction (x, y): 0 within 22.5 degrees of the positive x axis, counted counter-clockwise. */
CHRONET_API int32_t DgrSector(double x, double y);

#endif /* CHRONET_NO_PROTOTYPES */

#ifdef __cplusplus
}
#endif

#endif
