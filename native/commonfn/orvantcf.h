#ifndef STX_ORVANTCF_H
#define STX_ORVANTCF_H
/* OrvantCF: ModBus and GENIbus CRCs, ModBus register packing, BitBus check byte, least-squares line fits, built-in
 * tables (firmware identification, diameter codes, pulse weights, code page 866, water properties), sorting with a
 * caller's comparison, the elliptic window region, and waits on the processor's time-stamp counter.
 *
 * The program does not link this library: it binds the exports by name at first call (native/bind/nativebind.h),
 * which also offers bounded forms of the reply unpackers. A file that includes this header together with
 * chronet.h defines ORVANTCF_NO_PROTOTYPES first (TestFrqP and Generator exist in both libraries).
 *
 * Buffers stay the caller's and are sized by the caller; ModBus fields go high byte first on the wire, values are
 * handed over in the host's order. */
#include <stdint.h>

#if defined(ORVANTCF_BUILD)
#define ORVANTCF_API __attribute__((visibility("default")))
#else
#define ORVANTCF_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Comparison routine of SortPtr/SortArr: the addresses of two elements; below 0 when the first goes before the
 * second, 0 when equal, above 0 when it goes after. */
typedef int32_t OrvantCompare(const void* first, const void* second);

#ifndef ORVANTCF_NO_PROTOTYPES

/* --- checksums and ModBus packing --- */

/* CRC-16/MODBUS of bytes 0..n-1 (n taken to 16 bits), also written at n (low byte) and n+1 (high byte). */
ORVANTCF_API int32_t CRC16(uint8_t* buffer, int32_t n);
/* -1 when bytes n and n+1 hold the CRC-16/MODBUS of bytes 0..n-1 (low byte first), else 0. */
ORVANTCF_API int32_t CRC16Check(const uint8_t* buffer, int32_t n);
/* CRC-16/GENIBUS of bytes 1..n-1 (byte 0, the start delimiter, is skipped), written at n (high byte) and n+1;
 * returns those two bytes read with the byte at n in the low half. n = 0 is refused: 0, nothing written. */
ORVANTCF_API int16_t CRCGENIbus(uint8_t* buffer, int32_t n);
/* -1 when bytes n and n+1 hold the GENIbus CRC of bytes 1..n-1 (high byte first), else 0 (also for n = 0). */
ORVANTCF_API int32_t CRCGENIbusCheck(const uint8_t* buffer, int32_t n);
/* Check byte of a BitBus request frame whose byte 0 holds its length L (check byte included): written at L-1 (at 1
 * for L of 1 or 2) and returned. L = 0 is refused: 0, nothing written. */
ORVANTCF_API uint8_t CkSumm(uint8_t* frame);
/* destination bytes 0, 1 := source bytes 1, 0. */
ORVANTCF_API void Reverse2(void* destination, const void* source);
/* destination bytes 0..3 := source bytes 3..0. */
ORVANTCF_API void Reverse4(void* destination, const void* source);
/* Completes a read request (bytes 0, 1 set by the caller): fields at 2-3 and 4-5, CRC at 6-7. Returns 8. */
ORVANTCF_API int16_t PQGetReg2(uint8_t* frame, int32_t first, int32_t second);
/* Write-multiple-registers request (function 16) of `count` 16-bit values from register `start` after the
 * caller's address in byte 0. Returns the request length 9 + 2 x count. */
ORVANTCF_API int32_t PQPutInt(uint8_t* frame, int32_t start, int32_t count, const int16_t* values);
/* The same with `count` 32-bit values, two registers each, high register first. Returns 9 + 4 x count. */
ORVANTCF_API int32_t PQPutLong(uint8_t* frame, int32_t start, int32_t count, const int32_t* values);
/* Unpacks the 16-bit values of a read reply (byte count in byte 2, data from byte 3): the number of values, or -1
 * for an exception reply (nothing written). Trusts the byte count: callers use the bounded form of the binder. */
ORVANTCF_API int16_t PRGetReg2(const uint8_t* reply, int16_t* values);
/* The same for 32-bit values (single floats are read by copying the bits). */
ORVANTCF_API int16_t PRGetReg4(const uint8_t* reply, int32_t* values);

/* --- least-squares line fits y = k x + b; k and b may be null (then not written) --- */

/* Ordinary least squares: residual variance; 0 in degenerate cases; -1 for n = 0. */
ORVANTCF_API double reg_d(const double* x, const double* y, uint32_t n, double* k, double* b);
/* Weighted least squares of the relative deviation (y - k x - b) / y over the points with y > 0, weights growing
 * with y: the determinant of the normal equations; 0 in degenerate cases; -1 for n = 0. */
ORVANTCF_API double reg_dw(const double* x, const double* y, uint32_t n, double* k, double* b);
/* As reg_dw without weights. */
ORVANTCF_API double reg_dr(const double* x, const double* y, uint32_t n, double* k, double* b);
/* b for the given k (0 when k is null): mean of y - k x. 0; -1 for n = 0. */
ORVANTCF_API double reg_shift(const double* x, const double* y, uint32_t n, double* k, double* b);
/* b for the given k: mean of y - k x weighted by ln(x + 1) / (x + 1) over x > 0. 0; -1 for n = 0 or no x > 0. */
ORVANTCF_API double reg_shiftw(const double* x, const double* y, uint32_t n, double* k, double* b);
/* reg_d, then up to `iterations` descent steps of k and b on the weighted sum of absolute relative deviations.
 * The gradient size of the last step, or reg_d's result when no step is made. */
ORVANTCF_API double Abs_dw(const double* x, const double* y, uint32_t n, double* k, double* b, double step,
                           int32_t iterations);

/* --- tables and conversions --- */

/* Index 0..56 of a firmware identification text (code page 1251, zero-ended), -1 when unknown. */
ORVANTCF_API int32_t VerRegId(const char* text);
/* The code firmware `row` (an index from VerRegId) expects for a nominal diameter; 0 when it does not offer it;
 * the diameter unchanged for a row below 0. */
ORVANTCF_API int16_t ChgDmrVal(int32_t row, int16_t diameter);
/* Pulse weight for a nominal diameter code; 0 for an unknown code. */
ORVANTCF_API float FrqOut(int16_t code);
/* Code page 1251 code of a code page 866 code 128..255 ('?' where 1251 has no such character); other codes
 * unchanged. */
ORVANTCF_API int16_t From866(int16_t code);
/* Converts the first n bytes of a buffer from code page 866 to 1251 in place. */
ORVANTCF_API void Cvt866(uint8_t* buffer, int16_t n);
/* Density of water, kg/m3, at t degrees Celsius, linear in p between the curves for p = 0.1 and p = 0.2. */
ORVANTCF_API double DensityW(double t, double p);
/* Kinematic viscosity of water, mm2/s, at t degrees Celsius. */
ORVANTCF_API double VjazW(double t);
/* Velocity of sound in water, km/s, at t degrees Celsius. */
ORVANTCF_API double WavVelW(double t);

/* --- sorting, window region, time-stamp timing --- */

/* Sorts n elements of 4 bytes in place by the caller's routine (quicksort; equal elements in no kept order). */
ORVANTCF_API void SortPtr(int32_t n, void* base, OrvantCompare* compare);
/* The same for elements of `size` bytes. */
ORVANTCF_API void SortArr(int32_t n, void* base, int32_t size, OrvantCompare* compare);
/* Gives a window the ellipse inscribed in its client area as its region: not 0 = done. */
ORVANTCF_API int32_t SetOvalRgn(int64_t window);
/* The same with the ellipse inscribed in rect = {left, top, right, bottom}. */
ORVANTCF_API int32_t SetOvalRgnM(int64_t window, const int32_t* rect);
/* Measures the time-stamp ticks (1024 cycles) per millisecond over an empty loop of n million turns (at most 100
 * million; n = 0 counts as 1) and keeps it as the rate of the waits; 0 without a performance counter. */
ORVANTCF_API int32_t TestFrqP(uint32_t n);
/* Starts a wait of ms milliseconds; returns the start tick. */
ORVANTCF_API int32_t TmWaitSet(int32_t ms);
/* Lengthens the running wait by ms, never beyond one full wait length from now; the current tick, 0 when no wait
 * runs. */
ORVANTCF_API int32_t TmWaitAdd(int32_t ms);
/* Remaining ticks of the wait, 0 when it is over. */
ORVANTCF_API int32_t TmWaitGet(void);
/* Square wave of f hertz (f >= 1) on an I/O port for `periods` periods, toggling `value` with `mask`; busy-waits.
 * Returns 0. */
ORVANTCF_API int32_t Generator(int32_t port, int32_t periods, int32_t f, int32_t value, int32_t mask);
/* Ticks since the previous call, the cycles below a tick carried to the next. */
ORVANTCF_API int64_t GetHPC(void);
/* The current tick: time-stamp counter / 1024, low 32 bits. */
ORVANTCF_API int32_t RdTSC(void);

#endif /* ORVANTCF_NO_PROTOTYPES */

/* What the window region needs from the program's user interface, found at run time (not part of this library):
 *   int32_t stx_ui_SetWindowRgnEllipse(int64_t window, int32_t left, int32_t top, int32_t right, int32_t bottom,
 *                                      int32_t redraw);   nonzero = done, 0 = no such window
 *   int32_t stx_ui_GetClientRect(int64_t window, int32_t* rect);   rect = {0, 0, width, height}; 0 = no window */
#define ORVANTCF_UI_REGION_SYMBOL "stx_ui_SetWindowRgnEllipse"
#define ORVANTCF_UI_CLIENT_RECT_SYMBOL "stx_ui_GetClientRect"

#ifdef __cplusplus
}
#endif

#endif
