// A window's title as the display tests read it from the X server, in compound text or Latin-1, turned into UTF-8
// from any bytes. Besides not crashing: no escape is left in the text, text of the sets it knows (ASCII, the right
// halves of Latin-1 and ISO 8859-5) comes out as valid UTF-8, and plain ASCII comes out as it went in.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text/utf8.h"
#include "platform/ui/testing/xclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  const std::string out = stx::uitest::XClient::TextOfCompound(in);
  if (out.find('\x1b') != std::string::npos) __builtin_trap();
  bool known = in.find("\x1b%") == std::string::npos, ascii = true;
  for (size_t i = 0; i < in.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(in[i]);
    if (b >= 0x80 || b == 0x1b) ascii = false;
    if (b == 0x1b && i + 2 < in.size() && in[i + 1] == '-' && in[i + 2] != 'A' && in[i + 2] != 'L') known = false;
  }
  if (known && !stx::IsValidUtf8(out)) __builtin_trap();
  if (ascii && out != in) __builtin_trap();
  return 0;
}
