// The counter unit's analogue-input reply as the collection leaves it: whatever the bytes, the check either takes
// exactly the six bytes that end the collection from its first 0x90, with a zero XOR, or gives one of its error
// texts and leaves the readings alone. A reply built from two readings behind stray bytes reads back as those
// readings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rig/analog_reply.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> log(data, data + size);
  AnalogReply::Readings r{-1, -2};
  const std::string error = AnalogReply::Check(log, r);
  size_t first = 0;
  while (first < size && data[first] != 0x90) ++first;
  if (error.empty()) {
    Check(size >= 6 && first == size - 6);
    uint8_t x = 0;
    for (size_t i = first; i < size; ++i) x ^= data[i];
    Check(x == 0);
    Check(r.Input1 == data[first + 1] + 256 * data[first + 2]);
    Check(r.Input2 == data[first + 3] + 256 * data[first + 4]);
  } else {
    Check(r.Input1 == -1 && r.Input2 == -2);
    if (size < 6) {
      Check(error == "\r\nСлишком короткий ответ Len(ReceiveLog)=" + std::to_string(size));
    } else if (first + 5 != size - 1) {
      Check(error == "\r\nНеверная длина: " + std::to_string(size - 1) + "-" + std::to_string(first) + " <> 5&");
    } else {
      Check(error == "\r\nОшибка контрольной суммы");
    }
    Check(StartsWith(error, "\r\n"));
  }

  // Round trip: the first four bytes as the readings, the rest (without 0x90) as stray bytes before the reply.
  if (size >= 4) {
    std::vector<uint8_t> reply;
    for (size_t i = 4; i < size; ++i)
      if (data[i] != 0x90) reply.push_back(data[i]);
    const uint8_t frame[5] = {0x90, data[0], data[1], data[2], data[3]};
    uint8_t x = 0;
    for (uint8_t b : frame) {
      reply.push_back(b);
      x ^= b;
    }
    reply.push_back(x);
    AnalogReply::Readings back;
    Check(AnalogReply::Check(reply, back).empty());
    Check(back.Input1 == data[0] + 256 * data[1] && back.Input2 == data[2] + 256 * data[3]);
  }
  return 0;
}
