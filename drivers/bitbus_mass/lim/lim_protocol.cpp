/*
 * Builds the frames that read and write the meter's block memory, checks read replies and converts
 * between three names and their checksummed block. A read goes through BlockReadRequest, waits for
 * BlockReadAnswerLength bytes and has its reply taken apart by BlockReadReply. For names,
 * NamesAddress gives the place, PackNames prepares the data for BlockWriteRequest and UnpackNames
 * decodes what was read.
 */
#include "drivers/bitbus_mass/lim/lim_protocol.h"

#include "base/splpubv_names.h"
#include "native/bind/nativebind.h"

namespace lim {

namespace nat = stx::native;

// Channels count from 1 and their blocks lie end to end: channel 1 starts at 0, channel 2 at 61,
// channel 3 at 122.
int32_t NamesAddress(int32_t link) { return (link - 1) * kNamesWords; }

Bytes BlockReadRequest(uint8_t node, int32_t regStart, int32_t n) {
  Bytes q{node,
          kFnBlockRead,
          static_cast<uint8_t>((regStart >> 8) & 0xFF),
          static_cast<uint8_t>(regStart & 0xFF),
          0x80,
          static_cast<uint8_t>(((n - 1) / 2 + 1) & 0xFF),
          0,
          0};
  nat::CRC16(q.data(), 6);
  return q;
}

// For an even n this is the data plus 5 bytes of framing, the length BlockReadReply insists on:
// 122 gives 60 * 2 + 7 = 127.
int32_t BlockReadAnswerLength(int32_t n) { return (n - 1) / 2 * 2 + 7; }

int32_t BlockReadReply(std::span<const uint8_t> reply, int32_t received, std::span<uint8_t> out) {
  const auto n = static_cast<int32_t>(out.size());
  // The length test comes first so that reply[2] and the copied bytes lie inside the reply. The
  // count there is one byte, so an out of more than 255 bytes is refused.
  if (received <= 5 || static_cast<size_t>(received) > reply.size()) return -1;
  if (reply[2] != n || received != n + 5) return -1;
  for (int32_t i = 0; i < n; ++i) out[static_cast<size_t>(i)] = reply[static_cast<size_t>(3 + i)];
  return received;
}

Bytes BlockWriteRequest(uint8_t node, int32_t regStart, std::span<const uint8_t> data) {
  const auto n = static_cast<int32_t>(data.size());
  // Six header bytes and two for the CRC: a names block of 122 bytes makes a frame of 130, with 61
  // as its word count and the CRC over the first 128.
  Bytes q(static_cast<size_t>(n) + 8, 0);
  q[0] = node;
  q[1] = kFnBlockWrite;
  q[2] = static_cast<uint8_t>((regStart >> 8) & 0xFF);
  q[3] = static_cast<uint8_t>(regStart & 0xFF);
  q[4] = 0x80;
  q[5] = static_cast<uint8_t>((n / 2) & 0xFF);
  for (size_t i = 0; i < data.size(); ++i) q[6 + i] = data[i];
  nat::CRC16(q.data(), static_cast<int32_t>(q.size() - 2));
  return q;
}

Names UnpackNames(std::span<const uint8_t> block) {
  Names names;
  // The size is tested before the checksum, which would otherwise read past a short block.
  if (block.size() < static_cast<size_t>(kNamesBytes) || !nat::CRC16Check(block.data(), kNamesBytes - 2)) return names;
  for (int32_t f = 0; f < 3; ++f) {
    int32_t count = kNameField;
    names[static_cast<size_t>(f)] = SplPubV::Utf8ToText(block.first(kNamesBytes), f * kNameField, count);
  }
  return names;
}

Bytes PackNames(const Names& names) {
  Bytes b(kNamesBytes, 0);
  if (names[0].empty() && names[1].empty() && names[2].empty()) return b;
  for (int32_t f = 0; f < 3; ++f) {
    int32_t count = kNameField;
    // The span ends at byte 120, which keeps the names out of the two checksum bytes filled in
    // afterwards.
    SplPubV::TextToUtf8(names[static_cast<size_t>(f)], std::span<uint8_t>(b).first(kNamesBytes - 2), f * kNameField,
                        count);
  }
  nat::CRC16(b.data(), kNamesBytes - 2);
  return b;
}

}  // namespace lim
