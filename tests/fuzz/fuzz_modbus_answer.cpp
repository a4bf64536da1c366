// ModBus replies as the device line judges them: any bytes, any length up to the answer buffer, with and without
// the checksum test, to a request of any address and function, and the text of a register read for any register
// count. With the check on, a reply is taken (a length, or the exception's -2) exactly when its CRC holds and it
// names the request's address and function; to a request of the standard layout, only when it also keeps to its
// count exactly (a register read) or repeats its start and count (a write of several registers).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/answers.h"
#include "tests/fuzz/reference_crc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t regCount = static_cast<int8_t>(data[0]);  // negative, zero and up to 127
  // The address and function the request asked.
  const std::vector<uint8_t> request(data + 1, data + 3);
  // Exactly the bytes received, so that any read past them is caught.
  const std::vector<uint8_t> ans(data + 3, data + (size > 259 ? 259 : size));
  const auto n = static_cast<int32_t>(ans.size());
  for (bool check : {false, true}) {
    const auto verdict = link_answers::JudgeModbus(request, ans.data(), n, check);
    if (verdict.result > n || verdict.result < -2) __builtin_trap();
    if (!check || n < 3) continue;
    const uint16_t crc = BitwiseCrc(ans.data(), static_cast<size_t>(n - 2));
    const bool whole = ans[static_cast<size_t>(n - 2)] == (crc & 0xFF) && ans[static_cast<size_t>(n - 1)] == crc >> 8;
    const bool answer = ans[0] == request[0] && (ans[1] & 0x7F) == request[1];
    const bool taken = verdict.final && (verdict.result > 0 || verdict.result == -2);
    if (taken != (whole && answer)) __builtin_trap();
    if (taken && (verdict.result == -2) != ((ans[1] & 0x80) != 0)) __builtin_trap();
    if (!taken && !(verdict.result == -1 && verdict.transferError)) __builtin_trap();
  }
  // The same reply to a request of the standard layout, reading or writing as many registers as regCount from 10:
  // a reply taken answers it with exactly as many registers, or repeats its start and count.
  const auto qty = static_cast<uint8_t>(regCount);
  const std::vector<uint8_t> full = {request[0], request[1], 0, 10, 0, qty, 0, 0};
  const auto verdict = link_answers::JudgeModbus(full, ans.data(), n, true);
  if (verdict.final && verdict.result > 0) {
    if (ans[0] != full[0] || ans[1] != full[1]) __builtin_trap();
    if ((full[1] == 3 || full[1] == 4) && (n != ans[2] + 5 || ans[2] != 2 * qty)) __builtin_trap();
    if (full[1] == 16 && (n != 8 || ans[2] != 0 || ans[3] != 10 || ans[4] != 0 || ans[5] != qty)) __builtin_trap();
  }
  std::string s;
  const int16_t len = link_answers::RegisterText(ans.data(), n, regCount, s);
  if (len > 0 && (n < 5 || len > n - 5)) __builtin_trap();
  // A text taken fills the registers asked, no fewer.
  if (len > 0 && regCount > 0 && ans[2] != 2 * regCount) __builtin_trap();
  if (len < 0 && !s.empty()) __builtin_trap();
  return 0;
}
