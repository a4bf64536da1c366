#pragma once
// Operations on one device under test: its identification and binding to the driver of its model, the device
// commands of the main window's tool bar, and the re-read of devices whose range use is undefined. Each runs in
// the channel bracket: the device line takes the device's baud rate, the counter unit switches the device's
// channel onto the line, the line opens with the device's time-outs, the operation runs, then the line and the
// channel close again.
#include <cstdint>
#include <functional>
#include <memory>

class OvSensor;

namespace DevConM {

// The counter-unit channel of a device: for a device on RS-485 with a common link channel index (1..3) that
// common channel, otherwise its own channel.
int32_t BracketChannel(const OvSensor& snr);

// Bracket steps 1 to 3: the baud rate, then the switch of the device's channel in its interface mode. True when a
// channel is open afterwards (OpenChannel above 0).
bool SwitchDevice(const OvSensor& snr);
// Closes the channel switched to the device line (ChOpen of OpenChannel with mode 0).
void CloseChannel();
// Gives back the device line and its channel when an operation still holds them open (a service window that the
// end of the program closes from under its command): the line closes and so does the channel switched to it. A
// closed line leaves the channel alone: it may be a pump's, whose own line holds it.
void ReleaseLine();

enum class BracketResult {
  NoChannel,  // the channel did not open (the counter unit has warned); nothing else happened
  NoLine,     // the device line did not open: its ErrMsg tells why; the channel is closed again
  Done,       // the operation ran; line and channel are closed again
};
// The whole bracket around op.
BracketResult WithDevice(const OvSensor& snr, const std::function<void()>& op);

// Identifies the device of the row over the three links, binds the record to its model's driver and reads its
// variant and serial number. True: identified; the device line stays open and the channel switched for the
// caller's first reading, which closes both. False: both are closed, and whatever failed has been told; the row's
// place in the runs is the caller's to take back.
bool SetConnect(OvSensor& snr);
// The waits SetConnect makes between its tries (stx::Sleep unless replaced); an empty function restores it. A test
// that watches them still waits.
using ConnectSleeper = std::function<void(uint32_t ms)>;
void SetConnectSleeper(ConnectSleeper sleeper);

// Tool-bar commands on the current device: 3 read, 2 write (then Cmd becomes 3), 7 the model's service window.
void DevCmd(const std::shared_ptr<OvSensor>& snr, int32_t& Cmd);

// Reads again, before a run, the connected devices taking part whose range use is still undefined.
void ReadUndefRange();

}  // namespace DevConM
