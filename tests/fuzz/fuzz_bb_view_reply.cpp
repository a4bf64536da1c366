// The replies the BitBus meters' service windows show, from any bytes. Besides not crashing: a reply that is no
// number is shown as it came; a cut-off shown is a number exactly when the reply is; the display flags agree with
// the byte written back for them; a list index lies in its list; the unit text of two different replies says so; the
// tenths of any value fit the byte or are refused, never wrapped.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "drivers/bitbus_mass/common/bb_view_protocol.h"
#include "platform/basic/numeric.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool number = bb::Number(reply).has_value();
  if (!number && (bb::ShownNumber(reply) != reply || bb::ShownCutOff(reply) != reply)) __builtin_trap();
  if (number && !bb::Number(bb::ShownCutOff(reply))) __builtin_trap();
  if (const auto f = bb::DisplayFlags(reply)) {
    const uint8_t b = bb::FlagsByte((*f)[0], (*f)[1], (*f)[2]);
    if (b > 7 || ((b & 1) != 0) != (*f)[0] || ((b & 4) != 0) != (*f)[2]) __builtin_trap();
  }
  const int32_t count = data[0] % 8;
  if (const auto i = bb::ListIndex(reply, count); i && (*i < 0 || *i >= count)) __builtin_trap();
  // The reply split in two halves for the two channels' units.
  const std::string a = reply.substr(0, reply.size() / 2), b = reply.substr(reply.size() / 2);
  if (a != b && bb::NokUnitText(a, b) != "Разнобой в каналах") __builtin_trap();
  if (size >= 9) {
    double v = 0;
    std::memcpy(&v, data + 1, sizeof v);
    if (const auto t = bb::Tenths(v); t && !(std::floor(0.5 + 10 * v) == *t)) __builtin_trap();
  }
  return 0;
}
