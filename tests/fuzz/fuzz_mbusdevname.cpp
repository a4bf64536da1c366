// The identification reply (function 17) as the device line reads it, from any bytes. Besides not crashing: the
// result is one the reading gives, the text holds no more characters than the reply's data bytes (and the blank
// that joins a model name to a numbered text) and is valid UTF-8, and nothing past the data is read: the checksum
// and whatever follows it change nothing. The text that tells an exception reply is drawn from the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/device/mbusdevname.h"
#include "platform/text/utf8.h"

namespace {

const char* const kUntouched = "\x01untouched";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the bytes received (the line reads at most 96), so that any read past them is caught.
  const std::vector<uint8_t> ans(data, data + (size > 96 ? 96 : size));
  const std::size_t n = ans.size();
  // What an exception reply said, from the same bytes: valid UTF-8, every byte listed up to the bound and nothing
  // read past them.
  const std::string said = DevIdent::ExceptionText(ans.data(), n);
  if (!stx::IsValidUtf8(said) || said.size() > 64 + 3 * 16 + 4) __builtin_trap();

  std::string dname = kUntouched;
  const int16_t code = DevIdent::ReadReply(ans.data(), n, dname);
  if (code == -1) {
    if (n > 5 || dname != kUntouched) __builtin_trap();
    return 0;
  }
  if (n <= 5) __builtin_trap();
  if (code != -2 && code != 5 && code != 6 && (code < 3 || code > 19)) __builtin_trap();

  std::size_t end = 3 + static_cast<std::size_t>(ans[2]);
  if (end > n - 2) end = n - 2;
  const std::size_t dataBytes = end > 3 ? end - 3 : 0;
  if (dname != kUntouched) {
    if (!stx::IsValidUtf8(dname)) __builtin_trap();
    if (stx::Utf8Length(dname) > dataBytes + 1) __builtin_trap();
  }
  if ((code == 5 || code == 6) && dname.find(' ') == std::string::npos) __builtin_trap();
  if (code >= 3 && code <= 19 && code != 5 && code != 6 && DevIdent::CodeOfVersion(dname) != code) __builtin_trap();

  // Other bytes after the data (another checksum); and, where the byte count ends the data before the checksum,
  // more bytes behind them: the same reading.
  std::vector<uint8_t> other(ans);
  for (std::size_t i = end; i < n; ++i) other[i] = static_cast<uint8_t>(ans[i] ^ 0xA5);
  if (3 + static_cast<std::size_t>(ans[2]) <= n - 2) other.push_back(0x31);
  std::string again = kUntouched;
  if (DevIdent::ReadReply(other.data(), other.size(), again) != code || again != dname) __builtin_trap();
  return 0;
}
