/*
 * Drives the two-channel 1xx meters: identifies the model, opens the service window and carries
 * diameter, pulse weight and coefficients between the meter and a device row. Values pass through
 * the holding and input images, where each register has a fixed element, and a failed exchange
 * ends the method with false. The channel count and model code in input elements 15 and 16 must
 * have been read before DecodeConfig is used on them. ReadRSV gives the row its output number,
 * without which WriteRSV leaves the pulse weight out. WriteStd derives a set of standard settings
 * from the inner diameter alone.
 */
#include "drivers/multichannel/dk1xx/ovdk1xxc.h"

#include <cmath>

#include "drivers/multichannel/common/mc_write.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "platform/basic/datetime.h"
#include "platform/ui/services.h"

using mc::Bank;
using mc::Group;

namespace {
namespace ui = stx::ui;

// The row for code 0 leaves its texts empty, because DevModification builds that name from the
// channel count.
constexpr mc::ConfigCode kDk1Codes[] = {
    {0, 0, 0, mc::kOneSection, 0, "", "", nullptr},
    {1, 2, 2, mc::kOneSection, 0, "ДК122Ж", " (2-x лучевой)", "(2-х лучевой)."},
};

// Where the 1xx keeps what the transfer of K and P and the standard values use (floats, channel j at + 2j), and the
// image elements they land in (channel j at + j).
constexpr int32_t kWeightReg = 55, kWeightElem = 0;
// For channel 1 this means register 73 and element 9: a float takes two registers but one element.
constexpr int32_t kFreqReg = 71, kFreqElem = 8;
constexpr int32_t kUpperReg = 79, kUpperElem = 12;
constexpr int32_t kLowerReg = 87, kLowerElem = 16;
constexpr int32_t kWallReg = 131, kWallElem = 20;
constexpr int32_t kOuterReg = 147, kOuterElem = 24;
constexpr int32_t kDk1InnerReg = 155, kDk1InnerElem = 28;
// K1 to K3 are used under scheme 5; under the other schemes K and P below take their place.
constexpr int32_t kK1Reg = 179, kK1Elem = 40;
constexpr int32_t kK2Reg = 183, kK2Elem = 42;
constexpr int32_t kK3Reg = 187, kK3Elem = 44;
constexpr int32_t kKReg = 191, kKElem = 46;
constexpr int32_t kVelReg = 203, kVelElem = 50;
constexpr int32_t kCutReg = 207, kCutElem = 52;
constexpr int32_t kPReg = 211, kPElem = 54;
// A second pair of limits, which WriteStd fills with the same values as the first.
constexpr int32_t kLower2Reg = 357, kLower2Elem = 68;
constexpr int32_t kUpper2Reg = 365, kUpper2Elem = 70;
// An integer, so channel j is at + j here, not at + 2j.
constexpr int32_t kSchemeReg = 113, kSchemeElem = 33;
constexpr int32_t kDateReg = 538, kDateElem = 1;
// A full change journal takes no more writes.
constexpr int16_t kJournalLimit = 540;

}  // namespace

// The element constants above must stay below the sizes given here: the highest float, kUpper2Elem
// for channel 1, is 71 against 86.
const mc::Series OvDK1xxC::kSeries{
    .code = kTypeCode,
    .image = {.WChr = 88, .WInt = 14, .WLng = 8, .WSng = 86, .RChr = 19, .RInt = 16, .RLng = 15, .RSng = 57},
    .totalTM = 300,
    .interTM = 20,
    .serialReg = 389,
    .serialElem = 0,
    .modeReg = 210,
    .modeElem = 14,
    .channels = 2,
    .calcMode = 1};

OvDK1xxC::OvDK1xxC() : mc::McDriver(kSeries) {}
OvDK1xxC::~OvDK1xxC() = default;

// ---------------------------------------------------------------------------------------------------- configuration
int32_t OvDK1xxC::SelUnOut(int32_t nc) const {
  // An output carries the number of its channel; a channel outside the decoded range, or a
  // negative unOutMode, gives -1.
  return cfg_.unOutMode >= 0 && nc >= cfg_.chBeg && nc <= cfg_.chEnd ? nc : -1;
}

// A negative argument only resets the configuration; otherwise its value does not matter. The
// result is built in a local state and copied at the end, so a failure leaves the configuration
// reset, not half filled.
bool OvDK1xxC::DecodeConfig(int32_t a) {
  cfg_.Reset();
  if (a < 0) return false;
  const auto b = mc::CurrentChannel(series_.channels);
  if (!b) return false;
  const int32_t n = MRegRChr(15), code = MRegRChr(16);
  mc::ConfigState st;
  if (!mc::SectionOf(kDk1Codes, code, n, *b, st)) {
    mc::ShowMismatch(mc::MismatchText(kDk1Codes, code, n));
    return false;
  }
  // The outputs mirror the channels: channels 0 to 1 give first output 0 and a count of 2.
  st.unOutMode = 1;
  st.unOutBeg = st.chBeg;
  st.unOutCnt = st.chEnd - st.chBeg + 1;
  cfg_ = st;
  return true;
}

// Code 0 with two channels gives "ДК120Ж"; the flag appends the description in brackets. An
// unknown code gives an empty string.
std::string OvDK1xxC::DevModification(int32_t md, int32_t cnt, bool flag) {
  const mc::ConfigCode* c = mc::FindCode(kDk1Codes, md);
  if (!c) return "";
  if (md == 0) return "ДК1" + std::to_string(cnt) + "0Ж" + (flag ? mc::ChannelsDescription(cnt, 2) : "");
  return std::string(c->name) + (flag ? c->desc : "");
}

// ---------------------------------------------------------------------------------------------------- contract
bool OvDK1xxC::TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) {
  rv = false;
  rw = true;
  ur = -1;
  lv = 0;
  const bool read = ReadRInt(273, 2, RChr.From(15)) > 0;
  // A failed read and a channel count without a mask both end up as nullopt, so one test covers
  // them, with lv left at 0 and the name empty.
  const auto mask = read ? mc::ChannelMask(MRegRChr(15)) : std::nullopt;
  if (!mask) {
    cm.clear();
    return false;
  }
  lv = *mask;
  cm = DevModification(MRegRChr(16), MRegRChr(15), false);
  return true;
}

// The old configuration is dropped before the window opens. A close flag of -1 afterwards asks for
// the passport, and the main bar stays disabled until that call has returned too.
void OvDK1xxC::ViewDev(OvSensor& snr) {
  FlagClose(0);
  DecodeConfig(-1);
  DevCoreCall::MainBarEnabled(false);
  ShowView(snr);
  if (FlagClose() == -1) OpenPassport(kPassportSlot);
  DevCoreCall::MainBarEnabled(true);
}

// Fills the row from the meter: the coefficients on each call, the pulse weight with FlagAll, the
// diameter only with both flags. A failed read returns false but does not undo what the row has
// already been given, such as its output number.
bool OvDK1xxC::ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  const auto j = RowChannel(snr);
  if (!j) return false;
  int32_t u = snr.UnOutN();
  if (u == -1) {
    // Only a test of the link: the output of a 1xx channel is the channel itself.
    if (ReadRInt(273, 1, RChr.From(15)) <= 0) return false;
    u = *j;
    snr.UnOutN(u);
  }
  if (FlagAll) {
    if (FlagDmr) {
      if (ReadWSng(kDk1InnerReg + 2 * *j, 1, WSng.From(kDk1InnerElem + *j)) <= 0) return false;
      TakeSnapshot(snr.Diameter(), MRegWSng(kDk1InnerElem + *j));
    }
    if (ReadWSng(kWeightReg + 2 * u, 1, WSng.From(kWeightElem + u)) <= 0) return false;
    // The row holds a thousandth of the meter's figure: 2500 in the meter is 2.5 here. WriteRSV
    // multiplies by 1000 on the way back.
    TakeSnapshot(snr.ImpulseWOut(), MRegWSng(kWeightElem + u) / 1000);
  }
  snr.DrtRealVal(1);
  snr.Direction(1);
  if (ReadWInt(kSchemeReg + *j, 1, WChr.From(kSchemeElem + *j)) <= 0) return false;
  if (MRegWChr(kSchemeElem + *j) == 5) {
    for (const auto& [reg, elem] : {std::pair{kK1Reg, kK1Elem}, {kK2Reg, kK2Elem}, {kK3Reg, kK3Elem}})
      if (ReadWSng(reg + 2 * *j, 1, WSng.From(elem + *j)) <= 0) return false;
    // K1 travels in the row's K and K2 in its P, with K3 on its own; WriteRSV sends them back the
    // same way.
    TakeKP(snr, MRegWSng(kK1Elem + *j), MRegWSng(kK2Elem + *j), 2, MRegWSng(kK3Elem + *j));
  } else {
    if (ReadWSng(kKReg + 2 * *j, 1, WSng.From(kKElem + *j)) <= 0) return false;
    if (ReadWSng(kPReg + 2 * *j, 1, WSng.From(kPElem + *j)) <= 0) return false;
    TakeKP(snr, MRegWSng(kKElem + *j), MRegWSng(kPElem + *j), 1, std::nullopt);
  }
  return true;
}

// Sends the row's values to the meter, the counterpart of ReadRSV. With a full journal the
// operator is told, nothing is written and the result is true, so only a missing channel or a
// failed exchange gives false.
std::optional<bool> OvDK1xxC::WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  const auto j = RowChannel(snr);
  if (!j) return false;
  if (ReadRInt(324, 1, RInt.From(10)) <= 0) return false;
  // A count of exactly 540 still passes; 541 is refused.
  if (MRegRInt(10) > kJournalLimit) {
    ui::MsgBox(std::string("В ПРИБОРЕ ПЕРЕПОЛНИЛСЯ ЖУРНАЛ ИЗМЕНЕНИЙ.") + ui::vbCrLf + ui::vbCrLf +
                   "НИЧЕГО ЗАПИСАТЬ В НЕГО НЕ ПОЛУЧИТСЯ!" + ui::vbCrLf + ui::vbCrLf + "ПРИБОР НЕСЕМ В РЕМОНТ!!!",
               ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal, "");
    return true;
  }
  auto putSng = [&](int32_t reg, int32_t elem, float v) {
    MRegWSng(elem, v);
    return WriteWSng(reg, 1, WSng.From(elem)) > 0;
  };
  // Read afresh, since the scheme decides both how the diameter goes out and which coefficients
  // are written.
  if (ReadWInt(kSchemeReg + *j, 1, WChr.From(kSchemeElem + *j)) <= 0) return false;
  const int32_t scheme = MRegWChr(kSchemeElem + *j);
  if (FlagAll) {
    if (FlagDmr) {
      const float d = snr.DiameterVal();
      if (ReadWSng(kWallReg + 2 * *j, 1, WSng.From(kWallElem + *j)) <= 0) return false;
      if (ReadWSng(kDk1InnerReg + 2 * *j, 1, WSng.From(kDk1InnerElem + *j)) <= 0) return false;
      // An unchanged diameter causes no write. A new one goes out as the outer diameter, inner 100
      // with wall 4 giving 108, and the inner one itself is sent only under scheme 5.
      if (d != MRegWSng(kDk1InnerElem + *j)) {
        MRegWSng(kDk1InnerElem + *j, d);
        if (!putSng(kOuterReg + 2 * *j, kOuterElem + *j, d + 2 * MRegWSng(kWallElem + *j))) return false;
        if (scheme == 5 && WriteWSng(kDk1InnerReg + 2 * *j, 1, WSng.From(kDk1InnerElem + *j)) <= 0) return false;
      }
    }
    const int32_t u = snr.UnOutN();
    // Only the pulse weight is skipped after the message; the coefficients below are still
    // written.
    if (u == -1) {
      ShowNoUnOut(*j + 1, "Чтобы исправить положение, прочтите прибор, или вручную ");
    } else if (!putSng(kWeightReg + 2 * u, kWeightElem + u, snr.ImpulseWOutVal() * 1000)) {
      return false;
    }
  }
  if (scheme == 5) {
    if (!putSng(kK1Reg + 2 * *j, kK1Elem + *j, snr.KVal())) return false;
    if (!putSng(kK2Reg + 2 * *j, kK2Elem + *j, snr.PVal())) return false;
    return putSng(kK3Reg + 2 * *j, kK3Elem + *j, static_cast<float>(snr.CoeffK3()));
  }
  if (!putSng(kKReg + 2 * *j, kKElem + *j, snr.KVal())) return false;
  return putSng(kPReg + 2 * *j, kPElem + *j, snr.PVal());
}

// ---------------------------------------------------------------------------------------------------- standard
bool OvDK1xxC::StandartSet(OvSensor& snr, bool vStdSet) {
  // The emptiness test must come first, as back() on an empty string is undefined. A mode ending
  // in an asterisk refuses the standard settings whatever the caller asks.
  const std::string& dm = snr.DMode();
  if (!dm.empty() && dm.back() == '*') return false;
  return vStdSet;
}

namespace mc {
// Rounds down in steps that grow with the value, so the constant does not exceed freq / v: 36035
// gives 36000, 4285.7 gives 4280, 7.58 gives 7.5. The cap is applied first, so anything above it
// comes out as 999900.
double StandardPulseConstant(double freq, double v) {
  double c = freq / v;
  if (c > 999999) c = 999999;
  if (c > 10000) return std::floor(c / 100) * 100;
  if (c > 1000) return std::floor(c / 10) * 10;
  if (c > 10) return std::floor(c);
  return std::floor(c * 10) / 10;
}
}  // namespace mc

// Reads the current settings first, then writes those that differ from the standard, and finally
// the date. A failure part way returns false and leaves the earlier writes in the meter.
bool OvDK1xxC::WriteStd(OvSensor& snr) {
  const auto j = RowChannel(snr);
  if (!j) return false;
  if (ReadRInt(273, 2, RChr.From(15)) <= 0) return false;
  if (MRegRChr(16) == 1) {
    ui::MsgBox("Для АЛПО-122 запись стандартных значений пока не сделана!",
               ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal, "");
    return true;
  }
  const std::pair<int32_t, int32_t> reads[] = {
      {kWeightReg, kWeightElem}, {kFreqReg, kFreqElem},         {kUpperReg, kUpperElem},
      {kLowerReg, kLowerElem},   {kDk1InnerReg, kDk1InnerElem}, {kVelReg, kVelElem},
      {kCutReg, kCutElem},       {kLower2Reg, kLower2Elem},     {kUpper2Reg, kUpper2Elem},
  };
  // put() compares with the image, so each register it is used on has to be in this list, or a
  // stale element could suppress a needed write.
  for (const auto& [reg, elem] : reads)
    if (ReadWSng(reg + 2 * *j, 1, WSng.From(elem + *j)) <= 0) return false;
  const float inner = MRegWSng(kDk1InnerElem + *j);
  // The factor is pi / 4 over a million, turning a diameter in mm into square metres: 100 gives
  // about 0.00785.
  const float s = static_cast<float>(static_cast<double>(inner) * inner * 7.85398163e-7);
  // A cross-section of 0 or one that is not a number would write limits and a pulse constant of no meaning.
  if (!(s > 0) || !std::isfinite(s)) return false;
  auto put = [&](int32_t reg, int32_t elem, float v) {
    if (MRegWSng(elem + *j) == v) return true;
    MRegWSng(elem + *j, v);
    return WriteWSng(reg + 2 * *j, 1, WSng.From(elem + *j)) > 0;
  };
  if (!put(kCutReg, kCutElem, static_cast<float>(s * 126.0))) return false;
  if (!put(kFreqReg, kFreqElem, 3000.0f)) return false;
  if (!put(kVelReg, kVelElem, 10.6f)) return false;
  if (!put(kLowerReg, kLowerElem, 0.0f)) return false;
  if (!put(kLower2Reg, kLower2Elem, 0.0f)) return false;
  // The flow per second at the velocity just put: 0.00785398 * 10.6 is about 0.08325, or 299.7 per
  // hour for both upper limits. The pulse constant is then 3000 / 0.08325, about 36035, rounded
  // down to 36000.
  const float v = static_cast<float>(static_cast<double>(s) * MRegWSng(kVelElem + *j));
  const float q = static_cast<float>(static_cast<double>(v) * 3600);
  if (!put(kUpperReg, kUpperElem, q)) return false;
  if (!put(kUpper2Reg, kUpper2Elem, q)) return false;
  const double c = mc::StandardPulseConstant(MRegWSng(kFreqElem + *j), v);
  if (!put(kWeightReg, kWeightElem, static_cast<float>(c))) return false;
  // Reached only when each setting above was accepted; the same day number fills both elements,
  // sent in one request.
  const int32_t day = mc::DayNumber(stx::Today());
  MRegWLng(kDateElem, day);
  MRegWLng(kDateElem + 1, day);
  return WriteWLng(kDateReg, 2, std::span<const int32_t>(WLng.From(kDateElem))) > 0;
}
