/*
 * Lays a value out as bytes behind a length, a command and an optional channel, then has the
 * native checksum routine fill the last byte in place.
 */
#include "link/makeframe.h"

#include "link/native_calls.h"
#include "platform/text/codepage.h"

namespace OrvantGf {

std::vector<uint8_t> MakeFrame(uint8_t command, int16_t channel, const stx::Variant& value) {
  std::vector<uint8_t> payload;
  switch (value.kind()) {
    case stx::Variant::Kind::Integer: {
      // The cast keeps the low 16 bits, so -2 goes out as FE FF.
      const auto v = static_cast<uint16_t>(value.AsInteger());
      payload = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v & 0xFF00) >> 8)};
      break;
    }
    case stx::Variant::Kind::String: {
      const std::string bytes = stx::Utf8ToCp1251(value.AsString());
      payload.assign(bytes.begin(), bytes.end());
      payload.push_back(0);
      break;
    }
    case stx::Variant::Kind::Byte:
      payload = {value.AsByte()};
      break;
    default:
      break;
  }
  // The 3 counts length, command and check byte: an Integer with a channel makes 6.
  const size_t len = 3 + payload.size() + (channel != -1 ? 1 : 0);
  if (len > 255) return {};
  std::vector<uint8_t> frame;
  frame.reserve(len);
  frame.push_back(static_cast<uint8_t>(len));
  frame.push_back(command);
  if (channel != -1) frame.push_back(static_cast<uint8_t>(channel));
  frame.insert(frame.end(), payload.begin(), payload.end());
  // Room for the check byte, which CkSumm locates through byte 0.
  frame.push_back(0);
  link_native::CkSumm(frame.data());
  return frame;
}

std::vector<uint8_t> MakeFrameCopy(uint8_t command, int16_t channel, const stx::Variant& value) {
  return MakeFrame(command, channel, value);
}

}  // namespace OrvantGf
