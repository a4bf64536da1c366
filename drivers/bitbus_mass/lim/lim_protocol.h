#pragma once
// The LIM meter's block memory as pure functions on bytes: the frames of the block read (function 0x44) and the
// block write (0x45), the check of a block read's reply, and the names block of a measuring channel (three names
// and their checksum). Apart from the line so that each is checked from tables and fuzzed without a port.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lim {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kFnBlockRead = 0x44;
inline constexpr uint8_t kFnBlockWrite = 0x45;

// A names block: 61 registers per measuring channel, three fields of 40 bytes and the CRC of the 120 bytes.
inline constexpr int32_t kNamesWords = 61;
inline constexpr int32_t kNamesBytes = 122;
inline constexpr int32_t kNameField = 40;
// The block of channel link (1..) starts at this word address.
int32_t NamesAddress(int32_t link);

// [node, 0x44, address (2), 0x80, words = (n - 1) / 2 + 1, CRC] for a buffer of n bytes (n >= 1).
Bytes BlockReadRequest(uint8_t node, int32_t regStart, int32_t n);
// The reply length a block read of n bytes waits for.
int32_t BlockReadAnswerLength(int32_t n);
// The data of a block read's reply of `received` bytes into out (n = out.size() bytes): received when the reply
// is more than 5 bytes, its byte count is n and it is n + 5 bytes long; else -1 and out untouched.
int32_t BlockReadReply(std::span<const uint8_t> reply, int32_t received, std::span<uint8_t> out);
// [node, 0x45, address (2), 0x80, words = n / 2, the n bytes, CRC].
Bytes BlockWriteRequest(uint8_t node, int32_t regStart, std::span<const uint8_t> data);

// The three names of a block: group, subgroup, object.
using Names = std::array<std::string, 3>;
// The names in a block of 122 bytes: empty ones when its checksum does not match (or it is shorter).
Names UnpackNames(std::span<const uint8_t> block);
// The block of three names; all of them empty gives 122 zero bytes, checksum included.
Bytes PackNames(const Names& names);

}  // namespace lim
