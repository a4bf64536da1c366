#pragma once
// The frames of the multi-channel meters beyond the register primitives (drivers/common/frames.h): the
// identification request and the reading of its reply, as pure functions on bytes, so that they are checked from
// tables and the reply check is fuzzed without a line.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mc::proto {

// [node, 17, CRC]: the report of the slave's identification.
std::vector<uint8_t> IdentRequest(uint8_t node);
// The identification text of a reply of `received` bytes: from byte 3 up to the byte before the CRC, ended by the
// first zero byte, code page 1251 read into UTF-8. The number of characters (bytes taken), or -1 with text empty for
// a reply of 5 bytes or less.
int32_t IdentText(std::span<const uint8_t> reply, int32_t received, std::string& text);

}  // namespace mc::proto
