#pragma once
// The ModBus frames of the meters' register primitives as pure functions on bytes: the requests the primitives send
// and the unpacking of the replies into an image run. Apart from the line so that every frame is checked from tables
// and every unpacking is fuzzed without a port. Packing and unpacking go through the binder's OrvantCF routines.
#include <cstdint>
#include <span>
#include <vector>

namespace drv::proto {

using Bytes = std::vector<uint8_t>;

// [node, fn, address (2), count (2), CRC]: a read of count registers; the low 16 bits of address go out.
Bytes ReadRequest(uint8_t node, uint8_t fn, int32_t address, int32_t count);
// Function 16 with the values in wire order; 32-bit values as two registers each, high register first.
Bytes WriteRequest(uint8_t node, int32_t address, std::span<const int16_t> values);
Bytes WriteRequest(uint8_t node, int32_t address, std::span<const int32_t> values);
Bytes WriteRequest(uint8_t node, int32_t address, std::span<const float> values);
// [node, fn, 0, start, 0, count, CRC]: coils or discrete inputs; start and count go out as their low bytes.
Bytes BitsRequest(uint8_t node, uint8_t fn, int32_t start, int32_t count);
// [node, 5, cell (2), FF 00 or 00 00, CRC].
Bytes CoilRequest(uint8_t node, int32_t cell, int32_t val);
// [node, 7, CRC].
Bytes StatusRequest(uint8_t node);

// Unpacks the first `received` bytes of a register reply into run (the values asked for: run.size()). The number
// of values stored, or -1 with run untouched: a reply shorter than 6 bytes, an exception, a byte count beyond the
// reply or bringing more values than asked.
int32_t UnpackRegs(std::span<const uint8_t> reply, int32_t received, std::span<int16_t> run);
int32_t UnpackRegs(std::span<const uint8_t> reply, int32_t received, std::span<int32_t> run);
int32_t UnpackRegs(std::span<const uint8_t> reply, int32_t received, std::span<float> run);
// Unpacks a coil or discrete-input reply: bit k (least significant first, from byte 3) into bits[start + k] for
// k < count, only the bits the reply carries and only within bits. The reply's byte count, or -1 (bits untouched)
// for a reply shorter than 6 bytes.
int32_t UnpackBits(std::span<const uint8_t> reply, int32_t received, int32_t start, int32_t count,
                   std::span<uint8_t> bits);

}  // namespace drv::proto
