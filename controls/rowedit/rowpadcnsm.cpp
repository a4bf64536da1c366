#include "controls/rowedit/rowpadcnsm.h"

#include "base/splpubv.h"

namespace RowPad::RowPadCnsM {

// The program's own circular search, so that both editions find a caption the same way.
int32_t FindInList(std::string_view text, std::span<const std::string> list, int32_t start) {
  return OrvantGf::FindInList(text, list, start);
}

}  // namespace RowPad::RowPadCnsM
