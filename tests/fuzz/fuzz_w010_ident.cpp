// The W010's identification reply (function 17) read from any bytes: nothing read past the bytes received, the byte
// count or the checksum (what follows the data changes nothing), a text only from 21 bytes on, and valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "drivers/ultrasonic/w010/w010_protocol.h"
#include "native/commonfn/orvantcf.h"
#include "platform/text/utf8.h"

// The CRC of the library itself, without its loader.
namespace stx::native::orvantcf {
int32_t CRC16(uint8_t* buffer, int32_t n) { return ::CRC16(buffer, n); }
}  // namespace stx::native::orvantcf

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> ans(data, data + (size > 96 ? 96 : size));
  const auto n = static_cast<int32_t>(ans.size());
  const auto text = w010::IdentText(ans, n);
  if (n < 21 && text) __builtin_trap();
  if (n >= 21 && !text) __builtin_trap();
  if (text && !stx::IsValidUtf8(*text)) __builtin_trap();
  if (text) {
    std::vector<uint8_t> changed = ans;
    changed[changed.size() - 1] ^= 0x5A;  // the checksum's bytes are no data
    changed[changed.size() - 2] ^= 0xA5;
    if (w010::IdentText(changed, n) != text) __builtin_trap();
  }
  return 0;
}
