/*
 * Builds relay requests whose bytes XOR to zero as a whole, and takes the state from an answer;
 * address 1, state 5 gives 01 1F 05 1B.
 */
#include "rig/relmod_protocol.h"

namespace relmod_protocol {

std::vector<uint8_t> WriteFrame(uint8_t addr, uint8_t state) {
  return {addr, kWriteRelays, state, static_cast<uint8_t>(addr ^ kWriteRelays ^ state)};
}

std::vector<uint8_t> ReadFrame(uint8_t addr) { return {addr, kReadRelays, static_cast<uint8_t>(addr ^ kReadRelays)}; }

std::optional<uint8_t> StateOfAnswer(const uint8_t* ans, int32_t n) {
  if (ans == nullptr || n < 2) return std::nullopt;
  return ans[1];
}

}  // namespace relmod_protocol
