#pragma once
// BitBus request frames: [L, command, channel?, value..., check byte].
#include <cstdint>
#include <vector>

#include "platform/basic/variant.h"

namespace OrvantGf {

// The frame for a command code, a channel (-1: no channel byte) and a value: an Integer as its low then high
// byte, a String as its code page 1251 bytes and a zero byte, a Byte as itself, anything else adds nothing. The
// check byte is the negated exclusive-or of the bytes before it. A text too long for the length byte gives an
// empty frame.
std::vector<uint8_t> MakeFrame(uint8_t command, int16_t channel, const stx::Variant& value = stx::Variant());
std::vector<uint8_t> MakeFrameCopy(uint8_t command, int16_t channel, const stx::Variant& value = stx::Variant());

}  // namespace OrvantGf
