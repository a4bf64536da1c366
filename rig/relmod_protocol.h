#pragma once
// The relay module's frames as bytes: the write and read requests with their XOR check byte, and what the program
// takes from an answer. Apart from the line so that the rules can be checked on any bytes and fuzzed.
#include <cstdint>
#include <optional>
#include <vector>

namespace relmod_protocol {

inline constexpr uint8_t kWriteRelays = 0x1F;
inline constexpr uint8_t kReadRelays = 0x2F;

// Address, 0x1F, the state byte (bit i = relay i + 1), and the XOR of the three.
std::vector<uint8_t> WriteFrame(uint8_t addr, uint8_t state);
// Address, 0x2F, and the XOR of the two.
std::vector<uint8_t> ReadFrame(uint8_t addr);

// The relay state an answer of n bytes carries: its second byte. Nothing for fewer than two bytes (a short answer,
// silence, or a line error given as n below 0); ans is never read at or beyond n. The module's answer has no
// layout the program relies on beyond that byte, so nothing else is examined.
std::optional<uint8_t> StateOfAnswer(const uint8_t* ans, int32_t n);

}  // namespace relmod_protocol
