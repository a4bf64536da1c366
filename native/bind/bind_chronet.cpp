// Typed accessors of the Chronet exports: the prototypes of chronet.h give each bound address its type.
#include <type_traits>

#include "native/bind/binding.h"
#include "native/timing/chronet.h"

namespace stx::native::chronet {

// Passes each call on to the Chronet function of the same name, with arguments and result
// unchanged. STX_BIND supplies fn; when it is null nothing is called, and the wrapper answers a
// fixed value of its own or, having no result, just returns.
static_assert(std::is_same_v<Progress, ChronetProgress>);
constexpr Library kLib = Library::Chronet;

int32_t TmNow() {
  STX_BIND(kLib, TmNow);
  return fn ? fn() : -1;
}

void TmOutInit() {
  STX_BIND(kLib, TmOutInit);
  if (fn) fn();
}

int32_t TmBegin() {
  STX_BIND(kLib, TmBegin);
  return fn ? fn() : -1;
}

int32_t TmElapsed(int32_t restart) {
  STX_BIND(kLib, TmElapsed);
  return fn ? fn(restart) : 0;
}

int32_t TmOutSet(uint32_t ms) {
  STX_BIND(kLib, TmOutSet);
  return fn ? fn(ms) : -1;
}

// With fn null, *handle stays as the caller left it and the answer is 0, where TmOutSet answers
// -1.
int32_t TmOutGet(int32_t* handle) {
  STX_BIND(kLib, TmOutGet);
  return fn ? fn(handle) : 0;
}

void TmOutClear(int32_t* handle) {
  STX_BIND(kLib, TmOutClear);
  if (fn) fn(handle);
}

int32_t TestFrqP(uint32_t ms) {
  STX_BIND(kLib, TestFrqP);
  return fn ? fn(ms) : 0;
}

int32_t Generator(int32_t port, uint32_t periods, double f, int32_t value, int32_t mask, int32_t interval,
                  Progress* progress) {
  STX_BIND(kLib, Generator);
  return fn ? fn(port, periods, f, value, mask, interval, progress) : 0;
}

int32_t DgrSector(double x, double y) {
  STX_BIND(kLib, DgrSector);
  return fn ? fn(x, y) : -1;
}

}  // namespace stx::native::chronet
