/*
 * Moves direction, pulse weight, diameter, range bounds and coefficients between an
 * electromagnetic meter and its row, by way of a register image the driver holds. Requests fill or
 * send image elements, and the range mode and KP text are worked out from those elements, so the
 * registers must be read first. The row's firmware variant picks the registers that take part. A
 * request result of 0 or less counts as failure and ends the row's read or write there, with
 * earlier changes kept. One image serves rows of every variant, so it reflects the latest
 * exchange, not a particular row.
 */
#include "drivers/electromagnetic/gt77/ovgt77c.h"

#include <cmath>
#include <cstdlib>
#include <span>

#include "base/splpubv.h"
#include "drivers/electromagnetic/gt77/gt77_protocol.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "platform/ui/services.h"

namespace ui = stx::ui;
using gt77_protocol::Bank;

namespace {
// Line time-outs of the meter: its answers come slowly after a long request, and it leaves pauses between bytes.
constexpr em::EmDriver::Model kModel{OvGT77C::kTypeCode, 300, 30, 0x8000, -1};
}  // namespace

int32_t OvGT77C::VariantOf(const OvSensor* snr) { return snr ? snr->DevVer() : 0; }
// The shared pointer CurDev returns lives until the end of this expression, which keeps the raw
// pointer valid while VariantOf reads the row.
int32_t OvGT77C::CurVariant() { return VariantOf(CurDev().get()); }

OvGT77C::OvGT77C() : em::RangeDriver(kModel), em::RegisterImage(kImage) {}
OvGT77C::~OvGT77C() = default;

// ---------------------------------------------------------------------------------------------------- identity
int32_t OvGT77C::DevVer(std::string& dname) { return gt77_protocol::VariantOfText(dname); }

// The base class does the exchange; ur is then set from the current row's variant whatever the
// exchange returned, so a value the base put there does not survive.
bool OvGT77C::TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) {
  const bool r = em::EmDriver::TestVer(lv, rv, rw, ur, cm);
  // Only the firmwares from variant 3 on keep three ranges that the program may read.
  ur = CurVariant() >= 3 ? 0 : -1;
  return r;
}

// Zeros go between the sign and the digits: 1234 becomes 001234 for variants 0 and 1 and 0001234
// from variant 2 on, and -1234 becomes -0001234 there.
std::string OvGT77C::SerialText(int32_t sn) const {
  // The first firmwares print six digits on the name plate, the later ones seven.
  const size_t width = CurVariant() < 2 ? 6 : 7;
  // Widened before the sign is dropped, because the magnitude of the smallest int32_t does not fit
  // into 32 bits.
  std::string digits = std::to_string(std::llabs(static_cast<long long>(sn)));
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return sn < 0 ? "-" + digits : digits;
}

bool OvGT77C::StandartSet(OvSensor& /*snr*/, bool vStdSet) { return vStdSet; }

std::optional<int32_t> OvGT77C::ReadRInt(int32_t regStart, int32_t regCount, std::vector<int16_t>& ArrReg) {
  // The vector only grows: a longer one keeps its size, and a count of zero or less leaves it as
  // it was.
  if (regCount > 0 && ArrReg.size() < static_cast<size_t>(regCount)) ArrReg.resize(static_cast<size_t>(regCount));
  return ReadIn(regStart, regCount, std::span<int16_t>(ArrReg));
}

// ---------------------------------------------------------------------------------------------------- primitives
int32_t OvGT77C::ReadWByte(int32_t regStart, int32_t regCount) {
  return em::ReadBits(LinkNow(), em::kFnReadCoils, regStart, regCount, WByte.All());
}
int32_t OvGT77C::ReadRByte(int32_t regStart, int32_t regCount) {
  return em::ReadBits(LinkNow(), em::kFnReadDiscrete, regStart, regCount, RByte.All());
}
int32_t OvGT77C::WriteWByte(int32_t ACell, int32_t val) { return em::WriteCoil(LinkNow(), ACell, val); }
int32_t OvGT77C::ReadRLng(int32_t regStart, int32_t regCount, std::span<int32_t> run) {
  return ReadIn(regStart, regCount, run);
}
int32_t OvGT77C::WriteWInt(int32_t regStart, int32_t regCount, std::span<const int16_t> run) {
  return WriteHold(regStart, regCount, run);
}

// The address alone picks both the array and the element. Holding address 0xC002 is a float with
// index (0xC002 - 0xC000) / 2 = 1, so the run starts at WSng(1); 0x800A is a 32-bit integer at
// WLng(5). count is in values, not registers.
int32_t OvGT77C::ReadRun(int bank, uint16_t addr, int16_t count) {
  const auto b = static_cast<Bank>(bank);
  const int32_t i = gt77_protocol::IndexOf(b, addr);
  const auto w = gt77_protocol::WidthOf(b, addr);
  switch (b) {
    case Bank::Coil:
      return ReadWByte(addr, count);
    case Bank::Discrete:
      return ReadRByte(addr, count);
    case Bank::Holding:
      if (w == gt77_protocol::Width::Float) return ReadHold(addr, count, WSng.From(i));
      if (w == gt77_protocol::Width::Long) return ReadHold(addr, count, WLng.From(i));
      return ReadHold(addr, count, addr >= em::kIntBase ? WInt.From(i) : WChr.From(i));
    case Bank::Input:
      if (w == gt77_protocol::Width::Float) return ReadIn(addr, count, RSng.From(i));
      if (w == gt77_protocol::Width::Long) return ReadIn(addr, count, RLng.From(i));
      return ReadIn(addr, count, addr >= em::kIntBase ? RInt.From(i) : RChr.From(i));
  }
  // Reached only when bank holds a number outside the enum; -1 reads as a failed request to
  // callers that test for a positive answer.
  return -1;
}

int32_t OvGT77C::WriteRun(int bank, uint16_t addr, int16_t count) {
  const auto b = static_cast<Bank>(bank);
  const int32_t i = gt77_protocol::IndexOf(b, addr);
  const auto w = gt77_protocol::WidthOf(b, addr);
  // One request carries one coil, so a coil run has to have a count of 1.
  if (b == Bank::Coil) return WriteWByte(addr, WByte(i));
  // Input registers and discrete inputs are read-only in Modbus, so such a run is refused before
  // anything is sent.
  if (b != Bank::Holding) return -1;
  if (w == gt77_protocol::Width::Float) return WriteHold(addr, count, std::span<const float>(WSng.From(i)));
  if (w == gt77_protocol::Width::Long) return WriteHold(addr, count, std::span<const int32_t>(WLng.From(i)));
  return WriteHold(addr, count, std::span<const int16_t>(addr >= em::kIntBase ? WInt.From(i) : WChr.From(i)));
}

// The image element has to hold the command value before the call: the first test looks at the
// image without a request, and an element that already reads as finished gives True at once.
bool OvGT77C::PollCommand(int32_t reg, int16_t busy, int32_t stepMs, bool doEvents) {
  // A meter that never clears its command must not hold the rig: past the limit the command counts as failed.
  const uint64_t start = em::NowMs();
  const uint64_t limit = static_cast<uint64_t>(em::PollLimitMs());
  for (;;) {
    const int16_t v = WChr(reg);
    // With busy 0 the command is finished when the register reads 0; with busy 5, say, it is
    // finished at any value but 5, including 0. This test stands before the time limit, so an
    // answer from the last read still counts even if the limit passed meanwhile.
    if (busy == 0 ? v == 0 : v != busy) return true;
    if (em::NowMs() - start >= limit) return false;
    em::Wait(stepMs, doEvents);
    if (ReadHold(reg, 1, WChr.From(reg)) <= 0) return false;
  }
}

// ---------------------------------------------------------------------------------------------------- range mode
em::RangeBoundSet OvGT77C::Bounds() const {
  // Elements 5 to 10 mirror registers 0x4005 to 0x400A and form three pairs, the lower and upper
  // bound of each range.
  em::RangeBoundSet m{};
  for (int32_t k = 0; k < 6; ++k) m[static_cast<size_t>(k)] = WInt(5 + k);
  return m;
}

int32_t OvGT77C::RangeDMode(OvSensor* snr, int32_t Direction) {
  std::array<float, 12> c{};
  // Twelve floats are three ranges of four: K and P forward, then K and P reverse.
  for (int32_t k = 0; k < 12; ++k) c[static_cast<size_t>(k)] = WSng(1 + k);
  // Firmware 5 keeps only the two switching points; the rest of the bounds is filled in when they are read.
  const int32_t mode = em::RangeModeOf(Bounds(), c, Direction, VariantOf(snr) == 5);
  if (mode == 0) em::ShowRangeModeWarning(em::kRangeWarnGt77);
  // Mode 0 is stored too, as -1, which ReadRSV takes to mean that the ranges are not in use.
  if (snr && Direction == snr->Direction()) snr->UseRangeDev(mode - 1);
  return mode;
}

bool OvGT77C::RangeBadSet() const { return em::RangeBoundsBad(Bounds()); }

// ---------------------------------------------------------------------------------------------------- KP text
std::string OvGT77C::KPText(const OvSensor* snr) const {
  std::vector<std::string> parts;
  const int32_t v = VariantOf(snr);
  if (snr && v >= 1 && v <= 7) {
    parts.push_back(std::to_string(WInt(6)));
    parts.push_back(std::to_string(WInt(8)));
    for (int32_t k = 1; k <= 12; ++k) parts.push_back(em::KPFormat(WSng(k)));
    // Bit 1 of the feature word: 6 (binary 110) gives 1, 5 (binary 101) gives 0.
    parts.push_back(std::to_string((snr->Feature() >> 1) & 1));
  } else {
    for (float k : mKPSet) parts.push_back(em::KPFormat(k));
  }
  return em::JoinKP(parts);
}

// ---------------------------------------------------------------------------------------------------- ReadRSV
bool OvGT77C::ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  const int32_t v = snr.DevVer();
  // Direction is read first because the choice of coefficient pair and the range mode below depend
  // on it.
  if (ReadIn(3, 1, RChr.From(3)) <= 0) return false;
  snr.DrtRealVal(RChr(3) != 0 ? -1 : 1);
  // A direction the row already has is kept, even if the meter reports the other one; only an
  // unset 0 takes the meter's.
  if (snr.Direction() == 0) snr.Direction(snr.DrtRealVal());
  if (FlagAll) {
    // FlagDmr has an effect only together with FlagAll.
    if (FlagDmr) {
      if (ReadHold(0x4000, 1, WInt.From(0)) <= 0) return false;
      em::SetDevValue(*snr.Diameter(), stx::Variant(WInt(0)), std::to_string(WInt(0)));
    }
    // The row's weight is what the pulse output gives: the conversion constant, which the window and the standard
    // set-up write too, not the weight of 0xC000 no pulse follows.
    if (ReadHold(gt77_protocol::kPulseConstant, 1, WSng.From(gt77_protocol::kPulseConstantIndex)) <= 0) return false;
    em::SetDevValue(*snr.ImpulseWOut(), stx::Variant(WSng(gt77_protocol::kPulseConstantIndex)),
                    em::SingleText(WSng(gt77_protocol::kPulseConstantIndex)));
  }
  if (v == 7) {
    if (ReadHold(0x800A, 1, WLng.From(5)) <= 0) return false;
    snr.TimeShift(static_cast<float>(gt77_protocol::TimeShiftHours(WLng(5), gt77_protocol::LocalDaysNow())));
  }
  bool ok;
  if (v == 5) {
    // Two stored boundaries become six bounds: 300 and 2000 give 0-300, 300-2000 and 2000-10000,
    // so the check below sees the same layout as for the other variants.
    WInt.Set(5, 0);
    ok = ReadHold(0x4006, 1, WInt.From(6)) > 0;
    WInt.Set(7, WInt(6));
    if (ok) ok = ReadHold(0x4008, 1, WInt.From(8)) > 0;
    WInt.Set(9, WInt(8));
    WInt.Set(10, 10000);
  } else {
    ok = ReadHold(0x4005, 6, WInt.From(5)) > 0;
  }
  if (ok && RangeBadSet()) {
    ui::MsgBox(std::string("Из прибора прочитаны недопустимые") + ui::vbCrLf + "значения границ диапазонов!",
               ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal, "Чтение настроек диапазонов");
  }
  const int32_t e = snr.Direction() >= 0 ? 1 : 3;
  if (ok) ok = ReadHold(0xC002, 12, WSng.From(1)) > 0;
  if (ok) {
    em::SetDevValue(*snr.Kprm(), stx::Variant(WSng(e)), em::KPFormat(WSng(e)));
    em::SetDevValue(*snr.Pprm(), stx::Variant(WSng(e + 1)), em::KPFormat(WSng(e + 1)));
    // Has to run after the bounds and coefficients are in the image and before UseRangeDev is
    // tested below, since it sets that value.
    RangeDMode(&snr, snr.Direction());
    // mKPSet takes range I (elements 1 to 4) when the row's UseRangePrj is negative, else range II
    // (elements 5 to 8).
    const int32_t from = snr.UseRangePrj() < 0 ? 1 : 5;
    for (int32_t k = 0; k < 4; ++k) mKPSet[static_cast<size_t>(k)] = WSng(from + k);
    if (snr.UseRangeDev() >= 1) {
      // With ranges in use the main pair is that of range II, as text of seven significant digits;
      // otherwise the row's own K and P texts serve.
      snr.MainK(SplPubV::FormatSignif(WSng(e + 4), 7));
      snr.MainP(SplPubV::FormatSignif(WSng(e + 5), 7));
    } else {
      snr.MainK(snr.KTxt());
      snr.MainP(snr.PTxt());
    }
    snr.OverPrm(KPText(&snr));
    if (v == 6 || v == 7) {
      ok = ReadHold(54, 1, WChr.From(54)) > 0;
      // The housing register tells flanged from sandwich, which the modification code carries as a letter.
      if (ok) snr.DModeShort(WChr(54) != 0);
    }
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------------- WriteRSV
std::optional<bool> OvGT77C::WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  const int32_t v = snr.DevVer();
  const bool later = gt77_protocol::LaterSet(v);
  if (FlagAll) {
    if (FlagDmr) {
      // The present diameter is read first so that an unchanged one is not written, which also
      // spares the threshold exchange below.
      if (ReadHold(0x4000, 1, WInt.From(0)) <= 0) return false;
      const int16_t d = em::RoundInt16(snr.DiameterVal());
      if (WInt(0) != d) {
        WInt.Set(0, d);
        // These firmwares reset the alarm threshold with the diameter: it is put back after the change.
        if (later && ReadHold(51, 1, WChr.From(51)) <= 0) return false;
        if (WriteHold(0x4000, 1, std::span<const int16_t>(WInt.From(0))) <= 0) return false;
        if (later && WriteHold(51, 1, std::span<const int16_t>(WChr.From(51))) <= 0) return false;
      }
    }
    WSng.Set(0, snr.ImpulseWOutVal());
    if (WriteHold(0xC000, 1, std::span<const float>(WSng.From(0))) <= 0) return false;
    // The pulses follow the conversion constant: the weight the row counts with goes there as well.
    WSng.Set(gt77_protocol::kPulseConstantIndex, snr.ImpulseWOutVal());
    const std::span<const float> constant(WSng.From(gt77_protocol::kPulseConstantIndex));
    if (WriteHold(gt77_protocol::kPulseConstant, 1, constant) <= 0) return false;
  }
  const int32_t e = snr.Direction() >= 0 ? 1 : 3;
  const float k = snr.KVal(), p = snr.PVal();
  // mKPSet counts from 0 and the image from 1: forward (e = 1) fills slots 0 and 1, reverse (e =
  // 3) slots 2 and 3. The other direction's pair is left alone.
  mKPSet[static_cast<size_t>(e - 1)] = k;
  mKPSet[static_cast<size_t>(e)] = p;
  WSng.Set(e, k);
  WSng.Set(e + 1, p);
  // A float takes two registers, hence 2 * e: the reverse pair, e = 3, goes to 0xC006 as two
  // values in one request.
  if (WriteHold(0xC000 + 2 * e, 2, std::span<const float>(WSng.From(e))) <= 0) return false;
  if (snr.UseRangePrj() < 1) {
    // With one range the meter must not switch to coefficients of a range the row no longer uses.
    WSng.Set(e + 4, k);
    WSng.Set(e + 5, p);
    WSng.Set(e + 8, k);
    WSng.Set(e + 9, p);
    // Set to -1 before the two writes and to 0 only after both succeed, so a failure in between
    // does not leave the row claiming a single range in force.
    snr.UseRangeDev(-1);
    if (WriteHold(0xC000 + 2 * (e + 4), 2, std::span<const float>(WSng.From(e + 4))) <= 0) return false;
    if (WriteHold(0xC000 + 2 * (e + 8), 2, std::span<const float>(WSng.From(e + 8))) <= 0) return false;
    snr.UseRangeDev(0);
  }
  const bool rangeWin = em::RangeCall::Loaded();
  if (rangeWin) {
    em::RangeCall::CoeffK(k);
    em::RangeCall::CoeffP(p);
  }
  // A value above 0 was worked out from the old coefficients and is dropped. With the range window
  // loaded, RangeDMode below sets it anew; without it, -1 remains on return.
  if (snr.UseRangeDev() > 0) snr.UseRangeDev(-1);
  // Judges the new coefficients against the bounds already in the image, as no bounds are read
  // here.
  if (rangeWin) em::RangeCall::RangeDModeUpdate(RangeDMode(&snr, snr.Direction()));
  return true;
}
