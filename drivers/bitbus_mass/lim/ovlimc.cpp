/*
 * Exchanges a measuring channel's settings between a row and the LIM meter's registers, and reads
 * or writes raw blocks of its memory. Register operations work through the image arrays WInt, WSng
 * and WLng: a read fills a slot, and a write sends what the slot holds. ReadRSV, WriteRSV and the
 * service window first go through SelectChannel, because the register addresses used after it
 * carry no channel. The block functions bypass the image and use the frames of lim_protocol.
 */
#include "drivers/bitbus_mass/lim/ovlimc.h"

#include "drivers/bitbus_mass/lim/lim_protocol.h"
#include "drivers/common/values.h"
#include "drivers/common/view_read.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/ui/services.h"

namespace {
using drv::kFnReadHolding;
using drv::kFnReadInput;
// Image slots of the registers the driver's own operations use.
constexpr int32_t kSlotChannel = 13;  // WInt
constexpr int32_t kSlotVariant = 19;  // WInt
constexpr int32_t kSlotScheme = 26;   // WInt
// Used for variants 0 and 1, which gives slots 3 and 5.
constexpr int32_t kSlotPhase0 = 3;    // WSng, + 2 x variant
constexpr int32_t kSlotWall = 8;      // WSng
constexpr int32_t kSlotOuter = 12;    // WSng
constexpr int32_t kSlotInner = 14;    // WSng
constexpr int32_t kSlotDelay = 25;    // WSng
constexpr int32_t kSlotConst = 59;    // WSng
constexpr int32_t kSlotSerial = 1;    // WLng
}  // namespace

OvLIMC::OvLIMC() : drv::ImageDriver(kImage) {}
OvLIMC::~OvLIMC() = default;

// Grows the caller's vector when it is too short but does not shrink it, so elements past regCount
// may hold older data. A count of 0 or less returns -1 without an exchange.
std::optional<int32_t> OvLIMC::ReadRInt(int32_t regStart, int32_t regCount, std::vector<int16_t>& ArrReg) {
  if (regCount <= 0) return -1;
  if (ArrReg.size() < static_cast<size_t>(regCount)) ArrReg.resize(static_cast<size_t>(regCount));
  return ReadRInt(regStart, regCount, std::span<int16_t>(ArrReg));
}

// ---------------------------------------------------------------------------------------------------- contract
int32_t OvLIMC::DevVer(std::string&) { return 0; }

std::optional<bool> OvLIMC::InterDelay(OvSensor& snr) { return ApplyTimeouts(snr, 500, 60); }

// Returns 1 or -1 and not the exchange's own result; on failure dnum is left as it was.
int32_t OvLIMC::GetDevNum(OvLbMod::PrmValue& dnum) {
  if (ReadWLng(kRegSerial, 1, WLng.From(kSlotSerial)) <= 0) return -1;
  dnum = OvLbMod::PrmValue{stx::Variant(WLng(kSlotSerial)), std::to_string(WLng(kSlotSerial))};
  return 1;
}

// Gives fixed answers without an exchange, so the true result does not show that a meter is on the
// line.
bool OvLIMC::TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) {
  lv = 1023;
  rv = false;
  rw = true;
  ur = -1;
  cm = "ЛИМ";
  return true;
}

bool OvLIMC::SelectChannel(const OvSensor& snr) {
  if (ReadWInt(kRegChannel, 1, WInt.From(kSlotChannel)) <= 0) return false;
  // The meter counts channels from 0, so the row's channel 1 is stored as 0. The register is
  // written only when it differs.
  const auto want = static_cast<int16_t>(snr.Link() - 1);
  if (WInt(kSlotChannel) == want) return true;
  // The slot takes the wanted channel before the write, so after a failed write it may differ from
  // the meter. The next call reads the register again before comparing.
  WInt.Set(kSlotChannel, want);
  return WriteWInt(kRegChannel, 1, WInt.From(kSlotChannel)) > 0;
}

// Stops at the first failed read, and values already stored in the row stay. The diameter is read
// only when both flags are set, the pulse weight with FlagAll alone.
bool OvLIMC::ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  if (!SelectChannel(snr)) return false;
  if (FlagAll) {
    if (FlagDmr) {
      if (ReadWSng(kRegInner, 1, WSng.From(kSlotInner)) <= 0) return false;
      if (snr.Diameter())
        drv::SetDevValue(*snr.Diameter(), stx::Variant(WSng(kSlotInner)), drv::SingleText(WSng(kSlotInner)));
    }
    if (ReadWSng(kRegConst, 1, WSng.From(kSlotConst)) <= 0) return false;
    // The register holds a thousand times the row's value: 2500 becomes 2.5, and WriteRSV
    // multiplies by 1000 on the way back.
    const float w = WSng(kSlotConst) / 1000.0f;
    if (snr.ImpulseWOut()) drv::SetDevValue(*snr.ImpulseWOut(), stx::Variant(w), drv::SingleText(w));
  }
  // The flow direction is set to 1 without asking the meter.
  snr.DrtRealVal(1);
  snr.Direction(1);
  if (ReadWSng(kRegDelay, 1, WSng.From(kSlotDelay)) <= 0) return false;
  if (ReadWInt(kRegVariant, 1, WInt.From(kSlotVariant)) <= 0) return false;
  const int32_t v = WInt(kSlotVariant);
  float k = 0;
  // K sits in a register chosen by the variant, 6 addresses apart, so variant 1 is read at
  // kRegPhase0 + 6. That is why the variant must be read first.
  if (ReadWSng(kRegPhase0 + 6 * v, 1, std::span<float>(&k, 1)) <= 0) return false;
  // Other variants have no slot of their own: variant 11 would give 3 + 22 = 25, which is the
  // delay's slot. Their K stays in the local variable.
  if (v == 0 || v == 1) WSng.Set(kSlotPhase0 + 2 * v, k);
  // The row's P is the delay register, which does not depend on the variant.
  const float p = WSng(kSlotDelay);
  if (snr.Kprm()) drv::SetDevValue(*snr.Kprm(), stx::Variant(k), drv::KPFormat(k));
  if (snr.Pprm()) drv::SetDevValue(*snr.Pprm(), stx::Variant(p), drv::KPFormat(p));
  // The texts are taken from the row only after the new K and P have been stored there.
  snr.MainK(snr.KTxt());
  snr.MainP(snr.PTxt());
  snr.CalcMode(9);
  return true;
}

// Writes the diameter and pulse weight when the flags ask for them, then K. The delay that ReadRSV
// gives as P is not sent. A failure part of the way leaves the earlier writes in force in the
// meter.
std::optional<bool> OvLIMC::WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  if (!SelectChannel(snr)) return false;
  if (ReadWInt(kRegScheme, 1, WInt.From(kSlotScheme)) <= 0) return false;
  if (FlagAll) {
    if (FlagDmr) {
      if (ReadWSng(kRegWall, 1, WSng.From(kSlotWall)) <= 0) return false;
      if (ReadWSng(kRegInner, 1, WSng.From(kSlotInner)) <= 0) return false;
      const float d = snr.DiameterVal();
      // An unchanged diameter writes neither pipe register.
      if (d != WSng(kSlotInner)) {
        WSng.Set(kSlotInner, d);
        // The wall counts twice, so an inner diameter of 100 with a wall of 4 gives 108. The wall
        // was read from the meter just above for this sum.
        WSng.Set(kSlotOuter, d + 2 * WSng(kSlotWall));
        if (WriteWSng(kRegOuter, 1, WSng.From(kSlotOuter)) <= 0) return false;
        // Only the U-bend scheme takes the inner diameter as set; the others derive it in the meter.
        if (WInt(kSlotScheme) == 5 && WriteWSng(kRegInner, 1, WSng.From(kSlotInner)) <= 0) return false;
      }
    }
    WSng.Set(kSlotConst, snr.ImpulseWOutVal() * 1000.0f);
    if (WriteWSng(kRegConst, 1, WSng.From(kSlotConst)) <= 0) return false;
  }
  if (ReadWInt(kRegVariant, 1, WInt.From(kSlotVariant)) <= 0) return false;
  const int32_t v = WInt(kSlotVariant);
  const float k = snr.KVal();
  if (v == 0 || v == 1) WSng.Set(kSlotPhase0 + 2 * v, k);
  return WriteWSng(kRegPhase0 + 6 * v, 1, std::span<const float>(&k, 1)) > 0;
}

// This and the next two members give fixed answers and exchange nothing with the meter.
bool OvLIMC::StandartSet(OvSensor&, bool) { return false; }
bool OvLIMC::WriteStd(OvSensor&) { return true; }
int32_t OvLIMC::WrtSts() { return 0; }

void OvLIMC::ViewDev(OvSensor& snr) {
  // The main bar stays disabled until the window is done. ShowView runs only if the channel could
  // be chosen, and the row is read again, diameter included, only when ShowView returns true.
  DevCoreCall::MainBarEnabled(false);
  // The channel is chosen in the meter before the window reads it: a choice that fails (its read or write taken by
  // the line as no answer) is the window's read failing, told in the read's box, not a command that does nothing.
  if (drv::ViewRead(CommDev(), [this, &snr] { return SelectChannel(snr); }) &&
      drv::ShowView(view_, kTypeCode, *this, snr))
    snr.ReadRSV(true, true);
  DevCoreCall::MainBarEnabled(true);
}

// ---------------------------------------------------------------------------------------------------- block memory
int32_t OvLIMC::ReadBlkMem(int32_t regStart, std::span<uint8_t> B) {
  // An empty buffer is turned away here because the request's word count needs at least one byte.
  if (!CommDev() || B.empty()) return -1;
  const auto n = static_cast<int32_t>(B.size());
  std::vector<uint8_t> ans;
  const int16_t r = CommDev()->AskModBus(lim::BlockReadRequest(Node(), regStart, n), ans, RepeatCount(), true,
                                         lim::BlockReadAnswerLength(n));
  // A failed exchange returns its own code without a message, while an answer of the wrong shape
  // warns the operator and returns -1 with B untouched. Success returns the whole reply's length,
  // 127 for a block of 122 bytes.
  if (r <= 0) return r;
  const int32_t got = lim::BlockReadReply(ans, r, B);
  if (got < 0) {
    stx::ui::MsgBox("Неправильный ответ при запросе на чтение блока памяти.", stx::ui::vbOKOnly);
    return -1;
  }
  return got;
}

// The counter is read before the block is sent, so a meter that does not give it gets no write and
// the result is 0. After an answered block write the counter goes back one higher; the returned
// value is that of the block exchange.
int32_t OvLIMC::WriteBlkMem(int32_t regStart, std::span<const uint8_t> B) {
  if (!CommDev()) return 0;
  int32_t counter = 0;
  if (ReadWLng(kRegCounter, 1, std::span<int32_t>(&counter, 1)) <= 0) return 0;
  std::vector<uint8_t> ans;
  const int16_t r = CommDev()->AskModBus(lim::BlockWriteRequest(Node(), regStart, B), ans, RepeatCount(), true, 0);
  if (r > 0) {
    // Adding as unsigned avoids signed overflow, which is undefined: 2147483647 becomes
    // -2147483648.
    const auto next = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);  // the counter wraps
    WriteWLng(kRegCounter, 1, std::span<const int32_t>(&next, 1));
  }
  return r;
}
