#pragma once
// What the service windows of every family refuse as typed: a value the meter's register cannot hold, or one the
// meter no longer answers with, is said in a box with the bounds it does hold, never turned into the nearest value
// it holds, given back in silence or dropped at the write. One rule for all families, so that an address or a
// cut-off is refused alike whichever window the operator types it into.
#include <cstdint>
#include <string>

#include "platform/basic/variant.h"

namespace drv {

// The meters' addresses a window may set: 0 is the broadcast every meter on the line obeys, and the register keeps
// only what the line's address byte can carry.
inline constexpr int32_t kNodeMin = 1, kNodeMax = 246;
// The cut-offs in tenths of a per cent the meter's byte holds.
inline constexpr int32_t kCutOffMax = 255;

// The text of the value v of the row caption beyond what the meter holds, with the bounds lo and hi it does hold.
std::string BeyondText(const std::string& caption, const stx::Variant& v, const std::string& lo, const std::string& hi);
// Why the row caption cannot take v as a meter address ("" when it can).
std::string NodeRefusal(const std::string& caption, const stx::Variant& v);
// Why the row caption cannot take v as a cut-off ("" when it can): the meter keeps it in tenths of a per cent in a
// byte, and what does not round into it is refused (99 made 25.5 stops the pulses at every slow flow).
std::string CutOffRefusal(const std::string& caption, const stx::Variant& v);
// Why the row caption cannot take v as a whole number from lo to hi ("" when it can): a filter length the meter
// does not keep is refused, not made its longest or its shortest (0, the meter's own, made 1 could never be put
// back).
std::string WholeRefusal(const std::string& caption, const stx::Variant& v, int32_t lo, int32_t hi);
// Why the row caption cannot take v as a quantity that must be above 0 ("" when it can), in the words the pulse
// constant's rule uses.
std::string PositiveRefusal(const std::string& caption, const stx::Variant& v);
// Says why in a box titled by the command under way ("Запись в прибор" outside one); false, and no box, when why is
// "" (nothing refused).
bool SayRefused(const std::string& why);

}  // namespace drv
