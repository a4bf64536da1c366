#include "link/pause.h"

#include "link/native_calls.h"
#include "platform/timing/timing.h"
#include "platform/ui/services.h"

int32_t& TmPeriod() {
  static int32_t period = 0;
  return period;
}

namespace {

// The native clock; should it be unavailable (-1), the platform's own, so that a pause can still end.
int32_t Now(bool native) {
  return native ? link_native::TmNow() : static_cast<int32_t>(stx::MonotonicMs());
}

}  // namespace

namespace SrvTmOut {

void Pause(int32_t Ms) {
  if (Ms <= 0) {
    stx::Sleep(0);
    return;
  }
  const int32_t start = link_native::TmNow();
  const bool native = start >= 0;
  // Clock readings wrap: work in unsigned arithmetic and take differences as signed.
  const uint32_t endTime = static_cast<uint32_t>(native ? start : Now(false)) + static_cast<uint32_t>(Ms);
  auto left = [&] { return static_cast<int32_t>(endTime - static_cast<uint32_t>(Now(native))); };
  TmPeriod() = 3;
  stx::timeBeginPeriod(3);
  do {
    int32_t remaining = left();
    // Window work only while there is time for it, so that short waits are not stretched.
    if (remaining > 30) {
      stx::ui::DoEvents();
      remaining = left();
    }
    if (remaining <= 0 || TmPeriod() <= 0) break;
    const int32_t step = remaining < 30 ? remaining : 30;
    if (step >= 2 * TmPeriod())
      stx::Sleep(static_cast<uint32_t>(step - TmPeriod()));
    else
      stx::Sleep(0);
  } while (TmPeriod() > 0);
  if (TmPeriod() > 0) stx::timeEndPeriod(static_cast<uint32_t>(TmPeriod()));
  TmPeriod() = 0;
}

bool EndPauseOnClose() {
  if (TmPeriod() <= 0) return false;
  stx::timeEndPeriod(static_cast<uint32_t>(TmPeriod()));
  TmPeriod() = 0;
  return true;
}

}  // namespace SrvTmOut
