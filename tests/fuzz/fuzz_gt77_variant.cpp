// The firmware variant of the later electromagnetic meter told from its identification text, any bytes. Besides not
// crashing: the variant is one of 0..7; it is not 0 only when the text holds "41." followed by characters that are
// digits or dots and make a number of that variant's group; and nothing past the eight characters after the first
// "41." is read: whatever follows them changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "drivers/electromagnetic/gt77/gt77_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int32_t v = gt77_protocol::VariantOfText(text);
  if (v < 0 || v > 7) __builtin_trap();
  const size_t p = text.find("41.");
  if (p == std::string::npos) {
    if (v != 0) __builtin_trap();
    return 0;
  }
  const std::string group = text.substr(p + 3, 8);
  if (v != 0) {
    int64_t n = 0;
    bool digit = false;
    for (char c : group) {
      if (c == '.') continue;
      if (c < '0' || c > '9') __builtin_trap();
      n = n * 10 + (c - '0');
      digit = true;
    }
    if (!digit || gt77_protocol::VariantOfNumber(n) != v) __builtin_trap();
  }
  if (group.size() == 8) {
    const std::string head = text.substr(0, p + 3 + 8);
    if (gt77_protocol::VariantOfText(head) != v) __builtin_trap();
    if (gt77_protocol::VariantOfText(head + "9.9") != v) __builtin_trap();
  }
  return 0;
}
