// Identification replies of the multi-channel meters as the drivers read them: the text ends at the first zero
// byte before the CRC, never reaches into it or beyond the reply, and is the reply's bytes read in code page 1251
// (written back, the same bytes). A reply of 5 bytes or less gives -1 and no text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "drivers/multichannel/common/mc_protocol.h"
#include "native/commonfn/orvantcf.h"
#include "platform/text/codepage.h"

// The binder's export the request uses, straight to the compiled-in library.
namespace stx::native::orvantcf {
int32_t CRC16(uint8_t* buffer, int32_t n) { return ::CRC16(buffer, n); }
}  // namespace stx::native::orvantcf

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte says how many of the rest arrived, as the line reports it (may claim more than there are).
  const int32_t received = static_cast<int32_t>(data[0]) - 8;
  const std::span<const uint8_t> reply(data + 1, size - 1);
  std::string text = "old";
  const int32_t n = mc::proto::IdentText(reply, received, text);
  const int32_t usable = std::min<int32_t>(received, static_cast<int32_t>(reply.size()));
  if (usable <= 5) {
    Check(n == -1 && text.empty());
    return 0;
  }
  Check(n >= 0 && n <= usable - 5);
  const std::string raw = stx::Utf8ToCp1251(text);
  Check(static_cast<int32_t>(raw.size()) == n);
  for (int32_t i = 0; i < n; ++i)
    Check(static_cast<uint8_t>(raw[static_cast<size_t>(i)]) == reply[3 + i] && reply[3 + i] != 0);
  Check(3 + n == usable - 2 || reply[static_cast<size_t>(3 + n)] == 0);
  Check(mc::proto::IdentRequest(data[0]).size() == 4);
  return 0;
}
