#pragma once
// How the device line judges what came back: one try of a ModBus RTU exchange, the text of a register read,
// a BitBus answer. Apart from the port so that each rule can be checked on any bytes.
#include <cstdint>
#include <span>
#include <string>

namespace link_answers {

// The judgement of one try that gave n bytes (AskRS's count: -1 error, 0 nothing).
struct ModbusTry {
  bool final;          // the exchange ends here; otherwise another try follows while one is left
  int16_t result;      // the exchange's result when it ends (at once, or after the last try)
  bool transferError;  // the reason is "Ошибка передачи данных."
};
// ans holds n bytes (n > 0) or nothing of interest (n <= 0); request is what was sent. With the check on, a reply
// whose CRC holds but whose address, or whose function code without the exception bit, is not the request's is a
// failed try with the transfer error, as a bad CRC is: on an RS-485 line it is another device's answer, or a late
// answer to an earlier request, and none of its data are this request's.
// A reply that is no exception must also answer the request by what the line lets it be told by beyond the address
// and the function: a read of registers (3, 4) carries exactly as many as were asked and a byte count that tells its
// length; a write of several registers (16) repeats the start and the count. Any other reply is the answer to another
// of our requests to the device, however sound its CRC: the exchange ends with the transfer error, without another
// try (which would only be answered as late).
ModbusTry JudgeModbus(std::span<const uint8_t> request, const uint8_t* ans, int32_t n, bool checkOn);
// Whether reply (CRC included, function without the exception bit) answers request as above; true for a function
// whose reply tells nothing more, and for a request of another layout.
bool AnswersRequest(std::span<const uint8_t> request, std::span<const uint8_t> reply);

// The text of a register read reply of n bytes (n > 4): bytes 3 onwards, as many as byte 2 says, code page 1251,
// spaces trimmed. -1 when the byte count disagrees with the reply's length or with the regCount registers
// asked for (0: any count); otherwise the text's length in characters.
int16_t RegisterText(const uint8_t* ans, int32_t n, int32_t regCount, std::string& s);

// Whether n bytes hold a whole BitBus answer: a status byte and a zero byte after it. The answer carries neither
// its length nor a check, so its closing zero is the only sign that nothing of it is still on its way or was lost:
// the same bytes without it may be any first part of a longer text ("10" of "100").
bool BitBusWhole(const uint8_t* ans, int32_t n);
// The text of a whole BitBus answer of n bytes: status byte 0, then code page 866 characters up to the zero byte,
// spaces trimmed when there are two or more. -1 for an answer that is not whole, a status other than 0 or an empty
// text; otherwise n.
int16_t BitBusText(const uint8_t* ans, int32_t n, std::string& text);

}  // namespace link_answers
