#pragma once
// The channel switch of the device line: which counter channel is connected to the device line. The switch
// itself is ImpCntC::ChOpen (rig/impcntc.h); callers exchange with a device only while OpenChannel() is above 0
// and close the channel again after their operation: ChOpen(OpenChannel(), 0).
#include <cstdint>
#include <functional>

// Mode x 256 + channel of the channel connected to the device line (mode 11 RS-232, 15 RS-485); 0 when none is
// connected; -1 at start and after a failed switch.
int32_t& OpenChannel();

namespace ChannelSwitch {

constexpr int32_t kModeRS232 = 11;
constexpr int32_t kModeRS485 = 15;

// The channel window, while it exists: whether it shows a channel as open, and how its mark is cleared. The
// switch clears the mark when no channel is connected any more.
struct ChannelWindowLink {
  std::function<bool()> ChIsOpen;
  std::function<void(bool)> SetChIsOpen;
};
// Registers the channel window; an empty link means there is none.
void SetChannelWindow(ChannelWindowLink link);

}  // namespace ChannelSwitch
