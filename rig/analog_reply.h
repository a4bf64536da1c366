#pragma once
// The counter unit's analogue-input reply as it comes off the counter line: the check of the collected bytes and
// the two readings in them. Pure functions on bytes, apart from the line, so that the check is tested from tables
// and fuzzed.
#include <cstdint>
#include <span>
#include <string>

namespace AnalogReply {

// The readings of analogue inputs 1 and 2 (tenths of the input frequency).
struct Readings {
  int32_t Input1 = 0;
  int32_t Input2 = 0;
};

// Checks the bytes collected after the request: at least six bytes; the first 0x90 followed by exactly five bytes
// up to the end; the XOR from the 0x90 to the last byte 0. Returns "" and fills `readings` (A1 + 256 A2,
// B1 + 256 B2) for a good reply; otherwise the error text of the operator's box, beginning with CR LF, and
// `readings` stays as it was.
std::string Check(std::span<const uint8_t> log, Readings& readings);

}  // namespace AnalogReply
