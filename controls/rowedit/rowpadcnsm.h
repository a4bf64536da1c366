#pragma once
// RowPadCnsM: the module of the RowPad library.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace RowPad::RowPadCnsM {

// Index of the entry equal to text (both trimmed, letter case ignored), searched from start round to start (a
// start outside the list counts as 0); -1 when none. EditCtl's Caption finds its caption-list entry with it.
int32_t FindInList(std::string_view text, std::span<const std::string> list, int32_t start);

}  // namespace RowPad::RowPadCnsM
