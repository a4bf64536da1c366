#pragma once
// The packing of the mass meter's 32-bit values in its four byte orders and the factors of its HART flow units.
// The transmitter chooses the byte order of its floats itself (its register 520), so every float that crosses the
// line is packed and unpacked here by that order; kept apart from the frame builders of the other families, whose
// meters have one order only.
#include <cstdint>
#include <span>
#include <vector>

namespace SplPubV {

// Byte orders of a 32-bit value with bytes A (most significant) B C D on the wire, first register first:
// 0 A B C D, 1 C D A B, 2 B A D C, 3 D C B A. An order outside 0..3 packs and unpacks as 0: the transmitter's
// register may hold anything, and a value sent in an order nobody asked for would be read back as another value.
inline constexpr int32_t kByteOrders = 4;

// A write-multiple-registers request (function 16) of data.size() floats from register reg in the byte order
// mode: frame becomes 4 x count + 9 bytes, its byte 0 (the slave address the caller put there, 0 when frame was
// empty) kept; register count, byte count, the data and the CRC-16 over the frame as sent.
void MbWriteRaw(int32_t mode, std::vector<uint8_t>& frame, int32_t reg, std::span<const float> data);

// The floats of a read reply (function 3 or 4) in the byte order mode into dest. reply holds the bytes as they
// arrived, CRC checked by the exchange. The number of values stored (byte count / 4), or -1 with dest untouched for
// an exception reply, a reply shorter than its header or than its byte count claims, or one that carries more
// values than dest can take.
int32_t MbReadRaw(int32_t mode, std::span<const uint8_t> reply, std::span<float> dest);

// The quantity of a HART-coded flow unit per litre (isVolume) or per kilogram; 0 for a code the table lacks.
double UnitFactor(bool isVolume, int32_t code);

}  // namespace SplPubV
