// ModBus replies as the device line judges them: any bytes, any length up to the answer buffer, with and without
// the checksum test, and the text of a register read for any register count.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/answers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t regCount = static_cast<int8_t>(data[0]);  // negative, zero and up to 127
  // Exactly the bytes received, so that any read past them is caught.
  const std::vector<uint8_t> ans(data + 1, data + (size > 257 ? 257 : size));
  const auto n = static_cast<int32_t>(ans.size());
  for (bool check : {false, true}) {
    const auto verdict = link_answers::JudgeModbus(ans.data(), n, check);
    if (verdict.result > n || verdict.result < -2) __builtin_trap();
  }
  std::string s;
  const int16_t len = link_answers::RegisterText(ans.data(), n, regCount, s);
  if (len > 0 && (n < 5 || len > n - 5)) __builtin_trap();
  if (len < 0 && !s.empty()) __builtin_trap();
  return 0;
}
