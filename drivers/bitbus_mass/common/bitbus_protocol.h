#pragma once
// The BitBus command set of the two-channel and the two single-channel meters as pure functions on bytes and texts:
// the request frames and the meaning of the replies. Apart from the line so that every frame is checked from tables
// and every reading of a reply is fuzzed without a port.
//
// A frame is [L, command, channel or value byte?, data?, check byte]: L counts every byte, the check byte is the
// two's complement of the exclusive-or of the bytes before it. The line's BitBus exchange sends it after the
// wake-up and gives the reply as a text (code page 866 on the wire, UTF-8 here, trimmed).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bb {

using Bytes = std::vector<uint8_t>;

// Command codes the drivers send.
namespace cmd {
inline constexpr uint8_t kName = 0x46;         // "F" model name
inline constexpr uint8_t kWriteK = 0x47;       // "G" K, forward flow
inline constexpr uint8_t kWriteP = 0x48;       // "H" P, forward flow
inline constexpr uint8_t kReadK = 0x4D;        // "M"
inline constexpr uint8_t kReadP = 0x4E;        // "N"
inline constexpr uint8_t kVersion = 0x4F;      // "O" name and version text
inline constexpr uint8_t kSerial = 0x50;       // "P" electronic number
inline constexpr uint8_t kWriteSerial = 0x51;  // "Q"
inline constexpr uint8_t kCalibrate = 0x54;    // "T"
inline constexpr uint8_t kProtect = 0x6F;      // "o" write protection
inline constexpr uint8_t kWriteWeight = 0x72;  // "r" pulse weight, two-channel meter
inline constexpr uint8_t kReadWeight = 0x73;   // "s"
inline constexpr uint8_t kWriteKRev = 0x74;    // "t" K, reverse flow
inline constexpr uint8_t kReadKRev = 0x75;     // "u"
inline constexpr uint8_t kWritePRev = 0x76;    // "v"
inline constexpr uint8_t kReadPRev = 0x77;     // "w"
inline constexpr uint8_t kReverse = 0x78;      // "x" reverse-flow flag
inline constexpr uint8_t kWriteDmr = 0x80;
inline constexpr uint8_t kReadDmr = 0x81;
inline constexpr uint8_t kWriteWeight1 = 0x82;  // pulse weight, single-channel meters
inline constexpr uint8_t kReadWeight1 = 0x83;
}  // namespace cmd

// The check byte of bytes: the two's complement of their exclusive-or.
uint8_t CheckByte(std::span<const uint8_t> bytes);
// A frame made whole: its first byte set to its length, the check byte counted, and the check byte appended.
Bytes CloseFrame(Bytes f);
// [3, command, check].
Bytes Frame(uint8_t command);
// [4, command, byte, check]: a channel or value byte.
Bytes Frame(uint8_t command, uint8_t byte);
// A text (UTF-8 here, its code page 1251 bytes on the wire) and its zero byte, after the channel byte unless
// channel is negative. Empty when the frame would not fit its length byte.
Bytes TextFrame(uint8_t command, int32_t channel, std::string_view text);
// The two-channel meter's diameter write: [7, 0x80, channel byte, value high, value low, 0, check].
Bytes NokDmrFrame(int32_t dmr, uint8_t channel);
// The single-channel meters' diameter write: [5, 0x80, value, 0, check]; nullopt for a value the one byte cannot
// carry (below 0 or above 255), which is never sent.
std::optional<Bytes> SingleDmrFrame(int32_t dmr);

// The channel byte of the two-channel meter for a row's channel: 1 for channel 1, 0 for channel 2 (the lowest bit).
uint8_t ChannelByte(int32_t link);

// A reply as a number: decimal, "." as the separator, blanks around it; nullopt for anything else.
std::optional<double> Number(std::string_view reply);
// A reply as a whole number (rounded half to even) within lo..hi; nullopt for no number or one outside.
std::optional<int32_t> Whole(std::string_view reply, int32_t lo, int32_t hi);

// A value read for a row's parameter: a number gives its value as a Single and its text (7 significant digits when
// digits7, else the reply's own text); anything else 0 with the reply as its text.
struct Value {
  float val = 0;
  std::string txt;
};
Value NumberValue(std::string_view reply, bool digits7);

// The flow direction of a reply to "x": 1 forward ("0"), -1 reverse ("1"); nullopt for a reply that is no number or
// no flag.
std::optional<int32_t> Direction(std::string_view reply);
// The reply to "o": 1 for "1" (write-protected), else 0.
int32_t Protection(std::string_view reply);
// The serial number of a reply to "P": its whole value (leading zeros drop out) and plain decimal text; nullopt
// when the reply is no number within 32 bits.
struct Serial {
  int32_t val = 0;
  std::string txt;
};
std::optional<Serial> SerialNumber(std::string_view reply);

}  // namespace bb
