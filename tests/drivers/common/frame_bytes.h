#pragma once
// Frames written as text in the tests of the meter drivers: "01 03 C0 02" as bytes, and a frame with its CRC.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "sim/modbus_slave.h"

namespace drvtest {

using Bytes = std::vector<uint8_t>;

// "01 03 C0 02" -> bytes.
inline Bytes Hex(const std::string& s) {
  std::istringstream in(s);
  Bytes b;
  std::string tok;
  while (in >> tok) b.push_back(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
  return b;
}

inline Bytes WithCrc(Bytes b) {
  stx::sim::AppendCrc(b);
  return b;
}

}  // namespace drvtest
