#pragma once
// CtrlRelModM: the rig's relay module, six relays on the device bus behind a channel of the counter unit. The
// module keeps the module's network address and the relay time (both saved in the settings file), the relay state
// the lamps of the relay window show, and the one exchange with the module: the counter unit connects the shared
// device line to the module's channel, the line is borrowed at 19200 baud for a write and a read frame, and the
// line's rate and the channel are put back.
//
// The configuration reaches the address and time through its registration point (app/main.cpp registers these
// procedures there); the channel is the setting RelModChannel (config/settings.h).
#include <array>
#include <cstdint>
#include <string>

namespace CtrlRelModM {

inline constexpr int kRelays = 6;
// The line's rate while the module is addressed.
inline constexpr int32_t kBaudRate = 19200;
// The title of the boxes about the module.
inline constexpr const char* kTitle = "Релейный модуль";

// Fills RelBits with the masks 1, 2, 4, 8, 16, 32 (they hold them from the start as well).
void InitRelBits();
const std::array<uint8_t, kRelays>& RelBits();

uint8_t GetRelAddr();
// Stores the address when it lies in 1..247 (the module's network addresses); returns a unchanged either way.
uint8_t SetRelAddr(uint8_t a);
int32_t GetRelTime();
// Stores the time (ms) when it is 300 or more; returns t unchanged either way. No exchange uses it.
int32_t SetRelTime(int32_t t);
// The start-up defaults: the masks, address 85, time 300 ms. The relay state is left as it is.
void InitDefaults();

// Bit i is relay i + 1: what the module last answered, changed locally by the window's clicks on relay names.
uint8_t GetRelState();
void SetRelState(uint8_t b);
// 1 when bit i of the state is set; 0 when it is clear or i lies outside 0..5.
int32_t GetRelBit(int32_t i);
// Sets (on not 0) or clears bit i; an i outside 0..5 is ignored.
void SetRelBit(int32_t i, int32_t on);

// One exchange with the module: cmd 0 reads the relays, 1 writes 0 (every relay off) and reads, 2 writes the
// state and reads (any other cmd above 0 writes 0, below 0 only reads). An answer of two bytes or more to the read
// frame becomes the state; silence or a shorter answer leaves it as it was. Always 0.
// Nothing is done, and nothing shown, when no relay channel is set (RelModChannel not above 0), when the device
// line is open (another operation holds it) or while another exchange with the module runs; ErrMsg() then tells
// which. A failed channel switch has shown its own box ("ChOpen") and nothing is sent; a line that does not open
// gives a system-modal warning titled "Релейный модуль" with the line's ErrMsg, and the channel is closed again.
int16_t RelCommand(int32_t cmd);
// Why the last RelCommand did nothing ("" when it went to the module).
const std::string& ErrMsg();

}  // namespace CtrlRelModM
