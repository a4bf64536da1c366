// A Chronet that lacks most of its exports, for the binder's error path.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) void TmOutInit(void) {}
