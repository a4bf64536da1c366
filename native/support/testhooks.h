#pragma once
/* Replacements a test executable offers the native libraries for the parts of the machine that a test must not
 * use for real (the I/O port) or must drive itself (the counters). A test executable defines one object
 *
 *     struct StxNativeTestHooks stx_test_native_hooks;
 *
 * with C linkage and exports it (linked with -rdynamic); the libraries find it at their first use with
 * dlsym(RTLD_DEFAULT, ...). The program never defines it, so there the libraries use the machine itself.
 * While the object exists the real I/O ports are never touched, whatever its fields hold. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct StxNativeTestHooks {
  /* Raise to have each library put its process state back as it was just after loading, at its next call. */
  uint32_t reset_count;
  /* Counts per second of the performance counter, 0 = the machine has none. Null: the machine's own. */
  int64_t (*perf_frequency)(void);
  /* Reading of the performance counter. Null: the machine's own. */
  int64_t (*perf_counter)(void);
  /* Reading of the processor's time-stamp counter. Null: the machine's own. */
  uint64_t (*time_stamp)(void);
  /* Asks for I/O access to a port: nonzero = granted. Null: refused. */
  int32_t (*port_acquire)(uint32_t port);
  /* Output of one byte to a port. Null: dropped. */
  void (*port_write)(uint32_t port, uint8_t value);
};

#define STX_TEST_NATIVE_HOOKS_SYMBOL "stx_test_native_hooks"

#ifdef __cplusplus
}
#endif
