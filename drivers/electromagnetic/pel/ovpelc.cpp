/*
 * Carries K, P, the range bounds, the pulse weight and the diameter between meter and row, with
 * the register image in between. ReadRSV fills the image and passes it on to the row; WriteRSV and
 * WriteStd send through Put16 and PutSng, which change the image first. RangeDMode, RangeBadSet
 * and KPText ask the meter nothing, so they answer for whatever the last read or write left in the
 * image. An exchange result of zero or less counts as failure.
 */
#include "drivers/electromagnetic/pel/ovpelc.h"

#include <algorithm>
#include <cmath>

#include "link/device/ovsensor.h"
#include "platform/ui/services.h"

using em::kIntBase;
using em::kSngBase;

namespace {
namespace ui = stx::ui;

using em::kStdTitle;

}  // namespace

OvPELC::OvPELC() : em::RangeDriver({kTypeCode, 2000, 20, 0x8008, 0}), em::RegisterImage(kImage) {}
OvPELC::~OvPELC() = default;

// A value outside the range leaves the register as it was, and the caller is not told. 1.25 is
// stored as 13 and reads back as 1.3; 25.5 still fits as 255, 25.6 is dropped.
void OvPELC::HystE(int32_t numreg, double v) {
  const double scaled = std::floor(v * 10 + 0.5);
  if (scaled >= 0 && scaled <= 255) MRegWChr(numreg, static_cast<int16_t>(scaled));
}

int32_t OvPELC::DevVer(std::string&) { return 0; }

bool OvPELC::StandartSet(OvSensor&, bool vStdSet) { return vStdSet; }

std::optional<int32_t> OvPELC::ReadRInt(int32_t regStart, int32_t regCount, std::vector<int16_t>& ArrReg) {
  if (regCount > 0 && ArrReg.size() < static_cast<size_t>(regCount)) ArrReg.resize(static_cast<size_t>(regCount));
  return ReadIn(regStart, regCount, std::span<int16_t>(ArrReg));
}

// Addresses from kIntBase on lie in WInt, counted from that base: 0x4017 is WInt(23). A lower
// address is itself the index in WChr.
std::span<int16_t> OvPELC::Hold16(int32_t address) {
  return address >= kIntBase ? WInt.From(address - kIntBase) : WChr.From(address);
}

// After a failed write the image holds values the meter may not have. A run too long for the bank
// returns -1 with nothing changed or sent, which callers take for a failed write.
int32_t OvPELC::Put16(int32_t address, std::initializer_list<int16_t> values) {
  auto run = Hold16(address);
  if (run.size() < values.size()) return -1;
  std::copy(values.begin(), values.end(), run.begin());
  return WriteHold(address, static_cast<int32_t>(values.size()), std::span<const int16_t>(run));
}

int32_t OvPELC::PutSng(int32_t address, std::initializer_list<float> values) {
  // A float takes two registers, hence the halved offset: 0xC0EC lies 236 past the base and is
  // WSng(118).
  auto run = WSng.From((address - kSngBase) / 2);
  if (run.size() < values.size()) return -1;
  std::copy(values.begin(), values.end(), run.begin());
  return WriteHold(address, static_cast<int32_t>(values.size()), std::span<const float>(run));
}

std::string OvPELC::KPText(const OvSensor& snr) const {
  std::vector<std::string> parts{std::to_string(WInt(24)), std::to_string(WInt(26))};
  for (int32_t i = 105; i <= 116; ++i) parts.push_back(em::KPFormat(WSng(i)));
  parts.push_back(std::to_string(snr.Feature()));
  return em::JoinKP(parts);
}

// ---------------------------------------------------------------------------------------------------- ranges
int32_t OvPELC::RangeDMode(OvSensor* snr, int32_t Direction) {
  em::RangeBoundSet m{};
  for (int32_t i = 0; i < 6; ++i) m[static_cast<size_t>(i)] = WInt(23 + i);
  float c[12];
  for (int32_t i = 0; i < 12; ++i) c[i] = WSng(105 + i);
  const int32_t mode = em::RangeModeOf(m, std::span<const float, 12>(c), Direction, false);
  if (mode == 0) em::ShowRangeModeWarning(em::kRangeWarnPel);
  // The row's range use is the mode less one: 0 becomes -1 (undefined), 1 becomes 0 (one range), 2
  // becomes 1. An answer for the other direction must not replace the row's own.
  if (snr && Direction == snr->Direction()) snr->UseRangeDev(mode - 1);
  return mode;
}

bool OvPELC::RangeBadSet() const {
  em::RangeBoundSet m{};
  for (int32_t i = 0; i < 6; ++i) m[static_cast<size_t>(i)] = WInt(23 + i);
  return em::RangeBoundsBad(m);
}

// ---------------------------------------------------------------------------------------------------- row
bool OvPELC::ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  int16_t dir[1] = {0};
  if (ReadIn(48, 1, std::span<int16_t>(dir)) <= 0) return false;
  snr.DrtRealVal(dir[0] >= 1 ? -1 : 1);
  // Only a row without a direction takes the meter's; one already set stays and picks the
  // coefficients below.
  if (snr.Direction() == 0) snr.Direction(snr.DrtRealVal());
  if (FlagAll) {
    if (FlagDmr) {
      if (ReadHold(0x4016, 1, WInt.From(22)) <= 0) return false;
      if (snr.Diameter()) em::SetDevValue(*snr.Diameter(), stx::Variant(WInt(22)), std::to_string(WInt(22)));
    }
    if (ReadHold(0xC0EC, 1, WSng.From(118)) <= 0) return false;
    if (snr.ImpulseWOut()) em::SetDevValue(*snr.ImpulseWOut(), stx::Variant(WSng(118)), em::SingleText(WSng(118)));
  }
  bool ok = ReadHold(0x4017, 6, WInt.From(23)) > 0;
  if (ok && RangeBadSet()) em::ShowBadBounds();
  const int32_t e = snr.Direction() >= 0 ? 105 : 107;
  if (ok) ok = ReadHold(0xC0D2, 12, WSng.From(105)) > 0;
  if (ok) {
    if (snr.Kprm()) em::SetDevValue(*snr.Kprm(), stx::Variant(WSng(e)), em::KPFormat(WSng(e)));
    if (snr.Pprm()) em::SetDevValue(*snr.Pprm(), stx::Variant(WSng(e + 1)), em::KPFormat(WSng(e + 1)));
    RangeDMode(&snr, snr.Direction());
    // RangeDMode has just set the range use from the fresh image, so it must come before this
    // test. With differing ranges the main pair is that of range II, otherwise the row's own texts
    // serve.
    if (snr.UseRangeDev() >= 1) {
      snr.MainK(em::KPFormat(WSng(e + 4)));
      snr.MainP(em::KPFormat(WSng(e + 5)));
    } else {
      snr.MainK(snr.KTxt());
      snr.MainP(snr.PTxt());
    }
    snr.OverPrm(KPText(snr));
  }
  return ok;
}

std::optional<bool> OvPELC::WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  // A write the meter did not answer is not known to have landed: it counts as failed, as in the later models.
  if (FlagAll) {
    if (PutSng(0xC0EC, {snr.ImpulseWOutVal()}) <= 0) return false;
    if (FlagDmr && Put16(0x4016, {em::RoundInt16(snr.DiameterVal())}) <= 0) return false;
  }
  const int32_t e = snr.Direction() >= 0 ? 105 : 107;
  const float k = snr.KVal();
  const float p = snr.PVal();
  bool ok = PutSng(kSngBase + 2 * e, {k, p}) > 0;
  // With one range in use all three must hold the same pair, or RangeDMode would find ranges that
  // differ.
  if (snr.UseRangePrj() < 1) {
    WSng.Set(e + 4, k);
    WSng.Set(e + 5, p);
    WSng.Set(e + 8, k);
    WSng.Set(e + 9, p);
    if (ok) ok = PutSng(kSngBase + 2 * (e + 4), {k, p}) > 0;
    if (ok) ok = PutSng(kSngBase + 2 * (e + 8), {k, p}) > 0;
    snr.UseRangeDev(ok ? 0 : -1);
  }
  if (em::RangeCall::Loaded() && ok) {
    em::RangeCall::CoeffK(snr.KVal());
    em::RangeCall::CoeffP(snr.PVal());
  }
  if (snr.UseRangeDev() > 0) snr.UseRangeDev(-1);
  if (em::RangeCall::Loaded() && ok) em::RangeCall::RangeDModeUpdate(RangeDMode(&snr, snr.Direction()));
  return ok;
}

// ---------------------------------------------------------------------------------------------------- standard
bool OvPELC::WriteStd(OvSensor& snr) {
  const bool R = snr.Reverse();
  if (ReadIn(38, 1, RChr.From(38)) <= 0) return false;
  if (RChr(38) == 0) {
    ui::MsgBox(std::string("Прибор включен в реюиме \"РАБОТА\"!") + ui::vbCrLf +
                   "В этом режиме большинство параметров прибора не могут быть изменены" + ui::vbCrLf +
                   "Запись в прибор стандартных настроек прекращена.",
               ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal, kStdTitle);
    return false;
  }
  const int16_t r3 = R ? 1 : 3, r4 = R ? 0 : 1;
  if (Put16(134, {2}) <= 0) return false;
  if (Put16(135, {2}) <= 0) return false;
  if (Put16(153, {3, 0, r3, r4}) <= 0) return false;
  if (Put16(138, {1, 0, 0, 0, 4}) <= 0) return false;
  if (Put16(169, {0, 100}) <= 0) return false;
  if (Put16(0x401F, {1750, 1, 1750, 1}) <= 0) return false;
  if (Put16(0x4025, {2000, 2000}) <= 0) return false;
  // The maximum flow is read in m3/h and written back in l/min: 36 becomes 600.
  if (ReadIn(0xC034, 1, RSng.From(26)) <= 0) return false;
  const float q = static_cast<float>(RSng(26) * 16.6666667);
  if (Put16(55, {1}) <= 0) return false;
  if (Put16(57, {2}) <= 0) return false;
  if (PutSng(0xC026, {q}) <= 0) return false;
  if (PutSng(0xC02A, {0.0f}) <= 0) return false;
  if (PutSng(0xC0F6, {q}) <= 0) return false;
  if (PutSng(0xC0EC, {static_cast<float>(em::DnTabNearest(6, snr.DiameterVal()))}) <= 0) return false;
  if (PutSng(0xC0F2, {static_cast<float>(em::DnTabNearest(7, snr.DiameterVal()))}) <= 0) return false;
  // The mode is the one read at the start. In service mode the writes above have gone out, but the
  // result is still False and the step below is not reached.
  if (RChr(38) == 1) {
    ui::MsgBox(std::string("Не во все регистры удалось записать стандартные значения,") + ui::vbCrLf +
                   "так как прибор находится в режиме \"СЕРВИС\".",
               ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal, kStdTitle);
    return false;
  }
  if (R) return true;
  // A forward-only meter: the reverse pairs of all three ranges cleared.
  for (int32_t address : {0xC0D6, 0xC0DE, 0xC0E6})
    if (PutSng(address, {0.0f, 0.0f}) <= 0) return false;
  return true;
}
