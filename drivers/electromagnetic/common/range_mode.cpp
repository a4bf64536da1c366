/*
 * Judges the range bounds of a meter and whether its ranges use different coefficients.
 * RangeModeOf returns 0 for bad bounds or no range in use, 1 when one coefficient pair serves all
 * ranges in use, and 2 when they differ.
 */
#include "drivers/electromagnetic/common/range_mode.h"

#include <string>

#include "platform/ui/services.h"

namespace em {

int32_t RangeModeOf(const RangeBoundSet& m, std::span<const float, 12> coeffs, int32_t direction, bool twoBounds) {
  bool valid;
  if (twoBounds) {
    valid = 0 < m[1] && m[1] <= m[3] && m[3] <= 10000;
  } else {
    // Bounds pair up as lower and upper; neighbouring ranges may overlap but not leave a gap.
    valid = m[0] >= 0 && m[1] >= m[0] && m[1] >= m[2] && m[3] >= m[2] && m[3] >= m[4] && m[5] >= m[4] && m[5] <= 10000;
  }
  if (!valid) return 0;
  // A range of width 0 is switched off in the meter: its coefficients never apply.
  int32_t first = -1;
  bool differ = false;
  int32_t used = 0;
  const size_t pair = direction < 0 ? 2 : 0;
  for (int32_t r = 0; r < 3; ++r) {
    if (!(m[2 * r] < m[2 * r + 1])) continue;
    ++used;
    if (first < 0) {
      first = r;
      continue;
    }
    // Each range has four coefficients, the second pair for negative direction: ranges 0 and 2
    // then compare elements 2, 3 with 10, 11.
    const size_t a = static_cast<size_t>(4 * first) + pair, b = static_cast<size_t>(4 * r) + pair;
    if (coeffs[a] != coeffs[b] || coeffs[a + 1] != coeffs[b + 1]) differ = true;
  }
  if (used == 0) return 0;
  if (used == 1) return 1;
  return differ ? 2 : 1;
}

bool RangeBoundsBad(const RangeBoundSet& m) {
  // Stricter than RangeModeOf: the outer bounds must be exactly 0 and 10000.
  return m[0] != 0 || m[1] < m[0] || m[1] < m[2] || m[3] < m[2] || m[3] < m[4] || m[5] < m[4] || m[5] != 10000;
}

void ShowRangeModeWarning(std::string_view secondLine) {
  namespace ui = stx::ui;
  std::string text = "Неверно заданы границы диапазонов.";
  text += ui::vbCrLf;
  text += secondLine;
  text += ui::vbCrLf;
  text += "Сообщите, пожалуйста, разработчику,";
  text += ui::vbCrLf;
  text += "при каких обстоятельствах было получено это сообщение.";
  ui::MsgBox(text, ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal);
}

}  // namespace em
