#pragma once
// The requests and replies of the BitBus meters' service windows as pure functions: the frames that carry a
// 16-bit value or the display cut-off, the tenths a cut-off travels in, and how the windows show the replies. Apart
// from the windows so that every frame is checked from tables and every reading of a reply is fuzzed without a port.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drivers/bitbus_mass/common/bitbus_protocol.h"

namespace bb {

// Command codes the service windows send.
namespace vcmd {
inline constexpr uint8_t kWritePulseMode = 0x01;  // text "0" continuous, "1" in bursts
inline constexpr uint8_t kReadPulseMode = 0x02;
inline constexpr uint8_t kFlowM3h = 0x31;   // "1"
inline constexpr uint8_t kFlowLmin = 0x32;  // "2"
inline constexpr uint8_t kZeroRef = 0x52;   // "R"
inline constexpr uint8_t kRef = 0x53;       // "S"
inline constexpr uint8_t kWriteFlags = 0x88;
inline constexpr uint8_t kWritePeriod = 0x89;
inline constexpr uint8_t kReadPeriod = 0x8D;
inline constexpr uint8_t kReadFlags = 0x8F;
inline constexpr uint8_t kWriteCutUp = 0x90;
inline constexpr uint8_t kReadCutUp = 0x91;
inline constexpr uint8_t kWriteCutDown = 0x92;
inline constexpr uint8_t kReadCutDown = 0x93;
inline constexpr uint8_t kDisplayCut = 0x97;  // read [4, 0x97, 0, check]; write [6, 0x97, tenths, 0xFF, 0x00, check]
inline constexpr uint8_t kWriteSmoothing = 0x98;
inline constexpr uint8_t kReadSmoothing = 0x99;
inline constexpr uint8_t kReadUnit = 0x9E;
inline constexpr uint8_t kWriteUnit1 = 0x9F;  // single-channel meter
inline constexpr uint8_t kWriteUnitNok = 0xAC;
inline constexpr uint8_t kWriteMode = 0xD4;
inline constexpr uint8_t kReadMode = 0xD5;
}  // namespace vcmd

// [5, command, low, high, check]: a 16-bit integer without channel byte.
Bytes IntFrame(uint8_t command, int16_t value);
// The display cut-off written: [6, 0x97, tenths, 0xFF, 0x00, check].
Bytes DisplayCutFrame(uint8_t tenths);
// The tenths a cut-off value travels in, Int(0.5 + 10 × value); nullopt when they lie outside the one byte
// (25.55 or more, below -0.05), which must never wrap into it.
std::optional<uint8_t> Tenths(double value);

// A reply shown in a label: a number as its plain number text, anything else unchanged.
std::string ShownNumber(std::string_view reply);
// A cut-off reply shown: a number of tenths divided by 10 in the same form, anything else unchanged.
std::string ShownCutOff(std::string_view reply);
// The display flags of a reply to 0x8F: rows flow, volume, time; nullopt for a reply that is no whole number.
std::optional<std::array<bool, 3>> DisplayFlags(std::string_view reply);
// The value byte 0x88 writes for the three display rows.
uint8_t FlagsByte(bool flow, bool volume, bool time);
// A reply that is a list index 0 .. count - 1, nullopt otherwise.
std::optional<int32_t> ListIndex(std::string_view reply, int32_t count);

// The two-channel meter's flow units and operating modes.
inline constexpr std::array<const char*, 3> kNokUnits = {"л/мин", "м3/ч", "т/ч"};
struct NokMode {
  const char* text;
  uint8_t code;
};
inline constexpr std::array<NokMode, 6> kNokModes = {{{"(6) Стендикс обоих каналов", 6},
                                                      {"(4) Стендикс 1-го канала", 4},
                                                      {"(5) Стендикс 2-го канала", 5},
                                                      {"(1) Реж.Б-0", 1},
                                                      {"(2) Реж.В-0", 2},
                                                      {"(3) Реж.А-0", 3}}};
// The unit row's text of the two channels' replies: "Разнобой в каналах" when they differ, the unit's name for an
// index of the list, else the reply unchanged.
std::string NokUnitText(std::string_view reply1, std::string_view reply2);

}  // namespace bb
