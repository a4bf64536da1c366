/*
 * Checks values typed by an operator against the bounds a meter can hold. Each check returns an
 * empty string for a value it accepts and a ready sentence for one it refuses. SayRefused takes
 * that string, so a window can pass a check's result straight on and stop when it returns true.
 */
#include "drivers/common/view_limits.h"

#include <cmath>

#include "link/device/kpguard.h"
#include "platform/ui/services.h"

namespace drv {

std::string BeyondText(const std::string& caption, const stx::Variant& v, const std::string& lo,
                       const std::string& hi) {
  return "Значение \"" + caption + "\" (" + stx::CStr(v) + ") вне пределов, которые может хранить прибор: от " + lo +
         " до " + hi + ".";
}

std::string NodeRefusal(const std::string& caption, const stx::Variant& v) {
  // What does not convert counts as 0, which lies below kNodeMin and is refused.
  const double a = stx::CDbl(v).value_or(0);
  if (a >= kNodeMin && a <= kNodeMax) return {};
  return BeyondText(caption, v, std::to_string(kNodeMin), std::to_string(kNodeMax));
}

std::string CutOffRefusal(const std::string& caption, const stx::Variant& v) {
  // Tenths, rounded half up: 25.5 gives 255 and passes, 25.6 gives 256 and is refused.
  const double n = std::floor(10 * stx::CDbl(v).value_or(0) + 0.5);
  if (n >= 0 && n <= kCutOffMax) return {};
  return BeyondText(caption, v, "0", stx::CStr(stx::Variant(kCutOffMax / 10.0)));
}

std::string WholeRefusal(const std::string& caption, const stx::Variant& v, int32_t lo, int32_t hi) {
  // The fallback lies just below lo, so what does not convert is refused whatever the bounds.
  const double a = stx::CDbl(v).value_or(lo - 1.0);
  if (a >= lo && a <= hi) return {};
  return BeyondText(caption, v, std::to_string(lo), std::to_string(hi));
}

std::string PositiveRefusal(const std::string& caption, const stx::Variant& v) {
  if (stx::CDbl(v).value_or(0) > 0) return {};
  return "Значение \"" + caption + "\" должно быть больше 0.";
}

bool SayRefused(const std::string& why) {
  if (why.empty()) return false;
  stx::ui::MsgBox(why, stx::ui::vbExclamation | stx::ui::vbSystemModal, KPGuard::Title());
  return true;
}

}  // namespace drv
