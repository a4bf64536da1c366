/*
 * Moves a meter's settings between the device line and an OvSensor row, with the traits in model_
 * choosing commands and channel bytes. Requests go through Ask, which keeps the last answered text
 * in mLastRepl for the caller to parse before asking again. ReadRSV settles the flow direction
 * before it asks for K and P, because each direction has its own commands, and WriteRSV picks its
 * commands by the row's direction. A failed request ends either of them at once, and what was
 * transferred before it stays.
 */
#include "drivers/bitbus_mass/common/bitbus_driver.h"

#include "drivers/common/values.h"
#include "link/device/ovsensor.h"
#include "link/pause.h"
#include "link/rs232qrn.h"
#include "native/bind/nativebind.h"
#include "platform/basic/numeric.h"
#include "platform/ui/services.h"

namespace bb {

namespace ui = stx::ui;

BitBusDriver::BitBusDriver(const Model& m) : DeviceDriver(m.repeats, 1), model_(m) {}
BitBusDriver::~BitBusDriver() = default;

// Returns -1 without a device line or with an empty frame. After a failure mLastRepl still holds
// the earlier answer, so check the result before using the text.
int16_t BitBusDriver::Ask(const Bytes& frame) {
  if (!CommDev() || frame.empty()) return -1;
  std::string ans = mLastRepl;
  const int16_t r = CommDev()->AskBitBus(frame, ans, RepeatCount());
  if (r > 0) mLastRepl = ans;
  return r;
}

// Sends no request and leaves the text argument as it was.
int32_t BitBusDriver::DevVer(std::string&) { return 0; }

std::optional<bool> BitBusDriver::InterDelay(OvSensor& snr) {
  return ApplyTimeouts(snr, model_.totalTM, model_.interTM);
}

// The result starts as 0 with an empty text, so a failed request still leaves it defined. A reply
// that is no valid serial number still returns a positive result, with -1 as the value and the raw
// reply as the text; DevNumBad recognises it by that text.
int32_t BitBusDriver::GetDevNum(OvLbMod::PrmValue& dnum) {
  dnum = OvLbMod::PrmValue{stx::Variant(int32_t{0}), std::string()};
  const int16_t r = Ask(Frame(cmd::kSerial, 0));
  if (r <= 0) return r;
  if (const auto s = SerialNumber(mLastRepl)) {
    dnum = OvLbMod::PrmValue{stx::Variant(s->val), s->txt};
  } else {
    ui::MsgBox("В приборе записан плохой электронный номер", ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal);
    dnum = OvLbMod::PrmValue{stx::Variant(int32_t{-1}), mLastRepl};
  }
  return r;
}

bool BitBusDriver::DevNumBad(const OvLbMod::PrmValue& dnum) const { return !SerialNumber(dnum.Txt); }

// A malformed number counts as an answer too, so its raw text is what gets compared with dis.
int16_t BitBusDriver::CheckConnect(OvSensor&, const std::string& dis) {
  OvLbMod::PrmValue dnum;
  if (GetDevNum(dnum) <= 0) return -1;
  return drv::IdentityMatch(dnum.Txt, dis);
}

// A single-channel meter is always asked with byte 1, whatever the row's link says.
uint8_t BitBusDriver::ReadByte(const OvSensor& snr) const {
  return model_.twoChannel ? ChannelByte(snr.Link()) : uint8_t{1};
}

bool BitBusDriver::ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  const uint8_t c = ChannelByte(snr.Link());
  auto dmrFrame = [&](uint8_t command) { return model_.twoChannel ? Frame(command, c) : Frame(command); };
  if (FlagAll) {
    int32_t d = 0;
    if (FlagDmr) {
      if (Ask(dmrFrame(cmd::kReadDmr)) <= 0) return false;
      // A reply that is no whole number within 16 bits counts as 0, while its text still goes into
      // the row unchanged.
      d = Whole(mLastRepl, -32768, 32767).value_or(0);
      if (snr.Diameter()) drv::SetDevValue(*snr.Diameter(), stx::Variant(static_cast<int16_t>(d)), mLastRepl);
    } else {
      // Without a diameter request the row's own diameter is used, as the pulse weight may have to
      // be worked out from it.
      d = stx::CInt(snr.DiameterVal()).value_or(0);
    }
    Value w;
    if (!model_.twoChannel) {
      if (Ask(Frame(cmd::kReadWeight1)) <= 0) return false;
      w = NumberValue(mLastRepl, true);
    } else if (snr.CanRdWOut()) {
      if (Ask(Frame(cmd::kReadWeight, c)) <= 0) return false;
      w = NumberValue(mLastRepl, true);
    } else {
      // The meter does not tell its pulse weight: it follows the diameter.
      w.val = stx::native::FrqOut(static_cast<int16_t>(d));
      w.txt = drv::SingleText(w.val);
    }
    if (snr.ImpulseWOut()) drv::SetDevValue(*snr.ImpulseWOut(), stx::Variant(w.val), w.txt);
  }
  // Direction 1 stands when the meter is not asked for it.
  int32_t r = 1;
  if (model_.asksReverse && snr.CanReverse()) {
    if (Ask(Frame(cmd::kReverse, ReadByte(snr))) <= 0) return false;
    // A flag that is no number leaves the direction unknown: K and P of neither direction can be asked for.
    const auto dir = Direction(mLastRepl);
    if (!dir) return false;
    r = *dir;
  }
  snr.DrtRealVal(static_cast<int16_t>(r));
  // The meter's direction is adopted only while the row has none. A row already set to 1 keeps
  // reading the forward K and P even if the meter reports reverse flow; only DrtRealVal shows the
  // difference.
  if (snr.Direction() == 0) snr.Direction(r);
  const bool reverse = snr.Direction() < 0;
  if (Ask(Frame(reverse ? cmd::kReadKRev : cmd::kReadK, ReadByte(snr))) <= 0) return false;
  const Value k = NumberValue(mLastRepl, true);
  if (snr.Kprm()) drv::SetDevValue(*snr.Kprm(), stx::Variant(k.val), k.txt);
  if (Ask(Frame(reverse ? cmd::kReadPRev : cmd::kReadP, ReadByte(snr))) <= 0) return false;
  const Value p = NumberValue(mLastRepl, true);
  if (snr.Pprm()) drv::SetDevValue(*snr.Pprm(), stx::Variant(p.val), p.txt);
  snr.CalcMode(0);
  // Set after both coefficients have arrived, so a read that fails earlier leaves MainK and MainP
  // untouched.
  snr.MainK(snr.KTxt());
  snr.MainP(snr.PTxt());
  return true;
}

// Diameter and pulse weight go out only when FlagAll is set and NotUpdated marks them, whereas K
// and P are sent on every call that gets that far.
std::optional<bool> BitBusDriver::WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  const uint8_t c = ChannelByte(snr.Link());
  if (FlagAll && FlagDmr && snr.Diameter() && snr.Diameter()->NotUpdated()) {
    const int16_t dmr = stx::CInt(snr.DiameterVal()).value_or(0);
    const int16_t code = stx::native::ChgDmrVal(snr.ChgDmrLst(), dmr);
    bool ok = false;
    // A code of 1 or more is sent in place of the diameter. Below that the operator may send the
    // diameter itself; answering No ends the whole write before K and P.
    if (code >= 1) {
      ok = WriteDmr(code, c);
    } else if (ui::MsgBox(std::string(" Недопустимое значение диаметра! ") + ui::vbCrLf + " Попытаться его записать? ",
                          ui::vbYesNo | ui::vbQuestion | ui::vbSystemModal) == ui::vbYes) {
      ok = WriteDmr(dmr, c);
    }
    if (!ok) return false;
  }
  if (FlagAll && snr.ImpulseWOut() && snr.ImpulseWOut()->NotUpdated()) {
    if (!model_.twoChannel) {
      if (Ask(TextFrame(cmd::kWriteWeight1, -1, snr.ImpulseWOutTxt())) <= 0) return false;
    } else if (snr.CanRdWOut()) {
      if (Ask(TextFrame(cmd::kWriteWeight, c, snr.ImpulseWOutTxt())) <= 0) return false;
    }
  }
  const bool reverse = snr.Direction() < 0;
  // Forward K and P of a single-channel meter go without a channel byte, reverse ones with byte 1.
  const int32_t chan = model_.twoChannel ? c : (reverse ? 1 : -1);
  if (Ask(TextFrame(reverse ? cmd::kWriteKRev : cmd::kWriteK, chan, snr.KTxt())) <= 0) return false;
  return Ask(TextFrame(reverse ? cmd::kWritePRev : cmd::kWriteP, chan, snr.PTxt())) > 0;
}

// An answer alone is not enough: the reply must also be a number. Only then does the pause hold
// back the next request.
bool BitBusDriver::SendDmr(const Bytes& frame) {
  if (Ask(frame) <= 0 || !Number(mLastRepl)) return false;
  SrvTmOut::Pause(200);
  return true;
}

bool BitBusDriver::StandartSet(OvSensor&, bool) { return false; }
bool BitBusDriver::WriteStd(OvSensor&) { return true; }

void BitBusDriver::ViewDev(OvSensor& snr) { drv::ShowView(view_, model_.code, *this, snr); }

}  // namespace bb
