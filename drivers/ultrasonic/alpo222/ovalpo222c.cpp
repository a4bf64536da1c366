/*
 * Moves the meter's settings between its registers, the driver's image and the sensor rows.
 * ReadRSV fills a row from the registers, WriteRSV sends a row's values back, and WriteStd brings
 * the meter to its bench settings. The image is shared by all of them: elements are read first,
 * changed in place and then written as a block. Channel data lies in neighbouring elements, so the
 * channel number is added to the first one.
 */
#include "drivers/ultrasonic/alpo222/ovalpo222c.h"

#include <array>
#include <memory>
#include <span>

#include "base/splpubv.h"
#include "base/unittables.h"
#include "drivers/common/clock.h"
#include "drivers/common/values.h"
#include "drivers/ultrasonic/alpo222/alpo222_protocol.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

using stx::Variant;

// The coefficient text is formatted as the parameter texts are, so it is defined with the driver.
namespace alpo222 {
std::string KPText(float k1, float p1, float k2, float p2) {
  return drv::JoinKP({"КАЛКО=" + drv::KPFormat(k1), drv::KPFormat(p1), drv::KPFormat(k2), drv::KPFormat(p2)});
}
}  // namespace alpo222
namespace ui = stx::ui;

OvALPO222C::OvALPO222C() : us::UsDriver(kTypeCode, alpo222::kImage, 300, 20) {}
OvALPO222C::~OvALPO222C() = default;

void OvALPO222C::RepeatCount(int16_t NewValue) {
  // Values of 0 or below are ignored and the earlier count stays; anything above 3 is cut to 3.
  if (NewValue > 0) DeviceDriver::RepeatCount(NewValue > 3 ? int16_t{3} : NewValue);
}

// ---------------------------------------------------------------------------------------------------- identity
int32_t OvALPO222C::DevVer(std::string&) { return 0; }

bool OvALPO222C::TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) {
  lv = 3;
  rv = false;
  rw = true;
  ur = 0;
  cm = "ЕХ-222";
  return true;
}

int32_t OvALPO222C::GetDevNum(OvLbMod::PrmValue& dnum) {
  const int32_t r = ReadWLng(389, 1, WLng.From(0));
  // On a failed read dnum keeps what it had, and the caller sees the failure in the returned
  // result.
  if (r > 0) {
    dnum.val = Variant::FromLong(MRegWLng(0));
    dnum.Txt = std::to_string(MRegWLng(0));
  }
  return r;
}

int32_t OvALPO222C::WrtSts() {
  // -1 means the state could not be read; otherwise a positive flag gives 0 and any other value 1.
  if (ReadRInt(210, 1, RChr.From(14)) <= 0) return -1;
  return MRegRChr(14) > 0 ? 0 : 1;
}

bool OvALPO222C::StandartSet(OvSensor& snr, bool vStdSet) {
  const std::string& d = snr.DMode();
  // A mode text ending in '*' rules out the standard settings whatever the caller asked for.
  if (!d.empty() && d.back() == '*') return false;
  return vStdSet;
}

std::string OvALPO222C::KPText(int32_t ch) const {
  return alpo222::KPText(MRegWSng(78 + ch), MRegWSng(80 + ch), MRegWSng(82 + ch), MRegWSng(84 + ch));
}

// ---------------------------------------------------------------------------------------------------- the row
bool OvALPO222C::ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  const int32_t ch = alpo222::Channel(snr.Link());
  snr.DrtRealVal(static_cast<int16_t>(snr.Direction()));
  if (FlagAll) {
    // The diameter is read just when both flags are set; FlagAll alone refreshes the pulse
    // constant.
    if (FlagDmr) {
      if (ReadWSng(155, 2, WSng.From(28)) <= 0) return false;
      const float d = MRegWSng(28 + ch);
      if (snr.Diameter()) drv::SetDevValue(*snr.Diameter(), Variant(d), SplPubV::FormatSignif(d, 2));
      const auto& list = SplPubV::DnList();
      const int32_t i = SplPubV::NearestIndex(d, list, 1);
      // Stays 0 when no nominal size is found, and 0 matches none of the sizes tested below.
      const double dn = i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] : 0;
      const int32_t opt = snr.BarCodePrmV(1);
      // The order options that depend on the size are built again for a size the code does not carry.
      if ((dn == 50 && opt != 2) || (dn == 100 && opt != 4) || (dn == 32 && opt != 0))
        snr.DMode(std::string(snr.DMode()));
    }
    if (ReadWSng(55, 2, WSng.From(0)) <= 0) return false;
    // The meter's constant is a thousand times the row's: 2500 is shown as 2.5. WriteRSV
    // multiplies by 1000 on the way back.
    const float w = MRegWSng(ch) / 1000;
    if (snr.ImpulseWOut()) drv::SetDevValue(*snr.ImpulseWOut(), Variant(w), SplPubV::FormatSignif(w, 4));
  }
  // Each block holds both channels' K, then both channels' P: 78 and 79 are K, 80 and 81 are P,
  // and the second pair follows at 82 to 85. If either read fails, the row's range state is set to
  // -1.
  if (ReadWSng(557, 4, WSng.From(78)) <= 0 || ReadWSng(565, 4, WSng.From(82)) <= 0) {
    snr.UseRangeDev(-1);
    return false;
  }
  RangeDMode(&snr, -1);
  snr.OverPrm(KPText(ch));
  const float k1 = MRegWSng(78 + ch), p1 = MRegWSng(80 + ch);
  if (snr.Kprm()) drv::SetDevValue(*snr.Kprm(), Variant(k1), drv::KPFormat(k1));
  if (snr.Pprm()) drv::SetDevValue(*snr.Pprm(), Variant(p1), drv::KPFormat(p1));
  snr.CalcMode(3);
  // With a range in use, the second pair supplies the main coefficients; otherwise they are the
  // row's own texts.
  if (snr.UseRangeDev() > 0) {
    snr.MainK(drv::KPFormat(MRegWSng(82 + ch)));
    snr.MainP(drv::KPFormat(MRegWSng(84 + ch)));
  } else {
    snr.MainK(snr.KTxt());
    snr.MainP(snr.PTxt());
  }
  return true;
}

// Copies freshly written values to the meter's other connected rows. It reads the image, not the
// line, so it has to be called after the image holds what was written.
void OvALPO222C::ShowOtherChannels(const OvSensor* snr, bool weight, bool diameter) {
  if (!snr || (!weight && !diameter)) return;
  const std::string serial = snr->DevNumTxt();
  const auto& rows = DevRows();
  // Rows are counted from 1, and the size test guards against a list shorter than the count.
  for (int32_t i = 1; i <= DevRowCount() && i < static_cast<int32_t>(rows.size()); ++i) {
    const std::shared_ptr<OvSensor> row = rows[static_cast<size_t>(i)];
    // A row belongs to the same meter when address, driver class and serial number all agree. An
    // empty serial number matches nothing, as two unnamed meters would otherwise look alike.
    if (!row || row.get() == snr || row->Connected() == 0 || row->NetAddr() != snr->NetAddr() ||
        !dynamic_cast<const OvALPO222C*>(row->Device().get()) || serial.empty() || row->DevNumTxt() != serial)
      continue;
    const int32_t ch = alpo222::Channel(row->Link());
    if (weight && row->ImpulseWOut()) {
      const float w = MRegWSng(ch) / 1000;
      drv::SetDevValue(*row->ImpulseWOut(), Variant(w), SplPubV::FormatSignif(w, 4));
      row->ImpulseWOutVal(w);
    }
    if (diameter && row->Diameter()) {
      const float d = MRegWSng(28 + ch);
      drv::SetDevValue(*row->Diameter(), Variant(d), SplPubV::FormatSignif(d, 2));
      row->DiameterVal(d);
    }
  }
}

std::optional<bool> OvALPO222C::WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  const int32_t ch = alpo222::Channel(snr.Link());
  if (ReadRInt(324, 1, RInt.From(10)) <= 0) return false;
  if (MRegRInt(10) > 540) {
    ui::MsgBox(std::string("В ПРИБОРЕ ПЕРЕПОЛНИЛСЯ ЖУРНАЛ ИЗМЕНЕНИЙ.") + ui::vbCrLf + ui::vbCrLf +
                   "НИЧЕГО ЗАПИСАТЬ В НЕГО НЕ ПОЛУЧИТСЯ!" + ui::vbCrLf + ui::vbCrLf + "ПРИБОР НЕСЕМ В РЕМОНТ!!!",
               ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal, "");
    return true;
  }
  // Element 62 decides below whether the channels are written separately or alike, so it has to be
  // fresh.
  if (ReadWInt(393, 1, WChr.From(62)) <= 0) return false;
  // A write the meter did not answer is not a write: every result of 0 or below fails.
  if (FlagAll) {
    const auto w = static_cast<float>(1000.0 * snr.ImpulseWOutVal());
    // Both channels get the same constant, whichever row is being written.
    MRegWSng(0, w);
    MRegWSng(1, w);
    if (WriteWSng(55, 2, std::span<const float>(WSng.From(0))) <= 0) return false;
    if (FlagDmr) {
      MRegWSng(28, snr.DiameterVal());
      MRegWSng(29, snr.DiameterVal());
      if (WriteWSng(155, 2, std::span<const float>(WSng.From(28))) <= 0) {
        // The constants were already accepted, so the other rows show them even though the
        // diameters failed.
        ShowOtherChannels(&snr, true, false);
        return false;
      }
    }
    ShowOtherChannels(&snr, true, FlagDmr);
  }
  // The write below sends all eight singles. Reading them first lets those that are not changed
  // here go back as they were.
  if (ReadWSng(557, 4, WSng.From(78)) <= 0 || ReadWSng(565, 4, WSng.From(82)) <= 0) return false;
  const bool one = snr.UseRangePrj() == 0;
  // With element 62 at 0 the row's own channel is changed. Otherwise the values go into channel 0
  // and are copied to channel 1 further down.
  const int32_t c = MRegWChr(62) == 0 ? ch : 0;
  MRegWSng(78 + c, snr.KVal());
  MRegWSng(80 + c, snr.PVal());
  // Without a range in the project the second pair repeats the first.
  if (one) {
    MRegWSng(82 + c, MRegWSng(78 + c));
    MRegWSng(84 + c, MRegWSng(80 + c));
  }
  // Copies 78 to 79, 80 to 81, 82 to 83 and 84 to 85.
  if (MRegWChr(62) != 0)
    for (int32_t k = 78; k <= 84; k += 2) MRegWSng(k + 1, MRegWSng(k));
  // Four singles fill eight registers, so 557 and 565 adjoin and one request covers both blocks.
  const bool ok = WriteWSng(557, 8, std::span<const float>(WSng.From(78))) > 0;
  if (one) snr.UseRangeDev(ok ? 0 : -1);
  const bool window = drv::RangeCall::Loaded();
  if (window && ok) {
    drv::RangeCall::CoeffK(snr.KVal());
    drv::RangeCall::CoeffP(snr.PVal());
  }
  // A positive range state read earlier no longer describes the coefficients just sent, so it is
  // dropped before RangeDMode is called.
  if (snr.UseRangeDev() > 0) snr.UseRangeDev(-1);
  if (window) {
    if (!ok) return false;
    drv::RangeCall::RangeDModeUpdate(RangeDMode(&snr, -1));
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------------- standard
bool OvALPO222C::WriteStd(OvSensor&) {
  const auto hold = [this](int32_t reg, int32_t n, int32_t e) { return ReadWSng(reg, n, WSng.From(e)) > 0; };
  const auto put = [this](int32_t reg, int32_t n, int32_t e) {
    return WriteWSng(reg, n, std::span<const float>(WSng.From(e))) > 0;
  };
  // Both channels' pair set to x and written when either differs.
  const auto pair = [&](int32_t reg, int32_t e, float x) {
    // Exact comparison spares the meter a write when both elements already hold x.
    if (MRegWSng(e) == x && MRegWSng(e + 1) == x) return true;
    MRegWSng(e, x);
    MRegWSng(e + 1, x);
    return put(reg, 2, e);
  };
  if (ReadWInt(393, 1, WChr.From(62)) <= 0) return false;
  // Any nonzero value is left as it is; WriteRSV then treats both channels alike.
  if (MRegWChr(62) == 0) {
    MRegWChr(62, 1);
    if (WriteWInt(393, 1, std::span<const int16_t>(WChr.From(62))) <= 0) return false;
  }
  if (ReadWInt(35, 1, WChr.From(15)) <= 0) return false;
  // All pairs are read before the first of them is compared, because pair judges the image and not
  // the meter.
  if (!hold(55, 2, 0) || !hold(71, 2, 8) || !hold(79, 2, 12) || !hold(87, 2, 16) || !hold(155, 1, 28) ||
      !hold(203, 4, 50) || !hold(357, 2, 68) || !hold(365, 2, 70))
    return false;
  const alpo222::StdValues first = alpo222::StdFor(MRegWSng(28), 12.6f, 3000.0f);
  // A diameter of 0 gives no cross-section: no setting that derives from it can be right, so none is written.
  if (!first.valid) return false;
  if (MRegWChr(15) != 3) {
    MRegWChr(15, 3);
    if (WriteWInt(35, 1, std::span<const int16_t>(WChr.From(15))) <= 0) return false;
  }
  if (!pair(207, 52, first.cutOff) || !pair(71, 8, 3000.0f) || !pair(203, 50, 12.6f) || !pair(87, 16, 0.0f) ||
      !pair(357, 68, 0.0f))
    return false;
  // Calculated again from the image, which by now holds the velocity and frequency that the pairs
  // above have settled.
  const alpo222::StdValues std = alpo222::StdFor(MRegWSng(28), MRegWSng(50), MRegWSng(8));
  if (!pair(79, 12, std.qmax) || !pair(365, 70, std.qmax) || !pair(55, 0, std.constant)) return false;
  const int32_t today = drv::DayNumber(drv::Now());
  MRegWLng(6, today);
  // Both elements get today's day number and go out in one request, after all settings were
  // accepted.
  MRegWLng(7, today);
  return WriteWLng(538, 2, std::span<const int32_t>(WLng.From(6))) > 0;
}
