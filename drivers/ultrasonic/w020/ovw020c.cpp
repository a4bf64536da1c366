/*
 * Moves K, P and the diameter of one measuring channel between the W020 and its row, and reads the
 * pulse weight. The row's Link, 1 or 2, picks the registers. ReadRSV and WriteRSV both begin with
 * ReadCoeffs, which fills calcMode_ and block_: the diameter's register depends on the mode, and a
 * write sends the whole block back.
 */
#include "drivers/ultrasonic/w020/ovw020c.h"

#include <cmath>

#include "drivers/common/values.h"
#include "drivers/ultrasonic/w010/w010_protocol.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/ui/services.h"

OvW020C::OvW020C() : DeviceDriver(5, 1) {}
OvW020C::~OvW020C() = default;

drv::Link OvW020C::LinkNow() const { return drv::Link{CommDev().get(), Node(), RepeatCount()}; }

int32_t OvW020C::DevVer(std::string&) { return 0; }

std::optional<int16_t> OvW020C::ReadInt(int32_t reg) {
  int16_t v = 0;
  if (drv::ReadRegs(LinkNow(), drv::kFnReadHolding, reg, 1, std::span<int16_t>(&v, 1), 0) <= 0) return std::nullopt;
  return v;
}

std::optional<float> OvW020C::ReadSingle(int32_t reg) {
  float v = 0;
  if (drv::ReadRegs(LinkNow(), drv::kFnReadHolding, reg, 1, std::span<float>(&v, 1), 0) != 1) return std::nullopt;
  return v;
}

int32_t OvW020C::GetDevNum(OvLbMod::PrmValue& dnum) {
  int32_t sn = 0;
  if (drv::ReadRegs(LinkNow(), drv::kFnReadHolding, 8, 1, std::span<int32_t>(&sn, 1), 0) <= 0) return -1;
  dnum = OvLbMod::PrmValue{stx::Variant(sn), std::to_string(sn)};
  return 1;
}

int16_t OvW020C::CheckConnect(OvSensor&, const std::string& dis) {
  OvLbMod::PrmValue dnum;
  if (GetDevNum(dnum) <= 0) return -1;
  return drv::IdentityMatch(dnum.Txt, dis);
}

bool OvW020C::TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) {
  lv = 3;
  rv = false;
  rw = true;
  ur = -1;
  cm.clear();
  return true;
}

// Register 17 gives the mode, with any value but 2 taken as 1. The block is three singles, K first
// and P last: for channel 1 at 48, 50 and 52, for channel 2 at 131, 133 and 135. block_ changes
// only when the block was read, calcMode_ already before that.
bool OvW020C::ReadCoeffs(int32_t c) {
  const auto mode = ReadInt(17);
  if (!mode) return false;
  calcMode_ = *mode == 2 ? 2 : 1;
  std::array<float, 3> b{};
  if (drv::ReadRegs(LinkNow(), drv::kFnReadHolding, KReg(c), 3, std::span<float>(b), 0) <= 0) return false;
  block_ = b;
  return true;
}

// Needs calcMode_ from a ReadCoeffs of this meter: channel 1 has its diameter at 40 in mode 1 and
// at 70 in mode 2.
std::optional<float> OvW020C::ReadDiameter(int32_t c) { return ReadSingle(DmrReg(c, calcMode_)); }

std::optional<double> OvW020C::ReadPulseWeight(int32_t c) {
  const auto m = ReadInt(21);
  if (!m || (*m != 0 && *m != 1)) return std::nullopt;
  // Register 21 tells which form the pulse output has. For 0 the weight is the value at 109 or 192
  // divided by 1000, so 10 gives 0.01; for 1 it is worked out from the value at 62 or 145.
  // Anything else fails the read.
  const auto v = ReadSingle(*m == 0 ? (c == 1 ? 109 : 192) : (c == 1 ? 62 : 145));
  if (!v) return std::nullopt;
  if (*m == 0) return *v / 1000.0;
  // A pulse-output value of 0 gives no weight: the read fails.
  return w010::PulseWeight(*v);
}

bool OvW020C::ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  const int32_t c = snr.Link();
  // Another channel number is refused before any exchange, since KReg and DmrReg would take it for
  // channel 2.
  if (c != 1 && c != 2) return false;
  snr.DrtRealVal(1);
  snr.Direction(1);
  if (!ReadCoeffs(c)) return false;
  if (FlagAll) {
    if (FlagDmr) {
      const auto d = ReadDiameter(c);
      if (!d) return false;
      if (snr.Diameter()) drv::SetDevValue(*snr.Diameter(), stx::Variant(*d), drv::SingleText(*d));
    }
    const auto w = ReadPulseWeight(c);
    if (!w) return false;
    const auto wf = static_cast<float>(*w);
    if (snr.ImpulseWOut()) drv::SetDevValue(*snr.ImpulseWOut(), stx::Variant(wf), drv::SingleText(wf));
  }
  // The value between them, block_[1], is not shown in the row.
  const float k = block_[0], p = block_[2];
  if (snr.Kprm()) drv::SetDevValue(*snr.Kprm(), stx::Variant(k), drv::KPFormat(k));
  if (snr.Pprm()) drv::SetDevValue(*snr.Pprm(), stx::Variant(p), drv::KPFormat(p));
  snr.CalcMode(calcMode_);
  snr.MainK(snr.KTxt());
  snr.MainP(snr.PTxt());
  return true;
}

std::optional<bool> OvW020C::WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  const int32_t c = snr.Link();
  if (c != 1 && c != 2) return false;
  // The mode and the value between K and P of this channel, not of whichever row was read last.
  if (!ReadCoeffs(c)) return false;
  // The diameter goes first: if its write fails, K and P are not sent. If the block's write fails
  // afterwards, the meter already has the new diameter.
  if (FlagAll && FlagDmr) {
    const float d = snr.DiameterVal();
    if (drv::WriteRegs(LinkNow(), DmrReg(c, calcMode_), 1, std::span<const float>(&d, 1), 0) <= 0) return false;
  }
  // Only the ends of the block are replaced; the middle value goes back just as it was read,
  // because the three singles are written together.
  block_[0] = snr.KVal();
  block_[2] = snr.PVal();
  return drv::WriteRegs(LinkNow(), KReg(c), 3, std::span<const float>(block_), 0) > 0;
}

bool OvW020C::StandartSet(OvSensor&, bool) { return false; }
bool OvW020C::WriteStd(OvSensor&) { return true; }
int32_t OvW020C::WrtSts() { return 0; }

void OvW020C::ViewDev(OvSensor&) {
  stx::ui::MsgBox(std::string("Для этого типа приборов редактирование") + stx::ui::vbCrLf +
                      "дополнительных параметров не предусмотренно!",
                  stx::ui::vbOKOnly | stx::ui::vbSystemModal, "Кнопка <Дополнительно>");
}
