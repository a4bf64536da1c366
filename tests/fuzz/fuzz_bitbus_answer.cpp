// BitBus answers as the device line turns them into text: any bytes, any length up to the answer buffer. Only a
// whole answer (one with its closing zero) gives a text, and no first part of it without that zero does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/answers.h"
#include "platform/text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> ans(data, data + (size > 256 ? 256 : size));
  const auto n = static_cast<int32_t>(ans.size());
  std::string text;
  const int16_t r = link_answers::BitBusText(ans.data(), n, text);
  if (r != -1 && r != n) __builtin_trap();
  if (r > 0 && !link_answers::BitBusWhole(ans.data(), n)) __builtin_trap();
  // Every first part up to (not including) the first closing zero gives nothing.
  int32_t end = n < 1 ? 0 : 1;
  while (end < n && ans[static_cast<size_t>(end)] != 0) ++end;
  std::string cut;
  for (int32_t k = 1; k <= end; ++k)
    if (link_answers::BitBusText(ans.data(), k, cut) != -1 || !cut.empty()) __builtin_trap();
  if (r > 0 && (text.empty() || !stx::IsValidUtf8(text) || stx::Utf8Length(text) > static_cast<size_t>(n - 1)))
    __builtin_trap();
  return 0;
}
