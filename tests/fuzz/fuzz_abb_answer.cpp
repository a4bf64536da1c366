// ABB answers as the converter object judges them: any reply, any count, any number of registers asked. Values
// come only from a reply that holds exactly the registers asked for, and they are its big-endian words; frames
// built for any register range keep their layout and CRC; a reference never leaves the 16-bit register.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "native/commonfn/orvantcf.h"
#include "rig/drive/drive_protocols.h"

namespace P = DriveProto;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t c = static_cast<int8_t>(data[0]);  // negative, zero and up to 127
  const std::vector<uint8_t> ans(data + 2, data + (size > 258 ? 258 : size));
  const int32_t got = static_cast<int32_t>(ans.size());
  for (const int32_t n : {got, static_cast<int32_t>(data[1]) - 1}) {
    if (const auto v = P::AbbReadValues(ans, n, c)) {
      Check(n > 5 && n <= got && c >= 1 && v->size() == static_cast<size_t>(c) && ans[2] == 2 * c);
      for (int32_t i = 0; i < c; ++i) Check(static_cast<uint16_t>((*v)[i]) == (ans[3 + 2 * i] << 8 | ans[4 + 2 * i]));
    }
    Check(P::AbbWriteDone(n) == (n > 5));
  }
  // Frames of any range: refused outside the limits, else address, function, fields and CRC in place.
  int32_t r = 0;
  std::memcpy(&r, data, size >= 4 ? 4 : 0);
  r %= 20000;
  const int32_t count = c;
  if (const auto f = P::AbbReadFrame(data[1], r, count)) {
    Check(count >= 1 && count <= 127 && r >= 0 && r + count <= 9999 && f->size() == 8);
    Check((*f)[0] == data[1] && (*f)[1] == 3 && ((*f)[2] << 8 | (*f)[3]) == r && (*f)[5] == count);
    Check(CRC16Check(f->data(), 6) != 0);
  } else {
    Check(count < 1 || count > 127 || r < 0 || r + count > 9999);
  }
  if (count >= 1 && ans.size() >= 2 * static_cast<size_t>(count)) {
    std::vector<int16_t> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) values[i] = static_cast<int16_t>(ans[2 * i] << 8 | ans[2 * i + 1]);
    if (const auto f = P::AbbWriteFrame(data[1], r, values)) {
      Check(f->size() == 9u + 2u * count && (*f)[1] == 16 && (*f)[6] == 2 * count);
      Check(CRC16Check(f->data(), static_cast<int32_t>(f->size() - 2)) != 0);
      Check(std::memcmp(f->data() + 7, ans.data(), 2 * static_cast<size_t>(count)) == 0);
    }
  }
  // The start steps end with &H6F and set only bits the control word lacks.
  const int16_t word = static_cast<int16_t>(data[0] << 8 | data[1]);
  const auto steps = P::AbbStartSteps(word);
  Check(!steps.empty() && steps.back() == 0x6F && steps.size() <= 5);
  for (size_t i = 0; i + 1 < steps.size(); ++i) Check((word & steps[i]) != steps[i]);
  // A reference of any frequency and fmax: within the register and half a step of the exact value.
  if (ans.size() >= 16) {
    double f, fmax;
    std::memcpy(&f, ans.data(), 8);
    std::memcpy(&fmax, ans.data() + 8, 8);
    if (const auto k = P::AbbReferenceOf(f, fmax)) {
      Check(fmax > 0 && std::isfinite(f));
      const double exact = f * 20000 / fmax;
      Check(*k - exact <= 0.5 && exact - *k < 0.5 + 1e-9 * std::fabs(exact) + 1e-9);
    }
  }
  return 0;
}
