// The names of a meter's block memory, unpacked from any bytes and packed back. Besides not crashing and reading
// nothing outside the buffer (the field may reach past it): the text unpacked is valid UTF-8 of characters up to
// U+0FFF (six bits of a lead byte and six of the next), packing it into a field of the bytes it came from and unpacking
// again gives it back whenever it fits, and packing never touches a byte outside the field or the buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/splpubv_names.h"
#include "platform/text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t start = data[0] % 16;
  const int32_t field = data[1] % 64;
  const std::vector<uint8_t> bytes(data + 2, data + size);  // exactly the bytes, so a read past them is caught
  int32_t count = field;
  const std::string text = SplPubV::Utf8ToText(bytes, start, count);
  if (count != start + field) __builtin_trap();
  if (!stx::IsValidUtf8(text)) __builtin_trap();
  size_t need = 0;
  bool hasZero = false;
  bool packable = true;
  for (const char32_t cp : stx::DecodeUtf8(text)) {
    if (cp > 0xFFF) __builtin_trap();
    if (cp > 0x7FF) packable = false;  // packed as "?"
    if (cp == 0) hasZero = true;
    need += cp < 0x80 ? 1 : 2;
  }
  std::vector<uint8_t> out(bytes.size() + 8, 0xA5);
  count = field;
  SplPubV::TextToUtf8(text, std::span<uint8_t>(out).first(bytes.size()), start, count);
  for (size_t i = 0; i < out.size(); ++i) {
    const bool inside = i < bytes.size() && static_cast<int32_t>(i) >= start && static_cast<int32_t>(i) < start + field;
    if (!inside && out[i] != 0xA5) __builtin_trap();
  }
  // A character 0 made of two bytes reads back as the end of the name, one above U+07FF as "?"; every other text
  // that fits comes back.
  if (packable && !hasZero && need <= static_cast<size_t>(field) &&
      start + static_cast<int32_t>(need) <= static_cast<int32_t>(bytes.size())) {
    count = field;
    if (SplPubV::Utf8ToText(std::span<const uint8_t>(out).first(bytes.size()), start, count) != text) __builtin_trap();
  }
  return 0;
}
