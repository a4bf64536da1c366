/*
 * Connects one counter channel at a time to the device line and keeps the result in the code that
 * OpenChannel() holds. ChOpen checks the channel number and passes to SwitchChannel, which stops
 * the line, prepares the command frame and leaves the sending and waiting to TrySwitch. A channel
 * still recorded as open is closed first, through a nested ChOpen. A line that was open before is
 * started again after a successful connection, with the TotalTM and InterTM it had.
 */
#include "rig/channel_switch.h"

#include "base/appstate.h"
#include "link/counter/rs232c.h"
#include "link/rs232qrn.h"
#include "native/bind/nativebind.h"
#include "platform/timing/timing.h"
#include "platform/ui/services.h"
#include "rig/impcntc.h"

int32_t& OpenChannel() {
  static int32_t code = -1;
  return code;
}

namespace ChannelSwitch {

namespace {
ChannelWindowLink& Window() {
  static ChannelWindowLink link;
  return link;
}
}  // namespace

void SetChannelWindow(ChannelWindowLink link) { Window() = std::move(link); }

}  // namespace ChannelSwitch

void ImpCntC::ChOpen(int32_t ChN, int32_t NewValue) {
  const int32_t channel = ChN & 0xFF;
  if (channel >= mMinNumCh && channel <= mMaxNumCh) {
    // An answer of "nothing to do" or an unopenable unit leaves the channel window as it is.
    if (!SwitchChannel(channel, NewValue)) return;
  }
  const auto& window = ChannelSwitch::Window();
  if (window.ChIsOpen && window.SetChIsOpen && window.ChIsOpen() && OpenChannel() <= 0) window.SetChIsOpen(false);
}

bool ImpCntC::TrySwitch(const std::vector<uint8_t>& frame, int32_t channel) {
  bool ok = false;
  for (int attempt = 0; attempt < 5 && !ok; ++attempt) {
    mStatus = StsWCode;
    mPos = 2;
    // Marks the answer as outstanding: the try succeeds only if this has become 0 while events
    // ran, so it is set before the frame goes out.
    mChannel = channel;
    DiscardInput();
    if (!Send(frame)) break;  // the line closed under the switch: no further tries on it
    const int32_t t0 = Now();
    do {
      stx::Sleep(15);
      LetEventsRun();
    } while (mChannel != 0 && mStatus == StsWCode && TmDiff(Now(), t0) < 45);
    ok = mChannel == 0;
  }
  if (!ok && !SplMainM::SessionEnding())
    stx::ui::MsgBox(std::string("Проблема связи с ЗЛМ:") + stx::ui::vbCrLf + "ЗЛМ не отвечает.",
                    stx::ui::vbExclamation | stx::ui::vbSystemModal, "ChOpen");
  return ok;
}

bool ImpCntC::SwitchChannel(int32_t channel, int32_t mode) {
  if (mode != ChannelSwitch::kModeRS232 && mode != ChannelSwitch::kModeRS485) mode = 0;
  // Mode and channel compare as one number: RS-485 on channel 3 is 15 * 256 + 3 = 3843. A close
  // compares the bare 3, which does not match 3843, so it goes ahead.
  if (mode * 256 + channel == OpenChannel()) return false;

  const bool unitWasOff = mStatus == StsOff;
  RS232QRN& line = DevLine();
  const bool lineWasOpen = line.IsOpen();
  const int32_t totalTM = lineWasOpen ? line.TotalTM() : 0;
  const int32_t interTM = lineWasOpen ? line.InterTM() : 0;
  line.DevStop();

  if (!ICOpen()) {
    OpenChannel() = -1;
    return false;
  }

  std::vector<uint8_t> frame;
  bool mayTry = true;
  if (mode != 0) {
    if (OpenChannel() < 0) OpenChannel() = 0;
    if (OpenChannel() > 0) {
      // The whole code may be passed, as ChOpen keeps only its low byte: 3843 & 0xFF = 3.
      ChOpen(OpenChannel(), 0);
      if (OpenChannel() < 0) mayTry = false;  // that close has shown its box
    }
    frame = {0x60, static_cast<uint8_t>(channel), static_cast<uint8_t>(mode)};
  } else {
    frame = {0x50, static_cast<uint8_t>(channel)};
  }
  const bool ok = mayTry && TrySwitch(frame, channel);

  if (mode != 0) {
    OpenChannel() = ok ? mode * 256 + channel : -1;
    if (ok && lineWasOpen && !line.DevStart(totalTM, interTM)) {
      ChOpen(OpenChannel(), 0);  // a close opens no line: the line's reason stays
      OpenChannel() = -1;
      line.TellStartFailure("ChOpen");
    }
  } else {
    OpenChannel() = ok ? 0 : -1;
  }

  EndAwait();
  if (unitWasOff) ICClose();
  return true;
}
