/*
 * Moves settings between the meter and a device row by way of the register image: a read fills
 * image elements and the row is set from them, a write puts the row's values into the image and
 * sends from there. Elements follow from addresses, so 0xC0F0 is WSng 120 and K1, P1, K2, P2 sit
 * in 120 to 123. KPText and RangeDMode send no request, so those elements must be read or set
 * before they are called. A request result of 0 or less ends ReadRSV and WriteStd at that point.
 */
#include "drivers/ultrasonic/alpo311/ovalpo311c.h"

#include <array>
#include <memory>

#include "base/splpubv.h"
#include "drivers/common/clock.h"
#include "drivers/common/values.h"
#include "drivers/ultrasonic/alpo311/alpo311_protocol.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"

using stx::Variant;

// The coefficient text is formatted as the parameter texts are, so it is defined with the driver.
namespace alpo311 {
std::string KPText(float k1, float p1, float k2, float p2, float dt0, float delay) {
  return drv::JoinKP({"КАЛКО=" + drv::KPFormat(k1), drv::KPFormat(p1), drv::KPFormat(k2), drv::KPFormat(p2), "Зав.№ ИУ",
                      "dT0 " + drv::KPFormat(dt0), "Доп. " + drv::KPFormat(delay)});
}
}  // namespace alpo311

OvALPO311C::OvALPO311C() : us::UsDriver(kTypeCode, alpo311::kImage, 500, 60) {}
OvALPO311C::~OvALPO311C() = default;

// ---------------------------------------------------------------------------------------------------- registers
int32_t OvALPO311C::ReadAt(bool holding, int32_t address, int32_t count) {
  return ReadGroup(alpo311::At(holding, address, count));
}

int32_t OvALPO311C::WriteAt(int32_t address, int32_t count) { return WriteGroup(alpo311::At(true, address, count)); }

// ---------------------------------------------------------------------------------------------------- identity
int32_t OvALPO311C::DevVer(std::string& dname) { return alpo311::VariantOf(dname); }

bool OvALPO311C::TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) {
  const std::shared_ptr<OvSensor> dev = CurDev();
  const int32_t v = dev ? dev->DevVer() : 0;
  if (dev) {
    std::array<int16_t, 1> power{};
    // Variant 0 is not asked for register 104. A failed read stores 0 in the row and does not fail
    // the test, which returns true in either case.
    if (v > 0 && ReadRInt(104, 1, std::span<int16_t>(power)) < 0) power[0] = 0;
    dev->Feature(v > 0 ? power[0] : 0);
  }
  lv = 1;
  rv = true;
  rw = true;
  ur = 0;
  cm = alpo311::ModelText(v);
  return true;
}

int32_t OvALPO311C::GetDevNum(OvLbMod::PrmValue& dnum) {
  const int32_t r = ReadWLng(0x8000, 1, WLng.From(0));
  // On a failed read dnum stays as the caller passed it, and the result tells the two cases apart.
  if (r > 0) {
    dnum.val = Variant::FromLong(MRegWLng(0));
    dnum.Txt = std::to_string(MRegWLng(0));
  }
  return r;
}

int32_t OvALPO311C::PutDevNum(int32_t sn) {
  // The write sends from the image, so the number has to be placed there first.
  MRegWLng(0, sn);
  return WriteWLng(0x8000, 1, std::span<const int32_t>(WLng.From(0)));
}

int32_t OvALPO311C::WrtSts() {
  if (ReadRInt(102, 1, RChr.From(102)) <= 0) return -1;
  return MRegRChr(102) > 0 ? 0 : 1;
}

bool OvALPO311C::StandartSet(OvSensor&, bool vStdSet) { return vStdSet; }

// Takes K1, P1, K2, P2 from 0xC0F0, dT0 from 0xC0C8 and the delay from 0xC0D4, as they stand in
// the image.
std::string OvALPO311C::KPText() const {
  return alpo311::KPText(MRegWSng(120), MRegWSng(121), MRegWSng(122), MRegWSng(123), MRegWSng(100), MRegWSng(106));
}

void OvALPO311C::TakeTimeShift(OvSensor& snr) const {
  // The computer's time is taken here, so call this right after the clock is read; time spent in
  // between would count as clock offset.
  snr.TimeShift(static_cast<float>(drv::TimeShiftHours(MRegWLng(5), drv::Now())));
}

// ---------------------------------------------------------------------------------------------------- the row
bool OvALPO311C::ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  if (ReadRInt(5, 1, RChr.From(5)) <= 0) return false;
  snr.DrtRealVal(static_cast<int16_t>(MRegRChr(5) > 0 ? -1 : 1));
  // The meter's direction fills the row's own setting just while that is 0; one already chosen is
  // kept.
  if (snr.Direction() == 0) snr.Direction(snr.DrtRealVal());
  if (FlagAll) {
    if (FlagDmr) {
      if (ReadWSng(0xC0CE, 1, WSng.From(103)) <= 0) return false;
      const float dn = MRegWSng(103);
      const std::string text = SplPubV::FormatSignif(dn, 2);
      if (snr.Diameter()) drv::SetDevValue(*snr.Diameter(), Variant(dn), text);
      // Matches the bare model text alone, so a name that already carries a diameter does not get
      // a second one.
      if (snr.DMode() == "АЛПО-011") snr.DMode("АЛПО-011-" + text);
    }
    if (ReadWSng(0xC0D8, 1, WSng.From(108)) <= 0) return false;
    // The register holds a thousand times the row's pulse weight: 5 read here becomes 0.005, and
    // WriteRSV multiplies by 1000 on the way back.
    const float w = MRegWSng(108) / 1000;
    if (snr.ImpulseWOut()) drv::SetDevValue(*snr.ImpulseWOut(), Variant(w), SplPubV::FormatSignif(w, 4));
  }
  if (ReadWLng(0x800A, 1, WLng.From(5)) <= 0) return false;
  TakeTimeShift(snr);
  if (ReadWSng(0xC0F0, 4, WSng.From(120)) <= 0) {
    // Without the four coefficients the meter's range mode is unknown, which the row records as
    // -1.
    snr.UseRangeDev(-1);
    return false;
  }
  // Compares the pairs just read and sets UseRangeDev to 0 when they are equal or 1 when they
  // differ; the choice of main coefficients below depends on it.
  RangeDMode(&snr);
  if (ReadWSng(0xC0C8, 1, WSng.From(100)) <= 0) return false;
  if (ReadWSng(0xC0D4, 1, WSng.From(106)) <= 0) return false;
  snr.OverPrm(KPText());
  if (snr.Kprm()) drv::SetDevValue(*snr.Kprm(), Variant(MRegWSng(120)), drv::KPFormat(MRegWSng(120)));
  if (snr.Pprm()) drv::SetDevValue(*snr.Pprm(), Variant(MRegWSng(121)), drv::KPFormat(MRegWSng(121)));
  snr.CalcMode(3);
  if (snr.UseRangeDev() >= 1) {
    snr.MainK(drv::KPFormat(MRegWSng(122)));
    snr.MainP(drv::KPFormat(MRegWSng(123)));
  } else {
    snr.MainK(snr.KTxt());
    snr.MainP(snr.PTxt());
  }
  return true;
}

std::optional<bool> OvALPO311C::WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  if (FlagAll) {
    MRegWSng(108, static_cast<float>(1000.0 * snr.ImpulseWOutVal()));
    // A failure here or at the diameter returns before the coefficients are touched, in the image
    // or in the meter.
    if (WriteWSng(0xC0D8, 1, std::span<const float>(WSng.From(108))) <= 0) return false;
    if (FlagDmr) {
      MRegWSng(103, snr.DiameterVal());
      if (WriteWSng(0xC0CE, 1, std::span<const float>(WSng.From(103))) <= 0) return false;
    }
  }
  MRegWSng(120, snr.KVal());
  MRegWSng(121, snr.PVal());
  const bool one = snr.UseRangePrj() == 0;
  // A row without ranges gives both ranges the same pair, so that RangeDMode finds them equal and
  // reports one range. With ranges, K2 and P2 are left alone and two values are sent.
  if (one) {
    MRegWSng(122, snr.KVal());
    MRegWSng(123, snr.PVal());
  }
  const bool written = WriteWSng(0xC0F0, one ? 4 : 2, std::span<const float>(WSng.From(120))) > 0;
  // After four equal values were taken the mode is known to be 0; after a failure it is unknown.
  if (one) snr.UseRangeDev(written ? 0 : -1);
  const bool window = drv::RangeCall::Loaded();
  if (window && written) {
    drv::RangeCall::CoeffK(snr.KVal());
    drv::RangeCall::CoeffP(snr.PVal());
  }
  // Only K1 and P1 were sent in this case, so an earlier two-range mode may no longer hold. This
  // must come before RangeDMode below, which sets the mode again from the image when the range
  // window is loaded.
  if (snr.UseRangeDev() > 0) snr.UseRangeDev(-1);
  if (window && written) drv::RangeCall::RangeDModeUpdate(RangeDMode(&snr));
  return written;
}

// ---------------------------------------------------------------------------------------------------- standard
bool OvALPO311C::WriteStd(OvSensor& snr) {
  const int32_t v = snr.DevVer();
  const double dn = snr.DiameterVal();
  // A 16-bit setting: read, and written only when it differs.
  const auto word = [this](int32_t address, int16_t target) {
    const alpo311::Place p = alpo311::PlaceOf(address);
    if (ReadAt(true, address, 1) <= 0) return false;
    // Any width but Chr is taken as Int, so the address passed must be below 0x8000.
    auto& bank = p.width == alpo311::Width::Chr ? WChr : WInt;
    if (bank(p.elem) == target) return true;
    bank.Set(p.elem, target);
    return WriteAt(address, 1) > 0;
  };
  // A single setting: its register's value compared, as the single it is, with the target in double precision.
  const auto single = [this](int32_t address, double target) {
    // The width is not checked here: the element is used in WSng, so the address must be 0xC000 or
    // above.
    const int32_t e = alpo311::PlaceOf(address).elem;
    if (ReadAt(true, address, 1) <= 0) return false;
    if (static_cast<double>(WSng(e)) == target) return true;
    WSng.Set(e, static_cast<float>(target));
    return WriteAt(address, 1) > 0;
  };
  // The tests stop at the first failure, and settings already written stay in the meter.
  if (!word(7, 10) || !word(19, 2) || !word(0x4066, alpo311::StdPulsePeriod(v))) return false;
  if (!single(0xC0D8, alpo311::StdConstant(v, drv::DnTabNearest(8, dn)))) return false;
  if (!single(0xC0D6, alpo311::StdCutOff(v, dn))) return false;
  // By the address rule 0xC144 would be WSng element 162, past the bank's 141, so it is read into
  // RSng 0. The input register 0xC000 goes to the same element, and the limit below is computed
  // from one place for all variants.
  const int32_t maxq = alpo311::MaxQHeld(v) ? ReadWSng(0xC144, 1, RSng.From(0)) : ReadRSng(0xC000, 1, RSng.From(0));
  if (maxq <= 0) return false;
  return single(0xC0DE, alpo311::StdUpperLimit(MRegRSng(0)));
}
