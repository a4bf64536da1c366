/*
 * Keeps the one panel list, empty until a caller fills it.
 */
#include "base/runwins.h"

namespace AppWindows {

std::vector<std::shared_ptr<stx::ui::Form>>& WeighWins() {
  static std::vector<std::shared_ptr<stx::ui::Form>> wins;
  return wins;
}

}  // namespace AppWindows
