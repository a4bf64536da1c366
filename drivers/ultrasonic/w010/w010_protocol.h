#pragma once
// The older single-channel ultrasonic meter's identification and pulse output as pure functions on bytes and values,
// so that they are checked from tables and fuzzed without a line.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace w010 {

// [node, 17, CRC].
std::vector<uint8_t> IdentRequest(uint8_t node);
// The identification text of a function-17 reply of `received` bytes: the name after the first text (code page 866),
// trimmed, one blank, the first text (the digits), trimmed. nullopt for a reply shorter than 21 bytes. Nothing past
// the byte count, the checksum or the bytes received is read.
std::optional<std::string> IdentText(std::span<const uint8_t> reply, int32_t received);
// Whether the identification text names the FB-110 electronics: "FB-110 12.12" after its first character.
bool IsFb110(std::string_view ident);
// The pulse weight (pulses per litre) of the pulse-output value v: Int(1000 / v + 0.5) / 1000000; nullopt for v = 0
// (no weight) or a value that gives none.
std::optional<double> PulseWeight(float v);

}  // namespace w010
