#include <array>

#include "base/splpubv.h"
#include "drivers/electromagnetic/common/view_values.h"
#include "drivers/electromagnetic/pel/ovpelc.h"
#include "link/device/ovsensor.h"

using em::kIntBase;

bool OvPELC::ReadForView(OvSensor* snr) {
  if (ReadHold(0, 2, WChr.From(0)) <= 0) return false;
  if (ReadHold(134, 13, WChr.From(134)) <= 0) return false;
  if (ReadHold(171, 1, WChr.From(171)) <= 0) return false;
  if (ReadHold(184, 1, WChr.From(184)) <= 0) return false;
  if (ReadHold(0x8008, 1, WLng.From(4)) <= 0) return false;
  if (ReadHold(0x4000, 1, WInt.From(0)) <= 0) return false;
  if (ReadHold(0x401D, 3, WInt.From(29)) <= 0) return false;
  if (ReadHold(0xC0EC, 1, WSng.From(118)) <= 0) return false;
  if (ReadHold(0xC0F8, 1, WSng.From(124)) <= 0) return false;
  if (ReadIn(38, 1, RChr.From(38)) <= 0) return false;
  if (ReadIn(46, 2, RChr.From(46)) <= 0) return false;
  // Two flags of the state word join the error word as its bits 8 and 9, for the window's one error display. The
  // sum is taken wide and its low 16 bits kept: an error word with its top bits set must not overflow.
  const int32_t sum = int32_t{static_cast<uint16_t>(RChr(46))} + ((RChr(47) & 0xFF) & 6) * 128;
  RChr.Set(46, static_cast<int16_t>(static_cast<uint16_t>(sum & 0xFFFF)));
  if (ReadIn(0xC034, 2, RSng.From(26)) <= 0) return false;
  if (snr) snr->MaxQ(SplPubV::SingleReading(RSng(26) * em::kM3hToLmin));
  if (ReadIn(0xC03E, 2, RSng.From(31)) <= 0) return false;
  if (ReadIn(0xC04C, 1, RSng.From(38)) <= 0) return false;
  return true;
}

bool OvPELC::WriteFromView(OvSensor* snr, int32_t flagw) {
  bool ok = true;
  auto w16 = [&](int32_t address, int32_t count) {
    const auto run = Hold16(address);
    ok = WriteHold(address, count, std::span<const int16_t>(run)) > 0;
    return ok;
  };
  auto on = [&](int32_t bit) { return ok && (flagw & bit) != 0; };
  if (on(0x0001) && w16(0, 2)) {
    FollowAddress(snr, WChr(0));
  }
  if (on(0x0002)) w16(134, 3);
  if (on(0x0004)) w16(138, 2);
  if (on(0x0008)) w16(141, 2);
  if (on(0x0010)) w16(144, 1);
  if (on(0x0040)) w16(171, 1);
  if (on(0x0080)) w16(184, 1);
  if (on(0x0080)) {
    // Switching the conductivity measurement: with it off the meter first gets a filter constant of 0, then the
    // switch, then the constant back, and is given time to settle.
    if (WChr(184) == 0) {
      w16(184, 1);
    } else {
      flagw &= ~0x0020;
      const int16_t zero[1] = {0};
      ok = WriteHold(146, 1, std::span<const int16_t>(zero)) > 0;
      if (ok) w16(184, 1);
      if (WChr(146) > 0 && ok && w16(146, 1)) {
        for (int i = 0; i < 5; ++i) em::Wait(50, false);
      }
    }
  }
  if (on(0x0020)) w16(146, 1);
  if (on(0x2000)) {
    ok = WriteHold(0x8008, 1, std::span<const int32_t>(WLng.From(4))) > 0;
    if (ok && snr && snr->DevNum()) snr->DevNum()->SetText(std::to_string(WLng(4)));
  }
  if (on(0x0100)) w16(0x401D, 1);
  if (on(0x0200)) w16(0x401F, 1);
  if (on(0x0800)) w16(kIntBase, 1);
  if (on(0x0400)) {
    ok = WriteHold(0xC0EC, 1, std::span<const float>(WSng.From(118))) > 0;
    // The row counts the pulses with what the meter took, read back, never with what was only sent.
    if (ok) ok = ReadHold(0xC0EC, 1, WSng.From(118)) > 0;
    if (ok && snr) em::SetDevValue(*snr->ImpulseWOut(), stx::Variant(WSng(118)), em::SingleText(WSng(118)));
  }
  return ok;
}

bool OvPELC::WriteNode(int16_t NewValue) {
  if (NewValue == Node()) return true;
  WChr.Set(0, NewValue);
  if (WriteHold(0, 1, std::span<const int16_t>(WChr.From(0))) > 0) {
    Node(static_cast<uint8_t>(NewValue & 0xFF));
    return true;
  }
  return false;
}
