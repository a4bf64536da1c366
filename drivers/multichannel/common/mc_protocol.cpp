/*
 * Builds the identification request and extracts the text from its reply, working on nothing but
 * the bytes passed in.
 */
#include "drivers/multichannel/common/mc_protocol.h"

#include <algorithm>
#include <string_view>

#include "native/bind/nativebind.h"
#include "platform/text/codepage.h"

namespace mc::proto {

std::vector<uint8_t> IdentRequest(uint8_t node) {
  std::vector<uint8_t> q{node, 17, 0, 0};
  // The CRC covers the first two bytes; the two zeros after them are its room.
  stx::native::CRC16(q.data(), 2);
  return q;
}

int32_t IdentText(std::span<const uint8_t> reply, int32_t received, std::string& text) {
  text.clear();
  // A negative count becomes 0, and a count beyond the buffer is cut to its size.
  const int32_t n = std::clamp<int32_t>(received, 0, static_cast<int32_t>(std::min<size_t>(reply.size(), INT32_MAX)));
  if (n <= 5) return -1;
  // Bytes 3 .. n-3: after address, function and byte count, before the CRC.
  std::string raw;
  for (int32_t i = 3; i < n - 2; ++i) {
    const uint8_t b = reply[static_cast<size_t>(i)];
    if (b == 0) break;
    raw.push_back(static_cast<char>(b));
  }
  text = stx::Cp1251ToUtf8(raw);
  return static_cast<int32_t>(raw.size());
}

}  // namespace mc::proto
