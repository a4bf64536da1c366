/*
 * Holds the relay module's settings and last known relay state in one static State, and runs the
 * exchange that refreshes that state. RelCommand takes the device line only when it is free,
 * connects the module's channel, changes the baud rate, optionally writes, then reads the relays
 * back. It undoes these steps afterwards: line stopped, rate restored, channel closed. SetRelBit
 * changes the local state alone; the module learns of it with the next RelCommand(2).
 */
#include "rig/ctrlrelmodm.h"

#include <vector>

#include "config/settings.h"
#include "link/rs232qrn.h"
#include "platform/ui/services.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"
#include "rig/relmod_protocol.h"

namespace ui = stx::ui;

namespace CtrlRelModM {

namespace {

constexpr const char* kNoChannel = "Не задан канал связи релейного модуля";
constexpr const char* kLineHeld = "Перед обращением к релейному модулю нужно освободить каналы связи";

struct State {
  std::array<uint8_t, kRelays> bits{1, 2, 4, 8, 16, 32};
  uint8_t addr = 85;
  int32_t time = 300;
  uint8_t state = 0;
  bool running = false;
  std::string errMsg;
};

State& St() {
  static State s;
  return s;
}

// Clears the running mark however the exchange ends.
struct RunningScope {
  RunningScope() { St().running = true; }
  ~RunningScope() { St().running = false; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;
};

}  // namespace

void InitRelBits() {
  for (int i = 0; i < kRelays; ++i) St().bits[static_cast<size_t>(i)] = static_cast<uint8_t>(1u << i);
}

const std::array<uint8_t, kRelays>& RelBits() { return St().bits; }

uint8_t GetRelAddr() { return St().addr; }

uint8_t SetRelAddr(uint8_t a) {
  if (a >= 1 && a <= 247) St().addr = a;
  return a;
}

int32_t GetRelTime() { return St().time; }

int32_t SetRelTime(int32_t t) {
  if (t >= 300) St().time = t;
  return t;
}

void InitDefaults() {
  InitRelBits();
  SetRelAddr(85);
  SetRelTime(300);
}

uint8_t GetRelState() { return St().state; }

void SetRelState(uint8_t b) { St().state = b; }

int32_t GetRelBit(int32_t i) {
  if (i < 0 || i >= kRelays) return 0;
  // With state 5 (binary 101), i = 0 and i = 2 give 1 and i = 1 gives 0.
  return (St().state & St().bits[static_cast<size_t>(i)]) != 0 ? 1 : 0;
}

void SetRelBit(int32_t i, int32_t on) {
  if (i < 0 || i >= kRelays) return;
  const uint8_t mask = St().bits[static_cast<size_t>(i)];
  if (on != 0) {
    St().state = static_cast<uint8_t>(St().state | mask);
  } else {
    St().state = static_cast<uint8_t>(St().state & ~mask);
  }
}

int16_t RelCommand(int32_t cmd) {
  State& s = St();
  const int32_t channel = Cfg().RelModChannel;
  if (channel <= 0) {
    s.errMsg = kNoChannel;
    return 0;
  }
  RS232QRN& line = DevLine();
  // The waits of the switch let the operator's clicks through: a second command then would switch the channel
  // under the first one's exchange.
  if (line.IsOpen() || s.running) {
    s.errMsg = kLineHeld;
    return 0;
  }
  s.errMsg.clear();
  // Set before ChOpen, whose waits let events run; the destructor also clears it on the early
  // return below.
  RunningScope running;
  const uint8_t toWrite = cmd == 2 ? s.state : 0;

  // The module sits on the RS-485 bus.
  ImpCntC& unit = CounterUnit();
  unit.ChOpen(channel, ChannelSwitch::kModeRS485);
  // Nothing has been changed on the line yet, so there is no rate to restore here.
  if (OpenChannel() <= 0) return 0;

  const int32_t baud = line.BaudRate();
  // The line is shared, so its former rate is kept in baud and put back below, whether or not
  // DevStart succeeds.
  line.BaudRate(kBaudRate);
  if (line.DevStart(-1, -1)) {
    std::vector<uint8_t> ans;
    // The module's answer to a write carries nothing the program needs.
    if (cmd > 0) line.AskModBus(relmod_protocol::WriteFrame(s.addr, toWrite), ans, 1, false, 0);
    // Read after the write, so that the state shown comes from the module and not from what was
    // sent to it.
    const int16_t n = line.AskModBus(relmod_protocol::ReadFrame(s.addr), ans, 1, false, 0);
    if (auto state = relmod_protocol::StateOfAnswer(ans.data(), n)) s.state = *state;
    line.DevStop();
  } else {
    line.TellStartFailure(kTitle);
  }
  line.BaudRate(baud);
  // Reached after a failed DevStart too, because the channel was connected before the line was
  // tried.
  unit.ChOpen(channel, 0);
  return 0;
}

const std::string& ErrMsg() { return St().errMsg; }

}  // namespace CtrlRelModM
