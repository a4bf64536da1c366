// The replies the BitBus drivers and the LIM driver read, from any bytes. Besides not crashing and reading nothing
// past the bytes received: a number read back is finite and its Single and text agree with what the reply says (a
// reply that is no number is kept as its own text with the value 0), a serial number's text is its value's decimal
// text, a direction is 1 or -1; a block reply is either refused with the buffer untouched or gives exactly the data
// its byte count announced; a names block that does not check reads as three empty names, one that checks packs
// back to a block whose names read the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/bitbus_mass/common/bitbus_protocol.h"
#include "drivers/bitbus_mass/lim/lim_protocol.h"
#include "native/bind/nativebind.h"
#include "native/commonfn/orvantcf.h"
#include "platform/text/utf8.h"

// The CRC of the library itself, without its loader.
namespace stx::native::orvantcf {
int32_t CRC16(uint8_t* buffer, int32_t n) { return ::CRC16(buffer, n); }
int32_t CRC16Check(const uint8_t* buffer, int32_t n) { return ::CRC16Check(buffer, n); }
}  // namespace stx::native::orvantcf

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto v = bb::NumberValue(reply, true);
  if (!std::isfinite(v.val)) __builtin_trap();
  if (!bb::Number(reply) && (v.val != 0 || v.txt != reply)) __builtin_trap();
  if (const auto s = bb::SerialNumber(reply); s && s->txt != std::to_string(s->val)) __builtin_trap();
  if (const auto d = bb::Direction(reply); d && *d != 1 && *d != -1) __builtin_trap();
  const int32_t p = bb::Protection(reply);
  if (p != 0 && p != 1) __builtin_trap();

  // The block reply: exactly the bytes received, a buffer of the size the first byte asks for.
  const std::vector<uint8_t> ans(data + 1, data + size);
  std::vector<uint8_t> out(data[0] % 130 + 1, 0xEE);
  const auto received = static_cast<int32_t>(ans.size());
  const int32_t r = lim::BlockReadReply(ans, received, out);
  if (r < 0) {
    for (const uint8_t b : out)
      if (b != 0xEE) __builtin_trap();
  } else if (r != static_cast<int32_t>(out.size()) + 5 || ans[2] != out.size()) {
    __builtin_trap();
  }

  // A names block: with the first byte's top bit its checksum is made to match, so the names themselves are read.
  std::vector<uint8_t> blk = ans;
  if ((data[0] & 0x80) != 0 && blk.size() >= 120) {
    blk.resize(122);
    ::CRC16(blk.data(), 120);
  }
  const lim::Names names = lim::UnpackNames(blk);
  const bool checks = blk.size() >= 122 && stx::native::CRC16Check(blk.data(), 120);
  for (const auto& n : names) {
    if (!checks && !n.empty()) __builtin_trap();
    if (!stx::IsValidUtf8(n)) __builtin_trap();
  }
  if (checks) {
    const lim::Names again = lim::UnpackNames(lim::PackNames(names));
    for (size_t i = 0; i < 3; ++i) {
      // A name packs back whole unless it holds characters the field cannot carry (above U+07FF or U+0000) or
      // needs more than the field (a lead byte at the field's end took its second byte from beyond it).
      bool plain = true;
      size_t need = 0;
      for (const char32_t cp : stx::DecodeUtf8(names[i])) {
        plain = plain && cp != 0 && cp <= 0x7FF;
        need += cp < 0x80 ? 1 : 2;
      }
      plain = plain && need <= static_cast<size_t>(lim::kNameField);
      if (plain && again[i] != names[i]) __builtin_trap();
    }
  }
  return 0;
}
