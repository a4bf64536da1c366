#pragma once
// The judgement of the three-range settings of the later meters (GT77 and PEL) on the values of their register
// image: whether the range bounds are acceptable and whether the meter works with one range or with several. Both
// models judge alike and differ only in where the values sit and in the wording of their warning, so the rule lives
// here once, apart from any line.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace em {

// Range bounds m0..m5 (lower and upper bound of ranges I, II, III) in hundredths of a per cent of Qmax.
using RangeBoundSet = std::array<int32_t, 6>;

// The range mode: 0 the bounds are not valid (or no range has a width), 1 one range in use or several with the same
// K and P, 2 several with different coefficients. coeffs holds the twelve floats K+, P+, K-, P- of ranges I, II,
// III; direction below 0 compares the reverse pairs. twoBounds: the meter keeps only the two switching points m1
// and m3 (the image was completed from them), and only their order is checked.
int32_t RangeModeOf(const RangeBoundSet& m, std::span<const float, 12> coeffs, int32_t direction, bool twoBounds);
// True when the bounds are not those of a complete table: a first bound above 0, a last one other than 10000, or
// bounds out of order. Stricter than the validity of RangeModeOf.
bool RangeBoundsBad(const RangeBoundSet& m);

// The second line of the warning of mode 0, as each model's message has always read.
inline constexpr std::string_view kRangeWarnGt77 = "Вообще-то, данное сообщение появляться не должно.";
inline constexpr std::string_view kRangeWarnPel = "Вообще-то, данное сообщение появлятся не должно.";
// The system-modal warning that bounds were found invalid; the program's own title.
void ShowRangeModeWarning(std::string_view secondLine);

}  // namespace em
