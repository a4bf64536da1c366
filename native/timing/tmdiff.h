#ifndef STX_NATIVE_TMDIFF_H
#define STX_NATIVE_TMDIFF_H
/* Wrap-safe difference of two TmNow readings. */
#include <stdint.h>

/* Milliseconds from `earlier` to `later`, both TmNow readings. TmNow hands out the low 32 bits of a millisecond
 * count, so it turns negative after about 24.8 days and wraps after about 49.7; comparing two readings directly
 * (later > earlier, now >= deadline) then goes wrong. Their difference taken by unsigned subtraction and read as
 * a 32-bit signed number stays right as long as the two readings are less than about 24.8 days apart:
 *     if (TmDiff(TmNow(), start) >= timeoutMs) ...     never: if (TmNow() >= start + timeoutMs)            */
static inline int32_t TmDiff(int32_t later, int32_t earlier) {
  return (int32_t)((uint32_t)later - (uint32_t)earlier);
}

#endif
