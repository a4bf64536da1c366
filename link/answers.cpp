#include "link/answers.h"

#include <algorithm>

#include "link/native_calls.h"
#include "platform/text/vbstring.h"

namespace link_answers {

ModbusTry JudgeModbus(std::span<const uint8_t> request, const uint8_t* ans, int32_t n, bool checkOn) {
  if (n == 0) return {false, 0, false};               // silence: the time-out was the wait
  if (n < 0) return {true, -1, false};                 // line error: the reason is the line's
  if (n == 1 && ans[0] == 0) return {true, 0, false};  // a lone zero is no answer, and not asked again
  if (!checkOn) return {true, static_cast<int16_t>(n), false};
  if (n <= 2) return {false, -1, false};
  if (!link_native::CRC16Check(ans, n - 2)) return {false, -1, true};
  // The CRC only tells that the bytes came as sent, not by whom nor to what.
  if (request.size() < 2 || ans[0] != request[0] || (ans[1] & 0x7F) != request[1]) return {false, -1, true};
  if (ans[1] & 0x80) return {true, -2, true};
  // The device's own address and function, answering another of our requests: the line is a reply behind this
  // device (its answer to this request is still to come), and asking again would only keep it behind.
  if (!AnswersRequest(request, std::span<const uint8_t>(ans, static_cast<size_t>(n)))) return {true, -1, true};
  return {true, static_cast<int16_t>(n), false};
}

bool AnswersRequest(std::span<const uint8_t> request, std::span<const uint8_t> reply) {
  // A request of the standard layout: address, function, start, count (or value), CRC.
  if (request.size() < 8 || reply.size() < 2 || reply[1] != request[1]) return true;
  switch (request[1]) {
    case 3:
    case 4: {
      // Registers: two bytes each, as many as were asked, and a byte count that tells the reply's length. A
      // reply of fewer registers answers a shorter read (the one before, come late, as two registers to a
      // read of eight): a meter answers a read it serves whole, or with an exception.
      const size_t asked = 2 * ((size_t{request[4]} << 8) | request[5]);
      return reply.size() >= 5 && reply[2] == reply.size() - 5 && reply[2] == asked;
    }
    case 16:
      // A write of several registers answers with the start and the count it was given.
      return reply.size() == 8 && std::equal(request.begin() + 2, request.begin() + 6, reply.begin() + 2);
    default:
      return true;
  }
}

int16_t RegisterText(const uint8_t* ans, int32_t n, int32_t regCount, std::string& s) {
  s.clear();
  if (n <= 4) return -1;
  const int32_t byteCount = ans[2];
  if (byteCount != n - 5 || (regCount > 0 && byteCount != 2 * regCount)) return -1;
  std::string text;
  for (int32_t i = 3; i < 3 + byteCount; ++i) text += stx::Chr(ans[i]);
  s = stx::Trim(text);
  return static_cast<int16_t>(stx::Len(s));
}

bool BitBusWhole(const uint8_t* ans, int32_t n) {
  for (int32_t i = 1; i < n; ++i)
    if (ans[i] == 0) return true;
  return false;
}

int16_t BitBusText(const uint8_t* ans, int32_t n, std::string& text) {
  text.clear();
  if (!BitBusWhole(ans, n) || ans[0] != 0) return -1;
  int taken = 0;
  for (int32_t i = 1; i < n && ans[i] != 0; ++i) {
    text += stx::Chr(link_native::From866(ans[i]) & 0xFF);
    ++taken;
  }
  if (taken >= 2) text = stx::Trim(text);
  if (text.empty()) return -1;
  return static_cast<int16_t>(n);
}

}  // namespace link_answers
