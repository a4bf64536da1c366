// The relay module's answers as the program takes them: any bytes, any count (also fewer than arrived, and none).
// The state is the second byte of two or more and nothing else is read; the frames built from any address and
// state keep their layout and check byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rig/relmod_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy: a read past the count given is a read past the buffer.
  const std::vector<uint8_t> ans(data, data + (size > 256 ? 256 : size));
  const auto n = static_cast<int32_t>(ans.size());
  const auto whole = relmod_protocol::StateOfAnswer(ans.data(), n);
  if (whole.has_value() != (n >= 2) || (whole && *whole != ans[1])) __builtin_trap();
  // A count below what the buffer holds, down to an error's -1.
  const int32_t shorter = n == 0 ? -1 : static_cast<int32_t>(ans[0] % (n + 2)) - 1;
  const auto part = relmod_protocol::StateOfAnswer(ans.data(), shorter);
  if (part.has_value() != (shorter >= 2) || (part && *part != ans[1])) __builtin_trap();

  if (n >= 2) {
    const uint8_t addr = ans[0], state = ans[1];
    const std::vector<uint8_t> w = relmod_protocol::WriteFrame(addr, state);
    const std::vector<uint8_t> r = relmod_protocol::ReadFrame(addr);
    if (w.size() != 4 || w[0] != addr || w[1] != 0x1F || w[2] != state) __builtin_trap();
    if (r.size() != 3 || r[0] != addr || r[1] != 0x2F) __builtin_trap();
    if ((w[0] ^ w[1] ^ w[2] ^ w[3]) != 0 || (r[0] ^ r[1] ^ r[2]) != 0) __builtin_trap();
  }
  return 0;
}
