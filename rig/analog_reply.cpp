#include "rig/analog_reply.h"
#include "platform/text/vbstring.h"

#include <algorithm>

namespace AnalogReply {

namespace {
constexpr uint8_t kReplyStart = 0x90;
constexpr size_t kReplyLength = 6;  // 0x90, A1, A2, B1, B2, X
}  // namespace

std::string Check(std::span<const uint8_t> log, Readings& readings) {
  if (log.size() < kReplyLength)
    return std::string(stx::vbCrLf) + "Слишком короткий ответ Len(ReceiveLog)=" + std::to_string(log.size());
  // The unit's reply may follow stray bytes; it must end the collection, so that a late extra byte is not taken
  // for part of it.
  const size_t last = log.size() - 1;
  const size_t start = static_cast<size_t>(std::find(log.begin(), log.end(), kReplyStart) - log.begin());
  if (start + kReplyLength - 1 != last)
    return std::string(stx::vbCrLf) + "Неверная длина: " + std::to_string(last) + "-" + std::to_string(start) +
           " <> 5&";
  uint8_t x = 0;
  for (size_t i = start; i <= last; ++i) x ^= log[i];
  if (x != 0) return std::string(stx::vbCrLf) + "Ошибка контрольной суммы";
  readings.Input1 = log[start + 1] + 256 * log[start + 2];
  readings.Input2 = log[start + 3] + 256 * log[start + 4];
  return {};
}

}  // namespace AnalogReply
