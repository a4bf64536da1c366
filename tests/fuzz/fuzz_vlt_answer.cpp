// VLT 6000 answers as the converter object judges them: any bytes, any count. A value comes only from a taken answer
// ("A" first) with 8 hex digits at bytes 3 to 10, and its bits are those digits; telegrams built from any address
// and text keep their layout and additive check; a reference written out reads back to the same single.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rig/drive/drive_protocols.h"

namespace P = DriveProto;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::vector<uint8_t> ans(data + 1, data + (size > 257 ? 257 : size));
  const int32_t got = static_cast<int32_t>(ans.size());
  for (const int32_t n : {got, static_cast<int32_t>(data[0]) - 1}) {
    const bool taken = P::VltOk(ans, n);
    Check(taken == (n >= 1 && n <= got && ans[0] == 'A'));
    if (P::VltIdentOk(ans, n)) Check(std::memcmp(ans.data(), "A1061", 5) == 0);
    if (const auto v = P::VltValue(ans, n)) {
      Check(taken && n >= 11);
      uint32_t bits = 0;
      for (size_t i = 3; i <= 10; ++i) {
        const int d = HexValue(ans[i]);
        Check(d >= 0);
        bits = bits << 4 | static_cast<uint32_t>(d);
      }
      Check(std::bit_cast<uint32_t>(*v) == bits);
    }
  }
  // A telegram of any address and text.
  const int32_t address = data[0] * 3;
  const std::string t(ans.begin(), ans.end());
  const std::vector<uint8_t> f = P::VltFrame(address, t);
  Check(f.size() >= t.size() + 6 && f.front() == '>' && f.back() == P::kCR);
  unsigned sum = 0;
  for (size_t i = 1; i + 3 < f.size(); ++i) sum += f[i];
  static const char kHex[] = "0123456789ABCDEF";
  Check(f[f.size() - 3] == kHex[(sum >> 4) & 15] && f[f.size() - 2] == kHex[sum & 15]);
  // Any single written as a reference reads back as the same bits.
  if (ans.size() >= 4) {
    uint32_t bits;
    std::memcpy(&bits, ans.data(), 4);
    const std::string text = P::VltReferenceText(std::bit_cast<float>(bits));
    Check(text.compare(0, 6, "720300") == 0 && text.size() > 6 && text.size() <= 14);
    std::string answer = "A00" + std::string(14 - text.size(), '0') + text.substr(6);
    const std::vector<uint8_t> back(answer.begin(), answer.end());
    const auto v = P::VltValue(back, static_cast<int32_t>(back.size()));
    Check(v && std::bit_cast<uint32_t>(*v) == bits);
  }
  return 0;
}
