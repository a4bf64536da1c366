/*
 * Reads the W010 over the current link and puts its values into the sensor row. Register reads run
 * from ReadSingle through ReadSingles to drv::ReadRegs, and a failure travels back up as nullopt
 * until ReadRSV returns false. ReadRSV sets fb110_ before ReadCoeffs, which needs it to choose the
 * K3 register and leaves the calculation mode in calcMode_.
 */
#include "drivers/ultrasonic/w010/ovw010c.h"

#include "drivers/common/values.h"
#include "drivers/ultrasonic/w010/w010_protocol.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "link/windows/editprmf.h"

OvW010C::OvW010C() : DeviceDriver(5, 1) {}

drv::Link OvW010C::LinkNow() const { return drv::Link{CommDev().get(), Node(), RepeatCount()}; }

int32_t OvW010C::DevVer(std::string&) { return 0; }

int32_t OvW010C::ReadIdent(std::string& text) {
  text.clear();
  if (!CommDev()) return -1;
  std::vector<uint8_t> ans;
  // An error code or a short reply in r needs no test here: IdentText gives nullopt for fewer than
  // 21 bytes.
  const int16_t r = CommDev()->AskModBus(w010::IdentRequest(Node()), ans, RepeatCount(), true, 0);
  const auto t = w010::IdentText(ans, r);
  if (!t) return -1;
  text = *t;
  return static_cast<int32_t>(text.size());
}

int32_t OvW010C::ReadSingles(int32_t reg, int32_t count, std::vector<float>& out) {
  out.assign(static_cast<size_t>(count > 0 ? count : 0), 0.0f);
  // No expected length: the meter's reply ends on the line's interval.
  return drv::ReadRegs(LinkNow(), drv::kFnReadHolding, reg, count, std::span<float>(out), 0);
}

std::optional<float> OvW010C::ReadSingle(int32_t reg) {
  std::vector<float> v;
  if (ReadSingles(reg, 1, v) != 1) return std::nullopt;
  return v[0];
}

int16_t OvW010C::CheckConnect(OvSensor& snr, const std::string& dis) {
  std::string ident;
  if (ReadIdent(ident) <= 0) return -1;
  // The serial number of the row being served: the selected row may be another meter's.
  const std::string serial = snr.DevNum() ? snr.DevNum()->Text() : std::string();
  if (serial.empty()) return -1;
  return dis == ident + serial ? 0 : 1;
}

int32_t OvW010C::GetDevNum(OvLbMod::PrmValue& dnum) {
  const auto& cur = CurDev();
  if (!cur || !cur->DevNum()) {
    dnum = OvLbMod::PrmValue{stx::Variant(int32_t{0}), std::string()};
    return 0;
  }
  dnum = cur->DevNum()->ValueCur();
  // The text is set after the copy, so the length returned is that of the text the caller
  // receives.
  dnum.Txt = cur->DevNum()->Text();
  return static_cast<int32_t>(dnum.Txt.size());
}

bool OvW010C::TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) {
  lv = 1;
  rv = false;
  rw = true;
  ur = -1;
  cm.clear();
  return true;
}

std::optional<double> OvW010C::ReadPulseWeight() {
  const auto v = ReadSingle(100);
  if (!v) return std::nullopt;
  // A value of 0.001 gives 1000 / 0.001 = 1000000, hence a weight of 1.
  return w010::PulseWeight(*v);
}

std::optional<float> OvW010C::ReadDiameter() { return ReadSingle(38); }

std::optional<OvW010C::Coeffs> OvW010C::ReadCoeffs() {
  const auto type = ReadSingle(94);
  if (!type) return std::nullopt;
  Coeffs c;
  // Sensor type 2 selects mode 2; every other type counts as mode 1. calcMode_ takes the mode at
  // once, so it changes even when a later read fails.
  c.mode = *type == 2 ? 2 : 1;
  calcMode_ = c.mode;
  const auto k = ReadSingle(c.mode == 2 ? 96 : 92);
  if (!k) return std::nullopt;
  const auto p = ReadSingle(c.mode == 2 ? 76 : 58);
  if (!p) return std::nullopt;
  c.k = *k;
  c.p = *p;
  if (c.mode == 2) {
    // fb110_ must already suit the meter being read: this method does not work it out.
    const auto k3 = ReadSingle(fb110_ ? 146 : 224);
    if (!k3) return std::nullopt;
    c.k3 = *k3;
  }
  return c;
}

bool OvW010C::ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  // Taken from the row's device name here, while ReadPassport takes it from the identification the
  // meter sends.
  fb110_ = w010::IsFb110(snr.DevName());
  if (FlagAll) {
    if (FlagDmr) {
      const auto d = ReadDiameter();
      if (!d) return false;
      if (snr.Diameter()) drv::SetDevValue(*snr.Diameter(), stx::Variant(*d), drv::SingleText(*d));
    }
    // A pulse output of 0 gives no weight: the read fails rather than store one.
    const auto w = ReadPulseWeight();
    if (!w) return false;
    const auto wf = static_cast<float>(*w);
    if (snr.ImpulseWOut()) drv::SetDevValue(*snr.ImpulseWOut(), stx::Variant(wf), drv::SingleText(wf));
  }
  snr.DrtRealVal(1);
  snr.Direction(1);
  // ReadCoeffs gives everything or nothing, so K and P change together. A diameter or weight
  // stored above stays in the row when this read fails.
  const auto c = ReadCoeffs();
  if (!c) return false;
  if (snr.Kprm()) drv::SetDevValue(*snr.Kprm(), stx::Variant(c->k), drv::KPFormat(c->k));
  if (snr.Pprm()) drv::SetDevValue(*snr.Pprm(), stx::Variant(c->p), drv::KPFormat(c->p));
  snr.CalcMode(c->mode);
  if (c->mode == 2) snr.CoeffK3(c->k3);
  snr.MainK(snr.KTxt());
  snr.MainP(snr.PTxt());
  return true;
}

bool OvW010C::StandartSet(OvSensor&, bool) { return false; }
bool OvW010C::WriteStd(OvSensor&) { return true; }
int32_t OvW010C::WrtSts() { return 1; }
