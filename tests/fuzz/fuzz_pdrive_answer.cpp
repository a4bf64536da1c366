// pDrive answers as the converter object judges them: any bytes, any count (also beyond what arrived, and none).
// Each judgement reads only the places it names and only within what arrived; and the frames built from any
// address, command and text keep their layout and check.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rig/drive/drive_protocols.h"

namespace P = DriveProto;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The digits rule: each byte minus "0", times ten.
long long DigitsOf(const std::vector<uint8_t>& a, size_t from, size_t count) {
  long long v = 0;
  for (size_t i = from; i < from + count; ++i) v = v * 10 + (static_cast<int>(a[i]) - 48);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the count the line reports; the rest, copied exactly, is what arrived.
  const std::vector<uint8_t> ans(data + 1, data + (size > 257 ? 257 : size));
  const int32_t got = static_cast<int32_t>(ans.size());
  for (const int32_t n : {got, static_cast<int32_t>(data[0]) - 1}) {
    const bool whole = n >= 0 && n <= got;
    Check(P::PDriveIsNak(ans, n) == (whole && n == 9 && ans[3] == P::kNAK));
    Check(P::PDriveSwitchDone(n) == (n > 0 && n != 8));
    Check(!P::PDriveFreqAck(ans, n) || (whole && n == 7 && ans[0] == P::kSTX && ans[3] == P::kACK));
    if (const auto p = P::PDriveParamAnswer(ans, n)) Check(whole && n == 15 && p->locked == (ans[11] != '3'));
    if (const auto f = P::PDriveF001Answer(ans, n))
      Check(whole && n == 15 && std::llround(*f * 100) == DigitsOf(ans, 4, 8));
    if (const auto s = P::PDriveStatusAnswer(ans, n)) {
      Check(whole && n == 110 && s->run >= -1 && s->run <= 1 && s->locked == (ans[34] != '0'));
      Check(std::llround(s->frequency * 100) == DigitsOf(ans, 3, 8));
    }
  }
  // A frame of any address, command and text: STX, the body, the XOR of the body in two hex digits, CR.
  const int32_t address = data[0], command = size > 1 ? data[1] % 8 : 0;
  const std::string t(ans.begin(), ans.end());
  const std::vector<uint8_t> f = P::PDriveFrame(address, command, t);
  Check(f.size() >= 8 && f.front() == P::kSTX && f.back() == P::kCR);
  uint8_t x = 0;
  for (size_t i = 1; i + 3 < f.size(); ++i) x ^= f[i];
  static const char kHex[] = "0123456789ABCDEF";
  Check(f[f.size() - 3] == kHex[x >> 4] && f[f.size() - 2] == kHex[x & 15]);
  // The frequency text of any value the converter can take reads back as that value.
  const int64_t k = static_cast<int64_t>(got) * 4099 + data[0];
  const std::string text = P::PDriveFreqText(k);
  Check(text.empty() == !P::PDriveEncodable(k));
  if (!text.empty()) Check(text.size() == 6 && std::stoll(text) == k);
  return 0;
}
